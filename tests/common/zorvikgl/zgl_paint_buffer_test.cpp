// The software paint buffer: attaching (and what it refuses), clearing,
// shapes, gradients, image draws on both paths, the z-buffer, extreme
// placements, and the same pixels from one worker or four.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <limits>
#include <thread>
#include <random>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "image_object_test_support.h"
#include "image_test_support.h"
#include "paint_test_support.h"

namespace paint_buffer_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixel;
using paint_test::ReadPaintPixels;
using paint_test::ScopedPaintWorkers;
using paint_test::WritePaintPixels;

// NaN compares false with every number, so a range test written as "reject if below or above" lets
// it through. That makes it worth its own cases next to infinity and huge finite values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Alpha is the top byte, so this is opaque black and differs from the fully transparent pixel 0.
constexpr uint32_t kBlack = 0xFF000000;

class PaintBufferTest : public image_test::ImageMemoryFixture {};

// The pixels of image that differ from before, as (x, y).
std::vector<std::pair<int, int>> ChangedPixels(ZGLImageObject& image, const std::vector<uint32_t>& before) {
  // The caller must pass a snapshot of the same image: before is indexed by the positions of
  // after, so a shorter one would be read past its end.
  const std::vector<uint32_t> after = ReadPaintPixels(image);
  std::vector<std::pair<int, int>> changed;
  const int width = image.GetWidth();
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      // Pixels are stored row by row, so index 32 in an image 10 wide is x 2, y 3. The list comes
      // out in that order, whatever order the pixels were painted in.
      changed.push_back({static_cast<int>(i % width), static_cast<int>(i / width)});
    }
  }
  return changed;
}

// Lists a rectangle row by row, left to right, the order ChangedPixels uses, so the two vectors
// can be compared directly. The right and bottom edges are exclusive, and a width or height of 0
// gives an empty list.
std::vector<std::pair<int, int>> RectPixels(int x, int y, int w, int h) {
  std::vector<std::pair<int, int>> pixels;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) {
      pixels.push_back({i, j});
    }
  }
  return pixels;
}

// Runs each row through attach, fill and detach, and then checks that a refusal or a detach leaves
// no lock behind. The results are 0 for attached, 3 for a missing image and 1 for a target,
// rectangle or z-buffer that is refused.
TEST_F(PaintBufferTest, AttachTable) {
  // An unusual count such as 3 shows that the painter takes its number of workers from this
  // setting and not from the machine running the test.
  ScopedPaintWorkers workers(3);
  struct Case {
    const char* name;
    bool image;
    // Left empty, this turns into a null rectangle pointer, which makes the viewport the whole
    // target.
    std::optional<ZGLImageRect> rect;
    int zWidth;  // 0: no z-buffer
    int zHeight;
    bool lockTarget;  // another user holds the target locked
    bool lockZ;
    bool blocks;
    int result;
  };
  // The z-buffer shares the target's coordinates, so it must reach the clip's right and bottom
  // edges and not merely match its size. For the rectangle at (4, 5) of 10 x 6 that means 4 + 10 =
  // 14 by 5 + 6 = 11, and a height of 10 is refused.
  const Case cases[] = {
      {"no image", false, std::nullopt, 0, 0, false, false, false, 3},
      {"whole target", true, std::nullopt, 0, 0, false, false, false, 0},
      {"rectangle inside", true, ZGLImageRect{4, 5, 10, 6}, 0, 0, false, false, false, 0},
      {"rectangle outside", true, ZGLImageRect{40, 5, 10, 6}, 0, 0, false, false, false, 1},
      {"empty rectangle", true, ZGLImageRect{4, 5, 0, 6}, 0, 0, false, false, false, 1},
      {"BC1 target", true, std::nullopt, 0, 0, false, false, true, 1},
      {"z-buffer of the target's size", true, std::nullopt, 32, 16, false, false, false, 0},
      {"z-buffer smaller than the clip", true, std::nullopt, 31, 16, false, false, false, 1},
      {"z-buffer shorter than the clip", true, std::nullopt, 32, 15, false, false, false, 1},
      {"z-buffer covering only the rectangle", true, ZGLImageRect{4, 5, 10, 6}, 14, 11, false, false, false, 0},
      {"z-buffer one short of the rectangle", true, ZGLImageRect{4, 5, 10, 6}, 14, 10, false, false, false, 1},
      {"target locked by another user", true, std::nullopt, 0, 0, true, false, false, 1},
      {"z-buffer locked by another user", true, std::nullopt, 32, 16, false, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = c.blocks ? MakePaintImage(32, 16, 0, formatRGB | formatFlagBlock4x4, 4) : MakePaintImage(32, 16, 7);
    auto zBuffer = c.zWidth != 0 ? MakePaintImage(c.zWidth, c.zHeight, 9) : nullptr;
    ZGLImageInfo held{};
    uint8_t* heldPixels = nullptr;
    // The lock is taken before the attach and kept across it, so the painter meets an image that
    // somebody else is already using.
    if (c.lockTarget || c.lockZ) {
      ZGLImageObject& locked = c.lockTarget ? *target : *zBuffer;
      // The address is kept so that it can be compared after the refused attach, while this lock
      // is still held.
      heldPixels = locked.LockBuffer(&held, lockReadWrite, nullptr);
      ASSERT_NE(heldPixels, nullptr);
    }
    ZGLPaintBuffer painter;
    // Points into the case itself, which outlives the painter created in this pass of the loop.
    const ZGLImageRect* rect = c.rect ? &*c.rect : nullptr;
    EXPECT_EQ(painter.AttachTargetImage(c.image ? target.get() : nullptr, zBuffer.get(), rect), c.result);
    if (c.result == 0) {
      EXPECT_EQ(painter.GetTargetImage(), target.get());
      EXPECT_EQ(painter.GetWorkerCount(), 3u);
      ZGLImageRect viewport;
      painter.GetViewPort(&viewport);
      // Without a rectangle the viewport has to be the full 32 x 16 of the target.
      const ZGLImageRect expected = c.rect ? *c.rect : ZGLImageRect{0, 0, 32, 16};
      EXPECT_EQ(viewport, expected);
      // The rectangle reaches far past the target on every side. Cutting it to the clip is part of
      // a successful fill, so the answer is 0.
      EXPECT_EQ(painter.FillRectangle(-100, -100, 1000, 1000, 0xFF123456, 0.0, 0), 0);
    } else {
      EXPECT_EQ(painter.GetTargetImage(), nullptr) << "a refused attach leaves nothing attached";
      EXPECT_EQ(painter.FillRectangle(0, 0, 5, 5, 0xFF123456, 0.0, 0), 1);
    }
    // This also runs after a refused attach, so detaching with nothing attached has to be
    // harmless.
    painter.DetachTargetImage();
    if (heldPixels != nullptr) {
      ZGLImageObject& locked = c.lockTarget ? *target : *zBuffer;
      // A second lock is taken while the first is still held. The same address coming back shows
      // that the painter's failed attempt neither moved nor replaced the pixel memory.
      uint8_t* again = locked.LockBuffer(&held, lockRead, nullptr);
      EXPECT_EQ(again, heldPixels) << "the locked image's pixels did not move";
      locked.UnlockBuffer(lockRead);
      // Both locks are given back, each with the flag it was taken with. The attach that follows
      // needs the target free, since a held lock is a reason for refusal.
      locked.UnlockBuffer(lockReadWrite);
    }
    // The block-compressed target is left out because it cannot attach under any circumstances,
    // and the first row attaches no image at all.
    if (c.image && !c.blocks) {
      // Nothing stays locked: the target attaches again.
      ZGLPaintBuffer again;
      EXPECT_EQ(again.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    }
  }
}

// The worker count equals the processor count from 1 to 4. More processors are capped at 4, and an
// unknown count of 0 still gives one worker.
TEST_F(PaintBufferTest, WorkerCountFollowsTheProcessors) {
  auto target = MakePaintImage(8, 8);
  for (const auto& [processors, expected] : {std::pair{1u, 1u}, {2u, 2u}, {4u, 4u}, {16u, 4u}, {0u, 1u}}) {
    // The setting has to be in place before the attach, because that is where the painter's count
    // goes from 0 to its final value.
    ScopedPaintWorkers workers(processors);
    ZGLPaintBuffer painter;
    EXPECT_EQ(painter.GetWorkerCount(), 0u) << "none before a target";
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    EXPECT_EQ(painter.GetWorkerCount(), expected) << processors;
  }
}

// Checks when painted pixels are reported to an interface attached to the image, using a call log.
// What decides is whether something was painted since the last hand-over.
TEST_F(PaintBufferTest, FlushAndDetachHandOverThePaintedPixels) {
  auto target = MakePaintImage(16, 16);
  image_test::CallLog log;
  auto* iface = new image_test::RecordingInterface(77, &log);
  iface->drop = false;
  ASSERT_TRUE(target->AttachBufferInterface(iface, false));
  ZGLPaintBuffer painter;
  const ZGLImageRect rect = {2, 3, 8, 4};
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, &rect), 0);
  // Drops whatever the attach itself may have logged, so that the next check sees only what Flush
  // does.
  log.clear();
  EXPECT_EQ(painter.Flush(), 0);
  EXPECT_TRUE(log.empty()) << "nothing painted, nothing to hand over";
  // The fill covers the whole image but the clip is 8 x 4 at (2, 3), so the area reported further
  // down has to be exactly the clip.
  ASSERT_EQ(painter.FillRectangle(0, 0, 16, 16, 0xFFFFFFFF, 0.0, 0), 0);
  EXPECT_EQ(painter.Finish(), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().op, "InvalidateRect");
  EXPECT_EQ(log.front().rect, rect);
  log.clear();
  EXPECT_EQ(painter.Flush(), 0);
  EXPECT_TRUE(log.empty()) << "a flush clears the painted mark";
  painter.DetachTargetImage();
  EXPECT_TRUE(log.empty()) << "detaching after a flush writes nothing back";
  // The second round leaves out the flush between fill and detach, so here the detach has to hand
  // over the pixels.
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, &rect), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 16, 16, 0xFF00FF00, 0.0, 0), 0);
  painter.DetachTargetImage();
  EXPECT_FALSE(log.empty()) << "detaching unlocks with lockWrite once painted";
}

