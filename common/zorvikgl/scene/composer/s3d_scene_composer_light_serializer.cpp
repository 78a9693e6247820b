// ZorvikGL::S3DSceneComposer::LightSerializer: the light rows, their use
// by light type, and the shadow-map images handed to a resource target.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// Maps the parameter rows of a light onto the entry the scene draws with and onto its shadow-map
// settings. Each setter takes a row index, stores the value, and rebuilds the entry fields derived
// from it through WriteKind, WriteEntryColor or WriteSpotCone. Getters read the stored light type,
// colour and cone angles rather than the derived forms, so what was set can be read back.
// OnPrepareResources later uses the shadow bit that WriteKind put in the entry, together with the
// size and cascade count, to create the shadow images.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSceneComposer::LightSerializer, "ZorvikGL::S3DSceneComposer::LightSerializer",
                               &S3DScene::Light::m_RuntimeClass, &S3DSceneComposer::LightSerializer::CreateObject)

namespace {

using Descriptor = S3DSceneComposer::PARAMETER_DESCRIPTOR;
constexpr int32_t kScalar = S3DSceneComposer::typeScalar;
constexpr int32_t kInteger = S3DSceneComposer::typeInteger;
constexpr int32_t kBoolean = S3DSceneComposer::typeBoolean;
constexpr uint32_t kShadowRow = 0x2001;

// The position in this array fixes the parameter index: light_type follows the item rows as 19, so
// shadowmap_pixel_density, ten places on, is 29 and shadowmap_cascade_distance is 43.
// ShadowSetting and TypesUsingRow rely on these positions with literal numbers, so a row inserted
// or moved here means changing both.
const Descriptor kLightRows[] = {
    {u"light_type", S3DSceneComposer::typeSelector, 0x101D, u"光源タイプ", nullptr, 0.0, 0.0},
    {u"light_color", S3DSceneComposer::typeColor, 0x1000, u"光源色", nullptr, 0.0, 0.0},
    {u"light_brightness", kScalar, 0x1040, u"光源輝度", nullptr, 0.0, 1.0},
    {u"light_direction", S3DSceneComposer::typeDirection, 0x1000, u"光源向き", nullptr, 0.0, 0.0},
    {u"light_attenuation", kScalar, 0x1001, u"距離減衰次元", nullptr, 0.0, 0.0},
    {u"light_angle", kScalar, 0x1040, u"スポット範囲角", u"スポットライトの範囲角[deg]", 0.0, 180.0},
    {u"light_gradation", kScalar, 0x1000, u"スポットぼかし角", u"スポットライトのぼかし幅[deg]", 0.0, 180.0},
    {u"light_shadowmap", kBoolean, kShadowRow, u"シャドウマッピング有効", nullptr, 0.0, 0.0},
    {u"shadowmap_width", kInteger, kShadowRow, u"フレーム幅", nullptr, 0.0, 0.0},
    {u"shadowmap_height", kInteger, kShadowRow, u"フレーム高", nullptr, 0.0, 0.0},
    {u"shadowmap_pixel_density", kScalar, kShadowRow, u"ピクセル密度",
     u"投影空間距離／ピクセル（シャドウマップ１ピクセルのサイズ）", 0.0, 0.0},
    {u"shadowmap_distance", kScalar, kShadowRow, u"投影距離", nullptr, 0.0, 0.0},
    {u"shadowmap_adj_by_camera", kBoolean, kShadowRow, u"適応投影有効", u"カメラ注視点距離に応じて投影距離を変化させる",
     0.0, 0.0},
    {u"shadowmap_camera_std_distance", kScalar, kShadowRow, u"適応投影基準距離",
     u"適応投影時の基準となるカメラ注視点距離（この距離の場合、投影距離、最小ｚ、最大ｚが1.0倍となる）", 0.0, 0.0},
    {u"shadowmap_pers_near", kScalar, kShadowRow, u"投影最小ｚ", nullptr, 0.0, 0.0},
    {u"shadowmap_pers_far", kScalar, kShadowRow, u"投影最大ｚ", nullptr, 0.0, 0.0},
    {u"shadowmap_error_precision", kScalar, kShadowRow, u"誤差精度", nullptr, 0.0, 0.0},
    {u"shadowmap_error_sub_precision", kScalar, kShadowRow, u"誤差精度２", nullptr, 0.0, 0.0},
    {u"shadowmap_filter_gauss", kScalar, kShadowRow, u"ガウス", u"深度を処理するガウス係数", 0.0, 0.0},
    {u"shadowmap_cascade_count", kInteger, kShadowRow, u"カスケード最大数",
     u"追加的に行うシャドウマッピングの数（実際に使用されるシャドウマッピングの数はこの数＋１となる）", 0.0, 0.0},
    {u"shadowmap_cascade_ratio", kScalar, kShadowRow, u"カスケード比",
     u"カスケードシャドウマッピングの2段目以降のピクセル密度に対する比率", 0.0, 0.0},
    {u"shadowmap_cascade_length", kScalar, kShadowRow, u"カスケード距離比",
     u"カスケードシャドウマッピングの2段目以降の注視点距離の1段目との比", 0.0, 0.0},
    {u"shadowmap_cascade_length_offset", kScalar, kShadowRow, u"カスケード距離オフセット",
     u"カスケードシャドウマッピングの2段目以降の注視点距離オフセット（カメラ注視点までとの距離によらない）", 0.0, 0.0},
    {u"shadowmap_cascade_depth", kScalar, kShadowRow, u"カスケード投影深度比",
     u"カスケードシャドウマッピングの2段目以降の投影深度の比率", 0.0, 0.0},
    {u"shadowmap_cascade_distance", kScalar, kShadowRow, u"カスケード投影距離オフセット",
     u"カスケードシャドウマッピングの2段目以降の投影距離のオフセット", 0.0, 0.0},
};
// Catches a row added or dropped without changing kLightRowCount, but not two rows swapped, since
// only the count is compared.
static_assert(sizeof(kLightRows) / sizeof(kLightRows[0]) ==
              S3DSceneComposer::LightSerializer::kLightRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount);

// The entry kinds of the six light types.
constexpr uint32_t kLightKinds[S3DSceneComposer::LightSerializer::kLightTypeCount] = {
    lightTypeAmbient, lightTypeAmbientMul, lightTypeVector, lightTypePoint, lightTypeSpot, lightTypeFog};

// The light types (bit t for type t) under which a row is in use.
constexpr uint32_t kAnyType = 0x3F;
constexpr uint32_t kNoType = 0;
uint32_t TypesUsingRow(uint32_t index) {
  using L = S3DSceneComposer::LightSerializer;
  // These indexes lie in the rows inherited from the item table. Their mask is empty, so
  // IsParameterValidation is false for them whatever the light type.
  if ((index >= 1 && index <= 5) || (index >= 7 && index <= 11) || index == 17) {
    return kNoType;
  }
  // Each mask is a sum of type bits. For brightness, 0x3D is 111101 in binary: bits 0, 2, 3, 4 and
  // 5 are set and bit 1, ambient_mul, is clear.
  switch (index) {
    case L::rowBrightness: return 0x3D;       // every type but "ambient_mul"
    case L::rowDirection: return 0x34;        // vector, spot, fog
    case L::rowAttenuation: return 0x18;      // point, spot
    case L::rowAngle:
    case L::rowGradation: return 0x10;        // spot
    default: break;
  }
  // Rows 26 to 28 are the switch and the frame size; 33 to 38 run from the nearest depth to the
  // cascade count.
  if ((index >= L::rowShadowMap && index <= L::rowShadowHeight) || (index >= 33 && index <= L::rowCascadeCount)) {
    return 0x1C;  // vector, point, spot
  }
  // Rows 29 to 32 and 39 to 43 concern pixel density, projection distance and the shape of further
  // cascades. This range starts just after the cascade count, which the test above has already
  // taken.
  if ((index >= L::rowPixelDensity && index <= L::rowCameraStdDistance) ||
      (index > L::rowCascadeCount && index <= L::rowCascadeDistance)) {
    return 0x04;  // vector
  }
  // Reached by the remaining item rows and by light_type and light_color. The type row has to stay
  // usable under every type, or a light could not be switched to another one.
  return kAnyType;
}

double Cosine(double degrees) { return std::cos(degrees * M_PI / 180.0); }

}  // namespace

