// The scroll bar: thumb placement, positions from points, tracking codes,
// wheel and keys, the listener before the parent, state image fallbacks,
// the stretched column and the progress fill on real pixels, the style
// reader and copies.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "skin_test_support.h"

namespace scroll_bar_test {

using namespace ZorvikGL;
using Bar = ZGLSpriteScrollBar;

// Drives a scroll bar through direct calls to its mouse, wheel and key handlers and observes what
// comes out: its position, its visual state, the codes sent to a listener or parent, and the
// pixels it shows. A small Images helper builds the style and owns the pictures behind it, while a
// recording parent sprite and a recording listener collect the notifications. A change goes to the
// listener first and reaches the parent as a command only if the listener declines it and the bar
// has an ID. Later tests cover image fallbacks, stretching, style parsing and copies.
class ScrollBarTest : public sprite_test::SpriteFixture {};

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kGray = 0xFF808080;

// Images of a horizontal bar: a column of length x 10 per state (grey
// shades), a thumb of thumb x 10 (red), a progress strip (green).
struct Images {
  // These pointers own the images, while the style holds only raw pointers to them. An Images
  // object must therefore outlive the use of its style; growing the vector does not move the
  // images themselves.
  std::vector<std::unique_ptr<ZGLMultiImage>> images;
  Bar::ScrollBarStyle style;

