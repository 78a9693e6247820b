// ZorvikGL::ZGLSmartImage and the owner image of a root record.
#include "common/zorvikgl/zgl_smart_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "common/zorvikgl/zgl_image_object_buffer_interface.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Implements an image over one reference-counted record, which is a root or a view into one. Pixel
// access runs from a lock through edits and optional flushes to an unlock; the lock pins the
// root's pixel block, and a write unlock brings the attached interfaces up to date. The record
// pointer is swapped under g_csmutexGlobal, and the old record is released after the swap. The
// last part keeps a sorted list of images made to stand for roots: GetOwnerImage adds to it, and
// ReleaseOwnerImageOf and ReleaseSelfHeldOwnerImage take entries out and delete their images.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSmartImage, "ZorvikGL::ZGLSmartImage", ZGLImageObject)

namespace {

using SSystem::SCriticalSection;

// The part of record that rect covers, clipped; false when nothing is left.
bool ClipLockArea(const ZGLImageBuffer* record, const ZGLImageRect* rect, ZGLImageRect& area) {
  if (rect == nullptr) {
    area = {0, 0, record->width, record->height};
    return true;
  }
  // The edges are computed in 64 bits because x + w may not fit in 32. On a record 30 wide, x =
  // -10 and w = 50 give left 0 and right min(40, 30) = 30, so a width of 30.
  const int64_t left = std::max<int64_t>(rect->x, 0);
  const int64_t top = std::max<int64_t>(rect->y, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect->x} + rect->w, record->width);
  const int64_t bottom = std::min<int64_t>(int64_t{rect->y} + rect->h, record->height);
  // Also catches a zero or negative width or height in rect itself.
  if (left >= right || top >= bottom) {
    return false;
  }
  area = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
  return true;
}

// Memory for locking a record whose pixels live on a device: its own
// system-memory interface, attached when there is none.
uint8_t* SystemMemoryForLock(ZGLImageBuffer* buffer, ZGLImageInfo& addressing) {
  // The last argument keeps the search on this record, so a view gets system memory of its own
  // instead of its root's.
  auto* memory = vkl_cast<ZGLImageSystemMemory>(
      ZGLImageBuffer::FindInterface(buffer, interfaceKindSystemMemory, nullptr, nullptr, true));
  if (memory == nullptr) {
    memory = new ZGLImageSystemMemory;
    ZGLImageBuffer::AttachInterface(buffer, memory);
  }
  // On failure the interface stays attached, so the next lock finds it again and retries the
  // update.
  if (memory->UpdateFromImageBuffer(buffer) != 0 || memory->m_arrayBytes.GetLength() == 0) {
    return nullptr;
  }
  // The memory has pitches of its own, so the caller must address it with these and not with the
  // record's.
  addressing = memory->m_info;
  return memory->m_arrayBytes.GetData();
}

// Runs rebuild on record, which moves pixels only of a root nobody but its
// caller holds. A borrowed record is held meanwhile, so that the image
// counts among the holders as an owning one does: the owner image of a root
// cannot tell the views among the root's holders from the rest, and never
// moves the pixels they address.
template <typename Rebuild>
int RebuildImageInPlace(ZGLImageBuffer* record, bool owned, Rebuild rebuild) {
  // An owning image's reference is already in the count, so adding another would make a sole
  // holder look like two.
  if (owned) {
    return rebuild(record);
  }
  __atomic_add_fetch(&record->nRefCount, 1, __ATOMIC_RELAXED);
  const int result = rebuild(record);
  zglReleaseImageBuffer(record);
  return result;
}

}  // namespace

ZGLImageBuffer* ImageRootOf(ZGLImageBuffer* record) {
  // The lock covers the read of pParent only. The result carries no reference: the caller's hold
  // on record has to keep the root alive.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  return record->pParent != nullptr ? record->pParent : record;
}

