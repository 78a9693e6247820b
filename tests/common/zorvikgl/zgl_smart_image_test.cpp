// The image object over one record: locking (with memory of its own for
// device-only records), notifications, flags, palettes, references, the
// owner image of a root, counterparts, and locks that outlive a re-point
// or come from two threads.
#include "common/zorvikgl/zgl_smart_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "common/system/s_limits.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_image_object_buffer_interface.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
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

// The base fixture counts the image memory in its TearDown, so what a test body creates has to be
// deleted or released by then, also when the test is only about flags or counterparts.
class SmartImageTest : public image_test::ImageMemoryFixture {};

// The caller owns the image and deletes it. Format and depth come first here, while CreateBuffer
// takes the size first. A failed creation is only recorded by EXPECT_EQ: the image is still
// returned, and then holds no buffer.
ZGLSmartImage* NewSmartTestImage(uint32_t format, uint32_t depth, int width, int height, uint64_t bufferFlags = 0) {
  auto* image = new ZGLSmartImage;
  EXPECT_EQ(image->CreateBuffer(width, height, format, depth, bufferFlags), 0);
  return image;
}

TEST_F(SmartImageTest, LockClipsTheAreaAndUnlockNotifiesTheRectangleAsGiven) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 100, 100);
  CallLog log;
  ZGLImageBuffer* buffer = image->GetImageBuffer();
  ZGLImageBuffer::AttachInterface(buffer, new RecordingInterface(256, &log));
  ZGLImageInfo info{};
  // Clipped to the 100 x 100 image, the columns and rows -5 to 4 leave 0 to 4, so the lock hands
  // out the first pixel and a size of 5 x 5. The line pitch stays that of the whole buffer, 100 *
  // 4 = 400.
  const ZGLImageRect rect = {-5, -5, 10, 10};
  EXPECT_EQ(image->LockBuffer(&info, lockWrite, &rect), buffer->pPixels);
  EXPECT_EQ(info.width, 5);
  EXPECT_EQ(info.height, 5);
  EXPECT_EQ(info.pitchLine, 400);
  EXPECT_EQ(image->GetLockCount(), 1);
  EXPECT_EQ(image->UnlockBuffer(lockWrite), 0);
  // The counterpart hears of the rectangle with its -5 corner, not the clipped one, and is told
  // what is stale before it is asked to take the pixels over. The log compares in order, so
  // swapping the two calls fails here.
  const CallLog expected = {Call("InvalidateRect", 256, buffer, rect), Call("UpdateFrom", 256, buffer)};
  EXPECT_EQ(log, expected);

  log.clear();
  const ZGLImageRect inside = {10, 20, 3, 4};
  // Row 20 of 400 bytes and column 10 of 4 bytes: the pointer is 8040 bytes into the pixels.
  EXPECT_EQ(image->LockBuffer(&info, lockRead, &inside), buffer->pPixels + 20 * 400 + 40);
  EXPECT_EQ(image->UnlockBuffer(lockRead), 0);
  EXPECT_TRUE(log.empty()) << "a read unlock tells no counterpart";

  // Column 100 is one past the last column, 99, so nothing is left after clipping. A null result
  // must not be paired with an unlock, since no lock was counted.
  const ZGLImageRect outside = {100, 0, 5, 5};
  EXPECT_EQ(image->LockBuffer(&info, lockRead, &outside), nullptr);
  EXPECT_EQ(image->GetLockCount(), 0) << "a missed rectangle counts no lock";
  EXPECT_EQ(image->UnlockBuffer(lockRead), 1) << "no lock outstanding";
  delete image;
}

// A flush passes on what was written while the lock goes on. It marks the rectangle stale in the
// counterpart but does not send the UpdateFrom that a write unlock adds.
TEST_F(SmartImageTest, FlushTellsTheCounterpartsOfTheLockedRectangle) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 10, 10);
  CallLog log;
  ZGLImageBuffer* buffer = image->GetImageBuffer();
  ZGLImageBuffer::AttachInterface(buffer, new RecordingInterface(16, &log));
  ZGLImageInfo info{};
  const ZGLImageRect rect = {1, 2, 3, 4};
  image->LockBuffer(&info, lockWrite, &rect);
  // With the read flag the flush still returns 0, but tells no one, although the lock itself was
  // taken for writing: the flags of this call decide, not those of the lock.
  EXPECT_EQ(image->FlushBuffer(lockRead), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(image->FlushBuffer(lockWrite), 0);
  EXPECT_EQ(log, (CallLog{Call("InvalidateRect", 16, buffer, rect)}));
  image->UnlockBuffer(lockRead);
  delete image;
}

