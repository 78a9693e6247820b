// ZorvikGL::S3DDelayLightSerializer: the light rows, the fade by camera
// distance and the deferred light pass.
#include "common/zorvikgl/scene/composer/s3d_delay_light_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_effect_extra_targets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_effect_work.h"
#include "common/zorvikgl/zgl_color.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Stores a light's settings as numbered rows and later adds that light to the frame with one image
// draw. The setters fill m_entry and the members beside it; OnPrepareClass turns the camera
// distance into m_dFade; ApplyLayer reads all of this to set up the shader and draw. The fade
// factor is carried from one call to the other, so preparation has to run before drawing for the
// fade to match the current camera. Rows not handled here go to S3DCommonEffectorItemSerializer.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDelayLightSerializer, "ZorvikGL::S3DDelayLightSerializer",
                               &S3DCommonEffectorItemSerializer::m_RuntimeClass, &S3DDelayLightSerializer::CreateObject)

namespace {

// A row's index is its place here plus the 21 inherited rows, so the order must match the enum
// that starts at rowLightType: light_type is 21 and light_gradation, the fourteenth, is 34. Add or
// move a row in both places together.
const S3DSceneComposer::PARAMETER_DESCRIPTOR kDelayLightRows[] = {
    {u"light_type", S3DSceneComposer::typeSelector, 0x101D, u"光源タイプ", nullptr, 0.0, 0.0},
    {u"write_emission", S3DSceneComposer::typeBoolean, 0x1001, u"発光出力", u"発光フレームバッファにも書き出す", 0.0,
     0.0},
    {u"cutoff_distance", S3DSceneComposer::typeScalar, 0x1001, u"影響消失距離",
     u"カメラからの距離がこれ以上の時に遅延シェーダーは省略されます", 0.0, 0.0},
    {u"fadeout_distance", S3DSceneComposer::typeScalar, 0x1001, u"影響消失フェード",
     u"カメラからの距離が影響消失距離以内でも、影響消失距離からフェード距離の区間では遅延シェーダーの影響は補完フェードします",
     0.0, 0.0},
    {u"light_diffusion", S3DSceneComposer::typeScalar, 0x1041, u"拡散反射", nullptr, 0.0, 1.0},
    {u"light_specular", S3DSceneComposer::typeScalar, 0x1041, u"鏡面反射", nullptr, 0.0, 1.0},
    {u"air_scattering", S3DSceneComposer::typeScalar, 0x1040, u"大気散乱効果", nullptr, 0.0, 1.0},
    {u"air_unit_length", S3DSceneComposer::typeScalar, 0x1001, u"散乱単位距離", nullptr, 0.0, 0.0},
    {u"light_color", S3DSceneComposer::typeColor, 0x1000, u"光源色", nullptr, 0.0, 0.0},
    {u"light_brightness", S3DSceneComposer::typeScalar, 0x1040, u"光源輝度", nullptr, 0.0, 1.0},
    {u"light_direction", S3DSceneComposer::typeDirection, 0x1000, u"光源向き", nullptr, 0.0, 0.0},
    {u"light_attenuation", S3DSceneComposer::typeScalar, 0x1041, u"距離減衰次元", nullptr, 0.0, 2.0},
    {u"light_angle", S3DSceneComposer::typeScalar, 0x1040, u"スポット範囲角", nullptr, 0.0, 180.0},
    {u"light_gradation", S3DSceneComposer::typeScalar, 0x1040, u"スポットぼかし角", nullptr, 0.0, 180.0},
};
// Compares the number of rows only (35 − 21 = 14). Two swapped rows still compile, and each value
// would then appear under the other's name.
static_assert(sizeof(kDelayLightRows) / sizeof(kDelayLightRows[0]) ==
              S3DDelayLightSerializer::kDelayLightRowCount - S3DCommonEffectorItemSerializer::kEffectorRowCount);

// Runs parallel to kKinds: the index found for a name picks the kind number, so "spot" at index 1
// gives kKinds[1], kindSpot.
const char16_t* const kKindNames[2] = {u"point", u"spot"};
constexpr uint32_t kKinds[2] = {S3DDelayLightSerializer::kindPoint, S3DDelayLightSerializer::kindSpot};
// A light entry's kind that is directional.
constexpr uint32_t kKindDirectional = 2;
// The shader is handed at most this many layers.
constexpr unsigned kMostLayers = 6;

double CosDegrees(double degrees) { return std::cos(degrees * M_PI / 180.0); }

// (x, −y, z) as floats.
void StoreFlipped(float (&out)[4], const S3DVector& v) {
  // The fourth float is not written and keeps what the target array held before.
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(-v.y);
  out[2] = static_cast<float>(v.z);
}

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DDelayLightSerializer::kDelayLightTable = {
    &kEffectorTable, kDelayLightRowCount - kEffectorRowCount, kDelayLightRows};

S3DDelayLightSerializer::S3DDelayLightSerializer()
    : S3DCommonEffectorItemSerializer(u"delay_light", &kDelayLightTable) {
  // The item is its own effector, so this pointer refers to the object itself and adds no second
  // lifetime. These members are inherited, hence set in the body rather than in the initializer
  // list.
  m_pEffector = this;
  m_nLayerOrder = 10;
  m_nPlacement = placeAbove;
  m_entry.typeLight = kindPoint;
  m_entry.fpAttenuationPower = 1.0f;
}

S3DDelayLightSerializer::~S3DDelayLightSerializer() = default;

VKLObject* S3DDelayLightSerializer::CreateObject() {
  // The class has two bases; the cast makes the returned pointer the one of the Item side.
  return static_cast<S3DScene::Item*>(new S3DDelayLightSerializer);
}

uint32_t S3DDelayLightSerializer::GetTransparency() const {
  // Transparency runs against the fade factor: 1.0 gives 0, 0.75 gives 64 and 0.0 gives 256. The
  // clamp keeps the result in range before it becomes unsigned.
  const long transparency = std::lround((1.0 - m_dFade) * 256.0);
  return static_cast<uint32_t>(std::clamp(transparency, 0L, 256L));
}

void S3DDelayLightSerializer::UpdateSpotDelta() {
  // The max stops the inner angle at the axis when the gradation exceeds the angle. With angle 60
  // and gradation 30 the delta is cos 30 − cos 60, about 0.366; with 20 and 50 it is cos 0 − cos
  // 20, about 0.060.
  m_entry.fpGradation =
      static_cast<float>(CosDegrees(std::max(m_dSpotAngle - m_dSpotGradation, 0.0)) - CosDegrees(m_dSpotAngle));
}

double S3DDelayLightSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowCutoffDistance: return m_dCutoff;
    case rowFadeoutDistance: return m_dFadeout;
    case rowLightDiffusion: return m_dDiffusion;
    case rowLightSpecular: return m_dSpecular;
    case rowAirScattering: return m_dAirScattering;
    case rowAirUnitLength: return m_dAirUnitLength;
    case rowLightBrightness: return m_entry.fpBrightness;
    case rowLightAttenuation: return m_entry.fpAttenuationPower;
    // The angles are returned from the doubles kept in degrees, since the entry holds only values
    // derived from them by cosine.
    case rowLightAngle: return m_dSpotAngle;
    case rowLightGradation: return m_dSpotGradation;
    default: return S3DCommonEffectorItemSerializer::GetScalarParameter(index);
  }
}

