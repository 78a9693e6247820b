// Pixel-format conversion: every line function at every kernel level against
// a per-pixel reference written from the formulas (a million random pixels
// each), alpha products over all colour and alpha pairs, the listed cases of
// buffer conversion, exact round trips and the refused layouts.
#include "common/zorvikgl/zgl_pixel_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>

#include "common/zorvikgl/zgl_image_operations.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::ImageMemoryFixture;
using image_test::KernelLevels;
using image_test::LevelName;

// Each conversion is treated as up to three line steps: an unpacker widens stored pixels to
// four-byte working pixels, a converter changes their colour type, and a packer narrows them
// again. The Ref functions state the converter results one pixel at a time, while lambdas beside
// the tests do the same for unpackers and packers. The kernel level is shared state, so the level
// loops set it before they select a function or convert a buffer. Line functions are compared with
// these references first; zglConvertImageBuffer is then compared with listed results and with the
// selected steps chained by hand.
class PixelFormatTest : public ImageMemoryFixture {};

// Keep this even. The packed 4:2:2 check compares the whole long line, and with an odd count the
// last pixel would have no partner to complete its pair.
constexpr size_t kMillion = 1000000;

// ---- Per-pixel references ------------------------------------------------

struct Px {
  int c[4];  // bytes 0..3 of a working pixel
};

// Byte 0 is the low byte of the word. For the RGB types that makes c[0] blue, c[1] green, c[2] red
// and c[3] alpha: 0x80102030 splits into 0x30, 0x20, 0x10, 0x80.
Px Split(uint32_t v) { return {{int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}}; }
// The masks keep a value outside 0..255 from spilling into its neighbour, but they wrap instead of
// clamping, so callers clamp first where saturation is wanted.
uint32_t Join(const Px& p) {
  return uint32_t(p.c[0] & 0xFF) | uint32_t(p.c[1] & 0xFF) << 8 | uint32_t(p.c[2] & 0xFF) << 16 |
         uint32_t(p.c[3] & 0xFF) << 24;
}
int Clamp255(int v) { return std::clamp(v, 0, 255); }

