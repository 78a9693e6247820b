// ZorvikGL::ZGLOXImageEncoder: writes every frame of an image as an OXQ file
// (the media container with the OXQ codec), with its palettes, hot spot and
// frame sequence. The default encoder: a null MIME type selects it.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLOXImageEncoder : public ZGLImageEncoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXImageEncoder, ZGLImageEncoderInterface)

 public:
  // "oxq" gives "image/x-oxq".
  bool FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) override;
  // "image/x-oxq", "image/x-tavin" and "image/x-oxmir".
  bool IsSupportedMIMEType(const char16_t* mimeType) override;
  // Lossless unless a quality below 256 is given, which blends the two
  // coding presets around it. 0, 1, or the code of the failed container
  // step (the part written stays).
  int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                  const ZGLImageEncodeParam* param) override;
};

}  // namespace ZorvikGL
