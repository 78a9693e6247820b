// Icons and bitmaps of the engine's own into image records: the AND and XOR
// mask cases, monochrome icons, hot spots, masks and colours of other sizes,
// and the native records themselves.
#include "common/zorvikgl/zgl_icon_import.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/system/s_limits.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::ImageMemoryFixture;
using image_test::ReadPixel32;

// Builds small bitmaps and icons in memory, turns them into image records and compares the pixels
// read back with the source arrays or with values worked out by hand. MaskRows packs the 1-bit
// input from a predicate on x and y, true meaning white. A case makes its bitmaps, joins them into
// an icon where it needs one, imports it, checks size, hot spot or pixels, and then gives records,
// icons and bitmaps back, each through its own call. The closing case applies a mask to records
// directly, with no icon.
class IconImportTest : public ImageMemoryFixture {};

// 1-bit rows, most significant bit first, each padded to 4 bytes.
std::vector<uint8_t> MaskRows(int width, int height, bool (*white)(int x, int y)) {
  // Whole 32-bit words: a width of 33 gives (33 + 31) / 32 = 2 words, so 8 bytes a row, where 32
  // still takes 4.
  const int stride = (width + 31) / 32 * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (white(x, y)) {
        // Pixel x = 10 lands in byte 1 of its row under 0x80 >> 2 = 0x20. The rows start as zeros,
        // so black pixels need no write.
        rows[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return rows;
}

TEST_F(IconImportTest, BitmapsBecome32BitRecords) {
  std::vector<uint32_t> colours(5 * 3);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The product passes 32 bits at the fifteenth value and wraps, which unsigned arithmetic
    // allows; the values still differ, so a pixel taken from the wrong place shows.
    colours[i] = 0x11223344u * static_cast<uint32_t>(i + 1);
  }
  HBITMAP colour = zglCreateNativeBitmap(5, 3, 32, colours.data());
  ZGLImageBuffer* record = zglCreateImageBufferFromBitmap(colour);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->format, formatRGB);
  EXPECT_EQ(record->depth, 32u);
  EXPECT_EQ(record->width, 5);
  // The last pixel, 2 * 5 + 4 = 14. The whole word is compared, so the top byte has to survive
  // although the record's format is formatRGB.
  EXPECT_EQ(ReadPixel32(record, 4, 2), colours[14]);
  zglReleaseImageBuffer(record);
  zglDeleteNativeBitmap(colour);

  // 1 bit: 0 black, 1 white, as a 32-bit read of a monochrome bitmap gives.
  const std::vector<uint8_t> rows = MaskRows(33, 2, [](int x, int y) { return (x + y) % 3 == 0; });
  // With 33 columns the last one sits in the second word of its row, so a reader that stops at 32
  // bits or assumes 4-byte rows fails.
  HBITMAP mask = zglCreateNativeBitmap(33, 2, 1, rows.data());
  record = zglCreateImageBufferFromBitmap(mask);
  ASSERT_NE(record, nullptr);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 33; ++x) {
      EXPECT_EQ(ReadPixel32(record, x, y), (x + y) % 3 == 0 ? 0x00FFFFFFu : 0u) << x << "," << y;
    }
  }
  zglReleaseImageBuffer(record);
  zglDeleteNativeBitmap(mask);
  EXPECT_EQ(zglCreateImageBufferFromBitmap(nullptr), nullptr);
}

