// The emissive glow effector: a reduced blur of one layer laid over the
// target.
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Turns one layer into a glow in three draws: a horizontal blur that narrows it into work image 0,
// a vertical blur that shortens that into image 1, and a stretched draw of image 1 onto the
// target. ApplyLayer makes every check before the first draw, so a refused frame leaves the target
// as it was. GetLayerRequirements tells which extra layer must be rendered for this to work.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::EmissiveGlowEffector, "ZorvikGL::S3DScene::EmissiveGlowEffector",
                            S3DScene::Effector)

namespace {

constexpr float kLeast = 0.001f;

bool HasMultipleTargets(S3DRenderContextInterface* context) {
  S3DRenderContextInterface::RenderingCapacity capacity{};
  context->GetRenderingCapacity(&capacity);
  return (capacity.nFeatures & S3DScene::EmissiveGlowEffector::featureMultipleTargets) != 0;
}

}  // namespace

S3DScene::EmissiveGlowEffector::EmissiveGlowEffector() = default;

S3DScene::EmissiveGlowEffector::~EmissiveGlowEffector() = default;

uint32_t S3DScene::EmissiveGlowEffector::GetLayerRequirements() {
  // Layer 1 gives 2 and layer 0 gives 0. The mask keeps the shift defined even for a negative
  // layer, which ApplyLayer refuses.
  return (uint32_t{1} << (static_cast<uint32_t>(m_nSourceLayer) & 31)) & ~uint32_t{1};
}

uint32_t S3DScene::EmissiveGlowEffector::GetGlowTransparency() const {
  // The default intensity 0.25 gives 0.75 * 256 = 192; an intensity above 1 turns negative here
  // and clamps to 0.
  const long transparency = std::lround((1.0 - static_cast<double>(m_fpIntensity)) * 256.0);
  return transparency < 0 ? 0u : transparency > 256 ? 256u : static_cast<uint32_t>(transparency);
}

void S3DScene::EmissiveGlowEffector::ApplyLayer(S3DScene*, S3DRenderContextInterface* context,
                                                ZGLImageObject* const* layers, unsigned layerCount,
                                                ZGLImageObject*) {
  // The comparisons are negated so that NaN is refused as well.
  if (!(m_fpIntensity > kLeast) || !(m_fpBlurDeviation > kLeast) || !(m_fpReductionDivisor > 0.0f) ||
      context == nullptr) {
    return;
  }
  S3DRenderDevice* device = context->GetRenderDevice(0, 0);
  if (device == nullptr || (m_nSourceLayer >= 1 && !HasMultipleTargets(context))) {
    return;
  }
  S3DCustomShader* blurShader = S3DSceneEffectWork::GetBuiltinShader(device, u"GAUSSIAN_BLUR_1X9");
  auto* blur = vkl_cast<S3DGaussianBlurShaderInterface>(blurShader);
  if (blur == nullptr || m_nSourceLayer < 0 || static_cast<unsigned>(m_nSourceLayer) >= layerCount ||
      layers == nullptr || layers[m_nSourceLayer] == nullptr) {
    return;
  }
  ZGLImageObject* source = layers[m_nSourceLayer];
  const ZGLSize size = S3DSceneEffectWork::SizeOf(source);
  const long reducedW = std::lround(static_cast<float>(size.w) / m_fpReductionDivisor);
  const long reducedH = std::lround(static_cast<float>(size.h) / m_fpReductionDivisor);
  // Refuses a divisor that would enlarge the layer, such as 0.5, and one so large that a side
  // rounds to 0.
  if (size.w <= 0 || size.h <= 0 || reducedW <= 0 || reducedH <= 0 || reducedW > size.w || reducedH > size.h) {
    return;
  }
  const int w = static_cast<int>(reducedW);
  const int h = static_cast<int>(reducedH);
  // The ratios come from the rounded sizes, not from the divisor: width 5 at divisor 2 becomes 3,
  // so a is 0.6 and stretching by 1 / a covers 5 pixels again.
  const float a = static_cast<float>(w) / static_cast<float>(size.w);
  const float b = static_cast<float>(h) / static_cast<float>(size.h);
  S3DRenderContextInterface* work = m_work.GetContext(device);
  if (m_work.GrowImage(0, w, size.h) == nullptr || m_work.GrowImage(1, w, h) == nullptr || work == nullptr) {
    return;
  }
  blur->SetBlurRadius(m_fpBlurDeviation);
  blur->SetWeightTotal(m_fpBlurGain);
  // The step grows with the reduction: at half width a is 0.5 and the direction is 2.0, the width
  // of one reduced pixel in source pixels.
  blur->SetSamplingDirection(1.0 / a, 0.0);
  work->AttachCustomShader(blurShader);
  // The reductions map pixel edges onto pixel edges: moved by half a
  // reduced pixel as well, the glow would come back a pixel off its source.
  const ZGLAffine shrinkX{a, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  ZGLPaintParam pass{};
  pass.nFlags = paintSmoothStretch;
  pass.pAffine = &shrinkX;
  m_work.DrawPass(0, w, size.h, source, pass);
  blur->SetSamplingDirection(0.0, 1.0 / b);
  const ZGLAffine shrinkY{1.0f, 0.0f, 0.0f, b, 0.0f, 0.0f};
  pass.pAffine = &shrinkY;
  m_work.DrawPass(1, w, h, &m_work.GetImage(0), pass);
  work->AttachCustomShader(nullptr);
  // Submits both passes before the target's context reads image 1.
  work->Flush();

  const ZGLAffine stretch{1.0f / a, 0.0f, 0.0f, 1.0f / b, 0.0f, 0.0f};
  ZGLPaintParam composite{};
  composite.nFlags = m_bAdditive ? (paintFunctionAdd | paintSmoothStretch) : paintSmoothStretch;
  composite.nTransparency = GetGlowTransparency();
  composite.pAffine = &stretch;
  // Image 1 may be larger than this glow after a bigger frame, so only the part just drawn is
  // used.
  const ZGLImageRect glow{0, 0, w, h};
  context->DrawImage(&composite, &m_work.GetImage(1), &glow);
}

}  // namespace ZorvikGL
