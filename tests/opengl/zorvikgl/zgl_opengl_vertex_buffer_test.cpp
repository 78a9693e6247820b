// The OpenGL vertex buffer: layouts of meshes and vertex textures, what
// commits put into the buffer objects (read back from GL), the dirty
// flags of each notification, vertex-array tables, instance storage and
// the faults mended in the index layout.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_pixel_pair.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "vertex_buffer_fixture.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::VertexBufferFixture;
using VB = ZGLOpenGLVertexBuffer;

struct TextureCase {
  uint32_t v, t, b, e;
  VB::VertexTextureLayout expected;
};

TEST(VertexTextureLayout, RowsWidthAndInstanceCapacityFollowTheMeshsData) {
  const TextureCase cases[] = {
      // 1000 vertices, 2 targets, 3 weight maps: the bone matrix row stays 50, 64 instances.
      {1000, 2, 3, 0, {128, 128, 0, 16, 8, 32, 40, 48, 0, 49, 50, 64}},
      // Morphing alone: the rows after the instance row all hold instances.
      {100, 1, 0, 0, {32, 32, 0, 4, 4, 8, 12, 16, 0, 17, 17, 240}},
      // Extended attributes of 6 floats take two texels a vertex.
      {10, 0, 0, 6, {8, 16, 0, 0, 2, 0, 2, 4, 2, 8, 8, 32}},
      // The narrowest texture is 4 wide; bones alone get every row left.
      {1, 0, 1, 0, {4, 32, 0, 0, 1, 0, 1, 2, 0, 3, 4, 28}},
      // Wide meshes stop at 2048 texels a row.
      {5000000, 0, 0, 0, {2048, 8192, 0, 0, 2442, 0, 2442, 4884, 0, 4885, 4885, 3386368}},
      // Many bones widen the rows to three texels a bone.
      {4, 1, 40, 0, {128, 32, 0, 1, 1, 2, 3, 4, 0, 5, 6, 26}},
  };
  for (const TextureCase& c : cases) {
    const VB::VertexTextureLayout got = VB::LayoutVertexTexture(c.v, c.t, c.b, c.e);
    SCOPED_TRACE(testing::Message() << c.v << " vertices, " << c.t << " targets, " << c.b << " maps, " << c.e);
    EXPECT_EQ(std::memcmp(&got, &c.expected, sizeof(got)), 0)
        << got.width << " " << got.height << " " << got.morphPositionRow << " " << got.morphNormalRow << " "
        << got.rowsPerBlock << " " << got.boneWeightRow << " " << got.boneIndexRow << " " << got.extendedRow << " "
        << got.extendedTexels << " " << got.morphInstanceRow << " " << got.boneMatrixRow << " "
        << got.instanceCapacity;
    EXPECT_GE(got.instanceCapacity, 1u);
  }
}

struct OffsetCase {
  const char* name;
  bool normals, texture, colors, axes, indices, deformed;
  uint32_t morphTargets, weightMaps;
  uint32_t vertexStart, indexStart;
  // vertex offset, index offset, extra 0, extra 1, morph, bone, vertex bytes, index bytes after
  uint32_t expected[8];
};

