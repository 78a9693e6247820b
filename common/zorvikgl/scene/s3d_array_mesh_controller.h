// ZorvikGL::S3DArrayMeshController: the modifier of tag "mesh_array". It
// appends array_count transformed copies of the mesh (the working mesh, or
// with keep_original false the item's own mesh in place of it), copy k + 1
// being copy k turned about the rotation centre, moved and scaled once
// more, and welds the seams between consecutive copies and between the
// last and the first. The seam pairs are found once, between copies 1 and
// 2, and pull every later copy's seam vertices onto their anchors.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DArrayMeshController : public S3DMeshEditorSerializer::MeshController {
  VKL_DECLARE_RUNTIME_CLASS(S3DArrayMeshController, S3DMeshEditorSerializer::MeshController)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  enum : uint32_t {
    rowPosition = 0, rowRotation, rowZoom, rowArrayCount, rowKeepOriginal, rowMoveDelta, rowRotCenter, rowRotAxis,
    rowRotAngle, rowZoomDelta, rowSeamFlag, rowSeamGap
  };
  static const char16_t* const kAxisNames[3];

  S3DArrayMeshController();
  ~S3DArrayMeshController() override;
  // The creation function of the "mesh_array" tag.
  static VKLObject* CreateObject();

  S3DMeshEditor* ModifyMesh(S3DMeshEditor* current, S3DMeshEditor* edited) override;

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // array_count is held to the limits header's cap.
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  struct Run;

  S3DVector m_position{0.0, 0.0, 0.0};
  S3DMatrix m_rotation{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  S3DVector m_zoom{1.0, 1.0, 1.0};
  int32_t m_nArrayCount = 0;
  bool m_bKeepOriginal = true;
  S3DVector m_moveDelta{0.0, 0.0, 0.0};
  S3DVector m_rotCenter{0.0, 0.0, 0.0};
  int32_t m_nRotAxis = 1;
  double m_rotAngle = 0.0;
  S3DVector m_zoomDelta{1.0, 1.0, 1.0};
  bool m_bSeamFlag = true;
  double m_seamGap = 0.0;
};

}  // namespace ZorvikGL
