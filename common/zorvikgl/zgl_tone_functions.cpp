// Tone, grey, channel and alpha functions on image buffer records.
#include "common/zorvikgl/zgl_tone_functions.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {
namespace {

// Changes locked pixels in place, either in one image alone or in a destination driven by a second
// image. The one-image functions check the layout and then walk lines; the two-image functions
// check both records, clip them to a pair of views and walk those, so the step done per pixel
// needs no bounds test. zglMakeToneFilter touches no image: it fills a table that a caller can
// pass to zglApplyToneImageFilter for one or more channels. Nothing is remembered between calls.
constexpr int kToneValueLimit = 65536;

bool IsPixel32(const ZGLImageBuffer& buffer) { return buffer.depth == 32 && buffer.pitchPixel == 4; }

// Calls visit(line, width) for every line of a 32-bit record.
template <class Visit>
void ForEachToneLine(const ZGLImageBuffer& buffer, Visit visit) {
  uint8_t* line = buffer.pPixels;
  // Lines are stepped by pitchLine, not by width * 4, so any padding behind the pixels is left
  // alone.
  for (int32_t y = 0; y < buffer.height; ++y, line += buffer.pitchLine) {
    visit(line, buffer.width);
  }
}

// Calls visit(destination pixel, source pixel) over the two clipped views.
template <class Visit>
void ForEachPixelPair(const ZGLImageBuffer& dst, const ZGLImageBuffer& src, Visit visit) {
  uint8_t* dLine = dst.pPixels;
  const uint8_t* sLine = src.pPixels;
  // The destination view alone sets the size of the walk. The source view must cover at least as
  // much, so both records have to be clipped first.
  for (int32_t y = 0; y < dst.height; ++y, dLine += dst.pitchLine, sLine += src.pitchLine) {
    uint8_t* d = dLine;
    const uint8_t* s = sLine;
    // Each side advances by its own pitchPixel, which lets a 1-byte alpha image run beside a
    // 4-byte destination.
    for (int32_t x = 0; x < dst.width; ++x, d += dst.pitchPixel, s += src.pitchPixel) {
      visit(d, s);
    }
  }
}

// Clamps before narrowing; a bare cast would wrap 256 to 0 and turn the brightest entries black.
uint8_t ToneEntry(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

// Expects v already limited by zglMakeToneFilter. For v = 128 the exponent is 2, so entry 128 is
// 255 * (128 / 255)^2 = 64.25, stored as 64; v above 256 gives an exponent below 1 and brightens
// instead.
void MakeGammaTable(uint8_t* table, int64_t v) {
  if (v <= 0) {
    for (int i = 0; i < 256; ++i) {
      table[i] = static_cast<uint8_t>(i);
    }
    return;
  }
  table[0] = 0;
  const double exponent = 256.0 / static_cast<double>(v);
  for (int i = 1; i < 256; ++i) {
    const float value = static_cast<float>(255.0 * std::pow(i / 255.0, exponent));
    table[i] = ToneEntry(static_cast<int64_t>(std::nearbyint(value)));
  }
}

}  // namespace
}  // namespace ZorvikGL

using namespace ZorvikGL;

