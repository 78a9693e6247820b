// QYSZorvik2::QYSImageObject.
#include "common/script_vm/qys_image_object.h"

#include <algorithm>

#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_render_context_object.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"

namespace QYSZorvik2 {

using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;
using ZorvikGL::ZGLImageRect;

VKL_IMPLEMENT_RUNTIME_CLASS(QYSImageObject, "QYSZorvik2::QYSImageObject", QYSVolatileObject)

namespace {

// What a saved image's kind 3 keeps of its buffer: the image information
// with the reserved word written as 0.
constexpr uint32_t kImageStateInfoWords = 10;
// The state code writes and reads these fields one word at a time by position. A field added to
// the structure stops the build here until SaveObjectState and LoadObjectState are changed
// together.
static_assert(sizeof(ZGLImageInfo) == kImageStateInfoWords * 4,
              "the image information is ten words");

// Relaxed order is enough, because a reference is added only to a record that something else
// already keeps alive; the increment publishes no data.
void AddImageRecordReference(ZGLImageBuffer* record) {
  __atomic_add_fetch(&record->nRefCount, 1, __ATOMIC_RELAXED);
}

// Gives the release function the void* signature that RetireMemory takes as its callback.
void ReleaseKeptImageRecord(void* record) {
  zglReleaseImageBuffer(static_cast<ZGLImageBuffer*>(record));
}

// The bytes a buffer's lines take from the lowest address to the end of its
// last pixel (lines may run bottom-up; a view's last line ends at its last
// pixel, not at the pitch). False when nothing can be addressed.
bool ImageLinesExtent(const ZGLImageInfo& info, uint8_t* origin, uint8_t*& start, uint32_t& size) {
  // Empty sides are refused here because the arithmetic below uses width - 1 and height - 1.
  if (origin == nullptr || info.width <= 0 || info.height <= 0) {
    return false;
  }
  const bool blocks = (info.format & ZorvikGL::formatFlagBlock4x4) != 0;
  // A 4x4 block holds 16 pixels, so it takes 16 * depth / 8 = 2 * depth bytes: 8 bytes at depth 4.
  // Pixels narrower than a byte still need the whole byte they lie in.
  const int64_t lastPixel = blocks           ? 2 * int64_t{info.depth}
                            : info.depth < 8 ? 1
                                             : std::max<int64_t>(info.pitchPixel, 1);
  // Block rows start at every fourth line, so the last line is rounded down to a multiple of 4: a
  // height of 10 gives 9 & ~3 = 8.
  const int64_t lastLine =
      blocks ? (int64_t{info.height} - 1) & ~int64_t{3} : int64_t{info.height} - 1;
  const int64_t lineOffset = lastLine * info.pitchLine;
  const int64_t pixelOffset = ZorvikGL::ImagePixelOffset(info, int64_t{info.width} - 1, 0);
  // With 3 lines, a line pitch of -64, 4-byte pixels and a last pixel at offset 36, lineOffset is
  // -128. Then low is -128, high is 0 + 36 + 4 = 40, and the block is 168 bytes starting 128 below
  // origin.
  const int64_t low = std::min<int64_t>(lineOffset, 0);
  const int64_t high = std::max<int64_t>(lineOffset, 0) + pixelOffset + lastPixel;
  // The check is made on the 64-bit difference, before the size is narrowed to 32 bits.
  if (high - low > SSystem::kMaxImageBlockBytes) {
    return false;
  }
  start = origin + low;
  size = static_cast<uint32_t>(high - low);
  return true;
}

// The extension of path's file name: after the last '.' of the text after
// the last '/' or '\'; empty without one.
SSystem::SString ImagePathExtension(const char16_t* path) {
  const char16_t* name = path;
  for (const char16_t* p = path; *p != 0; ++p) {
    if (*p == u'/' || *p == u'\\') {
      name = p + 1;
    }
  }
  const char16_t* dot = nullptr;
  for (const char16_t* p = name; *p != 0; ++p) {
    if (*p == u'.') {
      dot = p;
    }
  }
  return SSystem::SString(dot != nullptr ? dot + 1 : u"");
}

}  // namespace

// Stops the interpreters for a change of the buffers (they cache the block
// of the handle) and keeps the current buffer until the natives running now
// have returned (they may hold pointers into it). An image no script can
// reach (no handle) needs neither.
class QYSImageObject::BufferChange {
 public:
  // The decision is taken once and kept, so the destructor undoes exactly what the constructor
  // did, whatever happens to the handle in between.
  explicit BufferChange(QYSImageObject& image) : m_bStopped(image.handle != 0) {
    if (!m_bStopped) {
      return;
    }
    // The interpreters are stopped before the lock is taken, and the lock covers only the reading
    // of m_pBuffer and the added reference, since GetMemoryBlock reads the same pointer under it.
    QYSZorvik2Processor::AssertLock();
    SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    m_pKept = image.m_pBuffer;
    if (m_pKept != nullptr) {
      AddImageRecordReference(m_pKept);
    }
  }
  ~BufferChange() {
    if (!m_bStopped) {
      return;
    }
    // The extra reference outlives the scope. A buffer with count 1 goes to 2 in the constructor
    // and back to 1 when the image drops it; the retirement releases the last one later. Without
    // it, the pixels could be freed under a running native.
    QYSZorvik2Processor::AssertUnlock();
    if (m_pKept != nullptr) {
      QYSZorvik2Processor::RetireMemory(m_pKept, ReleaseKeptImageRecord);
    }
  }
  BufferChange(const BufferChange&) = delete;
  BufferChange& operator=(const BufferChange&) = delete;

