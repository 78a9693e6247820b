// The paint pipeline pixel by pixel: every function, transparency, source
// format and colour-apply mode drawn from a one-pixel image onto one pixel,
// against the per-byte rules written out here; bilinear sampling at
// fractional positions; BC1 sources against their decoded blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_pipeline.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "image_test_support.h"
#include "paint_test_support.h"

namespace paint_pipeline_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixel;
using paint_test::ReadPaintPixels;
using paint_test::WritePaintPixels;

// Writes the blending arithmetic out as plain scalar code on packed 32-bit pixels and holds the
// real paint pipeline to it, pixel for pixel. Expected chains the rules in drawing order:
// premultiply, colour apply, then either the ordinary write or a paint function, with the
// transparency worked in at that last stage. Most tests build small images, attach a target to a
// painter, draw, read the target back and compare exactly, so every truncation in the rules
// counts. One test calls the bilinear sampler directly with a hand-filled pipeline instead. The
// random inputs come from fixed seeds, so a failure repeats.
uint32_t B(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
// A value over 255 is cut to its low eight bits here, not saturated, so rules whose sums can
// overflow must pass them through Min255 first.
uint32_t Pack(const uint32_t (&b)[4]) {
  return (b[0] & 0xFF) | (b[1] & 0xFF) << 8 | (b[2] & 0xFF) << 16 | (b[3] & 0xFF) << 24;
}
uint32_t Min255(uint32_t v) { return v < 255 ? v : 255; }

// ---- The rules, byte by byte ----

uint32_t RuleOver(uint32_t d, uint32_t s) {
  uint32_t out[4];
  for (int i = 0; i < 3; ++i) {
    out[i] = Min255(B(s, i) + ((B(d, i) * (256 - B(s, 3))) >> 8));
  }
  out[3] = 255 - (((255 - B(d, 3)) * (256 - B(s, 3))) >> 8);
  return Pack(out);
}

// Scales all four bytes, alpha included, so a premultiplied pixel stays premultiplied. k runs from
// 0 to 256: 256 returns the pixel unchanged and 0 clears it.
uint32_t RuleScale(uint32_t s, uint32_t k) {
  uint32_t out[4];
  for (int i = 0; i < 4; ++i) {
    out[i] = (B(s, i) * k) >> 8;
  }
  return Pack(out);
}

// Starts from the destination, so whatever a case leaves unwritten keeps the destination's byte;
// the cases that loop to 3 rely on this to preserve its alpha. c is used by case 8 alone, because
// Expected has already scaled the source by the transparency for the others.
uint32_t RuleFunction(int index, uint32_t d, uint32_t s, uint32_t c) {
  uint32_t out[4] = {B(d, 0), B(d, 1), B(d, 2), B(d, 3)};
  const uint32_t sa = B(s, 3);
  switch (index) {
    case 0:
      for (int i = 0; i < 4; ++i) out[i] = Min255(B(d, i) + B(s, i));
      break;
    case 1:
      for (int i = 0; i < 3; ++i) out[i] = B(d, i) > B(s, i) ? B(d, i) - B(s, i) : 0;
      break;
    case 2:
      // The + 1 makes a source byte of 255 multiply by exactly 256 / 256, so white leaves the
      // destination unchanged.
      for (int i = 0; i < 3; ++i) out[i] = (B(d, i) * (B(s, i) + 1)) >> 8;
      break;
    case 3:
      for (int i = 0; i < 3; ++i) out[i] = Min255((B(d, i) * g_reciprocalAlphaTable[B(s, i)]) >> 6);
      break;
    case 4:
      for (int i = 0; i < 4; ++i) out[i] = std::max(B(d, i), B(s, i));
      break;
    case 5:
      for (int i = 0; i < 4; ++i) out[i] = std::min(B(d, i), B(s, i));
      break;
    case 6:
      for (int i = 0; i < 3; ++i) out[i] = 255 - (((256 - B(s, i)) * (255 - B(d, i))) >> 8);
      break;
    case 8:
      // Each product is truncated before the sum, so the result can be one lower than a single
      // shift over both would give. A c of 256 yields the destination exactly.
      for (int i = 0; i < 4; ++i) out[i] = c == 0 ? B(s, i) : ((B(s, i) * (256 - c)) >> 8) + ((B(d, i) * c) >> 8);
      break;
    case 9:
      // Here the source alpha says how much destination is kept, the reverse of RuleOver: 255
      // keeps all of it and adds the source colour, while 0 keeps 1/256, which truncates to
      // nothing.
      for (int i = 0; i < 3; ++i) out[i] = Min255(B(s, i) + ((B(d, i) * (sa + 1)) >> 8));
      out[3] = (B(d, 3) * (sa + 1)) >> 8;
      break;
    case 10: {
      // The destination's alpha limits the source: where it is 0 nothing is painted, elsewhere the
      // source is scaled by it before going over. The destination alpha itself stays as it was.
      if (B(d, 3) == 0) break;
      const uint32_t s2 = RuleScale(s, B(d, 3) + 1);
      if (s2 == 0) break;
      for (int i = 0; i < 3; ++i) out[i] = Min255(B(s2, i) + ((B(d, i) * (256 - B(s2, 3))) >> 8));
      break;
    }
  }
  return Pack(out);
}

// Indices 7 and 11 to 15 name no function. Expected sends them to the ordinary write, not to a
// no-op.
bool HasFunction(int index) { return index != 7 && index <= 10; }

// The write used when no paint function applies. Without source alpha, the transparency is a plain
// mix of colours, and the alpha moves from 255 at c = 0 to the destination's own at c = 256. With
// source alpha, the transparency scales the source before it goes over.
uint32_t RuleWriteTable(uint32_t d, uint32_t s, bool alpha, uint32_t c) {
  if (!alpha) {
    if (c == 0) return s | 0xFF000000;
    uint32_t out[4];
    for (int i = 0; i < 3; ++i) out[i] = ((B(s, i) * (256 - c)) >> 8) + ((B(d, i) * c) >> 8);
    out[3] = 255 - (((255 - B(d, 3)) * c) >> 8);
    return Pack(out);
  }
  if (s == 0) return d;
  // An alpha of 254 already counts as opaque and the source is stored outright. RuleOver would
  // differ there: over white it adds (255 * 2) >> 8 = 1 to each colour byte.
  if (c == 0) return B(s, 3) >= 254 ? s | 0xFF000000 : RuleOver(d, s);
  return RuleOver(d, RuleScale(s, 256 - c));
}

// Works on the source pixel s with the colour parameter p, before any blending. Only the low four
// bits choose the mode, so byte 0x80 means colour add; a byte of 0 means no apply at all and
// Expected filters it out before calling. Modes without a case, such as 0x8C, return the pixel as
// it came.
uint32_t RuleApply(uint32_t byte, uint32_t s, uint32_t p) {
  uint32_t out[4] = {B(s, 0), B(s, 1), B(s, 2), B(s, 3)};
  switch (byte & 15) {
    case 0:
      // The added colour is weighted by the source alpha so that the sum stays in premultiplied
      // terms: adding 0x20 at alpha 0x80 contributes (32 * 129) >> 8 = 16.
      for (int i = 0; i < 3; ++i) out[i] = Min255(B(s, i) + ((B(p, i) * (B(s, 3) + 1)) >> 8));
      break;
    case 2:
      for (int i = 0; i < 4; ++i) out[i] = (B(s, i) * (B(p, i) + 1)) >> 8;
      break;
    case 8:
      for (int i = 0; i < 3; ++i) out[i] = (B(s, i) * (B(s, 3) + 1)) >> 8;
      break;
    case 9:
      // The mask compares the colour bytes only, ignoring both alphas. A match becomes 0, which
      // the ordinary write for a source with alpha treats as nothing to paint.
      if ((s & 0xFFFFFF) == (p & 0xFFFFFF)) return 0;
      break;
  }
  return Pack(out);
}

// ---- The cases ----

struct SourceKind {
  const char* name;
  uint32_t format;
  uint32_t depth;
  uint32_t raw;      // the stored pixel (low depth / 8 bytes)
  // For the paletted source this holds the expanded grey index; Expected replaces it with the
  // palette entry.
  uint32_t working;  // what unpacking and converting make of it for an ARGB target
  bool alpha;        // the write table's source alpha
  // Colours not yet multiplied by alpha. Expected premultiplies them before anything else touches
  // the pixel.
  bool straight;
  bool palette;
};

constexpr uint32_t kPaletteEntry = 0x80402010;
constexpr uint32_t kPaletteIndex = 3;

// In the rows without alpha, the stored top byte is ignored and the working pixel has 0xFF there,
// as 0x12A0B0C0 becomes 0xFFA0B0C0. The ABGR row exchanges its first and third bytes and so
// arrives at the same working pixel as the premultiplied row.
const SourceKind kSources[] = {
    {"premultiplied ARGB", formatARGB, 32, 0xC0603010, 0xC0603010, true, false, false},
    {"opaque RGB", formatRGB, 32, 0x12A0B0C0, 0xFFA0B0C0, false, false, false},
    {"straight ARGB", formatARGB | formatFlagNoProductOfAlpha, 32, 0x80FF8040, 0x80FF8040, true, true, false},
    {"24-bit RGB", formatRGB, 24, 0x00F08010, 0xFFF08010, false, false, false},
    {"ABGR", formatABGR, 32, 0xC0103060, 0xC0603010, true, false, false},
    {"magenta", formatARGB, 32, 0x40FF00FF, 0x40FF00FF, true, false, false},
    {"paletted grey", formatGray | formatFlagPalette, 8, kPaletteIndex, kPaletteIndex * 0x010101u | 0xFF000000, false,
     false, true},
};

// Predicts one drawn pixel. c must already be capped at 256, since 256 - c is unsigned and would
// wrap for anything larger.
uint32_t Expected(const SourceKind& source, uint32_t d, uint32_t flags, uint32_t c, uint32_t p) {
  uint32_t s = source.working;
  if (source.palette) {
    s = kPaletteEntry;
  }
  const uint32_t apply = (flags >> 16) & 0xFF;
  // Apply mode 0x88 multiplies by alpha itself, so premultiplying here as well would do it twice.
  // In the other modes 0x80FF8040 first becomes 0x80804020.
  if (source.straight && apply != 0x88) {
    s = RuleApply(0x88, s, p);  // premultiplied first
  }
  if (apply != 0) {
    s = RuleApply(apply, s, p);
  }
  const uint32_t function = flags >> 24;
  const int index = static_cast<int>(function & 15);
  // The whole byte is tested against 0, not the index, because byte 0x80 has index 0 too and means
  // the saturating add.
  if (function == 0 || !HasFunction(index)) {
    return RuleWriteTable(d, s, source.alpha, c);
  }
  // Function 8 takes the transparency as its mixing weight, so scaling the source here would count
  // it twice.
  if (c != 0 && index != 8) {
    s = RuleScale(s, 256 - c);  // the transparency scales the source
  }
  return RuleFunction(index, d, s, c);
}

std::string Describe(const SourceKind& source, uint32_t d, uint32_t flags, uint32_t c, uint32_t p) {
  std::ostringstream out;
  out << source.name << ", flags 0x" << std::hex << flags << ", transparency " << std::dec << c << ", destination 0x"
      << std::hex << d << ", P 0x" << p;
  return out.str();
}

class PaintPipelineTest : public image_test::ImageMemoryFixture {};

TEST_F(PaintPipelineTest, SinglePixelTable) {
  // 0 asks for no function; 0x87 and 0x8F carry an index without one and must fall back to the
  // same ordinary write.
  const uint32_t functions[] = {0, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8F};
  const uint32_t applies[] = {0, 0x80, 0x82, 0x88, 0x89, 0x8C};
  // 300 lies beyond full transparency and must act like 256. The cap is applied where the expected
  // value is computed, while the draw gets the raw number.
  const uint32_t transparencies[] = {0, 64, 128, 255, 300};
  const uint32_t destinations[] = {0xFF102030, 0x80402010, 0x00000000, 0xFFFFFFFF};
  // The first colour equals the magenta source apart from alpha, so apply mode 0x89 removes that
  // source; the second matches none of the sources, so the mask must also let pixels through.
  const uint32_t colourParams[] = {0x00FF00FF, 0x60C08040};
  int cases = 0;
  for (const SourceKind& source : kSources) {
    auto image = MakePaintImage(1, 1, source.raw, source.format, source.depth);
    if (source.palette) {
      // All the other entries are white, so looking up a wrong index shows in the result.
      std::vector<uint32_t> palette(256, 0xFFFFFFFF);
      palette[kPaletteIndex] = kPaletteEntry;
      image->SetPaletteTable(palette.data(), 256);
    }
    auto target = MakePaintImage(1, 1);
    ZGLPaintBuffer painter;
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    for (const uint32_t function : functions) {
      for (const uint32_t apply : applies) {
        for (const uint32_t c : transparencies) {
          for (const uint32_t d : destinations) {
            for (const uint32_t p : colourParams) {
              const uint32_t flags = function << 24 | apply << 16;
              // Each draw overwrites the single target pixel, so the destination is put back
              // before every case.
              WritePaintPixels(*target, {d});
              ZGLPaintParam param = {flags, {0, 0}, c, 0.0f, p, nullptr, nullptr, 0};
              ASSERT_EQ(painter.DrawImage(&param, image.get(), nullptr), 0);
              const uint32_t expected = Expected(source, d, flags, c > 256 ? 256 : c, p);
              ASSERT_EQ(ReadPaintPixel(*target, 0, 0), expected) << Describe(source, d, flags, c, p);
              ++cases;
            }
          }
        }
      }
    }
  }
  // Fails when one of the lists changes length without this product being updated, so cases cannot
  // drop out unnoticed.
  EXPECT_EQ(cases, 7 * 13 * 6 * 5 * 4 * 2);
}

// Whole lines through the write table at every kernel level: premultiplied
// sources with every kind of alpha (0, 254 and 255 among them) over any
// destination, opaque and translucent draws, against the rules.
TEST_F(PaintPipelineTest, WholeLinesMatchTheRules) {
  std::mt19937 rng(11);
  // 67 is 64 + 3, so a kernel that works in groups of 2, 4, 8 or more pixels also has leftover
  // pixels to handle at the end of each line.
  constexpr int kWidth = 67, kHeight = 5;
  std::vector<uint32_t> source(kWidth * kHeight), destination(kWidth * kHeight);
  for (size_t i = 0; i < source.size(); ++i) {
    const uint32_t alphas[] = {0, 1, 128, 253, 254, 255, static_cast<uint32_t>(rng() & 0xFF)};
    const uint32_t a = alphas[rng() % 7];
    // Keeps each colour byte at or below the alpha, which is what makes the pixel a valid
    // premultiplied one.
    auto upToAlpha = [&rng, a] { return static_cast<uint32_t>(rng() % (a + 1)); };
    const uint32_t colours[4] = {upToAlpha(), upToAlpha(), upToAlpha(), a};
    // Roughly one pixel in nine is forced to zero, to mix untouched pixels into the runs.
    source[i] = rng() % 9 == 0 ? 0 : Pack(colours);
    destination[i] = rng();
  }
  for (const PixelKernelLevel level : image_test::KernelLevels()) {
    SetPixelKernelLevel(level);
    for (const uint32_t format : {formatARGB, formatRGB}) {
      for (const uint32_t c : {0u, 77u}) {
        SCOPED_TRACE(std::string(image_test::LevelName(level)) + (format == formatARGB ? " alpha" : " opaque") +
                     " transparency " + std::to_string(c));
        auto image = MakePaintImage(kWidth, kHeight, 0, format, 32);
        WritePaintPixels(*image, source);
        auto target = MakePaintImage(kWidth, kHeight);
        WritePaintPixels(*target, destination);
        ZGLPaintBuffer painter;
        ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
        ZGLPaintParam param = {0, {0, 0}, c, 0.0f, 0, nullptr, nullptr, 0};
        ASSERT_EQ(painter.DrawImage(&param, image.get(), nullptr), 0);
        painter.DetachTargetImage();
        const std::vector<uint32_t> painted = ReadPaintPixels(*target);
        for (size_t i = 0; i < painted.size(); ++i) {
          const uint32_t s = format == formatARGB ? source[i] : source[i] | 0xFF000000;
          ASSERT_EQ(painted[i], RuleWriteTable(destination[i], s, format == formatARGB, c)) << i;
        }
      }
    }
  }
}

// The rows most easily got wrong, each spelled out once more.
TEST_F(PaintPipelineTest, NamedCases) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t source;
    uint32_t destination;
    uint32_t flags;
    uint32_t transparency;
    uint32_t colour;
    uint32_t expected;
  };
  // In the add row, 128 halves the source to 0x60301808 before 0x10 is added to each byte. In the
  // move row, the alpha byte is ((0xC0 * 192) >> 8) + ((0x40 * 64) >> 8) = 0x90 + 0x10 = 0xA0. In
  // the straight row, the source becomes 0x80804020, then 0x80905030 after the weighted add, and
  // lands on opaque black.
  const Case cases[] = {
      {"add at 128: d + ((s * 128) >> 8)", formatARGB, 0xC0603010, 0x10101010, paintFunctionAdd, 128, 0, 0x70402818},
      {"move at 64: Ta[s] + Tb[d] on all four bytes", formatARGB, 0xC0603010, 0x40404040, paintFunctionMove, 64, 0,
       0xA058341C},
      {"straight alpha with colour add: premultiplied, then added", formatARGB | formatFlagNoProductOfAlpha,
       0x80FF8040, 0xFF000000, paintApplyColorAdd, 0, 0x00202020, 0xFF905030},
      {"function byte 0x87: the ordinary write", formatARGB, 0xC0603010, 0xFF000000, 0x87000000, 0, 0, 0xFF603010},
      {"colour mask removes magenta whatever its alpha", formatARGB, 0x20FF00FF, 0xFF123456, paintApplyColorMask, 0,
       0x00FF00FF, 0xFF123456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = MakePaintImage(1, 1, c.source, c.format, 32);
    auto target = MakePaintImage(1, 1, c.destination);
    ZGLPaintBuffer painter;
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    ZGLPaintParam param = {c.flags, {0, 0}, c.transparency, 0.0f, c.colour, nullptr, nullptr, 0};
    ASSERT_EQ(painter.DrawImage(&param, image.get(), nullptr), 0);
    EXPECT_EQ(ReadPaintPixel(*target, 0, 0), c.expected);
  }
}

