// Pixel-format conversion: colour converters, unpackers, packers, their
// selectors, buffer conversion and the red/blue swap.
#include "common/zorvikgl/zgl_pixel_format.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {

namespace {
// Entry k holds 16384 / (255 - k), so a caller that indexes with 255 - alpha gets 16384 / alpha.
// Alpha 128 reads entry 127, which is 128.
constexpr std::array<uint16_t, 256> MakeReciprocalAlphaTable() {
  std::array<uint16_t, 256> table{};
  for (int k = 0; k < 255; ++k) {
    table[k] = static_cast<uint16_t>(16384 / (255 - k));
  }
  // Entry 255 stands for alpha 0 and is set by hand, because the loop's formula would divide by
  // zero there.
  table[255] = 16384;
  return table;
}
constexpr std::array<uint16_t, 256> kReciprocalAlphaTable = MakeReciprocalAlphaTable();
}  // namespace

// The 32 rows of eight entries spell out all 256 values as constant expressions, so the array is
// filled before any dynamic initialiser can read it.
const uint16_t g_reciprocalAlphaTable[256] = {
#define ZGL_RECIPROCAL_ROW(k)                                                                              \
  kReciprocalAlphaTable[k], kReciprocalAlphaTable[k + 1], kReciprocalAlphaTable[k + 2],                    \
      kReciprocalAlphaTable[k + 3], kReciprocalAlphaTable[k + 4], kReciprocalAlphaTable[k + 5],            \
      kReciprocalAlphaTable[k + 6], kReciprocalAlphaTable[k + 7]
    ZGL_RECIPROCAL_ROW(0),   ZGL_RECIPROCAL_ROW(8),   ZGL_RECIPROCAL_ROW(16),  ZGL_RECIPROCAL_ROW(24),
    ZGL_RECIPROCAL_ROW(32),  ZGL_RECIPROCAL_ROW(40),  ZGL_RECIPROCAL_ROW(48),  ZGL_RECIPROCAL_ROW(56),
    ZGL_RECIPROCAL_ROW(64),  ZGL_RECIPROCAL_ROW(72),  ZGL_RECIPROCAL_ROW(80),  ZGL_RECIPROCAL_ROW(88),
    ZGL_RECIPROCAL_ROW(96),  ZGL_RECIPROCAL_ROW(104), ZGL_RECIPROCAL_ROW(112), ZGL_RECIPROCAL_ROW(120),
    ZGL_RECIPROCAL_ROW(128), ZGL_RECIPROCAL_ROW(136), ZGL_RECIPROCAL_ROW(144), ZGL_RECIPROCAL_ROW(152),
    ZGL_RECIPROCAL_ROW(160), ZGL_RECIPROCAL_ROW(168), ZGL_RECIPROCAL_ROW(176), ZGL_RECIPROCAL_ROW(184),
    ZGL_RECIPROCAL_ROW(192), ZGL_RECIPROCAL_ROW(200), ZGL_RECIPROCAL_ROW(208), ZGL_RECIPROCAL_ROW(216),
    ZGL_RECIPROCAL_ROW(224), ZGL_RECIPROCAL_ROW(232), ZGL_RECIPROCAL_ROW(240), ZGL_RECIPROCAL_ROW(248),
#undef ZGL_RECIPROCAL_ROW
};

}  // namespace ZorvikGL

namespace {

using ZorvikGL::GetPixelKernels;
using ZorvikGL::ZGLImageBuffer;
using ZorvikGL::ZGLImageRect;

// Brings a channel back into a byte before the cast, which would otherwise wrap: 260 would become
// 4.
int ClampByte(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// Arithmetic shifts throughout (C++20 defines >> of negative values so).
void ConvertRGBToGray(uint8_t* dst, const uint8_t* src, size_t count) {
  // The weights 32, 149 and 75 add up to 256, so white gives 255 * 256 >> 8 = 255 and greys keep
  // their value. Blue is byte 0 and red is byte 2.
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint8_t grey = static_cast<uint8_t>((32 * src[0] + 149 * src[1] + 75 * src[2]) >> 8);
    const uint8_t alpha = src[3];
    dst[0] = dst[1] = dst[2] = grey;
    dst[3] = alpha;
  }
}

// The grey also goes into the alpha byte, so the result is coverage: grey 0 becomes fully
// transparent and 255 opaque white. Sources that carry their own alpha must not come here;
// WorkingFormat steers them away.
void ConvertGrayToRGB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint8_t grey = src[0];
    dst[0] = dst[1] = dst[2] = dst[3] = grey;
  }
}