// The order must match kLightKinds and the type bits of TypesUsingRow, because m_nLightType
// indexes both arrays and selects the bit. SetCommandParameter compares against these same texts,
// so renaming one stops the old name from being recognised.
const char16_t* const S3DSceneComposer::LightSerializer::kLightTypeNames[kLightTypeCount] = {
    u"ambient", u"ambient_mul", u"vector", u"point", u"spot", u"fog"};

// The first member chains to the item table, so the count given here covers the light rows alone:
// 44 minus 19 is 25.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DSceneComposer::LightSerializer::kLightTable = {
    &ItemCommonSerializer::kItemTable, kLightRowCount - kItemRowCount, kLightRows};

// The base keeps both pointers without owning them, which is fine for a literal and a static
// table.
S3DSceneComposer::LightSerializer::LightSerializer() : S3DSceneComposerItemJoin(u"light", &kLightTable) {
  flagsMode |= S3DSceneShadowMapSettings::modeSet;
}

S3DSceneComposer::LightSerializer::~LightSerializer() = default;

// Converting through S3DScene::Item selects which base the VKLObject pointer is reached by.
VKLObject* S3DSceneComposer::LightSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new LightSerializer);
}

// Rebuilds the whole word from the type and the shadow switch, so it has to run after either
// changes. m_nLightType must be within 0 to 5, which the setters ensure by ignoring other values.
void S3DSceneComposer::LightSerializer::WriteKind() {
  m_entry.typeLight = kLightKinds[m_nLightType] | (m_flagShadowMapping ? lightShadowMapping : 0);
}

