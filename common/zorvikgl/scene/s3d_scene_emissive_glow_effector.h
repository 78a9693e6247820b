// ZorvikGL::S3DScene::EmissiveGlowEffector: makes one layer image glow. The
// layer is blurred at a reduced size (1 / reduction divisor of its sides)
// by the device's Gaussian blur, a horizontal pass that also shrinks it and
// a vertical one, on the effector's own work context, and the glow is laid
// over the target stretched back, its opacity the intensity, added to it
// or blended. Layers beyond the main image need a context whose rendering
// capacity has feature 0x200 (several render targets).
#pragma once

#include "common/zorvikgl/scene/s3d_scene_effect_work.h"
#include "common/zorvikgl/scene/s3d_scene_effector.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::EmissiveGlowEffector : public S3DScene::Effector {
  VKL_DECLARE_RUNTIME_CLASS(EmissiveGlowEffector, S3DScene::Effector)

 public:
  // The rendering-capacity feature of contexts that draw the extra layers.
  static constexpr uint32_t featureMultipleTargets = 0x200;

  EmissiveGlowEffector();
  ~EmissiveGlowEffector() override;

  // The source layer's bit (the main image, bit 0, is always drawn).
  uint32_t GetLayerRequirements() override;
  // Nothing when the intensity or the deviation is at most 0.001, without
  // the device or its blur shader, for an extra layer on a context without
  // feature 0x200, or when the source layer was not rendered.
  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

  // The transparency the glow is laid over with: (1 − intensity) × 256,
  // rounded, within 0 … 256.
  uint32_t GetGlowTransparency() const;
  S3DSceneEffectWork& GetWork() { return m_work; }

  int32_t m_nSourceLayer = 1;
  float m_fpBlurDeviation = 12.0f;
  float m_fpReductionDivisor = 2.0f;
  float m_fpBlurGain = 1.0f;
  float m_fpIntensity = 0.25f;
  bool m_bAdditive = true;

 private:
  S3DSceneEffectWork m_work;
};

}  // namespace ZorvikGL
