// Recording into the CPU render buffer: counts of each primitive type,
// refused counts and indices, mesh queries and updates, the transformation
// stack with its render state and snapshots, flushing and sorting, the
// primitive buffers' lock, clearing, and lists played into another buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace {

using namespace ZorvikGL;

class RenderBufferRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// n vertices along x at height z.
std::vector<S3DVertexPosition> Row(unsigned n, float z = 0) {
  std::vector<S3DVertexPosition> p(n);
  for (unsigned i = 0; i < n; ++i) {
    // The y values alternate between 0 and 1, so three neighbouring vertices form a real triangle.
    // Row(4) spans 0 to 3 in x and 0 to 1 in y, the numbers the box and centre checks below rely
    // on.
    p[i] = {float(i), float(i % 2), z, 1};
  }
  return p;
}

S3DMatrix Identity() {
  S3DMatrix m;
  m.SetIdentity();
  return m;
}

TEST_F(RenderBufferRecordingTest, PrimitiveCountsOfEachTypeWithAndWithoutIndices) {
  struct Case {
    const char* name;
    int32_t type;
    unsigned vertices;
    unsigned indices;  // 0: none
    uint32_t primitives;
  };
  // Without indices a strip of 6 vertices holds 6 - 1 = 5 lines or 6 - 2 = 4 triangles. With
  // indices the strip types are counted like separate primitives: 8 / 2 = 4 lines and 9 / 3 = 3
  // triangles, not 7 of each.
  const Case cases[] = {
      {"points", primitivePoint, 5, 0, 5},         {"lines", primitiveLine, 6, 0, 3},
      {"line strip", primitiveLineStrip, 6, 0, 5}, {"indexed line strip", primitiveLineStrip, 6, 8, 4},
      {"triangles", primitiveTriangle, 6, 0, 2},   {"strip", primitiveTriangleStrip, 6, 0, 4},
      {"indexed strip", primitiveTriangleStrip, 6, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S3DRenderBuffer buffer;
    const auto p = Row(c.vertices);
    std::vector<uint32_t> idx(c.indices);
    for (unsigned i = 0; i < c.indices; ++i) {
      // The indices wrap at the vertex count, so 8 indices over 6 vertices run 0 to 5, then 0 and
      // 1. None reaches the count, which would have the list refused.
      idx[i] = i % c.vertices;
    }
    ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, c.type, c.indices, c.vertices, p.data(), nullptr, nullptr,
                                             nullptr, c.indices != 0 ? idx.data() : nullptr),
              0);
    S3DVertexBufferInterface::MeshInfo info{};
    // A vertex count of 0 and null destinations ask for the record alone, with no arrays copied.
    ASSERT_EQ(buffer.GetMeshInfoAt(info, 0, 0, 0, 0), 0);
    EXPECT_EQ(info.countPrimitive, c.primitives);
    EXPECT_EQ(info.countVertex, c.vertices);
    EXPECT_EQ(info.typeMesh, c.type);
  }
  // A strip of t triangles: t + 2 vertices, as many indices in use, and an
  // update of the same t fits.
  S3DRenderBuffer buffer;
  const auto p = Row(7);
  ASSERT_EQ(buffer.AddTriangleStrip(nullptr, 0, 5, p.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(buffer.GetMesh(0)->vertexCount, 7u);
  EXPECT_EQ(buffer.GetMesh(0)->indexCount, 7u);
  EXPECT_EQ(buffer.GetMesh(0)->primitiveCount, 5u);
  EXPECT_EQ(buffer.UpdateTriangleStrip(0, 0, 5, p.data(), nullptr, nullptr, nullptr), 0);
  // Six triangles need 8 vertices, one more than the 7 this list was recorded with, so the update
  // is refused.
  EXPECT_EQ(buffer.UpdateTriangleStrip(0, 0, 6, p.data(), nullptr, nullptr, nullptr), 1);
}

// Every add and update refuses a list with an index at or past the vertex
// count, and leaves the buffer as it was.
TEST_F(RenderBufferRecordingTest, BadIndexListsAreRefusedByEveryAddAndUpdate) {
  const auto p = Row(4);
  const uint32_t good[6] = {0, 1, 2, 2, 1, 3};
  // With four vertices the largest valid index is 3, so 4 is the first one out of range. The next
  // array's 0xFFFFFFFF would be -1 as a signed number and slip under a signed comparison with the
  // count.
  const uint32_t atCount[6] = {0, 1, 2, 2, 1, 4};
  const uint32_t huge[6] = {0xFFFFFFFF, 1, 2, 2, 1, 3};
  struct Case {
    const char* name;
    const uint32_t* indices;
    int expected;
  };
  const Case cases[] = {{"good", good, 0}, {"index = vertex count", atCount, 1}, {"0xFFFFFFFF", huge, 1}};
  using Op = int (*)(S3DRenderBuffer&, const S3DVertexPosition*, const uint32_t*);
  struct Operation {
    const char* name;
    Op run;
    // True for operations that append a list, so the buffer holds two meshes after a success.
    // Updates work on the list already there and leave one.
    bool adds;
  };
  const Operation operations[] = {
      {"AddIndexedTriangleList",
       [](S3DRenderBuffer& b, const S3DVertexPosition* q, const uint32_t* i) {
         return b.AddIndexedTriangleList(nullptr, 0, 2, 4, q, nullptr, nullptr, nullptr, i);
       },
       true},
      {"AddIndexedPrimitiveList",
       [](S3DRenderBuffer& b, const S3DVertexPosition* q, const uint32_t* i) {
         // This call takes the number of indices, 6, where the triangle calls take the number of
         // triangles, 2, for the same array.
         return b.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 6, 4, q, nullptr, nullptr, nullptr, i);
       },
       true},
      {"UpdateIndexedTriangleList",
       [](S3DRenderBuffer& b, const S3DVertexPosition* q, const uint32_t* i) {
         return b.UpdateIndexedTriangleList(0, 0, 2, 4, q, nullptr, nullptr, nullptr, i);
       },
       false},
      {"UpdateIndexedPrimitiveList",
       [](S3DRenderBuffer& b, const S3DVertexPosition* q, const uint32_t* i) {
         return b.UpdateIndexedPrimitiveList(0, 0, 6, 4, q, nullptr, nullptr, nullptr, i);
       },
       false},
      {"UpdateSubIndexedTriangleList",
       [](S3DRenderBuffer& b, const S3DVertexPosition*, const uint32_t* i) {
         // Sub list 1 of mesh 0 is the one whose sharing with the main indices is checked after a
         // refusal.
         return b.UpdateSubIndexedTriangleList(0, 1, 0, 2, i);
       },
       false},
  };
  // Differs from each of the three tested lists at every position, so even a single index written
  // before a refusal would show in the memcmp below.
  const uint32_t base[6] = {3, 2, 1, 1, 2, 0};
  for (const Operation& op : operations) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(op.name) + ": " + c.name);
      S3DRenderBuffer buffer;
      ASSERT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 2, 4, p.data(), nullptr, nullptr, nullptr, base), 0);
      EXPECT_EQ(op.run(buffer, p.data(), c.indices), c.expected);
      const unsigned meshes = op.adds && c.expected == 0 ? 2 : 1;
      ASSERT_EQ(buffer.GetMeshCount(), meshes);
      const S3DRenderMesh* first = buffer.GetMesh(0);
      if (c.expected != 0) {
        // An update has to check the whole list before it writes: in the list that ends in 4, the
        // bad index comes after five good ones.
        EXPECT_EQ(std::memcmp(first->indices, base, sizeof base), 0);
        EXPECT_EQ(first->extraIndices[1], first->indices) << "the sub list still shares the main one";
      }
    }
  }
  // No indices and an empty list.
  S3DRenderBuffer buffer;
  // No triangles over four vertices is a valid list. It is recorded, and it is the one mesh
  // counted at the end; the calls after it are refused and add nothing.
  EXPECT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 0, 4, p.data(), nullptr, nullptr, nullptr, good), 0);
  EXPECT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 2, 0, p.data(), nullptr, nullptr, nullptr, good), 1);
  EXPECT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, 2, 4, nullptr, nullptr, nullptr, nullptr, good), 1);
  EXPECT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, 6, 0, 4, p.data(), nullptr, nullptr, nullptr, nullptr), 1)
      << "no type 6";
  // The array behind this count has only six entries, so the refusal has to come from the count,
  // before any index is read.
  EXPECT_EQ(buffer.AddIndexedTriangleList(nullptr, 0, (1u << 24) + 1, 4, p.data(), nullptr, nullptr, nullptr, good), 1)
      << "indices past the cap";
  // A strip needs its count plus 2 vertices, and 0xFFFFFFFF + 2 wraps to 1 in 32 bits, which would
  // pass for a tiny list.
  EXPECT_EQ(buffer.AddTriangleStrip(nullptr, 0, 0xFFFFFFFF, p.data(), nullptr, nullptr, nullptr), 1)
      << "a strip count that overflows";
  EXPECT_EQ(buffer.GetMeshCount(), 1u);
}

