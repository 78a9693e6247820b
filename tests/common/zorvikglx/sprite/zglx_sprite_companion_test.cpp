// The sprite's companions: mouse listeners and their per-pointer state, the
// drawer's hit test, the animator's stepping and the nine-part frame.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_frame.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "sprite_test_support.h"

namespace sprite_companion_test {

using namespace ZorvikGL;

class SpriteCompanionTest : public sprite_test::SpriteFixture {};

// Each override covers a different button and event and returns a fixed result, so the test can
// see from the log which handler a dispatcher chose and from the return value that its result is
// passed on.
class ButtonLog : public ZGLSpriteMouseStateListener {
 public:
  bool OnRButtonDblClk(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    calls.push_back("r-dbl");
    return true;
  }
  bool OnLButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    calls.push_back("l-down");
    return false;
  }
  bool AfterMButtonUp(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    calls.push_back("after-m-up");
    return true;
  }
  std::vector<std::string> calls;
};

TEST_F(SpriteCompanionTest, MouseListenerDispatchersPickTheButton) {
  ButtonLog listener;
  // Bits 16 and 17 of the pointer value carry the button: 0x10000 reaches the right-button
  // handler, 0 the left and 0x20000 the middle one.
  EXPECT_TRUE(listener.OnButtonDblClk(nullptr, 0, 0, 0x10000, 0));
  EXPECT_FALSE(listener.OnButtonDown(nullptr, 0, 0, 0, 0));
  EXPECT_TRUE(listener.AfterButtonUp(nullptr, 0, 0, 0x20000, 0));
  // With 0x30000 the field names none of the three buttons, so the dispatchers return false and
  // add nothing to the log, which the exact comparison below confirms.
  EXPECT_FALSE(listener.OnButtonDblClk(nullptr, 0, 0, 0x30000, 0));
  EXPECT_FALSE(listener.AfterButtonUp(nullptr, 0, 0, 0x30000, 0));
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"r-dbl", "l-down", "after-m-up"}));
}

TEST_F(SpriteCompanionTest, MouseStateListenerKeepsOneRecordPerPointer) {
  ZGLSpriteMouseStateListener listener;
  // The low 16 bits are the pointer's id, the key of its record: 0x1000001 is expected as
  // idPointer 1 and 0x1000002 as 2. Or-ing a button into bits 16 and 17 leaves that id unchanged.
  const uint64_t first = 0x1000001, second = 0x1000002;
  listener.OnButtonDown(nullptr, 10, 20, first, 0);
  // A move from an unknown pointer is enough to create its record, so second takes index 1 here.
  // The button press after it updates that record instead of adding one, and x becomes 31 rather
  // than staying 30.
  listener.OnMouseMove(nullptr, 30, 40, second, 0);
  listener.OnButtonDown(nullptr, 31, 41, second | 0x10000, 0);
  ASSERT_EQ(listener.GetPointerCount(), 2u);
  const auto a = listener.GetPointerState(0);
  const auto b = listener.GetPointerState(1);
  EXPECT_EQ(a->idPointer, 1u);
  EXPECT_EQ(a->bLeftDown, 1);
  EXPECT_EQ(b->idPointer, 2u);
  EXPECT_EQ(b->x, 31);
  EXPECT_EQ(b->bRightDown, 1);
  EXPECT_EQ(b->bLeftDown, 0);
  listener.OnButtonUp(nullptr, 32, 42, second | 0x10000, 0);
  // A release clears the flag but keeps the record; OnMouseLeave is what removes it.
  EXPECT_EQ(listener.GetPointerState(1)->bRightDown, 0);
  // Another button field changes no flag; double clicks and the wheel do
  // not touch the list.
  EXPECT_FALSE(listener.OnButtonDown(nullptr, 0, 0, first | 0x30000, 0));
  // Ids 7 and 8 have no record yet, so a handler that created one would raise the count above 2.
  listener.OnButtonDblClk(nullptr, 99, 99, 0x1000007, 0);
  listener.OnMouseWheel(nullptr, 120, 99, 99, 0x1000008, 0);
  EXPECT_EQ(listener.GetPointerCount(), 2u);
  // Lifting one contact leaves the other.
  listener.OnMouseLeave(nullptr, first, 0);
  ASSERT_EQ(listener.GetPointerCount(), 1u);
  // Indexes are positions in the list, not identities: once the first record is gone, pointer 2 is
  // found at index 0 instead of 1.
  EXPECT_EQ(listener.GetPointerState(0)->idPointer, 2u);
  // Leaving twice is harmless: the id no longer has a record, and the other pointer's must stay.
  listener.OnMouseLeave(nullptr, first, 0);
  EXPECT_EQ(listener.GetPointerCount(), 1u);
  // An index past the end yields an empty optional, so a caller whose count is out of date has to
  // test the result before using it.
  EXPECT_FALSE(listener.GetPointerState(1).has_value());
}