 private:
  bool m_bStopped;
  ZGLImageBuffer* m_pKept = nullptr;
};

QYSImageObject::~QYSImageObject() = default;

const char* QYSImageObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* QYSImageObject::GetScriptClassName() { return u"ZorvikGL::Image"; }

// Returns false when the handle has no pixels to reach, so an address into the image does not
// translate. The lock keeps m_pBuffer and its record steady while the extent is worked out.
bool QYSImageObject::GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) {
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  if (m_pBuffer == nullptr) {
    return false;
  }
  ZGLImageInfo addressing{};
  uint8_t* origin = zglGetAddressableImageBuffer(m_pBuffer, &addressing);
  uint8_t* start = nullptr;
  uint32_t size = 0;
  if (!ImageLinesExtent(addressing, origin, start, size)) {
    return false;
  }
  // The block starts at the lowest byte, which for bottom-up lines is the last line and not the
  // origin. An offset of 0 therefore means start, not the first pixel.
  block.offsetBase = 0;
  block.sizeBlock = size;
  block.ptrData = start;
  return true;
}

void QYSImageObject::OnRelease(StandardVM* machine, Context* context) {
  // The holders let go before the base class releases the object, while this image is still whole
  // and its address can be compared with the pointers they keep.
  for (VKLObject* holder : m_holders.TakeLiving()) {
    ForgetIn(holder);
  }
  QYSVolatileObject::OnRelease(machine, context);
}

void QYSImageObject::ForgetIn(VKLObject* holder) {
  // The holders keep ZGLImageObject pointers. With several base classes that address can differ
  // from the one of the QYSImageObject, so the comparisons use the converted pointer.
  ZGLImageObject* self = this;
  // The first matching type ends the search, so the order matters for an object that would pass
  // more than one of these casts.
  if (auto* wrapper = vkl_cast<RenderContextObject>(holder)) {
    wrapper->ForgetImage(self);
    return;
  }
  if (auto* painter = vkl_cast<ZorvikGL::ZGLPaintContextInterface>(holder)) {
    // A painter noted earlier may have moved on to another image since, so it is detached only if
    // this image is still its target or its depth buffer. One call covers both roles.
    if (painter->GetTargetImage() == self || painter->GetTargetZBuffer() == self) {
      painter->DetachTargetImage();
    }
    return;
  }
  if (auto* material = vkl_cast<MaterialObject>(holder)) {
    material->ForgetImage(self);
  }
}

void QYSImageObject::NoteHolder(Object* holder) { m_holders.Note(holder); }

// ---- recording ----

