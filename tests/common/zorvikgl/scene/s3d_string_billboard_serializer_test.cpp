// The "string_billboard" item: its rows with the char_image rows that
// follow "char_image_count", the character-set expression and its cap, the
// glyphs of a grid and of separate images, the layout of texts (line
// breaks, kerning, alignment, against string_billboard_reference.py), the
// densities that draw nothing, text entries that live and go, and a text
// from a document drawn in runs of one image each.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_string_billboard_serializer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "composer/composer_document_support.h"
#include "support/null_render_context.h"
#include "support/python_script.h"

namespace s3d_string_billboard_serializer_test {

using namespace ComposerTest;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::ZGLImageObject;
using Text = ZorvikGL::S3DStringBillboardSerializer;

class StringComposer : public TestComposer {
 public:
  ItemSerializer* CreateItem(const char16_t* tag) override {
    // A null tag is turned into an empty string first, since a string cannot be built from a null
    // pointer.
    if (std::u16string(tag != nullptr ? tag : u"") == u"string_billboard") {
      return vkl_cast<ItemSerializer>(Text::CreateObject());
    }
    return TestComposer::CreateItem(tag);
  }
  // The image is registered under the id that documents use in their value attributes, so it has
  // to be added before an item that names it resolves its images. Only the sizes matter to these
  // tests; the pixels are never written here.
  ZGLImageObject* AddImage(const char16_t* id, int w, int h) {
    auto* image = new ZorvikGL::ZGLMultiImage;
    // A function that returns a value cannot use the ASSERT macros, so a failure here is reported
    // but the function carries on.
    EXPECT_EQ(image->CreateBuffer(w, h, ZorvikGL::formatARGB, 32), 0);
    EXPECT_EQ(AddAssetObject(id, static_cast<ZGLImageObject*>(image), u"image", u"", u"", nullptr), 0);
    return image;
  }
  void TraceMessage(const char16_t* message) override { traces.push_back(Utf8(message)); }
  std::vector<std::string> traces;
};

// Counts the letters of each run drawn and keeps their corners.
class LetterContext : public ZorvikTest::NullRenderContext {
 public:
  int AddIndexedTriangleList(ZorvikGL::S3DMaterial*, uint32_t, unsigned count, unsigned vertices,
                             const S3DVertexPosition* positions, const S3DVertexPosition*, const ZorvikGL::S2DVector*,
                             const ZorvikGL::S3DVertexColorPair*, const uint32_t*) override {
    // The count is in triangles and a letter is two of them, so a call with 4 triangles is
    // recorded as a run of 2 letters.
    runs.push_back(count / 2);
    // The corners are copied during the call, so the test does not depend on the caller's array
    // afterwards. Each letter adds four.
    corners.insert(corners.end(), positions, positions + vertices);
    return 0;
  }
  std::vector<unsigned> runs;
  std::vector<S3DVertexPosition> corners;
};

struct Fixture {
  // Members are built in this order and destroyed in reverse: the composition goes first, then the
  // document it was made from, and the engine last.
  EngineScope engine;
  StringComposer document;
  std::unique_ptr<Composition> composition;

