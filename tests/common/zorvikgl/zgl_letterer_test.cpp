// The letterer: layout rules as rows of one table over a font of fixed
// cells, then Japanese and Latin text from the IPA and DejaVu faces laid out,
// decorated, merged and drawn through a software paint context.
#include "common/zorvikgl/zgl_letterer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "font_test_support.h"

namespace {

using ZorvikGL::ZGLGlyphMetrics;
using ZorvikGL::ZGLLetterer;
using ZorvikGL::ZGLLetteringContext;

// Cells of 8 x 16 for codes to 255 (4 x 16 for the hyphen) and 16 x 16
// above; ink from 1 pixel in and 2 down, 12 rows high; spaces blank.
class CellFont : public ZorvikGL::ZGLFontObject {
 public:
  int SetStyle(const ZorvikGL::ZGLFontStyle*) override { return 0; }
  int GetMetrics(uint8_t* bitmap, unsigned size, ZGLGlyphMetrics* m, unsigned code) override {
    // A low surrogate gets neither width nor ink, so the pair as a whole advances by the 16 pixels
    // given to its first half.
    if (code >= 0xDC00 && code <= 0xDFFF) {
      *m = {0, 13, 3, 0, 0, 16, 0, 0, 0, 0};
      return 0;
    }
    // The hyphen is half as wide as a letter, so a line can have room for a hyphen where another
    // letter would not fit.
    const int32_t advance = code == '-' ? 4 : (code <= 255 ? 8 : 16);
    // Control codes such as tab and line feed are blank too but still report an advance of 8, so
    // any other width they get in a layout comes from the letterer.
    const bool blank = code == ' ' || code == 0x3000 || code < 32;
    *m = {0, 13, 3, 0, advance, 16, 1, 2, blank ? 0 : advance - 2, blank ? 0 : 12};
    // A null bitmap asks for the metrics alone. Otherwise the fill stops at the smaller of the
    // buffer size and the box area, so a short buffer is not overrun.
    if (bitmap != nullptr) {
      std::fill(bitmap, bitmap + std::min<unsigned>(size, static_cast<unsigned>(m->boxWidth * m->boxHeight)), 255);
    }
    return 0;
  }
};

// The right and bottom edges are inclusive: Context(80) is 81 pixels wide, which holds ten narrow
// or five wide cells with one pixel to spare. The default bottom of 199 leaves 200 rows, enough
// for the whole text of the rows that use it.
ZGLLetteringContext Context(int32_t right, int32_t bottom = 199) {
  ZGLLetteringContext context;
  context.SetDefaults();
  context.rectWritable = {0, 0, right, bottom};
  return context;
}

// The letters' codes line by line ('|' between lines); vertical columns are
// lines too.
std::u16string Lines(const ZGLLetterer& letterer, bool vertical) {
  // A break is recognised from the position across the writing direction: y changes between rows,
  // x between columns. Justification moves letters only along the line, so it adds no false
  // breaks. An inserted hyphen is a letter of its own and shows up here.
  std::u16string text;
  for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
    const ZGLLetterer::Letter& letter = letterer.GetLetter(i);
    if (i > 0) {
      const ZGLLetterer::Letter& previous = letterer.GetLetter(i - 1);
      if ((vertical ? previous.x != letter.x : previous.y != letter.y)) {
        text += u'|';
      }
    }
    text += letter.code;
  }
  return text;
}

// One layout case. The context is held by value because LayoutText writes the next pen position
// back into it, and the optional check sees that updated context.
struct LayoutRow {
  const char* name;
  ZGLLetteringContext context;
  std::u16string text;
  std::u16string lines;
  std::function<void(const ZGLLetterer&, const ZGLLetteringContext&)> check;
};

const ZGLLetterer::Letter& At(const ZGLLetterer& letterer, unsigned index) { return letterer.GetLetter(index); }

