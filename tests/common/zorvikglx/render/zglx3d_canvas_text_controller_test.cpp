// The canvas text controller: its rows and the values they store, the layout
// and decoration records it fills, where Japanese and Latin text wraps (set
// against a reference of the line-start rule), the text image's margin and
// origin, the decoration's pixels, and the sizes that make no image.
#include "common/zorvikglx/render/zglx3d_canvas_text_controller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "canvas_test_support.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikgl/zgl_font.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DCanvasTextController;
using ZorvikGL::S3DVector;
using ZorvikGL::ZGLDrawImageParamList;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLLetterer;
using Text = S3DCanvasTextController;

constexpr const char16_t* kFace = u"IPAGothic";

// Tests address rows by bare number: rows 0 to 5 precede the text rows, so entry i of the name
// list in the first test is row 6 + i (row 6 the text, 9 the font size, 21 the line width, 22 the
// alignment). Setting a row only stores a value. FillLayout carries the values into the layout and
// decoration records, and UpdateTextImage or AppendDrawing makes the image.
struct TextFixture : ::testing::Test {
  // The tests' own font configuration, named before the first font is used.
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
  // Declared before the controller, so the engine is up when the controller is constructed and
  // still there when it is destroyed, since members are destroyed in reverse order.
  ComposerTest::EngineScope engine;
  Text text;

  // Rebuilds the image and returns its information.
  ZGLImageInfo Build() {
    // The rebuild is asked for explicitly. When the text or sizes allow no image, GetTextImage
    // returns null and the zeroed information is returned, so a width of 0 means "no image".
    text.UpdateTextImage();
    ZGLImageInfo info{};
    if (text.GetTextImage() != nullptr) {
      text.GetTextImage()->GetImageInfo(&info);
    }
    return info;
  }
  void Set(uint32_t row, const char16_t* value) { text.SetCommandParameter(row, value); }
};

TEST_F(TextFixture, RowsDefaultsAndCategories) {
  const char* ids[] = {"text",
                       "text_usage",
                       "font",
                       "font_size",
                       "text_color",
                       "use_gradation",
                       "gradation_color",
                       "border_width1",
                       "border_color1",
                       "border_width2",
                       "border_color2",
                       "shadow_alpha",
                       "shadow_color",
                       "shadow_offset_x",
                       "shadow_offset_y",
                       "line_width",
                       "text_align",
                       "vert_center",
                       "char_pitch",
                       "pitch_offset",
                       "pitch_scale",
                       "in_half_offset",
                       "out_half_offset",
                       "line_pitch"};
  // 6 rows ahead of the text rows plus the 24 named above. A row inserted anywhere before the end
  // shifts the numbers used in all the tests below.
  ASSERT_EQ(text.GetParameterCount(), 30u);
  for (uint32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(text.GetParameterID(6 + i)), ids[i]);
  }
  EXPECT_EQ(text.GetParameterAttributes(7), 0x100Du);
  EXPECT_EQ(text.GetParameterAttributes(17), 0x2040u);
  EXPECT_EQ(text.GetParameterAttributes(22), 0x300Cu);
  EXPECT_NE(text.GetParameterDescription(24), nullptr);
  EXPECT_NE(text.GetParameterDescription(29), nullptr);
  EXPECT_EQ(text.GetParameterDescription(25), nullptr);
  double lo = 0, hi = 0;
  EXPECT_TRUE(text.GetParameterRange(26, lo, hi));
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 2.0);
  EXPECT_EQ(ComposerTest::Utf8(text.GetCommandParameter(8)), "Default");
  EXPECT_EQ(text.GetIntegerParameter(9), 16);
  EXPECT_EQ(text.GetIntegerParameter(21), 10000);
  EXPECT_EQ(text.GetIntegerParameter(19), 1);
  EXPECT_EQ(text.GetIntegerParameter(20), 1);
  EXPECT_TRUE(text.GetBooleanParameter(23));
  EXPECT_EQ(text.GetScalarParameter(26), 1.0);
  // Colour rows read as vectors with red in x, green in y and blue in z, on a scale of 0 to 255.
  EXPECT_EQ(text.GetVectorParameter(12).z, 255.0) << "cyan";
  EXPECT_EQ(text.GetVectorParameter(12).x, 0.0);
  EXPECT_EQ(ComposerTest::Utf8(text.GetCategoryName(0)), "基本設定");
  EXPECT_EQ(ComposerTest::Utf8(text.GetCategoryName(2)), "テキスト装飾設定");
  EXPECT_EQ(text.GetCategoryName(4), nullptr);
  SSystem::SObjectArray<SSystem::SString> fonts, aligns;
  ASSERT_TRUE(text.GetParameterEnumeration(8, fonts));
  ASSERT_GE(fonts.GetLength(), 2u);
  EXPECT_EQ(ComposerTest::Utf8(fonts[1]->GetString()), "FixedDefault");
  ASSERT_TRUE(text.GetParameterEnumeration(22, aligns));
  EXPECT_EQ(ComposerTest::Utf8(aligns[2]->GetString()), "center");
  // A row without a list of choices, such as the font size, answers false.
  EXPECT_FALSE(text.GetParameterEnumeration(9, aligns));
  // The 44 characters that must not begin a line, in order.
  EXPECT_EQ(std::u16string(Text::kProhibition).size(), 44u);
  EXPECT_EQ(Text::kProhibition[10], u'、');
  EXPECT_EQ(Text::kProhibition[43], u'～');
}

