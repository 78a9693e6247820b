// ZorvikGL::S3DSceneComposer::ColliderController: the controller of tag
// "collider_controller". In the collision pass it adds the markers of its
// item's model (of the model it was copied from) of one kind whose ids
// start with a lead id to the collision buffer as colliders, each with the
// controller's collision category; the buffer's category bits are put back
// afterwards.
//
// Marker kinds (the choices of "marker_type"): 0 "position",
// 1 "bone_collider", 2 "collision", 3 "collider", 4 "effector", and
// "every_marker" (−1) for any kind. An empty "marker_lead_id" takes every
// marker of the kind.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ColliderController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(ColliderController, S3DSceneComposer::Controller)

 public:
  enum : uint32_t { rowMarkerType = 0, rowMarkerLeadID = 1, rowColliderFlags = 2 };
  static constexpr int32_t kMarkerKindCount = 5;
  static const char16_t* const kMarkerKindNames[kMarkerKindCount];

  ColliderController();
  ~ColliderController() override;
  // The creation function of the "collider_controller" tag.
  static VKLObject* CreateObject();

  int32_t GetMarkerKind() const { return m_nMarkerKind; }
  const SSystem::SString& GetMarkerLeadID() const { return m_strLeadID; }
  uint32_t GetColliderFlags() const { return m_nColliderFlags; }

  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // "marker_type": the kind of that name; "every_marker" and unknown names
  // give −1.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  void OnBuildCollision(S3DScene* scene, ItemSerializer* item, S3DRenderBufferInterface* collision) override;

 private:
  int32_t m_nMarkerKind = -1;
  SSystem::SString m_strLeadID;
  uint32_t m_nColliderFlags = 0x10;
};

}  // namespace ZorvikGL
