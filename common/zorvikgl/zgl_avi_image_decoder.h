// ZorvikGL::ZGLAVIImageDecoder: an AVI file's video as a multi-frame image.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLAVIImageDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLAVIImageDecoder, ZGLImageDecoderInterface)

 public:
  // "avi" and "video/avi".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // Every frame (at most maxFrames when that is not 0) of the file's first
  // video stream, with the duration of the whole video; a frame after the
  // first that does not decode stays empty. 1 when the file is not an AVI
  // file or its first frame does not decode (nothing is made for it then),
  // else the code of the image's creation.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