std::vector<LayoutRow> LayoutRows() {
  std::vector<LayoutRow> rows;
  // The context is taken by value, so a block can go on changing its own copy between two calls
  // without touching rows already added. The changes accumulate: a second row from one block keeps
  // the settings of the first unless the block resets them.
  auto add = [&rows](const char* name, ZGLLetteringContext context, std::u16string text, std::u16string lines,
                     std::function<void(const ZGLLetterer&, const ZGLLetteringContext&)> check = nullptr) {
    rows.push_back({name, context, std::move(text), std::move(lines), std::move(check)});
  };
  // The letter ends at 8 and the next stop is at 64, so the tab is 64 - 8 = 56 wide.
  add("tab stops every 64 by default", Context(300), u"a\tb", u"a\tb", [](auto& l, auto&) {
    EXPECT_EQ(At(l, 1).advance, 56);
    EXPECT_EQ(At(l, 2).x, 64);
  });
  {
    // One fixed cell is pitch plus offset, 10 + 2 = 12 pixels, and four cells put the stop at 48.
    auto c = Context(300);
    c.pitchChar = 10;
    c.offsetChar = 2;
    add("tab stops every 4 fixed pitches", c, u"a\tb", u"a\tb", [](auto& l, auto&) { EXPECT_EQ(At(l, 2).x, 48); });
  }
  add("a pen on a stop moves a whole tab", Context(300), u"\tb", u"\tb", [](auto& l, auto&) {
    EXPECT_EQ(At(l, 0).advance, 64);
    EXPECT_EQ(At(l, 1).x, 64);
  });
  {
    auto c = Context(300);
    c.pitchTab = -10;
    add("a negative tab distance is 64", c, u"a\tb", u"a\tb", [](auto& l, auto&) { EXPECT_EQ(At(l, 2).x, 64); });
    // Here the cell is 4 - 4 = 0 wide, so four cells would give a stop distance of 0; the default
    // of 64 takes over.
    c = Context(300);
    c.pitchChar = 4;
    c.offsetChar = -4;
    add("a fixed pitch without width tabs by 64", c, u"\tb", u"\tb", [](auto& l, auto&) { EXPECT_EQ(At(l, 1).x, 64); });
  }
  {
    // The extra width appears where narrow and wide letters meet: 8 + 5 = 13 and 16 + 3 = 19. In
    // the third row the blank stands between the two classes, so the wide letter starts at 8 + 8 =
    // 16.
    auto c = Context(300);
    c.widthSpaceToWide = 5;
    c.widthSpaceToNarrow = 3;
    add("space from narrow to wide", c, u"Aあ", u"Aあ", [](auto& l, auto&) { EXPECT_EQ(At(l, 1).x, 13); });
    add("space from wide to narrow", c, u"あA", u"あA", [](auto& l, auto&) { EXPECT_EQ(At(l, 1).x, 19); });
    add("a space between adds nothing", c, u"A あ", u"A あ", [](auto& l, auto&) { EXPECT_EQ(At(l, 2).x, 16); });
  }
  // Five wide cells fill 80 of the 81 pixels, so the stop has no room. It may not begin a line, so
  // the last letter before it moves down too. In the next row both marks are prohibited at a line
  // start, and the letter before the pair goes along.
  add("the full stop takes the character before it along", Context(80), u"あいうえお。", u"あいうえ|お。");
  add("a closing bracket and stop take one more along", Context(80), u"あいうえ」。", u"あいう|え」。");
  {
    auto c = Context(80);
    c.strProhibition = nullptr;
    add("without a list the stop begins the line", c, u"あいうえお。", u"あいうえお|。");
  }
  // Six letters and the space take 56 pixels and the word needs 32 more, 88 against 81. The whole
  // word moves down, and the space before it goes with it.
  add("a short word moves with the character before it", Context(80), u"aaaaaa bcde", u"aaaaaa| bcde");
  // Ten letters take 80 pixels and a hyphen 4 more, which is 84 against 81, so the tenth letter
  // gives up its place to the hyphen. With a right edge of 84, as in the next row, the line is 85
  // wide and the hyphen fits after ten letters.
  add("a long word is hyphenated without a character lost", Context(80), u"abcdefghijklmn", u"abcdefghi-|jklmn");
  add("a hyphen that fits goes before the character", Context(84), u"abcdefghijklmn", u"abcdefghij-|klmn");
  {
    auto c = Context(80);
    // Zero turns hyphenation off, so the word is cut at the last cell that fits.
    c.minHyphening = 0;
    add("without hyphenation the word breaks where it must", c, u"abcdefghijklmn", u"abcdefghij|klmn");
  }
  {
    // The line is 86 pixels wide and ten cells take 80. The six spare pixels are spread over the
    // nine gaps, so a gap grows by one pixel or not at all, and the last letter ends exactly at
    // 86.
    auto c = Context(85);
    c.minHyphening = 0;
    add("a wrapped line is justified to the right edge", c, u"abc abc abc abc", u"abc abc ab|c abc",
        [](auto& l, auto&) {
          EXPECT_EQ(At(l, 0).x, 0);
          EXPECT_EQ(At(l, 9).x + At(l, 9).advance, 86);
          for (unsigned i = 1; i < 10; ++i) {
            const int gap = At(l, i).x - At(l, i - 1).x - 8;
            EXPECT_TRUE(gap == 0 || gap == 1) << i;
          }
        });
    // Same text and rectangle as the row before, but the fixed pitch keeps letters on multiples of
    // 8 and leaves the six spare pixels at the end of the line.
    c.pitchChar = 8;
    add("a fixed pitch line is never justified", c, u"abc abc abc abc", u"abc abc ab|c abc", [](auto& l, auto&) {
      for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(At(l, i).x, 8 * static_cast<int>(i));
      }
    });
  }
  {
    // The column is 49 pixels high and three cells take 48, so one pixel is left for justification
    // and the third letter lies at 33, not 32. The next column starts one cell further left, at
    // 100 - 16 = 84.
    auto c = Context(120, 48);
    c.flagVertical = 1;
    c.ptNext = {100, 0};
    add("vertical columns run leftwards", c, u"あいうえお", u"あいう|えお", [](auto& l, auto&) {
      EXPECT_EQ(At(l, 0).x, 100);
      EXPECT_EQ(At(l, 2).y, 33);  // the wrapped column is justified by one pixel
      EXPECT_EQ(At(l, 3).x, 84);
      EXPECT_EQ(At(l, 3).y, 0);
    });
  }
  {
    // The line is 24 high and the font 16. Three quarters of the 8 extra pixels is 6, added to the
    // glyph's own offset of 2. Once a fixed pitch is set, three quarters of the full 24 is used
    // instead, which is 18.
    auto c = Context(300);
    c.pitchLine = 24;
    add("a taller line lowers the glyphs by three quarters", c, u"aあ", u"aあ",
        [](auto& l, auto&) { EXPECT_EQ(At(l, 0).originY, 2 + 6); });
    c.pitchChar = 16;
    add("with a fixed pitch the whole line pitch counts", c, u"aあ", u"aあ",
        [](auto& l, auto&) { EXPECT_EQ(At(l, 1).originY, 2 + 18); });
  }
  {
    // The two letters take 16 pixels, so they start at 80 - 16 = 64, or at half that when centred.
    // The line feed stays as a letter on the line it ends but adds no width; with its cell of 8
    // the start would be 56.
    auto c = Context(80);
    c.typeAlignment = 1;
    add("a line feed ends a line aligned to the end", c, u"ab\ncd", u"ab\n|cd", [](auto& l, auto&) {
      EXPECT_EQ(At(l, 0).x, 64);
      EXPECT_EQ(At(l, 3).y, 16);
    });
    c.typeAlignment = 2;
    add("centred lines", c, u"ab\ncd", u"ab\n|cd", [](auto& l, auto&) { EXPECT_EQ(At(l, 0).x, 32); });
  }
  {
    // The indent applies to a line made by wrapping, not to one begun by a line feed: letter 10 is
    // the first after the wrap and starts at 8, letter 14 is the first after the line feed and
    // starts at 0.
    auto c = Context(80);
    c.widthIndent = 8;
    c.minHyphening = 0;
    add("wrapped lines are indented", c, u"aaaaaaaaaabbb\ncc", u"aaaaaaaaaa|bbb\n|cc", [](auto& l, auto&) {
      EXPECT_EQ(At(l, 10).x, 8);
      EXPECT_EQ(At(l, 14).x, 0);
    });
  }
  // Each letter is 16 wide in a rectangle of 11, yet one is placed per line so that the layout
  // moves on. The third line's pen height, 2 * 16 = 32, is read back from the context.
  add("a character wider than the rectangle takes a line of its own", Context(10), u"あいう", u"あ|い|う",
      [](auto& l, auto& c) { EXPECT_EQ(c.ptNext.y, 32); });
  // Letters correspond to UTF-16 units, so an index into the text still matches an index into the
  // letters. The second half has no image and no advance, and the letter after it starts at 16.
  add("a surrogate pair makes two letters, the second blank", Context(300), u"\U0002000Ba", u"\U0002000Ba",
      [](auto& l, auto&) {
        EXPECT_EQ(At(l, 0).advance, 16);
        EXPECT_EQ(At(l, 1).pImage, nullptr);
        EXPECT_EQ(At(l, 1).advance, 0);
        EXPECT_EQ(At(l, 2).x, 16);
      });
  return rows;
}