uint32_t RefSetAlpha(uint32_t v) { return v | 0xFF000000u; }
uint32_t RefSwap(uint32_t v) {
  Px p = Split(v);
  std::swap(p.c[0], p.c[2]);
  return Join(p);
}
uint32_t RefSwapAlpha(uint32_t v) { return RefSwap(v) | 0xFF000000u; }
uint32_t RefGrey(uint32_t v) {
  Px p = Split(v);
  // The weights 32, 149 and 75 add up to 256, so equal channels come back unchanged and no clamp
  // is needed: 255 * 256 >> 8 is 255. The round trip of 8-bit grey through ARGB depends on this.
  const int g = (32 * p.c[0] + 149 * p.c[1] + 75 * p.c[2]) >> 8;
  return Join({{g, g, g, p.c[3]}});
}
// The multiplication copies the low byte into all four bytes, the alpha byte included: 0x40
// becomes 0x40404040, whatever the upper bytes held.
uint32_t RefGreyToRGB(uint32_t v) { return (v & 0xFF) * 0x01010101u; }
// The upper cut is 255 * 256, so the shift by 8 that follows yields 255. Without the lower cut a
// negative sum would wrap in Join.
int Clamp16(int v) { return v < 0 ? 0 : v >= 65536 ? 65280 : v; }
uint32_t RefRGBToYUV(uint32_t v) {
  const Px p = Split(v);
  const int b = p.c[0], g = p.c[1], r = p.c[2];
  // The weights of the second and third results each sum to zero, so a grey pixel gives 32768 >> 8
  // = 128 for both. The first result's weights sum to 256, which makes its largest value exactly
  // 65280.
  return Join({{std::min(32 * b + 149 * g + 75 * r, 65280) >> 8, Clamp16(128 * b - 85 * g - 43 * r + 32768) >> 8,
                Clamp16(121 * r - 100 * g - 21 * b + 32768) >> 8, p.c[3]}});
}
uint32_t RefYUVToRGB(uint32_t v) {
  const Px p = Split(v);
  const int y = p.c[0], u = p.c[1], w = p.c[2];
  // The order of rounding matters: e is shifted down first and green then uses half of that
  // rounded value. The shifts round towards minus infinity. With y = 100, u = 128 and w = 127, e
  // is -3 >> 1 = -2, so red is 98 and green is 100 + 1 = 101.
  const int e = (3 * (w - 128)) >> 1;
  return Join({{Clamp255(y + ((7 * (u - 128)) >> 2)), Clamp255(y - ((3 * (u - 128)) >> 3) - (e >> 1)),
                Clamp255(y + e), p.c[3]}});
}
uint32_t RefYUVToRGBAlpha(uint32_t v) { return RefYUVToRGB(v) | 0xFF000000u; }
// Works in three stages: find the lightness l, scale the channels so that their middle lies near
// 128, then stretch them to the full range so that the hue can be read from the middle channel.
// Saturation S falls out of the second stage.
uint32_t RefRGBToHSB(uint32_t v) {
  const Px p = Split(v);
  int ch[3] = {p.c[2], p.c[1], p.c[0]};
  const int mx = std::max({ch[0], ch[1], ch[2]}), mn = std::min({ch[0], ch[1], ch[2]});
  const int l = (mx + mn + 1) >> 1;
  int s = 0;
  // Black has l = 0 and skips both branches, which avoids the division by zero and leaves S at 0.
  // In the other branch l is at most 255, so 256 - l is at least 1.
  if (l != 0 && l <= 128) {
    // k is 128 / l in 8.8 fixed point, rounded to nearest. For pure red, l is 128 and k is 32832 /
    // 128 = 256, so the channels stay 255, 0, 0 and s is 127.
    const int k = (32768 + (l >> 1)) / l;
    for (int& x : ch) x = (x * k) >> 8;
    s = ((mx * k) >> 8) - 128;
  } else if (l > 128) {
    // Light colours are scaled by their distance from white, the mirror image of the dark branch,
    // so that s is measured from the smallest channel here and from the largest one there.
    const int k = (32768 + ((256 - l) >> 1)) / (256 - l);
    for (int& x : ch) x = (((x - 255) * k) >> 8) + 256;
    s = -128 - (((mn - 255) * k) >> 8);
  }
  // The clamp also absorbs rounding below zero. Grey 7 gives k = 4681, and 7 * 4681 >> 8 is 127,
  // so s is -1 and S must become 0.
  const int S = Clamp255(2 * s);
  // With S = 0 there is nothing to stretch and m would divide by zero. Such greys keep their
  // scaled channels, so their hue byte need not be 0: grey 128 ends with 43 * 128 >> 8 = 21.
  if (S != 0) {
    const int m = (65280 + (S >> 1)) / S;
    for (int& x : ch) x = Clamp255((((x - 128) * m) >> 8) + 128);
  }
  const int r = ch[0], g = ch[1], b = ch[2];
  // Maps a stretched channel to a sixth of the 256-step hue circle, 0..42 for bytes. Red sits at
  // 0, green at 85 and blue at 171, and the branches add or subtract this offset from the nearest
  // of them.
  const auto f = [](int t) { return (43 * t) >> 8; };
  int h;
  if (r < g) {
    h = g >= b ? (b >= r ? 85 + f(b) : 85 - f(r)) : 171 - f(g);
  } else if (r < b) {
    h = 171 + f(r);
  } else {
    // When red is largest and blue exceeds green the hue lies just below 0 and has to wrap: with b
    // = 128 the offset is 21 and the hue becomes 235. The inner % can yield a negative value,
    // hence the + 256 and the second %.
    h = g >= b ? f(g) : ((-f(b)) % 256 + 256) % 256;
  }
  return Join({{l, S, h, p.c[3]}});
}
// Not an exact inverse of RefRGBToHSB. Pure red becomes 0x0000FE80 there, and this function turns
// that into 0x00FE0501.
uint32_t RefHSBToRGB(uint32_t v) {
  const Px p = Split(v);
  const int l = p.c[0], s = p.c[1], h = p.c[2];
  // d is the hue distance from the channel's own centre. The channel stays near full strength up
  // to about 43 steps, then falls to zero at 86; c is that strength centred on 0. Saturation
  // shrinks c towards 0, and lightness scales the result towards black (l up to 128) or white.
  // With s = 0, x1 is 128 and a dark l comes back as l.
  const auto channel = [&](int d) {
    const int c = Clamp255(((86 - d) * 1518) >> 8) - 128;
    const int x1 = ((c * s) >> 8) + 128;
    return l <= 128 ? (l * x1) >> 7 : (((x1 - 255) * (255 - l)) >> 7) + 255;
  };
  // Blue and green can use the plain distance, because a hue on the far side of 0 is already at
  // least 86 away from them. Red is centred on 0 itself, so hues above 128 are measured from 256.
  return Join({{channel(std::abs(h - 170)), channel(std::abs(h - 85)), channel(std::abs(h > 128 ? h - 256 : h)),
                p.c[3]}});
}
uint32_t RefHSBToRGBAlpha(uint32_t v) { return RefHSBToRGB(v) | 0xFF000000u; }
uint32_t RefPremultiply(uint32_t v) {
  Px p = Split(v);
  // Both shortcuts agree with the formula below: at alpha 0, c * 1 >> 8 is 0 for any byte, and at
  // 255, c * 256 >> 8 is c. In between, colour 128 with alpha 128 gives 128 * 129 >> 8 = 64.
  if (p.c[3] == 0) return 0;
  if (p.c[3] == 255) return v;
  for (int i = 0; i < 3; ++i) p.c[i] = (p.c[i] * (p.c[3] + 1)) >> 8;
  return Join(p);
}
uint32_t RefUnpremultiply(uint32_t v) {
  Px p = Split(v);
  // Alpha 0 has no reciprocal, so the pixel passes through with its colour bytes intact, unlike
  // RefPremultiply, which clears them. For alpha 255 the factor would be 64, which the shift by 6
  // cancels.
  if (p.c[3] == 0 || p.c[3] == 255) return v;
  const int t = 16384 / p.c[3];
  // The cap is needed because a colour can exceed its alpha. With alpha 128, t is 128: colour 64
  // becomes 128, but 200 would become 400 and is held at 255.
  for (int i = 0; i < 3; ++i) p.c[i] = std::min(255, (p.c[i] * t) >> 6);
  return Join(p);
}

// The seed is fixed, so a failing pixel index can be reproduced. Multiples of 7 alternate between
// even and odd, so opaque and fully transparent pixels take turns at 0, 7, 14 and so on.
std::vector<uint32_t> RandomPixels(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> pixels(count);
  for (uint32_t& p : pixels) {
    p = static_cast<uint32_t>(rng());
  }
  // Some alphas at the edges, where the alpha functions take shortcuts.
  for (size_t i = 0; i < count; i += 7) {
    pixels[i] = (pixels[i] & 0xFFFFFF) | (i % 2 == 0 ? 0xFF000000u : 0u);
  }
  return pixels;
}

// The destination comes before the source, in the argument order of zglSelectColorConverter.
struct ConverterCase {
  const char* name;
  uint32_t dst, src;
  uint32_t (*reference)(uint32_t);
};

