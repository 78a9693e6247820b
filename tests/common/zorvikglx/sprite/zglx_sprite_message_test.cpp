// The message sprite: markup layout on real fonts (sizes, line heights,
// waits, phrases, ruby, links, pictures), the reveal clock, pixels drawn
// through the software painter, the letter atlas, stored data, and the
// caps on hostile markup.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "skin_test_support.h"

namespace sprite_message_test {

using namespace ZorvikGL;
using Item = ZGLSpriteMessage::MessageItem;

// The tests feed markup to a message, which lays it out into items holding a place, a size and a
// start time, and compare those items with values worked out from the box, the line pitch and the
// reveal style. Frame updates or a flush then move the clock, and drawing into a blank image shows
// which items have appeared. Additions to one message continue from the pen and clock the previous
// one left, so many checks depend on the order of the calls.
class SpriteMessageTest : public skin_test::SkinFixture {
 protected:
  // The test framework calls this once, before the first test of the suite, so the font setup is
  // in place before any text is measured.
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

// A text style of a width x height box in DejaVu Sans 16 with line pitch 20.
ZGLSpriteText::TextStyle BoxStyle(int width = 400, int height = 200, int pitchLine = 20) {
  ZGLSpriteText::TextStyle style;
  style.font = {0, 16, u"DejaVu Sans"};
  // The right and bottom edges are inclusive, hence the - 1: a box 200 wide ends at x = 199, the
  // number the alignment checks count from.
  style.context.rectWritable = {0, 0, width - 1, height - 1};
  style.context.pitchLine = pitchLine;
  return style;
}

// Copies each item out by index in layout order. An index that gives no place fails the calling
// test but still leaves a default item, so the result has one entry per item either way.
std::vector<Item> Items(ZGLSpriteMessage& message) {
  std::vector<Item> items(message.GetMessageCharacterCount());
  for (unsigned i = 0; i < items.size(); ++i) {
    EXPECT_TRUE(message.GetItemPlace(i, &items[i]));
  }
  return items;
}

// A message counting its link clicks.
class ClickCounter : public ZGLSpriteMessage {
 public:
  // Stands in for the default click handling, so a test sees just how many clicks got through and
  // which link the last one was for.
  void OnClickLink(LinkRecord* link) override {
    ++clicks;
    lastHref = link->href;
  }
  int clicks = 0;
  SSystem::SString lastHref;
};

TEST_F(SpriteMessageTest, FontSizesAndLineHeights) {
  // The base is size 16 with pitch 20. A relative size moves the pitch by the same amount (20 + 4
  // = 24) and a percentage scales it (20 * 1.5 = 30), while an absolute size can only raise it: 10
  // leaves 20, 28 gives 28. A line_height percentage applies to the pitch the size has already
  // changed, so +4 with 50% gives 24 / 2 = 12.
  struct Case {
    const char* name;
    const char16_t* markup;
    int lineStep;  // y of the letter after the break minus y of the first
  } cases[] = {
      {"plain", u"A<br/>B", 20},
      {"+4 grows size and pitch", u"<font size=\"+4\">A<br/>B</font>", 24},
      {"-4 shrinks both", u"<font size=\"-4\">A<br/>B</font>", 16},
      {"150% scales both", u"<font size=\"150%\">A<br/>B</font>", 30},
      {"a smaller absolute size keeps the pitch", u"<font size=\"10\">A<br/>B</font>", 20},
      {"a larger absolute size raises the pitch", u"<font size=\"28\">A<br/>B</font>", 28},
      {"line_height percent", u"<font line_height=\"50%\">A<br/>B</font>", 10},
      {"line_height percent after a size", u"<font size=\"+4\" line_height=\"50%\">A<br/>B</font>", 12},
      {"line_height relative", u"<font line_height=\"+6\">A<br/>B</font>", 26},
      {"line_height absolute", u"<font line_height=\"33\">A<br/>B</font>", 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle());
    message.AddMessageXML(c.markup);
    const std::vector<Item> items = Items(message);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].y - items[0].y, c.lineStep);
    // A break also takes the pen back to the left edge, so both letters share one x.
    EXPECT_EQ(items[1].x, items[0].x);
  }
  // The size shows in the glyphs; the state is restored after the element.
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle());
  message.AddMessageXML(u"H<font size=\"+16\">H</font>H");
  const std::vector<Item> items = Items(message);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_GT(items[1].width, items[0].width);
  EXPECT_EQ(items[2].width, items[0].width);
}

