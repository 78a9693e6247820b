// The edit sprite: its text model (lines, selection, undo, filter, words,
// search, clipboard commands), its keys, caret, wheel and stored data.
#include "common/zorvikglx/sprite/zglx_sprite_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikglx/sprite/sprite_test_support.h"
#include "common/zorvikglx/sprite/zglx_ui_clipboard.h"
#include "support/allocation_meter.h"
#include "support/source_path.h"

namespace {

using namespace ZorvikGL;
using Edit = ZGLSpriteEdit;

// The first two are modifier bits for the second argument of OnKeyDown; the rest are key codes for
// its first argument, numbered like the Windows virtual keys. Letter keys go in as capitals, so
// Ctrl+A is OnKeyDown('A', kCtrl).
constexpr uint64_t kShift = 0x100000;
constexpr uint64_t kCtrl = 0x200000;
constexpr uint64_t kBack = 0x08;
constexpr uint64_t kEnd = 0x23;
constexpr uint64_t kHome = 0x24;
constexpr uint64_t kLeft = 0x25;
constexpr uint64_t kRight = 0x27;
constexpr uint64_t kDown = 0x28;
constexpr uint64_t kReturn = 0x0D;

// Copies by length rather than up to a terminator, so a zero unit inside the text would still show
// up in a comparison.
std::u16string Str(const SSystem::SString& text) { return std::u16string(text.GetString(), text.GetLength()); }

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value. If the read
// fails, the failure is recorded and the caller's comparison still runs.
std::u16string Clipboard() {
  SSystem::SString text;
  EXPECT_TRUE(UI::Clipboard::GetPlaneText(text));
  return Str(text);
}

// Entry i is the offset of the first unit of line i, so "a\rb\nc" gives 0, 2, 4. An empty text
// still has one line, at 0.
std::vector<unsigned> Lines(Edit& edit) {
  std::vector<unsigned> lines;
  for (unsigned i = 0; i < edit.GetLineCount(); ++i) {
    lines.push_back(edit.GetLineStart(i));
  }
  return lines;
}

// Replaces the whole flag word and leaves the other style fields alone. Default flags that the
// caller does not name are lost, so passing 0 also turns off accepting Return and Tab.
void SetFlags(Edit& edit, uint32_t flags) {
  Edit::EditStyle style = edit.GetEditStyle();
  style.flags = flags;
  edit.SetEditStyle(style);
}

// Sends one OnChar per unit, so the text passes the listener and the input filter and leaves undo
// entries as typing does. SetText, by contrast, starts with an empty undo list.
void Type(Edit& edit, const char16_t* text) {
  for (const char16_t* p = text; *p != 0; ++p) {
    edit.OnChar(*p);
  }
}

class RecordingListener : public ZGLSpriteEditListener {
 public:
  void OnChangeText(ZGLSpriteEdit*) override { ++changes; }
  void OnScroll(ZGLSpriteEdit*) override { ++scrolls; }
  // The text is passed by reference and the edit inserts whatever is left in it, so a listener can
  // lengthen the input: "!" goes in as "?!".
  void OnInputText(ZGLSpriteEdit*, SSystem::SString& text) override {
    if (text == u"!") {
      text = u"?!";
    }
  }
  int changes = 0;
  int scrolls = 0;
};

// The mouse cases measure letters of the font tests' private configuration.
class SpriteEditTest : public sprite_test::SpriteFixture {
 protected:
  // Runs once, before the first test of the suite, so the font configuration is in place before a
  // letter is measured.
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

// The input method's request names the edit's own font: its input-method
// font when the style gives one, else the text's, with the face the edit
// keeps.
TEST_F(SpriteEditTest, CompositionRequestCarriesTheFont) {
  struct Case {
    bool imeFont;
    uint32_t styles;
    int32_t size;
    const char* face;
  };
  // Both rows set both fonts; only flagIMEFontValid differs. The first row therefore shows that an
  // input-method font which is filled in but not marked valid is ignored.
  for (const Case& row : {Case{false, 0, 14, "Text Face"}, Case{true, styleBold, 30, "Input Face"}}) {
    Edit edit;
    Edit::EditStyle style = edit.GetEditStyle();
    style.text.font = {0, 14, u"Text Face"};
    style.imeFont = {styleBold, 30, u"Input Face"};
    style.flags = row.imeFont ? style.flags | Edit::flagIMEFontValid : style.flags & ~Edit::flagIMEFontValid;
    edit.SetEditStyle(style);
    ZGLInputStartComposition composition{};
    ASSERT_TRUE(edit.OnStartComposition(&composition));
    // This bit of nFlags goes with the font fields checked below.
    EXPECT_NE(composition.nFlags & 0x4, 0u) << row.face;
    EXPECT_EQ(composition.fsFontStyle.nStyles, row.styles) << row.face;
    EXPECT_EQ(composition.fsFontStyle.nSize, row.size) << row.face;
    // An assertion, because the next line reads through this pointer.
    ASSERT_NE(composition.fsFontStyle.strFace, nullptr) << row.face;
    EXPECT_EQ(Str(SSystem::SString(composition.fsFontStyle.strFace)), Str(SSystem::SString(row.face))) << row.face;
  }
}

TEST_F(SpriteEditTest, TypedLettersMergeIntoOneUndoStep) {
  Edit edit;
  // Each letter lands directly behind the one before, which lets the three inserts share one undo
  // entry.
  Type(edit, u"abc");
  EXPECT_EQ(Str(edit.GetText()), u"abc");
  EXPECT_EQ(edit.GetUndoCount(), 1u);
  edit.Undo();
  EXPECT_EQ(Str(edit.GetText()), u"");
  edit.Redo();
  EXPECT_EQ(Str(edit.GetText()), u"abc");
  // Redo also puts the caret back behind the text it restores.
  EXPECT_EQ(edit.GetCaretPosition(), 3u);
}

TEST_F(SpriteEditTest, UndoListKeepsTheNewest257Entries) {
  Edit edit;
  for (int i = 0; i < 300; ++i) {
    edit.SetSelection(0, 0);  // each insert at the start: nothing merges
    edit.InsertText(u"x");
  }
  EXPECT_EQ(edit.GetUndoCount(), 257u);
  // More calls than there are entries: the last 43 find an empty list and must change nothing.
  for (int i = 0; i < 300; ++i) {
    edit.Undo();
  }
  // 300 inserts less the 257 kept entries leave 43 letters that can no longer be undone.
  EXPECT_EQ(edit.GetText().GetLength(), 300u - 257u);  // the oldest edits are gone
  // An undone entry moves to the redo list, which has to hold the full 257.
  EXPECT_EQ(edit.GetRedoCount(), 257u);
}

// Replacing a large text again and again keeps copies of it in the undo
// list: the list's bytes stay under the cap, dropping the oldest entries.
TEST_F(SpriteEditTest, UndoBytesAreCapped) {
  Edit edit;
  // 1,048,576 units of two bytes are 2 MiB, so each replacement makes the undo list hold
  // megabytes.
  const std::u16string big(1 << 20, u'b');
  ASSERT_TRUE(UI::Clipboard::SetPlaneText(SSystem::SString(big.c_str())));
  for (int i = 0; i < 12; ++i) {
    // Selecting everything first makes each paste after the first a replacement, whose entry must
    // keep the removed text. The first paste goes into an empty edit.
    edit.OnKeyDown('A', kCtrl);
    edit.Paste();
  }
  EXPECT_LE(edit.GetUndoHeldBytes(), SSystem::kMaxEditUndoBytes);
  // Twelve steps are far below the limit of 257 entries, so a smaller count can only come from the
  // byte cap.
  EXPECT_LT(edit.GetUndoCount(), 12u);
  // The cap must drop old entries one at a time and not empty the list.
  EXPECT_GT(edit.GetUndoCount(), 1u);
  // The newest steps still undo.
  edit.Undo();
  // Undoing a replacement brings back the text before it, which was the same big block, so the
  // length does not change.
  EXPECT_EQ(edit.GetText().GetLength(), big.size());
}

TEST_F(SpriteEditTest, SelectionIsNormalised) {
  Edit edit;
  edit.SetText(u"0123456789");
  // The text has 10 units. -1 stands for the text's end and larger offsets are cut to it. Start
  // and end come back in order, while the caret stays on the side given second: anchor -1 and
  // caret 4 give the range 4 to 10 with the caret at 4.
  struct Case {
    int64_t anchor, caret;
    unsigned start, end, at;
  } cases[] = {
      {5, 2, 2, 5, 2}, {2, 5, 2, 5, 5}, {-1, -1, 10, 10, 10}, {3, 99, 3, 10, 10}, {12, 15, 10, 10, 10}, {-1, 4, 4, 10, 4},
  };
  for (const Case& c : cases) {
    edit.SetSelection(c.anchor, c.caret);
    unsigned start = 0;
    unsigned end = 0;
    edit.GetSelection(&start, &end);
    EXPECT_EQ(start, c.start) << c.anchor << "," << c.caret;
    EXPECT_EQ(end, c.end) << c.anchor << "," << c.caret;
    EXPECT_EQ(edit.GetCaretPosition(), c.at) << c.anchor << "," << c.caret;
  }
}

TEST_F(SpriteEditTest, LineTables) {
  // CR, LF and CR LF each count as one line end, and a line end at the very end opens an empty
  // last line. In "\n\r\n\r" the ends finish at 1, 3 and 4, so the lines start at 0, 1, 3 and 4.
  struct Case {
    const char16_t* text;
    std::vector<unsigned> lines;
  } cases[] = {
      {u"abc\r\n", {0, 5}}, {u"abc", {0}},         {u"", {0}},
      {u"a\rb\nc", {0, 2, 4}}, {u"\n\r\n\r", {0, 1, 3, 4}}, {u"x\r\n\r\ny", {0, 3, 5}},
  };
  for (const Case& c : cases) {
    Edit edit;
    edit.SetText(c.text);
    // The failure message names the row by the length of its text.
    EXPECT_EQ(Lines(edit), c.lines) << Str(SSystem::SString(c.text)).size();
  }
  // Edits keep the table in step: joining CR and LF makes one line end.
  Edit edit;
  edit.SetText(u"a\rb");
  // Between the CR and "b". The table is 0, 2 before the insert, and the entry 2 has to move to 3
  // rather than gain a neighbour, although a line-end unit was put in.
  edit.SetSelection(2, 2);
  edit.InsertText(u"\n");
  EXPECT_EQ(Lines(edit), (std::vector<unsigned>{0, 3}));
}

// The table is updated around each change rather than scanned again: a
// run of random replacements of texts made of line-end units and letters,
// each followed by undo and redo now and then, keeps it equal to a fresh
// scan of the text.
TEST_F(SpriteEditTest, LineTableFollowsEditsAnywhere) {
  // A plain second reading of the line rule to compare against. At a CR LF pair it steps onto the
  // LF first, so the pair pushes one entry, the offset behind the LF.
  auto scan = [](const std::u16string& text) {
    std::vector<unsigned> lines{0};
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        ++i;
      }
      if (text[i] == u'\r' || text[i] == u'\n') {
        lines.push_back(static_cast<unsigned>(i + 1));
      }
    }
    return lines;
  };
  // The array also holds its terminating zero; the index below is taken modulo 4, so that fifth
  // unit is not picked and cannot end the inserted string early.
  const char16_t kUnits[] = u"\r\nab";
  // A fixed seed repeats the same sequence on each run, so a failing step number can be
  // reproduced.
  std::mt19937 random(102);
  Edit edit;
  // Starting from a lone pair lets the first steps already split or replace part of a CR LF.
  edit.SetText(u"\r\n");
  for (int step = 0; step < 3000; ++step) {
    const auto length = static_cast<unsigned>(edit.GetText().GetLength());
    // The modulus is length + 1 so that the position behind the last unit can be chosen. The two
    // offsets may come in either order, and when they are equal the step is a pure insert.
    const unsigned a = random() % (length + 1);
    const unsigned b = random() % (length + 1);
    // Between 0 and 3 units; an empty insert over a selection is a deletion. The blanks are only
    // placeholders, overwritten below.
    std::u16string inserted(random() % 4, u' ');
    for (char16_t& unit : inserted) {
      unit = kUnits[random() % 4];
    }
    edit.SetSelection(a, b);
    edit.InsertText(inserted.c_str());
    if (step % 7 == 0) {
      edit.Undo();
      // Stops at the first mismatch, since the later steps build on this state.
      ASSERT_EQ(Lines(edit), scan(Str(edit.GetText()))) << "undo at step " << step;
      // After the redo, the check below covers the redone table as well as the plain edits of the
      // other steps.
      edit.Redo();
    }
    ASSERT_EQ(Lines(edit), scan(Str(edit.GetText()))) << "step " << step;
  }
}

