// Image buffer records: creation layouts, views and stereo halves,
// re-pointing, names, the memory counters and the size caps.
#include "common/zorvikgl/zgl_image_buffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer_interface.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::ImageMemoryFixture;

// Fields without a parameter, such as the origin, stay zero through the empty braces. A pitch left
// at 0 asks zglCreateImageBuffer to work the pitch out itself; a nonzero one is a request that the
// creation rules may keep or adjust.
ZGLImageInfo Info(uint32_t format, uint32_t depth, int width, int height, int pitchPixel = 0, int pitchLine = 0) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  info.pitchPixel = pitchPixel;
  info.pitchLine = pitchLine;
  return info;
}

class ImageBufferTest : public ImageMemoryFixture {};

// One row per creation rule: what the caller gets and the root behind it.
struct CreationCase {
  // Passed to SCOPED_TRACE, so that a failure inside the shared loop names its row.
  const char* name;
  ZGLImageInfo info;
  uint64_t flags;
  // These are the values expected of the root, not the ones asked for: the "default format" row
  // asks for depth 8 and expects 32.
  uint32_t format, depth;
  int rootWidth, rootHeight, pitchPixel, pitchLine;
  bool view;  // the caller receives a view of the size asked for
};

// Runs one check over the whole table. Lines are padded to a multiple of 8 bytes unless the exact
// flag or a given pitch says otherwise: 100 pixels of 3 bytes make 300, stored as 304. Power of
// two rounds before the pitch is taken, so 100 x 60 becomes 128 x 64 with 128 x 4 = 512 bytes a
// line. Side by side doubles the line but not the root's width: 64 x 2 x 4 = 512.
TEST_F(ImageBufferTest, CreationFollowsTheLayoutRules) {
  const CreationCase cases[] = {
      {"default format", Info(0, 8, 10, 10), 0, formatARGB, 32, 10, 10, 4, 40, false},
      {"RGB 24 texture layout", Info(formatRGB, 24, 10, 10), recordFlagTextureLayout, formatRGB, 32, 10, 10, 4, 40,
       false},
      {"power of two", Info(formatRGB, 32, 100, 60), recordFlagPowerOf2, formatRGB, 32, 128, 64, 4, 512, true},
      {"24-bit line padded to 8", Info(formatRGB, 24, 100, 5), 0, formatRGB, 24, 100, 5, 3, 304, false},
      {"24-bit exact pitch", Info(formatRGB, 24, 100, 5), recordFlagExactPitch, formatRGB, 24, 100, 5, 3, 300,
       false},
      {"given pitch kept", Info(formatRGB, 24, 100, 5, 0, 300), 0, formatRGB, 24, 100, 5, 3, 300, false},
      {"wider given pitch kept", Info(formatRGB, 24, 100, 5, 0, 320), 0, formatRGB, 24, 100, 5, 3, 320, false},
      {"negative given pitch", Info(formatRGB, 24, 100, 5, 0, -304), 0, formatRGB, 24, 100, 5, 3, 304, false},
      {"side by side", Info(formatARGB | formatFlagSideBySide, 32, 64, 32), 0, formatARGB | formatFlagSideBySide, 32,
       64, 32, 4, 512, true},
      {"side by side, power of two", Info(formatARGB | formatFlagSideBySide, 32, 60, 30), recordFlagPowerOf2,
       formatARGB | formatFlagSideBySide, 32, 64, 32, 4, 512, true},
      {"side by side, width 0", Info(formatARGB | formatFlagSideBySide, 32, 0, 2), 0,
       formatARGB | formatFlagSideBySide, 32, 1, 2, 4, 8, true},
      {"width 0", Info(formatRGB, 32, 0, 7), 0, formatRGB, 32, 1, 7, 4, 4, true},
      {"height 0", Info(formatRGB, 32, 7, 0), 0, formatRGB, 32, 7, 1, 4, 32, true},
      {"1 bit, 17 wide", Info(formatGray, 1, 17, 2), 0, formatGray, 1, 17, 2, 1, 8, false},
      {"1 bit exact", Info(formatGray, 1, 17, 2), recordFlagExactPitch, formatGray, 1, 17, 2, 1, 3, false},
      {"wide pitchPixel honoured", Info(formatRGB, 24, 10, 2, 4), recordFlagExactPitch, formatRGB, 24, 10, 2, 4, 40,
       false},
      {"BC1 blocks", Info(formatFlagBlock4x4 | formatRGB, 4, 8, 8), 0, formatFlagBlock4x4 | formatRGB, 4, 8, 8, 1, 8,
       false},
      {"BC1 partial block exact", Info(formatFlagBlock4x4 | formatRGB, 4, 5, 5), recordFlagExactPitch,
       formatFlagBlock4x4 | formatRGB, 4, 5, 5, 1, 4, false},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLImageBuffer* record = zglCreateImageBuffer(&c.info, c.flags);
    ASSERT_NE(record, nullptr);
    // When the size asked for differs from the stored one, or the buffer is side by side, the
    // caller gets a view and the layout has to be read from its parent.
    ZGLImageBuffer* root = c.view ? record->pParent : record;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(record->pParent != nullptr, c.view);
    // A view of width or height 0 is empty: both are 0.
    const bool empty = c.info.width == 0 || c.info.height == 0;
    EXPECT_EQ(record->width, empty ? 0 : c.info.width);
    EXPECT_EQ(record->height, empty ? 0 : c.info.height);
    EXPECT_EQ(root->format, c.format);
    EXPECT_EQ(root->depth, c.depth);
    // A side of 0 is stored as 1, so even an empty request has a root with real pixels behind it.
    EXPECT_EQ(root->width, c.rootWidth);
    EXPECT_EQ(root->height, c.rootHeight);
    EXPECT_EQ(root->pitchPixel, c.pitchPixel);
    // For block formats the pitch is the bytes of a block row spread over its four lines. BC1 at
    // width 5 needs two blocks of 8 bytes, so 16 / 4 = 4 with the exact flag.
    EXPECT_EQ(root->pitchLine, c.pitchLine);
    // With a view, this one reference belongs to the view; the caller holds none on the root and
    // must release only the record it was given.
    EXPECT_EQ(root->nRefCount, 1);
    EXPECT_EQ(record->nRefCount, 1);
    // The layer size keeps the request untouched by rounding: 100 x 60 behind a 128 x 64 root, and
    // 0 where the root stores 1.
    EXPECT_EQ(root->nLayerWidth, c.info.width);
    EXPECT_EQ(root->nLayerHeight, c.info.height);
    // Holds for side by side too, because the view handed out there is the half that starts the
    // line.
    EXPECT_EQ(record->pPixels, root->pPixels);
    // The pixel block holds every line, and block formats whole rows of blocks.
    const int lines = (c.format & formatFlagBlock4x4) != 0 ? (root->height + 3) / 4 * 4 : root->height;
    // For the 5 x 5 BC1 row the height of 5 rounds up to 8 lines, and 4 x 8 = 32 bytes is exactly
    // its four blocks of 8.
    EXPECT_EQ(zglGetImageMemorySize(root->pPixels), int64_t{root->pitchLine} * lines);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(root->pPixels) % 64, 0u);
    // The result 0 means success and is not the number of references left.
    EXPECT_EQ(zglReleaseImageBuffer(record), 0);
  }
}

