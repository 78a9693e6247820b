// The multi-frame image: play time to frames, selection with stereo halves,
// copies, the layered layouts of creation and their merge for textures,
// references across frames and packing animation frames into sheets.
#include "common/zorvikgl/zgl_multi_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::MakeInfo;
using image_test::ReadPixel32;
using image_test::RecordingInterface;
using image_test::WritePixel32;

class MultiImageTest : public image_test::ImageMemoryFixture {};

// The record that holds the pixels: a view points to it through pParent, and a record without a
// parent is its own root. One step is enough for the frames made here.
ZGLImageBuffer* FrameRoot(ZGLImageBuffer* record) { return record->pParent != nullptr ? record->pParent : record; }

TEST_F(MultiImageTest, FrameFromMilliSec) {
  struct Case {
    const char* name;
    int duration;
    unsigned frames;
    std::vector<int> sequence;
    int64_t ms;
    int frame;
  };
  // The step is ms * count / duration, rounded down: 450 * 10 / 1000 gives frame 4. With a
  // sequence table the count is the table's length, not the number of frames: 250 * 4 / 400 gives
  // entry 2, which names frame 2, and 399 gives entry 3, which names frame 1. The whole-int case
  // needs a product wider than 32 bits, and a duration of 0 must not reach the division.
  const Case cases[] = {
      {"start", 1000, 10, {}, 0, 0},
      {"last millisecond", 1000, 10, {}, 999, 9},
      {"past the end is clamped", 1000, 10, {}, 5000, 9},
      {"negative time is far past the end", 1000, 10, {}, -1, 9},
      {"middle", 1000, 10, {}, 450, 4},
      {"no duration", 0, 10, {}, 500, 0},
      {"through the sequence table", 400, 3, {0, 1, 2, 1}, 250, 2},
      {"the table's last entry", 400, 3, {0, 1, 2, 1}, 399, 1},
      {"a duration of a whole int", INT32_MAX, 7, {}, INT32_MAX - 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLMultiImage image;
    ASSERT_EQ(image.CreateBuffer(2, 2, formatGray, 8, 0, c.frames, c.duration), 0);
    // An empty sequence passes length 0, which leaves the image without a table, and steps then
    // name frames directly.
    image.SetSequenceTable(c.sequence.data(), static_cast<unsigned>(c.sequence.size()));
    EXPECT_EQ(image.FrameFromMilliSec(c.ms), c.frame);
    EXPECT_EQ(image.GetTotalTime(), c.duration);
  }
}

TEST_F(MultiImageTest, FramesSequenceAndSelection) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(4, 3, formatARGB, 32, 0, 3, 300), 0);
  EXPECT_EQ(image.GetFrameCount(), 3u);
  EXPECT_EQ(image.GetSelectedFrame(nullptr), 0);
  EXPECT_EQ(image.GetImageBuffer(), image.GetFrameBuffer(0));
  EXPECT_EQ(image.GetFrameBuffer(0)->nRefCount, 2) << "the frame and the selection";
  const int table[] = {2, 0, 1, 1, 2};
  image.SetSequenceTable(table, 5);
  int copied[8] = {};
  EXPECT_EQ(image.GetSequenceLength(), 5u);
  // The result is the number of entries copied, the smaller of the room given and the table's
  // length: 3 of 5 here, and 5 with room for 8 below.
  EXPECT_EQ(image.GetSequenceTable(copied, 3), 3u);
  EXPECT_EQ(copied[2], 1);
  EXPECT_EQ(image.GetSequenceTable(copied, 8), 5u);
  image.SetAnimationDuration(-1);
  EXPECT_EQ(image.GetTotalTime(), -1) << "sign-extended";
  EXPECT_EQ(image.SelectFrame(2, stereoBoth), 0);
  EXPECT_EQ(image.GetImageBuffer(), image.GetFrameBuffer(2));
  int half = 0;
  EXPECT_EQ(image.GetSelectedFrame(&half), 2);
  EXPECT_EQ(half, stereoBoth);
  // The call still succeeds and the index is remembered, so GetSelectedFrame gives 3 while there
  // is no selected buffer and GetImageInfo fails. Callers must check the buffer and not the result
  // of SelectFrame.
  EXPECT_EQ(image.SelectFrame(3, stereoRight), 0) << "out of range selects nothing";
  EXPECT_EQ(image.GetImageBuffer(), nullptr);
  ZGLImageInfo info{};
  EXPECT_EQ(image.GetImageInfo(&info), 1);
  EXPECT_EQ(image.GetSelectedFrame(nullptr), 3);
  // Sequence and duration go with the frames; nothing of the old animation carries over to the
  // next creation.
  image.ReleaseBuffer();
  EXPECT_EQ(image.GetFrameCount(), 0u);
  EXPECT_EQ(image.GetSequenceLength(), 0u);
  EXPECT_EQ(image.GetTotalTime(), 0);
}