void S3DDelayLightSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowCutoffDistance: m_dCutoff = value; return;
    case rowFadeoutDistance: m_dFadeout = value; return;
    case rowLightDiffusion: m_dDiffusion = value; return;
    case rowLightSpecular: m_dSpecular = value; return;
    case rowAirScattering: m_dAirScattering = value; return;
    case rowAirUnitLength: m_dAirUnitLength = value; return;
    case rowLightBrightness: m_entry.fpBrightness = S3DComposerReal::ToFloat(value); return;
    case rowLightAttenuation: m_entry.fpAttenuationPower = S3DComposerReal::ToFloat(value); return;
    case rowLightAngle:
      // The delta depends on both angle and gradation, so either setter recomputes it, and the new
      // degrees must be stored before UpdateSpotDelta reads them. The two rows can therefore be
      // set in any order with the same result.
      m_dSpotAngle = value;
      m_entry.fpAngle = static_cast<float>(CosDegrees(value));
      UpdateSpotDelta();
      return;
    case rowLightGradation:
      m_dSpotGradation = value;
      UpdateSpotDelta();
      return;
    default: S3DCommonEffectorItemSerializer::SetScalarParameter(index, value); return;
  }
}

int32_t S3DDelayLightSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowLightType ? static_cast<int32_t>(m_entry.typeLight)
                               : S3DCommonEffectorItemSerializer::GetIntegerParameter(index);
}