uint64_t ImageCreationRecordFlags(uint64_t bufferFlags) {
  uint64_t layout = 0;
  // Only textures and render targets get layout bits: bufferForTexture alone gives 0x3, together
  // with bufferNonPowerOf2 0x5, and bufferForRenderTarget gives 0x5 in either case.
  if ((bufferFlags & (bufferForTexture | bufferForRenderTarget)) != 0) {
    layout = (bufferFlags & (bufferNonPowerOf2 | bufferForRenderTarget)) != 0 ? 0x5 : 0x3;
  }
  if ((bufferFlags & bufferOnDeviceOnly) != 0) {
    layout |= recordFlagNoPixelMemory | recordFlagNotReadable | recordFlagNotWritable;
  }
  // The high word of the public flags has no record flags.
  return layout | zglBufferFlagsToRecordFlags(static_cast<uint32_t>(bufferFlags));
}

void DropImageDeviceFlags(ZGLImageBuffer* record, uint64_t dropped) {
  ZGLImageBuffer* root = ImageRootOf(record);
  record->recordFlags &= ~dropped;
  ZGLImageBuffer::ReleaseInterfaces(record);
  // For a view the flags and interfaces of both levels go, as a flag left on the root would
  // outlive the call. For a root the first pass has done it all.
  if (root != record) {
    root->recordFlags &= ~dropped;
    ZGLImageBuffer::ReleaseInterfaces(root);
  }
}

uint64_t NormalizeTextureFlags(uint32_t bufferFlags, uint64_t powerOf2, uint64_t nonPowerOf2) {
  // The two layouts come from the caller: NormalizeToTexture passes 0x3 and 0x5,
  // NormalizeToMipmapTexture 0x103 and 0x105, and bufferNonPowerOf2 picks the second of the pair.
  return zglBufferFlagsToRecordFlags(bufferFlags) | ((bufferFlags & bufferNonPowerOf2) != 0 ? nonPowerOf2 : powerOf2);
}

int ReadImageRecord(ZGLImageBuffer* record, const ZGLImageInfo* info, void* pixels, int half, bool convert) {
  // Wraps the caller's memory in a record on the stack, so the copy lands there directly. The
  // pitches and size in info must therefore fit the memory behind pixels.
  ZGLImageBuffer target;
  target.InitFromInfo(*info);
  target.pPixels = static_cast<uint8_t*>(pixels);
  // half counts only for a side-by-side record; for other formats it is ignored and the whole
  // record is read.
  ZGLImageBuffer* halfView =
      (record->format & formatFlagSideBySide) != 0 ? zglNewImageBufferView(record, nullptr, half) : nullptr;
  const ZGLImageBuffer* source = halfView != nullptr ? halfView : record;
  int result = zglCopyImageBuffer(&target, source, 0, 0, nullptr);
  // The plain copy is tried first. Without convert its failure code goes back to the caller, which
  // is how ReadFrameBuffer uses this.
  if (result != 0 && convert) {
    result = zglConvertImageBuffer(&target, source, 0, 0, nullptr);
  }
  zglReleaseImageBuffer(halfView);
  return result;
}

ZGLSmartImage::ZGLSmartImage(ZGLImageBuffer* record, bool owns) : m_pBuffer(record), m_bOwnBuffer(owns) {}

ZGLSmartImage::~ZGLSmartImage() {
  // Done while the record is still held, since the release below may be the one that destroys it.
  ZGLImageBuffer::RemoveListener(m_pBuffer, this);
  if (m_bOwnBuffer) {
    zglReleaseImageBuffer(m_pBuffer);
  }
  // Blocks remain here only when the image is deleted with locks outstanding; their references
  // would otherwise never be given back.
  for (void* block : m_arrayHeldBlocks) {
    zglReleaseImageMemory(block);
  }
}

void ZGLSmartImage::SetBuffer(ZGLImageBuffer* record) { ExchangeBuffer(record, true); }