TEST_F(SmartImageTest, DeviceOnlyBuffersLockForWritingIntoMemoryOfTheirOwn) {
  ZGLSmartImage* image = NewSmartTestImage(formatRGB, 24, 10, 4, bufferOnDeviceOnly);
  ZGLImageInfo info{};
  // A device-only record has no pixels in memory to read, so a read lock gets null. Only a write
  // lock makes memory, which is attached to the record as a system-memory interface.
  EXPECT_EQ(image->LockBuffer(&info, lockRead, nullptr), nullptr);
  uint8_t* first = image->LockBuffer(&info, lockWrite, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(info.pitchPixel, 3);
  EXPECT_EQ(info.pitchLine, 30);
  // The memory is the head of the record's interface list, and the locked pointer is the start of
  // its bytes. Lines are packed: 10 pixels of 3 bytes make the pitch of 30.
  auto* memory = vkl_cast<ZGLImageSystemMemory>(image->GetImageBuffer()->pInterfaces);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(first, memory->m_arrayBytes.GetData());
  image->UnlockBuffer(lockWrite);
  const ZGLImageRect rect = {2, 1, 3, 3};
  EXPECT_EQ(image->LockBuffer(&info, lockWrite, &rect), first + 30 + 6) << "the same memory again";
  EXPECT_EQ(image->GetImageBuffer()->pInterfaces->m_pNextInterface, nullptr) << "one system-memory interface";
  image->UnlockBuffer(lockWrite);
  delete image;
}

// Public flags in, record flags made, and the public flags read back.
TEST_F(SmartImageTest, CreationFlagsAndTheirReadBack) {
  // One row: the flags passed to CreateBuffer, those kept in the record, those GetBufferFlags
  // makes out of the record again, and the depth the buffer really got.
  struct Case {
    const char* name;
    uint32_t depth;
    uint64_t flags;
    uint64_t recordFlags;
    uint64_t bufferFlags;
    uint32_t madeDepth;
  };
  // The way back is not one to one. A render target and a texture of any size both make the record
  // flags 0x5 and both read back as 0x18, so a caller cannot tell them apart afterwards. The 0x38
  // of a device-only record includes the 0x30 of the row that is neither readable nor writable,
  // and its read-back 0x103 includes that row's 0x3.
  const Case cases[] = {
      {"plain memory", 32, bufferOnMemory, 0, 0, 32},
      {"texture", 32, bufferForTexture, 0x3, 0x10, 32},
      {"texture, any size", 32, bufferForTexture | bufferNonPowerOf2, 0x5, 0x18, 32},
      {"render target", 32, bufferForRenderTarget, 0x5, 0x18, 32},
      {"device only", 32, bufferOnDeviceOnly, 0x38, 0x103, 32},
      {"24-bit texture is 32 deep", 24, bufferForTexture, 0x3, 0x10, 32},
      {"mipmap cube", 32, bufferForTexture | bufferForMipmapTexture | bufferCubeMapTexture, 0x303, 0xB0, 32},
      {"not readable, not writable", 32, bufferNoReadable | bufferNoWritable, 0x30, 0x3, 32},
      {"sampling", 32, bufferSampleNoSmooth | bufferSampleTiling, 0x60000, 0x30000, 32},
      {"compressed kind", 32, bufferCompressedTexture | 0x23000000, 0x23010000, 0x23000800, 32},
      {"3D, array, multisample, render buffer", 32,
       bufferTexture3D | bufferTextureArray | bufferMultisample | bufferDeviceRenderBuffer, 0x88C00, 0x3600, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLSmartImage image;
    // The sides of 64 are powers of two already, so only flags and depth differ between the rows.
    // Each row has an image of its own, which lets go of its buffer at the end of the pass.
    ASSERT_EQ(image.CreateBuffer(64, 64, formatRGB, c.depth, c.flags), 0);
    EXPECT_EQ(image.GetImageBuffer()->recordFlags, c.recordFlags);
    EXPECT_EQ(image.GetBufferFlags(), c.bufferFlags);
    EXPECT_EQ(image.GetImageBuffer()->depth, c.madeDepth);
  }
  ZGLSmartImage none;
  EXPECT_EQ(none.GetBufferFlags(), 0u);
}

TEST_F(SmartImageTest, CreationBeyondTheCapsHoldsNoBuffer) {
  ZGLSmartImage image;
  // A good buffer first, so that the failing call after it has something to drop: a failed
  // CreateBuffer leaves the image empty and does not fall back to the old buffer.
  ASSERT_EQ(image.CreateBuffer(8, 8, formatRGB, 32), 0);
  EXPECT_EQ(image.CreateBuffer(SSystem::kMaxImageSide + 1, 8, formatRGB, 32), 1);
  EXPECT_EQ(image.GetImageBuffer(), nullptr);
  ZGLImageInfo info{};
  EXPECT_EQ(image.GetImageInfo(&info), 1);
  // 30000 * 30000 pixels of 4 bytes are 3,600,000,000 bytes, more than a signed 32-bit int holds,
  // so a size check has to count in a wider type.
  EXPECT_EQ(image.CreateBuffer(30000, 30000, formatRGB, 32), 1) << "pixels over the block cap";
  EXPECT_EQ(image.CreateBuffer(-1, 8, formatRGB, 32), 1);
}

TEST_F(SmartImageTest, PaletteTables) {
  uint32_t table[300] = {};
  ZGLSmartImage* palette = NewSmartTestImage(formatRGB | formatFlagPalette, 8, 4, 4);
  // The result is the number of entries copied, the smaller of the count asked for and the 256 of
  // an 8-bit palette: 300 gives 256 here, and 2 gives 2 further down. A new palette already has
  // opaque white as its last entry.
  EXPECT_EQ(palette->GetPaletteTable(table, 300), 256u);
  EXPECT_EQ(table[255], 0xFFFFFFFFu);
  const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  EXPECT_EQ(palette->SetPaletteTable(colours, 3), 3u);
  EXPECT_EQ(palette->GetPaletteTable(table, 2), 2u);
  EXPECT_EQ(table[1], 0xFF00FF00u);
  delete palette;

  ZGLSmartImage* grey = NewSmartTestImage(formatGray, 8, 4, 4);
  // A grey image keeps no palette, yet answers with a computed table in which a level fills all
  // four bytes: 0x7F becomes 0x7F7F7F7F, the top byte included. Such a table can be read but not
  // set.
  EXPECT_EQ(grey->GetPaletteTable(table, 300), 256u);
  EXPECT_EQ(table[0x7F], 0x7F7F7F7Fu);
  EXPECT_EQ(grey->SetPaletteTable(colours, 3), 0u) << "no palette to set";
  delete grey;

  ZGLSmartImage* colour = NewSmartTestImage(formatARGB, 32, 4, 4);
  EXPECT_EQ(colour->GetPaletteTable(table, 300), 0u);
  delete colour;
  ZGLSmartImage none;
  EXPECT_EQ(none.GetPaletteTable(table, 300), 0u);
}

TEST_F(SmartImageTest, ReferenceOperations) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 64, 32);
  ZGLImageRect regions[2] = {};
  // This kind of image stands for a single frame, so a request for two regions gets no reference
  // at all. With a count of one, the region is filled in with the whole image.
  EXPECT_EQ(image->NewAnimationReference(regions, 2), nullptr);
  ZGLImageObject* whole = image->NewAnimationReference(regions, 1);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(regions[0], (ZGLImageRect{0, 0, 64, 32}));
  EXPECT_EQ(whole->GetImageBuffer(), image->GetImageBuffer());

  const ZGLImageRect part = {8, 4, 16, 8};
  ZGLImageObject* view = image->NewReference(&part, 0, stereoRight);
  ASSERT_NE(view, nullptr);
  ZGLImageRect out = {};
  EXPECT_EQ(view->GetReferenceOffset(&out, 0), 0);
  EXPECT_EQ(out, part);
  // A reference made from the view is not relative to the view: it shares the buffer of the
  // original image, and its region is {8, 4, 16, 8} in the coordinates of that buffer.
  ZGLImageObject* region = view->NewAnimationReference(regions, 1);
  EXPECT_EQ(regions[0], part) << "the view's place in the whole root";
  EXPECT_EQ(region->GetImageBuffer(), image->GetImageBuffer());

  // ReferImage has two refusals: 3 for a frame other than 0 or a null source, and 1 for images
  // that cannot be joined, because source and target are the same or one of them has no buffer.
  EXPECT_EQ(image->ReferImage(1, view, nullptr), 3);
  EXPECT_EQ(image->ReferImage(0, nullptr, nullptr), 3);
  EXPECT_EQ(image->ReferImage(0, image, nullptr), 1) << "itself as source";
  ZGLSmartImage empty;
  EXPECT_EQ(empty.ReferImage(0, image, nullptr), 1);
  EXPECT_EQ(view->ReferImage(0, &empty, nullptr), 1) << "a source without buffer";
  // out still holds the rectangle of the view from above, so the zeros show that a failed call
  // clears the output and does not leave it as it was.
  EXPECT_EQ(empty.GetReferenceOffset(&out, 0), 1);
  EXPECT_EQ(out, (ZGLImageRect{0, 0, 0, 0}));
  EXPECT_EQ(empty.GetReferenceRegion(&out, 0), nullptr);
  delete region;
  delete view;
  delete whole;
  delete image;
}

