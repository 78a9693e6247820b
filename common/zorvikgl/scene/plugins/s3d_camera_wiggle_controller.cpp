// ZorvikGL::S3DCameraWiggleController: the shake of a dynamic camera.
#include "common/zorvikgl/scene/plugins/s3d_camera_wiggle_controller.h"

#include <cmath>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraWiggleController, "ZorvikGL::S3DCameraWiggleController",
                               &S3DDynamicCamera::CameraController::m_RuntimeClass,
                               &S3DCameraWiggleController::CreateObject)

namespace {

using C = S3DSceneComposer;

constexpr double kThresholdDegrees = 0.001;
constexpr double kRadiansPerDegree = M_PI / 180.0;

// The deflection of one axis in degrees, rounded to 32 bits as the shake is
// summed in them.
double Deflection(double phase, double amplitude) {
  return static_cast<float>(std::cos(phase) * amplitude);
}

S3DMatrix AxisRotation(const S3DVector& axis, double degrees) {
  S3DMatrix rotation;
  const double radians = degrees * kRadiansPerDegree;
  rotation.SetAxisRotation(std::sin(radians), std::cos(radians), axis);
  return rotation;
}

}  // namespace

S3DCameraWiggleController::S3DCameraWiggleController() : CameraController(u"camera_wiggle") {
  SetFlags(GetFlags() | flagFrameUpdate);
  AddParameterDescriptor(u"amplitude_x", C::typeScalar, C::attrUIScalarSlider, u"水平振幅", u"水平方向の振幅[deg]",
                         0.0, 10.0);
  AddParameterDescriptor(u"frequency_x", C::typeScalar, C::attrUIScalarSlider, u"水平振動数",
                         u"水平方向の振動周波数[Hz]", 0.0, 100.0);
  AddParameterDescriptor(u"amplitude_y", C::typeScalar, C::attrUIScalarSlider, u"垂直振幅", u"垂直方向の振幅[deg]",
                         0.0, 10.0);
  AddParameterDescriptor(u"frequency_y", C::typeScalar, C::attrUIScalarSlider, u"垂直振動数",
                         u"垂直方向の振動周波数[Hz]", 0.0, 100.0);
}

S3DCameraWiggleController::~S3DCameraWiggleController() = default;

VKLObject* S3DCameraWiggleController::CreateObject() { return new S3DCameraWiggleController; }

double S3DCameraWiggleController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowAmplitudeX: return m_dAmplitudeX;
    case rowFrequencyX: return m_dFrequencyX;
    case rowAmplitudeY: return m_dAmplitudeY;
    case rowFrequencyY: return m_dFrequencyY;
    default: return 0.0;
  }
}

void S3DCameraWiggleController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowAmplitudeX: m_dAmplitudeX = value; return;
    case rowFrequencyX: m_dFrequencyX = value; return;
    case rowAmplitudeY: m_dAmplitudeY = value; return;
    case rowFrequencyY: m_dFrequencyY = value; return;
    default: return;
  }
}

void S3DCameraWiggleController::OnUpdate(S3DScene*, ItemSerializer*, uint32_t elapsedMs) {
  const double seconds = elapsedMs * 0.001;
  m_dPhaseX += 2.0 * M_PI * seconds * m_dFrequencyX;
  m_dPhaseY += 2.0 * M_PI * seconds * m_dFrequencyY;
}

void S3DCameraWiggleController::ApplyToCamera(S3DScene*, S3DDynamicCamera* camera) {
  const double yaw = Deflection(m_dPhaseX, m_dAmplitudeX);
  const double pitch = Deflection(m_dPhaseY, m_dAmplitudeY);
  if (camera == nullptr || (std::fabs(yaw) <= kThresholdDegrees && std::fabs(pitch) <= kThresholdDegrees)) {
    return;
  }
  const S3DVector& eye = camera->m_transform.vPosition;
  S3DVector direction;
  camera->m_vTarget.Subtract(direction, eye);
  S3DVector side;
  direction.CrossProduct(side, camera->m_vUp);
  S3DMatrix turn = AxisRotation(side, pitch);
  turn.MultiplyMatrix(AxisRotation(camera->m_vUp, yaw));
  turn.MultiplyVector(direction);
  eye.Add(camera->m_vTarget, direction);
  turn.MultiplyVector(camera->m_vUp);
}

}  // namespace ZorvikGL
