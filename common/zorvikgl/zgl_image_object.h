// ZorvikGL::ZGLImageObject: the abstract image of the engine. Painters,
// decoders, encoders, textures, fonts and the screen grabber all handle
// pixels through it: one or more frames, each an image buffer record, the
// selected one of which is described, locked, normalised and linked to its
// native counterparts.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

struct ZGLImageBuffer;
struct ZGLImageEncodeParam;
class ZGLImageBufferInterface;

// Results: 0 success, 1 failure, 3 a missing or unsuitable argument, unless
// an operation says otherwise. The comments give what this abstract base
// answers by itself.
class ZORVIK_API ZGLImageObject : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImageObject, SSystem::SObject)

 public:
  ZGLImageObject() = default;
  ZGLImageObject(const ZGLImageObject&) = delete;
  ZGLImageObject& operator=(const ZGLImageObject&) = delete;
  ~ZGLImageObject() override;

  // Frames and play time: 0 frames, no sequence, no duration here.
  virtual unsigned GetFrameCount();
  virtual unsigned GetSequenceLength();
  virtual unsigned GetSequenceTable(int* table, unsigned count);
  virtual int64_t GetTotalTime();
  virtual int FrameFromMilliSec(int64_t ms);
  virtual int SelectFrame(unsigned frame, int half);  // 1
  // Writes the selected stereo half when half is not null; the frame.
  virtual int GetSelectedFrame(int* half);  // writes 0, returns 0

  virtual int GetImageInfo(ZGLImageInfo* info);                  // 1
  virtual unsigned GetPaletteTable(uint32_t* table, unsigned count);  // 0 entries
  // The address of the rectangle's first pixel (all of the selected frame
  // without one), with info describing what is locked; null on failure.
  virtual uint8_t* LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect);  // null
  virtual int FlushBuffer(uint32_t lockFlags);   // 1
  virtual int UnlockBuffer(uint32_t lockFlags);  // 1
  // Copies a frame into pixels laid out as info describes.
  virtual int ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half);  // 1
  // A new image object (owned by the caller) over rect of a frame.
  virtual ZGLImageObject* NewReference(const ZGLImageRect* rect, int frame, int half) = 0;

  // Device preparation (flags are public buffer flags).
  virtual int NormalizeToTexture(uint32_t bufferFlags);        // 1
  virtual int NormalizeToMipmapTexture(uint32_t bufferFlags);  // 1
  virtual int NormalizeToRenderTarget(uint32_t bufferFlags);   // 1
  virtual int DenormalizeForTexture(uint32_t bufferFlags);     // 1

  virtual int CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount,
                           int64_t durationMs) = 0;
  virtual void ReleaseBuffer();
  virtual uint64_t GetBufferFlags() = 0;
  virtual unsigned SetPaletteTable(const uint32_t* table, unsigned count);  // 0 entries
  virtual void SetSequenceTable(const int* table, unsigned count);
  virtual void SetImageOrigin(int x, int y) = 0;
  virtual void SetAnimationDuration(int ms) = 0;
  // Converts the frames' pixel format (normalizeFormat… flags).
  virtual int NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight);  // 1

  // Views and references.
  virtual ZGLImageObject* NewAnimationReference(ZGLImageRect* regions, unsigned count);  // null
  virtual int GetReferenceOffset(ZGLImageRect* out, int frame) = 0;
  virtual ZGLImageObject* GetReferenceRegion(ZGLImageRect* out, int frame);  // out's w and h 0, null
  virtual int ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect);  // 1

  // Native counterparts of the selected frame and its root.
  virtual ZGLImageBufferInterface* FindBufferInterface(int kind, ZGLImageRect* region, bool thisLevelOnly);  // null
  virtual bool AttachBufferInterface(ZGLImageBufferInterface* iface, bool atRoot);  // false
  virtual bool DetachBufferInterface(ZGLImageBufferInterface* iface);               // false
  virtual int NotifyBufferUpdate(const ZGLImageRect* rect);  // 1
  virtual void FlushImageObject();
  virtual int SyncBufferInterface(int kind);          // 1
  virtual int ReleaseBufferInterface(int kind);       // 1
  virtual int ReleaseAllBufferInterfaces();           // 1
  virtual int InvalidateBufferInterfaces(int value);  // 1

  virtual ZGLImageObject* GetImageObject();  // this
  virtual ZGLImageBuffer* GetImageBuffer();  // null
  // The name of the selected frame's buffer or of the nearest parent that
  // has one (not a new reference), or null.
  virtual const char16_t* GetBufferName();
  // Names the selected frame's buffer, and every unnamed parent with the
  // same text block.
  virtual void SetBufferName(const char16_t* name);

  // Helpers on any image object.
  ZGLSize GetSize();  // {0, 0} when GetImageInfo fails
  int GetWidth();
  int GetHeight();
  uint32_t GetFormat();
  int CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags = 0,
                   unsigned frameCount = 1, int64_t durationMs = 0);
  // Makes this image a copy of record (one frame).
  int CreateFromBuffer(ZGLImageBuffer* record, uint64_t bufferFlags = 0);
  // Decodes the file at path (by MIME type, else by extension, else by any
  // decoder) into this image. 0 on success.
  int LoadImageFile(const char16_t* path, const char16_t* mimeType = nullptr);
  // The same decoding from an opened file (the caller's), path giving only
  // the extension. 0 on success.
  int DecodeImageFile(SSystem::SFileInterface* file, const char16_t* path, const char16_t* mimeType = nullptr);
  // Encodes this image into the file at path. 0 on success.
  int SaveImageFile(const char16_t* path, const char16_t* mimeType = nullptr,
                    const ZGLImageEncodeParam* param = nullptr);
  // zglCopyImageBuffer / zglBlendImageBuffer from source's selected frame
  // (or rect of it) to (x, y) of this image's.
  int CopyImage(ZGLImageObject* source, int x, int y, const ZGLImageRect* rect = nullptr);
  int BlendImage(ZGLImageObject* source, int x, int y, const ZGLImageRect* rect = nullptr);
  // Reads pixel (x, y) of an 8-, 16-, 24- or 32-bit frame (not of blocks).
  // True on failure.
  bool GetPixel(uint32_t* value, unsigned x, unsigned y);

  // Unlocks with its flags when it goes (or at Release), if it holds an image.
  class ZORVIK_API ReleaseLock {
   public:
    ReleaseLock() = default;
    ReleaseLock(ZGLImageObject* image, uint32_t lockFlags) : m_pImage(image), m_nFlags(lockFlags) {}
    ReleaseLock(const ReleaseLock&) = delete;
    ReleaseLock& operator=(const ReleaseLock&) = delete;
    ~ReleaseLock() { Release(); }
    void Set(ZGLImageObject* image, uint32_t lockFlags) {
      Release();
      m_pImage = image;
      m_nFlags = lockFlags;
    }
    void Release();

   private:
    ZGLImageObject* m_pImage = nullptr;
    uint32_t m_nFlags = 0;
  };
};

}  // namespace ZorvikGL