TEST(MeshOffsets, StreamsIndicesExtraListsMorphAndBonesFollowOneAnother) {
  S3DVertexPosition p[4]{};
  S3DVertexPosition n[4]{};
  S2DVector uv[4]{};
  S3DVertexColorPair c[4]{};
  uint32_t idx[6]{};
  uint32_t extra[3]{};
  const OffsetCase cases[] = {
      {"positions only", false, false, false, false, false, false, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 64, 0}},
      {"all streams", true, true, true, true, true, false, 0, 0, 100, 12, {100, 12, 36, 0, 0, 0, 420, 48}},
      {"morph and bones", true, true, true, false, true, false, 2, 5, 0, 0, {0, 0, 24, 0, 192, 832, 960, 36}},
      {"deformed by the engine", true, true, true, false, true, true, 2, 5, 0, 0, {0, 0, 24, 0, 0, 0, 192, 36}},
  };
  for (const OffsetCase& k : cases) {
    SCOPED_TRACE(k.name);
    S3DRenderMesh mesh;
    mesh.vertexCount = 4;
    mesh.positions = p;
    mesh.normals = k.normals ? n : nullptr;
    mesh.textureCoordinates = k.texture ? uv : nullptr;
    mesh.colors = k.colors ? c : nullptr;
    mesh.axisX = mesh.axisY = k.axes ? n : nullptr;
    mesh.indices = k.indices ? idx : nullptr;
    mesh.indexCount = k.indices ? 6 : 0;
    if (k.indices) {
      mesh.extraIndices[0] = extra;
      mesh.extraIndexCounts[0] = 3;
      mesh.extraIndices[1] = idx;  // the main list itself takes no room
      mesh.extraIndexCounts[1] = 6;
    }
    mesh.morphTargetCount = k.morphTargets;
    mesh.weightMapCount = k.weightMaps;
    VB::MeshLayout layout{};
    layout.engineDeformed = k.deformed;
    uint32_t vertexBytes = k.vertexStart, indexBytes = k.indexStart;
    VB::AllocateMeshOffsets(layout, mesh, vertexBytes, indexBytes);
    const uint32_t got[8] = {layout.vertexOffset,         layout.indexOffset, layout.extraIndexOffsets[0],
                             layout.extraIndexOffsets[1], layout.morphOffset, layout.boneOffset,
                             vertexBytes,                 indexBytes};
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(got[i], k.expected[i]) << "value " << i;
    }
  }
}

class VertexBufferTest : public VertexBufferFixture {
 protected:
  // A quad of four vertices with every base stream; z tells meshes apart.
  int AddQuad(S3DRenderBuffer& buffer, float z, bool texture = true) {
    for (int i = 0; i < 4; ++i) {
      m_p[i] = {float(i & 1), float(i >> 1), z, 1};
      m_n[i] = {0, 0, 1, 0};
      m_uv[i] = {float(i & 1) * 0.5f, float(i >> 1) * 0.25f};
      m_c[i] = {0xFF000000u | uint32_t(i * 0x10101), 0x00010203u * uint32_t(i)};
    }
    S3DRenderBuffer::MeshSource s;
    s.vertexCount = 4;
    s.positions = m_p;
    s.normals = m_n;
    s.textureCoordinates = texture ? m_uv : nullptr;
    s.colors = m_c;
    s.indexCount = 6;
    s.indices = m_idx;
    return buffer.AddMesh(s);
  }
  // The 40-byte vertices of mesh as an interleaved record holds them.
  static std::vector<uint8_t> Interleaved(const S3DRenderMesh& mesh) {
    std::vector<uint8_t> out(40 * mesh.vertexCount, 0);
    for (uint32_t i = 0; i < mesh.vertexCount; ++i) {
      std::memcpy(&out[i * 40], &mesh.positions[i], 12);
      std::memcpy(&out[i * 40 + 12], &mesh.normals[i], 12);
      if (mesh.textureCoordinates != nullptr) {
        std::memcpy(&out[i * 40 + 24], &mesh.textureCoordinates[i], 8);
      }
      std::memcpy(&out[i * 40 + 32], &mesh.colors[i], 8);
    }
    return out;
  }

  S3DVertexPosition m_p[4];
  S3DVertexPosition m_n[4];
  S2DVector m_uv[4];
  S3DVertexColorPair m_c[4];
  uint32_t m_idx[6] = {0, 1, 2, 2, 1, 3};
};

