// QYSZorvik2::QYSImageObject: the script class "ZorvikGL::Image", an engine
// multi-frame image that lives in a machine's object heap.
//
// Its pixels are script memory: the handle, used as a script address,
// reaches the lines of the current buffer, so a script reads and writes the
// pixels that LockBuffer hands out as handle:offset. The block is described
// afresh at every translation, and every change of the image's buffers runs
// while the machine's interpreters are stopped (they cache block
// descriptions) and keeps the buffer that was current until the natives
// running meanwhile have returned (they may hold pointers into it): an
// address into a released or replaced buffer stops translating, and nothing
// reaches freed pixels.
//
// The image remembers how its content was made (a reference to another
// script image, a file it loaded, or a buffer created from a record), the
// frame and side selected and the normalisations applied; the environment
// machine's state entries save that and make the content again on load.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_holder_list.h"
#include "common/script_vm/qys_volatile_object.h"
#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace SSystem {
class SFileInterface;
}

namespace QYSZorvik2 {

class ZORVIK_API QYSImageObject : public QYSVolatileObject, public ZorvikGL::ZGLMultiImage {
  VKL_DECLARE_RUNTIME_CLASS(QYSImageObject, QYSVolatileObject, ZorvikGL::ZGLMultiImage)

 public:
  using QYSVolatileObject::operator new;
  using QYSVolatileObject::operator delete;

  // How the content was made.
  enum SourceKind : int32_t {
    SOURCE_NONE = 0,
    SOURCE_REFERENCE = 1,  // a reference to another script image
    SOURCE_FILE = 2,       // loaded from a file by path
    SOURCE_RECORD = 3,     // created from an image-information record
  };
  // Bits of the normalisation word (the creation block's flags of the
  // kinds other than SOURCE_RECORD), beside the flags the calls were given.
  static constexpr uint32_t NORMALIZED_TEXTURE = 0x10;
  static constexpr uint32_t NORMALIZED_MIPMAP_TEXTURE = 0x20;
  static constexpr uint32_t NORMALIZED_RENDER_TARGET = 0x40;
  static constexpr uint32_t NORMALIZE_REPLAYED_FLAGS = 0x8;

  struct SourceRecord {
    int32_t kind = SOURCE_NONE;
    int32_t frame = -1;
    int32_t side = 0;
    SSystem::SString path;
    SSystem::SString mimeType;
    int32_t loadFlags = 0;
    // SOURCE_REFERENCE: the source image's handle, its frame (negative: all
    // frames), the reference flags and the rectangle.
    uint32_t sourceHandle = 0;
    int32_t sourceFrame = 0;
    int32_t referenceFlags = 0;
    ZorvikGL::ZGLImageRect rect = {0, 0, 0, 0};
    // The creation block: flags (buffer flags of SOURCE_RECORD, else the
    // normalisation word), frame count and duration.
    uint32_t creationFlags = 0;
    int32_t creationFrames = 0;
    int64_t creationDuration = 0;
  };

  // An empty image: no buffer, SOURCE_NONE, frame -1.
  QYSImageObject() = default;
  ~QYSImageObject() override;
  const char* GetClassName() const override;
  // "ZorvikGL::Image".
  const char16_t* GetScriptClassName() override;
  // The lines of the current buffer (from the lowest address to the end of
  // the last pixel); none without a buffer or addressable pixels.
  bool GetMemoryBlock(QYSZorvik2Processor::MEMORY_BLOCK& block) override;
  // Every holder noted that still holds this image lets it go (a painter
  // detaches its target, a material empties its slots, a render context
  // also drops it as a shadow or environment map), so none keeps a
  // pointer to it.
  void OnRelease(StandardVM* machine, Context* context) override;
  // The volatile interface, then the source record; loading makes the
  // content again (a file loaded through the machine, so its script policy
  // applies; a record's empty buffer) and ResolveAfterLoad rebuilds a
  // reference once every image of the heap exists.
  int SaveObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  int LoadObjectState(SSystem::SFileInterface* file, StandardVM* machine,
                      Context* context) override;
  int ResolveAfterLoad(StandardVM* machine, Context* context) override;

  // ---- the image, recording what it does ----
  int SelectFrame(unsigned frame, int half) override;
  // A new QYSImageObject referring to this one (all frames, or a view of
  // one), recording the reference; null when the frame does not exist.
  ZorvikGL::ZGLImageObject* NewReference(const ZorvikGL::ZGLImageRect* rect, int frame,
                                         int half) override;
  int NormalizeToTexture(uint32_t bufferFlags) override;
  int NormalizeToMipmapTexture(uint32_t bufferFlags) override;
  int NormalizeToRenderTarget(uint32_t bufferFlags) override;
  int DenormalizeForTexture(uint32_t bufferFlags) override;
  int CreateBuffer(const ZorvikGL::ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount,
                   int64_t durationMs) override;
  using ZGLMultiImage::CreateBuffer;
  // Releases the frames and forgets the source.
  void ReleaseBuffer() override;
  int NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth,
                      int maxHeight) override;
  // A new QYSImageObject sharing the frames' one root buffer, with each
  // frame's place in it written to regions; null when count exceeds the
  // frames or they lie in different roots.
  ZorvikGL::ZGLImageObject* NewAnimationReference(ZorvikGL::ZGLImageRect* regions,
                                                  unsigned count) override;
  int ReferImage(int frame, ZorvikGL::ZGLImageObject* source,
                 const ZorvikGL::ZGLImageRect* rect) override;

  // ---- the image's own operations ----
  // Whether scripts (or their saved states) may ask for frames of info:
  // sides within the longest image side, at most the most frames of one
  // image, and all frames' pixels within what a multi-frame image may hold.
  static bool IsWithinScriptImageCaps(const ZorvikGL::ZGLImageInfo& info, uint64_t frameCount);
  // CreateBuffer, recorded as SOURCE_RECORD on success; 3 past the caps.
  int CreateRecordedBuffer(const ZorvikGL::ZGLImageInfo* info, uint32_t bufferFlags,
                           unsigned frameCount, int64_t durationMs);
  // Opens path through the machine and decodes it (by the extension, then
  // the MIME type, then any decoder), recorded as SOURCE_FILE. 0, or 1 with
  // the image empty.
  int LoadImage(StandardVM* machine, const char16_t* path, const char16_t* mimeType, int32_t flags);
  // Decodes the file (by the MIME type, then any decoder); not recorded.
  int ReadImage(SSystem::SFileInterface* file, const char16_t* mimeType, int32_t flags);

  const SourceRecord& GetSourceRecord() const { return m_source; }
  // A script object that now holds a pointer to this image (a painter whose
  // target or depth it is, a material with it in a slot); holders deleted
  // since are forgotten.
  void NoteHolder(Object* holder);

 private:
  class BufferChange;

  // The decoded content of other (an image no script reaches) becomes this
  // image's; other is left empty.
  void AdoptContent(QYSImageObject& other);
  // Frames that refer to every frame of source (views on rect with half).
  void ReferToFrames(QYSImageObject& source, const ZorvikGL::ZGLImageRect* rect, int half);
  // One frame: record, with this image's reference.
  void TakeSingleFrame(ZorvikGL::ZGLImageBuffer* record);
  void ReplayNormalizations();
  // Makes holder (a noted script object) stop pointing at this image.
  void ForgetIn(VKLObject* holder);

  SourceRecord m_source;
  // The script objects noted as holding this image.
  HolderList m_holders;
};

}  // namespace QYSZorvik2