// Locks are left alone: m_arrayHeldBlocks keeps the old pixels alive until the last unlock, even
// though the record changes here.
void ZGLSmartImage::ExchangeBuffer(ZGLImageBuffer* record, bool owns) {
  ZGLImageBuffer* old;
  bool ownedOld;
  {
    // Owner-image checks of other threads read the buffer under the lock.
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    old = std::exchange(m_pBuffer, record);
    ownedOld = std::exchange(m_bOwnBuffer, owns);
  }
  // Released after the swap and outside the lock, so another thread reading m_pBuffer under the
  // lock never finds a record already let go. A borrowed record is just forgotten.
  if (ownedOld) {
    zglReleaseImageBuffer(old);
  }
}

bool ZGLSmartImage::HoldsOnlyReferenceTo(const ZGLImageBuffer* root) const {
  // Both counts must be 1: the view's is this image, the root's is that view. One more holder of
  // either makes it 2 and the answer false. An image directly over root fails the pParent test.
  return m_bOwnBuffer && m_pBuffer != nullptr && m_pBuffer->pParent == root &&
         __atomic_load_n(&m_pBuffer->nRefCount, __ATOMIC_ACQUIRE) == 1 &&
         __atomic_load_n(&root->nRefCount, __ATOMIC_ACQUIRE) == 1;
}

int ZGLSmartImage::SelectFrame(unsigned frame, int half) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  // The view is made before SetBuffer lets the old record go, so its parent is still held at that
  // moment. From here on the image works on the view, and a second call makes a view of that view.
  SetBuffer(zglNewImageBufferView(m_pBuffer, nullptr, half));
  return 0;
}

int ZGLSmartImage::GetImageInfo(ZGLImageInfo* info) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  // reserved belongs to the caller and is put back after the whole structure is overwritten from
  // the record.
  const uint32_t reserved = info->reserved;
  *info = *m_pBuffer;
  info->reserved = reserved;
  return 0;
}

unsigned ZGLSmartImage::GetPaletteTable(uint32_t* table, unsigned count) {
  if (m_pBuffer == nullptr) {
    return 0;
  }
  // A table has at most 256 entries, so a larger count is cut; the result tells how many were
  // written.
  const unsigned n = std::min(count, 256u);
  if ((m_pBuffer->format & formatFlagPalette) != 0 && m_pBuffer->pPalette != nullptr) {
    std::memcpy(table, m_pBuffer->pPalette, n * sizeof(uint32_t));
    return n;
  }
  // Gray has no stored palette, so a ramp is made with all four bytes equal: entry 128 becomes
  // 0x80808080.
  if ((m_pBuffer->format & formatTypeMask) == formatGray) {
    for (unsigned i = 0; i < n; ++i) {
      table[i] = i * 0x01010101u;
    }
    return n;
  }
  return 0;
}

// A null result means no lock was counted, so it must not be paired with UnlockBuffer. info may
// have been partly filled by then.
uint8_t* ZGLSmartImage::LockBuffer(ZGLImageInfo* info, uint32_t lockFlags, const ZGLImageRect* rect) {
  ZGLImageBuffer* buffer = m_pBuffer;
  ZGLImageRect area;
  if (buffer == nullptr || !ClipLockArea(buffer, rect, area)) {
    return nullptr;
  }
  ZGLImageInfo addressing{};
  uint8_t* address = zglGetAddressableImageBuffer(buffer, &addressing);
  info->format = buffer->format;
  info->depth = buffer->depth;
  info->width = area.w;
  info->height = area.h;
  // Only a write lock falls back on system memory. A read lock of a record without addressable
  // pixels answers null.
  if (address == nullptr && (lockFlags & lockWrite) != 0) {
    address = SystemMemoryForLock(buffer, addressing);
  }
  if (address == nullptr) {
    return nullptr;
  }
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    void* block = ImageRootOf(buffer)->pPixels;
    // Each block is held once however many locks address it: three nested locks on one block leave
    // one entry. If the record is re-pointed between two locks, the second adds the new block
    // beside the old one.
    if (block != nullptr && std::find(m_arrayHeldBlocks.begin(), m_arrayHeldBlocks.end(), block) == m_arrayHeldBlocks.end()) {
      zglAddRefImageMemory(block);
      m_arrayHeldBlocks.Add(block);
    }
    m_rcLock = rect != nullptr ? *rect : area;
    __atomic_add_fetch(&m_nLockCount, 1, __ATOMIC_ACQ_REL);
  }
  info->ptOrigin = buffer->ptOrigin;
  info->pitchPixel = addressing.pitchPixel;
  info->pitchLine = addressing.pitchLine;
  // The offset starts from the clipped corner: for a rect with x = -5 the address is that of
  // column 0, and info->width is shorter to match.
  return address + ImagePixelOffset(addressing, area.x, area.y);
}