TEST_F(MultiImageTest, SelectingAStereoHalfViewsThatHalf) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(4, 2, formatARGB | formatFlagSideBySide, 32, 0, 3, 0), 0);
  ZGLImageBuffer* frame = image.GetFrameBuffer(2);
  // The image is 4 wide for each eye, so the root is 8 wide. Column 1 of the frame itself, the
  // right eye, is root column 1; column 1 of the left eye is root column 4 + 1 = 5.
  WritePixel32(FrameRoot(frame), 1, 0, 0xFF112233);
  WritePixel32(FrameRoot(frame), 5, 0, 0xFF556677);
  EXPECT_EQ(image.SelectFrame(2, stereoLeft), 0);
  EXPECT_NE(image.GetImageBuffer(), frame) << "a view of the half";
  EXPECT_EQ(ReadPixel32(image.GetImageBuffer(), 1, 0), 0xFF556677u);
  int half = 0;
  EXPECT_EQ(image.GetSelectedFrame(&half), 2);
  EXPECT_EQ(half, 1);
  EXPECT_EQ(image.SelectFrame(2, stereoRight), 0);
  // The right half needs no new view, since the frame record already covers it.
  EXPECT_EQ(image.GetImageBuffer(), frame);
  uint32_t pixels[8] = {};
  ZGLImageInfo info = MakeInfo(formatARGB, 32, 4, 2);
  // Pitches are in bytes and the caller fills them in: 4 bytes by 4 pixels make 16 a line, and two
  // lines fill the 8 words of `pixels`.
  info.pitchPixel = 4;
  info.pitchLine = 16;
  EXPECT_EQ(image.ReadFrameBuffer(&info, pixels, 2, stereoLeft), 0);
  EXPECT_EQ(pixels[1], 0xFF556677u);
  ZGLImageInfo narrow = MakeInfo(formatRGB, 24, 4, 2);
  narrow.pitchPixel = 3;
  narrow.pitchLine = 12;
  uint8_t packed[24] = {};
  EXPECT_EQ(image.ReadFrameBuffer(&narrow, packed, 2, stereoRight), 0) << "converted when a copy cannot";
  // Pixel 1 starts at byte 3 and is stored lowest byte first: 0xFF112233 becomes 33 22 11, and the
  // alpha byte is dropped.
  EXPECT_EQ(packed[3], 0x33);
  EXPECT_EQ(packed[5], 0x11);
  EXPECT_EQ(image.ReadFrameBuffer(&info, pixels, 3, stereoRight), 1);
}

