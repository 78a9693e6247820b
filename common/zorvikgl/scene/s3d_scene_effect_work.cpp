// The work images and work context of the blurring post-effectors.
#include "common/zorvikgl/scene/s3d_scene_effect_work.h"

#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

// Keeps the scratch images and the render context that the effectors reuse from frame to frame. A
// caller grows the images, fetches the context for its device and then runs DrawPass, which uses
// the context without testing it, so GetContext must have returned non-null first.
S3DSceneEffectWork::S3DSceneEffectWork() = default;

S3DSceneEffectWork::~S3DSceneEffectWork() = default;

ZGLImage* S3DSceneEffectWork::GrowImage(unsigned index, int width, int height) {
  ZGLImage& image = m_images[index];
  const ZGLSize size = image.GetSize();
  if (size.w >= width && size.h >= height) {
    return &image;
  }
  // Each side keeps its own maximum: 800x600 followed by 600x800 gives 800x800, after which both
  // sizes fit without another allocation.
  const int w = std::max(size.w, width);
  const int h = std::max(size.h, height);
  return image.CreateBuffer(w, h, formatARGB, 32, bufferOnDeviceOnly) == 0 ? &image : nullptr;
}

S3DRenderContextInterface* S3DSceneEffectWork::GetContext(S3DRenderDevice* device) {
  // A failed creation leaves the context null, so the next call tries again even for the same
  // device.
  if (m_pContext == nullptr || device != m_pDevice) {
    m_pContext.reset();
    m_pContext.reset(device != nullptr ? device->CreateBufferedRenderer() : nullptr);
    m_pDevice = device;
  }
  return m_pContext.get();
}

void S3DSceneEffectWork::DrawPass(unsigned index, int width, int height, ZGLImageObject* source,
                                  const ZGLPaintParam& param) {
  const ZGLImageRect view{0, 0, width, height};
  m_pContext->AttachTargetImage(&m_images[index], nullptr, &view);
  // The image is reused, so whatever an earlier pass left in it has to go before the source is
  // drawn.
  m_pContext->FillClearTarget(0, 0);
  m_pContext->DrawImage(&param, source, nullptr);
  m_pContext->DetachTargetImage();
}

S3DCustomShader* S3DSceneEffectWork::GetBuiltinShader(S3DRenderDevice* device, const char16_t* name) {
  return device != nullptr ? device->BuildCustomShader(name, nullptr, nullptr, nullptr) : nullptr;
}

ZGLSize S3DSceneEffectWork::SizeOf(ZGLImageObject* image) {
  ZGLImageInfo info{};
  if (image == nullptr || image->GetImageInfo(&info) != 0) {
    return {0, 0};
  }
  return {info.width, info.height};
}

}  // namespace ZorvikGL