// The default format takes its depth from g_defaultImageDepth, so the 8 asked for is ignored. The
// texture layout flag, which widens an explicit 24-bit RGB request to 32, leaves this 24 alone.
TEST_F(ImageBufferTest, TextureLayoutKeepsTheDefaultDepth) {
  const uint32_t savedDepth = g_defaultImageDepth;
  g_defaultImageDepth = 24;
  const ZGLImageInfo info = Info(formatDefaultRGBA, 8, 4, 4);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagTextureLayout);
  // Restored before the first assertion, since a failing ASSERT_NE returns at once and would leave
  // the changed global to later tests.
  g_defaultImageDepth = savedDepth;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->format, formatARGB);
  EXPECT_EQ(record->depth, 24u);
  EXPECT_EQ(record->recordFlags, recordFlagTextureLayout);
  zglReleaseImageBuffer(record);
}

TEST_F(ImageBufferTest, NewPixelsAreZeroAndPaletteIsAGreyRamp) {
  const ZGLImageInfo info = Info(formatRGB | formatFlagPalette, 8, 33, 9);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, 0);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->pPalette, nullptr);
  for (uint32_t i = 0; i < 256; ++i) {
    // The multiplication repeats the index in all four bytes, so entry 128 is 0x80808080. This
    // includes the top byte, which is 0 for entry 0 and 255 only for the last.
    ASSERT_EQ(record->pPalette[i], i * 0x01010101u);
  }
  // Runs over pitchLine rather than width, so the padding after the 33 one-byte pixels of each
  // line must be zero as well.
  for (int64_t i = 0; i < int64_t{record->pitchLine} * record->height; ++i) {
    ASSERT_EQ(record->pPixels[i], 0);
  }
  zglReleaseImageBuffer(record);
}

