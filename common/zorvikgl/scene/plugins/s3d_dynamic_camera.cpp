// ZorvikGL::S3DDynamicCamera: the base pose and the per-frame controllers.
#include "common/zorvikgl/scene/plugins/s3d_dynamic_camera.h"

#include <cmath>

namespace ZorvikGL {

namespace {

// The inverse of a look-at rotation, which is orthonormal: its transpose.
S3DMatrix Transposed(const S3DMatrix& m) { return {m.m11, m.m21, m.m31, m.m12, m.m22, m.m32, m.m13, m.m23, m.m33}; }

// The rotation S3DMatrix::SetLookAt gives (the view onto +z, the up
// vector's part across the view onto −y) in closed form: its rows are the
// unit side, down and view directions. A view without length, or an up
// vector without a part across it, is left to SetLookAt.
S3DMatrix LookAtRotation(const S3DVector& eye, const S3DVector& target, const S3DVector& up) {
  const double dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Both length tests guard the divisions below them; a pose that fails either one takes the
  // SetLookAt path at the end.
  if (length > 1e-10) {
    const double zx = dx / length, zy = dy / length, zz = dz / length;
    // The part of up that lies along the view is removed, so up need not be perpendicular or of
    // unit length. Eye (0, 0, 0), target (0, 0, 1) and up (0, −1, 0) give along = 0, down (0, 1,
    // 0) and side (1, 0, 0), the identity.
    const double along = up.x * zx + up.y * zy + up.z * zz;
    const double ax = up.x - along * zx, ay = up.y - along * zy, az = up.z - along * zz;
    const double across = std::sqrt(ax * ax + ay * ay + az * az);
    if (across > 1e-8) {
      const double yx = -ax / across, yy = -ay / across, yz = -az / across;
      return {yy * zz - yz * zy, yz * zx - yx * zz, yx * zy - yy * zx, yx, yy, yz, zx, zy, zz};
    }
  }
  S3DMatrix view;
  S3DVector seen;
  view.SetLookAt(seen, target, eye, up);
  return view;
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDynamicCamera, "ZorvikGL::S3DDynamicCamera",
                               &S3DSceneComposer::CameraSerializer::m_RuntimeClass, &S3DDynamicCamera::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DDynamicCamera::CameraController, "ZorvikGL::S3DDynamicCamera::CameraController",
                            S3DSceneComposer::Controller)

S3DDynamicCamera::S3DDynamicCamera() : CameraSerializer(u"dynamic_camera", &kCameraTable) {
  m_flags |= flagUpdate | flagPrepareFrame;
}

S3DDynamicCamera::~S3DDynamicCamera() = default;

VKLObject* S3DDynamicCamera::CreateObject() { return static_cast<S3DScene::Item*>(new S3DDynamicCamera); }

// The three setters write both poses: the base copy lasts, while a value put only into the live
// field would be lost at the next PrepareFrame. A write through the pointer a getter returns
// reaches the live pose only then.
void S3DDynamicCamera::SetEyePosition(const S3DVector& eye) {
  m_vBaseEye = eye;
  m_transform.vPosition = eye;
}

void S3DDynamicCamera::SetTargetPoint(const S3DVector& target) {
  m_vBaseTarget = target;
  m_vTarget = target;
}

void S3DDynamicCamera::SetUpVector(const S3DVector& up) {
  m_vBaseUp = up;
  m_vUp = up;
}

void S3DDynamicCamera::PrepareFrame(S3DScene* scene) {
  // All three fields are restored before the first controller runs, since each controller builds
  // on what it finds in them.
  m_transform.vPosition = m_vBaseEye;
  m_vTarget = m_vBaseTarget;
  m_vUp = m_vBaseUp;
  const uint32_t count = GetControllerCount();
  for (uint32_t i = 0; i < count; ++i) {
    // The list can also hold controllers that do not act on cameras; the cast gives null for them
    // and they are passed over.
    auto* controller = vkl_cast<CameraController>(GetController(i));
    if (controller != nullptr && controller->IsEnabled()) {
      controller->ApplyToCamera(scene, this);
    }
  }
}

void S3DDynamicCamera::ApplyCameraOffset(S3DVector& eye, S3DVector& target, S3DVector& up, const S3DMatrix& rotation,
                                         const S3DVector& offset, bool levelRotation, bool levelOffset) {
  const S3DMatrix view = LookAtRotation(eye, target, up);
  S3DMatrix frame = Transposed(view);
  S3DMatrix turn;
  // The first call writes frame × rotation into turn, and the chained call multiplies that by
  // view, which leaves the turn expressed in the camera's parent coordinates.
  frame.Multiply(turn, rotation).MultiplyMatrix(view);
  if (levelRotation || levelOffset) {
    const S3DVector level{target.x, eye.y, target.z};
    const S3DVector levelUp{0.0, -1.0, 0.0};
    const S3DMatrix levelView = LookAtRotation(eye, level, levelUp);
    const S3DMatrix levelFrame = Transposed(levelView);
    if (levelRotation) {
      // Replaces the turn computed above. Target and up take the level pose too, so the direction
      // turned below no longer has the original pitch.
      levelFrame.Multiply(turn, rotation).MultiplyMatrix(levelView);
      target = level;
      up = levelUp;
    }
    if (levelOffset) {
      // Only the axes of the offset change here. With eye (0, 5, 0), target (0, 0, 10), no
      // rotation and offset (0, 0, 2), the eye moves to (0, 5, 2) and the target to (0, 0, 12), so
      // the downward view is kept.
      frame = levelFrame;
    }
  }
  S3DVector moved;
  frame.TransformVector(moved, offset);
  const S3DVector newEye{eye.x + moved.x, eye.y + moved.y, eye.z + moved.z};
  // Measured from the old eye, which is why eye is assigned last. The offset itself is not turned
  // by rotation, as frame holds the axes before the turn.
  S3DVector direction{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  turn.MultiplyVector(direction);
  target = {newEye.x + direction.x, newEye.y + direction.y, newEye.z + direction.z};
  turn.MultiplyVector(up);
  eye = newEye;
}

}  // namespace ZorvikGL
