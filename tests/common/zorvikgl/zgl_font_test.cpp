// Fonts: system faces rendered through the ZGLFont facade (metrics against
// FreeType's own, coverage levels, super-sampling, Japanese defaults and the
// fallback of a missing face), the stock and remap tables and the face list.
#include "common/zorvikgl/zgl_font.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <string>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "font_test_support.h"
#include "linux/zorvikgl/zgl_windows_font.h"

namespace {

using font_test::FontFixture;
using font_test::Glyph;
using font_test::ReadGlyph;
using font_test::Style;
using ZorvikGL::ZGLFont;
using ZorvikGL::ZGLGlyphMetrics;

class FontTest : public FontFixture {};

// A font whose inner object is not a ZGLWindowsFont, such as a StockedFont, gives an empty string,
// so a comparison with a family name fails cleanly instead of following a null pointer.
std::string InnerFamily(ZGLFont& font) {
  auto* system = vkl_cast<ZorvikGL::ZGLWindowsFont>(font.GetInnerFont());
  return system != nullptr ? system->GetFaceFamily() : "";
}

// An empty coverage buffer counts as no ink, because any_of over an empty range is false.
bool HasInk(const Glyph& glyph) {
  return std::any_of(glyph.coverage.begin(), glyph.coverage.end(), [](uint8_t v) { return v != 0; });
}

// FreeType's advance of code at a cell height, the face opened here on its own.
int FreeTypeAdvance(const char* path, int cellHeight, unsigned code) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Stays -1 when the library, the face, the size or the glyph cannot be had, so a failure here
  // shows up as a mismatch in the comparing test.
  int advance = -1;
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const long cell = static_cast<long>(os2->usWinAscent) + os2->usWinDescent;
    // Turns a cell height into an em size. The cell spans usWinAscent + usWinDescent font units,
    // so the em is cellHeight × units_per_EM ÷ cell, in 1/64 pixel and rounded by adding half the
    // divisor. With 2048 units per em and a cell of 2384, height 12 gives (1572864 + 1192) ÷ 2384
    // = 660, about 10.3 pixels. Width 0 follows the height, and resolutions of 0 keep the request
    // in pixels.
    FT_Size_RequestRec request = {FT_SIZE_REQUEST_TYPE_NOMINAL, 0,
                                  (cellHeight * 64L * face->units_per_EM + cell / 2) / cell, 0, 0};
    if (FT_Request_Size(face, &request) == 0 && FT_Load_Char(face, code, FT_LOAD_NO_BITMAP) == 0) {
      // Rounds 1/64 pixels to the nearest whole pixel: 671 becomes 10 and 672 becomes 11.
      advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return advance;
}

// The style asks for a face by name while the expected advance comes from a font file by path, so
// the rows for Default and FixedDefault also prove which file those names lead to.
TEST_F(FontTest, CellFillsTheSizeAndAdvancesAreFreeTypes) {
  struct Case {
    const char16_t* face;
    const char* path;
    int size;
    unsigned code;
  };
  const Case cases[] = {
      {u"DejaVu Sans", font_test::kDejaVuSansPath, 12, 'A'},
      {u"DejaVu Sans", font_test::kDejaVuSansPath, 16, 'W'},
      {u"DejaVu Sans", font_test::kDejaVuSansPath, 33, 'g'},
      {u"Default", font_test::kIpaPGothicPath, 16, u'\u3042'},
      {u"Default", font_test::kIpaPGothicPath, 24, 'i'},
      {u"FixedDefault", font_test::kIpaGothicPath, 24, u'\u6F22'},
      {u"FixedDefault", font_test::kIpaGothicPath, 13, 'M'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.size << " U+" << std::hex << c.code);
    ZGLFont font;
    const auto style = Style(c.face, c.size);
    ASSERT_EQ(font.SetStyle(&style), 0);
    const Glyph glyph = ReadGlyph(font, c.code);
    ASSERT_EQ(glyph.result, 0);
    const ZGLGlyphMetrics& m = glyph.metrics;
    EXPECT_NEAR(m.ascent + m.descent, c.size, 1);
    EXPECT_EQ(m.cellHeight, m.ascent + m.descent);
    EXPECT_GE(m.leading, 0);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.advance, FreeTypeAdvance(c.path, c.size, c.code));
    // The ink lies inside the cell's height and the box is the glyph's own.
    EXPECT_GE(m.originY, 0);
    // One row of tolerance is allowed below the cell; the top edge, checked just before, has none.
    EXPECT_LE(m.originY + m.boxHeight, m.cellHeight + 1);
    EXPECT_GT(m.boxWidth, 0);
    EXPECT_TRUE(HasInk(glyph));
  }
}

