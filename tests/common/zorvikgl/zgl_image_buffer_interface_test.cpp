// The interface chain of image buffer records: finding counterparts from a
// view, the broadcasts up the parent chain and their results, deleting by
// owner, the system-memory counterpart and the addressing rule that uses it.
#include "common/zorvikgl/zgl_image_buffer_interface.h"

#include <gtest/gtest.h>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::Call;
using image_test::CallLog;
using image_test::MakeInfo;
using image_test::RecordingInterface;

// A 64 x 64 root and a 20 x 10 view of it at (16, 32).
class ImageChainTest : public image_test::ImageMemoryFixture {
 protected:
  // The base fixture is set up before the first record is made, and TearDown runs the other way
  // round.
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    const ZGLImageInfo info = MakeInfo(formatARGB, 32, 64, 64);
    m_pRoot = zglCreateImageBuffer(&info, 0);
    const ZGLImageRect rect = {16, 32, 20, 10};
    m_pView = zglNewImageBufferView(m_pRoot, &rect, stereoRight);
  }
  void TearDown() override {
    // The view goes first, while the root whose pixels it addresses is still held.
    zglReleaseImageBuffer(m_pView);
    zglReleaseImageBuffer(m_pRoot);
    ImageMemoryFixture::TearDown();
  }

  // The record takes the interface over and its release calls delete it, which m_nDeleted counts;
  // the returned pointer is borrowed until then. result is the value the broadcasts get back from
  // it. A later call puts its interface ahead of the earlier ones.
  RecordingInterface* Attach(ZGLImageBuffer* record, int kind, int result = 0) {
    auto* iface = new RecordingInterface(kind, &m_log, &m_nDeleted);
    iface->result = result;
    ZGLImageBuffer::AttachInterface(record, iface);
    return iface;
  }

  ZGLImageBuffer* m_pRoot = nullptr;
  ZGLImageBuffer* m_pView = nullptr;
  // The interfaces keep the addresses of this log and of the counter, and TearDown releases both
  // records while the two still exist.
  CallLog m_log;
  int m_nDeleted = 0;
};

TEST_F(ImageChainTest, FindInterfaceFromAViewGivesTheViewAndItsPlaceInTheHolder) {
  RecordingInterface* onRoot = Attach(m_pRoot, 256);
  RecordingInterface* onView = Attach(m_pView, 16);
  ZGLImageBuffer* out = nullptr;
  ZGLImageRect region = {};
  // Kind 256 sits one level up, so the search climbs to the root and the region becomes the view's
  // rectangle there. The record handed out is still the one the search began with.
  EXPECT_EQ(ZGLImageBuffer::FindInterface(m_pView, 256, &out, &region, false), onRoot);
  EXPECT_EQ(out, m_pView);
  EXPECT_EQ(region, (ZGLImageRect{16, 32, 20, 10}));
  EXPECT_EQ(ZGLImageBuffer::FindInterface(m_pView, 16, &out, &region, false), onView);
  // Found on the view itself: nothing is climbed, so the region starts at (0, 0).
  EXPECT_EQ(region, (ZGLImageRect{0, 0, 20, 10}));
  // The last argument keeps the search on the given record, so the root's interface is not found.
  // The next call shows that a search never goes down from a root to its views.
  EXPECT_EQ(ZGLImageBuffer::FindInterface(m_pView, 256, &out, &region, true), nullptr);
  EXPECT_EQ(ZGLImageBuffer::FindInterface(m_pRoot, 16, &out, &region, false), nullptr);
  EXPECT_EQ(ZGLImageBuffer::FindInterface(nullptr, 16, &out, &region, false), nullptr);
  EXPECT_TRUE(m_log.empty()) << "finding calls no operation";
}

