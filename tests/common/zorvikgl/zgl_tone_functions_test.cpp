// Tone, grey, channel and alpha functions: per-byte results on records of
// any pitch (bottom-up, padded, misaligned), the layouts they refuse, tone
// tables for every kind including values from scripts far out of range.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "common/zorvikgl/zgl_tone_functions.h"
#include "image_test_support.h"

namespace tone_functions_test {

using namespace ZorvikGL;
using image_test::TestImage;

// Byte i counted from the low end: 0 is blue, 1 green, 2 red and 3 alpha, so Byte(0xFF804020, 1)
// is 0x40.
uint32_t Byte(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }

// The bytes outside the pixels (guards and padding) stay as they were.
void ExpectOnlyPixelsChanged(const TestImage& before, const TestImage& after) {
  const int64_t row = int64_t{after.record.width} * after.record.pitchPixel;
  const uint8_t* base = after.memory.data();
  for (size_t i = 0; i < after.memory.size(); ++i) {
    // Offsets are signed and taken from the first pixel, since guard bytes can lie before it, and
    // with a negative pitch line y starts below it.
    const int64_t offset = static_cast<int64_t>(i) - (after.record.pPixels - base);
    const int64_t pitch = after.record.pitchLine;
    bool inside = false;
    for (int y = 0; y < after.record.height && !inside; ++y) {
      // Only the first row bytes of a line count as pixels; the rest of the pitch is padding and
      // gets compared.
      inside = offset >= y * pitch && offset < y * pitch + row;
    }
    if (!inside) {
      // A failed ASSERT leaves this helper but not the test that called it, which goes on with its
      // own checks.
      ASSERT_EQ(after.memory[i], before.memory[i]) << "byte " << i << " outside the pixels";
    }
  }
}

// The parameter picks the memory layout and also seeds the generator, so each layout gets a
// repeatable sequence of random numbers.
class ToneFunctionsTest : public ::testing::TestWithParam<int> {
 protected:
  std::mt19937 rng{static_cast<unsigned>(GetParam())};
  // Layouts: 0 packed, 1 padded, 2 bottom-up and misaligned.
  TestImage Image(int width, int height, int bytes = 4) {
    const int layout = GetParam();
    return TestImage(width, height, bytes, layout == 0 ? 0 : 12, layout == 2, layout == 2 ? 3 : 0, rng);
  }
};

TEST_P(ToneFunctionsTest, MultiplyByAlpha) {
  TestImage image = Image(17, 5);
  image.Set32(0, 0, 0xFF804020);
  image.Set32(1, 0, 0x00FFFFFF);
  // With alpha 0x80 the factor is 129: 0xFF gives 255 * 129 >> 8 = 128, 0x80 gives 64 and 1 gives
  // 0, hence the 0x80804000 expected below.
  image.Set32(2, 0, 0x80FF8001);
  // Copied after the three pixels are set, so that the comparison of the surrounding bytes starts
  // from the state the function receives.
  const TestImage before = image;
  const std::vector<uint32_t> pixels = image.All32();
  ASSERT_EQ(zglMultiplyImageRGBAlpha(&image.record), 0);
  ExpectOnlyPixelsChanged(before, image);
  const std::vector<uint32_t> after = image.All32();
  EXPECT_EQ(after[0], 0xFF804020u) << "alpha 255 keeps the colours";
  EXPECT_EQ(after[1], 0u) << "alpha 0 clears them";
  EXPECT_EQ(after[2], 0x80804000u);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t a = Byte(pixels[i], 3);
    for (int c = 0; c < 3; ++c) {
      // Adding 1 to alpha makes 255 an exact factor of 256 / 256, while alpha 0 still gives 0 for
      // every byte value.
      ASSERT_EQ(Byte(after[i], c), (Byte(pixels[i], c) * (a + 1)) >> 8);
    }
    ASSERT_EQ(Byte(after[i], 3), a);
  }
  TestImage rgb = Image(4, 4, 3);
  // The two refusals have different codes: 1 for pixels without an alpha byte, 3 for a missing
  // record.
  EXPECT_EQ(zglMultiplyImageRGBAlpha(&rgb.record), 1);
  EXPECT_EQ(zglMultiplyImageRGBAlpha(nullptr), 3);
}

