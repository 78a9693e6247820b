// ZorvikGL::ZGLImageObject: what the abstract image answers by itself, and
// the helpers built on its operations.
#include "common/zorvikgl/zgl_image_object.h"

#include <cstring>

#include "common/system/s_critical_section.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_string.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_operations.h"

namespace ZorvikGL {

// Gives the abstract image its default answers and the helpers that image types share. The stubs
// report failure or nothing at all, and a subclass overrides those it supports. The helpers reach
// sizes and pixels through the virtual calls GetImageInfo, CreateBuffer and LockBuffer; locked
// pixels are wrapped in a temporary record for the image buffer functions, and ReleaseLock undoes
// the lock on the way out. Files go through the decoder and encoder managers. Buffer names live in
// the records and are read and shared under g_csmutexGlobal.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageObject, "ZorvikGL::ZGLImageObject", SSystem::SObject)

ZGLImageObject::~ZGLImageObject() = default;

unsigned ZGLImageObject::GetFrameCount() { return 0; }
unsigned ZGLImageObject::GetSequenceLength() { return 0; }
unsigned ZGLImageObject::GetSequenceTable(int* table, unsigned count) { return 0; }
int64_t ZGLImageObject::GetTotalTime() { return 0; }
int ZGLImageObject::FrameFromMilliSec(int64_t ms) { return 0; }
int ZGLImageObject::SelectFrame(unsigned frame, int half) { return 1; }

int ZGLImageObject::GetSelectedFrame(int* half) {
  if (half != nullptr) {
    *half = 0;
  }
  return 0;
}

int ZGLImageObject::GetImageInfo(ZGLImageInfo* info) { return 1; }
unsigned ZGLImageObject::GetPaletteTable(uint32_t* table, unsigned count) { return 0; }
// The helpers below test for this null: copying and blending then give 3, and GetPixel gives true.
uint8_t* ZGLImageObject::LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect) { return nullptr; }
int ZGLImageObject::FlushBuffer(uint32_t lockFlags) { return 1; }
int ZGLImageObject::UnlockBuffer(uint32_t lockFlags) { return 1; }
int ZGLImageObject::ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) { return 1; }
int ZGLImageObject::NormalizeToTexture(uint32_t bufferFlags) { return 1; }
int ZGLImageObject::NormalizeToMipmapTexture(uint32_t bufferFlags) { return 1; }
int ZGLImageObject::NormalizeToRenderTarget(uint32_t bufferFlags) { return 1; }
int ZGLImageObject::DenormalizeForTexture(uint32_t bufferFlags) { return 1; }
void ZGLImageObject::ReleaseBuffer() {}
unsigned ZGLImageObject::SetPaletteTable(const uint32_t* table, unsigned count) { return 0; }
void ZGLImageObject::SetSequenceTable(const int* table, unsigned count) {}

int ZGLImageObject::NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) {
  return 1;
}

ZGLImageObject* ZGLImageObject::NewAnimationReference(ZGLImageRect* regions, unsigned count) { return nullptr; }

ZGLImageObject* ZGLImageObject::GetReferenceRegion(ZGLImageRect* out, int frame) {
  // out must not be null; its x and y are left as they were.
  out->w = 0;
  out->h = 0;
  return nullptr;
}

int ZGLImageObject::ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) { return 1; }

ZGLImageBufferInterface* ZGLImageObject::FindBufferInterface(int kind, ZGLImageRect* region, bool thisLevelOnly) {
  return nullptr;
}

bool ZGLImageObject::AttachBufferInterface(ZGLImageBufferInterface* iface, bool atRoot) { return false; }
bool ZGLImageObject::DetachBufferInterface(ZGLImageBufferInterface* iface) { return false; }
int ZGLImageObject::NotifyBufferUpdate(const ZGLImageRect* rect) { return 1; }
void ZGLImageObject::FlushImageObject() {}
int ZGLImageObject::SyncBufferInterface(int kind) { return 1; }
int ZGLImageObject::ReleaseBufferInterface(int kind) { return 1; }
int ZGLImageObject::ReleaseAllBufferInterfaces() { return 1; }
int ZGLImageObject::InvalidateBufferInterfaces(int value) { return 1; }
ZGLImageObject* ZGLImageObject::GetImageObject() { return this; }
ZGLImageBuffer* ZGLImageObject::GetImageBuffer() { return nullptr; }

const char16_t* ZGLImageObject::GetBufferName() {
  // GetImageBuffer runs before the lock here but inside it in SetBufferName, so an override has to
  // work either way. The returned text is borrowed: it lasts only while the level that holds it
  // keeps that name.
  ZGLImageBuffer* buffer = GetImageBuffer();
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  for (ZGLImageBuffer* level = buffer; level != nullptr; level = level->pParent) {
    if (level->pName != nullptr) {
      return level->pName;
    }
  }
  return nullptr;
}