int QYSImageObject::SelectFrame(unsigned frame, int half) {
  // The guard is declared first in each of these overrides, so it keeps the buffer that was
  // current before the base class replaces it, and lets the interpreters go only after the base
  // call has returned.
  BufferChange change(*this);
  // The request is recorded before the base class answers, so the record holds what was asked for,
  // whatever the result.
  m_source.frame = static_cast<int32_t>(frame);
  m_source.side = half;
  return ZGLMultiImage::SelectFrame(frame, half);
}

int QYSImageObject::NormalizeToTexture(uint32_t bufferFlags) {
  BufferChange change(*this);
  // The bits add up over several calls: flags of 0x8 here give 0x18, and a later mipmap
  // normalisation with flags 0 makes that 0x38. ReplayNormalizations reads this word after a file
  // has been loaded again.
  m_source.creationFlags |= bufferFlags | NORMALIZED_TEXTURE;
  return ZGLMultiImage::NormalizeToTexture(bufferFlags);
}

int QYSImageObject::NormalizeToMipmapTexture(uint32_t bufferFlags) {
  BufferChange change(*this);
  m_source.creationFlags |= bufferFlags | NORMALIZED_MIPMAP_TEXTURE;
  return ZGLMultiImage::NormalizeToMipmapTexture(bufferFlags);
}

int QYSImageObject::NormalizeToRenderTarget(uint32_t bufferFlags) {
  BufferChange change(*this);
  m_source.creationFlags |= bufferFlags | NORMALIZED_RENDER_TARGET;
  return ZGLMultiImage::NormalizeToRenderTarget(bufferFlags);
}

int QYSImageObject::DenormalizeForTexture(uint32_t bufferFlags) {
  BufferChange change(*this);
  return ZGLMultiImage::DenormalizeForTexture(bufferFlags);
}

int QYSImageObject::CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags,
                                 unsigned frameCount, int64_t durationMs) {
  // The source record is left alone here; CreateRecordedBuffer fills it in after this call has
  // succeeded.
  BufferChange change(*this);
  return ZGLMultiImage::CreateBuffer(info, bufferFlags, frameCount, durationMs);
}

void QYSImageObject::ReleaseBuffer() {
  BufferChange change(*this);
  // Only the kind and the normalisation word are reset; the recorded frame and side stay. Callers
  // that set up a new record must therefore do so after this call, not before.
  m_source.kind = SOURCE_NONE;
  m_source.creationFlags = 0;
  ZGLMultiImage::ReleaseBuffer();
}

int QYSImageObject::NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth,
                                    int maxHeight) {
  BufferChange change(*this);
  return ZGLMultiImage::NormalizeFormat(format, depth, flags, maxWidth, maxHeight);
}

int QYSImageObject::ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) {
  BufferChange change(*this);
  return ZGLMultiImage::ReferImage(frame, source, rect);
}

bool QYSImageObject::IsWithinScriptImageCaps(const ZGLImageInfo& info, uint64_t frameCount) {
  // Sides are tested for negative values while still signed, because the casts below would turn -1
  // into 4294967295.
  if (info.width < 0 || info.height < 0 || info.width > SSystem::kMaxImageSide ||
      info.height > SSystem::kMaxImageSide || frameCount > SSystem::kMaxImageFrames) {
    return false;
  }
  // Depth is rounded up to whole bytes per pixel, so 24 bits count as 3 and 1 bit counts as 1. Ten
  // frames of 640 x 480 at 32 bits come to 640 * 480 * 4 * 10 = 12288000 bytes.
  const uint64_t frameBytes = uint64_t{static_cast<uint32_t>(info.width)} *
                              static_cast<uint32_t>(info.height) * ((uint64_t{info.depth} + 7) / 8);
  return frameBytes * frameCount <= SSystem::kMaxMultiFrameImageBytes;
}