// For ambient lights the brightness is folded into the entry's colour; other types pass the colour
// through and leave the brightness in its own field. m_rgbLightColor itself is never scaled, so
// repeated calls do not darken it further.
void S3DSceneComposer::LightSerializer::WriteEntryColor() {
  if (m_nLightType != 0) {
    m_entry.rgbColor = m_rgbLightColor;
    return;
  }
  // Not-a-number counts as 0.
  const double brightness = m_entry.fpBrightness;
  // The scale is fixed point with 256 as one, so full brightness returns each channel exactly. At
  // 0.5 the scale is 128 and a channel of 255 becomes 255 * 128 >> 8 = 127. Both comparisons are
  // false for not-a-number, which is why it ends at 0 and never reaches the integer cast.
  const uint32_t scale = brightness >= 1.0 ? 256u : brightness > 0.0 ? static_cast<uint32_t>(brightness * 256.0) : 0u;
  uint32_t color = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    color |= ((((m_rgbLightColor >> shift) & 0xFF) * scale) >> 8) << shift;
  }
  m_entry.rgbColor = color;
}

// The entry holds cosines while the angles are kept in degrees. The gradation is the cosine at the
// inner edge of the blur minus the cosine at the cone's edge: angle 60 and blur 15 give cos 45 -
// cos 60, about 0.207. It depends on both angles and is recomputed in either case; cone is false
// when only the blur changed.
void S3DSceneComposer::LightSerializer::WriteSpotCone(bool cone) {
  const double coneCosine = Cosine(m_dSpotAngle);
  if (cone) {
    m_entry.fpAngle = S3DComposerReal::ToFloat(coneCosine);
  }
  // A blur wider than the angle is clamped to the axis. With angle 30 and blur 40 the inner edge
  // is 0 degrees, giving 1 - 0.866 = 0.134; without the clamp the cosine would fall again past the
  // axis.
  m_entry.fpGradation = S3DComposerReal::ToFloat(Cosine(std::max(m_dSpotAngle - m_dSpotBlur, 0.0)) - coneCosine);
}

// One lookup serves both the scalar getter and setter, so the two cannot disagree about a row's
// field. Null means the row is not a float setting: 31 is a flag and 38 an integer, handled by
// their own accessors.
float* S3DSceneComposer::LightSerializer::ShadowSetting(uint32_t index) {
  switch (index) {
    case 29: return &fpPixelDensity;
    case 30: return &fpDistance;
    case 32: return &fpCameraStdDistance;
    case 33: return &fpNear;
    case 34: return &fpFar;
    case 35: return &fpErrorPrecision;
    case 36: return &fpErrorSubPrecision;
    case 37: return &fpFilterGauss;
    case 39: return &fpCascadeRatio;
    case 40: return &fpCascadeLength;
    case 41: return &fpCascadeLengthOffset;
    case 42: return &fpCascadeDepth;
    case 43: return &fpCascadeDistance;
    default: return nullptr;
  }
}