TEST_P(ToneFunctionsTest, GreyFromColour) {
  TestImage image = Image(9, 7);
  const std::vector<uint32_t> pixels = image.All32();
  ASSERT_EQ(zglMakeGrayImageFromRGB(&image.record), 0);
  const std::vector<uint32_t> after = image.All32();
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t p = pixels[i];
    // The weights for blue, green and red add up to 256, so white stays 255. Pure red gives 75 *
    // 255 >> 8 = 74.
    const uint32_t grey = (32 * Byte(p, 0) + 149 * Byte(p, 1) + 75 * Byte(p, 2)) >> 8;
    // The multiplication copies grey into the three colour bytes; grey is at most 255, so nothing
    // carries into the next byte. Alpha is kept.
    ASSERT_EQ(after[i], (p & 0xFF000000) | grey * 0x010101u);
  }
  TestImage rgb = Image(4, 4, 3);
  EXPECT_EQ(zglMakeGrayImageFromRGB(&rgb.record), 1);
}

TEST_P(ToneFunctionsTest, ChannelCopy) {
  TestImage dst = Image(10, 8);
  TestImage src = Image(6, 6);
  const std::vector<uint32_t> d0 = dst.All32(), s0 = src.All32();
  const TestImage before = dst;
  // The source's alpha into the destination's red, placed at (7, -2): the
  // overlap is columns 7-9, lines 0-3 of the destination.
  ASSERT_EQ(zglPutImageChannelTo(&dst.record, 2, &src.record, 3, 7, -2, nullptr), 0);
  ExpectOnlyPixelsChanged(before, dst);
  const std::vector<uint32_t> d1 = dst.All32();
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const uint32_t old = d0[y * 10 + x];
      const bool over = x >= 7 && y <= 3;
      // Destination (x, y) takes source (x - 7, y + 2): at (8, 1) that is index 3 * 6 + 1 = 19.
      // The mask empties the red byte before the source's alpha goes in.
      const uint32_t expected = over ? (old & 0xFF00FFFF) | Byte(s0[(y + 2) * 6 + x - 7], 3) << 16 : old;
      ASSERT_EQ(d1[y * 10 + x], expected) << x << ", " << y;
    }
  }
  TestImage grey = Image(4, 4, 1);
  EXPECT_EQ(zglPutImageChannelTo(&dst.record, 0, &grey.record, 0, 0, 0, nullptr), 0) << "8-bit channel 0";
  // A one-byte pixel has channel 0 alone, so channel 1 is refused.
  EXPECT_EQ(zglPutImageChannelTo(&dst.record, 0, &grey.record, 1, 0, 0, nullptr), 3);
  TestImage rgb = Image(4, 4, 3);
  EXPECT_EQ(zglPutImageChannelTo(&rgb.record, 3, &src.record, 0, 0, 0, nullptr), 3) << "channel 3 of 3-byte pixels";
  EXPECT_EQ(zglPutImageChannelTo(&dst.record, -1, &src.record, 0, 0, 0, nullptr), 3);
  // Taken here and not reused from d1, because the accepted 8-bit copy above may have changed the
  // destination since.
  const std::vector<uint32_t> kept = dst.All32();
  EXPECT_NE(zglPutImageChannelTo(&dst.record, 0, &src.record, 0, 100, 0, nullptr), 0) << "wholly outside";
  EXPECT_EQ(dst.All32(), kept);
}