class LettererTest : public font_test::FontFixture {};

TEST_F(LettererTest, LayoutRules) {
  for (LayoutRow& row : LayoutRows()) {
    SCOPED_TRACE(row.name);
    CellFont font;
    ZGLLetterer letterer;
    // The return value counts the text units laid out, not the letters made: a hyphenated row has
    // one letter more than its text. The rectangles in the table have room for the entire text.
    EXPECT_EQ(letterer.LayoutText(&font, &row.context, row.text.c_str()), row.text.size());
    EXPECT_EQ(Lines(letterer, (row.context.flagVertical & 1) != 0), row.lines);
    if (row.check) {
      row.check(letterer, row.context);
    }
  }
}

// A bottom of 31 leaves 32 rows, two lines of 16 pixels. Ten letters fit on a line, so 20 are
// consumed, and that count is also the offset at which the next call resumes with a fresh context.
TEST_F(LettererTest, LayoutStopsAtTheRectanglesBottom) {
  CellFont font;
  ZGLLetterer letterer;
  auto context = Context(80, 31);
  context.pitchLine = 16;
  context.minHyphening = 0;
  const std::u16string text = u"aaaaaaaaaabbbbbbbbbbcccc";
  EXPECT_EQ(letterer.LayoutText(&font, &context, text.c_str()), 20u);
  EXPECT_EQ(Lines(letterer, false), u"aaaaaaaaaa|bbbbbbbbbb");
  // The caller goes on from there on the next page.
  ZGLLetterer next;
  auto page = Context(80, 31);
  EXPECT_EQ(next.LayoutText(&font, &page, text.c_str() + 20), 4u);
  ZorvikGL::ZGLImageRect bounds{};
  ZGLLetterer empty;
  empty.GetBoundingRect(&bounds);
  EXPECT_EQ(bounds.w, 0);
  EXPECT_EQ(bounds.h, 0);
  letterer.GetBoundingRect(&bounds);
  // The box covers ink, not cells. The last letter of the first line starts at 72 + 1 = 73, so its
  // ink runs from 74 to 80 and the width is 80 - 1 = 79. The height runs from row 2 to the end of
  // the ink on the second line, 16 + 2 + 12 = 30.
  EXPECT_EQ(bounds.x, 1);
  EXPECT_EQ(bounds.y, 2);
  EXPECT_EQ(bounds.w, 79);  // the wrapped first line is justified by one pixel
  EXPECT_EQ(bounds.h, 16 + 12);
}