// Works on values still scaled by 256. The upper bound 65280 is 255 * 256, so the caller's shift
// by 8 gives a byte from 0 to 255.
int ClampYUV16(int value) { return value < 0 ? 0 : (value >= 65536 ? 65280 : value); }

void ConvertRGBToYUV(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const int b = src[0], g = src[1], r = src[2];
    const uint8_t alpha = src[3];
    dst[0] = static_cast<uint8_t>(std::min(32 * b + 149 * g + 75 * r, 65280) >> 8);
    // The weights of each colour difference add up to zero, so a grey leaves just the bias 32768,
    // which is 128 after the shift. Pure blue gives 128 * 255 + 32768 = 65408, thus 255.
    dst[1] = static_cast<uint8_t>(ClampYUV16(128 * b - 85 * g - 43 * r + 32768) >> 8);
    dst[2] = static_cast<uint8_t>(ClampYUV16(121 * r - 100 * g - 21 * b + 32768) >> 8);
    dst[3] = alpha;
  }
}

void ConvertYUVToRGB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    // All source bytes are read before the first write, so dst may be the same line as src. Both
    // colour differences are stored with a bias of 128, taken off here.
    const int y = src[0], u = src[1] - 128, v = src[2] - 128;
    const uint8_t alpha = src[3];
    // Red gains 1.5 v, green loses 3/8 u and 3/4 v, and blue gains 1.75 u. For bytes (100, 128,
    // 168), v is 40 and e is 60: red 160, green 100 - 0 - 30 = 70, blue 100.
    const int e = (3 * v) >> 1;
    dst[2] = static_cast<uint8_t>(ClampByte(y + e));
    dst[1] = static_cast<uint8_t>(ClampByte(y - ((3 * u) >> 3) - (e >> 1)));
    dst[0] = static_cast<uint8_t>(ClampByte(y + ((7 * u) >> 2)));
    dst[3] = alpha;
  }
}

// The hue step of RGB to HSB, from the stretched channels.
int HueOfChannels(int r, int g, int b) {
  // The hue circle has 256 steps with red at 0, green at 85 and blue at 171. The largest channel
  // picks the base and the middle one moves the hue by up to 42 steps towards its own colour.
  // Yellow (255, 255, 0) gives f(255) = 42, about halfway from red to green.
  auto f = [](int t) { return (43 * t) >> 8; };
  if (r < g) {
    if (g >= b) {
      return b >= r ? 85 + f(b) : 85 - f(r);
    }
    return 171 - f(g);
  }
  if (r < b) {
    return 171 + f(r);
  }
  // Red is the largest here. A blue part turns the hue backwards past 0, and the mask wraps it:
  // magenta gives -42 & 255 = 214.
  return g >= b ? f(g) : (-f(b)) & 255;
}