int QYSImageObject::CreateRecordedBuffer(const ZGLImageInfo* info, uint32_t bufferFlags,
                                         unsigned frameCount, int64_t durationMs) {
  // A refusal comes before CreateBuffer is called, so the present buffer and its record stay as
  // they are.
  if (info == nullptr || !IsWithinScriptImageCaps(*info, frameCount)) {
    return 3;
  }
  // The 32-bit flags are sign-extended to the 64 bits CreateBuffer takes: 0x80000000 becomes
  // 0xFFFFFFFF80000000, while flags without the top bit keep their value.
  const int64_t widened = static_cast<int32_t>(bufferFlags);
  const int result = CreateBuffer(info, static_cast<uint64_t>(widened), frameCount, durationMs);
  if (result == 0) {
    m_source.kind = SOURCE_RECORD;
    m_source.creationFlags = bufferFlags;
    m_source.creationFrames = static_cast<int32_t>(frameCount);
    m_source.creationDuration = durationMs;
  }
  return result;
}

// ---- references ----

void QYSImageObject::TakeSingleFrame(ZGLImageBuffer* record) {
  BufferChange change(*this);
  // The qualified call drops only the current buffer. The virtual ReleaseBuffer would also reset
  // the source record, which ResolveAfterLoad and NewReference manage themselves.
  ZGLSmartImage::ReleaseBuffer();
  ReleaseFrames();
  m_arraySequence.RemoveAll();
  m_nDuration = 0;
  if (record != nullptr) {
    m_arrayFrames.Add(record);
    ZGLMultiImage::SelectFrame(0, ZorvikGL::stereoRight);
  }
}

void QYSImageObject::ReferToFrames(QYSImageObject& source, const ZGLImageRect* rect, int half) {
  BufferChange change(*this);
  ZGLSmartImage::ReleaseBuffer();
  ReleaseFrames();
  m_arraySequence = source.m_arraySequence;
  m_nDuration = source.m_nDuration;
  for (ZGLImageBuffer* record : source.m_arrayFrames) {
    const bool sideBySide =
        record != nullptr && (record->format & ZorvikGL::formatFlagSideBySide) != 0;
    // An empty frame keeps its place, so that the frame numbers in the copied sequence table still
    // match.
    if (record == nullptr) {
      m_arrayFrames.Add(nullptr);
    } else if (rect != nullptr || (half != ZorvikGL::stereoBoth && sideBySide)) {
      m_arrayFrames.Add(zglNewImageBufferView(record, rect, half));
    } else {
      AddImageRecordReference(record);
      m_arrayFrames.Add(record);
    }
  }
}

ZGLImageObject* QYSImageObject::NewReference(const ZGLImageRect* rect, int frame, int half) {
  auto* image = new QYSImageObject;
  // A negative frame refers to the whole animation and keeps this image's selected frame; any
  // other value gives a single-frame image. Only the second path can return null, and it deletes
  // the new image first.
  if (frame < 0) {
    image->ReferToFrames(*this, rect, half);
    image->ZGLMultiImage::SelectFrame(static_cast<unsigned>(m_nSelectedFrame), half);
  } else {
    ZGLImageBuffer* record = GetFrameBuffer(static_cast<unsigned>(frame));
    ZGLImageBuffer* view = record != nullptr ? zglNewImageBufferView(record, rect, half) : nullptr;
    if (view == nullptr) {
      delete image;
      return nullptr;
    }
    image->TakeSingleFrame(view);
  }
  SourceRecord& reference = image->m_source;
  reference.kind = SOURCE_REFERENCE;
  // The handle is recorded, not the pointer, because addresses do not survive a save;
  // ResolveAfterLoad looks the handle up again.
  reference.sourceHandle = handle;
  reference.sourceFrame = frame;
  reference.referenceFlags = half;
  // Without a rectangle the present full size is recorded, so a reference to a 64 x 32 image
  // stores {0, 0, 64, 32} and is rebuilt through views of that area.
  reference.rect = rect != nullptr ? *rect : ZGLImageRect{0, 0, GetWidth(), GetHeight()};
  return image;
}

ZGLImageObject* QYSImageObject::NewAnimationReference(ZGLImageRect* regions, unsigned count) {
  ZGLImageObject* shared = ZGLMultiImage::NewAnimationReference(regions, count);
  if (shared == nullptr) {
    return nullptr;
  }
  auto* image = new QYSImageObject;
  // The root gets its own reference before shared is deleted; in the other order, deleting shared
  // could free the root while the new image takes it.
  if (ZGLImageBuffer* root = shared->GetImageBuffer()) {
    AddImageRecordReference(root);
    image->TakeSingleFrame(root);
  }
  delete shared;
  return image;
}