TEST_F(ImageBufferTest, DeviceOnlyBufferHasNoPixels) {
  const int blocks = g_countUsedImageBuffer;
  const ZGLImageInfo info = Info(formatRGB, 32, 16, 16);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->pPixels, nullptr);
  // An unchanged count also shows that the record itself is not a counted block; here only pixel
  // memory would have raised it.
  EXPECT_EQ(g_countUsedImageBuffer, blocks);
  zglReleaseImageBuffer(record);
}

// Sizes from scripts and files: nothing may wrap into a small block.
TEST_F(ImageBufferTest, CreationRefusesSizesBeyondTheCaps) {
  // Each row passes its limit by a different route. 32768 x 16384 x 4 is 2^31, one more than a
  // signed 32-bit size can hold. 16 pixels of 0x80000000 bits are 2^35 bits, which is 0 in 32
  // bits. A height of 16385 is acceptable until the power of two flag makes it 32768, giving 2^32
  // bytes. Side by side doubles the line to 262144 bytes, and 8193 of those again exceed 2^31.
  const struct {
    const char* name;
    ZGLImageInfo info;
    uint64_t flags;
  } cases[] = {
      {"negative width", Info(formatRGB, 32, -1, 10), 0},
      {"negative height", Info(formatRGB, 32, 10, -5), 0},
      {"side above the cap", Info(formatRGB, 32, SSystem::kMaxImageSide + 1, 1), 0},
      {"block of 2^31 bytes", Info(formatRGB, 32, 32768, 16384), 0},
      {"32-bit wrap of width x depth", Info(formatRGB, 0x80000000u, 16, 1), 0},
      {"huge pitchPixel", Info(formatRGB, 32, 32768, 1, INT32_MAX), 0},
      {"huge given pitchLine", Info(formatRGB, 32, 2, 2, 0, INT32_MAX), 0},
      {"power of two beyond", Info(formatRGB, 32, 32768, 16385), recordFlagPowerOf2},
      {"side by side beyond", Info(formatRGB | formatFlagSideBySide, 32, 32768, 8193), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zglCreateImageBuffer(&c.info, c.flags), nullptr);
  }
  // A missing description is answered with null, the same as a refused size, so callers have one
  // failure to test for.
  EXPECT_EQ(zglCreateImageBuffer(nullptr, 0), nullptr);
  EXPECT_EQ(zglAllocImageMemory(-1), nullptr);
  // The limit is exclusive for a request: asking for exactly kMaxImageBlockBytes already fails.
  EXPECT_EQ(zglAllocImageMemory(SSystem::kMaxImageBlockBytes), nullptr);
}

TEST_F(ImageBufferTest, PowerOfTwoViewKeepsTheRootAlive) {
  const int blocks = g_countUsedImageBuffer;
  const ZGLImageInfo info = Info(formatRGB, 32, 100, 60);
  ZGLImageBuffer* view = zglCreateImageBuffer(&info, recordFlagPowerOf2);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->pParent, nullptr);
  // The line length belongs to the rounded root: 128 x 4 = 512 bytes, not 100 x 4. Code walking
  // the view's lines must therefore step by pitchLine and never by width.
  EXPECT_EQ(view->pParent->pitchLine, 128 * 4);
  EXPECT_EQ((ZGLImageRect{view->rcView}.x), 0);
  EXPECT_EQ(g_countUsedImageBuffer, blocks + 1);
  // The caller never held the root directly, so this single release has to drop the view, then the
  // root, then the pixel block, which the counter below confirms.
  zglReleaseImageBuffer(view);
  EXPECT_EQ(g_countUsedImageBuffer, blocks);
}