// Scales the channels so that their midpoint lands on 128, reads the saturation from the spread,
// then stretches them to the full range for the hue. Pure red gives lightness 128, k 256 and s
// 127, so saturation 254 and hue 0.
uint32_t RGBToHSBPixel(const uint8_t* p) {
  int x[3] = {p[2], p[1], p[0]};  // red, green, blue
  const int mx = std::max({x[0], x[1], x[2]}), mn = std::min({x[0], x[1], x[2]});
  const int lightness = (mx + mn + 1) >> 1;
  int s = 0;
  // Dark colours are scaled from black. Lightness 0 matches neither branch, which keeps the
  // division away from zero and leaves black with saturation 0.
  if (lightness > 0 && lightness <= 128) {
    const int k = (32768 + (lightness >> 1)) / lightness;
    for (int& c : x) {
      c = (c * k) >> 8;
    }
    s = ((mx * k) >> 8) - 128;
  } else if (lightness > 128) {
    // Light colours are scaled by their distance from white instead. For (255, 128, 128) the
    // lightness is 192 and k is 512, the channels become 256, 2 and 2, and s is 126.
    const int k = (32768 + ((256 - lightness) >> 1)) / (256 - lightness);
    for (int& c : x) {
      c = (((c - 255) * k) >> 8) + 256;
    }
    s = -128 - (((mn - 255) * k) >> 8);
  }
  const int saturation = ClampByte(2 * s);
  // Without saturation there is no spread to stretch and m would divide by zero. The hue then
  // carries no meaning, since HSBChannel multiplies its effect by the saturation.
  if (saturation != 0) {
    const int m = (65280 + (saturation >> 1)) / saturation;
    for (int& c : x) {
      c = ClampByte((((c - 128) * m) >> 8) + 128);
    }
  }
  const int hue = HueOfChannels(x[0], x[1], x[2]) & 255;
  // On a little-endian host the memory order is lightness, saturation, hue, alpha, as
  // ConvertHSBToRGB reads it.
  return static_cast<uint32_t>(lightness) | static_cast<uint32_t>(saturation) << 8 |
         static_cast<uint32_t>(hue) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void ConvertRGBToHSB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const uint32_t pixel = RGBToHSBPixel(src);
    std::memcpy(dst, &pixel, 4);
  }
}

// One channel of HSB to RGB from its distance d to the channel's hue.
uint8_t HSBChannel(int d, int saturation, int lightness) {
  // The channel is full up to distance 42, falls linearly and reaches zero at 86. Distance 64
  // gives 22 * 1518 >> 8 = 130, thus c = 2.
  const int c = ClampByte(((86 - d) * 1518) >> 8) - 128;
  // Saturation pulls the channel towards the middle value 128; at saturation 0 every channel is
  // 128 and the pixel becomes grey.
  const int x1 = ((c * saturation) >> 8) + 128;
  // Up to lightness 128 the value is scaled towards black, above it towards white. Pure red stored
  // as (128, 254, 0) comes back as red 254, green 5, blue 1, so the round trip is close but not
  // exact.
  const int x = lightness <= 128 ? (lightness * x1) >> 7 : (((x1 - 255) * (255 - lightness)) >> 7) + 255;
  return static_cast<uint8_t>(x);
}

void ConvertHSBToRGB(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const int lightness = src[0], saturation = src[1], hue = src[2];
    const uint8_t alpha = src[3];
    // Red sits at hue 0, so hues above 128 are nearer going round: 250 becomes -6, distance 6.
    // Green and blue need no wrap, as going round is never shorter than 86 steps where it would
    // matter, and there the channel is already zero.
    const int redHue = hue > 128 ? hue - 256 : hue;
    dst[2] = HSBChannel(std::abs(redHue), saturation, lightness);
    dst[1] = HSBChannel(std::abs(hue - 85), saturation, lightness);
    dst[0] = HSBChannel(std::abs(hue - 170), saturation, lightness);
    dst[3] = alpha;
  }
}

// The colour step copies the source's fourth byte, which means nothing in a format without alpha,
// so the kernel overwrites it in place afterwards.
void ConvertYUVToRGBSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  ConvertYUVToRGB(dst, src, count);
  GetPixelKernels().setAlpha(dst, dst, count);
}

void ConvertHSBToRGBSetAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  ConvertHSBToRGB(dst, src, count);
  GetPixelKernels().setAlpha(dst, dst, count);
}