// Checks all three ways to choose what is cleared: flags of 0 clear colour and depth, and either
// flag alone clears just its own buffer.
TEST_F(PaintBufferTest, ClearFillsTheClipRectangleOnly) {
  struct Case {
    uint64_t flags;
    bool colour;
    bool z;
  };
  for (const Case& c : {Case{0, true, true}, {clearTargetColor, true, false}, {clearTargetZBuffer, false, true}}) {
    SCOPED_TRACE(c.flags);
    // Both images start with values that the clear does not write, so each cleared pixel shows up
    // as changed.
    auto target = MakePaintImage(10, 10, 0x11111111);
    auto zBuffer = MakePaintImage(10, 10, 0x22222222);
    const std::vector<uint32_t> targetBefore = ReadPaintPixels(*target);
    const std::vector<uint32_t> zBefore = ReadPaintPixels(*zBuffer);
    ZGLPaintBuffer painter;
    // A shift and a transparency are set on purpose so that the clear can be seen to ignore them.
    // If the shift of (3, 3) were applied, the changed area would start at (5, 6) instead of (2,
    // 3).
    painter.PushTransformation();
    const ZGLAffine shift = {1, 0, 0, 1, 3, 3};
    painter.SetTransformation(&shift, 100);
    const ZGLImageRect rect = {2, 3, 4, 5};
    ASSERT_EQ(painter.AttachTargetImage(target.get(), zBuffer.get(), &rect), 0);
    EXPECT_EQ(painter.FillClearTarget(0xFFABCDEF, c.flags), 0);
    painter.DetachTargetImage();
    const auto inside = RectPixels(2, 3, 4, 5);
    // The empty vector in the other branch asserts that a buffer which was not selected keeps all
    // of its pixels.
    EXPECT_EQ(ChangedPixels(*target, targetBefore), c.colour ? inside : decltype(inside){});
    EXPECT_EQ(ChangedPixels(*zBuffer, zBefore), c.z ? inside : decltype(inside){});
    if (c.colour) {
      EXPECT_EQ(ReadPaintPixel(*target, 2, 3), 0xFFABCDEFu) << "neither stack nor transparency applies";
    }
    // Pixel (5, 7) is the last one inside the clip: 2 + 4 - 1 and 3 + 5 - 1. The word is read as a
    // float, where exponent bits 254 less the bias 127 and a zero mantissa give 2^127.
    if (c.z) {
      EXPECT_EQ(ReadPaintPixel(*zBuffer, 5, 7), 0x7F000000u) << "the farthest depth, 2^127";
    }
  }
}

// Separates the three answers of the shape calls: 1 without a target, 3 for arguments that cannot
// paint, and 0 for valid calls even if nothing lands inside the clip.
TEST_F(PaintBufferTest, FillResults) {
  auto target = MakePaintImage(8, 8);
  ZGLPaintBuffer painter;
  const S2DVector triangle[3] = {{0, 0}, {8, 0}, {0, 8}};
  EXPECT_EQ(painter.FillPolygon(triangle, 3, 0xFFFFFFFF, 0.0, 0), 1) << "no target";
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  EXPECT_EQ(painter.FillPolygon(triangle, 2, 0xFFFFFFFF, 0.0, 0), 3) << "two points";
  EXPECT_EQ(painter.FillPolygon(nullptr, 3, 0xFFFFFFFF, 0.0, 0), 3);
  EXPECT_EQ(painter.FillPolygon(triangle, 3, 0, 0.0, 0), 3) << "a solid fill of colour 0 paints nothing";
  EXPECT_EQ(painter.DrawPoints(triangle, 3, 0, 0.0, 0), 3);
  // DrawThinLines counts segments, not points, so 2 uses all three points of the array. The
  // refusal therefore comes from colour 0.
  EXPECT_EQ(painter.DrawThinLines(triangle, 2, 0, 0.0, 0), 3);
  const uint32_t colours[2] = {0xFF0000FF, 0xFFFF0000};
  // With a gradient set, the colours come from the gradient, so the colour argument no longer
  // decides whether there is anything to paint.
  ASSERT_EQ(painter.SetLinearGradient(0, 0, 8, 0, colours, 2), 0);
  EXPECT_EQ(painter.FillPolygon(triangle, 3, 0, 0.0, 0), 0) << "a gradient takes colour 0";
  EXPECT_EQ(painter.DrawPoints(triangle, 3, 0, 0.0, 0), 0);
  // After the reset the fill is solid again, which the next call proves by refusing colour 0 once
  // more.
  EXPECT_EQ(painter.ResetGradient(), 0);
  EXPECT_EQ(painter.FillPolygon(triangle, 3, 0, 0.0, 0), 3);
  const S2DVector outside[3] = {{100, 100}, {108, 100}, {100, 108}};
  EXPECT_EQ(painter.FillPolygon(outside, 3, 0xFFFFFFFF, 0.0, 0), 0) << "nothing visible is no failure";
}

