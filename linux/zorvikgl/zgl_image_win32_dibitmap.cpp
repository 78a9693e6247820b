// ZorvikGL::ZGLImageWin32DIBitmap over engine memory.
#include "linux/zorvikgl/zgl_image_win32_dibitmap.h"

#include <algorithm>

#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLImageWin32DIBitmap, "ZorvikGL::ZGLImageWin32DIBitmap", ZGLImageBufferInterface)

namespace {

// The surface format for a record's: its own for 24 and 32 bits (a red-first
// type becomes blue-first), 32-bit blue-first colour for 8 and 16 bits (alpha
// kept); depth 0 for pixels a surface does not take (other depths, blocks).
uint32_t SurfaceDepth(uint32_t format, uint32_t depth) {
  // Block-compressed pixels are refused whatever their depth. Depth 0 makes CreateSurface stop
  // before allocating, so m_pBits stays null.
  if ((format & formatFlagBlock4x4) != 0) {
    return 0;
  }
  switch (depth) {
    case 8:
    case 16:
    case 32:
      return 32;
    case 24:
      return 24;
    default:
      return 0;
  }
}

uint32_t SurfaceFormat(uint32_t format, uint32_t depth) {
  if (depth == 8 || depth == 16) {
    return (format & (formatFlagAlpha | formatFlagNoProductOfAlpha)) | formatRGB;
  }
  // Only the type bits are exchanged, so the alpha flags of a red-first format survive.
  return (format & formatTypeMask) == formatBGR ? (format & ~formatTypeMask) | formatRGB : format;
}

}  // namespace

ZGLImageWin32DIBitmap::~ZGLImageWin32DIBitmap() { zglReleaseImageMemory(m_pBits); }

// Collects changes until the next update copies them. A null rectangle marks everything, and from
// then on single rectangles add nothing. Otherwise one bounding box grows: {0, 0, 10, 10} and {20,
// 5, 10, 10} become {0, 0, 30, 15}, including the untouched pixels between them.
int ZGLImageWin32DIBitmap::InvalidateRect(ZGLImageBuffer* record, const ZGLImageRect* rect) {
  if (m_bWholeStale || rect == nullptr) {
    m_bWholeStale = true;
    return 0;
  }
  if (!m_bRegionStale) {
    m_rcStale = *rect;
    m_bRegionStale = true;
    return 0;
  }
  const int64_t left = std::min(m_rcStale.x, rect->x);
  const int64_t top = std::min(m_rcStale.y, rect->y);
  // The edges are summed in 64 bits, since position plus size can pass the 32-bit range; the
  // resulting size is capped below.
  const int64_t right = std::max(int64_t{m_rcStale.x} + m_rcStale.w, int64_t{rect->x} + rect->w);
  const int64_t bottom = std::max(int64_t{m_rcStale.y} + m_rcStale.h, int64_t{rect->y} + rect->h);
  m_rcStale = {static_cast<int32_t>(left), static_cast<int32_t>(top),
               static_cast<int32_t>(std::min<int64_t>(right - left, INT32_MAX)),
               static_cast<int32_t>(std::min<int64_t>(bottom - top, INT32_MAX))};
  return 0;
}

