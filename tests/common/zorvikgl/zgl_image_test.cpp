// The image-object interface through its wrapper: what an empty ZGLImage
// answers, forwarding and ownership, and the helpers every image object
// has (sizes, creation from a record, copies and blends, pixels, names,
// the lock guard).
#include "common/zorvikgl/zgl_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::Call;
using image_test::CallLog;
using image_test::MakeInfo;
using image_test::ReadPixel32;
using image_test::RecordingInterface;
using image_test::WritePixel32;

// Adds nothing to the base fixture; the separate name gives these tests a suite of their own.
class ImageObjectTest : public image_test::ImageMemoryFixture {};

TEST_F(ImageObjectTest, EmptyWrapperAnswers) {
  ZGLImage image;
  // Starts at 5 so that the -1 below proves the call wrote it. The pointer is optional: the same
  // question with null still answers -1.
  int half = 5;
  EXPECT_EQ(image.GetSelectedFrame(&half), -1);
  EXPECT_EQ(half, -1);
  EXPECT_EQ(image.GetSelectedFrame(nullptr), -1);
  ZGLImageInfo info{};
  // With nothing wrapped, calls that report a result answer 1, where the successful calls in the
  // other tests answer 0. Lookups answer null, and counts and sizes answer zero.
  EXPECT_EQ(image.GetImageInfo(&info), 1);
  EXPECT_EQ(image.GetImageObject(), nullptr);
  EXPECT_EQ(image.GetImageBuffer(), nullptr);
  EXPECT_EQ(image.GetFrameCount(), 0u);
  EXPECT_EQ(image.GetSequenceLength(), 0u);
  EXPECT_EQ(image.GetTotalTime(), 0);
  EXPECT_EQ(image.FrameFromMilliSec(10), 0);
  EXPECT_EQ(image.SelectFrame(0, 0), 1);
  EXPECT_EQ(image.LockBuffer(&info, lockRead, nullptr), nullptr);
  EXPECT_EQ(image.UnlockBuffer(lockRead), 1);
  EXPECT_EQ(image.FlushBuffer(lockWrite), 1);
  EXPECT_EQ(image.NewReference(nullptr, 0, 0), nullptr);
  EXPECT_EQ(image.NormalizeToTexture(0), 1);
  EXPECT_EQ(image.NormalizeFormat(formatRGB, 32, 0, 0, 0), 1);
  EXPECT_EQ(image.GetBufferFlags(), 0u);
  EXPECT_EQ(image.GetReferenceOffset(nullptr, 0), 1);
  // Filled with nonzero numbers because the region call returns null and must still clear the
  // width and height it was given.
  ZGLImageRect out = {1, 2, 3, 4};
  EXPECT_EQ(image.GetReferenceRegion(&out, 0), nullptr);
  EXPECT_EQ(out.w, 0);
  EXPECT_EQ(out.h, 0);
  EXPECT_EQ(image.ReferImage(0, nullptr, nullptr), 1);
  EXPECT_EQ(image.FindBufferInterface(256, &out, false), nullptr);
  EXPECT_FALSE(image.AttachBufferInterface(nullptr, false));
  EXPECT_EQ(image.SyncBufferInterface(256), 1);
  EXPECT_EQ(image.InvalidateBufferInterfaces(0), 1);
  EXPECT_EQ(image.GetBufferName(), nullptr);
  // Returns nothing to compare; the line checks that naming an empty wrapper does no harm.
  image.SetBufferName(u"nothing to name");
  EXPECT_EQ(image.GetSize().w, 0);
  EXPECT_EQ(image.GetSize().h, 0);
  EXPECT_EQ(image.GetFormat(), 0u);
  uint32_t value;
  // True means refused here, the reverse of what a bool result suggests. The value is left unset
  // and must not be read after a refusal.
  EXPECT_TRUE(image.GetPixel(&value, 0, 0));
}

