// Fixtures of the mesh editing tests that need bridges: a controller that
// keeps a mesh of its own in step with its owner's, and grid patches.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/composer_document_support.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_bridge.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace MeshBridgeTest {

using namespace ComposerTest;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorBridge;
using Patch = S3DMeshEditor::Patch;

// A controller that keeps a mesh of its own in step with its owner's, and
// logs the vertex notifications it receives.
class MeshBridge : public Controller, public S3DMeshEditorBridge {
  VKL_DECLARE_RUNTIME_CLASS(MeshBridge, Controller, S3DMeshEditorBridge)

 public:
  using Controller::operator new;
  using Controller::operator delete;

  MeshBridge(std::string name, std::vector<std::string>* log) : Controller(u"mesh_bridge"), name(name), log(log) {}
  const S3DMeshEditor* GetMeshEditor() const override { return &mesh; }
  S3DMeshEditor* GetMeshEditor() override { return &mesh; }
  void UpdateMesh() override {}
  ItemSerializer* GetBridgeOwner() override { return vkl_cast<ItemSerializer>(GetOwner()); }
  bool IsSynchronized() override { return synchronized; }
  void ReplayUpdateVertex(const Selection& points, const S3DMeshEditor* source) override {
    std::string entry = name + ":";
    for (const SelectPoint& p : points) {
      entry += std::to_string(reinterpret_cast<uintptr_t>(p.patch)) + "." + std::to_string(p.vertex) + " ";
    }
    log->push_back(entry + (source != &mesh ? "from-other" : "from-self"));
  }

  std::string name;
  std::vector<std::string>* log;
  S3DMeshEditor mesh;
  bool synchronized = true;
};

inline const VKLRuntimeClass MeshBridge::m_RuntimeClass = {"MeshBridgeTest::MeshBridge", &Controller::m_RuntimeClass,
                                                           nullptr};
inline const VKLRuntimeClass* MeshBridge::GetRuntimeClass() const { return &m_RuntimeClass; }
inline bool MeshBridge::IsKindOf(const VKLRuntimeClass* c) const {
  return VKLCastFrom(const_cast<MeshBridge*>(this), c) != nullptr;
}
inline void* MeshBridge::DynamicCast(const VKLRuntimeClass* c) { return VKLCastFrom(this, c); }

// Appends a columns × lines grid patch to mesh, vertex (l, c) at
// (c + offset, l, 0), weight k of vertex i = 10 k + i + 1.
inline Patch* AddGrid(S3DMeshEditor& mesh, uint32_t columns, uint32_t lines, float offset = 0) {
  auto* patch = new Patch(&mesh.SeamSets());
  patch->InsertVertices(0, columns * lines);
  patch->InsertFaces(0, columns * lines);
  patch->SetGridSize(columns, lines);
  for (uint32_t i = 0; i < columns * lines; ++i) {
    patch->Positions()[i] = {float(i % columns) + offset, float(i / columns), 0};
  }
  mesh.InsertPatch(mesh.GetPatchCount(), patch);
  for (uint32_t k = 0; k < patch->GetWeightMapCount(); ++k) {
    for (uint32_t i = 0; i < patch->GetVertexCount(); ++i) {
      patch->Weights()[k * patch->GetVertexCount() + i] = float(10 * k + i + 1);
    }
  }
  return patch;
}

}  // namespace MeshBridgeTest