TEST_F(PixelFormatTest, ColourConvertersMatchTheReference) {
  const uint32_t straight = formatFlagNoProductOfAlpha;
  // A converter takes working pixels, so packed YUV (0x304) shares the reference of plain YUV:
  // separating the pairs is the unpacker's task. The straight flag marks colour that is not
  // multiplied by alpha, and it alone selects the two alpha products.
  const ConverterCase cases[] = {
      {"RGB to ARGB", formatARGB, formatRGB, RefSetAlpha},
      {"premultiply", formatARGB, formatARGB | straight, RefPremultiply},
      {"premultiply without alpha flags", formatRGB, formatRGB | straight, RefPremultiply},
      {"unpremultiply", formatARGB | straight, formatARGB, RefUnpremultiply},
      {"grey to RGB", formatRGB, formatGray, RefGreyToRGB},
      {"grey to ARGB", formatARGB, formatGray, RefGreyToRGB},
      {"BGR to RGB", formatRGB, formatBGR, RefSwap},
      {"BGR to ARGB", formatARGB, formatBGR, RefSwapAlpha},
      {"ABGR to ARGB", formatARGB, formatABGR, RefSwap},
      {"YUV to RGB", formatRGB, formatYUV, RefYUVToRGB},
      {"YUV to ARGB", formatARGB, formatYUV, RefYUVToRGBAlpha},
      {"packed YUV to RGB", formatRGB, 0x304, RefYUVToRGB},
      {"HSB to RGB", formatRGB, formatHSB, RefHSBToRGB},
      {"HSB to ARGB", formatARGB, formatHSB, RefHSBToRGBAlpha},
      {"RGB to grey", formatGray, formatARGB, RefGrey},
      {"RGB to BGR", formatBGR, formatRGB, RefSwap},
      {"RGB to ABGR", formatABGR, formatRGB, RefSwapAlpha},
      {"grey to BGR", formatBGR, formatGray, RefGreyToRGB},
      {"RGB to YUV", formatYUV, formatRGB, RefRGBToYUV},
      {"RGB to HSB", formatHSB, formatRGB, RefRGBToHSB},
  };
  const std::vector<uint32_t> input = RandomPixels(kMillion, 1);
  std::vector<uint32_t> expected(kMillion), output(kMillion);
  for (const ConverterCase& c : cases) {
    // The expected line is computed once per case and compared at each kernel level, so the levels
    // must agree bit for bit with one another too.
    std::transform(input.begin(), input.end(), expected.begin(), c.reference);
    for (PixelKernelLevel level : KernelLevels()) {
      SCOPED_TRACE(std::string(c.name) + " " + LevelName(level));
      SetPixelKernelLevel(level);
      const ZGLLineFunction convert = zglSelectColorConverter(c.dst, c.src);
      ASSERT_NE(convert, nullptr);
      convert(reinterpret_cast<uint8_t*>(output.data()), reinterpret_cast<const uint8_t*>(input.data()), kMillion);
      for (size_t i = 0; i < kMillion; ++i) {
        ASSERT_EQ(output[i], expected[i]) << "pixel " << i << " from " << std::hex << input[i];
      }
      // In place, from an odd address, with a count that leaves a tail.
      std::vector<uint8_t> bytes(4 * 1001 + 1);
      std::memcpy(bytes.data() + 1, input.data(), 4 * 1001);
      // Source and destination are the same line here: the buffer test also runs converters in
      // place on its working pixel. 1001 is odd, so groups of 2, 4, 8 or 16 pixels leave a
      // remainder.
      convert(bytes.data() + 1, bytes.data() + 1, 1001);
      EXPECT_EQ(std::memcmp(bytes.data() + 1, expected.data(), 4 * 1001), 0);
    }
  }
}

TEST_F(PixelFormatTest, PairsWithoutConverter) {
  // A null result covers two situations: no colour step is needed, as with ARGB to ARGB, or there
  // is no direct step, as with BGR to grey, which has to pass through RGB. A caller must be able
  // to tell them apart.
  const std::pair<uint32_t, uint32_t> none[] = {
      {formatARGB, formatARGB}, {formatRGB, formatARGB},   {formatGray, formatBGR}, {formatGray, formatGray},
      {formatYUV, formatGray},  {formatBGR, formatBGR},    {formatHSB, formatYUV},  {formatZ, formatRGB},
      {formatRGB, formatZ},     {formatARGB | formatFlagNoProductOfAlpha, formatARGB | formatFlagNoProductOfAlpha},
  };
  for (const auto& [dst, src] : none) {
    EXPECT_EQ(zglSelectColorConverter(dst, src), nullptr) << std::hex << dst << " from " << src;
  }
}

// Alpha products on every (colour, alpha) pair.
TEST_F(PixelFormatTest, AlphaProductsOnAllPairs) {
  std::vector<uint32_t> pairs(65536), out(65536);
  for (uint32_t i = 0; i < 65536; ++i) {
    const uint32_t colour = i & 0xFF, alpha = i >> 8;
    // For a fixed alpha each of the three colour bytes runs through all 256 values, so each byte
    // position sees the full set of pairs while the channels stay different. Colour 0x40 with
    // alpha 0x80 gives 0x801ABF40.
    pairs[i] = colour | (255 - colour) << 8 | (colour ^ 0x5A) << 16 | alpha << 24;
  }
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    const auto bytes = [](std::vector<uint32_t>& v) { return reinterpret_cast<uint8_t*>(v.data()); };
    zglSelectColorConverter(formatARGB, formatARGB | formatFlagNoProductOfAlpha)(bytes(out), bytes(pairs), 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(out[i], RefPremultiply(pairs[i])) << LevelName(level) << " " << std::hex << pairs[i];
    }
    // These pairs include colours larger than their alpha, which premultiplying cannot produce, so
    // the cap at 255 is tested as well.
    zglSelectColorConverter(formatARGB | formatFlagNoProductOfAlpha, formatARGB)(bytes(out), bytes(pairs), 65536);
    for (uint32_t i = 0; i < 65536; ++i) {
      ASSERT_EQ(out[i], RefUnpremultiply(pairs[i])) << LevelName(level) << " " << std::hex << pairs[i];
    }
  }
  // These entries fit 16384 / alpha stored at index 255 - alpha: index 0 is alpha 255 (64), 127 is
  // alpha 128 (128) and 254 is alpha 1 (16384). Index 255 stands for alpha 0, which has no
  // quotient, and holds 16384 too.
  EXPECT_EQ(g_reciprocalAlphaTable[0], 64);
  EXPECT_EQ(g_reciprocalAlphaTable[127], 128);
  EXPECT_EQ(g_reciprocalAlphaTable[254], 16384);
  EXPECT_EQ(g_reciprocalAlphaTable[255], 16384);
}