// In a side by side line the right half comes first and the left half follows one stored width
// later. Creation hands out the right half; the other half and the full line are reached through
// further views.
TEST_F(ImageBufferTest, StereoHalvesOfASideBySideBuffer) {
  const ZGLImageInfo info = Info(formatARGB | formatFlagSideBySide, 32, 64, 32);
  ZGLImageBuffer* right = zglCreateImageBuffer(&info, 0);
  ASSERT_NE(right, nullptr);
  ZGLImageBuffer* root = right->pParent;
  EXPECT_EQ(right->width, 64);
  EXPECT_EQ(right->pPixels, root->pPixels);
  // Although it is made from the right view, the left one is placed against the root; otherwise it
  // would be clipped to the half it starts from.
  ZGLImageBuffer* left = zglNewImageBufferView(right, nullptr, stereoLeft);
  ZGLImageBuffer* both = zglNewImageBufferView(root, nullptr, stereoBoth);
  EXPECT_EQ(left->pPixels, root->pPixels + 64 * 4);
  EXPECT_EQ(left->width, 64);
  // The root's width of 64 counts one half, so the view of both is twice as wide as the record it
  // was made from.
  EXPECT_EQ(both->width, 128);
  EXPECT_EQ(both->pPixels, root->pPixels);
  // One reference for each of the three views; the creator's own hold went to the first view.
  EXPECT_EQ(root->nRefCount, 3);
  // Rounded to powers of two, each half is rounded: the second half still
  // starts one stored width into the line.
  const ZGLImageInfo roundedInfo = Info(formatARGB | formatFlagSideBySide, 32, 60, 30);
  ZGLImageBuffer* rounded = zglCreateImageBuffer(&roundedInfo, recordFlagPowerOf2);
  ZGLImageBuffer* roundedLeft = zglNewImageBufferView(rounded, nullptr, stereoLeft);
  // The offset is the rounded 64 pixels, 256 bytes, and not the visible 60, which would land in
  // the padding of the right half.
  EXPECT_EQ(roundedLeft->pPixels, rounded->pParent->pPixels + 64 * 4);
  EXPECT_EQ(roundedLeft->width, 60);
  zglReleaseImageBuffer(roundedLeft);
  zglReleaseImageBuffer(rounded);
  // Half selectors change nothing on other buffers.
  const ZGLImageInfo plainInfo = Info(formatARGB, 32, 8, 8);
  ZGLImageBuffer* plain = zglCreateImageBuffer(&plainInfo, 0);
  ZGLImageBuffer* plainLeft = zglNewImageBufferView(plain, nullptr, stereoLeft);
  ZGLImageBuffer* plainBoth = zglNewImageBufferView(plain, nullptr, stereoBoth);
  EXPECT_EQ(plainLeft->pPixels, plain->pPixels);
  EXPECT_EQ(plainBoth->width, 8);
  // The side by side root is not in this list because no one here holds it directly; it goes with
  // the last of its three views. The plain root was handed to the caller and so needs its own
  // release.
  for (ZGLImageBuffer* record : {left, both, right, plainLeft, plainBoth, plain}) {
    EXPECT_EQ(zglReleaseImageBuffer(record), 0);
  }
}

// A rectangle is read relative to the view it is given with, clipped to that view, and then stored
// relative to the root. Every view made here hangs directly from the root, so releasing an
// intermediate view does not affect the nested ones.
TEST_F(ImageBufferTest, ViewsAreMadeAgainstTheRoot) {
  const ZGLImageInfo info = Info(formatARGB, 32, 100, 80);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  const ZGLImageRect outer = {10, 20, 50, 40};
  ZGLImageBuffer* view = zglNewImageBufferView(root, &outer, stereoRight);
  const ZGLImageRect inner = {5, 5, 100, 100};
  ZGLImageBuffer* nested = zglNewImageBufferView(view, &inner, stereoRight);
  EXPECT_EQ(nested->pParent, root);
  // The offsets add up: 10 + 5 = 15 across and 20 + 5 = 25 down. What remains of the 50 x 40 outer
  // view is 45 x 35, though 100 x 100 was asked for.
  EXPECT_EQ(nested->rcView.x, 15);
  EXPECT_EQ(nested->rcView.y, 25);
  EXPECT_EQ(nested->width, 45);  // clipped to the outer view
  EXPECT_EQ(nested->height, 35);
  EXPECT_EQ(nested->pPixels, root->pPixels + 25 * root->pitchLine + 15 * 4);
  // An x of 200 lies past the outer view's 50 columns. The result is an empty record rather than
  // null, and it holds the root like any other, so it still needs a release.
  const ZGLImageRect missing = {200, 0, 5, 5};
  ZGLImageBuffer* empty = zglNewImageBufferView(view, &missing, stereoRight);
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, 0);
  EXPECT_EQ(empty->pParent, root);
  // Adding the outer offset of 10 to INT32_MAX does not fit in 32 bits; the sum has to stay far
  // outside instead of turning negative and matching some pixels.
  const ZGLImageRect farAway = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  ZGLImageBuffer* wrapped = zglNewImageBufferView(view, &farAway, stereoRight);
  EXPECT_EQ(wrapped->width, 0);
  // The caller's reference plus one for each of the four views, the empty ones included.
  EXPECT_EQ(root->nRefCount, 5);
  for (ZGLImageBuffer* record : {wrapped, empty, nested, view, root}) {
    EXPECT_EQ(zglReleaseImageBuffer(record), 0);
  }
}

