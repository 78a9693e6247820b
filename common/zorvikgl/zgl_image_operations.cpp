// Clipping, copy, fill, blends, half-size reduction and quarter-turn
// rotation of image buffer records.
#include "common/zorvikgl/zgl_image_operations.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/system/s_parallel_procedure.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace {

using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageRect;

// Copies, fills, blends, halves and turns the pixels of image records. Copy and the blends first
// clip the placed source into two views of one size. Copy and fill then describe a view as an
// ImageLineSpan, so that packed and block formats move as plain byte lines, while the blends hand
// each line to a row kernel. Halving packs its sizes into a HalveJob, run on the calling thread or
// in bands among workers. Rotation does not clip and looks up a source pixel for each output
// pixel.
bool IsBlockFormat(const ZGLImageInfo& info) { return (info.format & ZorvikGL::formatFlagBlock4x4) != 0; }

// The bytes a view covers, line by line. A view starts at (x, y) of a record
// whose size is (recordWidth, recordHeight).
struct ImageLineSpan {
  uint8_t* first;
  ptrdiff_t pitch;
  int64_t lines;
  size_t bytes;
};

// Block formats move whole rows of blocks; pixels below 8 bits whole bytes.
// False when the view's edges fall inside a block or byte (a block edge may
// also be the record's own edge, since blocks there are whole in memory).
bool GetImageLineSpan(const ZGLImageBuffer& view, int64_t x, int64_t y, int64_t recordWidth,
                      int64_t recordHeight, ImageLineSpan& out) {
  const int64_t w = view.width, h = view.height, depth = view.depth;
  if (IsBlockFormat(view)) {
    // In a record 10 wide, x = 8 with w = 2 passes because 8 + 2 is the record's edge, while x = 4
    // with w = 2 would cut a block and fails.
    const bool whole = x % 4 == 0 && y % 4 == 0 && (w % 4 == 0 || x + w == recordWidth) &&
                       (h % 4 == 0 || y + h == recordHeight);
    // pitchLine spans one pixel line, so the next row of blocks is four of them on. A block of 16
    // pixels takes 2 * depth bytes: w = 10 at depth 4 gives 3 blocks of 8 bytes, 24 in all.
    out = {view.pPixels, ptrdiff_t{4} * view.pitchLine, (h + 3) / 4, static_cast<size_t>((w + 3) / 4 * 2 * depth)};
    return whole;
  }
  if (depth < 8) {
    out = {view.pPixels, view.pitchLine, h, static_cast<size_t>((w * depth + 7) / 8)};
    return (x * depth) % 8 == 0;
  }
  out = {view.pPixels, view.pitchLine, h, static_cast<size_t>(w * view.pitchPixel)};
  return true;
}