// The image that stands for a root is made once, shared by every request,
// found again while it lives and made anew after it died.
TEST_F(SmartImageTest, OwnerImageOfARootIsSharedAndClearedWhenItDies) {
  const ZGLImageInfo info = MakeInfo(formatARGB, 32, 64, 64);
  // The test holds this root by the reference it was created with, and the view made next holds it
  // as well. Both have to go before the root is freed: the view with its image, the other by the
  // release at the end.
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  const ZGLImageRect part = {16, 8, 4, 4};
  auto* view = new ZGLSmartImage(zglNewImageBufferView(root, &part, stereoRight));
  ZGLImageRect out = {};
  // Asked through a view, GetReferenceRegion answers with the image standing for the whole root
  // and puts the view's place in that root into out.
  ZGLImageObject* owner = view->GetReferenceRegion(&out, 0);
  ASSERT_NE(owner, nullptr);
  EXPECT_NE(owner, view);
  EXPECT_EQ(out, part);
  EXPECT_EQ(owner->GetImageBuffer(), root);
  EXPECT_EQ(ZGLImageBuffer::GetOwnerImage(root), owner) << "shared";
  auto* link = vkl_cast<ZGLImageObjectBufferInterface>(
      ZGLImageBuffer::FindInterface(root, interfaceKindImageObject, nullptr, nullptr, true));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->m_refOwner.Get(), owner);
  // The link stays on the root when other counterparts are dropped for a rebuild; otherwise the
  // way from the root to its owner image would be lost with them.
  EXPECT_FALSE(link->DropOnRebuild(root));
  EXPECT_FALSE(link->RefersToImage(owner));
  EXPECT_STREQ(link->GetClassName(), "ZorvikGL::ZGLImageObjectBufferInterface");

  ZGLImageRect rootRegion = {};
  EXPECT_EQ(owner->GetReferenceRegion(&rootRegion, 0), owner) << "a root answers for itself";
  EXPECT_EQ(rootRegion, (ZGLImageRect{0, 0, 64, 64}));

  delete owner;
  EXPECT_EQ(link->m_refOwner.Get(), nullptr) << "cleared when the owner dies";
  // The new image may well get the address of the deleted one, so the pointers are not compared
  // with each other. What is checked is that the surviving link now points at it and that no
  // second link was added.
  ZGLImageObject* again = ZGLImageBuffer::GetOwnerImage(root);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(link->m_refOwner.Get(), again);
  EXPECT_EQ(root->pInterfaces, link) << "the same link, pointed at the new owner";
  EXPECT_EQ(root->pInterfaces->m_pNextInterface, nullptr);
  delete view;
  zglReleaseImageBuffer(root);  // the owner image goes with its root
}