TEST_F(TextFixture, StoredValuesOfTheDecorationAndLayoutRows) {
  // The alpha is held to 0..1 before it becomes the top byte of the ARGB colour: 1.5 stores 255
  // and -0.2 stores 0, with no wrap into the colour bytes.
  text.SetScalarParameter(17, 1.5);
  EXPECT_EQ(text.GetDecoration().rgbaShadow >> 24, 255u);
  text.SetScalarParameter(17, -0.2);
  EXPECT_EQ(text.GetDecoration().rgbaShadow >> 24, 0u);
  // Only the byte is kept. 0.5 × 255 = 127.5 is stored as 128 (0x80), so the row reads back as
  // 128/255, about 0.502, and not as 0.5. The colour 10, 20, 30 fills the lower bytes as 0A 14 1E.
  text.SetScalarParameter(17, 0.5);
  text.SetVectorParameter(18, {10, 20, 30});
  EXPECT_EQ(text.GetDecoration().rgbaShadow, 0x800A141Eu) << "the colour keeps the alpha";
  EXPECT_DOUBLE_EQ(text.GetScalarParameter(17), 128.0 / 255.0);
  text.SetVectorParameter(10, {255, 0, 0});
  EXPECT_EQ(text.GetDecoration().rgbaBody, 0xFFFF0000u);
  EXPECT_EQ(text.GetVectorParameter(10).x, 255.0);
  EXPECT_EQ(text.GetVectorParameter(10).y, 0.0);
  // pitch_scale: 0.75 → 49152; values that overflow 32 bits saturate.
  const struct {
    double value;
    int32_t fixed;
    double back;
  } scales[] = {{0.75, 49152, 0.75}, {1.0, 65536, 1.0}, {1e6, INT32_MAX, 1e6}, {-1e9, INT32_MIN, -1e9}, {0.0, 0, 0.0}};
  for (const auto& s : scales) {
    // The row keeps the double exactly as set, while the layout record holds 16.16 fixed point.
    // 1e6 × 65536 is about 6.6e10, beyond INT32_MAX, so the record saturates and the row still
    // answers 1e6.
    text.SetScalarParameter(26, s.value);
    text.FillLayout();
    EXPECT_EQ(text.GetLayout().scalePitch, s.fixed) << s.value;
    EXPECT_EQ(text.GetScalarParameter(26), s.back) << s.value;
  }
  // The layout record's fixed values.
  text.SetIntegerParameter(21, 300);
  text.SetIntegerParameter(27, 3);
  text.SetIntegerParameter(28, 5);
  text.SetIntegerParameter(29, 40);
  Set(22, u"right");
  text.FillLayout();
  const ZorvikGL::ZGLLetteringContext& c = text.GetLayout();
  // The line width becomes the right edge of the writable area. The bottom is a fixed 32767, so
  // lines are limited in width and not by a height row.
  EXPECT_EQ(c.rectWritable.right, 300);
  EXPECT_EQ(c.rectWritable.bottom, 0x7FFF);
  EXPECT_EQ(c.ptNext.x, 0);
  EXPECT_EQ(c.typeAlignment, 1);
  EXPECT_EQ(c.flagVertical, 0);
  EXPECT_EQ(c.widthSpaceToNarrow, 3);
  EXPECT_EQ(c.widthSpaceToWide, 5);
  EXPECT_EQ(c.pitchLine, 40);
  EXPECT_EQ(c.pitchTab, 0);
  EXPECT_EQ(c.minHyphening, 7u);
  EXPECT_EQ(c.maxProhibition, 3u);
  EXPECT_EQ(c.strProhibition, Text::kProhibition);
  // The decoration flags are recomputed from the values.
  EXPECT_EQ(text.GetDecoration().nFlags, ZGLLetterer::flagShadow);
  // A width above zero turns its outline on, the switch adds the gradation's flag (8), and an
  // alpha of zero takes the shadow's flag away.
  text.SetIntegerParameter(13, 2);
  text.SetIntegerParameter(15, 1);
  text.SetBooleanParameter(11, true);
  text.SetScalarParameter(17, 0.0);
  // Setting the colour after the alpha must leave the alpha at zero; if it made the colour opaque,
  // the shadow flag would come back in the check below.
  text.SetVectorParameter(18, {0, 0, 0});
  text.FillLayout();
  EXPECT_EQ(text.GetDecoration().nFlags, ZGLLetterer::flagBorder | ZGLLetterer::flagBorder2 | 8u);
  ASSERT_EQ(text.GetDecoration().countBodyColors, 2u);
  EXPECT_EQ(text.GetDecoration().pBodyColors[0], 0xFFFF0000u) << "the text colour first";
  // Row 12 was not set in this test, so the second colour is its default, cyan.
  EXPECT_EQ(text.GetDecoration().pBodyColors[1], 0xFF00FFFFu);
  // Unknown names keep the value.
  Set(22, u"justify");
  // Names are matched with their case: "C_string" is not "c_string", so the usage stays at its
  // default, "plain".
  Set(7, u"C_string");
  EXPECT_EQ(ComposerTest::Utf8(text.GetCommandParameter(22)), "right");
  EXPECT_EQ(ComposerTest::Utf8(text.GetCommandParameter(7)), "plain");
}