// ---- loading ----

void QYSImageObject::AdoptContent(QYSImageObject& other) {
  BufferChange change(*this);
  // The current buffer belongs to the old frames, so it goes first. The swap then hands those
  // frames to other, whose ReleaseBuffer below frees them.
  ZGLSmartImage::ReleaseBuffer();
  m_arrayFrames.Swap(other.m_arrayFrames);
  m_arraySequence.Swap(other.m_arraySequence);
  std::swap(m_nDuration, other.m_nDuration);
  // The selection is read before other is released. If no frame was selected in other (-1), frame
  // 0 with both sides is taken.
  const int frame = std::max(other.m_nSelectedFrame, 0);
  const int half = other.m_nSelectedFrame >= 0 ? other.m_nSelectedHalf : ZorvikGL::stereoBoth;
  other.ZGLMultiImage::ReleaseBuffer();
  ZGLMultiImage::SelectFrame(static_cast<unsigned>(frame), half);
}

int QYSImageObject::LoadImage(StandardVM* machine, const char16_t* path, const char16_t* mimeType,
                              int32_t flags) {
  // Releasing first means that each failure below leaves the image empty, with SOURCE_NONE
  // recorded.
  ReleaseBuffer();
  constexpr unsigned kImageOpenFlags = SSystem::modeRead | SSystem::shareRead;
  SSystem::SFileInterface* file =
      machine != nullptr && path != nullptr ? machine->OpenFile(path, kImageOpenFlags) : nullptr;
  if (file == nullptr) {
    return 1;
  }
  // Decoding goes into a local image without a handle, so its buffer changes do not stop the
  // interpreters; they stop only for the short swap in AdoptContent.
  QYSImageObject decoded;
  const SSystem::SString extension = ImagePathExtension(path);
  bool byExtension = false;
  if (ZorvikGL::ZGLImageDecoderInterface* decoder =
          ZorvikGL::ZGLImageDecoderManager::FindByFileExtension(extension.GetString())) {
    byExtension = decoder->DecodeImage(&decoded, file, 0) == 0;
    if (!byExtension) {
      // A failed decoder may have left frames behind and moved the file position, so both are
      // reset before the general search reads the file from its start.
      decoded.ZGLMultiImage::ReleaseBuffer();
      file->Seek(0, SSystem::SFileInterface::SeekBegin);
    }
  }
  const bool read = byExtension || ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(&decoded, file,
                                                                                     mimeType) == 0;
  // The opened file belongs to this function and is deleted on success and failure alike, before
  // the result is looked at.
  delete file;
  if (!read) {
    return 1;
  }
  AdoptContent(decoded);
  m_source.kind = SOURCE_FILE;
  m_source.path = path;
  // The MIME type is kept only if it was passed to the decoding that succeeded. For "a.png" given
  // with "image/jpeg" and decoded by its extension, an empty text is stored, and LoadObjectState
  // turns that back into null.
  m_source.mimeType = byExtension || mimeType == nullptr ? u"" : mimeType;
  m_source.loadFlags = flags;
  return 0;
}

int QYSImageObject::ReadImage(SSystem::SFileInterface* file, const char16_t* mimeType, int32_t) {
  // The file stays with the caller, unlike in LoadImage. The old content is gone even when
  // decoding fails.
  ReleaseBuffer();
  QYSImageObject decoded;
  const int result = ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(&decoded, file, mimeType);
  if (result == 0) {
    AdoptContent(decoded);
  }
  return result;
}

void QYSImageObject::ReplayNormalizations() {
  // The word is copied first because each call below ORs bits into m_source.creationFlags. A word
  // of 0x28 gives flags 0x8 and only the mipmap normalisation. The order is fixed and does not
  // follow the order of the original calls.
  const uint32_t word = m_source.creationFlags;
  const uint32_t flags = word & NORMALIZE_REPLAYED_FLAGS;
  if ((word & NORMALIZED_TEXTURE) != 0) {
    NormalizeToTexture(flags);
  }
  if ((word & NORMALIZED_MIPMAP_TEXTURE) != 0) {
    NormalizeToMipmapTexture(flags);
  }
  if ((word & NORMALIZED_RENDER_TARGET) != 0) {
    NormalizeToRenderTarget(flags);
  }
}