void ConvertUnpremultiply(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 4) {
    const unsigned alpha = src[3];
    // Opaque pixels need no division and alpha 0 has no quotient, so both are copied as they are.
    // memmove allows dst and src to be the same pixel.
    if (alpha == 0 || alpha == 255) {
      std::memmove(dst, src, 4);
      continue;
    }
    const unsigned reciprocal = ZorvikGL::g_reciprocalAlphaTable[255 - alpha];
    for (int c = 0; c < 3; ++c) {
      // The shift by 6 leaves colour * 256 / alpha. With alpha 128, colour 64 becomes 128; colour
      // 128 gives 256, which the limit holds at 255.
      dst[c] = static_cast<uint8_t>(std::min(255u, (src[c] * reciprocal) >> 6));
    }
    dst[3] = static_cast<uint8_t>(alpha);
  }
}

// Packed YUV 4:2:2: each pair gives (Y0, U, V, 255) and (Y1, U, V, 255). The
// last pixel of an odd count repeats the one before it (a single pixel is 0),
// so no pixel is left unwritten.
template <int kY0, int kU, int kY1, int kV>
void UnpackYUV422(uint8_t* dst, const uint8_t* src, size_t count) {
  const size_t pairs = count / 2;
  for (size_t i = 0; i < pairs; ++i, dst += 8, src += 4) {
    const uint8_t pixels[8] = {src[kY0], src[kU], src[kV], 255, src[kY1], src[kU], src[kV], 255};
    std::memcpy(dst, pixels, 8);
  }
  // dst has already moved past the last full pair, so dst - 4 is that pair's second pixel. Count 5
  // writes two pairs and then repeats pixel 3 as pixel 4.
  if (count % 2 != 0) {
    if (pairs > 0) {
      std::memcpy(dst, dst - 4, 4);
    } else {
      std::memset(dst, 0, 4);
    }
  }
}

void UnpackGray8(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4) {
    dst[0] = dst[1] = dst[2] = src[i];
    dst[3] = 255;
  }
}

// Reads byte by byte, low byte first, so neither the host's byte order nor an odd address matters.
unsigned Load16(const uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }

void Store16(uint8_t* p, unsigned value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void UnpackRGB565(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 2) {
    const unsigned v = Load16(src);
    const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    // The high bits are repeated in the low ones so that the range is filled: 31 becomes 248 | 7 =
    // 255 and 16 becomes 132. PackRGB565 shifts them off again, so unpacking and packing returns
    // the same word.
    dst[0] = static_cast<uint8_t>(b << 3 | b >> 2);
    dst[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    dst[2] = static_cast<uint8_t>(r << 3 | r >> 2);
    dst[3] = 255;
  }
}

// From the high bits down the word holds red, green, blue and alpha, with alpha in the lowest
// four. Multiplying by 17 repeats the four bits, so 15 gives 255.
void UnpackARGB4444(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 2) {
    const unsigned v = Load16(src);
    dst[0] = static_cast<uint8_t>(((v >> 4) & 15) * 17);
    dst[1] = static_cast<uint8_t>(((v >> 8) & 15) * 17);
    dst[2] = static_cast<uint8_t>((v >> 12) * 17);
    dst[3] = static_cast<uint8_t>((v & 15) * 17);
  }
}

// Grey and alpha bytes, as GL takes them (red and green): the grey into
// every colour of the working pixel.
void UnpackGreyAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 4, src += 2) {
    dst[0] = dst[1] = dst[2] = src[0];
    dst[3] = src[1];
  }
}

// Keeps just byte 0, which is the grey once ConvertRGBToGray has made all three colours equal.
void PackByte(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, src += 4) {
    dst[i] = src[0];
  }
}

void PackRGB565(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 2, src += 4) {
    Store16(dst, (src[2] >> 3) << 11 | (src[1] >> 2) << 5 | (src[0] >> 3));
  }
}

void PackARGB4444(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 2, src += 4) {
    Store16(dst, (src[2] >> 4) << 12 | (src[1] >> 4) << 8 | (src[0] >> 4) << 4 | (src[3] >> 4));
  }
}

void PackGreyAlpha(uint8_t* dst, const uint8_t* src, size_t count) {
  for (size_t i = 0; i < count; ++i, dst += 2, src += 4) {
    dst[0] = src[0];
    dst[1] = src[3];
  }
}

