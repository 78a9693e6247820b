// The painter state every 2D painter shares: the transformation stack and
// its transparency, the viewport of an attached target, the drawing
// operations that reduce to DrawImage, and the forwarding paint context.
#include "common/zorvikgl/zgl_paint_parameter_context.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "image_object_test_support.h"
#include "image_test_support.h"
#include "paint_test_support.h"
#include "support/trace_capture.h"

namespace {

using namespace ZorvikGL;
using paint_test::RecordingPainter;

// The two maps do not commute, which the stack tests rely on: scaling first and then moving gives
// x -> 2x + 10, moving first gives x -> 2(x + 10) = 2x + 20.
constexpr ZGLAffine kPaintScale2 = {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f};
constexpr ZGLAffine kPaintMove10 = {1.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f};

// Treats the point as a column vector with the translation in a13 and a23. Doing the arithmetic
// here keeps the expected points independent of the painter's own matrix product.
S2DVector ApplyPaintAffine(const ZGLAffine& a, S2DVector p) {
  return {a.a11 * p.x + a.a12 * p.y + a.a13, a.a21 * p.x + a.a22 * p.y + a.a23};
}

// The tolerance is absolute and leaves room for float rounding: near 200, the largest coordinates
// used here, neighbouring floats are about 1.5e-5 apart.
void ExpectPaintPointNear(S2DVector actual, S2DVector expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
}

// Transparency runs from 0 (opaque) to 256 (invisible), and opacity is 256 minus it. Opacities
// multiply and the product is cut to a whole number: 64 with 64 gives 192 * 192 / 256 = 144, hence
// 112. For 255 with 255 the product 1 * 1 / 256 drops to 0, hence 256, and for 1 with 1 it is 254,
// hence 2.
TEST(PaintTransparencyTest, ComposesByMultiplyingOpacities) {
  struct Case {
    uint32_t top, appended, expected;
  };
  const Case cases[] = {
      {128, 128, 192},  {128, 0, 128},  {0, 128, 128},    {128, 256, 256}, {128, 1000, 256},
      {64, 64, 112},    {0, 0, 0},      {256, 0, 256},    {255, 255, 256}, {1, 1, 2},
      {300, 0, 256},  // a stored value above 256 counts as 256
  };
  // The free function and the painter's set-then-append path must agree on each pair, including
  // inputs above 256, so a change to one has to be made in the other.
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeTransparency(c.top, c.appended), c.expected) << c.top << " + " << c.appended;
    RecordingPainter painter;
    painter.SetTransformation(&kIdentityAffine, c.top);
    painter.AppendTransformation(&kIdentityAffine, c.appended);
    EXPECT_EQ(painter.CurrentTransparency(), static_cast<int>(c.expected)) << c.top << " + " << c.appended;
  }
}

// An empty stack still answers with usable defaults, the identity and transparency 0, but reports
// 1. A null argument reports 3, so callers can tell the two apart.
TEST(PaintTransformationStackTest, EmptyStack) {
  RecordingPainter painter;
  // Starts out different from the identity, so the comparison below proves that CurrentAffine
  // writes its output even while it returns 1. The nonzero view rectangle further down serves the
  // same purpose for GetViewPort.
  ZGLAffine out = kPaintScale2;
  EXPECT_EQ(painter.CurrentAffine(&out), 1);
  EXPECT_EQ(out, kIdentityAffine);
  EXPECT_EQ(painter.CurrentTransparency(), 0);
  EXPECT_EQ(painter.PopTransformation(), 1);
  EXPECT_EQ(painter.GetPaintFlags(), paintSmoothStretch);
  ZGLImageRect view = {1, 2, 3, 4};
  EXPECT_EQ(painter.GetViewPort(&view), 0);
  EXPECT_EQ(view, (ZGLImageRect{0, 0, 0, 0}));
  EXPECT_EQ(painter.GetTargetImage(), nullptr);
  EXPECT_EQ(painter.AppendTransformation(nullptr, 0), 3);
  EXPECT_EQ(painter.SetTransformation(nullptr, 0), 3);
  EXPECT_EQ(painter.CurrentAffine(nullptr), 3);
}