  // Each call replaces the composition, so a pointer returned by an earlier call is dead
  // afterwards. The markup must give the item the id 't', by which it is looked up, and the result
  // is null when the document cannot be instantiated.
  Text* Load(const std::string& children) {
    composition.reset(document.Instantiate(CompositionWith(children)));
    return composition != nullptr ? vkl_cast<Text>(composition->FindItem(u"t")) : nullptr;
  }
};

std::string Expanded(const char16_t* expr, bool* whole = nullptr) {
  SSystem::SString out;
  // The return value tells whether the whole expression was expanded; false means that it was cut
  // at the cap.
  const bool all = Text::ExpandCharset(expr, out);
  if (whole != nullptr) {
    *whole = all;
  }
  return Utf8(out.GetString());
}

TEST(StringBillboardSerializerTest, MadeByItsTagWithItsRowsAndDefaults) {
  EngineScope engine;
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ItemSerializer> made(manager.CreateItem(u"string_billboard"));
  auto* item = vkl_cast<Text>(made.get());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Utf8(made->GetTag()), "string_billboard");
  EXPECT_EQ(item->m_nRenderClass, S3DScene::classEffectItem);
  EXPECT_EQ(item->m_flags & 0x5u, 0x5u);
  // The item's own 13 rows follow 19 others, 19 + 13 = 32, so its first row has index 19. The rows
  // for single character images come after these and do not exist while the count is 0.
  ASSERT_EQ(made->GetParameterCount(), 32u);
  const struct {
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {
      {"horz_align", S3DSceneComposer::typeSelector, 0x100d},
      {"vert_align", S3DSceneComposer::typeSelector, 0x100d},
      {"kerning", S3DSceneComposer::typeInteger, 0x1001},
      {"line_pitch", S3DSceneComposer::typeInteger, 0x1001},
      {"billboard_string", S3DSceneComposer::typeCommand, 0x1001},
      {"pixel_density", S3DSceneComposer::typeScalar, 0x1001},
      {"z_bias", S3DSceneComposer::typeScalar, 0x1001},
      {"zbuf_operation", S3DSceneComposer::typeSelector, 0x100d},
      {"charset_expr", S3DSceneComposer::typeCommand, 0x1001},
      {"tile_font_image", S3DSceneComposer::typeSelector, 0x1005},
      {"tile_width", S3DSceneComposer::typeInteger, 0x1001},
      {"tile_height", S3DSceneComposer::typeInteger, 0x1001},
      {"char_image_count", S3DSceneComposer::typeInteger, 0x1011},
  };
  for (uint32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(Utf8(made->GetParameterID(19 + i)), rows[i].id);
    EXPECT_EQ(made->GetParameterType(19 + i), rows[i].type) << rows[i].id;
    EXPECT_EQ(made->GetParameterAttributes(19 + i), rows[i].attributes) << rows[i].id;
  }
  for (uint32_t index = 0; index < 32; ++index) {
    // Rows 7 to 11 are the ones expected to answer false; all 13 of the item's own rows lie above
    // them and answer true.
    EXPECT_EQ(made->IsParameterValidation(index), index < 7 || index > 11) << index;
  }
  EXPECT_EQ(Utf8(made->GetCategoryName(1)), "ビルボード");
  EXPECT_EQ(Utf8(made->GetCommandParameter(19)), "center");
  EXPECT_EQ(Utf8(made->GetCommandParameter(20)), "center");
  EXPECT_EQ(Utf8(made->GetCommandParameter(26)), "no_write_z");
  // Row 22 is 19 + 3, the line pitch, and row 24 is the pixel density. The layout tests further
  // down rely on both defaults: a new line lies 32 pixels lower, and one pixel measures 1 / 100 =
  // 0.01 units.
  EXPECT_EQ(made->GetIntegerParameter(22), 32);
  EXPECT_EQ(made->GetScalarParameter(24), 100.0);
  EXPECT_EQ(made->GetScalarParameter(25), 0.0);

  // Selectors by name; an unknown text keeps the value.
  const struct {
    uint32_t row;
    const char16_t* set;
    const char* read;
  } names[] = {{19, u"right", "right"}, {19, u"middle", "right"}, {19, u"left", "left"}, {20, u"bottom", "bottom"},
               {20, u"top", "top"},     {26, u"no_zbuf", "no_zbuf"}, {26, nullptr, "no_zbuf"}, {26, u"write_z", "write_z"}};
  // The entries build on each other: "middle" is no choice of row 19, so the "right" set just
  // before must still be there, and a null text likewise leaves "no_zbuf" in place.
  for (const auto& c : names) {
    made->SetCommandParameter(c.row, c.set);
    EXPECT_EQ(Utf8(made->GetCommandParameter(c.row)), c.read);
  }
  for (uint32_t row : {19u, 20u, 26u}) {
    SSystem::SObjectArray<SSystem::SString> list;
    EXPECT_TRUE(made->GetParameterEnumeration(row, list));
    EXPECT_EQ(list.GetLength(), 3u);
  }
}

TEST(StringBillboardSerializerTest, TheCharacterSetExpression) {
  EngineScope engine;
  // A backslash makes the next character literal, so an escaped hyphen forms no range. A hyphen or
  // backslash with nothing after it adds nothing. A range that runs backwards gives only its
  // start, and its end is used up with it: "9-05" yields 9 from the range and then the 5.
  const struct {
    const char16_t* expr;
    std::u16string set;
  } cases[] = {
      {u"0-9A-F", u"0123456789ABCDEF"},
      {u"A-C\\-", u"ABC-"},
      {u"\\\\x", u"\\x"},
      {u"ab-", u"ab"},
      {u"ab\\", u"ab"},
      {u"9-0", u"9"},
      {u"9-05", u"95"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.expr));
    SSystem::SString out;
    EXPECT_TRUE(Text::ExpandCharset(c.expr, out));
    EXPECT_EQ(std::u16string(out.GetString()), c.set);
  }
  // A leading range starts after code 0.
  SSystem::SString leading;
  EXPECT_TRUE(Text::ExpandCharset(u"-C", leading));
  // 'C' is code 67, so the range covers 1 to 67 and its last character sits at index 66. Code 0 is
  // left out.
  ASSERT_EQ(leading.GetLength(), 67u);
  EXPECT_EQ(leading.GetString()[0], 1);
  EXPECT_EQ(leading.GetString()[66], u'C');
  // Repeated wide ranges stop at the cap.
  std::u16string wide;
  // Each range holds 65535 codes, so two of them already pass the cap of 65536 and the third
  // starts well beyond it.
  for (int k = 0; k < 3; ++k) {
    wide += u"\x01";
    wide += u"-";
    wide += u"\xFFFF";
  }
  bool whole = true;
  EXPECT_EQ(Expanded(wide.c_str(), &whole).size() > 0, true);
  EXPECT_FALSE(whole);
  SSystem::SString capped;
  Text::ExpandCharset(wide.c_str(), capped);
  // The cut falls exactly at the cap, in the middle of the second range, and what was expanded up
  // to there is kept.
  EXPECT_EQ(capped.GetLength(), SSystem::kMaxCharsetUnits);
}

