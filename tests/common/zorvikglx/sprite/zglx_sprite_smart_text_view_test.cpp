// The smart text view: lines cut from markup, one message sprite per
// visible line made and deleted while scrolling, wheel, drag and scroll-bar
// steps, and the view's stored data.
#include <gtest/gtest.h>

#include <string>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikglx/sprite/zglx_sprite_scroll_bar.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "skin_test_support.h"

namespace smart_text_view_test {

using namespace ZorvikGL;

class SmartTextViewTest : public skin_test::SkinFixture {
 protected:
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

// Line feeds are written "&#10;": the XML reader joins the lines of a text.
// Lines of 200 pixels in DejaVu Sans 16, pitched 20, in a view of 200 x 60.
void Configure(ZGLSpriteSmartTextView& view, int pitchLine = 20) {
  ZGLSpriteMessage::MessageStyle style;
  style.text.font = {0, 16, u"DejaVu Sans"};
  style.text.context.rectWritable = {0, 0, 199, 10000};
  style.text.context.pitchLine = pitchLine;
  view.SetMessageStyle(style);
  ASSERT_EQ(view.SetBufferSize(200, 60, false), 0);
}

std::u16string NumberedLines(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    text += u"line ";
    text += static_cast<char16_t>(u'A' + i);
    text += u"&#10;";
  }
  return text;
}

// Index, top and on-screen y of every line that has a sprite.
struct Shown {
  unsigned index;
  int32_t top;
  double y;
  bool operator==(const Shown& other) const { return index == other.index && top == other.top && y == other.y; }
};

std::vector<Shown> ShownLines(ZGLSpriteSmartTextView& view) {
  std::vector<Shown> shown;
  for (unsigned i = 0; i < view.GetLineCount(); ++i) {
    int32_t top = 0;
    int32_t height = 0;
    if (ZGLSpriteMessage* sprite = view.GetLineSprite(i, &top, &height)) {
      shown.push_back({i, top, sprite->GetParameter().vDst.y});
      EXPECT_EQ(sprite->GetParent(), &view);
    }
  }
  return shown;
}

TEST_F(SmartTextViewTest, LinesAreCutAtLineFeedsAndBreaks) {
  struct Case {
    const char16_t* markup;
    unsigned lines;
  } cases[] = {
      {u"one&#10;two&#10;three", 3},
      {u"one&#10;two&#10;three&#10;", 4},  // a final line feed leaves an empty last line
      {u"<font size=\"+2\">a</font><br/><font>b</font>", 2},
      {u"a<br/>b&#10;c<center>d</center>", 3},
      {u"one\ntwo", 1},  // the reader joins the lines of a text: a line feed is written as a reference
      {u"", 1},
      {u"<unclosed>text", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.markup, c.markup + std::char_traits<char16_t>::length(c.markup)));
    ZGLSpriteSmartTextView view;
    Configure(view);
    view.SetText(c.markup);
    EXPECT_EQ(view.GetLineCount(), c.lines);
    EXPECT_EQ(view.GetText(), c.markup);
  }
  // The first lines are laid out one under the other with their letters.
  ZGLSpriteSmartTextView view;
  Configure(view);
  view.SetText(u"one&#10;two&#10;three");
  const std::vector<Shown> shown = ShownLines(view);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].top, 20);
  EXPECT_EQ(shown[2].y, 40);
  int32_t top, height;
  EXPECT_EQ(view.GetLineSprite(2, &top, &height)->GetMessageCharacterCount(), 5u);
  EXPECT_EQ(height, 20);  // no line feed: the pen stayed on its line
}

TEST_F(SmartTextViewTest, ScrollingMakesAndDropsLineSprites) {
  ZGLSpriteSmartTextView view;
  Configure(view);
  view.SetText(NumberedLines(12).c_str());
  ASSERT_EQ(view.GetLineCount(), 13u);
  const std::vector<Shown> first = ShownLines(view);
  ASSERT_EQ(first.size(), 3u);  // 60 pixels hold three lines
  // Page down to the bottom, one view height at a time.
  for (int step = 0; step < 10; ++step) {
    view.OnMouseWheel(3 * 256, 0, 0, 0, 0);
  }
  const int64_t bottom = view.GetScrollPos(0);
  EXPECT_EQ(bottom, view.GetContentHeight() - 60);
  EXPECT_EQ(view.GetContentHeight(), 240);
  for (const Shown& line : ShownLines(view)) {
    EXPECT_GT(line.top + 20 - bottom, 0) << line.index;  // nothing above the view keeps a sprite
    EXPECT_LT(line.top - bottom, 60 + 20) << line.index;
    EXPECT_EQ(line.y, line.top - bottom);
  }
  EXPECT_GE(ShownLines(view).size(), 3u);
  // And back: the same lines at the same places.
  view.SetScrollPos(0, 0);
  EXPECT_EQ(ShownLines(view), first);
}

