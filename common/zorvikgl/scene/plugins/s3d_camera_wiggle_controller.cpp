// ZorvikGL::S3DCameraWiggleController: the shake of a dynamic camera.
#include "common/zorvikgl/scene/plugins/s3d_camera_wiggle_controller.h"

#include <cmath>

namespace ZorvikGL {

// Swings a dynamic camera's target and up vector around its eye by two independent cosine
// oscillations, one per axis. Control arrives on two separate paths that meet only in the phases:
// OnUpdate advances them by elapsed time, and ApplyToCamera reads them without changing them.
// ApplyToCamera works on the live pose that S3DDynamicCamera::PrepareFrame has just restored, so
// each turn starts from a fresh pose.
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
  // The amplitude is the peak to one side, not the full swing: with amplitude 5, phase 0 gives 5
  // degrees, π/2 about 0 and π gives −5.
  return static_cast<float>(std::cos(phase) * amplitude);
}

// The right-handed turn about axis by degrees, as S3DMatrix::SetAxisRotation
// gives it, in closed form (axis normalised; an axis too short to have a
// direction turns about z).
S3DMatrix AxisRotation(const S3DVector& axis, double degrees) {
  const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // Written as a negated comparison so that a NaN length also selects the z axis; a plain "length
  // <= 1e-10" would let it through to the division.
  const bool none = !(length > 1e-10);
  const double x = none ? 0.0 : axis.x / length, y = none ? 0.0 : axis.y / length, z = none ? 1.0 : axis.z / length;
  const double radians = degrees * kRadiansPerDegree;
  const double s = std::sin(radians), c = std::cos(radians), t = 1.0 - c;
  // Nine elements row by row. For the z axis and 90 degrees, s = 1, c = 0 and t = 1 give the rows
  // (0, −1, 0), (1, 0, 0), (0, 0, 1).
  return {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
          t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c};
}

}  // namespace

S3DCameraWiggleController::S3DCameraWiggleController() : CameraController(u"camera_wiggle") {
  SetFlags(GetFlags() | flagFrameUpdate);
  // The order of these four calls has to match the row constants, since the parameter getter and
  // setter switch on the row index.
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

// A new amplitude scales the present deflection at once, while a new frequency only changes how
// fast the phase grows from here on.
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
  // Adding to the phase, rather than computing it from a total time, keeps the swing continuous
  // when the frequency changes. At 10 Hz a 25 ms update adds 2π × 0.025 × 10 = π/2, a quarter of a
  // cycle.
  m_dPhaseX += 2.0 * M_PI * seconds * m_dFrequencyX;
  m_dPhaseY += 2.0 * M_PI * seconds * m_dFrequencyY;
}

void S3DCameraWiggleController::ApplyToCamera(S3DScene*, S3DDynamicCamera* camera) {
  const double yaw = Deflection(m_dPhaseX, m_dAmplitudeX);
  const double pitch = Deflection(m_dPhaseY, m_dAmplitudeY);
  if (camera == nullptr || (std::fabs(yaw) <= kThresholdDegrees && std::fabs(pitch) <= kThresholdDegrees)) {
    return;
  }
  // These are references into the live camera, not copies. m_vUp may be turned only after both
  // rotations have been built from it, which is why that is the last step.
  const S3DVector& eye = camera->m_transform.vPosition;
  const S3DVector& up = camera->m_vUp;
  S3DVector direction{camera->m_vTarget.x - eye.x, camera->m_vTarget.y - eye.y, camera->m_vTarget.z - eye.z};
  // Direction × up, left at its natural length because AxisRotation normalises it. A view along
  // (0, 0, 1) with up (0, −1, 0) gives (1, 0, 0); a view parallel to up gives no side axis, and
  // the pitch then turns about z.
  const S3DVector side{direction.y * up.z - direction.z * up.y, direction.z * up.x - direction.x * up.z,
                       direction.x * up.y - direction.y * up.x};
  S3DMatrix turn = AxisRotation(side, pitch);
  // The product is pitch × yaw, so a vector is yawed first and then pitched about the side axis of
  // the view before the yaw.
  turn.MultiplyMatrix(AxisRotation(up, yaw));
  turn.MultiplyVector(direction);
  camera->m_vTarget = {eye.x + direction.x, eye.y + direction.y, eye.z + direction.z};
  turn.MultiplyVector(camera->m_vUp);
}

}  // namespace ZorvikGL