TEST_F(FontTest, JapaneseDefaultsRenderFromTheIpaFaces) {
  ZGLFont proportional;
  ZGLFont fixed;
  const auto proportionalStyle = Style(u"Default", 20);
  const auto fixedStyle = Style(u"FixedDefault", 20);
  proportional.SetStyle(&proportionalStyle);
  fixed.SetStyle(&fixedStyle);
  EXPECT_EQ(InnerFamily(proportional), "IPAPGothic");
  EXPECT_EQ(InnerFamily(fixed), "IPAGothic");
  // Walks UTF-16 units, which works because each of these characters is a single unit. A character
  // above U+FFFF would arrive as two surrogates, and a lone surrogate draws nothing.
  for (char16_t code : std::u16string(u"日本語のテキスト")) {
    const Glyph glyph = ReadGlyph(proportional, code);
    ASSERT_EQ(glyph.result, 0);
    EXPECT_TRUE(HasInk(glyph)) << std::hex << static_cast<unsigned>(code);
    EXPECT_GT(glyph.metrics.advance, 10);
  }
  // The fixed face is half-width for Latin (each advance rounded to whole
  // pixels); the proportional one is not.
  EXPECT_EQ(ReadGlyph(fixed, 'i').metrics.advance, ReadGlyph(fixed, 'W').metrics.advance);
  // The tolerance covers rounding: a half width of 8.5 rounds to 9, and twice that is 18 against a
  // full width of 17.
  EXPECT_NEAR(ReadGlyph(fixed, 'i').metrics.advance * 2, ReadGlyph(fixed, u'漢').metrics.advance, 1);
  EXPECT_LT(ReadGlyph(proportional, 'i').metrics.advance, ReadGlyph(proportional, 'W').metrics.advance);
}

TEST_F(FontTest, MissingFaceFallsBackToAJapaneseFace) {
  ZGLFont font;
  const auto style = Style(u"No Such Face 7", 18);
  font.SetStyle(&style);
  // rfind with position 0 is a prefix test, so either IPA family passes; the family found is
  // printed on failure.
  EXPECT_EQ(InnerFamily(font).rfind("IPA", 0), 0u) << InnerFamily(font);
  const Glyph glyph = ReadGlyph(font, u'字');
  EXPECT_EQ(glyph.result, 0);
  EXPECT_TRUE(HasInk(glyph));
}

TEST_F(FontTest, CoverageLevelsAndModes) {
  // The levels run from 0 to 64, and the expected values fit level × 255 ÷ 63, cut to a whole
  // number and capped at 255: 32 gives 129.5, so 129, while 63 already reaches 255 and 64 would
  // pass it.
  EXPECT_EQ(ZorvikGL::ZGLWindowsFont::GrayLevelCoverage(64), 255);
  EXPECT_EQ(ZorvikGL::ZGLWindowsFont::GrayLevelCoverage(63), 255);
  EXPECT_EQ(ZorvikGL::ZGLWindowsFont::GrayLevelCoverage(32), 129);
  EXPECT_EQ(ZorvikGL::ZGLWindowsFont::GrayLevelCoverage(0), 0);

  ZGLFont smooth;
  ZGLFont mono;
  const auto smoothStyle = Style(u"Default", 22);
  const auto monoStyle = Style(u"Default", 22, ZorvikGL::styleNoSmooth);
  smooth.SetStyle(&smoothStyle);
  mono.SetStyle(&monoStyle);
  const Glyph gray = ReadGlyph(smooth, u'永');
  const Glyph bits = ReadGlyph(mono, u'永');
  ASSERT_EQ(bits.result, 0);
  // Needed before the next check, since all_of would also accept an empty buffer.
  EXPECT_TRUE(HasInk(bits));
  EXPECT_TRUE(std::all_of(bits.coverage.begin(), bits.coverage.end(), [](uint8_t v) { return v == 0 || v == 255; }));
  // Smoothing must leave at least one partly covered pixel, otherwise both modes could be drawing
  // the same two-level glyph.
  EXPECT_TRUE(std::any_of(gray.coverage.begin(), gray.coverage.end(), [](uint8_t v) { return v != 0 && v != 255; }));
}