TEST_F(IconImportTest, NativeBitmapsRefuseOddShapes) {
  EXPECT_EQ(zglCreateNativeBitmap(0, 4, 32, nullptr), nullptr);
  EXPECT_EQ(zglCreateNativeBitmap(4, -1, 32, nullptr), nullptr);
  EXPECT_EQ(zglCreateNativeBitmap(4, 4, 24, nullptr), nullptr);
  // Refused even at one line of one bit, where hardly any memory is needed: the limit holds for
  // the side itself.
  EXPECT_EQ(zglCreateNativeBitmap(SSystem::kMaxImageSide + 1, 1, 1, nullptr), nullptr);
  HBITMAP cleared = zglCreateNativeBitmap(3, 2, 1, nullptr);
  ASSERT_NE(cleared, nullptr);
  // Three 1-bit pixels still take a 4-byte row, so two rows make 8 bytes and bits[7] is the last
  // of them.
  EXPECT_EQ(cleared->stride, 4);
  EXPECT_EQ(cleared->bits[7], 0);
  EXPECT_EQ(zglCreateNativeIcon(nullptr, nullptr, 0, 0), nullptr);
  HICON a = zglCreateNativeIcon(nullptr, cleared, 1, 1);
  HICON b = zglCreateNativeIcon(nullptr, cleared, 1, 1);
  zglDeleteNativeBitmap(cleared);  // the icons keep copies
  EXPECT_NE(a->mask, nullptr);
  // Both icons come from the same bitmap and hot spot, so the serial tells icons apart and not
  // their contents; 0 is the answer for no icon.
  EXPECT_NE(zglGetNativeIconSerial(a), zglGetNativeIconSerial(b));
  EXPECT_EQ(zglGetNativeIconSerial(nullptr), 0u);
  zglDestroyNativeIcon(a);
  zglDestroyNativeIcon(b);
  zglDestroyNativeIcon(nullptr);
  EXPECT_EQ(zglCreateImageBufferFromIcon(nullptr), nullptr);
}

// A colour cursor with an AND mask: black mask bits keep the colour and make
// it opaque, white ones make the pixel transparent black.
TEST_F(IconImportTest, ColourIconWithAndMask) {
  std::vector<uint32_t> colours(32 * 32);
  for (size_t i = 0; i < colours.size(); ++i) {
    // The largest value is 0x00102030 + 1023 = 0x0010242F, so the top byte stays 0 and an opaque
    // alpha read back later can only come from the mask.
    colours[i] = 0x00102030u + static_cast<uint32_t>(i);  // no alpha of its own
  }
  const std::vector<uint8_t> rows = MaskRows(32, 32, [](int x, int y) { return x < 8 || y >= 30; });
  HBITMAP colour = zglCreateNativeBitmap(32, 32, 32, colours.data());
  HBITMAP mask = zglCreateNativeBitmap(32, 32, 1, rows.data());
  HICON icon = zglCreateNativeIcon(colour, mask, 5, 7);
  ZGLImageBuffer* record = zglCreateImageBufferFromIcon(icon);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->width, 32);
  EXPECT_EQ(record->height, 32);
  EXPECT_EQ(record->ptOrigin.x, 5);
  EXPECT_EQ(record->ptOrigin.y, 7);
  // (3, 3) is masked by its column and (20, 31) by its line, while (20, 3) lies in the black part.
  // A mask read upside down or with its axes swapped fails at least one of the three.
  EXPECT_EQ(ReadPixel32(record, 3, 3), 0u);
  EXPECT_EQ(ReadPixel32(record, 20, 31), 0u);
  EXPECT_EQ(ReadPixel32(record, 20, 3), colours[3 * 32 + 20] | 0xFF000000u);
  zglReleaseImageBuffer(record);
  // Without a mask the colour comes as it is, with the hot spot.
  HICON bare = zglCreateNativeIcon(colour, nullptr, 2, 3);
  record = zglCreateImageBufferFromIcon(bare);
  EXPECT_EQ(ReadPixel32(record, 3, 3), colours[3 * 32 + 3]);
  EXPECT_EQ(record->ptOrigin.y, 3);
  zglReleaseImageBuffer(record);
  for (HICON i : {icon, bare}) {
    zglDestroyNativeIcon(i);
  }
  zglDeleteNativeBitmap(colour);
  zglDeleteNativeBitmap(mask);
}