TEST_F(PaintBufferTest, RectanglesPolygonsAndPointsPaintExactPixels) {
  auto target = MakePaintImage(40, 30, kBlack);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  // A new snapshot is taken before each shape, so every comparison sees the effect of that one
  // call only.
  std::vector<uint32_t> before = ReadPaintPixels(*target);
  ASSERT_EQ(painter.FillRectangle(10, 20, 20, 5, 0xFF112233, 0.0, 0), 0);
  EXPECT_EQ(ChangedPixels(*target, before), RectPixels(10, 20, 20, 5));
  EXPECT_EQ(ReadPaintPixel(*target, 10, 20), 0xFF112233u);

  // The stack's top moves shapes and lends its transparency.
  before = ReadPaintPixels(*target);
  painter.PushTransformation();
  const ZGLAffine shift = {1, 0, 0, 1, 5, 1};
  // The last two affine values are the shift, so the rectangle at (0, 0) lands at (5, 1).
  // Transparency 0 is opaque, and 128 leaves half: 255 * 128 >> 8 = 127, or 0x7F.
  painter.SetTransformation(&shift, 128);
  ASSERT_EQ(painter.FillRectangle(0, 0, 3, 2, 0xFF0000FF, 0.0, 0), 0);
  EXPECT_EQ(ChangedPixels(*target, before), RectPixels(5, 1, 3, 2));
  EXPECT_EQ(ReadPaintPixel(*target, 5, 1), 0xFF00007Fu) << "scaled by 128: 0x7F00007F over black";
  // Without this the points below would be moved by (5, 1) and faded as well.
  painter.PopTransformation();

  // Points round to the nearest pixel, ties to even; outside ones are left.
  before = ReadPaintPixels(*target);
  // 2.5 rounds to 2 and 3.5 to 4, both to the even neighbour, and (-0.4, 0.4) rounds to (0, 0).
  // 39.6 rounds to 40, one past the last column, -0.6 rounds to -1, and the NaN point is skipped.
  const S2DVector points[5] = {{2.5f, 3.5f}, {-0.4f, 0.4f}, {39.6f, 0}, {-0.6f, 0}, {kNaN, 1}};
  ASSERT_EQ(painter.DrawPoints(points, 5, 0xFFFFFFFF, 0.0, 0), 0);
  // The expected list is in row order and not in the order of the points, because ChangedPixels
  // scans the image from the top.
  EXPECT_EQ(ChangedPixels(*target, before), (std::vector<std::pair<int, int>>{{0, 0}, {2, 4}}));
}

// Each pixel of a polyline is painted once: added up, no pixel passes 1.
TEST_F(PaintBufferTest, ThinLinesPaintEachPixelOnce) {
  // The cases put joints between segments where a double paint would show: on a straight run, at
  // corners, at the closing point and where the line re-enters the clip.
  struct Case {
    const char* name;
    std::vector<S2DVector> points;
    int pixels;  // -1: not counted
  };
  // The counts hold one pixel per step along the longer axis, with shared points counted once.
  // Columns 0 to 20 give 21 pixels, not 22 for the joint at x 10, and a closed square of side 10
  // gives 4 * 10 = 40.
  const Case cases[] = {
      {"(0, 5), (10, 5), (20, 5)", {{0, 5}, {10, 5}, {20, 5}}, 21},
      {"vertical", {{3, 0}, {3, 10}, {3, 20}}, 21},
      {"closed square on pixel edges", {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}}, 40},
      {"closed square through pixel centres", {{2.5f, 2.5f}, {12.5f, 2.5f}, {12.5f, 12.5f}, {2.5f, 12.5f}, {2.5f, 2.5f}},
       40},
      {"diagonal in two parts", {{0, 0}, {5, 5}, {10, 10}}, 11},
      {"zigzag", {{0, 0}, {10, 10}, {20, 0}, {30, 10}}, 31},
      {"shallow in two parts", {{0, 0}, {20, 2}, {40, 4}}, 41},
      {"steep in two parts", {{0, 0}, {2, 20}, {4, 40}}, 41},
      {"closed fractional triangle", {{0.5f, 0.5f}, {10.5f, 3.7f}, {3.2f, 9.9f}, {0.5f, 0.5f}}, -1},
      {"closed pentagon", {{20.3f, 2.1f}, {38.7f, 15.2f}, {31.1f, 37.6f}, {8.9f, 37.4f}, {1.6f, 15.3f}, {20.3f, 2.1f}},
       -1},
      {"closed arrow", {{2, 2}, {40, 20}, {2, 38}, {12, 20}, {2, 2}}, -1},
      {"leaving and entering the clip", {{-10, 5}, {10, 5}, {10, 60}, {30, 60}, {30, 5}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 0 lets each pixel's final value tell how often it was painted.
    auto target = MakePaintImage(48, 48, 0);
    ZGLPaintBuffer painter;
    ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
    // Each visit adds 1 to all four channels, so a pixel painted twice would read 0x02020202. The
    // call takes segments, hence one less than the number of points.
    ASSERT_EQ(painter.DrawThinLines(c.points.data(), static_cast<unsigned>(c.points.size() - 1), 0x01010101, 0.0,
                                    paintFunctionAdd),
              0);
    painter.DetachTargetImage();
    int painted = 0;
    for (const uint32_t pixel : ReadPaintPixels(*target)) {
      EXPECT_LE(pixel, 0x01010101u);
      painted += pixel != 0;
    }
    // Shapes with fractional corners or parts outside the clip have no fixed count here. They only
    // have to paint enough pixels for the check above to mean something.
    if (c.pixels >= 0) {
      EXPECT_EQ(painted, c.pixels);
    } else {
      EXPECT_GT(painted, 10);
    }
  }
}

// Uses a single row so that each pixel's position along the gradient can be worked out by hand.
// The gradient runs from x 5 to x 15, leaving five pixels on either side for the end colours.
TEST_F(PaintBufferTest, LinearGradient) {
  auto target = MakePaintImage(20, 1, 0);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const uint32_t colours[2] = {kBlack, 0xFFFFFFFF};
  ASSERT_EQ(painter.SetLinearGradient(5, 0, 15, 0, colours, 2), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 20, 1, 0, 0.0, 0), 0);
  const std::vector<uint32_t> row = ReadPaintPixels(*target);
  // Each step is round(6553.6) = 6554, so x 5 is at 5 * 6554 - 32768 = 2. That is still weight 0,
  // the pure first colour.
  for (int x = 0; x <= 5; ++x) {
    EXPECT_EQ(row[x], kBlack) << "before and at the start: the first colour, x " << x;
  }
  // x 10: position 0.5 in 16.16 steps of round(0.1 * 65536) from -32768:
  // 32772, weight 128.
  EXPECT_EQ(row[10], 0xFF7F7F7Fu);
  // x 15 is at 15 * 6554 - 32768 = 65542, past the end at 65536, so it already takes the last
  // colour unmixed.
  for (int x = 15; x < 20; ++x) {
    EXPECT_EQ(row[x], 0xFFFFFFFFu) << "at and past the end: the last colour, x " << x;
  }
  // Comparing the lowest byte is enough, because a mix of black and white has the same value in
  // all three colour channels.
  for (int x = 1; x < 20; ++x) {
    EXPECT_GE(row[x] & 0xFF, row[x - 1] & 0xFF) << "rising from black to white";
  }

  // One colour fills solidly; no colours answer 3 and keep the gradient.
  const uint32_t red = 0xFFFF0000;
  // The linear gradient accepts a single colour, unlike the conic one, which needs at least two.
  ASSERT_EQ(painter.SetLinearGradient(0, 0, 20, 0, &red, 1), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 20, 1, 0, 0.0, 0), 0);
  // The parentheses make this 20 copies of red; with braces it would be a list of the two numbers.
  EXPECT_EQ(ReadPaintPixels(*target), std::vector<uint32_t>(20, red));
  EXPECT_EQ(painter.SetLinearGradient(0, 0, 20, 0, colours, 0), 3);
  EXPECT_EQ(painter.SetLinearGradient(0, 0, 20, 0, nullptr, 2), 3);
  // Had the refused calls dropped the gradient, the fill would be solid again and colour 0 would
  // answer 3.
  EXPECT_EQ(painter.FillRectangle(0, 0, 20, 1, 0, 0.0, 0), 0) << "still a gradient: colour 0 is taken";
}

