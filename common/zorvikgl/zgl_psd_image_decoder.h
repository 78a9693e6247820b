// ZorvikGL::ZGLPSDImageDecoder: layered documents (PSD) as multi-frame images,
// one frame a layer, or the merged image when there are no layers.
#pragma once

#include "common/zorvikgl/zgl_image_decoder_interface.h"

namespace ZorvikGL {

class ZORVIK_API ZGLPSDImageDecoder : public ZGLImageDecoderInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPSDImageDecoder, ZGLImageDecoderInterface)

 public:
  // "psd" and "image/x-photoshop".
  bool IsLoadableFileExtension(const char16_t* extension) override;
  bool IsLoadableMIMEType(const char16_t* mimeType) override;
  // With layers: a formatARGB image of the document's size with one frame a
  // layer (bottom first; at most maxFrames when it is not 0), 33 ms each,
  // each frame the layer alone at its place on a transparent canvas. Layers
  // without pixels (group markers, empty rectangles) give empty frames. A
  // layer whose pixels cannot be read leaves its frame empty and makes the
  // result 1 after the others are read. Without layers: the merged image.
  // 1 when the document is refused, when the file lacks the bytes of a
  // merged image of the document's size, or when the frames would together
  // pass the image block cap.
  int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) override;
};

}  // namespace ZorvikGL