// Bilinear sampling between the four pixels around a position, at
// quarters: the horizontal fraction weighs each row first, then the
// vertical one the rows, each weighted sum truncated once per byte (so the
// opaque image stays opaque); the right and lower neighbours stop at the
// edge.
TEST_F(PaintPipelineTest, BilinearAtFractionalPositions) {
  const uint32_t a = 0xFF0000FF, b = 0xFF00FF00, c = 0xFFFF0000, d = 0xFFFFFFFF;
  auto source = MakePaintImage(2, 2);
  WritePaintPixels(*source, {a, b, c, d});
  auto mix = [](uint32_t p, uint32_t q, uint32_t f) {
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
      // One shift over the whole sum: the weights add up to 256, so two bytes of 255 give 255.
      // Shifting each product alone would lose one, as 191 + 63 = 254 at f = 64.
      out[i] = (B(p, i) * (256 - f) + B(q, i) * f) >> 8;
    }
    return Pack(out);
  };
  for (const auto& [fx, fy] : {std::pair{0.25, 0.75}, {0.5, 0.5}, {0.75, 0.125}}) {
    SCOPED_TRACE(std::to_string(fx) + ", " + std::to_string(fy));
    auto target = MakePaintImage(4, 4, 0);
    ZGLPaintBuffer painter;
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    // Positions are 16.16 fixed point, so 0.25 is passed as 16384. The chosen fractions are exact
    // in binary and nothing is rounded on the way.
    ZGLPaintParam param = {paintFixedPosition, {static_cast<int>(fx * 65536), static_cast<int>(fy * 65536)}, 0,
                           0.0f, 0, nullptr, nullptr, 0};
    ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
    // Target pixel (1, 1) samples at (1 - fx, 1 - fy): column 0, row 0.
    const uint32_t fu = static_cast<uint32_t>((1 - fx) * 256) & 255;
    const uint32_t fv = static_cast<uint32_t>((1 - fy) * 256) & 255;
    // For the position (0.25, 0.75), fu is 192 and fv is 64. The upper row mixes to 0xFF00BF3F,
    // the lower one to 0xFFFFBFBF, and the two together to 0xFF3FBF5F.
    const uint32_t expected = mix(mix(a, b, fu), mix(c, d, fu), fv);
    EXPECT_EQ(B(expected, 3), 255u);
    EXPECT_EQ(ReadPaintPixel(*target, 1, 1), expected);
    // Pixel (2, 2) samples at column 1, row 1: its neighbours are itself.
    EXPECT_EQ(ReadPaintPixel(*target, 2, 2), d);
    EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0u) << "outside the placed image";
  }
}

