// Pixel operations: the listed cases of clipping, copy, fill, blends,
// halving and rotation, and every kernel level against a per-byte reference
// written from the formulas, on random records with padded and negative
// pitches and odd start addresses.
#include "common/zorvikgl/zgl_image_operations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <random>

#include "image_test_support.h"
#include "paint_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::ImageMemoryFixture;
using image_test::KernelLevels;
using image_test::LevelName;
using image_test::TestImage;

class ImageOperationsTest : public ImageMemoryFixture {};

constexpr auto NewBuffer = image_test::NewImage;
constexpr auto Get32 = image_test::ReadPixel32;
constexpr auto Set32 = image_test::WritePixel32;

// Source pixel (x, y) of the copy tests holds x | y << 8 | 0xAB << 24.
ZGLImageBuffer* NumberedBuffer(int width, int height) {
  // Each coordinate has a byte of its own, so sides up to 256 keep all pixels distinct. The
  // constant top byte makes even pixel (0, 0) differ from untouched zero memory.
  ZGLImageBuffer* b = NewBuffer(formatARGB, 32, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Set32(b, x, y, static_cast<uint32_t>(x | y << 8 | 0xAB << 24));
    }
  }
  return b;
}

TEST_F(ImageOperationsTest, CopyClipsAgainstBothRecords) {
  ZGLImageBuffer* src = NumberedBuffer(10, 10);
  ZGLImageBuffer* dst = NewBuffer(formatARGB, 32, 100, 100);
  // An offset of (-3, -4) cuts three columns and four rows off the source: destination (0, 0)
  // receives source (3, 4), and 7 x 6 pixels remain. Column 7 and row 6 are the first that must
  // stay zero.
  EXPECT_EQ(zglCopyImageBuffer(dst, src, -3, -4, nullptr), 0);
  EXPECT_EQ(Get32(dst, 0, 0), 3u | 4u << 8 | 0xABu << 24);
  EXPECT_EQ(Get32(dst, 6, 5), 9u | 9u << 8 | 0xABu << 24);
  EXPECT_EQ(Get32(dst, 7, 0), 0u);
  EXPECT_EQ(Get32(dst, 0, 6), 0u);
  EXPECT_EQ(zglCopyImageBuffer(dst, src, 95, 50, nullptr), 0);
  EXPECT_EQ(Get32(dst, 99, 50), 4u | 0xABu << 24);
  // Taken before the run of calls that must be refused, so that one comparison at the end shows
  // that none of them wrote a byte.
  std::vector<uint8_t> before(dst->pPixels, dst->pPixels + dst->pitchLine * 100);
  EXPECT_EQ(zglCopyImageBuffer(dst, src, 100, 0, nullptr), 1);
  const ZGLImageRect outside = {10, 0, 5, 5};
  EXPECT_EQ(zglCopyImageBuffer(dst, src, 0, 0, &outside), 1);
  // The far edge of this rectangle, x + w, does not fit in an int. Computed in 32 bits it could
  // wrap around and seem to lie inside the source; the same goes for the extreme offsets that
  // follow.
  const ZGLImageRect farAway = {INT_MAX - 1, INT_MAX - 1, INT_MAX, INT_MAX};
  EXPECT_EQ(zglCopyImageBuffer(dst, src, 0, 0, &farAway), 1);
  EXPECT_EQ(zglCopyImageBuffer(dst, src, INT_MAX, INT_MAX, nullptr), 1);
  EXPECT_EQ(zglCopyImageBuffer(dst, src, INT_MIN, 0, nullptr), 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), dst->pPixels));
  // Destination (23, 31) lies 3 right and 1 below the target position, so it must show source (2 +
  // 3, 3 + 1) = (5, 4).
  const ZGLImageRect part = {2, 3, 4, 2};
  EXPECT_EQ(zglCopyImageBuffer(dst, src, 20, 30, &part), 0);
  EXPECT_EQ(Get32(dst, 23, 31), 5u | 4u << 8 | 0xABu << 24);
  ZGLImageBuffer* rgb = NewBuffer(formatRGB, 24, 10, 10);
  // Code 3 answers records that cannot be combined, here different pixel sizes and below a source
  // without pixel memory. Code 1 above means that the records suit each other but no area is left.
  EXPECT_EQ(zglCopyImageBuffer(dst, rgb, 0, 0, nullptr), 3);
  ZGLImageBuffer* device = nullptr;
  ZGLImageInfo info{formatARGB, 32, 10, 10, {0, 0}, 0, 0, 0, 0};
  device = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  EXPECT_EQ(zglCopyImageBuffer(dst, device, 0, 0, nullptr), 3);
  for (ZGLImageBuffer* b : {src, dst, rgb, device}) {
    zglReleaseImageBuffer(b);
  }
}