// Lettering records come from stored data and scripts: pitches, spaces and
// indents at the ends of the 32-bit range lay out and merge without
// overflowing the pen (the sanitizers of the test build stop at any
// overflow), and the pen stays at the edge of the range.
TEST_F(LettererTest, ExtremeRecordValuesHoldThePenInRange) {
  struct Case {
    const char* name;
    void (*change)(ZGLLetteringContext&);
  } cases[] = {
      {"huge fixed pitch", [](ZGLLetteringContext& c) { c.pitchChar = INT32_MAX; }},
      {"huge scale and offset", [](ZGLLetteringContext& c) { c.scalePitch = INT32_MAX, c.offsetChar = INT32_MAX; }},
      {"most negative offset", [](ZGLLetteringContext& c) { c.offsetChar = INT32_MIN; }},
      {"huge spaces between classes",
       [](ZGLLetteringContext& c) { c.widthSpaceToWide = INT32_MAX, c.widthSpaceToNarrow = INT32_MIN; }},
      {"huge tab from a fixed pitch", [](ZGLLetteringContext& c) { c.pitchChar = INT32_MAX / 2, c.offsetChar = INT32_MAX / 2; }},
      {"huge indent and line pitch", [](ZGLLetteringContext& c) { c.widthIndent = INT32_MAX, c.pitchLine = INT32_MIN; }},
      {"edges at the ends of the range",
       [](ZGLLetteringContext& c) { c.rectWritable = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, c.ptNext = {INT32_MAX, 0}; }},
  };
  CellFont font;
  // The text mixes a tab, narrow and wide letters, a space, a word long enough to wrap and a line
  // feed, so that each extreme value meets the layout step that uses it.
  const std::u16string text = u"ab\tc\u3042d e\u3044\u3044\u3044fghijklmnop\nq";
  for (const Case& c : cases) {
    for (const uint16_t vertical : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (vertical != 0 ? " vertical" : ""));
      auto context = Context(80);
      context.flagVertical = vertical;
      c.change(context);
      ZGLLetterer letterer;
      // Extreme values may end the layout early, so just the upper bound is checked. Merging may
      // also refuse, which is accepted; when it succeeds, one letter must remain.
      EXPECT_LE(letterer.LayoutText(&font, &context, text.c_str()), text.size());
      // Letters far apart merge into one image without overflowing their places.
      if (letterer.MergeLetters() == 0) {
        EXPECT_EQ(letterer.GetLetterCount(), 1u);
      }
    }
  }
}