// Unpackers and packers on a million pixels' worth of random bytes.
TEST_F(PixelFormatTest, UnpackersAndPackersMatchTheReference) {
  std::mt19937 rng(9);
  std::vector<uint8_t> source(4 * kMillion + 8);
  for (uint8_t& b : source) {
    b = static_cast<uint8_t>(rng());
  }
  // Sixteen-bit pixels are stored low byte first, and assembling them by bytes keeps the reference
  // independent of alignment.
  const auto load16 = [&](size_t i) { return unsigned(source[2 * i]) | unsigned(source[2 * i + 1]) << 8; };
  struct UnpackCase {
    const char* name;
    uint32_t format, depth;
    std::function<uint32_t(size_t)> reference;
  };
  // Takes the byte offsets of the two lumas and the shared u and v within a four-byte pair. The
  // offsets are captured by value because the returned lambda outlives this call; only source is
  // held by reference. With offsets 0, 1, 2, 3, pixel 5 uses the pair at byte 8 and takes its luma
  // from byte 10.
  const auto yuv = [&](int y0, int u, int y1, int v) {
    return [&, y0, u, y1, v](size_t i) {
      const uint8_t* pair = &source[4 * (i / 2)];
      return Join({{pair[i % 2 == 0 ? y0 : y1], pair[u], pair[v], 255}});
    };
  };
  const UnpackCase unpackers[] = {
      {"grey 8", formatGray, 8, [&](size_t i) { return Join({{source[i], source[i], source[i], 255}}); }},
      {"565", formatRGB, 16,
       [&](size_t i) {
         const unsigned v = load16(i), r = v >> 11, g = (v >> 5) & 63, b = v & 31;
         // The top bits are repeated in the freed low bits so that full scale stays full scale: 31
         // becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A packer that drops those low bits
         // recovers the original value.
         return Join({{int(b << 3 | b >> 2), int(g << 2 | g >> 4), int(r << 3 | r >> 2), 255}});
       }},
      {"4444", formatARGB, 16,
       [&](size_t i) {
         const unsigned v = load16(i);
         // Multiplying by 17 repeats the four bits in both halves of the byte, so 15 becomes 255.
         // Alpha is the lowest nibble and red the highest.
         return Join({{int((v >> 4) & 15) * 17, int((v >> 8) & 15) * 17, int(v >> 12) * 17, int(v & 15) * 17}});
       }},
      // A grey byte then an alpha byte, not 4-4-4-4 colour.
      {"grey+alpha 16", formatGray | formatFlagAlpha, 16,
       [&](size_t i) { return Join({{source[2 * i], source[2 * i], source[2 * i], source[2 * i + 1]}}); }},
      {"24", formatRGB, 24,
       [&](size_t i) { return Join({{source[3 * i], source[3 * i + 1], source[3 * i + 2], 255}}); }},
      {"YUYV 0x104", 0x104, 16, yuv(0, 1, 2, 3)},
      {"YUYV 0x204", 0x204, 16, yuv(0, 1, 2, 3)},
      {"YVYU 0x304", 0x304, 16, yuv(0, 3, 2, 1)},
      {"UYVY 0x404", 0x404, 16, yuv(1, 0, 3, 2)},
  };
  std::vector<uint32_t> out(kMillion);
  for (const UnpackCase& c : unpackers) {
    for (PixelKernelLevel level : KernelLevels()) {
      SCOPED_TRACE(std::string(c.name) + " " + LevelName(level));
      SetPixelKernelLevel(level);
      const ZGLLineFunction unpack = zglSelectLineUnpacker(c.format, c.depth);
      ASSERT_NE(unpack, nullptr);
      unpack(reinterpret_cast<uint8_t*>(out.data()), source.data(), kMillion);
      for (size_t i = 0; i < kMillion; ++i) {
        ASSERT_EQ(out[i], c.reference(i)) << "pixel " << i;
      }
      // Short lines from an odd address, so that the vector loops' tails and
      // their last loads are exercised.
      for (size_t count : {1, 15, 16, 17, 33}) {
        // The extra element is a guard: it must survive, which shows that the last store does not
        // run past the requested count.
        std::vector<uint32_t> line(count + 1, 0xDEADBEEF);
        unpack(reinterpret_cast<uint8_t*>(line.data()), source.data(), count);
        // For the packed YUV types an odd count leaves the last pixel without a full pair, and it
        // does not follow the reference, so it is left out. With 17 pixels, 0..15 are compared;
        // with 1, none.
        for (size_t i = 0; i + ((c.format & formatTypeMask) > 0xFF && count % 2 != 0 ? 1 : 0) < count; ++i) {
          ASSERT_EQ(line[i], c.reference(i)) << count;
        }
        EXPECT_EQ(line[count], 0xDEADBEEF);
      }
    }
  }
  // Null does not by itself mean refusal: 32-bit lines are already working pixels and need no
  // unpacker, while the other depths have none. The caller has to look at the depth.
  for (uint32_t depth : {32u, 4u, 1u, 128u}) {
    EXPECT_EQ(zglSelectLineUnpacker(formatRGB, depth), nullptr) << depth;
  }

  struct PackCase {
    const char* name;
    uint32_t format, depth;
    // Packed bytes per pixel, used to place each reference pixel in the expected line.
    size_t bytes;
    std::function<void(const uint8_t*, uint8_t*)> reference;
  };
  const PackCase packers[] = {
      {"8", formatGray, 8, 1, [](const uint8_t* p, uint8_t* o) { o[0] = p[0]; }},
      {"565", formatRGB, 16, 2,
       [](const uint8_t* p, uint8_t* o) {
         // The low bits are cut off without rounding. That is what makes unpacking and packing
         // again exact, since 132 >> 3 is 16 once more.
         const unsigned v = (p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3;
         o[0] = uint8_t(v), o[1] = uint8_t(v >> 8);
       }},
      {"4444", formatARGB, 16, 2,
       [](const uint8_t* p, uint8_t* o) {
         const unsigned v = (p[2] >> 4) << 12 | (p[1] >> 4) << 8 | (p[0] >> 4) << 4 | p[3] >> 4;
         o[0] = uint8_t(v), o[1] = uint8_t(v >> 8);
       }},
      {"grey+alpha 16", formatGray | formatFlagAlpha, 16, 2,
       [](const uint8_t* p, uint8_t* o) { o[0] = p[0], o[1] = p[3]; }},
      {"24", formatRGB, 24, 3, [](const uint8_t* p, uint8_t* o) { std::memcpy(o, p, 3); }},
  };
  std::vector<uint8_t> packed(4 * kMillion + 8), expected(4 * kMillion + 8);
  for (const PackCase& c : packers) {
    for (PixelKernelLevel level : KernelLevels()) {
      SCOPED_TRACE(std::string(c.name) + " " + LevelName(level));
      SetPixelKernelLevel(level);
      const ZGLLineFunction pack = zglSelectLinePacker(c.format, c.depth);
      ASSERT_NE(pack, nullptr);
      for (size_t count : {kMillion, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{35}}) {
        // Both buffers are refilled for each count and compared in full, so a byte written before
        // the line's start at offset 1 or after its end shows up as a difference.
        std::fill(packed.begin(), packed.end(), 0xCD);
        std::fill(expected.begin(), expected.end(), 0xCD);
        pack(packed.data() + 1, source.data(), count);
        for (size_t i = 0; i < count; ++i) {
          c.reference(&source[4 * i], &expected[1 + c.bytes * i]);
        }
        ASSERT_TRUE(packed == expected) << count;
      }
    }
  }
  EXPECT_EQ(zglSelectLinePacker(formatRGB, 32), nullptr);
  EXPECT_EQ(zglSelectLinePacker(formatRGB, 4), nullptr);
}

// ---- Buffer conversion ---------------------------------------------------

constexpr auto Pixel32 = image_test::ReadPixel32;
constexpr auto SetPixel32 = image_test::WritePixel32;

// Fills the pixel bytes and leaves line padding alone. The offset is computed in 64 bits so that a
// large image cannot overflow int.
void FillRandom(ZGLImageBuffer* b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b->height; ++y) {
    for (int x = 0; x < b->width * b->pitchPixel; ++x) {
      b->pPixels[int64_t{y} * b->pitchLine + x] = static_cast<uint8_t>(rng());
    }
  }
}