TEST_F(ImageChainTest, AttachPushesAtTheHeadAndClearsTheExtraWord) {
  RecordingInterface* first = Attach(m_pRoot, 3);
  auto* second = new RecordingInterface(3, &m_log);
  // A value left in the extra word, to show that attaching overwrites it.
  second->m_nExtra = 77;
  ZGLImageBuffer::AttachInterface(m_pRoot, second);
  EXPECT_EQ(m_pRoot->pInterfaces, second);
  EXPECT_EQ(second->m_pNextInterface, first);
  EXPECT_EQ(second->m_nExtra, 0);
  // Of two interfaces of one kind the one attached last is found, being nearer the head. Both
  // outputs may be null.
  EXPECT_EQ(ZGLImageBuffer::FindInterface(m_pRoot, 3, nullptr, nullptr, true), second);
}

TEST_F(ImageChainTest, NotifyUpdateMovesTheRegionUpThroughTheParent) {
  Attach(m_pRoot, 256);
  Attach(m_pView, 16);
  Attach(m_pView, 4);  // the head: told first
  const ZGLImageRect rect = {1, 2, 3, 4};
  // The view tells its own interfaces first, with the rectangle as given. The root gets it moved
  // by the view's place: 1 + 16 = 17 and 2 + 32 = 34, the size unchanged.
  ZGLImageBuffer::NotifyUpdate(m_pView, &rect);
  // Null means the whole record and stays null for the view's interfaces. The root must get the
  // view's rectangle instead, since null there would stand for all 64 x 64 pixels.
  ZGLImageBuffer::NotifyUpdate(m_pView, nullptr);
  const CallLog expected = {
      Call("InvalidateRect", 4, m_pView, rect),
      Call("InvalidateRect", 16, m_pView, rect),
      Call("InvalidateRect", 256, m_pRoot, ZGLImageRect{17, 34, 3, 4}),
      Call("InvalidateRect", 4, m_pView),
      Call("InvalidateRect", 16, m_pView),
      Call("InvalidateRect", 256, m_pRoot, ZGLImageRect{16, 32, 20, 10}),
  };
  EXPECT_EQ(m_log, expected);
}