TEST_F(ImageOperationsTest, ClipGivesBothViews) {
  ZGLImageBuffer* src = NumberedBuffer(10, 10);
  ZGLImageBuffer* dst = NewBuffer(formatARGB, 32, 100, 100);
  // The clip fills these two records with the overlapping areas. They live on the stack and are
  // not handed to the release function, unlike the records made by the factory.
  ZGLImageBuffer dv, sv;
  EXPECT_EQ(zglClipImageBufferRects(&dv, &sv, dst, src, -3, -4, nullptr), 0);
  EXPECT_EQ((std::array<int, 4>{sv.rcView.x, sv.rcView.y, sv.width, sv.height}), (std::array<int, 4>{3, 4, 7, 6}));
  EXPECT_EQ((std::array<int, 4>{dv.rcView.x, dv.rcView.y, dv.width, dv.height}), (std::array<int, 4>{0, 0, 7, 6}));
  // Columns -5 to 2 leave 0 to 2 after clipping, so 3 x 3 pixels remain. The destination stays at
  // 96: cutting the rectangle to the source does not shift the target position by the five columns
  // lost.
  const ZGLImageRect negative = {-5, -5, 8, 8};
  EXPECT_EQ(zglClipImageBufferRects(&dv, &sv, dst, src, 96, 0, &negative), 0);
  EXPECT_EQ((std::array<int, 4>{sv.rcView.x, sv.rcView.y, sv.width, sv.height}), (std::array<int, 4>{0, 0, 3, 3}));
  EXPECT_EQ(dv.rcView.x, 96);
  const ZGLImageRect empty = {3, 3, 0, 5};
  EXPECT_EQ(zglClipImageBufferRects(&dv, &sv, dst, src, 0, 0, &empty), 1);
  zglReleaseImageBuffer(src);
  zglReleaseImageBuffer(dst);
}

TEST_F(ImageOperationsTest, FillWritesThePixelSizeOfTheBuffer) {
  ZGLImageBuffer* rgb = NewBuffer(formatRGB, 24, 5, 3);
  // Stored lowest byte first as 44 33 22 11, and a fill takes as many of these bytes as a pixel
  // has: three for the 24-bit record, two for the 16-bit one.
  const uint32_t value = 0x11223344;
  EXPECT_EQ(zglFillImageBuffer(rgb, &value, nullptr), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rgb->pPixels[rgb->pitchLine * 2 + 3 * i], 0x44);
    EXPECT_EQ(rgb->pPixels[rgb->pitchLine * 2 + 3 * i + 1], 0x33);
    EXPECT_EQ(rgb->pPixels[rgb->pitchLine * 2 + 3 * i + 2], 0x22);
  }
  EXPECT_EQ(rgb->pPixels[15], 0);  // the line's padding
  ZGLImageBuffer* argb = NewBuffer(formatARGB, 32, 8, 8);
  // Reaches past both edges, so only the 2 x 2 corner from (6, 6) to (7, 7) is filled.
  const ZGLImageRect rect = {6, 6, 10, 10};
  EXPECT_EQ(zglFillImageBuffer(argb, &value, &rect), 0);
  EXPECT_EQ(Get32(argb, 7, 7), value);
  EXPECT_EQ(Get32(argb, 5, 7), 0u);
  const ZGLImageRect outside = {8, 0, 2, 2};
  EXPECT_EQ(zglFillImageBuffer(argb, &value, &outside), 1);
  ZGLImageBuffer* gray16 = NewBuffer(formatRGB, 16, 3, 1);
  EXPECT_EQ(zglFillImageBuffer(gray16, &value, nullptr), 0);
  EXPECT_EQ(gray16->pPixels[4], 0x44);
  EXPECT_EQ(gray16->pPixels[5], 0x33);
  EXPECT_EQ(gray16->pPixels[6], 0);
  // 1 bit, 17 pixels: 3 bytes a line, the fourth untouched.
  ZGLImageBuffer* bits = NewBuffer(formatGray, 1, 17, 2);
  // A single byte is all that is passed here, so a fill of 1-bit pixels must read no more than
  // that from the value pointer. The third byte of a line is written whole although only one of
  // its bits belongs to pixel 16.
  const uint8_t pattern = 0xA5;
  EXPECT_EQ(zglFillImageBuffer(bits, &pattern, nullptr), 0);
  EXPECT_EQ(bits->pPixels[bits->pitchLine + 2], 0xA5);
  EXPECT_EQ(bits->pPixels[bits->pitchLine + 3], 0);
  ZGLImageInfo info{formatRGB, 32, 4, 4, {0, 0}, 0, 0, 0, 0};
  ZGLImageBuffer* device = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  EXPECT_EQ(zglFillImageBuffer(device, &value, nullptr), 3);
  for (ZGLImageBuffer* b : {rgb, argb, gray16, bits, device}) {
    zglReleaseImageBuffer(b);
  }
}

