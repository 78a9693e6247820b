// ZorvikGL::S3DCyclicInstanceController: one instance turning and looping
// along a path.
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/zorvikgl/scene/s3d_cyclic_motion.h"
#include "common/zorvikgl/scene/s3d_instance_rotation_controller.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Drives one instance for a scene composer: a fixed rotation and zoom, a continuous turn about an
// axis, and a translation that is either a set position or a point on a path. The parameter
// setters store plain values, and OnUpdate combines them with the running angle and clock to
// rebuild the instance matrix. OnUpdateFrame puts the angle and clock back to their start values
// on a reset seek. GetInstanceEntries then hands out the matrix and colour effect held in this
// object.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCyclicInstanceController, "ZorvikGL::S3DCyclicInstanceController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DCyclicInstanceController::CreateObject)

const char16_t* const S3DCyclicInstanceController::kCategoryNames[3] = {u"基本情報", u"回転", u"移動"};

namespace {

// Channels stay in the 0 to 255 scale and the top byte is dropped: 0x80204060 gives (32, 64, 96).
S3DVector CyclicColourChannels(uint32_t colour) {
  return {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
          static_cast<double>(colour & 0xFF)};
}

S3DFloatVector CyclicFloats(const S3DVector& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

}  // namespace

S3DCyclicInstanceController::S3DCyclicInstanceController() : Controller(u"cyclic_instance") {
  using C = S3DSceneComposer;
  SetFlags(flagFrameUpdate);
  const auto row = [this](const char16_t* id, int32_t type, uint32_t attributes, const char16_t* name,
                          const char16_t* description = nullptr, double minimum = 0.0, double maximum = 1.0) {
    AddParameterDescriptor(id, type, attributes, name, description, minimum, maximum);
  };
  // A descriptor carries no index of its own, so the order of these calls has to agree with the
  // row constants that the accessors below switch on.
  row(u"position", C::typePosition, 0x2, u"位置");
  row(u"rotation", C::typeRotation, 0, u"回転");
  row(u"zoom", C::typeZoom, 0, u"拡大");
  row(u"transparency", C::typeScalar, 0x40, u"透明度");
  row(u"color_mul", C::typeColor, 0, u"乗算色");
  row(u"color_add", C::typeColor, 0, u"加算色");
  row(u"rot_axis_type", C::typeSelector, 0x101d, u"回転軸");
  row(u"rot_axis_vec", C::typeDirection, 0x1001, u"回転ベクトル");
  row(u"rot_angle0", C::typeScalar, 0x1041, u"初期回転角", u"回転初期角 [deg]", -180.0, 180.0);
  row(u"rot_speed", C::typeScalar, 0x1041, u"回転速度", u"回転速度 [deg/sec]", -360.0, 360.0);
  row(u"move_loop_turn", C::typeBoolean, 0x2001, u"移動反転ループ");
  row(u"move_init", C::typeScalar, 0x2041, u"初期位置", nullptr, 0.0, 2.0);
  row(u"move_duration", C::typeScalar, 0x2041, u"移動ループ時間", u"移動ループ時間 [sec]", 0.0, 60.0);
  row(u"path_curve", C::typeBinary, 0x2001, u"移動曲線");
  m_rotation.SetIdentity();
  S3DFloatMatrix identity;
  // Gives the instance matrix a defined value before the first OnUpdate, since GetInstanceEntries
  // can expose it at once.
  m_matInstance.SetTransform(identity.SetIdentity(), m_position);
}

S3DCyclicInstanceController::~S3DCyclicInstanceController() = default;

VKLObject* S3DCyclicInstanceController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DCyclicInstanceController);
}

// Only the 3x3 part is copied over the identity, so the result never carries a translation. Any
// other index yields a plain identity.
S3DMatrix S3DCyclicInstanceController::GetMatrixParameter(uint32_t index) {
  S3DMatrix out;
  out.SetIdentity();
  if (index == rowRotation) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        out.At(r, c) = m_rotation.At(r, c);
      }
    }
  }
  return out;
}

