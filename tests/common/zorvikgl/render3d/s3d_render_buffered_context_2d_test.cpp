// 2D painting recorded as 3D by the buffered render context: shape colours
// and gradients, material choice, flushing, image lists, and pictures that
// the software renderer draws from the recording next to what the software
// painter draws for the same calls.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffered_context.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/zgl_paint_buffer.h"

namespace s3d_render_buffered_context_2d_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixels;
using paint_test::WritePaintPixels;

// Takes the replayed lists: their materials, colours and sizes.
class ListTaker : public S3DRenderParameterContext {
 public:
  struct List {
    // Kept as a bare pointer and not owned; the tests read through it while the recording context
    // is still alive.
    S3DMaterial* material;
    int32_t type;
    unsigned indexCount;
    std::vector<S3DVertexColorPair> colors;
  };
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition*, const S3DVertexPosition*,
                              const S2DVector*, const S3DVertexColorPair* colors, const uint32_t*) override {
    // The colours are copied so that they can be checked after the replay call has returned. A
    // list without colours is stored with an empty vector, not skipped.
    lists.push_back({material, type, indexCount,
                     colors ? std::vector<S3DVertexColorPair>(colors, colors + vertexCount)
                            : std::vector<S3DVertexColorPair>()});
    return 0;
  }
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t flags, unsigned triangles, unsigned vertices,
                             const S3DVertexPosition* p, const S3DVertexPosition* n, const S2DVector* uv,
                             const S3DVertexColorPair* c, const uint32_t* i) override {
    // Triangle counts become index counts, 2 triangles giving 6 indices, so both entry points fill
    // lists in the same unit.
    return AddIndexedPrimitiveList(material, flags, primitiveTriangle, triangles * 3, vertices, p, n, uv, c, i);
  }
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  // The 2D calls report failure and store nothing, so a shape or image passed on without being
  // turned into a primitive list would be missed by the list counts.
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 1; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 1; }
  int DrawImage(const ZGLPaintParam*, ZGLImageObject*, const ZGLImageRect*) override { return 1; }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  std::vector<List> lists;
};

TEST(S3DRenderBufferedContext2DTest, FlatColoursCarryCoverageInTheFilterWord) {
  S3DRenderBufferedContext context;
  const S2DVector p[2] = {{0, 0}, {5, 5}};
  S3DVertexColorPair out[2];
  // The top byte 0x80 leaves 0xFF - 0x80 = 0x7F in each colour byte of rgbMul, while rgbAdd takes
  // the colour itself unscaled.
  context.ComputeShapeColors(out, p, 2, 0x80123456, 0);
  EXPECT_EQ(out[0].rgbMul, 0xFF7F7F7Fu);
  EXPECT_EQ(out[0].rgbAdd, 0x123456u);
  // With the flag, the red 0xFF is scaled by half: 255 * 128 / 256 rounds down to 127, which is
  // 0x7F.
  context.ComputeShapeColors(out, p, 2, 0x80FF0000, paintApplyAlphaMul);
  EXPECT_EQ(out[1].rgbAdd, 0x7F0000u) << "alpha multiplication scales by 256 - c";
}