// Dropping the back link (with every counterpart of the root) does not let
// the owner image go: it is found again and lives until the root goes.
TEST_F(SmartImageTest, OwnerImageOutlivesItsBackLinkUntilTheRootGoes) {
  const ZGLImageInfo info = MakeInfo(formatARGB, 32, 8, 8);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  ZGLImageObject* owner = ZGLImageBuffer::GetOwnerImage(root);
  // The watch does not keep the image alive. It turns null when the image dies, which lets the
  // checks after the release ask about the owner without touching freed memory.
  SSystem::SSmartReference<ZGLImageObject> watch(owner);
  ASSERT_EQ(owner->ReleaseAllBufferInterfaces(), 0);
  EXPECT_EQ(root->pInterfaces, nullptr);
  EXPECT_EQ(watch.Get(), owner) << "still alive for whoever holds it";
  // The record has no mipmap flag, so nothing is changed. The call shows that the owner can still
  // reach its root with no interface attached.
  EXPECT_EQ(owner->DenormalizeForTexture(bufferForMipmapTexture), 0);
  // Asking for the owner also puts a back link on the root again, which the following lines then
  // drop by its kind alone.
  EXPECT_EQ(ZGLImageBuffer::GetOwnerImage(root), owner) << "found again, not made anew";
  ASSERT_NE(root->pInterfaces, nullptr);
  EXPECT_EQ(owner->ReleaseBufferInterface(interfaceKindImageObject), 0);
  EXPECT_EQ(root->pInterfaces, nullptr);
  zglReleaseImageBuffer(root);
  EXPECT_EQ(watch.Get(), nullptr) << "gone with its root";
}

// An owner image re-pointed to a view of its own root holds that root
// itself: it goes when everything else has let go of the root, whichever
// holder is last, and not before.
TEST_F(SmartImageTest, OwnerImageHoldingAViewOfItsRootGoesWithTheOtherHolders) {
  // Which holder of the root lets go last: the creator's own reference, the image of a view, or
  // someone sharing the view the owner image was re-pointed to.
  enum class Last { kRoot, kViewImage, kSharedView };
  struct Case {
    const char* name;
    // Makes the owner image hold a view of its own root. The lambdas capture nothing, so they
    // convert to a plain function pointer.
    int (*repoint)(ZGLImageObject*);
    Last last;
  };
  const Case cases[] = {
      {"selected half", [](ZGLImageObject* image) { return image->SelectFrame(0, stereoBoth); }, Last::kRoot},
      {"cut to a view", [](ZGLImageObject* image) { return image->NormalizeFormat(0, 0, normalizeFormatCastSize, 4, 4); },
       Last::kRoot},
      {"a view's image last", [](ZGLImageObject* image) { return image->SelectFrame(0, stereoRight); },
       Last::kViewImage},
      {"its view shared", [](ZGLImageObject* image) { return image->SelectFrame(0, stereoRight); },
       Last::kSharedView},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ZGLImageInfo info = MakeInfo(formatARGB, 32, 8, 8);
    ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
    auto* viewImage = new ZGLSmartImage(zglNewImageBufferView(root, nullptr, stereoRight));
    ZGLImageRect region = {};
    ZGLImageObject* owner = viewImage->GetReferenceRegion(&region, 0);
    ASSERT_NE(owner, nullptr);
    SSystem::SSmartReference<ZGLImageObject> watch(owner);
    ASSERT_EQ(c.repoint(owner), 0);
    ZGLImageBuffer* ownView = owner->GetImageBuffer();
    // From here on there is a circle: the root keeps its owner image, and the owner image holds a
    // view whose parent is that root. Plain counting would never bring the root to zero, so the
    // rest of the case checks that the circle is broken.
    ASSERT_EQ(ownView->pParent, root);
    if (c.last == Last::kSharedView) {
      __atomic_add_fetch(&ownView->nRefCount, 1, __ATOMIC_RELAXED);  // as a painter holds its target
    }
    // The order of the two releases is what differs between the cases. The watch has to be alive
    // between them and null only after the last one, so an owner that goes too early fails as
    // surely as one that never goes.
    if (c.last == Last::kViewImage) {
      zglReleaseImageBuffer(root);
      EXPECT_EQ(watch.Get(), owner) << "a view's image still holds the root";
      delete viewImage;
    } else {
      delete viewImage;
      EXPECT_EQ(watch.Get(), owner) << "the creator still holds the root";
      zglReleaseImageBuffer(root);
    }
    if (c.last == Last::kSharedView) {
      // The creator and the view's image are gone, but the extra reference keeps the owner's view
      // and with it the root. Its release at the end of this block is the last one.
      EXPECT_EQ(watch.Get(), owner) << "its view is held by another";
      zglReleaseImageBuffer(ownView);
    }
    EXPECT_EQ(watch.Get(), nullptr) << "gone with the last other holder";
  }
}

