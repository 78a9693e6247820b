// ZorvikGL::S3DSceneComposer::LightSerializer: the "light" item, a scene
// light joined with an ItemCommonSerializer. Its rows set the light entry
// (kind, colour, brightness, direction, attenuation, spot cone) and the
// shadow-map settings; which rows are in use depends on the light type.
//
// Light types (index, name, entry kind): 0 "ambient" 1, 1 "ambient_mul" 9,
// 2 "vector" 2, 3 "point" 4, 4 "spot" 6, 5 "fog" 8. The entry's kind word is
// always the current type's kind, with bit 31 while shadow mapping is on;
// it stays 0 until "light_type" or "light_shadowmap" is set. An ambient
// light's entry colour is its colour scaled by the brightness (held within
// 0 … 1).
//
// Values a document may carry that the frame could not use are refused and
// the setting kept: a type index outside 0 … 5, shadow-map sides outside
// 1 … kMaxSceneShadowMapSide, cascade counts outside 0 … 7.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_join.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::LightSerializer : public S3DSceneComposerItemJoin<S3DScene::Light> {
  VKL_DECLARE_RUNTIME_CLASS(LightSerializer, S3DScene::Light, S3DSceneComposer::ItemCommonSerializer)

 public:
  enum : uint32_t {
    rowLightType = 19,
    rowLightColor = 20,
    rowBrightness = 21,
    rowDirection = 22,
    rowAttenuation = 23,
    rowAngle = 24,
    rowGradation = 25,
    rowShadowMap = 26,
    rowShadowWidth = 27,
    rowShadowHeight = 28,
    rowPixelDensity = 29,
    rowShadowDistance = 30,
    rowAdjustByCamera = 31,
    rowCameraStdDistance = 32,
    rowCascadeCount = 38,
    rowCascadeDistance = 43,
  };
  static constexpr uint32_t kLightRowCount = 44;
  static constexpr int32_t kLightTypeCount = 6;
  static const char16_t* const kLightTypeNames[kLightTypeCount];
  static const PARAMETER_DESCRIPTOR_TABLE kLightTable;

  LightSerializer();
  ~LightSerializer() override;
  // The creation function of the "light" tag.
  static VKLObject* CreateObject();
  // Carved while a composition is read (ItemSerializer::NewItemMemory).
  static void* operator new(size_t size) { return NewItemMemory(size); }
  static void operator delete(void* block) { DeleteItemMemory(block); }

  int32_t GetLightType() const { return m_nLightType; }
  uint32_t GetLightColor() const { return m_rgbLightColor; }
  bool IsShadowMapping() const { return m_flagShadowMapping; }

  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // An unknown type name keeps the type (the kind word is written anyway).
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定", "光源設定", "シャドウマッピング設定".
  const char16_t* GetCategoryName(uint32_t category) override;

  // The controllers first; then, while shadow mapping is on, the two
  // shadow-map images ("shadow map color", "shadow map depth") made for the
  // cascades and handed to target as kind 1, colour first. The last
  // hand-over's result, or the controllers'.
  int OnPrepareResources(S3DScene::ResourceTarget* target, int param) override;

 private:
  // The kind word from the type and the shadow-mapping flag.
  void WriteKind();
  // The entry colour: the light colour, scaled by the brightness for an
  // ambient light.
  void WriteEntryColor();
  // The entry's cone cosine and blur difference from the angles.
  void WriteSpotCone(bool cone);
  // The shadow-map setting of a real row, or null.
  float* ShadowSetting(uint32_t index);

  int32_t m_nLightType = 2;
  uint32_t m_rgbLightColor = 0x00FFFFFF;
  bool m_flagShadowMapping = false;
  double m_dSpotAngle = 30.0;
  double m_dSpotBlur = 30.0;
};

}  // namespace ZorvikGL