extern "C" {

int zglMultiplyImageRGBAlpha(ZGLImageBuffer* buffer) {
  if (buffer == nullptr || buffer->pPixels == nullptr) {
    return 3;
  }
  if (!IsPixel32(*buffer)) {
    return 1;
  }
  const ZGLRowKernel premultiply = GetPixelKernels().premultiply;
  // The line is both source and destination of the kernel. A second call would multiply by alpha
  // again.
  ForEachToneLine(*buffer, [premultiply](uint8_t* line, int32_t width) {
    premultiply(line, line, static_cast<size_t>(width));
  });
  return 0;
}

int zglMakeGrayImageFromRGB(ZGLImageBuffer* buffer) {
  if (buffer == nullptr || buffer->pPixels == nullptr) {
    return 3;
  }
  if (!IsPixel32(*buffer)) {
    return 1;
  }
  ForEachToneLine(*buffer, [](uint8_t* line, int32_t width) {
    for (int32_t x = 0; x < width; ++x, line += 4) {
      // The weights add up to 256, so white stays 255 and no sum exceeds a byte after the shift.
      // Alpha, line[3], is kept.
      const uint8_t grey = static_cast<uint8_t>((32 * line[0] + 149 * line[1] + 75 * line[2]) >> 8);
      line[0] = line[1] = line[2] = grey;
    }
  });
  return 0;
}

int zglPutImageChannelTo(ZGLImageBuffer* dst, int dstChannel, const ZGLImageBuffer* src, int srcChannel, int x, int y,
                         const ZGLImageRect* rect) {
  if (dst == nullptr || src == nullptr || !IsWholeBytePixel(*dst) || !IsWholeBytePixel(*src) || dstChannel < 0 ||
      srcChannel < 0 || dstChannel >= dst->pitchPixel || srcChannel >= src->pitchPixel) {
    return 3;
  }
  ZGLImageBuffer dstView, srcView;
  if (const int clipped = ClipToPixelViews(dstView, srcView, dst, src, x, y, rect); clipped != 0) {
    return clipped;
  }
  // Both channel numbers were checked against pitchPixel above, so the indexes stay inside their
  // pixels.
  ForEachPixelPair(dstView, srcView, [dstChannel, srcChannel](uint8_t* d, const uint8_t* s) {
    d[dstChannel] = s[srcChannel];
  });
  return 0;
}

int zglApplyToneImageFilter(ZGLImageBuffer* buffer, const ZGLImageRect* rect, const uint8_t* red,
                            const uint8_t* green, const uint8_t* blue, const uint8_t* alpha) {
  if (buffer == nullptr) {
    return 3;
  }
  // Work goes through a local view, so narrowing to rect leaves the caller's record as it was.
  ZGLImageBuffer view;
  if (rect != nullptr) {
    if (!ZGLImageBuffer::MakeView(&view, buffer, *rect)) {
      return 1;
    }
  } else {
    view.InitFromInfo(*buffer);
    view.pPixels = buffer->pPixels;
  }
  if (!IsPixel32(view)) {
    return 1;
  }
  if (view.pPixels == nullptr) {
    return 3;
  }
  // Stands in for null tables, so the inner loop needs no test per channel.
  uint8_t identity[256];
  for (int i = 0; i < 256; ++i) {
    identity[i] = static_cast<uint8_t>(i);
  }
  // Ordered by byte position (B, G, R, A), unlike the parameters, which start with red.
  const uint8_t* tables[4] = {blue != nullptr ? blue : identity, green != nullptr ? green : identity,
                              red != nullptr ? red : identity, alpha != nullptr ? alpha : identity};
  ForEachToneLine(view, [&tables](uint8_t* line, int32_t width) {
    for (int32_t x = 0; x < width; ++x, line += 4) {
      for (int c = 0; c < 4; ++c) {
        line[c] = tables[c][line[c]];
      }
    }
  });
  return 0;
}

void zglMakeToneFilter(uint8_t* table, int value, int kind) {
  if (table == nullptr) {
    return;
  }
  const int64_t v = std::clamp(value, -kToneValueLimit, kToneValueLimit);
  switch (kind) {
    case toneMultiple: {
      const int64_t s = std::max<int64_t>(v, 0);
      for (int64_t i = 0; i < 256; ++i) {
        // 65280 is 255 * 256, the largest product that still shifts down to 255. With value 384,
        // entry 100 becomes 38400 >> 8 = 150.
        table[i] = ToneEntry(std::min<int64_t>(i * s, 65280) >> 8);
      }
      return;
    }
    case toneAdditional:
      for (int64_t i = 0; i < 256; ++i) {
        table[i] = ToneEntry(i + v);
      }
      return;
    case toneOffsetMultiple:
      for (int64_t i = 0; i < 256; ++i) {
        // 128 is the fixed point. Value 128 halves the contrast, taking entry 0 to -64 + 128 = 64;
        // a negative value inverts the tones.
        table[i] = ToneEntry(((i * v - 128 * v) >> 8) + 128);
      }
      return;
    case toneGamma:
      MakeGammaTable(table, v);
      return;
    default:
      break;
  }
  if (v > 0) {
    // With value 128, m is 128 and entry 100 becomes (127 * 256 + 12800) >> 8 = 177. From 256
    // upwards m is 0 and the whole table is 255.
    const int64_t m = std::max<int64_t>(0, 256 - v);  // lifted towards white
    for (int64_t i = 0; i < 256; ++i) {
      table[i] = ToneEntry((((255 - m) << 8) + i * m) >> 8);
    }
    return;
  }
  // Value 0 gives s = 256, the identity; -128 takes entry 200 to 100, and -256 or less makes the
  // table black.
  const int64_t s = std::max<int64_t>(0, v + 256);  // darkened towards black
  for (int64_t i = 0; i < 256; ++i) {
    table[i] = ToneEntry((i * s) >> 8);
  }
}

int zglBlendWithAlphaChannel(ZGLImageBuffer* dst, const ZGLImageBuffer* alphaImage, int coefficient, int intercept,
                             int x, int y, const ZGLImageRect* rect) {
  if (dst == nullptr || alphaImage == nullptr || dst->pitchPixel != 4 || alphaImage->pitchPixel != 1 ||
      dst->depth > 32 || alphaImage->depth != 8) {
    return 3;
  }
  ZGLImageBuffer dstView, alphaView;
  if (const int clipped = ClipToPixelViews(dstView, alphaView, dst, alphaImage, x, y, rect); clipped != 0) {
    return clipped;
  }
  // Being 64 bits wide, k also keeps the product and sum below from overflowing. Negative
  // coefficients pass unchanged: -1 with intercept 255 inverts the mask.
  const int64_t k = std::min(coefficient, 0xFFFF);
  ForEachPixelPair(dstView, alphaView, [k, intercept](uint8_t* d, const uint8_t* a) {
    const int64_t g = k * *a + intercept;
    if (g >= 255) {
      return;
    }
    // Here g is at most 254. With g = 127 the factor is 128, which takes a byte of 200 to 100; the
    // destination's own alpha is scaled or cleared along with its colours.
    StorePixel(d, g <= 0 ? 0u : ScalePixel(LoadPixel(d), static_cast<uint32_t>(g + 1)));
  });
  return 0;
}

int zglHalfBlendImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  if (dst == nullptr || src == nullptr || dst->pitchPixel != 4 || src->pitchPixel != 4 || dst->depth > 32 ||
      src->depth > 32) {
    return 3;
  }
  ZGLImageBuffer dstView, srcView;
  if (const int clipped = ClipToPixelViews(dstView, srcView, dst, src, x, y, rect); clipped != 0) {
    return clipped;
  }
  ForEachPixelPair(dstView, srcView, [](uint8_t* d, const uint8_t* s) {
    // Alpha is averaged like the colours; 255 and 0 give 127.
    StorePixel(d, HalfPixel32(LoadPixel(d), LoadPixel(s)));
  });
  return 0;
}

}  // extern "C"