TEST_F(TextFixture, OnlyChangesOfTheTextRowsAskForARebuild) {
  EXPECT_FALSE(text.IsDirty());
  // A new controller's text is already empty. Setters compare with the stored value, and an equal
  // one leaves the image valid.
  Set(6, u"");
  EXPECT_FALSE(text.IsDirty()) << "the same text";
  Set(6, u"abc");
  EXPECT_TRUE(text.IsDirty());
  text.UpdateTextImage();
  EXPECT_FALSE(text.IsDirty());
  // Rows 0, 3 and 4 belong to the placement, which is applied when the image is drawn and is not
  // baked into its pixels.
  text.SetVectorParameter(0, {5, 5, 0});
  text.SetScalarParameter(4, 0.5);
  text.SetScalarParameter(3, 30.0);
  EXPECT_FALSE(text.IsDirty()) << "the placement only moves the image";
  text.SetIntegerParameter(9, 16);
  EXPECT_FALSE(text.IsDirty());
  text.SetIntegerParameter(9, 18);
  EXPECT_TRUE(text.IsDirty());
  text.UpdateTextImage();
  // True and "left" are the defaults, so neither asks for a rebuild. The change to false does,
  // because the image carries its own origin and vertical centring is part of that origin.
  text.SetBooleanParameter(23, true);
  Set(22, u"left");
  EXPECT_FALSE(text.IsDirty());
  text.SetBooleanParameter(23, false);
  EXPECT_TRUE(text.IsDirty());
}

TEST_F(TextFixture, AnEmptyTextHasNoImageAndMovingItRebuildsNothing) {
  Set(6, u"x");
  ASSERT_NE(Build().width, 0);
  Set(6, u"");
  // An update with empty text drops the earlier image and still counts as done. If it left the
  // controller dirty, each later draw would try again.
  text.UpdateTextImage();
  EXPECT_EQ(text.GetTextImage(), nullptr);
  text.SetVectorParameter(0, {40, 40, 0});
  EXPECT_FALSE(text.IsDirty());
  ZGLDrawImageParamList list;
  text.AppendDrawing(&list);
  EXPECT_EQ(list.GetCount(), 0u);
}