TEST(S3DRenderBufferedContext2DTest, LinearGradientPositionsAndAZeroLengthAxis) {
  S3DRenderBufferedContext context;
  // Two opaque entries, black and white, make each colour byte of the result show the position
  // along the axis directly.
  const uint32_t table[2] = {0xFF000000, 0xFFFFFFFF};
  S3DVertexColorPair out[1];
  struct Case {
    // x0 and x1 are the ends of the axis and px is the point sampled. Half way, 255 * 0.5 rounds
    // down to 127 (0x7F). At -2.5 the position is -0.25, whose fraction bits are 192, and 255 *
    // 192 / 256 gives 191 (0xBF).
    float x0, x1, px;
    uint32_t additive;
  } cases[] = {
      {0, 10, 0, 0x000000},     // the start: entry 0
      {0, 10, 5, 0x7F7F7F},     // half way
      {0, 10, 10, 0xFFFFFF},    // the end: entry 1 (clamped beyond)
      {0, 10, 20, 0xFFFFFF},    // past the end
      {0, 10, -2.5, 0xBFBFBF},  // before the start: entry 0 toward 1 by the fraction's bits (192)
      {3, 3, 7, 0x000000},      // zero-length axis: the difference (0) as step
  };
  for (const Case& c : cases) {
    ASSERT_EQ(context.SetLinearGradient(c.x0, 0, c.x1, 0, table, 2), 0);
    // The point lies one unit off the axis, which runs along y = 0; the expected colours depend on
    // x alone.
    const S2DVector p{c.px, 1};
    // The paint colour matches none of the expected values, so a shape colour that ignored the
    // gradient would be noticed.
    context.ComputeShapeColors(out, &p, 1, 0x12345678, 0);
    EXPECT_EQ(out[0].rgbAdd, c.additive) << c.x0 << ".." << c.x1 << " at " << c.px;
    EXPECT_EQ(out[0].rgbMul, 0xFF000000u) << "opaque table colours cover";
  }
  // An empty table is refused with 3.
  EXPECT_EQ(context.SetLinearGradient(0, 0, 1, 1, nullptr, 0), 3);
  context.ResetGradient();
  const S2DVector p{5, 1};
  context.ComputeShapeColors(out, &p, 1, 0xFF010203, 0);
  EXPECT_EQ(out[0].rgbAdd, 0x010203u) << "reset: the paint colour again";
}

TEST(S3DRenderBufferedContext2DTest, ConicalGradientTurnsThroughTheTable) {
  S3DRenderBufferedContext context;
  const uint32_t table[5] = {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0, 0xFFFFFFFF};
  ASSERT_EQ(context.SetConicGradient(0, 0, 0, table, 5), 0);
  std::vector<uint32_t> seen;
  for (int k = 0; k < 16; ++k) {
    // The small offset puts the first sample just after the start angle. Exactly on it, rounding
    // could land the sample before the start and read the colour from the end of the turn.
    const double a = k * 2 * 3.14159265358979 / 16 + 0.01;
    // y is negated because it points down in the picture, so growing angles turn counterclockwise
    // as seen.
    const S2DVector p{float(std::cos(a) * 10), float(-std::sin(a) * 10)};
    S3DVertexColorPair out;
    context.ComputeShapeColors(&out, &p, 1, 0, 0);
    // The table is grey, so the low byte stands for all three colour channels.
    seen.push_back(out.rgbAdd & 0xFF);
  }
  // From the start angle one turn rises steadily from the first entry
  // toward the second-last (the turn spans count - 2 segments).
  int falls = 0;
  // Equal neighbours are allowed; only a drop from one sample to the next counts as a fall.
  for (size_t k = 1; k < seen.size(); ++k) falls += seen[k] < seen[k - 1];
  EXPECT_EQ(falls, 0) << ::testing::PrintToString(seen);
  EXPECT_EQ(seen.front(), 0u);
  // The last sample is about 0.94 of the turn, or 2.82 of the three segments. That lies between
  // entries 2 and 3, near 0x80 + 0.82 * 0x40 = 0xB4, well inside the two bounds.
  EXPECT_GE(seen.back(), 0xA0u);
  EXPECT_LE(seen.back(), 0xC0u);
}

