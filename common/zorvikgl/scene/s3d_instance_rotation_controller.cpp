// ZorvikGL::S3DInstanceRotationController: the spinning group rotation.
#include "common/zorvikgl/scene/s3d_instance_rotation_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

// Integrates a time-varying speed into an angle and passes the resulting rotation to the holder of
// an instancing item. The parameter setters only store values; OnUpdate advances the clock and the
// angle, and OnUpdateFrame clears both on a reset. Both then go through ApplyRotation, which has
// GetCurrentRotation build the matrix from the stored state, converts it to a quaternion and sets
// it under the holder's lock. A changed parameter thus reaches the item at the next update or
// reset.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DInstanceRotationController, "ZorvikGL::S3DInstanceRotationController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DInstanceRotationController::CreateObject)

const char16_t* const S3DInstanceRotationController::kAxisNames[4] = {u"axis_x", u"axis_y", u"axis_z", u"vector"};

S3DInstanceRotationController::S3DInstanceRotationController() : Controller(u"instance_rotator") {
  using C = S3DSceneComposer;
  SetFlags(flagFrameUpdate);
  // The rows must be added in the order of the row enum, because the accessors use those fixed
  // numbers and the returned indices are dropped.
  AddParameterDescriptor(u"rotation", C::typeRotation, C::attrConstant, u"基本回転", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"rot_axis_type", C::typeSelector,
                         C::attrConstant | C::attrStringEnumeration | C::attrUIOnlyEnumeration |
                             C::attrDynamicValidation,
                         u"回転軸", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"rot_axis_vec", C::typeDirection, 0x1001, u"回転軸ベクトル", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"rot_angle", C::typeScalar, C::attrUIScalarSlider, u"回転角", nullptr, -180.0, 180.0);
  AddParameterDescriptor(u"rot_speed", C::typeScalar, C::attrUIScalarSlider, u"回転速度", nullptr, -360.0, 360.0);
  AddParameterDescriptor(u"rot_speed_amp", C::typeScalar, C::attrUIScalarSlider, u"回転速度振幅", nullptr, -360.0,
                         360.0);
  AddParameterDescriptor(u"rot_speed_cycle", C::typeScalar, C::attrUIScalarSlider, u"回転速度周期", nullptr, 1.0,
                         10.0);
  // Until a base rotation is set, the turn about the axis acts alone.
  m_matBase.SetIdentity();
}

S3DInstanceRotationController::~S3DInstanceRotationController() = default;

VKLObject* S3DInstanceRotationController::CreateObject() { return new S3DInstanceRotationController; }

S3DMatrix S3DInstanceRotationController::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_matBase;
  }
  S3DMatrix identity;
  return identity.SetIdentity();
}

S3DVector S3DInstanceRotationController::GetVectorParameter(uint32_t index) {
  return index == rowAxisVector ? m_vAxis : S3DVector{0.0, 0.0, 0.0};
}

double S3DInstanceRotationController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowAngle: return m_dAngle;
    case rowSpeed: return m_dSpeed;
    case rowSpeedAmplitude: return m_dSpeedAmplitude;
    case rowSpeedCycle: return m_dSpeedCycle;
    default: return 0.0;
  }
}

const char16_t* S3DInstanceRotationController::GetCommandParameter(uint32_t index) {
  // Gives null for every row but the axis type; the text is a static literal the caller must not
  // free.
  return index == rowAxisType && m_nAxisType < 4 ? kAxisNames[m_nAxisType] : nullptr;
}

void S3DInstanceRotationController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_matBase = value;
  }
}

void S3DInstanceRotationController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowAxisVector) {
    m_vAxis = value;
  }
}

void S3DInstanceRotationController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowAngle: m_dAngle = value; return;
    case rowSpeed: m_dSpeed = value; return;
    case rowSpeedAmplitude: m_dSpeedAmplitude = value; return;
    case rowSpeedCycle: m_dSpeedCycle = value; return;
    default: return;
  }
}

void S3DInstanceRotationController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowAxisType || text == nullptr) {
    return;
  }
  // The position in kAxisNames is the axis type itself, so the table and the axis enum must keep
  // the same order. An unknown name falls out of the loop and changes nothing.
  for (uint32_t type = 0; type < 4; ++type) {
    if (SSystem::SString::Compare(kAxisNames[type], text) == 0) {
      m_nAxisType = type;
      return;
    }
  }
}

