// ZorvikGL::ZGLImageBuffer: creation, views, re-pointing, names and release.
#include "common/zorvikgl/zgl_image_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_memory.h"

namespace ZorvikGL {

// Computes the memory layout of pixel records, allocates them and manages their lifetime by
// reference counts. Creation first settles the wanted format, then the layout, and only then
// allocates, so a refused request leaves nothing behind. A view copies its root's pixel and
// palette pointers and holds one counted reference to it, and releasing the view gives that
// reference back, which may free the root. Counts change atomically, while parent links and names
// change under the global mutex. The flag conversions at the end translate between public buffer
// flags and record flags through one shared table.
uint32_t g_defaultImageFormat = formatARGB;
// Used together with the default format whenever a root is requested in the default RGBA format.
// The layout is computed from the pair, so the two values have to match.
uint32_t g_defaultImageDepth = 32;

ZGLImageBuffer* ZGLImageBuffer::ptrFirstBufChain = nullptr;

void ZGLImageBuffer::Clear() {
  // InitFromInfo deliberately keeps the reserved word, so this assignment is what zeroes it.
  static_cast<ZGLImageInfo&>(*this) = ZGLImageInfo{};
  InitFromInfo(ZGLImageInfo{});
}

void ZGLImageBuffer::InitFromInfo(const ZGLImageInfo& info) {
  // The assignment below overwrites the whole information part, so the reserved word is saved
  // first and put back afterwards.
  const uint32_t reserved = this->reserved;
  static_cast<ZGLImageInfo&>(*this) = info;
  this->reserved = reserved;
  pPalette = nullptr;
  pPixels = nullptr;
  recordFlags = 0;
  pInterfaces = nullptr;
  pName = nullptr;
  pParent = nullptr;
  rcView = {0, 0, 0, 0};
  nRefCount = 0;
  nLayerCount = 1;
  nLayerWidth = 0;
  nLayerHeight = 0;
}

int64_t ImagePixelOffset(const ZGLImageInfo& info, int64_t x, int64_t y) {
  if ((info.format & formatFlagBlock4x4) != 0) {
    // A block of 16 pixels takes 2 x depth bytes; a row of blocks, 4 lines.
    return (y & ~int64_t{3}) * info.pitchLine + (x >> 2) * 2 * int64_t{info.depth};
  }
  if (info.depth < 8) {
    return y * info.pitchLine + ((x * info.depth) >> 3);
  }
  return y * info.pitchLine + x * info.pitchPixel;
}

// 100 gives 128 and 128 stays 128. Zero is handled apart because the loop never yields less than
// 1.
int64_t RoundUpPowerOf2(int64_t value) {
  int64_t result = 1;
  while (result < value) {
    result <<= 1;
  }
  return value == 0 ? 0 : result;
}

ZGLImageBuffer& ZGLImageBuffer::CopyFrom(const ZGLImageBuffer& source) {
  // Copying onto itself must stop here, since InitFromInfo would clear the pointers before they
  // could be read back.
  if (&source == this) {
    return *this;
  }
  // InitFromInfo zeroes the count, yet references to this record do not change because its
  // contents do.
  const int32_t nCount = nRefCount;
  InitFromInfo(source);
  nRefCount = nCount;
  pPalette = source.pPalette;
  pPixels = source.pPixels;
  recordFlags = source.recordFlags;
  rcView = source.rcView;
  nLayerCount = source.nLayerCount;
  nLayerWidth = source.nLayerWidth;
  nLayerHeight = source.nLayerHeight;
  return *this;
}

bool ZGLImageBuffer::MakeView(ZGLImageBuffer* target, const ZGLImageBuffer* source, const ZGLImageRect& rect) {
  const uint32_t reserved = target->reserved;
  static_cast<ZGLImageInfo&>(*target) = static_cast<const ZGLImageInfo&>(*source);
  target->reserved = reserved;
  target->pPalette = source->pPalette;
  target->pPixels = source->pPixels;
  target->recordFlags = source->recordFlags;
  // Inclusive corners in 64 bits: x + w - 1 of any two ints stays exact.
  const int64_t left = std::max<int64_t>(rect.x, 0);
  const int64_t top = std::max<int64_t>(rect.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect.x} + rect.w - 1, int64_t{source->width} - 1);
  const int64_t bottom = std::min<int64_t>(int64_t{rect.y} + rect.h - 1, int64_t{source->height} - 1);
  // A rect of width or height 0 also ends here, because its inclusive right or bottom edge lies
  // before its start.
  if (left > right || top > bottom) {
    target->width = 0;
    target->height = 0;
    return false;
  }
  target->width = static_cast<int32_t>(right - left + 1);
  target->height = static_cast<int32_t>(bottom - top + 1);
  if (target->pPixels != nullptr) {
    // The offset uses source's pitches and format. Device-only images have no address to move,
    // hence the null check.
    target->pPixels += ImagePixelOffset(*source, left, top);
  }
  target->rcView = {static_cast<int32_t>(left), static_cast<int32_t>(top), target->width, target->height};
  return true;
}

}  // namespace ZorvikGL

