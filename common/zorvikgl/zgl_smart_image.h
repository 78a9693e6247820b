// ZorvikGL::ZGLSmartImage: the image object over one image buffer record,
// owned or borrowed. It locks rectangles of the record (with memory of its
// own for records whose pixels live on a device), creates, normalises and
// releases it, makes and inspects views of it, and reaches its native
// counterparts.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Locks nest by count and may come from several threads; the count changes
// atomically and the held pixel blocks change under SSystem::g_csmutexGlobal.
// Every pixel block an outstanding lock addressed is held until the last
// lock goes, so locked pixels stay valid when the record is re-pointed or
// released meanwhile. Pixel access itself is not serialised.
class ZORVIK_API ZGLSmartImage : public ZGLImageObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSmartImage, ZGLImageObject)

 public:
  ZGLSmartImage() = default;
  // Takes over the caller's reference to record when owns is true;
  // otherwise borrows it.
  explicit ZGLSmartImage(ZGLImageBuffer* record, bool owns = true);
  ~ZGLSmartImage() override;

  int SelectFrame(unsigned frame, int half) override;
  int GetImageInfo(ZGLImageInfo* info) override;
  unsigned GetPaletteTable(uint32_t* table, unsigned count) override;
  uint8_t* LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect) override;
  int FlushBuffer(uint32_t lockFlags) override;
  int UnlockBuffer(uint32_t lockFlags) override;
  int ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) override;
  ZGLImageObject* NewReference(const ZGLImageRect* rect, int frame, int half) override;
  // The normalisations answer 1 and change nothing while the image is locked.
  int NormalizeToTexture(uint32_t bufferFlags) override;
  int NormalizeToMipmapTexture(uint32_t bufferFlags) override;
  int NormalizeToRenderTarget(uint32_t bufferFlags) override;
  int DenormalizeForTexture(uint32_t bufferFlags) override;
  // 1, holding no buffer, when the record cannot be made.
  int CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount, int64_t durationMs) override;
  using ZGLImageObject::CreateBuffer;
  void ReleaseBuffer() override;
  uint64_t GetBufferFlags() override;
  unsigned SetPaletteTable(const uint32_t* table, unsigned count) override;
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
  ZGLImageBuffer* GetImageBuffer() override;

  int GetLockCount() const { return __atomic_load_n(&m_nLockCount, __ATOMIC_ACQUIRE); }
  // True when nothing but this image keeps root alive: it owns a view of
  // root that nobody else holds, and that view is root's only holder.
  // Called under SSystem::g_csmutexGlobal.
  bool HoldsOnlyReferenceTo(const ZGLImageBuffer* root) const;

 protected:
  // Replaces the buffer (releasing the old one when owned) by record, owned.
  void SetBuffer(ZGLImageBuffer* record);
  // Puts record in place of the buffer under SSystem::g_csmutexGlobal, then
  // releases the old one when it was owned.
  void ExchangeBuffer(ZGLImageBuffer* record, bool owns);
  bool IsLocked() const { return GetLockCount() > 0; }

  ZGLImageBuffer* m_pBuffer = nullptr;  // the record (for a multi-frame image, the selected frame)
  bool m_bOwnBuffer = false;            // this image holds one reference to it
  int32_t m_nLockCount = 0;
  ZGLImageRect m_rcLock = {0, 0, 0, 0};  // the latest lock's rectangle as given
  // Pixel blocks addressed by outstanding locks, one reference each.
  SSystem::SArray<void*> m_arrayHeldBlocks;
};

// What an image answers about the place of record in its root: {offset,
// record's size} from GetReferenceOffset, and {offset, view region's size}
// with the image that stands for the root from GetReferenceRegion (self for
// a root, the root's owner image for a view).
void ImageReferenceOffset(const ZGLImageBuffer* record, ZGLImageRect* out);
// The record flags of a new buffer for public buffer flags: texture layout
// for textures and render targets (power-of-two sides unless the flags say
// otherwise or ask for a render target), no pixel memory for device-only,
// and the flags' own record flags.
uint64_t ImageCreationRecordFlags(uint64_t bufferFlags);
// The root of record (record itself for a root), read under the lock.
ZGLImageBuffer* ImageRootOf(ZGLImageBuffer* record);
// Takes the device flags dropped off record and its root, deleting their
// counterparts.
void DropImageDeviceFlags(ZGLImageBuffer* record, uint64_t dropped);
// Copies record (a side-by-side record's half) into pixels laid out as info
// says; with convert, a copy that fails is tried as a conversion.
int ReadImageRecord(ZGLImageBuffer* record, const ZGLImageInfo* info, void* pixels, int half, bool convert);
// The record flags of the texture normalisations: the flags' own, and the
// layout bits for power-of-two or other sides.
uint64_t NormalizeTextureFlags(uint32_t bufferFlags, uint64_t powerOf2, uint64_t nonPowerOf2);
ZGLImageObject* ImageReferenceRegion(ZGLImageBuffer* record, ZGLImageRect* out, ZGLImageObject* self);

}  // namespace ZorvikGL