bool S3DInstanceRotationController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowAxisType) {
    return false;
  }
  for (const char16_t* name : kAxisNames) {
    // Names are appended in axis type order, and entries already in the array stay.
    names.Add(new SSystem::SString(name));
  }
  return true;
}

bool S3DInstanceRotationController::IsParameterValidation(uint32_t index) {
  // The axis vector row counts as valid only while the axis type is "vector", since the other
  // types ignore it.
  return index != rowAxisVector || m_nAxisType == axisVector;
}

void S3DInstanceRotationController::OnUpdate(S3DScene*, S3DSceneComposer::ItemSerializer* item, uint32_t elapsedMs) {
  const double dt = elapsedMs / 1000.0;
  // The old time is kept because the speed is sampled at the start of the step, before the clock
  // moves on.
  const double t = m_dElapsed;
  m_dElapsed = t + dt;
  // The floor keeps a cycle of zero or below from dividing by zero or running the sine backwards.
  const double period = std::max(m_dSpeedCycle, 1e-5);
  // Speeds are in degrees per second. With speed 90, amplitude 30, cycle 4 and t = 1, the sine is
  // 1 and w is 120, so a step of 500 ms adds 60 degrees.
  const double w = m_dSpeed + m_dSpeedAmplitude * std::sin(2.0 * std::numbers::pi * t / period);
  m_dAccumulated += w * dt;
  ApplyRotation(item);
}

void S3DInstanceRotationController::OnUpdateFrame(S3DSceneComposer::ItemSerializer* item, double, int32_t mode) {
  if (mode != 3) {
    return;
  }
  // Only the accumulated part and the clock restart; the fixed angle stays and is applied at once,
  // so the item shows its starting pose without waiting for an update.
  m_dAccumulated = 0.0;
  m_dElapsed = 0.0;
  ApplyRotation(item);
}

S3DMatrix S3DInstanceRotationController::GetCurrentRotation() const {
  // Both angles are in degrees and simply add: 60 accumulated and 30 fixed give 90, so theta is
  // π/2.
  const double theta = (m_dAccumulated + m_dAngle) * std::numbers::pi / 180.0;
  const double s = std::sin(theta);
  const double c = std::cos(theta);
  const S3DMatrix turnZ{c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0};
  S3DMatrix a;
  switch (m_nAxisType) {
    case axisX: a = {1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c}; break;
    case axisY: a = {c, 0.0, s, 0.0, 1.0, 0.0, -s, 0.0, c}; break;
    case axisZ: a = turnZ; break;
    case axisVector: {
      S3DMatrix b;
      // Conjugating the Z turn moves its axis: b carries space into a frame, the turn happens
      // about Z there, and the inverse carries the result back. The turn is then about the line
      // that b maps onto Z.
      b.SetIdentity().RotateToDirection(m_vAxis);
      S3DMatrix inverse;
      inverse.Inverse(b);
      inverse.Multiply(a, turnZ).MultiplyMatrix(b);
      break;
    }
    default: a.SetIdentity(); break;
  }
  // The base stands on the right, so for column vectors it acts first and does not tilt the axis
  // of the turn.
  return a.MultiplyMatrix(m_matBase);
}

void S3DInstanceRotationController::ApplyRotation(S3DSceneComposer::ItemSerializer* item) {
  auto* instancing = vkl_cast<S3DInstancingItemInterface>(item);
  S3DItemInstancingSerializer* serializer = instancing != nullptr ? instancing->GetInstancingSerializer() : nullptr;
  // An item that is not an instancing item, or has no holder, is left alone, though the angle and
  // time have already advanced.
  if (serializer == nullptr) {
    return;
  }
  S3DQuaternion q;
  q.FromMatrix(GetCurrentRotation());
  const double quaternion[4] = {q.q0, q.q1, q.q2, q.q3};
  // The quaternion is worked out before the lock is taken, so the lock is held only while the
  // rotation is handed over.
  SSystem::SCriticalSection::Scope lock(serializer->m_lock);
  serializer->SetRotation(quaternion);
}

}  // namespace ZorvikGL
