// Fixtures of the mesh item tests: a generator that adds one triangle to a
// buffer it is told, counting its calls; a render context that records the
// vertex buffers it is handed; a document that creates the mesh items and
// the test generator and has a material library.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_indirect_mesh_builder_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"
#include "support/null_render_context.h"

namespace MeshItemTest {

using namespace ComposerTest;
using ZorvikGL::S3DMaterial;
using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DMeshBufferItemSerializer;
using ZorvikGL::S3DVertexBufferInterface;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::S4DMatrix;
using ZorvikGL::ZGLColorEffect;

// The transformation a buffer had when a generator added to it.
struct Placement {
  S3DMatrix matrix;
  S3DVector translation;
  ZGLColorEffect effect;
  unsigned transparency;
};

// Tag "triangle": one triangle at x offset, into buffer slot (when the
// count reaches it), under the transformation the buffer has.
class TriangleGenerator : public S3DMeshBufferItemSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(TriangleGenerator, S3DMeshBufferItemSerializer::MeshController)

 public:
  using Controller::operator new;
  using Controller::operator delete;

  TriangleGenerator() : MeshController(u"triangle") {}
  void BuildMesh(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                 uint32_t count) override {
    ++builds;
    contexts.push_back(context);
    items.push_back(item);
    if (onBuild) {
      onBuild(item);
    }
    if (count <= slot || buffers[slot] == nullptr) {
      return;
    }
    Placement seen{};
    buffers[slot]->GetMatrixTransformation(&seen.matrix, &seen.translation, &seen.effect, &seen.transparency);
    placements.push_back(seen);
    S3DVertexBufferInterface::PrimitiveBuffer pb{};
    ASSERT_EQ(buffers[slot]->AllocatePrimitiveBuffer(pb, ZorvikGL::primitiveTriangle, 3, 3), 0);
    const float corners[3][3] = {{x, 0, 0}, {x + 1, 0, 0}, {x, 0, 1}};
    for (int i = 0; i < 3; ++i) {
      pb.pvVertex[i] = {corners[i][0], corners[i][1], corners[i][2], 0};
      pb.pvNormal[i] = {0, -1, 0, 0};
      pb.pvUVMap[i] = {0, 0};
      pb.pColor[i] = {0xFFFFFFFF, 0};
      pb.pIndexedList[i] = static_cast<uint32_t>(i);
    }
    buffers[slot]->AddPrimitiveBuffer(nullptr, 0, ZorvikGL::primitiveTriangle, pb, 3, 3);
  }
  void UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) override { ++updates; }

  float x = 0;
  uint32_t slot = 0;
  int builds = 0;
  int updates = 0;
  std::vector<void*> contexts;
  std::vector<Placement> placements;
  std::vector<ItemSerializer*> items;
  std::function<void(ItemSerializer*)> onBuild;
};

// One AddVertexBuffer call.
struct DrawCall {
  S3DMaterial* material;
  S3DVertexBufferInterface* source;
  unsigned instances;
  std::vector<float> translationsX;  // m14 of each instance matrix
  std::vector<uint32_t> multipliers;
};

class RecordingContext : public ZorvikTest::NullRenderContext {
 public:
  int AddVertexBuffer(S3DMaterial* material, uint32_t, S3DVertexBufferInterface* source, int, int,
                      unsigned instanceCount, const S4DMatrix* matrices, const S3DVertexColorPair* colors) override {
    DrawCall call{material, source, instanceCount, {}, {}};
    for (unsigned i = 0; i < instanceCount; ++i) {
      call.translationsX.push_back(matrices[i].m14);
      call.multipliers.push_back(colors[i].rgbMul);
    }
    calls.push_back(std::move(call));
    return 0;
  }
  std::vector<DrawCall> calls;
};

#define MESH_ITEM_TEST_CLASS(Self, Base)                                                                  \
  inline const VKLRuntimeClass Self::m_RuntimeClass = {"MeshItemTest::" #Self, &Base::m_RuntimeClass, nullptr}; \
  inline const VKLRuntimeClass* Self::GetRuntimeClass() const { return &m_RuntimeClass; }                 \
  inline bool Self::IsKindOf(const VKLRuntimeClass* c) const {                                            \
    return VKLCastFrom(const_cast<Self*>(this), c) != nullptr;                                            \
  }                                                                                                       \
  inline void* Self::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

MESH_ITEM_TEST_CLASS(TriangleGenerator, S3DMeshBufferItemSerializer::MeshController)

// A document with the mesh items, the test generator and the materials
// "red", "green", "blue" and "hidden" (front flag word 0x100).
class MeshComposer : public TestComposer {
 public:
  MeshComposer() {
    for (const char16_t* id : {u"red", u"green", u"blue"}) {
      GetAssets().MaterialLibrary().AddMaterial(id, new S3DMaterial);
    }
    auto* hidden = new S3DMaterial;
    hidden->front.flagsShading = 0x100;
    GetAssets().MaterialLibrary().AddMaterial(u"hidden", hidden);
  }
  ItemSerializer* CreateItem(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"mesh_buffer") {
      return vkl_cast<ItemSerializer>(S3DMeshBufferItemSerializer::CreateObject());
    }
    if (name == u"mesh_indirect") {
      return vkl_cast<ItemSerializer>(ZorvikGL::S3DIndirectMeshBuilderSerializer::CreateObject());
    }
    if (extraItems) {
      if (ItemSerializer* item = extraItems(tag)) {
        return item;
      }
    }
    return TestComposer::CreateItem(tag);
  }
  Controller* CreateController(const char16_t* tag) override {
    const std::u16string name = tag != nullptr ? tag : u"";
    if (name == u"triangle") {
      return new TriangleGenerator;
    }
    return TestComposer::CreateController(tag);
  }
  std::function<ItemSerializer*(const char16_t*)> extraItems;
};

using Bytes = std::vector<uint8_t>;

inline uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void Put(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = uint8_t(v >> (8 * i));
  }
}

inline S4DMatrix Translation(float x, float y, float z) { return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1}; }

// The binary instance data (header and record) of instances at x = 0, 1, …
// with the given multipliers.
inline Bytes InstanceData(const std::vector<uint32_t>& multipliers) {
  const uint32_t n = static_cast<uint32_t>(multipliers.size());
  Bytes b(20 + 72 * n, 0);
  Put(b, 0, 256);
  Put(b, 8, 4 + 72 * n);
  Put(b, 16, n);
  for (uint32_t i = 0; i < n; ++i) {
    const S4DMatrix m = Translation(float(i), 0, 0);
    std::memcpy(&b[20 + 72 * i], &m, 64);
    Put(b, 20 + 72 * i + 64, multipliers[i]);
  }
  return b;
}

// Total vertices in a buffer's lists.
inline uint64_t Vertices(S3DVertexBufferInterface* buffer) { return buffer->CountOfTotalVertices(); }

}  // namespace MeshItemTest