TEST(StringBillboardSerializerTest, ACutCharacterSetIsTracedAndTheQuadsStopAtTheirCap) {
  Fixture f;
  f.document.AddImage(u"dot", 1, 1);
  Text* t = f.Load("<string_billboard id='t'><char_image_count value='1'/><char_image0 value='dot'/>"
                   "<horz_align value='left'/></string_billboard>");
  ASSERT_NE(t, nullptr);
  std::u16string wide;
  for (int k = 0; k < 2; ++k) {
    wide += u"\x01-\xFFFF";
  }
  // The new expression is only stored here; the expansion, and with it the message about the cut,
  // is expected from the resolving that follows.
  t->SetCommandParameter(Text::rowCharset, wide.c_str());
  t->ResolveImages();
  // One message for the whole expression, not one for each range or character dropped.
  ASSERT_EQ(f.document.traces.size(), 1u);
  EXPECT_NE(f.document.traces[0].find("65536"), std::string::npos) << f.document.traces[0];
  EXPECT_EQ(t->GetExpandedCharset().GetLength(), SSystem::kMaxCharsetUnits);

  // The one glyph is code 1; a text of more of them than the cap.
  ASSERT_NE(t->GetGlyphs().Find(1), nullptr);
  // Five characters more than may be laid out, all of the one code that has a glyph, so each would
  // give a quad if there were no cap.
  const std::u16string many(SSystem::kMaxBillboardQuads + 5, char16_t{1});
  t->SetCommandParameter(Text::rowString, many.c_str());
  ASSERT_TRUE(t->LayoutQuads());
  EXPECT_EQ(t->GetQuads().GetLength(), SSystem::kMaxBillboardQuads);
  // The glyph is one pixel wide and the text is aligned left, so quad n lies at pixel n and its
  // anchor is -n. The last one kept has index cap - 1.
  EXPECT_EQ(t->GetQuads()[SSystem::kMaxBillboardQuads - 1].anchorX, -float(SSystem::kMaxBillboardQuads - 1));
}