// ---- saved state ----

int QYSImageObject::SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                                    Context* context) {
  const SourceRecord& s = m_source;
  // These fields come first for every kind, and LoadObjectState reads them back in the same order.
  // The && chain stops at the first failed write, and the kind's own part is then skipped.
  bool written = QYSVolatileObject::SaveObject(file, machine, context) == 0 &&
                 WriteRecordWord(file, s.kind) && WriteRecordWord(file, s.frame) &&
                 WriteRecordWord(file, s.side) && WriteRecordWord(file, s.creationFlags) &&
                 WriteRecordWord(file, s.creationFrames) &&
                 WriteRecordWord64(file, static_cast<uint64_t>(s.creationDuration));
  if (written && s.kind == SOURCE_REFERENCE) {
    written = WriteRecordWord(file, s.sourceHandle) && WriteRecordWord(file, s.sourceFrame) &&
              WriteRecordWord(file, s.referenceFlags) && WriteRecordWord(file, s.rect.x) &&
              WriteRecordWord(file, s.rect.y) && WriteRecordWord(file, s.rect.w) &&
              WriteRecordWord(file, s.rect.h);
  } else if (written && s.kind == SOURCE_FILE) {
    written = WriteRecordText(file, s.path) && WriteRecordText(file, s.mimeType) &&
              WriteRecordWord(file, s.loadFlags);
  } else if (written && s.kind == SOURCE_RECORD) {
    // The information is taken from the live buffer, so it describes the image as it is at the
    // save. No pixels are written.
    ZGLImageInfo info{};
    GetImageInfo(&info);
    const uint32_t words[kImageStateInfoWords] = {info.format,
                                                  info.depth,
                                                  static_cast<uint32_t>(info.width),
                                                  static_cast<uint32_t>(info.height),
                                                  static_cast<uint32_t>(info.ptOrigin.x),
                                                  static_cast<uint32_t>(info.ptOrigin.y),
                                                  info.colorClip,
                                                  static_cast<uint32_t>(info.pitchPixel),
                                                  static_cast<uint32_t>(info.pitchLine),
                                                  0};
    for (uint32_t word : words) {
      written = written && WriteRecordWord(file, word);
    }
  }
  return written ? 0 : 1;
}

