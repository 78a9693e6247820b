// The bitmap-surface counterpart: its bottom-up layout, the stale region,
// copies and conversions both ways, and the screen capture's protocol on an
// image (surface made from the image, drawn into, synced back).
#include "linux/zorvikgl/zgl_image_win32_dibitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::MakeInfo;
using image_test::ReadPixel32;
using image_test::WritePixel32;

class DIBitmapTest : public image_test::ImageMemoryFixture {};

// A smart image owning a new record of this format, depth and size.
ZGLSmartImage* NewSurfaceTestImage(uint32_t format, uint32_t depth, int width, int height) {
  const ZGLImageInfo info = MakeInfo(format, depth, width, height);
  // The caller deletes the image; the record was made for it alone and is not released separately.
  return new ZGLSmartImage(zglCreateImageBuffer(&info, 0));
}

TEST_F(DIBitmapTest, SurfaceIsBottomUpWithStridesOfWholeWords) {
  struct Case {
    uint32_t format, depth;
    int width;
    uint32_t surfaceFormat, surfaceDepth;
    int stride;
  };
  // A line is width times bytes per pixel, rounded up to a multiple of 4: five 24-bit pixels take
  // 15 bytes and get 16, four take 12 and stay at 12. Grey and 16-bit records get 32-bit surfaces,
  // so five grey pixels need 20 bytes.
  const Case cases[] = {
      {formatRGB, 24, 5, formatRGB, 24, 16},   {formatRGB, 24, 4, formatRGB, 24, 12},
      {formatARGB, 32, 5, formatARGB, 32, 20}, {formatABGR, 32, 3, formatARGB, 32, 12},
      {formatGray, 8, 5, formatRGB, 32, 20},   {formatRGB, 16, 3, formatRGB, 32, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << std::dec << " depth " << c.depth << " width " << c.width);
    ZGLSmartImage* image = NewSurfaceTestImage(c.format, c.depth, c.width, 3);
    ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->m_nStride, c.stride);
    // Negative because the next image row lies one stride earlier in memory. Code that walks the
    // surface must add this signed pitch, not the stride.
    EXPECT_EQ(dib->m_bufImage.pitchLine, -c.stride);
    EXPECT_EQ(dib->m_bufImage.format, c.surfaceFormat);
    EXPECT_EQ(dib->m_bufImage.depth, c.surfaceDepth);
    EXPECT_EQ(dib->m_bufImage.pitchPixel, static_cast<int>(c.surfaceDepth / 8));
    EXPECT_EQ(dib->m_bufImage.width, c.width);
    // With three rows, row 0 begins two strides after the start of the memory and row 2 begins at
    // m_pBits itself.
    EXPECT_EQ(dib->m_bufImage.pPixels, dib->m_pBits + 2 * c.stride) << "pixel (0, 0) starts the last memory line";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dib->m_pBits) % 64, 0u);
    // The surface is attached to the image and is never deleted by the test, so dib must not be
    // used after this line.
    delete image;
  }
}

TEST_F(DIBitmapTest, StaleRegionGrowsToTheBoundingBox) {
  // Built directly, with no image or pixels behind it, so only the bookkeeping of stale areas is
  // tested.
  ZGLImageWin32DIBitmap dib;
  EXPECT_TRUE(dib.m_bWholeStale) << "a new surface is stale as a whole";
  // Cleared by hand because a whole that is stale would hide what the rectangles do.
  dib.m_bWholeStale = false;
  const ZGLImageRect a = {0, 0, 10, 10};
  const ZGLImageRect b = {20, 5, 5, 10};
  EXPECT_EQ(dib.InvalidateRect(nullptr, &a), 0);
  EXPECT_TRUE(dib.m_bRegionStale);
  EXPECT_EQ(dib.m_rcStale, a);
  dib.InvalidateRect(nullptr, &b);
  // The right edge is the larger of 10 and 20 + 5, the bottom the larger of 10 and 5 + 10, which
  // gives 25 by 15. The box also takes in corners that neither rectangle touched: too much may be
  // copied, but never too little.
  EXPECT_EQ(dib.m_rcStale, (ZGLImageRect{0, 0, 25, 15}));
  EXPECT_FALSE(dib.m_bWholeStale);
  // A null rectangle stands for the whole surface.
  dib.InvalidateRect(nullptr, nullptr);
  EXPECT_TRUE(dib.m_bWholeStale);
  dib.InvalidateRect(nullptr, &a);
  EXPECT_TRUE(dib.m_bWholeStale) << "a rectangle does not narrow a whole that is stale";
  EXPECT_EQ(dib.InvalidateAll(), 0);
  EXPECT_TRUE(dib.DropOnRebuild(nullptr));
}