namespace {

using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageRect;

// Records come from the memory hooks like every engine record.
ZGLImageBuffer* NewImageRecord() {
  // Constructed in place in hook memory, so a record must go back through FreeImageRecord and not
  // through delete.
  return new (SSystem::AllocateMemory(sizeof(ZGLImageBuffer))) ZGLImageBuffer();
}

void FreeImageRecord(ZGLImageBuffer* record) {
  record->~ZGLImageBuffer();
  vkl_stub_free(record);
}

// Bytes a line of width pixels needs. A pitchPixel wider than the depth
// needs is honoured (pixels are addressed at pitchPixel steps), and block
// formats hold whole blocks of 4 columns.
int64_t ImageLineBytes(uint32_t format, int64_t depth, int64_t pitchPixel, int64_t width) {
  if ((format & ZorvikGL::formatFlagBlock4x4) != 0) {
    // A block's 2 x depth bytes are spread over its 4 lines, depth / 2 for each. Width 10 at depth
    // 4 makes 3 blocks, so 6 bytes a line and 24 for the row of blocks.
    return ((width + 3) / 4) * depth / 2;
  }
  if (depth < 8) {
    return (width * depth + 7) / 8;
  }
  return std::max((width * depth + 7) / 8, width * pitchPixel);
}

uint32_t* NewGreyPalette() {
  auto* palette = static_cast<uint32_t*>(SSystem::AllocateMemory(256 * sizeof(uint32_t)));
  for (uint32_t i = 0; i < 256; ++i) {
    // Copies the index into all four bytes, the top one included: entry 0x80 becomes 0x80808080.
    palette[i] = i * 0x01010101u;
  }
  return palette;
}

// Releases what a root owns: its palette and its pixel block.
void ReleaseRootMemory(ZGLImageBuffer* record) {
  vkl_stub_free(record->pPalette);
  record->pPalette = nullptr;
  zglReleaseImageMemory(record->pPixels);
  record->pPixels = nullptr;
}

int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The layout of a new root, computed in 64 bits so that nothing wraps before
// the caps are checked. False when the caps refuse it.
struct ImageRootLayout {
  int64_t lineWidth;  // pixels a line holds (both halves of a side-by-side image)
  int64_t width;      // the stored width
  int64_t height;
  int64_t pitchPixel;
  int64_t pitchLine;
  int64_t bytes;
};

bool ComputeImageRootLayout(const ZGLImageInfo& info, uint64_t flags, ImageRootLayout& out) {
  const int64_t depth = info.depth;
  // Only the line doubles for a side-by-side image. The stored width stays that of one half, so
  // the second half begins one stored width into the line.
  int64_t width = int64_t{info.width} * ((info.format & ZorvikGL::formatFlagSideBySide) != 0 ? 2 : 1);
  int64_t storedWidth = info.width;
  int64_t height = info.height;
  // Raises a missing or too small step to whole bytes: depth 24 needs at least 3, depth 4 at least
  // 1.
  const int64_t pitchPixel = std::max<int64_t>(info.pitchPixel, (depth + 7) / 8);
  const int64_t lineBytes = ImageLineBytes(info.format, depth, pitchPixel, width);
  // A pitch that is too small is replaced by the needed bytes rounded up to 8: three 24-bit pixels
  // need 9 bytes and get 16. A sufficient pitch is kept as given.
  int64_t pitchLine = info.pitchLine < lineBytes ? (lineBytes + 7) & ~int64_t{7} : info.pitchLine;
  const bool sideBySide = (info.format & ZorvikGL::formatFlagSideBySide) != 0;
  if ((flags & ZorvikGL::recordFlagPowerOf2) != 0) {
    width = ZorvikGL::RoundUpPowerOf2(width);
    // Each half of a side-by-side line is rounded, so the second half starts
    // one stored width into the line as it does without rounding.
    storedWidth = sideBySide ? width / 2 : width;
    height = ZorvikGL::RoundUpPowerOf2(height);
    // The caller's pitch is dropped here, since it was meant for the unrounded width. 100 pixels
    // of 32 bits become 128 with a pitch of 512.
    pitchLine = std::max(pitchPixel * width, ImageLineBytes(info.format, depth, pitchPixel, width));
  } else if ((flags & ZorvikGL::recordFlagExactPitch) != 0) {
    pitchLine = lineBytes;
  }
  if (width == 0) {
    // One pixel (one in each half of a side-by-side line).
    width = sideBySide ? 2 : 1;
    storedWidth = 1;
    pitchLine = std::max(pitchPixel * width, ImageLineBytes(info.format, depth, pitchPixel, width));
  }
  height = std::max<int64_t>(height, 1);
  // Block formats take whole rows of blocks.
  const int64_t lines = (info.format & ZorvikGL::formatFlagBlock4x4) != 0 ? (height + 3) & ~int64_t{3} : height;
  // Both pitches are stored in 32-bit fields. The check also keeps the product below within 64
  // bits.
  if (pitchPixel > INT32_MAX || pitchLine > INT32_MAX) {
    return false;
  }
  const int64_t bytes = pitchLine * lines;
  if (bytes >= SSystem::kMaxImageBlockBytes) {
    return false;
  }
  out = {width, storedWidth, height, pitchPixel, pitchLine, bytes};
  return true;
}

// What a new root is made with: the default format and depth for the
// default RGBA format, 32 bits for a texture layout. False for sizes that
// no root takes.
bool WantedImageInfo(const ZGLImageInfo* info, uint64_t recordFlags, ZGLImageInfo& wanted) {
  using namespace ZorvikGL;
  if (info == nullptr || info->width < 0 || info->height < 0 || info->width > SSystem::kMaxImageSide ||
      info->height > SSystem::kMaxImageSide) {
    return false;
  }
  wanted = *info;
  bool textureLayout = (recordFlags & recordFlagTextureLayout) != 0;
  if ((wanted.format & formatTypeMask) == formatDefaultRGBA) {
    wanted.format = g_defaultImageFormat;
    wanted.depth = g_defaultImageDepth;
    textureLayout = false;
  }
  // The layout later widens pitchPixel to match, so a 24-bit request with a step of 3 is stored
  // with a step of 4.
  if (textureLayout) {
    wanted.depth = 32;
  }
  return true;
}

}  // namespace

