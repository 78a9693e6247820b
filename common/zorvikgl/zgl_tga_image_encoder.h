// ZorvikGL::ZGLTGAImageEncoder: writes the selected frame of an image as an
// uncompressed Truevision TGA image, top row first.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLTGAImageEncoder : public ZGLImageEncoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLTGAImageEncoder, ZGLImageEncoderInterface)

 public:
  // "tga" gives "image/tga".
  bool FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) override;
  bool IsSupportedMIMEType(const char16_t* mimeType) override;
  // 8-bit palette images as colour-mapped images (indices and their map of
  // 24-bit entries), 8-bit grey ones the same with a grey ramp; images with
  // alpha as 32-bit true colour with straight (not premultiplied) alpha;
  // every other image as 24-bit true colour. 0, or 1 for an image without
  // pixels, pixels that cannot be converted or a short write.
  int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                  const ZGLImageEncodeParam* param) override;
};

}  // namespace ZorvikGL