TEST_F(RenderBufferRecordingTest, NeutralColoursMeshInfoAndUpdatesThatKeepWhatTheyDoNotGive) {
  S3DRenderBuffer buffer;
  S3DMaterial material;
  const auto p = Row(4);
  const uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
  // The flag asks for colours while the colour pointer is null, so the list gets a neutral stream
  // of its own: multiply by white, add nothing. The flag is used up in doing so and is not stored
  // with the list.
  ASSERT_EQ(buffer.AddIndexedTriangleList(&material, renderAutoColor, 2, 4, p.data(), nullptr, nullptr, nullptr, idx),
            0);
  const S3DRenderMesh* list = buffer.GetMesh(0);
  ASSERT_NE(list->colors, nullptr);
  EXPECT_EQ(list->colors[3].rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(list->colors[3].rgbAdd, 0u);
  EXPECT_EQ(list->renderFlags & renderAutoColor, 0u);
  // The add values 1 to 4 number the vertices, so later checks can tell which vertex a colour came
  // from.
  const S3DVertexColorPair red[4] = {{0xFFFF0000, 1}, {0xFFFF0000, 2}, {0xFFFF0000, 3}, {0xFFFF0000, 4}};
  // Null streams and an index count of 0 leave the positions and indices as recorded; only the
  // colours are replaced.
  ASSERT_EQ(buffer.UpdateIndexedPrimitiveList(0, 0, 0, 4, nullptr, nullptr, nullptr, red, nullptr), 0);
  const auto moved = Row(4, 5);
  // Now only the positions are given. The colours of the call above stay, and the box follows the
  // new z of 5.
  ASSERT_EQ(buffer.UpdateIndexedPrimitiveList(0, 0, 0, 4, moved.data(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(list->colors[2].rgbAdd, 3u) << "colours kept";
  EXPECT_EQ(list->boxMaximum[2], 5.0f);
  // The list was recorded without normals, and an update can only overwrite a stream that exists.
  EXPECT_EQ(buffer.UpdateIndexedPrimitiveList(0, 0, 0, 4, nullptr, moved.data(), nullptr, nullptr, nullptr), 1)
      << "no normal stream";

  // Copies from a first vertex, clamped to the end; 3 past the end.
  S3DVertexPosition out[4] = {};
  S3DVertexPosition normals[4] = {};
  S3DVertexColorPair colors[4] = {};
  uint32_t indices[6] = {};
  S3DVertexBufferInterface::MeshInfo info{};
  // The pointers are destinations on the way in. On return one is null if the list has nothing to
  // copy there, as with the normals here, so they have to be set again before another query.
  info.pvVertex = out;
  info.pvNormal = normals;
  info.pColor = colors;
  info.pIndexedList = indices;
  // Ten vertices are asked for from vertex 2 on, but only 2 and 3 exist. They land at the start of
  // the arrays: out[1] is vertex 3, colors[0] is vertex 2 with add value 3, and out[2] stays zero.
  ASSERT_EQ(buffer.GetMeshInfoAt(info, 0, 10, 2, 0), 0);
  EXPECT_EQ(info.pMaterial, &material);
  EXPECT_EQ(out[1].x, 3.0f);
  EXPECT_EQ(out[2].x, 0.0f) << "two vertices copied";
  EXPECT_EQ(info.pvNormal, nullptr) << "the list has no normals";
  EXPECT_EQ(colors[0].rgbAdd, 3u);
  // The indices keep their recorded values and places; they are not shifted by the first vertex of
  // the copy.
  EXPECT_EQ(indices[5], 3u);
  EXPECT_FLOAT_EQ(info.vCenter[0], 1.5f);
  // A first vertex equal to the vertex count is already past the end and answers 3. A mesh number
  // past the last list answers 1.
  EXPECT_EQ(buffer.GetMeshInfoAt(info, 0, 1, 4, 0), 3);
  EXPECT_EQ(buffer.GetMeshInfoAt(info, 1, 0, 0, 0), 1);

  // A line list with indices leaves the index destination null; a
  // reference answers 1 with only its material.
  const uint32_t lines[4] = {0, 1, 2, 3};
  ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 4, 4, p.data(), nullptr, nullptr, nullptr,
                                           lines),
            0);
  S3DVertexBufferInterface::MeshInfo lineInfo{};
  lineInfo.pIndexedList = indices;
  ASSERT_EQ(buffer.GetMeshInfoAt(lineInfo, 1, 4, 0, 0), 0);
  EXPECT_EQ(lineInfo.pIndexedList, nullptr);
  S3DRenderBuffer other;
  ASSERT_EQ(other.AddVertexBuffer(&material, 0, &buffer, 0, -1, 0, nullptr, nullptr), 0);
  S3DVertexBufferInterface::MeshInfo refInfo{};
  // A marker value: it is still there afterwards, so a query of a reference leaves the counts
  // untouched.
  refInfo.countVertex = 77;
  EXPECT_EQ(other.GetMeshInfoAt(refInfo, 0, 0, 0, 0), 1);
  EXPECT_EQ(refInfo.pMaterial, &material);
  EXPECT_EQ(refInfo.countVertex, 77u);
  EXPECT_EQ(other.GetMesh(0)->endMesh, 2) << "a negative end is the source's mesh count";
}

TEST_F(RenderBufferRecordingTest, AReferenceToConcentricMeshesTakesTheLargestSphere) {
  S3DRenderBuffer source;
  // Boxes centred on (0, 0, 10): half diagonals √3 and 2√3.
  const S3DVertexPosition small[2] = {{-1, -1, 9, 1}, {1, 1, 11, 1}};
  const S3DVertexPosition large[2] = {{-2, -2, 8, 1}, {2, 2, 12, 1}};
  ASSERT_EQ(source.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 2, small, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(source.AddIndexedPrimitiveList(nullptr, 0, primitiveLine, 2, 2, large, nullptr, nullptr, nullptr, nullptr),
            0);
  S3DRenderBuffer buffer;
  ASSERT_EQ(buffer.AddVertexBuffer(nullptr, 0, &source, 0, -1, 0, nullptr, nullptr), 0);
  // The depth is the centre's z less the radius.
  S3DRenderMesh probe;
  // The larger sphere has the radius √12, about 3.46, which gives a depth near 6.54; the smaller
  // one would give about 8.27. The probe takes its key from the buffer's own function, so the test
  // need not know how a depth is encoded. The radius is rounded to float first, since the keys are
  // compared exactly.
  buffer.SetPrimitiveSortKey(&probe, float(10.0 - double(float(std::sqrt(12.0)))));
  EXPECT_EQ(buffer.GetMesh(0)->depthKey, probe.depthKey);
  // Without a source buffer there is nothing to refer to, and the call answers 1.
  EXPECT_EQ(buffer.AddVertexBuffer(nullptr, 0, nullptr, 0, -1, 0, nullptr, nullptr), 1);
}

TEST_F(RenderBufferRecordingTest, TransparenciesColourEffectsAndThePlaceOfAddedTransformations) {
  S3DRenderBuffer buffer;
  const S3DMatrix turn{0, -1, 0, 1, 0, 0, 0, 0, 1};
  // On an empty stack the added transformation becomes the first level, with translation (1,0,0)
  // and transparency 128.
  ASSERT_EQ(buffer.AddMatrixTransformation(turn, {1, 0, 0}, nullptr, 128), 0);
  S3DMatrix m;
  S3DVector t;
  ZGLColorEffect e;
  unsigned a = 0;
  // The quarter turn already on the stack maps (2,0,0) to (0,2,0), and adding (1,0,0) gives
  // (1,2,0). Transparencies combine by what still shows through: half of a half is a quarter, so
  // 256 - 128 * 128 / 256 = 192.
  ASSERT_EQ(buffer.AddMatrixTransformation(Identity(), {2, 0, 0}, nullptr, 128), 0);
  buffer.GetMatrixTransformation(&m, &t, &e, &a);
  EXPECT_EQ(a, 192u);
  EXPECT_DOUBLE_EQ(t.x, 1) << "the added translation is turned first";
  EXPECT_DOUBLE_EQ(t.y, 2);
  buffer.AddMatrixTransformation(Identity(), {0, 0, 0}, nullptr, 300);
  // Each output may be null, so a caller can read the transparency alone.
  buffer.GetMatrixTransformation(nullptr, nullptr, nullptr, &a);
  EXPECT_EQ(a, 256u);
  buffer.SetMatrixTransformation(Identity(), {0, 0, 0}, nullptr, 300);
  buffer.GetMatrixTransformation(nullptr, nullptr, nullptr, &a);
  EXPECT_EQ(a, 256u) << "set stores at most 256";
  const ZGLColorEffect half{0x80FF8000, 0x000010};
  buffer.SetMatrixTransformation(Identity(), {0, 0, 0}, &half, 0);
  const ZGLColorEffect more{0xFF808080, 0x000020};
  buffer.AddMatrixTransformation(Identity(), {0, 0, 0}, &more, 0);
  buffer.GetMatrixTransformation(nullptr, nullptr, &e, nullptr);
  ZGLColorEffect expected;
  // The effect already on the stack is the object and the added one the argument; the expected
  // value is built in that same order.
  half.Combine(expected, more);
  EXPECT_EQ(e.rgbMul, expected.rgbMul);
  EXPECT_EQ(e.rgbAdd, expected.rgbAdd);
  // Empty: identity, zero, neutral pair, 0.
  buffer.ResetTransformation();
  // Popping an empty stack answers 1, but resetting one is no error and answers 0.
  EXPECT_EQ(buffer.PopTransformation(), 1);
  EXPECT_EQ(buffer.ResetTransformation(), 0);
  buffer.GetMatrixTransformation(&m, &t, &e, &a);
  EXPECT_EQ(m.m11, 1.0);
  // The neutral multiplier of a transformation is 0xFFFFFF with a zero top byte, unlike the
  // 0xFFFFFFFF of neutral vertex colours.
  EXPECT_EQ(e.rgbMul, 0xFFFFFFu);
  EXPECT_EQ(a, 0u);
}

TEST_F(RenderBufferRecordingTest, PushAndPopRestoreTheRenderStateOfTheirLevel) {
  // One push on an empty stack: its pop puts the state of before back too
  // (a level's changes must not outlive it because it was the outermost).
  S3DRenderBuffer single;
  single.PushTransformation();
  single.SetOptionalFeature(featureFaceCulling, faceCullingFront, nullptr, 0);
  single.SetOptionalFeature(featureOrderPriority, 7, nullptr, 0);
  single.PopTransformation();
  // The -1 shows that the query really wrote a value.
  int32_t culling = -1;
  ASSERT_EQ(single.GetOptionalFeature(featureFaceCulling, 0, &culling, 4), 0);
  EXPECT_EQ(culling, faceCullingDefault);
  int32_t restored = 0;
  single.GetOptionalFeature(featureOrderPriority, 0, &restored, 4);
  // The order priority is 4 unless set, and the pop brings that back along with the culling.
  EXPECT_EQ(restored, 4);
  // A level a setter made on the empty stack was never pushed: popping it
  // puts nothing back.
  single.SetOptionalFeature(featureFaceCulling, faceCullingFront, nullptr, 0);
  // The setter makes this level while front culling is in force. Had the level saved that state,
  // the pop below would bring front back; instead the later back culling stays.
  single.SetMatrixTransformation(Identity(), {0, 0, 0}, nullptr, 0);
  single.SetOptionalFeature(featureFaceCulling, faceCullingBack, nullptr, 0);
  EXPECT_EQ(single.PopTransformation(), 0);
  single.GetOptionalFeature(featureFaceCulling, 0, &culling, 4);
  EXPECT_EQ(culling, faceCullingBack);
  // The pop above took the only level, so the stack is empty again.
  EXPECT_EQ(single.PopTransformation(), 1);
  // With a level on the stack, a push, a change and a pop restore.
  S3DRenderBuffer buffer;
  buffer.SetMatrixTransformation(Identity(), {0, 0, 0}, nullptr, 0);
  buffer.SetOptionalFeature(featureFaceCulling, faceCullingBack, nullptr, 0);
  // Back culling and priority 4 are in force here, and this push saves them for its pop.
  buffer.PushTransformation();
  buffer.SetOptionalFeature(featureFaceCulling, faceCullingNo, nullptr, 0);
  buffer.SetOptionalFeature(featureOrderPriority, 2, nullptr, 0);
  buffer.PopTransformation();
  buffer.GetOptionalFeature(featureFaceCulling, 0, &culling, 4);
  EXPECT_EQ(culling, faceCullingBack);
  int32_t priority = 0;
  buffer.GetOptionalFeature(featureOrderPriority, 0, &priority, 4);
  EXPECT_EQ(priority, 4);
  // Two pushes: the first pop restores the state current at the second.
  buffer.PushTransformation();
  buffer.SetOptionalFeature(featureBlendOp, blendAdd, nullptr, 0);
  // The second push saves blendAdd, not the default, because the blend changed after the first
  // one.
  buffer.PushTransformation();
  buffer.SetOptionalFeature(featureBlendOp, blendCopy, nullptr, 0);
  buffer.PopTransformation();
  int32_t blend = 0;
  buffer.GetOptionalFeature(featureBlendOp, 0, &blend, 4);
  EXPECT_EQ(blend, blendAdd);
  // Two levels are left, the setter's and the first push's. The blend was still the default below
  // them, and one call brings it back.
  buffer.ResetTransformation();
  buffer.GetOptionalFeature(featureBlendOp, 0, &blend, 4);
  EXPECT_EQ(blend, blendDefault) << "reset restores the bottom level's state";
}

// Pages of the snapshot arena of one odd size, refused on this thread
// while set: every other allocation goes through.
constexpr uint32_t kRefusedPage = 4432;
// Per thread, so an allocation on another thread is not refused while this one has the flag set.
thread_local bool t_refusePages = false;

// Refuses one exact size and passes the rest on, so the list's own arrays can still be allocated
// and only the arena page fails.
void* RefusingMalloc(size_t size) { return t_refusePages && size == kRefusedPage ? nullptr : std::malloc(size); }

// A list whose render-state or transformation snapshot finds no memory in
// the arena is refused (1) and leaves the buffer as it was; the same list
// goes in once memory is there again.
TEST_F(RenderBufferRecordingTest, AListWhoseSnapshotsFindNoMemoryIsRefused) {
  const auto p = Row(6);
  for (const bool withLevel : {false, true}) {
    SCOPED_TRACE(withLevel ? "under a transformation" : "on an empty stack");
    S3DRenderBuffer buffer;
    // 4432 is 277 * 16, so the rounding of unit sizes leaves it unchanged and the arena's pages
    // have exactly the size the hook refuses.
    ASSERT_EQ(buffer.SetBufferUnitSize(kRefusedPage), 0);
    if (withLevel) {
      buffer.SetMatrixTransformation(Identity(), {1, 2, 3}, nullptr, 0);
    }
    auto* const saved = vkl_stub_malloc;
    // The hook and the flag are in place for the one add alone and are put back before the checks,
    // so a failing check cannot leave them set for later tests.
    vkl_stub_malloc = RefusingMalloc;
    t_refusePages = true;
    const int refused = buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 0, 6, p.data(), nullptr,
                                                       nullptr, nullptr, nullptr);
    t_refusePages = false;
    vkl_stub_malloc = saved;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(buffer.GetMeshCount(), 0u);
    // The second try shows that the failure was not remembered as a snapshot already taken: the
    // list now gets its state, and its transformation if there is a level.
    ASSERT_EQ(buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 0, 6, p.data(), nullptr, nullptr,
                                             nullptr, nullptr),
              0);
    ASSERT_EQ(buffer.GetMeshCount(), 1u);
    EXPECT_NE(buffer.GetMesh(0)->state, nullptr);
    // On an empty stack a list has no transformation snapshot at all, but it has a state snapshot
    // either way.
    EXPECT_EQ(buffer.GetMesh(0)->transform != nullptr, withLevel);
  }
}

TEST_F(RenderBufferRecordingTest, OptionalFeatureResultCodes) {
  S3DRenderBuffer buffer;
  const float size = 3.0f;
  const double wide = 9.0;
  float got = 0;
  struct Case {
    const char* name;
    int result;
    int expected;
  };
  S3DRenderBufferInterface::OptionalContextSet blendOnly = S3DRenderBuffer::DefaultContextSet();
  // Only the blend is selected. The culling and the shading flags below are set to values that
  // would be noticed if the mask were ignored.
  blendOnly.nOptionMask = optionBlendOp;
  blendOnly.blendOp = blendMulColor;
  blendOnly.faceCulling = faceCullingFront;
  blendOnly.nShadingFlags = 0x999;
  const S3DRenderBufferInterface::OffsetBorderParam border{0x102030, 0.5f, 2.0f};
  int32_t word = 0;
  // The calls run while this array is built, in the order written, since a braced list is
  // evaluated left to right. They share one buffer, so the order matters: the last case reads the
  // point size the second one stored. A wrong size answers 3 for the border and the context set,
  // but 0 without effect for the point size.
  const Case cases[] = {
      {"point size of 8 bytes does nothing", buffer.SetOptionalFeature(featurePointSize, 0, &wide, 8), 0},
      {"point size", buffer.SetOptionalFeature(featurePointSize, 0, &size, 4), 0},
      {"sRGB is not kept here", buffer.SetOptionalFeature(featureSRGB, 1, nullptr, 0), 1},
      {"nor environment maps", buffer.SetOptionalFeature(featureEnvMap, 0, nullptr, 0), 1},
      {"unknown", buffer.SetOptionalFeature(42, 0, nullptr, 0), 1},
      {"border of 8 bytes", buffer.SetOptionalFeature(featureOffsetBorder, 0, &border, 8), 3},
      {"border", buffer.SetOptionalFeature(featureOffsetBorder, 0, &border, 12), 0},
      {"context set too small", buffer.SetOptionalFeature(featureContextSet, 0, &blendOnly, 48), 3},
      {"blend only", buffer.SetOptionalFeature(featureContextSet, 0, &blendOnly, 56), 0},
      {"face culling in 8 bytes", buffer.GetOptionalFeature(featureFaceCulling, 0, &got, 8), 3},
      {"get unknown", buffer.GetOptionalFeature(featureSRGB, 0, &word, 4), 1},
      {"get point size", buffer.GetOptionalFeature(featurePointSize, 0, &got, 4), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.name;
  }
  // The earlier query with the wrong size was given the same variable; the value here comes from
  // the last case.
  EXPECT_EQ(got, 3.0f);
  int32_t value = -1;
  buffer.GetOptionalFeature(featureBlendOp, 0, &value, 4);
  EXPECT_EQ(value, blendMulColor);
  buffer.GetOptionalFeature(featureFaceCulling, 0, &value, 4);
  EXPECT_EQ(value, faceCullingDefault) << "not selected by the mask";
  // The flags keep the value they had before the context set instead of taking its 0x999.
  EXPECT_EQ(buffer.GetShadingFlag(), 0x402u);
  S3DRenderBufferInterface::OffsetBorderParam read{};
  ASSERT_EQ(buffer.GetOptionalFeature(featureOffsetBorder, 0, &read, 12), 0);
  EXPECT_EQ(read.rgbBorder, 0x102030u);
  EXPECT_EQ(read.bThickness, 2.0f);
}

TEST_F(RenderBufferRecordingTest, ShadingMethodsOfCustomShadersAndFlags) {
  S3DRenderBuffer buffer;
  // These addresses belong to no object, so the calls here may store and compare them but not
  // follow them. The first is the higher one, so numbering by address instead of by order of
  // attachment would swap the methods 4 and 5.
  auto* first = reinterpret_cast<S3DCustomShader*>(uintptr_t(0x2000));
  auto* second = reinterpret_cast<S3DCustomShader*>(uintptr_t(0x1000));
  buffer.AttachCustomShader(first);
  EXPECT_EQ(buffer.GetShadingMethod(), 4u);
  buffer.AttachCustomShader(second);
  EXPECT_EQ(buffer.GetShadingMethod(), 5u);
  // A shader seen before gets its old method back instead of the next number, 6.
  buffer.AttachCustomShader(first);
  EXPECT_EQ(buffer.GetShadingMethod(), 4u);
  // The flags are stored even while a shader decides the method. They take effect once it is
  // detached: 0xC gives 3, then 0x4 gives 2 and 0x2 gives 1.
  buffer.SetShadingFlag(0xC);
  EXPECT_EQ(buffer.GetShadingMethod(), 4u) << "a shader keeps its method";
  buffer.AttachCustomShader(nullptr);
  EXPECT_EQ(buffer.GetShadingMethod(), 3u) << "toon";
  buffer.SetShadingFlag(0x4);
  EXPECT_EQ(buffer.GetShadingMethod(), 2u) << "Phong";
  buffer.SetShadingFlag(0x2);
  EXPECT_EQ(buffer.GetShadingMethod(), 1u) << "Gouraud";
}

TEST_F(RenderBufferRecordingTest, ListsRecordedUnderOneStateShareTheirSnapshots) {
  S3DRenderBuffer buffer;
  const auto p = Row(3);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(buffer.GetMesh(0)->transform, nullptr) << "an empty stack";
  ASSERT_NE(buffer.GetMesh(0)->state, nullptr);
  buffer.SetMatrixTransformation(Identity(), {1, 2, 3}, nullptr, 0);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  // Nothing changed since the list before, so both lists point at the same snapshots. The checks
  // below compare the pointers, not the contents.
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  const S3DRenderMesh* a = buffer.GetMesh(1);
  const S3DRenderMesh* b = buffer.GetMesh(2);
  ASSERT_NE(a->transform, nullptr);
  EXPECT_EQ(a->transform, b->transform);
  EXPECT_EQ(a->state, b->state);
  EXPECT_EQ(a->transform->translation[2], 3.0);
  // A state change gives new state, the same transformation; a change
  // back to an equal state gives the shared one again.
  buffer.SetOptionalFeature(featureDepthMask, depthMaskNoWrite, nullptr, 0);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  const S3DRenderMesh* c = buffer.GetMesh(3);
  // Transformation and state are shared separately: a change to one does not make a new copy of
  // the other.
  EXPECT_EQ(c->transform, a->transform);
  EXPECT_NE(c->state, a->state);
  EXPECT_EQ(c->state->state.depthMask, depthMaskNoWrite);
  // The reverse case: the translation changes and the render state does not, so only the
  // transformation snapshot is new.
  buffer.AddMatrixTransformation(Identity(), {1, 0, 0}, nullptr, 0);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(buffer.GetMesh(4)->transform, a->transform);
  EXPECT_EQ(buffer.GetMesh(4)->state, c->state) << "the last snapshot is reused while equal";
  // Uniforms travel in the snapshot.
  const float value[2] = {1, 2};
  // One value of two floats. It becomes part of the state snapshot of lists recorded from here on.
  ASSERT_EQ(buffer.SetCustomShaderUniform(u"u_offset", 2, value, 1), 0);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  const S3DRenderMeshStateSnapshot* withUniform = buffer.GetMesh(5)->state;
  ASSERT_EQ(withUniform->uniformCount, 1u);
  EXPECT_EQ(std::u16string(withUniform->uniforms[0].id), u"u_offset");
  EXPECT_EQ(static_cast<const float*>(withUniform->uniforms[0].data)[1], 2.0f);
}

TEST_F(RenderBufferRecordingTest, FlushSortsByPriorityDepthClassAndFarToNear) {
  S3DRenderBuffer buffer;
  // Sorting is a setting of the buffer and is switched on here before anything is recorded.
  buffer.SetSortOnFlush(true);
  S3DMaterial plain, noZ;
  noZ.front.flagsShading = shadingNoZBuffer;
  auto add = [&](S3DMaterial* m, float z, int32_t priority) {
    // The priority is render state, so it has to be set before the add for the list's snapshot to
    // carry it.
    buffer.SetOptionalFeature(featureOrderPriority, priority, nullptr, 0);
    // The triangles have one shape and differ only in z, so their depths rank as their z values
    // do.
    const S3DVertexPosition p[3] = {{0, 0, z, 1}, {1, 0, z, 1}, {0, 1, z, 1}};
    return buffer.AddIndexedPrimitiveList(m, 0, primitiveTriangle, 3, 3, p, nullptr, nullptr, nullptr, nullptr);
  };
  add(&plain, 1.0f, 4);
  add(&noZ, 5.0f, 4);
  add(&plain, -1.0f, 4);
  add(&plain, 2.0f, 4);
  add(&noZ, 0.0f, 3);
  buffer.Flush();
  std::vector<std::pair<bool, float>> order;
  for (unsigned i = 0; i < buffer.GetMeshCount(); ++i) {
    const S3DRenderMesh* list = buffer.GetMesh(i);
    // Material and z together identify each of the five lists after they have changed places.
    order.push_back({list->material == &noZ, list->positions[0].z});
    // Each flushed list carries the fence flag.
    EXPECT_NE(list->renderFlags & renderFenceOrder, 0u);
  }
  // Priority 3 goes first whatever its depth. Within priority 4 the lists that use the depth
  // buffer come first, from far to near at 2, 1, -1. The list without it follows last, although
  // its z of 5 is the farthest.
  const std::vector<std::pair<bool, float>> expected = {
      {true, 0.0f}, {false, 2.0f}, {false, 1.0f}, {false, -1.0f}, {true, 5.0f}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(buffer.GetFlushedCount(), 5u);
}

TEST_F(RenderBufferRecordingTest, APrimitiveBufferHoldsTheLockUntilItIsAddedOrFreed) {
  S3DRenderBuffer buffer;
  S3DVertexBufferInterface::PrimitiveBuffer primitives;
  // From here until the add or the free this thread owns the buffer's lock, so the arrays handed
  // out can be filled without another thread recording in between.
  ASSERT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 3, 3), 0);
  std::atomic<bool> recorded{false};
  // Started only once the lock is held, so its add cannot finish before this thread gives the lock
  // up.
  std::thread other([&] {
    const auto p = Row(3);
    buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 0, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
    recorded = true;
  });
  EXPECT_TRUE(buffer.GetBufferLock().IsOwnedByCurrentThread());
  for (int i = 0; i < 3; ++i) {
    primitives.pvVertex[i] = {float(i), 0, 7, 1};
    primitives.pIndexedList[i] = uint32_t(2 - i);
  }
  // This does not depend on timing: whether the other thread is already waiting or has not begun,
  // it cannot have recorded yet.
  EXPECT_FALSE(recorded.load()) << "the other thread waits for the lock";
  ASSERT_EQ(buffer.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, primitives, 3, 3), 0);
  // The join has to come after the add above. Before it, this thread would wait for a thread that
  // is itself waiting for the lock.
  other.join();
  EXPECT_FALSE(buffer.GetBufferLock().IsOwnedByCurrentThread());
  ASSERT_EQ(buffer.GetMeshCount(), 2u);
  // The list written in place is mesh 0, because it was recorded before the lock was released to
  // the other thread.
  const S3DRenderMesh* written = buffer.GetMesh(0);
  EXPECT_EQ(written->positions[2].x, 2.0f) << "written in place";
  EXPECT_EQ(written->indices[0], 2u);
  EXPECT_EQ(written->boxMaximum[2], 7.0f);
  // Freed without recording; a bad index written in place is refused.
  ASSERT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 3, 3), 0);
  EXPECT_EQ(buffer.FreePrimitiveBuffer(primitives), 0);
  ASSERT_EQ(buffer.AllocatePrimitiveBuffer(primitives, primitiveTriangle, 3, 3), 0);
  // With three vertices the largest valid index is 2.
  primitives.pIndexedList[0] = 3;
  EXPECT_EQ(buffer.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, primitives, 3, 3), 1);
  // A refused add releases the lock too, so the caller has nothing to free after a failure.
  EXPECT_FALSE(buffer.GetBufferLock().IsOwnedByCurrentThread());
  // Neither the freed buffer nor the refused one left a list behind.
  EXPECT_EQ(buffer.GetMeshCount(), 2u);
}

