// ZorvikGL::S3DSceneEffectWork: what a blurring post-effector draws its
// passes with: two work images that only grow (a steady frame size
// allocates nothing after the first frame) and a render context of the
// device it last ran on, made again when the device changes. The cached
// device is only compared, never owned.
#pragma once

#include <memory>

#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

class S3DCustomShader;
class S3DRenderContextInterface;
class S3DRenderDevice;
struct ZGLPaintParam;

class ZORVIK_API S3DSceneEffectWork {
 public:
  static constexpr unsigned kImageCount = 2;

  S3DSceneEffectWork();
  ~S3DSceneEffectWork();
  S3DSceneEffectWork(const S3DSceneEffectWork&) = delete;
  S3DSceneEffectWork& operator=(const S3DSceneEffectWork&) = delete;

  // Work image index (0 or 1), made again (32 bits a pixel, on the device)
  // with the larger of its old and the needed sides when it is smaller
  // than width × height; null when it cannot be made.
  ZGLImage* GrowImage(unsigned index, int width, int height);
  ZGLImage& GetImage(unsigned index) { return m_images[index]; }
  // The work context of device (made the first time and whenever the
  // device differs from the last one); null when the device makes none.
  S3DRenderContextInterface* GetContext(S3DRenderDevice* device);
  // One pass on the work context (GetContext first): work image index
  // attached with the view port (0, 0, width, height), cleared, source
  // drawn into it with param, detached.
  void DrawPass(unsigned index, int width, int height, ZGLImageObject* source, const ZGLPaintParam& param);

  // The device's built-in shader of that name, or null.
  static S3DCustomShader* GetBuiltinShader(S3DRenderDevice* device, const char16_t* name);
  // The size of an image ({0, 0} for none).
  static ZGLSize SizeOf(ZGLImageObject* image);

 private:
  S3DRenderDevice* m_pDevice = nullptr;
  std::unique_ptr<S3DRenderContextInterface> m_pContext;
  ZGLImage m_images[kImageCount];
};

}  // namespace ZorvikGL
