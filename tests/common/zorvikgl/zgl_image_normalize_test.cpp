// Layout and format rebuilds of image records: device layouts, flags,
// counterparts that drop, BC1 blocks, relabelling and cutting to size.
#include "common/zorvikgl/zgl_image_normalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/zorvikgl/zgl_bc1.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_object_buffer_interface.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::MakeInfo;
using image_test::ReadPixel32;
using image_test::RecordingInterface;
using image_test::WritePixel32;

class NormalizeTest : public image_test::ImageMemoryFixture {};

// A pitchLine of 0 leaves the line length to the library, which pads some lines: ten 24-bit pixels
// created this way still need a rebuild to reach packed 30-byte lines. A nonzero value lets a test
// ask for its own padding.
ZGLImageBuffer* NewNormalizeRecord(uint32_t format, uint32_t depth, int width, int height, int pitchLine = 0) {
  ZGLImageInfo info = MakeInfo(format, depth, width, height);
  info.pitchLine = pitchLine;
  return zglCreateImageBuffer(&info, 0);
}

// A pattern that tells every pixel apart, written through the record's own addressing.
uint32_t NormalizePattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(y << 12 | x); }

// The colour bytes of pixel (x, y) of a 24- or 32-bit record.
uint32_t ReadNormalizeColour(const ZGLImageBuffer* record, int x, int y) {
  const uint8_t* p = record->pPixels + int64_t{y} * record->pitchLine + int64_t{x} * record->pitchPixel;
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

// Copies the low bytes of each value, as many as the pixel has. A 24-bit pixel loses only the
// constant 0xFF on top, so x and y, twelve bits each, stay distinct up to 4095 and
// ReadNormalizeColour can check them after a change of depth.
void WriteNormalizePattern(ZGLImageBuffer* record) {
  for (int y = 0; y < record->height; ++y) {
    for (int x = 0; x < record->width; ++x) {
      const uint32_t v = NormalizePattern(x, y);
      std::memcpy(record->pPixels + int64_t{y} * record->pitchLine + int64_t{x} * record->pitchPixel, &v,
                  record->pitchPixel < 4 ? record->pitchPixel : 4);
    }
  }
}

// One row per layout rule: the root the record ends up in.
TEST_F(NormalizeTest, LayoutRebuilds) {
  // The values after rebuilt describe the root, not the record: the record keeps the width and
  // height it was made with, even when its root is rounded up.
  struct Case {
    const char* name;
    uint32_t depth;
    int width, height, pitchLine;
    uint64_t flags;
    bool rebuilt;
    int rootWidth, rootHeight, rootDepth, rootPitchLine;
  };
  // The expected pitches follow from width and pixel size: 128 * 4 = 512 for the texture, 100 * 4
  // = 400 for packed 32-bit lines, 10 * 3 = 30 and 10 * 4 = 40 for the small image. A pitch of 408
  // has 8 bytes of padding per line, which is enough to force a rebuild, while 400 is left alone.
  const Case cases[] = {
      {"24-bit to a power-of-two texture", 24, 100, 60, 0, 0x3, true, 128, 64, 32, 512},
      {"packed lines already", 32, 100, 6, 400, 0x5, false, 100, 6, 32, 400},
      {"padded lines are packed", 32, 100, 6, 408, 0x5, true, 100, 6, 32, 400},
      {"24-bit lines packed", 24, 10, 3, 0, 0x4, true, 10, 3, 24, 30},
      {"24-bit to 4-byte pixels, any size", 24, 10, 3, 0, 0x1, true, 10, 3, 32, 40},
      {"flags only", 32, 64, 32, 0, 0x70100, false, 64, 32, 32, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLImageBuffer* record = NewNormalizeRecord(formatRGB, c.depth, c.width, c.height, c.pitchLine);
    WriteNormalizePattern(record);
    // A rebuild gives the record a new parent, so comparing the pointer before and after tells
    // whether one took place.
    ZGLImageBuffer* before = record->pParent;
    ASSERT_EQ(zglNormalizeImageBuffer(record, c.flags), 0);
    // A record that was not rebuilt may be its own root and have no parent; its own fields are
    // then the ones to compare.
    ZGLImageBuffer* root = record->pParent != nullptr ? record->pParent : record;
    EXPECT_EQ(record->pParent != before, c.rebuilt);
    EXPECT_EQ(root->width, c.rootWidth);
    EXPECT_EQ(root->height, c.rootHeight);
    EXPECT_EQ(root->depth, static_cast<uint32_t>(c.rootDepth));
    EXPECT_EQ(root->pitchLine, c.rootPitchLine);
    EXPECT_EQ(record->width, c.width);
    EXPECT_EQ(record->height, c.height);
    EXPECT_EQ(record->rcView.x, 0);
    EXPECT_EQ(record->recordFlags & 0x70100, c.flags & 0x70100);
    // The steps of height - 1 and width - 1 visit just the four corners. Each new case needs both
    // sides to be at least 2, because a side of 1 gives a step of 0 and the loop would not end.
    for (int y = 0; y < c.height; y += c.height - 1) {
      for (int x = 0; x < c.width; x += c.width - 1) {
        EXPECT_EQ(ReadNormalizeColour(record, x, y), NormalizePattern(x, y) & 0xFFFFFFu) << x << ", " << y;
      }
    }
    zglReleaseImageBuffer(record);
  }
}

TEST_F(NormalizeTest, RebuildingTwiceRebuildsOnce) {
  ZGLImageBuffer* record = NewNormalizeRecord(formatRGB, 24, 100, 60);
  ASSERT_EQ(zglNormalizeImageBuffer(record, 0x3), 0);
  ZGLImageBuffer* root = record->pParent;
  ASSERT_NE(root, nullptr);
  // The root now has 4-byte pixels and sides of 128 and 64, which already satisfy the same flags,
  // so the second call must succeed without replacing it.
  ASSERT_EQ(zglNormalizeImageBuffer(record, 0x3), 0);
  EXPECT_EQ(record->pParent, root);
  zglReleaseImageBuffer(record);
}

TEST_F(NormalizeTest, AViewIsRebuiltFromItsOwnAreaAndLeavesTheOldRootToOthers) {
  ZGLImageBuffer* root = NewNormalizeRecord(formatARGB, 32, 40, 40);
  WriteNormalizePattern(root);
  const ZGLImageRect rect = {10, 20, 12, 6};
  // The view starts at (10, 20), so its pixel (0, 0) is the root's (10, 20) and its last pixel
  // (11, 5) is the root's (21, 25). The same pixels must still be found through the view after it
  // has moved to a new root.
  ZGLImageBuffer* view = zglNewImageBufferView(root, &rect, stereoRight);
  ASSERT_EQ(zglNormalizeImageBuffer(view, 0x3), 0);
  EXPECT_NE(view->pParent, root);
  EXPECT_EQ(view->pParent->width, 64) << "the old root's size, rounded";
  EXPECT_EQ(view->width, 12);
  EXPECT_EQ(ReadPixel32(view, 0, 0), NormalizePattern(10, 20));
  EXPECT_EQ(ReadPixel32(view, 11, 5), NormalizePattern(21, 25));
  // The view's reference on the old root must be dropped when it is re-pointed, leaving the one
  // this test holds. The old root's pixels must also survive, since its holder goes on reading
  // them.
  EXPECT_EQ(root->nRefCount, 1) << "the view let go of it";
  EXPECT_EQ(ReadPixel32(root, 39, 39), NormalizePattern(39, 39));
  zglReleaseImageBuffer(view);
  zglReleaseImageBuffer(root);
}

// Views address a root's pixels and cannot follow it into a new layout: a
// root that others hold keeps its pixels where they are.
TEST_F(NormalizeTest, ARootThatOthersHoldIsNotRebuilt) {
  ZGLImageBuffer* root = NewNormalizeRecord(formatARGB, 32, 10, 10);
  const ZGLImageRect rect = {2, 3, 4, 4};
  ZGLImageBuffer* view = zglNewImageBufferView(root, &rect, stereoRight);
  uint8_t* pixels = root->pPixels;
  // The 10 x 10 root would have to grow to 16 x 16, which moves its pixels while the view still
  // addresses them. The refusal has to come before anything is written: the 0x100 passed along
  // must not appear in the flags either.
  EXPECT_EQ(zglNormalizeImageBuffer(root, 0x3 | 0x100), 1);
  EXPECT_EQ(root->pParent, nullptr);
  EXPECT_EQ(root->pPixels, pixels);
  EXPECT_EQ(root->recordFlags, 0u);
  // Lines of 10 * 4 = 40 bytes are packed already, so this request needs no new layout and is
  // allowed even though a view holds the root.
  EXPECT_EQ(zglNormalizeImageBuffer(root, 0x5 | 0x100), 0) << "no pixel moves: the flags change";
  EXPECT_EQ(root->pPixels, pixels);
  EXPECT_EQ(root->recordFlags, 0x100u);
  EXPECT_EQ(zglNormalizeImageBuffer(view, 0x3), 0) << "a view is re-pointed; nothing addresses it";
  EXPECT_EQ(view->pParent->width, 16);
  zglReleaseImageBuffer(view);
  // The view gave up its hold on this root when it was re-pointed and has since been released, so
  // the request refused above now goes through.
  EXPECT_EQ(zglNormalizeImageBuffer(root, 0x3), 0) << "held by no one else now";
  zglReleaseImageBuffer(root);
}

TEST_F(NormalizeTest, CounterpartsThatDropGoWhileTheBackLinkStays) {
  ZGLImageBuffer* record = NewNormalizeRecord(formatARGB, 32, 10, 10);
  int deleted = 0;
  // Attached interfaces belong to the record, and the test never deletes them itself. Each attach
  // puts the new one at the head of the list, so the order before the rebuild is kept, link,
  // texture.
  ZGLImageBuffer::AttachInterface(record, new RecordingInterface(interfaceKindOpenGLTexture, nullptr, &deleted));
  auto* link = new ZGLImageObjectBufferInterface;
  ZGLImageBuffer::AttachInterface(record, link);
  auto* kept = new RecordingInterface(3, nullptr, &deleted);
  // Makes this recorder stay through the rebuild, where the texture recorder goes. Taking the
  // texture off the tail must leave kept and link joined, in the same order and properly ended.
  kept->drop = false;
  ZGLImageBuffer::AttachInterface(record, kept);
  ASSERT_EQ(zglNormalizeImageBuffer(record, 0x3), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(record->pInterfaces, kept);
  EXPECT_EQ(kept->m_pNextInterface, link);
  EXPECT_EQ(link->m_pNextInterface, nullptr);
  zglReleaseImageBuffer(record);
  // The second deletion is that of kept, freed with the record. The link has no counter and does
  // not show in this number.
  EXPECT_EQ(deleted, 2);
}

TEST_F(NormalizeTest, PaletteAndCompressionKindSurviveTheRebuild) {
  ZGLImageBuffer* record = NewNormalizeRecord(formatRGB | formatFlagPalette, 8, 5, 5);
  record->pPalette[3] = 0xFF123456;
  // The old and new kinds share bits on purpose: merging 0x25 with 0x41 would give 0x65, so the
  // check for 0x41 passes only if the old kind is cleared before the new one is set.
  record->recordFlags = 0x25000000;
  ASSERT_EQ(zglNormalizeImageBuffer(record, 0x2 | recordFlagCompressed | 0x41000000), 0);
  EXPECT_EQ(record->pPalette[3], 0xFF123456u);
  EXPECT_NE(record->pPalette, nullptr);
  EXPECT_EQ(record->pParent->width, 8);
  EXPECT_EQ(record->recordFlags & 0x7F010000, 0x41010000u) << "the kind replaced, not mixed";
  zglReleaseImageBuffer(record);
}

TEST_F(NormalizeTest, EmptyAndMissingRecordsAreRefusedUntouched) {
  // A null record gives the same code, 1, as an empty one.
  EXPECT_EQ(zglNormalizeImageBuffer(nullptr, 0x3), 1);
  struct Case {
    int width, height;
  };
  // One side of zero is enough for a refusal, whichever side it is. Parent, pixels and flags are
  // all compared, so a call that set the 0x100 flag before noticing the empty size would fail
  // here.
  for (const Case c : {Case{0, 7}, Case{7, 0}}) {
    ZGLImageBuffer* record = NewNormalizeRecord(formatARGB, 32, c.width, c.height);
    ZGLImageBuffer* parent = record->pParent;
    uint8_t* pixels = parent->pPixels;
    EXPECT_EQ(zglNormalizeImageBuffer(record, 0x3 | 0x100), 1);
    EXPECT_EQ(record->pParent, parent);
    EXPECT_EQ(parent->pPixels, pixels);
    EXPECT_EQ(record->recordFlags, 0u);
    zglReleaseImageBuffer(record);
  }
}

TEST_F(NormalizeTest, DeviceOnlyRootsGetADeviceOnlyRoot) {
  const ZGLImageInfo info = MakeInfo(formatRGB, 24, 10, 6);
  // Without pixel memory there is nothing to convert, yet the layout still has to change: the new
  // root is 16 wide for a width of 10, has no pixels either, and the record keeps the flag that
  // says so.
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  ASSERT_EQ(zglNormalizeImageBuffer(record, 0x3), 0);
  ASSERT_NE(record->pParent, nullptr);
  EXPECT_EQ(record->pParent->pPixels, nullptr);
  EXPECT_EQ(record->pParent->width, 16);
  EXPECT_EQ(record->recordFlags & recordFlagNoPixelMemory, recordFlagNoPixelMemory);
  zglReleaseImageBuffer(record);
}

TEST_F(NormalizeTest, FormatRebuilds) {
  ZGLImageBuffer* rgb = NewNormalizeRecord(formatRGB, 32, 8, 4);
  WriteNormalizePattern(rgb);
  zglSetImageBufferName(rgb, u"frame");
  EXPECT_EQ(zglNormalizeImageBufferFormat(nullptr, formatRGB, 32, 0, 0, 0), nullptr);
  // Zero for format or depth stands for the record's present value. When nothing has to change the
  // same pointer comes back without a further reference to release, so a caller must compare the
  // result with its argument before releasing both.
  EXPECT_EQ(zglNormalizeImageBufferFormat(rgb, 0, 0, 0, 0, 0), rgb) << "own format and depth";
  EXPECT_EQ(zglNormalizeImageBufferFormat(rgb, formatRGB, 32, 0, 0, 0), rgb);

  ZGLImageBuffer* packed = zglNormalizeImageBufferFormat(rgb, formatRGB, 24, 0, 0, 0);
  ASSERT_NE(packed, rgb);
  EXPECT_EQ(packed->pitchPixel, 3) << "the new depth's own step";
  EXPECT_EQ(std::u16string(packed->pName), u"frame");
  for (int x = 0; x < 8; ++x) {
    // Both threes differ in meaning: the first picks the last of the four rows, the second steps
    // by the three bytes of a packed pixel.
    const uint8_t* p = packed->pPixels + 3 * packed->pitchLine + 3 * x;
    EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16, static_cast<int>(NormalizePattern(x, 3) & 0xFFFFFF)) << x;
  }
  ZGLImageBuffer* grey = zglNormalizeImageBufferFormat(rgb, formatGray, 8, 0, 0, 0);
  EXPECT_EQ(grey->pitchPixel, 1);
  zglReleaseImageBuffer(grey);
  zglReleaseImageBuffer(packed);

  // Relabelling works in place, so rgb itself is BGR from here on and the later conversions in
  // this test start from that format.
  ZGLImageBuffer* same = zglNormalizeImageBufferFormat(rgb, formatBGR, 32, normalizeFormatRelabel, 0, 0);
  EXPECT_EQ(same, rgb);
  EXPECT_EQ(rgb->format, formatBGR) << "only the code changes";
  EXPECT_EQ(ReadPixel32(rgb, 2, 1), NormalizePattern(2, 1));
  // A label that would change the layout (halves, blocks, palette) converts.
  for (const uint32_t layout : {formatFlagSideBySide, formatFlagBlock4x4, formatFlagPalette}) {
    ZGLImageBuffer* relaid = zglNormalizeImageBufferFormat(rgb, formatBGR | layout, 32, normalizeFormatRelabel, 0, 0);
    EXPECT_NE(relaid, rgb) << std::hex << layout;
    EXPECT_EQ(rgb->format, formatBGR);
    zglReleaseImageBuffer(relaid);
  }
  // Pixel (2, 1) holds 0xFF001002, in memory the bytes 02 10 00 FF. Going from BGR back to RGB
  // exchanges the first and third bytes, which gives 00 10 02 FF, read as 0xFF021000.
  ZGLImageBuffer* swapped = zglNormalizeImageBufferFormat(rgb, formatRGB, 32, 0, 0, 0);
  EXPECT_NE(swapped, rgb);
  EXPECT_EQ(ReadPixel32(swapped, 2, 1), 0xFF021000u) << "converted, red and blue exchanged";
  zglReleaseImageBuffer(swapped);
  zglReleaseImageBuffer(rgb);
}

TEST_F(NormalizeTest, CastSizeCutsAViewOfTheResult) {
  struct Case {
    const char* name;
    int width, height;
    uint32_t depth;
    uint32_t flags;
    int maxWidth, maxHeight;
    int viewWidth, viewHeight, top;
    bool cut;
  };
  // The bottom cut starts at row 100 - 64 = 36. A side within its limit keeps its length, as the
  // 40 rows do under a limit of 64, and a record that fits on both sides comes back as it is.
  const Case cases[] = {
      {"top-left", 100, 40, 32, normalizeFormatCastSize, 64, 64, 64, 40, 0, true},
      {"bottom rows", 100, 100, 32, normalizeFormatCastSize | normalizeFormatCastSizeBottom, 64, 64, 64, 64, 36, true},
      {"fits already", 50, 40, 32, normalizeFormatCastSize, 64, 64, 50, 40, 0, false},
      {"converted and cut", 100, 40, 24, normalizeFormatCastSize, 64, 64, 64, 40, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLImageBuffer* record = NewNormalizeRecord(formatRGB, 32, c.width, c.height);
    // Counted after the source exists, so that releasing the result must bring the number back
    // exactly. For the case that converts and cuts, that one release has to free both the view and
    // the converted record beneath it.
    const int blocks = g_countUsedImageBuffer;
    ZGLImageBuffer* result = zglNormalizeImageBufferFormat(record, formatRGB, c.depth, c.flags, c.maxWidth, c.maxHeight);
    EXPECT_EQ(result->width, c.viewWidth);
    EXPECT_EQ(result->height, c.viewHeight);
    EXPECT_EQ(result->rcView.y, c.top);
    EXPECT_EQ(result != record, c.cut || c.depth != 32);
    if (result != record) {
      zglReleaseImageBuffer(result);
    }
    EXPECT_EQ(g_countUsedImageBuffer, blocks) << "the view held the only reference to what was made";
    zglReleaseImageBuffer(record);
  }
}

// Sides of whole blocks are compressed (24-bit pixels widened first); other
// sides give plain 32-bit pixels, never pixels labelled as blocks.
TEST_F(NormalizeTest, BlockFormats) {
  constexpr uint32_t kBlocks = formatRGB | formatFlagBlock4x4;
  // Thirty is not a multiple of four, so this record cannot be divided into whole blocks.
  ZGLImageBuffer* odd = NewNormalizeRecord(formatARGB, 32, 30, 30);
  ZGLImageBuffer* plain = zglNormalizeImageBufferFormat(odd, kBlocks, 4, 0, 0, 0);
  EXPECT_EQ(plain->format, formatRGB);
  EXPECT_EQ(plain->depth, 32u);
  EXPECT_EQ(plain->pitchPixel, 4);
  zglReleaseImageBuffer(plain);
  zglReleaseImageBuffer(odd);

  ZGLImageBuffer* source = NewNormalizeRecord(formatRGB, 24, 32, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = source->pPixels + y * source->pitchLine + 3 * x;
      // The largest value is (31 + 31) * 4 = 248, so the gradient fits a byte without wrapping. It
      // runs the same in the first two channels while the third stays constant.
      p[0] = static_cast<uint8_t>((x + y) * 4);
      p[1] = static_cast<uint8_t>((x + y) * 4);
      p[2] = 0x80;
    }
  }
  zglSetImageBufferName(source, u"bricks");
  source->recordFlags = 0x7;
  ZGLImageBuffer* blocks = zglNormalizeImageBufferFormat(source, kBlocks, 0, 0, 0, 0);
  ASSERT_NE(blocks, source);
  EXPECT_EQ(blocks->format, kBlocks);
  EXPECT_EQ(blocks->depth, 4u);
  // The pitch counts one pixel line: 32 pixels of 4 bits are 16 bytes. A row of blocks covers four
  // lines, 64 bytes, or eight blocks of 8 bytes; hence the factor 4 on the pitch when the blocks
  // are addressed below.
  EXPECT_EQ(blocks->pitchLine, 16);
  EXPECT_EQ(blocks->recordFlags, 0u) << "layout bits dropped";
  EXPECT_EQ(std::u16string(blocks->pName), u"bricks");
  EXPECT_EQ(zglGetImageMemorySize(blocks->pPixels), 64 * 8) << "64 blocks";
  int worst = 0;
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      uint32_t decoded[16];
      zglDecodeBC1Block(decoded, blocks->pPixels + 4 * blocks->pitchLine * j + 8 * i);
      for (int k = 0; k < 16; ++k) {
        const int x = 4 * i + k % 4;
        const int y = 4 * j + k / 4;
        // Decoded pixels run row by row within the block, so k = 6 is column 2 of row 1. The
        // gradient spans 6 * 4 = 24 levels in a block and BC1 offers at most four colours there,
        // which is why a limit on the error is checked and not equality.
        worst = std::max(worst, std::abs(static_cast<int>(decoded[k] & 0xFF) - (x + y) * 4));
        worst = std::max(worst, std::abs(static_cast<int>((decoded[k] >> 8) & 0xFF) - (x + y) * 4));
      }
    }
  }
  EXPECT_LE(worst, 12) << "each block decodes near its gradient";
  ZGLImageBuffer* again = zglNormalizeImageBufferFormat(blocks, kBlocks, 4, 0, 0, 0);
  EXPECT_EQ(again, blocks) << "already blocks";

  ZGLImageBuffer* flat = NewNormalizeRecord(formatARGB, 32, 8, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      WritePixel32(flat, x, y, y == 0 ? 0x00000000 : 0xFFFFFFFF);  // a transparent top row
    }
  }
  ZGLImageBuffer* alpha = zglNormalizeImageBufferFormat(flat, formatARGB | formatFlagBlock4x4, 4,
                                                        normalizeFormatNoDiffusion, 0, 0);
  uint32_t decoded[16];
  // Only the first of the two blocks is decoded. Entry 0 is pixel (0, 0) from the transparent row
  // and entry 15 is pixel (3, 3) from the opaque white part, so one block has to carry both kinds.
  zglDecodeBC1Block(decoded, alpha->pPixels);
  EXPECT_EQ(decoded[0] >> 24, 0u) << "transparent pixels kept with the alpha format";
  EXPECT_EQ(decoded[15], 0xFFFFFFFFu);
  zglReleaseImageBuffer(alpha);
  zglReleaseImageBuffer(flat);
  zglReleaseImageBuffer(blocks);
  zglReleaseImageBuffer(source);
}

}  // namespace
