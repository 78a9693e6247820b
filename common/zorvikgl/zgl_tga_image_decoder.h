// ZorvikGL::ZGLTGAImageDecoder: Truevision TGA images, colour-mapped (types 1
// and 9) and true-colour (types 2 and 10), raw or run-length coded.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLTGAImageDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLTGAImageDecoder, ZGLImageDecoderInterface)

 public:
  // "tga" and "image/tga".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // One frame from the file's position (maxFrames is ignored). 1 for a
  // refused or short header, colour map or raw pixel block, before the image
  // is touched; the code of a failed buffer creation; 0 otherwise, also when
  // a run-length stream ends early (the missing pixels are 0).
  //
  // The image ID is skipped, and a colour map is skipped on true-colour
  // images. Rows and columns follow the descriptor's origin bits, so every
  // image comes out top row first. 8-bit colour-mapped images keep their
  // indices with the palette flag and the map (its first index honoured,
  // 15- and 16-bit entries expanded to 8 bits a component); 24-bit pixels
  // stay 3 bytes, 32-bit ones keep their fourth byte as straight alpha
  // (formatARGB with formatFlagNoProductOfAlpha), and 16-bit A1R5G5B5 pixels
  // become 32-bit ones: alpha from the top bit when the descriptor announces
  // an alpha bit (then straight too), else opaque.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