// The owner image borrows its root and cannot tell a view among the root's
// holders: it never moves the root's pixels, which a view (of the one layer
// of a texture array, of a size rounded up) would then address in freed
// memory (AddressSanitizer checks the reads). Flags it may still change.
TEST_F(SmartImageTest, OwnerImageNeverMovesThePixelsOfItsRoot) {
  struct Case {
    const char* name;
    uint64_t creation;
    // Tries to give the owner image other pixels. source is used only by the cases that re-point,
    // and result is what the call must return: 1 where the pixels would move, 0 where only flags
    // change.
    int (*move)(ZGLImageObject* owner, ZGLImageObject* source);
    int result;
  };
  const Case cases[] = {
      {"texture layout", bufferTextureArray,
       [](ZGLImageObject* owner, ZGLImageObject*) { return owner->NormalizeToTexture(0); }, 1},
      {"mipmap layout", bufferTextureArray,
       [](ZGLImageObject* owner, ZGLImageObject*) { return owner->NormalizeToMipmapTexture(bufferNonPowerOf2); }, 1},
      {"render target", bufferTextureArray,
       [](ZGLImageObject* owner, ZGLImageObject*) { return owner->NormalizeToRenderTarget(0); }, 1},
      {"re-pointed", bufferTextureArray,
       [](ZGLImageObject* owner, ZGLImageObject* source) { return owner->ReferImage(0, source, nullptr); }, 1},
      {"rounded, re-pointed", bufferForTexture,
       [](ZGLImageObject* owner, ZGLImageObject* source) { return owner->ReferImage(0, source, nullptr); }, 1},
      {"rounded, flags only", bufferForTexture,
       [](ZGLImageObject* owner, ZGLImageObject*) { return owner->NormalizeToMipmapTexture(0); }, 0},
  };
  ZGLSmartImage* source = NewSmartTestImage(formatARGB, 32, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* image = new ZGLMultiImage;
    ASSERT_EQ(image->CreateBuffer(6, 6, formatRGB, 24, c.creation, 1), 0);
    ZGLImageBuffer* view = image->GetImageBuffer();
    ASSERT_NE(view->pParent, nullptr);
    // This count is the reason for the rule: the root shows a single holder, just as it would if
    // no view existed, so a check for a count of 1 would wrongly allow the move.
    ASSERT_EQ(view->pParent->nRefCount, 1) << "the view is the root's only holder";
    const uint8_t* pixels = view->pPixels;
    // A mark in the last of the six lines, written through the view. It is read again after the
    // attempted move, when the view must still address the same memory.
    view->pPixels[view->pitchLine * 5 + 2] = 0x5A;
    ZGLImageRect region = {};
    ZGLImageObject* owner = image->GetReferenceRegion(&region, -1);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(c.move(owner, source), c.result);
    EXPECT_EQ(owner->GetImageBuffer(), view->pParent);
    // The view starts rcView.y lines into the root, so taking that many root pitches off its old
    // pointer gives the start the root's pixels must still have.
    EXPECT_EQ(view->pParent->pPixels, pixels - view->rcView.y * view->pParent->pitchLine);
    EXPECT_EQ(view->pPixels[view->pitchLine * 5 + 2], 0x5A);
    delete image;
  }
  delete source;
  // An image holding its root still moves it.
  ZGLSmartImage* owning = NewSmartTestImage(formatRGB, 24, 6, 6);
  // The same call that returns 1 for the owner image succeeds here and converts the 24-bit pixels
  // to 32 bits.
  EXPECT_EQ(owning->NormalizeToTexture(0), 0);
  EXPECT_EQ(owning->GetImageBuffer()->depth, 32u);
  delete owning;
}

