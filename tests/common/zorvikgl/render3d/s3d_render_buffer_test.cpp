// The render buffer's meshes, device chain and notifications, and the CPU
// helpers the devices rely on: normals, texture axes, morphing, skinning.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_streams.h"

namespace {

using namespace ZorvikGL;

// Runs each test between SSystem::Initialize and SSystem::Finalize. Objects a test creates on its
// own stack are gone before TearDown runs, so buffers and arrays are destroyed while the system is
// still up.
class RenderBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

// Writes down every notification it hears and passes it on.
class RecordingDevice : public S3DVertexDeviceBufferInterface {
 public:
  // The log is borrowed, not owned, and devices given the same pointer write into one shared list.
  // It has to outlive every device holding it.
  explicit RecordingDevice(std::vector<std::string>* log) : m_log(log) {}
  void NotifyFlush(S3DRenderBuffer* b) override {
    // The line is logged before the call to the base class, which carries the notification on
    // along the chain. Without that call, devices attached further down would hear nothing.
    m_log->push_back("flush " + std::to_string(b->GetMeshCount()));
    S3DVertexDeviceBufferInterface::NotifyFlush(b);
  }
  void NotifyUpdatePrimitiveList(S3DRenderBuffer* b, unsigned mesh, uint32_t flags, uint32_t n, uint32_t count,
                                 const S3DVertexPosition* p, const S3DVertexPosition* nr, const S2DVector* t,
                                 const S3DVertexColorPair* c, const uint32_t* i) override {
    // Each stream pointer becomes a letter when it is not null, so "update 0 0 3 p" reads as mesh
    // 0, flags 0, count 3 and positions alone. The argument n is passed on but not written down.
    m_log->push_back("update " + std::to_string(mesh) + " " + std::to_string(flags) + " " + std::to_string(count) +
                     (p ? " p" : "") + (nr ? " n" : "") + (t ? " t" : "") + (c ? " c" : "") + (i ? " i" : ""));
    S3DVertexDeviceBufferInterface::NotifyUpdatePrimitiveList(b, mesh, flags, n, count, p, nr, t, c, i);
  }
  void NotifyUpdateSubPrimitiveList(S3DRenderBuffer* b, unsigned mesh, unsigned list, uint32_t v, uint32_t n,
                                    const uint32_t* i) override {
    m_log->push_back("sub " + std::to_string(mesh) + " " + std::to_string(list) + " " + std::to_string(n));
    S3DVertexDeviceBufferInterface::NotifyUpdateSubPrimitiveList(b, mesh, list, v, n, i);
  }
  void NotifyBoneWeightMap(S3DRenderBuffer* b, unsigned mesh, uint32_t maps, const float* const* w) override {
    m_log->push_back("bones " + std::to_string(mesh) + " " + std::to_string(maps));
    S3DVertexDeviceBufferInterface::NotifyBoneWeightMap(b, mesh, maps, w);
  }
  void NotifyAllocateMorphing(S3DRenderBuffer* b, unsigned mesh, uint32_t targets) override {
    m_log->push_back("morph " + std::to_string(mesh) + " " + std::to_string(targets));
    S3DVertexDeviceBufferInterface::NotifyAllocateMorphing(b, mesh, targets);
  }
  void NotifyClearBuffer(S3DRenderBuffer* b) override {
    m_log->push_back("clear");
    S3DVertexDeviceBufferInterface::NotifyClearBuffer(b);
  }