TEST_P(ToneFunctionsTest, ToneTablesByChannel) {
  TestImage image = Image(11, 6);
  const std::vector<uint32_t> pixels = image.All32();
  ASSERT_EQ(zglApplyToneImageFilter(&image.record, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(image.All32(), pixels) << "no tables: unchanged";
  uint8_t red[256], green[256], blue[256], alpha[256];
  // Each channel gets a different curve, so a table applied to the wrong channel shows up in the
  // result.
  for (int i = 0; i < 256; ++i) {
    red[i] = static_cast<uint8_t>(255 - i);
    green[i] = static_cast<uint8_t>(i / 2);
    blue[i] = static_cast<uint8_t>(i ^ 0x55);
    alpha[i] = static_cast<uint8_t>(i | 1);
  }
  const ZGLImageRect rect = {3, 2, 5, 10};  // lines 2-5 only
  ASSERT_EQ(zglApplyToneImageFilter(&image.record, &rect, red, green, blue, alpha), 0);
  const std::vector<uint32_t> after = image.All32();
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 11; ++x) {
      const uint32_t p = pixels[y * 11 + x];
      const bool inside = x >= 3 && x < 8 && y >= 2;
      // A pixel 0x80402010 becomes 0x81BF1045: blue 0x10 ^ 0x55, green 0x20 / 2, red 255 - 0x40,
      // alpha 0x80 | 1. Alpha is widened to unsigned first, because a promoted int shifted by 24
      // would reach the sign bit from 128 on.
      const uint32_t expected =
          inside ? blue[Byte(p, 0)] | green[Byte(p, 1)] << 8 | red[Byte(p, 2)] << 16 | uint32_t{alpha[Byte(p, 3)]} << 24
                 : p;
      ASSERT_EQ(after[y * 11 + x], expected) << x << ", " << y;
    }
  }
  // Column 20 lies beyond the 11 columns, so nothing is left after clipping and the call reports
  // 1.
  const ZGLImageRect outside = {20, 0, 3, 3};
  EXPECT_EQ(zglApplyToneImageFilter(&image.record, &outside, red, red, red, red), 1);
  TestImage rgb = Image(4, 4, 3);
  EXPECT_EQ(zglApplyToneImageFilter(&rgb.record, nullptr, red, red, red, red), 1);
}

TEST_P(ToneFunctionsTest, BlendWithAlphaImage) {
  // Coefficient 1, intercept 0: alpha a scales by (a + 1) / 256 for a in
  // 1 to 254, clears at 0 and keeps at 255.
  TestImage dst = Image(16, 16);
  TestImage alphaImage = Image(16, 16, 1);
  for (int i = 0; i < 256; ++i) {
    // Pixel number i gets alpha i, so the loop below can use one number both as the alpha and as
    // the index of the pixel.
    alphaImage.Pixel(i % 16, i / 16)[0] = static_cast<uint8_t>(i);
  }
  const std::vector<uint32_t> d0 = dst.All32();
  ASSERT_EQ(zglBlendWithAlphaChannel(&dst.record, &alphaImage.record, 1, 0, 0, 0, nullptr), 0);
  const std::vector<uint32_t> d1 = dst.All32();
  for (uint32_t a = 0; a < 256; ++a) {
    uint32_t expected = 0;
    if (a == 255) {
      expected = d0[a];
    } else if (a > 0) {
      // All four bytes are scaled, the destination's alpha too, unlike in the multiply test. With
      // alpha 127, a byte of 200 becomes 200 * 128 >> 8 = 100.
      for (int c = 0; c < 4; ++c) {
        expected |= ((Byte(d0[a], c) * (a + 1)) >> 8) << (8 * c);
      }
    }
    ASSERT_EQ(d1[a], expected) << "alpha " << a;
  }
  // The scene defaults (0x100, 0) are a hard mask; far-out coefficients
  // and intercepts neither overflow nor wrap.
  struct Case {
    int coefficient, intercept;
    uint8_t a;
    bool kept, cleared;
  };
  // The outcomes follow coefficient * a + intercept held to 0 to 255: -5 * 10 + 310 = 260 keeps
  // the pixel, and 0x100 * 1 = 256 does so too. 0xFFFF * 255 + INT_MAX does not fit in 32 bits, so
  // that sum needs a wider type or earlier limits.
  for (const Case& c : {Case{0x100, 0, 0, false, true}, {0x100, 0, 1, true, false}, {INT_MAX, 0, 1, true, false},
                        {INT_MIN, 0, 1, false, true}, {0xFFFF, INT_MAX, 255, true, false},
                        {0xFFFF, INT_MIN, 255, false, true}, {-5, 310, 10, true, false}}) {
    TestImage one = Image(1, 1);
    TestImage mask = Image(1, 1, 1);
    mask.Pixel(0, 0)[0] = c.a;
    const uint32_t before = one.Get32(0, 0);
    ASSERT_EQ(zglBlendWithAlphaChannel(&one.record, &mask.record, c.coefficient, c.intercept, 0, 0, nullptr), 0);
    EXPECT_EQ(one.Get32(0, 0), c.kept ? before : c.cleared ? 0u : one.Get32(0, 0))
        << c.coefficient << " " << c.intercept << " " << int{c.a};
  }
  TestImage rgb = Image(4, 4, 3);
  EXPECT_EQ(zglBlendWithAlphaChannel(&rgb.record, &alphaImage.record, 1, 0, 0, 0, nullptr), 3);
  // A four-byte image is refused as the mask, just as a three-byte one is as the destination.
  EXPECT_EQ(zglBlendWithAlphaChannel(&dst.record, &dst.record, 1, 0, 0, 0, nullptr), 3);
  // At x = -16 the 16 columns of the mask end right before column 0, so there is no overlap.
  EXPECT_NE(zglBlendWithAlphaChannel(&dst.record, &alphaImage.record, 1, 0, -16, 0, nullptr), 0);
}