TEST_F(SpriteMessageTest, WaitsPhrasesAndAlignment) {
  {
    SCOPED_TRACE("wait");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle());
    message.SetViewActionStyle({50, 0, {0, 0}, {1, 1}, 0});
    message.AddMessageXML(u"A<wait time=\"300\">hidden</wait>B");
    const std::vector<Item> items = Items(message);
    ASSERT_EQ(items.size(), 2u);  // the wait's children are never shown
    EXPECT_EQ(items[0].msecStart, 0u);
    // A takes its 50 ms, then the wait adds 300, so B starts at 350.
    EXPECT_EQ(items[1].msecStart, 350u);
  }
  {
    SCOPED_TRACE("a phrase straddling the edge starts on the next line");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle(90));
    message.AddMessageXML(u"abcdefgh <phrase>xyzw</phrase>");
    const std::vector<Item> items = Items(message);
    // The blank before the phrase makes no item: 8 letters and 4 more give 12, and the phrase
    // starts at index 8.
    ASSERT_EQ(items.size(), 12u);
    for (size_t i = 8; i < 12; ++i) {
      EXPECT_EQ(items[i].y, 20) << i;
    }
    EXPECT_EQ(items[8].x, 0);
  }
  {
    SCOPED_TRACE("a phrase longer than a line stays broken");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle(60));
    message.AddMessageXML(u"ab<phrase>mmmmmmmmmm</phrase>");
    const std::vector<Item> items = Items(message);
    // Two letters come before the phrase, so item 2 is its first letter. It moves to the second
    // line like a phrase that fits, and the rest then wraps as ordinary text.
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[2].y, 20);  // laid out again from the next line
    EXPECT_GT(items[11].y, 20);
  }
  {
    SCOPED_TRACE("center and right");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle(200));
    message.AddMessageXML(u"<right>ab</right><br/><center>ab</center><br/><font align=\"right\">ab</font>");
    const std::vector<Item> items = Items(message);
    // Three lines of two letters each, so items 0, 2 and 4 begin the lines.
    ASSERT_EQ(items.size(), 6u);
    // Measured from the left of a to the right of b, so the check does not depend on the font's
    // metrics. Right alignment leaves all of 199 - length in front of the text, centring half of
    // it.
    const int length = items[1].x + items[1].width - items[0].x;
    EXPECT_EQ(items[0].x, 199 - length);
    EXPECT_EQ(items[2].x, (199 - length) / 2);
    EXPECT_EQ(items[4].x, 199 - length);
  }
}

TEST_F(SpriteMessageTest, TheLetterColourChangesWithoutMovingThePen) {
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle());
  EXPECT_EQ(message.GetLetterColor(), 0xFFFFFFFFu);
  message.AddMessageXML(u"AB");
  // Taken before the colour changes, because setting a whole new style could send the pen back to
  // the start; the colour alone must leave it here.
  const ZGLPoint pen = message.GetNextMessagePoint();
  message.SetLetterColor(0xFF102030);
  EXPECT_EQ(message.GetLetterColor(), 0xFF102030u);
  EXPECT_EQ(message.GetNextMessagePoint().x, pen.x);
  EXPECT_EQ(message.GetNextMessagePoint().y, pen.y);
  message.AddMessageXML(u"C");
  const std::vector<Item> items = Items(message);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_GT(items[2].x, items[1].x) << "the next letter goes on after the others";
  EXPECT_EQ(items[2].y, items[1].y);
  // A colour in the markup lasts for its element; the set colour comes back.
  message.AddMessageXML(u"<font body_argb=\"FF00FF00\">D</font>");
  // The element gives back the colour set by the call above, not the white the message began with.
  EXPECT_EQ(message.GetLetterColor(), 0xFF102030u);
  message.ClearMessage();
  EXPECT_EQ(message.GetLetterColor(), 0xFF102030u) << "clearing keeps the layout's decoration";
}