// Pixels below 8 bits and BC1 blocks move in whole bytes and whole blocks.
TEST_F(ImageOperationsTest, SubBytePixelsAndBlocksMoveWhole) {
  ZGLImageBuffer* a = NewBuffer(formatGray, 1, 64, 4);
  ZGLImageBuffer* b = NewBuffer(formatGray, 1, 64, 4);
  for (int i = 0; i < a->pitchLine * 4; ++i) {
    a->pPixels[i] = static_cast<uint8_t>(i + 1);
  }
  const ZGLImageRect rect = {8, 1, 16, 2};
  EXPECT_EQ(zglCopyImageBuffer(b, a, 40, 2, &rect), 0);
  EXPECT_EQ(b->pPixels[2 * b->pitchLine + 5], a->pPixels[a->pitchLine + 1]);
  EXPECT_EQ(b->pPixels[3 * b->pitchLine + 6], a->pPixels[2 * a->pitchLine + 2]);
  EXPECT_EQ(b->pPixels[2 * b->pitchLine + 7], 0);
  EXPECT_EQ(zglCopyImageBuffer(b, a, 41, 2, &rect), 3);  // not on a byte
  const ZGLImageRect odd = {3, 0, 8, 1};
  EXPECT_EQ(zglCopyImageBuffer(b, a, 0, 0, &odd), 3);
  ZGLImageBuffer* grey8 = NewBuffer(formatGray, 8, 64, 4);
  // An equal byte step does not make two records compatible; the depth has to agree as well.
  // Halving refuses 1-bit pixels with 3, whereas rotation answers them with 1.
  EXPECT_EQ(zglCopyImageBuffer(grey8, a, 0, 0, nullptr), 3);  // same pitchPixel, other depth
  EXPECT_EQ(zglEnlargeHalfImageBuffer(b, a), 3);
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(b, a, 0), 1);

  ZGLImageBuffer* blocks = NewBuffer(formatFlagBlock4x4 | formatRGB, 4, 16, 8);
  ZGLImageBuffer* blocks2 = NewBuffer(formatFlagBlock4x4 | formatRGB, 4, 16, 8);
  for (int i = 0; i < blocks->pitchLine * 8; ++i) {
    blocks->pPixels[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  const ZGLImageRect block = {4, 4, 4, 4};  // block (1, 1)
  // Block (1, 1) starts four pixel lines and 8 bytes into the source. Pixel column 8 is the third
  // block of the first row in the target, bytes 16 to 23; the bytes at 0 and 24 check blocks on
  // either side.
  EXPECT_EQ(zglCopyImageBuffer(blocks2, blocks, 8, 0, &block), 0);
  EXPECT_TRUE(std::equal(blocks->pPixels + 4 * blocks->pitchLine + 8, blocks->pPixels + 4 * blocks->pitchLine + 16,
                         blocks2->pPixels + 16));
  EXPECT_EQ(blocks2->pPixels[0], 0);
  EXPECT_EQ(blocks2->pPixels[24], 0);
  EXPECT_EQ(zglCopyImageBuffer(blocks2, blocks, 2, 0, &block), 3);
  // Six columns end in the middle of a block, which copy and fill both refuse. A fill of the whole
  // record has no such edge and succeeds.
  const ZGLImageRect ragged = {0, 0, 6, 4};
  EXPECT_EQ(zglCopyImageBuffer(blocks2, blocks, 0, 0, &ragged), 3);
  const uint8_t zero = 0;
  EXPECT_EQ(zglFillImageBuffer(blocks2, &zero, &ragged), 3);
  EXPECT_EQ(zglFillImageBuffer(blocks2, &zero, nullptr), 0);
  EXPECT_EQ(blocks2->pPixels[16], 0);
  EXPECT_EQ(zglBlendImageBuffer(blocks2, blocks, 0, 0, nullptr), 3);
  for (ZGLImageBuffer* r : {a, b, grey8, blocks, blocks2}) {
    zglReleaseImageBuffer(r);
  }
}

// One row per blend, with the function itself as data: all four blends share a signature, so the
// same loop can run them.
struct BlendSpot {
  const char* name;
  int (*blend)(ZGLImageBuffer*, const ZGLImageBuffer*, int, int, const ZGLImageRect*);
  uint32_t dst, src, expected;
};

TEST_F(ImageOperationsTest, BlendSpotValues) {
  // Colours count as already multiplied by alpha. Over zero, source alpha 0x80 gives 255 - ((255 *
  // 128) >> 8) = 255 - 127 = 128, so the source comes out unchanged. For the multiplier, 0x80 by
  // 0xFF gives (129 * 255) >> 8 = 128.
  const BlendSpot cases[] = {
      {"over opaque black", zglBlendImageBuffer, 0xFF000000, 0x80102040, 0xFF102040},
      {"over zero", zglBlendImageBuffer, 0, 0x80102040, 0x80102040},
      {"zero source", zglBlendImageBuffer, 0x12345678, 0, 0x12345678},
      {"opaque source", zglBlendImageBuffer, 0x12345678, 0xFF010203, 0xFF010203},
      {"back over zero", zglBlendBackImageBuffer, 0, 0x80102040, 0x80102040},
      {"back opaque destination", zglBlendBackImageBuffer, 0xFF102030, 0x80808080, 0xFF102030},
      {"back half", zglBlendBackImageBuffer, 0x80404040, 0xFF000000, 0xFF404040},
      {"additional saturates", zglAdditionalBlendImageBuffer, 0xF0F0F0F0, 0x20202020, 0xFFFFFFFF},
      {"additional zero", zglAdditionalBlendImageBuffer, 0x12345678, 0, 0x12345678},
      {"multiplier", zglMultiplierBlendImageBuffer, 0xFF808080, 0x80FFFFFF, 0x80808080},
      {"multiplier white", zglMultiplierBlendImageBuffer, 0x12345678, 0xFFFFFFFF, 0x12345678},
      {"multiplier zero", zglMultiplierBlendImageBuffer, 0x12345678, 0, 0},
  };
  ZGLImageBuffer* dst = NewBuffer(formatARGB, 32, 1, 1);
  ZGLImageBuffer* src = NewBuffer(formatARGB, 32, 1, 1);
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    for (const BlendSpot& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + LevelName(level));
      // Blends write their result into the destination, so both pixels are set again for each case
      // and level.
      Set32(dst, 0, 0, c.dst);
      Set32(src, 0, 0, c.src);
      EXPECT_EQ(c.blend(dst, src, 0, 0, nullptr), 0);
      EXPECT_EQ(Get32(dst, 0, 0), c.expected);
    }
  }
  ZGLImageBuffer* rgb = NewBuffer(formatRGB, 24, 1, 1);
  EXPECT_EQ(zglBlendImageBuffer(dst, rgb, 0, 0, nullptr), 3);
  EXPECT_EQ(zglBlendImageBuffer(dst, src, 1, 0, nullptr), 1);
  for (ZGLImageBuffer* b : {dst, src, rgb}) {
    zglReleaseImageBuffer(b);
  }
}