TEST_F(FontTest, SuperSamplingHalvesTheDoubleSizeGlyph) {
  ZGLFont doubled;
  ZGLFont sampled;
  const auto doubleStyle = Style(u"DejaVu Sans", 30);
  const auto sampleStyle = Style(u"DejaVu Sans", 15, ZorvikGL::styleSuperSample);
  doubled.SetStyle(&doubleStyle);
  sampled.SetStyle(&sampleStyle);
  for (unsigned code : {0x41u, 0x67u, 0x6Au, 0x25u, 0xE9u}) {
    SCOPED_TRACE(code);
    const Glyph big = ReadGlyph(doubled, code);
    const Glyph small = ReadGlyph(sampled, code);
    ASSERT_EQ(small.result, 0);
    const ZGLGlyphMetrics& b = big.metrics;
    const ZGLGlyphMetrics& s = small.metrics;
    EXPECT_EQ(s.ascent, b.ascent / 2);
    EXPECT_EQ(s.descent, b.descent / 2);
    EXPECT_EQ(s.cellHeight, b.cellHeight / 2);
    EXPECT_EQ(s.advance, b.advance / 2);
    // The shift rounds down for negative origins too, which division would not: -3 >> 1 is -2, but
    // -3 / 2 is -1. Rounding towards zero would lose the leftmost column of a glyph that starts
    // left of its origin.
    EXPECT_EQ(s.originX, b.originX >> 1);
    EXPECT_EQ(s.originY, b.originY >> 1);
    // The far edge rounds up and the near edge down, so no column of the large box is lost. Origin
    // 3 and width 6 end at 9, giving (10 >> 1) - (3 >> 1) = 4 columns, which cover double columns
    // 2 to 9.
    EXPECT_EQ(s.boxWidth, ((b.originX + b.boxWidth + 1) >> 1) - (b.originX >> 1));
    EXPECT_EQ(s.boxHeight, ((b.originY + b.boxHeight + 1) >> 1) - (b.originY >> 1));
    // Each output pixel covers the 2 x 2 block of the double grid at even
    // cell coordinates: it has ink exactly when one of them has.
    for (int y = 0; y < s.boxHeight; ++y) {
      for (int x = 0; x < s.boxWidth; ++x) {
        bool ink = false;
        for (int sy = 2 * (s.originY + y); sy < 2 * (s.originY + y) + 2; ++sy) {
          for (int sx = 2 * (s.originX + x); sx < 2 * (s.originX + x) + 2; ++sx) {
            // Moves from cell coordinates into the large glyph's own box. With an odd origin the
            // first block starts one column outside it, at bx = -1, so the range checks must come
            // before the coverage is indexed.
            const int bx = sx - b.originX;
            const int by = sy - b.originY;
            ink |= bx >= 0 && bx < b.boxWidth && by >= 0 && by < b.boxHeight &&
                   big.coverage[static_cast<size_t>(by * b.boxWidth + bx)] != 0;
          }
        }
        // Compares only whether there is ink, not how much.
        EXPECT_EQ(small.coverage[static_cast<size_t>(y * s.boxWidth + x)] != 0, ink) << x << "," << y;
      }
    }
  }
}

// Total coverage as a measure of weight; it is only meaningful between glyphs drawn at the same
// size.
double InkSum(const Glyph& glyph) {
  double sum = 0;
  for (uint8_t v : glyph.coverage) sum += v;
  return sum;
}