// Script threads read the records while the UI thread's events add, move
// and remove them: each copy read is one record as an event left it (x and
// y written together), whatever the list's growth and removals meanwhile.
TEST_F(SpriteCompanionTest, MouseStateRecordsReadWhileEventsChangeThem) {
  // Forty ids make the list grow well past a few entries, and they give the readers an upper bound
  // for a valid idPointer.
  constexpr uint32_t kPointers = 40;
  for (int repeat = 0; repeat < 20; ++repeat) {
    ZGLSpriteMouseStateListener listener;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
      readers.emplace_back([&] {
        while (!done) {
          // The bound is read again on each pass and goes one past the count on purpose, so
          // readers also ask for indexes that do not exist or that vanish between the count and
          // the read.
          for (unsigned i = 0; i < listener.GetPointerCount() + 1; ++i) {
            const auto state = listener.GetPointerState(i);
            // The writer passes the same value for x and y, so a copy in which they differ mixes
            // two events. An empty state is a normal outcome here and is not counted.
            if (state && (state->x != state->y || state->idPointer >= kPointers)) {
              ++torn;
            }
          }
        }
      });
    }
    for (uint32_t i = 0; i < 4000; ++i) {
      const uint64_t pointer = 0x1000000 | (i % kPointers);
      listener.OnMouseMove(nullptr, i, i, pointer, 0);
      // Every seventh move also lifts a contact. At i = 14 pointer 2 leaves, and its next move at
      // i = 42 adds it again, so removals and insertions keep alternating while the readers run.
      if (i % 7 == 0) {
        listener.OnMouseLeave(nullptr, 0x1000000 | ((i / 7) % kPointers), 0);
      }
    }
    // The flag must be set before the joins, because the readers loop until they see it. The joins
    // in turn must finish before the listener, which the threads use by reference, goes out of
    // scope.
    done = true;
    for (std::thread& reader : readers) {
      reader.join();
    }
    EXPECT_EQ(0, torn.load()) << "repeat " << repeat;
  }
}