// Compares pixel bytes and ignores padding. Size and pixel pitch come from a, so b must be at
// least as large and have the same pixel size; formats are not compared.
bool SamePixels(const ZGLImageBuffer* a, const ZGLImageBuffer* b) {
  for (int y = 0; y < a->height; ++y) {
    if (std::memcmp(a->pPixels + int64_t{y} * a->pitchLine, b->pPixels + int64_t{y} * b->pitchLine,
                    static_cast<size_t>(a->width * a->pitchPixel)) != 0) {
      return false;
    }
  }
  return true;
}

TEST_F(PixelFormatTest, ListedConversionCases) {
  ZGLImageBuffer* rgb32 = image_test::NewImage(formatRGB, 32, 7, 3);
  ZGLImageBuffer* argb = image_test::NewImage(formatARGB, 32, 7, 3);
  FillRandom(rgb32, 1);
  EXPECT_EQ(zglConvertImageBuffer(argb, rgb32, 0, 0, nullptr), 0);
  EXPECT_EQ(Pixel32(argb, 6, 2), Pixel32(rgb32, 6, 2) | 0xFF000000u);

  ZGLImageBuffer* straight = image_test::NewImage(formatARGB | formatFlagNoProductOfAlpha, 32, 4, 1);
  // With alpha 0x80 the factor is 128: 0x40 doubles to 0x80, and 0xC8 would reach 400 and is
  // capped at 0xFF. The pixels with alpha 0 and 255 keep their colours.
  const uint32_t premultiplied[4] = {0x80404040, 0x800000C8, 0x00102030, 0xFF102030};
  const uint32_t unmultiplied[4] = {0x80808080, 0x800000FF, 0x00102030, 0xFF102030};
  for (int i = 0; i < 4; ++i) {
    SetPixel32(argb, i, 0, premultiplied[i]);
  }
  const ZGLImageRect firstFour = {0, 0, 4, 1};
  EXPECT_EQ(zglConvertImageBuffer(straight, argb, 0, 0, &firstFour), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixel32(straight, i, 0), unmultiplied[i]) << i;
  }

  // 24 to 24 and YUV to grey of equal pixel size: bytes copied as they are.
  ZGLImageBuffer* rgb24 = image_test::NewImage(formatRGB, 24, 5, 5);
  ZGLImageBuffer* rgb24b = image_test::NewImage(formatRGB, 24, 5, 5);
  FillRandom(rgb24, 2);
  EXPECT_EQ(zglConvertImageBuffer(rgb24b, rgb24, 0, 0, nullptr), 0);
  EXPECT_TRUE(SamePixels(rgb24, rgb24b));
  ZGLImageBuffer* yuv = image_test::NewImage(formatYUV, 32, 5, 5);
  ZGLImageBuffer* grey32 = image_test::NewImage(formatGray, 32, 5, 5);
  FillRandom(yuv, 3);
  EXPECT_EQ(zglConvertImageBuffer(grey32, yuv, 0, 0, nullptr), 0);
  EXPECT_TRUE(SamePixels(yuv, grey32));

  // BGR to grey goes through RGB: swap, then grey.
  ZGLImageBuffer* bgr = image_test::NewImage(formatBGR, 32, 5, 5);
  FillRandom(bgr, 4);
  EXPECT_EQ(zglConvertImageBuffer(grey32, bgr, 0, 0, nullptr), 0);
  EXPECT_EQ(Pixel32(grey32, 3, 4), RefGrey(RefSwap(Pixel32(bgr, 3, 4))));

  // A paletted 8-bit source yields its palette's colours.
  ZGLImageBuffer* indexed = image_test::NewImage(formatRGB | formatFlagPalette, 8, 6, 2);
  for (int i = 0; i < 256; ++i) {
    // The multiplier gives the three colour bytes different steps, so swapped channels would show,
    // and the 0x80 on top shows that the palette's fourth byte is carried over even into an RGB
    // image.
    indexed->pPalette[i] = 0x80000000u | static_cast<uint32_t>(i * 0x10307);
  }
  for (int i = 0; i < 6; ++i) {
    // The indices 0, 40, ... 200 go into the second row, so the check below also depends on
    // stepping by pitchLine.
    indexed->pPixels[indexed->pitchLine + i] = static_cast<uint8_t>(40 * i);
  }
  ZGLImageBuffer* colours = image_test::NewImage(formatRGB, 32, 6, 2);
  EXPECT_EQ(zglConvertImageBuffer(colours, indexed, 0, 0, nullptr), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Pixel32(colours, i, 1), indexed->pPalette[40 * i]) << i;
  }

  for (ZGLImageBuffer* b : {rgb32, argb, straight, rgb24, rgb24b, yuv, grey32, bgr, indexed, colours}) {
    zglReleaseImageBuffer(b);
  }
}