TEST_F(VertexBufferTest, InterleavedAndSeparateLayoutsReadBackAsLaidOut) {
  for (const bool interleaved : {true, false}) {
    SCOPED_TRACE(interleaved ? "interleaved" : "separate");
    SetMultiVariant(false);
    m_context->Caps().multiVariantDraw = interleaved;
    S3DRenderBuffer buffer;
    AddQuad(buffer, 1.0f);
    AddQuad(buffer, 2.0f, false);
    VB* gl = VB::GetDeviceBuffer(&buffer);
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(VB::GetDeviceBuffer(&buffer), gl);
    VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->interleaved, interleaved);
    EXPECT_EQ(record->vertexSize, gl->GetVertexBytes());
    EXPECT_EQ(m_context->GetBufferBytes(), uint64_t(gl->GetVertexBytes() + gl->GetIndexBytes()));
    for (unsigned i = 0; i < 2; ++i) {
      const S3DRenderMesh& mesh = *buffer.GetMesh(i);
      const VB::MeshLayout& layout = gl->GetLayout(i);
      std::vector<uint8_t> expected;
      if (interleaved) {
        expected = Interleaved(mesh);
      } else {
        for (const auto& part : {Bytes(mesh.positions, 4), Bytes(mesh.normals, 4),
                                 mesh.textureCoordinates ? Bytes(mesh.textureCoordinates, 4) : std::vector<uint8_t>{},
                                 Bytes(mesh.colors, 4)}) {
          expected.insert(expected.end(), part.begin(), part.end());
        }
      }
      std::vector<uint8_t> got =
          ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, layout.vertexOffset, uint32_t(expected.size()));
      if (interleaved && mesh.textureCoordinates == nullptr) {
        // Coordinates a mesh lacks are whatever the scratch held.
        for (uint32_t v = 0; v < 4; ++v) {
          std::memset(&got[v * 40 + 24], 0, 8);
        }
      }
      EXPECT_EQ(got, expected) << "mesh " << i;
      EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, layout.indexOffset, 24),
                Bytes(mesh.indices, 6));
    }
    // Rewriting the base streams of the separate layout without texture
    // coordinates puts the colours right after the normals.
    const S3DVertexColorPair red[4] = {{0xFFFF0000, 1}, {0xFFFF0000, 2}, {0xFFFF0000, 3}, {0xFFFF0000, 4}};
    record->BindBuffers();
    record->UploadStreams(gl->GetLayout(1).vertexOffset, nullptr, nullptr, nullptr, red, 4, false);
    VB::UnbindBuffers();
    const uint32_t at = gl->GetLayout(1).vertexOffset + (interleaved ? 32 : 32 * 4);
    if (interleaved) {
      EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, at + 40, 8), Bytes(&red[1], 1));
      // What the scratch held stays: the positions were not given.
      const std::vector<uint8_t> position = Bytes(&buffer.GetMesh(1)->positions[1], 1);
      EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, at - 32 + 40, 12),
                std::vector<uint8_t>(position.begin(), position.begin() + 12));
    } else {
      EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, at, 32), Bytes(red, 4));
    }
  }
}

struct NotifyCase {
  const char* name;
  uint32_t expected;
};