// The bilinear sampler's runs against the per-byte rule of the test above,
// over whole lines of a region inside a larger image: scaled up and down,
// mirrored, turned and sheared, positions before, on and past the edges,
// runs of odd and even lengths, a region one pixel wide. Within one draw
// (a serial), lines stretched taller than the source reuse the source
// lines they mixed across: lines are asked for in steps, one after
// another down and up again, and from two columns in turn.
TEST_F(PaintPipelineTest, BilinearRunsMatchThePerByteRule) {
  std::mt19937 rng(17);
  constexpr int kImage = 40;
  std::vector<uint32_t> image(kImage * kImage);
  for (uint32_t& p : image) {
    p = rng();
  }
  const ZGLPaintSourceFunction sampler = SelectPaintImageSampler(false, 4, true, true);
  auto mix = [](uint32_t p, uint32_t q, uint32_t f) {
    uint32_t out[4];
    for (int i = 0; i < 4; ++i) {
      out[i] = (B(p, i) * (256 - f) + B(q, i) * f) >> 8;
    }
    return Pack(out);
  };
  struct Case {
    const char* name;
    int32_t width, height;
    // The map from target to source in 16.16: i11 and i21 are the steps for each pixel along a
    // line, i12 and i22 for each line, i13 and i23 the offset. A step of 131072 skips two source
    // pixels at a time, which halves the image.
    int32_t i11, i21, i12, i22, i13, i23;
  };
  const Case cases[] = {
      {"stretched four times", 9, 7, 16320, 0, 0, 16320, -70000, 3000},
      {"stretched taller only", 12, 9, 90000, 0, 0, 30000, -20000, -50000},
      {"mirrored and stretched", 14, 10, -40000, 0, 0, -20000, 12 << 16, 9 << 16},
      {"halved", 33, 29, 131072, 0, 0, 131072, 1234, -40000},
      {"mirrored", 17, 13, -70001, 0, 0, 65536, 17 << 16, 5000},
      {"turned", 21, 19, 56756, 32768, -32768, 56756, -300000, 200000},
      {"sheared along the line", 15, 15, 65536, 9000, 0, 65536, 0, -65536},
      {"sheared across the lines", 15, 15, 65536, 0, 7000, 20000, 0, -65536},
      {"one pixel wide", 1, 11, 20000, 0, 0, 20000, -9000, 0},
  };
  std::vector<std::pair<int32_t, int32_t>> lines;
  for (int32_t y = -3; y < 40; y += 5) {
    lines.emplace_back(-5, y);
  }
  for (int32_t y = -3; y < 40; ++y) {
    lines.emplace_back(-5, y);
  }
  for (int32_t y = 40; y >= -3; --y) {
    lines.emplace_back(-5, y);
  }
  // Alternating between two start columns means that consecutive calls for a line differ in x, so
  // a source line mixed for one column must not be handed to the other.
  for (int32_t y = 0; y < 20; ++y) {
    lines.emplace_back(-5, y);
    lines.emplace_back(2, y);
  }
  for (const bool oneDraw : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (oneDraw ? " in one draw" : ""));
      ZGLPaintPipeline p;
      ZGLPaintSampler& s = p.sampler;
      s.pixels = reinterpret_cast<const uint8_t*>(image.data());
      s.info.pitchLine = kImage * 4;
      s.info.pitchPixel = 4;
      // The region starts at (3, 2) inside the 40 by 40 image. Even the largest, 33 by 29, ends
      // before the image does, so random pixels surround it and a read past the region's edge
      // gives a wrong colour.
      s.x0 = 3;
      s.y0 = 2;
      s.width = c.width;
      s.height = c.height;
      s.i11 = c.i11, s.i21 = c.i21, s.i12 = c.i12, s.i22 = c.i22, s.i13 = c.i13, s.i23 = c.i23;
      // Each case draws a serial of its own, since source lines mixed under one transform do not
      // fit another. All run lengths and lines of the case then share it.
      s.drawSerial = oneDraw ? NextPaintDrawSerial() : 0;
      auto at = [&](int64_t column, int64_t row) { return image[(s.y0 + row) * kImage + s.x0 + column]; };
      // The shift rounds down, also for negative values, and the clamp then brings positions
      // outside the region to its nearest column or row.
      auto limit = [](int64_t value, int32_t size) { return std::clamp<int64_t>(value >> 16, 0, size - 1); };
      for (int32_t count : {1, 2, 7, 64}) {
        for (const auto& [x, y] : lines) {
          std::vector<uint32_t> out(count), scratch(count);
          sampler(p, out.data(), x, y, count, scratch.data());
          for (int32_t i = 0; i < count; ++i) {
            const int64_t u = int64_t{s.i11} * (x + i) + int64_t{s.i12} * y + s.i13;
            const int64_t v = int64_t{s.i21} * (x + i) + int64_t{s.i22} * y + s.i23;
            const int64_t col = limit(u, s.width), row = limit(v, s.height);
            const int64_t right = std::min<int64_t>(col + 1, s.width - 1);
            const int64_t down = std::min<int64_t>(row + 1, s.height - 1);
            // The fractions come from the unclamped position. At u = -70000 the column is clamped
            // to 0, yet fu is 238, so the result still leans towards column 1. Past the far edge
            // the fraction has no effect, because both neighbours are the same pixel.
            const uint32_t fu = (u >> 8) & 255, fv = (v >> 8) & 255;
            const uint32_t expected =
                mix(mix(at(col, row), at(right, row), fu), mix(at(col, down), at(right, down), fu), fv);
            ASSERT_EQ(out[i], expected) << "run of " << count << " from " << x << " at line " << y << ", pixel " << i;
          }
        }
      }
    }
  }
}

