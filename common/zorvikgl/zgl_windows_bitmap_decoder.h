// ZorvikGL::ZGLWindowsBitmapDecoder: uncompressed Windows bitmaps (BMP with
// the 40-byte information header) of 8, 16, 24 and 32 bits per pixel.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLWindowsBitmapDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLWindowsBitmapDecoder, ZGLImageDecoderInterface)

 public:
  // "bmp" and "image/bmp".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // One frame from the file's position. 1 for a refused header, and for a
  // file that ends before the rows its header declares, before the image is
  // touched (only the last row may lack its padding); the code of a failed
  // buffer creation; 1 for a short read of a file that cannot tell its
  // length; 0 otherwise. Rows stored top-down (negative height) are read
  // top-down; 16-bit pixels (5 bits per colour) become 32-bit ones. An
  // 8-bit bitmap whose palette is the grey ramp becomes a grey image, any
  // other an RGB image with the palette flag and its palette.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