// Announces what was written so far without ending the lock. Unlike UnlockBuffer it does not go on
// to update the interfaces, and for a read lock it does nothing.
int ZGLSmartImage::FlushBuffer(uint32_t lockFlags) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  if ((lockFlags & lockWrite) == 0) {
    return 0;
  }
  ZGLImageRect rect;
  {
    // Copied under the lock because LockBuffer on another thread may be storing a new rectangle.
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    rect = m_rcLock;
  }
  return ZGLImageBuffer::NotifyUpdate(m_pBuffer, &rect);
}

int ZGLSmartImage::UnlockBuffer(uint32_t lockFlags) {
  ZGLImageBuffer* buffer = m_pBuffer;
  if (buffer == nullptr) {
    return 1;
  }
  ZGLImageRect rect;
  SSystem::SArray<void*> released;
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    // An unlock without a lock is refused before the count changes, so it cannot go negative and
    // spoil later locks.
    if (m_nLockCount <= 0) {
      return 1;
    }
    // Only the last unlock gives the blocks up: with two locks, 2 to 1 keeps them and 1 to 0 moves
    // the list out. The swap lets the releases run after the lock is dropped.
    if (__atomic_sub_fetch(&m_nLockCount, 1, __ATOMIC_ACQ_REL) == 0) {
      released.Swap(m_arrayHeldBlocks);
    }
    rect = m_rcLock;
  }
  for (void* block : released) {
    zglReleaseImageMemory(block);
  }
  if ((lockFlags & lockWrite) == 0) {
    return 0;
  }
  // The change is announced first and the interfaces are updated after it, with the pixel blocks
  // already unpinned.
  ZGLImageBuffer::NotifyUpdate(buffer, &rect);
  return ZGLImageBuffer::UpdateInterfaces(buffer);
}

int ZGLSmartImage::ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) {
  if (m_pBuffer == nullptr || info == nullptr) {
    return 1;
  }
  // No conversion is tried: pixels must be laid out so that a plain copy works, or the copy's
  // failure code is returned.
  return ReadImageRecord(m_pBuffer, info, pixels, half, false);
}

ZGLImageObject* ZGLSmartImage::NewReference(const ZGLImageRect* rect, int frame, int half) {
  if (m_pBuffer == nullptr) {
    return nullptr;
  }
  // The new image owns the view, so it can outlive this one.
  return new ZGLSmartImage(zglNewImageBufferView(m_pBuffer, rect, half));
}

int ZGLSmartImage::NormalizeToTexture(uint32_t bufferFlags) {
  // Refused while locked, since the rebuild may replace the pixel memory that a lock's holder is
  // writing to.
  if (m_pBuffer == nullptr || IsLocked()) {
    return 1;
  }
  const uint64_t flags = NormalizeTextureFlags(bufferFlags, 0x3, 0x5);
  return RebuildImageInPlace(m_pBuffer, m_bOwnBuffer, [flags](ZGLImageBuffer* record) {
    return zglNormalizeImageBuffer(record, flags);
  });
}