// A grey+alpha image (a grey byte, then an alpha byte) converts as grey
// with its alpha into every wider format, and back.
TEST_F(PixelFormatTest, GreyAlphaImagesKeepTheirGreyAndAlpha) {
  const uint8_t pixels[4][2] = {{0x00, 0x00}, {0x40, 0x80}, {0xC8, 0xFF}, {0x12, 0x34}};
  ZGLImageBuffer* greyAlpha = image_test::NewImage(formatGray | formatFlagAlpha, 16, 4, 1);
  std::memcpy(greyAlpha->pPixels, pixels, sizeof pixels);
  const struct {
    const char* name;
    uint32_t format;
  } wide[] = {{"ARGB", formatARGB}, {"ABGR", formatABGR}, {"RGB", formatRGB}};
  for (const auto& w : wide) {
    SCOPED_TRACE(w.name);
    ZGLImageBuffer* colour = image_test::NewImage(w.format, 32, 4, 1);
    ASSERT_EQ(zglConvertImageBuffer(colour, greyAlpha, 0, 0, nullptr), 0);
    for (int i = 0; i < 4; ++i) {
      // The grey is copied, not multiplied by alpha: {0x40, 0x80} gives 0x80404040. The RGB image
      // holds the alpha in its fourth byte too, which is why the way back can restore it.
      EXPECT_EQ(Pixel32(colour, i, 0), pixels[i][0] * 0x010101u | uint32_t(pixels[i][1]) << 24) << i;
    }
    ZGLImageBuffer* back = image_test::NewImage(formatGray | formatFlagAlpha, 16, 4, 1);
    ASSERT_EQ(zglConvertImageBuffer(back, colour, 0, 0, nullptr), 0);
    EXPECT_TRUE(SamePixels(greyAlpha, back));
    zglReleaseImageBuffer(back);
    zglReleaseImageBuffer(colour);
  }
  ZGLImageBuffer* grey = image_test::NewImage(formatGray, 8, 4, 1);
  ASSERT_EQ(zglConvertImageBuffer(grey, greyAlpha, 0, 0, nullptr), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(grey->pPixels[i], pixels[i][0]) << i;
  }
  zglReleaseImageBuffer(grey);
  zglReleaseImageBuffer(greyAlpha);
}

TEST_F(PixelFormatTest, HueOfThePrimaries) {
  // In the results the low byte is lightness, then saturation, then hue. Red has l = 128 = 0x80, s
  // = 127 and so S = 254 = 0xFE; the three hues are 0, 85 and 171.
  const struct {
    uint32_t rgb, hsb;
  } cases[] = {{0x00FF0000, 0x0000FE80}, {0x0000FF00, 0x0055FE80}, {0x000000FF, 0x00ABFE80}};
  for (const auto& c : cases) {
    uint32_t out;
    zglSelectColorConverter(formatHSB, formatRGB)(reinterpret_cast<uint8_t*>(&out),
                                                  reinterpret_cast<const uint8_t*>(&c.rgb), 1);
    EXPECT_EQ(out, c.hsb) << std::hex << c.rgb;
  }
}