// Each case runs a sequence and checks the top and the results of popping.
TEST(PaintTransformationStackTest, PushAppendSetPop) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they reach the
    // painter only through the argument.
    void (*run)(RecordingPainter&);
    ZGLAffine top;
    int transparency;
    int depth;  // entries left on the stack
  };
  const Case cases[] = {
      {"append on an empty stack pushes", [](RecordingPainter& p) { p.AppendTransformation(&kPaintScale2, 300); },
       kPaintScale2, 256, 1},
      {"push on an empty stack pushes the identity", [](RecordingPainter& p) { p.PushTransformation(); },
       kIdentityAffine, 0, 1},
      {"set on an empty stack creates the first entry", [](RecordingPainter& p) { p.SetTransformation(&kPaintMove10, 300); },
       kPaintMove10, 256, 1},
      {"appending applies the new affine first",
       [](RecordingPainter& p) {
         // The new top is the old top times the appended affine, so a point meets the appended one
         // first: x = 1 is scaled to 2 and then moved to 12.
         p.SetTransformation(&kPaintMove10, 0);
         p.AppendTransformation(&kPaintScale2, 0);
       },
       {2.0f, 0.0f, 0.0f, 2.0f, 10.0f, 0.0f}, 0, 1},
      {"the other order",
       [](RecordingPainter& p) {
         // Here the move runs inside the scale, so the offset itself is doubled: 2 * 10 = 20.
         p.SetTransformation(&kPaintScale2, 0);
         p.AppendTransformation(&kPaintMove10, 0);
       },
       {2.0f, 0.0f, 0.0f, 2.0f, 20.0f, 0.0f}, 0, 1},
      {"push copies the top, pop brings it back",
       [](RecordingPainter& p) {
         // The append touches only the pushed copy, whose transparency becomes 256 - 246 * 128 /
         // 256 = 133. The pop discards that copy and uncovers the untouched move with transparency
         // 10.
         p.SetTransformation(&kPaintMove10, 10);
         p.PushTransformation();
         p.AppendTransformation(&kPaintScale2, 128);
         p.PopTransformation();
       },
       kPaintMove10, 10, 1},
      {"push keeps the composed entry",
       [](RecordingPainter& p) {
         // Append composes into the top in place and adds no entry, so one push and one append
         // leave two entries, not three. The transparency is 256 - 128 * 128 / 256 = 192.
         p.SetTransformation(&kPaintMove10, 128);
         p.PushTransformation();
         p.AppendTransformation(&kPaintScale2, 128);
       },
       {2.0f, 0.0f, 0.0f, 2.0f, 10.0f, 0.0f}, 192, 2},
      {"set replaces only the top",
       [](RecordingPainter& p) {
         // Set discards what the top held instead of composing with it: the copied 5 has no
         // influence, and 300 is limited to 256. The entry below stays, hence depth 2.
         p.SetTransformation(&kPaintMove10, 5);
         p.PushTransformation();
         p.SetTransformation(&kPaintScale2, 300);
       },
       kPaintScale2, 256, 2},
      {"reset empties the stack",
       [](RecordingPainter& p) {
         // The first push creates an identity entry and the second copies it, so the reset has two
         // entries to remove, not just the top.
         p.PushTransformation();
         p.PushTransformation();
         p.ResetTransformation();
       },
       kIdentityAffine, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPainter painter;
    c.run(painter);
    ZGLAffine top;
    // With nothing on the stack the call returns 1 but still fills in the identity, which is why
    // the top can be compared in every case.
    EXPECT_EQ(painter.CurrentAffine(&top), c.depth > 0 ? 0 : 1);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(painter.CurrentTransparency(), c.transparency);
    // Exactly c.depth pops have to succeed and the next one has to fail, which pins the number of
    // entries without access to the stack itself.
    for (int i = 0; i < c.depth; ++i) {
      EXPECT_EQ(painter.PopTransformation(), 0);
    }
    EXPECT_EQ(painter.PopTransformation(), 1);
  }
}

// Rotation and shear both have off-diagonal terms and offsets, so a swapped factor or a transposed
// matrix would show up, which the axis-aligned cases above cannot reveal. Three points off a
// common line fix an affine map; the fourth lies far out and magnifies small errors.
TEST(PaintTransformationStackTest, RotationProductMapsPointsInOrder) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const ZGLAffine rotate = {c, s, -s, c, 3.0f, -4.0f};
  const ZGLAffine shear = {1.0f, 0.5f, 0.25f, 1.0f, -7.0f, 2.0f};
  RecordingPainter painter;
  painter.AppendTransformation(&rotate, 0);
  painter.AppendTransformation(&shear, 0);
  ZGLAffine top;
  painter.CurrentAffine(&top);
  for (S2DVector p : {S2DVector{0, 0}, S2DVector{1, 0}, S2DVector{-3, 5}, S2DVector{100, -50}}) {
    ExpectPaintPointNear(ApplyPaintAffine(top, p), ApplyPaintAffine(rotate, ApplyPaintAffine(shear, p)), "the appended affine applies first");
  }
}

TEST(PaintTransformationStackTest, PaintFlagsKeepAllBits) {
  RecordingPainter painter;
  // Has bits set both above and below bit 32, so passing the flags through a 32-bit variable
  // anywhere would lose some of them.
  const uint64_t flags = 0x8000000100000082ull;
  EXPECT_EQ(painter.SetPaintFlags(flags), flags);
  EXPECT_EQ(painter.GetPaintFlags(), flags);
}

class PaintViewportTest : public image_test::ImageMemoryFixture {};