// Drops the layout part of the type: the four packed YUV types share the low byte 4 and therefore
// one colour converter. The unpacker selector needs the full type instead.
uint32_t TypeByte(uint32_t format) { return format & 0xFF; }

bool IsGreyAlpha16(uint32_t format, uint32_t depth) {
  using namespace ZorvikGL;
  return (format & formatTypeMask) == formatGray && (format & formatFlagAlpha) != 0 && depth == 16;
}

// The format of a source's pixels once unpacked: grey and alpha pixels
// come out as colour with their alpha, and convert on as such (the grey
// converter, which makes coverage of grey, would drop their alpha).
uint32_t WorkingFormat(const ZorvikGL::ZGLImageInfo& source) {
  using namespace ZorvikGL;
  return IsGreyAlpha16(source.format, source.depth) ? (source.format & ~formatTypeMask) | formatRGB : source.format;
}

ZGLLineFunction SelectRGBFromRGB(uint32_t dstFormat, uint32_t srcFormat) {
  using namespace ZorvikGL;
  // A source without alpha has to be made opaque first of all, and for opaque pixels premultiplied
  // and straight colours are the same, so no second step is needed.
  if ((dstFormat & formatFlagAlpha) != 0 && (srcFormat & formatFlagAlpha) == 0) {
    return GetPixelKernels().setAlpha;
  }
  const bool dstStraight = (dstFormat & formatFlagNoProductOfAlpha) != 0;
  const bool srcStraight = (srcFormat & formatFlagNoProductOfAlpha) != 0;
  if (dstStraight == srcStraight) {
    return nullptr;
  }
  return srcStraight ? GetPixelKernels().premultiply : ConvertUnpremultiply;
}

bool IsPackedYUV(uint32_t format) {
  const uint32_t type = format & ZorvikGL::formatTypeMask;
  return type == 0x104 || type == 0x204 || type == 0x304 || type == 0x404;
}

// Packed 4:2:2 pixels take two bytes each, whatever depth a record claims.
bool IsConvertibleDepth(const ZorvikGL::ZGLImageInfo& info) {
  const uint32_t depth = info.depth;
  return (depth == 8 || depth == 16 || depth == 24 || depth == 32) &&
         (info.format & ZorvikGL::formatFlagBlock4x4) == 0 && int64_t{info.pitchPixel} * 8 >= depth &&
         (!IsPackedYUV(info.format) || depth == 16);
}

// Unpackers whose pixels all come out opaque: a set-alpha step after them
// changes nothing.
bool UnpacksOpaque(ZGLLineFunction unpack) {
  // A null unpacker means that the source's pixels are read directly, and their fourth byte can
  // hold anything.
  return unpack != nullptr && unpack != UnpackARGB4444 && unpack != UnpackGreyAlpha;
}

// The unpacker has left the index in byte 0 of each working pixel. It is read before the four
// bytes are overwritten, and the palette must reach up to the largest index used, at most 255.
void ReplaceByPalette(uint8_t* line, const uint32_t* palette, size_t count) {
  for (size_t i = 0; i < count; ++i, line += 4) {
    std::memcpy(line, &palette[line[0]], 4);
  }
}

// The line steps chosen once for a conversion.
struct ConversionSteps {
  ZGLLineFunction conv = nullptr;
  // Runs in place on the output of conv, and not at all without conv.
  ZGLLineFunction conv2 = nullptr;
  ZGLLineFunction unpack = nullptr;
  ZGLLineFunction pack = nullptr;
  const uint32_t* palette = nullptr;
  // Packed 4:2:2 lines are unpacked in whole pairs where the source holds
  // them: from the pair's start when the run starts on its second pixel
  // (earlyPixels 1, dropped), and through the pair's end when the run ends
  // on its first pixel inside the line (latePixels 1, dropped).
  size_t earlyPixels = 0;
  size_t latePixels = 0;
};