TEST(StringBillboardSerializerTest, GridCellsThenSeparateImages) {
  Fixture f;
  f.document.AddImage(u"row", 100, 10);
  // At 10 by 10 a tile this image gives three columns and two whole rows; the 5 pixels left at the
  // bottom take no character.
  f.document.AddImage(u"grid", 30, 25);
  f.document.AddImage(u"dot", 4, 6);
  {
    SCOPED_TRACE("ten digits on a row of ten cells, left to right");
    Text* t = f.Load(
        "<string_billboard id='t'><charset_expr value='0-9'/><tile_font_image value='row'/>"
        "<tile_width value='10'/><tile_height value='10'/></string_billboard>");
    ASSERT_NE(t, nullptr);
    t->ResolveImages();
    ASSERT_EQ(t->GetGlyphs().GetCount(), 10u);
    for (uint16_t d = 0; d < 10; ++d) {
      const Text::Glyph* g = t->GetGlyphs().Find(u'0' + d);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->x, 10 * d);
      EXPECT_EQ(g->y, 0);
      EXPECT_EQ(g->width, 10);
      EXPECT_EQ(g->frame, -1);
    }
  }
  {
    SCOPED_TRACE("rows top to bottom while a whole row fits; then the separate images");
    Text* t = f.Load(
        "<string_billboard id='t'><charset_expr value='a-z'/><tile_font_image value='grid'/>"
        "<tile_width value='10'/><tile_height value='10'/><char_image_count value='3'/>"
        "<char_image0 value='dot'/><char_image1 value='missing'/><char_image2 value='dot'/></string_billboard>");
    ASSERT_NE(t, nullptr);
    t->ResolveImages();
    // Two rows of three cells fit in 25 pixels; then "dot" twice (the
    // missing image takes no character).
    ASSERT_EQ(t->GetGlyphs().GetCount(), 8u);
    // 'e' is character 4 counted from 0, so in rows of three it lands in row 1, column 1, at pixel
    // (10, 10).
    EXPECT_EQ(t->GetGlyphs().Find(u'e')->y, 10);
    EXPECT_EQ(t->GetGlyphs().Find(u'e')->x, 10);
    // The letters a to f fill the six cells, and g takes the first separate image. The missing one
    // is passed over without using up a letter, so h gets the third image and i is left with none:
    // 6 + 2 = 8 glyphs.
    EXPECT_EQ(t->GetGlyphs().Find(u'g')->width, 4);
    EXPECT_EQ(t->GetGlyphs().Find(u'h')->height, 6);
    EXPECT_EQ(t->GetGlyphs().Find(u'i'), nullptr);
  }
  {
    SCOPED_TRACE("a tile taller than the image assigns nothing; the separate images still do");
    Text* t = f.Load(
        "<string_billboard id='t'><charset_expr value='A-C'/><tile_font_image value='row'/>"
        "<tile_width value='10'/><tile_height value='11'/><char_image_count value='1'/>"
        "<char_image0 value='dot'/></string_billboard>");
    ASSERT_NE(t, nullptr);
    t->ResolveImages();
    ASSERT_EQ(t->GetGlyphs().GetCount(), 1u);
    // No tile of height 11 fits in 10 pixels, so no letter is used up by the grid and the separate
    // image goes to the first letter, A.
    EXPECT_EQ(t->GetGlyphs().Find(u'A')->width, 4);
  }
  {
    SCOPED_TRACE("a repeated character keeps one glyph, the last given");
    Text* t = f.Load(
        "<string_billboard id='t'><charset_expr value='xx'/><char_image_count value='2'/>"
        "<char_image0 value='row'/><char_image1 value='dot'/></string_billboard>");
    ASSERT_NE(t, nullptr);
    t->ResolveImages();
    ASSERT_EQ(t->GetGlyphs().GetCount(), 1u);
    // The first x is given the image 100 pixels wide and the second x the one 4 pixels wide, and
    // the later assignment wins.
    EXPECT_EQ(t->GetGlyphs().Find(u'x')->width, 4);
  }
}

