// ZorvikGL::S3DCameraRelativeSpace: the space item of tag
// "rel_camera_space", whose transformation is taken from a named camera of
// its composition every frame, so that its children move and turn with that
// camera (a cockpit, a sky box, a display placed in 3D). Its "position",
// "rotation" and "zoom" place it in the camera's coordinates: they set the
// offset and the rotation L relative to the camera instead of the space's
// own local transformation, which the space computes (it is absolute: that
// transformation is its global one). It is also the base of spaces that
// follow a head-mounted display.
//
// The camera is found by its path when "reference_camera" is set and again
// when references are resolved with bit 2; it is held by a synchronised
// reference, so a deleted camera leaves the space where it was last placed.
// Binding a camera turns "modified_camera_space" off: with it on, the space
// follows the camera's live pose (after its camera controllers), otherwise
// its base pose.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

class ZORVIK_API S3DCameraRelativeSpace : public S3DSceneComposer::SpaceSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraRelativeSpace, S3DSceneComposer::SpaceSerializer)

 public:
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;

  enum : uint32_t { rowReferenceCamera = 30, rowModifiedCameraSpace = 31 };
  static constexpr uint32_t kRelativeRowCount = 32;
  static const PARAMETER_DESCRIPTOR_TABLE kRelativeTable;

  S3DCameraRelativeSpace();
  // A camera-relative space of a derived class.
  S3DCameraRelativeSpace(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table);
  ~S3DCameraRelativeSpace() override;
  // The creation function of the "rel_camera_space" tag.
  static VKLObject* CreateObject();

  S3DScene::Camera* GetReferenceCamera() const;
  const S3DMatrix& GetRelativeMatrix() const { return m_matRelative; }
  const S3DVector& GetOffset() const { return m_vOffset; }

  // ---- the operations it adds
  // Holds camera (null: none) under the name, and sets the flag.
  virtual void SetReferenceCamera(S3DScene::Camera* camera, const char16_t* name, bool modifiedCameraSpace);
  // The local transformation from the camera: (V⁻¹ × L, V⁻¹·(p + offset))
  // for the camera's view (V, p); nothing without a camera. The record's
  // set flags are not touched.
  virtual void UpdateTransform();
  // The camera's global view V and p = V·eye: from its live fields with
  // "modified_camera_space", else through its accessors (a dynamic
  // camera's base pose).
  virtual void ComputeCameraView(S3DMatrix& view, S3DVector& position, S3DScene::Camera* camera);

  // ---- the space: the local accessors address L and the offset
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  S3DMatrix& GetLocalMatrix(S3DMatrix& out) override;
  S3DVector& GetLocalPosition(S3DVector& out) override;
  void SetLocalMatrix(const S3DMatrix& matrix) override;
  void SetLocalPosition(const S3DVector& position) override;
  void ApplyRotationZoom() override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // 30: a new name binds the camera at that path (none when it names no
  // camera) with the flag off; the same name changes nothing.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // False for "global_space" and "camera_shift".
  bool IsParameterValidation(uint32_t index) override;
  // With bit 2 and a name: the camera is bound again (result at least 2).
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

 private:
  // The camera at the name's path in the own composition, or null.
  S3DScene::Camera* FindCamera(const char16_t* name);

  SSystem::SSyncReference m_refCamera;
  SSystem::SString m_strCameraName;
  S3DMatrix m_matRelative;
  S3DVector m_vOffset{0.0, 0.0, 0.0};
  bool m_flagModifiedCameraSpace = false;
};

}  // namespace ZorvikGL
