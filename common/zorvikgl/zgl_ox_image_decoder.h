// ZorvikGL::ZGLOXImageDecoder: OXQ images (the engine's own raster format in
// the media container) into image objects: frames, difference frames,
// palettes, the hot spot, the frame sequence and a reference file.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLOXImageDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXImageDecoder, ZGLImageDecoderInterface)

 public:
  // "oxq" and "image/x-oxq".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // 0; 1 for a container without file header or image information, a
  // header of 0 frames, sizes beyond the image caps or a locked frame that
  // gives no pixels; else the code of the failed container open, buffer
  // creation, frame selection or codec call (the frames decoded so far
  // stay). A "reference-file" tag names a file beside this one whose frames
  // are added to the decoded ones: it is followed only from a file opened
  // by name, only relative and downward (no scheme, no absolute path, no
  // ".."), and not from inside another reference.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
