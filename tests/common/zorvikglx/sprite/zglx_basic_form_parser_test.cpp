// The basic-form document: its tables, resources found or made through the
// document's opener only, and forms and items built from it, including the
// documents that would nest forms without end.
#include <gtest/gtest.h>
#if defined(__SANITIZE_ADDRESS__)
#endif

#include <memory>
#include <string>

#include "basic_form_test_support.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_resource_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikglx/sprite/zglx_sprite_smart_text_view.h"
#include "skin_test_support.h"
#include "support/trace_capture.h"

namespace basic_form_parser_test {

using namespace ZorvikGL;
using basic_form_test::ReadText;

// Feeds small documents to a parser and checks the tables it fills, the images its records end up
// with and the forms it builds. Most tests make a parser of their own, give it a parent producer
// or a file opener if the case needs one, read the text, and then query tables or call CreateForm.
// The opener and the parent have to be set before the read, as resources are looked up during it.
// The shared m_parent lends the images and lives from SetUp to TearDown, longer than the parsers
// in the test bodies.
class BasicFormParserTest : public skin_test::SkinFixture {
 protected:
  // Images "red", "green" and "knob" (4 x 2) from a parent producer.
  void SetUp() override {
    // The engine comes up first, since the font warm-up and the images made below already use it.
    SkinFixture::SetUp();
    skin_test::WarmFontConfig();
    m_parent = std::make_unique<ZGLResourceManager>();
    // release() gives up the unique_ptr's hold, so from here the image belongs to the manager and
    // must not be freed by the test.
    m_parent->SetResource(u"red", sprite_test::MakeImage(8, 8, 0xFFFF0000).release());
    m_parent->SetResource(u"green", sprite_test::MakeImage(8, 8, 0xFF00FF00).release());
    m_parent->SetResource(u"knob", sprite_test::MakeImage(4, 2, 0xFFFFFFFF).release());
  }
  void TearDown() override {
    // The images have to go while the engine still runs, so the manager is dropped before the base
    // fixture shuts it down.
    m_parent.reset();
    SkinFixture::TearDown();
  }