// One line function straight from the source line into the destination
// line: no scratch, and no state that ties a pixel to its place in a line.
bool IsSingleStep(const ConversionSteps& steps) {
  const int functions = (steps.conv != nullptr) + (steps.unpack != nullptr) + (steps.pack != nullptr);
  return functions == 1 && steps.conv2 == nullptr && steps.palette == nullptr && steps.earlyPixels == 0 &&
         steps.latePixels == 0;
}

// The view's lines follow each other in memory without padding.
bool IsContiguous(const ZorvikGL::ZGLImageBuffer& view, size_t count) {
  // A line of 100 pixels at 24 bits qualifies with a pitch of 300 bytes but not 304. A negative
  // line pitch never matches, so such images go line by line.
  return view.pitchPixel * 8 == static_cast<int32_t>(view.depth) &&
         static_cast<int64_t>(view.pitchLine) == static_cast<int64_t>(count) * view.pitchPixel;
}

void ConvertImageLine(const ConversionSteps& steps, uint8_t* dst, const uint8_t* src, uint8_t* scratch,
                      size_t count) {
  const size_t early = steps.earlyPixels, late = steps.latePixels;
  // Unpacked pixels go straight to the destination unless another step or
  // extra pixels of a pair follow.
  const bool throughScratch = steps.conv != nullptr || steps.pack != nullptr || early + late != 0;
  const uint8_t* work = src;
  if (steps.unpack != nullptr) {
    // The scratch has two areas: count pixels for converted output awaiting the packer, then up to
    // count + 2 unpacked pixels. Keeping them apart lets conv read one while it writes the other.
    uint8_t* unpacked = throughScratch ? scratch + count * 4 : dst;
    // Only packed 4:2:2 has early pixels, at two bytes each. A run of 3 starting at pixel 1 steps
    // back two bytes, unpacks 4 pixels and then skips the first.
    steps.unpack(unpacked, src - 2 * early, early + count + late);
    unpacked += 4 * early;
    if (steps.palette != nullptr) {
      ReplaceByPalette(unpacked, steps.palette, count);
    }
    if (!throughScratch) {
      return;
    }
    work = unpacked;
  }
  if (steps.conv != nullptr) {
    // Without a packer the converter writes the destination directly; otherwise its four-byte
    // pixels wait in the scratch, as they would not fit a narrower destination.
    uint8_t* target = steps.pack != nullptr ? scratch : dst;
    steps.conv(target, work, count);
    if (steps.conv2 != nullptr) {
      steps.conv2(target, target, count);
    }
    if (steps.pack != nullptr) {
      steps.pack(dst, scratch, count);
    }
  } else if (steps.pack != nullptr) {
    steps.pack(dst, work, count);
  } else {
    // Reached with no converter and no packer: the working pixels, unpacked or straight from the
    // source, already have the destination's four-byte layout.
    std::memcpy(dst, work, count * 4);
  }
}

}  // namespace

