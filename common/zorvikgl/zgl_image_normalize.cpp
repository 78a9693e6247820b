// Layout and format rebuilds of image buffer records.
#include "common/zorvikgl/zgl_image_normalize.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace {

using SSystem::SCriticalSection;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageRect;

// Gives an image buffer record a new memory layout or pixel format. zglNormalizeImageBuffer works
// in place: it derives the wanted layout from the root, makes a new root, copies the record's
// pixels over, lets the old memory go and turns the record into a view through RepointToNewRoot.
// zglNormalizeImageBufferFormat returns a result instead, from EncodeBlockImage or
// ConvertImageFormat, and may cut it with a view. The rebuild merges flags and swaps the record's
// parent link under g_csmutexGlobal, but copies pixels outside it.
constexpr uint64_t kRebuildGainedFlags = 0x70100;  // mipmap, compression, sampling

// The layout rebuild's step on the flags of B and its root.
void TakeRebuildFlags(ZGLImageBuffer* record, uint64_t flags) {
  // The compression kind is replaced as a whole; without clearing the mask first, bits of two
  // kinds would mix. The gained flags below are only added, so a rebuild takes none away.
  if ((flags & ZorvikGL::recordFlagCompressed) != 0) {
    record->recordFlags &= ~ZorvikGL::recordFlagCompressionKindMask;
    record->recordFlags |= flags & ZorvikGL::recordFlagCompressionKindMask;
  }
  record->recordFlags |= flags & kRebuildGainedFlags;
}

bool DropsOnRebuild(ZorvikGL::ZGLImageBufferInterface* iface, void* record) {
  return iface->DropOnRebuild(static_cast<ZGLImageBuffer*>(record));
}

// Makes record a view of new's memory at new's place in its root, holding
// that root. The caller's reference to new is left to the caller.
void RepointToNewRoot(ZGLImageBuffer* record, ZGLImageBuffer* made) {
  ZGLImageBuffer* root = made->pParent != nullptr ? made->pParent : made;
  const ZGLImageRect region = {made->rcView.x, made->rcView.y, record->width, record->height};
  // Counted before the record refers to the root, so that the caller can drop made and the root
  // stays.
  __atomic_add_fetch(&root->nRefCount, 1, __ATOMIC_RELAXED);
  ZGLImageBuffer::MakeView(record, root, region);
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  record->pParent = root;
}

ZGLImageBuffer* EncodeBlockImage(ZGLImageBuffer* source, uint32_t format, uint32_t flags) {
  using namespace ZorvikGL;
  const char16_t* name = source->pName;  // a widened copy has none of its own
  ZGLImageBuffer* wide = nullptr;
  if (source->depth != 32) {
    ZGLImageInfo info = *source;
    info.depth = 32;
    wide = zglCreateImageBuffer(&info, source->recordFlags);
    if (wide == nullptr) {
      return nullptr;
    }
    zglConvertImageBuffer(wide, source, 0, 0, nullptr);
    source = wide;
  }
  ZGLImageInfo info{};
  info.format = format;
  info.depth = 4;
  info.width = source->width;
  info.height = source->height;
  info.ptOrigin = source->ptOrigin;
  info.colorClip = source->colorClip;
  info.pitchPixel = 1;
  // A 4x4 block takes 8 bytes, so a pixel line averages width / 2 and a row of blocks spans four
  // such lines: 16 columns give 8 bytes a line and 32 bytes for the 4 blocks of a row.
  info.pitchLine = source->width / 2;
  // The low four flag bits stay behind: the layout requests among them speak of whole pixels, not
  // of 4-bit blocks.
  ZGLImageBuffer* blocks = zglCreateImageBuffer(&info, source->recordFlags & ~uint64_t{0xF});
  if (blocks != nullptr) {
    zglSetImageBufferName(blocks, name);
  }
  if (blocks != nullptr && source->pPixels != nullptr && source->pitchPixel == 4) {
    ZGLBC1BlockSource block;
    block.alphaMode = (format & formatFlagAlpha) != 0 ? 1 : 0;
    block.diffusion = (flags & normalizeFormatNoDiffusion) != 0 ? 0 : 1;
    const int rows = std::min(source->height, blocks->height) / 4;
    const int columns = std::min(source->width, blocks->width) / 4;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        for (int line = 0; line < 4; ++line) {
          std::memcpy(&block.pixels[4 * line], source->pPixels + int64_t{4 * j + line} * source->pitchLine + 16 * i, 16);
        }
        zglEncodeBC1Block(blocks->pPixels + int64_t{4} * blocks->pitchLine * j + 8 * i, &block);
      }
    }
  }
  zglReleaseImageBuffer(wide);
  return blocks;
}

