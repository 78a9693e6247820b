// The line-number column: its width by digits (one move and resize of the
// edit when the count gains a digit), the listener chain, the numbers drawn
// on real glyphs with and without a colour provider, and its stored data.
#include "common/zorvikglx/sprite/zglx_sprite_edit_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/sprite/sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using Column = ZGLSpriteEditColumn;

// Counts the buffers the column makes for it.
class CountingEdit : public ZGLSpriteEdit {
 public:
  // The count goes up before the call is passed on, so the edit still gets its real buffer and
  // GetImageSize reports true sizes.
  int CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags, bool depthImage,
                   bool stereo, int rendererKind) override {
    ++buffers;
    return ZGLSpriteEdit::CreateBuffer(width, height, format, depth, bufferFlags, depthImage, stereo, rendererKind);
  }
  int buffers = 0;
};

// Stands in for a listener the edit had before the column came; its counts show whether the column
// passes the calls on.
class CountingListener : public ZGLSpriteEditListener {
 public:
  void OnChangeText(ZGLSpriteEdit*) override { ++changes; }
  void OnScroll(ZGLSpriteEdit*) override { ++scrolls; }
  void OnChangeSelection(ZGLSpriteEdit*) override { ++selections; }
  int changes = 0;
  int scrolls = 0;
  int selections = 0;
};

// Answers the same colour for every line and keeps the line starts it was asked about, so a test
// can check which numbers were coloured and in what order.
class FixedColor : public Column::Listener {
 public:
  explicit FixedColor(uint32_t color) : m_color(color) {}
  uint32_t GetLineNumberColor(Column*, ZGLSpriteEdit*, unsigned lineStart, ZGLImage*, int) override {
    starts.push_back(lineStart);
    return m_color;
  }
  std::vector<unsigned> starts;

 private:
  uint32_t m_color;
};

// Line ends go between the lines and not after the last, so the text has exactly count lines:
// Lines(3) is "x\r\nx\r\nx".
std::u16string Lines(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    text += i == 0 ? u"x" : u"\r\nx";
  }
  return text;
}

// The margins add up to 5, the constant the tests add to the number area's width; a minimum of 0
// leaves that width to the digits.
Column::ColumnStyle Style(int32_t minWidth = 0) {
  Column::ColumnStyle style;
  style.font = {0, 16, u"DejaVu Sans"};
  style.widthMinNumber = minWidth;
  style.marginLeft = 2;
  style.marginRight = 3;
  return style;
}

// The 32-bit pixels of image, row by row.
std::vector<uint32_t> Pixels(ZGLImage* image) {
  ZGLImageInfo info{};
  // A null lock leaves the result empty.
  const uint8_t* pixels = image->LockBuffer(&info, lockRead, nullptr);
  std::vector<uint32_t> out;
  for (int32_t y = 0; pixels != nullptr && y < info.height; ++y) {
    // Rows are stepped by the image's pitch in bytes, which may be more than four times the width;
    // the result is packed without such gaps.
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + int64_t{y} * info.pitchLine);
    out.insert(out.end(), row, row + info.width);
  }
  image->UnlockBuffer(lockRead);
  return out;
}

// Whether any pixel of rows [top, bottom) of image is not transparent.
bool Inked(ZGLImage* image, int top, int bottom) {
  const std::vector<uint32_t> pixels = Pixels(image);
  const int width = image->GetSize().w;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      // The index relies on the packed rows of Pixels and is not checked, so bottom must not pass
      // the image's height.
      if (pixels[static_cast<size_t>(y * width + x)] != 0) {
        return true;
      }
    }
  }
  return false;
}

