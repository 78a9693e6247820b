// ZorvikGL::S3DMorphMeshController: the modifier of tag "morph_mesh". It
// keeps a second edited mesh, the morph target, and adds
// (target − own mesh) × blend to the working mesh, patch by patch where the
// three agree in vertex count. The target's first weight map is its morph
// weight: 0 where a vertex follows the own mesh, 1 where it is reshaped.
//
// As a bridge it takes part in edit replay: while auto_sync_mesh is set, a
// vertex edit of the item's mesh reaches the target in proportion to how
// little the vertex was reshaped, and an edit of the target itself raises
// the morph weight of the vertices it moved and goes nowhere else.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/s3d_mesh_editor_bridge.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"

namespace ZorvikGL {

class ZORVIK_API S3DMorphMeshController : public S3DMeshEditorSerializer::MeshController,
                                          public S3DMeshEditorBridge {
  VKL_DECLARE_RUNTIME_CLASS(S3DMorphMeshController, S3DMeshEditorSerializer::MeshController, S3DMeshEditorBridge)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowMeshEditor = 0, rowBlend, rowAutoSync };

  S3DMorphMeshController();
  ~S3DMorphMeshController() override;
  // The creation function of the "morph_mesh" tag.
  static VKLObject* CreateObject();

  S3DMeshEditorObject& GetTarget() { return m_target; }

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  // ---- parameters: the target as a mesh set (text and binary), blend, sync
  double GetScalarParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // Null asks for the size; 16 bytes give the header; the exact size the
  // whole set; any other size answers 0.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the bridge over the target
  const S3DMeshEditor* GetMeshEditor() const override { return &m_target; }
  S3DMeshEditor* GetMeshEditor() override { return &m_target; }
  // Asks the owning item to rebuild what it shows.
  void UpdateMesh() override;
  S3DMaterial* GetMaterial(uint32_t slot) override;
  void GetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // An edit of the target: raises the morph weights, replays nothing.
  void NotifyUpdateVertex(const Selection& points) override;
  ItemSerializer* GetBridgeOwner() override;
  bool IsSynchronized() override { return m_bAutoSync; }
  void ReplayUpdateVertex(const Selection& points, const S3DMeshEditor* source) override;

 private:
  S3DMeshEditorObject m_target;
  double m_blend = 0.0;
  bool m_bAutoSync = true;
};

}  // namespace ZorvikGL