// Smoothing an opaque image under a rotation keeps every pixel opaque, so
// a z-ordered draw stores its depth wherever it lands.
TEST_F(PaintPipelineTest, SmoothedOpaqueImagesStayOpaque) {
  std::mt19937 rng(3);
  auto source = MakePaintImage(16, 16);
  std::vector<uint32_t> pixels(256);
  for (uint32_t& p : pixels) {
    p = rng() | 0xFF000000;
  }
  WritePaintPixels(*source, pixels);
  auto target = MakePaintImage(32, 32, 0);
  auto zBuffer = MakePaintImage(32, 32);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), zBuffer.get(), nullptr), 0);
  // The depths are reset before the draw, because the draw is depth-ordered and the test reads
  // back what it stored.
  ASSERT_EQ(painter.FillClearTarget(0, clearTargetZBuffer), 0);
  const ZGLAffine rotation = {0.956f, 0.292f, -0.292f, 0.956f, 10.3f, 4.6f};
  ZGLPaintParam param = {paintWithZOrder, {0, 0}, 0, 1.0f, 0, &rotation, nullptr, 0};
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  painter.DetachTargetImage();
  const std::vector<uint32_t> painted = ReadPaintPixels(*target);
  const std::vector<uint32_t> depths = ReadPaintPixels(*zBuffer);
  int count = 0;
  for (size_t i = 0; i < painted.size(); ++i) {
    // The target began as 0 and the source is opaque, so a nonzero pixel is one that the draw
    // reached.
    if (painted[i] != 0) {
      ++count;
      ASSERT_EQ(B(painted[i], 3), 255u) << i;
      ASSERT_EQ(depths[i], 0x3F800000u) << "depth 1.0 stored at " << i;
    }
  }
  // The matrix is close to a pure rotation, so the image still covers about 16 * 16 = 256 pixels;
  // 200 leaves room for the edges and rules out a nearly empty draw.
  EXPECT_GT(count, 200);
}