TEST_F(SpriteCompanionTest, DrawerHitTestReadsTheTruncatedPixel) {
  auto image = sprite_test::MakeImage(4, 4, 0x00000000);
  std::vector<uint32_t> pixels(16, 0);
  // Pixels are stored row by row, so the index is y * 4 + x. The two alphas sit on either side of
  // the threshold: 128 counts as a hit, 127 does not.
  pixels[3 * 4 + 0] = 0x80FFFFFF;  // (0, 3): alpha 128
  pixels[1 * 4 + 2] = 0x7FFFFFFF;  // (2, 1): alpha 127
  paint_test::WritePaintPixels(*image, pixels);
  ZGLSpriteDrawer drawer;
  // Coordinates are truncated toward zero, not floored: -0.5 becomes column 0 and hits, while -1
  // stays outside. Likewise (2.5, 1.9) becomes (2, 1), whose alpha of 127 misses, and 4 is already
  // beyond the last column or row.
  struct Case {
    double x, y;
    bool hit;
  } cases[] = {{-0.5, 3, true}, {0, 3, true}, {2.5, 1.9, false}, {1, 1, false}, {4, 0, false},
               {0, 4, false},   {-1, 3, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(drawer.HitTestImage(image.get(), c.x, c.y), c.hit) << c.x << ", " << c.y;
  }
  EXPECT_FALSE(drawer.HitTestImage(nullptr, 0, 0));
  // A 24-bit image has no alpha to test, so any point inside it hits: 3.9 truncates to 3, the last
  // column, and 4 is outside.
  auto opaque = sprite_test::MakeImage(4, 4, 0, formatRGB, 24);
  EXPECT_TRUE(drawer.HitTestImage(opaque.get(), 3.9, 3.9));
  EXPECT_FALSE(drawer.HitTestImage(opaque.get(), 4, 3));
  ZGLImageRect rect = {7, 7, 7, 7};
  EXPECT_TRUE(drawer.GetDrawRect(&rect, image.get()));
  EXPECT_EQ(rect.w, 4);
  EXPECT_EQ(rect.x, 0);
  // On failure the rectangle keeps what the caller put in it, so the return value has to be
  // checked before the rectangle is used.
  ZGLImageRect untouched = {7, 7, 7, 7};
  EXPECT_FALSE(drawer.GetDrawRect(&untouched, nullptr));
  EXPECT_EQ(untouched.x, 7);
}

// An image of count frames, the frame index written into every pixel.
std::unique_ptr<ZGLMultiImage> MakeFrames(unsigned count, int64_t durationMs) {
  auto image = std::make_unique<ZGLMultiImage>();
  // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  EXPECT_EQ(image->CreateBuffer(2, 2, formatARGB, 32, 0, count, durationMs), 0);
  for (unsigned i = 0; i < count; ++i) {
    image->SelectFrame(i, 0);
    paint_test::WritePaintPixels(*image, std::vector<uint32_t>(4, 0xFF000000 | i));
  }
  // Writing the pixels leaves the last frame selected; going back to frame 0 gives each test the
  // same starting point.
  image->SelectFrame(0, 0);
  return image;
}

TEST_F(SpriteCompanionTest, AnimatorTurnsTimeIntoFramesAndKeepsTheRemainder) {
  auto frames = MakeFrames(10, 0);
  ZGLSprite sprite;
  sprite.AttachAnimation(frames.get(), nullptr);
  // The downcast relies on AttachAnimation having installed a ZGLSpriteAnimator as the sprite's
  // imager.
  auto* animator = static_cast<ZGLSpriteAnimator*>(sprite.GetImager());
  ASSERT_NE(animator, nullptr);
  EXPECT_EQ(sprite.GetImage(), animator->GetMainImage());
  // One pass of 1000 ms over 10 frames makes 100 ms a frame. An update of 250 ms therefore
  // advances two frames and carries 50 ms over to the next update.
  animator->m_msecPass = 1000;
  sprite.FrameUpdate(250);
  EXPECT_EQ(animator->m_nPosition, 2u);
  EXPECT_EQ(animator->m_msecAccumulated, 50u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*sprite.GetImage(), 0, 0) & 0xFF, 2u);
  sprite.FrameUpdate(49);  // 99 ms: less than a frame
  EXPECT_EQ(animator->m_nPosition, 2u);
  EXPECT_EQ(animator->m_msecAccumulated, 99u);

  // The loop end is exclusive and an end of 0 means the last frame. Frames before the start play
  // once: with 2-8 the position runs 0 to 7 and then returns to 2. A count of -1 repeats without
  // end, while a positive count finally rests on the last position of the range, such as 4 for
  // 0-5.
  struct Case {
    int loops;
    uint32_t start, end;
    std::vector<uint32_t> positions;  // after each 100 ms from position 0
  } cases[] = {
      {1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9}},
      {-1, 2, 8, {1, 2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7, 2}},
      {2, 0, 5, {1, 2, 3, 4, 0, 1, 2, 3, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    animator->m_nLoopCount = c.loops;
    animator->m_nLoopStart = c.start;
    animator->m_nLoopEnd = c.end;
    animator->m_nPosition = 0;
    animator->m_msecAccumulated = 0;
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < c.positions.size(); ++i) {
      sprite.FrameUpdate(100);
      positions.push_back(animator->m_nPosition);
    }
    EXPECT_EQ(positions, c.positions) << c.loops << " " << c.start << "-" << c.end;
  }
  // Stopped (loop count 0): nothing moves.
  EXPECT_EQ(animator->m_nLoopCount, 0);
  sprite.FrameUpdate(1000);
  EXPECT_EQ(animator->m_nPosition, 4u);
  // A long frame passes several loops at once.
  animator->m_nLoopCount = 3;
  animator->m_nLoopStart = 0;
  animator->m_nLoopEnd = 0;
  animator->m_nPosition = 0;
  sprite.FrameUpdate(2500);  // 25 positions: two whole loops and a half
  // Each wrap takes one off the count: 25 positions over 10 frames wrap twice, so 3 becomes 1, and
  // the position ends at 25 - 20 = 5.
  EXPECT_EQ(animator->m_nLoopCount, 1);
  EXPECT_EQ(animator->m_nPosition, 5u);
}