TEST_F(ImageObjectTest, FirstCreateBufferMakesAnOwnedMultiImage) {
  // Made on the heap so that the test can delete it and then look at what became of the wrapped
  // object.
  auto* image = new ZGLImage;
  ASSERT_EQ(image->CreateBuffer(40, 30, formatARGB, 32), 0);
  ZGLImageObject* inner = image->GetImageObject();
  ASSERT_NE(inner, nullptr);
  EXPECT_NE(vkl_cast<ZGLMultiImage>(inner), nullptr);
  EXPECT_TRUE(image->m_bOwnImage);
  EXPECT_TRUE(image->IsKindOf(&ZGLMultiImage::m_RuntimeClass)) << "a wrapper answers for what it wraps";
  EXPECT_EQ(vkl_cast<ZGLImage>(image), image);
  EXPECT_EQ(image->GetFrameCount(), 1u);
  EXPECT_EQ(image->GetWidth(), 40);
  EXPECT_EQ(image->GetHeight(), 30);
  EXPECT_EQ(image->GetFormat(), formatARGB);
  EXPECT_EQ(image->GetImageBuffer(), inner->GetImageBuffer());
  // Size, format and depth all differ from the first buffer, yet the wrapper must keep the object
  // it has. Replacing it would leave the pointer in inner dangling.
  ASSERT_EQ(image->CreateBuffer(8, 8, formatRGB, 24), 0);
  EXPECT_EQ(image->GetImageObject(), inner) << "the second buffer goes into the same object";
  // Watches without keeping the object alive: the reference turns null once the object is
  // destroyed, so it can be asked after the delete, when inner itself can't be used.
  SSystem::SSmartReference<ZGLImageObject> watch(inner);
  delete image;
  EXPECT_EQ(watch.Get(), nullptr) << "deleted with its wrapper";
}

TEST_F(ImageObjectTest, WrapperForwardsToAnObjectItDoesNotOwn) {
  // Lives on the stack, so a wrapper that deleted it would be freeing memory that never came from
  // new.
  ZGLSmartImage inner;
  inner.CreateBuffer(4, 4, formatARGB, 32);
  {
    ZGLImage wrapper;
    // The false leaves ownership with the caller; the wrapper only forwards, and its end at the
    // closing brace must leave inner and its buffer as they are.
    wrapper.SetImageObject(&inner, false);
    EXPECT_EQ(wrapper.GetImageObject(), &inner);
    EXPECT_EQ(wrapper.GetImageBuffer(), inner.GetImageBuffer());
    // Set through the wrapper and read from the inner buffer, which shows that there is one origin
    // and not a copy in each object.
    wrapper.SetImageOrigin(2, 3);
    EXPECT_EQ(inner.GetImageBuffer()->ptOrigin.x, 2);
    EXPECT_EQ(wrapper.GetBufferFlags(), 0u);
  }
  EXPECT_NE(inner.GetImageBuffer(), nullptr) << "not deleted by a wrapper that does not own it";
}