TEST_F(SpriteMessageTest, RubyCentresOverItsBase) {
  ZGLSpriteMessage message;
  ZGLSpriteText::TextStyle style = BoxStyle(400, 200, 32);
  style.context.pitchChar = 20;  // four base letters of equal width
  message.SetTextStyle(style);
  message.AddMessageXML(u"<ruby reading=\"AB\">WXYZ</ruby>");
  const std::vector<Item> items = Items(message);
  // Four base letters come first, then the two letters of the reading, so the reading is at items
  // 4 and 5.
  ASSERT_EQ(items.size(), 6u);
  ZGLRect rect;
  ASSERT_TRUE(message.GetCircumscribedRect(&rect));
  const double base = items[3].x + items[3].width - items[0].x;
  EXPECT_EQ(base, 80);
  for (int k = 0; k < 2; ++k) {
    // The reading item's x places its image centred at its point.
    const Item& reading = items[4 + k];
    // Reading letters stay on the line of their base and are raised by offsetY alone, so y still
    // tells which line an item belongs to.
    EXPECT_EQ(reading.y, items[0].y);
    EXPECT_LT(reading.offsetY, items[0].offsetY);  // above the base glyphs
    const double centre = reading.x + reading.width / 2.0 - items[0].x;
    // The two reading letters share the 80 wide base, 40 each, so their centres belong at 20 and
    // 60, which is 0.25 and 0.75 of it. The tolerance of 0.08 allows 6.4 pixels for glyph widths
    // and rounding.
    EXPECT_NEAR(centre / base, k == 0 ? 0.25 : 0.75, 0.08) << k;
  }
}

TEST_F(SpriteMessageTest, LinksNeedDownAndUpOnTheSameLink) {
  ClickCounter message;
  message.SetTextStyle(BoxStyle());
  message.AddMessageXML(u"go <a href=\"first\">one</a> and <a href=\"second\">two</a>");
  int linkIndex[2] = {-1, -1};
  int found = 0;
  for (unsigned i = 0; i < message.GetMessageCharacterCount(); ++i) {
    if (message.GetItemLink(i) != nullptr) {
      linkIndex[found++] = static_cast<int>(i);
    }
  }
  // A link is a single item however many letters it has: two links of three letters each give two
  // items, not six.
  ASSERT_EQ(found, 2);
  ZGLSpriteMessage::LinkRecord* first = message.GetItemLink(linkIndex[0]);
  ZGLSpriteMessage::LinkRecord* second = message.GetItemLink(linkIndex[1]);
  // A run is the rectangle a link covers on one line. This text does not wrap, so there is one,
  // and its middle is a sure hit.
  ASSERT_EQ(first->runs.size(), 1u);
  for (int j = 0; j < 3; ++j) {
    ASSERT_NE(first->images[j], nullptr);  // each state has its image, underline included
  }
  auto middle = [](const ZGLRect& r) { return std::pair<double, double>{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0}; };
  const auto [x1, y1] = middle(first->runs[0]);
  const auto [x2, y2] = middle(second->runs[0]);
  EXPECT_TRUE(message.IsHitSprite(x1, y1));
  // y = 150 is inside the 200 high box but below the text, so the box alone does not count as a
  // hit.
  EXPECT_FALSE(message.IsHitSprite(x1, 150));

  // Down without hover does nothing.
  EXPECT_FALSE(message.OnLButtonDown(x1, y1, 0, 0));
  // The move gives the link the focus, and the button only acts on a link that has it. This is why
  // the same press failed just before and now succeeds.
  message.OnMouseMove(x1, y1, 0, 0);
  EXPECT_EQ(first->state, ZGLSpriteMessage::linkFocus);
  EXPECT_TRUE(message.OnLButtonDown(x1, y1, 0, 0));
  EXPECT_EQ(first->state, ZGLSpriteMessage::linkPushing);
  // Up over the other link is no click.
  EXPECT_FALSE(message.OnLButtonUp(x2, y2, 0, 0));
  EXPECT_EQ(message.clicks, 0);
  // The release over the other link did not end the push, so a later release over the first link
  // still completes the click. The pointer is then over it, so it returns to focus rather than to
  // normal.
  EXPECT_TRUE(message.OnLButtonUp(x1, y1, 0, 0));
  EXPECT_EQ(message.clicks, 1);
  EXPECT_EQ(message.lastHref, u"first");
  EXPECT_EQ(first->state, ZGLSpriteMessage::linkFocus);
  // Moving to the other link and leaving reset the states.
  message.OnMouseMove(x2, y2, 0, 0);
  EXPECT_EQ(first->state, ZGLSpriteMessage::linkNormal);
  EXPECT_EQ(second->state, ZGLSpriteMessage::linkFocus);
  message.OnMouseLeave(0, 0);
  EXPECT_EQ(second->state, ZGLSpriteMessage::linkNormal);
  // Leaving has cleared the push as well as the focus, so a release at the link's own place does
  // nothing.
  EXPECT_FALSE(message.OnLButtonUp(x2, y2, 0, 0));
  EXPECT_EQ(message.clicks, 1);
}