// What CreateBuffer makes for each layered kind.
TEST_F(MultiImageTest, LayeredLayoutsOfCreation) {
  // Layers are stacked downwards in one root: 6 faces of 64 rows give 384, and 8 give 512. A cube
  // asked for with fewer than 6 frames gets 6. A device-only root keeps the height of one layer,
  // as there is no memory to stack them in.
  struct Case {
    const char* name;
    uint64_t flags;
    unsigned count;
    unsigned frames;
    int rootHeight;
    int layers;
    bool faces;  // face index in 12-14, else layer index in the high word
  };
  const Case cases[] = {
      {"cube from one frame", bufferCubeMapTexture, 1, 6, 384, 6, true},
      {"cube with more frames", bufferCubeMapTexture, 8, 8, 512, 8, true},
      {"3D texture", bufferTexture3D, 4, 4, 256, 4, false},
      {"texture array", bufferTextureArray, 3, 3, 192, 3, false},
      {"device-only cube", bufferCubeMapTexture | bufferOnDeviceOnly, 1, 6, 64, 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLMultiImage image;
    ASSERT_EQ(image.CreateBuffer(64, 64, formatARGB, 32, c.flags, c.count, 0), 0);
    ASSERT_EQ(image.GetFrameCount(), c.frames);
    ZGLImageBuffer* root = FrameRoot(image.GetFrameBuffer(0));
    EXPECT_EQ(root->height, c.rootHeight);
    EXPECT_EQ(root->nLayerCount, c.layers);
    EXPECT_EQ(root->nLayerWidth, 64);
    EXPECT_EQ(root->nLayerHeight, 64);
    // The selection holds the view of frame 0 and not the root, so the root's count is exactly the
    // number of views and it goes when the last of them does.
    EXPECT_EQ(root->nRefCount, static_cast<int>(c.frames)) << "held by the views alone";
    const bool memory = (c.flags & bufferOnDeviceOnly) == 0;
    for (unsigned i = 0; i < c.frames; ++i) {
      ZGLImageBuffer* frame = image.GetFrameBuffer(i);
      ASSERT_EQ(FrameRoot(frame), root);
      // Without memory every view starts at row 0, and the layer can be told only by the index in
      // recordFlags.
      EXPECT_EQ(frame->rcView.y, memory ? static_cast<int>(i) * 64 : 0);
      EXPECT_EQ(frame->height, 64);
      if (c.faces) {
        // Three bits name a cube face, and only 0 to 5 are faces; frames 6 and 7 of the larger
        // cube carry 0.
        EXPECT_EQ((frame->recordFlags >> 12) & 7, i < 6 ? i : 0u);
      } else {
        EXPECT_EQ(frame->recordFlags >> 32, i);
      }
    }
  }
  ZGLMultiImage multisample;
  // For multisample the count gives layers within one frame, not frames: 4 is asked for, and one
  // frame with 4 layers comes back.
  ASSERT_EQ(multisample.CreateBuffer(64, 64, formatARGB, 32, bufferMultisample, 4, 0), 0);
  EXPECT_EQ(multisample.GetFrameCount(), 1u);
  EXPECT_EQ(multisample.GetImageBuffer()->nLayerCount, 4);
  EXPECT_EQ(multisample.GetImageBuffer()->recordFlags, recordFlagMultisample);
}

// What a creation would take is told without making anything, and is what
// the creation then takes: plain frames, the default format, texture and
// power-of-two layouts, side-by-side and block formats, cube maps, 3D and
// array layers, multisample layers, and creations that are refused.
TEST_F(MultiImageTest, CreationBytesAreWhatCreationTakes) {
  struct Case {
    const char* name;
    uint32_t format;
    uint32_t depth;
    int width;
    int height;
    uint64_t flags;
    unsigned frames;
  };
  const Case cases[] = {
      {"one frame", formatARGB, 32, 30, 7, 0, 1},
      {"three frames of 8 bits", formatGray, 8, 33, 5, 0, 3},
      {"the default format", formatDefaultRGBA, 0, 12, 12, 0, 1},
      {"a texture layout", formatRGB, 24, 20, 10, bufferForTexture, 1},
      {"non-power-of-two texture", formatRGB, 24, 20, 10, bufferForTexture | bufferNonPowerOf2, 1},
      {"side by side", formatARGB | formatFlagSideBySide, 32, 16, 4, 0, 1},
      {"blocks", formatRGB | formatFlagBlock4x4, 4, 10, 6, 0, 1},
      {"a cube map", formatARGB, 32, 16, 16, bufferCubeMapTexture, 1},
      {"3D layers", formatARGB, 32, 8, 8, bufferTexture3D, 5},
      {"array layers", formatARGB, 32, 8, 8, bufferTextureArray, 4},
      {"multisample layers", formatARGB, 32, 8, 8, bufferMultisample, 4},
      {"device only", formatARGB, 32, 8, 8, bufferOnDeviceOnly, 1},
      {"too wide", formatARGB, 32, SSystem::kMaxImageSide + 1, 1, 0, 1},
      {"too many layers", formatARGB, 32, 8, 8192, bufferTexture3D, 5},
  };
  for (const Case& c : cases) {
    const ZGLImageInfo info = MakeInfo(c.format, c.depth, c.width, c.height);
    const uint64_t told = ZGLMultiImage::GetCreationBytes(&info, c.flags, c.frames);
    // The global counter of bytes in use is read before and after, so the difference is what this
    // image took. The image must still be alive at the comparison, as its destructor gives the
    // bytes back.
    const int before = ZorvikGL::g_bytesUsedImageBuffer;
    ZGLMultiImage image;
    // The result is left unchecked because the last cases are refused. Those take nothing, so the
    // bytes told for them must be 0.
    image.CreateBuffer(&info, c.flags, c.frames, 0);
    EXPECT_EQ(told, static_cast<uint64_t>(ZorvikGL::g_bytesUsedImageBuffer - before)) << c.name;
  }
}

TEST_F(MultiImageTest, CreationThatCannotBeMadeHoldsNoFrame) {
  struct Case {
    const char* name;
    int width, height;
    uint64_t flags;
    unsigned count;
  };
  // The stacked height counts as well as the side of one frame: 6 * 8192 is 49152 rows and 600 *
  // 64 is 38400, though each layer alone is within bounds. Device-only layers are not stacked, so
  // there it is the number of frames that is capped.
  const Case cases[] = {
      {"cube root too tall", 64, 8192, bufferCubeMapTexture, 1},
      {"array root too tall", 64, 64, bufferTextureArray, 600},
      {"too many device-only layers", 64, 64, bufferTexture3D | bufferOnDeviceOnly, SSystem::kMaxImageFrames + 1},
      {"frames over the size cap", SSystem::kMaxImageSide + 1, 4, 0, 2},
      {"too many frames", 1, 1, 0, SSystem::kMaxImageFrames + 1},
      {"multisample over the cap", -3, 4, bufferMultisample, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLMultiImage image;
    // A good image is made first, so the checks also show that a failed creation drops the old
    // frames and the old selection.
    ASSERT_EQ(image.CreateBuffer(4, 4, formatARGB, 32), 0);
    EXPECT_EQ(image.CreateBuffer(c.width, c.height, formatARGB, 32, c.flags, c.count, 0), 1);
    EXPECT_EQ(image.GetFrameCount(), 0u);
    EXPECT_EQ(image.GetImageBuffer(), nullptr);
  }
}

TEST_F(MultiImageTest, CopiesShareFramesOrViewThem) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(8, 8, formatARGB, 32, 0, 3, 900), 0);
  const int table[] = {0, 2};
  image.SetSequenceTable(table, 2);
  image.SelectFrame(1, stereoRight);
  WritePixel32(image.GetFrameBuffer(1), 3, 3, 0xABCDEF01);

  // No rectangle and frame -1 ask for the whole animation: the copy shares the frame records and
  // takes over duration, sequence and selected frame. The caller owns the new object.
  auto* same = vkl_cast<ZGLMultiImage>(image.NewReference(nullptr, -1, stereoBoth));
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->GetFrameCount(), 3u);
  EXPECT_EQ(same->GetFrameBuffer(2), image.GetFrameBuffer(2)) << "the same records";
  EXPECT_EQ(same->GetTotalTime(), 900);
  EXPECT_EQ(same->GetSequenceLength(), 2u);
  EXPECT_EQ(same->GetSelectedFrame(nullptr), 1);
  delete same;

  // As x, y, width, height. The pixel written at (3, 3) of frame 1 is therefore at (1, 1) of the
  // part, and frame 1 is still the selected one there.
  const ZGLImageRect rect = {2, 2, 4, 4};
  auto* part = vkl_cast<ZGLMultiImage>(image.NewReference(&rect, -1, stereoBoth));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(FrameRoot(part->GetFrameBuffer(1)), image.GetFrameBuffer(1));
  EXPECT_EQ(ReadPixel32(part->GetImageBuffer(), 1, 1), 0xABCDEF01u);
  delete part;

  // Naming one frame gives a single image, not an animation of one, so the cast to ZGLMultiImage
  // must fail. A frame index past the end gives null, as the last line shows.
  ZGLImageObject* single = image.NewReference(&rect, 1, stereoRight);
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(vkl_cast<ZGLMultiImage>(single), nullptr);
  EXPECT_EQ(single->GetWidth(), 4);
  delete single;
  EXPECT_EQ(image.NewReference(nullptr, 3, stereoRight), nullptr);
}