  std::unique_ptr<ZGLResourceManager> m_parent;
};

// The body is pasted in as it is, without escaping, so callers pass finished markup.
std::string Document(const std::string& body) { return "<zkt4_basic_form>" + body + "</zkt4_basic_form>"; }

TEST_F(BasicFormParserTest, AWrongRootOrTextThatIsNotXmlFailsAndKeepsTheTables) {
  ZGLBasicFormParser parser;
  ASSERT_EQ(ReadText(parser, Document("<rectangles><rect id=\"r\" x=\"1\" y=\"2\" width=\"3\"/></rectangles>")), 0);
  // Well-formed XML under a foreign root answers 1, and its rect "q" must not reach the tables,
  // which is checked below.
  EXPECT_EQ(ReadText(parser, "<other><rectangles><rect id=\"q\"/></rectangles></other>"), 1);
  EXPECT_EQ(ReadText(parser, "<?xml version=\"1.0\"?><!-- nothing -->"), 1);
  // The text breaks off inside a tag, so the XML reader itself fails here rather than the check of
  // the root.
  const auto bytes = skin_test::TextBytes("<zkt4_basic_form><rectangles>< not xml");
  auto file = skin_test::MemoryFile(bytes);
  EXPECT_EQ(parser.ReadFile(file.get()), 1);
  ZGLBasicForm::Rect rect;
  // The rect from the first, good read is still there after three failed ones. Its height was not
  // given and reads as 0.
  ASSERT_TRUE(parser.FindRect(u"r", &rect));
  EXPECT_EQ(rect.x, 1);
  EXPECT_EQ(rect.y, 2);
  EXPECT_EQ(rect.width, 3);
  EXPECT_EQ(rect.height, 0);
  EXPECT_FALSE(parser.FindRect(u"q", &rect));
  // An element handed over directly must be the root itself.
  SSystem::SXMLDocument element;
  // Built by hand to skip the text reader: an element tagged "form" is not searched for a root or
  // taken as one.
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"form";
  EXPECT_EQ(parser.ReadDocument(&element), 1);
}

TEST_F(BasicFormParserTest, ALaterEntryWithTheSameIdReplacesTheEarlierOne) {
  ZGLBasicFormParser parser;
  parser.SetParentProducer(m_parent.get());
  ASSERT_EQ(ReadText(parser, Document("<rectangles><rect id=\"r\" x=\"1\"/><rect id=\"r\" x=\"9\"/><rect x=\"5\"/>"
                                      "</rectangles>"
                                      "<resources><image id=\"a\" src=\"one.png\"/><sound id=\"a\" src=\"two.wav\"/>"
                                      "</resources>"
                                      "<image_sets><image_set id=\"s\"><image ref_id=\"red\"/></image_set>"
                                      "<image_set id=\"s\" duration=\"7\"><image ref_id=\"green\"/>"
                                      "<image ref_id=\"red\"/></image_set></image_sets>")),
            0);
  ZGLBasicForm::Rect rect;
  ASSERT_TRUE(parser.FindRect(u"r", &rect));
  EXPECT_EQ(rect.x, 9);
  // An image and a sound share the id "a" and the sound wins: resources of all kinds sit in one
  // table keyed by id alone, so a later entry replaces one of another kind.
  const ZGLBasicFormParser::Resource* resource = parser.FindResourceRecord(u"a");
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->kind == u"sound");
  EXPECT_TRUE(resource->source == u"two.wav");
  const ZGLBasicFormImageSet* set = parser.FindImageSet(u"s");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->duration, 7);
  // Two frames and not three: the second set "s" replaces the first and is not appended to it.
  ASSERT_EQ(set->GetCount(), 2u);
  // Frames name resources of the table; "green" is not one, so it keeps
  // its id with no image.
  EXPECT_TRUE(set->resourceIds[0] == u"green");
  // m_parent does hold a "green" image, so the null shows that a frame does not reach past the
  // document's own resources to the parent.
  EXPECT_EQ(set->images[0], nullptr);
}

TEST_F(BasicFormParserTest, AFrameOfAnUnknownIdStaysEmptyWhileADeclaredOneIsRelinked) {
  ZGLBasicFormParser parser;
  ASSERT_EQ(ReadText(parser, Document("<image_sets><image_set id=\"s\"><image ref_id=\"nowhere\"/>"
                                      "<image ref_id=\"late\" frame_id=\"f\"/><image/></image_set></image_sets>"
                                      "<resources><image id=\"late\" src=\"absent.png\"/></resources>")),
            0);
  const ZGLBasicFormImageSet* set = parser.FindImageSet(u"s");
  ASSERT_NE(set, nullptr);
  // Three image elements give two frames, because the one without a ref_id adds none.
  ASSERT_EQ(set->GetCount(), 2u);
  // "late" is declared, but no opener or parent is set that could supply its image. The frame
  // keeps its place and its frame_id, so it can be found by name and filled later.
  EXPECT_EQ(set->images[1], nullptr);
  EXPECT_EQ(set->FindFrame(u"f"), 1);
  ZGLResourceManager fallback;
  fallback.SetResource(u"late", sprite_test::MakeImage(2, 2, 0xFF0000FF).release());
  // The fallback also offers "nowhere", so that the null after relinking can only come from the
  // missing declaration and not from a missing image.
  fallback.SetResource(u"nowhere", sprite_test::MakeImage(2, 2, 0xFF0000FF).release());
  EXPECT_EQ(parser.RelinkResources(&fallback), 0);
  EXPECT_EQ(set->images[0], nullptr);
  // The set pointer was taken before the relink: frames are updated in place, and pointers to a
  // set stay good across it.
  EXPECT_EQ(set->images[1], fallback.GetImage(u"late"));
  // With no fallback passed, the image is still found: relinking stored it in the resource record
  // too, not just in the frame.
  EXPECT_EQ(parser.GetImage(u"late", nullptr), fallback.GetImage(u"late"));
}