void ZGLImageWin32DIBitmap::CreateSurface(const ZGLImageBuffer& record) {
  const uint32_t depth = SurfaceDepth(record.format, record.depth);
  // Rows are padded to four bytes: five pixels of 24 bits need 15 bytes, and (120 + 31) >> 3 = 18
  // is cut to 16.
  const int64_t stride = ((int64_t{depth} * record.width + 31) >> 3) & ~int64_t{3};
  m_bufImage.InitFromInfo(ZGLImageInfo{});
  m_bufImage.format = SurfaceFormat(record.format, record.depth);
  m_bufImage.depth = depth;
  m_bufImage.width = record.width;
  m_bufImage.height = record.height;
  m_bufImage.pitchPixel = static_cast<int32_t>(depth / 8);
  m_bufImage.nRefCount = 1;
  // Set before the checks, so a refused format or a failed allocation is not tried again; m_pBits
  // is then null and m_nStride is not assigned.
  m_bSurfaceMade = true;
  if (depth == 0 || stride <= 0 || record.height <= 0 || stride > INT32_MAX) {
    return;
  }
  m_pBits = static_cast<uint8_t*>(zglAllocImageMemory(stride * record.height));
  if (m_pBits == nullptr) {
    return;
  }
  m_nStride = static_cast<int32_t>(stride);
  // The rows lie bottom-up in memory, while the buffer description starts at the top row and steps
  // backwards. With height 4 and stride 16 the top row is at offset 48 and the next at 32.
  m_bufImage.pitchLine = -m_nStride;
  m_bufImage.pPixels = m_pBits + (int64_t{record.height} - 1) * stride;
}

// Equal format and depth allow a plain copy; anything else goes through the converter. The
// rectangle has the same place in source and target.
int ZGLImageWin32DIBitmap::CopyStaleRegion(ZGLImageBuffer* target, const ZGLImageBuffer* source,
                                           const ZGLImageRect& rect) {
  if (target->format == source->format && target->depth == source->depth) {
    return zglCopyImageBuffer(target, source, rect.x, rect.y, &rect);
  }
  return zglConvertImageBuffer(target, source, rect.x, rect.y, &rect);
}

// The surface is created at the first update, with that record's size and format, and kept
// afterwards. With nothing marked stale the call costs no copy.
int ZGLImageWin32DIBitmap::UpdateFromImageBuffer(ZGLImageBuffer* record) {
  if (!m_bSurfaceMade) {
    CreateSurface(*record);
  }
  if (m_bWholeStale) {
    // A whole-image mark is turned into an ordinary region covering the surface, so one copy below
    // serves both cases.
    m_rcStale = {0, 0, m_bufImage.width, m_bufImage.height};
    m_bWholeStale = false;
    m_bRegionStale = true;
  } else if (!m_bRegionStale) {
    return 0;
  }
  CopyStaleRegion(&m_bufImage, record, m_rcStale);
  m_bRegionStale = false;
  return 0;
}

// Copies the surface back into the record. The rectangle in m_rcStale outlives its flag: after
// UpdateFromImageBuffer it still names the region last brought in, and that region goes back
// unless everything is marked stale.
int ZGLImageWin32DIBitmap::UpdateToImageBuffer(ZGLImageBuffer* record, int value) {
  if (m_pBits == nullptr) {
    return 0;
  }
  if (m_bWholeStale) {
    // Everything may have been drawn: the whole surface goes back.
    m_rcStale = {0, 0, m_bufImage.width, m_bufImage.height};
  }
  CopyStaleRegion(record, &m_bufImage, m_rcStale);
  m_bWholeStale = false;
  m_bRegionStale = false;
  return 0;
}

int ZGLImageWin32DIBitmap::InvalidateAll() { return 0; }

// Finds the image's bitmap interface or attaches a new one. If the image refuses the new object,
// it is still owned here and is deleted; once attached it must not be deleted here, and the second
// search fetches it through the image.
ZGLImageWin32DIBitmap* ZGLImageWin32DIBitmap::FromImageObject(ZGLImageObject* image) {
  if (image == nullptr) {
    return nullptr;
  }
  ZGLImageRect region;
  ZGLImageBufferInterface* found = image->FindBufferInterface(interfaceKindDIBitmap, &region, true);
  if (found == nullptr) {
    auto* made = new ZGLImageWin32DIBitmap;
    if (!image->AttachBufferInterface(made, false)) {
      delete made;
      return nullptr;
    }
    found = image->FindBufferInterface(interfaceKindDIBitmap, &region, true);
  }
  return vkl_cast<ZGLImageWin32DIBitmap>(found);
}

}  // namespace ZorvikGL
