// The image decoder registry.
#include "common/zorvikgl/zgl_image_decoder_manager.h"

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_avi_image_decoder.h"
#include "common/zorvikgl/zgl_gdiplus_image_decoder.h"
#include "common/zorvikgl/zgl_image_codec_list.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_ox_image_decoder.h"
#include "common/zorvikgl/zgl_psd_image_decoder.h"
#include "common/zorvikgl/zgl_tga_image_decoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_decoder.h"

namespace ZorvikGL {

// Keeps one process-wide list of decoders and runs image files through it. RegisterDefaultDecoders
// builds the list from a table of factory functions, one per slot, so a replacement set with
// SetDefaultDecoder has to be in place before that call. Lookups take the first match, and
// DecodeImageFile falls back from the MIME type's decoder to trying the whole list. Decoding works
// on a seekable file, so any other source is first copied into memory.
SSystem::SObjectArray<ZGLImageDecoderInterface>* ZGLImageDecoderManager::m_arrayImageDecoder = nullptr;

namespace {

// Static storage starts out as null pointers before any constructor runs, so another file's static
// initializer can call SetDefaultDecoder without its entry being cleared later.
ZGLImageDecoderManager::NewDecoderFunc g_pfnDefaultDecoders[ZGLImageDecoderManager::countDefaultSlots];
bool g_bExtendedImageCodecs = true;

ZGLImageDecoderInterface* NewGdiplusImageDecoder() { return new ZGLGdiplusImageDecoder; }
ZGLImageDecoderInterface* NewAVIImageDecoder() { return new ZGLAVIImageDecoder; }
ZGLImageDecoderInterface* NewOXImageDecoder() { return new ZGLOXImageDecoder; }
ZGLImageDecoderInterface* NewWindowsBitmapDecoder() { return new ZGLWindowsBitmapDecoder; }
ZGLImageDecoderInterface* NewTGAImageDecoder() { return new ZGLTGAImageDecoder; }
ZGLImageDecoderInterface* NewPSDImageDecoder() { return new ZGLPSDImageDecoder; }

// Decoders may read ahead and must be able to go back: a file that cannot
// seek is read into copy once and copy is read instead.
SSystem::SFileInterface* SeekableImageSource(SSystem::SFileInterface* file, SSystem::SSmartBuffer& copy) {
  if (file->IsSeekable()) {
    return file;
  }
  copy.ReadFromStream(file, static_cast<unsigned>(-1));
  copy.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The result points into the caller's buffer, so copy must outlive every use of it. Offset 0 of
  // the copy is the place where the source stood.
  return &copy;
}

}  // namespace

void ZGLImageDecoderManager::SetDefaultDecoder(DefaultSlot slot, NewDecoderFunc create) {
  if (slot >= 0 && slot < countDefaultSlots) {
    g_pfnDefaultDecoders[slot] = create;
  }
}

void ZGLImageDecoderManager::EnableExtendedCodecs(bool enable) { g_bExtendedImageCodecs = enable; }

bool ZGLImageDecoderManager::AreExtendedCodecsEnabled() { return g_bExtendedImageCodecs; }

void ZGLImageDecoderManager::RegisterDefaultDecoders() {
  if (m_arrayImageDecoder != nullptr) {
    return;
  }
  // Only empty slots get the built-in factory, so one set earlier wins. The table outlives
  // DeleteDecoders, and a later registration uses the same factories.
  if (g_pfnDefaultDecoders[slotExtended] == nullptr) {
    g_pfnDefaultDecoders[slotExtended] = &NewGdiplusImageDecoder;
  }
  if (g_pfnDefaultDecoders[slotAVI] == nullptr) {
    g_pfnDefaultDecoders[slotAVI] = &NewAVIImageDecoder;
  }
  if (g_pfnDefaultDecoders[slotOXQ] == nullptr) {
    g_pfnDefaultDecoders[slotOXQ] = &NewOXImageDecoder;
  }
  if (g_pfnDefaultDecoders[slotBMP] == nullptr) {
    g_pfnDefaultDecoders[slotBMP] = &NewWindowsBitmapDecoder;
  }
  if (g_pfnDefaultDecoders[slotTGA] == nullptr) {
    g_pfnDefaultDecoders[slotTGA] = &NewTGAImageDecoder;
  }
  if (g_pfnDefaultDecoders[slotPSD] == nullptr) {
    g_pfnDefaultDecoders[slotPSD] = &NewPSDImageDecoder;
  }
  m_arrayImageDecoder = new SSystem::SObjectArray<ZGLImageDecoderInterface>;
  for (int slot = 0; slot < countDefaultSlots; ++slot) {
    if (g_pfnDefaultDecoders[slot] == nullptr || (slot == slotExtended && !g_bExtendedImageCodecs)) {
      continue;
    }
    // A factory may return null, and skipped slots leave no gap, so a list index is not a slot
    // number: with the extended codecs off, the slotAVI decoder comes first, at index 0.
    if (ZGLImageDecoderInterface* decoder = g_pfnDefaultDecoders[slot]()) {
      m_arrayImageDecoder->Add(decoder);
    }
  }
}

void ZGLImageDecoderManager::DeleteDecoders() {
  delete m_arrayImageDecoder;
  // The null pointer is what lets RegisterDefaultDecoders build a new list.
  m_arrayImageDecoder = nullptr;
}

ZGLImageDecoderInterface* ZGLImageDecoderManager::FindByFileExtension(const char16_t* extension) {
  return zglFindCodec(m_arrayImageDecoder,
                      [extension](ZGLImageDecoderInterface* d) { return d->IsLoadableFileExtension(extension); });
}

ZGLImageDecoderInterface* ZGLImageDecoderManager::FindByMIMEType(const char16_t* mimeType) {
  return zglFindCodec(m_arrayImageDecoder,
                      [mimeType](ZGLImageDecoderInterface* d) { return d->IsLoadableMIMEType(mimeType); });
}

int ZGLImageDecoderManager::DecodeByAnyDecoder(ZGLImageObject* image, SSystem::SFileInterface* file,
                                               unsigned maxFrames) {
  SSystem::SSmartBuffer copy;
  file = SeekableImageSource(file, copy);
  SSystem::g_csmutexGlobal->Lock();
  SSystem::SObjectArray<ZGLImageDecoderInterface>* decoders = m_arrayImageDecoder;
  const unsigned count = decoders != nullptr ? decoders->GetLength() : 0;
  // The length is read again on each round because the mutex is released while decoding, and the
  // list may have become shorter than count.
  for (unsigned i = 0; i < count && i < decoders->GetLength(); ++i) {
    ZGLImageDecoderInterface* decoder = (*decoders)[i];
    if (decoder == nullptr) {
      continue;
    }
    const uint64_t position = file->GetPosition();
    // Decoding runs without the global mutex, which guards only the walk through the list; the
    // success path therefore returns with it already unlocked.
    SSystem::g_csmutexGlobal->Unlock();
    if (decoder->DecodeImage(image, file, maxFrames) == 0) {
      return 0;
    }
    SSystem::g_csmutexGlobal->Lock();
    // A failed decoder may have read any distance, so the next one must be put back at the same
    // start.
    file->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
  }
  SSystem::g_csmutexGlobal->Unlock();
  return 1;
}

int ZGLImageDecoderManager::DecodeImageFile(ZGLImageObject* image, SSystem::SFileInterface* file,
                                            const char16_t* mimeType) {
  ZGLImageDecoderInterface* decoder = FindByMIMEType(mimeType);
  if (decoder == nullptr) {
    return DecodeByAnyDecoder(image, file, 0);
  }
  // The others start where the MIME type's decoder started.
  SSystem::SSmartBuffer copy;
  file = SeekableImageSource(file, copy);
  // The start need not be 0: an image that begins at byte 128 of a larger file is retried from
  // 128.
  const uint64_t start = file->GetPosition();
  if (decoder->DecodeImage(image, file, 0) == 0) {
    return 0;
  }
  file->Seek(static_cast<int64_t>(start), SSystem::SFileInterface::SeekBegin);
  // file is seekable by now, so no second copy is made. The MIME type's decoder is still in the
  // list and gets another try in its turn.
  return DecodeByAnyDecoder(image, file, 0);
}

}  // namespace ZorvikGL