TEST_F(VertexBufferTest, EachNotificationMarksExactlyItsStreamsOfItsMesh) {
  SetMultiVariant(false);
  S3DRenderBuffer buffer;
  for (int i = 0; i < 3; ++i) {
    AddQuad(buffer, float(i));
  }
  VB* gl = VB::GetDeviceBuffer(&buffer);
  VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dirtyFlags, 0u);
  const float weights[8] = {1, 1, 1, 1, 0, 0, 0, 0};
  const uint32_t extended[8] = {};
  const uint32_t tri[3] = {0, 1, 2};
  struct Step {
    const char* name;
    std::function<void()> run;
    uint32_t flags;
  };
  const Step steps[] = {
      {"positions and colours", [&] { buffer.UpdateIndexedPrimitiveList(1, 0, 0, 4, m_p, nullptr, nullptr, m_c, nullptr); },
       0x9},
      {"normals, coordinates, indices",
       [&] { buffer.UpdateIndexedPrimitiveList(1, 0, 6, 4, nullptr, m_n, m_uv, nullptr, m_idx); }, 0x106},
      {"extra list", [&] { buffer.UpdateSubIndexedTriangleList(1, 2, 0, 1, tri); }, 0x1E00},
      {"extended attributes", [&] { buffer.SetExtendVertexAttribute(1, 2, 4, extended); }, 0x4000},
      {"bone weights", [&] { buffer.SetBoneWeightMap(1, 2, 2, weights); }, 0x2000},
      {"morphing", [&] { buffer.AllocateMorphing(1, 2); }, 0xF0},
      {"morph normals", [&] { buffer.SetMorphingTargetMesh(1, 1, nullptr, m_n, nullptr, nullptr); }, 0x20},
      {"morph positions and colours", [&] { buffer.SetMorphingTargetMesh(1, 0, m_p, nullptr, nullptr, m_c); }, 0x90},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run();
    EXPECT_EQ(record->dirtyFlags, step.flags);
    EXPECT_EQ(record->firstDirty, 1u);
    EXPECT_EQ(record->endDirty, 2u);
    gl->CommitDeviceBuffer(m_context.get());
  }
  // Ranges of two marks join.
  buffer.UpdateIndexedPrimitiveList(0, 0, 0, 4, m_p, nullptr, nullptr, nullptr, nullptr);
  buffer.UpdateIndexedPrimitiveList(2, 0, 0, 4, nullptr, m_n, nullptr, nullptr, nullptr);
  EXPECT_EQ(record->dirtyFlags, 0x3u);
  EXPECT_EQ(record->firstDirty, 0u);
  EXPECT_EQ(record->endDirty, 3u);
  // Bones and morph targets took their room once, after what was laid out.
  const VB::MeshLayout& layout = gl->GetLayout(1);
  EXPECT_NE(layout.boneOffset, 0u);
  EXPECT_EQ(layout.morphOffset, layout.boneOffset + 16 * 4);
  EXPECT_EQ(gl->GetVertexBytes(), layout.morphOffset + 2 * 80 * 4);
  gl->CommitDeviceBuffer(m_context.get());
  // Uploaded morph target 0 sits at the morph offset, weights at the bone offset.
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, layout.morphOffset, 64), Bytes(m_p, 4));
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, layout.morphOffset + 40 * 4, 32), Bytes(m_c, 4));
  const float grouped[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(ReadBuffer(GL_ARRAY_BUFFER, record->vertexBuffer, layout.boneOffset, 64), Bytes(grouped, 16));
}

TEST_F(VertexBufferTest, AFifthShaderTakesOverTheLeastRecentlyUsedTable) {
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  AddQuad(buffer, 1);
  VB::GLResource* record = VB::GetDeviceBuffer(&buffer)->CommitDeviceBuffer(m_context.get());
  ASSERT_NE(record, nullptr);
  int keys[5];
  for (int k = 0; k < 4; ++k) {
    VB::VertexArrayEntry* entry = record->GetVertexArrayEntry(&keys[k], 1, 2);
    ASSERT_NE(entry, nullptr);
    entry->name = uint32_t(100 + k);
    entry->needsSetup = 0;
  }
  EXPECT_EQ(record->GetVertexArrayEntry(&keys[0], 5, 2), nullptr);  // beyond the meshes
  // Key 0 was used last; key 1 is the oldest now.
  VB::VertexArrayEntry* taken = record->GetVertexArrayEntry(&keys[4], 1, 2);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->name, 101u);
  EXPECT_EQ(taken->needsSetup, 1);
  EXPECT_EQ(record->tables.GetLength(), 4u);
  EXPECT_EQ(record->tables[0]->key, &keys[4]);
  EXPECT_EQ(record->GetVertexArrayEntry(&keys[0], 1, 2)->name, 100u);
  EXPECT_EQ(record->GetVertexArrayEntry(&keys[0], 1, 2)->needsSetup, 0);
  // The names are no objects of GL: the destroyer must not see them.
  for (VB::VertexArrayTable* table : record->tables) {
    for (VB::VertexArrayEntry& entry : table->entries) {
      entry.name = 0;
    }
  }
}