TEST(S3DRenderBufferedContext2DTest, ShapeMaterialFollowsTheZFlags) {
  S3DRenderBufferedContext context;
  EXPECT_EQ(context.GetShapeMaterial(0)->front.flagsShading, 0x25020000u);
  EXPECT_EQ(context.GetShapeMaterial(paintWithZOrder)->front.flagsShading, 0x25000000u);
  EXPECT_EQ(context.GetShapeMaterial(paintWithZOrderNoWrite)->front.flagsShading, 0x25040000u);
  EXPECT_EQ(context.GetShapeMaterial(paintWithZOrder | paintWithZOrderNoWrite)->front.flagsShading, 0x25040000u)
      << "no-write wins";

  const S2DVector square[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
  // Both z flags are set, so the recorded list must carry the same material that GetShapeMaterial
  // chose above for the pair.
  ASSERT_EQ(context.FillPolygon(square, 4, 0xFF00FF00, 10.0, paintWithZOrder | paintWithZOrderNoWrite), 0);
  ListTaker taker;
  // No Flush comes first, yet the polygon has to reach the taker.
  context.ReplayTo(&taker);
  ASSERT_EQ(taker.lists.size(), 1u);
  EXPECT_EQ(taker.lists[0].material->front.flagsShading, 0x25040000u);
  // A fan over n points has n - 2 triangles, so four corners give 2 * 3 = 6 indices.
  EXPECT_EQ(taker.lists[0].indexCount, 6u) << "a fan of two triangles";
}

TEST(S3DRenderBufferedContext2DTest, DelayableDrawsStayUnflushed) {
  auto image = MakePaintImage(8, 8, 0xFF112233);
  for (bool delayable : {true, false}) {
    // A new context for each round keeps a draw left pending by the first from being counted in
    // the second.
    S3DRenderBufferedContext context;
    ZGLPaintParam param{};
    param.nFlags = delayable ? paintDelayable : 0;
    ASSERT_EQ(context.DrawImage(&param, image.get(), nullptr), 0);
    S3DRenderBuffer* buffer = context.GetCurrentBuffer();
    // A draw can wait in two places: in the batch not yet turned into a list, or in lists beyond
    // the buffer's flushed count. Either one means unflushed.
    const bool pending = !context.IsBatchEmpty() || buffer->GetListCount() > buffer->GetFlushedCount();
    EXPECT_EQ(pending, delayable) << (delayable ? "delayable" : "plain");
  }
}

// Counts past what one list may hold (or past 32 bits once turned into
// indices) are refused before anything is sized from them, and nothing is
// recorded; the same calls with small counts record.
TEST(S3DRenderBufferedContext2DTest, ShapesAndMeshesOfTooManyPointsAreRefusedUnrecorded) {
  auto image = MakePaintImage(4, 4, 0xFF112233);
  // Nine points are enough for each small count: a polygon of 9, a mesh of 2 x 1 cells with 3 * 2
  // = 6 points and one of 2 x 2 cells with 3 * 3 = 9. The huge counts go far past the array, so
  // they must be refused before any point is read.
  std::vector<S2DVector> points(9);
  for (unsigned i = 0; i < points.size(); ++i) {
    // This lays out a 3 x 3 grid row by row with a spacing of 2; point 5 is at (4, 2).
    points[i] = {float(i % 3) * 2, float(i / 3) * 2};
  }
  ZGLPaintParam param{};
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and fit one table.
    int (*call)(S3DRenderBufferedContext&, const S2DVector*, ZGLImageObject*, ZGLPaintParam&, unsigned);
    // The huge values overflow in different ways. UINT_MAX + 1 wraps to 0 and 65536 * 65536 is 0
    // in 32 bits. 30000 * 30000 cells have 900060001 points, which still fit, but their 6 indices
    // per cell make 5.4 billion, which do not.
    unsigned small, huge;
    // Polygons and meshes answer 3, but the shaped image returns 0 although it records nothing.
    // The return value alone therefore does not tell whether something was drawn.
    int refused;
  };
  const Case cases[] = {
      {"polygon", [](S3DRenderBufferedContext& c, const S2DVector* p, ZGLImageObject*, ZGLPaintParam&,
                     unsigned n) { return c.FillPolygon(p, n, 0xFFFFFFFF, 0, 0); },
       9, UINT_MAX, 3},
      {"mesh rows", [](S3DRenderBufferedContext& c, const S2DVector* p, ZGLImageObject* i, ZGLPaintParam& q,
                       unsigned n) { return c.DrawMesh(p, nullptr, n, 1, &q, i, nullptr); },
       2, UINT_MAX, 3},
      {"mesh of 65536 x 65536", [](S3DRenderBufferedContext& c, const S2DVector* p, ZGLImageObject* i,
                                   ZGLPaintParam& q, unsigned n) { return c.DrawMesh(p, nullptr, n, n, &q, i, nullptr); },
       2, 65536, 3},
      {"mesh of 30000 x 30000 cells", [](S3DRenderBufferedContext& c, const S2DVector* p, ZGLImageObject* i,
                                         ZGLPaintParam& q, unsigned n) { return c.DrawMesh(p, nullptr, n, n, &q, i, nullptr); },
       2, 30000, 3},
      {"shaped image", [](S3DRenderBufferedContext& c, const S2DVector* p, ZGLImageObject* i, ZGLPaintParam& q,
                          unsigned n) {
         q.nFlags = paintPolygonShaped;
         q.pVertices = p;
         q.countVertex = n;
         return c.DrawImage(&q, i, nullptr);
       },
       9, UINT_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3DRenderBufferedContext context;
    // The shaped image case writes flags and a vertex pointer into the shared param, so it is
    // cleared before each call.
    param = ZGLPaintParam{};
    EXPECT_EQ(c.call(context, points.data(), image.get(), param, c.huge), c.refused);
    EXPECT_TRUE(context.IsRecordingEmpty());
    param = ZGLPaintParam{};
    // The same context is used again, which also shows that a refused call leaves it able to
    // record.
    EXPECT_EQ(c.call(context, points.data(), image.get(), param, c.small), 0);
    EXPECT_FALSE(context.IsRecordingEmpty());
  }
}

TEST(S3DRenderBufferedContext2DTest, ImageListTransparencyAbove255LeavesNoFilterCoverage) {
  auto image = MakePaintImage(8, 8, 0xFF112233);
  S3DRenderBufferedContext context;
  ZGLPaintParam params[3] = {};
  params[0].nTransparency = 0;
  params[1].nTransparency = 100;
  // 300 lies above the byte range. 255 - 300 is negative and has to end at 0 instead of wrapping
  // to a large coverage.
  params[2].nTransparency = 300;
  params[1].ptPaint = {10, 0};
  params[2].ptPaint = {20, 0};
  // One image is used three times, so the whole list can be recorded with a single texture.
  ZGLImageObject* images[3] = {image.get(), image.get(), image.get()};
  // A count of zero succeeds and adds nothing: the replay below still finds just the one list.
  EXPECT_EQ(context.DrawImageList(0, params, images, nullptr), 0);
  ASSERT_EQ(context.DrawImageList(3, params, images, nullptr), 0);
  context.Flush();
  ListTaker taker;
  context.ReplayTo(&taker);
  ASSERT_EQ(taker.lists.size(), 1u) << "one list for the whole image list";
  // Four vertices for each of three images make 12, and two triangles each make 3 * 6 = 18
  // indices.
  ASSERT_EQ(taker.lists[0].colors.size(), 12u);
  EXPECT_EQ(taker.lists[0].indexCount, 18u);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(taker.lists[0].colors[size_t(v)].rgbMul >> 24, 255u);
    // Vertices follow the order of the images, four apiece, and the top byte of rgbMul is 255
    // minus the transparency: 255 - 100 = 155 for the second image.
    EXPECT_EQ(taker.lists[0].colors[size_t(4 + v)].rgbMul >> 24, 155u);
    EXPECT_EQ(taker.lists[0].colors[size_t(8 + v)].rgbMul >> 24, 0u);
  }
  EXPECT_EQ(context.DrawImageList(2, nullptr, images, nullptr), 3);
}