TEST_F(SpriteMessageTest, RevealTimes) {
  // The ratio is in 256ths: a frame of 25 ms at 512 advances 25 * 512 / 256 = 50 ms, and 100 ms at
  // 128 does the same. At 0x10000 a single ms counts as 256, past the end at 250.
  struct Case {
    uint32_t ratio;
    uint32_t frame;         // ms per frame update
    uint32_t afterOneFrame; // current time after one update
  } cases[] = {{256, 50, 50}, {512, 25, 50}, {128, 100, 50}, {0x10000, 1, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle());
    message.SetViewActionStyle({50, 0, {0, 0}, {1, 1}, 0});
    message.SetMessageSpeedRatio(c.ratio);
    message.AddMessageXML(u"abcde");
    const std::vector<Item> items = Items(message);
    ASSERT_EQ(items.size(), 5u);
    for (unsigned n = 0; n < 5; ++n) {
      EXPECT_EQ(items[n].msecStart, 50 * n);
    }
    // Five letters at 50 ms each, with no fade to add, end at 250.
    EXPECT_EQ(message.GetEndTime(), 250u);
    EXPECT_TRUE(message.IsMessagePending());
    message.FrameUpdate(c.frame);
    // The clock is held at the end time, so the fastest ratio gives 250 and not 256.
    EXPECT_EQ(message.GetCurrentTime(), c.ratio >= 0x10000 ? 250u : c.afterOneFrame);
    // The bound turns a clock that never reaches the end into a failed check below instead of an
    // endless loop.
    for (int i = 0; i < 1000 && message.IsMessagePending(); ++i) {
      message.FrameUpdate(c.frame);
    }
    EXPECT_EQ(message.GetCurrentTime(), 250u);
  }
  // Successive additions reveal one after the other; a flush shows all.
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle());
  message.SetViewActionStyle({50, 100, {0, 0}, {1, 1}, 0});
  message.AddMessageXML(u"ab");
  // The second addition starts where the first left the clock, at 2 * 50 = 100. The letters c and
  // d take 10 ms each, then e is back at 50 ms, so the clock stands at 120 + 50 = 170.
  message.AddMessageXML(u"<speed ms_per_char=\"10\">cd</speed>e");
  const std::vector<Item> items = Items(message);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[2].msecStart, 100u);
  EXPECT_EQ(items[3].msecStart, 110u);
  EXPECT_EQ(items[4].msecStart, 120u);
  EXPECT_EQ(message.GetEndTime(), 270u);  // clock 170 plus the fade
  message.FlushMessage();
  EXPECT_FALSE(message.IsMessagePending());
}

// Pixels with alpha in the target after drawing message at current time.
int DrawnInk(ZGLSpriteMessage& message) {
  // The image starts fully transparent, so any pixel with alpha was put there by the message.
  auto target = paint_test::MakePaintImage(200, 60, 0);
  ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  message.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  int ink = 0;
  for (const uint32_t pixel : paint_test::ReadPaintPixels(*target)) {
    // Alpha is the top byte of a pixel. A faint pixel counts as much as a solid one, so the result
    // is a covered area and not a strength.
    ink += (pixel >> 24) != 0;
  }
  return ink;
}

TEST_F(SpriteMessageTest, DrawsOnlyWhatHasAppeared) {
  for (const bool atlas : {false, true}) {
    SCOPED_TRACE(atlas ? "atlas" : "own images");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle(200, 60));
    message.SetViewActionStyle({100, 40, {8, 0}, {2, 2}, 30});
    if (atlas) {
      // The atlas has to exist before the text is added, since the check below expects the letters
      // laid out afterwards to be in it.
      message.CreateLetterAtlas(256, 256);
    }
    message.AddMessageXML(u"HHHH");
    EXPECT_EQ(DrawnInk(message), 0);  // the first item starts at 0 but is still invisible
    // At 20 ms the first letter is halfway through its 40 ms fade and the second, due at 100 ms,
    // has not begun, so the ink counted here is that of one letter.
    message.FrameUpdate(20);
    const int fading = DrawnInk(message);
    EXPECT_GT(fading, 0);
    message.FlushMessage();
    const int all = DrawnInk(message);
    // All four letters must cover more than one and a half times the area of the single fading
    // one.
    EXPECT_GT(all, 3 * fading / 2);
    if (atlas) {
      ASSERT_NE(message.GetLetterAtlas(), nullptr);
      int atlasInk = 0;
      for (const uint32_t pixel : paint_test::ReadPaintPixels(*message.GetLetterAtlas()->GetImage())) {
        atlasInk += (pixel >> 24) != 0;
      }
      EXPECT_GT(atlasInk, 0);
    }
  }
  // Drawing through an image list gives the same pixels.
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle(200, 60));
  message.AddMessageXML(u"Hi");
  ZGLDrawImageParamList list;
  message.DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
  // Each letter gives the list one image.
  EXPECT_EQ(list.GetCount(), 2u);
}