TEST_F(SpriteCompanionTest, AnimatorDuplicatesWithItsOwnViewsAndStopsWithoutImage) {
  auto frames = MakeFrames(4, 400);
  ZGLSpriteAnimator animator;
  animator.AttachImage(frames.get(), nullptr);
  animator.m_nPosition = 3;
  // Duplicate returns an object the caller must delete, hence the unique_ptr.
  std::unique_ptr<ZGLSpriteAnimator> copy(static_cast<ZGLSpriteAnimator*>(animator.Duplicate()));
  ASSERT_NE(copy->GetMainImage(), nullptr);
  EXPECT_NE(copy->GetMainImage(), animator.GetMainImage());
  EXPECT_EQ(copy->m_nPosition, 3u);
  // The position was set directly, with no FrameUpdate to select the frame, yet the copy's own
  // view already shows frame 3.
  EXPECT_EQ(paint_test::ReadPaintPixel(*copy->GetMainImage(), 1, 1) & 0xFF, 3u);
  // Detaching the image also sets the loop count to 0, so the animator is left stopped.
  animator.AttachImage(nullptr, nullptr);
  EXPECT_EQ(animator.GetMainImage(), nullptr);
  EXPECT_EQ(animator.m_nLoopCount, 0);
  EXPECT_EQ(animator.LoadImageFile(u"/nonexistent/picture.png"), 1);
}

// Parts of the frame, each part a 32-bit image of one colour.
struct FrameParts {
  // The part entries hold raw pointers; this vector owns the images behind them.
  std::vector<std::unique_ptr<ZGLMultiImage>> images;
  ZGLSpriteFrame::Parts parts;

  FrameParts(int edge, int paneWidth, int paneHeight, bool useRects) {
    for (unsigned i = 0; i < ZGLSpriteFrame::partCount; ++i) {
      const bool pane = i == ZGLSpriteFrame::partPane;
      const bool column = i == ZGLSpriteFrame::partUpper || i == ZGLSpriteFrame::partUnder;
      const bool row = i == ZGLSpriteFrame::partLeft || i == ZGLSpriteFrame::partRight;
      // Upper and lower edges share the pane's width, left and right edges its height, and corners
      // are edge by edge. An extent of 0 is kept in the entry's rectangle, but the image itself
      // gets 3 pixels so that it can be created.
      const int w = pane || column ? paneWidth : edge;
      const int h = pane || row ? paneHeight : edge;
      images.push_back(sprite_test::MakeImage(w > 0 ? w : 3, h > 0 ? h : 3, 0xFF000000 | (0x10 * (i + 1))));
      ZGLSpriteFrame::PartEntry& entry = parts.entries[i];
      entry.pImage = images.back().get();
      entry.bUseRect = useRects;
      entry.rect = {0, 0, w, h};
    }
  }
};

// Which part painted pixel (x, y) of a frame built from FrameParts.
int PartAt(ZGLImageObject& image, int x, int y) {
  // Part i was painted with 0x10 * (i + 1), so 0x30 gives part 2. The offset of one keeps part 0
  // distinct from an unpainted pixel, which yields -1.
  return static_cast<int>((paint_test::ReadPaintPixel(image, x, y) & 0xFF) / 0x10) - 1;
}