TEST_F(PaintViewportTest, ViewIntersectsTheTarget) {
  struct Case {
    const char* name;
    // Without a value the test passes a null view pointer, which selects the whole target.
    std::optional<ZGLImageRect> view;
    int result;
    ZGLImageRect viewport;
  };
  // Edges are position plus size and the far edge is exclusive: -10 + 50 = 40 leaves 40 pixels,
  // and a view whose bottom is -20 + 20 = 0 only touches the target. INT_MAX - 5 + 100 does not
  // fit an int, so the sums need wider arithmetic. INT_MIN + INT_MAX is -1, so that view ends
  // before the target begins, while -1000000 + INT_MAX reaches far past it. An empty result is
  // reported as 1 with a zeroed viewport.
  const Case cases[] = {
      {"no view: the whole target", std::nullopt, 0, {0, 0, 100, 100}},
      {"cut at the top left", ZGLImageRect{-10, -10, 50, 50}, 0, {0, 0, 40, 40}},
      {"cut at the bottom right", ZGLImageRect{90, 80, 50, 50}, 0, {90, 80, 10, 20}},
      {"inside", ZGLImageRect{5, 6, 7, 8}, 0, {5, 6, 7, 8}},
      {"one pixel", ZGLImageRect{99, 99, 1, 1}, 0, {99, 99, 1, 1}},
      {"wholly right", ZGLImageRect{100, 0, 10, 10}, 1, {0, 0, 0, 0}},
      {"wholly above", ZGLImageRect{0, -20, 10, 20}, 1, {0, 0, 0, 0}},
      {"no area", ZGLImageRect{10, 10, 0, 5}, 1, {0, 0, 0, 0}},
      {"negative size", ZGLImageRect{10, 10, -5, 5}, 1, {0, 0, 0, 0}},
      {"right edge past INT_MAX", ZGLImageRect{INT_MAX - 5, 0, 100, 10}, 1, {0, 0, 0, 0}},
      {"covers everything", ZGLImageRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 1, {0, 0, 0, 0}},
      {"from far left", ZGLImageRect{-1000000, 0, INT_MAX, 10}, 0, {0, 0, 100, 10}},
  };
  ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(100, 100, formatARGB, 32), 0);
  ZGLMultiImage zBuffer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh painter for each case keeps the viewport of an earlier attach from passing for the
    // result of this one.
    RecordingPainter painter;
    const ZGLImageRect* view = c.view ? &*c.view : nullptr;
    EXPECT_EQ(painter.AttachTargetImage(&target, &zBuffer, view), c.result);
    ZGLImageRect viewport;
    painter.GetViewPort(&viewport);
    EXPECT_EQ(viewport, c.viewport);
    EXPECT_EQ(painter.GetTargetImage(), &target) << "attached even when nothing is left";
    EXPECT_EQ(painter.GetTargetZBuffer(), &zBuffer);
  }
}

// Detaching clears the target but not the viewport, the stack or the flags. A nonempty viewport is
// therefore no sign that a target is attached; GetTargetImage has to be asked.
TEST_F(PaintViewportTest, DetachAndMissingTarget) {
  ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(30, 20, formatARGB, 32), 0);
  RecordingPainter painter;
  painter.PushTransformation();
  painter.SetPaintFlags(0x42);
  ASSERT_EQ(painter.AttachTargetImage(&target, nullptr, nullptr), 0);
  EXPECT_EQ(painter.DetachTargetImage(), 0);
  EXPECT_EQ(painter.GetTargetImage(), nullptr);
  ZGLImageRect viewport;
  painter.GetViewPort(&viewport);
  EXPECT_EQ(viewport, (ZGLImageRect{0, 0, 30, 20})) << "the viewport keeps its value";
  EXPECT_EQ(painter.PopTransformation(), 0) << "the stack survives detaching";
  EXPECT_EQ(painter.GetPaintFlags(), 0x42u);

  ZGLMultiImage zBuffer;
  // The z buffer is taken over before the missing target is reported, so after an answer of 3 the
  // painter still holds this pointer.
  EXPECT_EQ(painter.AttachTargetImage(nullptr, &zBuffer, nullptr), 3);
  EXPECT_EQ(painter.GetTargetZBuffer(), &zBuffer) << "stored even without a target";
}

class PaintDrawTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    // The image is created after the base set-up and deleted before the base tear-down, so it
    // lives wholly inside the base fixture's span. It is assigned before the assertion, so a
    // failed CreateBuffer still lets TearDown free it.
    m_pImage = new ZGLMultiImage;
    ASSERT_EQ(m_pImage->CreateBuffer(40, 20, formatARGB, 32), 0);
  }
  void TearDown() override {
    delete m_pImage;
    ImageMemoryFixture::TearDown();
  }
  ZGLMultiImage* m_pImage = nullptr;
};