TEST_F(SpriteEditTest, CopyOfAnEmptySelectionTakesTheWholeLine) {
  Edit edit;
  edit.SetText(u"ab\r\ncd\r\nef");
  struct Case {
    unsigned at;
    std::u16string copied;
  } cases[] = {{1, u"ab\r\n"}, {4, u"cd\r\n"}, {9, u"ef"}};
  // The lines start at 0, 4 and 8. Offset 4 is the first unit of "cd" and so takes that line, not
  // the line end before it; the last line is copied without a line end because it has none.
  for (const Case& c : cases) {
    edit.SetSelection(c.at, c.at);
    ASSERT_TRUE(edit.CanCopy());
    edit.Copy();
    EXPECT_EQ(Clipboard(), c.copied);
  }
  // An actual selection is copied exactly: units 1 to 4 are "b", CR, LF and "c".
  edit.SetSelection(1, 5);
  edit.Copy();
  EXPECT_EQ(Clipboard(), u"b\r\nc");
  // With the caret behind the last unit there is nothing to copy, although "ef" stands in the same
  // line; at offset 9 it was still copied.
  edit.SetSelection(-1, -1);
  EXPECT_FALSE(edit.CanCopy());
}

TEST_F(SpriteEditTest, PastedTextPassesTheInputFilter) {
  // Tabs and line ends need these accept flags to get through at all. In the rows,
  // flagDeny8BitChar keeps them when the flags are given and drops them otherwise, while
  // flagStyleNumber leaves only digits even with the flags.
  constexpr uint32_t kLines = Edit::flagAcceptReturn | Edit::flagAcceptTab;
  struct Case {
    uint32_t flags;
    const char16_t* pasted;
    const char16_t* kept;
  } cases[] = {
      {Edit::flagStyleNumber | kLines, u"a1b2\tc3\r\n", u"123"},
      {Edit::flagDeny8BitChar | kLines, u"a\t1\r\n\u3042!", u"\t\r\n\u3042"},
      {Edit::flagDeny8BitChar, u"a\t1\r\n\u3042!", u"\u3042"},
      {Edit::flagDenyMBChar, u"a\u3042b", u"ab"},
      {Edit::flagDenyNumber | Edit::flagDenyAlphabet, u"a1-B2_", u"-_"},
      {0, u"tab\there", u"tabhere"},
  };
  for (const Case& c : cases) {
    Edit edit;
    SetFlags(edit, c.flags);
    ASSERT_TRUE(UI::Clipboard::SetPlaneText(SSystem::SString(c.pasted)));
    // Whether a paste is possible does not depend on how much the filter will keep; the filtering
    // happens inside Paste.
    ASSERT_TRUE(edit.CanPaste());
    edit.Paste();
    EXPECT_EQ(Str(edit.GetText()), c.kept) << std::hex << c.flags;
  }
}