int ZGLSmartImage::NormalizeToMipmapTexture(uint32_t bufferFlags) {
  if (m_pBuffer == nullptr || IsLocked()) {
    return 1;
  }
  const uint64_t flags = NormalizeTextureFlags(bufferFlags, 0x103, 0x105);
  return RebuildImageInPlace(m_pBuffer, m_bOwnBuffer, [flags](ZGLImageBuffer* record) {
    return zglNormalizeImageBuffer(record, flags);
  });
}

int ZGLSmartImage::NormalizeToRenderTarget(uint32_t bufferFlags) {
  if (m_pBuffer == nullptr || IsLocked()) {
    return 1;
  }
  return RebuildImageInPlace(m_pBuffer, m_bOwnBuffer,
                             [](ZGLImageBuffer* record) { return zglNormalizeImageBuffer(record, 0x3); });
}

int ZGLSmartImage::DenormalizeForTexture(uint32_t bufferFlags) {
  ZGLImageBuffer* buffer = m_pBuffer;
  if (buffer == nullptr) {
    return 1;
  }
  // Only flags the image really has are dropped; asking for others changes nothing.
  const uint64_t asked = bufferFlags & GetBufferFlags();
  const uint64_t dropped = zglBufferFlagsToRecordFlags(static_cast<uint32_t>(asked)) & recordFlagDeviceMask;
  // The early return matters: DropImageDeviceFlags deletes the interfaces even when no flag would
  // change.
  if (dropped == 0) {
    return 0;
  }
  DropImageDeviceFlags(buffer, dropped);
  return 0;
}

int ZGLSmartImage::CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount,
                                int64_t durationMs) {
  // The old record goes before the new one is made, so the two need not share memory, unless a
  // lock or another holder keeps the old pixels. It also means a failure cannot bring the old
  // picture back.
  ReleaseBuffer();
  ZGLImageBuffer* record = zglCreateImageBuffer(info, ImageCreationRecordFlags(bufferFlags));
  if (record == nullptr) {
    return 1;
  }
  SetBuffer(record);
  return 0;
}

void ZGLSmartImage::ReleaseBuffer() { ExchangeBuffer(nullptr, false); }

uint64_t ZGLSmartImage::GetBufferFlags() { return zglRecordFlagsToBufferFlags(m_pBuffer); }

unsigned ZGLSmartImage::SetPaletteTable(const uint32_t* table, unsigned count) {
  // A gray record is refused here although GetPaletteTable answers for it: its ramp is computed
  // and has no storage to write to.
  if (m_pBuffer == nullptr || (m_pBuffer->format & formatFlagPalette) == 0 || m_pBuffer->pPalette == nullptr) {
    return 0;
  }
  const unsigned n = std::min(count, 256u);
  std::memcpy(m_pBuffer->pPalette, table, n * sizeof(uint32_t));
  return n;
}

void ZGLSmartImage::SetImageOrigin(int x, int y) {
  if (m_pBuffer != nullptr) {
    // The origin lives in the record, so other images over the same record see the change, and
    // LockBuffer reports it.
    m_pBuffer->ptOrigin = {x, y};
  }
}

void ZGLSmartImage::SetAnimationDuration(int ms) {}

int ZGLSmartImage::NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) {
  if (IsLocked()) {
    return 1;
  }
  ZGLImageBuffer* result = zglNormalizeImageBufferFormat(m_pBuffer, format, depth, flags, maxWidth, maxHeight);
  // The same record back means there is nothing to swap. Passing it to SetBuffer would release the
  // reference the image still needs.
  if (result != m_pBuffer) {
    SetBuffer(result);
  }
  return 0;
}

// Answers an image of the whole root and writes into regions[0] where this image lies in it. Only
// a single region is taken.
ZGLImageObject* ZGLSmartImage::NewAnimationReference(ZGLImageRect* regions, unsigned count) {
  if (m_pBuffer == nullptr || count != 1) {
    return nullptr;
  }
  ImageReferenceOffset(m_pBuffer, &regions[0]);
  ZGLImageBuffer* root = ImageRootOf(m_pBuffer);
  // The constructor takes over one reference, so the root gets one for the new image first; this
  // image's own stays as it is.
  __atomic_add_fetch(&root->nRefCount, 1, __ATOMIC_RELAXED);
  return new ZGLSmartImage(root);
}