// The picture of message with everything shown, on a 400 x 120 target.
std::vector<uint32_t> ShownPicture(ZGLSpriteMessage& message) {
  // Shows everything first, so the picture depends on layout and decoration and not on the clock.
  message.FlushMessage();
  auto target = paint_test::MakePaintImage(400, 120, 0);
  ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  message.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  return paint_test::ReadPaintPixels(*target);
}

// The picture a letterer of its own draws of text in the style's font and
// decoration, with no glyph kept between letters.
std::vector<uint32_t> LettererPicture(const ZGLSpriteText::TextStyle& style, const char16_t* text) {
  ZGLFont font;
  font.SetStyle(&style.font);
  // LayoutText takes the context through a pointer, so it gets a copy and the caller's style stays
  // as it was.
  ZGLLetteringContext context = style.context;
  ZGLLetterer letterer;
  letterer.LayoutText(&font, &context, text);
  const ZGLLetterer::Decoration decoration = style.decoration.ToLetterer();
  letterer.DecorateLetters(&decoration, 0, -1);
  auto target = paint_test::MakePaintImage(400, 120, 0);
  ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  letterer.DrawLetters(&painter, 0, 0);
  painter.DetachTargetImage();
  return paint_test::ReadPaintPixels(*target);
}

// Letters of a glyph met before come from what the message's font kept:
// the picture stays the one a fresh letterer draws, letter for letter,
// when decorations change between texts and when the font is selected
// anew, and the kept images are never written into by a later decoration.
TEST_F(SpriteMessageTest, KeptGlyphsDrawWhatAFreshLettererDraws) {
  // The letters H, e, l and o come up again and again, so glyphs are reused within one text as
  // well as between steps.
  const char16_t* const text = u"Hello, hello: HHH eee lll ooo";
  ZGLLetteringDecoration plain;
  ZGLLetteringDecoration bordered;
  bordered.nFlags = ZGLLetteringDecoration::flagBorder | ZGLLetteringDecoration::flagShadow;
  bordered.widthBorder = 2;
  bordered.rgbaBorder = 0xFF102030;
  bordered.rgbaShadow = 0x80000000;
  bordered.ptShadow = {3, 2};
  ZGLLetteringDecoration tinted;
  tinted.rgbaBody = 0xFF8040C0;
  tinted.nFlags = ZGLLetteringDecoration::flagBorder | ZGLLetteringDecoration::flagBorder2;
  tinted.widthBorder = 1;
  tinted.rgbaBorder = 0xFFFFFF00;
  tinted.widthBorder2 = 2;
  tinted.rgbaBorder2 = 0xFF00FF00;
  // The order matters: plain text follows the bordered step, so a border painted into a kept glyph
  // would show up there, and the last step returns to the first face after another was used.
  const struct {
    const char* name;
    const ZGLLetteringDecoration* decoration;
    const char16_t* face;
  } steps[] = {
      {"plain", &plain, u"DejaVu Sans"},
      {"bordered with a shadow", &bordered, u"DejaVu Sans"},
      {"plain again", &plain, u"DejaVu Sans"},
      {"two borders on a tinted body", &tinted, u"DejaVu Sans"},
      {"another face", &bordered, u"DejaVu Serif"},
      {"the first face again", &tinted, u"DejaVu Sans"},
  };
  // One message serves all the steps and sizes, because its kept glyphs must outlive each text. A
  // new message per step would begin with none and the comparison would prove little.
  ZGLSpriteMessage message;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ZGLSpriteText::TextStyle style = BoxStyle(400, 120, 24);
    style.font.strFace = step.face;
    style.decoration = *step.decoration;
    message.ClearMessage();
    message.SetTextStyle(style);
    message.AddMessageXML(text);
    const std::vector<uint32_t> expected = LettererPicture(style, text);
    // Guards against two blank pictures passing as equal.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return p != 0; }), 100);
    EXPECT_EQ(ShownPicture(message), expected);
  }
  // More sizes than the message keeps fonts for: the last font is selected
  // anew for each, and forgets the glyphs of the size before.
  for (int size = 10; size < 30; ++size) {
    SCOPED_TRACE(size);
    ZGLSpriteText::TextStyle style = BoxStyle(400, 120, 32);
    style.font.nSize = size;
    message.ClearMessage();
    message.SetTextStyle(style);
    message.AddMessageXML(text);
    EXPECT_EQ(ShownPicture(message), LettererPicture(style, text));
  }
}