TEST_F(TextFixture, CStringTextDecodesEscapes) {
  Set(8, kFace);
  text.SetIntegerParameter(9, 20);
  // The escaped literal puts a backslash and an "n" into the text, so the plain usage lays out six
  // characters on one line. Decoded, the pair becomes a line break and leaves "ab" above "cd".
  Set(6, u"ab\\ncd");
  const ZGLImageInfo plain = Build();
  Set(7, u"c_string");
  const ZGLImageInfo decoded = Build();
  ASSERT_GT(plain.height, 0);
  EXPECT_GT(decoded.height, plain.height + 15) << "two lines";
  EXPECT_LT(decoded.width, plain.width) << "the backslash and n are gone";
}

TEST_F(TextFixture, TheImageHasAMarginAndItsOriginFollowsTheAlignment) {
  Set(8, kFace);
  text.SetIntegerParameter(9, 24);
  Set(6, u"日本");
  // The expected sizes come from a separate letterer working from the controller's own record,
  // which has to be filled first.
  text.FillLayout();
  ZorvikGL::ZGLFont font;
  ZorvikGL::ZGLFontStyle style{0, 24, kFace};
  font.SetStyle(&style);
  ZGLLetterer letterer;
  // The letterer works on a copy, so whatever it advances or writes while laying out stays out of
  // the controller's record.
  ZorvikGL::ZGLLetteringContext layout = text.GetLayout();
  letterer.LayoutText(&font, &layout, u"日本");
  letterer.MergeLetters();
  ZorvikGL::ZGLImageRect block{};
  letterer.GetBoundingRect(&block);
  ASSERT_GT(block.w, 0);
  // The image is the text block plus a one-pixel margin on each side. For a block with x = 2 and w
  // = 46 the image is 48 wide, and the origin's x is -1 for left (1 - 2), 48 for right and 23 for
  // center. Centred values are half the block, without the margin added.
  const struct {
    const char16_t* align;
    bool centred;
    int x, y;
  } cases[] = {{u"left", true, 1 - block.x, block.h / 2},
               {u"left", false, 1 - block.x, 1 - block.y},
               {u"right", true, block.w + 2, block.h / 2},
               {u"center", false, block.w / 2, 1 - block.y}};
  for (const auto& c : cases) {
    Set(22, c.align);
    text.SetBooleanParameter(23, c.centred);
    const ZGLImageInfo info = Build();
    EXPECT_EQ(info.width, block.w + 2);
    EXPECT_EQ(info.height, block.h + 2);
    EXPECT_EQ(info.format, ZorvikGL::formatARGB);
    EXPECT_EQ(info.ptOrigin.x, c.x) << ComposerTest::Utf8(c.align) << c.centred;
    EXPECT_EQ(info.ptOrigin.y, c.y) << ComposerTest::Utf8(c.align) << c.centred;
    // The margin stays transparent.
    for (int x = 0; x < info.width; ++x) {
      EXPECT_EQ(paint_test::ReadPaintPixel(*text.GetTextImage(), x, 0) >> 24, 0u) << x;
      EXPECT_EQ(paint_test::ReadPaintPixel(*text.GetTextImage(), x, info.height - 1) >> 24, 0u) << x;
    }
    // The draw puts the origin on the controller's position.
    ZGLDrawImageParamList list;
    text.SetVectorParameter(0, {100, 50, 0});
    text.AppendDrawing(&list);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetParams()[0].nFlags, 0x110u);
    // The paint point is the position less the origin: with an origin at x = 23, the image is
    // painted from x = 77. This simple form holds because scale and rotation are left at their
    // defaults.
    EXPECT_EQ(list.GetParams()[0].ptPaint.x, 100 - c.x);
    EXPECT_EQ(list.GetParams()[0].ptPaint.y, 50 - c.y);
  }
}