TEST_F(LettererTest, JapaneseParagraphKeepsEveryCharacterAndItsRules) {
  ZorvikGL::ZGLFont font;
  const auto style = font_test::Style(u"Default", 24);
  font.SetStyle(&style);
  const std::u16string text =
      u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
      u"ニャーニャー泣いていた事だけは記憶している。「吾輩はここで始めて人間というものを見た。」";
  ZGLLetterer letterer;
  // The rectangle is 216 pixels wide, nine cells of 24. The right edge is inclusive, hence the
  // minus one.
  auto context = Context(24 * 9 - 1, 1000);
  EXPECT_EQ(letterer.LayoutText(&font, &context, text.c_str()), text.size());
  // Equal counts show that no hyphen was inserted and no character dropped. The text itself holds
  // no '|', so removing the separators must give it back unchanged.
  ASSERT_EQ(letterer.GetLetterCount(), text.size());
  const std::u16string lines = Lines(letterer, false);
  std::u16string joined;
  for (char16_t c : lines) {
    if (c != u'|') joined += c;
  }
  EXPECT_EQ(joined, text);
  // No line begins with a character of the prohibition list, and every
  // line stays within the rectangle.
  const std::u16string prohibited = ZorvikGL::g_szDefaultProhibition;
  // A separator is written only just before a letter, so there is a character at the next index to
  // look up.
  for (size_t at = lines.find(u'|'); at != std::u16string::npos; at = lines.find(u'|', at + 1)) {
    EXPECT_EQ(prohibited.find(lines[at + 1]), std::u16string::npos) << at;
  }
  for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
    const auto& letter = letterer.GetLetter(i);
    EXPECT_LE(letter.x + letter.advance, context.rectWritable.right + 1) << i;
    EXPECT_GE(letter.x, 0);
  }
  EXPECT_GT(std::count(lines.begin(), lines.end(), u'|'), 6);
}