// Monochrome 32 x 32: the AND mask above the XOR mask in one 32 x 64 bitmap.
TEST_F(IconImportTest, MonochromeIconCases) {
  // Columns 0-7: AND 0 / XOR 0; 8-15: AND 0 / XOR 1; 16-23: AND 1 / XOR 0;
  // 24-31: AND 1 / XOR 1.
  const std::vector<uint8_t> rows = MaskRows(32, 64, [](int x, int y) {
    // kind numbers the four 8-pixel columns. The upper half is white for kinds 2 and 3, the lower
    // for 1 and 3, which gives all four AND/XOR pairs.
    const int kind = x / 8;
    return y < 32 ? kind >= 2 : kind % 2 == 1;
  });
  HBITMAP mask = zglCreateNativeBitmap(32, 64, 1, rows.data());
  HICON icon = zglCreateNativeIcon(nullptr, mask, 0, 31);
  ZGLImageBuffer* record = zglCreateImageBufferFromIcon(icon);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->width, 32);
  EXPECT_EQ(record->height, 32);
  EXPECT_EQ(record->ptOrigin.y, 31);
  // AND 0 gives the XOR colour, opaque: black, then white. AND 1 with XOR 0 is transparent. AND 1
  // with XOR 1 would invert the screen, which a pixel with alpha cannot express; it becomes opaque
  // black.
  const uint32_t expected[4] = {0xFF000000u, 0xFFFFFFFFu, 0u, 0xFF000000u};
  for (int kind = 0; kind < 4; ++kind) {
    for (int y : {0, 17, 31}) {
      EXPECT_EQ(ReadPixel32(record, kind * 8 + 3, y), expected[kind]) << "kind " << kind << " line " << y;
    }
  }
  zglReleaseImageBuffer(record);
  zglDestroyNativeIcon(icon);
  zglDeleteNativeBitmap(mask);
}

// Masks and colours of other sizes: every access stays inside both.
TEST_F(IconImportTest, MasksOfOtherSizes) {
  const struct {
    const char* name;
    int colourWidth, colourHeight, maskWidth, maskHeight;
    bool colour;
  } cases[] = {
      {"one-line mask, no colour", 0, 0, 16, 1, false},
      {"three-line mask, no colour", 0, 0, 16, 3, false},
      {"wider mask", 8, 8, 40, 8, true},
      {"narrower mask", 40, 8, 8, 8, true},
      {"taller mask", 8, 8, 8, 40, true},
      {"shorter mask", 8, 40, 8, 3, true},
      {"mask twice as tall and wider", 5, 5, 64, 10, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP colour = c.colour ? zglCreateNativeBitmap(c.colourWidth, c.colourHeight, 32, nullptr) : nullptr;
    const std::vector<uint8_t> rows = MaskRows(c.maskWidth, c.maskHeight, [](int x, int y) { return ((x ^ y) & 1) != 0; });
    HBITMAP mask = zglCreateNativeBitmap(c.maskWidth, c.maskHeight, 1, rows.data());
    HICON icon = zglCreateNativeIcon(colour, mask, 0, 0);
    ZGLImageBuffer* record = zglCreateImageBufferFromIcon(icon);
    ASSERT_NE(record, nullptr);
    // Without a colour the mask's height is halved: 16 x 1 gives no lines, and the width drops to
    // 0 with it, while 16 x 3 gives 16 x 1 and leaves the third line over. With a colour the
    // record takes the colour's size, whatever the mask's.
    EXPECT_EQ(record->width, c.colour ? c.colourWidth : (c.maskHeight / 2 == 0 ? 0 : c.maskWidth));
    EXPECT_EQ(record->height, c.colour ? c.colourHeight : c.maskHeight / 2);
    zglReleaseImageBuffer(record);
    zglDestroyNativeIcon(icon);
    zglDeleteNativeBitmap(colour);
    zglDeleteNativeBitmap(mask);
  }
}

TEST_F(IconImportTest, MaskAppliesOnlyToThirtyTwoBitRecords) {
  ZGLImageBuffer* colour = image_test::NewImage(formatRGB, 24, 4, 4);
  ZGLImageBuffer* mask = image_test::NewImage(formatRGB, 32, 4, 4);
  // Marks the first pixel, so a mask pass that cleared it in the 24-bit record would show.
  colour->pPixels[0] = 0x77;
  zglApplyIconMask(colour, mask);
  EXPECT_EQ(colour->pPixels[0], 0x77);
  // The roles are reversed here, and the next call has no colour at all; both have only to return,
  // as no pixel is checked after them.
  zglApplyIconMask(mask, colour);
  zglApplyIconMask(nullptr, mask);
  zglReleaseImageBuffer(colour);
  zglReleaseImageBuffer(mask);
}

}  // namespace