S3DVector S3DCyclicInstanceController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return {m_position.x, m_position.y, m_position.z};
    case rowZoom: return {m_zoom.x, m_zoom.y, m_zoom.z};
    case rowColorMul: return CyclicColourChannels(m_colour.rgbMul);
    case rowColorAdd: return CyclicColourChannels(m_colour.rgbAdd);
    case rowAxisVector: return {m_axis.x, m_axis.y, m_axis.z};
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DCyclicInstanceController::GetScalarParameter(uint32_t index) {
  switch (index) {
    // The top byte of rgbMul holds opacity, the inverse of the parameter: 0xFF reads as 0.0 and
    // 0x00 as 1.0.
    case rowTransparency: return 1.0 - static_cast<double>(m_colour.rgbMul >> 24) / 255.0;
    case rowStartAngle: return m_dStartAngle;
    case rowSpeed: return m_dSpeed;
    case rowStartClock: return m_dStartClock;
    case rowLoopTime: return m_dLoopTime;
    default: return 0.0;
  }
}

bool S3DCyclicInstanceController::GetBooleanParameter(uint32_t index) {
  return index == rowBackAndForth && m_bBackAndForth;
}

const char16_t* S3DCyclicInstanceController::GetCommandParameter(uint32_t index) {
  if (index == rowAxisType) {
    // The range check keeps an axis type outside 0 to 3 from indexing past the four names used
    // here.
    return m_nAxisType >= 0 && m_nAxisType < 4 ? S3DInstanceRotationController::kAxisNames[m_nAxisType] : nullptr;
  }
  return index == rowPath ? m_path.GetText().GetString() : nullptr;
}

uint32_t S3DCyclicInstanceController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowPath ? m_path.GetBinary(buffer, bytes) : 0;
}

void S3DCyclicInstanceController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    S3DFloatMatrix::Copy(value, m_rotation);
  }
}

void S3DCyclicInstanceController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  uint32_t packed = 0;
  switch (index) {
    case rowPosition: m_position = CyclicFloats(value); break;
    case rowZoom: m_zoom = CyclicFloats(value); break;
    case rowAxisVector: m_axis = CyclicFloats(value); break;
    case rowColorMul:
      ZGLColor::FromVector(packed, value);
      // Opacity shares this word with the colour, so the top byte must survive a colour change.
      m_colour.rgbMul = (m_colour.rgbMul & 0xFF000000u) | (packed & 0x00FFFFFFu);
      break;
    case rowColorAdd: m_colour.rgbAdd = ZGLColor::FromVector(packed, value) & 0x00FFFFFFu; break;
    default: break;
  }
}

void S3DCyclicInstanceController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowTransparency: {
      // NaN is taken as fully opaque.
      const double opacity = std::isnan(value) ? 255.0 : std::clamp(std::nearbyint((1.0 - value) * 255.0), 0.0, 255.0);
      // Replaces the opacity byte and keeps the colour. A transparency of 0.25 gives 191.25,
      // rounded to 191, and reads back as about 0.251. Values outside 0 to 1 saturate at the
      // clamp.
      m_colour.rgbMul = (m_colour.rgbMul & 0x00FFFFFFu) | (static_cast<uint32_t>(opacity) << 24);
      break;
    }
    // The running angle is left alone here; a new start angle shows only after a reset seek. The
    // same holds for the start clock.
    case rowStartAngle: m_dStartAngle = value; break;
    case rowSpeed: m_dSpeed = value; break;
    case rowStartClock: m_dStartClock = value; break;
    case rowLoopTime: m_dLoopTime = value; break;
    default: break;
  }
}

void S3DCyclicInstanceController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowBackAndForth) {
    m_bBackAndForth = value;
  }
}

