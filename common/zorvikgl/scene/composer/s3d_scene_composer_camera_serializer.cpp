// ZorvikGL::S3DSceneComposer::CameraSerializer: the camera rows.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"

#include <cmath>

namespace ZorvikGL {

// Maps the camera's parameter rows onto the state of the scene camera it is joined with. The
// descriptor table chains eight camera rows after the common item rows, and the get and set
// methods switch on the row index, so reading a row gives back what was set through the camera's
// own members. Rows that a switch does not name go to ItemCommonSerializer for vectors and
// booleans, while scalars forward just the transparency. The ear angle is the one row converted on
// the way: degrees outside, a cosine inside.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::CameraSerializer, "ZorvikGL::S3DSceneComposer::CameraSerializer",
                               &S3DScene::Camera::m_RuntimeClass, &S3DSceneComposer::CameraSerializer::CreateObject)

namespace {

using Descriptor = S3DSceneComposer::PARAMETER_DESCRIPTOR;

// The order here fixes the row numbers: the entry at position n is row 19 + n, so "camera_hfov" at
// position 2 is rowViewAngle, 21. Moving an entry means changing the enum in the header as well.
const Descriptor kCameraRows[] = {
    {u"camera_target", S3DSceneComposer::typePosition, 0x2, u"注視点", nullptr, 0.0, 0.0},
    {u"camera_top", S3DSceneComposer::typeDirection, 0, u"上基底", nullptr, 0.0, 0.0},
    {u"camera_hfov", S3DSceneComposer::typeScalar, 0x40, u"水平視野角", u"カメラ水平視野角[deg]", 0.0, 170.0},
    {u"force_camera_fov", S3DSceneComposer::typeBoolean, 0x1, u"視野角使用", nullptr, 0.0, 0.0},
    {u"camera_left_ear", S3DSceneComposer::typeDirection, 0x1001, u"左耳向き", nullptr, 0.0, 0.0},
    {u"camera_right_ear", S3DSceneComposer::typeDirection, 0x1001, u"右耳向き", nullptr, 0.0, 0.0},
    {u"camera_ear_angle", S3DSceneComposer::typeScalar, 0x1041, u"可聴角", u"可聴範囲角[deg]", 0.0, 180.0},
    {u"camera_back_volume", S3DSceneComposer::typeScalar, 0x1041, u"背後音量", u"範囲外音量", 0.0, 1.0},
};
// Catches a row added to the table without raising kCameraRowCount, but not two rows that trade
// places.
static_assert(sizeof(kCameraRows) / sizeof(kCameraRows[0]) == S3DSceneComposer::CameraSerializer::kCameraRowCount -
                                                                  S3DSceneComposer::ItemCommonSerializer::kItemRowCount);

constexpr double kDegree = M_PI / 180.0;

}  // namespace

// The count covers just the rows of this table; the item rows come through the parent pointer and
// keep the lower indices.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::CameraSerializer::kCameraTable = {
    &ItemCommonSerializer::kItemTable, kCameraRowCount - kItemRowCount, kCameraRows};

S3DSceneComposer::CameraSerializer::CameraSerializer() : CameraSerializer(u"camera", &kCameraTable) {}

S3DSceneComposer::CameraSerializer::CameraSerializer(const char16_t* tag, const PARAMETER_DESCRIPTOR_TABLE* table)
    : S3DSceneComposerItemJoin(tag, table) {}

S3DSceneComposer::CameraSerializer::~CameraSerializer() = default;

VKLObject* S3DSceneComposer::CameraSerializer::CreateObject() {
  // The object is both a scene item and a serializer, so the cast names the item side as the path
  // to VKLObject.
  return static_cast<S3DScene::Item*>(new CameraSerializer);
}

S3DVector S3DSceneComposer::CameraSerializer::GetVectorParameter(uint32_t index) {
  switch (index) {
    // The common "position" row is taken over here and means the eye, not the item's transform
    // position.
    case rowPosition: return *GetEyePosition();
    case rowTarget: return *GetTargetPoint();
    case rowTop: return *GetUpVector();
    case rowLeftEar: return m_vLeftEar;
    case rowRightEar: return m_vRightEar;
    default: return ItemCommonSerializer::GetVectorParameter(index);
  }
}

double S3DSceneComposer::CameraSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowTransparency: return ItemCommonSerializer::GetScalarParameter(index);
    case rowViewAngle: return m_dViewAngle;
    // Inverse of the setter: a stored threshold of 0.5 reads back as 60 degrees, within rounding.
    case rowEarAngle: return std::acos(m_dEarThreshold) / kDegree;
    case rowBackVolume: return m_dBackVolume;
    default: return 0.0;
  }
}

bool S3DSceneComposer::CameraSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowForceViewAngle) {
    return (m_flagsView & viewOwnAngle) != 0;
  }
  return ItemCommonSerializer::GetBooleanParameter(index);
}

void S3DSceneComposer::CameraSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowPosition:
      SetEyePosition(value);
      return;
    case rowTarget:
      SetTargetPoint(value);
      return;
    case rowTop:
      SetUpVector(value);
      return;
    case rowLeftEar:
      m_vLeftEar = value;
      return;
    case rowRightEar:
      m_vRightEar = value;
      return;
    default:
      ItemCommonSerializer::SetVectorParameter(index, value);
      return;
  }
}

void S3DSceneComposer::CameraSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowTransparency:
      ItemCommonSerializer::SetScalarParameter(index, value);
      return;
    case rowViewAngle:
      m_dViewAngle = value;
      return;
    case rowEarAngle:
      // Kept as a cosine, which falls as the angle grows: 0 degrees gives 1, 90 gives about 0 and
      // 180 gives -1.
      m_dEarThreshold = std::cos(value * kDegree);
      return;
    case rowBackVolume:
      m_dBackVolume = value;
      return;
    default:
      return;
  }
}

void S3DSceneComposer::CameraSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowForceViewAngle) {
    // Changes the one bit and leaves the other view flags as they were.
    m_flagsView = value ? (m_flagsView | viewOwnAngle) : (m_flagsView & ~viewOwnAngle);
    return;
  }
  ItemCommonSerializer::SetBooleanParameter(index, value);
}

bool S3DSceneComposer::CameraSerializer::IsParameterValidation(uint32_t index) {
  // Picks the rows a camera uses: two of the common ones by name, then everything from the render
  // priority up, which takes in the camera rows. A new common row below the render priority stays
  // out unless it is named here.
  return index == rowPosition || index == rowGlobalSpace || index >= rowRenderPriority;
}

const char16_t* S3DSceneComposer::CameraSerializer::GetCategoryName(uint32_t category) {
  return category == 0 ? u"カメラ設定" : category == 1 ? u"音声カメラ設定" : nullptr;
}

}  // namespace ZorvikGL
