// ZorvikGL::S3DCameraRelationController: the camera controller of tag
// "camera_passive_relation". Placed after other camera controllers, it
// re-places a named camera-relative space right after they moved the
// camera, so that content kept with the camera follows the moved pose in
// the same frame (the space is placed from its own reference camera).
//
// The space is looked up only when "rel_camera_space" is set, also to the
// same text; a path that names no camera-relative space (or a space that
// comes later in the document) leaves the controller inactive, the text
// kept and written back. The space is held by a synchronised reference.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace ZorvikGL {

class S3DCameraRelativeSpace;

class ZORVIK_API S3DCameraRelationController : public S3DDynamicCamera::CameraController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraRelationController, S3DDynamicCamera::CameraController)

 public:
  enum : uint32_t { rowRelatedSpace = 0 };

  S3DCameraRelationController();
  ~S3DCameraRelationController() override;
  // The creation function of the "camera_passive_relation" tag.
  static VKLObject* CreateObject();

  S3DCameraRelativeSpace* GetRelatedSpace() const;
  // Holds space directly (null: none), the path left as it is.
  void SetRelatedSpace(S3DCameraRelativeSpace* space);

  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  // The held space's UpdateTransform.
  void ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) override;

 private:
  S3DSceneComposer::Composition* GetOwnerComposition() const;

  SSystem::SSyncReference m_refSpace;
  SSystem::SString m_strSpacePath;
};

}  // namespace ZorvikGL