TEST_F(VertexBufferTest, InstanceStorageGrowsOnlyAndCountsItsBytes) {
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  VB::GLResource* record = VB::GetDeviceBuffer(&buffer)->CommitDeviceBuffer(m_context.get());
  const uint64_t before = m_context->GetBufferBytes();
  std::vector<S4DMatrix> matrices(20, S4DMatrix{2, 0, 0, 4, 0, 2, 0, 6, 0, 0, 2, 8, 0, 0, 0, 2});
  std::vector<ZGLPixelPair> colors(20, ZGLPixelPair{0x80402010u, 0x01020304u});
  record->UploadInstances(matrices.data(), colors.data(), 10);
  EXPECT_EQ(m_context->GetBufferBytes(), before + 560);
  record->GetVertexArrayEntry(this, 0, 1)->needsSetup = 0;
  record->UploadInstances(matrices.data(), colors.data(), 20);
  EXPECT_EQ(m_context->GetBufferBytes(), before + 1120);
  EXPECT_EQ(record->GetVertexArrayEntry(this, 0, 1)->needsSetup, 1);  // storage moved
  record->UploadInstances(matrices.data(), colors.data(), 5);
  EXPECT_EQ(record->instanceSize, 1120u);
  // Rows over element [3][3], then the colours.
  const std::vector<uint8_t> first = ReadBuffer(GL_ARRAY_BUFFER, record->instanceBuffer, 0, 56);
  float rows[12];
  std::memcpy(rows, first.data(), 48);
  const float expected[12] = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4};
  for (int i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(rows[i], expected[i]);
  }
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 48, first.end()), Bytes(&colors[0], 1));
  for (VB::VertexArrayTable* table : record->tables) {
    table->entries[0].name = 0;
  }
}

TEST_F(VertexBufferTest, AnExtraListThatOutgrowsItsRoomMovesInsteadOfOverwritingTheNextMesh) {
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  VB* gl = VB::GetDeviceBuffer(&buffer);
  const uint32_t one[3] = {0, 1, 2};
  const uint32_t two[6] = {3, 2, 1, 1, 0, 3};
  ASSERT_EQ(buffer.UpdateSubIndexedTriangleList(0, 0, 0, 1, one), 0);
  const uint32_t first = gl->GetLayout(0).extraIndexOffsets[0];
  EXPECT_EQ(first, 24u);
  AddQuad(buffer, 1);
  buffer.Flush();
  EXPECT_EQ(gl->GetLayout(1).indexOffset, 36u);
  // A second update that fits keeps the place.
  ASSERT_EQ(buffer.UpdateSubIndexedTriangleList(0, 0, 0, 1, two), 0);
  EXPECT_EQ(gl->GetLayout(0).extraIndexOffsets[0], first);
  // A larger one moves to the end of the index buffer.
  ASSERT_EQ(buffer.UpdateSubIndexedTriangleList(0, 0, 0, 2, two), 0);
  const uint32_t moved = gl->GetLayout(0).extraIndexOffsets[0];
  EXPECT_EQ(moved, 60u);
  VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, 36, 24), Bytes(m_idx, 6));
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, moved, 24), Bytes(two, 6));
}

TEST_F(VertexBufferTest, IndicesBeyondSixteenBitsMarkTheirMeshOnAContextOfShortIndices) {
  m_context->Caps().elementIndexUint = false;
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  std::vector<S3DVertexPosition> many(70001, S3DVertexPosition{0, 0, 0, 1});
  const uint32_t far[3] = {0, 1, 70000};
  S3DRenderBuffer::MeshSource s;
  s.vertexCount = uint32_t(many.size());
  s.positions = many.data();
  s.indexCount = 3;
  s.indices = far;
  buffer.AddMesh(s);
  VB* gl = VB::GetDeviceBuffer(&buffer);
  VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->indexType, uint32_t(GL_UNSIGNED_SHORT));
  EXPECT_FALSE(record->HasWideIndices(0));
  EXPECT_TRUE(record->HasWideIndices(1));
  const uint16_t low[3] = {0, 1, uint16_t(70000 & 0xFFFF)};
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, gl->GetLayout(1).indexOffset, 6), Bytes(low, 3));
  const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, 0, 12), Bytes(quad, 6));
}