ZGLImageRect ToImageRect(int64_t x, int64_t y, int64_t w, int64_t h) {
  return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

using BlendSelector = ZorvikGL::ZGLRowKernel ZorvikGL::ZGLPixelKernels::*;

// The blends share this body and differ just in which, a pointer to the kernel table's member for
// the row operation.
int BlendImageBuffers(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect,
                      BlendSelector which) {
  if (dst == nullptr || src == nullptr) {
    return 3;
  }
  if (dst->pitchPixel != 4 || src->pitchPixel != 4 || !ZorvikGL::IsWholeBytePixel(*dst) ||
      !ZorvikGL::IsWholeBytePixel(*src)) {
    return 3;
  }
  ZGLImageBuffer dstView, srcView;
  if (const int clipped = ZorvikGL::ClipToPixelViews(dstView, srcView, dst, src, x, y, rect); clipped != 0) {
    return clipped;
  }
  const ZorvikGL::ZGLRowKernel kernel = ZorvikGL::GetPixelKernels().*which;
  uint8_t* d = dstView.pPixels;
  const uint8_t* s = srcView.pPixels;
  for (int32_t line = 0; line < dstView.height; ++line, d += dstView.pitchLine, s += srcView.pitchLine) {
    // The count is in pixels here; copyBytes, of the same ZGLRowKernel type, is given bytes.
    kernel(d, s, static_cast<size_t>(dstView.width));
  }
  return 0;
}

// A one-byte value fills span.bytes at once, which also serves pixels below 8 bits, several to a
// byte. Wider values go in pixel by pixel through memcpy, which needs no alignment; that path
// relies on pixels, not span.bytes.
void FillImageLines(const ImageLineSpan& span, const uint8_t* value, size_t valueBytes, size_t pixels) {
  uint8_t* line = span.first;
  for (int64_t i = 0; i < span.lines; ++i, line += span.pitch) {
    if (valueBytes == 1) {
      std::memset(line, value[0], span.bytes);
      continue;
    }
    for (size_t p = 0; p < pixels; ++p) {
      std::memcpy(line + p * valueBytes, value, valueBytes);
    }
  }
}

// The half-size reduction's output rows from..to (the last row of an odd
// height from its one source line).
struct HalveJob {
  uint8_t* destination;
  ptrdiff_t destinationPitch;
  const uint8_t* source;
  ptrdiff_t sourcePitch;
  int64_t rows;
  int64_t fullRows;
  int64_t pairs;
  bool oddColumn;
  int pixelBytes;
  const ZorvikGL::ZGLPixelKernels* kernels;

  void Rows(int64_t from, int64_t to) const {
    for (int64_t row = from; row < to; ++row) {
      const uint8_t* top = source + 2 * row * sourcePitch;
      ZorvikGL::HalveImageLine(destination + row * destinationPitch, top, row < fullRows ? top + sourcePitch : top,
                               pairs, oddColumn, pixelBytes, *kernels);
    }
  }
};

// Reductions of this many output pixels or more share their rows with
// workers, in bands (a few per worker, so that one woken late is evened
// out); rows are independent, so the pixels are the same for any split.
constexpr int64_t kParallelHalvePixels = 65536;
constexpr unsigned kMaxHalveWorkers = 4;
constexpr int kHalveWorkerParams[kMaxHalveWorkers] = {0, 1, 2, 3};

// Deals out bands of rows: HasNext notes a band's first row in the slot chosen by param, and
// Process reads it back from there. m_nNext is a plain counter shared by the workers, so calls to
// HasNext must not overlap; Process writes only its own band's rows and can run side by side with
// others.
class HalveRowsProc : public SSystem::SParallelProcedure {
 public:
  // Aims at four bands per worker: 100 rows and 4 workers give bands of 6, the last one cut to 4.
  // The floor of 1 matters for few rows: 8 / 16 is 0, and m_nNext would never advance.
  HalveRowsProc(const HalveJob& job, unsigned workers)
      : m_job(job), m_nBand(std::max<int64_t>(1, job.rows / (4 * int64_t{workers}))) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_job.rows) {
      return false;
    }
    m_bands[param] = m_nNext;
    m_nNext += m_nBand;
    return true;
  }

  void Process(int param) override {
    const int64_t from = m_bands[param];
    m_job.Rows(from, std::min(from + m_nBand, m_job.rows));
  }

 private:
  const HalveJob m_job;
  const int64_t m_nBand;
  int64_t m_bands[kMaxHalveWorkers] = {};
  int64_t m_nNext = 0;
};

void HalveRows(const HalveJob& job, int64_t width) {
  const unsigned workers = std::min(SSystem::g_cpuLogicalCount, kMaxHalveWorkers);
  if (workers < 2 || width * job.rows < kParallelHalvePixels) {
    job.Rows(0, job.rows);
    return;
  }
  HalveRowsProc(job, workers).Execute(kHalveWorkerParams, workers);
}

// The source pixel that destination pixel (x, y) takes for q quarter turns.
void RotatedSourcePixel(int q, int64_t x, int64_t y, int64_t w, int64_t h, int64_t& sx, int64_t& sy) {
  // w and h are the source's sizes. For a 3 x 2 source and q = 1, output (0, 0) takes source (2,
  // 0), the top right corner, so the picture turns counter-clockwise; with q = 3 it takes (0, 1),
  // the bottom left.
  switch (q) {
    case 0:
      sx = x, sy = y;
      break;
    case 1:
      sx = w - 1 - y, sy = x;
      break;
    case 2:
      sx = w - 1 - x, sy = h - 1 - y;
      break;
    default:
      sx = y, sy = h - 1 - x;
      break;
  }
}

}  // namespace