TEST_F(DIBitmapTest, UpdatesCopyOnlyWhatIsStale) {
  ZGLSmartImage* image = NewSurfaceTestImage(formatARGB, 32, 8, 4);
  ZGLImageBuffer* buffer = image->GetImageBuffer();
  // Written before the surface exists, so it can only get there through the first full copy made
  // by FromImageObject.
  WritePixel32(buffer, 1, 1, 0x11223344);
  ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 1, 1), 0x11223344u) << "the whole image went in";
  EXPECT_FALSE(dib->m_bWholeStale);
  EXPECT_FALSE(dib->m_bRegionStale);
  // These two writes go straight to memory without a lock, so nothing reports them and the surface
  // can't know that it is behind.
  WritePixel32(buffer, 2, 2, 0x55667788);
  WritePixel32(buffer, 6, 3, 0x99AABBCC);
  dib->UpdateFromImageBuffer(buffer);
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 2, 2), 0u) << "nothing stale, nothing copied";
  // Reports one of the two changed pixels. The other, at (6, 3), is just as new in the buffer but
  // must stay 0 on the surface, which shows that the copy keeps to the reported rectangle.
  const ZGLImageRect rect = {2, 2, 1, 1};
  image->NotifyBufferUpdate(&rect);
  dib->UpdateFromImageBuffer(buffer);
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 2, 2), 0x55667788u);
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 6, 3), 0u) << "outside the stale region";
  EXPECT_EQ(ZGLImageWin32DIBitmap::FromImageObject(image), dib) << "found again, not made twice";
  delete image;
}

TEST_F(DIBitmapTest, RedFirstPixelsAreConvertedBothWays) {
  ZGLSmartImage* image = NewSurfaceTestImage(formatABGR, 32, 4, 2);
  WritePixel32(image->GetImageBuffer(), 3, 1, 0xFF332211);  // bytes R 0x11, G 0x22, B 0x33, A
  ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
  ASSERT_NE(dib, nullptr);
  // Red and blue change places while green and alpha stay: 0xFF332211 in the image is 0xFF112233
  // on the surface.
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 3, 1), 0xFF112233u) << "blue first on the surface";
  // Drawn on the surface only. The sync must swap the same two bytes on the way back, turning
  // 0xFFAABBCC into 0xFFCCBBAA.
  WritePixel32(&dib->m_bufImage, 0, 0, 0xFFAABBCC);
  EXPECT_EQ(image->SyncBufferInterface(interfaceKindDIBitmap), 0);
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 0, 0), 0xFFCCBBAAu);
  // Not drawn on in between, so it was swapped going in and again coming out, and must end as it
  // began.
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 3, 1), 0xFF332211u);
  delete image;
}

