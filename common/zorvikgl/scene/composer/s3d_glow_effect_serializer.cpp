// ZorvikGL::S3DGlowEffectSerializer: the glow rows over the emissive glow.
#include "common/zorvikgl/scene/composer/s3d_glow_effect_serializer.h"


namespace ZorvikGL {

// Exposes the settings of an emissive glow as rows and leaves the drawing to the inherited
// effector. Scalar rows reach the effector's fields through ScalarField, and the source row
// translates between a name and a layer number. No second copy of these values is held here, so a
// change made through a row is at once a change to the effector.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DGlowEffectSerializer, "ZorvikGL::S3DGlowEffectSerializer",
                               &S3DCommonEffectorItemSerializer::m_RuntimeClass,
                               &S3DGlowEffectSerializer::CreateObject)

namespace {

constexpr int32_t kScalar = S3DSceneComposer::typeScalar;

// The order must follow the enum from rowGlowSource (21) to rowEffectAlpha (25), because a row is
// found by its index.
const S3DSceneComposer::PARAMETER_DESCRIPTOR kGlowRows[] = {
    {u"glow_source", S3DSceneComposer::typeSelector, 0x100D, u"ソース", u"グロー効果に使用する入力チャネル", 0.0, 0.0},
    {u"glow_gauss", kScalar, 0x1040, u"ガウス", u"ぼかし係数", 0.0, 20.0},
    {u"gauss_sampling_scale", kScalar, 0x1040, u"サンプリングスケール", u"ぼかし処理でのサンプリングスケール", 1.0,
     4.0},
    {u"glow_brightness", kScalar, 0x1040, u"輝度", nullptr, 0.0, 2.0},
    {u"effect_alpha", kScalar, 0x1040, u"描画適用度", nullptr, 0.0, 1.0},
};
static_assert(sizeof(kGlowRows) / sizeof(kGlowRows[0]) ==
              S3DGlowEffectSerializer::kGlowRowCount - S3DCommonEffectorItemSerializer::kEffectorRowCount);

}  // namespace

// The place in this list is the layer number itself: "composed" is 0 and "emission" is 1.
// Reordering the names would change which layer each one selects.
const char16_t* const S3DGlowEffectSerializer::kSourceNames[2] = {u"composed", u"emission"};

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DGlowEffectSerializer::kGlowTable = {
    &kEffectorTable, kGlowRowCount - kEffectorRowCount, kGlowRows};

S3DGlowEffectSerializer::S3DGlowEffectSerializer() : S3DCommonEffectorItemSerializer(u"glow_effector", &kGlowTable) {
  m_pEffector = this;
  m_nLayerOrder = 20;
  m_nPlacement = placeBelow;
  // The "effect_alpha" row edits this same field, so 1.0 is what that row reads until it is set.
  m_fpIntensity = 1.0f;
}

S3DGlowEffectSerializer::~S3DGlowEffectSerializer() = default;

VKLObject* S3DGlowEffectSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DGlowEffectSerializer); }

float* S3DGlowEffectSerializer::ScalarField(uint32_t index) {
  switch (index) {
    case rowGlowGauss: return &m_fpBlurDeviation;
    // The sampling scale is held as a divisor, so a larger value means a stronger reduction.
    case rowSamplingScale: return &m_fpReductionDivisor;
    case rowGlowBrightness: return &m_fpBlurGain;
    case rowEffectAlpha: return &m_fpIntensity;
    default: return nullptr;
  }
}

const char16_t* S3DGlowEffectSerializer::GetCommandParameter(uint32_t index) {
  if (index != rowGlowSource) {
    return S3DCommonEffectorItemSerializer::GetCommandParameter(index);
  }
  // The range test guards the array access; a layer number without a name gives null.
  return m_nSourceLayer >= 0 && m_nSourceLayer < 2 ? kSourceNames[m_nSourceLayer] : nullptr;
}

void S3DGlowEffectSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowGlowSource) {
    S3DCommonEffectorItemSerializer::SetCommandParameter(index, text);
    return;
  }
  const int32_t source = FindName(kSourceNames, 2, text);
  // The found index is stored directly as the layer, with no table of numbers in between.
  if (source >= 0) {
    m_nSourceLayer = source;
  }
}

bool S3DGlowEffectSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowGlowSource) {
    return S3DCommonEffectorItemSerializer::GetParameterEnumeration(index, names);
  }
  ListNames(kSourceNames, 2, names);
  return true;
}

const char16_t* S3DGlowEffectSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"グロー設定" : S3DCommonEffectorItemSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