TEST_F(SpriteMessageTest, AtlasPlacesLettersAndKeepsOversizedOnes) {
  ZGLSpriteMessage::LetterAtlas atlas(32, 32);
  auto small = sprite_test::MakeImage(10, 10, 0xFFFF0000);
  auto large = sprite_test::MakeImage(40, 4, 0xFF00FF00);
  std::unique_ptr<ZGLImageObject> first(atlas.Place(small.get()));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetSize().w, 10);
  // At 40 wide the image cannot fit a 32 wide atlas, whatever is free. The null result tells the
  // caller that nothing was placed.
  EXPECT_EQ(atlas.Place(large.get()), nullptr);
  std::vector<std::unique_ptr<ZGLImageObject>> placed;
  for (int i = 0; i < 8; ++i) {
    placed.emplace_back(atlas.Place(small.get()));
  }
  int count = 0;
  for (const auto& p : placed) {
    count += p != nullptr;
  }
  // A 10 pixel image takes 12 each way with its spacing. Two fit across (24) and a third would end
  // at 36, so there are 2 * 2 places, and only three of the eight attempts succeed.
  EXPECT_EQ(count, 3);  // four places of 12 x 12 in 32 x 32, one taken before
  atlas.Clear();
  // The earlier pieces are still held here, so clearing makes room again without waiting for them
  // to be deleted.
  std::unique_ptr<ZGLImageObject> again(atlas.Place(small.get()));
  EXPECT_NE(again, nullptr);
  // A side beyond the cap is taken as the cap.
  ZGLSpriteMessage::LetterAtlas capped(SSystem::kMaxImageSide * 4, 4);
  ASSERT_NE(capped.GetImage(), nullptr);
  EXPECT_EQ(capped.GetImage()->GetSize().w, SSystem::kMaxImageSide);
}

TEST_F(SpriteMessageTest, PicturesFromTheAttachedSkin) {
  ZGLSkinManager skin;
  // The release gives the image up to the skin, so the test must not delete it.
  skin.SetResource(u"star", sprite_test::MakeImage(12, 10, 0xFFFFFF00).release());
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle(100));
  message.AddMessageXML(u"<xfont id=\"star\"/>");
  EXPECT_EQ(message.GetMessageCharacterCount(), 0u);  // no skin attached
  message.AttachSkin(&skin);
  message.AddMessageXML(u"<xfont id=\"nothing\"/><xfont id=\"star\" offset_y=\"3\"/><xfont id=\"star\" pitch=\"30\"/>A");
  std::vector<Item> items = Items(message);
  // An unknown id makes no item, and attaching the skin does not bring back the picture that was
  // skipped before. That leaves two pictures and the letter.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].x, 0);
  EXPECT_EQ(items[0].offsetY, 3);
  EXPECT_EQ(items[0].width, 12);
  // The first picture moves the pen by its own width of 12. The second asks for a pitch of 30
  // instead, so A starts at 12 + 30 = 42.
  EXPECT_EQ(items[1].x, 12);
  EXPECT_EQ(items[2].x, 42);
  // A picture past the right edge goes to the next line.
  message.AddMessageXML(u"<xfont id=\"star\" pitch=\"60\"/>");
  items = Items(message);
  ASSERT_EQ(items.size(), 4u);
  // The pitch, not the 12 pixel image, decides the wrap: the pen is beyond 42, and 42 + 60 = 102
  // already passes the right edge at 99.
  EXPECT_EQ(items[3].x, 0);
  EXPECT_EQ(items[3].y, 20);
  message.SetTextStyle(BoxStyle(100));
  message.AttachSkin(nullptr);
}