namespace ZorvikGL {

void HalveImageLine(uint8_t* out, const uint8_t* top, const uint8_t* bottom, int64_t pairs, bool oddColumn,
                    int pixelBytes, const ZGLPixelKernels& kernels) {
  (pixelBytes == 4 ? kernels.halve32 : kernels.halve8)(out, top, bottom, static_cast<size_t>(pairs));
  if (!oddColumn) {
    return;
  }
  out += pairs * pixelBytes;
  top += pairs * 2 * pixelBytes;
  bottom += pairs * 2 * pixelBytes;
  // The odd column has one pixel in each line, so its output is the mean of two; single bytes
  // round down, 3 and 4 giving 3.
  if (pixelBytes == 4) {
    uint32_t a, b;
    std::memcpy(&a, top, 4);
    std::memcpy(&b, bottom, 4);
    const uint32_t mean = HalfPixel32(a, b);
    std::memcpy(out, &mean, 4);
  } else {
    *out = static_cast<uint8_t>((*top + *bottom) >> 1);
  }
}

bool ClipPlacedRect(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth, int32_t destinationHeight,
                    int x, int y, const ZGLImageRect* rect, ZGLImageRect& source, ZGLImageRect& destination) {
  int64_t left = 0, top = 0, right = int64_t{sourceWidth} - 1, bottom = int64_t{sourceHeight} - 1;
  // Cutting a rect that starts left of the source does not move the destination point: with
  // rect->x = -2, source column 0 still lands on x. MoveNegativeRectStart makes that shift where
  // it is wanted.
  if (rect != nullptr) {
    left = std::max<int64_t>(left, rect->x);
    top = std::max<int64_t>(top, rect->y);
    right = std::min<int64_t>(right, int64_t{rect->x} + rect->w - 1);
    bottom = std::min<int64_t>(bottom, int64_t{rect->y} + rect->h - 1);
  }
  // The far edges are inclusive, so an empty source or rect shows up as left > right or top >
  // bottom.
  if (left > right || top > bottom) {
    return false;
  }
  int64_t sx = left, sy = top, w = right - left + 1, h = bottom - top + 1, dx = x, dy = y;
  // A start before the destination's edge skips as many source pixels: 10 columns placed at x = -3
  // on a destination 5 wide give sx = 3 and w = 7, and the cut at the far edge then leaves w = 5.
  // dx is zeroed last because both other steps use it.
  if (dx < 0) {
    sx -= dx, w += dx, dx = 0;
  }
  if (dy < 0) {
    sy -= dy, h += dy, dy = 0;
  }
  w = std::min(w, int64_t{destinationWidth} - dx);
  h = std::min(h, int64_t{destinationHeight} - dy);
  if (w <= 0 || h <= 0) {
    return false;
  }
  source = ToImageRect(sx, sy, w, h);
  destination = ToImageRect(dx, dy, w, h);
  return true;
}

void MoveNegativeRectStart(ZGLImageRect& rect, int32_t& x, int32_t& y) {
  // With rect.x = -3, x = 10 becomes 13. The point must be moved before rect.x is raised to 0,
  // since the shift is read from its negative start.
  x = int32_t(std::min<int64_t>(int64_t{x} - std::min(rect.x, 0), INT32_MAX));
  y = int32_t(std::min<int64_t>(int64_t{y} - std::min(rect.y, 0), INT32_MAX));
  rect.x = std::max(rect.x, 0);
  rect.y = std::max(rect.y, 0);
}

int ClipToPixelViews(ZGLImageBuffer& dstView, ZGLImageBuffer& srcView, const ZGLImageBuffer* dst,
                     const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  const int clipped = zglClipImageBufferRects(&dstView, &srcView, dst, src, x, y, rect);
  if (clipped != 0) {
    return clipped;
  }
  // Tested after clipping, so a placement without overlap gives 1 even where a record has no
  // pixels.
  return dstView.pPixels == nullptr || srcView.pPixels == nullptr ? 3 : 0;
}

}  // namespace ZorvikGL