class CountedObject : public SSystem::SObject {
 public:
  // The counter belongs to the test and has to outlive the object, whose destructor writes to it.
  explicit CountedObject(int* alive) : m_alive(alive) { ++*m_alive; }
  ~CountedObject() override { --*m_alive; }

 private:
  int* m_alive;
};

// The unit size comes from scripts: the largest ones must neither wrap to a
// page of nothing (every list a block of its own) nor ask for pages of
// gigabytes.
TEST_F(RenderBufferRecordingTest, UnitSizesAreRoundedAndCapped) {
  constexpr uint32_t kCap = SSystem::kMaxRenderArenaPageBytes;
  struct Case {
    uint32_t bytes;
    unsigned page;
  };
  // Sizes are at least 256 and are rounded up to a multiple of 16, so 257 becomes 272 and 61440
  // stays. Rounding 0xFFFFFFF1 by adding 15 would wrap to 0 in 32 bits, while 0xFFFFFFE0 does not
  // wrap and tests the cap alone.
  const Case cases[] = {{0, 256},           {255, 256},        {257, 272},         {61440, 61440},
                        {kCap - 1, kCap},   {kCap, kCap},      {kCap + 1, kCap},   {0xFFFFFFE0u, kCap},
                        {0xFFFFFFF1u, kCap}, {0xFFFFFFFFu, kCap}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    S3DRenderBuffer buffer;
    // A size outside the range is adjusted, not refused, so the answer is 0 in each case.
    EXPECT_EQ(buffer.SetBufferUnitSize(c.bytes), 0);
    EXPECT_EQ(buffer.GetArena().GetPageSize(), c.page);
  }
}