// ---- getting

S3DVector S3DSceneComposer::LightSerializer::GetVectorParameter(uint32_t index) {
  // Taken from the stored colour, not from the entry, whose copy may already be dimmed by an
  // ambient light's brightness.
  if (index == rowLightColor) {
    S3DVector out;
    return ZGLColor::ToVector(out, m_rgbLightColor);
  }
  if (index == rowDirection) {
    return {m_entry.vecDirection[0], m_entry.vecDirection[1], m_entry.vecDirection[2]};
  }
  return ItemCommonSerializer::GetVectorParameter(index);
}

double S3DSceneComposer::LightSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowTransparency: return ItemCommonSerializer::GetScalarParameter(index);
    case rowBrightness: return m_entry.fpBrightness;
    case rowAttenuation: return m_entry.fpAttenuationPower;
    case rowAngle: return m_dSpotAngle;
    case rowGradation: return m_dSpotBlur;
    default: break;
  }
  const float* setting = ShadowSetting(index);
  // A row without a scalar here reads as 0.0, matching the setter, which ignores it.
  return setting != nullptr ? *setting : 0.0;
}

int32_t S3DSceneComposer::LightSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowRenderPriority: return ItemCommonSerializer::GetIntegerParameter(index);
    case rowLightType: return m_nLightType;
    case rowShadowWidth: return nWidth;
    case rowShadowHeight: return nHeight;
    case rowCascadeCount: return nCascadeCount;
    default: return 0;
  }
}

bool S3DSceneComposer::LightSerializer::GetBooleanParameter(uint32_t index) {
  if (index == rowShadowMap) {
    return m_flagShadowMapping;
  }
  if (index == rowAdjustByCamera) {
    return (flagsMode & S3DSceneShadowMapSettings::modeAdjustByCamera) != 0;
  }
  return ItemCommonSerializer::GetBooleanParameter(index);
}

const char16_t* S3DSceneComposer::LightSerializer::GetCommandParameter(uint32_t index) {
  if (index == rowItemClass) {
    return ItemCommonSerializer::GetCommandParameter(index);
  }
  return index == rowLightType ? kLightTypeNames[m_nLightType] : nullptr;
}

// ---- setting

void S3DSceneComposer::LightSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowLightColor) {
    ZGLColor::FromVector(m_rgbLightColor, value);
    WriteEntryColor();
  } else if (index == rowDirection) {
    // The components are narrowed to float as given; no normalisation happens here.
    m_entry.vecDirection[0] = S3DComposerReal::ToFloat(value.x);
    m_entry.vecDirection[1] = S3DComposerReal::ToFloat(value.y);
    m_entry.vecDirection[2] = S3DComposerReal::ToFloat(value.z);
  } else {
    ItemCommonSerializer::SetVectorParameter(index, value);
  }
}

void S3DSceneComposer::LightSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowTransparency:
      ItemCommonSerializer::SetScalarParameter(index, value);
      return;
    case rowBrightness:
      m_entry.fpBrightness = S3DComposerReal::ToFloat(value);
      // Only an ambient light's entry colour depends on the brightness, so other types need no
      // rebuild.
      if (m_nLightType == 0) {
        WriteEntryColor();
      }
      return;
    case rowAttenuation:
      m_entry.fpAttenuationPower = S3DComposerReal::ToFloat(value);
      return;
    case rowAngle:
      m_dSpotAngle = value;
      // Moving the angle shifts the inner edge of the blur as well, so both entry fields are
      // rewritten.
      WriteSpotCone(true);
      return;
    case rowGradation:
      m_dSpotBlur = value;
      WriteSpotCone(false);
      return;
    default:
      break;
  }
  if (float* setting = ShadowSetting(index)) {
    *setting = S3DComposerReal::ToFloat(value);
  }
}