void ZGLImageObject::SetBufferName(const char16_t* name) {
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLImageBuffer* buffer = GetImageBuffer();
  if (buffer == nullptr) {
    return;
  }
  zglSetImageBufferName(buffer, name);
  // A buffer left without a name has nothing to pass on, so the parents keep what they have.
  if (buffer->pName == nullptr) {
    return;
  }
  for (ZGLImageBuffer* parent = buffer->pParent; parent != nullptr; parent = parent->pParent) {
    if (parent->pName == nullptr) {
      // Each parent that takes the shared text holds a reference of its own, so two unnamed
      // parents add two. Without it, the first level to let its name go could free the text under
      // the others. A parent already named is passed over and the walk goes on.
      zglAddRefImageMemory(buffer->pName);
      parent->pName = buffer->pName;
    }
  }
}

ZGLSize ZGLImageObject::GetSize() {
  ZGLImageInfo info{};
  // GetWidth and GetHeight each come through here, so a caller that needs both sides saves a
  // GetImageInfo by calling GetSize once.
  if (GetImageInfo(&info) != 0) {
    return {0, 0};
  }
  return {info.width, info.height};
}

int ZGLImageObject::GetWidth() { return GetSize().w; }

int ZGLImageObject::GetHeight() { return GetSize().h; }

uint32_t ZGLImageObject::GetFormat() {
  ZGLImageInfo info{};
  return GetImageInfo(&info) != 0 ? 0 : info.format;
}

int ZGLImageObject::CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                                 unsigned frameCount, int64_t durationMs) {
  // Clearing info passes pitches and an origin of 0 to the virtual overload. A subclass that
  // overrides that overload hides this one for calls through its own type, unless it has a using
  // declaration.
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  return CreateBuffer(&info, bufferFlags, frameCount, durationMs);
}

namespace {

// A record over locked pixels, as the lock described them.
ZGLImageBuffer LockedImageRecord(const ZGLImageInfo& info, uint8_t* pixels) {
  ZGLImageBuffer record;
  record.InitFromInfo(info);
  // The pixels are borrowed, so the record may be used only while the lock that gave them is held.
  record.pPixels = pixels;
  return record;
}

using ImageTransfer = int (*)(ZGLImageBuffer*, const ZGLImageBuffer*, int, int, const ZGLImageRect*);

int TransferImage(ZGLImageObject* target, ZGLImageObject* source, int x, int y, const ZGLImageRect* rect,
                  ImageTransfer transfer) {
  if (source == nullptr) {
    return 3;
  }
  ZGLImageInfo targetInfo{};
  ZGLImageInfo sourceInfo{};
  // Each guard is set only after its lock succeeded, so when one of the two fails, the other is
  // still undone on return. Guards go in reverse order: source is unlocked first, then target. An
  // image copied onto itself is locked twice and unlocked twice.
  ZGLImageObject::ReleaseLock targetLock;
  ZGLImageObject::ReleaseLock sourceLock;
  uint8_t* targetPixels = target->LockBuffer(&targetInfo, lockReadWrite, nullptr);
  if (targetPixels != nullptr) {
    targetLock.Set(target, lockReadWrite);
  }
  uint8_t* sourcePixels = source->LockBuffer(&sourceInfo, lockRead, nullptr);
  if (sourcePixels != nullptr) {
    sourceLock.Set(source, lockRead);
  }
  if (targetPixels == nullptr || sourcePixels == nullptr) {
    return 3;
  }
  ZGLImageBuffer targetRecord = LockedImageRecord(targetInfo, targetPixels);
  const ZGLImageBuffer sourceRecord = LockedImageRecord(sourceInfo, sourcePixels);
  return transfer(&targetRecord, &sourceRecord, x, y, rect);
}

}  // namespace

int ZGLImageObject::CreateFromBuffer(ZGLImageBuffer* record, uint64_t bufferFlags) {
  if (record == nullptr) {
    return 3;
  }
  if (const int created = CreateBuffer(record, bufferFlags, 1, 0); created != 0) {
    return created;
  }
  // All 256 entries are handed over, so a palette record must bring a full table.
  if ((record->format & formatFlagPalette) != 0 && record->pPalette != nullptr) {
    SetPaletteTable(record->pPalette, 256);
  }
  ZGLImageInfo info{};
  if (uint8_t* pixels = LockBuffer(&info, lockWrite, nullptr); pixels != nullptr) {
    // The guard ends with this block, so the write is finished before the origin is set.
    ReleaseLock unlock(this, lockWrite);
    ZGLImageBuffer target = LockedImageRecord(info, pixels);
    zglCopyImageBuffer(&target, record, 0, 0, nullptr);
  }
  SetImageOrigin(record->ptOrigin.x, record->ptOrigin.y);
  return 0;
}

namespace {

// The text after the last "." of the path; the whole path when it has none.
const char16_t* PathExtension(const char16_t* path) {
  // For "a.tar.gz" this ends at "gz", for "name." at the empty text before the terminator. The
  // result points into path and lasts no longer than it.
  const char16_t* extension = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'.') {
      extension = p + 1;
    }
  }
  return extension;
}

// Owns the file for one scope. A copy of the struct would delete the same file twice, so only the
// pointer is passed on. Deleting the null of a failed open does nothing.
struct FileCloser {
  SSystem::SFileInterface* file;
  ~FileCloser() { delete file; }
};

}  // namespace