TEST_F(MultiImageTest, TextureNormalisationMergesFramesIntoACubeOnce) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(16, 16, formatRGB, 24, 0, 2, 0), 0);
  // The bytes 10 20 30 of a 24-bit pixel read as 0x302010 once widened to 32 bits. The comparison
  // below masks the top byte, which the source did not have.
  uint8_t* second = image.GetFrameBuffer(1)->pPixels;
  second[0] = 0x10;
  second[1] = 0x20;
  second[2] = 0x30;
  // Two frames become six faces, since a cube needs them all. The root is 6 * 16 = 96 rows, which
  // rounds up to 128.
  ASSERT_EQ(image.NormalizeToTexture(bufferCubeMapTexture), 0);
  ASSERT_EQ(image.GetFrameCount(), 6u);
  ZGLImageBuffer* root = FrameRoot(image.GetFrameBuffer(0));
  EXPECT_EQ(root->nLayerCount, 6);
  EXPECT_EQ(root->height, 128) << "16 x 96 rounded to a power of two";
  EXPECT_EQ(root->depth, 32u);
  EXPECT_EQ(root->recordFlags & (recordFlagCubeMap | 0x3), recordFlagCubeMap | 0x3);
  EXPECT_EQ(ReadPixel32(image.GetFrameBuffer(1), 0, 0) & 0xFFFFFFu, 0x302010u) << "frame 1 copied into face 1";
  for (unsigned i = 0; i < 6; ++i) {
    EXPECT_EQ((image.GetFrameBuffer(i)->recordFlags >> 12) & 7, i);
  }
  EXPECT_EQ(image.GetImageBuffer(), image.GetFrameBuffer(0)) << "selected again";
  ASSERT_EQ(image.NormalizeToTexture(bufferCubeMapTexture), 0);
  // The same root after a second call: running the step again must not copy the faces or stack
  // them anew.
  EXPECT_EQ(FrameRoot(image.GetFrameBuffer(0)), root) << "already cube faces: nothing merged again";

  ZGLMultiImage volume;
  ASSERT_EQ(volume.CreateBuffer(8, 8, formatARGB, 32, 0, 3, 0), 0);
  // With the non-power-of-two flag the height stays at 3 * 8 = 24, where it would otherwise round
  // up to 32.
  ASSERT_EQ(volume.NormalizeToTexture(bufferTexture3D | bufferNonPowerOf2), 0);
  EXPECT_EQ(volume.GetFrameCount(), 3u);
  EXPECT_EQ(FrameRoot(volume.GetFrameBuffer(2))->height, 24);
  EXPECT_EQ(volume.GetFrameBuffer(2)->recordFlags >> 32, 2u);
  // The frames are already stacked as 3D layers; asking for an array afterwards marks the root as
  // an array.
  ASSERT_EQ(volume.NormalizeToTexture(bufferTextureArray), 0);
  EXPECT_EQ(FrameRoot(volume.GetFrameBuffer(2))->recordFlags & recordFlagTextureArray, recordFlagTextureArray);
  EXPECT_EQ(volume.DenormalizeForTexture(bufferTextureArray | bufferTexture3D), 0);
  // The flags must go from the views and from the root alike, since either record may be asked for
  // its layout.
  EXPECT_EQ(volume.GetFrameBuffer(1)->recordFlags & (recordFlagTextureArray | recordFlagTexture3D), 0u);
  EXPECT_EQ(FrameRoot(volume.GetFrameBuffer(1))->recordFlags & (recordFlagTextureArray | recordFlagTexture3D), 0u);
}