extern "C" {

// Null means that no function applies, both for formats that already agree and for pairs without a
// direct converter. zglConvertImageBuffer then tries a way through RGB or goes on without a colour
// step.
ZGLLineFunction zglSelectColorConverter(uint32_t dstFormat, uint32_t srcFormat) {
  using namespace ZorvikGL;
  const bool forceAlpha = (dstFormat & formatFlagAlpha) != 0 && (srcFormat & formatFlagAlpha) == 0;
  const uint32_t dstType = TypeByte(dstFormat), srcType = TypeByte(srcFormat);
  const ZGLPixelKernels& kernels = GetPixelKernels();
  switch (dstType) {
    case formatRGB:
      switch (srcType) {
        case formatRGB:
          return SelectRGBFromRGB(dstFormat, srcFormat);
        case formatGray:
          return ConvertGrayToRGB;
        case formatBGR:
          return forceAlpha ? kernels.swapRedBlueSetAlpha : kernels.swapRedBlue;
        case formatYUV:
          return forceAlpha ? ConvertYUVToRGBSetAlpha : ConvertYUVToRGB;
        case formatHSB:
          return forceAlpha ? ConvertHSBToRGBSetAlpha : ConvertHSBToRGB;
        default:
          return nullptr;
      }
    case formatGray:
      return srcType == formatRGB ? ConvertRGBToGray : nullptr;
    case formatBGR:
      if (srcType == formatRGB) {
        return forceAlpha ? kernels.swapRedBlueSetAlpha : kernels.swapRedBlue;
      }
      // The grey converter writes the same value to all four bytes, so the order of red and blue
      // makes no difference and it serves both layouts.
      return srcType == formatGray ? ConvertGrayToRGB : nullptr;
    case formatYUV:
      return srcType == formatRGB ? ConvertRGBToYUV : nullptr;
    case formatHSB:
      return srcType == formatRGB ? ConvertRGBToHSB : nullptr;
    default:
      return nullptr;
  }
}

ZGLLineFunction zglSelectLineUnpacker(uint32_t format, uint32_t depth) {
  using namespace ZorvikGL;
  switch (format & formatTypeMask) {
    case 0x104:  // IsPackedYUV lists these four
    case 0x204:
      return UnpackYUV422<0, 1, 2, 3>;
    case 0x304:
      return UnpackYUV422<0, 3, 2, 1>;
    case 0x404:
      return UnpackYUV422<1, 0, 3, 2>;
    default:
      break;
  }
  // Has to come before the depth switch, whose 16-bit case would take the alpha flag as a sign of
  // four bits per channel. zglSelectLinePacker keeps the same order.
  if (IsGreyAlpha16(format, depth)) {
    return UnpackGreyAlpha;
  }
  switch (depth) {
    case 8:
      return UnpackGray8;
    case 16:
      return (format & formatFlagAlpha) != 0 ? UnpackARGB4444 : UnpackRGB565;
    case 24:
      return GetPixelKernels().unpack24;
    default:
      return nullptr;
  }
}

ZGLLineFunction zglSelectLinePacker(uint32_t format, uint32_t depth) {
  if (IsGreyAlpha16(format, depth)) {
    return PackGreyAlpha;
  }
  switch (depth / 8) {
    case 1:
      return PackByte;
    case 2:
      return (format & ZorvikGL::formatFlagAlpha) != 0 ? PackARGB4444 : PackRGB565;
    case 3:
      return GetPixelKernels().pack24;
    default:
      return nullptr;
  }
}

int zglConvertImageBuffer(ZGLImageBuffer* dst, const ZGLImageBuffer* src, int x, int y, const ZGLImageRect* rect) {
  using namespace ZorvikGL;
  if (dst == nullptr || src == nullptr) {
    return 3;
  }
  ConversionSteps steps;
  const uint32_t working = WorkingFormat(*src);
  steps.conv = zglSelectColorConverter(dst->format, working);
  steps.unpack = zglSelectLineUnpacker(src->format, src->depth);
  steps.pack = zglSelectLinePacker(dst->format, dst->depth);
  if (steps.conv == nullptr && (TypeByte(dst->format) == formatBGR || TypeByte(src->format) == formatBGR)) {
    // Through RGB: the destination's format word with an RGB type.
    const uint32_t middle = (dst->format & ~formatTypeMask) | formatRGB;
    // The middle format keeps the destination's flags, so missing alpha is filled in the first
    // step. BGR to grey, for example, swaps red and blue and then weighs the channels.
    steps.conv = zglSelectColorConverter(middle, working);
    steps.conv2 = zglSelectColorConverter(dst->format, middle);
    // Half a path would give wrong colours, so both steps are dropped unless both exist.
    if (steps.conv == nullptr || steps.conv2 == nullptr) {
      steps.conv = steps.conv2 = nullptr;
    }
  }
  // With no colour step, and pixels of equal size or with nothing to unpack or pack, the job is a
  // copy. This comes before the depth check, so copies are not bound by it.
  if (steps.conv == nullptr &&
      ((steps.pack == nullptr && steps.unpack == nullptr) || dst->pitchPixel == src->pitchPixel)) {
    return zglCopyImageBuffer(dst, src, x, y, rect);
  }
  if (!IsConvertibleDepth(*dst) || !IsConvertibleDepth(*src)) {
    return 3;
  }
  if ((src->format & formatFlagPalette) != 0) {
    steps.palette = src->pPalette;
  }
  // An unpacker that already writes alpha 255 makes this step redundant, and dropping it can allow
  // the single-step path below. A palette rules it out, since its entries bring their own fourth
  // byte.
  if (steps.conv == GetPixelKernels().setAlpha && steps.conv2 == nullptr && steps.palette == nullptr &&
      UnpacksOpaque(steps.unpack)) {
    steps.conv = nullptr;
  }
  ZGLImageBuffer dstView, srcView;
  if (const int clipped = ZorvikGL::ClipToPixelViews(dstView, srcView, dst, src, x, y, rect); clipped != 0) {
    return clipped;
  }
  const size_t count = static_cast<size_t>(dstView.width);
  if (IsPackedYUV(src->format)) {
    // For x = 3 and width 4 the run ends at 7. In a source 8 wide, one early and one late pixel
    // make 6, three whole pairs. In a source 7 wide there is no late pixel to read, and the
    // unpacker repeats the last one.
    const int64_t end = int64_t{srcView.rcView.x} + dstView.width;
    steps.earlyPixels = srcView.rcView.x % 2 != 0 ? 1 : 0;
    steps.latePixels = end % 2 != 0 && end < src->width ? 1 : 0;
  }
  // A single step never touches the scratch in ConvertImageLine, which is why null can be passed
  // for it.
  if (IsSingleStep(steps) && IsContiguous(dstView, count) && IsContiguous(srcView, count)) {
    // Lines that follow each other without a gap convert as one line.
    ConvertImageLine(steps, dstView.pPixels, srcView.pPixels, nullptr, count * static_cast<size_t>(dstView.height));
    return 0;
  }
  // Room for both areas used by ConvertImageLine, with two extra pixels for the early and late
  // ones: 100 pixels need 202 * 4 = 808 bytes. One buffer serves all lines.
  const size_t scratchBytes = (2 * count + 2) * 4;
  auto* scratch = static_cast<uint8_t*>(SSystem::AllocateMemory(scratchBytes));
  std::memset(scratch, 0, scratchBytes);
  uint8_t* d = dstView.pPixels;
  const uint8_t* s = srcView.pPixels;
  for (int32_t line = 0; line < dstView.height; ++line, d += dstView.pitchLine, s += srcView.pitchLine) {
    ConvertImageLine(steps, d, s, scratch, count);
  }
  vkl_stub_free(scratch);
  return 0;
}

int zglSwapImageBufferRGB(ZGLImageBuffer* buffer) {
  using namespace ZorvikGL;
  if (buffer == nullptr) {
    return 3;
  }
  const uint32_t type = buffer->format & formatTypeMask;
  if ((type != formatRGB && type != formatBGR) || buffer->depth < 24 || buffer->pPixels == nullptr ||
      buffer->pitchPixel < 3) {
    return 3;
  }
  // The format word changes together with the pixels, so a second call restores both.
  buffer->format = (buffer->format & ~formatTypeMask) | (type == formatRGB ? formatBGR : formatRGB);
  const bool packed = buffer->pitchPixel == 4;
  for (int32_t line = 0; line < buffer->height; ++line) {
    uint8_t* pixel = buffer->pPixels + ptrdiff_t{line} * buffer->pitchLine;
    if (packed) {
      GetPixelKernels().swapRedBlue(pixel, pixel, static_cast<size_t>(buffer->width));
      continue;
    }
    // Other pixel sizes, such as three bytes, are swapped one by one, and bytes beyond the first
    // three stay untouched.
    for (int32_t i = 0; i < buffer->width; ++i, pixel += buffer->pitchPixel) {
      std::swap(pixel[0], pixel[2]);
    }
  }
  return 0;
}

}  // extern "C"