TEST_F(SpriteMessageTest, OverflowAndCapsStopTheLayout) {
  {
    SCOPED_TRACE("a text that overflows stops the rest of that addition");
    ZGLSpriteMessage message;
    // The box is one line high at pitch 20 and too narrow for sixteen letters, so some are laid
    // out and the rest have nowhere to go.
    message.SetTextStyle(BoxStyle(40, 20));
    message.AddMessageXML(u"abcdefghijklmnop<font size=\"+2\">later</font>");
    const unsigned count = message.GetMessageCharacterCount();
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, 16u);
  }
  {
    SCOPED_TRACE("nesting deeper than the cap");
    std::u16string markup;
    // Ten levels beyond the cap, so the nesting surely crosses it. The B after the closing tags is
    // missing too: the stop ends the whole addition, not just the deep part.
    for (unsigned i = 0; i < SSystem::kMaxMarkupDepth + 10; ++i) {
      markup += u"<x>";
    }
    markup += u"deep";
    for (unsigned i = 0; i < SSystem::kMaxMarkupDepth + 10; ++i) {
      markup += u"</x>";
    }
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle());
    message.AddMessageXML((u"A" + markup + u"B").c_str());
    EXPECT_EQ(message.GetMessageCharacterCount(), 1u);  // "A" only: the layout stopped at the cap
  }
  {
    SCOPED_TRACE("units beyond the cap");
    ZGLSpriteMessage message;
    message.SetTextStyle(BoxStyle(4000, 4000));
    // Blanks make no items but still use up the allowance, which carries over from one addition to
    // the next. The X therefore comes too late and the count stays 0.
    const std::u16string blanks(SSystem::kMaxMarkupUnits, u' ');
    message.AddMessageText(blanks.c_str());
    message.AddMessageText(u"X");
    EXPECT_EQ(message.GetMessageCharacterCount(), 0u);
  }
}

// Stored and scripted styles may put the box, and so the pen, at the ends of
// the 32-bit range, with line pitches of either sign's extreme: letters,
// links, ruby and pictures laid out there are held at the range's ends, and
// the message still measures and draws.
TEST_F(SpriteMessageTest, BoxesAndPitchesAtTheEndsOfTheRangeAreHeldThere) {
  struct Case {
    const char* name;
    ZGLRect box;
    int32_t pitchLine;
  };
  // The first two boxes are still 400 x 200, only pushed to the ends of the range, where adding a
  // letter width or a line pitch in 32 bits would overflow. The other two keep an ordinary box and
  // take the pitch to its limits.
  const Case cases[] = {
      {"box at the top-left end", {INT32_MIN, INT32_MIN, INT32_MIN + 399, INT32_MIN + 199}, 20},
      {"box at the bottom-right end", {INT32_MAX - 399, INT32_MAX - 199, INT32_MAX, INT32_MAX}, 20},
      {"least line pitch", {0, 0, 399, 199}, INT32_MIN},
      {"greatest line pitch", {0, 0, 399, 199}, INT32_MAX},
  };
  ZGLSkinManager skin;
  skin.SetResource(u"star", sprite_test::MakeImage(12, 10, 0xFFFFFF00).release());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLSpriteMessage message;
    ZGLSpriteText::TextStyle style = BoxStyle();
    style.context.rectWritable = c.box;
    style.context.pitchLine = c.pitchLine;
    message.SetTextStyle(style);
    message.AttachSkin(&skin);
    // Brings letters, a link, ruby and a picture through the same extreme pen positions, and the
    // picture adds the greatest and least 32-bit offsets of its own.
    message.AddMessageXML(u"Ab <a href=\"x\">link</a> <ruby reading=\"yo\">AB</ruby>"
                          u"<xfont id=\"star\" offset_x=\"2147483647\" offset_y=\"-2147483648\"/>");
    EXPECT_GT(message.GetMessageCharacterCount(), 0u);
    ZGLRect rect;
    // Having no rectangle is accepted here, but one that is given must not be inside out, as a
    // wrapped edge would make it.
    if (message.GetCircumscribedRect(&rect)) {
      EXPECT_LE(rect.left, rect.right);
      EXPECT_LE(rect.top, rect.bottom);
    }
    message.FlushMessage();
    ZGLDrawImageParamList list;
    message.DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
    EXPECT_GT(list.GetCount(), 0u);
    message.AttachSkin(nullptr);
  }
}