TEST_F(BasicFormParserTest, SourcesOpenOnlyThroughTheDocumentsOpener) {
  ZGLBasicFormParser parser;
  // The raw pointer is kept to read the log of opened names at the end, so the opener must live as
  // long as the parser uses it.
  auto* opener = new basic_form_test::MemoryOpener;
  opener->files[u"pics/a.png"] = skin_test::Png(3, 2, 0xFF00FF00);
  // The file exists under the absolute name as well, so an empty record for "abs" means the path
  // was refused and not that the file was absent.
  opener->files[u"/etc/a.png"] = skin_test::Png(3, 2, 0xFF00FF00);
  parser.SetFileOpener(opener);
  // Capturing starts before the read because the sources are opened, or refused, while the
  // document is read.
  ZorvikTest::TraceCapture trace;
  ASSERT_EQ(ReadText(parser, Document("<resources><image id=\"in\" src=\"pics/a.png\"/>"
                                      "<image id=\"abs\" src=\"/etc/a.png\"/>"
                                      "<image id=\"up\" src=\"../a.png\"/>"
                                      "<image id=\"url\" src=\"http://127.0.0.1/a.png\"/>"
                                      "<image id=\"gone\" src=\"none.png\"/></resources>")),
            0);
  ZGLImageObject* image = parser.GetImage(u"in", nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 3);
  // A source that cannot be had does not drop its entry: the record stays in the table with an
  // empty reference.
  for (const char16_t* id : {u"abs", u"up", u"url", u"gone"}) {
    const ZGLBasicFormParser::Resource* record = parser.FindResourceRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->ref.Get(), nullptr);
  }
  EXPECT_TRUE(trace.Contains("leaves the document"));
  // The absolute path, the one with ".." and the URL never reach the opener. "none.png" is a
  // permitted name, so it is asked for and simply not found.
  EXPECT_EQ(opener->opened, (std::vector<std::u16string>{u"pics/a.png", u"none.png"}));
}

TEST_F(BasicFormParserTest, ItemsTakeTheirStyleAndThePlacementOnlyPlacesThem) {
  ZGLBasicFormParser parser;
  parser.SetParentProducer(m_parent.get());
  ASSERT_EQ(ReadText(parser, Document(
                                 "<image_sets><image_set id=\"s1\"><image ref_id=\"red\" frame_id=\"normal\"/>"
                                 "</image_set><image_set id=\"s2\"><image ref_id=\"green\" frame_id=\"normal\"/>"
                                 "</image_set></image_sets><resources><image id=\"red\"/><image id=\"green\"/>"
                                 "</resources><styles><button id=\"b\" imgset=\"s1\" x=\"50\"/></styles>"
                                 "<forms><form id=\"main\" width=\"100\" height=\"60\">"
                                 "<button id=\"ok\" style=\"b\" imgset=\"s2\" x=\"3\" y=\"4\" width=\"8\"/>"
                                 "<unknown id=\"u\"/><button style=\"missing\" imgset=\"s2\"/></form></forms>")),
            0);
  // The form refers back to the parser as its producer. Declared after the parser, it is destroyed
  // before it.
  std::unique_ptr<ZGLBasicForm> form(parser.CreateForm(u"main", nullptr));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetRect().width, 100);
  EXPECT_EQ(form->GetProducer(), &parser);
  // The form has three child elements, but the unknown tag makes no item and does not stop the
  // build.
  ASSERT_EQ(form->GetItemCount(), 2u);
  auto* ok = vkl_cast<ZGLBasicForm::Button>(form->FindItem(u"ok"));
  ASSERT_NE(ok, nullptr);
  // Style and item disagree on purpose: the image set comes from the style (s1 over the item's
  // s2), while the position comes from the item (3 over the style's 50).
  EXPECT_EQ(ok->GetImageSet(), parser.FindImageSet(u"s1"));
  EXPECT_EQ(ok->GetImage(), m_parent->GetImage(u"red"));
  EXPECT_EQ(ok->m_position.x, 3.0f);
  EXPECT_EQ(ok->m_position.y, 4.0f);
  EXPECT_EQ(ok->m_rect.width, 8);
  // Index 1 is the button without an id, as the unknown element took no place. Its style does not
  // exist, so its own imgset applies.
  auto* unnamed = vkl_cast<ZGLBasicForm::Button>(form->GetItemAt(1));
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->GetImageSet(), parser.FindImageSet(u"s2"));
  EXPECT_EQ(parser.CreateForm(u"absent", nullptr), nullptr);
}