int ZGLSmartImage::GetReferenceOffset(ZGLImageRect* out, int frame) {
  if (m_pBuffer == nullptr) {
    *out = {0, 0, 0, 0};
    return 1;
  }
  ImageReferenceOffset(m_pBuffer, out);
  return 0;
}

ZGLImageObject* ZGLSmartImage::GetReferenceRegion(ZGLImageRect* out, int frame) {
  return ImageReferenceRegion(m_pBuffer, out, this);
}

int ZGLSmartImage::ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) {
  if (frame != 0 || source == nullptr) {
    return 3;
  }
  if (m_pBuffer == nullptr) {
    return 1;
  }
  ZGLImageBuffer* sourceBuffer = source->GetImageBuffer();
  // A record cannot become a view of itself, so a source that shares this image's record is
  // refused.
  if (sourceBuffer == nullptr || sourceBuffer == m_pBuffer) {
    return 1;
  }
  return RebuildImageInPlace(m_pBuffer, m_bOwnBuffer, [sourceBuffer, rect](ZGLImageBuffer* record) {
    return zglReferImageBuffer(record, sourceBuffer, rect);
  });
}

ZGLImageBufferInterface* ZGLSmartImage::FindBufferInterface(int kind, ZGLImageRect* region, bool thisLevelOnly) {
  ZGLImageBuffer* holder = nullptr;
  // The interface may sit on this record or, unless thisLevelOnly is set, on a level above. holder
  // receives the record it was found on, and the update must read from that one.
  ZGLImageBufferInterface* iface = ZGLImageBuffer::FindInterface(m_pBuffer, kind, &holder, region, thisLevelOnly);
  if (iface != nullptr) {
    iface->UpdateFromImageBuffer(holder);
  }
  return iface;
}

bool ZGLSmartImage::AttachBufferInterface(ZGLImageBufferInterface* iface, bool atRoot) {
  if (m_pBuffer == nullptr) {
    return false;
  }
  // Held over both the root lookup and the attaching, so the record cannot be re-pointed in
  // between. ImageRootOf enters the same section again, so this relies on a thread being able to
  // nest it.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  ZGLImageBuffer::AttachInterface(atRoot ? ImageRootOf(m_pBuffer) : m_pBuffer, iface);
  return true;
}

bool ZGLSmartImage::DetachBufferInterface(ZGLImageBufferInterface* iface) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // Searches from the record up to its root and stops at the first level that has iface. It is
  // only unlinked, not deleted, so the caller has to dispose of it.
  for (ZGLImageBuffer* level = m_pBuffer; level != nullptr; level = level->pParent) {
    if (UnlinkImageBufferInterface(level, iface)) {
      return true;
    }
  }
  return false;
}

int ZGLSmartImage::NotifyBufferUpdate(const ZGLImageRect* rect) {
  return m_pBuffer != nullptr ? ZGLImageBuffer::NotifyUpdate(m_pBuffer, rect) : 1;
}

void ZGLSmartImage::FlushImageObject() {
  if (m_pBuffer != nullptr) {
    ZGLImageBuffer::UpdateInterfaces(m_pBuffer);
  }
}

// Brings pixels back from the counterpart into the record that holds it, the opposite direction to
// FindBufferInterface. Answers 1 when no level has this kind.
int ZGLSmartImage::SyncBufferInterface(int kind) {
  ZGLImageBuffer* holder = nullptr;
  ZGLImageBufferInterface* iface = ZGLImageBuffer::FindInterface(m_pBuffer, kind, &holder, nullptr, false);
  if (iface == nullptr) {
    return 1;
  }
  ZGLImageBuffer::NotifyUpdate(m_pBuffer, nullptr);
  iface->UpdateToImageBuffer(holder, 0);
  return 0;
}