// Every triangle's affine carries its source vertices onto the destination
// points of the same mesh positions.
void ExpectTriangleMapped(const paint_test::ImageDraw& draw, const S2DVector dst[3]) {
  // A failed ASSERT leaves only this helper, not the calling test. The size check has to come
  // before the loop, which indexes three vertices.
  ASSERT_TRUE(draw.affine.has_value());
  ASSERT_EQ(draw.vertices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    ExpectPaintPointNear(ApplyPaintAffine(*draw.affine, draw.vertices[i]), dst[i], "vertex onto destination");
  }
}

TEST_F(PaintDrawTest, MeshOfOneCellDrawsTwoTriangles) {
  RecordingPainter painter;
  // Points run row by row: top left, top right, bottom left, bottom right. They form no
  // parallelogram, since that would need (190, 140) as the last point, so one affine cannot serve
  // the whole cell and each triangle needs its own.
  const S2DVector dst[4] = {{100, 100}, {180, 90}, {110, 150}, {200, 170}};
  ZGLPaintParam param = {0x12, {3, 4}, 77, 0.5f, 0xFF00FF00, nullptr, nullptr, 0};
  EXPECT_EQ(painter.DrawMesh(dst, nullptr, 1, 1, &param, m_pImage, nullptr), 0);
  ASSERT_EQ(painter.draws.size(), 2u);
  const auto& first = painter.draws[0];
  const auto& second = painter.draws[1];
  // Every draw but the last carries the 0x300 bits on top of the caller's flags and the polygon
  // flag. The caller's own 0x12 must survive in both draws.
  EXPECT_EQ(first.param.nFlags, 0x12u | 0x380u);
  EXPECT_EQ(second.param.nFlags, 0x12u | paintPolygonShaped) << "the last draw is not deferred";
  for (const auto* draw : {&first, &second}) {
    EXPECT_EQ(draw->param.countVertex, 3u);
    EXPECT_EQ(draw->param.ptPaint.x, 3);
    EXPECT_EQ(draw->param.nTransparency, 77u);
    EXPECT_EQ(draw->param.zOrder, 0.5f);
    EXPECT_EQ(draw->param.rgbColorParam, 0xFF00FF00u);
    EXPECT_EQ(draw->image, m_pImage);
    EXPECT_FALSE(draw->clip.has_value());
  }
  // Without a clip the 40 x 20 image spans the cell. Mapping these vertices to (100,100), (180,90)
  // and (110,150) gives a11 = 80 / 40 = 2 and a12 = 10 / 20 = 0.5, with an offset of (100, 100).
  const std::vector<S2DVector> source00 = {{0, 0}, {40, 0}, {0, 20}};
  EXPECT_EQ(first.vertices, source00) << "the whole image in one cell";
  const S2DVector firstDst[3] = {dst[0], dst[1], dst[2]};
  // The second triangle reuses corners 1 and 2, so the two halves share that diagonal and leave no
  // gap between them.
  const S2DVector secondDst[3] = {dst[1], dst[2], dst[3]};
  ExpectTriangleMapped(first, firstDst);
  ExpectTriangleMapped(second, secondDst);
}

TEST_F(PaintDrawTest, MeshOfManyCellsAndDegenerateSizes) {
  struct Case {
    unsigned width, height;
    bool sourceMesh;
    size_t draws;
  };
  // Sizes count cells, not points: 3 x 2 cells need 4 x 3 points and yield 3 * 2 * 2 = 12
  // triangles. A zero in either direction is no error; it draws nothing and answers 0.
  const Case cases[] = {{3, 2, false, 12}, {2, 3, true, 12}, {1, 0, false, 0}, {0, 1, false, 0}, {0, 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.sourceMesh ? " with source mesh" : ""));
    std::vector<S2DVector> dst, src;
    for (unsigned r = 0; r <= c.height; ++r) {
      for (unsigned col = 0; col <= c.width; ++col) {
        // Slanted rows and columns give every grid point its own position, so a wrong index cannot
        // match by accident. Points are stored row by row, the order DrawMesh reads and the index
        // arithmetic below assumes.
        dst.push_back({col * 30.0f + r * 5.0f, r * 25.0f - col * 3.0f});
        src.push_back({col * 7.0f + 1, r * 6.0f + 2});
      }
    }
    RecordingPainter painter;
    // Without a source mesh the clip is the area the grid covers, from (4, 2) to (4 + 30, 2 + 12)
    // = (34, 14). With a source mesh the given points are used unchanged.
    const ZGLImageRect clip = {4, 2, 30, 12};
    ZGLPaintParam param = {0, {0, 0}, 0, 0, 0, nullptr, nullptr, 0};
    EXPECT_EQ(painter.DrawMesh(dst.data(), c.sourceMesh ? src.data() : nullptr, c.width, c.height, &param, m_pImage,
                               &clip),
              0);
    ASSERT_EQ(painter.draws.size(), c.draws);
    for (size_t i = 0; i < c.draws; ++i) {
      const bool last = i + 1 == c.draws;
      EXPECT_EQ(painter.draws[i].param.nFlags & 0x300, last ? 0u : 0x300u) << "draw " << i;
      // Two draws belong to each cell. In the 3 x 2 mesh, draw 9 is in cell 4, so r = 1 and col =
      // 1; i00 = 1 * 4 + 1 = 5 and i10 = 9, giving corners 5, 6, 9 and 10. A zero width never
      // reaches this division because such a mesh has no draws.
      const unsigned cell = static_cast<unsigned>(i / 2), r = cell / c.width, col = cell % c.width;
      const size_t i00 = r * (c.width + 1) + col, i10 = i00 + c.width + 1;
      const size_t corners[4] = {i00, i00 + 1, i10, i10 + 1};
      S2DVector d[3];
      for (int k = 0; k < 3; ++k) {
        // Even draws take corners 0 to 2 and odd draws corners 1 to 3, so draw 9 above uses points
        // 6, 9 and 10.
        const size_t index = corners[k + (i % 2)];
        d[k] = dst[index];
        if (c.sourceMesh) {
          EXPECT_EQ(painter.draws[i].vertices[k], src[index]);
        }
      }
      ExpectTriangleMapped(painter.draws[i], d);
    }
    if (!c.sourceMesh && c.draws > 0) {
      EXPECT_EQ(painter.draws[0].vertices[0], (S2DVector{4, 2})) << "the grid starts at the clip";
      EXPECT_EQ(painter.draws[c.draws - 1].vertices[2], (S2DVector{34, 14})) << "and ends at its far corner";
    }
  }
}