TEST_F(MultiImageTest, MipmapAndRenderTargetNormalisation) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(10, 6, formatARGB, 32, 0, 2, 0), 0);
  image_test::CallLog log;
  // The log is shared by both recorders in this test. It stays empty through the first image, so
  // the one entry counted later comes from the second.
  ZGLImageBuffer::AttachInterface(image.GetFrameBuffer(1), new RecordingInterface(3, &log));
  ASSERT_EQ(image.NormalizeToMipmapTexture(0), 0);
  // A width of 10 rounds up to 16, so the frame has to be rebuilt in a new record, and what was
  // attached to the old one goes with it.
  EXPECT_EQ(FrameRoot(image.GetFrameBuffer(1))->width, 16);
  EXPECT_EQ(image.GetFrameBuffer(1)->recordFlags & recordFlagMipmap, recordFlagMipmap);
  EXPECT_TRUE(log.empty()) << "dropped by the rebuild before it could be told";

  ZGLMultiImage square;
  // 16 by 8 is already a power of two on both sides, so the record is kept and its attached
  // interface has to learn that its contents are out of date.
  ASSERT_EQ(square.CreateBuffer(16, 8, formatARGB, 32, 0, 1, 0), 0);
  ZGLImageBuffer::AttachInterface(square.GetFrameBuffer(0), new RecordingInterface(3, &log));
  ASSERT_EQ(square.NormalizeToMipmapTexture(0), 0);
  ASSERT_EQ(log.size(), 1u) << "a frame already in layout keeps its counterparts, told it is all stale";
  EXPECT_EQ(log[0].op, "InvalidateAll");
  ZGLImageInfo info{};
  // A lock hands out the address of the pixels, so each of the normalisations refuses while it is
  // held, and the same call succeeds after the unlock.
  image.LockBuffer(&info, lockRead, nullptr);
  EXPECT_EQ(image.NormalizeToRenderTarget(0), 1) << "locked";
  EXPECT_EQ(image.NormalizeToMipmapTexture(0), 1);
  EXPECT_EQ(image.NormalizeToTexture(0), 1);
  image.UnlockBuffer(lockRead);
  EXPECT_EQ(image.NormalizeToRenderTarget(0), 0);
}