// A 32-bit target image filled with one colour, drawn on through a paint
// context.
struct Canvas {
  // The image is declared before the context that draws on it, so it is destroyed after it; the
  // destructor detaches the two before either goes away.
  ZorvikGL::ZGLImage image;
  ZorvikGL::ZGLPaintContext context;
  Canvas(int width, int height, uint32_t background) {
    image.CreateBuffer(width, height, ZorvikGL::formatARGB, 32);
    ZorvikGL::ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
    for (int y = 0; y < height; ++y) {
      // The line pitch is in bytes and need not equal four times the width, so the fill goes row
      // by row. The 64-bit product keeps the offset from overflowing.
      std::fill_n(reinterpret_cast<uint32_t*>(pixels + int64_t{y} * info.pitchLine), width, background);
    }
    image.UnlockBuffer(ZorvikGL::lockWrite);
    context.AttachTargetImage(&image, nullptr, nullptr);
  }
  ~Canvas() { context.DetachTargetImage(); }
  uint32_t Pixel(int x, int y) {
    uint32_t value = 0;
    image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
    return value;
  }
};

TEST_F(LettererTest, DecorationGrowsByTheBordersAndDrawsThem) {
  ZorvikGL::ZGLFont font;
  const auto style = font_test::Style(u"Default", 40);
  font.SetStyle(&style);
  // Both letterers lay out the same character with equal settings, so the undecorated one serves
  // as the measure for the other.
  ZGLLetterer plain;
  ZGLLetterer decorated;
  auto context = Context(400);
  auto context2 = Context(400);
  plain.LayoutText(&font, &context, u"字");
  decorated.LayoutText(&font, &context2, u"字");
  ZGLLetterer::Decoration decoration = {};
  decoration.nFlags = ZGLLetterer::flagBorder | ZGLLetterer::flagBorder2;
  decoration.rgbaBody = 0xFFFFFFFF;
  decoration.widthBorder = 3;
  decoration.rgbaBorder = 0xFF000000;
  decoration.widthBorder2 = 2;
  decoration.rgbaBorder2 = 0xFFFF0000;
  decorated.DecorateLetters(&decoration, 0, -1);
  const auto& before = plain.GetLetter(0);
  const auto& after = decorated.GetLetter(0);
  ASSERT_NE(after.pImage, nullptr);
  // The borders add up to 3 + 2 = 5 pixels on each side. The image grows by 10 both ways, and the
  // origin moves back by 5 so that the body stays where it was.
  EXPECT_EQ(after.pImage->width, before.pImage->width + 2 * 5);
  EXPECT_EQ(after.pImage->height, before.pImage->height + 2 * 5);
  EXPECT_EQ(after.originX, before.originX - 5);
  EXPECT_EQ(after.originY, before.originY - 5);
  // Drawn on grey: white strokes inside black inside red; the corner away
  // from the ink stays grey.
  Canvas canvas(200, 100, 0xFF808080);
  decorated.DrawLetters(&canvas.context, 10, 10);
  // The drawing is finished before the pixels are read back.
  canvas.context.Finish();
  std::map<uint32_t, int> counts;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      ++counts[canvas.Pixel(x, y)];
    }
  }
  // Smoothed edges blend neighbouring colours, and such pixels match none of the three values. The
  // checks therefore ask for a minimum of pure pixels instead of an exact number.
  EXPECT_GT(counts[0xFFFFFFFF], 50);
  EXPECT_GT(counts[0xFF000000], 50);
  EXPECT_GT(counts[0xFFFF0000], 20);
  EXPECT_EQ(canvas.Pixel(199, 99), 0xFF808080u);

  // Widths beyond the limit are the limit; negative ones nothing.
  ZGLLetterer wide;
  auto context3 = Context(400);
  wide.LayoutText(&font, &context3, u"字");
  // The first width is cut to the limit and the second counts as zero, so each side grows by
  // exactly the limit although both border flags are still set.
  decoration.widthBorder = 100000;
  decoration.widthBorder2 = -7;
  wide.DecorateLetters(&decoration, 0, -1);
  EXPECT_EQ(wide.GetLetter(0).pImage->width, before.pImage->width + 2 * ZGLLetterer::kMaxBorderWidth);
}

