// ZorvikGL::S3DDelayLightSerializer: the "delay_light" item, a point or spot
// light that is not part of the scene's forward lighting but is added after
// the frame, from its layer images (depth, normals, specular, the diffuse
// colour), by the device's "DELAY_LIGHT" shader. It is an effect item that
// is its own effector, so a scene may carry many such lights and pay only
// for those near the camera: from the cut-off distance on, the item takes
// no part in the frame, and in the fade band before it its light fades out.
//
// The spot cosine and delta of its light entry follow "light_angle" and
// "light_gradation" (degrees): cosine cos a, delta cos(max(a − g, 0)) −
// cos a. A new item is dark (brightness 0) until "light_brightness" is set.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_light_entry.h"
#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DDelayLightSerializer : public S3DCommonEffectorItemSerializer, public S3DScene::Effector {
  VKL_DECLARE_RUNTIME_CLASS(S3DDelayLightSerializer, S3DCommonEffectorItemSerializer, S3DScene::Effector)

 public:
  enum : uint32_t {
    rowLightType = 21,
    rowWriteEmission,
    rowCutoffDistance,
    rowFadeoutDistance,
    rowLightDiffusion,
    rowLightSpecular,
    rowAirScattering,
    rowAirUnitLength,
    rowLightColor,
    rowLightBrightness,
    rowLightDirection,
    rowLightAttenuation,
    rowLightAngle,
    rowLightGradation,
  };
  static constexpr uint32_t kDelayLightRowCount = 35;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kDelayLightTable;
  enum : uint32_t { kindPoint = 4, kindSpot = 6 };

  S3DDelayLightSerializer();
  ~S3DDelayLightSerializer() override;
  // The creation function of the "delay_light" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  const S3DLightEntry& GetLightEntry() const { return m_entry; }
  double GetFadeFactor() const { return m_dFade; }
  // round((1 − fade factor) × 256) within 0 … 256.
  uint32_t GetTransparency() const;

  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // "light_type" as the kind number.
  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  // "light_color" (red, green, blue from 0 to 255) and "light_direction".
  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  // "light_type": "point" or "spot"; another name keeps the kind.
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // The light rows as the kind uses them; the position, not the other
  // transform rows.
  bool IsParameterValidation(uint32_t index) override;
  // "基本設定", "光源設定".
  const char16_t* GetCategoryName(uint32_t category) override;

  // Class 2 with a render camera: the fade factor by the distance from the
  // camera, and no registration from the cut-off distance on.
  void OnPrepareClass(S3DScene* scene, int renderClass) override;

  // Layers 2, 3 and 5.
  uint32_t GetLayerRequirements() override { return 0x2C; }
  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

 private:
  // The spot delta of the stored angle and gradation.
  void UpdateSpotDelta();
  // The entry as the shader gets it: in view space, scaled by the scene's
  // light brightness.
  S3DLightEntry ViewEntry(S3DScene* scene);

  double m_dDiffusion = 1.0;
  double m_dSpecular = 1.0;
  double m_dAirScattering = 0.1;
  double m_dAirUnitLength = 10.0;
  S3DLightEntry m_entry{};
  double m_dSpotAngle = 30.0;
  double m_dSpotGradation = 30.0;
  bool m_flagWriteEmission = false;
  double m_dCutoff = 10000.0;
  double m_dFadeout = 100.0;
  double m_dFade = 1.0;
};

}  // namespace ZorvikGL