// Pictures: the same calls painted by the software painter and recorded,
// then replayed into the software renderer.
constexpr int kW = 64, kH = 48;

std::vector<uint32_t> Painted(void (*draw)(ZGLPaintContextInterface&, ZGLDrawContextInterface&, ZGLImageObject*),
                              ZGLImageObject* source) {
  auto target = MakePaintImage(kW, kH, 0xFF000000);
  ZGLPaintBuffer painter;
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  // The painter implements both interfaces, so one draw function can set state and paint through
  // the same object.
  draw(painter, painter, source);
  // Painting is finished and the target detached before its pixels are read, so the result holds
  // all of the drawing.
  painter.Finish();
  painter.DetachTargetImage();
  return ReadPaintPixels(*target);
}

std::vector<uint32_t> Replayed(void (*draw)(ZGLPaintContextInterface&, ZGLDrawContextInterface&, ZGLImageObject*),
                               ZGLImageObject* source) {
  auto target = MakePaintImage(kW, kH, 0xFF000000);
  // The projection centre is the middle of the picture, (32, 24), at distance 100. Recording and
  // renderer must be given the same screen, or the recorded shapes would not return to the pixels
  // they were painted at.
  const float screen[3] = {kW / 2.0f, kH / 2.0f, 100};
  S3DRenderBufferedContext recording;
  recording.SetProjectionScreen(screen, 1.0, 1.0);
  draw(recording, recording, source);
  S3DSoftwareRenderer renderer;
  EXPECT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  renderer.SetProjectionScreen(screen, 1.0, 1.0);
  // The recording only collects the calls; pixels are drawn once the renderer receives them here.
  recording.ReplayTo(&renderer);
  renderer.Finish();
  renderer.DetachTargetImage();
  return ReadPaintPixels(*target);
}