TEST_F(LettererTest, BodyGradientShadowAndMerge) {
  ZorvikGL::ZGLFont font;
  const auto style = font_test::Style(u"DejaVu Sans", 48);
  font.SetStyle(&style);
  const uint32_t colors[] = {0xFFFF0000, 0xFF0000FF};
  ZGLLetterer::Decoration decoration = {};
  decoration.nFlags = ZGLLetterer::flagBodyGradient;
  decoration.pBodyColors = colors;
  decoration.countBodyColors = 2;
  decoration.periodBodyColors = -5;  // one pass over the height
  ZGLLetterer letterer;
  auto context = Context(400);
  letterer.LayoutText(&font, &context, u"I");
  letterer.DecorateLetters(&decoration, 0, -1);
  const ZorvikGL::ZGLImageBuffer* image = letterer.GetLetter(0).pImage;
  ASSERT_NE(image, nullptr);
  auto pixel = [image](int x, int y) {
    return *reinterpret_cast<const uint32_t*>(image->pPixels + int64_t{y} * image->pitchLine + x * 4);
  };
  // The middle column of this letter runs through its stem, so it has ink from the first row to
  // the last and shows the whole gradient.
  const int mid = image->width / 2;
  EXPECT_EQ(pixel(mid, 0) & 0xFF, 0u);                       // red at the top
  EXPECT_GT((pixel(mid, image->height - 1) & 0xFF), 0xE0u);  // blue at the bottom

  // A shadow only falls from borders; merging keeps the letters' places.
  decoration = {};
  decoration.nFlags = ZGLLetterer::flagShadow | ZGLLetterer::flagBorder;
  decoration.rgbaBody = 0xFFFFFFFF;
  decoration.widthBorder = 1;
  decoration.rgbaBorder = 0xFF000000;
  decoration.rgbaShadow = 0x80FFFFFF;
  decoration.ptShadow = {4, 4};
  ZGLLetterer line;
  auto lineContext = Context(400);
  line.LayoutText(&font, &lineContext, u"Hi字");
  ZorvikGL::ZGLImageRect before{};
  // Decoration enlarges the images, so the box to compare with is taken after it and before the
  // merge.
  line.DecorateLetters(&decoration, 0, -1);
  line.GetBoundingRect(&before);
  ASSERT_EQ(line.MergeLetters(), 0);
  ASSERT_EQ(line.GetLetterCount(), 1u);
  ZorvikGL::ZGLImageRect after{};
  line.GetBoundingRect(&after);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.w, before.w);
  EXPECT_EQ(after.h, before.h);

  ZGLLetterer blank;
  auto blankContext = Context(400);
  {
    // The shadow is cast by the border, moved by its offset: the image
    // grows by the border on each side and by the offset to the lower right.
    ZGLLetterer plain;
    ZGLLetterer shadowed;
    auto plainContext = Context(400);
    auto shadowContext = Context(400);
    plain.LayoutText(&font, &plainContext, u"I");
    shadowed.LayoutText(&font, &shadowContext, u"I");
    // Shadow and border are both opaque here, so the pixels checked below hold exact colours and
    // not blends.
    decoration.rgbaShadow = 0xFF0000FF;
    decoration.rgbaBorder = 0xFFFFFFFF;
    shadowed.DecorateLetters(&decoration, 0, -1);
    const auto* glyph = plain.GetLetter(0).pImage;
    const auto* image = shadowed.GetLetter(0).pImage;
    // One border pixel on each side makes 2, and the shadow's offset adds 4 more to the right and
    // at the bottom.
    ASSERT_EQ(image->width, glyph->width + 2 + 4);
    ASSERT_EQ(image->height, glyph->height + 2 + 4);
    auto at = [image](int x, int y) {
      return *reinterpret_cast<const uint32_t*>(image->pPixels + int64_t{y} * image->pitchLine + x * 4);
    };
    // Below the glyph's bottom middle by the offset: only the shadow.
    EXPECT_EQ(at(1 + glyph->width / 2 + 4, glyph->height + 4), 0xFF0000FFu);
    // The glyph with its border ends four columns before the right edge and the shadow starts four
    // rows down, so this corner stays fully transparent.
    EXPECT_EQ(at(image->width - 1, 0), 0u);                          // above the shadow, right of the glyph
    EXPECT_EQ(at(1 + glyph->width / 2, 1 + glyph->height / 2), 0xFFFFFFFFu);  // the body
  }
  // None of these blanks has an image, so there is nothing to merge: the call returns 1 and the
  // letters are gone afterwards.
  blank.LayoutText(&font, &blankContext, u"  \u3000");
  EXPECT_EQ(blank.MergeLetters(), 1);
  EXPECT_EQ(blank.GetLetterCount(), 0u);
}