TEST_F(SmartImageTest, DenormalizeDropsOnlyDeviceFlagsTheBufferHas) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 64, 64, bufferForTexture);
  int deleted = 0;
  ZGLImageBuffer::AttachInterface(image->GetImageBuffer(), new RecordingInterface(0x1000000, nullptr, &deleted));
  // The buffer is a texture without mipmaps. Dropping a flag it does not have must leave its
  // counterparts alone, since deleting one means it has to be made again.
  EXPECT_EQ(image->DenormalizeForTexture(bufferForMipmapTexture), 0);
  EXPECT_EQ(deleted, 0) << "no mipmap flag: nothing changes";
  EXPECT_EQ(image->NormalizeToMipmapTexture(0), 0);
  EXPECT_EQ(image->GetImageBuffer()->recordFlags & recordFlagMipmap, recordFlagMipmap);
  EXPECT_EQ(deleted, 0) << "the layout was already right";
  // Both flags are named, but only the mipmap flag goes: the record returns to 0x3, the texture
  // layout it was created with. As a flag really changed this time, the counterpart is deleted.
  EXPECT_EQ(image->DenormalizeForTexture(bufferForMipmapTexture | bufferForTexture), 0);
  EXPECT_EQ(image->GetImageBuffer()->recordFlags, 0x3u);
  EXPECT_EQ(deleted, 1);
  delete image;
  ZGLSmartImage none;
  EXPECT_EQ(none.DenormalizeForTexture(bufferForMipmapTexture), 1);
}

TEST_F(SmartImageTest, DenormalizeReachesTheRootOfAView) {
  const ZGLImageInfo info = MakeInfo(formatARGB, 32, 64, 64);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, recordFlagTextureLayout | recordFlagCubeMap);
  ZGLSmartImage view(zglNewImageBufferView(root, nullptr, stereoRight));
  int deleted = 0;
  ZGLImageBuffer::AttachInterface(root, new RecordingInterface(0x1000000, nullptr, &deleted));
  // One counterpart on the root and one on the view, both counting into deleted. The 2 at the end
  // shows that a call on the view clears the flag in both records and drops the counterparts of
  // both.
  ZGLImageBuffer::AttachInterface(view.GetImageBuffer(), new RecordingInterface(256, nullptr, &deleted));
  EXPECT_EQ(view.DenormalizeForTexture(bufferCubeMapTexture), 0);
  EXPECT_EQ(view.GetImageBuffer()->recordFlags, recordFlagTextureLayout);
  EXPECT_EQ(root->recordFlags, recordFlagTextureLayout);
  EXPECT_EQ(deleted, 2);
  zglReleaseImageBuffer(root);
}