int ZGLSmartImage::ReleaseBufferInterface(int kind) {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  // Looks at this record alone, not at its root. When there is none of this kind the delete does
  // nothing, and the answer is still 0.
  delete UnlinkImageBufferInterfaceOfKind(m_pBuffer, kind);
  return 0;
}

int ZGLSmartImage::ReleaseAllBufferInterfaces() {
  if (m_pBuffer == nullptr) {
    return 1;
  }
  ZGLImageBuffer::ReleaseInterfaces(m_pBuffer);
  return 0;
}

int ZGLSmartImage::InvalidateBufferInterfaces(int value) {
  return m_pBuffer != nullptr ? ZGLImageBuffer::InvalidateAll(m_pBuffer, value) : 1;
}

ZGLImageBuffer* ZGLSmartImage::GetImageBuffer() { return m_pBuffer; }

void ImageReferenceOffset(const ZGLImageBuffer* record, ZGLImageRect* out) {
  int64_t x = 0;
  int64_t y = 0;
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    // Adds up the offsets level by level: a view at (10, 5) inside a view at (100, 20) of the root
    // gives (110, 25). A root skips the loop and gives (0, 0).
    for (const ZGLImageBuffer* level = record; level->pParent != nullptr; level = level->pParent) {
      x += level->rcView.x;
      y += level->rcView.y;
    }
  }
  *out = {static_cast<int32_t>(x), static_cast<int32_t>(y), record->width, record->height};
}

ZGLImageObject* ImageReferenceRegion(ZGLImageBuffer* record, ZGLImageRect* out, ZGLImageObject* self) {
  if (record == nullptr) {
    *out = {0, 0, 0, 0};
    return nullptr;
  }
  ZGLImageBuffer* root = ImageRootOf(record);
  if (root == record) {
    *out = {0, 0, record->width, record->height};
    return self;
  }
  ImageReferenceOffset(record, out);
  // Replaces the record's size, which ImageReferenceOffset wrote, with that of the view's region.
  out->w = record->rcView.w;
  out->h = record->rcView.h;
  return ZGLImageBuffer::GetOwnerImage(root);
}

namespace {

// Owner images made for records, sorted by record address: each lives until
// its record's last reference goes. The weak reference tells one that a
// caller deleted after all.
struct MadeOwnerImage {
  // An address used as the sort key, not a reference: the entry does not keep the record alive and
  // has to go before the address can be used by another one.
  const ZGLImageBuffer* record;
  // Allocated on its own, so that the weak reference stays at one address while entries shift in
  // the array.
  SSystem::SSmartReference<ZGLImageObject>* image;
};

// Read and changed under SSystem::g_csmutexGlobal; the count also without
// it, so that releasing records pays nothing while no owner image exists.
SSystem::SArray<MadeOwnerImage>& MadeOwnerImages() {
  static auto* images = new SSystem::SArray<MadeOwnerImage>;  // kept to the end of the process
  return *images;
}
unsigned g_nMadeOwnerImages = 0;

// The index where record's entry is or would go.
unsigned FindMadeOwnerImage(const ZGLImageBuffer* record) {
  const SSystem::SArray<MadeOwnerImage>& images = MadeOwnerImages();
  // With entries for 0x100 and 0x300, a search for 0x200 gives index 1, the place to insert.
  // Callers must therefore check both the length and the record at that index.
  return static_cast<unsigned>(
      std::lower_bound(images.begin(), images.end(), record,
                       [](const MadeOwnerImage& entry, const ZGLImageBuffer* key) { return entry.record < key; }) -
      images.begin());
}

}  // namespace