TEST_F(PixelFormatTest, RoundTripsAreExact) {
  for (PixelKernelLevel level : KernelLevels()) {
    SCOPED_TRACE(LevelName(level));
    SetPixelKernelLevel(level);
    const struct {
      uint32_t format;
      uint32_t depth;
    } narrow[] = {{formatRGB, 24}, {formatRGB, 16}, {formatARGB, 16}, {formatGray, 8}, {formatGray | formatFlagAlpha, 16}};
    // Widening repeats bits or copies bytes, and narrowing drops just what was added, so the
    // second narrow image must equal the first byte for byte. The reverse order, wide to narrow to
    // wide, would lose low bits.
    for (const auto& n : narrow) {
      ZGLImageBuffer* a = image_test::NewImage(n.format, n.depth, 67, 9);
      ZGLImageBuffer* wide = image_test::NewImage(formatARGB, 32, 67, 9);
      ZGLImageBuffer* b = image_test::NewImage(n.format, n.depth, 67, 9);
      FillRandom(a, n.depth);
      EXPECT_EQ(zglConvertImageBuffer(wide, a, 0, 0, nullptr), 0);
      EXPECT_EQ(zglConvertImageBuffer(b, wide, 0, 0, nullptr), 0);
      EXPECT_TRUE(SamePixels(a, b)) << std::hex << n.format << " " << n.depth;
      for (ZGLImageBuffer* r : {a, wide, b}) {
        zglReleaseImageBuffer(r);
      }
    }
    for (uint32_t depth : {24u, 32u}) {
      ZGLImageBuffer* a = image_test::NewImage(formatARGB, depth, 33, 5);
      ZGLImageBuffer* original = image_test::NewImage(formatARGB, depth, 33, 5);
      FillRandom(a, 11);
      zglCopyImageBuffer(original, a, 0, 0, nullptr);
      // The swap works in place and updates the format tag with the bytes, so a second call sees
      // ABGR and restores both.
      EXPECT_EQ(zglSwapImageBufferRGB(a), 0);
      EXPECT_EQ(a->format, formatABGR);
      EXPECT_EQ(a->pPixels[0], original->pPixels[2]);
      EXPECT_EQ(zglSwapImageBufferRGB(a), 0);
      EXPECT_EQ(a->format, formatARGB);
      EXPECT_TRUE(SamePixels(a, original));
      zglReleaseImageBuffer(a);
      zglReleaseImageBuffer(original);
    }
  }
  ZGLImageBuffer* grey = image_test::NewImage(formatGray, 32, 2, 2);
  ZGLImageBuffer* rgb16 = image_test::NewImage(formatRGB, 16, 2, 2);
  // Status 3 is the refusal: grey has no red and blue to exchange, 16-bit pixels do not hold them
  // as whole bytes, and a null image is reported the same way.
  EXPECT_EQ(zglSwapImageBufferRGB(grey), 3);
  EXPECT_EQ(zglSwapImageBufferRGB(rgb16), 3);
  EXPECT_EQ(zglSwapImageBufferRGB(nullptr), 3);
  zglReleaseImageBuffer(grey);
  zglReleaseImageBuffer(rgb16);
}

// An odd-width packed YUV line: the last pixel repeats the one before it, so
// no scratch memory reaches the image.
TEST_F(PixelFormatTest, OddWidthPackedYUVRepeatsTheLastPixel) {
  ZGLImageBuffer* packed = image_test::NewImage(0x404, 16, 5, 2);
  FillRandom(packed, 5);
  ZGLImageBuffer* rgb = image_test::NewImage(formatRGB, 24, 5, 2);
  EXPECT_EQ(zglConvertImageBuffer(rgb, packed, 0, 0, nullptr), 0);
  for (int y = 0; y < 2; ++y) {
    const uint8_t* line = rgb->pPixels + y * rgb->pitchLine;
    // In 24-bit output pixel 3 starts at byte 9 and pixel 4 at byte 12. Five pixels make two pairs
    // and one single, and that single must equal pixel 3.
    EXPECT_EQ(std::memcmp(line + 12, line + 9, 3), 0) << y;
  }
  ZGLImageBuffer* one = image_test::NewImage(0x104, 16, 1, 1);
  ZGLImageBuffer* oneOut = image_test::NewImage(formatYUV, 32, 1, 1);
  // A width of 1 has no earlier pixel to repeat, and the result must be 0. The old value is
  // written first so that an untouched destination would be noticed.
  SetPixel32(oneOut, 0, 0, 0x12345678);
  EXPECT_EQ(zglConvertImageBuffer(oneOut, one, 0, 0, nullptr), 0);
  EXPECT_EQ(Pixel32(oneOut, 0, 0), 0u);
  for (ZGLImageBuffer* b : {packed, rgb, one, oneOut}) {
    zglReleaseImageBuffer(b);
  }
}

// Pixels below 8 bits, blocks and pitches too small for the depth are not
// walked as 32-bit lines.
TEST_F(PixelFormatTest, ConversionRefusesLayoutsItCannotWalk) {
  ZGLImageBuffer* argb = image_test::NewImage(formatARGB, 32, 16, 16);
  ZGLImageBuffer* bits = image_test::NewImage(formatRGB, 1, 16, 16);
  ZGLImageBuffer* nibbles = image_test::NewImage(formatRGB | formatFlagPalette, 4, 16, 16);
  ZGLImageBuffer* blocks = image_test::NewImage(formatFlagBlock4x4 | formatRGB, 4, 16, 16);
  ZGLImageBuffer* blocks2 = image_test::NewImage(formatFlagBlock4x4 | formatRGB, 4, 16, 16);
  EXPECT_EQ(zglConvertImageBuffer(argb, bits, 0, 0, nullptr), 3);
  EXPECT_EQ(zglConvertImageBuffer(argb, nibbles, 0, 0, nullptr), 3);
  EXPECT_EQ(zglConvertImageBuffer(argb, blocks, 0, 0, nullptr), 3);
  EXPECT_EQ(zglConvertImageBuffer(blocks, argb, 0, 0, nullptr), 3);
  // Same layout: a plain copy of whole blocks.
  FillRandom(blocks, 3);
  EXPECT_EQ(zglConvertImageBuffer(blocks2, blocks, 0, 0, nullptr), 0);
  EXPECT_EQ(std::memcmp(blocks->pPixels, blocks2->pPixels, static_cast<size_t>(blocks->pitchLine) * 16), 0);
  // This record is on the stack and points at local memory, so it is not in the release list at
  // the end.
  ZGLImageBuffer narrow;
  narrow.InitFromInfo({formatRGB, 32, 4, 1, {0, 0}, 0, 1, 4, 0});
  uint8_t memory[16] = {};
  narrow.pPixels = memory;
  EXPECT_EQ(zglConvertImageBuffer(&narrow, argb, 0, 0, nullptr), 3);
  ZGLImageInfo info{formatRGB, 24, 4, 4, {0, 0}, 0, 0, 0, 0};
  ZGLImageBuffer* device = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  EXPECT_EQ(zglConvertImageBuffer(device, argb, 0, 0, nullptr), 3);
  // Placed at x = 100, nothing falls inside the 16-pixel-wide destination, and the expected status
  // is 1 instead of the 3 used for refusals.
  EXPECT_EQ(zglConvertImageBuffer(argb, device, 100, 0, nullptr), 1);
  // Packed 4:2:2 pixels are two bytes each: a record that claims another
  // depth is neither read nor written as such.
  ZGLImageBuffer* yuv8 = image_test::NewImage(0x104, 8, 16, 16);
  ZGLImageBuffer* yuv32 = image_test::NewImage(0x304, 32, 16, 16);
  EXPECT_EQ(zglConvertImageBuffer(argb, yuv8, 0, 0, nullptr), 3);
  EXPECT_EQ(zglConvertImageBuffer(yuv8, argb, 0, 0, nullptr), 3);
  EXPECT_EQ(zglConvertImageBuffer(argb, yuv32, 0, 0, nullptr), 3);
  for (ZGLImageBuffer* b : {argb, bits, nibbles, blocks, blocks2, device, yuv8, yuv32}) {
    zglReleaseImageBuffer(b);
  }
}

