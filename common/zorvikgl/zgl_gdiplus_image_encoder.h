// ZorvikGL::ZGLGdiplusImageEncoder: the extended image encoder (PNG and JPEG)
// over the general image library compiled into the engine.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLGdiplusImageEncoder : public ZGLImageEncoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLGdiplusImageEncoder, ZGLImageEncoderInterface)

 public:
  // "png" gives "image/png"; "jpg", "jpeg", "jpe" and "jfif" "image/jpeg".
  bool FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) override;
  bool IsSupportedMIMEType(const char16_t* mimeType) override;
  // Writes the image's first frame (selected afterwards) at the file's
  // position. Pixels are converted to straight (not premultiplied) red,
  // green, blue and alpha first: alpha is kept in PNG and dropped in JPEG;
  // grey images stay grey. The quality (0 to 255) sets JPEG's (255 gives
  // 99); 256, or no quality, leaves the encoder's default. 0 on success; 1
  // for a type it does not write, pixels it cannot convert (formats without
  // 8, 16, 24 or 32 bits, block formats) or a failed write.
  int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                  const ZGLImageEncodeParam* param) override;
};

}  // namespace ZorvikGL