TEST_F(ImageOperationsTest, HalvingCoversOddEdges) {
  for (PixelKernelLevel level : KernelLevels()) {
    SCOPED_TRACE(LevelName(level));
    SetPixelKernelLevel(level);
    ZGLImageBuffer* src = NewBuffer(formatARGB, 32, 5, 3);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        // The largest value is 10 * 4 + 60 * 2 + 1 = 161, so the multiplication puts the same
        // number in all four bytes with no carry between them.
        Set32(src, x, y, 0x01010101u * static_cast<uint32_t>(10 * x + 60 * y + 1));
      }
    }
    ZGLImageBuffer* dst = NewBuffer(formatARGB, 32, 3, 2);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(dst, src), 0);
    const auto mean = [](uint32_t a, uint32_t b) { return HalfPixel32(a, b); };
    // Five columns halve to three and three rows to two, rounded up. The last output column has
    // one source column under it and averages two pixels vertically, the last row averages
    // horizontally, and the corner is a plain copy of (4, 2).
    EXPECT_EQ(Get32(dst, 2, 0), mean(Get32(src, 4, 0), Get32(src, 4, 1)));
    EXPECT_EQ(Get32(dst, 0, 1), mean(Get32(src, 0, 2), Get32(src, 1, 2)));
    EXPECT_EQ(Get32(dst, 1, 1), mean(Get32(src, 2, 2), Get32(src, 3, 2)));
    EXPECT_EQ(Get32(dst, 2, 1), Get32(src, 4, 2));
    // A smaller destination gets only its own size.
    ZGLImageBuffer* small = NewBuffer(formatARGB, 32, 1, 1);
    ZGLImageBuffer* guard = zglNewImageBufferView(small, nullptr, stereoRight);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(small, src), 0);
    EXPECT_EQ(Get32(small, 0, 0), Get32(dst, 0, 0));
    // 1, 2 over 2, 3: 1 word-wise, 2 in 8 bits.
    ZGLImageBuffer* four = NewBuffer(formatARGB, 32, 2, 2);
    Set32(four, 0, 0, 0x01010101);
    Set32(four, 1, 0, 0x02020202);
    Set32(four, 0, 1, 0x02020202);
    Set32(four, 1, 1, 0x03030303);
    // Four-byte pixels are averaged by rows, rounding down each time: (1 + 2) >> 1 = 1, (2 + 3) >>
    // 1 = 2, then (1 + 2) >> 1 = 1. The grey record below adds first: (1 + 2 + 2 + 3) >> 2 = 2.
    EXPECT_EQ(zglEnlargeHalfImageBuffer(small, four), 0);
    EXPECT_EQ(Get32(small, 0, 0), 0x01010101u);
    ZGLImageBuffer* grey = NewBuffer(formatGray, 8, 2, 2);
    ZGLImageBuffer* greyOut = NewBuffer(formatGray, 8, 1, 1);
    grey->pPixels[0] = 1, grey->pPixels[1] = 2, grey->pPixels[grey->pitchLine] = 2,
    grey->pPixels[grey->pitchLine + 1] = 3;
    EXPECT_EQ(zglEnlargeHalfImageBuffer(greyOut, grey), 0);
    EXPECT_EQ(greyOut->pPixels[0], 2);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(greyOut, src), 3);
    ZGLImageBuffer* rgb = NewBuffer(formatRGB, 24, 4, 4);
    EXPECT_EQ(zglEnlargeHalfImageBuffer(rgb, rgb), 3);
    for (ZGLImageBuffer* b : {src, dst, guard, small, four, grey, greyOut, rgb}) {
      zglReleaseImageBuffer(b);
    }
  }
}