int ZGLImageObject::LoadImageFile(const char16_t* path, const char16_t* mimeType) {
  if (path == nullptr) {
    return 1;
  }
  // A failed open is not tested here, because DecodeImageFile answers 1 for a null file. The file
  // is deleted once the result has been computed.
  FileCloser opened{SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead)};
  return DecodeImageFile(opened.file, path, mimeType);
}

int ZGLImageObject::DecodeImageFile(SSystem::SFileInterface* file, const char16_t* path, const char16_t* mimeType) {
  if (file == nullptr || path == nullptr) {
    return 1;
  }
  if (mimeType != nullptr) {
    return ZGLImageDecoderManager::DecodeImageFile(this, file, mimeType);
  }
  if (ZGLImageDecoderInterface* decoder = ZGLImageDecoderManager::FindByFileExtension(PathExtension(path))) {
    if (decoder->DecodeImage(this, file, 0) == 0) {
      return 0;
    }
    // The failed decoder may have moved the file position, so the next attempt starts over. It
    // starts at offset 0, not where the caller handed the file over, so the image has to begin at
    // the start of the file.
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
  }
  return ZGLImageDecoderManager::DecodeImageFile(this, file, nullptr);
}

// A file in place is replaced only by a complete image.
int ZGLImageObject::SaveImageFile(const char16_t* path, const char16_t* mimeType, const ZGLImageEncodeParam* param) {
  if (path == nullptr) {
    return 1;
  }
  SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(
      path, SSystem::modeCreate | SSystem::modeWrite | SSystem::modeCreateDirectory | SSystem::modeReplace);
  if (file == nullptr) {
    return 1;
  }
  if (mimeType == nullptr) {
    // The lookup fills in the type that belongs to the extension, and the encoder is called with
    // it. Both ways out pass the file and the encoder's result to FinishSavedFile; nothing here
    // deletes the file itself.
    SSystem::SString extensionType;
    if (ZGLImageEncoderInterface* encoder =
            ZGLImageEncoderManager::FindByFileExtension(PathExtension(path), extensionType)) {
      return SSystem::FinishSavedFile(file, encoder->EncodeImage(file, this, extensionType, param));
    }
    // Kept as callers know it: the engine's own format, whatever the name.
    SSystem::SArray<char> text;
    SSystem::Trace("ZGLImageObject::SaveImageFile: no encoder writes the extension of \"%s\"; writing OXQ\n",
                   SSystem::SString(path).ConvertToMultiByte(text));
  }
  return SSystem::FinishSavedFile(file, ZGLImageEncoderManager::EncodeImage(file, this, mimeType, param));
}

int ZGLImageObject::CopyImage(ZGLImageObject* source, int x, int y, const ZGLImageRect* rect) {
  return TransferImage(this, source, x, y, rect, zglCopyImageBuffer);
}

int ZGLImageObject::BlendImage(ZGLImageObject* source, int x, int y, const ZGLImageRect* rect) {
  return TransferImage(this, source, x, y, rect, zglBlendImageBuffer);
}

// The whole frame is locked for one pixel, so a loop over many pixels does better to lock once
// itself. On failure value stays unwritten.
bool ZGLImageObject::GetPixel(uint32_t* value, unsigned x, unsigned y) {
  ZGLImageInfo info{};
  uint8_t* pixels = LockBuffer(&info, lockReadWrite, nullptr);
  if (pixels == nullptr) {
    return true;
  }
  // Unlocked for writing: the counterparts hear of it as of a write.
  ReleaseLock unlock(this, lockReadWrite);
  // Blocks hold no values of single pixels.
  if (x >= static_cast<unsigned>(info.width) || y >= static_cast<unsigned>(info.height) ||
      (info.format & formatFlagBlock4x4) != 0) {
    // The coordinates are unsigned, so a negative one arrives as a huge number and is refused: -1
    // becomes 4294967295.
    return true;
  }
  // Widened to 64 bits before multiplying. With lines of 64 bytes and a step of 4, pixel (3, 2)
  // lies at byte 2 * 64 + 3 * 4 = 140.
  const uint8_t* p = pixels + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel;
  switch (info.depth) {
    case 8:
      *value = p[0];
      return false;
    case 16: {
      uint16_t v;
      // Copied rather than read through a cast pointer, since p need not be aligned for the wider
      // type.
      std::memcpy(&v, p, 2);
      *value = v;
      return false;
    }
    // The first byte is the lowest: bytes 0x11, 0x22, 0x33 give 0x332211, with the top byte 0.
    case 24:
      *value = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
      return false;
    case 32:
      std::memcpy(value, p, 4);
      return false;
    default:
      return true;
  }
}

void ZGLImageObject::ReleaseLock::Release() {
  // Clearing the pointer makes a second call do nothing, so the destructor does not unlock again
  // after an explicit Release. The pointer holds no reference: the image must outlive the guard.
  if (m_pImage != nullptr) {
    m_pImage->UnlockBuffer(m_nFlags);
    m_pImage = nullptr;
  }
}

}  // namespace ZorvikGL