TEST_P(ToneFunctionsTest, HalfBlend) {
  TestImage dst = Image(13, 9);
  TestImage src = Image(13, 9);
  const std::vector<uint32_t> d0 = dst.All32(), s0 = src.All32();
  // The part starts at source (2, 1) and is larger than the source, so 11 by 8 pixels remain. They
  // land at the destination's origin, which is why the loop reads source (x + 2, y + 1).
  const ZGLImageRect part = {2, 1, 20, 20};
  ASSERT_EQ(zglHalfBlendImageBuffer(&dst.record, &src.record, 0, 0, &part), 0);
  const std::vector<uint32_t> d1 = dst.All32();
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 13; ++x) {
      uint32_t expected = d0[y * 13 + x];
      if (x < 11 && y < 8) {
        const uint32_t s = s0[(y + 1) * 13 + x + 2];
        expected = 0;
        for (int c = 0; c < 4; ++c) {
          // The sum of two bytes can reach 510, so it is halved before it goes back into its
          // place. Halves round down: 255 and 0 give 127. Alpha is averaged like the colours.
          expected |= ((Byte(d0[y * 13 + x], c) + Byte(s, c)) / 2) << (8 * c);
        }
      }
      ASSERT_EQ(d1[y * 13 + x], expected) << x << ", " << y;
    }
  }
  TestImage rgb = Image(4, 4, 3);
  EXPECT_EQ(zglHalfBlendImageBuffer(&rgb.record, &src.record, 0, 0, nullptr), 3);
  EXPECT_NE(zglHalfBlendImageBuffer(&dst.record, &src.record, 0, 9, nullptr), 0) << "wholly below";
  EXPECT_EQ(dst.All32(), d1);
}

// Runs every TEST_P above once for each of the three layouts.
INSTANTIATE_TEST_SUITE_P(Layouts, ToneFunctionsTest, ::testing::Values(0, 1, 2));

// Entries are widened to int so that a failed comparison prints numbers and whole tables can be
// compared with ==.
std::vector<int> Table(int value, int kind) {
  uint8_t table[256];
  zglMakeToneFilter(table, value, kind);
  return std::vector<int>(table, table + 256);
}

std::vector<int> Identity() {
  std::vector<int> table(256);
  for (int i = 0; i < 256; ++i) table[i] = i;
  return table;
}