// Narrower records get a 32-bit surface and are converted both ways: the
// native 16-bit layout (5-5-5) never meets the engine's 5-6-5 pixels.
TEST_F(DIBitmapTest, EightAndSixteenBitRecordsRoundTripThroughAWideSurface) {
  ZGLSmartImage* grey = NewSurfaceTestImage(formatGray, 8, 3, 2);
  grey->GetImageBuffer()->pPixels[1] = 0x80;
  ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(grey);
  ASSERT_NE(dib, nullptr);
  // The mask drops the top byte, so the test checks the three equal colour bytes and leaves the
  // fourth open.
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 1, 0) & 0xFFFFFFu, 0x808080u);
  WritePixel32(&dib->m_bufImage, 2, 1, 0xFF404040);
  grey->SyncBufferInterface(interfaceKindDIBitmap);
  // Surface pixel (2, 1) was drawn with three equal channels of 0x40 and comes back as that single
  // grey byte. The buffer is upright, so row 1 is one positive pitch down.
  EXPECT_EQ(grey->GetImageBuffer()->pPixels[grey->GetImageBuffer()->pitchLine + 2], 0x40);
  // Went out to 32 bits and back without being drawn on; the conversion must not shift a grey
  // value.
  EXPECT_EQ(grey->GetImageBuffer()->pPixels[1], 0x80);
  delete grey;

  ZGLSmartImage* wide = NewSurfaceTestImage(formatRGB, 16, 2, 1);
  // All five red bits set and nothing else. Widening must fill the channel to 0xFF and not stop at
  // 0xF8, which is what a plain shift of five bits would give.
  const uint16_t red565 = 0xF800;
  std::memcpy(wide->GetImageBuffer()->pPixels, &red565, 2);
  dib = ZGLImageWin32DIBitmap::FromImageObject(wide);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(ReadPixel32(&dib->m_bufImage, 0, 0) & 0xFFFFFFu, 0xFF0000u);
  WritePixel32(&dib->m_bufImage, 1, 0, 0xFF0000FF);  // blue
  wide->SyncBufferInterface(interfaceKindDIBitmap);
  uint16_t back[2];
  std::memcpy(back, wide->GetImageBuffer()->pPixels, 4);
  EXPECT_EQ(back[0], 0xF800);
  // Full blue fits the low five bits. A 5-5-5 result would agree here, so it is the red pixel,
  // 0xF800 against 0x7C00, that tells the two layouts apart.
  EXPECT_EQ(back[1], 0x001F);
  delete wide;
}

TEST_F(DIBitmapTest, SyncAfterASmallWriteBringsBackTheWholeSurface) {
  ZGLSmartImage* image = NewSurfaceTestImage(formatARGB, 32, 16, 8);
  ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
  ASSERT_NE(dib, nullptr);
  // Someone writes a small part of the image through a lock meanwhile.
  ZGLImageInfo info{};
  const ZGLImageRect small = {1, 1, 2, 2};
  // The write lock covers only the 2 by 2 rectangle, so that is all the image reports as changed
  // when it is unlocked.
  ASSERT_NE(image->LockBuffer(&info, lockWrite, &small), nullptr);
  image->UnlockBuffer(lockWrite);
  // The capture then draws the whole surface and syncs it back.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Each pixel holds its own position, row in the second byte and column in the lowest, so a
      // shifted or flipped copy shows: (15, 7) gives 0xFF00070F.
      WritePixel32(&dib->m_bufImage, x, y, 0xFF000000u | static_cast<uint32_t>(y << 8 | x));
    }
  }
  // The stale region says what the surface lacks from the image, not what was drawn on the
  // surface. Limiting this copy to it would bring back four pixels and lose the rest.
  image->SyncBufferInterface(interfaceKindDIBitmap);
  // This corner and the opposite one both lie outside the small rectangle.
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 15, 7), 0xFF00070Fu);
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 0, 0), 0xFF000000u);
  delete image;
}

TEST_F(DIBitmapTest, WithoutASurfaceNothingIsCopied) {
  ZGLSmartImage* image = NewSurfaceTestImage(formatGray, 4, 8, 2);  // no surface for 4 bits
  ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->m_pBits, nullptr);
  EXPECT_EQ(dib->m_bufImage.pPixels, nullptr);
  // A marker byte: the sync has no surface to read from, so it must report success and leave the
  // image's own pixels as they are.
  image->GetImageBuffer()->pPixels[0] = 0x5A;
  EXPECT_EQ(image->SyncBufferInterface(interfaceKindDIBitmap), 0);
  EXPECT_EQ(image->GetImageBuffer()->pPixels[0], 0x5A);
  delete image;

  ZGLSmartImage* blocks = NewSurfaceTestImage(formatRGB | formatFlagBlock4x4, 32, 8, 8);
  dib = ZGLImageWin32DIBitmap::FromImageObject(blocks);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->m_pBits, nullptr) << "no surface for blocks, even 32 bits deep";
  EXPECT_EQ(blocks->SyncBufferInterface(interfaceKindDIBitmap), 0);
  delete blocks;

  // Null and an empty wrapper both give null, unlike the two images above, which have a buffer and
  // so get an object even without a surface.
  EXPECT_EQ(ZGLImageWin32DIBitmap::FromImageObject(nullptr), nullptr);
  ZGLImage empty;
  EXPECT_EQ(ZGLImageWin32DIBitmap::FromImageObject(&empty), nullptr) << "nothing to attach to";
}