void S3DDelayLightSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowLightType) {
    // The number is stored as given, so a kind outside kKinds, such as kKindDirectional, can be
    // set this way. GetCommandParameter then returns null for it.
    m_entry.typeLight = static_cast<uint32_t>(value);
  } else {
    S3DCommonEffectorItemSerializer::SetIntegerParameter(index, value);
  }
}

bool S3DDelayLightSerializer::GetBooleanParameter(uint32_t index) {
  return index == rowWriteEmission ? m_flagWriteEmission : S3DCommonEffectorItemSerializer::GetBooleanParameter(index);
}

void S3DDelayLightSerializer::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowWriteEmission) {
    m_flagWriteEmission = value;
  } else {
    S3DCommonEffectorItemSerializer::SetBooleanParameter(index, value);
  }
}

S3DVector S3DDelayLightSerializer::GetVectorParameter(uint32_t index) {
  if (index == rowLightColor) {
    S3DVector out;
    return ZGLColor::ToVector(out, m_entry.rgbColor);
  }
  if (index == rowLightDirection) {
    // This is the direction as it was set, in the item's own space; ViewEntry transforms a copy
    // and leaves this one alone.
    return {m_entry.vecDirection[0], m_entry.vecDirection[1], m_entry.vecDirection[2]};
  }
  return S3DCommonEffectorItemSerializer::GetVectorParameter(index);
}

void S3DDelayLightSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowLightColor) {
    ZGLColor::FromVector(m_entry.rgbColor, value);
  } else if (index == rowLightDirection) {
    m_entry.vecDirection[0] = S3DComposerReal::ToFloat(value.x);
    m_entry.vecDirection[1] = S3DComposerReal::ToFloat(value.y);
    m_entry.vecDirection[2] = S3DComposerReal::ToFloat(value.z);
  } else {
    S3DCommonEffectorItemSerializer::SetVectorParameter(index, value);
  }
}

const char16_t* S3DDelayLightSerializer::GetCommandParameter(uint32_t index) {
  if (index != rowLightType) {
    return S3DCommonEffectorItemSerializer::GetCommandParameter(index);
  }
  for (int i = 0; i < 2; ++i) {
    if (m_entry.typeLight == kKinds[i]) {
      return kKindNames[i];
    }
  }
  return nullptr;
}

void S3DDelayLightSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowLightType) {
    S3DCommonEffectorItemSerializer::SetCommandParameter(index, text);
    return;
  }
  // A negative index means that the name is not in the list, and the kind stays as it was.
  const int32_t kind = FindName(kKindNames, 2, text);
  if (kind >= 0) {
    m_entry.typeLight = kKinds[kind];
  }
}

bool S3DDelayLightSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowLightType) {
    return S3DCommonEffectorItemSerializer::GetParameterEnumeration(index, names);
  }
  ListNames(kKindNames, 2, names);
  return true;
}

bool S3DDelayLightSerializer::IsParameterValidation(uint32_t index) {
  // Which light rows apply follows the current kind, so the answers change when "light_type" does.
  // For a point light, brightness and attenuation are valid, while direction, angle and gradation
  // are not.
  const uint32_t kind = m_entry.typeLight;
  switch (index) {
    case rowPosition: return true;
    case rowLightBrightness: return kind == kKindDirectional || kind == kindPoint || kind == kindSpot;
    case rowLightDirection: return kind == kKindDirectional || kind == kindSpot;
    case rowLightAttenuation: return kind == kindPoint || kind == kindSpot;
    case rowLightAngle:
    case rowLightGradation: return kind == kindSpot;
    default: break;
  }
  // These inherited rows are refused for every kind. The position row has already returned true
  // above, and the remaining rows, such as the cut-off distance and the reflectances, are left to
  // the base class.
  if ((index >= 1 && index <= 5) || (index >= 7 && index <= 11) || index == rowItemClass) {
    return false;
  }
  return S3DCommonEffectorItemSerializer::IsParameterValidation(index);
}

const char16_t* S3DDelayLightSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"光源設定" : S3DCommonEffectorItemSerializer::GetCategoryName(category);
}

