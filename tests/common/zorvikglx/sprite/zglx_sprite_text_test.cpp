// The text style and the text sprite: the style's XML reader (a table of
// cases), its stored form, the sprite's rendering on real fonts and pixels,
// box alignment, and the sprite's stored data with refused counts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_font.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/font_test_support.h"
#include "common/zorvikglx/sprite/zglx_sprite_text.h"
#include "skin_test_support.h"

namespace sprite_text_test {

using namespace ZorvikGL;
using Style = ZGLSpriteText::TextStyle;

// Fonts come from the font tests' private configuration (DejaVu Sans and
// the IPA Gothic faces).
class SpriteTextTest : public skin_test::SkinFixture {
 protected:
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
};

// style read from the XML text over a default style.
Style ReadStyle(const char16_t* xml, SSystem::SString& face, Style style = Style()) {
  SSystem::SXMLDocument document;
  SSystem::SStringParser parser(xml);
  SSystem::SXMLDocument::EntityTable entities;
  EXPECT_EQ(document.ParseContents(parser, entities, nullptr), 0);
  style.ReadXML(face, document.m_arrayChildren[0]);
  return style;
}

TEST_F(SpriteTextTest, StylesFromXml) {
  struct Case {
    const char* name;
    const char16_t* xml;
    std::function<void(const Style&, const SSystem::SString&)> check;
  } cases[] = {
      {"defaults", u"<style/>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.boxAlign, 0u);
         EXPECT_EQ(s.font.nSize, 16);
         EXPECT_EQ(s.context.rectWritable.right, -1);
         EXPECT_EQ(s.context.scalePitch, 0x10000);
         EXPECT_EQ(s.decoration.rgbaBody, 0xFFFFFFFFu);
         EXPECT_EQ(s.context.strProhibition, g_szDefaultProhibition);
       }},
      {"box_align words", u"<style><arrange box_align=\"right vcenter sideways\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.boxAlign, 0x21u); }},
      {"align top is vertical writing", u"<style><arrange align=\"top\"/></style>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.context.typeAlignment, 0);
         EXPECT_EQ(s.context.flagVertical, 1);
       }},
      {"align accordance", u"<style><arrange align=\"accordance\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.context.typeAlignment, 3); }},
      {"arrange without a size keeps right and bottom", u"<style><arrange left=\"5\" top=\"6\" pitch=\"0x10\"/></style>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.context.rectWritable.left, 5);
         EXPECT_EQ(s.context.rectWritable.right, -1 + 5);  // width 0 kept from the new left
         EXPECT_EQ(s.context.pitchChar, 16);
       }},
      {"arrange with a size", u"<style><arrange left=\"10\" top=\"20\" width=\"100\" height=\"30\" line_height=\"18\"/></style>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.context.rectWritable.right, 109);
         EXPECT_EQ(s.context.rectWritable.bottom, 49);
         EXPECT_EQ(s.context.pitchLine, 18);
       }},
      {"transparency above 256", u"<style><text color=\"0xFF0000\" transparency=\"300\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.decoration.rgbaBody, 0u); }},
      {"transparency below 0", u"<style><text color=\"0x102030\" transparency=\"-5\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.decoration.rgbaBody, 0xFF102030u); }},
      {"half transparent is premultiplied", u"<style><text color=\"0xFF8040\" transparency=\"128\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.decoration.rgbaBody, 0x7F7F4020u); }},
      {"invisible border", u"<style><border color=\"0xFF0000\" transparency=\"256\"/></style>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.decoration.rgbaBorder >> 24, 0u);
         EXPECT_EQ(s.decoration.widthBorder, 0);
         EXPECT_EQ(s.decoration.nFlags & ZGLLetteringDecoration::flagBorder, 0u);
       }},
      {"border and shadow", u"<style><border color=\"0x0000FF\" transparency=\"0\"/><shadow color=\"0\" transparency=\"0\" x=\"2\" y=\"3\"/></style>",
       [](const Style& s, const SSystem::SString&) {
         EXPECT_EQ(s.decoration.rgbaBorder, 0xFF0000FFu);
         EXPECT_EQ(s.decoration.widthBorder, 1);
         EXPECT_EQ(s.decoration.nFlags, ZGLLetteringDecoration::flagBorder | ZGLLetteringDecoration::flagShadow);
         EXPECT_EQ(s.decoration.ptShadow.y, 3);
       }},
      {"font", u"<style><font face=\"DejaVu Sans\" size=\"20\" bold=\"true\"/></style>",
       [](const Style& s, const SSystem::SString& face) {
         EXPECT_EQ(face, u"DejaVu Sans");
         EXPECT_EQ(s.font.strFace, face.GetString());
         EXPECT_EQ(s.font.nSize, 20);
         EXPECT_EQ(s.font.nStyles, 2u);
       }},
      {"sizes beyond the cap", u"<style><font size=\"100000\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.font.nSize, ZGLSpriteText::kMaxFontPixels); }},
      {"face list: the first known", u"<style><font face=\"No Such Face;DejaVu Sans;IPAGothic\"/></style>",
       [](const Style&, const SSystem::SString& face) { EXPECT_EQ(face, u"DejaVu Sans"); }},
      {"a border colour without transparency takes the old, invisible alpha",
       u"<style><border color=\"0x0000FF\"/></style>",
       [](const Style& s, const SSystem::SString&) { EXPECT_EQ(s.decoration.widthBorder, 0); }},
      {"face list: none known keeps the last", u"<style><font face=\"No Such Face;Nor This\"/></style>",
       [](const Style&, const SSystem::SString& face) { EXPECT_EQ(face, u"Nor This"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SSystem::SString face;
    const Style style = ReadStyle(c.xml, face);
    c.check(style, face);
  }
  // A remapped face counts as known.
  ZGLFont::AddFontRemap(u"Skin Face", u"DejaVu Sans");
  SSystem::SString face;
  ReadStyle(u"<style><font face=\"Other;Skin Face;DejaVu Sans\"/></style>", face);
  EXPECT_EQ(face, u"Skin Face");
}

// The number of pixels of image with alpha.
int InkOf(ZGLImageObject& image) {
  int ink = 0;
  for (const uint32_t pixel : paint_test::ReadPaintPixels(image)) {
    ink += (pixel >> 24) != 0;
  }
  return ink;
}

TEST_F(SpriteTextTest, TheSpriteRendersItsTextInItsBox) {
  ZGLSpriteText text;
  EXPECT_NE(text.GetUIFlags() & ZGLSprite::uiHitTransparent, 0u);
  text.SetText(u"Hello");
  EXPECT_EQ(text.GetImage(), nullptr);  // the default style has no rectangle
  SSystem::SString face;
  Style style = ReadStyle(
      u"<style><arrange width=\"200\" height=\"40\"/><font face=\"DejaVu Sans\" size=\"20\"/></style>", face);
  text.SetTextStyle(style);
  ASSERT_NE(text.GetImage(), nullptr);
  EXPECT_EQ(text.GetText(), u"Hello");
  const ZGLSize size = text.GetImage()->GetSize();
  EXPECT_GT(size.w, 30);
  EXPECT_LT(size.w, 120);
  EXPECT_GT(InkOf(*text.GetImage()), 50);
  const double left = text.GetParameter().vCenter.x;
  // Right box alignment moves the image by the free width.
  style.boxAlign = ZGLSpriteText::alignBoxRight | ZGLSpriteText::alignBoxBottom;
  text.SetTextStyle(style);
  ASSERT_NE(text.GetImage(), nullptr);
  const ZGLSize moved = text.GetImage()->GetSize();
  EXPECT_DOUBLE_EQ(text.GetParameter().vCenter.x, left - (200 - moved.w));
  // The font size changes the image; an empty text drops it.
  text.SetTextFont(nullptr, 40);
  EXPECT_GT(text.GetImage()->GetSize().h, size.h);
  text.SetText(u"");
  EXPECT_EQ(text.GetImage(), nullptr);
}

// A box from a stored or scripted style may lie at the ends of the 32-bit
// range, where the letters' places are clamped: no image is made there (its
// corner is negated and offset by its users), nearer boxes still show.
TEST_F(SpriteTextTest, BoxesAtTheEndsOfTheCoordinateRangeMakeNoImage) {
  struct Case {
    const char* name;
    ZGLRect box;
    bool image;
  };
  constexpr int32_t kQuarter = 1 << 29;
  const Case cases[] = {
      {"far left", {INT32_MIN, 0, INT32_MIN + 199, 39}, false},
      {"far top", {0, INT32_MIN, 199, INT32_MIN + 39}, false},
      {"far right", {INT32_MAX - 199, 0, INT32_MAX, 39}, false},
      {"far bottom", {0, INT32_MAX - 39, 199, INT32_MAX}, false},
      {"a quarter of the range out", {kQuarter, -kQuarter, kQuarter + 199, -kQuarter + 39}, true},
  };
  SSystem::SString face;
  Style style = ReadStyle(u"<style><font face=\"DejaVu Sans\" size=\"20\"/></style>", face);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    style.context.rectWritable = c.box;
    ZGLPoint topLeft{0, 0};
    std::unique_ptr<ZGLImage> image(ZGLSpriteText::CreateTextImage(&topLeft, style, u"Hello"));
    EXPECT_EQ(image != nullptr, c.image);
    if (image != nullptr) {
      EXPECT_GE(topLeft.x, int64_t{c.box.left} - 20);
      EXPECT_LE(topLeft.x, c.box.right);
      EXPECT_GE(topLeft.y, int64_t{c.box.top} - 20);
      EXPECT_LE(topLeft.y, c.box.bottom);
    }
    ZGLSpriteText text;
    text.SetText(u"Hello");
    text.SetTextStyle(style);
    EXPECT_EQ(text.GetImage() != nullptr, c.image);
    if (c.image) {
      EXPECT_DOUBLE_EQ(text.GetParameter().vCenter.x, -static_cast<double>(topLeft.x));
    }
  }
}

TEST_F(SpriteTextTest, StoredStyleAndSprite) {
  SSystem::SString face;
  Style style = ReadStyle(
      u"<style><arrange box_align=\"center\" align=\"right\" width=\"120\" height=\"30\" indent=\"4\"/>"
      u"<font face=\"DejaVu Sans\" size=\"18\" italic=\"true\"/><shadow color=\"0x102030\" x=\"1\" y=\"1\"/></style>",
      face);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(style.WriteTo(file), 0);
  ASSERT_EQ(file.GetLength(), Style::kStoredBytes);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  Style read;
  const char16_t rules[] = u"、";
  read.context.strProhibition = rules;
  ASSERT_EQ(read.ReadFrom(file), 0);
  EXPECT_EQ(read.font.strFace, nullptr);
  EXPECT_EQ(read.context.strProhibition, rules);
  EXPECT_EQ(read.boxAlign, 2u);
  EXPECT_EQ(read.font.nStyles, 1u);
  EXPECT_EQ(read.font.nSize, 18);
  EXPECT_EQ(read.context.rectWritable.right, 119);
  EXPECT_EQ(read.context.widthIndent, 4);
  EXPECT_EQ(read.decoration.rgbaShadow, style.decoration.rgbaShadow);
  EXPECT_EQ(read.decoration.ptShadow.x, 1);
  // A short stream leaves the style as it was.
  SSystem::SMemoryReferenceFile shortFile(nullptr, 0);
  Style untouched;
  untouched.boxAlign = 7;
  EXPECT_EQ(untouched.ReadFrom(shortFile), 1);
  EXPECT_EQ(untouched.boxAlign, 7u);

  ZGLSpriteText text;
  style.context.strProhibition = rules;
  text.SetTextStyle(style);
  text.SetText(u"stored");
  text.SetID(u"label");
  SSystem::SSmartBuffer stored;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&text, &stored), 0);
  stored.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&stored));
  auto* copy = vkl_cast<ZGLSpriteText>(object.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetText(), u"stored");
  EXPECT_EQ(copy->GetID(), u"label");
  EXPECT_EQ(SSystem::SString(copy->GetTextStyle().font.strFace), u"DejaVu Sans");
  EXPECT_EQ(copy->GetTextStyle().context.strProhibition, g_szDefaultProhibition);  // restored to the default
  // A size past the cap is held at it when set, as the stored style would
  // read it back: the sprite saves what it holds.
  Style huge = style;
  huge.font.nSize = 5000;
  ZGLSpriteText big;
  big.SetTextStyle(huge);
  EXPECT_EQ(big.GetTextStyle().font.nSize, ZGLSpriteText::kMaxFontPixels);
  ASSERT_NE(copy->GetImage(), nullptr);
  EXPECT_EQ(copy->GetImage()->GetSize().w, text.GetImage()->GetSize().w);
  // A text count beyond what the stream holds is refused and the sprite
  // keeps its text.
  std::vector<uint8_t> bytes = skin_test::BufferBytes(stored);
  const std::string marker = "stored";
  ASSERT_GT(bytes.size(), 16u);
  // The text's count sits just before its 12 bytes of units, at the end.
  const size_t countAt = bytes.size() - 2 * marker.size() - 4;
  ASSERT_EQ(bytes[countAt], marker.size());
  bytes[countAt + 3] = 0x7F;
  SSystem::SMemoryReferenceFile bad(bytes.data(), static_cast<unsigned>(bytes.size()));
  EXPECT_EQ(ZGLObject::ReadObjectFromStream(&bad), nullptr);
}