TEST_F(ImageOperationsTest, RotationByNearestQuarterTurn) {
  ZGLImageBuffer* src = NumberedBuffer(3, 2);
  ZGLImageBuffer* same = NewBuffer(formatARGB, 32, 3, 2);
  ZGLImageBuffer* turned = NewBuffer(formatARGB, 32, 2, 3);
  const auto at = [](int x, int y) { return static_cast<uint32_t>(x | y << 8 | 0xAB << 24); };
  // Angles round to the nearest quarter turn, so 44 degrees is a plain copy while 45 is already a
  // full quarter.
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(same, src, 44), 0);
  EXPECT_EQ(Get32(same, 2, 1), at(2, 1));
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(turned, src, 45), 0);  // quarter turn counter-clockwise
  EXPECT_EQ(Get32(turned, 0, 0), at(2, 0));
  EXPECT_EQ(Get32(turned, 1, 2), at(0, 1));
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(turned, src, -45), 0);  // three quarters
  EXPECT_EQ(Get32(turned, 0, 0), at(0, 1));
  EXPECT_EQ(Get32(turned, 1, 2), at(2, 0));
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(same, src, 180), 0);
  EXPECT_EQ(Get32(same, 0, 0), at(2, 1));
  // A quarter turn exchanges the sides; a 3 x 2 destination cannot take the 2 x 3 result and is
  // refused.
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(same, src, 90), 1);
  // 23860929 turns, one quarter modulo four; the sum is taken in 64 bits.
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(turned, src, INT_MAX), 0);
  EXPECT_EQ(Get32(turned, 0, 0), at(2, 0));
  // Rounds to -23860929 quarter turns, which is three modulo four, and so must give the same
  // picture as -45 degrees.
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(turned, src, INT_MIN), 0);
  EXPECT_EQ(Get32(turned, 0, 0), at(0, 1));
  ZGLImageBuffer* rgb = NewBuffer(formatRGB, 24, 3, 2);
  EXPECT_EQ(zglOrthogonalRotateImageBuffer(rgb, src, 0), 1);
  for (ZGLImageBuffer* b : {src, same, turned, rgb}) {
    zglReleaseImageBuffer(b);
  }
}

// ---- References written from the formulas, byte by byte -----------------

struct ClipResult {
  // Source start, destination start and size of the overlap, in 64 bits so that sums of extreme
  // offsets cannot overflow.
  int64_t sx, sy, dx, dy, w, h;
};

std::optional<ClipResult> ReferenceClip(const ZGLImageBuffer& dst, const ZGLImageBuffer& src, int x, int y,
                                        const ZGLImageRect* rect) {
  // The right and bottom edges are inclusive here, hence the - 1, and the + 1 when they are turned
  // back into a size. Sizes of zero or below put the right edge left of the left one and are
  // caught by that comparison.
  int64_t l = 0, t = 0, r = src.width - 1, b = src.height - 1;
  if (rect != nullptr) {
    l = std::max<int64_t>(l, rect->x);
    t = std::max<int64_t>(t, rect->y);
    r = std::min<int64_t>(r, int64_t{rect->x} + rect->w - 1);
    b = std::min<int64_t>(b, int64_t{rect->y} + rect->h - 1);
    if (l > r || t > b) {
      return std::nullopt;
    }
  }
  ClipResult c{l, t, x, y, r - l + 1, b - t + 1};
  if (c.dx < 0) {
    // The order matters: the source start and the width both use dx, so it is set to zero last.
    // With dx = -3 and ten columns, the source starts three further right and seven columns
    // remain.
    c.sx -= c.dx, c.w += c.dx, c.dx = 0;
  }
  if (c.dy < 0) {
    c.sy -= c.dy, c.h += c.dy, c.dy = 0;
  }
  c.w = std::min<int64_t>(c.w, dst.width - c.dx);
  c.h = std::min<int64_t>(c.h, dst.height - c.dy);
  if (c.w <= 0 || c.h <= 0) {
    return std::nullopt;
  }
  return c;
}

