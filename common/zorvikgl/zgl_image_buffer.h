// ZorvikGL::ZGLImageBuffer: the reference-counted record that holds an
// image's pixels, and the operations that create, view, re-point, name and
// release records.
//
// A root owns a counted block of pixel memory (or none, for device-only
// images) and optionally a 256-entry palette. A view describes a rectangle
// of a root: it shares the root's memory and palette and holds one reference
// to the root; views of views are made against the root. Reference counts
// change only atomically, so records are shared freely between threads;
// parent and interface chains and names change under SSystem::g_csmutexGlobal.
// The pixels themselves are not synchronised here (image objects lock them).
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class ZGLImageBufferInterface;
class ZGLImageObject;

// The image information first (a record is also a ZGLImageInfo), then:
struct ZORVIK_API ZGLImageBuffer : ZGLImageInfo {
  uint32_t* pPalette = nullptr;  // 256 entries, owned by a root, shared by its views
  uint8_t* pPixels = nullptr;    // pixel (0, 0); null when the pixels live on a device
  uint64_t recordFlags = 0;      // recordFlag… bits; high word: layer index of a view
  ZGLImageBufferInterface* pInterfaces = nullptr;  // owned chain of counterparts
  char16_t* pName = nullptr;     // counted block holding a zero-terminated text
  ZGLImageBuffer* pParent = nullptr;  // the root of a view; null for a root
  ZGLImageRect rcView = {0, 0, 0, 0};  // a view's region inside its parent
  int32_t nRefCount = 0;         // changed only by atomic increments and decrements
  int32_t nLayerCount = 1;       // equal layers stacked in a root's memory
  int32_t nLayerWidth = 0;       // the size of one layer: the size asked for
  int32_t nLayerHeight = 0;

  ZGLImageBuffer() : ZGLImageInfo{} {}

  // Every field zero or null, except the layer count, which becomes 1.
  void Clear();
  // Copies the first nine words of info and clears the rest as Clear does;
  // the reserved word stays as it is.
  void InitFromInfo(const ZGLImageInfo& info);
  // Makes this record a local copy of source that addresses the same pixels:
  // the nine information words, palette and pixel pointers, record flags,
  // view region and layer fields. Its links (interface chain, parent) and
  // name stay null, its reference count and reserved word as they were, so
  // the copy is never released and releases nothing. Returns this record.
  ZGLImageBuffer& CopyFrom(const ZGLImageBuffer& source);

  // Fills target as a view on rect of source (information, palette, pixels
  // and record flags of source; pixels moved to the rectangle's first pixel).
  // The caller sets the parent and the references. False, with width and
  // height 0, when rect misses source.
  static bool MakeView(ZGLImageBuffer* target, const ZGLImageBuffer* source, const ZGLImageRect& rect);

  // Links no records; stays null (kept for callers that read it).
  static ZGLImageBuffer* ptrFirstBufChain;

  // The interface chain. Links are read and changed under
  // SSystem::g_csmutexGlobal; interface operations run outside it, so an
  // interface may take locks of its own. A walk that meets a chain changed
  // meanwhile continues from the link it read last.
  //
  // Pushes iface at the head of record's chain (its extra word cleared).
  static void AttachInterface(ZGLImageBuffer* record, ZGLImageBufferInterface* iface);
  // The first interface of the kind on record or, unless thisLevelOnly, on
  // its parent. outRecord becomes record; outRegion the part of the holder
  // that record covers ({0, 0, width, height} on record's own level, the
  // view's place and size in its parent otherwise). Null when none is found.
  static ZGLImageBufferInterface* FindInterface(ZGLImageBuffer* record, int kind, ZGLImageBuffer** outRecord,
                                                ZGLImageRect* outRegion, bool thisLevelOnly);
  // Deletes the interfaces of record that belong to image.
  static void RemoveListener(ZGLImageBuffer* record, ZGLImageObject* image);
  // Deletes every interface of record.
  static void ReleaseInterfaces(ZGLImageBuffer* record);
  // Broadcasts from record up through its parent, each level's interfaces in
  // chain order with that level's record. They return the last nonzero
  // result of the topmost level (0 when none); InvalidateInterfacesAll that
  // of the parent when it has one, else this level's.
  static int InvalidateAll(ZGLImageBuffer* record, int value);
  // InvalidateRect with rect (null for all) on record's level, moved into
  // each parent by the view's offset (the whole view when rect is null).
  static int NotifyUpdate(ZGLImageBuffer* record, const ZGLImageRect* rect);
  static int UpdateInterfaces(ZGLImageBuffer* record);
  static int InvalidateInterfacesAll(ZGLImageBuffer* record);
  // The image object that stands for root: the one its back link (kind 4)
  // names while that object lives, else the one made for root before,
  // else a new smart image over root that does not own it. The back link is
  // made to name it. An image made here lives until root's last reference
  // goes, whatever happens to the link meanwhile; every caller shares it and
  // none deletes it.
  static ZGLImageObject* GetOwnerImage(ZGLImageBuffer* root);
};