// A missing image or destination is refused with 3 before any triangle is drawn, even though the
// mesh size is valid.
TEST_F(PaintDrawTest, MeshWithoutImageOrDestination) {
  RecordingPainter painter;
  const S2DVector dst[4] = {};
  ZGLPaintParam param = {};
  EXPECT_EQ(painter.DrawMesh(dst, nullptr, 1, 1, &param, nullptr, nullptr), 3);
  EXPECT_EQ(painter.DrawMesh(nullptr, nullptr, 1, 1, &param, m_pImage, nullptr), 3);
  EXPECT_TRUE(painter.draws.empty());
}

TEST_F(PaintDrawTest, ImageTriangle) {
  RecordingPainter painter;
  // An unusual answer, so that getting it back shows the result comes from DrawImage and is not a
  // fixed success value.
  painter.drawResult = 5;
  const S2DVector triangle[3] = {{2, 3}, {30, 5}, {7, 18}};
  // The caller's affine doubles everything, yet the recorded one is close to the identity because
  // source and destination are the same triangle. The computed affine therefore replaces the
  // caller's and is not combined with it.
  ZGLPaintParam param = {paintWithZOrder, {1, 1}, 0, 0, 0, &kPaintScale2, nullptr, 0};
  EXPECT_EQ(painter.DrawImageTriangle(triangle, triangle, &param, m_pImage), 5) << "DrawImage's answer";
  ASSERT_EQ(painter.draws.size(), 1u);
  const auto& draw = painter.draws[0];
  EXPECT_EQ(draw.param.nFlags, paintWithZOrder | paintPolygonShaped);
  EXPECT_EQ(draw.vertices, std::vector<S2DVector>(triangle, triangle + 3));
  ASSERT_TRUE(draw.affine.has_value());
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  const float actual[6] = {draw.affine->a11, draw.affine->a21, draw.affine->a12,
                           draw.affine->a22, draw.affine->a13, draw.affine->a23};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(actual[i], identity[i], 1e-5) << "coefficient " << i;
  }
  // A collinear source has no inverse: the linear part is almost zero.
  const S2DVector line[3] = {{0, 0}, {1, 1}, {2, 2}};
  // The edge vectors (1, 1) and (2, 2) have determinant 1 * 2 - 2 * 1 = 0. The call still draws,
  // with all source points falling on the first destination point, instead of dividing by zero.
  painter.DrawImageTriangle(triangle, line, &param, m_pImage);
  // Refers into the recorded draws, so it must not be used once another draw may have moved them.
  const ZGLAffine& flat = *painter.draws.back().affine;
  EXPECT_EQ(flat.a11, 0.0f);
  EXPECT_EQ(flat.a22, 0.0f);
  EXPECT_EQ(flat.a13, 2.0f) << "the first destination point";
  EXPECT_EQ(painter.DrawImageTriangle(triangle, triangle, nullptr, m_pImage), 3);
}