TEST_F(VertexBufferTest, MeshesDeformedOnTheGPUGetAVertexTextureOfDeltasWeightsAndIndices) {
  SetMultiVariant(true);
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  ASSERT_EQ(buffer.AllocateMorphing(0, 1), 0);
  S3DVertexPosition up[4];
  for (int i = 0; i < 4; ++i) {
    up[i] = m_p[i];
    up[i].z += float(i + 1);
  }
  buffer.SetMorphingTargetMesh(0, 0, up, nullptr, nullptr, nullptr);
  const float weights[8] = {1, 0.5f, 0, 0.25f, 0, 0.5f, 1, 0.75f};
  const uint32_t bones[8] = {0, 0, 1, 1, 1, 1, 0, 0};
  buffer.SetBoneWeightMap(0, 2, 2, weights, 2, bones);
  // Six maps without index arrays cannot go to the GPU.
  AddQuad(buffer, 1);
  std::vector<float> six(24, 0.0f);
  buffer.SetBoneWeightMap(1, 6, 6, six.data());
  VB* gl = VB::GetDeviceBuffer(&buffer);
  EXPECT_TRUE(gl->GetLayout(0).vertexTexture);
  EXPECT_FALSE(gl->GetLayout(0).engineDeformed);
  EXPECT_EQ(gl->GetLayout(0).morphOffset, 0u);
  EXPECT_TRUE(gl->GetLayout(1).engineDeformed);
  EXPECT_EQ(gl->GetVertexTexture(1), nullptr);
  ASSERT_NE(gl->GetVertexTexture(0), nullptr);
  ASSERT_NE(gl->CommitDeviceBuffer(m_context.get()), nullptr);
  ZGLImage* texture = gl->GetVertexTexture(0);
  const VB::VertexTextureLayout& t = gl->GetLayout(0).texture;
  EXPECT_EQ(texture->GetWidth(), int(t.width));
  EXPECT_EQ(texture->GetHeight(), int(t.height));
  ZGLImageInfo info{};
  const uint8_t* pixels = texture->LockBuffer(&info, lockRead, nullptr);
  ASSERT_NE(pixels, nullptr);
  auto texel = [&](uint32_t row, uint32_t v) {
    return reinterpret_cast<const float*>(pixels + (row + v / t.width) * info.pitchLine) + (v % t.width) * 4;
  };
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_FLOAT_EQ(texel(t.morphPositionRow, v)[2], float(v + 1));
    EXPECT_FLOAT_EQ(texel(t.boneWeightRow, v)[0], weights[v]);
    EXPECT_FLOAT_EQ(texel(t.boneWeightRow, v)[1], weights[4 + v]);
    EXPECT_FLOAT_EQ(texel(t.boneWeightRow, v)[2], 0.0f);
    EXPECT_FLOAT_EQ(texel(t.boneIndexRow, v)[1], float(bones[4 + v]));
    EXPECT_FLOAT_EQ(texel(t.boneIndexRow, v)[3], 3.0f);  // channels beyond: their number
  }
  texture->UnlockBuffer(lockRead);
}