// The mean column of the ink in the top and the bottom quarter of the box.
std::pair<double, double> InkLean(const Glyph& glyph) {
  // The first value minus the second is the lean: above 0 when the top of the glyph sits to the
  // right of its bottom, near 0 when it stands upright.
  const int w = glyph.metrics.boxWidth;
  const int h = glyph.metrics.boxHeight;
  auto mean = [&](int from, int to) {
    double sum = 0, weighted = 0;
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < w; ++x) {
        const double v = glyph.coverage[static_cast<size_t>(y * w + x)];
        sum += v;
        weighted += v * (glyph.metrics.originX + x);
      }
    }
    // A band without ink gives 0 instead of dividing by zero. That includes boxes lower than four
    // rows, where h / 4 leaves both bands empty.
    return sum > 0 ? weighted / sum : 0.0;
  };
  // A box of 30 rows compares rows 0 to 6 with rows 23 to 29; the middle is left out because it
  // would blur the difference.
  return {mean(0, h / 4), mean(h - h / 4, h)};
}

TEST_F(FontTest, BoldAndItalicFromStyledFacesOrSynthesised) {
  // The characters are l, H and a kanji. The limit on the upright lean below needs shapes whose
  // top and bottom ink are centred nearly above each other, so a letter such as L would not do
  // here.
  const std::pair<const char16_t*, unsigned> cases[] = {{u"DejaVu Sans", 0x6Cu}, {u"DejaVu Sans", 0x48u},
                                                       {u"Default", 0x6Cu}, {u"Default", 0x6F22u}};
  for (const auto& [face, code] : cases) {
    SCOPED_TRACE(testing::Message() << code);
    ZGLFont regular;
    ZGLFont bold;
    ZGLFont italic;
    const auto regularStyle = Style(face, 40);
    const auto boldStyle = Style(face, 40, ZorvikGL::styleBold);
    const auto italicStyle = Style(face, 40, ZorvikGL::styleItalic);
    regular.SetStyle(&regularStyle);
    bold.SetStyle(&boldStyle);
    italic.SetStyle(&italicStyle);
    // DejaVu Sans has a bold face of its own; the IPA faces are emboldened.
    EXPECT_EQ(InnerFamily(bold), InnerFamily(regular));
    // Ink must grow by more than 15 percent, so a bold request that silently draws the regular
    // glyph fails.
    EXPECT_GT(InkSum(ReadGlyph(bold, code)), InkSum(ReadGlyph(regular, code)) * 1.15);
    const auto upright = InkLean(ReadGlyph(regular, code));
    const auto slanted = InkLean(ReadGlyph(italic, code));
    EXPECT_NEAR(upright.first, upright.second, 1.5);
    EXPECT_GT(slanted.first - slanted.second, 3.0);
  }
}

TEST_F(FontTest, BlankAndSurrogateCharacters) {
  ZGLFont font;
  const auto style = Style(u"Default", 24);
  font.SetStyle(&style);
  // The ordinary and the ideographic space succeed with an empty box but still move the pen.
  for (unsigned code : {0x20u, 0x3000u}) {
    const Glyph blank = ReadGlyph(font, code);
    EXPECT_EQ(blank.result, 0);
    EXPECT_EQ(blank.metrics.boxWidth, 0);
    EXPECT_EQ(blank.metrics.boxHeight, 0);
    EXPECT_GT(blank.metrics.advance, 0) << code;
  }
  // Half of a surrogate pair is no error: it succeeds, draws nothing and does not advance.
  const Glyph lone = ReadGlyph(font, 0xD842);
  EXPECT_EQ(lone.result, 0);
  EXPECT_EQ(lone.metrics.boxWidth, 0);
  EXPECT_EQ(lone.metrics.advance, 0);
  // Characters above U+FFFF are passed as one whole code point, not as a pair. The next line goes
  // past the last code point, U+10FFFF, and must be refused.
  EXPECT_EQ(ReadGlyph(font, 0x2000B).result, 0);
  EXPECT_EQ(ReadGlyph(font, 0x110000).result, 1);
}

TEST_F(FontTest, ShortBufferIsRefusedUntouched) {
  ZGLFont font;
  const auto style = Style(u"Default", 32);
  font.SetStyle(&style);
  ZGLGlyphMetrics metrics{};
  // A null buffer of size 0 asks for the metrics alone; the box then tells how many bytes the
  // coverage takes, one per pixel.
  ASSERT_EQ(font.GetMetrics(nullptr, 0, &metrics, u'書'), 0);
  const unsigned needed = static_cast<unsigned>(metrics.boxWidth * metrics.boxHeight);
  // The fill pattern makes a partial write visible when the call is refused.
  std::vector<uint8_t> buffer(needed, 0xCD);
  EXPECT_EQ(font.GetMetrics(buffer.data(), needed - 1, &metrics, u'書'), 1);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0xCD; }));
  EXPECT_EQ(font.GetMetrics(buffer.data(), needed, &metrics, u'書'), 0);
}