// Glyphs 'A' 10 × 12, 'B' 7 × 16, 'C' 12 × 9 as separate images.
Text* LetterItem(Fixture& f, const std::string& extra) {
  f.document.AddImage(u"a", 10, 12);
  f.document.AddImage(u"b", 7, 16);
  f.document.AddImage(u"c", 12, 9);
  Text* t = f.Load("<string_billboard id='t'><charset_expr value='A-C'/><char_image_count value='3'/>"
                   "<char_image0 value='a'/><char_image1 value='b'/><char_image2 value='c'/>" +
                   extra + "</string_billboard>");
  // Images are resolved here so that callers can lay out text at once. A failed load comes back as
  // null for the caller to assert on.
  if (t != nullptr) {
    t->ResolveImages();
  }
  return t;
}

// Flattens the quads into x, y pairs. An anchor is the offset from the glyph's corner back to the
// item's origin, so a glyph 12 pixels to the right reads as -12.
std::vector<float> Origins(Text* t) {
  std::vector<float> out;
  for (const auto& q : t->GetQuads()) {
    out.push_back(q.anchorX);
    out.push_back(q.anchorY);
  }
  return out;
}

TEST(StringBillboardSerializerTest, LineBreaksKerningAndAlignment) {
  Fixture f;
  Text* t = LetterItem(f, "<horz_align value='left'/><vert_align value='top'/><kerning value='2'/>");
  ASSERT_NE(t, nullptr);
  t->SetCommandParameter(Text::rowString, u"AA\nA");
  ASSERT_TRUE(t->LayoutQuads());
  EXPECT_EQ(Origins(t), (std::vector<float>{0, 0, -12, 0, 0, -32})) << "12 pixels on; the break takes no kerning";
  // Refers into the item's quad list, so it is read here, before the next layout fills the list
  // anew.
  const auto& q = t->GetQuads()[0];
  EXPECT_FLOAT_EQ(q.scaleX, 0.01f) << "1 / pixel_density";
  EXPECT_EQ(q.width, 10);
  EXPECT_EQ(q.height, 12);

  // Right and bottom: the right end of the widest line's last glyph and the
  // lowest glyph's bottom on the anchor; the kerning after the last
  // character does not count.
  t->SetCommandParameter(Text::rowHorzAlign, u"right");
  t->SetCommandParameter(Text::rowVertAlign, u"bottom");
  t->SetCommandParameter(Text::rowString, u"AB\nC");
  ASSERT_TRUE(t->LayoutQuads());
  const auto& quads = t->GetQuads();
  // The line break gives no quad of its own: A, B and C are at indices 0, 1 and 2.
  ASSERT_EQ(quads.GetLength(), 3u);
  // B ends at 10 + 2 + 7 = 19; C's bottom at 32 + 9 = 41.
  EXPECT_EQ(quads[1].anchorX, 19.0f - 12.0f);
  EXPECT_EQ(float(quads[1].width) - quads[1].anchorX, 0.0f) << "the widest line's end on the anchor";
  // C stands on the second line at 32. With the lowest bottom at 41 on the anchor, 41 - 32 = 9
  // remains, which is C's own height.
  EXPECT_EQ(quads[2].anchorY, 41.0f - 32.0f);
  EXPECT_EQ(float(quads[2].height) - quads[2].anchorY, 0.0f) << "the lowest bottom on the anchor";

  // Characters without a glyph only take the kerning.
  t->SetCommandParameter(Text::rowHorzAlign, u"left");
  t->SetCommandParameter(Text::rowVertAlign, u"top");
  t->SetCommandParameter(Text::rowString, u"AzA");
  ASSERT_TRUE(t->LayoutQuads());
  // The z adds its kerning but no width, so the second A starts at 10 + 2 + 2 = 14.
  EXPECT_EQ(Origins(t), (std::vector<float>{0, 0, -14, 0}));
}