// Where lines begin, from the letterer driven by the controller's record,
// against the reference of the rule, for many line widths.
TEST_F(TextFixture, JapaneseAndLatinTextWrapsWhereTheLineStartRuleSays) {
  const std::u16string sample =
      u"今日はいい天気ですね、公園へ行きましょう。Go to the park。「カッコ」の中、ちょっと待って！"
      u"AIの話をしよう？ええ、もちろん。小さいゃゅょも、長音ーも、行頭には来ません。";
  Set(8, kFace);
  text.SetIntegerParameter(9, 20);
  ZorvikGL::ZGLFont font;
  ZorvikGL::ZGLFontStyle style{0, 20, kFace};
  font.SetStyle(&style);
  // The advances, from one unwrapped line.
  text.SetIntegerParameter(21, 100000);
  text.FillLayout();
  std::string codes, advances;
  {
    ZGLLetterer letterer;
    ZorvikGL::ZGLLetteringContext layout = text.GetLayout();
    letterer.LayoutText(&font, &layout, sample.c_str());
    // One letter for each UTF-16 unit, which lets index k name the same character in the sample,
    // in the letterer and in the reference. MergeLetters is not called, as it could upset that
    // pairing.
    ASSERT_EQ(letterer.GetLetterCount(), sample.size());
    for (unsigned k = 0; k < sample.size(); ++k) {
      // A 16-bit code needs at most four hex digits and the terminator.
      char hex[8];
      std::snprintf(hex, sizeof hex, "%x", unsigned(sample[k]));
      codes += (k ? "," : "") + std::string(hex);
      advances += (k ? "," : "") + std::to_string(letterer.GetLetter(k).advance);
    }
    EXPECT_EQ(letterer.GetLetter(0).advance, letterer.GetLetter(1).advance) << "full-width cells of IPA Gothic";
    EXPECT_GT(letterer.GetLetter(0).advance, 15);
  }
  int prohibitedBreaks = 0;
  // 61, 68 and so on up to 397. Steps of 7 make the line's edge fall at different places within a
  // cell, so breaks are tried after whole cells as well as partly filled ones.
  for (int width = 61; width < 400; width += 7) {
    text.SetIntegerParameter(21, width);
    text.FillLayout();
    ZGLLetterer letterer;
    ZorvikGL::ZGLLetteringContext layout = text.GetLayout();
    letterer.LayoutText(&font, &layout, sample.c_str());
    ASSERT_EQ(letterer.GetLetterCount(), sample.size()) << width;
    std::vector<std::string> starts;
    for (unsigned k = 1; k < sample.size(); ++k) {
      // A letter whose y differs from the one before begins a line. Letter 0 is not recorded, so
      // the reference's answer must leave the first line out too.
      if (letterer.GetLetter(k).y != letterer.GetLetter(k - 1).y) {
        starts.push_back(std::to_string(k));
        // Counts breaks with a prohibited character either just after the new line's first letter,
        // the usual sign that a letter was taken along, or at the start itself. For the last
        // letter, sample[k + 1] is the string's terminating null, which is valid to read and is
        // not found in the list.
        prohibitedBreaks += std::u16string(Text::kProhibition).find(sample[k + 1]) != std::u16string::npos ||
                            std::u16string(Text::kProhibition).find(sample[k]) != std::u16string::npos;
      }
    }
    // The reference gets only the width, the character codes and the measured advances, so both
    // sides work from the same numbers. It prints one start index per line, and the indices are
    // compared as text.
    const std::vector<std::string> expected = ComposerTest::ScriptLines(
        "common/zorvikglx/render/canvas_text_reference.py", {std::to_string(width), codes, advances});
    EXPECT_EQ(starts, expected) << "line width " << width;
  }
  // Without this, both sides could agree merely because no tested width brought a prohibited
  // character to the edge.
  EXPECT_GT(prohibitedBreaks, 3) << "the widths reach the rule";
}

TEST_F(TextFixture, TheMarkThatOverflowsTakesThePreviousCharacterAlong) {
  Set(8, kFace);
  text.SetIntegerParameter(9, 20);
  text.SetIntegerParameter(21, 100);
  text.FillLayout();
  ZorvikGL::ZGLFont font;
  ZorvikGL::ZGLFontStyle style{0, 20, kFace};
  font.SetStyle(&style);
  ZGLLetterer letterer;
  ZorvikGL::ZGLLetteringContext layout = text.GetLayout();
  // Five cells fill the line; "、" is the sixth.
  letterer.LayoutText(&font, &layout, u"あいうえお、かき");
  ASSERT_EQ(letterer.GetLetterCount(), 8u);
  // Letters 0 to 4 would fit in 100 pixels, but breaking before "、" would put it at the start of a
  // line. The break moves back by one: letters 0 to 3 stay, and 4 and 5 go down together.
  EXPECT_EQ(letterer.GetLetter(3).y, letterer.GetLetter(0).y);
  EXPECT_NE(letterer.GetLetter(4).y, letterer.GetLetter(0).y) << "お starts the second line";
  EXPECT_EQ(letterer.GetLetter(5).y, letterer.GetLetter(4).y);
  EXPECT_EQ(letterer.GetLetter(4).x, 0);
}

