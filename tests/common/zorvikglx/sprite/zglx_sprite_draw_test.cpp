// Drawing a tree: the order of children and z groups, who draws the image
// (drawer, drawing filter, the sprite), and real pixels in the software
// paint buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "sprite_test_support.h"

namespace sprite_draw_test {

using namespace ZorvikGL;
using sprite_test::LoggingSprite;

class SpriteDrawTest : public sprite_test::SpriteFixture {};

// The sprite is owned by keep, and the parent is handed a raw pointer. Growing keep moves the
// unique_ptrs but not the sprites, so pointers returned earlier stay valid.
LoggingSprite* AddZChild(ZGLSprite& parent, std::vector<std::unique_ptr<LoggingSprite>>& keep, const char* name,
                         std::vector<std::string>* log, int priority, double z, uint32_t spriteFlags) {
  keep.push_back(std::make_unique<LoggingSprite>(name, log));
  LoggingSprite* sprite = keep.back().get();
  // Reading the parameters first and writing them back changes the flags and z alone and leaves
  // the other values as they were.
  ZGLSprite::Parameter param = sprite->GetParameter();
  param.nSpriteFlags = spriteFlags;
  param.vDst.z = z;
  sprite->SetParameter(param);
  // Priority is set before AddChild, so the sprite enters the parent's list with its final value.
  sprite->ChangePriority(priority);
  parent.AddChild(sprite);
  return sprite;
}

TEST_F(SpriteDrawTest, ZGroupsDrawFarthestFirstBySelectionSort) {
  // A z value counts among neighbouring children that have flag 1 and the same priority. In
  // "broken runs" c goes first through its higher priority, b (z 9) then passes a (z 1), and x,
  // with flag 0, stays outside the group and comes last.
  struct Child {
    const char* name;
    int priority;
    double z;
    uint32_t flags;
  };
  struct Case {
    const char* title;
    std::vector<Child> children;  // added in this order
    std::string drawn;
  } cases[] = {
      // Added A, C, B, the list holds C, B, A and the walk meets A (z 5),
      // B (z 5), C (z 10): C comes forward by a swap that puts A behind B.
      {"swap", {{"A", 0, 5, 1}, {"C", 0, 10, 1}, {"B", 0, 5, 1}}, "CBA"},
      {"far first whatever the order", {{"n", 0, 10, 1}, {"f", 0, 20, 1}}, "fn"},
      {"far first whatever the order 2", {{"f", 0, 20, 1}, {"n", 0, 10, 1}}, "fn"},
      {"equal z keep the walk", {{"q", 0, 7, 1}, {"p", 0, 7, 1}}, "qp"},
      // A plain child of the same priority ends the group; so does another
      // priority.
      {"broken runs", {{"a", 0, 1, 1}, {"x", 0, 0, 0}, {"b", 0, 9, 1}, {"c", 1, 50, 1}}, "cbax"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingSprite>> keep;
    ZGLSprite root;
    for (const Child& child : c.children) {
      AddZChild(root, keep, child.name, &log, child.priority, child.z, child.flags);
    }
    paint_test::RecordingPainter painter;
    root.Draw(&painter, nullptr, ZGLSprite::viewMono);
    std::string drawn;
    for (const std::string& entry : log) {
      // The length check comes first because size() - 5 is unsigned: for a shorter entry it would
      // wrap to a huge offset and substr would throw.
      if (entry.size() > 5 && entry.substr(entry.size() - 5) == ":draw") {
        drawn += entry.substr(0, entry.size() - 5);
      }
    }
    EXPECT_EQ(drawn, c.drawn) << c.title;
    // Every drawn sprite is followed by its AfterDraw.
    EXPECT_EQ(log.size(), drawn.size() * 2) << c.title;
  }
}

TEST_F(SpriteDrawTest, InvisibleMembersOfAZGroupAreNotDrawn) {
  std::vector<std::string> log;
  std::vector<std::unique_ptr<LoggingSprite>> keep;
  ZGLSprite root;
  AddZChild(root, keep, "a", &log, 0, 1, 1);
  LoggingSprite* hidden = AddZChild(root, keep, "h", &log, 0, 5, 1);
  AddZChild(root, keep, "b", &log, 0, 3, 1);
  hidden->SetVisible(false);
  paint_test::RecordingPainter painter;
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  // The hidden sprite still takes part in the sort: its z of 5 puts it ahead of b (3) and a (1).
  // Its Draw is skipped, but its AfterDraw runs, so code there cannot assume that a Draw came
  // before.
  EXPECT_EQ(log, (std::vector<std::string>{"h:after", "b:draw", "b:after", "a:draw", "a:after"}));
}

// Draw counts and does not call the base class, so nothing reaches the painter and a rise in
// painter.draws can be put down to the sprite itself.
class CountingDrawer : public ZGLSpriteDrawer {
 public:
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override {
    ++draws;
  }
  int draws = 0;
};

class DrawingFilter : public ZGLSpriteFilter {
 public:
  // The answer can be switched during a test, which lets one filter in the chain be tried both as
  // a drawing and as a non-drawing filter.
  bool IsDrawingFilter() override { return drawing; }
  void Draw(ZGLPaintContextInterface* context, const ZGLPaintParam* param, ZGLImageObject* image) override {
    ++draws;
  }
  bool drawing = true;
  int draws = 0;
};

TEST_F(SpriteDrawTest, TheDrawerThenALastDrawingFilterDrawInsteadOfTheSprite) {
  auto image = sprite_test::MakeImage(4, 4, 0xFF00FF00);
  ZGLSprite sprite;
  sprite.SetImage(image.get(), nullptr);
  paint_test::RecordingPainter painter;
  sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
  ASSERT_EQ(painter.draws.size(), 1u);
  EXPECT_EQ(painter.draws[0].image, image.get());
  EXPECT_EQ(painter.draws[0].param.nFlags, 0x110u);

  // Both filters claim to draw, so the counts reveal which position in the chain matters.
  auto* first = new DrawingFilter;
  auto* last = new DrawingFilter;
  sprite.AddFilter(first);
  sprite.AddFilter(last);
  sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
  // The painter's count stays at 1 because the last filter drew in the sprite's place; the first
  // is not called although it is a drawing filter too.
  EXPECT_EQ(painter.draws.size(), 1u);
  EXPECT_EQ(first->draws, 0);
  EXPECT_EQ(last->draws, 1);
  // Just the last filter is asked. Once it declines, the sprite draws itself again, even though
  // the first would still accept.
  last->drawing = false;
  sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
  EXPECT_EQ(painter.draws.size(), 2u);

  auto* drawer = new CountingDrawer;
  sprite.SetDrawer(drawer);
  // Drawer and last filter are now both able to draw, so the counts settle the precedence: the
  // drawer goes up to 1, the filter stays at 1 and the painter at 2.
  last->drawing = true;
  sprite.Draw(&painter, nullptr, ZGLSprite::viewMono);
  EXPECT_EQ(drawer->draws, 1);
  EXPECT_EQ(last->draws, 1);
  EXPECT_EQ(painter.draws.size(), 2u);
}

TEST_F(SpriteDrawTest, TheLeftViewDrawsItsOwnImageAndFallsBackToTheMainOne) {
  auto right = sprite_test::MakeImage(4, 4, 0xFF0000FF);
  auto left = sprite_test::MakeImage(4, 4, 0xFFFF0000);
  ZGLSprite sprite;
  sprite.SetImage(right.get(), left.get());
  paint_test::RecordingPainter painter;
  // Mono and right views both use the main image, the first argument of SetImage; the left view
  // alone picks the second.
  for (int view : {ZGLSprite::viewMono, ZGLSprite::viewRight, ZGLSprite::viewLeft}) {
    sprite.Draw(&painter, nullptr, view);
  }
  // Passing null clears the left image set before, so the left view has to fall back to the main
  // one instead of drawing the old image or nothing.
  sprite.SetImage(right.get(), nullptr);
  sprite.Draw(&painter, nullptr, ZGLSprite::viewLeft);
  ASSERT_EQ(painter.draws.size(), 4u);
  EXPECT_EQ(painter.draws[0].image, right.get());
  EXPECT_EQ(painter.draws[1].image, right.get());
  EXPECT_EQ(painter.draws[2].image, left.get());
  EXPECT_EQ(painter.draws[3].image, right.get());
}

TEST_F(SpriteDrawTest, ATreeDrawsRealPixelsIntoThePaintBuffer) {
  auto target = sprite_test::MakeImage(64, 48, 0xFF000000);
  auto red = sprite_test::MakeImage(4, 4, 0xFFFF0000);
  auto blue = sprite_test::MakeImage(2, 2, 0xFF0000FF);
  ZGLSprite root, parent, child, hidden;
  // A child's position is scaled by the parent's zoom before the parent's position is added: x is
  // 10 + 6 * 2 = 22 and y is 8 + 1 * 2 = 10. The zoom applies to its size as well, so 2 pixels
  // become 4.
  parent.SetPosition(10, 8);
  parent.SetZoom(2, 2);
  parent.SetImage(red.get(), nullptr);  // 8 × 8 at (10, 8)
  child.SetImage(blue.get(), nullptr);
  child.SetPosition(6, 1);              // (6, 1) in the parent: (22, 10) on the target, 4 × 4
  // This sprite keeps its default position at the target's origin, where the loop below expects
  // black, so drawing it by mistake would fail at the first pixel.
  hidden.SetImage(blue.get(), nullptr);
  hidden.SetTransparency(256);          // drawn as invisible
  root.AddChild(&parent);
  parent.AddChild(&child);
  root.AddChild(&hidden);
  ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);  // no smoothing: whole pixels
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  // The target is detached before its pixels are read back, so the comparison looks at the image
  // after painting has ended.
  painter.DetachTargetImage();
  const std::vector<uint32_t> pixels = paint_test::ReadPaintPixels(*target);
  // 64 is the target's width, the length of a row. The mask drops alpha, so colour alone is
  // compared.
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 64 + x] & 0xFFFFFF; };
  // The whole target is compared, not samples, so a shape that is one pixel too large or shifted
  // fails as surely as a missing one. The two expected rectangles do not overlap: red ends before
  // x = 18 and blue starts at 22.
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint32_t expected = 0;
      if (x >= 10 && x < 18 && y >= 8 && y < 16) {
        expected = 0xFF0000;
      }
      if (x >= 22 && x < 26 && y >= 10 && y < 14) {
        expected = 0x0000FF;
      }
      ASSERT_EQ(at(x, y), expected) << x << ", " << y;
    }
  }
}

TEST_F(SpriteDrawTest, DrawToImageListAppendsTheTreeInDrawingOrder) {
  auto a = sprite_test::MakeImage(2, 2, 0xFFFF0000);
  auto b = sprite_test::MakeImage(2, 2, 0xFF00FF00);
  ZGLSprite root, first, second;
  first.SetImage(a.get(), nullptr);
  second.SetImage(b.get(), nullptr);
  first.ChangePriority(1);
  second.ChangePriority(2);
  root.AddChild(&first);
  root.AddChild(&second);
  root.SetPosition(5, 5);
  ZGLDrawImageParamList list;
  // No painter is involved: the tree is walked as for drawing, but each image is appended to the
  // list.
  root.DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
  // The root has no image; its children come last-entry first.
  ASSERT_EQ(list.GetCount(), 2u);
  // The child with priority 2 comes before the one with priority 1, the same order in which Draw
  // visits them.
  EXPECT_EQ(list.GetImages()[0], b.get());
  EXPECT_EQ(list.GetImages()[1], a.get());
}

}  // namespace sprite_draw_test
