// The image encoder registry.
#include "common/zorvikgl/zgl_image_encoder_manager.h"

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_gdiplus_image_encoder.h"
#include "common/zorvikgl/zgl_image_codec_list.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_ox_image_encoder.h"
#include "common/zorvikgl/zgl_tga_image_encoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"

namespace ZorvikGL {

// Keeps one process-wide list of encoders and writes images through it. RegisterDefaultEncoders
// builds the list from a table of factories, where entries made with SetDefaultEncoder take
// precedence over the built-in ones. EncodeImage then picks the first encoder that accepts the
// MIME type and either lets it write straight to the target or collects its output in memory
// first.
SSystem::SObjectArray<ZGLImageEncoderInterface>* ZGLImageEncoderManager::m_arrayImageEncoder = nullptr;

namespace {

ZGLImageEncoderManager::NewEncoderFunc g_pfnDefaultEncoders[ZGLImageEncoderManager::countDefaultSlots];

ZGLImageEncoderInterface* NewGdiplusImageEncoder() { return new ZGLGdiplusImageEncoder; }
ZGLImageEncoderInterface* NewOXImageEncoder() { return new ZGLOXImageEncoder; }
ZGLImageEncoderInterface* NewWindowsBitmapEncoder() { return new ZGLWindowsBitmapEncoder; }
ZGLImageEncoderInterface* NewTGAImageEncoder() { return new ZGLTGAImageEncoder; }

}  // namespace

void ZGLImageEncoderManager::SetDefaultEncoder(DefaultSlot slot, NewEncoderFunc create) {
  if (slot >= 0 && slot < countDefaultSlots) {
    g_pfnDefaultEncoders[slot] = create;
  }
}

void ZGLImageEncoderManager::RegisterDefaultEncoders() {
  if (m_arrayImageEncoder != nullptr) {
    return;
  }
  if (g_pfnDefaultEncoders[slotOXQ] == nullptr) {
    g_pfnDefaultEncoders[slotOXQ] = &NewOXImageEncoder;
  }
  if (g_pfnDefaultEncoders[slotBMP] == nullptr) {
    g_pfnDefaultEncoders[slotBMP] = &NewWindowsBitmapEncoder;
  }
  if (g_pfnDefaultEncoders[slotTGA] == nullptr) {
    g_pfnDefaultEncoders[slotTGA] = &NewTGAImageEncoder;
  }
  if (g_pfnDefaultEncoders[slotExtended] == nullptr) {
    g_pfnDefaultEncoders[slotExtended] = &NewGdiplusImageEncoder;
  }
  m_arrayImageEncoder = new SSystem::SObjectArray<ZGLImageEncoderInterface>;
  for (int slot = 0; slot < countDefaultSlots; ++slot) {
    // The extended codecs obey the decoder manager's switch, read at this moment, so it must be
    // set before either registry is filled. Their slot is the last one here, so for a type that
    // several encoders accept, the engine's own are found first.
    if (g_pfnDefaultEncoders[slot] == nullptr ||
        (slot == slotExtended && !ZGLImageDecoderManager::AreExtendedCodecsEnabled())) {
      continue;
    }
    if (ZGLImageEncoderInterface* encoder = g_pfnDefaultEncoders[slot]()) {
      m_arrayImageEncoder->Add(encoder);
    }
  }
}

void ZGLImageEncoderManager::DeleteEncoders() {
  delete m_arrayImageEncoder;
  m_arrayImageEncoder = nullptr;
}

ZGLImageEncoderInterface* ZGLImageEncoderManager::FindByFileExtension(const char16_t* extension,
                                                                      SSystem::SString& mimeType) {
  // mimeType is captured by reference because the matching encoder itself stores its type there
  // during the search.
  return zglFindCodec(m_arrayImageEncoder,
                      [&](ZGLImageEncoderInterface* e) { return e->FileExtensionToMIMEType(extension, mimeType); });
}

int ZGLImageEncoderManager::EncodeImage(SSystem::SFileInterface* file, ZGLImageObject* image, const char16_t* mimeType,
                                        const ZGLImageEncodeParam* param) {
  // The default is put in before the search, so both the lookup and the chosen encoder see a real
  // type, never null.
  if (mimeType == nullptr) {
    mimeType = u"image/x-oxq";
  }
  ZGLImageEncoderInterface* encoder = zglFindCodec(
      m_arrayImageEncoder, [mimeType](ZGLImageEncoderInterface* e) { return e->IsSupportedMIMEType(mimeType); });
  if (encoder == nullptr) {
    return 1;
  }
  // Here the encoder writes directly into the target, and nothing in this method restores its
  // contents or position if encoding fails.
  if (file->IsSeekable()) {
    return encoder->EncodeImage(file, image, mimeType, param);
  }
  // A target that cannot go back gets the bytes only once they are complete.
  SSystem::SSmartBuffer buffer;
  const int result = encoder->EncodeImage(&buffer, image, mimeType, param);
  // Leaving before the write keeps an unseekable target untouched when the encoder fails, and the
  // caller gets the encoder's own code.
  if (result != 0) {
    return result;
  }
  buffer.WriteToStream(file, -1);
  return 0;
}

}  // namespace ZorvikGL