// A filled square shows each decoration in its own band.
TEST_F(TextFixture, OutlinesShadowAndGradationAtSampledPoints) {
  Set(8, kFace);
  text.SetIntegerParameter(9, 48);
  Set(6, u"■");
  text.SetVectorParameter(10, {255, 255, 0});
  text.SetIntegerParameter(13, 3);
  text.SetVectorParameter(14, {255, 0, 0});
  // Row 16 is left alone, so the outer outline has its default white, distinct from the yellow
  // body, the red inner outline and the blue shadow.
  text.SetIntegerParameter(15, 3);
  text.SetScalarParameter(17, 1.0);
  text.SetVectorParameter(18, {0, 0, 255});
  text.SetIntegerParameter(19, 12);
  text.SetIntegerParameter(20, 12);
  const ZGLImageInfo info = Build();
  ZorvikGL::ZGLImage* image = text.GetTextImage();
  ASSERT_NE(image, nullptr);
  // The body: the white pixels.
  int left = info.width, right = -1, top = info.height, bottom = -1;
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      // Opaque yellow, the colour set in row 10. No other decoration uses it, so the bounds
      // enclose the body alone and the samples below can be placed relative to it.
      if (paint_test::ReadPaintPixel(*image, x, y) == 0xFFFFFF00u) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  ASSERT_GT(right - left, 20);
  ASSERT_GT(bottom - top, 20);
  const int midY = (top + bottom) / 2, midX = (left + right) / 2;
  // A point outside the image is reported as a failure and yields 0 instead of being read. The
  // image pointer is captured by reference, so after the second build this reads the new image.
  auto at = [&](int x, int y) {
    const ZorvikGL::ZGLSize size = image->GetSize();
    EXPECT_TRUE(x >= 0 && y >= 0 && x < size.w && y < size.h) << x << "," << y;
    return x >= 0 && y >= 0 && x < size.w && y < size.h ? paint_test::ReadPaintPixel(*image, x, y) : 0u;
  };
  EXPECT_EQ(at(midX, midY), 0xFFFFFF00u);
  // Each outline is 3 pixels wide: right + 1 to + 3 is red and right + 4 to + 6 is white. Samples
  // at + 2 and + 5 are the middle of each band, clear of blended edges.
  EXPECT_EQ(at(right + 2, midY), 0xFFFF0000u) << "the inner outline";
  EXPECT_EQ(at(left - 2, midY), 0xFFFF0000u);
  EXPECT_EQ(at(right + 5, midY), 0xFFFFFFFFu) << "the outer outline (white) around it";
  EXPECT_EQ(at(midX, top - 5), 0xFFFFFFFFu);
  // The shadow is cast by the outlined shape, which ends at right + 6 and so reaches right + 18
  // once shifted by 12. The body's shadow alone would end at right + 12 and miss this point at
  // right + 17.
  EXPECT_EQ(at(right + 5 + 12, midY + 12), 0xFF0000FFu) << "the shadow, offset by (12, 12)";
  EXPECT_EQ(at(midX + 12, bottom + 5 + 12), 0xFF0000FFu);
  // The outlined shape starts at top - 6, so its shadow starts at top + 6 and this point lies
  // above it. In the same way the next point is left of the shadow, which starts at left + 6, and
  // below the outline, which ends at bottom + 6.
  EXPECT_EQ(at(right + 17, top + 2) >> 24, 0u) << "above the shadow's reach";
  EXPECT_EQ(at(left - 5, bottom + 11) >> 24, 0u);

  // A gradation from the text colour (red) at the top to blue at the bottom.
  text.SetIntegerParameter(13, 0);
  text.SetIntegerParameter(15, 0);
  text.SetScalarParameter(17, 0.0);
  text.SetVectorParameter(10, {255, 0, 0});
  text.SetVectorParameter(12, {0, 0, 255});
  text.SetBooleanParameter(11, true);
  const ZGLImageInfo graded = Build();
  // Fetched again because the rebuild may have replaced the image that the old pointer named.
  image = text.GetTextImage();
  ASSERT_NE(image, nullptr);
  int first = -1, last = -1, column = graded.width / 2;
  for (int y = 0; y < graded.height; ++y) {
    if ((at(column, y) >> 24) == 0xFF) {
      last = y;
      first = first < 0 ? y : first;
    }
  }
  ASSERT_GT(last - first, 20);
  // Taken one row inside each end, away from the glyph's edges. Red falls from 255 to 0 on the way
  // down while blue rises, so both should be near 128 halfway; the tolerance of 40 leaves room for
  // rounding and for how the ramp is fitted to the glyph.
  const uint32_t upper = at(column, first + 1), lower = at(column, last - 1), middle = at(column, (first + last) / 2);
  EXPECT_GT((upper >> 16) & 0xFF, 200u) << std::hex << upper;
  EXPECT_LT(upper & 0xFF, 55u) << std::hex << upper;
  EXPECT_GT(lower & 0xFF, 200u) << std::hex << lower;
  EXPECT_LT((lower >> 16) & 0xFF, 55u) << std::hex << lower;
  EXPECT_NEAR(double((middle >> 16) & 0xFF), 128.0, 40.0) << std::hex << middle;
  EXPECT_NEAR(double(middle & 0xFF), 128.0, 40.0) << std::hex << middle;
}

