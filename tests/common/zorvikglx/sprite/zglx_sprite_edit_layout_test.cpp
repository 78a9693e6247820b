// The edit's cache of laid-out lines: wrapping at the view's width, row
// counts, cells and caret rectangles at line ends, which blocks an edit or
// a selection lays out again, bookmarks that follow edits, scrolling by
// rows through wrapped lines, and line images that hold what the letterer
// draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_letterer.h"
#include "common/zorvikglx/sprite/sprite_test_support.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"
#include "common/zorvikglx/sprite/zglx_sprite_edit_line_image.h"

namespace {

using namespace ZorvikGL;
using Edit = ZGLSpriteEdit;

constexpr int kPitch = 20;
constexpr int kCell = 10;  // the fixed character pitch of the grid cases

// An edit of width × height pixels whose letters are kCell wide and rows
// kPitch high.
void MakeGrid(Edit& edit, int width, int height, uint32_t flags) {
  ASSERT_EQ(edit.CreateBuffer(width, height, formatARGB, 32, 0, false, false, 0), 0);
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.font = {0, 16, u"DejaVu Sans"};
  style.text.context.pitchLine = kPitch;
  style.text.context.pitchChar = kCell;
  style.flags = flags;
  edit.SetEditStyle(style);
}

std::u16string Repeat(char16_t unit, size_t count) { return std::u16string(count, unit); }

// Counts the lines each layout lays out, by their start index.
class LoggingEdit : public ZGLSpriteEdit {
 public:
  void OnLayoutLine(const SSystem::SString& text, unsigned start) override {
    ZGLSpriteEdit::OnLayoutLine(text, start);
    laidOut.push_back(start);
  }
  std::vector<unsigned> Take() {
    std::vector<unsigned> out;
    out.swap(laidOut);
    return out;
  }
  std::vector<unsigned> laidOut;
};

class CountingScrolls : public ZGLSpriteEditListener {
 public:
  void OnScroll(ZGLSpriteEdit*) override { ++scrolls; }
  int scrolls = 0;
};

class SpriteEditLayoutTest : public sprite_test::SpriteFixture {
 protected:
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

TEST_F(SpriteEditLayoutTest, LinesWrapAtTheViewWidth) {
  constexpr uint32_t kWrap = Edit::flagMultiLine | Edit::flagLineWrap;
  struct Case {
    int width;
    uint32_t flags;
    unsigned rows;       // of the 23-letter line
    unsigned indexRow2;  // the first index on its second row (0: none)
  } cases[] = {
      {100, kWrap, 3, 10}, {50, kWrap, 5, 5}, {250, kWrap, 1, 0}, {240, kWrap, 1, 0},
      {225, kWrap, 2, 22}, {50, Edit::flagMultiLine, 1, 0},
  };
  for (const Case& c : cases) {
    Edit edit;
    MakeGrid(edit, c.width, 200, c.flags);
    edit.SetText((Repeat(u'x', 23) + u"\r\nyy").c_str());
    EXPECT_EQ(edit.GetLineRowCount(0), c.rows) << c.width;
    EXPECT_EQ(edit.GetLineRowCount(1), 1u) << c.width;
    EXPECT_EQ(edit.GetLineRowCount(2), 0u) << c.width;  // no such line
    ZGLImageRect cell{};
    if (c.indexRow2 != 0) {
      ASSERT_TRUE(edit.GetCharRect(c.indexRow2, &cell)) << c.width;
      EXPECT_EQ(cell.x, 0) << c.width;
      EXPECT_EQ(cell.y, kPitch) << c.width;
      ASSERT_TRUE(edit.GetCharRect(c.indexRow2 - 1, &cell)) << c.width;
      EXPECT_EQ(cell.y, 0) << c.width;
    }
    // The second line starts below the first one's last row.
    ASSERT_TRUE(edit.GetCharRect(25, &cell)) << c.width;
    EXPECT_EQ(cell.y, static_cast<int>(c.rows) * kPitch) << c.width;
    EXPECT_EQ(edit.HitTestIndex(5, cell.y + 5), 25) << c.width;
    const Edit::LineCache& cache = edit.GetLineCache();
    ASSERT_EQ(cache.size(), 2u) << c.width;
    EXPECT_EQ(cache[0]->m_nHeight, static_cast<int>(c.rows) * kPitch) << c.width;
    EXPECT_FALSE(cache[0]->m_bDirty) << c.width;
  }
}

// Rows of a line that the view's bottom cuts are laid out only as far as
// the row below the view. Such a block stays while a layout would cut it at
// the same row (a layout, a caret move, a redraw: nothing is laid out
// again, where every one of them once laid the cut line out anew), and is
// laid out again when a scroll brings more of it into view, and back.
TEST_F(SpriteEditLayoutTest, ViewBottomCutsTheLayout) {
  LoggingEdit edit;
  MakeGrid(edit, 50, 60, Edit::flagMultiLine | Edit::flagLineWrap);
  edit.SetText(Repeat(u'x', 50).c_str());
  ASSERT_EQ(edit.GetLineCache().size(), 1u);
  {
    const Edit::LineImage& block = *edit.GetLineCache()[0];
    EXPECT_TRUE(block.m_bCut);
    EXPECT_FALSE(block.m_bDirty);
    EXPECT_EQ(block.GetLetterCount(), 20u);  // four rows: three shown, one below
  }
  EXPECT_EQ(edit.GetLineRowCount(0), 4u);
  ZGLImageRect cell{};
  EXPECT_FALSE(edit.GetCharRect(20, &cell));
  edit.Take();
  edit.UpdateLayout();
  edit.SetSelection(3, 3);
  edit.SetSelection(7, 7);
  edit.EnsureVisible(7);
  EXPECT_TRUE(edit.Take().empty());
  EXPECT_EQ(edit.GetLineCache()[0]->GetLetterCount(), 20u);
  edit.ScrollLines(1);
  EXPECT_EQ(edit.Take(), std::vector<unsigned>{0});
  EXPECT_EQ(edit.GetLineCache()[0]->GetLetterCount(), 25u);
  EXPECT_TRUE(edit.GetCharRect(20, &cell));
  edit.ScrollLines(-1);  // within the rows scrolled: no layout of its own
  edit.UpdateLayout();
  EXPECT_EQ(edit.Take(), std::vector<unsigned>{0});
  EXPECT_EQ(edit.GetLineCache()[0]->GetLetterCount(), 20u);
}

// The edit keeps the font its layouts use and makes it again when the
// style's font changes: the letters' cells follow every change of size and
// face, and a change back gives the first cells again.
TEST_F(SpriteEditLayoutTest, LayoutsFollowTheFontAsItChanges) {
  Edit edit;
  ASSERT_EQ(edit.CreateBuffer(400, 100, formatARGB, 32, 0, false, false, 0), 0);
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.font = {0, 16, u"DejaVu Sans"};
  edit.SetEditStyle(style);
  edit.SetText(u"WWW");
  auto endOfText = [&] {
    ZGLImageRect cell{};
    EXPECT_TRUE(edit.GetCharRect(3, &cell));
    return cell.x;
  };
  const int32_t small = endOfText();
  edit.SetTextFont(nullptr, 32);
  const int32_t large = endOfText();
  EXPECT_GT(large, small + small / 2);
  edit.SetTextFont(u"IPAGothic", 0);
  const int32_t otherFace = endOfText();
  EXPECT_NE(otherFace, large);
  edit.SetTextFont(u"DejaVu Sans", 16);
  EXPECT_EQ(endOfText(), small);
}

TEST_F(SpriteEditLayoutTest, CaretRectanglesAtLineEnds) {
  constexpr uint32_t kFlags = Edit::flagMultiLine | Edit::flagLineWrap;
  struct Case {
    const char16_t* text;
    int width;
    unsigned caret;
    int32_t caretWidth;
    uint32_t extraFlags;
    ZGLImageRect expected;
  } cases[] = {
      {u"abc\r\ndef\n", 200, 3, 2, 0, {30, 0, 2, kPitch}},           // before the CR
      {u"abc\r\ndef\n", 200, 5, 2, 0, {0, kPitch, 2, kPitch}},       // the next line's start
      {u"abc\r\ndef\n", 200, 8, 2, 0, {30, kPitch, 2, kPitch}},      // before the LF
      {u"abc\r\ndef\n", 200, 9, 2, 0, {0, 2 * kPitch, 2, kPitch}},   // after a final LF: the next row
      {u"abc", 200, 3, 2, 0, {30, 0, 2, kPitch}},                   // after the last letter
      {u"", 200, 0, 2, 0, {0, 0, 2, kPitch}},                       // an empty text
      {u"xxxxxxxxxx", 50, 10, 2, 0, {50, kPitch, 2, kPitch}},      // the end of a wrapped line
      {u"xxxxxxxxxx", 50, 5, 2, 0, {0, kPitch, 2, kPitch}},        // the first unit of its second row
      {u"abc", 200, 1, 0, 0, {10, 0, kCell, kPitch}},              // no caret width: a block caret
      {u"abc", 200, 3, 0, 0, {30, 0, 8, kPitch}},                  // ... half the font at the end
      {u"abc", 200, 1, 2, Edit::flagUnderbarCaret, {10, kPitch - 2, kCell, 2}},
      {u"abc", 200, 3, 2, Edit::flagUnderbarCaret, {30, kPitch - 2, 8, 2}},
      {u"abc", 200, 1, 0, Edit::flagUnderbarCaret, {10, 0, kCell, kPitch}},
  };
  for (const Case& c : cases) {
    Edit edit;
    MakeGrid(edit, c.width, 100, kFlags | c.extraFlags);
    Edit::EditStyle style = edit.GetEditStyle();
    style.widthCaret = c.caretWidth;
    edit.SetEditStyle(style);
    edit.SetText(c.text);
    edit.SetSelection(c.caret, c.caret);
    ZGLImageRect caret{};
    ASSERT_TRUE(edit.GetCaretRect(&caret)) << c.caret;
    const std::vector<int32_t> got{caret.x, caret.y, caret.w, caret.h};
    const std::vector<int32_t> wanted{c.expected.x, c.expected.y, c.expected.w, c.expected.h};
    EXPECT_EQ(got, wanted) << "caret " << c.caret << " caret width " << c.caretWidth << " flags " << c.extraFlags;
  }
}

// Laying out again after an edit, a selection change or an invalidated
// range touches only the lines concerned.
TEST_F(SpriteEditLayoutTest, InvalidatedRangesLayOutOnlyTheirLines) {
  LoggingEdit edit;
  MakeGrid(edit, 200, 200, Edit::flagMultiLine | Edit::flagLineWrap | Edit::flagAcceptReturn);
  edit.Take();
  edit.SetText(u"l0\r\nl1\r\nl2\r\nl3\r\nl4");  // lines start at 0, 4, 8, 12, 16
  EXPECT_EQ(edit.Take(), (std::vector<unsigned>{0, 4, 8, 12, 16}));
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<unsigned> laidOut;
  } steps[] = {
      {"caret moves inside a line", [&] { edit.SetSelection(9, 9); }, {}},
      {"a letter typed into line 2", [&] { edit.OnChar(u'z'); }, {8}},
      {"the caret moves to line 4", [&] { edit.SetSelection(18, 18); }, {}},
      {"a selection over lines 1 to 3", [&] { edit.SetSelection(5, 14); }, {4, 8, 13}},
      {"the selection leaves line 3", [&] { edit.SetSelection(5, 13); }, {13}},
      {"an empty selection again", [&] { edit.SetSelection(1, 1); }, {4, 8}},
      {"a range inside line 3 invalidated",
       [&] {
         edit.InvalidateRange(14, 14, 0, true);
         edit.UpdateLayout();
       },
       {13}},
      {"a line end typed into line 0 moves the lines after it", [&] { edit.OnKeyDown(0x0D, 0); }, {0, 3}},
  };
  for (Step& step : steps) {
    step.act();
    EXPECT_EQ(edit.Take(), step.laidOut) << step.what;
  }
  EXPECT_EQ(std::u16string(edit.GetText().GetString()), u"l\r\n0\r\nl1\r\nlz2\r\nl3\r\nl4");
  // The blocks kept stand where their lines now start.
  std::vector<unsigned> starts;
  for (const auto& block : edit.GetLineCache()) {
    starts.push_back(block->m_nStart);
    EXPECT_FALSE(block->m_bDirty);
  }
  EXPECT_EQ(starts, (std::vector<unsigned>{0, 3, 6, 10, 15, 19}));
}

TEST_F(SpriteEditLayoutTest, BookmarksFollowEdits) {
  struct Case {
    const char* what;
    unsigned selStart;
    unsigned selEnd;
    const char16_t* inserted;
    std::vector<unsigned> after;
  } cases[] = {
      {"an insertion before all", 0, 0, u"AB", {4, 7, 11}},
      {"an insertion at a bookmark moves it", 5, 5, u"AB", {2, 7, 11}},
      {"an insertion after all", 12, 12, u"AB", {2, 5, 9}},
      {"a deletion before a bookmark", 3, 4, u"", {2, 4, 8}},
      {"a deletion over a bookmark drops it", 4, 6, u"", {2, 7}},
      {"a deletion starting at a bookmark drops it", 5, 6, u"", {2, 8}},
      {"a deletion ending at a bookmark keeps it", 3, 5, u"", {2, 3, 7}},
      {"a replacement over one", 8, 10, u"XYZ", {2, 5}},
  };
  for (const Case& c : cases) {
    Edit edit;
    MakeGrid(edit, 200, 100, Edit::flagMultiLine | Edit::flagAcceptReturn);
    edit.SetText(u"ab\r\ncd\r\nefgh");
    for (unsigned index : {2u, 5u, 9u}) {
      edit.AddBookmark(index);
    }
    edit.SetSelection(c.selStart, c.selEnd);
    edit.InsertText(c.inserted);
    EXPECT_EQ(edit.GetBookmarks(), c.after) << c.what;
  }
  // Undo is an edit like any other.
  Edit edit;
  edit.SetText(u"abcdef");
  edit.AddBookmark(4);
  edit.SetSelection(1, 1);
  edit.InsertText(u"XX");
  edit.Undo();
  EXPECT_EQ(edit.GetBookmarks(), (std::vector<unsigned>{4}));
}

// A view shorter than one row of a large font (a stored edit's 152 x 90
// pixels at the largest font, each letter a row of its own, was a fuzzer's
// find that took half a minute): moving the caret through the text, typing
// and deleting lay out only the block each step brings into view, once,
// however often the view is searched for the caret's row; a step that
// changes nothing lays out nothing.
TEST_F(SpriteEditLayoutTest, AViewShorterThanARowLaysOutWhatEachStepShows) {
  LoggingEdit edit;
  ASSERT_EQ(edit.CreateBuffer(152, 90, formatARGB, 32, 0, false, false, 0), 0);
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.font = {0, ZGLSpriteText::kMaxFontPixels, u"DejaVu Sans"};
  style.flags = Edit::flagMultiLine | Edit::flagLineWrap | Edit::flagAcceptReturn | Edit::flagAcceptTab;
  edit.SetEditStyle(style);
  edit.SetText(u"ab cd\r\nef\rgh\n");
  edit.Take();
  constexpr uint64_t kRight = 0x27;
  constexpr uint64_t kLeft = 0x25;
  constexpr uint64_t kEnd = 0x23;
  constexpr uint64_t kHome = 0x24;
  size_t most = 0;
  for (const uint64_t key : {kRight, kRight, kRight, kRight, kLeft, kEnd, kHome, kEnd}) {
    edit.OnKeyDown(key, 0);
    most = std::max(most, edit.Take().size());
  }
  edit.OnChar(u'x');
  most = std::max(most, edit.Take().size());
  edit.OnKeyDown(0x08, 0);
  most = std::max(most, edit.Take().size());
  EXPECT_LE(most, 2u);
  const unsigned caret = edit.GetCaretPosition();
  edit.SetSelection(caret, caret);
  edit.EnsureVisible(caret);
  edit.UpdateLayout();
  EXPECT_TRUE(edit.Take().empty());
}

// A line of 47 letters in rows of 5 (its line end on the tenth row) and a
// line "end", under a view of three rows.
TEST_F(SpriteEditLayoutTest, ScrollingByRowsThroughAWrappedLine) {
  Edit edit;
  CountingScrolls listener;
  MakeGrid(edit, 50, 3 * kPitch, Edit::flagMultiLine | Edit::flagLineWrap);
  edit.SetEditListener(&listener);
  edit.SetText((Repeat(u'x', 47) + u"\r\nend").c_str());
  struct Step {
    int rows;
    int64_t topIndex;  // the hit at the view's top left
    int scrolls;       // OnScroll calls so far
  } steps[] = {
      {1, 5, 1},  {-1, 0, 2}, {5, 25, 3}, {-5, 0, 4}, {-1, 0, 4},  // at the top: not told
      {9, 45, 5}, {1, 49, 6}, {-2, 40, 7}, {50, 49, 8}, {-50, 0, 9},
  };
  for (const Step& s : steps) {
    edit.ScrollLines(s.rows);
    EXPECT_EQ(edit.HitTestIndex(0, 5), s.topIndex) << s.rows;
    EXPECT_EQ(listener.scrolls, s.scrolls) << s.rows;
  }
  // A caret deep in the line is brought to the view's last row.
  edit.SetSelection(46, 46);
  ZGLImageRect cell{};
  ASSERT_TRUE(edit.GetCharRect(46, &cell));
  EXPECT_EQ(cell.y, 2 * kPitch);
  EXPECT_EQ(edit.HitTestIndex(0, 2 * kPitch + 5), 45);
  edit.SetEditListener(nullptr);
}

// The pixels of a line image are those of the letterer's own layout of the
// line with the same context and decorations, merged.
TEST_F(SpriteEditLayoutTest, LineImagesHoldTheLettererDrawing) {
  struct Case {
    unsigned selStart;
    unsigned selEnd;
  } cases[] = {{0, 0}, {1, 3}, {0, 5}};
  for (const Case& c : cases) {
    Edit edit;
    ASSERT_EQ(edit.CreateBuffer(200, 40, formatARGB, 32, 0, false, false, 0), 0);
    Edit::EditStyle style = edit.GetEditStyle();
    style.text.font = {0, 16, u"DejaVu Sans"};
    style.text.context.pitchLine = kPitch;
    style.text.decoration.rgbaBody = 0xFF00FF00;
    style.selection.rgbaBody = 0xFFFF0000;
    style.rgbaSelectionBack = 0xFF0000FF;
    edit.SetEditStyle(style);
    edit.SetText(u"Hello");
    edit.SetSelection(c.selStart, c.selEnd);
    ASSERT_EQ(edit.GetLineCache().size(), 1u);
    Edit::LineImage& block = *edit.GetLineCache()[0];
    ASSERT_TRUE(block.HasPixels());

    ZGLFont font;
    font.SetStyle(&style.text.font);
    ZGLLetteringContext context = style.text.context;
    context.ptNext = {0, 0};
    context.minHyphening = 0;
    context.rectWritable = {0, 0, 200, 40 + kPitch - 1};  // wrapped at the width; a row below the view
    ZGLLetterer letterer;
    ASSERT_EQ(letterer.LayoutText(&font, &context, u"Hello"), 5u);
    const ZGLLetterer::Decoration plain = style.text.decoration.ToLetterer();
    const ZGLLetterer::Decoration selected = style.selection.ToLetterer();
    letterer.DecorateLetters(&plain, 0, static_cast<int>(c.selStart));
    letterer.DecorateLetters(&selected, c.selStart, static_cast<int>(c.selEnd - c.selStart));
    letterer.DecorateLetters(&plain, c.selEnd, -1);
    for (unsigned i = 0; i < 5; ++i) {
      const bool inside = i >= c.selStart && i < c.selEnd;
      EXPECT_EQ(block.m_arrayBackColors[i], inside ? 0xFF0000FFu : 0u) << i;
      EXPECT_EQ(block.m_arrayLetters[i].x, letterer.GetLetter(i).x) << i;
    }
    ASSERT_EQ(letterer.MergeLetters(), 0);
    const ZGLLetterer::Letter& merged = letterer.GetLetter(0);
    EXPECT_EQ(block.m_xImage, merged.x + merged.originX);
    EXPECT_EQ(block.m_yImage, merged.y + merged.originY);
    ZGLImageInfo info{};
    const uint8_t* pixels = block.LockBuffer(&info, lockRead, nullptr);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(info.width, merged.pImage->width);
    ASSERT_EQ(info.height, merged.pImage->height);
    int differing = 0;
    int inked = 0;
    for (int32_t y = 0; y < info.height; ++y) {
      const auto* mine = reinterpret_cast<const uint32_t*>(pixels + int64_t{y} * info.pitchLine);
      const auto* theirs = reinterpret_cast<const uint32_t*>(merged.pImage->pPixels + int64_t{y} * merged.pImage->pitchLine);
      for (int32_t x = 0; x < info.width; ++x) {
        differing += mine[x] != theirs[x] ? 1 : 0;
        inked += (mine[x] >> 24) != 0 ? 1 : 0;
      }
    }
    block.UnlockBuffer(lockRead);
    EXPECT_EQ(differing, 0) << c.selStart << "-" << c.selEnd;
    EXPECT_GT(inked, 50);
  }
}

}  // namespace