TEST_F(RenderBufferRecordingTest, ClearingDropsListsAndObjectsAndKeepsTheStackAndState) {
  // Declared before the buffer so that it is destroyed after it: the second object is still in the
  // buffer when the test ends.
  int alive = 0;
  S3DRenderBuffer buffer;
  // The buffer takes over the object. The clear below destroys it, which brings the count back to
  // 0.
  buffer.AddTemporaryObject(new CountedObject(&alive));
  buffer.SetMatrixTransformation(Identity(), {4, 5, 6}, nullptr, 0);
  buffer.SetOptionalFeature(featureBlendOp, blendAdd, nullptr, 0);
  const auto p = Row(3);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  buffer.ClearBuffer();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(buffer.IsEmpty());
  float lo[3], hi[3];
  EXPECT_FALSE(buffer.GetCircumscribedParallelepiped(lo, hi));
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(buffer.GetMesh(0)->transform, nullptr) << "the stack stays; its snapshot is taken again";
  EXPECT_EQ(buffer.GetMesh(0)->transform->translation[1], 5.0);
  EXPECT_EQ(buffer.GetMesh(0)->state->state.blendOp, blendAdd);
  buffer.AddTemporaryObject(new CountedObject(&alive));
  // The second object came after the clear and lives on with the buffer.
  EXPECT_EQ(alive, 1);
}