TEST_F(TextFixture, SizesNoImageCanHaveDrawNothing) {
  Set(6, u"abc");
  // Both ends of the accepted ranges are pinned: font size 2048 draws and 2049 does not, while
  // zero and negative sizes are refused. Line width 32768 draws, and 40000, 0 and -100 do not. One
  // controller runs through the cases in order, so a refusal after a success also has to drop the
  // earlier image.
  const struct {
    int32_t fontSize, lineWidth;
    bool image;
  } cases[] = {{16, 10000, true}, {0, 10000, false}, {-4, 10000, false}, {40000, 10000, false},
               {16, 0, false},    {16, -100, false}, {16, 40000, false}, {16, 32768, true},
               {2048, 10000, true}, {2049, 10000, false}};
  for (const auto& c : cases) {
    text.SetIntegerParameter(9, c.fontSize);
    text.SetIntegerParameter(21, c.lineWidth);
    ZGLDrawImageParamList list;
    // No explicit update comes first: AppendDrawing itself rebuilds a dirty image before adding it
    // to the list.
    text.AppendDrawing(&list);
    EXPECT_EQ(list.GetCount(), c.image ? 1u : 0u) << c.fontSize << " " << c.lineWidth;
    EXPECT_EQ(text.GetTextImage() != nullptr, c.image);
    EXPECT_FALSE(text.IsDirty()) << "refused once, not at every frame";
  }
}

TEST(CanvasTextInDocument, ATextCanvasReadsItsRowsAndDrawsTheText) {
  // This test does not use the fixture, so it has to name the font configuration itself before the
  // scene first uses a font.
  font_test::UsePrivateFontConfig();
  CanvasScene s(CanvasElement("c", Value("canvas_width", "64") + Value("canvas_height", "32"),
                              "<canvas_text id='t'>" + Value("text", "A\\tB") + Value("text_usage", "c_string") +
                                  Value("font", "IPAGothic") + Value("font_size", "20") +
                                  Value("text_color", "0 255 0") + Value("pitch_scale", "0.75") +
                                  Value("position", "10 16 0") + "</canvas_text>"));
  auto* text = s.ControllerOf<Text>(u"c", u"t");
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->IsDirty()) << "read values differ from the defaults";
  EXPECT_EQ(text->GetScalarParameter(26), 0.75);
  EXPECT_EQ(text->GetDecoration().rgbaBody, 0xFF00FF00u);
  S3DCanvasSerializer* canvas = s.Canvas(u"c");
  ASSERT_EQ(canvas->CreateBuffer(64, 32, 0, 32, 0, false, false, 2), 0);
  s.Frame();
  EXPECT_FALSE(text->IsDirty());
  ZorvikGL::ZGLImageObject* buffer = canvas->GetBuffer()->GetFinalImage(ZorvikGL::ZGLSprite::viewMono);
  int green = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      const uint32_t p = paint_test::ReadPaintPixel(*buffer, x, y);
      // Counts clearly green pixels: more than half opaque, strong in green and weak in red. Faint
      // antialiased edges are left out, which is why the threshold after the loop is modest.
      green += (p >> 24) > 0x80 && ((p >> 8) & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x40;
      // With left alignment the text begins at x = 10 and the image's transparent margin takes the
      // column before it, so the columns up to 8 must stay untouched.
      if (x < 9) {
        EXPECT_EQ(p >> 24, 0u) << "nothing left of the position " << x << "," << y;
      }
    }
  }
  EXPECT_GT(green, 30) << "the two letters are drawn";
}

}  // namespace