  // The returned pointer stays owned by the images vector; callers must not delete it.
  ZGLImageObject* Add(int w, int h, uint32_t color) {
    images.push_back(sprite_test::MakeImage(w, h, color));
    return images.back().get();
  }
  Images(int column, int thumb, bool progress) {
    // With the right and bottom margins at zero, the track reaches the column's far edges: a 200 x
    // 10 column gives right 199 and bottom 9.
    style.horizontal = 1;
    style.marginRight = 0;
    style.marginBottom = 0;
    style.column[Bar::stateNormal].Set(Add(column, 10, kGray), nullptr);
    // A thumb of 0 leaves the region unset, which gives a bar without a thumb; clicks then behave
    // differently.
    if (thumb > 0) {
      style.bar[Bar::stateNormal].Set(Add(thumb, 10, kRed), nullptr);
    }
    if (progress) {
      style.progress[Bar::stateNormal].Set(Add(column, 10, kGreen), nullptr);
    }
  }
};

// Records the commands that reach it.
class CommandSprite : public ZGLSprite {
 public:
  // The position arrives as an unsigned 64-bit parameter and is cast back to signed, so a negative
  // position would stay negative in the record.
  bool OnCommand(const char16_t* command, uint64_t param, uint64_t code, int priority, bool overwritable) override {
    commands.push_back({SSystem::SString(command).GetMultiByte(), static_cast<int64_t>(param), static_cast<int>(code),
                        overwritable});
    return true;
  }
  struct Command {
    std::string id;
    int64_t position;
    int code;
    bool overwritable;
  };
  std::vector<Command> commands;
};

class RecordingListener : public ZGLSpriteScrollListener {
 public:
  explicit RecordingListener(bool handles) : m_bHandles(handles) {}
  // The return value decides the route: true ends the notification here, false lets it go on to
  // the parent.
  bool OnScroll(ZGLSpriteScrollBar* bar, int code) override {
    codes.push_back(code);
    return m_bHandles;
  }
  std::vector<int> codes;
  bool m_bHandles;
};

// Lists the codes in the order they arrived. In these tests 1 is a step back, 2 a step forward, 3
// a jump by click, 4 the start of tracking, 0 a move while tracking and 5 its end.
std::vector<int> Codes(const CommandSprite& parent) {
  std::vector<int> codes;
  for (const auto& c : parent.commands) {
    codes.push_back(c.code);
  }
  return codes;
}

TEST_F(ScrollBarTest, ThumbPlacementAndPositionsFromPoints) {
  Images images(200, 20, false);
  Bar bar;
  bar.SetScrollBarStyle(images.style);
  EXPECT_EQ(bar.GetTrackRect().left, 0);
  EXPECT_EQ(bar.GetTrackRect().right, 199);
  EXPECT_EQ(bar.GetTrackRect().bottom, 9);
  bar.SetScrollRange(100, 0);
  bar.SetScrollPageSize(10, 0);
  bar.SetScrollPos(45, 0);
  // The thumb can travel 200 - 20 = 180 pixels, and the position moves over range - page = 90
  // steps, so each step is 2 pixels.
  EXPECT_EQ(bar.GetThumbPosition().x, 90.0);  // 45 x 180 / 90
  EXPECT_EQ(bar.GetThumbSize().w, 20);
  // Points back to positions: e = 199 - 20 = 179, (p x 90 + 90) / 180.
  struct Case {
    double p;
    int64_t position;
  } cases[] = {{0, 0}, {90, 45}, {89, 45}, {88, 44}, {179, 90}, {250, 125}, {-10, -4}};
  // The result is not clamped. Point 250 gives (22500 + 90) / 180 = 125.5, cut to 125, which is
  // above the range of 100. Point -10 gives -810 / 180 = -4.5, cut toward zero to -4. Clamping
  // happens only in SetScrollPos.
  for (const Case& c : cases) {
    EXPECT_EQ(bar.PositionFromPoint(c.p), c.position) << c.p;
  }
  // Clamped to [0, range], not to range - page.
  bar.SetScrollPos(95, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 95);
  bar.SetScrollPos(150, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 100);
  bar.SetScrollPos(-3, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 0);
  // A stretchable thumb covers its share of the track.
  images.style.barStretchable = 1;
  bar.SetScrollBarStyle(images.style);
  bar.SetScrollPageSize(50, 0);
  // 200 x 50 / 100 = 100 pixels. A page of 1 would give 2 pixels, so the 20 pixel image sets the
  // minimum instead.
  EXPECT_EQ(bar.GetThumbSize().w, 100);
  bar.SetScrollPageSize(1, 0);
  EXPECT_EQ(bar.GetThumbSize().w, 20);  // never below the thumb image
  bar.SetScrollPageSize(100, 0);
  EXPECT_EQ(bar.GetThumbSize().w, 200);
  EXPECT_EQ(bar.PositionFromPoint(50), 0);  // nothing to scroll
}

TEST_F(ScrollBarTest, ClicksDragsAndTheirCodes) {
  struct Case {
    const char* name;
    int thumb;
    std::vector<int> down;
    std::vector<int> all;
  } cases[] = {
      // A click beside a thumb jumps.
      {"jump", 20, {3}, {3}},
      // Without a thumb a click starts tracking: 4, then 0 per move and 5.
      {"track without thumb", 0, {4}, {4, 0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Images images(200, c.thumb, false);
    CommandSprite parent;
    Bar bar;
    bar.SetID(u"sb");
    bar.SetScrollBarStyle(images.style);
    bar.SetScrollRange(100, 0);
    bar.SetScrollPageSize(10, 0);
    parent.AddChild(&bar);
    // At position 0 the 20 pixel thumb covers 0 to 19, so 150 lies beside it. The jump does not
    // start tracking, so the move and release that follow add no codes; without a thumb the same
    // click tracks and both add one.
    EXPECT_TRUE(bar.OnLButtonDown(150, 5, 0, 0));
    EXPECT_EQ(Codes(parent), c.down);
    bar.OnMouseMove(100, 5, 0, 0);
    bar.OnLButtonUp(100, 5, 0, 0);
    EXPECT_EQ(Codes(parent), c.all);
    ASSERT_FALSE(parent.commands.empty());
    EXPECT_EQ(parent.commands[0].id, "sb");
    EXPECT_NE(bar.GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);  // the click took the focus
    parent.DetachChild(&bar);
  }
  // Dragging the thumb keeps the grab offset: the thumb at 90 grabbed at 95
  // and moved to 135 puts its origin at 130.
  Images images(200, 20, false);
  CommandSprite parent;
  Bar bar;
  // The ID is needed for the parent to receive commands at all, and it is the name they carry.
  bar.SetID(u"sb");
  bar.SetScrollBarStyle(images.style);
  bar.SetScrollRange(100, 0);
  bar.SetScrollPageSize(10, 0);
  bar.SetScrollPos(45, 0);
  parent.AddChild(&bar);
  EXPECT_TRUE(bar.OnLButtonDown(95, 5, 0, 0));
  EXPECT_EQ(bar.GetVisualState(), Bar::stateTracking);
  EXPECT_EQ(bar.GetMouseCaptureChild(), nullptr);
  // The capture is registered with the parent, which names the bar as its capturing child; the
  // bar's own capture entry stays empty.
  EXPECT_EQ(parent.GetMouseCaptureChild(), &bar);
  EXPECT_TRUE(bar.OnMouseMove(135, 5, 0, 0));
  // The grab offset is 95 - 90 = 5, so the origin is 130 and the position (130 x 90 + 90) / 180 =
  // 65.5, cut to 65. Without the offset the thumb would jump when first moved.
  EXPECT_EQ(bar.GetScrollPos(0), bar.PositionFromPoint(130));
  EXPECT_EQ(parent.commands.back().code, 0);
  // Moves are marked overwritable, whereas the closing command with code 5 is not.
  EXPECT_TRUE(parent.commands.back().overwritable);
  EXPECT_EQ(parent.commands.back().position, bar.GetScrollPos(0));
  // Another pointer neither tracks nor ends tracking.
  EXPECT_FALSE(bar.OnLButtonDown(10, 5, 1, 0));
  bar.OnLButtonUp(10, 5, 1, 0);
  EXPECT_EQ(bar.GetVisualState(), Bar::stateTracking);
  bar.OnLButtonUp(135, 5, 0, 0);
  EXPECT_EQ(Codes(parent), (std::vector<int>{4, 0, 5}));
  EXPECT_FALSE(parent.commands.back().overwritable);
  EXPECT_EQ(parent.GetMouseCaptureChild(), nullptr);
  // Disabled bars take no clicks.
  bar.SetEnable(false);
  EXPECT_FALSE(bar.OnLButtonDown(150, 5, 0, 0));
  parent.DetachChild(&bar);
}

TEST_F(ScrollBarTest, WheelAndKeysStepByTheRangeOverTheTrack) {
  Images images(200, 20, false);
  CommandSprite parent;
  Bar bar;
  bar.SetID(u"sb");
  bar.SetScrollBarStyle(images.style);
  bar.SetScrollRange(1000, 0);
  bar.SetScrollPos(500, 0);
  parent.AddChild(&bar);
  // A wheel delta of 256 is one step, and the sign gives the direction: -256 moves back by 5, 512
  // forward by 10.
  EXPECT_TRUE(bar.OnMouseWheel(-256, 5, 5, 0, 0));
  EXPECT_EQ(bar.GetScrollPos(0), 495);  // step 1000 / 200
  EXPECT_TRUE(bar.OnMouseWheel(512, 5, 5, 0, 0));
  EXPECT_EQ(bar.GetScrollPos(0), 505);
  EXPECT_TRUE(bar.OnMouseWheel(100, 5, 5, 0, 0));
  EXPECT_EQ(bar.GetScrollPos(0), 506);  // 100 x 5 / 256 toward zero
  EXPECT_TRUE(bar.OnKeyDown(0x25, 0));  // Left
  EXPECT_EQ(bar.GetScrollPos(0), 501);
  EXPECT_TRUE(bar.OnKeyDown(0x27, 0));  // Right
  EXPECT_EQ(bar.GetScrollPos(0), 506);
  EXPECT_FALSE(bar.OnKeyDown(0x26, 0));  // Up: not for a horizontal bar
  // Five codes for six inputs: the refused Up key must not send a notification.
  EXPECT_EQ(Codes(parent), (std::vector<int>{1, 2, 2, 1, 2}));
  // A small range still steps by 1.
  bar.SetScrollRange(10, 0);
  bar.SetScrollPos(5, 0);
  // 10 / 200 is 0 in whole numbers, so without a minimum step of 1 the key would do nothing.
  bar.OnKeyDown(0x25, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 4);
  parent.DetachChild(&bar);
}

TEST_F(ScrollBarTest, AListenerThatHandlesTheChangeKeepsItFromTheParent) {
  Images images(200, 20, false);
  for (const bool handles : {true, false}) {
    CommandSprite parent;
    RecordingListener listener(handles);
    Bar bar;
    bar.SetID(u"sb");
    bar.SetScrollBarStyle(images.style);
    bar.SetScrollRange(100, 0);
    bar.SetScrollListener(&listener);
    parent.AddChild(&bar);
    bar.OnKeyDown(0x27, 0);
    bar.OnLButtonDown(150, 5, 0, 0);
    // The listener hears both changes whatever it returns; only the parent's count depends on the
    // answer.
    EXPECT_EQ(listener.codes, (std::vector<int>{2, 3}));
    EXPECT_EQ(parent.commands.size(), handles ? 0u : 2u);
    parent.DetachChild(&bar);
  }
  // Without an ID the parent hears nothing.
  CommandSprite parent;
  // This bar has neither an ID nor a listener, so the key press has nowhere to report.
  Bar bar;
  bar.SetScrollBarStyle(images.style);
  parent.AddChild(&bar);
  bar.OnKeyDown(0x27, 0);
  EXPECT_TRUE(parent.commands.empty());
  parent.DetachChild(&bar);
}

TEST_F(ScrollBarTest, StatesWithoutImagesShowTheirFallbacks) {
  Images images(50, 10, false);
  ZGLImageObject* focus = images.Add(50, 10, kBlue);
  // Only normal and focus have a column image. Tracking must then borrow focus's image, and
  // disabled must borrow normal's.
  images.style.column[Bar::stateFocus].Set(focus, nullptr);
  ZGLImageObject* normal = images.style.column[Bar::stateNormal].pImage;
  Bar bar;
  bar.SetScrollBarStyle(images.style);
  // Reads the image the bar uses at the moment of the call, so each call checks the current
  // state's choice.
  auto shows = [&bar]() { return paint_test::ReadPaintPixel(*bar.GetColumnImage(), 1, 1); };
  EXPECT_EQ(bar.GetVisualState(), Bar::stateNormal);
  EXPECT_EQ(shows(), kGray);
  EXPECT_EQ(bar.GetImage(), bar.GetColumnImage());
  bar.OnMouseMove(5, 5, 0, 0);  // under the pointer
  EXPECT_EQ(bar.GetVisualState(), Bar::stateFocus);
  EXPECT_EQ(shows(), kBlue);
  // The thumb is 10 pixels wide at position 0, so point (1, 1) grabs it; a click beside it would
  // jump instead of tracking.
  bar.OnLButtonDown(1, 1, 0, 0);  // on the thumb: tracking shows focus's image
  EXPECT_EQ(bar.GetVisualState(), Bar::stateTracking);
  EXPECT_EQ(shows(), kBlue);
  bar.OnLButtonUp(1, 1, 0, 0);
  // The release ends tracking, but it is the pointer leaving that brings the state back to normal.
  bar.OnMouseLeave(0, 0);
  EXPECT_EQ(bar.GetVisualState(), Bar::stateNormal);
  bar.SetEnable(false);  // disabled shows normal's image
  EXPECT_EQ(bar.GetVisualState(), Bar::stateDisabled);
  EXPECT_EQ(shows(), kGray);
  bar.SetEnable(true);
  EXPECT_EQ(bar.GetVisualState(), Bar::stateNormal);
  (void)normal;
}

TEST_F(ScrollBarTest, TheColumnStretchesItsMiddleAndTheProgressFillsToThePosition) {
  // Column 20 wide: 5 red, 10 green (the stretching part), 5 blue.
  Images images(20, 10, true);
  std::vector<uint32_t> column;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      column.push_back(x < 5 ? kRed : x < 15 ? kGreen : kBlue);
    }
  }
  // The grey column is repainted in place before the style reaches the bar, so the stretched
  // column is made from these pixels.
  paint_test::WritePaintPixels(*images.style.column[Bar::stateNormal].pImage, column);
  // The stretching part starts at x = 5 and is 10 wide. At length 100 the two 5 pixel ends keep
  // their size and the middle grows to 90.
  images.style.rectStretch = {5, 0, 10, 10};
  images.style.marginTop = 2;
  images.style.marginBottom = 2;
  // Clearing the pointer removes the thumb, so the progress length depends only on position and
  // range; the image itself stays owned by images.
  images.style.bar[Bar::stateNormal].pImage = nullptr;
  // The progress image: white, 20 x 6.
  images.style.progress[Bar::stateNormal].Set(images.Add(20, 6, 0xFFFFFFFF), nullptr);
  Bar bar;
  bar.SetScrollBarStyle(images.style);
  bar.SetScrollBarLength(100);
  ASSERT_NE(bar.GetColumnImage(), nullptr);
  EXPECT_EQ(bar.GetColumnImage()->GetSize().w, 100);
  EXPECT_EQ(bar.GetTrackRect().right, 99);
  EXPECT_EQ(bar.GetTrackRect().top, 2);
  // 10 - 2 - 1 = 7, inclusive, so the track is 6 rows high, the same as the progress image.
  EXPECT_EQ(bar.GetTrackRect().bottom, 7);
  bar.SetScrollRange(100, 0);
  bar.SetScrollPos(50, 0);
  auto target = sprite_test::MakeImage(120, 20, kBlack);
  ZGLSprite root;
  root.AddChild(&bar);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  root.DetachChild(&bar);
  // Row 0 shows the column: 5 red, 90 green, 5 blue.
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 4, 0), kRed);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 5, 0), kGreen);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 94, 0), kGreen);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 95, 0), kBlue);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 100, 0), kBlack);
  // Row 4 lies in the track: the progress fills 100 x 50 / 100 = 50 pixels.
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 0, 4), 0xFFFFFFFFu);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 49, 4), 0xFFFFFFFFu);
  EXPECT_EQ(paint_test::ReadPaintPixel(*target, 51, 4), kGreen);
  // Hits are limited to the track and not the column: row 8 is within the 10 pixel high column but
  // below the track's last row, 7.
  EXPECT_TRUE(bar.IsHitSprite(99, 7));
  EXPECT_FALSE(bar.IsHitSprite(99, 8));
  EXPECT_FALSE(bar.IsHitSprite(100, 4));
}