TEST(StringBillboardSerializerTest, TwoLineOriginsMatchTheReference) {
  Fixture f;
  std::string output;
  // The expected numbers come from a separate script, whose output is also shown as the failure
  // message if it cannot run.
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/scene/string_billboard_reference.py"), {}, output),
            0)
      << output;
  Text* t = LetterItem(f, "<kerning value='3'/><line_pitch value='20'/>");
  ASSERT_NE(t, nullptr);
  // The x at the end has no glyph, so the second line finishes with a character that takes only
  // kerning, which the centred and right alignments must treat as the script does.
  t->SetCommandParameter(Text::rowString, u"AB\nCBAx");
  std::istringstream lines(output);
  // The script prints one line of numbers for each pair, and lines are matched to pairs by
  // position alone, so the order here must be the order in the script.
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"center", u"center"}, {u"right", u"bottom"}, {u"left", u"top"}, {u"right", u"center"}};
  for (const auto& [h, v] : pairs) {
    SCOPED_TRACE(Utf8(h) + "/" + Utf8(v));
    t->SetCommandParameter(Text::rowHorzAlign, h);
    t->SetCommandParameter(Text::rowVertAlign, v);
    ASSERT_TRUE(t->LayoutQuads());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    std::vector<float> expected;
    // Reads until the line has no number left, so a quad too many or too few shows up as vectors
    // of different length.
    for (float x = 0; values >> x;) {
      expected.push_back(x);
    }
    EXPECT_EQ(Origins(t), expected);
  }
}

TEST(StringBillboardSerializerTest, DensitiesThatAreNoPositiveNumberDrawNothing) {
  Fixture f;
  Text* t = LetterItem(f, "<billboard_string value='ABC'/>");
  ASSERT_NE(t, nullptr);
  // A test for zero alone would not do: NaN compares false with everything, and infinity is
  // positive but gives a scale of 0.
  for (double density : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
    t->SetScalarParameter(Text::rowPixelDensity, density);
    EXPECT_FALSE(t->LayoutQuads()) << density;
    LetterContext context;
    S3DScene scene;
    // Rendering must draw nothing as well, so that a failed layout never lets quads from an
    // earlier one through.
    t->Render(&scene, &context, 0, 0);
    EXPECT_TRUE(context.runs.empty()) << density;
  }
  // A valid density brings the text back without reloading the item: 1 / 20 = 0.05 units a pixel.
  t->SetScalarParameter(Text::rowPixelDensity, 20.0);
  EXPECT_TRUE(t->LayoutQuads());
  EXPECT_FLOAT_EQ(t->GetQuads()[0].scaleY, 0.05f);
}