TEST_F(SmartTextViewTest, WheelAndDragSteps) {
  ZGLSpriteSmartTextView view;
  Configure(view);
  view.SetText(NumberedLines(10).c_str());
  EXPECT_TRUE(view.OnMouseWheel(256, 0, 0, 0, 0));
  EXPECT_EQ(view.GetScrollPos(0), 20);
  view.OnMouseWheel(-128, 0, 0, 0, 0);
  EXPECT_EQ(view.GetScrollPos(0), 10);
  // Past the end stops at content height - view height, before the top at 0.
  view.OnMouseWheel(256 * 100, 0, 0, 0, 0);
  EXPECT_EQ(view.GetScrollPos(0), view.GetContentHeight() - 60);
  view.OnMouseWheel(-256 * 100, 0, 0, 0, 0);
  EXPECT_EQ(view.GetScrollPos(0), 0);
  // Dragging up by 10 pixels scrolls down by 10; button up ends the drag.
  EXPECT_TRUE(view.OnLButtonDown(5, 50, 0, 0));
  view.OnMouseMove(5, 40, 0, 0);
  EXPECT_EQ(view.GetScrollPos(0), 10);
  view.OnMouseMove(5, 45.4, 0, 0);  // rounds to 5
  EXPECT_EQ(view.GetScrollPos(0), 5);
  EXPECT_TRUE(view.OnLButtonUp(5, 45, 0, 0));
  view.OnMouseMove(5, 0, 0, 0);
  EXPECT_EQ(view.GetScrollPos(0), 5);
  // A content shorter than the view stays at 0.
  ZGLSpriteSmartTextView shortView;
  Configure(shortView);
  shortView.SetText(u"only");
  shortView.OnMouseWheel(256 * 4, 0, 0, 0, 0);
  EXPECT_EQ(shortView.GetScrollPos(0), 0);
  // Without a line pitch the font size is the step.
  ZGLSpriteSmartTextView unpitched;
  Configure(unpitched, 0);
  unpitched.SetText(NumberedLines(10).c_str());
  unpitched.OnMouseWheel(256, 0, 0, 0, 0);
  EXPECT_EQ(unpitched.GetScrollPos(0), 16);
}

TEST_F(SmartTextViewTest, ALinkedScrollBarFollowsAndLeads) {
  ZGLSpriteSmartTextView view;
  Configure(view);
  view.SetText(NumberedLines(10).c_str());
  ZGLSpriteScrollBar bar;
  view.AttachScrollBar(&bar, 1);  // horizontal bars are not linked
  view.OnMouseWheel(256, 0, 0, 0, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 0);
  view.AttachScrollBar(&bar, 2);
  EXPECT_EQ(bar.GetScrollRange(0), view.GetContentHeight() - 60);
  view.OnMouseWheel(256, 0, 0, 0, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 40);
  // The bar moved: the view follows.
  bar.SetScrollPos(60, 0);
  EXPECT_FALSE(view.OnScroll(&bar, ZGLSpriteScrollListener::scrollThumb));
  EXPECT_EQ(view.GetScrollPos(0), 60);
  view.DetachScrollBar(&bar, 0);
  view.OnMouseWheel(256, 0, 0, 0, 0);
  EXPECT_EQ(bar.GetScrollPos(0), 60);
}

TEST_F(SmartTextViewTest, StoredDataAndCopies) {
  ZGLSpriteSmartTextView view;
  Configure(view);
  view.SetText(NumberedLines(8).c_str());
  view.OnMouseWheel(256, 0, 0, 0, 0);
  SSystem::SSmartBuffer stored;
  ASSERT_EQ(view.WriteObject(&stored), 0);
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteSmartTextView read;
  ASSERT_EQ(read.ReadObject(&stored), 0);
  EXPECT_EQ(read.GetText(), view.GetText());
  EXPECT_EQ(read.GetScrollPos(0), 20);
  EXPECT_EQ(ShownLines(read), ShownLines(view));
  // The line sprites are made from the text, not stored: every line is shown
  // once, and the view read back stores the same bytes.
  EXPECT_EQ(read.GetChildCount(), ShownLines(read).size());
  SSystem::SSmartBuffer again;
  ASSERT_EQ(read.WriteObject(&again), 0);
  EXPECT_EQ(skin_test::BufferBytes(again), skin_test::BufferBytes(stored));
  EXPECT_EQ(SSystem::SString(read.GetMessageStyle().text.font.strFace), u"DejaVu Sans");
  ZGLRect rect;
  ASSERT_TRUE(read.GetUpdateRect(&rect));
  EXPECT_EQ(rect.right, 199);
  EXPECT_EQ(rect.bottom, 59);
  // A view stored as an object record (a child in a stored sprite tree) is
  // made again by its class name.
  SSystem::SSmartBuffer record;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&view, &record), 0);
  record.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&record));
  auto* fromRecord = vkl_cast<ZGLSpriteSmartTextView>(object.get());
  ASSERT_NE(fromRecord, nullptr);
  EXPECT_EQ(fromRecord->GetText(), view.GetText());
  EXPECT_EQ(ShownLines(*fromRecord), ShownLines(view));
  // A stream cut anywhere is refused and the view keeps its text.
  const std::vector<uint8_t> bytes = skin_test::BufferBytes(stored);
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{100}}) {
    SSystem::SMemoryReferenceFile shortFile(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(cut));
    EXPECT_EQ(read.ReadObject(&shortFile), 1) << cut;
    EXPECT_EQ(read.GetText(), view.GetText());
  }
  // A copy starts at the top with its own lines.
  std::unique_ptr<ZGLObject> copy(view.Duplicate());
  auto* clone = static_cast<ZGLSpriteSmartTextView*>(copy.get());
  EXPECT_EQ(clone->GetScrollPos(0), 0);
  EXPECT_EQ(clone->GetLineCount(), view.GetLineCount());
  ASSERT_EQ(ShownLines(*clone).size(), 3u);
  EXPECT_EQ(clone->GetChildCount(), 3u);
  // A new face lays the lines out again.
  view.SetTextFont(u"No Such Face;IPAGothic", 0);
  EXPECT_EQ(SSystem::SString(view.GetMessageStyle().text.font.strFace), u"IPAGothic");
  EXPECT_EQ(view.GetLineCount(), 9u);
}

}  // namespace smart_text_view_test