TEST_F(ImageBufferTest, ReviewingKeepsFaceAndLayerIndices) {
  const ZGLImageInfo info = Info(formatARGB, 32, 16, 16);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, recordFlagCubeMap);
  ZGLImageBuffer* face = zglNewImageBufferView(root, nullptr, stereoRight);
  // These bits are set on the face view alone. Since a view of it is made against the root, which
  // has only the cube map flag, they have to be carried over from the view passed in.
  face->recordFlags |= 0x3000 | (uint64_t{7} << 32);
  ZGLImageBuffer* again = zglNewImageBufferView(face, nullptr, stereoRight);
  EXPECT_EQ(again->recordFlags, recordFlagCubeMap | 0x3000 | (uint64_t{7} << 32));
  for (ZGLImageBuffer* record : {again, face, root}) {
    zglReleaseImageBuffer(record);
  }
}

// MakeView fills a record owned by the caller, here one on the stack, and returns whether anything
// is left after clipping.
TEST_F(ImageBufferTest, MakeViewClipsIn64Bits) {
  const ZGLImageInfo info = Info(formatARGB, 32, 20, 10);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  ZGLImageBuffer view;
  view.reserved = 77;
  EXPECT_TRUE(ZGLImageBuffer::MakeView(&view, root, {-5, 8, 10, 100}));
  EXPECT_EQ(view.width, 5);
  EXPECT_EQ(view.height, 2);
  // Filling a view leaves the reserved word as the caller had set it.
  EXPECT_EQ(view.reserved, 77u);
  EXPECT_EQ(view.pPixels, root->pPixels + 8 * root->pitchLine);
  // x + w - 1 wraps in 32 bits: the clip must still see the far edge.
  EXPECT_FALSE(ZGLImageBuffer::MakeView(&view, root, {INT32_MAX - 2, 0, INT32_MAX, 5}));
  EXPECT_EQ(view.width, 0);
  // The opposite end: INT32_MIN + 10 is still far left of column 0, so nothing overlaps.
  EXPECT_FALSE(ZGLImageBuffer::MakeView(&view, root, {INT32_MIN, 0, 10, 5}));
  zglReleaseImageBuffer(root);
}

TEST_F(ImageBufferTest, ViewsOfSubBytePixelsAndBlocksAddressWholeBytes) {
  const ZGLImageInfo bits = Info(formatGray, 1, 64, 4);
  ZGLImageBuffer* root = zglCreateImageBuffer(&bits, 0);
  ZGLImageBuffer view;
  ASSERT_TRUE(ZGLImageBuffer::MakeView(&view, root, {16, 1, 8, 2}));
  // At 1 bit a pixel, column 16 is byte 16 / 8 = 2 of the line.
  EXPECT_EQ(view.pPixels, root->pPixels + root->pitchLine + 2);
  zglReleaseImageBuffer(root);
  const ZGLImageInfo blocks = Info(formatFlagBlock4x4 | formatRGB, 4, 16, 16);
  root = zglCreateImageBuffer(&blocks, 0);
  ASSERT_TRUE(ZGLImageBuffer::MakeView(&view, root, {8, 5, 4, 4}));
  // The block holding (8, 5): block column 2 of block row 1.
  EXPECT_EQ(view.pPixels, root->pPixels + 4 * root->pitchLine + 2 * 8);
  zglReleaseImageBuffer(root);
}

