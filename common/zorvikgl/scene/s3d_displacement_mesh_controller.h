// ZorvikGL::S3DDisplacementMeshController: the modifier of tag
// "mesh_displacement". It pushes every vertex of the working mesh along its
// normal by (weight − base_weight) × disp_scale, the weight read from a
// weight map of the item's own mesh.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DDisplacementMeshController : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DDisplacementMeshController, S3DMeshEditorSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowWeightLayer = 0, rowDispScale, rowBaseWeight };

  S3DDisplacementMeshController();
  ~S3DDisplacementMeshController() override;
  // The creation function of the "mesh_displacement" tag.
  static VKLObject* CreateObject();

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // Row 0: the weight maps of the owning item's mesh.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  SSystem::SString m_strWeightMap;
  double m_scale = 1.0;
  double m_baseWeight = 0.0;
};

}  // namespace ZorvikGL