void S3DCyclicInstanceController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowPath) {
    m_path.DecodeFromText(text);
    return;
  }
  if (index != rowAxisType || text == nullptr) {
    return;
  }
  // The stored type is the position of the matching name. A text that matches none leaves the
  // current type as it was.
  for (int32_t value = 0; value < 4; ++value) {
    if (SSystem::SString(text) == S3DInstanceRotationController::kAxisNames[value]) {
      m_nAxisType = value;
      return;
    }
  }
}

uint32_t S3DCyclicInstanceController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowPath ? m_path.SetBinary(data, bytes) : 0;
}

bool S3DCyclicInstanceController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowAxisType) {
    return false;
  }
  // Names are appended in table order, so a list that was empty on entry has each name at the
  // index SetCommandParameter stores for it.
  for (const char16_t* name : S3DInstanceRotationController::kAxisNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

bool S3DCyclicInstanceController::IsParameterValidation(uint32_t index) {
  // The axis vector row counts as valid only while the axis type selects a free vector; every
  // other row is always valid.
  return index != rowAxisVector || m_nAxisType == axisVector;
}

const char16_t* S3DCyclicInstanceController::GetCategoryName(uint32_t category) {
  return category < 3 ? kCategoryNames[category] : nullptr;
}

void S3DCyclicInstanceController::OnUpdate(S3DScene*, ItemSerializer*, uint32_t elapsedMs) {
  const double dt = elapsedMs / 1000.0;
  // The angle is kept in radians, as the reset in OnUpdateFrame shows, while the speed is passed
  // as stored, described to the user in degrees per second.
  m_dAngle = S3DCyclicMotion::StepAngle(m_dAngle, dt, m_dSpeed);
  m_dClock = S3DCyclicMotion::StepClock(m_dClock, dt, m_dLoopTime, m_bBackAndForth);

  // Works on a copy: multiplying the zoom into m_rotation itself would compound it on every
  // update.
  S3DFloatMatrix fixed = m_rotation;
  const S3DFloatMatrix zoom = {m_zoom.x, 0, 0, 0, 0, m_zoom.y, 0, 0, 0, 0, m_zoom.z, 0};
  fixed.MultiplyMatrix(zoom);
  S3DFloatMatrix turned;
  S3DCyclicMotion::SetTurn(turned, m_nAxisType, m_dAngle, m_axis);
  // Matrix products do not commute, so swapping the turn with the combined rotation and zoom would
  // change the result, visibly so with an uneven zoom.
  turned.MultiplyMatrix(fixed);

  S3DFloatVector translation = m_position;
  // A path needs two points to give a direction of travel. With fewer, the set position applies;
  // otherwise the path point replaces that position and is not added to it.
  if (m_path.GetCount() >= 2) {
    // Phase gets the same loop time and turn-back flag as StepClock above, so both read the clock
    // alike.
    translation = m_path.PointAt(S3DCyclicMotion::Phase(m_dClock, m_dLoopTime, m_bBackAndForth));
  }
  m_matInstance.SetTransform(turned, translation);
}

void S3DCyclicInstanceController::OnUpdateFrame(ItemSerializer*, double, int32_t mode) {
  // Other modes leave the motion running on. The start angle is converted from degrees, so 90
  // becomes about 1.571, while the clock is taken as is. The matrix keeps its old value until the
  // next OnUpdate.
  if (mode == S3DSceneComposer::seekJumpReset) {
    m_dAngle = m_dStartAngle * std::numbers::pi / 180.0;
    m_dClock = m_dStartClock;
  }
}

// Either output may be null if the caller does not want it. The pointers refer to members, so they
// last only as long as this controller, and the matrix behind them changes with each OnUpdate.
uint32_t S3DCyclicInstanceController::GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) {
  if (matrices != nullptr) {
    *matrices = &m_matInstance;
  }
  if (colours != nullptr) {
    *colours = &m_colour;
  }
  return 1;
}

}  // namespace ZorvikGL
