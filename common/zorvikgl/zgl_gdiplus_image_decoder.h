// ZorvikGL::ZGLGdiplusImageDecoder: the extended image decoder (PNG, JPEG and
// GIF, animated GIFs as multi-frame images), over the general image library
// compiled into the engine.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLGdiplusImageDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLGdiplusImageDecoder, ZGLImageDecoderInterface)

 public:
  // "png", "jpg", "jpeg", "jpe", "jfif", "gif".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  // "image/png", "image/jpeg" (and "image/pjpeg"), "image/gif". TIFF is not
  // read.
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // Reads the rest of the file (from its position) into memory and decodes
  // it. Straight alpha gives a 32-bit ARGB image without product of alpha;
  // opaque colour a 32-bit RGB image (alpha 255); grey an 8-bit grey image;
  // a GIF whose frames all use its global colour table an 8-bit palette
  // image (with the alpha flag when an entry is transparent). A GIF's frames
  // are composited onto the full canvas; each lasts its own delay, or 66 ms
  // when the file gives none; maxFrames limits them. 0 on success, 1 for
  // data this decoder refuses, or the code of a failed buffer creation.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