TEST_F(BasicFormParserTest, HostedSpritesTakeTheirActionAndBuffering) {
  ZGLBasicFormParser parser;
  ASSERT_EQ(ReadText(parser, Document("<forms><form id=\"f\">"
                                      "<message id=\"speed\"><action speed=\"40\"/></message>"
                                      "<message id=\"plain\"/>"
                                      "<message id=\"full\" buffered=\"1\" width=\"32\" height=\"16\">"
                                      "<action speed=\"1\" fade=\"2\" move_x=\"1.5\" zoom_x=\"2\" zoom_y=\"3\" "
                                      "rotation=\"45\"/></message>"
                                      "<rich_text id=\"rich\" width=\"40\" height=\"30\"/>"
                                      "<rich_text id=\"flat\" buffered=\"0\" width=\"40\" height=\"30\"/>"
                                      "<text id=\"t\"/><stretch_frame id=\"s\" inner_margin_left=\"3\" "
                                      "inner_margin_right=\"4\" inner_margin_top=\"5\" inner_margin_bottom=\"6\"/>"
                                      "<stretch_frame id=\"sized\" inner_margin_left=\"3\" width=\"70\" height=\"9\"/>"
                                      "</form></forms>")),
            0);
  std::unique_ptr<ZGLBasicForm> form(parser.CreateForm(u"f", nullptr));
  ASSERT_NE(form, nullptr);
  // Answers null when the id names no item or one that hosts no sprite, so the casts below are
  // followed by a null check.
  auto hosted = [&](const char16_t* id) {
    auto* item = vkl_cast<ZGLBasicForm::Sprite>(form->FindItem(id));
    return item != nullptr ? item->GetSprite() : nullptr;
  };
  auto* speed = vkl_cast<ZGLSpriteMessage>(hosted(u"speed"));
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->GetViewActionStyle().msecPerChar, 40);
  // An action element starts from zeros, so one that gives just a speed leaves the zoom at 0.
  // Without an action, as in "plain" below, the sprite keeps its default zoom of 1.
  EXPECT_EQ(speed->GetViewActionStyle().vZoom[0], 0.0f);
  EXPECT_EQ(speed->GetViewActionStyle().vZoom[1], 0.0f);
  EXPECT_FALSE(speed->IsBuffered());
  auto* plain = vkl_cast<ZGLSpriteMessage>(hosted(u"plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetViewActionStyle().vZoom[0], 1.0f);
  EXPECT_EQ(plain->GetViewActionStyle().msecPerChar, 0);
  auto* full = vkl_cast<ZGLSpriteMessage>(hosted(u"full"));
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsBuffered());
  const ZGLSpriteMessage::ViewActionStyle action = full->GetViewActionStyle();
  EXPECT_EQ(action.msecFade, 2);
  EXPECT_EQ(action.vMove[0], 1.5f);
  EXPECT_EQ(action.vZoom[1], 3.0f);
  EXPECT_EQ(action.zRotation, 45.0f);
  // Buffering defaults differ by kind: rich text is buffered unless buffered="0" is given, while a
  // message is buffered only on request.
  EXPECT_TRUE(hosted(u"rich")->IsBuffered());
  EXPECT_FALSE(hosted(u"flat")->IsBuffered());
  EXPECT_NE(vkl_cast<ZGLSpriteText>(hosted(u"t")), nullptr);
  auto* frame = vkl_cast<ZGLBasicForm::StretchFrame>(form->FindItem(u"s"));
  ASSERT_NE(frame, nullptr);
  // Without a size the frame shrinks to its margins: 3 + 4 = 7 wide and 5 + 6 = 11 high. A given
  // size takes precedence, as "sized" shows with 70 x 9.
  EXPECT_EQ(frame->GetDrawWidth(), 7);
  EXPECT_EQ(frame->GetDrawHeight(), 11);
  auto* sized = vkl_cast<ZGLBasicForm::StretchFrame>(form->FindItem(u"sized"));
  ASSERT_NE(sized, nullptr);
  EXPECT_EQ(sized->GetDrawWidth(), 70);
  EXPECT_EQ(sized->GetDrawHeight(), 9);
}