// Answers the image that stands for root, making one when none is alive. The caller does not own
// it and must not delete it.
ZGLImageObject* ZGLImageBuffer::GetOwnerImage(ZGLImageBuffer* root) {
  if (root == nullptr) {
    return nullptr;
  }
  // Under the lock: the owner may be deleted by another thread meanwhile,
  // which clears the references under the same lock.
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  auto* link = vkl_cast<ZGLImageObjectBufferInterface>(
      FindInterface(root, interfaceKindImageObject, nullptr, nullptr, true));
  if (link != nullptr) {
    // The link can outlast its owner; its weak reference is then null and the list below is tried
    // next.
    if (ZGLImageObject* owner = link->m_refOwner.Get()) {
      return owner;
    }
  } else {
    link = new ZGLImageObjectBufferInterface;
    AttachInterface(root, link);
  }
  SSystem::SArray<MadeOwnerImage>& images = MadeOwnerImages();
  const unsigned at = FindMadeOwnerImage(root);
  const bool known = at < images.GetLength() && images[at].record == root;
  ZGLImageObject* image = known ? images[at].image->Get() : nullptr;
  if (image == nullptr) {
    // Borrowed on purpose: an owning image would keep the root's count above zero, and the image
    // itself is deleted only when that count runs out.
    image = new ZGLSmartImage(root, false);
    // A known entry whose image has died is refilled in place, which keeps one entry for each
    // record.
    if (known) {
      *images[at].image = image;
    } else {
      images.InsertAt(at, {root, new SSystem::SSmartReference<ZGLImageObject>(image)});
      __atomic_store_n(&g_nMadeOwnerImages, images.GetLength(), __ATOMIC_RELEASE);
    }
  }
  // From now on the link answers directly, without a search of the list.
  link->m_refOwner = image;
  return image;
}

namespace {

// Takes record's entry out of the list when its image, if still alive,
// passes goes (called under the lock), and deletes that image.
template <typename Goes>
void DropMadeOwnerImage(const ZGLImageBuffer* record, Goes goes) {
  SSystem::SSmartReference<ZGLImageObject>* made = nullptr;
  ZGLImageObject* image = nullptr;
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    SSystem::SArray<MadeOwnerImage>& images = MadeOwnerImages();
    const unsigned at = FindMadeOwnerImage(record);
    if (at >= images.GetLength() || images[at].record != record) {
      return;
    }
    image = images[at].image->Get();
    // image is null when somebody deleted it already, so goes has to cope with that. A refusal
    // leaves the entry as it was.
    if (!goes(image)) {
      return;
    }
    made = images[at].image;
    images.RemoveBetween(at, 1);
    __atomic_store_n(&g_nMadeOwnerImages, images.GetLength(), __ATOMIC_RELEASE);
    // The weak reference lets go of the image while the lock is still held; both are then deleted
    // outside it.
    made->Detach();
  }
  delete made;
  // The entry is already gone, so if this delete releases the root and leads back here for the
  // same record, nothing is found and nothing is deleted twice.
  delete image;
}

bool MadeOwnerImagesExist() { return __atomic_load_n(&g_nMadeOwnerImages, __ATOMIC_ACQUIRE) != 0; }

}  // namespace

// Deletes the image whatever its state; an entry whose image is already dead is simply removed.
void ReleaseOwnerImageOf(ZGLImageBuffer* record) {
  if (MadeOwnerImagesExist()) {
    DropMadeOwnerImage(record, [](ZGLImageObject*) { return true; });
  }
}

// Breaks a cycle. After SelectFrame on an owner image, the image owns a view of its root and the
// view holds the root, while the image would go only with the root. Once nobody else holds either,
// the image is deleted here and its references go with it.
void ReleaseSelfHeldOwnerImage(ZGLImageBuffer* record) {
  if (!MadeOwnerImagesExist()) {
    return;
  }
  const ZGLImageBuffer* root = ImageRootOf(record);
  DropMadeOwnerImage(root, [root](ZGLImageObject* image) {
    // The cast holds because GetOwnerImage puts only ZGLSmartImage objects into the list.
    return image != nullptr && static_cast<ZGLSmartImage*>(image)->HoldsOnlyReferenceTo(root);
  });
}

}  // namespace ZorvikGL