TEST_F(ImageObjectTest, GetPixelReadsEachDepthAndRefusesOutsidePixels) {
  struct Case {
    uint32_t format, depth;
    uint8_t bytes[4];
    uint32_t value;
  };
  // The bytes stand in memory order, lowest first, so 0x34, 0x12 must read as 0x1234. The three
  // bytes of the 24-bit case must give 0x123456 with nothing of a neighbour in the top byte.
  const Case cases[] = {
      {formatGray, 8, {0x12}, 0x12},
      {formatRGB, 16, {0x34, 0x12}, 0x1234},
      {formatRGB, 24, {0x56, 0x34, 0x12}, 0x123456},
      {formatARGB, 32, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ZGLSmartImage image;
    image.CreateBuffer(3, 2, c.format, c.depth);
    ZGLImageBuffer* buffer = image.GetImageBuffer();
    // The address of pixel (2, 1): one line down and two pixel steps along. It is the last pixel
    // of a 3 by 2 image, so the refusals below start right next to a pixel that is read.
    std::memcpy(buffer->pPixels + buffer->pitchLine + 2 * buffer->pitchPixel, c.bytes, c.depth / 8);
    uint32_t value = 0;
    EXPECT_FALSE(image.GetPixel(&value, 2, 1));
    EXPECT_EQ(value, c.value);
    EXPECT_TRUE(image.GetPixel(&value, 3, 0)) << "x = width";
    EXPECT_TRUE(image.GetPixel(&value, 0, 2)) << "y = height";
    // Covers the successful read and both refusals: whichever way GetPixel returns, it must not
    // leave the image locked.
    EXPECT_EQ(image.GetLockCount(), 0);
  }
  ZGLSmartImage packed;
  packed.CreateBuffer(8, 1, formatGray, 4);
  uint32_t value;
  EXPECT_TRUE(packed.GetPixel(&value, 0, 0)) << "depths other than 8, 16, 24, 32";
  EXPECT_EQ(packed.GetLockCount(), 0);
  // Blocks hold no pixel values; a wide pixel step would read far past the
  // lines of blocks (AddressSanitizer checks).
  ZGLSmartImage blocks;
  ZGLImageInfo info = MakeInfo(formatARGB | formatFlagBlock4x4, 32, 40, 4);
  // At x = 39 this step would put the read 39 * 91 = 3549 bytes into a line.
  info.pitchPixel = 91;
  // Creation has to succeed, otherwise the refusal below could come from a missing buffer and
  // would say nothing about blocks.
  ASSERT_EQ(blocks.CreateBuffer(&info, 0, 1, 0), 0);
  EXPECT_TRUE(blocks.GetPixel(&value, 39, 3));
  EXPECT_EQ(blocks.GetLockCount(), 0);
}

TEST_F(ImageObjectTest, GetPixelUnlocksAsAWrite) {
  ZGLSmartImage image;
  image.CreateBuffer(3, 2, formatARGB, 32);
  CallLog log;
  // Attached after the buffer is created and before the pixel is read, so the log holds the calls
  // caused by GetPixel alone.
  ZGLImageBuffer::AttachInterface(image.GetImageBuffer(), new RecordingInterface(256, &log));
  uint32_t value;
  image.GetPixel(&value, 1, 1);
  // Reading one pixel reports the whole 3 by 2 image as changed and then updates the attached
  // interface. The logs are compared in order, so the invalidation has to come first. Code that
  // calls GetPixel in a loop pays for this each time.
  const CallLog expected = {Call("InvalidateRect", 256, image.GetImageBuffer(), ZGLImageRect{0, 0, 3, 2}),
                            Call("UpdateFrom", 256, image.GetImageBuffer())};
  EXPECT_EQ(log, expected);
}

TEST_F(ImageObjectTest, CreateFromBufferCopiesPixelsPaletteAndOrigin) {
  ZGLImageInfo info = MakeInfo(formatRGB | formatFlagPalette, 8, 5, 3);
  info.ptOrigin = {4, -2};
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, 0);
  record->pPalette[7] = 0xFF102030;
  // The last pixel of the 5 by 3 record, at one byte per pixel. It holds 7, the palette entry set
  // above, so index and colour are checked as a pair.
  record->pPixels[record->pitchLine * 2 + 4] = 7;
  ZGLImage image;
  ASSERT_EQ(image.CreateFromBuffer(record), 0);
  ZGLImageBuffer* copy = image.GetImageBuffer();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, record);
  EXPECT_EQ(copy->pPixels[copy->pitchLine * 2 + 4], 7);
  EXPECT_EQ(copy->pPalette[7], 0xFF102030u);
  EXPECT_EQ(copy->ptOrigin.x, 4);
  EXPECT_EQ(copy->ptOrigin.y, -2);
  EXPECT_EQ(image.CreateFromBuffer(nullptr), 3);
  // Just over the limit, while the pixels still cover five columns: the failure has to come before
  // any copying by this width.
  record->width = SSystem::kMaxImageSide + 1;
  EXPECT_EQ(image.CreateFromBuffer(record), 1) << "the creation's failure is returned";
  // Puts the true width back so that the record is released as it was created.
  record->width = 5;
  zglReleaseImageBuffer(record);
}

TEST_F(ImageObjectTest, CopyAndBlendBetweenImages) {
  ZGLImage target;
  target.CreateBuffer(8, 8, formatARGB, 32);
  ZGLSmartImage source;
  source.CreateBuffer(4, 4, formatARGB, 32);
  WritePixel32(source.GetImageBuffer(), 0, 0, 0xFF112233);
  // Source pixel (1, 0) is fully transparent and lands on target (6, 5) when copied to (5, 5). The
  // copy must overwrite the opaque pixel there with zero, while the blend further down must leave
  // its target pixel alone.
  WritePixel32(source.GetImageBuffer(), 1, 0, 0x00000000);
  WritePixel32(target.GetImageBuffer(), 6, 5, 0xFF445566);
  // The 4 by 4 source at (5, 5) would reach column 9 of an 8 by 8 target. It is clipped to 3 by 3
  // and still counts as success.
  EXPECT_EQ(target.CopyImage(&source, 5, 5), 0);
  EXPECT_EQ(ReadPixel32(target.GetImageBuffer(), 5, 5), 0xFF112233u);
  EXPECT_EQ(ReadPixel32(target.GetImageBuffer(), 6, 5), 0u);
  WritePixel32(target.GetImageBuffer(), 1, 0, 0xFF445566);
  EXPECT_EQ(target.BlendImage(&source, 0, 0), 0);
  EXPECT_EQ(ReadPixel32(target.GetImageBuffer(), 1, 0), 0xFF445566u) << "a transparent pixel leaves it";
  EXPECT_EQ(ReadPixel32(target.GetImageBuffer(), 0, 0), 0xFF112233u);
  // Lies wholly outside the 4 by 4 source. That gives 1, whereas a missing image, a missing buffer
  // or unequal pixel sizes give 3.
  const ZGLImageRect none = {10, 10, 2, 2};
  EXPECT_EQ(target.CopyImage(&source, 0, 0, &none), 1) << "nothing left after clipping";
  ZGLSmartImage empty;
  EXPECT_EQ(target.CopyImage(&empty, 0, 0), 3);
  EXPECT_EQ(empty.CopyImage(&source, 0, 0), 3);
  EXPECT_EQ(target.CopyImage(nullptr, 0, 0), 3);
  ZGLSmartImage narrow;
  narrow.CreateBuffer(4, 4, formatRGB, 24);
  EXPECT_EQ(target.CopyImage(&narrow, 0, 0), 3) << "pixel sizes differ";
  // Unlocking answers 1 when no lock is held, so this also covers the copies above that failed.
  EXPECT_EQ(target.UnlockBuffer(lockRead), 1) << "every lock was given back";
  EXPECT_EQ(source.UnlockBuffer(lockRead), 1);
  EXPECT_EQ(narrow.UnlockBuffer(lockRead), 1);
}