// Re-pointing turns a record that owned its pixels into a view, replacing format and size while
// the record's address and name stay. The rectangle is relative to the source view, but the new
// parent is the source's root.
TEST_F(ImageBufferTest, ReferMakesAViewOfTheSourceRoot) {
  const ZGLImageInfo info = Info(formatARGB, 32, 100, 100);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  const ZGLImageRect at = {10, 20, 50, 50};
  ZGLImageBuffer* source = zglNewImageBufferView(root, &at, stereoRight);
  const ZGLImageInfo otherInfo = Info(formatRGB, 24, 7, 7);
  ZGLImageBuffer* record = zglCreateImageBuffer(&otherInfo, 0);
  zglSetImageBufferName(record, u"kept");
  const ZGLImageRect rect = {5, 5, 8, 8};
  EXPECT_EQ(zglReferImageBuffer(record, source, &rect), 0);
  EXPECT_EQ(record->pParent, root);
  EXPECT_EQ(record->rcView.x, 15);
  EXPECT_EQ(record->rcView.y, 25);
  EXPECT_EQ(record->width, 8);
  EXPECT_EQ(record->format, formatARGB);
  EXPECT_EQ(record->pPixels, root->pPixels + 25 * root->pitchLine + 15 * 4);
  EXPECT_EQ(std::u16string(record->pName), u"kept");
  // Held by the caller, by the source view and now by the re-pointed record.
  EXPECT_EQ(root->nRefCount, 3);
  // Re-pointing a view again lets go of its old root.
  const ZGLImageInfo thirdInfo = Info(formatARGB, 32, 4, 4);
  ZGLImageBuffer* third = zglCreateImageBuffer(&thirdInfo, 0);
  // Nothing of this lies within the 4 x 4 target. The call still succeeds and still changes the
  // parent, leaving an empty view, so a result of 0 does not promise pixels.
  const ZGLImageRect outside = {50, 50, 5, 5};
  EXPECT_EQ(zglReferImageBuffer(record, third, &outside), 0);
  EXPECT_EQ(record->width, 0);
  EXPECT_EQ(record->pParent, third);
  EXPECT_EQ(root->nRefCount, 2);
  for (ZGLImageBuffer* r : {record, third, source, root}) {
    EXPECT_EQ(zglReleaseImageBuffer(r), 0);
  }
}

// A root whose pixels views still address, or the source's own root, is
// left as it is.
TEST_F(ImageBufferTest, ReferRefusesARootThatOthersHold) {
  const ZGLImageInfo info = Info(formatARGB, 32, 10, 10);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  ZGLImageBuffer* view = zglNewImageBufferView(root, nullptr, stereoRight);
  ZGLImageBuffer* other = zglCreateImageBuffer(&info, 0);
  uint8_t* const pixels = root->pPixels;
  // A result of 1 means refused with nothing changed, which is why the pixel pointer saved
  // beforehand must still match.
  EXPECT_EQ(zglReferImageBuffer(root, other, nullptr), 1);
  EXPECT_EQ(root->pPixels, pixels);
  EXPECT_EQ(root->pParent, nullptr);
  // The source is a view of the very record to be re-pointed, so accepting it would make the root
  // its own parent.
  EXPECT_EQ(zglReferImageBuffer(root, view, nullptr), 1);
  zglReleaseImageBuffer(view);
  // The view is gone and no one else holds the root, so this refusal comes from the source being
  // the record itself.
  EXPECT_EQ(zglReferImageBuffer(root, root, nullptr), 1);
  EXPECT_EQ(zglReferImageBuffer(nullptr, root, nullptr), 3);
  // Only the caller holds it now: re-pointing frees its own pixels.
  EXPECT_EQ(zglReferImageBuffer(root, other, nullptr), 0);
  EXPECT_EQ(root->pParent, other);
  // The record now holds a reference on its new parent and gives it back here; the next line drops
  // the caller's own.
  zglReleaseImageBuffer(root);
  zglReleaseImageBuffer(other);
}

// The source may live only through the record's old parent: the new root is
// held before the old parent is let go.
TEST_F(ImageBufferTest, ReferToASourceHeldOnlyByTheOldParent) {
  const ZGLImageInfo info = Info(formatARGB, 32, 10, 10);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  ZGLImageBuffer* record = zglNewImageBufferView(root, nullptr, stereoRight);
  // The local pointer remains usable after this call only because the view still counts as a
  // holder.
  zglReleaseImageBuffer(root);  // record's reference is the only one left
  // The root's count goes from 1 to 2 and back to 1. In the opposite order it would reach 0 first
  // and the source would be freed while still in use.
  EXPECT_EQ(zglReferImageBuffer(record, root, nullptr), 0);
  EXPECT_EQ(record->pParent, root);
  EXPECT_EQ(root->nRefCount, 1);
  EXPECT_EQ(record->width, 10);
  zglReleaseImageBuffer(record);
}