TEST_F(VertexBufferTest, ClearingOrReleasingDeletesTheBufferObjectsOnTheGLThread) {
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  VB::GLResource* record = VB::GetDeviceBuffer(&buffer)->CommitDeviceBuffer(m_context.get());
  const GLuint vertex = record->vertexBuffer, index = record->indexBuffer;
  EXPECT_TRUE(g_gl.glIsBuffer(vertex));
  buffer.ClearBuffer();
  EXPECT_FALSE(g_gl.glIsBuffer(vertex));
  EXPECT_FALSE(g_gl.glIsBuffer(index));
  EXPECT_EQ(m_context->GetBufferBytes(), 0u);
  EXPECT_EQ(VB::GetDeviceBuffer(&buffer)->GetLayoutCount(), 0u);
  // Kept when the buffer says so.
  buffer.SetBufferControlFlags(bufferKeepDeviceBuffer);
  AddQuad(buffer, 0);
  record = VB::GetDeviceBuffer(&buffer)->CommitDeviceBuffer(m_context.get());
  const GLuint kept = record->vertexBuffer;
  buffer.ClearBuffer();
  EXPECT_TRUE(g_gl.glIsBuffer(kept));
  // The meshes are gone, and so are their layouts; new ones go into the kept storage.
  EXPECT_EQ(VB::GetDeviceBuffer(&buffer)->GetLayoutCount(), 0u);
  AddQuad(buffer, 3);
  EXPECT_EQ(VB::GetDeviceBuffer(&buffer)->CommitDeviceBuffer(m_context.get()), record);
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, 0, 24),
            Bytes(m_idx, 6));
  // The context going takes its record along.
  m_context->ReleaseGLContext();
  EXPECT_FALSE(g_gl.glIsBuffer(kept));
  m_context->LinkChain();
  buffer.ReleaseDeviceBuffers();
}

// A context that is never made current: its records are only made and
// released. Its release notification goes out as a context's release sends
// it (under the global lock), without the GL work around it.
class ReleaseNotifyingContext : public ZorvikTest::TestGLContext {
 public:
  void SendReleaseNotification() {
    ForEachNotify([](Notify* notify, S3DRenderDevice* device) { notify->OnReleaseDevice(device); });
  }
};

TEST_F(VertexBufferTest, CommitsMakeRecordsWhileAnotherThreadLooksUpAndReleasesAnotherContextsRecords) {
  S3DRenderBuffer buffer;
  AddQuad(buffer, 0);
  VB* gl = VB::GetDeviceBuffer(&buffer);
  ReleaseNotifyingContext other;
  // The look-up makes the other context's record; its release takes the
  // global lock and then the buffer's.
  std::atomic<bool> done{false};
  std::atomic<int> released{0};
  std::thread releaser([&] {
    while (!done.load()) {
      if (gl->FindResource(&other) != nullptr) {
        other.SendReleaseNotification();
        ++released;
      }
    }
  });
  // Every commit makes this context's record anew: its release (as the
  // context's would hand it) follows each one.
  for (int round = 0; round < 200 || released.load() == 0; ++round) {
    VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
    ASSERT_NE(record, nullptr) << "round " << round;
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    record->OnReleaseDevice(m_context.get());
  }
  done = true;
  releaser.join();
  // What the next commit puts up is the quad.
  VB::GLResource* record = gl->CommitDeviceBuffer(m_context.get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(ReadBuffer(GL_ELEMENT_ARRAY_BUFFER, record->indexBuffer, 0, 24), Bytes(m_idx, 6));
  EXPECT_GT(released.load(), 0);
}

TEST_F(VertexBufferTest, ABufferDeletedOnAnotherThreadWhileItsContextIsReleasedDeletesEachRecordOnce) {
  ReleaseNotifyingContext other;
  for (int round = 0; round < 20; ++round) {
    auto gl = std::make_unique<VB>();
    ASSERT_NE(gl->FindResource(&other), nullptr);
    std::thread deleter;
    {
      // The release holds the global lock while the deletion gets under way
      // (the pause gives it the time to reach that lock; it proves nothing
      // by itself): a record the deletion has taken out of the chain is
      // not the release's to delete, one still in it is not the deletion's.
      SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
      deleter = std::thread([&] { gl.reset(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      other.SendReleaseNotification();
    }
    deleter.join();
  }
}

}  // namespace