// Kinds 0 to 3 are over, back, additional and multiplier, the order of the operations table less
// its leading copy. The shortcuts agree with the formulas: zero alpha gives a factor of 256, which
// keeps the lower pixel exactly, and alpha 255 gives a factor of 1, which shifts to nothing.
void ReferenceBlendPixel(int kind, uint8_t* d, const uint8_t* s) {
  uint32_t sv, dv;
  std::memcpy(&sv, s, 4);
  std::memcpy(&dv, d, 4);
  auto over = [](const uint8_t* a, const uint8_t* b, uint8_t* out) {
    // The output is the same memory as one of the inputs, so the result is gathered here first.
    // Writing straight to out could change values that the later channels and the alpha still
    // need.
    uint8_t r[4];
    for (int c = 0; c < 3; ++c) {
      // The clamp matters because random pixels may have colours larger than their alpha, and then
      // the sum can exceed 255.
      r[c] = static_cast<uint8_t>(std::min(255, a[c] + ((b[c] * (256 - a[3])) >> 8)));
    }
    r[3] = static_cast<uint8_t>(255 - (((255 - b[3]) * (256 - a[3])) >> 8));
    std::memcpy(out, r, 4);
  };
  switch (kind) {
    case 0:
      if (sv == 0) {
        return;
      }
      if (s[3] == 255) {
        std::memcpy(d, s, 4);
        return;
      }
      over(s, d, d);
      return;
    case 1:
      if (dv == 0) {
        std::memcpy(d, s, 4);
        return;
      }
      if (d[3] == 255) {
        return;
      }
      over(d, s, d);
      return;
    case 2:
      if (sv != 0) {
        for (int c = 0; c < 4; ++c) {
          d[c] = static_cast<uint8_t>(std::min(255, d[c] + s[c]));
        }
      }
      return;
    default:
      if (sv != 0xFFFFFFFF) {
        for (int c = 0; c < 4; ++c) {
          // The + 1 makes white neutral: (d + 1) * 255 >> 8 is d for each byte value, so skipping
          // an all-white source does not alter the result.
          d[c] = static_cast<uint8_t>(((d[c] + 1) * s[c]) >> 8);
        }
      }
      return;
  }
}

// A negative kind copies whole pixels of whatever size; the others blend and need four bytes.
// Returns 1 when nothing overlaps, so that the result can be compared directly with that of the
// operation under test.
int ReferenceCopyOrBlend(int kind, TestImage& dst, TestImage& src, int x, int y, const ZGLImageRect* rect) {
  const std::optional<ClipResult> c = ReferenceClip(dst.record, src.record, x, y, rect);
  if (!c) {
    return 1;
  }
  for (int64_t j = 0; j < c->h; ++j) {
    for (int64_t i = 0; i < c->w; ++i) {
      uint8_t* d = dst.Pixel(c->dx + i, c->dy + j);
      const uint8_t* s = src.Pixel(c->sx + i, c->sy + j);
      if (kind < 0) {
        std::memcpy(d, s, static_cast<size_t>(src.record.pitchPixel));
      } else {
        ReferenceBlendPixel(kind, d, s);
      }
    }
  }
  return 0;
}

void ReferenceHalve(TestImage& dst, TestImage& src) {
  const int bytes = src.record.pitchPixel;
  const int64_t w = std::min<int64_t>(dst.record.width, (src.record.width + 1) / 2);
  const int64_t h = std::min<int64_t>(dst.record.height, (src.record.height + 1) / 2);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      const bool right = 2 * x + 1 < src.record.width, below = 2 * y + 1 < src.record.height;
      uint8_t* out = dst.Pixel(x, y);
      for (int c = 0; c < bytes; ++c) {
        const int tl = src.Pixel(2 * x, 2 * y)[c];
        // The -1 stands for a neighbour outside the source and is not used in any sum: the
        // branches below read only the neighbours that exist.
        const int tr = right ? src.Pixel(2 * x + 1, 2 * y)[c] : -1;
        const int bl = below ? src.Pixel(2 * x, 2 * y + 1)[c] : -1;
        const int br = right && below ? src.Pixel(2 * x + 1, 2 * y + 1)[c] : -1;
        int v;
        if (right && below) {
          // The two pixel sizes round differently, and the reference has to follow both: two
          // halving steps for four bytes, one division of the full sum for a single byte.
          v = bytes == 4 ? (((tl + tr) >> 1) + ((bl + br) >> 1)) >> 1 : (tl + tr + bl + br) >> 2;
        } else if (right) {
          v = (tl + tr) >> 1;
        } else if (below) {
          v = (tl + bl) >> 1;
        } else {
          v = tl;
        }
        out[c] = static_cast<uint8_t>(v);
      }
    }
  }
}

