// ZorvikGL::S3DDynamicModelSerializer::IKBoneTrack: the "bone_ik" pose
// controller. Every frame it first pulls the joints above one bone back
// toward a reference pose (a quaternion blend by the bone stability), then
// lets the model's chain solve bring a point on that bone (the tip offset,
// plus the handle tip when asked) to the target position and turn the bone
// toward the target rotation, both given in the model's own space.
//
// The restoring walk covers one joint more than the solve may move
// (effect joints + 1, from the bone's parent upward, stopping at the
// model's bone root or where the parents are no bones). A negative joint count counts as 0.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DDynamicModelSerializer::IKBoneTrack : public S3DDynamicModelSerializer::PoseConntoller {
  VKL_DECLARE_RUNTIME_CLASS(IKBoneTrack, S3DDynamicModelSerializer::PoseConntoller)

 public:
  enum : uint32_t {
    rowBone = 0,
    rowPosition = 1,
    rowRotation = 2,
    rowHandleTip = 3,
    rowTipOffset = 4,
    rowGimbalWeight = 5,
    rowIKWeight = 6,
    rowTipBoneWeight = 7,
    rowEffectJoints = 8,
    rowBoneStability = 9,
    rowReferencePose = 10,
  };

  IKBoneTrack();
  ~IKBoneTrack() override;
  static VKLObject* CreateObject();

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  S3DSceneComposer::POSE_PARAMETER GetPoseParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  void SetPoseParameter(uint32_t index, const S3DSceneComposer::POSE_PARAMETER& value) override;
  // 0: the bones of the owner's own model, in table order.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The base pass; with bit 1 the reference pose text parsed again.
  uint32_t ResolveReferences(S3DSceneComposer::Composition* composition, S3DSceneComposer::ItemSerializer* item,
                             uint32_t flags) override;

  void ApplyPose(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;
  void OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;

  // The reference rotation of bone (identity without a reference pose).
  S3DQuaternion ReferenceRotation(const S3DModelBoneSpace& bone) const;
  // The joints above bone (below the model's bone root) pulled toward the
  // reference pose.
  void RestoreChain(S3DModelBuffer& model, S3DModelBoneSpace& bone) const;

 private:
  unsigned EffectJoints() const { return m_nEffectJoints > 0 ? unsigned(m_nEffectJoints) : 0u; }

  SSystem::SString m_strBone;
  S3DVector m_vTarget{0.0, 0.0, 0.0};
  S3DMatrix m_matTarget;
  bool m_bHandleTip = false;
  S3DVector m_vTipOffset{0.0, 0.0, 0.0};
  double m_rGimbalWeight = 0.25;
  double m_rIKWeight = 1.0;
  double m_rTipBoneWeight = 1.0;
  int32_t m_nEffectJoints = 1;
  double m_rBoneStability = 0.5;
  S3DSceneComposer::POSE_PARAMETER m_refPose{};
  SSystem::SString m_strRefPose;
};

}  // namespace ZorvikGL