TEST_F(SmartImageTest, CounterpartOperations) {
  const ZGLImageInfo info = MakeInfo(formatARGB, 32, 32, 32);
  ZGLImageBuffer* root = zglCreateImageBuffer(&info, 0);
  const ZGLImageRect part = {4, 6, 8, 8};
  ZGLSmartImage image(zglNewImageBufferView(root, &part, stereoRight));
  ZGLImageBuffer* buffer = image.GetImageBuffer();
  CallLog log;
  int deleted = 0;
  auto* onRoot = new RecordingInterface(256, &log, &deleted);
  // The second argument chooses the record: true attaches to the root of the view, false to the
  // view's own record.
  EXPECT_TRUE(image.AttachBufferInterface(onRoot, true));
  EXPECT_EQ(root->pInterfaces, onRoot);

  ZGLImageRect region = {};
  // With true only the image's own record is searched, so the counterpart on the root is not
  // found. With false the search goes on to the root, and region tells which part of the
  // counterpart belongs to this view.
  EXPECT_EQ(image.FindBufferInterface(256, &region, true), nullptr);
  EXPECT_EQ(image.FindBufferInterface(256, &region, false), onRoot);
  EXPECT_EQ(region, part);
  EXPECT_EQ(log, (CallLog{Call("UpdateFrom", 256, buffer)})) << "brought up to date before it is returned";

  log.clear();
  EXPECT_EQ(image.SyncBufferInterface(256), 0);
  // Syncing runs the other way from an unlock: the part is marked on the root, where the
  // counterpart is attached, and UpdateTo then goes to the view's record.
  const CallLog synced = {Call("InvalidateRect", 256, root, part), Call("UpdateTo", 256, buffer)};
  EXPECT_EQ(log, synced);
  EXPECT_EQ(image.SyncBufferInterface(16), 1);

  log.clear();
  EXPECT_EQ(image.InvalidateBufferInterfaces(7), 0);
  image.FlushImageObject();
  EXPECT_EQ(log, (CallLog{Call("InvalidateRect", 256, root), Call("UpdateFrom", 256, root)}));

  // Detaching hands the counterpart back to the caller, who must attach it again or delete it. A
  // second detach finds nothing, and the same object is then attached to the view's own record.
  EXPECT_TRUE(image.DetachBufferInterface(onRoot));
  EXPECT_EQ(deleted, 0) << "detached, not deleted";
  EXPECT_FALSE(image.DetachBufferInterface(onRoot));
  EXPECT_TRUE(image.AttachBufferInterface(onRoot, false));
  EXPECT_EQ(buffer->pInterfaces, onRoot);
  image.AttachBufferInterface(new RecordingInterface(256, nullptr, &deleted), false);
  image.AttachBufferInterface(new RecordingInterface(16, nullptr, &deleted), false);
  // Two counterparts of kind 256 are attached, and one call deletes one of them. The other goes,
  // together with the one of kind 16, when all are released, which makes three.
  EXPECT_EQ(image.ReleaseBufferInterface(256), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(image.ReleaseBufferInterface(1234), 0) << "none of the kind";
  EXPECT_EQ(image.ReleaseAllBufferInterfaces(), 0);
  EXPECT_EQ(deleted, 3);

  ZGLSmartImage none;
  EXPECT_FALSE(none.AttachBufferInterface(nullptr, false));
  EXPECT_EQ(none.FindBufferInterface(256, &region, false), nullptr);
  EXPECT_EQ(none.NotifyBufferUpdate(nullptr), 1);
  EXPECT_EQ(none.SyncBufferInterface(256), 1);
  EXPECT_EQ(none.ReleaseBufferInterface(256), 1);
  EXPECT_EQ(none.ReleaseAllBufferInterfaces(), 1);
  EXPECT_EQ(none.InvalidateBufferInterfaces(0), 1);
  zglReleaseImageBuffer(root);
}

TEST_F(SmartImageTest, ReadFrameAndStereoHalves) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB | formatFlagSideBySide, 32, 4, 2);
  // A side-by-side image of 4 x 2 has a root 8 pixels wide. After creation the image shows the
  // right half, which is stored first, at columns 0 to 3; the left half starts at column 4.
  ZGLImageBuffer* right = image->GetImageBuffer();
  ZGLImageBuffer* root = right->pParent;
  WritePixel32(root, 1, 1, 0x11111111);
  WritePixel32(root, 5, 1, 0x55555555);  // the second half's (1, 1)
  uint32_t pixels[8] = {};
  ZGLImageInfo info = MakeInfo(formatARGB, 32, 4, 2);
  // The caller describes its own memory: 4 pixels of 4 bytes make a line of 16 bytes, so pixel (1,
  // 1) arrives at index 1 * 4 + 1 = 5.
  info.pitchPixel = 4;
  info.pitchLine = 16;
  EXPECT_EQ(image->ReadFrameBuffer(&info, pixels, 0, stereoLeft), 0);
  EXPECT_EQ(pixels[5], 0x55555555u);
  EXPECT_EQ(image->ReadFrameBuffer(&info, pixels, 0, stereoRight), 0);
  EXPECT_EQ(pixels[5], 0x11111111u);
  EXPECT_EQ(image->SelectFrame(9, stereoLeft), 0) << "the frame number is not used";
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 1, 1), 0x55555555u);
  // Starts at 9 so that the 0 proves the value was written. The frame number reported is 0 as
  // well, although 9 was asked for above.
  int half = 9;
  EXPECT_EQ(image->GetSelectedFrame(&half), 0);
  EXPECT_EQ(half, 0);
  delete image;
  ZGLSmartImage none;
  EXPECT_EQ(none.SelectFrame(0, 0), 1);
  EXPECT_EQ(none.ReadFrameBuffer(&info, pixels, 0, 0), 1);
  EXPECT_EQ(none.NewReference(nullptr, 0, 0), nullptr);
}

// Locks nest, and the pixels a lock handed out stay valid until the last
// unlock even when the record is re-pointed meanwhile (AddressSanitizer
// checks the writes).
TEST_F(SmartImageTest, LockedPixelsOutliveARepointUntilTheLastUnlock) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 64, 64);
  ZGLSmartImage* other = NewSmartTestImage(formatARGB, 32, 32, 32);
  // Counts the blocks of both images. It must not change while locks hold the old block, and must
  // fall by exactly one after the last unlock.
  const int blocksBefore = g_countUsedImageBuffer;
  ZGLImageInfo info{};
  uint8_t* outer = image->LockBuffer(&info, lockWrite, nullptr);
  uint8_t* inner = image->LockBuffer(&info, lockRead, nullptr);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(image->ReferImage(0, other, nullptr), 0);
  EXPECT_EQ(image->GetImageBuffer()->pPixels, other->GetImageBuffer()->pPixels);
  EXPECT_EQ(g_countUsedImageBuffer, blocksBefore) << "the old block is held by the locks";
  uint8_t* third = image->LockBuffer(&info, lockRead, nullptr);
  EXPECT_EQ(third, other->GetImageBuffer()->pPixels);
  // An unlock is given flags but no pointer, so it cannot tell which of the three locks ends. The
  // old block can therefore go only when the count reaches zero, which keeps outer and inner
  // usable after this call.
  EXPECT_EQ(image->UnlockBuffer(lockRead), 0);
  std::memset(outer, 0x5A, 64 * 64 * 4);  // the first lock is still valid
  EXPECT_EQ(image->UnlockBuffer(lockRead), 0);
  EXPECT_EQ(inner[64 * 64 * 4 - 1], 0x5A);
  EXPECT_EQ(image->UnlockBuffer(lockWrite), 0);
  EXPECT_EQ(g_countUsedImageBuffer, blocksBefore - 1) << "freed with the last unlock";
  EXPECT_EQ(image->UnlockBuffer(lockWrite), 1);
  delete image;
  delete other;
}