// Lists played into another buffer keep their transformations, state and
// content; equal references become one instanced reference.
TEST_F(RenderBufferRecordingTest, ListsPlayedIntoAnotherBuffer) {
  S3DRenderBuffer source;
  const auto p = Row(3);
  source.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  S3DRenderBuffer buffer;
  S3DMaterial skipped;
  // The same bit is passed to RenderBufferTo below as the mask of lists to leave out.
  skipped.front.flagsShading = shadingNoShadowObject;
  buffer.SetMatrixTransformation(Identity(), {1, 0, 0}, nullptr, 0);
  buffer.SetOptionalFeature(featureFaceCulling, faceCullingNo, nullptr, 0);
  buffer.AddIndexedPrimitiveList(nullptr, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  buffer.AddIndexedPrimitiveList(&skipped, 0, primitiveTriangle, 3, 3, p.data(), nullptr, nullptr, nullptr, nullptr);
  // These become meshes 2, 3 and 4. The uneven steps tell the instances apart: relative to the
  // first they lie at 0, 10 and 30.
  for (double x : {10.0, 20.0, 40.0}) {
    buffer.SetMatrixTransformation(Identity(), {x, 0, 0}, nullptr, 0);
    buffer.AddVertexBuffer(nullptr, 0, &source, 0, -1, 0, nullptr, nullptr);
  }
  S3DRenderBuffer target;
  // The end of -1 stands for all lists. Of the five, the triangle is copied, the masked one is
  // skipped and the three references join into one.
  ASSERT_EQ(buffer.RenderBufferTo(&target, uint32_t(shadingNoShadowObject), 0, 0, -1, 0, nullptr, nullptr), 0);
  ASSERT_EQ(target.GetMeshCount(), 2u) << "the excluded list left out, three references as one";
  const S3DRenderMesh* list = target.GetMesh(0);
  EXPECT_EQ(list->transform->translation[0], 1.0);
  EXPECT_EQ(list->state->state.faceCulling, faceCullingNo);
  const S3DRenderMesh* reference = target.GetMesh(1);
  EXPECT_EQ(reference->kind, primitiveVertexBufferReference);
  EXPECT_EQ(reference->transform->translation[0], 10.0);
  ASSERT_EQ(reference->instanceCount, 3u);
  // Each instance takes 16 floats, and the fourth of them is the x translation. The second
  // instance gives 20 - 10 = 10 and the third 40 - 10 = 30.
  EXPECT_EQ(reference->instanceMatrices[16 + 3], 10.0f) << "relative to the first";
  EXPECT_EQ(reference->instanceMatrices[32 + 3], 30.0f);
  // Playing needs the transformations of the source lists, but leaves no level behind on the
  // target.
  EXPECT_EQ(target.GetTransformationTop(), nullptr) << "the target's stack as it was";
  // Disabling the middle reference ends the run: two references go out.
  buffer.GetMesh(3)->visible = false;
  S3DRenderBuffer split;
  // Starting at mesh 2 leaves out the two triangle lists. References 2 and 4 remain, and the
  // hidden one between them keeps them from joining.
  buffer.RenderBufferTo(&split, 0, 0, 2, -1, 0, nullptr, nullptr);
  ASSERT_EQ(split.GetMeshCount(), 2u);
  // A reference on its own is stored as a plain one with no instances, not as a run of one.
  EXPECT_EQ(split.GetMesh(0)->instanceCount, 0u);
  EXPECT_EQ(split.GetMesh(1)->transform->translation[0], 40.0);
  // Nothing past the end; 3 without a target; per instance matrices
  // divided by element 15 (0 taken as 1).
  S3DRenderBuffer none;
  // A first mesh past the end is an empty range, not an error.
  EXPECT_EQ(buffer.RenderBufferTo(&none, 0, 0, 9, -1, 0, nullptr, nullptr), 0);
  EXPECT_EQ(none.GetMeshCount(), 0u);
  EXPECT_EQ(buffer.RenderBufferTo(nullptr, 0, 0, 0, -1, 0, nullptr, nullptr), 3);
  // Zero initialization leaves m44 at 0, which the second matrix keeps as the special case.
  S4DMatrix instances[2] = {};
  for (S4DMatrix& m : instances) {
    m.m11 = m.m22 = m.m33 = 2;
    m.m14 = 6;
  }
  // The first matrix is divided by 2, so its scale 2 becomes 1 and its translation 6 becomes 3.
  // The second counts as divided by 1 and keeps 6.
  instances[0].m44 = 2;
  S3DRenderBuffer twice;
  source.RenderBufferTo(&twice, 0, 0, 0, -1, 2, instances, nullptr);
  // The source has one list, and each of the two instances adds a copy of it with its own
  // transformation.
  ASSERT_EQ(twice.GetMeshCount(), 2u);
  EXPECT_EQ(twice.GetMesh(0)->transform->translation[0], 3.0);
  EXPECT_EQ(twice.GetMesh(0)->transform->rotation[0], 1.0);
  EXPECT_EQ(twice.GetMesh(1)->transform->translation[0], 6.0);
}

}  // namespace
