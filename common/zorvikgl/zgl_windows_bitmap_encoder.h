// ZorvikGL::ZGLWindowsBitmapEncoder: writes the selected frame of an image as
// an uncompressed Windows bitmap, bottom-up.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLWindowsBitmapEncoder : public ZGLImageEncoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowsBitmapEncoder, ZGLImageEncoderInterface)

 public:
  // "bmp" gives "image/bmp".
  bool FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) override;
  bool IsSupportedMIMEType(const char16_t* mimeType) override;
  // 8-bit images with their palette, grey and RGB images of 24 and 32 bits
  // as they are (the fourth byte holds alpha); every other image (16 bits,
  // red and blue exchanged, YUV, HSB) as RGB of 24 bits, or of 32 bits when
  // it has 32. 0, or 1 for an image without pixels or a short header write.
  int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                  const ZGLImageEncodeParam* param) override;
};

}  // namespace ZorvikGL