TEST(StringBillboardSerializerTest, CharImageRowsFollowTheCount) {
  Fixture f;
  Text* t = f.Load("<string_billboard id='t'><char_image_count value='3'/><char_image2 value='x'/></string_billboard>");
  ASSERT_NE(t, nullptr);
  // Three rows are added to the fixed 32, at indices 32 to 34, so the image with number n sits in
  // row 32 + n.
  EXPECT_EQ(t->GetParameterCount(), 35u);
  EXPECT_EQ(Utf8(t->GetParameterID(32)), "char_image0");
  EXPECT_EQ(Utf8(t->GetParameterID(34)), "char_image2");
  EXPECT_EQ(Utf8(t->GetParameterFriendlyName(33)), "文字画像[1]");
  EXPECT_EQ(t->GetParameterType(34), S3DSceneComposer::typeSelector);
  EXPECT_EQ(t->GetParameterAttributes(34), 0x1005u);
  EXPECT_EQ(t->FindParameterID(u"char_image2"), 34);
  EXPECT_EQ(Utf8(t->GetCommandParameter(34)), "x");
  EXPECT_EQ(t->GetCommandParameter(33), nullptr) << "a slot never set";

  // Lowering the count hides rows 33 and 34 from the id lookup but keeps their contents, so
  // raising it again brings the earlier value back unchanged.
  t->SetIntegerParameter(Text::rowCharImageCount, 1);
  EXPECT_EQ(t->GetParameterCount(), 33u);
  EXPECT_EQ(t->FindParameterID(u"char_image2"), -1);
  EXPECT_EQ(t->GetParameterID(34), nullptr);
  EXPECT_EQ(t->GetCharImageDescriptorCount(), 3u) << "descriptors are kept";
  t->SetIntegerParameter(Text::rowCharImageCount, 3);
  EXPECT_EQ(t->FindParameterID(u"char_image2"), 34);
  EXPECT_EQ(Utf8(t->GetCommandParameter(34)), "x");

  t->SetIntegerParameter(Text::rowCharImageCount, -1);
  EXPECT_EQ(t->GetCharImageCount(), 3) << "negative counts are refused";
  // Unlike a negative count, which leaves the old value, one that is too large is lowered to the
  // cap.
  t->SetIntegerParameter(Text::rowCharImageCount, 1 << 30);
  EXPECT_EQ(t->GetCharImageCount(), int32_t(SSystem::kMaxDynamicParameterRows));
  EXPECT_EQ(t->GetParameterCount(), 32u + SSystem::kMaxDynamicParameterRows);
  // The row index lies far past the capped rows, so the value must be dropped without creating
  // slots up to it.
  t->SetCommandParameter(0x7FFFFFF0u, u"far");
  EXPECT_EQ(t->GetCommandParameter(0x7FFFFFF0u), nullptr) << "no slot past the cap";

  // An element met before its count is read is not a parameter yet.
  Text* early = f.Load("<string_billboard id='t'><char_image0 value='x'/><char_image_count value='1'/></string_billboard>");
  // Elements are applied in document order. When the image was met the count was still 0, so row
  // 32 did not exist and the value was lost, although the row exists now.
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->GetCommandParameter(32), nullptr);
}