TEST_F(ScrollBarTest, SkinStyleAndCopies) {
  {
    // Declared first, the skin is destroyed last, after the bar and the copy whose style regions
    // were read from it.
    ZGLSkinManager skin;
    auto file = skin_test::MemoryFile(skin_test::SkinBytes(
        "<skin><resource><image id=\"sheet\" src=\"sheet.png\"/></resource></skin>",
        {skin_test::Entry{u"sheet.png", skin_test::CellPng(64, 32)}}));
    ASSERT_EQ(skin.ReadSkinFile(file.get(), true), 0);
    const char16_t kStyle[] =
        u"<style><arrange type=\"vert\"/><track left=\"1\" top=\"2\" right=\"3\" bottom=\"4\"/>"
        u"<stretchable x=\"0\" y=\"4\" width=\"16\" height=\"8\"/><progress_stretchable y=\"1\"/>"
        u"<normal bar=\"sheet:RECT(0,0,16,16)\" column=\"sheet:RECT(16,0,16,32)\"/>"
        u"<disabled column=\"sheet:RECT(32,0,16,32)\"/></style>";
    SSystem::SXMLDocument document;
    SSystem::SStringParser parser(kStyle);
    SSystem::SXMLDocument::EntityTable entities;
    ASSERT_EQ(document.ParseContents(parser, entities, nullptr), 0);
    Bar::ScrollBarStyle style;
    // Set to the opposite value beforehand, so the 0 below proves that the arrange element was
    // read.
    style.horizontal = 1;
    Bar::ReadScrollBarStyle(&skin, style, document.m_arrayChildren[0]);
    EXPECT_EQ(style.horizontal, 0);
    EXPECT_EQ(style.marginRight, 3);
    EXPECT_EQ(style.rectStretch.h, 8);
    EXPECT_EQ(style.progressStretchable, 1);
    EXPECT_EQ(style.barStretchable, 0);
    // Only y is given in progress_stretchable; the height of 8 is taken over from the stretchable
    // element.
    EXPECT_EQ(style.rectProgressStretch.y, 1);
    EXPECT_EQ(style.rectProgressStretch.h, 8);  // defaults from the stretch rectangle
    // Regions cut from a shared sheet carry a rectangle along with the image; a state the XML
    // leaves out keeps a null image.
    ASSERT_NE(style.column[Bar::stateDisabled].pRect, nullptr);
    EXPECT_EQ(style.column[Bar::stateFocus].pImage, nullptr);
    Bar bar;
    bar.SetScrollBarStyle(style);
    bar.SetScrollBarLength(64);
    EXPECT_EQ(bar.GetTrackRect().left, 1);
    EXPECT_EQ(bar.GetTrackRect().right, 16 - 3 - 1);
    EXPECT_EQ(bar.GetTrackRect().bottom, 64 - 4 - 1);
    ASSERT_NE(bar.GetColumnImage(), nullptr);
    EXPECT_EQ(bar.GetColumnImage()->GetSize().h, 64);
    EXPECT_EQ(paint_test::ReadPaintPixel(*bar.GetColumnImage(), 8, 1), skin_test::CellColor(16, 0));
    // The stretch covers source rows 4 to 11, so the last 20 rows keep their size. Row 62 of 64 is
    // second from the end, like source row 30 of 32.
    EXPECT_EQ(paint_test::ReadPaintPixel(*bar.GetColumnImage(), 8, 62), skin_test::CellColor(16, 30));
    bar.SetScrollRange(40, 0);
    bar.SetScrollPos(12, 0);
    std::unique_ptr<Bar> copy(static_cast<Bar*>(bar.Duplicate()));
    EXPECT_EQ(copy->GetScrollPos(0), 12);
    EXPECT_EQ(copy->GetTrackRect().bottom, bar.GetTrackRect().bottom);
    ASSERT_NE(copy->GetColumnImage(), nullptr);
    // The copy must build its own column image; sharing the pointer would tie it to the first
    // bar's lifetime and state.
    EXPECT_NE(copy->GetColumnImage(), bar.GetColumnImage());
    EXPECT_NE(copy->GetUIFlags() & ZGLSprite::uiFocusable, 0u);
    copy->SetEnable(false);
    // Disabling only the copy makes it switch to the column cut at x = 32, so the images of the
    // other states were copied too, not just the one in use.
    EXPECT_EQ(paint_test::ReadPaintPixel(*copy->GetColumnImage(), 8, 1), skin_test::CellColor(32, 0));
    // The class must also be registered under its full name, so that an object can be created from
    // the name alone.
    std::unique_ptr<VKLObject> made(ZGLObject::FindNewObjectFunc(SSystem::SString(u"ZorvikGL::ZGLSpriteScrollBar"))());
    EXPECT_NE(vkl_cast<Bar>(made.get()), nullptr);
  }
}

}  // namespace scroll_bar_test