TEST_F(SpriteEditTest, ListenerSeesInputFirstAndChanges) {
  Edit edit;
  RecordingListener listener;
  edit.SetEditListener(&listener);
  edit.OnChar(u'!');
  EXPECT_EQ(Str(edit.GetText()), u"?!");
  // The two units from the listener arrive as one change, so it is told once.
  EXPECT_EQ(listener.changes, 1);
  edit.OnChar(u'\x01');  // control units are no characters
  EXPECT_EQ(listener.changes, 1);
  // Locals are destroyed in reverse order, so the listener goes before the edit. Detaching it here
  // leaves the edit no pointer to a dead object.
  edit.SetEditListener(nullptr);
}

TEST_F(SpriteEditTest, WordClasses) {
  struct Case {
    const char16_t* text;
    // The bounds are half open: start is the first unit of the word, end the one behind its last.
    unsigned index, start, end;
  } cases[] = {
      {u"abc_def", 0, 0, 7},           // the underscore joins
      {u"abc.def", 0, 0, 3},           // the full stop splits into three words
      {u"abc.def", 3, 3, 4},
      {u"abc.def", 5, 4, 7},
      {u"ab  (x)", 2, 2, 4},           // blanks
      {u"ab(\"x", 2, 2, 4},            // separators run together
      {u"\u3042\u3044\u30A2x", 0, 0, 2},  // hiragana, then katakana
      {u"\uFF21\uFF22\uFF10", 0, 0, 2},   // full-width letters; U+FF10 is not one
      {u"\u3002\u3001a", 0, 0, 2},     // line-break rule characters
      {u"abc", 5, 3, 3},               // past the end
  };
  for (const Case& c : cases) {
    Edit edit;
    edit.SetText(c.text);
    // No row expects 99, so bounds that were never written fail the checks.
    unsigned start = 99;
    unsigned end = 99;
    edit.GetWordBounds(c.index, &start, &end);
    EXPECT_EQ(start, c.start) << c.index;
    EXPECT_EQ(end, c.end) << c.index;
  }
  Edit edit;
  // Punctuation is not one class: '?' and '@' are 1, '~' is 2 and '{' is 3. The ideographic space
  // U+3000 also has a class of its own, apart from the ordinary blank.
  EXPECT_EQ(edit.GetCharClass(u' '), 0);
  EXPECT_EQ(edit.GetCharClass(u'?'), 1);
  EXPECT_EQ(edit.GetCharClass(u'@'), 1);
  EXPECT_EQ(edit.GetCharClass(u'~'), 2);
  EXPECT_EQ(edit.GetCharClass(u'{'), 3);
  EXPECT_EQ(edit.GetCharClass(0x3000), 4);
  EXPECT_EQ(edit.GetCharClass(0x4E00), 9);
}

TEST_F(SpriteEditTest, SearchRules) {
  Edit edit;
  // "ab" stands at 0, 2 and 9, and "Ab" at 5. Only the one at 9 is a word by itself.
  edit.SetText(u"abab Abx ab");
  unsigned start = 0;
  unsigned end = 0;
  // Forward from the selection end: the first compared place is one further.
  edit.SetSelection(0, 0);
  ASSERT_TRUE(edit.FindNext(u"ab", 0));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(end, 4u);
  // The selection is now 2 to 4, so comparing starts at 5, where "Ab" matches once case is
  // ignored.
  ASSERT_TRUE(edit.FindNext(u"ab", Edit::findNoCase));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 5u);
  // Whole words only: "ab" inside "abab" and "Abx" is passed over.
  edit.SetSelection(0, 0);
  ASSERT_TRUE(edit.FindNext(u"ab", Edit::findWholeWord));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 9u);
  // Backward from the selection start puts the caret at the match start.
  ASSERT_TRUE(edit.FindNext(u"ab", Edit::findBackward));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 2u);
  EXPECT_EQ(edit.GetCaretPosition(), 2u);
  // Puts the caret at the text's end, so the backward search covers the whole text and must pass
  // over "ab" and "Abx" to reach 0.
  edit.SetSelection(-1, -1);
  ASSERT_TRUE(edit.FindNext(u"abab", Edit::findBackward | Edit::findWholeWord));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 0u);
  // An empty search text finds nothing rather than matching everywhere.
  EXPECT_FALSE(edit.FindNext(u"", 0));
  EXPECT_FALSE(edit.FindNext(u"zz", 0));
}

TEST_F(SpriteEditTest, ReadOnlyBlocksEditsButCopies) {
  Edit edit;
  edit.SetText(u"keep");
  SetFlags(edit, Edit::flagReadOnly);
  // Selects all of the text, so an edit that slipped through would visibly replace or remove it.
  edit.SetSelection(0, -1);
  // The clipboard holds text, so a refused paste can only be due to the read-only flag.
  ASSERT_TRUE(UI::Clipboard::SetPlaneText(SSystem::SString(u"new")));
  EXPECT_FALSE(edit.CanCut());
  EXPECT_FALSE(edit.CanPaste());
  // The editing methods are called although the queries said no: each has to refuse by itself and
  // not rely on the caller asking first.
  edit.Cut();
  edit.Paste();
  edit.InsertText(u"x");
  edit.OnChar(u'y');
  edit.OnKeyDown(kBack, 0);
  EXPECT_EQ(Str(edit.GetText()), u"keep");
  edit.Copy();
  EXPECT_EQ(Clipboard(), u"keep");
}

TEST_F(SpriteEditTest, KeysOverLineEnds) {
  // Ctrl+Right from 0 stops at the end of "ab", offset 2, and not at the next word; Ctrl+Left from
  // 4 stops at the start of "cd", offset 3. Down keeps the column: offset 2 in the first line
  // becomes 2 behind the second line's start at 5, which is 7.
  struct Case {
    const char16_t* text;
    unsigned caret;
    uint64_t key;
    uint64_t flags;
    const char16_t* after;
    unsigned caretAfter;
  } cases[] = {
      {u"ab\r\ncd", 4, kBack, 0, u"abcd", 2},     // Backspace removes CR LF together
      {u"ab\r\ncd", 2, 0x2E, 0, u"abcd", 2},      // and Delete
      {u"ab\r\ncd", 2, kRight, 0, u"ab\r\ncd", 4},
      {u"ab\r\ncd", 4, kLeft, 0, u"ab\r\ncd", 2},
      {u"abc", 1, kEnd, 0, u"abc", 3},            // last line without a line end
      {u"abc\r\nd", 1, kEnd, 0, u"abc\r\nd", 3},  // stops before the CR
      {u"abc\r\nd", 2, kHome, 0, u"abc\r\nd", 0},
      {u"ab cd", 0, kRight, kCtrl, u"ab cd", 2},
      {u"ab cd", 4, kLeft, kCtrl, u"ab cd", 3},
      {u"abc", 0, kBack, 0, u"abc", 0},           // nothing before the start
      {u"abc\r\nxy", 2, kDown, 0, u"abc\r\nxy", 7},
  };
  for (const Case& c : cases) {
    Edit edit;
    edit.SetText(c.text);
    edit.SetSelection(c.caret, c.caret);
    // The key counts as handled even when it changes nothing, such as Backspace at the start.
    EXPECT_TRUE(edit.OnKeyDown(c.key, c.flags));
    EXPECT_EQ(Str(edit.GetText()), c.after) << c.key;
    EXPECT_EQ(edit.GetCaretPosition(), c.caretAfter) << c.key;
  }
  // Shift extends from the anchor.
  Edit edit;
  edit.SetText(u"abcd");
  // The anchor stays at 1 while the caret goes to 2 and then 3.
  edit.SetSelection(1, 1);
  edit.OnKeyDown(kRight, kShift);
  edit.OnKeyDown(kRight, kShift);
  unsigned start = 0;
  unsigned end = 0;
  edit.GetSelection(&start, &end);
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
}