TestImage RandomImage(std::mt19937& rng, int bytesPerPixel, int maxSide = 67) {
  std::uniform_int_distribution<int> side(1, maxSide), padding(0, 9), misalign(0, 3), coin(0, 1);
  return TestImage(side(rng), side(rng), bytesPerPixel, padding(rng), coin(rng) != 0, misalign(rng), rng);
}

// Copy and the blends on random placements, rectangles and layouts; the
// memory around and between the lines must come out the same as well.
TEST_F(ImageOperationsTest, CopyAndBlendsMatchTheReferenceAtEveryLevel) {
  using Operation = int (*)(ZGLImageBuffer*, const ZGLImageBuffer*, int, int, const ZGLImageRect*);
  const Operation operations[] = {zglCopyImageBuffer, zglBlendImageBuffer, zglBlendBackImageBuffer,
                                  zglAdditionalBlendImageBuffer, zglMultiplierBlendImageBuffer};
  std::mt19937 rng(2024);
  // Images are at most 67 wide and high, so offsets up to 75 either way include some that miss
  // entirely. Sizes from -3 also bring in empty and negative rectangles, for which the return code
  // must be 1 and the memory unchanged.
  std::uniform_int_distribution<int> place(-75, 75), size(-3, 80), coin(0, 3);
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    for (int round = 0; round < 400; ++round) {
      // Runs through -1 to 3, where -1 is the copy and kind + 1 is the index into operations.
      // Copies alternate between 3- and 4-byte pixels; the blends get 4-byte ones only.
      const int kind = round % 5 - 1;
      const int bytes = kind < 0 && round % 2 == 0 ? 3 : 4;
      TestImage dst = RandomImage(rng, bytes), src = RandomImage(rng, bytes);
      // Blends see transparent, opaque and zero pixels often enough.
      for (size_t i = 0; i + 4 <= src.memory.size(); i += 4) {
        const int pick = coin(rng);
        if (pick == 0) {
          std::memset(&src.memory[i], 0, 4);
        } else if (pick == 1) {
          src.memory[i + 3] = 255;
        }
      }
      ZGLImageRect rect = {place(rng), place(rng), size(rng), size(rng)};
      const bool withRect = coin(rng) != 0;
      const int x = place(rng), y = place(rng);
      // The reference works on a copy of the whole destination, padding included. Comparing all of
      // the memory afterwards therefore also catches writes beside the rows.
      TestImage expected = dst;
      const int want = ReferenceCopyOrBlend(kind, expected, src, x, y, withRect ? &rect : nullptr);
      const int got = operations[kind + 1](&dst.record, &src.record, x, y, withRect ? &rect : nullptr);
      ASSERT_EQ(got, want) << LevelName(level) << " operation " << kind;
      ASSERT_TRUE(dst.memory == expected.memory)
          << LevelName(level) << " operation " << kind << " round " << round << " dst "
          << image_test::DescribeImage(dst) << " src " << image_test::DescribeImage(src) << " at " << x << ","
          << y;
    }
  }
}

// The line move of copies: any length, any alignment, apart or overlapping
// either way, as memmove does it, and nothing written around it.
TEST_F(ImageOperationsTest, ByteMovesMatchMemmoveAtEveryLevel) {
  std::mt19937 rng(515);
  std::uniform_int_distribution<int> length(0, 1200), offset(0, 1400);
  std::vector<uint8_t> memory(4096);
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    // Fetched after the level is set, since the table of kernels depends on it; a pointer taken
    // outside the loop would keep testing the first level.
    const ZGLRowKernel move = GetPixelKernels().copyBytes;
    for (int round = 0; round < 2000; ++round) {
      for (uint8_t& b : memory) {
        b = static_cast<uint8_t>(rng());
      }
      std::vector<uint8_t> expected = memory;
      // The first 40 rounds use the multiples of 32 from 0 to 1248, lengths that random choice
      // would seldom hit; the remaining rounds take any length.
      const size_t count = static_cast<size_t>(round < 40 ? round * 32 : length(rng));
      const size_t from = static_cast<size_t>(offset(rng));
      // Every fourth move overlaps its source, forwards or backwards.
      const size_t shift = static_cast<size_t>(offset(rng) % 64);
      size_t to = static_cast<size_t>(offset(rng)) + 1500;
      if (round % 4 == 0) {
        // Offsets are unsigned, so the target moves backwards only if from is at least shift;
        // otherwise the subtraction would wrap to a huge offset. With from = 10 and shift = 40 the
        // move goes forward to 50.
        to = round % 8 == 0 || from < shift ? from + shift : from - shift;
      }
      std::memmove(expected.data() + to, expected.data() + from, count);
      move(memory.data() + to, memory.data() + from, count);
      ASSERT_TRUE(memory == expected) << LevelName(level) << " " << count << " bytes from " << from << " to " << to;
    }
  }
}