// All expectations are relative to the counters at the start, so blocks already in use elsewhere
// do not matter. The bytes counted are those asked for, with no allowance for alignment or
// bookkeeping.
TEST_F(ImageBufferTest, MemoryCountersCountDataBytes) {
  const int blocks = g_countUsedImageBuffer;
  const int bytes = g_bytesUsedImageBuffer;
  void* block = zglAllocImageMemory(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  EXPECT_EQ(g_countUsedImageBuffer, blocks + 1);
  EXPECT_EQ(g_bytesUsedImageBuffer, bytes + 1000);
  // Only a lower bound, because the peak may already have been set higher by earlier allocations.
  EXPECT_GE(g_bytesMaxUsedImageBuffer, bytes + 1000);
  // A block has its own reference count, apart from any record: after this call it takes two
  // releases before the counters fall.
  zglAddRefImageMemory(block);
  zglReleaseImageMemory(block);
  EXPECT_EQ(g_countUsedImageBuffer, blocks + 1);
  zglReleaseImageMemory(block);
  EXPECT_EQ(g_bytesUsedImageBuffer, bytes);
  zglReleaseImageMemory(nullptr);
  // A name is a counted block of (length + 1) x 2 bytes.
  const ZGLImageInfo info = Info(formatARGB, 32, 1, 1);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, 0);
  // Taken after the record exists, so that its pixel bytes cancel out and only the name is
  // measured.
  const int withRecord = g_bytesUsedImageBuffer;
  zglSetImageBufferName(record, u"frame");
  EXPECT_EQ(g_bytesUsedImageBuffer, withRecord + 12);
  zglSetImageBufferName(record, u"a");
  // Two characters with the terminator make 4 bytes. The 12 of the previous name are gone, so
  // setting a name frees the one it replaces.
  EXPECT_EQ(g_bytesUsedImageBuffer, withRecord + 4);
  zglSetImageBufferName(record, nullptr);
  EXPECT_EQ(record->pName, nullptr);
  EXPECT_EQ(g_bytesUsedImageBuffer, withRecord);
  zglSetImageBufferName(record, u"left with the record");
  zglReleaseImageBuffer(record);
}

class CountedInterface : public ZGLImageBufferInterface {
 public:
  CountedInterface(int kind, int* deleted) : ZGLImageBufferInterface(kind), m_pDeleted(deleted) {}
  ~CountedInterface() override { ++*m_pDeleted; }
  int InvalidateRect(ZGLImageBuffer*, const ZGLImageRect*) override { return 0; }
  int UpdateFromImageBuffer(ZGLImageBuffer*) override { return 0; }
  int UpdateToImageBuffer(ZGLImageBuffer*, int) override { return 0; }
  int InvalidateAll() override { return 0; }

 private:
  // Points to a counter in the test and is not owned; the counter must outlive the interface.
  int* m_pDeleted;
};

TEST_F(ImageBufferTest, ReleaseDeletesInterfacesAndFreesWithTheLastReference) {
  int deleted = 0;
  const ZGLImageInfo info = Info(formatARGB, 32, 4, 4);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, 0);
  auto* first = new CountedInterface(16, &deleted);
  auto* second = new CountedInterface(256, &deleted);
  // Links the two into a chain that starts at the record. From here the record owns both, and the
  // test must not delete them itself.
  second->m_pNextInterface = first;
  record->pInterfaces = second;
  // Acts as a second holder. The first release then only lowers the count and has to leave the
  // chain alone.
  __atomic_add_fetch(&record->nRefCount, 1, __ATOMIC_RELAXED);
  EXPECT_EQ(zglReleaseImageBuffer(record), 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(zglReleaseImageBuffer(record), 0);
  // Both were deleted although the record points only to the second, so the last release follows
  // m_pNextInterface to the end.
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(zglReleaseImageBuffer(nullptr), 3);
}

TEST_F(ImageBufferTest, ClearAndInitFromInfo) {
  ZGLImageBuffer record;
  record.reserved = 9;
  record.nRefCount = 4;
  record.nLayerCount = 6;
  const ZGLImageInfo info = {formatRGB, 24, 3, 4, {5, 6}, 7, 3, 12, 99};
  // Takes over the description and resets the bookkeeping, the count of 4 to 0 and the 6 layers to
  // 1, but keeps the reserved word. Clear below differs in that it resets the reserved word too.
  record.InitFromInfo(info);
  EXPECT_EQ(record.reserved, 9u);
  EXPECT_EQ(record.ptOrigin.y, 6);
  EXPECT_EQ(record.colorClip, 7u);
  EXPECT_EQ(record.pitchLine, 12);
  EXPECT_EQ(record.nRefCount, 0);
  EXPECT_EQ(record.nLayerCount, 1);
  record.Clear();
  EXPECT_EQ(record.width, 0);
  EXPECT_EQ(record.reserved, 0u);
  EXPECT_EQ(record.nLayerCount, 1);
  EXPECT_EQ(ZGLImageBuffer::ptrFirstBufChain, nullptr);
}