TEST_F(SpriteEditTest, ReturnWithAutoIndentAndTabBlocks) {
  Edit edit;
  SetFlags(edit, Edit::flagMultiLine | Edit::flagAcceptReturn | Edit::flagAcceptTab | Edit::flagAutoIndent |
                     Edit::flagMultiLineTab);
  edit.SetText(u"\t x");
  // The new line receives the leading blanks of the line it is opened from: tab and space are
  // copied behind the CR LF, the "x" is not.
  edit.SetSelection(-1, -1);
  edit.OnKeyDown(kReturn, 0);
  EXPECT_EQ(Str(edit.GetText()), u"\t x\r\n\t ");
  edit.SetText(u"a\r\nb\r\nc");
  // The lines start at 0, 3 and 6, so a selection up to 4 touches the first two and the third must
  // stay as it is.
  edit.SetSelection(0, 4);
  edit.OnKeyDown(0x09, 0);
  EXPECT_EQ(Str(edit.GetText()), u"\ta\r\n\tb\r\nc");
  // Both inserted tabs form a single step, and the earlier Return is gone from the list because
  // SetText emptied it.
  EXPECT_EQ(edit.GetUndoCount(), 1u);
  // Works on the same two lines without selecting again, so the selection must still cover them
  // after the tabs went in.
  edit.OnKeyDown(0x09, kShift);
  EXPECT_EQ(Str(edit.GetText()), u"a\r\nb\r\nc");
  // Without accept_return Enter is not the edit's.
  SetFlags(edit, 0);
  edit.SetSelection(0, 0);
  edit.OnKeyDown(kReturn, 0);
  EXPECT_EQ(Str(edit.GetText()), u"a\r\nb\r\nc");
}

TEST_F(SpriteEditTest, SelectAllThenTwoLettersAreTwoUndoSteps) {
  Edit edit;
  edit.SetText(u"hello");
  edit.OnKeyDown('A', kCtrl);
  Type(edit, u"xy");
  // The "x" replaces the selection and is a step of its own; the "y" behind it does not merge into
  // a replacement, as it would into a plain insert.
  EXPECT_EQ(edit.GetUndoCount(), 2u);
  edit.OnKeyDown('Z', kCtrl);
  EXPECT_EQ(Str(edit.GetText()), u"x");
  edit.OnKeyDown('Z', kCtrl);
  EXPECT_EQ(Str(edit.GetText()), u"hello");
  edit.OnKeyDown('Y', kCtrl);
  edit.OnKeyDown('Y', kCtrl);
  EXPECT_EQ(Str(edit.GetText()), u"xy");
}

TEST_F(SpriteEditTest, CaretFadesWithItsInterval) {
  Edit edit;
  // The elapsed times add up: 0, 250, 500, 750, 1000 and 2500. With an interval of 1000 the fade
  // rises from 0 (fully shown) to 256 at half the interval and falls back to 0 at its end; 2500
  // leaves a remainder of 500 and so gives 256 again.
  struct Step {
    uint32_t elapsed;
    int fade;
  } steps[] = {{0, 0}, {250, 128}, {250, 256}, {250, 128}, {250, 0}, {1500, 256}};
  for (const Step& s : steps) {
    edit.FrameUpdate(s.elapsed);
    EXPECT_EQ(edit.GetCaretFade(), s.fade) << edit.GetBlinkPhase();
  }
  edit.SetSelection(0, 0);  // a selection change shows the caret again
  EXPECT_EQ(edit.GetCaretFade(), 0);
  Edit::EditStyle steady = edit.GetEditStyle();
  // An interval of 0 means a caret that does not blink.
  steady.msecCaretInterval = 0;
  edit.SetEditStyle(steady);
  // With the interval of 1000 this step would have brought the fade to 256.
  edit.FrameUpdate(500);
  EXPECT_EQ(edit.GetCaretFade(), 0);
}

