// ZorvikGL::S3DDynamicModelSerializer::PoseTrack: the "pose_track"
// controller of a dynamic model. Every frame it applies its pose value
// (usually animated by a pose sequencer) with its blend weight: pose A at
// the weight, then pose B at the weight times B's own. Without pose A it
// does nothing. Pose names resolve in its sequencers' stocks, then through
// the item (the model's library first).
#pragma once

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DDynamicModelSerializer::PoseTrack : public S3DDynamicModelSerializer::PoseConntoller {
  VKL_DECLARE_RUNTIME_CLASS(PoseTrack, S3DDynamicModelSerializer::PoseConntoller)

 public:
  enum : uint32_t { rowPose = 0, rowBlendWeight = 1 };

  PoseTrack();
  ~PoseTrack() override;
  static VKLObject* CreateObject();

  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  S3DSceneComposer::POSE_PARAMETER GetPoseParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  void SetPoseParameter(uint32_t index, const S3DSceneComposer::POSE_PARAMETER& value) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The base pass; with bit 1 the pose text parsed again.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;

  void ApplyPose(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;
  void OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;

 private:
  S3DSceneComposer::POSE_PARAMETER m_pose{};
  SSystem::SString m_strPose;
  double m_rBlendWeight = 1.0;
};

}  // namespace ZorvikGL
