// ZorvikGL::S3DCameraRelativeController: an item that follows the camera.
#include "common/zorvikgl/scene/plugins/s3d_camera_relative_controller.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

// Moves an item with the current camera, axis by axis, in global coordinates. OnUpdate starts from
// the item's global place, replaces the followed axes with the result of Follow, and converts the
// point into the parent's coordinates before storing it. The parameter methods fill the base, unit
// and follow fields that this calculation reads.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCameraRelativeController, "ZorvikGL::S3DCameraRelativeController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DCameraRelativeController::CreateObject)

namespace {

using C = S3DSceneComposer;

// Returns a reference, so OnUpdate can assign through it as well as read; an axis other than 0 or
// 1 means z.
double& Axis(S3DVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

S3DCameraRelativeController::S3DCameraRelativeController() : Controller(u"rel_camera_controller") {
  SetFlags(GetFlags() | flagFrameUpdate);
  // The descriptors are added in the order of the row constants, which the parameter methods use
  // as indices; keep both in step.
  AddParameterDescriptor(u"position", C::typePosition, C::attrNoLocalTransform, u"基準座標");
  AddParameterDescriptor(u"move_unit", C::typePosition, 0, u"移動単位",
                         u"カメラ座標に従って、基準座標 + 移動単位 * N（整数）となる座標がアイテムに適用されます。\n"
                         u"0.0 の場合には 基準座標 + カメラ座標 が適用されます。");
  AddParameterDescriptor(u"relative_x", C::typeBoolean, C::attrConstant, u"ｘ座標追従");
  AddParameterDescriptor(u"relative_y", C::typeBoolean, C::attrConstant, u"ｙ座標追従");
  AddParameterDescriptor(u"relative_z", C::typeBoolean, C::attrConstant, u"ｚ座標追従");
}

S3DCameraRelativeController::~S3DCameraRelativeController() = default;

VKLObject* S3DCameraRelativeController::CreateObject() { return new S3DCameraRelativeController; }

S3DVector S3DCameraRelativeController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return m_vBase;
    case rowMoveUnit: return m_vUnit;
    default: return Controller::GetVectorParameter(index);
  }
}

void S3DCameraRelativeController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowPosition) {
    m_vBase = value;
  } else if (index == rowMoveUnit) {
    m_vUnit = value;
  }
}

bool S3DCameraRelativeController::GetBooleanParameter(uint32_t index) {
  // The range test runs before the array access, so other rows give false. Row 3, for example,
  // reads m_follow[1].
  return index >= rowRelativeX && index <= rowRelativeZ && m_follow[index - rowRelativeX];
}

void S3DCameraRelativeController::SetBooleanParameter(uint32_t index, bool value) {
  if (index >= rowRelativeX && index <= rowRelativeZ) {
    m_follow[index - rowRelativeX] = value;
  }
}

double S3DCameraRelativeController::Follow(double camera, double unit, double base) {
  // With camera 7.3, unit 2 and base 0.5, floor(3.65) is 3 and the result is 6.5. Floor also steps
  // down below zero: camera -0.5 gives -2 + 0.5 = -1.5. A unit within 1e-7 of zero is never
  // divided by.
  return std::fabs(unit) > 1e-7 ? std::floor(camera / unit) * unit + base : base + camera;
}

void S3DCameraRelativeController::OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t) {
  auto* owner = vkl_cast<S3DSceneComposer::CommonSerializer>(item);
  // The scene passed in takes precedence; the owner's scene is the fallback.
  S3DScene* scene = context != nullptr ? context : owner != nullptr ? owner->GetScene() : nullptr;
  S3DScene::Camera* camera = scene != nullptr ? scene->GetCurrentCamera() : nullptr;
  if (owner == nullptr || camera == nullptr || !(m_follow[0] || m_follow[1] || m_follow[2])) {
    return;
  }
  S3DMatrix matrix;
  S3DVector eye;
  camera->GetGlobalTransformation(&matrix, &eye);
  S3DVector place;
  // Starting from the item's own place is what keeps the unfollowed axes unchanged. The matrix is
  // reused only to receive a rotation that is not read.
  owner->GetItemTransformation(matrix, place);
  for (int axis = 0; axis < 3; ++axis) {
    if (m_follow[axis]) {
      Axis(place, axis) = Follow(Axis(eye, axis), Axis(m_vUnit, axis), Axis(m_vBase, axis));
    }
  }
  S3DMatrix parent;
  S3DVector parentPosition;
  owner->GetParentTransformation(parent, parentPosition);
  S3DMatrix inverse;
  inverse.Inverse(parent);
  S3DVector relative;
  // Subtracting the parent's position and then applying its inverse matrix turns the global point
  // into a local one. With an unrotated parent at (10, 0, 0), the place (12, 0, 3) becomes (2, 0,
  // 3).
  place.Subtract(relative, parentPosition);
  S3DVector local;
  inverse.TransformVector(local, relative);
  owner->SetLocalPosition(local);
}

}  // namespace ZorvikGL
