// ZorvikGL::S3DBoneSerializer: the space item of tag "bone_space", one bone
// of a skeleton built inside a composition. Nested bone spaces form the
// skeleton that the mesh editor binds to and that the model export turns
// into bones. A bone has a handle (its direction and length in its frame),
// the inverse-kinematics settings the export reads, a physics record of its
// own (or copied from a "bone_phys_material" item or a named preset), and,
// with "enable_physics" on and "pose_weight" below 0.9999, a spring
// simulation of its tip that turns the bone every frame before its children
// update.
//
// The simulation works in the bone's frame (M, P), its parent's global
// transformation with the attachment, without the bone's own local
// transform. The tip T lives in that frame, its velocity V in scene
// directions. A step pulls the tip back to the handle (bend spring) and to
// its rest length (stretch spring), feeds the frame's own acceleration in,
// damps, keeps the tip within its stretch and bend limits, pushes it out of
// the scene's collision shapes (the bone's class mask names the collision
// classes it ignores), and pushes the parent bone back by the reaction.
// The collision sphere is centred where the tip stands in the scene,
// M·(T + G) + P with G the bone's local position, and the pushed-out point
// is brought back the same way.
//
// The local matrix shows the physics rotation while "pose_weight" is below
// 0.99999, the rotation parameter otherwise.
//
// Edit commands (the boolean rows 55 to 60) act on the bone and on every
// bone space below it: reset, mirror, physics distribution, pose
// registration and restoration; see s3d_bone_commands.cpp.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"

namespace ZorvikGL {

class S3DBonePhysMaterialSerializer;
class S3DModelPose;

class ZORVIK_API S3DBoneSerializer : public S3DSceneComposer::SpaceSerializer {
  VKL_DECLARE_RUNTIME_CLASS(S3DBoneSerializer, S3DSceneComposer::SpaceSerializer)

 public:
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;

  enum : uint32_t {
    rowBoneHandle = 30,
    rowEnableBendDir,
    rowUseParentAxis,
    rowIKTerminate,
    rowBendDir,
    rowBendMaxAngle,
    rowBendWeight,
    rowOrgMatrix4,
    rowEnablePhysics,
    rowDisableBoneCol,
    rowPoseWeight,
    rowPhysMaterialRef,
    rowPhysFirst,              // 42 … 51 the reals of the record
    rowPhysMask = rowPhysFirst + 10,
    rowRefPoseLib,
    rowPoseId,
    rowCmdResetMatrix,
    rowCmdReverseBone,
    rowCmdApplyRefPhys,
    rowCmdCopyPhys,
    rowCmdRegisterPose,
    rowCmdRestorePose,
  };
  static constexpr uint32_t kBoneRowCount = 61;
  static const PARAMETER_DESCRIPTOR_TABLE kBoneTable;
  // Bytes of the org_matrix4 binary row.
  static constexpr uint32_t kOrgMatrixBytes = 16 * sizeof(double);

  // The simulated tip.
  struct PhysicsState {
    bool initialised = false;
    S3DVector tip{0.0, 0.0, 0.0};
    S3DVector velocity{0.0, 0.0, 0.0};  // scene directions
    S3DVector carrier{0.0, 0.0, 0.0};   // the frame's velocity of the previous step
    S3DMatrix prevMatrix;
    S3DVector prevPosition{0.0, 0.0, 0.0};
    uint32_t countdown = 0;             // steps since a contact, counting down from 4
    S3DVector contactNormal{0.0, 0.0, 1.0};
  };

  S3DBoneSerializer();
  ~S3DBoneSerializer() override;
  // The creation function of the "bone_space" tag.
  static VKLObject* CreateObject();

  S3DBonePhysicsParameter& GetPhysParams() { return m_params; }
  PhysicsState& GetPhysicsState() { return m_state; }
  const S3DQuaternion& GetPhysicsRotation() const { return m_qPhysics; }
  const S3DVector& GetHandle() const { return m_vHandle; }
  double GetPoseWeight() const { return m_fPoseWeight; }
  bool IsPhysicsEnabled() const { return m_flagPhysics; }
  // The linked material item, or null.
  S3DBonePhysMaterialSerializer* GetPhysMaterial() const;
  // The bone space that holds this one, or null.
  S3DBoneSerializer* GetParentBone();

  // Links the material item at the reference path of the bone's
  // composition; with copyValues the record then takes the material's
  // values, or without a material those of the preset of that name (no
  // match keeps them).
  void ResolvePhysMaterial(bool copyValues);
  // One step of dt seconds in the frame (matrix, position); scene null
  // skips the collision.
  void StepPhysics(const S3DBonePhysicsParameter& params, const S3DMatrix& matrix, const S3DVector& position,
                   S3DScene* scene, double dt);

  // ---- the space
  // The physics step (see the class comment), then the space's update.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // The physics rotation times the zoom below a pose weight of 0.99999.
  void ApplyRotationZoom() override;
  // A reset seek (mode 3) discards the physics state first.
  void UpdateParameters(double frame, int32_t mode) override;
  // With bit 2 the material is linked again, its values not copied.
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // 42 to 51 also write the linked material's field.
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  // The flags, and the edit commands 55 to 60.
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // False for 2 to 29; the physics rows only with physics on.
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the edit commands, each over this bone and the bone spaces below
  void ResetBoneMatrices();
  void MirrorBones();
  void ApplyRefPhysParams();
  // This bone takes source's record and reference, and so does every bone
  // below it.
  void CopyPhysParams(const S3DBoneSerializer& source);
  void RegisterPose();
  void RestorePose();
  void RegisterPoseJoints(Composition* composition, S3DModelPose& pose);
  void RestorePoseJoints(Composition* composition, S3DModelPose& pose);

  // The child spaces that are bone spaces, in list order.
  unsigned GetChildBoneCount() const;
  S3DBoneSerializer* GetChildBone(unsigned index) const;

 private:
  void ResetBoneMatrices(unsigned depth);
  void MirrorBones(unsigned depth);
  // The rotation and position of every composer item the bone holds.
  void MirrorItems();
  void ApplyRefPhysParams(unsigned depth);
  void CopyPhysParams(const S3DBoneSerializer& source, unsigned depth);
  void RegisterPoseJoints(Composition* composition, S3DModelPose& pose, unsigned depth);
  void RestorePoseJoints(Composition* composition, S3DModelPose& pose, unsigned depth);
  void RunCommand(uint32_t index);
  // Step 13 of the step: the tip pushed out of what the scene holds.
  void CollideTip(const S3DBonePhysicsParameter& params, const S3DMatrix& matrix, const S3DMatrix& inverse,
                  const S3DVector& position, S3DScene* scene, double dt);

  S3DVector m_vHandle{0.0, 0.0, 1.0};
  S3DVector m_vBendDir{1.0, 0.0, 0.0};
  bool m_flagBendDir = false;
  bool m_flagParentAxis = false;
  bool m_flagIKTerminate = false;
  bool m_flagPhysics = false;
  bool m_flagNoCollision = false;
  double m_fBendMaxAngle = 180.0;
  double m_fBendWeight = 1.0;
  double m_fPoseWeight = 1.0;
  double m_orgMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  S3DBonePhysicsParameter m_params;
  SSystem::SString m_strPhysMaterial;
  SSystem::SString m_strRefPoseLib;
  SSystem::SString m_strPoseId;
  SSystem::SSmartReference<S3DSceneComposer::ItemSerializer> m_refPhysMaterial;
  S3DQuaternion m_qPhysics{1.0, 0.0, 0.0, 0.0};
  PhysicsState m_state;
};

}  // namespace ZorvikGL