TEST(ToneTableTest, Kinds) {
  for (const int v : {-300, -256, -100, 0, 1, 100, 255, 256, 1000}) {
    // Kinds outside the known ones fall back to brightness, checked over values on both sides of
    // the +-256 limits.
    EXPECT_EQ(Table(v, 7), Table(v, toneBrightness)) << "kind 7 is brightness, v " << v;
    EXPECT_EQ(Table(v, -1), Table(v, toneBrightness)) << "so is a negative kind";
  }
  EXPECT_EQ(Table(0, toneBrightness), Identity());
  EXPECT_EQ(Table(256, toneBrightness), std::vector<int>(256, 255));
  EXPECT_EQ(Table(-256, toneBrightness), std::vector<int>(256, 0));
  const std::vector<int> lifted = Table(64, toneBrightness);  // m = 192
  EXPECT_EQ(lifted[0], (63 << 8) >> 8);
  // (16128 + 48960) >> 8 is 254, so a lifted table does not quite reach 255 at its upper end.
  EXPECT_EQ(lifted[255], ((63 << 8) + 255 * 192) >> 8);

  const std::vector<int> multiple = Table(1000, toneMultiple);
  EXPECT_EQ(multiple[0], 0);
  // Entries are i * 1000 >> 8: 65 gives 253, while 66 gives 257 and is held at 255.
  EXPECT_EQ(multiple[65], 253);
  for (int i = 66; i < 256; ++i) {
    ASSERT_EQ(multiple[i], 255) << "saturated from 66 on";
  }
  EXPECT_EQ(Table(256, toneMultiple), Identity());
  EXPECT_EQ(Table(-5, toneMultiple), std::vector<int>(256, 0));

  EXPECT_EQ(Table(10, toneAdditional)[250], 255);
  EXPECT_EQ(Table(-10, toneAdditional)[5], 0);
  EXPECT_EQ(Table(-10, toneAdditional)[100], 90);

  EXPECT_EQ(Table(256, toneOffsetMultiple), Identity());
  // The factor 512 / 256 = 2 is applied to the distance from 128: 100 gives -28 * 2 + 128 = 72,
  // and 63 gives -2, which is held at 0.
  const std::vector<int> contrast = Table(512, toneOffsetMultiple);
  EXPECT_EQ(contrast[128], 128);
  EXPECT_EQ(contrast[100], 72);
  EXPECT_EQ(contrast[63], 0);
  EXPECT_EQ(contrast[127], 126);  // (-512 >> 8) + 128: the shift is arithmetic

  const std::vector<int> root = Table(512, toneGamma);
  EXPECT_EQ(root[0], 0);
  EXPECT_EQ(root[255], 255);
  // The exponent is 256 / 512, and 255 * sqrt(128 / 255) is about 180.7, so the entry is rounded
  // to the nearest value and not cut down to 180.
  EXPECT_EQ(root[128], 181) << "square-root curve";
  EXPECT_EQ(Table(256, toneGamma), Identity());
}

// Values from scripts far out of range: taken within +-65536, computed
// without overflow, entries within 0-255; gamma of 0 or less is the
// identity (it divided by zero).
TEST(ToneTableTest, ExtremeValues) {
  EXPECT_EQ(Table(0, toneGamma), Identity());
  EXPECT_EQ(Table(-512, toneGamma), Identity());
  EXPECT_EQ(Table(INT_MIN, toneGamma), Identity());
  const std::vector<int> steep = Table(INT_MAX, toneGamma);  // exponent 256 / 65536
  EXPECT_EQ(steep[0], 0);
  // 255 * (1 / 255)^(1 / 256) is about 249.5 and rounds up to 250, while entry 0 has to stay 0.
  EXPECT_EQ(steep[1], 250);
  EXPECT_EQ(steep[255], 255);
  const std::vector<int> flat = Table(1, toneGamma);  // exponent 256
  EXPECT_EQ(flat[128], 0);
  EXPECT_EQ(flat[254], 93);  // 255 (254 / 255)^256
  EXPECT_EQ(flat[255], 255);

  // Both values must give the same tables, since INT_MAX is taken as 65536. That is a factor of
  // 256, so a distance of 1 from the middle already overshoots: 129 gives 256 + 128 = 384, held at
  // 255, and 127 gives -128, held at 0.
  for (const int v : {INT_MAX, 65536}) {
    const std::vector<int> step = Table(v, toneOffsetMultiple);
    EXPECT_EQ(step[127], 0) << v;
    EXPECT_EQ(step[128], 128) << v;
    EXPECT_EQ(step[129], 255) << v;
    EXPECT_EQ(Table(v, toneMultiple)[1], 255);
    EXPECT_EQ(Table(v, toneMultiple)[0], 0);
    EXPECT_EQ(Table(v, toneAdditional), std::vector<int>(256, 255));
    EXPECT_EQ(Table(v, toneBrightness), std::vector<int>(256, 255));
  }
  // The factor is now -256, which turns the step round: 127 gives 256 + 128 = 384, held at 255,
  // and 129 gives -128, held at 0. The middle entry 128 has distance 0 and does not move.
  for (const int v : {INT_MIN, -65536}) {
    const std::vector<int> inverted = Table(v, toneOffsetMultiple);
    EXPECT_EQ(inverted[127], 255);
    EXPECT_EQ(inverted[128], 128);
    EXPECT_EQ(inverted[129], 0);
    EXPECT_EQ(Table(v, toneMultiple), std::vector<int>(256, 0));
    EXPECT_EQ(Table(v, toneAdditional), std::vector<int>(256, 0));
    EXPECT_EQ(Table(v, toneBrightness), std::vector<int>(256, 0));
  }
  zglMakeToneFilter(nullptr, 5, toneGamma);  // no table: nothing happens
}

}  // namespace tone_functions_test
