// ZorvikGL::S3DCyclicMatrixController: an item spinning, facing and looping
// along a path.
#include "common/zorvikgl/scene/s3d_cyclic_matrix_controller.h"

#include <numbers>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"
#include "common/zorvikgl/scene/s3d_cyclic_motion.h"
#include "common/zorvikgl/scene/s3d_instance_rotation_controller.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_bezier_curve.h"

namespace ZorvikGL {

// Keeps a spin angle in radians and a loop clock in seconds, and turns them into a position and a
// rotation for one item. OnUpdate advances them by the elapsed time, and OnUpdateFrame puts them
// back to their start values on a reset. Both of these end in ApplyTransform, which places the
// item on its path, then multiplies spin, facing turn and base rotation and hands the product to
// the item or to its instances. The parameter setters just store values, so an edit acts when a
// later update or reset reads it.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCyclicMatrixController, "ZorvikGL::S3DCyclicMatrixController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DCyclicMatrixController::CreateObject)

const char16_t* const S3DCyclicMatrixController::kDynamicNames[3] = {u"no", u"by_camera", u"along_tangent"};

namespace {

// Directions and tangents shorter than it do not count.
constexpr double kShortestFacing = 1e-5;

// The value whose name is text among count names; -1 for none.
int32_t CyclicNameIndex(const char16_t* const* names, int32_t count, const char16_t* text) {
  // A null text skips the loop and gives -1, which SetCommandParameter takes as "keep the current
  // value". The position found becomes the selector's value, so the order of a name table must
  // match its enum.
  for (int32_t value = 0; text != nullptr && value < count; ++value) {
    if (SSystem::SString(text) == names[value]) {
      return value;
    }
  }
  return -1;
}

}  // namespace

// The rows are added in the order of the header's row enum, because the accessors switch on those
// numbers; a row inserted here needs the enum shifted with it. The limits are not enforced by
// SetScalarParameter, which stores whatever it is given.
S3DCyclicMatrixController::S3DCyclicMatrixController() : Controller(u"cyclic_matrix") {
  using C = S3DSceneComposer;
  SetFlags(flagFrameUpdate);
  const auto row = [this](const char16_t* id, int32_t type, uint32_t attributes, const char16_t* name,
                          const char16_t* description = nullptr, double minimum = 0.0, double maximum = 1.0) {
    AddParameterDescriptor(id, type, attributes, name, description, minimum, maximum);
  };
  row(u"rot_axis_type", C::typeSelector, 0x101d, u"回転軸");
  row(u"dynamic_rotation", C::typeSelector, 0x100d, u"補助回転");
  row(u"rot_axis_vec", C::typeDirection, 0x1001, u"回転ベクトル");
  row(u"base_rotate", C::typeRotation, 0x1002, u"ベース回転");
  row(u"instance_rot", C::typeBoolean, 0x1001, u"インスタンス回転");
  row(u"rot_angle0", C::typeScalar, 0x1041, u"初期回転角", u"回転初期角 [deg]", -180.0, 180.0);
  row(u"rot_speed", C::typeScalar, 0x1041, u"回転速度", u"回転速度 [deg/sec]", -360.0, 360.0);
  row(u"base_position", C::typePosition, 0x2002, u"ベース座標");
  row(u"move_curve", C::typeBoolean, 0x2011, u"移動曲線指定");
  row(u"move_loop_turn", C::typeBoolean, 0x2001, u"移動反転ループ");
  row(u"move_manual", C::typeBoolean, 0x2001, u"移動位置指定");
  row(u"move_pos", C::typeScalar, 0x40, u"初期位置",
      u"位置（0.0～1.0）。反転ループの場合には 0.0～2.0 範囲。\nマニュアル移動でない場合には初期位置。", 0.0, 2.0);
  // A loop time of zero is within range: StepClock and Phase treat 1e-5 or less as no loop, which
  // holds the item at the start of its path.
  row(u"move_duration", C::typeScalar, 0x2041, u"移動ループ時間", u"移動ループ時間 [sec]", 0.0, 60.0);
  row(u"path_curve", C::typeBinary, 0x2003, u"移動曲線");
  // ApplyTransform multiplies by this matrix every time, so it has to start as the identity to
  // leave the spin unchanged until a base rotation is set.
  m_matBase.SetIdentity();
}

S3DCyclicMatrixController::~S3DCyclicMatrixController() = default;

VKLObject* S3DCyclicMatrixController::CreateObject() { return new S3DCyclicMatrixController; }

S3DMatrix S3DCyclicMatrixController::GetMatrixParameter(uint32_t index) {
  if (index == rowBaseRotation) {
    return m_matBase;
  }
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DCyclicMatrixController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowAxisVector: return m_vAxis;
    case rowBasePosition: return m_vBasePosition;
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DCyclicMatrixController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowStartAngle: return m_dStartAngle;
    case rowSpeed: return m_dSpeed;
    case rowPathPosition: return m_dPathPosition;
    case rowLoopTime: return m_dLoopTime;
    default: return 0.0;
  }
}