TEST_F(LettererTest, CharacterImagesAndCopiesOfTheFirstLetter) {
  ZorvikGL::ZGLFont font;
  const auto style = font_test::Style(u"Default", 32);
  font.SetStyle(&style);
  ZGLLetterer letterer;
  ZGLLetterer::Decoration decoration = {};
  decoration.rgbaBody = 0xFF00FF00;
  ZorvikGL::ZGLImage image;
  int origin[2] = {};
  int advance = 0;
  // No decoration flags are set, so the image keeps the size of the glyph's box, and origin and
  // advance must equal the font's own metrics.
  ASSERT_EQ(letterer.RenderCharacterImage(&image, origin, &advance, &font, &decoration, u'緑'), 0);
  ZGLGlyphMetrics metrics{};
  font.GetMetrics(nullptr, 0, &metrics, u'緑');
  EXPECT_EQ(image.GetWidth(), metrics.boxWidth);
  EXPECT_EQ(origin[0], metrics.originX);
  EXPECT_EQ(advance, metrics.advance);
  bool green = false;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      uint32_t value = 0;
      image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
      // The mask keeps red and blue. Smoothed edges may vary in alpha and green, but no other
      // colour may leak in; at least one pixel must carry the full body colour.
      EXPECT_EQ(value & 0x00FF00FF, 0u);
      green |= value == 0xFF00FF00;
    }
  }
  EXPECT_TRUE(green);

  ZGLLetterer::Letter copy{};
  // Rendering a single character leaves no letter behind in the letterer, so there is nothing to
  // copy yet and the call returns 1.
  EXPECT_EQ(letterer.CopyFirstLetter(&copy, &decoration), 1);
  auto context = Context(400);
  letterer.LayoutText(&font, &context, u"緑字");
  ASSERT_EQ(letterer.CopyFirstLetter(&copy, &decoration), 0);
  ASSERT_NE(copy.pImage, nullptr);
  // The copy owns a separate image in the decorated colour format, while the letterer's own letter
  // stays grey and undecorated. The caller has to release the copied buffer, as the last line
  // does.
  EXPECT_NE(copy.pImage, letterer.GetLetter(0).pImage);
  EXPECT_EQ(copy.pImage->format, ZorvikGL::formatARGB);
  EXPECT_EQ(letterer.GetLetter(0).pImage->format, ZorvikGL::formatGray);
  zglReleaseImageBuffer(copy.pImage);
}

}  // namespace
