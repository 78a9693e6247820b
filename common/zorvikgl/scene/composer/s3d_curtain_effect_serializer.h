// ZorvikGL::S3DCurtainEffectSerializer: the "shading_effector" item, an effect
// item holding a curtain (a glow of the composed picture, then a colour
// over the whole frame). Its rows set the glow's deviation, reduction
// divisor and intensity and the curtain colour, its alpha and its fade.
//
// Two timed lists, kept in memory only, drive the curtain frame by frame:
// flashes (a colour rising to full level and falling back, later flashes
// in front of earlier ones, their sum the curtain's second colour) and
// ramps (after a delay, chosen effector fields move from start to target
// values over a duration, then settle on the target). The item updates
// every frame; both lists are guarded by the item's own recursive lock,
// which the adding operations take.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DCurtainEffectSerializer : public S3DCommonEffectorItemSerializer,
                                              public S3DScene::CurtainEffector {
  VKL_DECLARE_RUNTIME_CLASS(S3DCurtainEffectSerializer, S3DCommonEffectorItemSerializer, S3DScene::CurtainEffector)

 public:
  enum : uint32_t {
    rowGlowGauss = 21,
    rowSamplingScale,
    rowEffectAlpha,
    rowCurtainColor,
    rowCurtainAlpha,
    rowCurtainFade,
  };
  static constexpr uint32_t kCurtainRowCount = 27;
  static const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE kCurtainTable;

  // The effector fields a ramp moves.
  enum : uint32_t {
    rampBlurDeviation = 0x1,
    rampBlurGain = 0x2,
    rampIntensity = 0x4,
    rampCurtainColor = 0x8,
    rampCurtainStrength = 0x10,
  };
  struct Flash {
    uint32_t argbColor;
    uint32_t msElapsed;
    uint32_t msRise;
    uint32_t msFall;
  };
  // The values a ramp moves between.
  struct RampValues {
    float fpBlurDeviation;
    float fpBlurGain;
    float fpIntensity;
    uint32_t argbCurtain;
    int32_t nStrength;
  };
  struct Ramp {
    // The fields that follow the ramp while it runs.
    uint32_t maskInterpolation;
    RampValues start;
    // The fields that take the target when it ends.
    uint32_t maskFinal;
    RampValues target;
    uint32_t msElapsed;
    uint32_t msDelay;
    uint32_t msDuration;
  };

  S3DCurtainEffectSerializer();
  ~S3DCurtainEffectSerializer() override;
  // The creation function of the "shading_effector" tag.
  static VKLObject* CreateObject();
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  // Append an entry, under the lists' lock, from any thread.
  void AddFlash(const Flash& flash);
  void AddRamp(const Ramp& ramp);
  size_t GetFlashCount();
  size_t GetRampCount();

  S3DVector GetVectorParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  double GetScalarParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // The controllers, then the flashes into the second colour and the ramps
  // into the effector fields. The scene's update of the item and of the
  // effector both come here.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;

 private:
  float* ScalarField(uint32_t index) override;
  void RunFlashes(S3DScene* scene, uint32_t elapsedMs);
  void RunRamps(S3DScene* scene, uint32_t elapsedMs);
  void Apply(uint32_t mask, const RampValues& values);

  SSystem::SCriticalSection m_csLists;
  std::vector<Flash> m_flashes;
  std::vector<Ramp> m_ramps;
};

}  // namespace ZorvikGL