bool S3DCyclicMatrixController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowRotateInstances: return m_bRotateInstances;
    case rowFollowCurve: return m_bFollowCurve;
    case rowBackAndForth: return m_bBackAndForth;
    case rowManual: return m_bManual;
    default: return false;
  }
}

const char16_t* S3DCyclicMatrixController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowAxisType:
      return m_nAxisType >= 0 && m_nAxisType < 4 ? S3DInstanceRotationController::kAxisNames[m_nAxisType] : nullptr;
    case rowDynamicRotation: return m_nDynamic >= 0 && m_nDynamic < 3 ? kDynamicNames[m_nDynamic] : nullptr;
    case rowPath: return m_path.GetText().GetString();
    default: return nullptr;
  }
}

uint32_t S3DCyclicMatrixController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowPath ? m_path.GetBinary(buffer, bytes) : 0;
}

void S3DCyclicMatrixController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowBaseRotation) {
    m_matBase = value;
  }
}

void S3DCyclicMatrixController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowAxisVector) {
    m_vAxis = value;
  } else if (index == rowBasePosition) {
    m_vBasePosition = value;
  }
}

// The running angle and clock are left alone here. A new start angle waits for the next reset,
// while a new speed counts from the next update. A shorter loop time can leave the clock past its
// period, and StepClock then wraps it: clock 15 with a back-and-forth loop cut to 4 seconds has
// period 8 and continues from 7.
void S3DCyclicMatrixController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowStartAngle: m_dStartAngle = value; break;
    case rowSpeed: m_dSpeed = value; break;
    case rowPathPosition: m_dPathPosition = value; break;
    case rowLoopTime: m_dLoopTime = value; break;
    default: break;
  }
}

void S3DCyclicMatrixController::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowRotateInstances: m_bRotateInstances = value; break;
    case rowFollowCurve: m_bFollowCurve = value; break;
    case rowBackAndForth: m_bBackAndForth = value; break;
    case rowManual: m_bManual = value; break;
    default: break;
  }
}

void S3DCyclicMatrixController::SetCommandParameter(uint32_t index, const char16_t* text) {
  int32_t value = -1;
  switch (index) {
    case rowAxisType:
      // The index found is stored as the axis type and later passed to SetTurn, so this shared
      // table has to keep the order x, y, z, vector.
      value = CyclicNameIndex(S3DInstanceRotationController::kAxisNames, 4, text);
      m_nAxisType = value >= 0 ? value : m_nAxisType;
      break;
    case rowDynamicRotation:
      value = CyclicNameIndex(kDynamicNames, 3, text);
      m_nDynamic = value >= 0 ? value : m_nDynamic;
      break;
    case rowPath: m_path.DecodeFromText(text); break;
    default: break;
  }
}

uint32_t S3DCyclicMatrixController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowPath ? m_path.SetBinary(data, bytes) : 0;
}