TEST_F(ImageObjectTest, NamingAViewNamesItsUnnamedRootWithTheSameBlock) {
  const ZGLImageInfo info = MakeInfo(formatARGB, 32, 16, 16);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  // The views split the 16-pixel-wide root into two halves that don't overlap; what they have in
  // common is the root, and through it the name.
  const ZGLImageRect left = {0, 0, 8, 16};
  const ZGLImageRect right = {8, 0, 8, 16};
  ZGLSmartImage first(zglNewImageBufferView(root, &left, stereoRight));
  ZGLSmartImage second(zglNewImageBufferView(root, &right, stereoRight));
  const int blocks = g_countUsedImageBuffer;
  first.SetBufferName(u"texture for vertex");
  EXPECT_EQ(g_countUsedImageBuffer, blocks + 1) << "one shared name block";
  EXPECT_EQ(root->pName, first.GetImageBuffer()->pName);
  // The second view was never named itself, so its answer comes from the root.
  EXPECT_EQ(std::u16string(second.GetBufferName()), u"texture for vertex");
  second.SetBufferName(u"right");
  EXPECT_EQ(std::u16string(second.GetBufferName()), u"right");
  EXPECT_EQ(std::u16string(root->pName), u"texture for vertex") << "a named root keeps its name";
  // Null takes away the view's own name. The block it shared with the root must outlive this,
  // because the root still points to it.
  first.SetBufferName(nullptr);
  EXPECT_EQ(std::u16string(first.GetBufferName()), u"texture for vertex") << "found on the root";
  // Given up while both smart images still hold views of it; those go when the test's scope ends.
  zglReleaseImageBuffer(root);
}

TEST_F(ImageObjectTest, ReleaseLockUnlocksOnceWithItsFlags) {
  ZGLSmartImage image;
  image.CreateBuffer(4, 4, formatARGB, 32);
  CallLog log;
  ZGLImageBuffer::AttachInterface(image.GetImageBuffer(), new RecordingInterface(256, &log));
  ZGLImageInfo info{};
  {
    image.LockBuffer(&info, lockWrite, nullptr);
    // The guard takes no lock itself: the lock is taken by hand on the line before, and the guard
    // only gives it back. Making a guard without a lock would unbalance the count.
    ZGLImageObject::ReleaseLock guard(&image, lockWrite);
    image.LockBuffer(&info, lockRead, nullptr);
    // Holds nothing until Set names the image and flags, so it can be declared before it is known
    // what to unlock.
    ZGLImageObject::ReleaseLock second;
    second.Set(&image, lockRead);
    second.Release();
    EXPECT_EQ(image.GetLockCount(), 1);
    // If this unlocked again, the count would fall to 0 and take away the write lock that the
    // first guard still has to release.
    second.Release();
    EXPECT_EQ(image.GetLockCount(), 1) << "released once";
  }
  EXPECT_EQ(image.GetLockCount(), 0);
  // Two entries are one notification, an invalidation followed by an update, as in the GetPixel
  // test above. It comes when the first guard leaves its scope; the read unlock added nothing.
  EXPECT_EQ(log.size(), 2u) << "the write unlock notified";
}

}  // namespace