TEST_F(SpriteCompanionTest, FrameRepeatsWholePanesThatFit) {
  FrameParts parts(8, 16, 16, true);
  ZGLSpriteFrame frame;
  frame.SetParts(parts.parts);
  frame.SetSize(100, 60);
  ASSERT_NE(frame.GetImage(), nullptr);
  // The edges take 16 of each dimension. Of the 84 pixels left across, five panes of 16 fit,
  // giving 80 + 16 = 96; of the 44 left down, two fit, giving 32 + 16 = 48.
  EXPECT_EQ(frame.GetImageSize().w, 96);
  EXPECT_EQ(frame.GetImageSize().h, 48);
  const ZGLImageRect pane = frame.GetPaneRect();
  EXPECT_EQ(pane.x, 8);
  EXPECT_EQ(pane.y, 8);
  EXPECT_EQ(pane.w, 80);
  EXPECT_EQ(pane.h, 32);
  ZGLImageObject& image = *frame.GetImage();
  auto part = [&image](int x, int y) { return PartAt(image, x, y); };
  EXPECT_EQ(part(0, 0), ZGLSpriteFrame::partUpperLeft);
  EXPECT_EQ(part(50, 3), ZGLSpriteFrame::partUpper);
  EXPECT_EQ(part(95, 0), ZGLSpriteFrame::partUpperRight);
  EXPECT_EQ(part(4, 30), ZGLSpriteFrame::partLeft);
  // (87, 39) is the pane's last pixel: 8 + 80 - 1 and 8 + 32 - 1.
  EXPECT_EQ(part(87, 39), ZGLSpriteFrame::partPane);
  EXPECT_EQ(part(90, 20), ZGLSpriteFrame::partRight);
  EXPECT_EQ(part(0, 47), ZGLSpriteFrame::partUnderLeft);
  EXPECT_EQ(part(40, 44), ZGLSpriteFrame::partUnder);
  EXPECT_EQ(part(95, 47), ZGLSpriteFrame::partUnderRight);
  // Smaller than the edges: no image and no pane.
  frame.SetSize(15, 60);
  // A width of 15 cannot hold two edges of 8, so the image built for the previous size is dropped.
  EXPECT_EQ(frame.GetImage(), nullptr);
  EXPECT_EQ(frame.GetPaneRect().w, 0);
  // A copy builds its own image.
  frame.SetSize(40, 40);
  std::unique_ptr<ZGLSprite> copy(static_cast<ZGLSprite*>(frame.Duplicate()));
  ASSERT_NE(copy->GetImage(), nullptr);
  EXPECT_NE(copy->GetImage(), frame.GetImage());
  EXPECT_EQ(copy->GetImageSize().w, 32);  // one whole pane between the edges
}

TEST_F(SpriteCompanionTest, APaneWithoutExtentIsOneStretchedPiece) {
  // The pane and the edges beside it name their whole image (width 0):
  // the middle is one piece stretched over what is left, no division by 0.
  FrameParts parts(8, 0, 16, false);
  ZGLSpriteFrame frame;
  frame.SetParts(parts.parts);
  frame.SetSize(50, 40);
  ASSERT_NE(frame.GetImage(), nullptr);
  EXPECT_EQ(frame.GetImageSize().w, 50);
  EXPECT_EQ(frame.GetImageSize().h, 32);  // rows are still whole panes
  EXPECT_EQ(frame.GetPaneRect().w, 34);
  EXPECT_EQ(frame.GetPaneRect().h, 16);
  ZGLImageObject& image = *frame.GetImage();
  auto part = [&image](int x, int y) { return PartAt(image, x, y); };
  // Checking all 34 middle columns shows that the stretched piece leaves no gap and does not run
  // into the right edge at x = 42.
  for (int x = 8; x < 42; ++x) {
    ASSERT_EQ(part(x, 12), ZGLSpriteFrame::partPane) << x;
    ASSERT_EQ(part(x, 2), ZGLSpriteFrame::partUpper) << x;
  }
  EXPECT_EQ(part(45, 12), ZGLSpriteFrame::partRight);
  FrameParts flat(8, 16, 0, false);
  // SetParts rebuilds the image for the size set earlier, 50 by 40. Now the height is the
  // stretched direction and uses all 40, while the width holds two whole panes of 16.
  frame.SetParts(flat.parts);
  ASSERT_NE(frame.GetImage(), nullptr);
  EXPECT_EQ(frame.GetImageSize().h, 40);
  EXPECT_EQ(frame.GetImageSize().w, 8 + 32 + 8);
}

}  // namespace sprite_companion_test