TEST_F(MultiImageTest, ReferencesAcrossFrames) {
  ZGLMultiImage image;
  // Three layers of 32 rows in one root, so frame n starts at row 32 * n: 32 for frame 1 and 64
  // for frame 2.
  ASSERT_EQ(image.CreateBuffer(32, 32, formatARGB, 32, bufferTextureArray, 3, 0), 0);
  ZGLImageRect regions[3] = {};
  EXPECT_EQ(image.NewAnimationReference(regions, 4), nullptr) << "more than the frames";
  ZGLImageObject* all = image.NewAnimationReference(regions, 3);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(regions[2], (ZGLImageRect{0, 64, 32, 32}));
  EXPECT_EQ(all->GetImageBuffer(), FrameRoot(image.GetFrameBuffer(0)));
  delete all;
  // Zero frames is not an error: the result is an object without a buffer, which the caller still
  // has to delete.
  ZGLImageObject* none = image.NewAnimationReference(regions, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->GetImageBuffer(), nullptr);
  delete none;

  ZGLImageRect out = {};
  EXPECT_EQ(image.GetReferenceOffset(&out, 1), 0);
  EXPECT_EQ(out, (ZGLImageRect{0, 32, 32, 32}));
  EXPECT_EQ(image.GetReferenceOffset(&out, 5), 1);
  EXPECT_EQ(image.GetReferenceOffset(&out, -1), 0) << "the selected frame";
  EXPECT_EQ(out, (ZGLImageRect{0, 0, 32, 32}));
  // Not deleted, unlike the references above: the image returned is the owner of the root and does
  // not become the caller's.
  ZGLImageObject* owner = image.GetReferenceRegion(&out, 2);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetImageBuffer(), FrameRoot(image.GetFrameBuffer(2)));
  EXPECT_EQ(out, (ZGLImageRect{0, 64, 32, 32}));

  ZGLMultiImage separate;
  ASSERT_EQ(separate.CreateBuffer(8, 8, formatARGB, 32, 0, 2, 0), 0);
  // One reference can cover several frames only when they lie in the same root, because the
  // regions are given relative to it.
  EXPECT_EQ(separate.NewAnimationReference(regions, 2), nullptr) << "frames of different roots";
  EXPECT_EQ(separate.GetReferenceRegion(&out, -1), &separate) << "the selected root answers for itself";
  ZGLImageObject* frameOwner = separate.GetReferenceRegion(&out, 1);
  EXPECT_NE(frameOwner, &separate) << "another root frame: its owner image";
  EXPECT_EQ(frameOwner->GetImageBuffer(), separate.GetFrameBuffer(1));
  // Asking again gives the same owner object, so the call does not make a new one each time.
  EXPECT_EQ(separate.GetReferenceRegion(&out, 1), frameOwner);

  // No source image gives 3, apart from the 1 for a bad frame index. Here -1 is a bad index too,
  // not the selected frame.
  EXPECT_EQ(separate.ReferImage(0, nullptr, nullptr), 3);
  EXPECT_EQ(separate.ReferImage(2, &image, nullptr), 1);
  EXPECT_EQ(separate.ReferImage(-1, &image, nullptr), 1);
  const ZGLImageRect part = {0, 0, 4, 4};
  ZGLSmartImage* view = static_cast<ZGLSmartImage*>(separate.NewReference(&part, 1, stereoRight));
  ZGLMultiImage holder;
  holder.CreateBuffer(2, 2, formatARGB, 32, 0, 1, 0);
  ZGLImageBuffer* held = holder.GetFrameBuffer(0);
  // Selecting a frame that does not exist lets go of the selection's reference, so the count falls
  // from 2 to 1 before the frame is replaced.
  holder.SelectFrame(5, stereoRight);  // the frame alone holds its record
  EXPECT_EQ(held->nRefCount, 1);
  EXPECT_EQ(holder.ReferImage(0, view, nullptr), 0);
  // The source is itself a view, and the frame ends up under the root that the view came from.
  EXPECT_EQ(FrameRoot(holder.GetFrameBuffer(0)), separate.GetFrameBuffer(1));
  delete view;
}