 private:
  std::vector<std::string>* m_log;
};

// Has a runtime class of its own, where RecordingDevice declares none and shows the one it
// inherits from the interface. That difference lets a lookup by class tell the two devices of the
// chain apart.
class OtherDevice : public RecordingDevice {
  VKL_DECLARE_RUNTIME_CLASS(OtherDevice, RecordingDevice)
 public:
  using RecordingDevice::RecordingDevice;
};
// The parent named here is the interface, not RecordingDevice, as the latter has no runtime class
// to link to. A lookup for the interface's class therefore accepts this device too.
VKL_IMPLEMENT_RUNTIME_CLASS(OtherDevice, "Test::OtherDevice", S3DVertexDeviceBufferInterface)

S3DRenderBuffer::MeshSource Triangle(const S3DVertexPosition* p, const uint32_t* i) {
  // Describes one triangle from the caller's arrays. A null index pointer gives an index count of
  // 0, meaning an unindexed mesh. The struct keeps the bare pointers, so the arrays must still
  // exist when it is handed to AddMesh.
  S3DRenderBuffer::MeshSource s;
  s.vertexCount = 3;
  s.positions = p;
  s.indexCount = i != nullptr ? 3 : 0;
  s.indices = i;
  return s;
}

TEST_F(RenderBufferTest, TheChainHearsEveryChangeHeadFirstAndGoesWithTheBuffer) {
  // Declared before the buffer, so it is destroyed after it. Devices still attached when the
  // buffer goes would otherwise hold a dangling log pointer.
  std::vector<std::string> log;
  auto buffer = std::make_unique<S3DRenderBuffer>();
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const uint32_t idx[3] = {0, 1, 2};
  auto* tail = new RecordingDevice(&log);
  auto* head = new OtherDevice(&log);
  buffer->AttachDeviceBuffer(tail);
  // A newly attached device goes to the front, so the one attached last is the head. The lookup by
  // the interface's class, which both devices match, returns this one.
  buffer->AttachDeviceBuffer(head);
  tail->m_nKey = 7;
  EXPECT_EQ(buffer->FindDeviceBufferOf(&OtherDevice::m_RuntimeClass), head);
  EXPECT_EQ(buffer->FindDeviceBufferOf(&S3DVertexDeviceBufferInterface::m_RuntimeClass), head);
  // The buffer's own class matches no device in the chain, and the answer is null rather than some
  // default device.
  EXPECT_EQ(buffer->FindDeviceBufferOf(&S3DRenderBuffer::m_RuntimeClass), nullptr);
  EXPECT_EQ(buffer->FindDeviceBuffer(7), tail);
  EXPECT_EQ(buffer->FindDeviceBuffer(0), head);
  EXPECT_EQ(buffer->FindDeviceBuffer(8), nullptr);
  // Adding a mesh is silent: the expected log begins with the flush that follows, which already
  // counts 1 mesh.
  EXPECT_EQ(buffer->AddMesh(Triangle(p, idx)), 0);
  buffer->Flush();
  // These update calls return 0 when accepted and 1 when refused. The refused call below must
  // leave no line in the log, or the comparison at the end fails.
  EXPECT_EQ(buffer->UpdateIndexedPrimitiveList(0, 0, 0, 3, p, nullptr, nullptr, nullptr, nullptr), 0);
  // Another vertex count: refused, nothing said.
  EXPECT_EQ(buffer->UpdateIndexedPrimitiveList(0, 0, 0, 2, p, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(buffer->UpdateSubIndexedTriangleList(0, 1, 0, 1, idx), 0);
  const float w[3] = {1, 1, 1};
  EXPECT_EQ(buffer->SetBoneWeightMap(0, 1, 1, w), 0);
  EXPECT_EQ(buffer->AllocateMorphing(0, 2), 0);
  buffer->ClearBuffer();
  const std::vector<std::string> each = {"flush 1", "update 0 0 3 p", "sub 0 1 1", "bones 0 1", "morph 0 2", "clear"};
  std::vector<std::string> twice;
  // Two devices hear each change and write the same text, so every expected line appears twice in
  // a row. A device that failed to pass a notification on would leave a single line.
  for (const std::string& line : each) {
    twice.push_back(line);
    twice.push_back(line);
  }
  EXPECT_EQ(log, twice);
  // The test never deletes the devices it made with new, and it reads neither tail nor head after
  // this call.
  buffer->ReleaseDeviceBuffers();
  EXPECT_EQ(buffer->GetDeviceBuffer(), nullptr);
}

TEST_F(RenderBufferTest, NormalsOfListsAndStripsFaceOutOfTheirTriangles) {
  // Two triangles of a unit square in z = 0 and one standing in x = 0.
  const S3DVertexPosition square[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
  // Both triangles run anticlockwise seen from +z: for the first, (1, 0, 0) × (1, 1, 0) = (0, 0,
  // 1). Vertices 0 and 2 belong to both, and their shared normal still has length 1.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  SSystem::SArray<S3DVertexPosition> n;
  ASSERT_TRUE(S3DMakeVertexNormals(n, primitiveTriangle, 2, 4, square, indices));
  ASSERT_EQ(n.GetLength(), 4u);
  for (const S3DVertexPosition& v : n) {
    EXPECT_FLOAT_EQ(v.z, 1.0f);
  }
  // Unindexed: each triangle its own face.
  const S3DVertexPosition two[6] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
  // The second triangle has edges (0, 0, 1) and (0, 1, 0), whose cross product is (-1, 0, 0).
  // Vertices 0 and 3 lie at the same point, yet n[0] stays at +z: normals are not merged by
  // position.
  ASSERT_TRUE(S3DMakeVertexNormals(n, primitiveTriangle, 2, 6, two, nullptr));
  EXPECT_FLOAT_EQ(n[0].z, 1.0f);
  EXPECT_FLOAT_EQ(n[4].x, -1.0f);
  EXPECT_FLOAT_EQ(n[4].z, 0.0f);
  // A strip over the square (0, 1, 3, 2): both triangles face +z.
  const S3DVertexPosition strip[4] = {square[0], square[1], square[3], square[2]};
  // Taken in plain order, the second triangle (vertices 1, 2, 3 of the strip) winds the other way
  // and would face -z. Every odd triangle of a strip has to be flipped, or the normals at the
  // shared vertices would cancel out.
  ASSERT_TRUE(S3DMakeVertexNormals(n, primitiveTriangleStrip, 2, 4, strip, nullptr));
  for (const S3DVertexPosition& v : n) {
    EXPECT_FLOAT_EQ(v.z, 1.0f);
  }
  // What it does not handle leaves the array alone.
  const unsigned before = n.GetLength();
  // Lines have no face to take a normal from, and strips are accepted without indices only. Both
  // return false, with the 4 normals of the last success still in place.
  EXPECT_FALSE(S3DMakeVertexNormals(n, primitiveLine, 1, 4, square, nullptr));
  EXPECT_FALSE(S3DMakeVertexNormals(n, primitiveTriangleStrip, 2, 4, strip, indices));
  EXPECT_EQ(n.GetLength(), before);
}

TEST_F(RenderBufferTest, TextureAxesFollowTheDirectionsInWhichCoordinatesGrow) {
  // u grows along -y (by 1 over 2 units), v along +x: the axes are the
  // position's rates of change, averaged, not normalised.
  const S3DVertexPosition p[4] = {{0, 0, 0, 1}, {0, -2, 0, 1}, {1, -2, 0, 1}, {1, 0, 0, 1}};
  // From vertex 0 to 1, u rises by 1 while y falls by 2, which gives the x axis (0, -2, 0). From 1
  // to 2, v rises by 1 as x rises by 1, which gives the y axis (1, 0, 0).
  const S2DVector uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  SSystem::SArray<S3DVertexPosition> x, y;
  ASSERT_TRUE(S3DMakeTextureAxes(x, y, primitiveTriangle, 2, 4, p, uv, indices));
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_NEAR(x[i].y, -2.0f, 1e-6f);
    EXPECT_NEAR(y[i].x, 1.0f, 1e-6f);
  }
  // Axes need both an index list and texture coordinates; with either one null the call returns
  // false.
  EXPECT_FALSE(S3DMakeTextureAxes(x, y, primitiveTriangle, 2, 4, p, uv, nullptr));
  EXPECT_FALSE(S3DMakeTextureAxes(x, y, primitiveTriangle, 2, 4, p, nullptr, indices));
}

TEST_F(RenderBufferTest, ListsStayInsideTheirVerticesOrAreOutOfRange) {
  const uint32_t inside[6] = {0, 1, 2, 0, 2, 3};
  const uint32_t past[6] = {0, 1, 2, 0, 2, 4};
  const uint32_t far[3] = {0, 1, 0xFFFFFFFFu};
  // Longer lists are tested four at a time and then one by one: a bad index
  // in either part, and values either side of 2^31.
  const uint32_t early[9] = {0, 9, 1, 2, 3, 4, 5, 6, 7};
  const uint32_t late[9] = {0, 1, 2, 3, 4, 5, 6, 7, 9};
  // Compared as signed numbers, 0x80000000 would be negative and pass as below any count. With the
  // count at 0x80000000 it is one too far, and at 0x80000001 it is the last valid index.
  const uint32_t high[5] = {0x7FFFFFFFu, 0x80000000u, 0, 1, 0x80000000u};
  const struct {
    const uint32_t* indices;
    unsigned indexCount, vertexCount;
    bool inRange;
  } kCases[] = {
      {inside, 6, 4, true},         {past, 6, 4, false},          {past, 6, 5, true},
      {far, 3, 4, false},           {inside, 6, 0, false},        {inside, 0, 0, true},
      {nullptr, 4, 4, true},        {nullptr, 5, 4, false},       {nullptr, 0, 0, true},
      {early, 9, 9, false},         {early, 9, 10, true},         {late, 9, 9, false},
      {late, 9, 10, true},          {high, 5, 0x80000000u, false}, {high, 5, 0x80000001u, true},
      {high, 4, 0x80000000u, false}, {far, 3, 0xFFFFFFFFu, false},
  };
  // A null list stands for vertices 0, 1, 2 and so on, so its entry count may not exceed the
  // vertex count: 4 over 4 passes, 5 over 4 fails. An empty list is in range even over no
  // vertices.
  for (const auto& c : kCases) {
    EXPECT_EQ(S3DIndicesInRange(c.indices, c.indexCount, c.vertexCount), c.inRange)
        << (c.indices == nullptr ? "no indices, " : "") << c.indexCount << " entries over " << c.vertexCount;
  }
}

TEST_F(RenderBufferTest, PreparedStreamsAddNormalsWhiteColoursAndAxesOnlyWhenMissing) {
  S3DRenderBuffer buffer;
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const S2DVector uv[3] = {{0, 0}, {1, 0}, {0, 1}};
  const uint32_t idx[3] = {0, 1, 2};
  S3DRenderBuffer::MeshSource s = Triangle(p, idx);
  s.textureCoordinates = uv;
  buffer.AddMesh(s);
  S3DRenderMesh* mesh = buffer.GetMesh(0);
  // Flags combine, and a stream not asked for stays null, as axisX shows. The filled-in colour
  // multiplies by full white and adds zero.
  buffer.PrepareDeviceStreams(mesh, prepareNormals | prepareColors);
  ASSERT_NE(mesh->normals, nullptr);
  EXPECT_FLOAT_EQ(mesh->normals[1].z, 1.0f);
  ASSERT_NE(mesh->colors, nullptr);
  EXPECT_EQ(mesh->colors[2].rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(mesh->colors[2].rgbAdd, 0u);
  EXPECT_EQ(mesh->axisX, nullptr);
  // A later call adds further streams to the same mesh. Here u grows by 1 per unit of x and v by 1
  // per unit of y, so the axes are the unit x and y directions.
  buffer.PrepareDeviceStreams(mesh, prepareTextureAxes);
  ASSERT_NE(mesh->axisX, nullptr);
  EXPECT_FLOAT_EQ(mesh->axisX[0].x, 1.0f);
  EXPECT_FLOAT_EQ(mesh->axisY[0].y, 1.0f);
}

TEST_F(RenderBufferTest, MorphingPullsTowardEachActiveTargetByItsWeight) {
  S3DRenderBuffer buffer;
  const S3DVertexPosition p[3] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  const S3DVertexPosition n[3] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  S3DRenderBuffer::MeshSource s = Triangle(p, nullptr);
  s.normals = n;
  buffer.AddMesh(s);
  // Room for three targets, but target 1 never gets a mesh. It is never made active either.
  ASSERT_EQ(buffer.AllocateMorphing(0, 3), 0);
  const S3DVertexPosition up[3] = {{0, 0, 10, 1}, {1, 0, 10, 1}, {0, 1, 10, 1}};
  const S3DVertexPosition right[3] = {{5, 0, 0, 1}, {6, 0, 0, 1}, {5, 1, 0, 1}};
  buffer.SetMorphingTargetMesh(0, 0, up, nullptr, nullptr, nullptr);
  buffer.SetMorphingTargetMesh(0, 2, right, nullptr, nullptr, nullptr);
  // The entry -1 names no target and adds no pull, so its 0.2 leaves the vertex where the base
  // mesh has it. The weights then sum to 1.
  const int32_t targets[3] = {-1, 0, 2};
  const float weights[3] = {0.2f, 0.6f, 0.2f};
  ASSERT_EQ(buffer.SetActiveMorphTargets(0, 3, targets, weights), 0);
  S3DRenderMesh* mesh = buffer.GetMesh(0);
  buffer.ApplyMorphing(mesh);
  ASSERT_NE(mesh->deformedPositions, nullptr);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].x, 2.0f);  // 1 + 0.2 × 5
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].z, 6.0f);  // 0.6 × 10
  EXPECT_FALSE(mesh->morphChanged);
  // Per-vertex weights scale each target's pull.
  std::vector<float> perVertex(9, 1.0f);
  perVertex[1] = 0.5f;  // target 0, vertex 1
  buffer.SetMorphingWeights(0, perVertex.data());
  // Each pass starts again from the base positions, not from the last result: vertex 1 gets 0.6 ×
  // 0.5 × 10 = 3, where adding to the earlier 6 would give 9. Vertex 0 keeps its full pull of 6.
  buffer.ApplyMorphing(mesh);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].z, 3.0f);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[0].z, 6.0f);
  EXPECT_EQ(buffer.SetActiveMorphTargets(0, 1, targets + 2, weights), 0);
  // With three targets allocated the valid numbers end at 2, so 3 is the first one refused.
  const int32_t beyond = 3;
  EXPECT_EQ(buffer.SetActiveMorphTargets(0, 1, &beyond, weights), 1);
}