class EditColumnTest : public sprite_test::SpriteFixture {
 protected:
  // Runs once before the suite's first test, so the font setup is in place before a column
  // measures or draws a digit.
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

TEST_F(EditColumnTest, WidensByDigitsWithOneMoveAndResize) {
  Column column;
  column.SetColumnStyle(Style());
  // The expected widths are multiples of the measured advance, so the test does not depend on the
  // exact glyph widths of the font.
  const int advance = column.GetDigitAdvance();
  ASSERT_GT(advance, 0);
  auto* edit = new CountingEdit;
  edit->SetText(Lines(99).c_str());
  column.AttachEdit(edit, true);
  column.SetColumnSize(300, 200);
  EXPECT_EQ(column.GetNumberAreaWidth(), 2 * advance);
  // The edit starts after the number area and both margins and takes the rest of the width: with
  // an advance of 10, 99 lines give x = 2 * 10 + 5 = 25 and a width of 275.
  EXPECT_EQ(edit->GetParameter().vDst.x, 2 * advance + 5);
  EXPECT_EQ(edit->GetImageSize().w, 300 - (2 * advance + 5));
  // Attaching and sizing together cost a single buffer.
  EXPECT_EQ(edit->buffers, 1);

  edit->SetSelection(-1, -1);
  // The line end takes the count from 99 to 100, so a third digit is needed and the edit moves
  // right and shrinks by one advance.
  edit->InsertText(u"\r\ny");
  ASSERT_EQ(edit->GetLineCount(), 100u);
  EXPECT_EQ(column.GetNumberAreaWidth(), 3 * advance);
  EXPECT_EQ(edit->GetParameter().vDst.x, 3 * advance + 5);
  EXPECT_EQ(edit->GetImageSize().w, 300 - (3 * advance + 5));
  EXPECT_EQ(edit->GetImageSize().h, 200);
  // The right edge is the last writable column, not one past it, hence the - 1.
  EXPECT_EQ(edit->GetEditStyle().text.context.rectWritable.right, 300 - (3 * advance + 5) - 1);
  EXPECT_EQ(edit->buffers, 2);
  ASSERT_NE(column.GetNumbersImage(), nullptr);
  EXPECT_EQ(column.GetNumbersImage()->GetSize().w, 3 * advance + 5);

  edit->InsertText(u"zz");  // the same line count: nothing moves
  EXPECT_EQ(edit->buffers, 2);
  // Together the two undos take back both insertions; the count falls to 99, and going back to two
  // digits costs one more buffer.
  edit->Undo();
  edit->Undo();
  EXPECT_EQ(edit->GetLineCount(), 99u);
  EXPECT_EQ(column.GetNumberAreaWidth(), 2 * advance);
  EXPECT_EQ(edit->buffers, 3);

  // A minimum wider than the digits holds.
  column.SetColumnStyle(Style(100));
  // The minimum replaces the digits' width and the margins still come on top, so the edit starts
  // at 100 + 2 + 3 = 105.
  EXPECT_EQ(column.GetNumberAreaWidth(), 100);
  EXPECT_EQ(edit->GetParameter().vDst.x, 105);
}

TEST_F(EditColumnTest, NothingIsLaidOutWithoutSizeOrEdit) {
  Column column;
  // No style has been set yet, so the advance is the fixed default and not a measured one.
  EXPECT_EQ(column.GetDigitAdvance(), Column::kDefaultDigitAdvance);
  column.SetColumnSize(100, 50);
  EXPECT_EQ(column.GetNumbersImage(), nullptr);
  auto* edit = new ZGLSpriteEdit;
  // The size is taken back before the edit comes, so the second half tests an edit without a size,
  // as the first tested a size without an edit.
  column.SetColumnSize(0, 0);
  column.AttachEdit(edit, true);
  EXPECT_EQ(column.GetNumbersImage(), nullptr);
  EXPECT_EQ(edit->GetImageSize().w, 0);
}

TEST_F(EditColumnTest, FormerListenerHearsEverythingAfterTheColumn) {
  // Declared before the edit, and the edit before the column, so each outlives the one that points
  // to it.
  CountingListener former;
  ZGLSpriteEdit edit;
  edit.SetEditListener(&former);
  {
    Column column;
    column.SetColumnStyle(Style());
    column.AttachEdit(&edit, false);
    column.SetColumnSize(200, 100);
    // The edit has one listener place, which the column takes; the counts below can rise only if
    // the column forwards what it hears.
    EXPECT_EQ(edit.GetEditListener(), static_cast<ZGLSpriteEditListener*>(&column));
    edit.SetText(u"a\r\nb\r\nc");
    edit.ScrollLines(1);
    EXPECT_EQ(former.changes, 1);
    EXPECT_EQ(former.scrolls, 1);
    EXPECT_GT(former.selections, 0);
    // Detaching by hand must restore the listener and clear the parent; attaching again then
    // leaves the same work to the column's destructor.
    column.DetachEdit();
    EXPECT_EQ(edit.GetEditListener(), &former);
    EXPECT_EQ(edit.GetParent(), nullptr);
    column.AttachEdit(&edit, false);
  }
  // The column's end gives the edit back, not owned, with its listener.
  EXPECT_EQ(edit.GetEditListener(), &former);
  EXPECT_EQ(edit.GetParent(), nullptr);
  edit.SetEditListener(nullptr);
}

TEST_F(EditColumnTest, NumbersAreDrawnLevelWithTheirLines) {
  Column column;
  column.SetColumnStyle(Style());
  auto* edit = new ZGLSpriteEdit;
  ZGLSpriteEdit::EditStyle style = edit->GetEditStyle();
  // A fixed pitch puts line n in pixel rows 20n to 20n + 19, the bands that the checks below look
  // at.
  style.text.context.pitchLine = 20;
  edit->SetEditStyle(style);
  edit->SetText(u"one\r\ntwo\r\n");  // the empty last line has no number
  column.AttachEdit(edit, true);
  column.SetColumnSize(200, 100);
  ZGLImage* numbers = column.GetNumbersImage();
  ASSERT_NE(numbers, nullptr);
  EXPECT_TRUE(Inked(numbers, 0, 20));
  EXPECT_TRUE(Inked(numbers, 20, 40));
  EXPECT_FALSE(Inked(numbers, 40, 100));
  // Taken unscrolled and without a provider, as the picture the coloured ones are compared with.
  const std::vector<uint32_t> plain = Pixels(numbers);

  // Scrolling one row draws "2" at the top when the image is prepared.
  edit->ScrollLines(1);
  column.UpdateChildBuffers(ZGLSprite::viewMono);
  EXPECT_TRUE(Inked(numbers, 0, 20));
  EXPECT_FALSE(Inked(numbers, 20, 100));
  // Scrolls back so that both numbers stand where they stood in the plain picture.
  edit->ScrollLines(-1);

  struct Case {
    // The column's default glyph colour must change nothing, while opaque red must leave only the
    // red part of each pixel.
    uint32_t color;
    bool same;
  } cases[] = {{Column::kGlyphColors, true}, {0xFFFF0000, false}};
  for (const Case& c : cases) {
    FixedColor provider(c.color);
    column.SetColorProvider(&provider);
    column.UpdateChildBuffers(ZGLSprite::viewMono);
    // "one" and its line end fill indices 0 to 4, so "two" starts at 5; the empty line at 10 is
    // not asked about, and no line is asked about twice.
    EXPECT_EQ(provider.starts, (std::vector<unsigned>{0, 5}));
    const std::vector<uint32_t> tinted = Pixels(numbers);
    EXPECT_EQ(tinted == plain, c.same) << std::hex << c.color;
    if (!c.same) {
      // At least one red pixel must turn up, or an image with nothing drawn would pass the check
      // on green and blue.
      bool red = false;
      for (const uint32_t pixel : tinted) {
        EXPECT_EQ(pixel & 0xFFFF, 0u);  // green and blue scaled to nothing
        red = red || (pixel & 0xFF0000) != 0;
      }
      EXPECT_TRUE(red);
    }
    // The provider dies at the end of this round, so the column must let go of it first.
    column.SetColorProvider(nullptr);
  }
}

TEST_F(EditColumnTest, StoredColumnReadsBackWithItsEditAndStyle) {
  Column column;
  column.SetColumnStyle(Style(30));
  auto* edit = new ZGLSpriteEdit;
  edit->SetText(u"stored\r\ntext");
  column.AttachEdit(edit, true);
  column.SetColumnSize(240, 80);
  SSystem::SSmartBuffer stored;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&column, &stored), 0);

  // Writing left the position at the end of the buffer.
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&stored));
  // The reader hands back the base type; the cast gives null if the stored object was not a
  // column.
  auto* read = vkl_cast<Column>(object.get());
  ASSERT_NE(read, nullptr);
  ZGLSpriteEdit* readEdit = read->GetEdit();
  ASSERT_NE(readEdit, nullptr);
  EXPECT_EQ(readEdit->GetParent(), read);
  EXPECT_EQ(std::u16string(readEdit->GetText().GetString()), u"stored\r\ntext");
  EXPECT_EQ(readEdit->GetEditListener(), static_cast<ZGLSpriteEditListener*>(read));
  const Column::ColumnStyle& style = read->GetColumnStyle();
  EXPECT_EQ(std::u16string(style.font.strFace), u"DejaVu Sans");
  EXPECT_EQ(style.font.nSize, 16);
  EXPECT_EQ(style.widthMinNumber, 30);
  EXPECT_EQ(style.marginLeft, 2);
  EXPECT_EQ(style.marginRight, 3);
  // Laid out again at its stored size.
  ASSERT_NE(read->GetNumbersImage(), nullptr);
  // Two lines need one digit, so the stored minimum of 30 decides: 30 + 2 + 3 = 35, which is also
  // where the edit starts.
  EXPECT_EQ(read->GetNumbersImage()->GetSize().w, 35);
  EXPECT_EQ(readEdit->GetParameter().vDst.x, 35);

  // A copy listens to its own edit.
  std::unique_ptr<ZGLObject> duplicate(column.Duplicate());
  auto* copy = vkl_cast<Column>(duplicate.get());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetEdit(), nullptr);
  EXPECT_NE(copy->GetEdit(), edit);
  EXPECT_EQ(copy->GetEdit()->GetEditListener(), static_cast<ZGLSpriteEditListener*>(copy));
  // Duplicating must leave the original edit's listener as it was.
  EXPECT_EQ(edit->GetEditListener(), static_cast<ZGLSpriteEditListener*>(&column));
}