void S3DDelayLightSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  // Without a scene or camera the last fade factor stays in force and the base class still gets
  // the call.
  S3DScene::Item* camera = scene != nullptr ? scene->GetRenderCamera() : nullptr;
  if (renderClass == S3DScene::classPrerender && camera != nullptr) {
    S3DMatrix matrix;
    S3DVector own;
    S3DVector seen;
    // Both calls fill the same matrix, which is not used afterwards; only the two global positions
    // matter for the distance.
    S3DScene::Item::GetGlobalTransformation(&matrix, &own);
    camera->GetGlobalTransformation(&matrix, &seen);
    S3DVector apart;
    const double distance = own.Subtract(apart, seen).Length();
    // Returning here skips the base class call, and with it the registration. The zero also makes
    // ApplyLayer draw nothing. A distance equal to the cut-off already counts as out of reach.
    if (distance >= m_dCutoff) {
      m_dFade = 0.0;
      return;
    }
    // With cut-off 10000 and fade-out 100 the fade begins at 9900, and a distance of 9925 gives 1
    // − 25 / 100 = 0.75. A fade-out of 0 never reaches the division, because the distance is below
    // the cut-off here and so cannot exceed fadeFrom.
    const double fadeFrom = m_dCutoff - m_dFadeout;
    m_dFade = distance > fadeFrom ? 1.0 - (distance - fadeFrom) / m_dFadeout : 1.0;
  }
  S3DCommonEffectorItemSerializer::OnPrepareClass(scene, renderClass);
}

S3DLightEntry S3DDelayLightSerializer::ViewEntry(S3DScene* scene) {
  S3DMatrix matrix;
  S3DVector position;
  S3DScene::Item::GetGlobalTransformation(&matrix, &position);
  // Works on a copy, so the stored entry keeps its own direction and unscaled brightness and the
  // scale is not applied again on the next draw.
  S3DLightEntry entry = m_entry;
  S3DVector seen;
  scene->m_matView.TransformVector(seen, position);
  // The eye is subtracted after the view matrix has been applied, so m_vViewEye is used as a
  // view-space offset.
  StoreFlipped(entry.vecPosition, seen.Subtract(seen, scene->m_vViewEye));
  const S3DVector local{m_entry.vecDirection[0], m_entry.vecDirection[1], m_entry.vecDirection[2]};
  S3DVector global;
  // A direction is turned by the item's matrix and then by the view matrix, but takes no position
  // or eye offset, as it is not a point.
  matrix.TransformVector(global, local);
  S3DVector direction;
  StoreFlipped(entry.vecDirection, scene->m_matView.TransformVector(direction, global));
  entry.fpBrightness = static_cast<float>(m_entry.fpBrightness * scene->m_dLightScale);
  return entry;
}

void S3DDelayLightSerializer::ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context,
                                         ZGLImageObject* const* layers, unsigned layerCount, ZGLImageObject* depth) {
  // More than three layers are required because layers[3] is drawn below and layers[1] may become
  // the emission target. The negated comparison also turns away a brightness that is not a number.
  if (m_dFade == 0.0 || !(m_entry.fpBrightness > 0.0f) || layerCount <= 3 || layers == nullptr ||
      context == nullptr || scene == nullptr) {
    return;
  }
  S3DCustomShader* shader = S3DSceneEffectWork::GetBuiltinShader(context->GetRenderDevice(0, 0), u"DELAY_LIGHT");
  // shader and light refer to the same object: light takes the parameters, shader is what gets
  // attached. A device without a fitting shader leaves the frame unchanged.
  auto* light = vkl_cast<S3DDelayLightShaderInterface>(shader);
  if (light == nullptr) {
    return;
  }
  const S3DLightEntry entry = ViewEntry(scene);
  const unsigned count = std::min(layerCount, kMostLayers);
  // Saves the context's extra targets now and puts them back when the function ends, so it must be
  // created before SetEmission replaces the list.
  S3DEffectExtraTargets targets(context);
  targets.SetEmission(m_flagWriteEmission, layers);
  light->SetLight(entry);
  light->SetReflectance(static_cast<float>(m_dDiffusion), static_cast<float>(m_dSpecular));
  light->SetAirScattering(static_cast<float>(m_dAirScattering), static_cast<float>(m_dAirUnitLength));
  light->SetSamplePerspective(scene->GetCurrentPerspective());
  light->SetSourceImages(layers, count, depth);
  // The caller's shader is remembered before the light shader takes its place and is attached
  // again at the end.
  S3DCustomShader* remembered = context->GetCustomShader();
  context->AttachCustomShader(shader);
  ZGLPaintParam param{};
  // The distance fade reaches the picture only through this transparency; the entry's brightness
  // does not contain it.
  param.nTransparency = GetTransparency();
  context->DrawImage(&param, layers[3], nullptr);
  // Finish comes before the former shader returns, so the draw is concluded with the light shader
  // still attached.
  context->Finish();
  context->AttachCustomShader(remembered);
}

}  // namespace ZorvikGL
