// The progress bar: strips built from three pieces, the bar cut to the
// position at draw time (checked on pixels drawn by the software painter),
// the value rules, the "bar" command, the skin style reader and copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_progress_bar.h"
#include "skin_test_support.h"

namespace progress_bar_test {

using namespace ZorvikGL;
using Bar = ZGLSpriteProgressBar;

class ProgressBarTest : public sprite_test::SpriteFixture {};

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// Bar pieces of one colour each: the first cap red, the middle green, the
// last cap blue; extents along the axis given, 6 pixels across.
struct Pieces {
  std::vector<std::unique_ptr<ZGLMultiImage>> images;
  Bar::ProgressStyle style;

  Pieces(int cap, int middle, bool vertical) {
    style.vertical = vertical ? 1 : 0;
    const int along[3] = {cap, middle, cap};
    const uint32_t colors[3] = {kRed, kGreen, kBlue};
    for (int i = 0; i < 3; ++i) {
      if (along[i] <= 0) {
        continue;  // a missing piece
      }
      images.push_back(sprite_test::MakeImage(vertical ? 6 : along[i], vertical ? along[i] : 6, colors[i]));
      style.regions[Bar::barLeft + i].Set(images.back().get(), nullptr);
    }
  }
};

// Draws bar (at the origin of a root sprite) onto a black 120 x 120 target.
std::unique_ptr<ZGLMultiImage> DrawBar(Bar& bar) {
  auto target = sprite_test::MakeImage(120, 120, kBlack);
  ZGLSprite root;
  root.AddChild(&bar);
  ZGLPaintBuffer painter;
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  root.DetachChild(&bar);
  return target;
}

// The number of pixels along row y (column x when vertical) that are not black.
int DrawnLength(ZGLImageObject& target, int line, bool vertical) {
  int drawn = 0;
  for (int i = 0; i < 120; ++i) {
    drawn += paint_test::ReadPaintPixel(target, vertical ? line : i, vertical ? i : line) != kBlack;
  }
  return drawn;
}

TEST_F(ProgressBarTest, TheBarIsCutToThePosition) {
  Pieces pieces(4, 4, false);
  Bar bar;
  bar.SetProgressStyle(pieces.style);
  bar.SetProgressSize(100, 100);
  ASSERT_NE(bar.GetBarImage(), nullptr);
  EXPECT_EQ(bar.GetBarImage()->GetSize().w, 100);
  EXPECT_EQ(bar.GetFrameImage(), nullptr);  // no frame pieces
  EXPECT_EQ(bar.GetScrollRange(0), 256);
  struct Case {
    int64_t range;
    int64_t position;
    int drawn;
  } cases[] = {
      {256, 128, 4 + 92 * 128 / 256},  // 50
      {256, 1, 4},
      {256, 255, 4 + 92 * 255 / 256},
      {256, 256, 100},  // the whole bar, the last cap included
      {256, 0, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    bar.SetScrollRange(c.range, 0);
    bar.SetScrollPos(c.position, 0);
    auto target = DrawBar(bar);
    EXPECT_EQ(DrawnLength(*target, 3, false), c.drawn) << c.range << " " << c.position;
    if (c.drawn == 100) {
      EXPECT_EQ(paint_test::ReadPaintPixel(*target, 99, 3), kBlue);
    } else if (c.drawn > 0) {
      EXPECT_EQ(paint_test::ReadPaintPixel(*target, 0, 3), kRed);
      EXPECT_EQ(paint_test::ReadPaintPixel(*target, c.drawn - 1, 3), c.drawn > 4 ? kGreen : kRed);
    }
  }
}

TEST_F(ProgressBarTest, PositionAndRangeRules) {
  Pieces pieces(4, 4, false);
  Bar bar;
  bar.SetProgressStyle(pieces.style);
  bar.SetProgressSize(100, 0);
  bar.SetScrollPos(-5, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 0);
  bar.SetScrollPos(300, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 256);
  bar.SetScrollPos(200, 0);
  bar.SetScrollRange(10, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 200);  // not clamped again
  auto target = DrawBar(bar);
  EXPECT_EQ(DrawnLength(*target, 3, false), 100);
  // The "bar" command sets both without clamping; other elements go to the sprite.
  EXPECT_EQ(bar.InvokeCommands(u"<bar pos=\"-7\" range=\"0x20\"/>"), 0);
  EXPECT_EQ(bar.GetScrollPos(0), -7);
  EXPECT_EQ(bar.GetScrollRange(0), 32);
  EXPECT_EQ(bar.InvokeCommands(u"<bar/>"), 0);
  EXPECT_EQ(bar.GetScrollRange(0), 32);
  EXPECT_EQ(bar.InvokeCommands(u"<basic_flag hit_transparency=\"true\"/>"), 0);
  EXPECT_NE(bar.GetUIFlags() & ZGLSprite::uiHitTransparent, 0u);
  EXPECT_EQ(bar.InvokeCommands(u"<unknown/>"), 1);
}

TEST_F(ProgressBarTest, StripsHoldWholeMiddlePieces) {
  struct Case {
    int length;
    int cap;
    int middle;
    int width;  // 0: no strip
  } cases[] = {
      {105, 4, 10, 98},  // 9 middle pieces
      {8, 4, 10, 8},     // just the caps
      {7, 4, 10, 0},     // the caps do not fit
      {50, 4, 0, 0},     // without a middle piece the strip has no height
      {0, 0, 5, 0},      // no length: an image with no extent
  };
  for (const Case& c : cases) {
    Pieces pieces(c.cap, c.middle, false);
    const ZGLImageRegion* r = pieces.style.regions;
    std::unique_ptr<ZGLImage> strip(
        Bar::BuildStrip(r[Bar::barLeft], r[Bar::barMiddle], r[Bar::barRight], c.length, false));
    if (c.width == 0) {
      EXPECT_EQ(strip, nullptr) << c.length;
      continue;
    }
    ASSERT_NE(strip, nullptr) << c.length;
    EXPECT_EQ(strip->GetSize().w, c.width);
    EXPECT_EQ(strip->GetSize().h, 6);
    for (int x = 0; x < c.width; ++x) {
      const uint32_t expected = x < c.cap ? kRed : x >= c.width - c.cap ? kBlue : kGreen;
      ASSERT_EQ(paint_test::ReadPaintPixel(*strip, x, 2), expected) << c.length << " at " << x;
    }
  }
}

TEST_F(ProgressBarTest, AVerticalBarGrowsFromTheBottom) {
  Pieces pieces(4, 4, true);
  Bar bar;
  bar.SetProgressStyle(pieces.style);
  bar.SetProgressSize(0, 100);
  ASSERT_NE(bar.GetBarImage(), nullptr);
  EXPECT_EQ(bar.GetBarImage()->GetSize().h, 100);
  bar.SetScrollPos(128, 0);
  auto target = DrawBar(bar);
  EXPECT_EQ(DrawnLength(*target, 3, true), 4 + 92 * 128 / 256);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 3, 99), kBlue);  // the bottom cap shows first
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 3, 50), kGreen);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 3, 49), kBlack);
}