void S3DSceneComposer::LightSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    case rowRenderPriority:
      ItemCommonSerializer::SetIntegerParameter(index, value);
      return;
    case rowLightType:
      // Out-of-range values are ignored and the former type stays, since the number is used
      // unchecked as an array index and a shift count.
      if (value >= 0 && value < kLightTypeCount) {
        m_nLightType = value;
        WriteKind();
      }
      return;
    case rowShadowWidth:
    case rowShadowHeight:
      // Zero, negative and oversized sides are dropped, leaving the former value in place for the
      // image creation.
      if (value > 0 && value <= SSystem::kMaxSceneShadowMapSide) {
        (index == rowShadowWidth ? nWidth : nHeight) = value;
      }
      return;
    case rowCascadeCount:
      // Zero is allowed and means the first map alone. The limit itself is refused because the
      // number of maps is this count plus one.
      if (value >= 0 && value < SSystem::kMaxSceneShadowCascades) {
        nCascadeCount = value;
      }
      return;
    default:
      return;
  }
}

void S3DSceneComposer::LightSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowShadowMap) {
    m_flagShadowMapping = value;
    WriteKind();
  } else if (index == rowAdjustByCamera) {
    // Assigns rather than toggles a bit: modeSet is put back each time and any mode bit other than
    // these two is cleared.
    flagsMode = S3DSceneShadowMapSettings::modeSet | (value ? S3DSceneShadowMapSettings::modeAdjustByCamera : 0);
  } else {
    ItemCommonSerializer::SetBooleanParameter(index, value);
  }
}

void S3DSceneComposer::LightSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowLightType) {
    ItemCommonSerializer::SetCommandParameter(index, text);
    return;
  }
  // A null or unknown name runs through without a match and leaves the type as it was; the null
  // test comes first so that Compare is not called with it.
  for (int32_t type = 0; text != nullptr && type < kLightTypeCount; ++type) {
    if (SSystem::SString::Compare(kLightTypeNames[type], text) == 0) {
      m_nLightType = type;
      break;
    }
  }
  WriteKind();
}

bool S3DSceneComposer::LightSerializer::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowLightType) {
    return ItemCommonSerializer::GetParameterEnumeration(index, names);
  }
  // Names are appended in type order without emptying the list, so for a list passed in empty the
  // position of a name equals the integer value of the row.
  for (const char16_t* name : kLightTypeNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

bool S3DSceneComposer::LightSerializer::IsParameterValidation(uint32_t index) {
  // The answer follows the current type, so it changes when light_type does. With type 3, point,
  // the tested bit is 0x08: attenuation (0x18) is in use, direction (0x34) is not.
  return (TypesUsingRow(index) & (uint32_t{1} << m_nLightType)) != 0;
}

const char16_t* S3DSceneComposer::LightSerializer::GetCategoryName(uint32_t category) {
  static const char16_t* const kNames[3] = {u"基本設定", u"光源設定", u"シャドウマッピング設定"};
  return category < 3 ? kNames[category] : nullptr;
}

// ---- resources

int S3DSceneComposer::LightSerializer::OnPrepareResources(S3DScene::ResourceTarget* target, int param) {
  int result = ItemCommonSerializer::OnPrepareResources(target, param);
  // The base class has already run by now, so a light without shadow mapping still gets the common
  // preparation and returns its result.
  if ((m_entry.typeLight & lightShadowMapping) == 0) {
    return result;
  }
  // One layer per map: a cascade count of 3 gives 4 layers, and anything from 7 up gives 8.
  const auto layers = static_cast<unsigned>(std::min(nCascadeCount + 1, 8));
  constexpr uint64_t kFlags = bufferTextureArray | bufferOnDeviceOnly | bufferForRenderTarget;
  ZGLImageInfo info{};
  info.format = formatDefaultRGBA;
  info.depth = 32;
  info.width = nWidth;
  info.height = nHeight;
  imageColor.CreateBuffer(&info, kFlags, layers, 0);
  // Only the format changes between the two calls, so the colour and depth images agree in size
  // and layer count, as a pair drawn to together must.
  info.format = formatDepth;
  imageDepth.CreateBuffer(&info, kFlags, layers, 0);
  imageColor.SetBufferName(u"shadow map color");
  imageDepth.SetBufferName(u"shadow map depth");
  // Without a target the images are still created and the base result is returned; with one, the
  // returned value is that of preparing the depth image.
  if (target != nullptr) {
    target->PrepareImage(&imageColor, S3DScene::ResourceTarget::kindShadowMap, 0);
    result = target->PrepareImage(&imageDepth, S3DScene::ResourceTarget::kindShadowMap, 0);
  }
  return result;
}

}  // namespace ZorvikGL