TEST(StringBillboardSerializerTest, TextEntriesLiveTheirTimeWithTheirColour) {
  Fixture f;
  Text* t = LetterItem(f, "<horz_align value='left'/><vert_align value='top'/>");
  ASSERT_NE(t, nullptr);
  auto entry = std::make_unique<Text::TimedTextEntry>();
  entry->m_strText = u"B";
  entry->m_anchor[0] = 1.0f;
  entry->m_scale[0] = 2.0f;
  entry->m_rgbMul = 0x80FFFFFFu;
  // This colour is the added part and arrives in rgbAdd, while the field above it multiplies.
  entry->m_rgbColor = 0x00102030u;
  entry->m_nLifetime = 100;
  entry->m_velocity[1] = 10.0f;
  // The item takes over the entry, so the pointer is empty from here on and the test sees the
  // entry only through the quads.
  ASSERT_TRUE(t->AddTextEntry(std::move(entry)));
  auto forever = std::make_unique<Text::TimedTextEntry>();
  // No lifetime is set, and by default such an entry stays until it is removed, which makes it the
  // one left after the updates below.
  forever->m_strText = u"C";
  ASSERT_TRUE(t->AddTextEntry(std::move(forever)));
  EXPECT_FALSE(t->AddTextEntry(nullptr));
  ASSERT_TRUE(t->LayoutQuads());
  // The item has no string of its own, so both quads come from the entries, in the order they were
  // added.
  ASSERT_EQ(t->GetQuads().GetLength(), 2u);
  const auto& b = t->GetQuads()[0];
  EXPECT_EQ(b.width, 7);
  EXPECT_EQ(b.x, 1.0f);
  // The entry's scale multiplies the item's, 2 × 0.01 = 0.02 across, while the height keeps the
  // plain 0.01.
  EXPECT_FLOAT_EQ(b.scaleX, 0.02f);
  EXPECT_FLOAT_EQ(b.scaleY, 0.01f);
  EXPECT_EQ(b.rgbMul, 0x80FFFFFFu) << "a neutral item keeps the entry's multiplier";
  EXPECT_EQ(b.rgbAdd, 0x00102030u);

  S3DScene scene;
  t->Update(&scene, 50);
  EXPECT_EQ(t->GetTextEntryCount(), 2u);
  // The two steps add up to exactly the lifetime of 100, so an entry goes when its time is reached
  // and not one update later.
  t->Update(&scene, 50);
  EXPECT_EQ(t->GetTextEntryCount(), 1u) << "the timed entry goes after its lifetime";
  // The quads are laid out again because removing an entry is checked here through a new layout;
  // the width of 12 then identifies the remaining letter as C.
  ASSERT_TRUE(t->LayoutQuads());
  ASSERT_EQ(t->GetQuads().GetLength(), 1u);
  EXPECT_EQ(t->GetQuads()[0].width, 12);
}

TEST(StringBillboardSerializerTest, ADocumentsTextIsDrawnInRunsOfOneImage) {
  Fixture f;
  f.document.AddImage(u"row", 100, 10);
  f.document.AddImage(u"dot", 4, 6);
  Text* t = f.Load(
      "<string_billboard id='t'><charset_expr value='0-9.'/><tile_font_image value='row'/>"
      "<tile_width value='10'/><tile_height value='10'/><char_image_count value='1'/><char_image0 value='dot'/>"
      "<billboard_string value='12.5.0'/></string_billboard>");
  ASSERT_NE(t, nullptr);
  // Resolves through the composition, as for a loaded document, where the tests above call
  // ResolveImages directly.
  t->ResolveReferences(f.composition.get(), 1);
  LetterContext context;
  S3DScene scene;
  // With an identity camera the letters face along the axes, so a glyph's width can be read off
  // the x coordinates alone.
  scene.m_matCameraOrientation.SetIdentity();
  t->Render(&scene, &context, 0, 0);
  // The digits share the grid image and the dot has its own, so each dot ends a run: "12", ".",
  // "5", ".", "0". That makes six letters of four corners each.
  EXPECT_EQ(context.runs, (std::vector<unsigned>{2, 1, 1, 1, 1}));
  ASSERT_EQ(context.corners.size(), 24u);
  // The first glyph's corners: centred on the item, 0.1 units a cell.
  float left = 1e9f, right = -1e9f;
  for (int k = 0; k < 4; ++k) {
    // Takes the smallest and largest x of the four corners, so the order in which they are given
    // does not matter.
    left = std::min(left, context.corners[k].x);
    right = std::max(right, context.corners[k].x);
  }
  // The cell is 10 pixels wide at the default 0.01 units a pixel.
  EXPECT_NEAR(right - left, 0.1f, 1e-6f);

  // A changed expression is taken at the next drawing.
  t->SetCommandParameter(Text::rowCharset, u"0-4");
  LetterContext again;
  // Nothing is resolved by hand in between, so rendering itself has to notice the change. Only 1,
  // 2 and 0 still have glyphs, all on the grid image, and with no dot between them they form a
  // single run of 3.
  t->Render(&scene, &again, 0, 0);
  EXPECT_EQ(again.runs, (std::vector<unsigned>{3})) << "'.' and '5' have no glyph now";
}

}  // namespace s3d_string_billboard_serializer_test