TEST_F(ProgressBarTest, SkinStylePlacesFrameAndBarFromOneSheet) {
  {
    ZGLSkinManager skin;
    auto file = skin_test::MemoryFile(skin_test::SkinBytes(
        "<skin><resource><image id=\"sheet\" src=\"sheet.png\"/></resource></skin>",
        {skin_test::Entry{u"sheet.png", skin_test::CellPng(64, 32)}}));
    ASSERT_EQ(skin.ReadSkinFile(file.get(), true), 0);
    const char16_t kStyle[] =
        u"<style><arrange type=\"horz\" bar_x=\"2\" bar_y=\"3\"/>"
        u"<frame left=\"sheet:RECT(0,16,4,10)\" way=\"sheet:RECT(16,16,8,10)\" right=\"sheet:RECT(32,16,4,10)\"/>"
        u"<bar left=\"sheet:RECT(0,0,2,4)\" way=\"sheet:RECT(16,0,4,4)\" right=\"sheet:RECT(32,0,2,4)\"/>"
        u"<arrange type=\"diagonal\"/></style>";
    SSystem::SXMLDocument document;
    SSystem::SStringParser parser(kStyle);
    SSystem::SXMLDocument::EntityTable entities;
    ASSERT_EQ(document.ParseContents(parser, entities, nullptr), 0);
    Bar::ProgressStyle style;
    Bar::ReadProgressStyle(&skin, style, document.m_arrayChildren[0]);
    EXPECT_EQ(style.vertical, 0);
    EXPECT_EQ(style.xBar, 2);
    EXPECT_EQ(style.yBar, 3);
    Bar bar;
    bar.SetProgressStyle(style);
    bar.SetProgressSize(40, 40);
    ASSERT_NE(bar.GetFrameImage(), nullptr);
    EXPECT_EQ(bar.GetImage(), bar.GetFrameImage());
    EXPECT_EQ(bar.GetFrameImage()->GetSize().w, 4 + 32 + 4);
    EXPECT_EQ(bar.GetBarImage()->GetSize().w, 2 + 36 + 2);
    bar.SetScrollPos(256, 0);
    auto target = DrawBar(bar);
    // Frame: dark red cap, dark green middle, dark blue cap; the bar over it
    // at (2, 3): red cap, green middle, blue cap.
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 1, 1), skin_test::CellColor(0, 16));
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 20, 8), skin_test::CellColor(16, 16));
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 38, 1), skin_test::CellColor(32, 16));
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 2, 3), kRed);
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 20, 5), kGreen);
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 41, 6), kBlue);
    EXPECT_EQ(paint_test::ReadPaintPixel(*target, 20, 7), skin_test::CellColor(16, 16));
    ZGLRect update;
    ASSERT_TRUE(bar.GetUpdateRect(&update));
    EXPECT_EQ(update.right, 41);  // the bar reaches past the frame
    // A copy rebuilds its own images from the same pieces.
    std::unique_ptr<Bar> copy(static_cast<Bar*>(bar.Duplicate()));
    ASSERT_NE(copy->GetBarImage(), nullptr);
    EXPECT_NE(copy->GetBarImage(), bar.GetBarImage());
    EXPECT_EQ(copy->GetScrollPos(0), 256);
    auto copied = DrawBar(*copy);
    EXPECT_EQ(paint_test::ReadPaintPixels(*copied), paint_test::ReadPaintPixels(*target));
    std::unique_ptr<VKLObject> made(
        ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteProgressBar"))());
    EXPECT_NE(vkl_cast<Bar>(made.get()), nullptr);
  }
}

}  // namespace progress_bar_test