// A BC1 source samples exactly what its blocks decode to, under any
// placement that keeps whole pixels, and from any source rectangle. With
// alpha, transparent black leaves the target; without, it lands opaque.
class PaintBlockSourceTest : public PaintPipelineTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(PaintBlockSourceTest, SamplesItsDecodedBlocks) {
  const bool alpha = (GetParam() & formatFlagAlpha) != 0;
  std::mt19937 rng(1);
  auto source = MakePaintImage(16, 8, 0, GetParam() | formatFlagBlock4x4, 4);
  ZGLImageInfo info{};
  uint8_t* blocks = source->LockBuffer(&info, lockReadWrite, nullptr);
  ASSERT_NE(blocks, nullptr);
  std::vector<uint32_t> decoded(16 * 8);
  for (int by = 0; by < 2; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      // A block is 8 bytes and spans four pixel lines, so one row of blocks lies four line pitches
      // below the previous one.
      uint8_t* block = blocks + by * 4 * info.pitchLine + bx * 8;
      for (int i = 0; i < 8; ++i) {
        block[i] = static_cast<uint8_t>(rng());
      }
      // Bytes 0 and 1 hold the first end colour and bytes 2 and 3 the second, so the two swaps
      // exchange them whole. BC1 picks the palette by their order: a larger first colour gives
      // four colours, otherwise three and transparent black.
      if ((bx + by) % 2 == 0) {
        std::swap(block[0], block[2]);  // some blocks of each palette kind
        std::swap(block[1], block[3]);
      }
      uint32_t pixels[16];
      zglDecodeBC1Block(pixels, block);
      for (int j = 0; j < 16; ++j) {
        // Decoded pixels run row by row within the block. Pixel 6 of block (2, 1) is row 4 + 1 =
        // 5, column 8 + 2 = 10, so it goes to index 90.
        decoded[(by * 4 + j / 4) * 16 + bx * 4 + j % 4] = pixels[j];
      }
    }
  }
  source->UnlockBuffer(lockReadWrite);
  struct Case {
    int x, y;
    std::optional<ZGLImageRect> rect;
    uint64_t painterFlags;
  };
  // The smoothing flag is set in two of the cases: at whole-pixel positions it must not alter a
  // pixel. The last rectangle starts and ends inside blocks, not on their borders.
  for (const Case& c : {Case{0, 0, std::nullopt, paintSmoothStretch}, {3, 5, std::nullopt, 0},
                        {2, 1, ZGLImageRect{1, 2, 10, 5}, paintSmoothStretch}}) {
    auto target = MakePaintImage(24, 16, 0);
    ZGLPaintBuffer painter;
    painter.SetPaintFlags(c.painterFlags);
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    ZGLPaintParam param = {0, {c.x, c.y}, 0, 0.0f, 0, nullptr, nullptr, 0};
    ASSERT_EQ(painter.DrawImage(&param, source.get(), c.rect ? &*c.rect : nullptr), 0);
    const ZGLImageRect r = c.rect ? *c.rect : ZGLImageRect{0, 0, 16, 8};
    const std::vector<uint32_t> painted = ReadPaintPixels(*target);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) {
        const int sx = x - c.x + r.x, sy = y - c.y + r.y;
        const bool inside = x >= c.x && x < c.x + r.w && y >= c.y && y < c.y + r.h;
        // The target starts as 0, so with alpha a transparent black pixel reads back as 0 whether
        // it was skipped or written; without alpha the same pixel must read 0xFF000000.
        const uint32_t expected = inside ? decoded[sy * 16 + sx] | (alpha ? 0 : 0xFF000000) : 0u;
        ASSERT_EQ(painted[y * 24 + x], expected) << x << ", " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PaintBlockSourceTest, ::testing::Values(formatARGB, formatRGB));

}  // namespace paint_pipeline_test