// Deletes the owner image made for record, if any (its last reference is
// going). Cheap when no owner image exists anywhere.
void ReleaseOwnerImageOf(ZGLImageBuffer* record);
// Deletes the owner image made for the root of record (whose count just
// fell to 1) when nothing but that image holds the root any more: it had
// re-pointed itself to a view of its root, which would otherwise keep both
// alive. Cheap when no owner image exists anywhere.
void ReleaseSelfHeldOwnerImage(ZGLImageBuffer* record);

// Byte offset of pixel (x, y) from pixel (0, 0). Pixels below 8 bits sit
// several to a byte (the offset is the byte holding x); block formats are
// addressed by whole 4x4 blocks (the offset is the block holding (x, y)).
int64_t ImagePixelOffset(const ZGLImageInfo& info, int64_t x, int64_t y);

// The smallest power of two at least value (0 stays 0).
int64_t RoundUpPowerOf2(int64_t value);

// The pixels of info are addressed byte by byte at pitchPixel steps: at
// least 8 bits, no blocks, and a pitchPixel that holds the depth.
inline bool IsWholeBytePixel(const ZGLImageInfo& info) {
  return (info.format & formatFlagBlock4x4) == 0 && info.depth >= 8 && info.depth <= 256 &&
         static_cast<int64_t>(info.pitchPixel) * 8 >= info.depth;
}

}  // namespace ZorvikGL

extern "C" {

// A new record with one reference for the caller: the root, or, when the
// stored size differs from the size asked for (power-of-two rounding,
// side-by-side halves, a width or height of 0), a view of that size on it.
// Null for a negative size, a side above SSystem::kMaxImageSide or pixels of
// SSystem::kMaxImageBlockBytes or more.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglCreateImageBuffer(const ZorvikGL::ZGLImageInfo* info,
                                                          uint64_t recordFlags);
// The bytes of pixel memory zglCreateImageBuffer would take for the same
// arguments, without making anything: 0 when it would take none, -1 when it
// would refuse them.
ZORVIK_API int64_t zglImageBufferBytes(const ZorvikGL::ZGLImageInfo* info, uint64_t recordFlags);
// A new view (one reference for the caller) on rect of source, or all of it
// without one; half selects a stereo half (stereo…). A rect that misses gives
// a view of width and height 0, still on the root.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglNewImageBufferView(ZorvikGL::ZGLImageBuffer* source,
                                                           const ZorvikGL::ZGLImageRect* rect, int half);
// Turns record into a view on rect (or all) of source's root, keeping its own
// interfaces, name and references. 0 (also for an empty region); 1, leaving
// record unchanged, when record is a root that others still hold (its
// pixels are addressed by them) or source's root is record itself.
ZORVIK_API int zglReferImageBuffer(ZorvikGL::ZGLImageBuffer* record, ZorvikGL::ZGLImageBuffer* source,
                                   const ZorvikGL::ZGLImageRect* rect);
// Takes one more reference on record (null is left alone); returns record.
ZORVIK_API ZorvikGL::ZGLImageBuffer* zglAddRefImageBuffer(ZorvikGL::ZGLImageBuffer* record);
// Drops one reference; the last deletes the interfaces, releases the parent
// (a view) or the palette and pixels (a root) and the name. 0, or 3 for null.
ZORVIK_API int zglReleaseImageBuffer(ZorvikGL::ZGLImageBuffer* record);
// Replaces the record's name with a copy of text (null clears it).
ZORVIK_API void zglSetImageBufferName(ZorvikGL::ZGLImageBuffer* record, const char16_t* text);
// The record flags that public buffer flags (buffer…) stand for.
ZORVIK_API uint64_t zglBufferFlagsToRecordFlags(uint32_t bufferFlags);
// The public buffer flags that describe a record: device-only without pixel
// memory, texture layout (non-power-of-two unless the sizes are powers of
// two), then the flags of zglBufferFlagsToRecordFlags mapped back.
ZORVIK_API uint64_t zglRecordFlagsToBufferFlags(const ZorvikGL::ZGLImageBuffer* record);

}  // extern "C"