// The result is either source itself or a new record, so a caller releases it only when it differs
// from source. If no record can be made, source comes back unconverted.
ZGLImageBuffer* ConvertImageFormat(ZGLImageBuffer* source, uint32_t format, uint32_t depth, uint32_t flags) {
  if (format == source->format && depth == source->depth) {
    return source;
  }
  // Relabelling keeps the pixels, so it may not change how they are laid
  // out: halves side by side, blocks and palette indices need a conversion.
  constexpr uint32_t kLayoutFlags =
      ZorvikGL::formatFlagSideBySide | ZorvikGL::formatFlagBlock4x4 | ZorvikGL::formatFlagPalette;
  if ((flags & ZorvikGL::normalizeFormatRelabel) != 0 && depth == source->depth &&
      ((format ^ source->format) & kLayoutFlags) == 0) {
    // The code changes in the caller's own record. Switching formatFlagAlpha alone gets here;
    // switching formatFlagPalette does not.
    source->format = format;
    return source;
  }
  ZGLImageInfo info = *source;
  info.format = format;
  info.depth = depth;
  // The source's steps are lower bounds, but a pixel step is taken only for
  // the same depth: the converters pack pixels of the new depth tightly.
  if (depth != source->depth) {
    info.pitchPixel = 0;
  }
  ZGLImageBuffer* converted = zglCreateImageBuffer(&info, source->recordFlags);
  if (converted == nullptr) {
    return source;
  }
  zglSetImageBufferName(converted, source->pName);
  zglConvertImageBuffer(converted, source, 0, 0, nullptr);
  return converted;
}

}  // namespace