TEST_F(SpriteEditTest, WheelScrollsRowsTruncatingTowardZero) {
  Edit edit;
  RecordingListener listener;
  edit.SetEditListener(&listener);
  // Without an image there is no view to scroll, so the buffer must exist before the wheel is
  // tried.
  ASSERT_EQ(edit.CreateBuffer(100, 40, formatARGB, 32, 0, false, false, 0), 0);
  edit.SetText(u"0\n1\n2\n3\n4\n5\n6\n7");
  edit.ScrollLines(5);
  struct Case {
    int amount;
    unsigned first;
  } cases[] = {{120, 4}, {64, 3}, {63, 3}, {-63, 3}, {-64, 4}, {-2400, 7}, {2400, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(edit.OnMouseWheel(c.amount, 0, 0, 0, 0));
    EXPECT_EQ(edit.GetFirstVisibleLine(), c.first) << c.amount;
  }
  // The 1 is the ScrollLines call above; the 5 are the rows that moved the view.
  EXPECT_EQ(listener.scrolls, 1 + 5);  // 63 and -63 scroll nothing
  edit.SetEditListener(nullptr);
}

// Rows of 20 pixels in DejaVu Sans 16; x = 1000 lies past any line's end.
TEST_F(SpriteEditTest, MouseSelectsByCharactersAndWords) {
  Edit edit;
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.font = {0, 16, u"DejaVu Sans"};
  style.text.context.pitchLine = 20;
  // Right and bottom are inclusive, so this is an area of 1200 by 100 pixels, or five rows of 20.
  style.text.context.rectWritable = {0, 0, 1199, 99};
  edit.SetEditStyle(style);
  // The first line holds 11 letters, with "world" at 6 to 10 and the CR LF at 11 and 12. The
  // second line starts at 13 and the text ends at 24.
  edit.SetText(u"hello world\r\nsecond line");
  unsigned start = 0;
  unsigned end = 0;
  // Writes the outer start and end as a side effect, besides returning both together with the
  // caret.
  auto selection = [&]() {
    edit.GetSelection(&start, &end);
    return std::vector<unsigned>{start, end, edit.GetCaretPosition()};
  };
  // Right of a row's letters: its line end, or the last letter on the
  // text's last row; below the text: its end.
  struct Hit {
    double x;
    double y;
    int64_t index;
  } hits[] = {{0, 5, 0}, {1000, 5, 11}, {0, 25, 13}, {1000, 25, 23}, {0, 45, 24}, {-1, 5, -1}, {0, -1, -1}};
  for (const Hit& h : hits) {
    EXPECT_EQ(edit.HitTestIndex(h.x, h.y), h.index) << h.x << "," << h.y;
  }
  const int64_t middle = edit.HitTestIndex(30, 5);  // inside "hello"
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 5);

  // A press, then a drag to the second line's end; a release ends it.
  EXPECT_TRUE(edit.OnLButtonDown(0, 5, 0, 0));
  EXPECT_TRUE(edit.IsDragging());
  EXPECT_TRUE(edit.OnMouseMove(1000, 25, 0, 0));
  // The end is 24 although HitTestIndex gives 23 at this point: a drag past the last letter takes
  // in that letter too.
  EXPECT_EQ(selection(), (std::vector<unsigned>{0, 24, 24}));
  // The release reports false where the press reported true, yet it still ends the drag.
  EXPECT_FALSE(edit.OnLButtonUp(1000, 25, 0, 0));
  EXPECT_FALSE(edit.IsDragging());
  edit.OnMouseMove(0, 5, 0, 0);  // no drag: nothing changes
  EXPECT_EQ(selection(), (std::vector<unsigned>{0, 24, 24}));

  // A press below the text lands on the last row.
  EXPECT_TRUE(edit.OnLButtonDown(1000, 90, 0, 0));
  EXPECT_EQ(selection(), (std::vector<unsigned>{24, 24, 24}));
  edit.OnLButtonUp(1000, 90, 0, 0);

  // A double click selects the word; dragging grows by whole words.
  double inWorld = 0;
  // Letter widths depend on the font, so the x of the "r" in "world" (index 8) is searched for
  // pixel by pixel; the bound of 1000 ends the loop if it is not found.
  while (inWorld < 1000 && edit.HitTestIndex(inWorld, 5) != 8) {
    ++inWorld;
  }
  EXPECT_TRUE(edit.OnLButtonDblClk(inWorld, 5, 0, 0));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(Str(edit.GetTextRange(start, end)), u"world");
  // The pointer is only inside the first letters of "second", but after a double click the
  // selection grows to that word's end.
  EXPECT_TRUE(edit.OnMouseMove(5, 25, 0, 0));
  edit.GetSelection(&start, &end);
  EXPECT_EQ(Str(edit.GetTextRange(start, end)), u"world\r\nsecond");
  // Leaving the sprite ends the drag just as a release does.
  edit.OnMouseLeave(0, 0);
  EXPECT_FALSE(edit.IsDragging());

  // The right button keeps a selection it falls in, else moves the caret.
  EXPECT_TRUE(edit.OnRButtonDown(5, 25, 0, 0));
  EXPECT_EQ(Str(edit.GetTextRange(start, end)), u"world\r\nsecond");
  // Index 0 lies outside the selection, which starts at 6, so the selection collapses to a caret
  // there.
  EXPECT_TRUE(edit.OnRButtonDown(0, 5, 0, 0));
  EXPECT_EQ(selection(), (std::vector<unsigned>{0, 0, 0}));
  EXPECT_FALSE(edit.OnRButtonDown(-1, 5, 0, 0));  // left of the text: no index

  // Cells agree with the hit test; the input method starts at the caret.
  ZGLImageRect cell{};
  ASSERT_TRUE(edit.GetCharRect(8, &cell));
  EXPECT_EQ(cell.y, 0);
  EXPECT_EQ(cell.h, 20);
  EXPECT_EQ(edit.HitTestIndex(cell.x, 5), 8);
  // A cell covers x up to x + w - 1; the pixel at x + w already belongs to the next letter.
  EXPECT_EQ(edit.HitTestIndex(cell.x + cell.w - 1, 5), 8);
  EXPECT_EQ(edit.HitTestIndex(cell.x + cell.w, 5), 9);
  ZGLImageRect lastLetter{};
  ASSERT_TRUE(edit.GetCharRect(10, &lastLetter));
  ASSERT_TRUE(edit.GetCharRect(11, &cell));  // the first line's end follows its letters
  EXPECT_EQ(cell.x, lastLetter.x + lastLetter.w);
  ASSERT_TRUE(edit.GetCharRect(13, &cell));
  EXPECT_EQ(cell.x, 0);
  EXPECT_EQ(cell.y, 20);
  // The composition point adds the sprite's position to the caret's cell: offset 13 is at 0, 20
  // within the edit, so the point is 100, 70.
  edit.SetPosition(100, 50);
  edit.SetSelection(13, 13);
  ZGLInputStartComposition composition{};
  EXPECT_TRUE(edit.OnStartComposition(&composition));
  EXPECT_EQ(composition.nFlags, 0x7u);
  EXPECT_EQ(composition.ptStart.x, 100);
  EXPECT_EQ(composition.ptStart.y, 70);
  edit.SetPosition(0, 0);

  // Scrolled by a row, the top row is the second line.
  edit.ScrollLines(1);
  EXPECT_EQ(edit.HitTestIndex(0, 5), 13);
  // Only the second line is in view now, so the second row lies below the text and gives its end.
  EXPECT_EQ(edit.HitTestIndex(0, 25), 24);
  EXPECT_FALSE(edit.GetCharRect(0, &cell));  // scrolled out of view
}

// Drawn into a real image: the selection's back colour behind the first
// line's letters, the second line's glyphs, and the caret only with key
// focus, at the caret's cell.
TEST_F(SpriteEditTest, DrawsSelectionTextAndCaret) {
  ZGLMultiImage target;
  ASSERT_EQ(target.CreateBuffer(200, 60, formatARGB, 32), 0);
  Edit edit;
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.font = {0, 16, u"DejaVu Sans"};
  style.text.context.pitchLine = 20;
  style.text.context.rectWritable = {0, 0, 199, 59};
  // Text, selection and caret each get a pure colour channel so the pixel counts below can tell
  // them apart.
  style.text.decoration.rgbaBody = 0xFF00FF00;
  style.rgbaSelectionBack = 0xFF0000FF;
  style.rgbaCaret = 0xFFFF0000;
  // A steady caret is drawn in its full colour, which the exact comparison with red relies on.
  style.msecCaretInterval = 0;
  edit.SetEditStyle(style);
  edit.SetText(u"abc\r\ndef");
  auto draw = [&]() {
    ZGLPaintContext painter;
    painter.AttachTargetImage(&target, nullptr, nullptr);
    // Clears the image first, so pixels of the previous call are not counted again.
    painter.FillClearTarget(0, 0);
    edit.DrawChildren(&painter, ZGLSprite::viewMono);
    // Drawing is finished and the target detached before its pixels are locked and read.
    painter.Finish();
    painter.DetachTargetImage();
    ZGLImageInfo info{};
    const uint8_t* pixels = target.LockBuffer(&info, lockRead, nullptr);
    std::vector<uint32_t> out;
    for (int32_t y = 0; pixels != nullptr && y < info.height; ++y) {
      // Rows are stepped by the image's pitch in bytes, which need not be the width times four;
      // the 64-bit product keeps the offset from overflowing.
      const auto* row = reinterpret_cast<const uint32_t*>(pixels + int64_t{y} * info.pitchLine);
      out.insert(out.end(), row, row + info.width);
    }
    target.UnlockBuffer(lockRead);
    return out;
  };
  // Pixels of rows [top, bottom) where test holds.
  auto count = [](const std::vector<uint32_t>& pixels, int top, int bottom, auto test) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 200; ++x) {
        n += test(pixels[static_cast<size_t>(y * 200 + x)]) ? 1 : 0;
      }
    }
    return n;
  };
  auto blue = [](uint32_t p) { return p == 0xFF0000FF; };
  // Glyph edges are smoothed, so any strength of green counts as long as there is no red or blue.
  // The selection and caret are solid fills and are compared exactly.
  auto green = [](uint32_t p) { return (p & 0xFF00) != 0 && (p & 0xFF00FF) == 0; };
  auto red = [](uint32_t p) { return p == 0xFFFF0000; };

  edit.SetSelection(0, 3);
  std::vector<uint32_t> pixels = draw();
  EXPECT_GT(count(pixels, 0, 20, blue), 0);
  EXPECT_EQ(count(pixels, 20, 60, blue), 0);
  EXPECT_GT(count(pixels, 20, 40, green), 0);
  EXPECT_EQ(count(pixels, 40, 60, green), 0);
  // The edit has no key focus yet, so no caret is drawn even though the selection is.
  EXPECT_EQ(count(pixels, 0, 60, red), 0);

  // Offset 5 is the "d" that opens the second line, so the caret belongs in the row from 20 to 39.
  // The selection is empty now and its colour must vanish.
  edit.SetSelection(5, 5);
  edit.ModifyUIFlags(ZGLSprite::uiKeyFocus, 0);
  pixels = draw();
  EXPECT_EQ(count(pixels, 0, 60, blue), 0);
  EXPECT_EQ(count(pixels, 20, 40, red), 2 * 20);  // two pixels wide, one row high
  EXPECT_EQ(count(pixels, 0, 20, red) + count(pixels, 40, 60, red), 0);
}