// What the screen capture does each frame, from an empty image to the
// pixels it reads back, run 1,000 times: every surface and buffer is freed.
TEST_F(DIBitmapTest, CaptureShapedPathLeavesNothingBehind) {
  constexpr int kWidth = 1920;
  constexpr int kHeight = 1080;
  // Taken before the first image is made; each run must bring the count back to exactly this
  // number.
  const int countBefore = g_countUsedImageBuffer;
  // Reused for each line. Only its first and last pixels change; the ones between stay zero.
  std::vector<uint32_t> line(kWidth);
  for (int run = 0; run < 1000; ++run) {
    auto* image = new ZGLImage;
    // The wrapper starts empty, so this call also makes the multi-image inside it that the next
    // check looks for.
    ASSERT_EQ(image->CreateBuffer(kWidth, kHeight, formatRGB, 32), 0);
    ASSERT_NE(vkl_cast<ZGLMultiImage>(image->GetImageObject()), nullptr);
    ZGLImageWin32DIBitmap* dib = ZGLImageWin32DIBitmap::FromImageObject(image);
    ASSERT_NE(dib, nullptr);
    // 1920 * 4 = 7680 bytes with no padding, which lets the loop below copy a full line at each
    // stride.
    ASSERT_EQ(dib->m_nStride, kWidth * 4);
    // The capture writes lines bottom-up: memory line k is image row H-1-k.
    const uint32_t stamp = static_cast<uint32_t>(run) << 20;
    for (int k = 0; k < kHeight; ++k) {
      const uint32_t row = static_cast<uint32_t>(kHeight - 1 - k);
      // Run and row share one number without overlapping: rows end at 1079, well below bit 20, and
      // runs end at 999, which fits in the ten bits from 20 up. A pixel left over from an earlier
      // run therefore fails the comparison as surely as one from a wrong row.
      line[0] = stamp | row;
      // The last pixel holds the inverse of the first, so a line that is cut short or shifted is
      // noticed. It also sets the highest byte, which has to survive although the format is RGB.
      line[kWidth - 1] = ~(stamp | row);
      std::memcpy(dib->m_pBits + int64_t{k} * dib->m_nStride, line.data(), kWidth * 4);
    }
    ASSERT_EQ(image->SyncBufferInterface(interfaceKindDIBitmap), 0);
    ZGLImageInfo info{};
    const uint8_t* pixels = image->LockBuffer(&info, lockRead, nullptr);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(info.pitchLine, kWidth * 4) << "the buffer is upright";
    for (int y = 0; y < kHeight; ++y) {
      uint32_t first, last;
      std::memcpy(&first, pixels + int64_t{y} * info.pitchLine, 4);
      std::memcpy(&last, pixels + int64_t{y} * info.pitchLine + (kWidth - 1) * 4, 4);
      ASSERT_EQ(first, stamp | static_cast<uint32_t>(y)) << "run " << run << " row " << y;
      ASSERT_EQ(last, ~(stamp | static_cast<uint32_t>(y)));
    }
    // Result 0 shows that the read lock was still held, and it is given back before the image is
    // deleted.
    ASSERT_EQ(image->UnlockBuffer(lockRead), 0);
    delete image;
    // Checked inside the loop so that a leak stops the test in the run where it happens.
    ASSERT_EQ(g_countUsedImageBuffer, countBefore);
  }
}

}  // namespace
