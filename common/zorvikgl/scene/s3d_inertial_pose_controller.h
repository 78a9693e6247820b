// ZorvikGL::S3DInertialPoseController: the "inertial_poser" pose controller
// of a dynamic model, the swinging bones of S3DBasicInertialPoser with
// their rows. Rows 0 to 4 are the four rates and the target count; one row
// "target_bone%d" follows per target bone. The ids and editor names of
// those rows are made once per index and kept when the count shrinks, so
// that growing again reuses them.
//
// The target count and the index of a target name are capped so that the
// rows stay within kMaxDynamicParameterRows: a larger (or negative) count
// is refused and the old one stays, a name past the cap is not stored.
// Time gathers from the controller's per-frame updates and is spent by the
// next pose step; the reset seek (mode 3) starts the simulation afresh.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/scene/s3d_basic_inertial_poser.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DInertialPoseController : public S3DDynamicModelSerializer::PoseConntoller,
                                             public S3DBasicInertialPoser {
  VKL_DECLARE_RUNTIME_CLASS(S3DInertialPoseController, S3DDynamicModelSerializer::PoseConntoller)

 public:
  enum : uint32_t { rowFreeAngle = 0, rowAttenuation = 1, rowHardness = 2, rowEffect = 3, rowTargetCount = 4 };
  static constexpr uint32_t kFirstTargetRow = 5;
  // The most target bones the rows hold.
  static const uint32_t kMaxTargets;

  S3DInertialPoseController();
  ~S3DInertialPoseController() override;
  static VKLObject* CreateObject();

  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // 5 and above: the bones of the bound model.
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;

  void OnUpdate(S3DScene* context, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) override;
  void OnUpdateFrame(S3DSceneComposer::ItemSerializer* item, double frame, int32_t mode) override;
  void ApplyPose(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;
  void OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) override;

  // false (nothing changed) for a count past the cap or below 0.
  bool SetTargetRowCount(int32_t count);

 private:
  SSystem::SObjectArray<SSystem::SString> m_arrayRowIds;
  SSystem::SObjectArray<SSystem::SString> m_arrayRowNames;
};

}  // namespace ZorvikGL
