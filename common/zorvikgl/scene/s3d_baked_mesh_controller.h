// ZorvikGL::S3DBakedMeshController: the modifier of tag "baked_mesh". It
// keeps a stored mesh and replaces the working mesh by a copy of it, so
// the item's refresh starts at the last enabled one of these and the
// modifiers before it do not run. The stored mesh is an edit target of its
// own; drawing, materials and placement come from the owning item.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_mesh_editor_interface.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"

namespace ZorvikGL {

class ZORVIK_API S3DBakedMeshController : public S3DMeshEditorSerializer::MeshController,
                                          public S3DMeshEditorInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DBakedMeshController, S3DMeshEditorSerializer::MeshController,
                            S3DMeshEditorInterface)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowMeshEditor = 0 };

  S3DBakedMeshController();
  ~S3DBakedMeshController() override;
  // The creation function of the "baked_mesh" tag.
  static VKLObject* CreateObject();

  S3DMeshEditorObject& GetBakedMesh() { return m_baked; }

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;
  bool ReplacesInput() const override { return true; }

  // ---- parameter 0: the stored mesh as a mesh set (text and binary)
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;

  // ---- the interface over the stored mesh
  const S3DMeshEditor* GetMeshEditor() const override { return &m_baked; }
  S3DMeshEditor* GetMeshEditor() override { return &m_baked; }
  void UpdateMesh() override;
  S3DMaterial* GetMaterial(uint32_t slot) override;
  void GetTransformation(S3DMatrix& matrix, S3DVector& position) override;

 private:
  S3DMeshEditorObject m_baked;
};

}  // namespace ZorvikGL