// Samples four points at the same distance from the centre, one per quarter turn, which pins down
// the start, the direction and the pace of the sweep.
TEST_F(PaintBufferTest, ConicGradientSweepsOnceAround) {
  auto target = MakePaintImage(21, 21, 0);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const uint32_t colours[2] = {kBlack, 0xFFFFFFFF};
  EXPECT_EQ(painter.SetConicGradient(10, 10, 0, colours, 1), 3) << "fewer than two colours";
  // Colour 0 is refused, which shows that the failed call above did not leave a half-set gradient
  // behind.
  EXPECT_EQ(painter.FillRectangle(0, 0, 21, 21, 0, 0.0, 0), 3) << "the fill stayed solid";
  ASSERT_EQ(painter.SetConicGradient(10, 10, 0, colours, 2), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 21, 21, 0, 0.0, 0), 0);
  // A quarter turn (upwards, y decreasing) is weight 64 of the way to the
  // last colour, half a turn 128, three quarters 192.
  auto grey = [](uint32_t w) { return kBlack | ((255 * w) >> 8) * 0x010101u; };
  // Straight to the right of the centre is angle 0, where the sweep starts with the first colour.
  EXPECT_EQ(ReadPaintPixel(*target, 15, 10), kBlack);
  EXPECT_EQ(ReadPaintPixel(*target, 10, 5), grey(64));
  EXPECT_EQ(ReadPaintPixel(*target, 5, 10), grey(128));
  EXPECT_EQ(ReadPaintPixel(*target, 10, 15), grey(192));
  // Starting upwards, the quarter turn lands on the left.
  ASSERT_EQ(painter.SetConicGradient(10, 10, static_cast<float>(M_PI / 2), colours, 2), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 21, 21, 0, 0.0, 0), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 10, 5), kBlack);
  EXPECT_EQ(ReadPaintPixel(*target, 5, 10), grey(64));
  // Any centre or angle paints without failing.
  for (const float bad : {kNaN, kInf, 1e30f}) {
    ASSERT_EQ(painter.SetConicGradient(bad, 10, bad, colours, 2), 0);
    EXPECT_EQ(painter.FillRectangle(0, 0, 21, 21, 0, 0.0, 0), 0);
  }
}

// A source whose pixels tell their place.
uint32_t SourcePixel(int x, int y) { return kBlack | 0x800000 | static_cast<uint32_t>(y * 40) << 8 | (x * 20); }

std::unique_ptr<ZGLMultiImage> MakeSourceImage(int width, int height) {
  // SourcePixel keeps x and y in separate bytes up to x 12 and y 6, as in the 8 x 4 image of the
  // placement test. Larger images get an overlapping but repeatable pattern. All pixels are
  // opaque, since the alpha bits are always set.
  auto image = MakePaintImage(width, height);
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(SourcePixel(x, y));
    }
  }
  WritePaintPixels(*image, pixels);
  return image;
}

// A plain placement: opaque, depth 0, no colour, no transformation and no polygon. The position is
// in whole pixels unless paintFixedPosition is among the flags, which makes it 16.16.
ZGLPaintParam ParamAt(int x, int y, uint32_t flags = 0) { return {flags, {x, y}, 0, 0.0f, 0, nullptr, nullptr, 0}; }

// Goes through the ways an image can land: on whole pixels, on half pixels with and without
// smoothing, from part of the source, and just outside the clip. The background is restored
// between them so that each comparison stands alone.
TEST_F(PaintBufferTest, DrawImagePlacements) {
  auto source = MakeSourceImage(8, 4);
  // The background has red 0x20 while all source pixels have red 0x80, so a painted pixel cannot
  // be mistaken for an untouched one.
  auto target = MakePaintImage(40, 30, 0xFF202020);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);

  // Identity at (10, 20): the lines copied as they are.
  std::vector<uint32_t> before = ReadPaintPixels(*target);
  ZGLPaintParam param = ParamAt(10, 20);
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  EXPECT_EQ(ChangedPixels(*target, before), RectPixels(10, 20, 8, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(ReadPaintPixel(*target, 10 + x, 20 + y), SourcePixel(x, y));
    }
  }

  // Half a pixel right with smoothing: spans sample bilinearly.
  WritePaintPixels(*target, before);
  // 10.5 in 16.16 is 688128. The painter was never given flags, so smoothing is on by default.
  param = ParamAt(static_cast<int>(10.5 * 65536), 20 * 65536, paintFixedPosition);
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  // The image covers x 10.5 to 18.5, and its eight columns land on 11 to 18. Column 10 stays as it
  // was.
  EXPECT_EQ(ChangedPixels(*target, before), RectPixels(11, 20, 8, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 11; x <= 18; ++x) {
      // Target column 11 lies halfway between source columns 0 and 1. At column 18 both indices
      // are held at 7, so the last column mixes with itself and not with something beyond the
      // image.
      const uint32_t left = SourcePixel(std::min(x - 11, 7), y);
      const uint32_t right = SourcePixel(std::min(x - 10, 7), y);
      ASSERT_EQ(ReadPaintPixel(*target, x, y + 20), MixPixel(left, right, 128)) << x << ", " << y;
    }
  }

  // Without smoothing a half-pixel position rounds, ties to even.
  painter.SetPaintFlags(0);
  // The two positions round in opposite directions, 10.5 down and 11.5 up, which tells
  // ties-to-even apart from always rounding up or down.
  for (const auto& [position, landing] : {std::pair{10.5, 10}, {11.5, 12}}) {
    WritePaintPixels(*target, before);
    param = ParamAt(static_cast<int>(position * 65536), 3 * 65536, paintFixedPosition);
    ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
    EXPECT_EQ(ChangedPixels(*target, before), RectPixels(landing, 3, 8, 4)) << position;
    EXPECT_EQ(ReadPaintPixel(*target, landing, 3), SourcePixel(0, 0));
  }

  // A source rectangle lands with its own origin at the position.
  WritePaintPixels(*target, before);
  // Cutting x from -2 to 0 leaves columns 0 to 2, and cutting y at the source height leaves rows 1
  // to 3. The cut rectangle's corner lands on (0, 0); the two lost columns do not push the image
  // right.
  param = ParamAt(0, 0);
  const ZGLImageRect part = {-2, 1, 5, 10};  // clipped to {0, 1, 3, 3}
  ASSERT_EQ(painter.DrawImage(&param, source.get(), &part), 0);
  EXPECT_EQ(ChangedPixels(*target, before), RectPixels(0, 0, 3, 3));
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), SourcePixel(0, 1));

  // Wholly outside the clip.
  WritePaintPixels(*target, before);
  // Each position puts the image exactly against one edge of the 40 x 30 target, so being off by a
  // single pixel would change something.
  for (const auto& [x, y] : {std::pair{-8, 0}, {40, 0}, {0, -4}, {0, 30}}) {
    param = ParamAt(x, y);
    EXPECT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  }
  EXPECT_TRUE(ChangedPixels(*target, before).empty());
}