TEST_F(FontTest, FacadeWithoutStyleAndRenderedGlyphImage) {
  ZGLFont empty;
  ZGLGlyphMetrics metrics{};
  // Without a style both calls answer 1, and the image must not even have been given a buffer.
  EXPECT_EQ(empty.GetMetrics(nullptr, 0, &metrics, 'A'), 1);
  ZorvikGL::ZGLSmartImage untouched;
  EXPECT_EQ(empty.RenderGlyphImage(&untouched, &metrics, 'A', 0xFF204080), 1);
  EXPECT_EQ(untouched.GetImageBuffer(), nullptr);

  ZGLFont font;
  const auto style = Style(u"DejaVu Sans", 40);
  font.SetStyle(&style);
  const Glyph glyph = ReadGlyph(font, 'H');
  ZorvikGL::ZGLSmartImage image;
  ASSERT_EQ(font.RenderGlyphImage(&image, &metrics, 'H', 0xFF204080), 0);
  ASSERT_EQ(image.GetWidth(), glyph.metrics.boxWidth);
  ASSERT_EQ(image.GetHeight(), glyph.metrics.boxHeight);
  for (int y = 0; y < glyph.metrics.boxHeight; ++y) {
    for (int x = 0; x < glyph.metrics.boxWidth; ++x) {
      uint32_t pixel = 0;
      // GetPixel reports success as false.
      ASSERT_FALSE(image.GetPixel(&pixel, static_cast<unsigned>(x), static_cast<unsigned>(y)));
      // Coverage rows are packed at boxWidth bytes, without padding.
      const uint8_t a = glyph.coverage[static_cast<size_t>(y * glyph.metrics.boxWidth + x)];
      if (a == 255) {
        EXPECT_EQ(pixel, 0xFF204080u);
      } else if (a == 0) {
        EXPECT_EQ(pixel, 0u);
      } else {
        // Partial coverage a scales the opaque colour's alpha as 255 × (a + 1) ÷ 256, so 128 gives
        // 32895 >> 8 = 128. Only the alpha is compared here, while uncovered pixels must be 0 in
        // all four bytes.
        EXPECT_EQ(pixel >> 24, (255u * (a + 1u)) >> 8);
      }
    }
  }
}

// A stocked font that makes fonts of its own kind.
class StockedFont : public ZorvikGL::ZGLFontObject {
 public:
  // Returns a separate object allocated with new, so the registered font serves as a template and
  // keeps its own size.
  ZGLFontObject* NewFont(const ZorvikGL::ZGLFontStyle* style) override {
    auto* font = new StockedFont;
    font->SetStyle(style);
    return font;
  }
  int SetStyle(const ZorvikGL::ZGLFontStyle* style) override {
    m_nSize = style->nSize;
    return 0;
  }
  // Ignores the buffer and the character and reports the style's size as the advance, which lets a
  // test recognise that this font answered and that its style arrived.
  int GetMetrics(uint8_t*, unsigned, ZGLGlyphMetrics* metrics, unsigned) override {
    *metrics = {};
    metrics->advance = m_nSize;
    return 0;
  }

 private:
  int m_nSize = 0;
};

void Stock(const char16_t* face) {
  // Held over both calls, so that creating the table and registering in it happen as one step.
  SSystem::SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  // Called on each registration; fonts stocked earlier stay, as the enumeration test relies on by
  // stocking two.
  ZGLFont::CreateFontStock();
  // The stock takes ownership of the new font.
  ZGLFont::RegisterStockFont(face, new StockedFont);
}

