// Base answers of the image decoder and encoder interfaces.
#include "common/zorvikgl/zgl_image_decoder_interface.h"

#include "common/system/s_string.h"

namespace ZorvikGL {

// Supplies refusing defaults, so a decoder that overrides only DecodeImage matches no extension or
// MIME type and is reached only by trying decoders in turn.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageDecoderInterface, "ZorvikGL::ZGLImageDecoderInterface", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageEncoderInterface, "ZorvikGL::ZGLImageEncoderInterface", SSystem::SObject)

bool ZGLImageDecoderInterface::IsLoadableFileExtension(const char16_t* extension) { return false; }

bool ZGLImageDecoderInterface::IsLoadableMIMEType(const char16_t* mimeType) { return false; }

int ZGLImageDecoderInterface::GetDecoderReserved() { return -1; }

bool ZGLImageEncoderInterface::IsSupportedMIMEType(const char16_t* mimeType) { return false; }

bool zglIsSameCodecName(const char16_t* text, const char16_t* name) {
  // The null test must come first, since it keeps a null text out of CompareNoCase; name is passed
  // on unchecked.
  return text != nullptr && SSystem::SString::CompareNoCase(text, name) == 0;
}

}  // namespace ZorvikGL