// Line breaking with a real Japanese face: cells of a fixed 16-pixel pitch
// in IPA Gothic. A character fits while the pen plus its pitch stays at or
// before the right edge, so a right edge of 80 holds five characters (one of
// 79 would hold only four, and every break would come a character early).
TEST_F(SpriteTextTest, KinsokuAndHyphenationOnTheIpaFace) {
  struct Case {
    const char* name;
    const char16_t* text;
    int lineChars;
    // Per code unit of text: the line it lands on (0 or 1), or -1 to skip.
    std::vector<int> lines;
    bool hyphen;
  } cases[] = {
      {"a full stop carries the character before it down", u"あいうえお。", 5, {0, 0, 0, 0, 1, 1}, false},
      {"a word of six letters up to the edge moves down", u"xxxx abcdefgh", 10,
       {0, 0, 0, 0, -1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
      {"a long word fitting after a break stays whole", u"abcdefgh", 10, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"four full stops at the edge go down whole with maxProhibition 3", u"あい。。。。", 5,
       {0, 0, 1, 1, 1, 1}, false},
      {"a closing bracket and a full stop take the character before them", u"あいうえ」。", 5,
       {0, 0, 0, 1, 1, 1}, false},
      {"a word of seven letters up to the edge is hyphenated", u"xxx abcdefgh", 10,
       {0, 0, 0, -1, 0, 0, 0, 0, 0, 1, 1, 1}, true},
  };
  ZGLFont font;
  const ZGLFontStyle style = {0, 16, u"IPAGothic"};
  ASSERT_EQ(font.SetStyle(&style), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZGLLetteringContext context;
    context.SetDefaults();
    context.pitchChar = 16;
    context.pitchLine = 20;
    context.rectWritable = {0, 0, 16 * c.lineChars, 199};
    context.ptNext = {0, 0};
    ZGLLetterer letterer;
    const std::u16string text = c.text;
    ASSERT_EQ(letterer.LayoutText(&font, &context, text.c_str()), text.size());
    bool hyphen = false;
    std::vector<int> lines;
    for (unsigned i = 0; i < letterer.GetLetterCount(); ++i) {
      const ZGLLetterer::Letter& letter = letterer.GetLetter(i);
      if (letter.code == u'-' && (lines.size() >= text.size() || text[lines.size()] != u'-')) {
        hyphen = true;
        EXPECT_EQ(letter.y, 0);  // at the end of the first line
        continue;
      }
      const size_t unit = lines.size();
      lines.push_back(unit < c.lines.size() && c.lines[unit] < 0 ? -1 : letter.y / 20);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(hyphen, c.hyphen);
  }
}

}  // namespace sprite_text_test