TEST_F(FontTest, StockComesBeforeRemap) {
  Stock(u"Stocked");
  Stock(u"Stocked");  // the second registration replaces (and deletes) the first
  // The same name is now both stocked and remapped; the advance of 17 below shows that the stocked
  // font was chosen.
  ZGLFont::AddFontRemap(u"Stocked", u"DejaVu Sans");
  ZGLFont::AddFontRemap(u"Remapped", u"DejaVu Sans");
  ZGLFont stocked;
  ZGLFont remapped;
  const auto stockedStyle = Style(u"Stocked", 17);
  const auto remappedStyle = Style(u"Remapped", 17);
  EXPECT_EQ(stocked.SetStyle(&stockedStyle), 0);
  remapped.SetStyle(&remappedStyle);
  ZGLGlyphMetrics metrics{};
  ASSERT_EQ(stocked.GetMetrics(nullptr, 0, &metrics, 'x'), 0);
  EXPECT_EQ(metrics.advance, 17);
  EXPECT_EQ(InnerFamily(remapped), "DejaVu Sans");
  // The facade answers for the inner font's classes too.
  EXPECT_TRUE(remapped.IsKindOf(&ZorvikGL::ZGLWindowsFont::m_RuntimeClass));
  EXPECT_FALSE(stocked.IsKindOf(&ZorvikGL::ZGLWindowsFont::m_RuntimeClass));
  EXPECT_TRUE(stocked.IsKindOf(&ZGLFont::m_RuntimeClass));
}

TEST_F(FontTest, RemapChainsAndCycles) {
  // These names are mapped without any AddFontRemap in this test. The targets use full-width
  // letters, so a plain ASCII spelling would not compare equal.
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"Default"), u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"FixedDefault"), u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  ZGLFont::AddFontRemap(u"A", u"B");
  ZGLFont::AddFontRemap(u"B", u"C");
  // The chain is followed to its end, A to B to C, and a name without an entry resolves to itself.
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"A"), u"C");
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"C"), u"C");
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"a"), u"a");  // exact comparison
  // Closes the loop A, B, C, A. Resolving must still end, and it gives back the name it started
  // from; a name mapped to itself is the shortest such loop.
  ZGLFont::AddFontRemap(u"C", u"A");
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"A"), u"A");
  ZGLFont::AddFontRemap(u"Self", u"Self");
  EXPECT_EQ(ZGLFont::ResolveFontRemap(u"Self"), u"Self");
  // A font of a cyclic face still opens (through the fallback).
  ZGLFont font;
  const auto style = Style(u"A", 16);
  font.SetStyle(&style);
  EXPECT_EQ(ReadGlyph(font, 'A').result, 0);
}

TEST_F(FontTest, EnumerationListsFamiliesThenRemapsThenStock) {
  Stock(u"Zeta Bitmap");
  Stock(u"Alpha Bitmap");
  SSystem::SObjectArray<SSystem::SString> names;
  // An entry left from before must be gone afterwards: EnumerateFonts replaces the contents
  // instead of appending.
  names.Add(new SSystem::SString(u"stale"));
  ZGLFont::EnumerateFonts(names);
  std::vector<std::u16string> list;
  for (const SSystem::SString* name : names) {
    list.emplace_back(name->GetString());
  }
  // The comparison is exact, so one more family visible to the test would break it. Families are
  // in code unit order, which puts the space of "IPA P" before the G of "IPAGothic", and the IPA
  // faces appear under two names each. The stocked names come out sorted although Zeta was
  // registered first.
  const std::vector<std::u16string> expected = {
      u"DejaVu Sans", u"IPA Pゴシック", u"IPAGothic", u"IPAPGothic", u"IPAゴシック",
      u"Default",     u"FixedDefault", u"Alpha Bitmap", u"Zeta Bitmap"};
  EXPECT_EQ(list, expected);
}

TEST_F(FontTest, ShutDownDeletesTheTables) {
  Stock(u"Gone");
  ZorvikGL::Finalize();
  EXPECT_EQ(ZGLFont::m_pFontStock, nullptr);
  EXPECT_EQ(ZGLFont::m_pFontRemap, nullptr);
  // The tables are static and shared by the whole process, so the library is started again here.
  // Only the remap table is expected back; the stock is created on demand by CreateFontStock.
  ZorvikGL::Initialize();
  EXPECT_NE(ZGLFont::m_pFontRemap, nullptr);
}

}  // namespace
