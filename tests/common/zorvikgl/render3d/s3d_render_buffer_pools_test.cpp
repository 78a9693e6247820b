// Merge pools: with bufferAutoMerge, small primitive buffers of a class
// join one list once the pool has learned its size (after a ClearBuffer),
// moved into that list's frame; what must not join (a material, another
// look, a strip, bad indices, a flushed list) is kept apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/vkl_object.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace render_buffer_pools_test {

using namespace ZorvikGL;

class RenderBufferPoolsTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

S3DMatrix Identity() {
  S3DMatrix m;
  m.SetIdentity();
  return m;
}

// A triangle at x0 written in place; the add's result.
int AddTriangle(S3DRenderBuffer& buffer, float x0, S3DMaterial* material = nullptr, uint32_t flags = 0,
                int32_t type = primitiveTriangle, uint32_t badIndex = 0) {
  S3DVertexBufferInterface::PrimitiveBuffer arrays;
  if (buffer.AllocatePrimitiveBuffer(arrays, type, 3, 3) != 0) {
    return -1;
  }
  for (int v = 0; v < 3; ++v) {
    arrays.pvVertex[v] = {x0 + float(v), float(v == 2), 0, 1};
    arrays.pvNormal[v] = {0, 0, 1, 0};
    arrays.pvUVMap[v] = {0, 0};
    arrays.pColor[v] = {0xFFFFFFFF, 0};
    arrays.pIndexedList[v] = uint32_t(v);
  }
  arrays.pIndexedList[2] += badIndex;
  return buffer.AddPrimitiveBuffer(material, flags, type, arrays, 3, 3);
}

// Three triangles a frame; the second frame merges them.
S3DRenderBuffer& Learned(S3DRenderBuffer& buffer) {
  buffer.SetBufferControlFlags(bufferAutoMerge);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(AddTriangle(buffer, float(10 * i)), 0);
  }
  EXPECT_EQ(buffer.GetMeshCount(), 3u) << "the first frame only sizes the pool";
  buffer.ClearBuffer();
  return buffer;
}

TEST_F(RenderBufferPoolsTest, ASecondFrameMergesIntoOneList) {
  S3DRenderBuffer buffer;
  Learned(buffer);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(AddTriangle(buffer, float(10 * i)), 0);
  }
  ASSERT_EQ(buffer.GetMeshCount(), 1u);
  const S3DRenderMesh& list = *buffer.GetMesh(0);
  EXPECT_EQ(list.vertexCount, 9u);
  EXPECT_EQ(list.indexCount, 9u);
  EXPECT_EQ(list.primitiveCount, 3u);
  const std::vector<uint32_t> indices(list.indices, list.indices + 9);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << "rebased";
  EXPECT_EQ(list.positions[6].x, 20.0f);
  EXPECT_EQ(list.boxMinimum[0], 0.0f);
  EXPECT_EQ(list.boxMaximum[0], 22.0f);
  EXPECT_FLOAT_EQ(list.center[0], 11.0f);
  for (uint32_t count : list.extraIndexCounts) {
    EXPECT_EQ(count, 9u);
  }
  float lo[3], hi[3];
  ASSERT_TRUE(buffer.GetCircumscribedParallelepiped(lo, hi));
  EXPECT_EQ(hi[0], 22.0f);
  // Pools are sized in steps of 256 vertices: 85 triangles fit, the rest
  // are lists of their own, and the next frame is sized for all of them.
  for (int i = 3; i < 100; ++i) {
    ASSERT_EQ(AddTriangle(buffer, float(10 * i)), 0);
  }
  EXPECT_EQ(buffer.GetMeshCount(), 16u);
  EXPECT_EQ(buffer.GetMesh(0)->vertexCount, 255u);
  buffer.ClearBuffer();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(AddTriangle(buffer, float(10 * i)), 0);
  }
  EXPECT_EQ(buffer.GetMeshCount(), 1u);
  EXPECT_EQ(buffer.GetMesh(0)->vertexCount, 300u);
}

TEST_F(RenderBufferPoolsTest, AMovedBufferLandsInTheListsFrame) {
  S3DRenderBuffer buffer;
  Learned(buffer);
  buffer.SetMatrixTransformation(Identity(), {100, 0, 0}, nullptr, 0);
  ASSERT_EQ(AddTriangle(buffer, 0), 0);
  S3DMatrix turn{0, -1, 0, 1, 0, 0, 0, 0, 1};  // a quarter turn about z
  buffer.SetMatrixTransformation(turn, {100, 5, 0}, nullptr, 0);
  ASSERT_EQ(AddTriangle(buffer, 0), 0);
  ASSERT_EQ(buffer.GetMeshCount(), 1u);
  const S3DRenderMesh& list = *buffer.GetMesh(0);
  ASSERT_NE(list.transform, nullptr);
  EXPECT_EQ(list.transform->translation[0], 100.0);
  // Vertex (1, 0) of the second triangle: turned to (0, 1), moved by (0, 5).
  EXPECT_FLOAT_EQ(list.positions[4].x, 0.0f);
  EXPECT_FLOAT_EQ(list.positions[4].y, 6.0f);
  EXPECT_FLOAT_EQ(list.normals[4].z, 1.0f);
}