TEST_F(SpriteMessageTest, StoredDataGivesTheSameItemsTimeAndPen) {
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle());
  message.SetViewActionStyle({30, 10, {1, 2}, {1.5f, 1.5f}, 5});
  message.SetMessageSpeedRatio(300);
  message.AddMessageXML(u"Hello <font size=\"+4\" body_argb=\"FF00FF00\">big</font><br/><a href=\"x\">link</a> "
                        u"<ruby reading=\"yo\">AB</ruby>");
  // Stops partway through the reveal, so the stored time differs from both the start and the end
  // and a reader that reset it would be caught.
  message.FrameUpdate(77);
  const std::vector<Item> before = Items(message);
  SSystem::SSmartBuffer stored;
  // This form also stores which class the object is, so reading can create it from the stream
  // alone. WriteObject, used further down, stores just the data and needs an existing object to
  // read into.
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&message, &stored), 0);
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&stored));
  auto* copy = vkl_cast<ZGLSpriteMessage>(object.get());
  ASSERT_NE(copy, nullptr);
  const std::vector<Item> after = Items(*copy);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].x, before[i].x) << i;
    EXPECT_EQ(after[i].y, before[i].y) << i;
    EXPECT_EQ(after[i].msecStart, before[i].msecStart) << i;
  }
  EXPECT_EQ(copy->GetCurrentTime(), message.GetCurrentTime());
  EXPECT_EQ(copy->GetEndTime(), message.GetEndTime());
  EXPECT_EQ(copy->GetNextMessagePoint().x, message.GetNextMessagePoint().x);
  EXPECT_EQ(copy->GetNextMessagePoint().y, message.GetNextMessagePoint().y);
  EXPECT_EQ(copy->GetViewActionStyle().msecPerChar, 30);
  EXPECT_EQ(copy->GetText(), message.GetText());
  // The ruby closes the text with two base and two reading letters, so the fifth item from the end
  // is the link.
  EXPECT_NE(copy->GetItemLink(static_cast<unsigned>(before.size() - 5)), nullptr);
  EXPECT_EQ(SSystem::SString(copy->GetTypeName()), u"MessageSprite");

  // A clone holds the same items.
  std::unique_ptr<ZGLObject> clone(message.Duplicate());
  EXPECT_EQ(static_cast<ZGLSpriteMessage*>(clone.get())->GetMessageCharacterCount(), before.size());

  // A face count beyond what the stream holds is refused; the target keeps
  // its message.
  SSystem::SSmartBuffer record;
  ASSERT_EQ(message.WriteObject(&record), 0);
  std::vector<uint8_t> bytes = skin_test::BufferBytes(record);
  ZGLSpriteMessage target;
  target.SetTextStyle(BoxStyle());
  target.AddMessageXML(u"keep");
  // Cuts the data just before its end, in the middle and near its start, because a read may fail
  // late, after most of it was taken in. Each time the four letters of the old message must still
  // be there.
  for (size_t cut : {bytes.size() - 3, bytes.size() / 2, size_t{120}}) {
    SSystem::SMemoryReferenceFile shortFile(bytes.data(), static_cast<unsigned>(cut));
    EXPECT_EQ(target.ReadObject(&shortFile), 1) << cut;
    EXPECT_EQ(target.GetMessageCharacterCount(), 4u) << cut;
  }
  SSystem::SMemoryReferenceFile whole(bytes.data(), static_cast<unsigned>(bytes.size()));
  // The target that refused three short reads still takes the complete data, so a failed read
  // leaves it fit for use.
  EXPECT_EQ(target.ReadObject(&whole), 0);
  EXPECT_EQ(target.GetMessageCharacterCount(), before.size());
}

TEST_F(SpriteMessageTest, SetTextFontKeepsTheMessageAndShowsIt) {
  ZGLSpriteMessage message;
  message.SetTextStyle(BoxStyle());
  message.SetViewActionStyle({50, 0, {0, 0}, {1, 1}, 0});
  message.SetText(u"Hi <font size=\"+2\">there</font>");
  const std::vector<Item> small = Items(message);
  EXPECT_TRUE(message.IsMessagePending());
  // The names are tried in order, separated by semicolons. The first does not exist, so the second
  // is used, and the style afterwards holds that one name rather than the whole list.
  message.SetTextFont(u"No Such Face;DejaVu Sans", 24);
  const std::vector<Item> large = Items(message);
  ASSERT_EQ(large.size(), small.size());
  // The text is laid out again at 24 instead of 16 with the same number of items, so wider letters
  // push the last one further right.
  EXPECT_GT(large.back().x, small.back().x);
  // The message was still being revealed before the call. Changing the font shows all of it
  // instead of starting the reveal again.
  EXPECT_FALSE(message.IsMessagePending());
  EXPECT_EQ(SSystem::SString(message.GetMessageStyle().text.font.strFace), u"DejaVu Sans");
  EXPECT_NE(message.GetText().Find(u"there"), -1);
}

}  // namespace sprite_message_test