std::vector<uint32_t> BufferedRenderer(
    void (*draw)(ZGLPaintContextInterface&, ZGLDrawContextInterface&, ZGLImageObject*), ZGLImageObject* source) {
  auto target = MakePaintImage(kW, kH, 0xFF000000);
  S3DSoftwareBufferedRenderer renderer;
  EXPECT_EQ(renderer.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  // This renderer records and draws by itself, so the helper sets no projection and calls no
  // replay; Finish completes the picture.
  draw(renderer, renderer, source);
  renderer.Finish();
  renderer.DetachTargetImage();
  return ReadPaintPixels(*target);
}

::testing::AssertionResult Within(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  // Both pictures must have the same size, since b is indexed by the length of a. The helpers
  // above all return kW * kH pixels.
  for (size_t i = 0; i < a.size(); ++i) {
    // All four bytes are compared, the alpha byte included.
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF);
      if (std::abs(d) > tolerance) {
        // The index is turned back into column and row: 1300 is 1300 % 64 = 20 across and 1300 /
        // 64 = 20 down.
        return ::testing::AssertionFailure() << "pixel " << i % kW << "," << i / kW << std::hex << ": 0x" << a[i]
                                             << " vs 0x" << b[i];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void GradientRectangle(ZGLPaintContextInterface& paint, ZGLDrawContextInterface& draw, ZGLImageObject*) {
  const uint32_t table[2] = {0xFF0000FF, 0xFFFF8000};
  // The axis runs from 8 to 56, the left and right edges of the rectangle (8 + 48), so the whole
  // table is seen across it.
  draw.SetLinearGradient(8, 0, 56, 0, table, 2);
  paint.FillRectangle(8, 8, 48, 32, 0xFFFFFFFF, 0, 0);
}

void PlacedImage(ZGLPaintContextInterface& paint, ZGLDrawContextInterface&, ZGLImageObject* image) {
  ZGLPaintParam param{};
  param.nFlags = paintUnsmoothStretch;
  param.ptPaint = {10, 12};
  paint.DrawImage(&param, image, nullptr);
}

TEST(S3DRenderBufferedContext2DTest, RecordedGradientRectangleMatchesThePainter) {
  const std::vector<uint32_t> painted = Painted(GradientRectangle, nullptr);
  // Pixel (20, 20) lies inside the rectangle. The check makes sure that the painter drew
  // something, as two black pictures would match as well.
  EXPECT_NE(painted[20 * kW + 20], 0xFF000000u);
  EXPECT_TRUE(Within(Replayed(GradientRectangle, nullptr), painted, 2));
  EXPECT_TRUE(Within(BufferedRenderer(GradientRectangle, nullptr), painted, 2));
}

TEST(S3DRenderBufferedContext2DTest, RecordedImageMatchesThePainter) {
  auto image = MakePaintImage(16, 16, 0);
  std::vector<uint32_t> texels(256);
  // Neighbouring texels differ by 3 in the low byte, more than the tolerance of 2, so a picture
  // shifted by one column would not pass.
  for (int i = 0; i < 256; ++i) texels[size_t(i)] = 0xFF000000u | uint32_t(i * 0x010203);
  WritePaintPixels(*image, texels);
  const std::vector<uint32_t> painted = Painted(PlacedImage, image.get());
  // Texel 0 is black like the background, so this pixel alone could not show where the image lies.
  EXPECT_EQ(painted[12 * kW + 10], 0xFF000000u);
  // Texel 17 is row 1, column 1 of the 16 wide image, so with the image placed at (10, 12) it
  // appears at (11, 13). Its colour is not black, which proves the placement.
  EXPECT_EQ(painted[13 * kW + 11], texels[17]);
  EXPECT_TRUE(Within(Replayed(PlacedImage, image.get()), painted, 2));
  EXPECT_TRUE(Within(BufferedRenderer(PlacedImage, image.get()), painted, 2));
}

}  // namespace s3d_render_buffered_context_2d_test
