// ZorvikGL::ZGLImageDecoderInterface and ZGLImageEncoderInterface: the image
// decoders and encoders that the codec registries hold, with the encoder's
// parameter record.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace SSystem {
class SFileInterface;
class SString;
}  // namespace SSystem

namespace ZorvikGL {

class ZGLImageObject;

// Encoder parameters: flags bit 0 says the quality is given; quality runs
// from 0 to 255, 256 being the encoder's default.
struct ZGLImageEncodeParam {
  enum : uint32_t { flagQuality = 1 };
  uint32_t flags;
  uint32_t quality;
};
static_assert(sizeof(ZGLImageEncodeParam) == 8);

class ZORVIK_API ZGLImageDecoderInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageDecoderInterface, SSystem::SObject)

 public:
  // Extensions come without the dot; both compare ASCII case-insensitively.
  virtual bool IsLoadableFileExtension(const char16_t* extension);  // false
  virtual bool IsLoadableMIMEType(const char16_t* mimeType);        // false
  // Decodes the file from its position into image; maxFrames 0 decodes every
  // frame, a positive number limits the frames of multi-frame sources. 0 on
  // success, else the decoder's code.
  virtual int DecodeImage(ZGLImageObject* image, SSystem::SFileInterface* file, unsigned maxFrames) = 0;
  // Keeps its place among the operations; nothing asks it. -1.
  virtual int GetDecoderReserved();
};

class ZORVIK_API ZGLImageEncoderInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageEncoderInterface, SSystem::SObject)

 public:
  // True, with the encoder's MIME type stored, when it writes the extension.
  virtual bool FileExtensionToMIMEType(const char16_t* extension, SSystem::SString& mimeType) = 0;
  virtual bool IsSupportedMIMEType(const char16_t* mimeType);  // false
  // Encodes image into file at its position; 0 on success.
  virtual int EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                          const ZGLImageEncodeParam* param) = 0;
};

// The ASCII case-insensitive compare of extensions and MIME types; a null
// text matches nothing.
extern "C" ZORVIK_API bool zglIsSameCodecName(const char16_t* text, const char16_t* name);

}  // namespace ZorvikGL