// Collects the refusals of DrawImage. Without a target it answers 3, where the shape calls answer
// 1.
TEST_F(PaintBufferTest, DrawImageResults) {
  auto source = MakeSourceImage(8, 8);
  auto target = MakePaintImage(16, 16);
  ZGLPaintBuffer painter;
  ZGLPaintParam param = ParamAt(0, 0);
  EXPECT_EQ(painter.DrawImage(&param, source.get(), nullptr), 3) << "no target";
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  EXPECT_EQ(painter.DrawImage(&param, nullptr, nullptr), 3);
  EXPECT_EQ(painter.DrawImage(nullptr, source.get(), nullptr), 3);
  const S2DVector two[2] = {{0, 0}, {8, 8}};
  // The flag asks for a polygon but only two vertices are given, which enclose no area.
  ZGLPaintParam shaped = {paintPolygonShaped, {0, 0}, 0, 0.0f, 0, nullptr, two, 2};
  EXPECT_EQ(painter.DrawImage(&shaped, source.get(), nullptr), 3) << "a polygon of two vertices";
  ZGLMultiImage empty;
  EXPECT_EQ(painter.DrawImage(&param, &empty, nullptr), 1) << "a source without pixels";
  auto yuv = MakePaintImage(8, 8, 0x80, 0x104, 16);
  EXPECT_EQ(painter.DrawImage(&param, yuv.get(), nullptr), 0) << "packed 4:2:2 of 16 bits";
  auto yuvNarrow = MakePaintImage(7, 8, 0x80, 0x104, 8);
  EXPECT_EQ(painter.DrawImage(&param, yuvNarrow.get(), nullptr), 3) << "packed 4:2:2 claiming 8 bits";
  // Pixels narrower than a byte are refused both ways, so the check is needed on each of the two
  // drawing paths.
  for (const uint32_t depth : {1u, 4u}) {
    auto narrow = MakePaintImage(8, 8, 0, formatGray | formatFlagPalette, depth);
    EXPECT_EQ(painter.DrawImage(&param, narrow.get(), nullptr), 3) << depth << " bits, rectangle path";
    ZGLPaintParam turned = param;
    // A quarter turn cannot be copied as straight lines, which forces the draw onto the span path.
    const ZGLAffine rotation = {0, 1, -1, 0, 8, 0};
    turned.pAffine = &rotation;
    EXPECT_EQ(painter.DrawImage(&turned, narrow.get(), nullptr), 3) << depth << " bits, span path";
  }
}

// The rectangle path and the span path agree pixel for pixel on a whole-pixel
// placement, for every pipeline (bilinear sampling included: its weights are
// 0 there).
TEST_F(PaintBufferTest, RectanglePathAndSpanPathAgree) {
  // The fixed seed gives the same pixels on every run, so a mismatch can be reproduced.
  std::mt19937 rng(29);
  struct Variant {
    const char* name;
    uint32_t format;
    uint32_t depth;
    uint32_t flags;
    uint32_t transparency;
  };
  // Each row changes one thing, such as the format, the depth, a flag or the transparency, so a
  // failing name points at the pipeline that differs.
  const Variant variants[] = {
      {"premultiplied with alpha", formatARGB, 32, 0, 0},
      {"opaque", formatRGB, 32, 0, 0},
      {"smoothed", formatARGB, 32, paintSmoothStretch, 0},
      {"translucent", formatARGB, 32, 0, 77},
      {"opaque translucent", formatRGB, 32, 0, 77},
      {"add", formatARGB, 32, paintFunctionAdd, 0},
      {"move translucent", formatARGB, 32, paintFunctionMove, 100},
      {"colour multiply", formatARGB, 32, paintApplyColorMul, 0},
      {"straight alpha", formatARGB | formatFlagNoProductOfAlpha, 32, 0, 0},
      {"24-bit", formatRGB, 24, 0, 30},
      {"grey", formatGray, 8, 0, 0},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    auto source = MakePaintImage(37, 23, 0, v.format, v.depth);
    std::vector<uint32_t> pixels(37 * 23);
    for (uint32_t& p : pixels) {
      p = rng();
      // Only formats with premultiplied alpha need this. Straight alpha and formats without alpha
      // may hold any colour.
      if ((v.format & formatFlagNoProductOfAlpha) == 0 && (v.format & formatFlagAlpha) != 0) {
        const uint32_t a = p >> 24;  // keep colours within alpha
        // Scaling by alpha + 1 keeps colours within alpha: alpha 0x80 turns 255 into 255 * 129 >>
        // 8 = 128, and alpha 0 turns it into 0.
        p = (p & 0xFF000000) | ScalePixel(p & 0xFFFFFF, a + 1);
      }
    }
    WritePaintPixels(*source, pixels);
    // Both passes start from this same random background, so blending has varied pixels to work on
    // and the results remain comparable.
    std::vector<uint32_t> background(64 * 48);
    for (uint32_t& p : background) {
      p = rng();
    }
    std::vector<std::vector<uint32_t>> results;
    for (const bool shaped : {false, true}) {
      auto target = MakePaintImage(64, 48);
      WritePaintPixels(*target, background);
      ZGLPaintBuffer painter;
      ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
      // The corners are in the source's own coordinates and enclose all of it. The polygon
      // therefore cuts nothing away and serves only to choose the span path.
      const S2DVector corners[4] = {{0, 0}, {37, 0}, {37, 23}, {0, 23}};
      ZGLPaintParam param = {v.flags | (shaped ? paintPolygonShaped : 0u), {9, 7}, v.transparency, 0.0f,
                             0xFF4080C0, nullptr, shaped ? corners : nullptr, shaped ? 4u : 0u};
      ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
      painter.DetachTargetImage();
      results.push_back(ReadPaintPixels(*target));
    }
    EXPECT_EQ(results[0], results[1]);
    // Guards against both paths agreeing merely because neither painted anything.
    EXPECT_NE(results[0], background);
  }
}

// Placements and shapes from outside paint nothing, and never fail: not
// finite, far away, squeezed to no area (determinants of 1e-12 and 0), or
// no longer invertible in 16.16.
TEST_F(PaintBufferTest, ExtremeInputPaintsNothing) {
  auto source = MakeSourceImage(16, 16);
  auto target = MakePaintImage(32, 32, 0xFF336699);
  const std::vector<uint32_t> before = ReadPaintPixels(*target);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  // Both 1e-6 * 1e-6 and 1e6 * 1e-18 come to 1e-12, once squeezed on both axes and once on one
  // only. The shifts of 1e9 are finite but do not fit in 16.16, whose whole part ends at 32767.
  const ZGLAffine affines[] = {
      {kNaN, 0, 0, 1, 0, 0},     {1, 0, 0, 1, kInf, 0},        {1, 0, 0, 1, 1e9f, 0},      {1, 0, 0, 1, -1e9f, 5},
      {1, 0, 0, 1, 0, 1e9f},     {1e-6f, 0, 0, 1e-6f, 5, 5},   {1e6f, 0, 0, 1e-18f, 0, 5}, {0, 0, 0, 0, 3, 3},
      {1e-4f, 0, 0, 1, 50, 0},   {1, 2, 0.5f, 1, 1e9f, -1e9f}, {1e30f, 1e30f, 1e30f, 1e30f, 0, 0},
      {0.0001f, 0, 0, 1e5f, 5, -1e9f},
  };
  for (const ZGLAffine& affine : affines) {
    // Each matrix is tried plainly, with smoothing and with a polygon, so that no way of drawing
    // misses the checks.
    for (const uint32_t flags : {0u, paintSmoothStretch, paintPolygonShaped}) {
      const S2DVector triangle[3] = {{0, 0}, {16, 0}, {0, 16}};
      ZGLPaintParam param = {flags, {0, 0}, 0, 0.0f, 0, &affine, triangle, 3};
      EXPECT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
      EXPECT_EQ(ReadPaintPixels(*target), before) << affine.a11 << ", " << affine.a13 << ", flags " << flags;
    }
  }
  const S2DVector bad[4] = {{kNaN, 0}, {10, kInf}, {-kInf, 10}, {1e38f, -1e38f}};
  EXPECT_EQ(painter.FillPolygon(bad, 4, 0xFFFFFFFF, 0.0, 0), 0);
  // Three segments use all four points, so each line has at least one end that is not finite.
  EXPECT_EQ(painter.DrawThinLines(bad, 3, 0xFFFFFFFF, 0.0, 0), 0);
  EXPECT_EQ(painter.DrawPoints(bad, 4, 0xFFFFFFFF, 0.0, 0), 0);
  painter.PushTransformation();
  // The shapes themselves are ordinary here; only the top of the stack moves them out of reach.
  const ZGLAffine far = {1, 0, 0, 1, 1e9f, 1e9f};
  painter.SetTransformation(&far, 0);
  const S2DVector square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(painter.FillPolygon(square, 4, 0xFFFFFFFF, 0.0, 0), 0);
  // The start is the lowest 32-bit integer. Even after the shift of 1e9 it lies near -1147483648,
  // far left of and above the target.
  EXPECT_EQ(painter.FillRectangle(INT32_MIN, INT32_MIN, 5, 5, 0xFFFFFFFF, 0.0, 0), 0);
  painter.DetachTargetImage();
  // One comparison covers all shape calls since the loop, because none of them may have changed a
  // pixel.
  EXPECT_EQ(ReadPaintPixels(*target), before);
}

