// ZorvikGL::S3DGlowEffectSerializer: the "glow_effector" item, an effect item
// holding an emissive glow. Its rows choose the glowing layer (the composed
// picture or the emission layer) and set the blur deviation, the reduction
// divisor, the blur gain and the intensity. It runs "below" at layer order
// 20 at full intensity unless the document says otherwise.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DGlowEffectSerializer : public S3DCommonEffectorItemSerializer,
                                           public S3DScene::EmissiveGlowEffector {
  VKL_DECLARE_RUNTIME_CLASS(S3DGlowEffectSerializer, S3DCommonEffectorItemSerializer, S3DScene::EmissiveGlowEffector)

 public:
  enum : uint32_t { rowGlowSource = 21, rowGlowGauss, rowSamplingScale, rowGlowBrightness, rowEffectAlpha };
  static constexpr uint32_t kGlowRowCount = 26;
  static const char16_t* const kSourceNames[2];
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kGlowTable;

  S3DGlowEffectSerializer();
  ~S3DGlowEffectSerializer() override;
  // The creation function of the "glow_effector" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  const char16_t* GetCommandParameter(uint32_t index) override;
  // An unknown source name keeps the source layer.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

 private:
  float* ScalarField(uint32_t index) override;
};

}  // namespace ZorvikGL