TEST_F(RenderBufferPoolsTest, WhatStaysApart) {
  struct Case {
    const char* name;
    std::function<int(S3DRenderBuffer&)> second;
    unsigned meshes;
    int result;
    unsigned meshesAfter;  // after one more buffer
  };
  static S3DMaterial material;
  const Case cases[] = {
      {"a material of its own", [](S3DRenderBuffer& b) { return AddTriangle(b, 5, &material); }, 2, 0, 2},
      {"a fence (the pool's list is flushed)",
       [](S3DRenderBuffer& b) { return AddTriangle(b, 5, nullptr, renderFenceOrder); }, 2, 0, 3},
      {"a strip", [](S3DRenderBuffer& b) { return AddTriangle(b, 5, nullptr, 0, primitiveTriangleStrip); }, 2, 0, 2},
      {"a line", [](S3DRenderBuffer& b) { return AddTriangle(b, 5, nullptr, 0, primitiveLine); }, 2, 0, 2},
      {"another colour",
       [](S3DRenderBuffer& b) {
         const ZGLColorEffect red{0xFF0000, 0};
         b.SetMatrixTransformation(Identity(), {0, 0, 0}, &red, 0);
         return AddTriangle(b, 5);
       },
       2, 0, 2},
      {"another render state",
       [](S3DRenderBuffer& b) {
         b.SetOptionalFeature(featureFaceCulling, faceCullingNo, nullptr, 0);
         return AddTriangle(b, 5);
       },
       2, 0, 2},
      {"after a flush",
       [](S3DRenderBuffer& b) {
         b.Flush();
         return AddTriangle(b, 5);
       },
       2, 0, 2},
      {"an index past its vertices",
       [](S3DRenderBuffer& b) { return AddTriangle(b, 5, nullptr, 0, primitiveTriangle, 1); }, 1, 1, 1},
      {"freed", [](S3DRenderBuffer& b) {
         S3DVertexBufferInterface::PrimitiveBuffer arrays;
         b.AllocatePrimitiveBuffer(arrays, primitiveTriangle, 3, 3);
         return b.FreePrimitiveBuffer(arrays);
       },
       1, 0, 1},
  };
  for (const Case& c : cases) {
    S3DRenderBuffer buffer;
    Learned(buffer);
    ASSERT_EQ(AddTriangle(buffer, 0), 0) << c.name;
    EXPECT_EQ(c.second(buffer), c.result) << c.name;
    EXPECT_EQ(buffer.GetMeshCount(), c.meshes) << c.name;
    EXPECT_EQ(buffer.GetMesh(0)->vertexCount, 3u) << c.name << ": the pool's list as it was";
    EXPECT_FALSE(buffer.GetBufferLock().IsOwnedByCurrentThread()) << c.name;
    // The pool goes on with the list it has now.
    ASSERT_EQ(AddTriangle(buffer, 50), 0) << c.name;
    EXPECT_EQ(buffer.GetMeshCount(), c.meshesAfter) << c.name << ": merged again";
  }
}

// A cleared buffer keeps its emptied lists for the next frames, but no more
// than the busiest of the last few used: one frame of 2,000 lists among
// frames of three does not hold 2,000 lists' memory for the buffer's life.
TEST_F(RenderBufferPoolsTest, ClearedListsKeptAreBoundedByTheLastFrames) {
  S3DRenderBuffer buffer;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
  }
  ASSERT_EQ(buffer.GetMeshCount(), 2000u);
  buffer.ClearBuffer();
  EXPECT_EQ(buffer.GetKeptListCount(), 2000u) << "the next frame may be as busy";
  for (int frame = 0; frame < 12; ++frame) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
    }
    ASSERT_EQ(buffer.GetMeshCount(), 3u);
    buffer.ClearBuffer();
  }
  EXPECT_EQ(buffer.GetKeptListCount(), 3u);
  // A busy frame again is served from new lists, then kept.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
  }
  buffer.ClearBuffer();
  EXPECT_EQ(buffer.GetKeptListCount(), 50u);
}

// Clears of a buffer that holds no list are no frames: a recorder that
// clears at the start of a frame what the last frame's finish cleared
// keeps its lists however often it does so.
TEST_F(RenderBufferPoolsTest, ClearsOfAnEmptyBufferKeepTheListsKept) {
  S3DRenderBuffer buffer;
  for (int frame = 0; frame < 3; ++frame) {
    for (int i = 0; i < 500; ++i) {
      ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
    }
    buffer.ClearBuffer();
    for (int again = 0; again < 12; ++again) {
      buffer.ClearBuffer();
    }
    EXPECT_EQ(buffer.GetKeptListCount(), 500u) << "frame " << frame;
  }
}