bool S3DCyclicMatrixController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowAxisType) {
    for (const char16_t* name : S3DInstanceRotationController::kAxisNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index == rowDynamicRotation) {
    for (const char16_t* name : kDynamicNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  return false;
}

bool S3DCyclicMatrixController::IsParameterValidation(uint32_t index) {
  switch (index) {
    case rowAxisVector: return m_nAxisType == S3DCyclicMotion::axisVector;
    case rowBackAndForth:
    case rowPathPosition:
    case rowLoopTime:
    case rowPath: return m_bFollowCurve;
    default: return true;
  }
}

const char16_t* S3DCyclicMatrixController::GetCategoryName(uint32_t category) {
  return category < 3 ? S3DCyclicInstanceController::kCategoryNames[category] : nullptr;
}

void S3DCyclicMatrixController::OnUpdate(S3DScene* context, ItemSerializer* item, uint32_t elapsedMs) {
  // The division is done in double so that short frames count: 16 ms gives 0.016, where an integer
  // division would give 0 and stop all motion.
  const double dt = elapsedMs / 1000.0;
  // StepAngle works in whole turns and drops the integer part, for either sign of the speed. At 90
  // degrees per second, 500 ms adds an eighth of a turn; at -90 the same step from 0 lands on 315
  // degrees.
  m_dAngle = S3DCyclicMotion::StepAngle(m_dAngle, dt, m_dSpeed);
  // Manual mode stops the clock but not the spin. The clock then keeps the value OnUpdateFrame
  // gave it.
  if (!m_bManual) {
    m_dClock = S3DCyclicMotion::StepClock(m_dClock, dt, m_dLoopTime, m_bBackAndForth);
  }
  ApplyTransform(context, item);
}

void S3DCyclicMatrixController::OnUpdateFrame(ItemSerializer* item, double, int32_t mode) {
  if (mode == S3DSceneComposer::seekJumpReset) {
    // The start angle is stored in degrees but the running angle is in radians. A start of -90 is
    // kept as -π/2 until the next StepAngle brings it into [0, 2π); the sine and cosine taken from
    // it are the same either way.
    m_dAngle = m_dStartAngle * std::numbers::pi / 180.0;
    m_dClock = m_dLoopTime * m_dPathPosition;
    ApplyTransform(item != nullptr ? item->GetScene() : nullptr, item);
  } else if (m_bManual) {
    // Storing the position as a clock value lets Phase treat manual and timed motion alike. With a
    // loop of 10 seconds, position 1.5 gives clock 15, which a back-and-forth loop folds to phase
    // 0.5. The transform itself is applied by the next OnUpdate.
    m_dClock = m_dLoopTime * m_dPathPosition;
  }
}

void S3DCyclicMatrixController::ApplyPathPosition(S3DSceneComposer::CommonSerializer& common) {
  double t = 0.0;
  // The phase covers the whole path; LocateSegment returns the segment it falls in and sets t, the
  // parameter within that segment, which both the point and the tangent below use.
  const uint32_t k = m_path.LocateSegment(S3DCyclicMotion::Phase(m_dClock, m_dLoopTime, m_bBackAndForth), t);
  S3DFloatVector segment[4];
  m_path.GetSegment(k, segment);
  S3DFloatVector point{0.0f, 0.0f, 0.0f};
  zglBezierCurvePoint(segment, 4, t, &point);
  common.SetLocalPosition({m_vBasePosition.x + point.x, m_vBasePosition.y + point.y, m_vBasePosition.z + point.z});
  if (m_nDynamic != dynamicAlongTangent) {
    return;
  }
  S3DFloatVector tangent{0.0f, 0.0f, 0.0f};
  zglBezierCurveTangent(segment, 4, t, &tangent);
  // A tangent of almost no length, as where control points coincide, has no usable direction, so
  // the last good one is kept and the item does not snap round. Before any tangent is stored the
  // direction is +Z.
  if (tangent.Length() > kShortestFacing) {
    m_vTravel = {tangent.x, tangent.y, tangent.z};
  }
}

// Finds a direction d to face and a reference axis u, drops from each the part along the spin
// axis, and multiplies the rotation by the turn from u to d. With no dynamic rotation chosen it
// returns with the rotation unchanged.
void S3DCyclicMatrixController::ApplyDynamicRotation(S3DScene* scene, ItemSerializer* item,
                                                     S3DMatrix& rotation) const {
  S3DVector d = m_vTravel;
  if (m_nDynamic == dynamicByCamera) {
    S3DMatrix global, parent;
    S3DVector position, parentPosition;
    item->GetItemTransformation(global, position);
    item->GetParentTransformation(parent, parentPosition);
    const S3DVector eye = scene != nullptr ? scene->m_vEyePoint : S3DVector{0.0, 0.0, 0.0};
    S3DMatrix inverse;
    inverse.Inverse(parent);
    // The vector from the eye to the item is in global space, but the rotation is applied below
    // the parent, so the parent's rotation is undone first. Without this, a turned parent would
    // throw the facing off by its own turn.
    inverse.TransformVector(d, {position.x - eye.x, position.y - eye.y, position.z - eye.z});
  } else if (m_nDynamic != dynamicAlongTangent) {
    return;
  }
  // The reference is +Z unless that is the spin axis itself, in which case +X takes its place. For
  // the y axis, d = (1, 5, 0) is flattened to (1, 0, 0), so the item makes a quarter turn from Z
  // to X.
  S3DVector u{0.0, 0.0, 1.0};
  switch (m_nAxisType) {
    case S3DCyclicMotion::axisX: d.x = 0.0; break;
    case S3DCyclicMotion::axisY: d.y = 0.0; break;
    case S3DCyclicMotion::axisZ:
      d.z = 0.0;
      u = {1.0, 0.0, 0.0};
      break;
    case S3DCyclicMotion::axisVector: {
      S3DVector n = m_vAxis;
      n.Normalize();
      const double along = n.DotProduct(d);
      d = {d.x - n.x * along, d.y - n.y * along, d.z - n.z * along};
      // This is +Z with its part along n removed, written out. For n = (0, 0.6, 0.8) it gives (0,
      // -0.48, 0.36), which is perpendicular to n. For n = (0, 0, 1), the default axis, it is
      // zero.
      u = {-n.x * n.z, -n.y * n.z, 1.0 - n.z * n.z};
      break;
    }
    default: break;
  }
  // A direction along the spin axis, or a reference that vanished above, leaves nothing to turn
  // between, so the facing turn is skipped and the plain spin remains.
  if (d.Length() > kShortestFacing && u.Length() > kShortestFacing) {
    S3DMatrix turn;
    turn.SetRotationBetween(u, d);
    rotation.MultiplyMatrix(turn);
  }
}

void S3DCyclicMatrixController::RotateInstances(ItemSerializer* item, const S3DMatrix& rotation) {
  auto* instancing = vkl_cast<S3DInstancingItemInterface>(item);
  S3DItemInstancingSerializer* holder = instancing != nullptr ? instancing->GetInstancingSerializer() : nullptr;
  if (holder == nullptr) {
    return;
  }
  // The holder's lock is taken before its rotation is replaced and held until return, so code
  // using the same lock cannot meet a half-written quaternion.
  SSystem::SCriticalSection::Scope lock(holder->m_lock);
  S3DQuaternion q;
  q.FromMatrix(rotation);
  const double quaternion[4] = {q.q0, q.q1, q.q2, q.q3};
  holder->SetRotation(quaternion);
}

void S3DCyclicMatrixController::ApplyTransform(S3DScene* scene, ItemSerializer* item) {
  auto* common = vkl_cast<S3DSceneComposer::CommonSerializer>(item);
  if (common == nullptr) {
    return;
  }
  // The position comes first because ApplyPathPosition refreshes the travel direction that
  // ApplyDynamicRotation reads for the same frame. With fewer than two records the item's position
  // is not written at all, and the base position has no effect.
  if (m_path.GetCount() >= 2) {
    ApplyPathPosition(*common);
  }
  S3DMatrix rotation;
  S3DCyclicMotion::SetTurn(rotation, m_nAxisType, m_dAngle, m_vAxis);
  ApplyDynamicRotation(scene, item, rotation);
  // Rotations do not commute, so the base has to stay the last factor, after the spin and the
  // facing turn.
  rotation.MultiplyMatrix(m_matBase);
  // When the instances take the rotation, the item's own rotation row is left as it was; writing
  // both would turn the instances twice. The position set above still goes to the item.
  if (m_bRotateInstances) {
    RotateInstances(item, rotation);
    return;
  }
  common->SetMatrixParameter(S3DSceneComposer::CommonSerializer::rowRotation, rotation);
}

}  // namespace ZorvikGL