TEST_F(ImageOperationsTest, HalvingMatchesTheReferenceAtEveryLevel) {
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> side(1, 40);
  for (PixelKernelLevel level : KernelLevels()) {
    SetPixelKernelLevel(level);
    for (int round = 0; round < 300; ++round) {
      const int bytes = round % 2 == 0 ? 4 : 1;
      // Every fifth round wide enough for the widest vector loop (32 outputs).
      const bool wide = round % 5 == 0;
      TestImage src = wide ? TestImage(64 + round % 7, 1 + round % 9, bytes, round % 5, round % 3 == 0, round % 4, rng)
                           : RandomImage(rng, bytes, 67);
      // The destination size is drawn independently of the source, so it may be smaller, which
      // crops the result, or larger, in which case the pixels beyond the halved image must keep
      // their old bytes.
      TestImage dst(wide ? 32 + round % 5 : side(rng), side(rng), bytes, round % 7, round % 3 == 0, round % 4, rng);
      TestImage expected = dst;
      ReferenceHalve(expected, src);
      ASSERT_EQ(zglEnlargeHalfImageBuffer(&dst.record, &src.record), 0);
      ASSERT_TRUE(dst.memory == expected.memory)
          << LevelName(level) << " round " << round << " " << image_test::DescribeImage(src) << " -> "
          << image_test::DescribeImage(dst);
    }
  }
}

// Reductions of 65536 output pixels and more share their rows with the
// workers: the same pixels as the reference on one processor and on four,
// with an odd last column and row, for both pixel sizes.
TEST_F(ImageOperationsTest, LargeHalvingSharedWithWorkersMatchesTheReference) {
  std::mt19937 rng(78);
  for (const unsigned processors : {1u, 4u}) {
    paint_test::ScopedPaintWorkers scoped(processors);
    for (const int bytes : {4, 1}) {
      // The first two sizes give 516 * 131 = 67596 and 256 * 512 = 131072 output pixels, above the
      // mark for sharing; 2048 x 63 gives 1024 * 32 = 32768, below it. The first has an odd column
      // and row, the last an odd row.
      for (const auto& [w, h] : {std::pair{1031, 261}, std::pair{512, 1024}, std::pair{2048, 63}}) {
        TestImage src(w, h, bytes, 3, bytes == 4, 1, rng);
        TestImage dst((w + 1) / 2, (h + 1) / 2, bytes, 2, false, 2, rng);
        TestImage expected = dst;
        ReferenceHalve(expected, src);
        ASSERT_EQ(zglEnlargeHalfImageBuffer(&dst.record, &src.record), 0);
        ASSERT_TRUE(dst.memory == expected.memory) << processors << " " << image_test::DescribeImage(src);
      }
    }
  }
}

TEST_F(ImageOperationsTest, RotationMatchesTheReference) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> side(1, 20);
  for (int round = 0; round < 200; ++round) {
    const int bytes = 1 + round % 4;
    const int w = side(rng), h = side(rng);
    // Multiples of 45 from -180 to 180, moved by 10 degrees so that none lies exactly on a
    // rounding boundary.
    const int degrees = (round % 9 - 4) * 45 + (round % 2 == 0 ? 10 : -10);
    // Integer division drops the fraction towards zero, so half a quarter is added away from zero
    // first. 55 gives 100 / 90 = 1 and 35 gives 80 / 90 = 0, while -55 gives -1, which the mask
    // with 3 turns into three quarters.
    const int64_t turns = degrees < 0 ? (degrees - 45) / 90 : (degrees + 45) / 90;
    const bool odd = (turns & 1) != 0;
    TestImage src(w, h, bytes, round % 5, round % 3 == 0, round % 4, rng, formatRGB);
    TestImage dst(odd ? h : w, odd ? w : h, bytes, round % 6, round % 2 == 0, round % 3, rng, formatRGB);
    TestImage expected = dst;
    for (int y = 0; y < expected.record.height; ++y) {
      for (int x = 0; x < expected.record.width; ++x) {
        const int q = static_cast<int>(turns & 3);
        // Walks the destination and looks up where each pixel comes from, so that every pixel is
        // set once. For one quarter of a 3 x 2 source, destination (0, 0) reads (3 - 1 - 0, 0) =
        // (2, 0), the top right corner, which is a counter-clockwise turn.
        const int sx = q == 0 ? x : q == 1 ? w - 1 - y : q == 2 ? w - 1 - x : y;
        const int sy = q == 0 ? y : q == 1 ? x : q == 2 ? h - 1 - y : h - 1 - x;
        std::memcpy(expected.Pixel(x, y), src.Pixel(sx, sy), static_cast<size_t>(bytes));
      }
    }
    ASSERT_EQ(zglOrthogonalRotateImageBuffer(&dst.record, &src.record, degrees), 0);
    ASSERT_TRUE(dst.memory == expected.memory) << "round " << round << " degrees " << degrees;
  }
}

}  // namespace