TEST_F(MultiImageTest, FormatConversionOfEveryFrame) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(6, 4, formatARGB, 32, 0, 3, 0), 0);
  // Last column of the last of 4 rows. Cutting to the bottom 2 rows moves row 3 to row 1, and
  // column 5 starts at byte 5 * 3 = 15, where the lowest byte, 0x30, comes first.
  WritePixel32(image.GetFrameBuffer(2), 5, 3, 0xFF102030);
  image.SelectFrame(2, stereoRight);
  ASSERT_EQ(image.NormalizeFormat(formatRGB, 24, normalizeFormatCastSize | normalizeFormatCastSizeBottom, 6, 2), 0);
  ZGLImageBuffer* frame = image.GetFrameBuffer(2);
  EXPECT_EQ(frame->depth, 24u);
  EXPECT_EQ(frame->height, 2);
  EXPECT_EQ(frame->pPixels[frame->pitchLine + 15], 0x30) << "the bottom rows kept";
  EXPECT_EQ(image.GetImageBuffer(), frame) << "selected again";
  ZGLImageInfo info{};
  image.LockBuffer(&info, lockRead, nullptr);
  // The lock is on the selected frame, but the whole call is refused, and the record of frame 2 is
  // the same one as before.
  EXPECT_EQ(image.NormalizeFormat(formatARGB, 32, 0, 0, 0), 1) << "locked";
  EXPECT_EQ(image.GetFrameBuffer(2), frame);
  image.UnlockBuffer(lockRead);
}

// Fills every pixel of a 32-bit record with value.
void FillFrame(ZGLImageBuffer* record, uint32_t value) {
  for (int y = 0; y < record->height; ++y) {
    for (int x = 0; x < record->width; ++x) {
      WritePixel32(record, x, y, value);
    }
  }
}

