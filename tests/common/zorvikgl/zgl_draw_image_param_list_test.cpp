// Image draw lists: entries under the list's affine and transparency, their
// own copies of affines and vertices, painting in runs of one root image,
// and the triangle mesh of a run for a 3D render buffer.
#include "common/zorvikgl/zgl_draw_image_param_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_object_test_support.h"
#include "image_test_support.h"
#include "paint_test_support.h"

namespace {

using namespace ZorvikGL;
using paint_test::RecordingPainter;

// What one AddIndexedTriangleList received.
struct MeshCall {
  // The arrays are copied, since the caller's buffers need not outlive the call.
  S3DMaterial* material;
  uint32_t flags;
  unsigned triangles;
  std::vector<S3DVertexPosition> positions;
  std::vector<S2DVector> uv;
  std::vector<S3DVertexColorPair> colors;
  std::vector<uint32_t> indices;
  // Records just whether a normals array was passed, not its contents.
  bool normals;
};

class RecordingRenderBuffer : public S3DRenderBufferInterface {
 public:
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t flags, unsigned triangles, unsigned vertices,
                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                             const S2DVector* uv, const S3DVertexColorPair* colors, const uint32_t* indices) override {
    // The sizes come from the two counts: positions, uv and colors hold one element per vertex,
    // indices three per triangle. All four pointers must therefore be readable over those lengths;
    // 5 triangles read 15 indices.
    calls.push_back({material, flags, triangles, {positions, positions + vertices}, {uv, uv + vertices},
                     {colors, colors + vertices}, {indices, indices + 3 * triangles}, normals != nullptr});
    return 0;
  }
  std::vector<MeshCall> calls;
};

// A stand-in material: the resolver hands out its address and reads its
// front-surface flags.
struct FakeMaterial {
  // Tested against the exclusion masks of a run; a shared bit keeps the run from being drawn. The
  // upper 32 bits are matched by maskExclusionHigh.
  uint64_t frontFlags;
};

// The arguments of one resolver call, kept so that tests can check which image, flags and variant
// were asked for and how often.
struct MaterialRequest {
  ZGLImageObject* image;
  uint32_t paintFlags;
  uint64_t variant;
};

// Replaces the global material resolver for the length of a test and supplies two images with
// buffers of their own, so that lists can mix entries of different roots. What the resolver
// touches is static, because its callbacks are plain function pointers and can't reach the fixture
// object.
class DrawListTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    m_previous = g_imageMaterialResolver;
    // Static members outlive a test, so requests and flags left by the one before must be reset
    // here.
    s_requests.clear();
    s_material.frontFlags = 0;
    g_imageMaterialResolver = {
        [](ZGLImageObject* image, uint32_t flags, uint64_t variant) {
          s_requests.push_back({image, flags, variant});
          // Only the address matters to the tests: it is compared in the recorded mesh and cast
          // back by the flags callback, never read as a real S3DMaterial.
          return reinterpret_cast<S3DMaterial*>(&s_material);
        },
        [](const S3DMaterial* material) { return reinterpret_cast<const FakeMaterial*>(material)->frontFlags; }};
    m_pAtlas = new ZGLMultiImage;
    ASSERT_EQ(m_pAtlas->CreateBuffer(64, 64, formatARGB, 32), 0);
    m_pOther = new ZGLMultiImage;
    ASSERT_EQ(m_pOther->CreateBuffer(16, 16, formatARGB, 32), 0);
  }
  void TearDown() override {
    // The views refer to the two images, so they are destroyed before them.
    m_views.clear();
    delete m_pAtlas;
    delete m_pOther;
    g_imageMaterialResolver = m_previous;
    ImageMemoryFixture::TearDown();
  }
  // A view of rect of image's frame 0.
  ZGLImageObject* View(ZGLMultiImage* image, ZGLImageRect rect) {
    // The fixture owns the view; the pointer handed out stays valid until TearDown, also when
    // m_views grows, because the vector moves the owners and not the images.
    m_views.emplace_back(image->NewReference(&rect, 0, stereoRight));
    return m_views.back().get();
  }
  static ZGLPaintParam Draw(int x, int y, uint32_t flags = 0, uint32_t transparency = 0) {
    // Filled by position: flags, point, transparency, z order, colour, affine, vertices, vertex
    // count. The other tests build their entries in the same order.
    return {flags, {x, y}, transparency, 0.0f, 0, nullptr, nullptr, 0};
  }

  S3DImageMaterialResolver m_previous = {};
  ZGLMultiImage* m_pAtlas = nullptr;
  ZGLMultiImage* m_pOther = nullptr;
  std::vector<std::unique_ptr<ZGLImageObject>> m_views;
  static std::vector<MaterialRequest> s_requests;
  static FakeMaterial s_material;
};

