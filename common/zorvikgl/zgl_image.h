// ZorvikGL::ZGLImage: an image object that forwards every operation to
// another one it wraps. An empty wrapper makes a multi-frame image of its
// own at its first CreateBuffer. Other classes of the engine derive from it.
#pragma once

#include "common/zorvikgl/zgl_image_object.h"

namespace SSystem {
template <class T>
class SArray;
}

namespace ZorvikGL {

struct BuildAtlasParam;

// Class questions are answered for the wrapper and then for the wrapped
// object, so a wrapper can be cast as if it were what it wraps.
class ZORVIK_API ZGLImage : public ZGLImageObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLImage, ZGLImageObject)

 public:
  ZGLImage() = default;
  // Deletes the wrapped object when the wrapper owns it.
  ~ZGLImage() override;

  // Wraps image (null: nothing), deleting a formerly owned object first
  // unless it is image itself.
  void SetImageObject(ZGLImageObject* image, bool owned);

  // What an empty wrapper answers is noted where it differs from failure.
  unsigned GetFrameCount() override;
  unsigned GetSequenceLength() override;
  unsigned GetSequenceTable(int* table, unsigned count) override;
  int64_t GetTotalTime() override;
  int FrameFromMilliSec(int64_t ms) override;
  int SelectFrame(unsigned frame, int half) override;
  int GetSelectedFrame(int* half) override;  // writes -1, returns -1
  int GetImageInfo(ZGLImageInfo* info) override;
  unsigned GetPaletteTable(uint32_t* table, unsigned count) override;
  uint8_t* LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect) override;
  int FlushBuffer(uint32_t lockFlags) override;
  int UnlockBuffer(uint32_t lockFlags) override;
  int ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) override;
  ZGLImageObject* NewReference(const ZGLImageRect* rect, int frame, int half) override;
  int NormalizeToTexture(uint32_t bufferFlags) override;
  int NormalizeToMipmapTexture(uint32_t bufferFlags) override;
  int NormalizeToRenderTarget(uint32_t bufferFlags) override;
  int DenormalizeForTexture(uint32_t bufferFlags) override;
  // An empty wrapper first makes a ZGLMultiImage and owns it.
  int CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount, int64_t durationMs) override;
  using ZGLImageObject::CreateBuffer;
  void ReleaseBuffer() override;
  uint64_t GetBufferFlags() override;
  unsigned SetPaletteTable(const uint32_t* table, unsigned count) override;
  void SetSequenceTable(const int* table, unsigned count) override;
  void SetImageOrigin(int x, int y) override;
  void SetAnimationDuration(int ms) override;
  int NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) override;
  ZGLImageObject* NewAnimationReference(ZGLImageRect* regions, unsigned count) override;
  int GetReferenceOffset(ZGLImageRect* out, int frame) override;
  ZGLImageObject* GetReferenceRegion(ZGLImageRect* out, int frame) override;
  int ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) override;
  ZGLImageBufferInterface* FindBufferInterface(int kind, ZGLImageRect* region, bool thisLevelOnly) override;
  bool AttachBufferInterface(ZGLImageBufferInterface* iface, bool atRoot) override;
  bool DetachBufferInterface(ZGLImageBufferInterface* iface) override;
  int NotifyBufferUpdate(const ZGLImageRect* rect) override;
  void FlushImageObject() override;
  int SyncBufferInterface(int kind) override;
  int ReleaseBufferInterface(int kind) override;
  int ReleaseAllBufferInterfaces() override;
  int InvalidateBufferInterfaces(int value) override;
  ZGLImageObject* GetImageObject() override;  // the wrapped object (null when empty)
  ZGLImageBuffer* GetImageBuffer() override;

  // Atlas building (zgl_image_atlas.cpp): every frame of a list of images
  // packed into one new 32-bit image, each frame then a view of its place.
  struct AtlasFrame {
    ZGLImageObject* pImage;
    unsigned nFrame;
  };
  // One entry and one size (the selected frame's) per frame of every
  // non-null image; images that report no frames add nothing.
  static void ListAtlasFrames(ZGLImageObject* const* images, unsigned count, SSystem::SArray<AtlasFrame>& entries,
                              SSystem::SArray<ZGLSize>& sizes);
  // A new image (owned by the caller) holding every frame that fits, at its
  // place plus the margin, with a replicated border around frames without
  // alpha; each such frame becomes a view of its place. Frames that do not
  // fit, cannot be converted or are not the size listed stay as they were.
  // placed receives the number of frames placed (0 when the atlas cannot
  // be made), indices their positions in the frame list in placement order.
  static ZGLImage* BuildAtlas(ZGLImageObject* const* images, unsigned count, const BuildAtlasParam& param,
                              unsigned* placed, SSystem::SArray<unsigned>* indices);
  // The atlas size that frames with margin would need (minimum 16 x 16,
  // sides at most limit, no limit for 0): the number of frames that fit.
  static unsigned EstimateAtlasSize(ZGLSize* out, ZGLImageObject* const* images, unsigned count, bool powerOf2,
                                    int margin, int limit, SSystem::SArray<unsigned>* indices);

  ZGLImageObject* m_pImage = nullptr;  // the wrapped object
  bool m_bOwnImage = false;            // the wrapper deletes it

 private:
  VKLObject* ForwardImage() const { return m_pImage; }
};

}  // namespace ZorvikGL