// A list of count vertices in order, recorded into buffer's own arrays.
int AddLargeList(S3DRenderBuffer& buffer, uint32_t count) {
  S3DVertexBufferInterface::PrimitiveBuffer arrays;
  if (buffer.AllocatePrimitiveBuffer(arrays, primitiveTriangle, count, count) != 0) {
    return -1;
  }
  for (uint32_t v = 0; v < count; ++v) {
    arrays.pvVertex[v] = {float(v), float(v % 3), 0, 1};
    arrays.pvNormal[v] = {0, 0, 1, 0};
    arrays.pvUVMap[v] = {0, 0};
    arrays.pColor[v] = {0xFFFFFFFF, 0};
    arrays.pIndexedList[v] = v;
  }
  return buffer.AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, arrays, count, count);
}

// What the kept lists hold counts against what the last frame used, the
// lists a frame did not take as well as those it did: after a frame of 20
// large lists, a frame of two triangles keeps none of their arrays (each
// holds more than eight times the two triangles' bytes), and a large frame
// again keeps its lists.
TEST_F(RenderBufferPoolsTest, KeptListsCountTheBytesTheyHoldFrameAfterFrame) {
  constexpr uint32_t kVertices = 3000;
  S3DRenderBuffer buffer;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(AddLargeList(buffer, kVertices), 0);
    }
    buffer.ClearBuffer();
    EXPECT_EQ(buffer.GetKeptListCount(), 20u) << "the next frame may be as large";
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
    }
    ASSERT_EQ(buffer.GetMeshCount(), 2u);
    buffer.ClearBuffer();
    EXPECT_EQ(buffer.GetKeptListCount(), 0u) << "the large arrays went back";
  }
}

// The blocks the memory hooks handed out while the recorder was armed, and
// not yet given back; the bytes they handed out.
struct HookRecorder {
  static constexpr size_t kSlots = 1 << 14;
  static inline std::array<void*, kSlots> blocks{};
  static inline size_t bytes = 0;
  static inline bool overflow = false;
  static inline void* (*malloc)(size_t) = nullptr;
  static inline void* (*relloc)(void*, size_t) = nullptr;
  static inline void (*free)(void*) = nullptr;

  static void Note(void* block, size_t size) {
    void** slot = std::find(blocks.begin(), blocks.end(), nullptr);
    overflow |= slot == blocks.end();
    if (slot != blocks.end()) {
      *slot = block;
    }
    bytes += size;
  }
  static void Forget(void* block) {
    if (block != nullptr) {
      std::replace(blocks.begin(), blocks.end(), block, static_cast<void*>(nullptr));
    }
  }
  static size_t Outstanding() { return size_t(std::count_if(blocks.begin(), blocks.end(), [](void* b) { return b; })); }

  HookRecorder() {
    blocks.fill(nullptr);
    bytes = 0;
    overflow = false;
    malloc = vkl_stub_malloc;
    relloc = vkl_stub_relloc;
    free = vkl_stub_free;
    vkl_stub_malloc = [](size_t size) {
      void* block = malloc(size);
      Note(block, size);
      return block;
    };
    vkl_stub_relloc = [](void* block, size_t size) {
      Forget(block);
      void* moved = relloc(block, size);
      Note(moved, size);
      return moved;
    };
    vkl_stub_free = [](void* block) {
      Forget(block);
      free(block);
    };
  }
  ~HookRecorder() {
    vkl_stub_malloc = malloc;
    vkl_stub_relloc = relloc;
    vkl_stub_free = free;
  }
  HookRecorder(const HookRecorder&) = delete;
  HookRecorder& operator=(const HookRecorder&) = delete;
};

// A frame's lists (their records and every array behind them) are engine
// memory: taken through the memory hooks, so the engine heap holds, counts
// and caps them, and given back through them when the buffer goes.
TEST_F(RenderBufferPoolsTest, ListsLiveInMemoryFromTheHooks) {
  constexpr uint32_t kVertices = 3000;
  constexpr size_t kVertexBytes =
      2 * sizeof(S3DVertexPosition) + sizeof(S2DVector) + sizeof(S3DVertexColorPair) + sizeof(uint32_t);
  HookRecorder recorder;
  {
    S3DRenderBuffer buffer;
    for (int frame = 0; frame < 3; ++frame) {
      for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(AddTriangle(buffer, float(i)), 0);
      }
      ASSERT_EQ(AddLargeList(buffer, kVertices), 0);
      ASSERT_EQ(buffer.GetMeshCount(), 41u);
      buffer.ClearBuffer();
    }
    EXPECT_GE(recorder.bytes, kVertices * kVertexBytes) << "the large list's arrays came through the hooks";
    EXPECT_GT(recorder.Outstanding(), 40u) << "the kept lists are held in hooked blocks";
  }
  EXPECT_FALSE(recorder.overflow);
  EXPECT_EQ(recorder.Outstanding(), 0u) << "everything the buffer took went back through the hooks";
}

}  // namespace render_buffer_pools_test
