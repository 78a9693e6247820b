// ZorvikGL::S3DInstanceRotationController: the controller of tag
// "instance_rotator". It spins every instance of its instancing item about
// the instance's own origin by setting the item's group rotation each
// frame: a turn about the chosen axis by a fixed angle plus an accumulated
// one, followed by the base rotation. The accumulation runs at a speed
// that may swing sinusoidally; it restarts at the composition's reset.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class ZORVIK_API S3DInstanceRotationController : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DInstanceRotationController, S3DSceneComposer::Controller)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t {
    rowRotation = 0,
    rowAxisType = 1,
    rowAxisVector = 2,
    rowAngle = 3,
    rowSpeed = 4,
    rowSpeedAmplitude = 5,
    rowSpeedCycle = 6
  };
  enum : uint32_t { axisX = 0, axisY = 1, axisZ = 2, axisVector = 3 };
  static const char16_t* const kAxisNames[4];

  S3DInstanceRotationController();
  ~S3DInstanceRotationController() override;
  // The creation function of the "instance_rotator" tag.
  static VKLObject* CreateObject();

  double GetAccumulatedAngle() const { return m_dAccumulated; }
  double GetElapsedTime() const { return m_dElapsed; }

  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // The axis type whose name matches exactly; others leave it.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;

  // Advances the accumulated angle by the speed at the start of the step.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // The reset (mode 3) starts the angle and the time again from 0.
  void OnUpdateFrame(ItemSerializer* item, double frame, int32_t mode) override;

  // The rotation the item's group takes now: A(axis, angle) × base.
  S3DMatrix GetCurrentRotation() const;

 private:
  void ApplyRotation(ItemSerializer* item);

  S3DMatrix m_matBase;
  uint32_t m_nAxisType = axisY;
  S3DVector m_vAxis{0.0, 0.0, 1.0};
  double m_dAngle = 0.0;
  double m_dAccumulated = 0.0;
  double m_dElapsed = 0.0;
  double m_dSpeed = 0.0;
  double m_dSpeedAmplitude = 0.0;
  double m_dSpeedCycle = 1.0;
};

}  // namespace ZorvikGL