TEST_F(PaintDrawTest, ImageListDrawsEachEntry) {
  RecordingPainter painter;
  ZGLMultiImage second;
  ASSERT_EQ(second.CreateBuffer(4, 4, formatARGB, 32), 0);
  const ZGLPaintParam params[2] = {{0, {1, 2}, 0, 0, 0, nullptr, nullptr, 0}, {0, {3, 4}, 9, 0, 0, nullptr, nullptr, 0}};
  ZGLImageObject* images[2] = {m_pImage, &second};
  const ZGLImageRect rects[2] = {{0, 0, 5, 5}, {1, 1, 2, 2}};
  painter.drawResult = 1;
  EXPECT_EQ(painter.DrawImageList(2, params, images, rects), 1) << "the last draw's answer";
  ASSERT_EQ(painter.draws.size(), 2u);
  EXPECT_EQ(painter.draws[1].image, &second);
  EXPECT_EQ(painter.draws[1].param.nTransparency, 9u);
  EXPECT_EQ(*painter.draws[1].clip, rects[1]);
  painter.draws.clear();
  // A null rectangle array means no clip for any entry; it is not an error, unlike null
  // parameters.
  EXPECT_EQ(painter.DrawImageList(2, params, images, nullptr), 1);
  EXPECT_FALSE(painter.draws[0].clip.has_value());
  // A count of zero answers 0 even with null arrays and with drawResult set to 1, so no entry is
  // read and no draw is made.
  EXPECT_EQ(painter.DrawImageList(0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(painter.DrawImageList(1, nullptr, images, nullptr), 3);
}

// The paint context forwards to the painter its creation hook makes.
class PaintContextTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    // The creation hook is global, so the previous one is saved here and put back in TearDown;
    // otherwise later tests would get recording painters that count into this fixture.
    m_previous = g_pfnCreatePaintBuffer;
    s_deleted = 0;
    // The hook is a plain function pointer, so the lambda cannot capture and reaches the counter
    // only because it is static. The cast gives the lambda the return type the hook expects.
    g_pfnCreatePaintBuffer = [] { return static_cast<ZGLPaintContextInterface*>(new RecordingPainter(&s_deleted)); };
  }
  void TearDown() override {
    g_pfnCreatePaintBuffer = m_previous;
    ImageMemoryFixture::TearDown();
  }
  // The downcast holds only while the fixture's hook is the one that made the painter.
  static RecordingPainter* Inner(ZGLPaintContext& context) {
    return static_cast<RecordingPainter*>(context.GetInnerPainter());
  }

  ZGLPaintBufferCreator m_previous = nullptr;
  static int s_deleted;
};

int PaintContextTest::s_deleted = 0;

TEST_F(PaintContextTest, OwnsItsPainterAndAnswersForItsClasses) {
  {
    ZGLPaintContext context;
    RecordingPainter* inner = Inner(context);
    ASSERT_NE(inner, nullptr);
    // The context answers for its own classes first and then asks the inner painter. Casting to a
    // class only the painter has yields the painter's address, not the context's, so such a
    // pointer must not outlive the context.
    for (const VKLRuntimeClass* own : {&ZGLPaintContext::m_RuntimeClass, &ZGLPaintContextInterface::m_RuntimeClass,
                                       &SSystem::SObject::m_RuntimeClass, &VKLObject::m_RuntimeClass}) {
      EXPECT_TRUE(context.IsKindOf(own)) << own->m_pszClassName;
    }
    EXPECT_EQ(context.DynamicCast(&SSystem::SObject::m_RuntimeClass), static_cast<SSystem::SObject*>(&context));
    EXPECT_EQ(context.DynamicCast(&VKLObject::m_RuntimeClass), static_cast<VKLObject*>(&context));
    EXPECT_EQ(vkl_cast<ZGLPaintContext>(&context), &context);
    // The inner painter implements this interface too, but the context's own match wins, so
    // callers keep going through the forwarding layer.
    EXPECT_EQ(vkl_cast<ZGLPaintContextInterface>(&context), &context) << "its own interface";
    EXPECT_TRUE(context.IsKindOf(&ZGLDrawContextInterface::m_RuntimeClass)) << "the inner painter's";
    EXPECT_EQ(vkl_cast<ZGLDrawContextInterface>(&context), static_cast<ZGLDrawContextInterface*>(inner))
        << "the cast gives the inner painter's draw context";
    EXPECT_EQ(vkl_cast<ZGLPaintParameterContext>(&context), static_cast<ZGLPaintParameterContext*>(inner));
    EXPECT_FALSE(context.IsKindOf(&ZGLImage::m_RuntimeClass));
  }
  // Checked outside the inner block, after the context's destructor has run. Exactly 1 rules out
  // both a leak and a double delete.
  EXPECT_EQ(s_deleted, 1) << "the owned painter goes with the context";
}