extern "C" {

int zglNormalizeImageBuffer(ZGLImageBuffer* record, uint64_t flags) {
  using namespace ZorvikGL;
  // An empty record cannot be made a view of anything: refused before any
  // of its memory is let go.
  if (record == nullptr || record->width <= 0 || record->height <= 0) {
    return 1;
  }
  ZGLImageBuffer* root;
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    root = record->pParent != nullptr ? record->pParent : record;
  }
  int64_t pitchPixel = root->pitchPixel;
  int64_t width = root->width;
  int64_t height = root->height;
  bool repack = false;
  if ((record->format & formatFlagBlock4x4) == 0) {
    if ((flags & recordFlagTextureLayout) != 0) {
      pitchPixel = (pitchPixel + 3) & ~int64_t{3};
    }
    if ((flags & recordFlagPowerOf2) != 0) {
      width = ZorvikGL::RoundUpPowerOf2(width);
      height = ZorvikGL::RoundUpPowerOf2(height);
    } else if ((flags & recordFlagExactPitch) != 0 && root->pPixels != nullptr) {
      // Compares the packed line with the real one: 101 pixels of 3 bytes need 303 bytes, so a
      // 304-byte line is repacked.
      repack = width * pitchPixel != root->pitchLine;
    }
  }
  const bool moves = repack || width != root->width || height != root->height || pitchPixel != root->pitchPixel;
  // A root that others hold has its pixels addressed by their views, which
  // cannot follow them into a new layout.
  if (moves && root == record && __atomic_load_n(&record->nRefCount, __ATOMIC_ACQUIRE) > 1) {
    // A view gets past this test however many hold its root: it is detached below, and the old
    // root keeps its pixels for the others.
    return 1;
  }
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    TakeRebuildFlags(record, flags);
    if (root != record) {
      TakeRebuildFlags(root, flags);
    }
  }
  if (!moves) {
    return 0;
  }
  // The products are formed in 64 bits and checked before they are narrowed: 2^29 columns of 4
  // bytes make 2^31, one more than INT32_MAX.
  if (pitchPixel * width > INT32_MAX || pitchPixel * 8 > UINT32_MAX) {
    return 1;
  }
  ZGLImageInfo info{};
  info.format = root->format;
  info.depth = static_cast<uint32_t>(pitchPixel * 8);
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  info.ptOrigin = root->ptOrigin;
  info.pitchPixel = static_cast<int32_t>(pitchPixel);
  info.pitchLine = static_cast<int32_t>(pitchPixel * width);
  const bool hasPixels = root->pPixels != nullptr;
  ZGLImageBuffer* made = zglCreateImageBuffer(
      &info, (record->recordFlags & 0xFFFFFFFFu) | (hasPixels ? 0 : recordFlagNoPixelMemory));
  if (made == nullptr) {
    return 1;
  }
  if (hasPixels) {
    // Copies from the record, not from its root: with recordFlagPowerOf2, a 50 x 50 view of a 100
    // x 100 root lands in the corner of a new 128 x 128 root.
    zglConvertImageBuffer(made, record, 0, 0, nullptr);
  }
  if (record->pPalette != nullptr && made->pPalette != nullptr) {
    std::memcpy(made->pPalette, record->pPalette, 256 * sizeof(uint32_t));
  }
  // Until here a failure could still return with the record's counterparts and memory in place.
  // From here on there is no way back, so the new root has to be filled by now.
  DeleteImageBufferInterfacesIf(record, DropsOnRebuild, record);
  ZGLImageBuffer* oldParent;
  {
    SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
    oldParent = record->pParent;
    record->pParent = nullptr;
  }
  // A view's pixels belong to its parent, so only that reference is dropped; a root gives back its
  // own block and palette.
  if (oldParent != nullptr) {
    zglReleaseImageBuffer(oldParent);
  } else {
    zglReleaseImageMemory(record->pPixels);
    vkl_stub_free(record->pPalette);
  }
  // Until this call the record still carries addresses of memory already let go, so no other
  // thread may use it meanwhile.
  RepointToNewRoot(record, made);
  // Drops the reference made was created with, leaving the one the record took on the new root.
  zglReleaseImageBuffer(made);
  return 0;
}

ZGLImageBuffer* zglNormalizeImageBufferFormat(ZGLImageBuffer* record, uint32_t format, uint32_t depth, uint32_t flags,
                                              int maxWidth, int maxHeight) {
  using namespace ZorvikGL;
  if (record == nullptr) {
    return nullptr;
  }
  format = format != 0 ? format : record->format;
  depth = depth != 0 ? depth : record->depth;
  const bool blockAsked = (format & formatFlagBlock4x4) != 0 && (record->format & formatFlagBlock4x4) == 0;
  ZGLImageBuffer* result;
  // A 32 x 30 record does not qualify, as 30 % 4 is 2. If encoding fails, the record itself
  // becomes the result.
  if (blockAsked && record->width % 4 == 0 && record->height % 4 == 0) {
    result = EncodeBlockImage(record, format, flags);
    result = result != nullptr ? result : record;
  } else {
    // Sides that do not make whole blocks get plain 32-bit pixels.
    if (blockAsked) {
      format &= ~formatFlagBlock4x4;
      depth = 32;
    }
    result = ConvertImageFormat(record, format, depth, flags);
  }
  if ((flags & normalizeFormatCastSize) == 0) {
    return result;
  }
  const int32_t width = std::min(result->width, maxWidth);
  const int32_t height = std::min(result->height, maxHeight);
  if (width == result->width && height == result->height) {
    return result;
  }
  // Keeping the bottom of 100 rows cut to 60 starts the view at row 40. Nothing is scaled.
  const int32_t top = (flags & normalizeFormatCastSizeBottom) != 0 ? result->height - height : 0;
  const ZGLImageRect rect = {0, top, width, height};
  ZGLImageBuffer* view = zglNewImageBufferView(result, &rect, stereoRight);
  // The view has to hold the pixels by itself by now. The caller's own record is not released,
  // since its reference was not taken here.
  if (result != record) {
    zglReleaseImageBuffer(result);
  }
  return view;
}

}  // extern "C"