int QYSImageObject::LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                                    Context* context) {
  // The stored values are collected in locals, and the content is released only once a kind's
  // fields have been read in full, so a stream that ends early returns 1 without dropping the
  // present frames.
  SourceRecord saved;
  uint32_t words[5];
  uint64_t duration;
  if (QYSVolatileObject::LoadObject(file, machine, context) != 0) {
    return 1;
  }
  for (uint32_t& word : words) {
    if (!ReadRecordWord(file, word)) {
      return 1;
    }
  }
  if (!ReadRecordWord64(file, duration)) {
    return 1;
  }
  saved.kind = static_cast<int32_t>(words[0]);
  saved.frame = static_cast<int32_t>(words[1]);
  saved.side = static_cast<int32_t>(words[2]);
  saved.creationFlags = words[3];
  saved.creationFrames = static_cast<int32_t>(words[4]);
  saved.creationDuration = static_cast<int64_t>(duration);
  switch (saved.kind) {
    case SOURCE_NONE:
      ReleaseBuffer();
      m_source = saved;
      return 0;
    case SOURCE_REFERENCE: {
      uint32_t reference[7];
      for (uint32_t& word : reference) {
        if (!ReadRecordWord(file, word)) {
          return 1;
        }
      }
      ReleaseBuffer();
      saved.sourceHandle = reference[0];
      saved.sourceFrame = static_cast<int32_t>(reference[1]);
      saved.referenceFlags = static_cast<int32_t>(reference[2]);
      saved.rect = {static_cast<int32_t>(reference[3]), static_cast<int32_t>(reference[4]),
                    static_cast<int32_t>(reference[5]), static_cast<int32_t>(reference[6])};
      // Set after ReleaseBuffer, which would reset the kind. The image stays empty for now, since
      // its source may not have been loaded yet.
      m_source = saved;
      return 0;
    }
    case SOURCE_FILE: {
      uint32_t flags;
      if (!ReadRecordText(file, saved.path) || !ReadRecordText(file, saved.mimeType) ||
          !ReadRecordWord(file, flags)) {
        return 1;
      }
      const SSystem::SString& mime = saved.mimeType;
      if (LoadImage(machine, saved.path.GetString(),
                    mime.GetLength() != 0 ? mime.GetString() : nullptr,
                    static_cast<int32_t>(flags)) == 0) {
        // LoadImage has cleared the normalisation word, so the saved one is put back before
        // ReplayNormalizations reads it. A file that no longer loads leaves an empty image but
        // still returns 0, as the stream itself was read correctly.
        m_source.frame = saved.frame;
        m_source.side = saved.side;
        m_source.creationFlags = saved.creationFlags;
        ReplayNormalizations();
      }
      return 0;
    }
    case SOURCE_RECORD: {
      uint32_t info[kImageStateInfoWords];
      for (uint32_t& word : info) {
        if (!ReadRecordWord(file, word)) {
          return 1;
        }
      }
      ZGLImageInfo record{};
      record.format = info[0];
      record.depth = info[1];
      record.width = static_cast<int32_t>(info[2]);
      record.height = static_cast<int32_t>(info[3]);
      record.ptOrigin = {static_cast<int32_t>(info[4]), static_cast<int32_t>(info[5])};
      record.colorClip = info[6];
      record.pitchPixel = static_cast<int32_t>(info[7]);
      record.pitchLine = static_cast<int32_t>(info[8]);
      ReleaseBuffer();
      // A negative saved count becomes a very large unsigned one (-1 turns into 4294967295), so it
      // meets the frame cap in CreateRecordedBuffer instead of passing as a small number.
      const auto frames = static_cast<uint32_t>(saved.creationFrames);
      if (CreateRecordedBuffer(&record, saved.creationFlags, frames, saved.creationDuration) == 0) {
        m_source.frame = saved.frame;
        m_source.side = saved.side;
      }
      return 0;
    }
    // The length of an unknown kind's part cannot be told, so the stream cannot be read any
    // further.
    default:
      return 1;
  }
}

int QYSImageObject::ResolveAfterLoad(StandardVM* machine, Context*) {
  const SourceRecord saved = m_source;
  if (saved.kind == SOURCE_REFERENCE) {
    QYSImageObject* source = nullptr;
    if (machine != nullptr) {
      // The machine's lock covers only the heap lookup and is released before the frames are
      // rebuilt.
      SSystem::SCriticalSection::Scope guard(machine->machine_lock);
      source = vkl_cast<QYSImageObject>(machine->GetObject(saved.sourceHandle));
    }
    // A missing source leaves the image empty without failing the load. An image that names itself
    // is skipped too, because ReferToFrames would release the very frames it is about to copy.
    if (source == nullptr || source == this) {
      return 0;
    }
    const ZGLImageRect* rect = &saved.rect;
    if (saved.sourceFrame < 0) {
      ReferToFrames(*source, rect, saved.referenceFlags);
      // The base selection is called so that the recorded frame and side are not overwritten.
      ZGLMultiImage::SelectFrame(0, 0);
    } else if (ZGLImageBuffer* record =
                   source->GetFrameBuffer(static_cast<unsigned>(saved.sourceFrame))) {
      TakeSingleFrame(zglNewImageBufferView(record, rect, saved.referenceFlags));
    }
    m_source = saved;
    return 0;
  }
  // A frame of -1 means none was ever selected, so nothing is replayed. Otherwise the selection is
  // made here, because LoadObjectState has only put the numbers into the record.
  if ((saved.kind == SOURCE_FILE || saved.kind == SOURCE_RECORD) && saved.frame >= 0) {
    SelectFrame(static_cast<unsigned>(saved.frame), saved.side);
  }
  return 0;
}

}  // namespace QYSZorvik2