TEST_F(PaintContextTest, ForwardsTheStateAndTheDraws) {
  ZGLPaintContext context;
  RecordingPainter* inner = Inner(context);
  EXPECT_EQ(context.AppendTransformation(&kPaintMove10, 128), 0);
  EXPECT_EQ(context.PushTransformation(), 0);
  EXPECT_EQ(context.AppendTransformation(&kPaintScale2, 128), 0);
  EXPECT_EQ(context.CurrentTransparency(), 192);
  ZGLAffine top;
  EXPECT_EQ(context.CurrentAffine(&top), 0);
  EXPECT_EQ(top, (ZGLAffine{2, 0, 0, 2, 10, 0}));
  EXPECT_EQ(context.PopTransformation(), 0);
  EXPECT_EQ(context.ResetTransformation(), 0);
  // Asking the painter directly shows that the reset reached its stack. One entry was still there
  // after the pop, so the reset had something to remove.
  EXPECT_EQ(inner->PopTransformation(), 1);
  EXPECT_EQ(context.SetTransformation(&kPaintScale2, 300), 0);
  EXPECT_EQ(inner->CurrentTransparency(), 256);
  EXPECT_EQ(context.SetPaintFlags(7), 7u);
  EXPECT_EQ(context.GetPaintFlags(), 7u);
  EXPECT_EQ(context.FillClearTarget(0, clearTargetZBuffer), 0);
  EXPECT_EQ(inner->clears, std::vector<uint64_t>{clearTargetZBuffer});
  EXPECT_EQ(context.FillRectangle(0, 0, 2, 2, 0xFF000000, 0, 0), 0);
  const S2DVector triangle[3] = {{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(context.FillPolygon(triangle, 3, 0xFF000000, 0, 0), 0);
  // Rectangle and polygon fills land in the same record, one entry each.
  EXPECT_EQ(inner->shapes.size(), 2u);
  EXPECT_EQ(context.Flush(), 0);
  EXPECT_EQ(context.Finish(), 0);
  // The painter counts Flush and Finish together, so 2 means each was passed on once.
  EXPECT_EQ(inner->flushes, 2);

  ZGLMultiImage picture;
  ASSERT_EQ(picture.CreateBuffer(8, 8, formatARGB, 32), 0);
  ZGLImage wrapper;
  wrapper.SetImageObject(&picture, false);
  ZGLPaintParam param = {};
  EXPECT_EQ(context.DrawImage(&param, &wrapper, nullptr), 0);
  EXPECT_EQ(inner->draws.back().image, &picture) << "the wrapped image reaches the painter";
  const S2DVector mesh[4] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
  EXPECT_EQ(context.DrawMesh(mesh, nullptr, 1, 1, &param, &wrapper, nullptr), 0);
  EXPECT_EQ(inner->draws.back().image, &picture);
  ZGLImageObject* list[1] = {&picture};
  EXPECT_EQ(context.DrawImageList(1, &param, list, nullptr), 0);
  // The list reaches the painter as one call; the context does not split it into single draws.
  EXPECT_EQ(inner->lists.size(), 1u);
}

TEST_F(PaintContextTest, TargetsAsAttachedOrInEmbeddedWrappers) {
  ZGLPaintContext context;
  RecordingPainter* inner = Inner(context);
  ZGLImageObject* none = context.GetTargetImage();
  // With no target the context hands out its embedded wrapper. Callers have to test
  // GetImageObject() for null, since the returned pointer itself says nothing.
  ASSERT_NE(none, nullptr) << "never null";
  EXPECT_EQ(none->GetImageObject(), nullptr) << "an empty wrapper";
  EXPECT_NE(context.GetTargetZBuffer(), nullptr);

  ZGLMultiImage target, depth;
  ASSERT_EQ(target.CreateBuffer(50, 40, formatARGB, 32), 0);
  ZGLImage wrapper;
  wrapper.SetImageObject(&target, false);
  const ZGLImageRect view = {-10, -10, 50, 50};
  // The context keeps the wrapper it was given for its own getter but hands the painter the image
  // object inside. The view's far edges are at -10 + 50 = 40, which gives a 40 x 40 viewport.
  EXPECT_EQ(context.AttachTargetImage(&wrapper, &depth, &view), 0);
  EXPECT_EQ(inner->GetTargetImage(), &target) << "the painter gets the image object";
  EXPECT_EQ(inner->GetTargetZBuffer(), &depth);
  EXPECT_EQ(context.GetTargetImage(), &wrapper) << "as attached";
  EXPECT_EQ(context.GetTargetZBuffer(), &depth);
  ZGLImageRect viewport;
  EXPECT_EQ(context.GetViewPort(&viewport), 0);
  EXPECT_EQ(viewport, (ZGLImageRect{0, 0, 40, 40}));

  EXPECT_EQ(context.DetachTargetImage(), 0);
  EXPECT_EQ(inner->GetTargetImage(), nullptr);
  // After the detach the context remembers no target of its own, so its getter falls back to what
  // the painter holds and shows it through the embedded wrapper.
  inner->AttachTargetImage(&target, nullptr, nullptr);  // attached behind the context's back
  ZGLImageObject* shown = context.GetTargetImage();
  EXPECT_NE(shown, &target);
  EXPECT_EQ(shown->GetImageObject(), &target) << "the inner painter's target in the embedded wrapper";
  EXPECT_EQ(shown->GetWidth(), 50);
}

TEST_F(PaintContextTest, ImagesThatStandForNothingAreTracedAndPassedAsNull) {
  ZorvikTest::TraceCapture trace;
  ZGLPaintContext context;
  RecordingPainter* inner = Inner(context);
  ZGLImage empty;
  ZGLMultiImage depth;
  // Target and z buffer are converted separately, and each failure leaves its own trace line. The
  // painter then sees a null target and answers 3, while the context still remembers the wrapper.
  EXPECT_EQ(context.AttachTargetImage(&empty, &empty, nullptr), 3) << "the painter's answer for no target";
  EXPECT_TRUE(trace.Contains("failed to GetImageObject for target at ZGLPaintContext::AttachTargetImage\n"));
  EXPECT_TRUE(trace.Contains("failed to GetImageObject for z buffer at ZGLPaintContext::AttachTargetImage\n"));
  EXPECT_EQ(context.GetTargetImage(), &empty) << "remembered as given";
  trace.Clear();
  ZGLPaintParam param = {};
  context.DrawImage(&param, &empty, nullptr);
  EXPECT_EQ(inner->draws.back().image, nullptr);
  // Comparing the whole capture, not just searching it, also fails on any extra message. That is
  // why the trace is cleared before each step.
  EXPECT_EQ(trace.All(), "failed to GetImageObjectat ZGLPaintContext::DrawImage\n");
  trace.Clear();
  const S2DVector mesh[4] = {};
  EXPECT_EQ(context.DrawMesh(mesh, nullptr, 1, 1, &param, &empty, nullptr), 3);
  EXPECT_EQ(trace.All(), "failed to GetImageObjectat ZGLPaintContext::DrawImage\n");
  trace.Clear();
  context.DrawImage(&param, nullptr, nullptr);
  EXPECT_EQ(trace.All(), "") << "a missing image is not a failed conversion";
}

TEST_F(PaintContextTest, WithoutPainterEveryOperationFails) {
  // With no hook the context is built without a painter. TearDown restores the previous hook, so
  // nothing has to be undone here.
  g_pfnCreatePaintBuffer = nullptr;
  ZGLPaintContext context;
  EXPECT_EQ(context.GetInnerPainter(), nullptr);
  ZGLMultiImage target;
  ZGLAffine affine = kPaintScale2;
  ZGLImageRect rect;
  ZGLPaintParam param = {};
  EXPECT_EQ(context.AttachTargetImage(&target, nullptr, nullptr), 1);
  // The context remembers the target itself, even though attaching answered 1. Detaching also
  // answers 1 but still forgets it, and the getter goes back to the empty wrapper.
  EXPECT_EQ(context.GetTargetImage(), &target);
  EXPECT_EQ(context.DetachTargetImage(), 1);
  EXPECT_EQ(context.GetTargetImage()->GetImageObject(), nullptr);
  EXPECT_EQ(context.GetViewPort(&rect), 1);
  EXPECT_EQ(context.AppendTransformation(&affine, 0), 1);
  EXPECT_EQ(context.SetTransformation(&affine, 0), 1);
  EXPECT_EQ(context.CurrentAffine(&affine), 1);
  EXPECT_EQ(context.CurrentTransparency(), 0);
  EXPECT_EQ(context.PushTransformation(), 1);
  EXPECT_EQ(context.PopTransformation(), 1);
  EXPECT_EQ(context.ResetTransformation(), 1);
  // Returns 0, not the 3 passed in, because there is no painter to store the flags.
  EXPECT_EQ(context.SetPaintFlags(3), 0u);
  EXPECT_EQ(context.GetPaintFlags(), 0u);
  EXPECT_EQ(context.FillClearTarget(0, 0), 1);
  EXPECT_EQ(context.FillRectangle(0, 0, 1, 1, 0, 0, 0), 1);
  // Null and zero arguments give the same 1 as valid ones, not the painter's 3: without a painter
  // the arguments make no difference.
  EXPECT_EQ(context.FillPolygon(nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(context.DrawImage(&param, &target, nullptr), 1);
  EXPECT_EQ(context.DrawMesh(nullptr, nullptr, 0, 0, &param, &target, nullptr), 1);
  EXPECT_EQ(context.DrawImageList(0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(context.Flush(), 1);
  EXPECT_EQ(context.Finish(), 1);
  // Only the inner painter could answer for this class, so without one both the query and the cast
  // come back empty-handed.
  EXPECT_FALSE(context.IsKindOf(&ZGLDrawContextInterface::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<ZGLDrawContextInterface>(&context), nullptr);
}

}  // namespace
