// The view of one shadow-map pass: the depth image of a light is drawn from
// a camera placed by the light's kind, and the record says how a renderer
// reaches that image from the world.
#include <cmath>
#include <cstring>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"

namespace ZorvikGL {

namespace {

// Places the camera from which a light's depth image is drawn. The light's kind picks the eye and
// the viewing direction; these give a rotation, whose inverse supplies the world-space image axes
// and ray that the record keeps beside the near and far depths. The same values then go to the
// context as projection, clip range and camera. GetViewRows later works from the stored axes, so
// it needs a record whose setup returned 0.
void Store(float out[4], const S3DVector& v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
  out[3] = 0.0f;
}

// R0 = Ry(yaw) × Rx(pitch), angles in degrees.
S3DMatrix TurnOf(double pitch, double yaw) {
  S3DMatrix turn;
  turn.SetIdentity();
  if (pitch == 0.0 && yaw == 0.0) {
    return turn;
  }
  const double a = yaw * M_PI / 180.0;
  const double b = pitch * M_PI / 180.0;
  const S3DMatrix ry{std::cos(a), 0.0, std::sin(a), 0.0, 1.0, 0.0, -std::sin(a), 0.0, std::cos(a)};
  const S3DMatrix rx{1.0, 0.0, 0.0, 0.0, std::cos(b), std::sin(b), 0.0, -std::sin(b), std::cos(b)};
  ry.Multiply(turn, rx);
  return turn;
}

}  // namespace

// Returns 0 on success. Without a context it returns 3 and leaves the record as it was; for a kind
// other than vector, point or spot it returns 1 with the record zeroed and the context untouched.
int S3DShadowMapInfo::SetupShadowMapView(S3DRenderContextInterface* context, const S3DLightEntry& light,
                                         const S3DVector& target, const int size[2], double screenZ,
                                         double distance, double scaleDivisor, double nearLimit,
                                         double farDistance, double fixGapExponent, double varGapExponent,
                                         double pitch, double yaw) {
  if (context == nullptr) {
    return 3;
  }
  std::memset(this, 0, sizeof(*this));
  const float sx = static_cast<float>(size[0] * 0.5);
  const float sy = static_cast<float>(size[1] * 0.5);
  S3DVector direction;
  S3DVector origin;
  double viewZ;
  const uint32_t type = light.typeLight & lightTypeMask;
  if (type == lightTypeVector) {
    direction = {light.vecDirection[0], light.vecDirection[1], light.vecDirection[2]};
    direction.Normalize();
    S3DVector back;
    // A vector light has no position to look from, so the eye is put distance behind the target
    // along the light's direction.
    direction.Multiply(distance, back);
    target.Subtract(origin, back);
    viewZ = 0.0;
    zPersScreen = 0.0f;
    zPersScale = static_cast<float>(1.0 / scaleDivisor);
  } else if (type == lightTypePoint || type == lightTypeSpot) {
    origin = {light.vecPosition[0], light.vecPosition[1], light.vecPosition[2]};
    if (type == lightTypePoint) {
      target.Subtract(direction, origin);
    } else {
      direction = {light.vecDirection[0], light.vecDirection[1], light.vecDirection[2]};
    }
    direction.Normalize();
    viewZ = screenZ;
    zPersScreen = static_cast<float>(screenZ);
    zPersScale = 1.0f;
  } else {
    return 1;
  }
  S3DMatrix rotation = TurnOf(pitch, yaw);
  rotation.RotateToDirection(direction);
  S3DMatrix inverse;
  inverse.Inverse(rotation);
  S3DVector axis;
  Store(vLight, origin);
  Store(vRay, inverse.TransformVector(axis, {0.0, 0.0, 1.0}));
  S3DVector axisX;
  S3DVector axisY;
  inverse.TransformVector(axisX, {1.0, 0.0, 0.0});
  inverse.TransformVector(axisY, {0.0, 1.0, 0.0});
  Store(vAxisX, axisX);
  Store(vAxisY, axisY);
  S3DVector corner{origin.x - sx * axisX.x - sy * axisY.x, origin.y - sx * axisX.y - sy * axisY.y,
                   origin.z - sx * axisX.z - sy * axisY.z};
  Store(vTarget, corner);
  fpFixErrorGap = static_cast<float>(std::exp2(fixGapExponent));
  fpVarErrorGap = static_cast<float>(std::exp2(varGapExponent));
  // A vector light has viewZ 0, so a positive nearLimit gives a near depth of 0 here.
  zPersNear = static_cast<float>(std::min(nearLimit, viewZ * 0.25));
  S3DVector span;
  target.Subtract(span, origin);
  const double e = span.Length();
  // A target close to the eye pulls the near depth in: with nearLimit 10 and the target 20 away, 5
  // replaces 10. The farDistance term keeps it above zero when target and eye coincide.
  if (nearLimit > e * 0.25) {
    zPersNear = static_cast<float>(std::max(e * 0.25, farDistance * 1e-6));
  }
  zPersFar = static_cast<float>(farDistance);
  const float screen[3] = {sx, sy, static_cast<float>(viewZ)};
  context->SetProjectionScreen(screen, zPersScale, 1.0);
  context->SetZClipRange(zPersNear, zPersFar);
  S3DVector eye;
  // The camera takes the eye turned by the rotation, while vLight keeps it in world space.
  rotation.TransformVector(eye, origin);
  context->SetCamera(rotation, eye);
  return 0;
}

S3DMatrix& S3DShadowMapInfo::GetViewRows(S3DMatrix& rows) const {
  S3DMatrix axes;
  for (int i = 0; i < 3; ++i) {
    axes.At(i, 0) = vAxisX[i];
    axes.At(i, 1) = vAxisY[i];
    axes.At(i, 2) = vRay[i];
  }
  return rows.Inverse(axes);
}

}  // namespace ZorvikGL