extern "C" {

int64_t zglImageBufferBytes(const ZGLImageInfo* info, uint64_t recordFlags) {
  ZGLImageInfo wanted;
  ImageRootLayout layout;
  // Runs the same two steps as zglCreateImageBuffer, so the answer agrees with what creation would
  // do. A change to one has to be made in the other.
  if (!WantedImageInfo(info, recordFlags, wanted) || !ComputeImageRootLayout(wanted, recordFlags, layout)) {
    return -1;
  }
  return (recordFlags & ZorvikGL::recordFlagNoPixelMemory) != 0 ? 0 : layout.bytes;
}

ZGLImageBuffer* zglCreateImageBuffer(const ZGLImageInfo* info, uint64_t recordFlags) {
  using namespace ZorvikGL;
  ZGLImageInfo wanted;
  ImageRootLayout layout;
  if (!WantedImageInfo(info, recordFlags, wanted) || !ComputeImageRootLayout(wanted, recordFlags, layout)) {
    return nullptr;
  }
  ZGLImageBuffer* root = NewImageRecord();
  root->InitFromInfo(wanted);
  root->recordFlags = recordFlags;
  // Layer sizes record the request, while width and height below take the possibly larger stored
  // size.
  root->nLayerWidth = info->width;
  root->nLayerHeight = info->height;
  root->width = static_cast<int32_t>(layout.width);
  root->height = static_cast<int32_t>(layout.height);
  root->pitchPixel = static_cast<int32_t>(layout.pitchPixel);
  root->pitchLine = static_cast<int32_t>(layout.pitchLine);
  if ((wanted.format & formatFlagPalette) != 0) {
    root->pPalette = NewGreyPalette();
  }
  if ((recordFlags & recordFlagNoPixelMemory) == 0) {
    root->pPixels = static_cast<uint8_t*>(zglAllocImageMemory(layout.bytes));
    std::memset(root->pPixels, 0, static_cast<size_t>(layout.bytes));
  }
  // A 100 x 50 request rounded to 128 x 64 fails this test and gets a view. So does a side-by-side
  // image, whose line holds twice the width asked for.
  if (layout.lineWidth == info->width && layout.height == info->height) {
    root->nRefCount = 1;
    return root;
  }
  // The caller holds the view; the root lives as long as the view does.
  root->nRefCount = 0;
  const ZGLImageRect rect = {0, 0, info->width, info->height};
  return zglNewImageBufferView(root, &rect, stereoRight);
}

ZGLImageBuffer* zglNewImageBufferView(ZGLImageBuffer* source, const ZGLImageRect* rect, int half) {
  using namespace ZorvikGL;
  if (source == nullptr) {
    return nullptr;
  }
  ZGLImageBuffer* view = NewImageRecord();
  // Views are always made against the root, so the pixel address and the stereo half are worked
  // out from it and not from source's own pixels.
  ZGLImageBuffer* root = source->pParent != nullptr ? source->pParent : source;
  const bool sideBySide = (root->format & formatFlagSideBySide) != 0;
  const bool bothHalves = half == stereoBoth && sideBySide;
  const int offsetHalves = sideBySide && (half == stereoRight || half == stereoLeft) ? half : 0;
  ZGLImageRect region;
  if (source->pParent == nullptr) {
    region = rect != nullptr ? *rect : ZGLImageRect{0, 0, source->width, source->height};
  } else if (rect == nullptr) {
    region = source->rcView;
  } else {
    const ZGLImageRect& own = source->rcView;
    // rect is relative to the source view, so it is moved by that view's place and clipped to it.
    // On a view at {10, 10, 20, 20}, rect {-5, 5, 10, 30} becomes {10, 15, 5, 15} in the root.
    const int64_t left = std::max<int64_t>(own.x, int64_t{own.x} + rect->x);
    const int64_t top = std::max<int64_t>(own.y, int64_t{own.y} + rect->y);
    const int64_t right = std::min<int64_t>(int64_t{own.x} + own.w, int64_t{own.x} + rect->x + rect->w) - 1;
    const int64_t bottom = std::min<int64_t>(int64_t{own.y} + own.h, int64_t{own.y} + rect->y + rect->h) - 1;
    region = left > right || top > bottom
                 ? ZGLImageRect{0, 0, 0, 0}
                 : ZGLImageRect{SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(right - left + 1),
                                SaturateToInt32(bottom - top + 1)};
  }
  ZGLImageBuffer::MakeView(view, root, region);
  view->pParent = root;
  if (view->pPixels != nullptr && offsetHalves != 0) {
    view->pPixels += ImagePixelOffset(*root, int64_t{offsetHalves} * root->width, 0);
  }
  if (source->pParent != nullptr) {
    // Face and layer indices survive re-viewing.
    constexpr uint64_t kKept = recordFlagFaceMask | recordFlagLayerMask;
    // MakeView copied the root's flags, which do not carry the face and layer of the source view.
    view->recordFlags = (view->recordFlags & ~kKept) | (source->recordFlags & kKept);
  }
  if (bothHalves) {
    // Done after clipping, which works on one half. rcView therefore keeps the width of a single
    // half.
    view->width *= 2;
  }
  // Relaxed order is enough to take a reference: the caller's hold on source already keeps the
  // root alive.
  __atomic_add_fetch(&root->nRefCount, 1, __ATOMIC_RELAXED);
  view->nRefCount = 1;
  return view;
}

int zglReferImageBuffer(ZGLImageBuffer* record, ZGLImageBuffer* source, const ZGLImageRect* rect) {
  if (record == nullptr || source == nullptr) {
    return 3;
  }
  ZGLImageBuffer* root = source->pParent != nullptr ? source->pParent : source;
  // A root that others hold has its pixels addressed by them; a record
  // cannot become a view of itself.
  if (root == record || (record->pParent == nullptr && __atomic_load_n(&record->nRefCount, __ATOMIC_ACQUIRE) > 1)) {
    return 1;
  }
  ZGLImageRect region = rect != nullptr ? *rect : ZGLImageRect{0, 0, source->width, source->height};
  if (source->pParent != nullptr) {
    // Moves the rect from the source view into the root: (2, 3) on a view placed at (10, 20)
    // becomes (12, 23).
    region.x = SaturateToInt32(int64_t{region.x} + source->rcView.x);
    region.y = SaturateToInt32(int64_t{region.y} + source->rcView.y);
  }
  // The new root is held before the old one is let go: the old parent may be
  // the only holder of the source.
  __atomic_add_fetch(&root->nRefCount, 1, __ATOMIC_RELAXED);
  ZGLImageBuffer* oldParent;
  {
    // The link is cut under the mutex but the old parent is released after it is let go, because
    // that release may delete interfaces, which may take locks of their own.
    SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    oldParent = record->pParent;
    record->pParent = nullptr;
  }
  // Either the reference to the old root or the record's own memory is given up. This has to
  // precede MakeView, which overwrites the pointers that ReleaseRootMemory frees.
  if (oldParent != nullptr) {
    zglReleaseImageBuffer(oldParent);
  } else {
    ReleaseRootMemory(record);
  }
  ZGLImageBuffer::MakeView(record, root, region);
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // Linked last, when size, pixels and region already describe the new root. The reference for
  // this link was taken above.
  record->pParent = root;
  return 0;
}

ZGLImageBuffer* zglAddRefImageBuffer(ZGLImageBuffer* record) {
  if (record != nullptr) {
    __atomic_add_fetch(&record->nRefCount, 1, __ATOMIC_RELAXED);
  }
  return record;
}

int zglReleaseImageBuffer(ZGLImageBuffer* record) {
  if (record == nullptr) {
    return 3;
  }
  // Acquire and release order lets the thread that drops the last reference see the other holders'
  // writes before it frees the memory.
  const int32_t left = __atomic_sub_fetch(&record->nRefCount, 1, __ATOMIC_ACQ_REL);
  if (left > 0) {
    if (left == 1) {
      // The remaining reference may belong to the owner image itself. The call can delete that
      // image and the record with it, so the record is not touched afterwards.
      ZorvikGL::ReleaseSelfHeldOwnerImage(record);
    }
    return 0;
  }
  // Interfaces and owner image go first, while the record still has its parent, pixels and name.
  ZGLImageBuffer::ReleaseInterfaces(record);
  ZorvikGL::ReleaseOwnerImageOf(record);
  if (record->pParent != nullptr) {
    // Gives back the reference the view took when it was made or re-pointed. Pixels and palette
    // belong to the root and are left alone here.
    zglReleaseImageBuffer(record->pParent);
  } else {
    ReleaseRootMemory(record);
  }
  zglReleaseImageMemory(record->pName);
  FreeImageRecord(record);
  return 0;
}

void zglSetImageBufferName(ZGLImageBuffer* record, const char16_t* text) {
  if (record == nullptr) {
    return;
  }
  char16_t* name = nullptr;
  if (text != nullptr) {
    size_t length = 0;
    while (text[length] != 0) {
      ++length;
    }
    // The copy is made before the mutex is taken, so the lock covers only the swap. The size
    // includes the terminator: three characters take 8 bytes.
    name = static_cast<char16_t*>(zglAllocImageMemory(static_cast<int64_t>((length + 1) * sizeof(char16_t))));
    if (name != nullptr) {
      std::memcpy(name, text, (length + 1) * sizeof(char16_t));
    }
  }
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // The old name is freed even when the new one is null, either because text is null or because no
  // memory was obtained.
  zglReleaseImageMemory(record->pName);
  record->pName = name;
}

namespace {

// Read in both directions, so a pair added to the table takes effect in both conversions.
struct ImageFlagPair {
  uint32_t buffer;
  uint64_t record;
};

// Public buffer flags that stand for one record flag each.
constexpr ImageFlagPair kImageFlagPairs[] = {
    {ZorvikGL::bufferNoWritable, ZorvikGL::recordFlagNotWritable},
    {ZorvikGL::bufferNoReadable, ZorvikGL::recordFlagNotReadable},
    {ZorvikGL::bufferForMipmapTexture, ZorvikGL::recordFlagMipmap},
    {ZorvikGL::bufferCubeMapTexture, ZorvikGL::recordFlagCubeMap},
    {ZorvikGL::bufferDeviceRenderBuffer, ZorvikGL::recordFlagRenderBuffer},
    {ZorvikGL::bufferMultisample, ZorvikGL::recordFlagMultisample},
    {ZorvikGL::bufferTexture3D, ZorvikGL::recordFlagTexture3D},
    {ZorvikGL::bufferTextureArray, ZorvikGL::recordFlagTextureArray},
    {ZorvikGL::bufferSampleNoSmooth, ZorvikGL::recordFlagSampleNoSmooth},
    {ZorvikGL::bufferSampleTiling, ZorvikGL::recordFlagSampleTiling},
};

}  // namespace

uint64_t zglBufferFlagsToRecordFlags(uint32_t bufferFlags) {
  using namespace ZorvikGL;
  uint64_t result = 0;
  for (const ImageFlagPair& pair : kImageFlagPairs) {
    if ((bufferFlags & pair.buffer) != 0) {
      result |= pair.record;
    }
  }
  if ((bufferFlags & bufferCompressedTexture) != 0) {
    // The compression kind has the same bits in both flag words and is copied by mask, but only
    // when the compressed flag is set. Other flags without a pair in the table are dropped.
    result |= recordFlagCompressed | (bufferFlags & recordFlagCompressionKindMask);
  }
  return result;
}

uint64_t zglRecordFlagsToBufferFlags(const ZGLImageBuffer* record) {
  using namespace ZorvikGL;
  if (record == nullptr) {
    return 0;
  }
  // Keeps the low word only, since the high word of a view holds its layer index and has no public
  // flag.
  const uint64_t flags = record->recordFlags & 0xFFFFFFFFu;
  uint64_t result = record->pPixels == nullptr ? bufferOnDeviceOnly : 0;
  if ((flags & recordFlagTextureLayout) != 0) {
    result |= bufferForTexture | ((flags & recordFlagPowerOf2) == 0 ? bufferNonPowerOf2 : 0);
  }
  for (const ImageFlagPair& pair : kImageFlagPairs) {
    if ((flags & pair.record) != 0) {
      result |= pair.buffer;
    }
  }
  if ((flags & recordFlagCompressed) != 0) {
    result |= bufferCompressedTexture | (flags & recordFlagCompressionKindMask);
  }
  return result;
}

}  // extern "C"