// A view of five 20-pixel rows over ten lines follows the caret.
TEST_F(SpriteEditTest, CaretLineIsKeptInView) {
  Edit edit;
  RecordingListener listener;
  edit.SetEditListener(&listener);
  Edit::EditStyle style = edit.GetEditStyle();
  style.text.context.pitchLine = 20;
  edit.SetEditStyle(style);
  edit.SetText(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  edit.SetSelection(18, 18);  // no image: nothing scrolls
  EXPECT_EQ(edit.GetFirstVisibleLine(), 0u);
  ASSERT_EQ(edit.CreateBuffer(100, 100, formatARGB, 32, 0, false, false, 0), 0);
  struct Step {
    unsigned caret;
    unsigned first;
  } steps[] = {{8, 0}, {9 * 2, 7}, {7 * 2, 7}, {11, 5}, {0, 0}, {4 * 2, 0}, {5 * 2, 3}};
  int scrolls = 0;
  for (const Step& step : steps) {
    const unsigned before = edit.GetFirstVisibleLine();
    edit.SetSelection(step.caret, step.caret);
    EXPECT_EQ(edit.GetFirstVisibleLine(), step.first) << step.caret;
    // Counts only the steps that move the view, as the listener must be called once for each of
    // these and not otherwise.
    scrolls += before != step.first ? 1 : 0;
  }
  EXPECT_EQ(listener.scrolls, scrolls);
  edit.SetEditListener(nullptr);
}

TEST_F(SpriteEditTest, ContextMenuCommands) {
  Edit edit;
  edit.SetText(u"one two");
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_SELECT_ALL"));
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_CUT"));
  EXPECT_EQ(Str(edit.GetText()), u"");
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_PASTE"));
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_PASTE"));
  EXPECT_EQ(Str(edit.GetText()), u"one twoone two");
  // The second paste continues the first, as typing does: one step.
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_UNDO"));
  // One undo removes both pastes and stops there; the cut before them stays a step of its own.
  EXPECT_EQ(Str(edit.GetText()), u"");
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_REDO"));
  EXPECT_EQ(Str(edit.GetText()), u"one twoone two");
  // Selects "one " with its blank, so clearing it leaves "twoone two".
  edit.SetSelection(0, 4);
  EXPECT_TRUE(edit.DispatchCommand(u"ID_EDIT_CLEAR"));
  EXPECT_EQ(Str(edit.GetText()), u"twoone two");
  EXPECT_FALSE(edit.DispatchCommand(u"ID_EDIT_NOTHING"));
}

TEST_F(SpriteEditTest, OptionElementSetsFlags) {
  Edit edit;
  ASSERT_EQ(edit.InvokeCommands(u"<option deny=\"return number\" accept=\"tab\" wordwrap=\"0\" tab=\"24\" "
                                u"auto_indent=\"1\"/>"),
            0);
  // A reference to the edit's own style, so the checks read what the command left there.
  const Edit::EditStyle& style = edit.GetEditStyle();
  // The deny list works in two ways: "return" clears an accept flag, while "number" sets a deny
  // flag.
  EXPECT_EQ(style.flags & Edit::flagAcceptReturn, 0u);
  EXPECT_NE(style.flags & Edit::flagDenyNumber, 0u);
  EXPECT_NE(style.flags & Edit::flagAcceptTab, 0u);
  EXPECT_EQ(style.flags & Edit::flagLineWrap, 0u);
  EXPECT_NE(style.flags & Edit::flagAutoIndent, 0u);
  EXPECT_EQ(style.text.context.pitchTab, 24);
}

// Parses the text and passes its first element to one of the two readers. The style starts with
// its defaults, so a field the markup does not name keeps its default value; the font names come
// back in the caller's two strings.
Edit::EditStyle ReadSkinStyle(const char16_t* xml, bool editText, SSystem::SString& face,
                              SSystem::SString& imeFace) {
  SSystem::SXMLDocument document;
  SSystem::SStringParser parser(xml);
  SSystem::SXMLDocument::EntityTable entities;
  EXPECT_EQ(document.ParseContents(parser, entities, nullptr), 0);
  Edit::EditStyle style;
  (editText ? Edit::ReadEditTextStyle : Edit::ReadEditStyle)(style, face, imeFace, document.m_arrayChildren[0]);
  return style;
}

TEST_F(SpriteEditTest, SkinStyleReaders) {
  struct Case {
    const char* name;
    bool editText;
    const char16_t* xml;
    std::function<void(const Edit::EditStyle&, const SSystem::SString&, const SSystem::SString&)> check;
  } cases[] = {
      {"edit flags by keyword, unknown words ignored", false,
       u"<style><edit flags=\"multi_line read_only deny_mb_char bogus underbar_caret\" caret_width=\"3\" "
       u"caret_interval=\"0x10\" caret_color=\"0x80FF0000\"/></style>",
       [](const Edit::EditStyle& s, const SSystem::SString&, const SSystem::SString&) {
         // Comparing the whole word shows that "bogus" set no bit and that nothing beyond the
         // named flags is on.
         EXPECT_EQ(s.flags, Edit::flagMultiLine | Edit::flagReadOnly | Edit::flagDenyMBChar | Edit::flagUnderbarCaret);
         EXPECT_EQ(s.widthCaret, 3);
         // "0x10" is not taken as 16, and the default stays; colours in the same element do accept
         // the 0x form.
         EXPECT_EQ(s.msecCaretInterval, 1000u);  // decimal only
         EXPECT_EQ(s.rgbaCaret, 0x80FF0000u);
       }},
      {"selection colour, border cleared, ime font valid", false,
       u"<style><sel_text color=\"0x0000FF\"/><ime_font face=\"IPAGothic\" size=\"20\"/></style>",
       [](const Edit::EditStyle& s, const SSystem::SString&, const SSystem::SString& ime) {
         // A colour of six digits becomes opaque, 0x0000FF turning into 0xFF0000FF; one of eight
         // digits, like the caret colour above, keeps its own alpha.
         EXPECT_EQ(s.selection.rgbaBody, 0xFF0000FFu);
         EXPECT_EQ(s.selection.nFlags, 0u);
         EXPECT_NE(s.flags & Edit::flagIMEFontValid, 0u);
         EXPECT_EQ(s.imeFont.nSize, 20);
         EXPECT_EQ(ime, u"IPAGothic");
       }},
      {"edit_text without caret: a steady caret", true, u"<style><font face=\"DejaVu Sans\"/></style>",
       [](const Edit::EditStyle& s, const SSystem::SString& face, const SSystem::SString&) {
         EXPECT_EQ(s.msecCaretInterval, 0u);
         EXPECT_EQ(s.flags, Edit::flagMultiLine | Edit::flagAcceptReturn | Edit::flagAcceptTab);
         EXPECT_EQ(face, u"DejaVu Sans");
         EXPECT_EQ(s.text.context.rectWritable.right, 0x7FFF);
       }},
      {"edit_text single line, caret and edit colours", true,
       u"<style><arrange type=\"single\"/><caret width=\"0\" interval=\"500\" color=\"0x102030\"/>"
       u"<edit bottom=\"19\" color=\"0x405060\" sel_color=\"0x708090\"/><ime_font size=\"0\"/></style>",
       [](const Edit::EditStyle& s, const SSystem::SString&, const SSystem::SString&) {
         // The single-line arrangement drops both the multi-line flag and accepting Return, and
         // leaves accepting Tab.
         EXPECT_EQ(s.flags, Edit::flagAcceptTab);  // no ime bit from this reader
         EXPECT_EQ(s.widthCaret, 2);               // 0 keeps the current width
         EXPECT_EQ(s.msecCaretInterval, 500u);
         EXPECT_EQ(s.rgbaCaret, 0xFF102030u);
         // The selection's background takes the caret colour in this reader.
         EXPECT_EQ(s.rgbaSelectionBack, 0xFF102030u);
         // The bottom edge is inclusive: rows 0 to 19 make a line pitch of 20.
         EXPECT_EQ(s.text.context.pitchLine, 20);
         EXPECT_EQ(s.text.decoration.rgbaBody, 0xFF405060u);
         EXPECT_EQ(s.selection.rgbaBody, 0xFF708090u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SSystem::SString face;
    SSystem::SString imeFace;
    const Edit::EditStyle style = ReadSkinStyle(c.xml, c.editText, face, imeFace);
    c.check(style, face, imeFace);
  }
  // The steady caret of an edit_text style holds over time.
  SSystem::SString face;
  SSystem::SString imeFace;
  Edit edit;
  edit.SetEditStyle(ReadSkinStyle(u"<style/>", true, face, imeFace));
  // With the usual interval of 1000 the fade would be 128 by now.
  edit.FrameUpdate(250);
  EXPECT_EQ(edit.GetCaretFade(), 0);
}

// Goes back to the start before reading, since writing leaves the position at the end. Reading
// moves it to the end again, so a caller that wants to read the object afterwards must seek first.
std::vector<uint8_t> Bytes(SSystem::SSmartBuffer& file) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

TEST_F(SpriteEditTest, StoredDataIsExplicitFields) {
  Edit edit;
  Edit::EditStyle style;
  style.text.font = {2, 20, u"DejaVu Sans"};
  style.flags = Edit::flagStylePassword | Edit::flagIMEFontValid;
  style.widthCaret = 3;
  style.msecCaretInterval = 700;
  style.rgbaCaret = 0x80112233;
  style.rgbaSelectionBack = 0xFF445566;
  style.selection.rgbaBody = 0xFF0000FF;
  style.imeFont = {1, 24, u"IME Face"};
  edit.SetEditStyle(style);
  edit.SetPromptText(u"prompt");
  edit.SetText(u"line\r\ntext");

  // The sprite part of the record, written alone through the base class. Its length is the offset
  // at which the edit's own fields begin in the full record.
  SSystem::SSmartBuffer base;
  ASSERT_EQ(edit.ZGLSprite::WriteObject(&base), 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(edit.WriteObject(&file), 0);
  const std::vector<uint8_t> bytes = Bytes(file);
  const size_t at = static_cast<size_t>(base.GetLength());
  ASSERT_GE(bytes.size(), at + Edit::EditStyle::kStoredBytes);
  // Reads a little-endian word at an offset counted from the start of the edit's fields.
  auto word = [&](size_t offset) { return OXMIR::LoadLittleEndian32(bytes.data() + at + offset); };
  // The place of a font name holds 0 and no address; the name itself follows the fixed fields as a
  // counted string.
  EXPECT_EQ(word(12), 0u);            // the font face slot
  EXPECT_EQ(word(136), style.flags);
  EXPECT_EQ(word(140), 3u);
  EXPECT_EQ(word(144), 700u);
  EXPECT_EQ(word(148), 0x80112233u);
  EXPECT_EQ(word(152), 0xFF445566u);
  EXPECT_EQ(word(160), 0xFF0000FFu);  // the selection's body colour
  EXPECT_EQ(word(204), 1u);
  EXPECT_EQ(word(208), 24u);
  EXPECT_EQ(word(212), 0u);           // the input-method face slot
  // The first string starts right behind the fixed fields with its count in units: "DejaVu Sans"
  // has 11.
  EXPECT_EQ(word(216), 11u);          // "DejaVu Sans"

  Edit copy;
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(copy.ReadObject(&file), 0);
  EXPECT_EQ(Str(copy.GetText()), u"line\r\ntext");
  // The line table comes back along with the text: "line" and its CR LF take 6 units, so the
  // second line starts at 6.
  EXPECT_EQ(Lines(copy), (std::vector<unsigned>{0, 6}));
  EXPECT_EQ(Str(copy.GetPromptText()), u"prompt");
  EXPECT_EQ(Str(SSystem::SString(copy.GetEditStyle().text.font.strFace)), u"DejaVu Sans");
  EXPECT_EQ(Str(SSystem::SString(copy.GetEditStyle().imeFont.strFace)), u"IME Face");
  EXPECT_EQ(copy.GetEditStyle().text.context.strProhibition, g_szDefaultProhibition);
  EXPECT_EQ(copy.GetEditStyle().msecCaretInterval, 700u);
  EXPECT_EQ(copy.GetEditStyle().imeFont.nSize, 24);
}

// Each stored string's count is checked against what is left before
// anything is taken; a bad one fails the read and keeps the edit.
TEST_F(SpriteEditTest, BadStoredCountsAreRefused) {
  Edit edit;
  edit.SetText(u"abc");
  SSystem::SSmartBuffer base;
  ASSERT_EQ(edit.ZGLSprite::WriteObject(&base), 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(edit.WriteObject(&file), 0);
  const std::vector<uint8_t> good = Bytes(file);
  const size_t firstCount = static_cast<size_t>(base.GetLength()) + Edit::EditStyle::kStoredBytes;
  // The text is the last item in the record: three units of two bytes, with a four-byte count
  // before them, so the count starts 10 bytes from the end.
  const size_t textCount = good.size() - 3 * 2 - 4;
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    size_t cut;  // bytes kept (0: all)
  } cases[] = {
      {"face count beyond the stream", firstCount, 1000, 0},
      {"text count above the cap", textCount, SSystem::kMaxStreamTextUnits + 1, 0},
      {"huge count", textCount, 0xFFFFFFF0u, 0},
      {"short style", 0, 0, firstCount - 10},
      {"short text", 0, 0, good.size() - 1},
  };
  for (const Case& c : cases) {
    // Each row damages a copy, so the good record serves all of them.
    std::vector<uint8_t> bytes = good;
    if (c.cut != 0) {
      // A row either shortens the record or overwrites one count, not both.
      bytes.resize(c.cut);
    } else {
      OXMIR::StoreLittleEndian32(bytes.data() + c.offset, c.value);
    }
    Edit target;
    target.SetText(u"kept");
    SSystem::SMemoryReferenceFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    // A result of 1 means the read failed, and the text set before must be untouched.
    EXPECT_EQ(target.ReadObject(&in), 1) << c.name;
    EXPECT_EQ(Str(target.GetText()), u"kept") << c.name;
  }
}

// An edit shows at most a screen: a stored buffer of an 8K screen reads; a
// larger one, or one that asks for left-view, depth or work images besides
// (six of 640 MiB each was a fuzzer's find), is refused before any image is
// made, the edit and its text as they were. (The stored fields are patched
// into the record of a small buffer.)
TEST_F(SpriteEditTest, StoredBuffersAboveAScreenAreRefused) {
  Edit edit;
  // The sides 123 and 45 are chosen values that the search below can recognise in the record.
  ASSERT_EQ(edit.CreateBuffer(123, 45, formatARGB, 32, 0, false, false, 0), 0);
  edit.SetText(u"stored");
  SSystem::SSmartBuffer file;
  ASSERT_EQ(edit.WriteObject(&file), 0);
  const std::vector<uint8_t> good = Bytes(file);
  size_t at = 0;
  // Looks for the two sides as neighbouring little-endian words, moving byte by byte because the
  // fields need not be aligned.
  while (at + 8 <= good.size() &&
         (OXMIR::LoadLittleEndian32(good.data() + at) != 123 || OXMIR::LoadLittleEndian32(good.data() + at + 4) != 45)) {
    ++at;
  }
  ASSERT_LT(at + 8, good.size());
  // Before the sides: the switches, renderer kind, fill colour, the 64-bit
  // flags, format and depth.
  const size_t switches = at - 28;
  const size_t flags = at - 16;
  // 8192 by 4096 is 33,554,432 pixels and still reads, while a single further row is refused, as
  // is 32768 by 1025. Extra images count too: 4096 by 4096 is half that size but fails with
  // switches 0x3, whereas 1024 by 1024 with the same switches reads.
  struct Case {
    uint32_t width;
    uint32_t height;
    uint32_t extraSwitches;
    uint32_t extraFlags;
    bool read;
  } cases[] = {{7680, 4320, 0, 0, true},          {8192, 4096, 0, 0, true},
               {8192, 4097, 0, 0, false},         {32768, 1025, 0, 0, false},
               {8196, 28672, 0, 0, false},        {4096, 4096, 0x3, 0, false},
               {1024, 1024, 0x3, 0x200, true},    {13107, 12800, 0x3, 0x200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " switches " +
                 std::to_string(c.extraSwitches) + " flags " + std::to_string(c.extraFlags));
    std::vector<uint8_t> bytes = good;
    OXMIR::StoreLittleEndian32(bytes.data() + at, c.width);
    OXMIR::StoreLittleEndian32(bytes.data() + at + 4, c.height);
    OXMIR::StoreLittleEndian32(bytes.data() + switches,
                               OXMIR::LoadLittleEndian32(bytes.data() + switches) | c.extraSwitches);
    // The bits are added to the stored word, so what the edit itself wrote there stays set.
    OXMIR::StoreLittleEndian32(bytes.data() + flags, OXMIR::LoadLittleEndian32(bytes.data() + flags) | c.extraFlags);
    Edit target;
    target.SetText(u"kept");
    SSystem::SMemoryReferenceFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    AllocationMeter meter;
    EXPECT_EQ(target.ReadObject(&in), c.read ? 0 : 1);
    EXPECT_EQ(Str(target.GetText()), c.read ? u"stored" : u"kept");
    // The target had no image before, so a refused read must leave it with a width of 0.
    EXPECT_EQ(target.GetImageSize().w, c.read ? static_cast<int32_t>(c.width) : 0);
    if (!c.read) {
      // The refusal has to come before pixels are allocated: 8192 by 4097 at four bytes each would
      // already be over 128 MiB, far above this bound of 1 MiB.
      EXPECT_LT(meter.Largest(), size_t{1} << 20);
    }
  }
  // The fuzzer's own form: no sides (one pixel each), 335,544,320 bits per
  // pixel and flags of every kind, which made six images of 640 MiB.
  std::vector<uint8_t> bytes = good;
  // Here the words are replaced outright, not combined with the stored ones.
  OXMIR::StoreLittleEndian32(bytes.data() + switches, 0x14);
  OXMIR::StoreLittleEndian32(bytes.data() + flags, 0x66000000);
  OXMIR::StoreLittleEndian32(bytes.data() + flags + 4, 0x65006600);
  OXMIR::StoreLittleEndian32(bytes.data() + at - 8, 0x24007200);
  // That is 40 MiB for a single pixel, so a check of the sides alone would let this record
  // through.
  OXMIR::StoreLittleEndian32(bytes.data() + at - 4, 335544320);
  OXMIR::StoreLittleEndian32(bytes.data() + at, 0);
  OXMIR::StoreLittleEndian32(bytes.data() + at + 4, 0);
  Edit target;
  target.SetText(u"kept");
  SSystem::SMemoryReferenceFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
  AllocationMeter meter;
  EXPECT_EQ(target.ReadObject(&in), 1);
  EXPECT_EQ(Str(target.GetText()), u"kept");
  EXPECT_LT(meter.Largest(), size_t{1} << 20);
}

// The fuzzer's own input, kept as a seed of its target (its first byte
// picks the whole record): the stored edit that made six images of 640 MiB
// is refused without asking for memory of that size.
TEST_F(SpriteEditTest, TheFuzzersStoredEditOfSixHugeImagesIsRefused) {
  std::ifstream in(ZorvikTest::SourcePath("fuzz/corpus/sprite_edit_data/buffer_of_six_huge_images"), std::ios::binary);
  // The extra brackets around the first iterator keep this line from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1u);
  // The seed must still select the whole-record form; the record itself starts at the second byte.
  ASSERT_EQ(bytes[0] % 4, 0);
  SSystem::SMemoryReferenceFile file(bytes.data() + 1, static_cast<unsigned>(bytes.size() - 1));
  AllocationMeter meter;
  // The result is owned at once, so an object returned by mistake is still freed when the check
  // below fails.
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  EXPECT_EQ(object, nullptr);
  EXPECT_LT(meter.Largest(), size_t{1} << 20);
}

TEST_F(SpriteEditTest, ObjectRecordAndCopy) {
  Edit edit;
  edit.SetText(u"stored");
  edit.SetID(u"name");
  SSystem::SSmartBuffer stored;
  // This form of the record lets the reader create the object without being told its class; the
  // cast below shows that an edit came back.
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&edit, &stored), 0);
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&stored));
  // Only a view of the object; the unique_ptr above keeps the ownership.
  auto* read = vkl_cast<Edit>(object.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Str(read->GetText()), u"stored");
  EXPECT_EQ(Str(read->GetID()), u"name");

  // SetText left the caret at 0, so the mark goes in front. It also gives the original an undo
  // entry, which makes the empty list of the copy a real check.
  edit.InsertText(u"!");
  std::unique_ptr<ZGLObject> duplicate(edit.Duplicate());
  auto* copy = vkl_cast<Edit>(duplicate.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Str(copy->GetText()), u"!stored");
  EXPECT_EQ(copy->GetUndoCount(), 0u);
  // The pointers must differ: the copy holds its own font name and does not lean on the
  // original's.
  EXPECT_NE(copy->GetEditStyle().text.font.strFace, edit.GetEditStyle().text.font.strFace);
}

}  // namespace
