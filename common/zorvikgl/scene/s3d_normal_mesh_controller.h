// ZorvikGL::S3DNormalMeshController: the modifier of tag "mesh_normal". It
// bends the vertex normals of the working mesh towards one direction, each
// vertex by its weight in a weight map of the item's own mesh times the
// coverage (held to 0…1). The bent normals are kept as given when the mesh
// is later updated.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DNormalMeshController : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DNormalMeshController, S3DMeshEditorSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t { rowWeightLayer = 0, rowNormal, rowCoverage };

  S3DNormalMeshController();
  ~S3DNormalMeshController() override;
  // The creation function of the "mesh_normal" tag.
  static VKLObject* CreateObject();

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // Row 0: the weight maps of the owning item's mesh.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  SSystem::SString m_strWeightMap;
  S3DVector m_normal{0.0, 0.0, -1.0};
  double m_coverage = 1.0;
};

}  // namespace ZorvikGL