TEST_F(BasicFormParserTest, TrackBarsLinkOnlyWhenDefinedEarlier) {
  ZGLBasicFormParser parser;
  parser.SetParentProducer(m_parent.get());
  ASSERT_EQ(ReadText(parser, Document(
                                 "<resources><image id=\"knob\"/></resources><image_sets><image_set id=\"k\">"
                                 "<image ref_id=\"knob\" frame_id=\"normal\"/></image_set></image_sets>"
                                 "<forms><form id=\"inner\" width=\"10\" height=\"200\"/>"
                                 "<form id=\"f\"><imgsel id=\"before\" track_bar=\"bar\"/>"
                                 "<track_bar id=\"bar\" imgset=\"k\" vertical=\"1\" width=\"4\" height=\"50\"/>"
                                 "<imgsel id=\"after\" track_bar=\"bar\"/>"
                                 "<imgsel id=\"wrong\" track_bar=\"after\"/>"
                                 "<form id=\"sub\" form=\"inner\" buffered=\"1\" scroll_bar=\"bar\"/>"
                                 "<rich_text id=\"rich\" width=\"10\" height=\"10\" scroll_bar=\"bar\"/>"
                                 "</form></forms>")),
            0);
  std::unique_ptr<ZGLBasicForm> form(parser.CreateForm(u"f", nullptr));
  ASSERT_NE(form, nullptr);
  auto* bar = vkl_cast<ZGLBasicForm::TrackBar>(form->FindItem(u"bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetImage(), m_parent->GetImage(u"knob"));
  // Items are built in document order. "before" names a bar that does not exist yet, and "wrong"
  // names an item that is no track bar, so "after" is the one selector that links.
  EXPECT_EQ(bar->GetMirrorSelector(), form->FindItem(u"after"));
  auto* sub = vkl_cast<ZGLBasicForm::SubForm>(form->FindItem(u"sub"));
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->IsBuffered());
  EXPECT_TRUE(sub->IsScrollable());
  // The sub-form pushed its limit (200 - 200 = 0) before the view pushed
  // its own; the view is linked to the bar.
  auto* rich = vkl_cast<ZGLBasicForm::Sprite>(form->FindItem(u"rich"));
  ASSERT_NE(rich, nullptr);
  auto* view = vkl_cast<ZGLSpriteSmartTextView>(rich->GetSprite());
  ASSERT_NE(view, nullptr);
  // The sub-form and the text view both name the same bar, and sharing it does not stop the later
  // one from linking.
  EXPECT_EQ(view->GetTrackBar(), bar);
}

TEST_F(BasicFormParserTest, AFormThatContainsItselfOrNestsTooDeepIsCutCleanly) {
  ZGLBasicFormParser parser;
  // Two kinds of loop: "me" shows its own form directly, and "other" comes back to "self" by way
  // of "loop" and "back".
  std::string forms = "<form id=\"self\"><form id=\"me\" form=\"self\"/><form id=\"other\" form=\"loop\"/></form>"
                      "<form id=\"loop\"><form id=\"back\" form=\"self\"/></form>";
  // Form c0 shows c1, c1 shows c2 and so on, without any loop. The chain must be longer than the
  // nesting limit, or it would end by itself at c299 and the limit would not be tested.
  constexpr int kChain = 300;
  for (int i = 0; i < kChain; ++i) {
    forms += "<form id=\"c" + std::to_string(i) + "\" width=\"1\" height=\"1\"><form id=\"n\" form=\"c" +
             std::to_string(i + 1) + "\"/></form>";
  }
  ASSERT_EQ(ReadText(parser, Document("<forms>" + forms + "</forms>")), 0);
  ZorvikTest::TraceCapture trace;
  std::unique_ptr<ZGLBasicForm> self(parser.CreateForm(u"self", nullptr));
  ASSERT_NE(self, nullptr);
  // The item that would close the loop is left out altogether, while "other", which is harmless in
  // itself, stays and loses just its inner "back".
  EXPECT_EQ(self->FindItem(u"me"), nullptr);
  ASSERT_NE(self->FindItem(u"other"), nullptr);
  EXPECT_EQ(self->FindItem(u"other\\back"), nullptr);
  EXPECT_TRUE(trace.Contains("form \"self\" contains itself"));
  std::unique_ptr<ZGLBasicForm> chain(parser.CreateForm(u"c0", nullptr));
  ASSERT_NE(chain, nullptr);
  // Counts forms, with c0 as the first. Each "n" found leads one form deeper, and the form at the
  // limit has no "n", which ends the walk.
  unsigned depth = 1;
  for (ZGLBasicForm* form = chain.get(); form->FindItem(u"n") != nullptr; ++depth) {
    form = vkl_cast<ZGLBasicForm::SubForm>(form->FindItem(u"n"))->GetForm();
  }
  EXPECT_EQ(depth, SSystem::kMaxFormNestingDepth);
  EXPECT_TRUE(trace.Contains("nests too deep"));
}

TEST_F(BasicFormParserTest, AParentChainThatLoopsBackEndsTheLookup) {
  ZGLBasicFormParser first;
  ZGLBasicFormParser second;
  // Each parser is the other's parent, so an unguarded lookup of an unknown id would go round
  // without end.
  first.SetParentProducer(&second);
  second.SetParentProducer(&first);
  EXPECT_EQ(first.GetResource(u"anything"), nullptr);
  EXPECT_EQ(first.GetImage(u"anything", m_parent.get()), nullptr);
  // Running into the loop does not end the search early: the fallback passed in is still asked and
  // supplies "red".
  EXPECT_EQ(first.GetImage(u"red", m_parent.get()), m_parent->GetImage(u"red"));
}

TEST_F(BasicFormParserTest, LentImagesArePackedIntoAtlasesThatOutliveTheBuild) {
  ZGLBasicFormParser parser;
  parser.SetParentProducer(m_parent.get());
  auto* opener = new basic_form_test::MemoryOpener;
  opener->files[u"own.png"] = skin_test::Png(3, 2, 0xFF00FF00);
  parser.SetFileOpener(opener);
  ASSERT_EQ(ReadText(parser, Document("<resources><image id=\"red\"/><image id=\"green\"/><image id=\"knob\"/>"
                                      "<image id=\"own\" src=\"own.png\"/></resources>")),
            0);
  // 8 x 8, 8 x 8 and 4 x 2 with a margin of 1 in 16 x 16: two atlases.
  EXPECT_EQ(parser.PackImageAtlases(16, 1), 2);
  for (const char16_t* id : {u"red", u"green", u"knob"}) {
    ZGLImageRect offset = {-1, -1, -1, -1};
    // Asked from the parent and not the parser: packing changes the lent image objects themselves,
    // so other users of the parent see the packed views too.
    ZGLImageObject* image = m_parent->GetImage(id);
    EXPECT_EQ(image->GetReferenceOffset(&offset, 0), 0) << "packed: a view of its place";
  }
  // Opposite corners are read, the last pixel of "red" and the first of "green", to show that the
  // contents came through up to the edges.
  EXPECT_EQ(paint_test::ReadPaintPixel(*m_parent->GetImage(u"red"), 7, 7), 0xFFFF0000u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*m_parent->GetImage(u"green"), 0, 0), 0xFF00FF00u);
  ZGLBasicFormParser other;
  other.SetParentProducer(m_parent.get());
  ASSERT_EQ(ReadText(other, Document("<resources><image id=\"red\"/></resources>")), 0);
  // Here 0 is a count of atlases made, not a success code as in the reads above. The document
  // declares a single image.
  EXPECT_EQ(other.PackImageAtlases(16, 2), 0) << "fewer than the minimum";
}

}  // namespace basic_form_parser_test
