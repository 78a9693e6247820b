// The depth-of-field effector: a full-size blur laid over the target
// through the depth blender.
#include "common/zorvikgl/scene/s3d_scene_depth_of_field_effector.h"

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Blurs layer 0 into the two work images, one axis per pass, then draws the result over the sharp
// target with the depth blender attached. Image 0 takes the horizontal pass and is the source of
// the vertical pass into image 1. Shaders, images and work context are checked before anything is
// drawn, so a missing one leaves the target untouched.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::DepthOfFieldEffector, "ZorvikGL::S3DScene::DepthOfFieldEffector",
                            S3DScene::Effector)

S3DScene::DepthOfFieldEffector::DepthOfFieldEffector() = default;

S3DScene::DepthOfFieldEffector::~DepthOfFieldEffector() = default;

void S3DScene::DepthOfFieldEffector::ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context,
                                                ZGLImageObject* const* layers, unsigned layerCount,
                                                ZGLImageObject* depth) {
  S3DRenderDevice* device = context != nullptr ? context->GetRenderDevice(0, 0) : nullptr;
  S3DCustomShader* blurShader = S3DSceneEffectWork::GetBuiltinShader(device, u"GAUSSIAN_BLUR_1X9");
  S3DCustomShader* blenderShader = S3DSceneEffectWork::GetBuiltinShader(device, u"DEPTH_BLENDER");
  auto* blur = vkl_cast<S3DGaussianBlurShaderInterface>(blurShader);
  auto* blender = vkl_cast<S3DDepthBlenderShaderInterface>(blenderShader);
  ZGLImageObject* source = layerCount != 0 && layers != nullptr ? layers[0] : nullptr;
  const ZGLSize size = S3DSceneEffectWork::SizeOf(source);
  // The work images are grown last, after the cheap tests, so a frame that cannot be processed
  // allocates none.
  if (blur == nullptr || blender == nullptr || source == nullptr || depth == nullptr || size.w <= 0 || size.h <= 0 ||
      m_work.GrowImage(0, size.w, size.h) == nullptr || m_work.GrowImage(1, size.w, size.h) == nullptr) {
    return;
  }
  S3DRenderContextInterface* work = m_work.GetContext(device);
  if (work == nullptr) {
    return;
  }
  const ZGLPaintParam plain{};
  blur->SetBlurRadius(m_fpBlurDeviation);
  blur->SetSamplingDirection(1.0, 0.0);
  work->AttachCustomShader(blurShader);
  m_work.DrawPass(0, size.w, size.h, source, plain);
  // Only the direction changes between the passes; the blur shader stays attached for both.
  blur->SetSamplingDirection(0.0, 1.0);
  m_work.DrawPass(1, size.w, size.h, &m_work.GetImage(0), plain);
  work->AttachCustomShader(nullptr);
  // Submits the work context's drawing before the target's context reads image 1.
  work->Flush();

  S3DCustomShader* kept = context->GetCustomShader();
  const float* perspective = scene != nullptr ? scene->GetCurrentPerspective() : nullptr;
  blender->SetDepthImage(depth);
  blender->SetFocusDepth(m_fpFocusDepth);
  blender->SetFocusRange(m_fpNearFocusRange, m_fpFarFocusRange);
  // Without a scene or a perspective both terms are 0.
  blender->SetPerspectiveDepth(perspective != nullptr ? perspective[10] : 0.0, perspective != nullptr ? perspective[11] : 0.0);
  context->AttachCustomShader(blenderShader);
  // Work images never shrink: after a 1920-wide frame, a 1280-wide one fills only part of image 1,
  // so the rectangle limits the draw to that part.
  const ZGLImageRect whole{0, 0, size.w, size.h};
  context->DrawImage(&plain, &m_work.GetImage(1), &whole);
  // Later drawing on the target must find the shader it had before the blender.
  context->AttachCustomShader(kept);
}

}  // namespace ZorvikGL