std::vector<uint8_t> Record(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  // An EXPECT and not an ASSERT, because ASSERT returns without a value and so fits only void
  // functions.
  EXPECT_EQ(ZGLObject::WriteObjectToStream(object, &file), 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// Where two written forms part ("" when they do not).
std::string Parting(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Given both ends, mismatch stops at the end of the shorter form, so a form that is only a
  // prefix of the other is also reported: 8 bytes against 10 gives "byte 8 of 8 and 10".
  const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (at.first == a.end() && at.second == b.end()) {
    return "";
  }
  return "byte " + std::to_string(at.first - a.begin()) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size());
}

// Takes the bytes by value, since the file wants a pointer to non-const data and the caller
// compares its own bytes afterwards.
std::unique_ptr<Column> ReadColumn(std::vector<uint8_t> bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  if (vkl_cast<Column>(object.get()) == nullptr) {
    return nullptr;
  }
  // Ownership is released only after the type check; an object of another class is deleted on the
  // null return above.
  return std::unique_ptr<Column>(static_cast<Column*>(object.release()));
}

// Columns as code and skins leave them, each written, read back and written
// again: the same bytes from the first round, and the same column and edit.
TEST_F(EditColumnTest, StoredColumnsReadBackTheSameFromTheFirstRound) {
  // Sets values for both fonts, the flags and the caret interval, so a field dropped or swapped in
  // storage shows up in the comparison.
  ZGLSpriteEdit::EditStyle password;
  password.text.font = {2, 20, u"DejaVu Sans"};
  password.flags = ZGLSpriteEdit::flagStylePassword | ZGLSpriteEdit::flagIMEFontValid | ZGLSpriteEdit::flagLineWrap;
  password.imeFont = {1, 24, u"IME Face"};
  password.msecCaretInterval = 700;
  struct Case {
    const char* name;
    bool edit;
    bool owned;
    int width;
    int height;
    std::u16string text;
    const ZGLSpriteEdit::EditStyle* style;
    int scroll;
  } cases[] = {
      {"sized, owned edit", true, true, 240, 80, u"stored\r\ntext", nullptr, 0},
      {"sized, edit held elsewhere", true, false, 240, 80, u"held", nullptr, 0},
      {"not sized", true, true, 0, 0, u"not sized", nullptr, 0},
      {"narrower than its numbers", true, true, 20, 80, u"x", nullptr, 0},
      {"a hundred lines, scrolled", true, true, 200, 60, Lines(100), nullptr, 40},
      {"an edit with its own style", true, true, 300, 90, u"a\rb\nc\r\n\td", &password, 1},
      {"no edit", false, false, 120, 40, u"", nullptr, 0},
  };
  for (const Case& c : cases) {
    Column column;
    column.SetColumnStyle(Style(12));
    std::unique_ptr<ZGLSpriteEdit> held;
    if (c.edit) {
      auto* edit = new ZGLSpriteEdit;
      if (c.style != nullptr) {
        edit->SetEditStyle(*c.style);
      }
      edit->SetText(c.text.c_str());
      edit->SetPromptText(u"prompt");
      if (!c.owned) {
        // An edit the column does not own is kept here, so that it is deleted once.
        held.reset(edit);
      }
      column.AttachEdit(edit, c.owned);
    }
    column.SetColumnSize(c.width, c.height);
    if (c.edit) {
      column.GetEdit()->ScrollLines(c.scroll);
    }
    const std::vector<uint8_t> first = Record(&column);
    std::unique_ptr<Column> read = ReadColumn(first);
    ASSERT_NE(read, nullptr) << c.name;
    // The second writing is compared with the first byte by byte, which also covers stored fields
    // that the checks below do not name.
    EXPECT_EQ(Parting(Record(read.get()), first), "") << c.name;
    EXPECT_EQ(read->GetColumnSize().w, c.width) << c.name;
    EXPECT_EQ(read->GetColumnSize().h, c.height) << c.name;
    EXPECT_EQ(read->GetNumberAreaWidth(), column.GetNumberAreaWidth()) << c.name;
    EXPECT_EQ(read->GetNumbersImage() != nullptr, column.GetNumbersImage() != nullptr) << c.name;
    // Must stop the test on a mismatch, because the block below dereferences both edits.
    ASSERT_EQ(read->GetEdit() != nullptr, c.edit) << c.name;
    if (c.edit) {
      ZGLSpriteEdit* edit = column.GetEdit();
      ZGLSpriteEdit* readEdit = read->GetEdit();
      EXPECT_EQ(std::u16string(readEdit->GetText().GetString()), c.text) << c.name;
      EXPECT_EQ(readEdit->GetParameter().vDst.x, edit->GetParameter().vDst.x) << c.name;
      EXPECT_EQ(readEdit->GetImageSize().w, edit->GetImageSize().w) << c.name;
      EXPECT_EQ(readEdit->GetImageSize().h, edit->GetImageSize().h) << c.name;
      EXPECT_EQ(readEdit->GetEditStyle().flags, edit->GetEditStyle().flags) << c.name;
      const ZGLRect& was = edit->GetEditStyle().text.context.rectWritable;
      const ZGLRect& is = readEdit->GetEditStyle().text.context.rectWritable;
      // Compared as vectors so that a failure prints all four edges.
      EXPECT_EQ(std::vector<int>({is.left, is.top, is.right, is.bottom}),
              std::vector<int>({was.left, was.top, was.right, was.bottom})) << c.name;
      EXPECT_EQ(readEdit->GetEditListener(), static_cast<ZGLSpriteEditListener*>(read.get())) << c.name;
    }
    // The held edit is declared after the column and so destroyed before it; the column must have
    // let go of it by then.
    column.DetachEdit();
  }
}

// A bad edit index reads as no edit; a short stream, a bad face count or a
// stored area whose images would pass the stored edit's cap fails the read,
// before the column takes the edit.
TEST_F(EditColumnTest, BadStoredColumnData) {
  Column column;
  column.SetColumnStyle(Style());
  column.AttachEdit(new ZGLSpriteEdit, true);
  // At 2000 rows of 4-byte pixels a width of 1000 takes 8,000,000 bytes, but 16800 takes
  // 134,400,000, just over 2^27 = 134,217,728.
  column.SetColumnSize(100, 2000);
  SSystem::SSmartBuffer base;
  // The qualified call writes the base class part alone; its length tells where the column's own
  // data begins in the full record.
  ASSERT_EQ(column.ZGLSprite::WriteObject(&base), 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(column.WriteObject(&file), 0);
  std::vector<uint8_t> good(static_cast<size_t>(file.GetLength()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(good.data(), static_cast<unsigned>(good.size()));
  const size_t faceCount = static_cast<size_t>(base.GetLength()) + Column::ColumnStyle::kStoredBytes;
  // Counted back from the end, because the face name and what precedes it vary in length; a change
  // to the stored tail must be followed here.
  const size_t width = good.size() - 16;
  const size_t index = good.size() - 8;
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
    // Where not 0, the record is cut to this many bytes and offset and value are not used.
    size_t cut;
    int result;
    // An index past the children still reads with result 0 but leaves no edit, whereas a failed
    // read gives 1 and no edit.
    bool edit;
  } cases[] = {
      {"as written", width, 100, 0, 0, true},
      {"edit index past the children", index, 5, 0, 0, false},
      {"face count beyond the stream", faceCount, 1000, 0, 1, false},
      {"short style", 0, 0, faceCount - 4, 1, false},
      {"short tail", 0, 0, good.size() - 1, 1, false},
      {"a wider area", width, 1000, 0, 0, true},
      {"an area past 2^27 bytes", width, 16800, 0, 1, false},
      {"a width past an image's", width, 0x7FFFFFFF, 0, 1, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.cut != 0) {
      bytes.resize(c.cut);
    } else {
      for (int i = 0; i < 4; ++i) {
        // Stores the value lowest byte first: 16800 is 0x41A0 and becomes A0 41 00 00.
        bytes[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
      }
    }
    Column target;
    SSystem::SMemoryReferenceFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(target.ReadObject(&in), c.result) << c.name;
    EXPECT_EQ(target.GetEdit() != nullptr, c.edit) << c.name;
    // The cases that read well and keep an edit are those that patch the width, so value is the
    // width to expect; the height stays 2000.
    if (c.result == 0 && c.edit) {
      EXPECT_EQ(target.GetColumnSize().w, static_cast<int32_t>(c.value)) << c.name;
      EXPECT_EQ(target.GetEdit()->GetImageSize().h, 2000) << c.name;
    }
  }
}

}  // namespace