// Depth tests against the z-buffer: opaque draws store their depth, equal
// depths pass, translucent ones blend without storing, NoWrite tests only,
// and a function combines where the test passes.
TEST_F(PaintBufferTest, ZBuffer) {
  auto target = MakePaintImage(4, 1, kBlack);
  auto zBuffer = MakePaintImage(4, 1);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), zBuffer.get(), nullptr), 0);
  // Sets all depths to the farthest value, so the first draw at depth 5 passes. Smaller depths are
  // nearer.
  ASSERT_EQ(painter.FillClearTarget(kBlack, 0), 0);
  auto zAt = [&zBuffer](int x) {
    const uint32_t bits = ReadPaintPixel(*zBuffer, x, 0);
    float z;
    // A depth is a float kept in the bits of a 32-bit pixel. Copying the bytes reads it back
    // without converting the number and without breaking the aliasing rules.
    std::memcpy(&z, &bits, 4);
    return z;
  };
  // Covers all four target pixels with one colour at one depth. The checks can then look at any of
  // the pixels, as each has gone through the same draws.
  auto draw = [&painter](uint32_t colour, float z, uint32_t flags) {
    auto source = MakePaintImage(4, 1, colour);
    ZGLPaintParam param = {flags, {0, 0}, 0, z, 0, nullptr, nullptr, 0};
    return painter.DrawImage(&param, source.get(), nullptr);
  };
  ASSERT_EQ(draw(0xFFFF0000, 5.0f, paintWithZOrder), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(zAt(0), 5.0f);
  ASSERT_EQ(draw(0xFF00FF00, 10.0f, paintWithZOrder), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 1, 0), 0xFFFF0000u) << "behind: not painted";
  ASSERT_EQ(draw(0xFF0000FF, 5.0f, paintWithZOrder), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 2, 0), 0xFF0000FFu) << "equal depth passes";
  ASSERT_EQ(draw(0x80000080, 1.0f, paintWithZOrder), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 3, 0), 0xFF00007Fu + 0x80) << "translucent: over (0x80 + 0xFF * 128 >> 8)";
  EXPECT_EQ(zAt(3), 5.0f) << "translucent pixels keep the depth";
  // Depth 2 passes against the stored 5, and 5 stays. Had 2 been stored, the additive draw at
  // depth 3 further down would fail its test.
  ASSERT_EQ(draw(0xFF00FF00, 2.0f, paintWithZOrder | paintWithZOrderNoWrite), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(zAt(0), 5.0f) << "NoWrite tests without storing";
  ASSERT_EQ(draw(0x01010101, 7.0f, paintWithZOrder | paintFunctionAdd), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0xFF00FF00u) << "a function behind the stored depth changes nothing";
  // The sum is made per channel and stops at 255: 0xFF + 1 stays 0xFF and 0 + 1 is 1. The depth is
  // stored as for an opaque draw, though the source is nearly transparent.
  ASSERT_EQ(draw(0x01010101, 3.0f, paintWithZOrder | paintFunctionAdd), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0xFF01FF01u) << "in front: combined";
  EXPECT_EQ(zAt(0), 3.0f);
  // Shapes test with depth 0.
  ASSERT_EQ(painter.FillRectangle(0, 0, 4, 1, 0xFFFFFFFF, 9.0, paintWithZOrder), 0);
  EXPECT_EQ(ReadPaintPixel(*target, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(zAt(1), 0.0f);
  painter.DetachTargetImage();

  // Without a z-buffer, z order is ignored.
  ZGLPaintBuffer plain;
  ASSERT_EQ(plain.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  auto source = MakePaintImage(4, 1, 0xFF123456);
  // Depth 1e30 lies far behind the 0 stored last, so the image showing up means that no depth test
  // took place.
  ZGLPaintParam param = {paintWithZOrder, {0, 0}, 0, 1e30f, 0, nullptr, nullptr, 0};
  ASSERT_EQ(plain.DrawImage(&param, source.get(), nullptr), 0);
  EXPECT_EQ(ReadPaintPixels(*target), std::vector<uint32_t>(4, 0xFF123456u));
}

// The same drawing with one worker and with four, on both sides of the
// 16384-pixel threshold: the same pixels, and the workers only from the
// threshold (never for lines only the image core's kernels write).
TEST_F(PaintBufferTest, OneWorkerAndFourPaintTheSame) {
  // Larger than the biggest part drawn below, 512 x 512, so no drawing is cut short by the source.
  auto source = MakeSourceImage(520, 520);
  struct Drawing {
    const char* name;
    // The number of painted pixels from which the workers take part. INT64_MAX stands for never.
    int64_t threshold;
    std::function<void(ZGLPaintBuffer&, int width, int height)> paint;
  };
  const uint32_t colours[3] = {0xFF102030, 0x80808080, 0xFFFFFFFF};
  // A turn by 30 degrees, with cosine 0.866 and sine 0.5, moved so that much of the image lies
  // inside the target.
  const ZGLAffine rotation = {0.8660254f, 0.5f, -0.5f, 0.8660254f, 120, 10};
  const Drawing drawings[] = {
      {"gradient fill with a function", 16384,
       [&colours](ZGLPaintBuffer& p, int w, int h) {
         p.SetLinearGradient(0, 0, 300, 200, colours, 3);
         p.FillRectangle(3, 2, w, h, 0, 0.0, paintFunctionMax);
       }},
      {"image lines copied", INT64_MAX,
       [&source](ZGLPaintBuffer& p, int w, int h) {
         ZGLPaintParam param = ParamAt(1, 1);
         const ZGLImageRect part = {0, 0, w, h};
         p.DrawImage(&param, source.get(), &part);
       }},
      {"image lines through every stage", 16384,
       [&source](ZGLPaintBuffer& p, int w, int h) {
         // The added colour and the transparency of 60 bring in stages beyond a plain copy, so
         // this draw can go to the workers.
         ZGLPaintParam param = {paintApplyColorAdd, {1, 1}, 60, 0.0f, 0xFF204060, nullptr, nullptr, 0};
         const ZGLImageRect part = {0, 0, w, h};
         p.DrawImage(&param, source.get(), &part);
       }},
      {"rotated image", 16384,
       [&source, &rotation](ZGLPaintBuffer& p, int w, int h) {
         ZGLPaintParam param = {0, {0, 0}, 30, 0.0f, 0, &rotation, nullptr, 0};
         const ZGLImageRect part = {0, 0, w, h};
         p.DrawImage(&param, source.get(), &part);
       }},
  };
  // 16383 = 43 x 381 and 16384 = 128 x 128 pixels; the rotated image is
  // counted by the pixels its spans cover, far from the threshold.
  const std::pair<int, int> sizes[] = {{43, 381}, {128, 128}, {512, 512}, {20, 30}, {190, 140}};
  for (const Drawing& d : drawings) {
    for (const auto& [w, h] : sizes) {
      // At 512 x 512 the turned image reaches outside the 530 pixel target, so w * h no longer
      // says how many pixels are painted.
      if (std::string(d.name) == "rotated image" && w > 200) {
        continue;
      }
      SCOPED_TRACE(std::string(d.name) + " " + std::to_string(w) + "x" + std::to_string(h));
      std::vector<std::vector<uint32_t>> results;
      std::vector<unsigned> parallel;
      for (const unsigned workers : {1u, 4u}) {
        // The setting lasts for one pass only, and it is made before the painter attaches and
        // takes its worker count.
        ScopedPaintWorkers scoped(workers);
        auto target = MakePaintImage(530, 530, 0xFF405060);
        ZGLPaintBuffer painter;
        ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
        d.paint(painter, w, h);
        parallel.push_back(painter.GetParallelPaintCount());
        painter.DetachTargetImage();
        results.push_back(ReadPaintPixels(*target));
      }
      EXPECT_EQ(results[0], results[1]);
      EXPECT_EQ(parallel[0], 0u) << "one worker paints alone";
      // Each drawing makes a single paint call, so the counter can only be 0 or 1. The product is
      // formed in 64 bits to match the threshold's type.
      const bool big = static_cast<int64_t>(w) * h >= d.threshold;
      EXPECT_EQ(parallel[1], big ? 1u : 0u);
    }
  }
}

// A stretched image drawn again after its pixels changed shows the new
// pixels: lines kept from one draw are never taken for another (images of
// one or two lines let every target line sample the same source lines).
// One worker and four (each keeping its own lines) paint the same.
TEST_F(PaintBufferTest, AStretchedImageDrawnAgainShowsItsNewPixels) {
  for (const int height : {36, 2, 1}) {
    SCOPED_TRACE("source height " + std::to_string(height));
    auto source = MakeSourceImage(48, height);
    // The tallest source ends at 48 * 4.6 + 3.5 = 224.3 by 36 * 5.2 + 2.25 = 189.45, so the
    // stretched image fits the 240 x 200 target whole.
    const ZGLAffine stretch = {4.6f, 0.0f, 0.0f, 5.2f, 3.5f, 2.25f};
    ZGLPaintParam param = {paintSmoothStretch, {0, 0}, 0, 0.0f, 0, &stretch, nullptr, 0};
    // Every call paints a new target but uses the painter it is given. Anything the painter keeps
    // between draws can thus carry over from one call to the next.
    auto paint = [&](ZGLPaintBuffer& painter) {
      auto target = MakePaintImage(240, 200, 0xFF000000);
      EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
      EXPECT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
      painter.DetachTargetImage();
      return ReadPaintPixels(*target);
    };
    std::vector<uint32_t> alone;
    {
      // The inner scope ends this setting before the one for four workers begins.
      ScopedPaintWorkers scoped(1);
      ZGLPaintBuffer painter;
      alone = paint(painter);
    }
    ScopedPaintWorkers scoped(4);
    ZGLPaintBuffer painter;
    const std::vector<uint32_t> before = paint(painter);
    EXPECT_EQ(before, alone);
    std::vector<uint32_t> changed = ReadPaintPixels(*source);
    for (uint32_t& p : changed) {
      // Flips red and blue and leaves alpha and green alone. Every pixel changes, yet the image
      // stays opaque and takes the same drawing path.
      p ^= 0x00FF00FFu;
    }
    WritePaintPixels(*source, changed);
    const std::vector<uint32_t> again = paint(painter);
    // A new painter has nothing kept from an earlier draw, so it gives the reference for the
    // changed source.
    ZGLPaintBuffer fresh;
    EXPECT_EQ(again, paint(fresh));
    // Without this the test would also pass if the new source pixels never reached the target.
    EXPECT_NE(again, before);
  }
}

// Lines only the image core's kernels write (solid fills, copies and over
// of image lines) stay on the calling thread; other pipelines go to the
// workers from 16384 pixels.
TEST_F(PaintBufferTest, KernelWorkStaysOnTheCallingThread) {
  // Four workers are available throughout, so a count of 0 below means that the painter chose not
  // to use them.
  ScopedPaintWorkers scoped(4);
  auto target = MakePaintImage(600, 600, 0);
  auto source = MakeSourceImage(600, 600);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  // 600 x 600 is 360000 pixels, far above the threshold, so size is not what keeps these fills on
  // the calling thread.
  ASSERT_EQ(painter.FillRectangle(0, 0, 600, 600, 0xFF102030, 0.0, 0), 0);
  ASSERT_EQ(painter.FillRectangle(0, 0, 600, 600, 0x80203040, 0.0, 0), 0);
  ZGLPaintParam param = ParamAt(0, 0);
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  EXPECT_EQ(painter.GetParallelPaintCount(), 0u);
  param.nTransparency = 1;  // a translucent image: over of scaled pixels
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  EXPECT_EQ(painter.GetParallelPaintCount(), 0u);
  // The transparency of 1 stays set from the draw before; the colour stage is the only thing
  // added, and it alone moves the work to the workers.
  param.nFlags = paintApplyColorMul;  // a stage more
  ASSERT_EQ(painter.DrawImage(&param, source.get(), nullptr), 0);
  EXPECT_EQ(painter.GetParallelPaintCount(), 1u);
  const uint32_t colours[2] = {0xFF000000, 0xFFFFFFFF};
  ASSERT_EQ(painter.SetLinearGradient(0, 0, 600, 0, colours, 2), 0);
  // 128 * 127 = 16256 stays just below the threshold, and one more row makes exactly 16384. The
  // counter adds up over the painter's whole life, so the checks expect 1 and then 2.
  ASSERT_EQ(painter.FillRectangle(0, 0, 128, 127, 0, 0.0, 0), 0);
  EXPECT_EQ(painter.GetParallelPaintCount(), 1u) << "a gradient below 16384";
  ASSERT_EQ(painter.FillRectangle(0, 0, 128, 128, 0, 0.0, 0), 0);
  EXPECT_EQ(painter.GetParallelPaintCount(), 2u) << "a gradient from 16384";
}

// Checks that the context brings its own paint buffer, that the runtime type information knows
// both bases, and that shapes drawn through the context reach the pixels.
TEST_F(PaintBufferTest, PaintContextMakesAPaintBuffer) {
  ZGLPaintContext context;
  ASSERT_NE(vkl_cast<ZGLPaintBuffer>(context.GetInnerPainter()), nullptr);
  EXPECT_NE(vkl_cast<ZGLDrawContextInterface>(&context), nullptr);
  ZGLPaintBuffer painter;
  EXPECT_TRUE(painter.IsKindOf(&ZGLDrawContextInterface::m_RuntimeClass));
  EXPECT_TRUE(painter.IsKindOf(&ZGLPaintParameterContext::m_RuntimeClass));
  // With several base classes, a base may sit at another address than the object itself. The cast
  // has to return the address static_cast computes, not just the object's own.
  EXPECT_EQ(painter.DynamicCast(&ZGLDrawContextInterface::m_RuntimeClass),
            static_cast<ZGLDrawContextInterface*>(&painter));
  EXPECT_STREQ(painter.GetRuntimeClass()->m_pszClassName, "ZorvikGL::ZGLPaintBuffer");

  // Shapes of the draw context reach the buffer's primitives.
  auto target = MakePaintImage(20, 20, 0);
  ASSERT_EQ(context.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  auto* draw = vkl_cast<ZGLDrawContextInterface>(&context);
  // The arguments are a centre and two radii. The outline of radius 8 misses the centre, which
  // stays white, and the corner pixel is about 14 away, outside both shapes.
  EXPECT_EQ(draw->FillEllipse(10, 10, 5, 5, 0xFFFFFFFF, 0.0, 0), 0);
  EXPECT_EQ(draw->DrawEllipse(10, 10, 8, 8, 0xFF0000FF, 0.0, 0), 0);
  context.DetachTargetImage();
  EXPECT_EQ(ReadPaintPixel(*target, 10, 10), 0xFFFFFFFFu);
  EXPECT_EQ(ReadPaintPixel(*target, 0, 0), 0u);
}

// A draw prepared for a caller's job and painted band by band paints what
// DrawImage paints: stretches (faded, through a transformation stack with
// its own transparency), rotations, sub-pixel positions, a clip rectangle
// of the target; bands of one line and more, in reverse order, on two
// threads at once, and bands reaching past the draw's lines.
TEST_F(PaintBufferTest, ImageDrawnInBandsPaintsWhatDrawImagePaints) {
  // The odd sizes 61 and 37 and the uneven factors below keep source lines and bands from lining
  // up neatly.
  auto source = MakeSourceImage(61, 37);
  const ZGLAffine stretch = {4.02f, 0.0f, 0.0f, 3.9f, 0.0f, 0.0f};
  const ZGLAffine rotation = {0.8660254f, 0.5f, -0.5f, 0.8660254f, 40, -10};
  const ZGLAffine shift = {1.0f, 0.0f, 0.0f, 1.0f, 7.0f, 3.0f};
  struct Case {
    const char* name;
    ZGLPaintParam param;
    const ZGLImageRect* clip;
    const ZGLAffine* stack;
    unsigned stackTransparency;
  };
  const ZGLImageRect clip = {17, 9, 150, 101};
  const Case cases[] = {
      {"stretch", {0x88000000, {0, 0}, 0, 0.0f, 0, &stretch, nullptr, 0}, nullptr, nullptr, 0},
      {"faded stretch", {0x88000000, {0, 0}, 100, 0.0f, 0, &stretch, nullptr, 0}, nullptr, nullptr, 0},
      {"stretch in a clip", {0, {0, 0}, 0, 0.0f, 0, &stretch, nullptr, 0}, &clip, nullptr, 0},
      {"stretch through the stack", {0, {0, 0}, 30, 0.0f, 0, &stretch, nullptr, 0}, nullptr, &shift, 90},
      {"rotation", {0, {0, 0}, 0, 0.0f, 0, &rotation, nullptr, 0}, nullptr, nullptr, 0},
      {"half a pixel right", ParamAt(int(10.5 * 65536), 20 * 65536, paintFixedPosition), nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    // The reference painter and the banded one are set up by the same code, so they can differ
    // only in how the draw is carried out. The stack's top is set directly, without a push.
    auto attach = [&](ZGLPaintBuffer& painter, ZGLImageObject* target) {
      EXPECT_EQ(painter.AttachTargetImage(target, nullptr, c.clip), 0);
      if (c.stack != nullptr) {
        painter.SetTransformation(c.stack, c.stackTransparency);
      }
    };
    auto expected = MakePaintImage(260, 160, 0xFF405060);
    {
      ZGLPaintBuffer painter;
      attach(painter, expected.get());
      ASSERT_EQ(painter.DrawImage(&c.param, source.get(), nullptr), 0);
    }
    const std::vector<uint32_t> drawn = ReadPaintPixels(*expected);
    // One line per band, a few lines, many lines, and a band taller than the whole image.
    for (const int32_t band : {1, 3, 17, 1000}) {
      for (const bool threads : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " in bands of " + std::to_string(band) + (threads ? " on threads" : ""));
        auto target = MakePaintImage(260, 160, 0xFF405060);
        ZGLPaintBuffer painter;
        attach(painter, target.get());
        int32_t first = -1, end = -1;
        // Returns the draw's target lines from first up to but not including end. Painting happens
        // only in the PaintImageBand calls that follow.
        ASSERT_TRUE(painter.PrepareImageBands(&c.param, source.get(), nullptr, &first, &end));
        ASSERT_LT(first, end);
        painter.PaintImageBand(first - 40, first);  // before the draw's lines: nothing
        std::vector<std::pair<int32_t, int32_t>> bands;
        for (int32_t line = end; line > first - band; line -= band) {
          bands.push_back({std::max(line - band, first - 3), line + 2 * (line == end)});
        }
        if (threads) {
          // Takes every second band, so neighbouring bands run on different threads at the same
          // time. Both threads only read the shared list.
          auto half = [&](size_t parity) {
            for (size_t i = parity; i < bands.size(); i += 2) {
              painter.PaintImageBand(bands[i].first, bands[i].second);
            }
          };
          std::thread other(half, 1);
          half(0);
          // The other thread must be finished before the detach below, which ends the painter's
          // use of the target's pixels.
          other.join();
        } else {
          for (const auto& [from, to] : bands) {
            painter.PaintImageBand(from, to);
          }
        }
        painter.DetachTargetImage();
        EXPECT_EQ(ReadPaintPixels(*target), drawn);
      }
    }
  }
}

// A draw that lands untransformed on whole pixels is not prepared and
// nothing is painted; a prepared draw is gone with the next operation and
// with detaching.
TEST_F(PaintBufferTest, ImageBandsOnlyForSpanDrawsUntilTheNextOperation) {
  auto source = MakeSourceImage(20, 12);
  auto target = MakePaintImage(90, 70, kBlack);
  const std::vector<uint32_t> before = ReadPaintPixels(*target);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  int32_t first = -1, end = -1;
  ZGLPaintParam param = ParamAt(5, 6);
  // The position is whole and there is no transformation, so the caller has to draw this with
  // DrawImage instead.
  EXPECT_FALSE(painter.PrepareImageBands(&param, source.get(), nullptr, &first, &end));
  // The band covers the full height of the target, so a draw wrongly left prepared would show.
  painter.PaintImageBand(0, 70);
  EXPECT_TRUE(ChangedPixels(*target, before).empty());
  const ZGLAffine stretch = {3.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f};
  param.pAffine = &stretch;
  // The stretched image is only 20 * 3 = 60 wide, so at -200 it ends left of the target. There are
  // no lines to paint, and the answer is false again.
  param.ptPaint = {-200, 0};  // wholly outside
  EXPECT_FALSE(painter.PrepareImageBands(&param, source.get(), nullptr, &first, &end));
  param.ptPaint = {0, 0};
  ASSERT_TRUE(painter.PrepareImageBands(&param, source.get(), nullptr, &first, &end));
  EXPECT_EQ(first, 0);
  // The 12 source lines stretched by 3 give 36 target lines, starting at 0.
  EXPECT_EQ(end, 36);
  EXPECT_TRUE(ChangedPixels(*target, before).empty()) << "preparing paints nothing";
  ASSERT_EQ(painter.FillRectangle(0, 0, 4, 4, 0x80402010, 0.0, 0), 0);  // changes again if painted again
  const std::vector<uint32_t> filled = ReadPaintPixels(*target);
  // The fill in between has discarded the prepared draw, so this call must neither paint the image
  // nor repeat the translucent fill.
  painter.PaintImageBand(0, 70);
  EXPECT_EQ(ReadPaintPixels(*target), filled);
  ASSERT_TRUE(painter.PrepareImageBands(&param, source.get(), nullptr, &first, &end));
  painter.DetachTargetImage();
  // Here nothing is attached any more. A draw that outlived the detach would write to pixels the
  // painter no longer holds.
  painter.PaintImageBand(0, 70);
  EXPECT_EQ(ReadPaintPixels(*target), filled);
}

}  // namespace paint_buffer_test