extern "C" {

int zglClipImageBufferRects(ZGLImageBuffer* dstView, ZGLImageBuffer* srcView, const ZGLImageBuffer* dst,
                            const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  if (dstView == nullptr || srcView == nullptr || dst == nullptr || src == nullptr) {
    return 1;
  }
  ZGLImageRect from{}, to{};
  if (!ZorvikGL::ClipPlacedRect(src->width, src->height, dst->width, dst->height, x, y, rect, from, to)) {
    return 1;
  }
  // Both views are attempted even if the first fails, so a result of 1 may leave one of them
  // filled.
  const bool dstMade = ZGLImageBuffer::MakeView(dstView, dst, to);
  const bool srcMade = ZGLImageBuffer::MakeView(srcView, src, from);
  return dstMade && srcMade ? 0 : 1;
}

int zglCopyImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  if (dst == nullptr || src == nullptr) {
    return 3;
  }
  if (dst->pitchPixel != src->pitchPixel) {
    return 3;
  }
  const bool wholeBytes = ZorvikGL::IsWholeBytePixel(*dst) && ZorvikGL::IsWholeBytePixel(*src);
  // For whole-byte pixels an equal pitchPixel is enough, even if the depths differ. Otherwise
  // pitchPixel does not tell how the bits are packed, so depth and the block flag must match as
  // well.
  if (!wholeBytes && (dst->depth != src->depth || IsBlockFormat(*dst) != IsBlockFormat(*src))) {
    return 3;
  }
  ZGLImageBuffer dstView, srcView;
  if (const int clipped = ZorvikGL::ClipToPixelViews(dstView, srcView, dst, src, x, y, rect); clipped != 0) {
    return clipped;
  }
  ImageLineSpan to, from;
  if (!GetImageLineSpan(dstView, dstView.rcView.x, dstView.rcView.y, dst->width, dst->height, to) ||
      !GetImageLineSpan(srcView, srcView.rcView.x, srcView.rcView.y, src->width, src->height, from)) {
    return 3;
  }
  // The views have one size, so to.lines serves both; the smaller byte count keeps each move
  // inside both spans.
  const size_t bytes = std::min(to.bytes, from.bytes);
  const ZorvikGL::ZGLRowKernel move = ZorvikGL::GetPixelKernels().copyBytes;
  uint8_t* d = to.first;
  const uint8_t* s = from.first;
  for (int64_t line = 0; line < to.lines; ++line, d += to.pitch, s += from.pitch) {
    move(d, s, bytes);
  }
  return 0;
}

int zglFillImageBuffer(ZGLImageBuffer* buffer, const void* pixel, const ZGLImageRect* rect) {
  if (buffer == nullptr || pixel == nullptr) {
    return 3;
  }
  ZGLImageBuffer view;
  if (rect == nullptr) {
    ZGLImageBuffer::MakeView(&view, buffer, {0, 0, buffer->width, buffer->height});
  } else if (!ZGLImageBuffer::MakeView(&view, buffer, *rect)) {
    return 1;
  }
  if (view.pPixels == nullptr) {
    return 3;
  }
  const int32_t pitchPixel = view.pitchPixel;
  // This many bytes are read from pixel, so it must point to at least pitchPixel of them.
  if (pitchPixel < 1 || pitchPixel > 4) {
    return 1;
  }
  // With pitchPixel 1, smaller pixels are let through and the byte is laid down as it is: at depth
  // 1 a value of 255 sets eight pixels per byte.
  if (pitchPixel > 1 && !ZorvikGL::IsWholeBytePixel(view)) {
    return 3;
  }
  ImageLineSpan span;
  if (!GetImageLineSpan(view, view.rcView.x, view.rcView.y, buffer->width, buffer->height, span)) {
    return 3;
  }
  FillImageLines(span, static_cast<const uint8_t*>(pixel), static_cast<size_t>(pitchPixel),
                 static_cast<size_t>(view.width));
  return 0;
}

int zglBlendImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  return BlendImageBuffers(dst, src, x, y, rect, &ZorvikGL::ZGLPixelKernels::blend);
}

int zglBlendBackImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y,
                            const ZGLImageRect* rect) {
  return BlendImageBuffers(dst, src, x, y, rect, &ZorvikGL::ZGLPixelKernels::blendBack);
}

int zglAdditionalBlendImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y,
                                  const ZGLImageRect* rect) {
  return BlendImageBuffers(dst, src, x, y, rect, &ZorvikGL::ZGLPixelKernels::blendAdditional);
}

int zglMultiplierBlendImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y,
                                  const ZGLImageRect* rect) {
  return BlendImageBuffers(dst, src, x, y, rect, &ZorvikGL::ZGLPixelKernels::blendMultiplier);
}

int zglEnlargeHalfImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src) {
  if (dst == nullptr || src == nullptr) {
    return 3;
  }
  const int pixelBytes = dst->pitchPixel;
  if (src->pitchPixel != pixelBytes || (pixelBytes != 1 && pixelBytes != 4) || !ZorvikGL::IsWholeBytePixel(*dst) ||
      !ZorvikGL::IsWholeBytePixel(*src)) {
    return 3;
  }
  if (dst->pPixels == nullptr || src->pPixels == nullptr) {
    return 3;
  }
  const int64_t w = std::min<int64_t>(dst->width, (int64_t{src->width} + 1) / 2);
  const int64_t h = std::min<int64_t>(dst->height, (int64_t{src->height} + 1) / 2);
  if (w <= 0 || h <= 0) {
    return 0;
  }
  // With 5 source columns and w = 3, 5 < 6 leaves 2 pairs and an odd column; a destination that
  // cuts w to 2 needs just 4 columns, all in pairs. Treating the odd column as a pair would read
  // past the source's last column. fullRows follows the same rule for lines.
  const int64_t pairs = src->width < 2 * w ? w - 1 : w;
  const int64_t fullRows = src->height < 2 * h ? h - 1 : h;
  const HalveJob job = {dst->pPixels, dst->pitchLine, src->pPixels, src->pitchLine, h,
                        fullRows,     pairs,          pairs < w,    pixelBytes,     &ZorvikGL::GetPixelKernels()};
  HalveRows(job, w);
  return 0;
}

int zglOrthogonalRotateImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int degrees) {
  if (dst == nullptr || src == nullptr) {
    return 1;
  }
  // Division truncates towards zero, so negative angles take the 45 off: 44 gives 0, 45 gives 1,
  // -45 gives -1. 64 bits keep the sum from overflowing near the limits of int.
  const int64_t turns = degrees < 0 ? (int64_t{degrees} - 45) / 90 : (int64_t{degrees} + 45) / 90;
  // Brings the count of turns to 0..3, negative ones too: -1 becomes 3 and 5 becomes 1.
  const int q = static_cast<int>(turns & 3);
  const bool sizesFit = (turns & 1) != 0 ? src->height == dst->width && src->width == dst->height
                                         : src->width == dst->width && src->height == dst->height;
  if (!sizesFit || src->depth != dst->depth) {
    return 1;
  }
  const uint32_t depth = src->depth;
  if ((depth != 32 && depth != 24 && depth != 16 && depth != 8) || !ZorvikGL::IsWholeBytePixel(*src) ||
      !ZorvikGL::IsWholeBytePixel(*dst) || src->pPixels == nullptr || dst->pPixels == nullptr) {
    return 1;
  }
  const size_t bytes = depth / 8;
  // Reads and writes alternate pixel by pixel, so a turn needs separate pixel memory for the two
  // records: in one buffer, later reads would meet pixels already replaced.
  for (int64_t y = 0; y < dst->height; ++y) {
    uint8_t* out = dst->pPixels + y * dst->pitchLine;
    for (int64_t x = 0; x < dst->width; ++x, out += dst->pitchPixel) {
      int64_t sx, sy;
      RotatedSourcePixel(q, x, y, src->width, src->height, sx, sy);
      std::memcpy(out, src->pPixels + sy * src->pitchLine + sx * src->pitchPixel, bytes);
    }
  }
  return 0;
}

}  // extern "C"