// Conversions at every level against per-pixel composition of the
// references, with clipping, padded lines and the 24-bit fast paths.
TEST_F(PixelFormatTest, BufferConversionComposesTheLineSteps) {
  const struct {
    uint32_t dstFormat, dstDepth, srcFormat, srcDepth;
  } cases[] = {
      {formatARGB, 32, formatRGB, 24},  {formatRGB, 24, formatARGB, 32},   {formatABGR, 32, formatRGB, 24},
      {formatBGR, 24, formatARGB, 32},  {formatGray, 8, formatBGR, 24},    {formatYUV, 32, formatRGB, 16},
      {formatRGB, 24, formatYUV, 32},   {formatARGB, 16, formatHSB, 32},   {formatRGB, 16, formatGray, 8},
      {formatBGR, 32, formatYUV, 32},   {formatARGB, 32, 0x204, 16},
  };
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(LevelName(level)) + " " + std::to_string(c.dstDepth) + " from " +
                   std::to_string(c.srcDepth));
      ZGLImageBuffer* src = image_test::NewImage(c.srcFormat, c.srcDepth, 37, 6);
      ZGLImageBuffer* dst = image_test::NewImage(c.dstFormat, c.dstDepth, 30, 7);
      FillRandom(src, c.dstFormat ^ c.srcDepth);
      // The rectangle is x, y, width, height. The width of 40 is clipped: the source has 34
      // columns from x = 3 and the destination 28 from x = 2, so 28 columns by 4 rows remain.
      const ZGLImageRect rect = {3, 1, 40, 4};
      ASSERT_EQ(zglConvertImageBuffer(dst, src, 2, 2, &rect), 0);
      // Expected: the plain-level line steps pixel by pixel.
      SetPixelKernelLevel(PixelKernelLevel::Plain);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 28; ++x) {
          uint8_t working[4] = {0, 0, 0, 0}, packed[4] = {0, 0, 0, 0};
          const uint8_t* from = src->pPixels + (1 + y) * src->pitchLine + (3 + x) * src->pitchPixel;
          if ((c.srcFormat & formatTypeMask) > 0xFF) {
            // Packed pairs: unpack the pair and pick the pixel.
            uint8_t pair[8];
            // The rectangle starts at an odd column, which is the second half of a pair. For x = 0
            // the column is 3: step back two bytes to column 2, unpack both pixels and take the
            // one at byte 4.
            zglSelectLineUnpacker(c.srcFormat, c.srcDepth)(pair, from - ((3 + x) % 2) * 2, 2);
            std::memcpy(working, pair + ((3 + x) % 2) * 4, 4);
          } else if (ZGLLineFunction unpack = zglSelectLineUnpacker(c.srcFormat, c.srcDepth)) {
            unpack(working, from, 1);
          } else {
            std::memcpy(working, from, 4);
          }
          ZGLLineFunction conv = zglSelectColorConverter(c.dstFormat, c.srcFormat);
          ZGLLineFunction conv2 = nullptr;
          if (conv == nullptr) {
            // Keeps the destination's flags and replaces its type with RGB. Grey from BGR thus
            // becomes BGR to RGB and then RGB to grey. Either step may still be null, and the
            // working pixel then passes on unchanged.
            const uint32_t middle = (c.dstFormat & ~formatTypeMask) | formatRGB;
            conv = zglSelectColorConverter(middle, c.srcFormat);
            conv2 = zglSelectColorConverter(c.dstFormat, middle);
          }
          if (conv != nullptr) {
            conv(working, working, 1);
          }
          if (conv2 != nullptr) {
            conv2(working, working, 1);
          }
          const uint8_t* to = dst->pPixels + (2 + y) * dst->pitchLine + (2 + x) * dst->pitchPixel;
          if (ZGLLineFunction pack = zglSelectLinePacker(c.dstFormat, c.dstDepth)) {
            pack(packed, working, 1);
          } else {
            std::memcpy(packed, working, 4);
          }
          ASSERT_EQ(std::memcmp(to, packed, static_cast<size_t>(dst->pitchPixel)), 0) << x << "," << y;
        }
      }
      EXPECT_EQ(Pixel32(dst, 0, 0) & 0xFF, 0u);  // outside the placed rectangle
      SetPixelKernelLevel(level);
      zglReleaseImageBuffer(src);
      zglReleaseImageBuffer(dst);
    }
  }
}

}  // namespace