// A local copy addresses the same pixels and owns nothing: the links and
// the name stay null, so releasing the source never reaches it, and its own
// reference count and reserved word stay.
TEST_F(ImageBufferTest, CopyFromMakesALocalRecordOfTheSamePixels) {
  const ZGLImageInfo info = Info(formatARGB, 32, 8, 6);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  ASSERT_NE(root, nullptr);
  const ZGLImageRect rect = {2, 1, 4, 3};
  ZGLImageBuffer* view = zglNewImageBufferView(root, &rect, 0);
  ASSERT_NE(view, nullptr);
  zglSetImageBufferName(view, u"view");
  ZGLImageBuffer copy;
  copy.reserved = 5;
  copy.nRefCount = 1;
  EXPECT_EQ(&copy.CopyFrom(*view), &copy);
  // Compares the first nine 32-bit words of both records in one go, so it depends on those fields
  // staying at the front in this order. The rest is checked member by member because some of it
  // must differ.
  EXPECT_EQ(std::memcmp(&copy, view, 9 * sizeof(uint32_t)), 0);
  EXPECT_EQ(copy.reserved, 5u);
  EXPECT_EQ(copy.nRefCount, 1);
  EXPECT_EQ(copy.pPixels, view->pPixels);
  EXPECT_EQ(copy.pPalette, view->pPalette);
  EXPECT_EQ(copy.recordFlags, view->recordFlags);
  EXPECT_EQ(copy.rcView.x, 2);
  EXPECT_EQ(copy.rcView.h, 3);
  EXPECT_EQ(copy.nLayerCount, view->nLayerCount);
  EXPECT_EQ(copy.pParent, nullptr);
  EXPECT_EQ(copy.pInterfaces, nullptr);
  EXPECT_EQ(copy.pName, nullptr);
  // A copy changes only its own pixel pointer and pitch.
  copy.pPixels += 4;
  // A negative pitch lets a copy walk the lines backwards; the view it was taken from must not
  // notice.
  copy.pitchLine = -copy.pitchLine;
  EXPECT_NE(view->pPixels, copy.pPixels);
  EXPECT_GT(view->pitchLine, 0);
  // Copying a record onto itself is allowed and still returns the record.
  EXPECT_EQ(&copy.CopyFrom(copy), &copy);
  // The copy holds no reference, so once these two releases are done its pixel pointer is stale
  // and must not be followed.
  EXPECT_EQ(zglReleaseImageBuffer(view), 0);
  EXPECT_EQ(zglReleaseImageBuffer(root), 0);
}

TEST(ImageBufferFlags, PublicFlagsBecomeRecordFlags) {
  // The 0x35000000 rows belong together: those high bits pass through only beside
  // bufferCompressedTexture and are dropped without it. The row with every bit set shows the full
  // reach of the mapping, 0x7F0F8F30, in which the topmost bit is missing.
  const struct {
    uint32_t buffer;
    uint64_t record;
  } cases[] = {
      {bufferOnMemory, 0},
      {bufferNoWritable, 0x20},
      {bufferNoReadable, 0x10},
      {bufferNonPowerOf2 | bufferForTexture | bufferForRenderTarget | bufferOnDeviceOnly, 0},
      {bufferForMipmapTexture, 0x100},
      {bufferCubeMapTexture, 0x200},
      {bufferDeviceRenderBuffer, 0x8000},
      {bufferMultisample, 0x800},
      {bufferCompressedTexture | 0x35000000, 0x10000 | 0x35000000},
      {0x35000000, 0},
      {bufferTexture3D, 0x400},
      {bufferTextureArray, 0x80000},
      {bufferSampleNoSmooth, 0x20000},
      {bufferSampleTiling, 0x40000},
      {0xFFFFFFFFu, 0x7F0F8F30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zglBufferFlagsToRecordFlags(c.buffer), c.record) << std::hex << c.buffer;
  }
}

}  // namespace