std::vector<MaterialRequest> DrawListTest::s_requests;
FakeMaterial DrawListTest::s_material;

TEST_F(DrawListTest, AppendUnderTheListTranslation) {
  struct Case {
    const char* name;
    float tx, ty;
    uint32_t flags;
    ZGLPoint point, expected;
  };
  // Traced: 10 + 2.6 = 12.6 gives 13 and 20 - 1.2 = 18.8 gives 19. For a 16.16 point the
  // translation is scaled first: 2.6 * 65536 = 170393.6 adds 170394, and -1.2 * 65536 = -78643.2
  // adds -78643. Sums past the int range stop at its ends.
  const Case cases[] = {
      {"rounded translation", 2.6f, -1.2f, 0, {10, 20}, {13, 19}},
      {"ties to even", 2.5f, -3.5f, 0, {0, 0}, {2, -4}},
      {"fixed point", 2.6f, -1.2f, paintFixedPosition, {10 << 16, 0}, {(10 << 16) + 170394, -78643}},
      {"held in int", 1e20f, -1e20f, 0, {5, 5}, {INT32_MAX, INT32_MIN}},
      {"not a number keeps the point", std::nanf(""), 0, 0, {5, 6}, {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLDrawImageParamList list;
    list.m_affine = {1, 0, 0, 1, c.tx, c.ty};
    const ZGLPaintParam draw = {c.flags, c.point, 0, 0.5f, 0x11223344, nullptr, nullptr, 0};
    list.AppendImage(&draw, m_pAtlas, nullptr);
    ASSERT_EQ(list.GetCount(), 1u);
    const ZGLPaintParam& entry = list.GetParams()[0];
    EXPECT_EQ(entry.pAffine, nullptr) << "a pure translation stores no affine";
    EXPECT_EQ(entry.ptPaint.x, c.expected.x);
    EXPECT_EQ(entry.ptPaint.y, c.expected.y);
    EXPECT_EQ(entry.nFlags, c.flags);
    EXPECT_EQ(entry.zOrder, 0.5f);
    EXPECT_EQ(entry.rgbColorParam, 0x11223344u);
    // A null source rectangle is stored as the full extent of the image, so later readers need no
    // special case.
    EXPECT_EQ(list.GetSourceRects()[0], (ZGLImageRect{0, 0, 64, 64})) << "the whole image";
    EXPECT_EQ(list.GetImages()[0], m_pAtlas);
  }
}

TEST_F(DrawListTest, AppendUnderALinearListAffineOrWithAnAffine) {
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  // The initialisers run a11, a21, a12, a22, a13, a23, so the translation is the last pair.
  const ZGLAffine rotation = {c, s, -s, c, 5.0f, 7.0f};
  const ZGLAffine skew = {1.0f, 0.0f, 0.5f, 1.0f, 1.0f, 2.0f};
  struct Case {
    const char* name;
    ZGLAffine list;
    const ZGLAffine* draw;
    uint32_t flags;
    ZGLPoint point;
    ZGLAffine expected;
  };
  // The draw's point is added to the translation of its own affine first: (1, 2) + (3, 4) = (4,
  // 6). The list's affine is then multiplied from the left, so it acts last. In 16.16, 3 << 16 is
  // 3.0 and 1 << 15 is 0.5.
  const Case cases[] = {
      {"rotation: L times the point's translation", rotation, nullptr, 0, {10, -4},
       MultiplyAffine(rotation, {1, 0, 0, 1, 10, -4})},
      {"draw affine under the identity", kIdentityAffine, &skew, 0, {3, 4}, {1.0f, 0.0f, 0.5f, 1.0f, 4.0f, 6.0f}},
      {"both", rotation, &skew, 0, {3, 4}, MultiplyAffine(rotation, {1.0f, 0.0f, 0.5f, 1.0f, 4.0f, 6.0f})},
      {"fixed point in the affine", rotation, nullptr, paintFixedPosition, {3 << 16, 1 << 15},
       MultiplyAffine(rotation, {1, 0, 0, 1, 3.0f, 0.5f})},
      {"a scale is not a translation", {1.00002f, 0, 0, 1, 0, 0}, nullptr, 0, {1, 1},
       {1.00002f, 0, 0, 1, 1.00002f, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ZGLDrawImageParamList list;
    list.m_affine = k.list;
    const ZGLPaintParam draw = {k.flags, k.point, 0, 0, 0, k.draw, nullptr, 0};
    list.AppendImage(&draw, m_pAtlas, nullptr);
    const ZGLPaintParam& entry = list.GetParams()[0];
    ASSERT_NE(entry.pAffine, nullptr);
    // The caller's affine may be gone by the time the list is painted, so the entry must not point
    // at it.
    EXPECT_NE(entry.pAffine, k.draw) << "the list's own copy";
    EXPECT_EQ(*entry.pAffine, k.expected);
    // The point is now part of the affine; left in ptPaint as well, it would be applied twice.
    EXPECT_EQ(entry.ptPaint.x, 0);
    EXPECT_EQ(entry.ptPaint.y, 0);
  }
  ZGLDrawImageParamList list;
  // Differences this small count as a pure translation, so the point becomes 1 + 3 = 4. The
  // 1.00002 in the table above is 2e-5 off and keeps its affine.
  list.m_affine = {1.000001f, 0.000001f, 0, 1, 3, 0};  // within 1e-5 of the identity
  const ZGLPaintParam draw = Draw(1, 1);
  list.AppendImage(&draw, m_pAtlas, nullptr);
  EXPECT_EQ(list.GetParams()[0].pAffine, nullptr);
  EXPECT_EQ(list.GetParams()[0].ptPaint.x, 4);
}

TEST_F(DrawListTest, TransparencyVerticesAndSourceRectangles) {
  struct Case {
    uint32_t list, draw, expected;
  };
  // 256 is fully transparent, and the results agree with 256 - (256 - a)(256 - b) / 256: two
  // halves give 256 - 128 * 128 / 256 = 192. Values above 256 count as 256.
  for (const Case& c : {Case{128, 128, 192}, Case{0, 300, 256}, Case{300, 0, 256}, Case{0, 0, 0}, Case{64, 0, 64}}) {
    ZGLDrawImageParamList list;
    list.m_nTransparency = c.list;
    const ZGLPaintParam draw = Draw(0, 0, 0, c.draw);
    list.AppendImage(&draw, m_pAtlas, nullptr);
    EXPECT_EQ(list.GetParams()[0].nTransparency, c.expected) << c.list << " and " << c.draw;
  }
  ZGLDrawImageParamList list;
  const S2DVector polygon[3] = {{0, 0}, {5, 0}, {0, 5}};
  ZGLPaintParam shaped = {paintPolygonShaped, {0, 0}, 0, 0, 0, nullptr, polygon, 3};
  const ZGLImageRect rect = {2, 3, 4, 5};
  list.AppendImage(&shaped, m_pAtlas, &rect);
  ZGLPaintParam unshaped = shaped;
  unshaped.nFlags = 0;  // vertices without the flag are dropped
  list.AppendImage(&unshaped, m_pAtlas, nullptr);
  ZGLPaintParam empty = shaped;
  // With the flag set but no vertices, the entry must hold a null pointer rather than one into the
  // store.
  empty.countVertex = 0;
  list.AppendImage(&empty, m_pAtlas, nullptr);
  list.AppendImage(&shaped, nullptr, nullptr);  // no image: nothing
  list.AppendImage(nullptr, m_pAtlas, nullptr);
  // The two calls with a null argument add nothing, not even an empty entry that would shift the
  // arrays of params, images and rectangles against each other.
  ASSERT_EQ(list.GetCount(), 3u);
  const ZGLPaintParam* entries = list.GetParams();
  EXPECT_NE(entries[0].pVertices, polygon) << "copied";
  EXPECT_EQ(std::vector<S2DVector>(entries[0].pVertices, entries[0].pVertices + 3),
            std::vector<S2DVector>(polygon, polygon + 3));
  EXPECT_EQ(entries[0].countVertex, 3u);
  EXPECT_EQ(list.GetSourceRects()[0], rect);
  for (int i : {1, 2}) {
    EXPECT_EQ(entries[i].pVertices, nullptr);
    EXPECT_EQ(entries[i].countVertex, 0u);
  }
}

// Pointers into the stores stay valid as they grow, also when the vertices
// appended come from the list itself.
TEST_F(DrawListTest, StoresMoveAndEntriesFollow) {
  ZGLDrawImageParamList list;
  list.m_affine = {0, 1, -1, 0, 0, 0};  // a quarter turn: every entry gets an affine
  for (int i = 0; i < 300; ++i) {
    // The polygon lives for one pass of the loop only, so an entry that kept the caller's pointer
    // would dangle from the next pass on.
    const S2DVector polygon[4] = {{float(i), 0}, {0, float(i)}, {float(i), float(i)}, {1, 2}};
    const ZGLPaintParam draw = {paintPolygonShaped, {i, 0}, 0, 0, 0, nullptr, polygon, 4};
    list.AppendImage(&draw, m_pAtlas, nullptr);
    // Taken by value, because a reference into GetParams() could dangle once the append moves the
    // entries. Its vertex pointer still leads into the list's own store, which may move during the
    // same call.
    const ZGLPaintParam copy = list.GetParams()[0];  // vertices inside the store
    list.AppendImage(&copy, m_pAtlas, nullptr);
  }
  ASSERT_EQ(list.GetCount(), 600u);
  for (unsigned i = 0; i < 600; ++i) {
    const ZGLPaintParam& entry = list.GetParams()[i];
    const float n = i % 2 == 0 ? float(i / 2) : 0.0f;
    ASSERT_NE(entry.pVertices, nullptr);
    EXPECT_EQ(entry.pVertices[0], (S2DVector{n, 0})) << i;
    EXPECT_EQ(entry.pVertices[2], (S2DVector{n, n})) << i;
    EXPECT_EQ(entry.pAffine->a13, 0.0f);
    EXPECT_EQ(entry.pAffine->a23, i % 2 == 0 ? n : 0.0f) << i;
  }
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0u);
  // The second initialiser of the quarter turn is a21, so 1 here means that Clear dropped the
  // entries but not the transform for later ones.
  EXPECT_EQ(list.m_affine.a21, 1.0f) << "the list's affine stays";
}

TEST_F(DrawListTest, PaintToDrawsRunsOfOneRoot) {
  ZGLImageObject* a1 = View(m_pAtlas, {0, 0, 8, 8});
  ZGLImageObject* a2 = View(m_pAtlas, {8, 0, 8, 8});
  ZGLImageObject* b1 = View(m_pOther, {0, 0, 4, 4});
  ZGLImageObject* a3 = View(m_pAtlas, {0, 8, 8, 8});
  ZGLDrawImageParamList list;
  const ZGLPaintParam draw = Draw(1, 2);
  // a3 shares its root with a1 and a2 but comes after b1. Joining it to the first run would paint
  // it below b1, so only neighbours are grouped and three runs are expected.
  for (ZGLImageObject* image : {a1, a2, b1, a3}) {
    list.AppendImage(&draw, image, nullptr);
  }
  RecordingPainter painter;
  list.PaintTo(&painter);
  ASSERT_EQ(painter.lists.size(), 3u);
  EXPECT_EQ(painter.lists[0].count, 2u);
  EXPECT_EQ(painter.lists[0].firstImage, a1);
  EXPECT_EQ(painter.lists[1].count, 1u);
  EXPECT_EQ(painter.lists[1].firstImage, b1);
  EXPECT_EQ(painter.lists[2].count, 1u);
  EXPECT_EQ(painter.lists[2].firstImage, a3);
  ASSERT_EQ(painter.draws.size(), 4u);
  // Draw 2 is b1. It was appended without a rectangle, so its clip is the whole 4 x 4 view,
  // counted from the view's own corner.
  EXPECT_EQ(*painter.draws[2].clip, (ZGLImageRect{0, 0, 4, 4}));
  list.PaintTo(&painter);
  EXPECT_EQ(painter.lists.size(), 6u) << "painting keeps the list";
  // A null painter must be accepted and do nothing.
  list.PaintTo(nullptr);
  ZGLDrawImageParamList empty;
  RecordingPainter idle;
  empty.PaintTo(&idle);
  EXPECT_TRUE(idle.lists.empty());
}

TEST_F(DrawListTest, RunAsMeshOfPlainAndShapedEntries) {
  // The two views sit at different offsets in one root, (16, 8) and (32, 40), so that a mesh using
  // the first entry's offset for all of them would be noticed.
  ZGLImageObject* first = View(m_pAtlas, {16, 8, 8, 8});
  ZGLImageObject* second = View(m_pAtlas, {32, 40, 10, 6});
  ZGLDrawImageParamList list;
  ZGLPaintParam plain = {paintWithZOrder, {100, 200}, 0, 0.75f, 0, nullptr, nullptr, 0};
  const ZGLImageRect part = {1, 2, 5, 4};
  list.AppendImage(&plain, first, &part);
  const S2DVector line[2] = {{0, 0}, {1, 1}};
  // Two points enclose no area. Placed between two drawable entries, this one shows that a skipped
  // entry leaves no gap in the vertices or indices.
  ZGLPaintParam twoPoints = {paintPolygonShaped, {0, 0}, 0, 0, 0, nullptr, line, 2};
  list.AppendImage(&twoPoints, second, nullptr);
  const S2DVector pentagon[5] = {{0, 0}, {4, 0}, {5, 3}, {2, 5}, {0, 3}};
  ZGLPaintParam shaped = {paintPolygonShaped | paintFixedPosition, {3 << 16, 1 << 15}, 0, 0.5f, 0, nullptr,
                          pentagon, 5};
  list.AppendImage(&shaped, second, nullptr);

  RecordingRenderBuffer buffer;
  // The run borrows the list's arrays. It has to be built after the last append, since another one
  // may move them.
  const ZGLDrawImageParamList::MeshRun run = {&buffer, 0, 0, -1, list.GetCount(), list.GetParams(), list.GetImages(),
                                              list.GetSourceRects()};
  list.DrawRunAsMesh(run);
  // All entries of a run go into a single call, as they share the root image and so the material.
  ASSERT_EQ(buffer.calls.size(), 1u);
  const MeshCall& mesh = buffer.calls[0];
  EXPECT_EQ(mesh.material, reinterpret_cast<S3DMaterial*>(&s_material));
  EXPECT_EQ(mesh.flags, 3u);
  EXPECT_FALSE(mesh.normals);
  EXPECT_EQ(mesh.triangles, 2u + 3u) << "two for the rectangle, none for two points, three for five";
  ASSERT_EQ(mesh.positions.size(), 4u + 5u);
  // Corners of the 5 x 4 part, down the left side first. The corner (5, 4) lands at (105, 204) on
  // the target and takes its texel from (5 + 1 + 16, 4 + 2 + 8) = (22, 14) in the root.
  const float corners[4][2] = {{0, 0}, {0, 4}, {5, 4}, {5, 0}};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(mesh.positions[j].x, 100 + corners[j][0]);
    EXPECT_EQ(mesh.positions[j].y, 200 + corners[j][1]);
    EXPECT_EQ(mesh.positions[j].z, 0.75f) << "z with paintWithZOrder";
    EXPECT_EQ(mesh.positions[j].w, 0.0f);
    EXPECT_EQ(mesh.uv[j].x, corners[j][0] + 1 + 16) << "in pixels of the root";
    EXPECT_EQ(mesh.uv[j].y, corners[j][1] + 2 + 8);
  }
  // Vertices 0 to 3 belong to the rectangle, so 4 is the pentagon's first point, (0, 0), moved by
  // 3.0 in x.
  EXPECT_EQ(mesh.positions[4].x, 3.0f) << "16.16 position";
  // Vertex 6 is the pentagon's third point, (5, 3), moved by 0.5 in y.
  EXPECT_EQ(mesh.positions[6].y, 3.5f);
  EXPECT_EQ(mesh.positions[6].z, 0.0f) << "no z without paintWithZOrder";
  // For a shaped entry the vertex itself, before the move to its paint position, is the place in
  // the view; the view's offset is added to it.
  EXPECT_EQ(mesh.uv[6].x, 5 + 32.0f) << "the reference offset of a later entry";
  EXPECT_EQ(mesh.uv[6].y, 3 + 40.0f);
  // Each shape is a fan around its first vertex. The pentagon starts at 4, straight after the
  // rectangle: 4 5 6, 4 6 7, 4 7 8.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 4, 7, 8}));
  for (const auto& colors : mesh.colors) {
    EXPECT_EQ(colors.rgbMul, 0xFFFFFFFFu);
    EXPECT_EQ(colors.rgbAdd, 0u);
  }
  // The material is asked for once per run, not once per entry.
  ASSERT_EQ(s_requests.size(), 1u);
  ZGLImageRect region;
  EXPECT_EQ(s_requests[0].image, first->GetReferenceRegion(&region, -1)) << "the root image's material";
  EXPECT_EQ(s_requests[0].paintFlags, paintWithZOrder) << "the first entry's flags";
  EXPECT_EQ(s_requests[0].variant, 0x20000000u);
}

TEST_F(DrawListTest, RunAsMeshColours) {
  struct Case {
    uint32_t flags, transparency, color;
    S3DVertexColorPair expected;
  };
  // The alpha of rgbMul is 255 less the transparency, not below 0: 128 gives 0x7F and 64 gives
  // 0xBF. An added colour fades too, 0x80402010 at 128 becoming 0x40201008. A multiplied colour
  // gives only its red, green and blue; its own alpha 0x80 is ignored, and paintApplyAlphaMul
  // alone changes nothing.
  const Case cases[] = {
      {0, 0, 0x12345678, {0xFFFFFFFF, 0}},
      {0, 255, 0, {0x00FFFFFF, 0}},
      {0, 256, 0, {0x00FFFFFF, 0}},
      {0, 1000, 0, {0x00FFFFFF, 0}},
      {0, 128, 0, {0x7FFFFFFF, 0}},
      {paintApplyColorAdd, 0, 0x80402010, {0xFFFFFFFF, 0x80402010}},
      {paintApplyColorAdd, 128, 0x80402010, {0x7FFFFFFF, 0x40201008}},
      {paintApplyColorAdd, 256, 0x80402010, {0x00FFFFFF, 0x80402010}},
      {paintApplyColorMul, 0, 0x80402010, {0xFF402010, 0}},
      {paintApplyColorMul, 64, 0x80402010, {0xBF402010, 0}},
      {paintApplyAlphaMul, 0, 0x80402010, {0xFFFFFFFF, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " t " << std::dec << c.transparency);
    ZGLDrawImageParamList list;
    ZGLPaintParam draw = {c.flags, {0, 0}, c.transparency, 0, c.color, nullptr, nullptr, 0};
    list.AppendImage(&draw, m_pAtlas, nullptr);
    RecordingRenderBuffer buffer;
    list.DrawRunAsMesh({&buffer, 0, 0, -1, 1, list.GetParams(), list.GetImages(), list.GetSourceRects()});
    ASSERT_EQ(buffer.calls.size(), 1u);
    // The colour belongs to the entry, so each of its vertices must carry the same pair.
    for (const auto& colors : buffer.calls[0].colors) {
      EXPECT_EQ(colors.rgbMul, c.expected.rgbMul);
      EXPECT_EQ(colors.rgbAdd, c.expected.rgbAdd);
    }
  }
}

TEST_F(DrawListTest, RunsSkippedOrLeftEmpty) {
  ZGLDrawImageParamList list;
  const S2DVector line[2] = {{0, 0}, {1, 1}};
  ZGLPaintParam twoPoints = {paintPolygonShaped, {0, 0}, 0, 0, 0, nullptr, line, 2};
  list.AppendImage(&twoPoints, m_pAtlas, nullptr);
  RecordingRenderBuffer buffer;
  ZGLDrawImageParamList::MeshRun run = {&buffer, 0, 0, -1, 1, list.GetParams(), list.GetImages(),
                                        list.GetSourceRects()};
  list.DrawRunAsMesh(run);
  EXPECT_TRUE(buffer.calls.empty()) << "no triangles to add";

  const ZGLPaintParam plain = Draw(0, 0);
  list.Clear();
  list.AppendImage(&plain, m_pAtlas, nullptr);
  // Clear and the new append may have moved or refilled the arrays, so the pointers in the run are
  // taken again.
  run = {&buffer, 0, 0, -1, 1, list.GetParams(), list.GetImages(), list.GetSourceRects()};
  // Bit 32 of the flags is bit 0 of the high half: a high mask of 1 shares it, while a mask of 2
  // stands for bit 33 and doesn't.
  s_material.frontFlags = 0x100000000ull;
  run.maskExclusionHigh = 1;
  list.DrawRunAsMesh(run);
  EXPECT_TRUE(buffer.calls.empty()) << "an excluded material";
  run.maskExclusionHigh = 2;
  list.DrawRunAsMesh(run);
  EXPECT_EQ(buffer.calls.size(), 1u) << "no shared bit";

  // Each variant starts from the run that was just drawn and spoils one field, so the count
  // staying at 1 is due to that field alone.
  ZGLDrawImageParamList::MeshRun none = run;
  none.pParams = nullptr;
  list.DrawRunAsMesh(none);
  none = run;
  none.count = 0;
  list.DrawRunAsMesh(none);
  none = run;
  none.pSourceRects = nullptr;
  list.DrawRunAsMesh(none);
  none = run;
  none.pRenderBuffer = nullptr;
  list.DrawRunAsMesh(none);
  ZGLMultiImage blank;  // no buffer: no root image
  // pImages is an array of image pointers, so a run of one needs the address of a pointer
  // variable.
  ZGLImageObject* blankImage = &blank;
  none = run;
  none.pImages = &blankImage;
  list.DrawRunAsMesh(none);
  EXPECT_EQ(buffer.calls.size(), 1u);

  g_imageMaterialResolver.pfnGetImageMaterial = [](ZGLImageObject*, uint32_t, uint64_t) -> S3DMaterial* {
    return nullptr;
  };
  list.DrawRunAsMesh(run);
  // An empty resolver has null callbacks, which must be checked before they are called. TearDown
  // puts the saved one back.
  g_imageMaterialResolver = {};
  list.DrawRunAsMesh(run);
  EXPECT_EQ(buffer.calls.size(), 1u) << "without a material nothing is added";
}

TEST_F(DrawListTest, SideBySideImageTakesTheEyesHalf) {
  ZGLMultiImage stereo;
  ASSERT_EQ(stereo.CreateBuffer(40, 10, formatARGB | formatFlagSideBySide, 32), 0);
  ZGLImageRect whole;
  // Index -1 asks for the region of the whole image. It is read instead of assumed, so the test
  // does not depend on where the frame lies in the root.
  ASSERT_NE(stereo.GetReferenceRegion(&whole, -1), nullptr);
  ZGLDrawImageParamList list;
  const ZGLPaintParam draw = Draw(0, 0);
  const ZGLImageRect part = {0, 0, 4, 4};
  list.AppendImage(&draw, &stereo, &part);
  // Only eye 1 moves to the second half, by half the region's width; -1, 0 and the out-of-range 2
  // all read from the first.
  for (int eye : {-1, 0, 1, 2}) {
    SCOPED_TRACE(eye);
    RecordingRenderBuffer buffer;
    list.DrawRunAsMesh({&buffer, 0, 0, eye, 1, list.GetParams(), list.GetImages(), list.GetSourceRects()});
    ASSERT_EQ(buffer.calls.size(), 1u);
    const int expected = eye == 1 ? whole.x + whole.w / 2 : whole.x;
    // The part starts at (0, 0), so the first corner's u is the offset of the chosen half and
    // nothing else.
    EXPECT_EQ(buffer.calls[0].uv[0].x, static_cast<float>(expected));
  }
}

}  // namespace