// Which result each broadcast returns: the topmost level's last nonzero one;
// InvalidateInterfacesAll the parent's, else the view's own.
TEST_F(ImageChainTest, BroadcastResultsComeFromTheTopmostLevel) {
  struct Case {
    const char* name;
    std::vector<int> view;  // results in chain order (head first)
    std::vector<int> root;
    int invalidateAll, notify, update, interfacesAll;
  };
  // In the third case the root answers 5, 0, 7, and 7 wins as the last nonzero one. In the last
  // case the root has nobody to ask, so three broadcasts give 0 and drop the view's 9;
  // InvalidateInterfacesAll falls back to it.
  const Case cases[] = {
      {"none anywhere", {}, {}, 0, 0, 0, 0},
      {"only the view reports", {0, 2}, {0}, 0, 0, 0, 2},
      {"the root's last nonzero", {2}, {5, 0, 7}, 7, 7, 7, 7},
      {"root without interfaces", {9}, {}, 0, 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Interfaces of the case before would still answer and mix their results into this one.
    ZGLImageBuffer::ReleaseInterfaces(m_pView);
    ZGLImageBuffer::ReleaseInterfaces(m_pRoot);
    // Attaching pushes at the head, so the results go in from the back: 7, 0, 5 attached in turn
    // make a chain that reads 5, 0, 7 as in the table.
    for (auto it = c.view.rbegin(); it != c.view.rend(); ++it) {
      Attach(m_pView, 16, *it);
    }
    for (auto it = c.root.rbegin(); it != c.root.rend(); ++it) {
      Attach(m_pRoot, 256, *it);
    }
    EXPECT_EQ(ZGLImageBuffer::InvalidateAll(m_pView, 3), c.invalidateAll);
    EXPECT_EQ(ZGLImageBuffer::NotifyUpdate(m_pView, nullptr), c.notify);
    EXPECT_EQ(ZGLImageBuffer::UpdateInterfaces(m_pView), c.update);
    EXPECT_EQ(ZGLImageBuffer::InvalidateInterfacesAll(m_pView), c.interfacesAll);
  }
}

TEST_F(ImageChainTest, EachBroadcastCallsItsOperationWithEachLevelsRecord) {
  Attach(m_pRoot, 256);
  Attach(m_pView, 16);
  ZGLImageBuffer::InvalidateAll(m_pView, 5);
  ZGLImageBuffer::UpdateInterfaces(m_pView);
  ZGLImageBuffer::InvalidateInterfacesAll(m_pView);
  // InvalidateAll reaches the root without a rectangle, unlike NotifyUpdate with null, so the
  // whole root is invalidated and not just the view's part. InvalidateInterfacesAll ends in an
  // operation that is given no record, hence the nullptr.
  const CallLog expected = {
      // The base Invalidate invalidates everything.
      Call("InvalidateRect", 16, m_pView), Call("InvalidateRect", 256, m_pRoot),
      Call("UpdateFrom", 16, m_pView),     Call("UpdateFrom", 256, m_pRoot),
      Call("InvalidateAll", 16, nullptr),  Call("InvalidateAll", 256, nullptr),
  };
  EXPECT_EQ(m_log, expected);
}

TEST_F(ImageChainTest, RemoveListenerDeletesOnlyTheImagesInterfaces) {
  ZGLSmartImage image;
  ZGLSmartImage other;
  // From the head the chain will read image, other, no listener, image. Removal therefore has to
  // relink at both ends and pass over the two that stay.
  Attach(m_pRoot, 3)->listener = &image;
  Attach(m_pRoot, 16);
  Attach(m_pRoot, 3)->listener = &other;
  Attach(m_pRoot, 3)->listener = &image;
  ZGLImageBuffer::RemoveListener(m_pRoot, &image);
  EXPECT_EQ(m_nDeleted, 2);
  int left = 0;
  for (ZGLImageBufferInterface* i = m_pRoot->pInterfaces; i != nullptr; i = i->m_pNextInterface) {
    // The cast holds because everything on this root came from Attach.
    EXPECT_FALSE(static_cast<RecordingInterface*>(i)->listener == &image);
    ++left;
  }
  EXPECT_EQ(left, 2);
  ZGLImageBuffer::ReleaseInterfaces(m_pRoot);
  EXPECT_EQ(m_nDeleted, 4);
  EXPECT_EQ(m_pRoot->pInterfaces, nullptr);
}

TEST_F(ImageChainTest, SystemMemoryGrowsToTheRecordsShapeAndNeverShrinks) {
  ZGLImageSystemMemory memory;
  EXPECT_EQ(memory.m_nKind, 16);
  const ZGLImageInfo big = MakeInfo(formatARGB, 32, 3, 2);
  ZGLImageBuffer* record = zglCreateImageBuffer(&big, recordFlagNoPixelMemory);
  record->ptOrigin = {7, 8};
  record->colorClip = 9;
  EXPECT_EQ(memory.UpdateFromImageBuffer(record), 0);
  EXPECT_EQ(memory.m_arrayBytes.GetLength(), 24u);
  EXPECT_EQ(memory.m_info.pitchLine, 12);
  EXPECT_EQ(memory.m_info.ptOrigin.y, 8);
  EXPECT_EQ(memory.m_info.colorClip, 9u);
  const ZGLImageInfo small = MakeInfo(formatARGB, 32, 1, 1);
  ZGLImageBuffer* one = zglCreateImageBuffer(&small, recordFlagNoPixelMemory);
  EXPECT_EQ(memory.UpdateFromImageBuffer(one), 0);
  // The 1 x 1 record needs 4 bytes, yet the array keeps its 24 while m_info follows the new shape.
  // The size in use has to be taken from m_info, not from the array's length.
  EXPECT_EQ(memory.m_arrayBytes.GetLength(), 24u);
  EXPECT_EQ(memory.m_info.pitchLine, 4);
  const ZGLImageRect rect = {0, 0, 1, 1};
  EXPECT_EQ(memory.InvalidateRect(record, &rect), 0);
  EXPECT_EQ(memory.UpdateToImageBuffer(record, 0), 0);
  EXPECT_EQ(memory.InvalidateAll(), 0);
  EXPECT_TRUE(memory.DropOnRebuild(record));
  zglReleaseImageBuffer(one);
  zglReleaseImageBuffer(record);

  // Block formats get whole blocks: rows of four lines, every column.
  struct BlockCase {
    uint32_t depth;
    int width, height;
    int pitchLine;
    unsigned bytes;
  };
  // The bytes are the line pitch times the height rounded up to a multiple of 4: height 6 counts
  // as 8, so 2 * 8 = 16, and 17 counts as 20, so 512 * 20 = 10240.
  for (const BlockCase c : {BlockCase{4, 8, 8, 8, 64}, BlockCase{4, 1, 6, 2, 16}, BlockCase{128, 32, 17, 512, 10240},
                            BlockCase{128, 1, 1, 64, 256}}) {
    ZGLImageSystemMemory blocks;
    ZGLImageInfo blockInfo = MakeInfo(formatRGB | formatFlagBlock4x4, c.depth, c.width, c.height);
    ZGLImageBuffer* device = zglCreateImageBuffer(&blockInfo, recordFlagNoPixelMemory);
    ASSERT_EQ(blocks.UpdateFromImageBuffer(device), 0);
    EXPECT_EQ(blocks.m_info.pitchLine, c.pitchLine) << c.depth << " bits, " << c.width << " x " << c.height;
    EXPECT_EQ(blocks.m_arrayBytes.GetLength(), c.bytes);
    zglReleaseImageBuffer(device);
  }
}

TEST_F(ImageChainTest, AddressableBufferIsThePixelsOrTheSystemMemory) {
  ZGLImageInfo out{};
  EXPECT_EQ(zglGetAddressableImageBuffer(nullptr, &out), nullptr);
  // A view gives its own first pixel with the root's line pitch. Stepping by its width, 20 * 4 =
  // 80 bytes, would not reach its next line.
  EXPECT_EQ(zglGetAddressableImageBuffer(m_pView, &out), m_pView->pPixels);
  EXPECT_EQ(out.pitchLine, m_pRoot->pitchLine);
  EXPECT_EQ(out.width, 20);

  const ZGLImageInfo info = MakeInfo(formatRGB, 24, 5, 3);
  ZGLImageBuffer* device = zglCreateImageBuffer(&info, recordFlagNoPixelMemory);
  EXPECT_EQ(zglGetAddressableImageBuffer(device, &out), nullptr) << "no system memory attached";
  ZGLImageBuffer::AttachInterface(device, new RecordingInterface(16, nullptr));
  // The kind number alone is not enough: the object must really be a ZGLImageSystemMemory before
  // its byte array can be used.
  EXPECT_EQ(zglGetAddressableImageBuffer(device, &out), nullptr) << "kind 16 that is no system memory";
  ZGLImageBuffer::ReleaseInterfaces(device);
  // Handed over to the record, so the test does not delete it.
  auto* memory = new ZGLImageSystemMemory;
  ZGLImageBuffer::AttachInterface(device, memory);
  // The memory is new and has never been updated, so this call itself has to size it: 5 * 3 = 15
  // bytes a line, 45 for three lines. The address belongs to the attached memory and goes when
  // that does.
  uint8_t* address = zglGetAddressableImageBuffer(device, &out);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address, memory->m_arrayBytes.GetData());
  EXPECT_EQ(out.pitchPixel, 3);
  EXPECT_EQ(out.pitchLine, 15) << "lines packed without padding";
  EXPECT_EQ(memory->m_arrayBytes.GetLength(), 45u);
  zglReleaseImageBuffer(device);

  // Zero lines need zero bytes, so even with system memory attached there is no address to give.
  const ZGLImageInfo empty = MakeInfo(formatRGB, 24, 5, 0);
  ZGLImageBuffer* flat = zglCreateImageBuffer(&empty, recordFlagNoPixelMemory);
  ZGLImageBuffer::AttachInterface(flat, new ZGLImageSystemMemory);
  EXPECT_EQ(zglGetAddressableImageBuffer(flat, &out), nullptr) << "no bytes for an empty record";
  zglReleaseImageBuffer(flat);
}

}  // namespace