TEST_F(MultiImageTest, AnimationFramesArePackedIntoASheetWithGutters) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(30, 20, formatRGB, 32, 0, 10, 0), 0);
  // Only frame 3 is named, and the sheet takes that name.
  zglSetImageBufferName(image.GetFrameBuffer(3), u"walk");
  for (unsigned i = 0; i < 10; ++i) {
    // Each frame gets a value of its own, i + 1, so a pixel of the sheet tells which frame wrote
    // it.
    FillFrame(image.GetFrameBuffer(i), 0xFF000000u | (i + 1));
  }
  image.SelectFrame(4, stereoRight);
  ASSERT_EQ(image.NormalizeFormat(0, 0, normalizeFormatMergeAnimation, 0, 0), 0);
  ZGLImageBuffer* sheet = FrameRoot(image.GetFrameBuffer(0));
  EXPECT_EQ(sheet->width, 128);
  EXPECT_EQ(sheet->height, 128);
  EXPECT_EQ(std::u16string(sheet->pName), u"walk");
  // Columns step by 31: 30 pixels and one gutter column shared with the neighbour. The fourth
  // frame ends at 94 + 30 = 124, and a fifth at 125 would run past 128, so a row holds four.
  const int columns[] = {1, 32, 63, 94};
  // Rows step by 22: 20 pixels, a gutter row below and another above the next row. Ten frames take
  // three rows, which end at 45 + 20 + 1 = 66, too many for a height of 64.
  const int rows[] = {1, 23, 45};
  for (unsigned i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    ZGLImageBuffer* frame = image.GetFrameBuffer(i);
    ASSERT_EQ(FrameRoot(frame), sheet);
    EXPECT_EQ(frame->rcView, (ZGLImageRect{columns[i % 4], rows[i / 4], 30, 20}));
    EXPECT_EQ(ReadPixel32(frame, 29, 19), 0xFF000000u | (i + 1));
  }
  // The gutter repeats the frame's border; frames side by side share one column.
  EXPECT_EQ(ReadPixel32(sheet, 0, 0), 0xFF000001u) << "frame 0's corner";
  EXPECT_EQ(ReadPixel32(sheet, 5, 0), 0xFF000001u) << "frame 0's top row";
  // Frame 0 covers rows 1 to 20, so row 21 is its lower gutter, and column 0 is the one to its
  // left.
  EXPECT_EQ(ReadPixel32(sheet, 0, 21), 0xFF000001u) << "frame 0's bottom corner";
  // Frame 0 ends at column 30 and frame 1 starts at 32. Both write column 31 as their gutter, and
  // the later frame wins.
  EXPECT_EQ(ReadPixel32(sheet, 31, 10), 0xFF000002u) << "the shared column: written last by frame 1";
  EXPECT_EQ(image.GetImageBuffer(), image.GetFrameBuffer(4)) << "selected again";
}

TEST_F(MultiImageTest, SheetPackingLeavesOutWideFramesAndKeepsRowsApart) {
  ZGLMultiImage image;
  ASSERT_EQ(image.CreateBuffer(30, 20, formatARGB, 32, 0, 6, 0), 0);
  // Index 9 is past the last frame, which empties the selection; otherwise frame 0 would be held
  // twice when it is replaced below.
  image.SelectFrame(9, stereoRight);  // the frames alone hold their records
  ZGLSmartImage tall;
  tall.CreateBuffer(30, 40, formatARGB, 32);
  FillFrame(tall.GetImageBuffer(), 0xFF0000AA);
  ZGLSmartImage wide;
  wide.CreateBuffer(130, 10, formatARGB, 32);
  ASSERT_EQ(image.ReferImage(0, &tall, nullptr), 0);
  ASSERT_EQ(image.ReferImage(5, &wide, nullptr), 0);
  for (unsigned i = 1; i < 5; ++i) {
    FillFrame(image.GetFrameBuffer(i), 0xFF000000u | i);
  }
  // The last two arguments give the sheet's size here, where the test above passed 0 and let it be
  // chosen.
  ASSERT_EQ(image.NormalizeFormat(0, 0, normalizeFormatMergeAnimation, 128, 128), 0);
  EXPECT_EQ(FrameRoot(image.GetFrameBuffer(5)), wide.GetImageBuffer()) << "130 wide: converted on its own";
  ZGLImageBuffer* sheet = FrameRoot(image.GetFrameBuffer(0));
  EXPECT_EQ(FrameRoot(image.GetFrameBuffer(4)), sheet);
  EXPECT_EQ(image.GetFrameBuffer(3)->rcView, (ZGLImageRect{94, 1, 30, 20}));
  // The first row is as high as its tallest frame: 1 + 40 rows, a gutter row below and one above
  // the next row give 43. Stepping by the height of a plain frame would give 23, inside the tall
  // one.
  EXPECT_EQ(image.GetFrameBuffer(4)->rcView, (ZGLImageRect{1, 43, 30, 20})) << "below the tall frame";
  EXPECT_EQ(ReadPixel32(image.GetFrameBuffer(0), 10, 39), 0xFF0000AAu) << "the tall frame kept whole";
  // The first pixel of the frame under the tall one still has its own value, so the two frames and
  // their gutters do not overlap.
  EXPECT_EQ(ReadPixel32(image.GetFrameBuffer(4), 0, 0), 0xFF000004u);
}

}  // namespace
