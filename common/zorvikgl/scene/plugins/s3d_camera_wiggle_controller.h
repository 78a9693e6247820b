// ZorvikGL::S3DCameraWiggleController: the camera controller of tag
// "camera_wiggle", a sinusoidal shake of a dynamic camera's view. The view
// swings left and right (yaw about the up vector) and up and down (pitch
// about the side axis) around the eye, each by its amplitude in degrees
// times the cosine of its phase; the phases grow by 2π × frequency (hertz)
// per second of updates and are never reset, so a new controller starts at
// its largest deflection and the shake depends only on the time updated,
// however often the scene is drawn. The eye never moves and the distance to
// the target is kept. Deflections of 0.001° or less on both axes leave the
// camera exactly as it is.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

namespace ZorvikGL {

class ZORVIK_API S3DCameraWiggleController : public S3DDynamicCamera::CameraController {
  VKL_DECLARE_RUNTIME_CLASS(S3DCameraWiggleController, S3DDynamicCamera::CameraController)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  enum : uint32_t { rowAmplitudeX = 0, rowFrequencyX = 1, rowAmplitudeY = 2, rowFrequencyY = 3 };

  S3DCameraWiggleController();
  ~S3DCameraWiggleController() override;
  // The creation function of the "camera_wiggle" tag.
  static VKLObject* CreateObject();

  double GetPhaseX() const { return m_dPhaseX; }
  double GetPhaseY() const { return m_dPhaseY; }

  // Any value is stored as given (the rows' ranges bound sliders only).
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;

  // Advances both phases by the elapsed time.
  void OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) override;
  // Turns the live target and up vector about the eye.
  void ApplyToCamera(S3DScene* scene, S3DDynamicCamera* camera) override;

 private:
  double m_dAmplitudeX = 0.0;
  double m_dAmplitudeY = 0.0;
  double m_dFrequencyX = 10.0;
  double m_dFrequencyY = 10.0;
  double m_dPhaseX = 0.0;
  double m_dPhaseY = 0.0;
};

}  // namespace ZorvikGL