TEST_F(SmartImageTest, NormalisingALockedImageIsRefused) {
  ZGLSmartImage* image = NewSmartTestImage(formatRGB, 24, 30, 20);
  ZGLImageBuffer* buffer = image->GetImageBuffer();
  ZGLImageInfo info{};
  // Each of the four calls below could replace the pixels or the record and leave this pointer
  // dangling. They must return 1 and change nothing, which the record, pixel pointer and depth
  // confirm.
  uint8_t* pixels = image->LockBuffer(&info, lockRead, nullptr);
  EXPECT_EQ(image->NormalizeToTexture(0), 1);
  EXPECT_EQ(image->NormalizeToMipmapTexture(0), 1);
  EXPECT_EQ(image->NormalizeToRenderTarget(0), 1);
  EXPECT_EQ(image->NormalizeFormat(formatARGB, 32, 0, 0, 0), 1);
  EXPECT_EQ(image->GetImageBuffer(), buffer);
  EXPECT_EQ(buffer->pPixels, pixels);
  EXPECT_EQ(buffer->depth, 24u);
  image->UnlockBuffer(lockRead);
  EXPECT_EQ(image->NormalizeToTexture(0), 0);
  EXPECT_EQ(image->GetImageBuffer()->depth, 32u);
  // Converting to 8-bit grey makes a new record. The old pointer is only compared from here on and
  // must not be read through.
  EXPECT_EQ(image->NormalizeFormat(formatGray, 8, 0, 0, 0), 0);
  EXPECT_NE(image->GetImageBuffer(), buffer);
  EXPECT_EQ(image->GetImageBuffer()->depth, 8u);
  delete image;
}

// Two threads lock and unlock one image (with write notifications to a
// counterpart) many times; counts and held blocks come back cleanly.
TEST_F(SmartImageTest, TwoThreadsLockAndUnlockOneImage) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 16, 16);
  // No log is passed, so the unlocks of the writing thread add nothing to a list that would need a
  // lock of its own.
  ZGLImageBuffer::AttachInterface(image->GetImageBuffer(), new RecordingInterface(3, nullptr));
  std::atomic<int> failures{0};
  // Failures are counted in an atomic and checked after both threads are joined. The reading
  // thread never looks at the pixels, so the writes of the other one do not race with it.
  auto worker = [&](uint32_t flags, uint32_t value) {
    for (int i = 0; i < 100000; ++i) {
      ZGLImageInfo info{};
      const ZGLImageRect rect = {i % 16, 0, 1, 1};
      uint8_t* pixels = image->LockBuffer(&info, flags, &rect);
      if (pixels == nullptr) {
        ++failures;
        continue;
      }
      if ((flags & lockWrite) != 0) {
        std::memcpy(pixels, &value, 4);
      }
      if (image->UnlockBuffer(flags) != 0) {
        ++failures;
      }
    }
  };
  std::thread a(worker, lockWrite, 0xAAAAAAAA);
  std::thread b(worker, lockRead, 0);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(image->GetLockCount(), 0);
  EXPECT_EQ(image->UnlockBuffer(lockRead), 1);
  // 100000 is a multiple of 16, so the last pass, i = 99999, writes column 15, and each column has
  // been written 6250 times.
  EXPECT_EQ(ReadPixel32(image->GetImageBuffer(), 15, 0), 0xAAAAAAAAu);
  delete image;
}

TEST_F(SmartImageTest, OriginInfoAndFormatRebuild) {
  ZGLSmartImage* image = NewSmartTestImage(formatARGB, 32, 30, 20);
  image->SetImageOrigin(3, -4);
  ZGLImageInfo info{};
  info.reserved = 0x1234;
  EXPECT_EQ(image->GetImageInfo(&info), 0);
  EXPECT_EQ(info.ptOrigin.y, -4);
  EXPECT_EQ(info.reserved, 0x1234u) << "the tenth word is not written";
  ZGLImageBuffer* before = image->GetImageBuffer();
  EXPECT_EQ(image->NormalizeFormat(formatARGB, 32, 0, 0, 0), 0);
  EXPECT_EQ(image->GetImageBuffer(), before) << "nothing to convert";
  // Casting the size cuts a 10 x 10 view out of the 30 x 20 buffer. The former record becomes the
  // parent of the new one and stays alive through it.
  EXPECT_EQ(image->NormalizeFormat(0, 0, normalizeFormatCastSize, 10, 10), 0);
  EXPECT_EQ(image->GetWidth(), 10);
  EXPECT_EQ(image->GetImageBuffer()->pParent, before);
  delete image;
}

}  // namespace