TEST_F(RenderBufferTest, SkinningBlendsTheBonesOfEachVertexByWeightAndCountsFullWeightBones) {
  S3DRenderBuffer buffer;
  const S3DVertexPosition p[3] = {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
  const S3DVertexPosition n[3] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}};
  S3DRenderBuffer::MeshSource s = Triangle(p, nullptr);
  s.normals = n;
  buffer.AddMesh(s);
  // Map 0 is full everywhere, map 1 half on vertex 1 only.
  const float weights[9] = {1, 1, 1, 0, 0.5f, 0, 0, 0.5f, 1};
  ASSERT_EQ(buffer.SetBoneWeightMap(0, 3, 3, weights), 0);
  S3DRenderMesh* mesh = buffer.GetMesh(0);
  EXPECT_EQ(mesh->fullWeightBoneCount, 1u);
  // Bone 0 identity; bone 1 a quarter turn about z; bone 2 moved by (0, 0, 5).
  const float matrices[3][12] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0},
                                 {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  const float translations[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 5}};
  ASSERT_EQ(buffer.SetBoneMatrices(0, 3, matrices, translations), 0);
  // Leave out bone 0 by weighting it zero in a second map set.
  const float halves[6] = {1, 0.5f, 0, 0, 0.5f, 1};
  // Names a bone for each map and vertex in the same layout as the weights: map 0 uses bone 1
  // throughout and map 1 uses bone 2. Bone 0 appears in neither, so it cannot affect the result.
  const uint32_t bones[6] = {1, 1, 1, 2, 2, 2};
  ASSERT_EQ(buffer.SetBoneWeightMap(0, 3, 2, halves, 2, bones), 0);
  ASSERT_EQ(buffer.SetBoneMatrices(0, 3, matrices, translations), 0);
  buffer.ApplySkinning(mesh);
  ASSERT_NE(mesh->deformedPositions, nullptr);
  // Vertex 0: all bone 1 -> (0, 1, 0); vertex 1: half of (0, 2, 0) and half of (2, 0, 5).
  EXPECT_FLOAT_EQ(mesh->deformedPositions[0].x, 0.0f);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[0].y, 1.0f);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].x, 1.0f);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].y, 1.0f);
  EXPECT_FLOAT_EQ(mesh->deformedPositions[1].z, 2.5f);
  // Vertex 2 has weight 0 for bone 1 and 1 for bone 2, so it takes the whole move of 5 along z.
  EXPECT_FLOAT_EQ(mesh->deformedPositions[2].z, 5.0f);
  // Normals are skinned along with the positions: bone 1's quarter turn takes (0, 1, 0) to (-1, 0,
  // 0).
  EXPECT_FLOAT_EQ(mesh->deformedNormals[0].x, -1.0f);
  EXPECT_FALSE(mesh->bonesChanged);
  ZorvikGL::S3DFloatMatrix got[2] = {};
  // Asking for zero matrices with null outputs is a way to get the bone count alone.
  EXPECT_EQ(buffer.GetBoneMatrix(0, 0, nullptr, nullptr), 3u);
  EXPECT_EQ(buffer.GetBoneMatrix(0, 2, got, nullptr), 3u) << "the bone count, two of them copied";
  // The array holds two matrices for three bones, so the copy has to stop at the number asked for.
  // The second one is bone 1, whose first row has -1 in its second column.
  EXPECT_FLOAT_EQ(got[1].m12, -1.0f);
}

}  // namespace
