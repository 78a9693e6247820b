// The common item serializers: rotation and zoom against the local matrix,
// transparency and colour packing, render classes by name, the item's
// per-frame flag from its controllers, the space's rows, its "children"
// element (read, read again, written spaces first, marked ids) and the
// ignored space under seeks; class questions of the joined classes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_document_support.h"

namespace {

using namespace ComposerTest;
using ZorvikGL::S3DMatrix;

// A quarter turn about z.
S3DMatrix QuarterTurn() { return {0, -1, 0, 1, 0, 0, 0, 0, 1}; }

// Compares all nine elements with a tolerance of 1e-12, since matrices rebuilt from rotation and
// zoom can carry rounding error. The row and column in the message tell which element is off.
void ExpectMatrix(const S3DMatrix& actual, const S3DMatrix& expected, const char* what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(actual.At(r, c), expected.At(r, c), 1e-12) << what << " " << r << "," << c;
    }
  }
}

TEST(ComposerCommonSerializerTest, RotationAndZoomMakeTheLocalMatrixAndComeBackFromIt) {
  // Declared before the items so that it outlives them: locals are destroyed in reverse order of
  // declaration.
  EngineScope engine;
  ProbeItem item;
  item.SetMatrixParameter(1, QuarterTurn());
  item.SetVectorParameter(2, {2, 1, 1});
  // The zoom scales columns, not rows. Column 0 of the quarter turn is (0, 1, 0); times 2 it
  // becomes (0, 2, 0), which shows as the 2 at row 1, column 0.
  ExpectMatrix(item.m_transform.matRotation, {0, -1, 0, 2, 0, 0, 0, 0, 1}, "first column doubled");
  EXPECT_EQ(item.m_transform.flagsChanged & 0x1, 0x1u);
  ExpectMatrix(item.GetMatrixParameter(1), QuarterTurn(), "rotation kept");

  ProbeItem other;
  // The reverse path: the other item gets just the finished matrix and has to recover both parts
  // from it. Column 0 is (0, 2, 0), so the zoom's x is 2 and the rotation's column goes back to
  // (0, 1, 0).
  other.SetLocalMatrix(item.m_transform.matRotation);
  ExpectMatrix(other.GetMatrixParameter(1), QuarterTurn(), "rotation taken apart");
  EXPECT_EQ(other.GetVectorParameter(2).x, 2.0);
  EXPECT_EQ(other.GetVectorParameter(2).y, 1.0);

  // A zero column: zoom 0, the rotation's column left as it was.
  other.SetLocalMatrix({3, 0, 0, 0, 0, 0, 0, 0, 4});
  EXPECT_EQ(other.GetVectorParameter(2).x, 3.0);
  EXPECT_EQ(other.GetVectorParameter(2).y, 0.0);
  EXPECT_EQ(other.GetVectorParameter(2).z, 4.0);
  // Column 0 is (3, 0, 0) divided by its zoom of 3. The middle column has no direction to recover,
  // so it still holds (-1, 0, 0) from the quarter turn set before; dividing by its zoom of 0 would
  // give NaN instead.
  ExpectMatrix(other.GetMatrixParameter(1), {1, -1, 0, 0, 0, 0, 0, 0, 1}, "column 2 kept");
  ExpectMatrix(other.m_transform.matRotation, {3, 0, 0, 0, 0, 0, 0, 0, 4}, "the matrix as given");

  // A space keeps its local matrix the same way.
  SpaceSerializer space;
  space.SetMatrixParameter(1, QuarterTurn());
  space.SetVectorParameter(2, {1, 3, 1});
  // Here the middle column is scaled: (-1, 0, 0) times 3 puts -3 at row 0, column 1.
  ExpectMatrix(space.m_transform.matRotation, {0, -3, 0, 1, 0, 0, 0, 0, 1}, "space");
}

// The stored value is the parameter times 256, held to 0..256. The two small cases are exact ties:
// 0.001953125 * 256 = 0.5 goes down to 0, and 0.005859375 * 256 = 1.5 goes up to 2. 1.5 would give
// 384 and stops at 256. NaN and 1e300 matter because converting a double outside the integer's
// range is undefined in C++, so the limit has to be applied before the conversion.
TEST(ComposerCommonSerializerTest, TransparencyRoundsTiesToEvenWithinTheRange) {
  struct Case {
    double value;
    int32_t stored;
  } cases[] = {{0.5, 128}, {1.0, 256}, {1.5, 256}, {-0.2, 0}, {0.001953125, 0}, {0.005859375, 2}, {NAN, 0},
               {1e300, 256}};
  EngineScope engine;
  for (const Case& c : cases) {
    ProbeItem item;
    item.SetScalarParameter(3, c.value);
    EXPECT_EQ(item.m_transform.nTransparency, c.stored) << c.value;
    // The bit is expected in every case, also where the value was held to the range or came from
    // NaN.
    EXPECT_EQ(item.m_transform.flagsChanged & 0x4, 0x4u);
    // Reading gives the stored step, not the number written: 0.005859375 comes back as 2 / 256 =
    // 0.0078125.
    EXPECT_EQ(item.GetScalarParameter(3), c.stored / 256.0);
  }
}

TEST(ComposerCommonSerializerTest, ColoursAreBytesOfRedGreenAndBlueWithoutAlpha) {
  EngineScope engine;
  ProbeItem item;
  item.SetVectorParameter(4, {255, 128, 0});
  // Each component is rounded and held to a byte on its own: 1.5 becomes 2, 300 becomes 255 and -4
  // becomes 0, which packs to 0x0002FF00. Without the limit, 300 would spill into the neighbouring
  // byte.
  item.SetVectorParameter(5, {1.5, 300, -4});
  EXPECT_EQ(item.m_transform.rgbColorMul, 0x00FF8000u);
  EXPECT_EQ(item.m_transform.rgbColorAdd, 0x0002FF00u);
  EXPECT_EQ(item.m_transform.flagsChanged & 0x18, 0x18u);
  const ZorvikGL::S3DVector back = item.GetVectorParameter(4);
  EXPECT_EQ(back.x, 255.0);
  EXPECT_EQ(back.y, 128.0);
  EXPECT_EQ(back.z, 0.0);
}

TEST(ComposerCommonSerializerTest, FlagsAndRenderStateRowsReachTheItem) {
  EngineScope engine;
  ProbeItem item;
  item.SetBooleanParameter(6, false);
  EXPECT_EQ(item.m_flags & 0x1, 0u);
  // Indexed by row number minus 11, so row 11 pairs with 0x2 and row 16 with 0x400. A row added to
  // the loop needs its bit here at the same position.
  const uint32_t bits[] = {0x2, 0x10, 0x20, 0x40, 0x200, 0x400};
  for (uint32_t i = 11; i <= 16; ++i) {
    item.SetBooleanParameter(i, true);
    EXPECT_NE(item.m_flags & bits[i - 11], 0u) << i;
    EXPECT_TRUE(item.GetBooleanParameter(i)) << i;
  }
  item.SetBooleanParameter(7, true);
  item.SetBooleanParameter(10, true);
  // Compared as a whole value: rows 7 and 10 each add one bit, and rows 8 and 9, which are not
  // set, must add nothing.
  EXPECT_EQ(item.m_transform.optionsRender, 0x1u | 0x20000u);
  EXPECT_EQ(item.m_transform.flagsChanged, 0u) << "no set flag for the overrides";
  for (uint32_t i = 7; i <= 10; ++i) {
    // These four rows report no validation, in line with the absent change flag: nothing in the
    // item tells whether an override was set.
    EXPECT_FALSE(item.IsParameterValidation(i)) << i;
  }
}

TEST(ComposerCommonSerializerTest, RenderClassesAreSetByTheirExactNames) {
  EngineScope engine;
  ProbeItem item;
  item.SetParameterText(S3DSceneComposer::typeSelector, 17, u"effect1");
  EXPECT_EQ(item.m_nRenderClass, 18);
  // The return value says that the row took the text, not that a class was found. A caller that
  // needs to know has to look at the class afterwards.
  EXPECT_TRUE(item.SetParameterText(S3DSceneComposer::typeSelector, 17, u"Effect1")) << "the text is accepted";
  EXPECT_EQ(item.m_nRenderClass, 18) << "a wrong name is refused";
  EXPECT_EQ(Utf8(item.GetCommandParameter(17)), "effect1");
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(item.GetParameterEnumeration(17, names));
  // The last name stands at index 21, and "end_frame" is also class 21, so the order of the
  // enumeration matters and not just its content.
  ASSERT_EQ(names.GetLength(), 22u);
  EXPECT_EQ(Utf8(names[21]->GetString()), "end_frame");
  item.SetIntegerParameter(18, -40);
  EXPECT_EQ(item.m_nRenderPriority, -40);
}

// Each name is compared whole: names that share a class name's start or
// its first unit, run past it or stop short of it, or differ in case in
// the middle or at the end leave the class as it was (14, "effect_item").
TEST(ComposerCommonSerializerTest, ARenderClassNameMatchesOnlyWhole) {
  EngineScope engine;
  struct Case {
    const char16_t* name;
    int32_t renderClass;
  };
  const Case cases[] = {
      {u"dynamic_item1", 11}, {u"dynamic_item2", 12}, {u"dynamic_item3", 13}, {u"dynamic_item", 14},
      {u"dynamic_item12", 14}, {u"dynamic_Item1", 14}, {u"dynamic_item1 ", 14}, {u"d", 14},
      {u"prerender", 2},      {u"prerender2", 3},     {u"prerender_frame", 4}, {u"prerender_", 14},
      {u"layered1", 16},      {u"layered_space", 15}, {u"layered", 14},       {u"camera", 0},
      {u"cameraX", 14},       {u"CAMERA", 14},        {u"end_frame", 21},     {u"end_framE", 14},
      {u"", 14},              {u"effect3", 20},       {u"effect4", 14},
  };
  for (const Case& c : cases) {
    // A fresh item for each case, so a class set by one name cannot hide the refusal of the next.
    ProbeItem item;
    item.SetParameterText(S3DSceneComposer::typeSelector, 17, u"effect_item");
    // None of the names in the table is "effect_item", so an expected 14 means that the name was
    // refused. For "dynamic_item" this shows that the shared start of three class names is not a
    // class itself.
    ASSERT_EQ(item.m_nRenderClass, 14);
    item.SetParameterText(S3DSceneComposer::typeSelector, 17, c.name);
    EXPECT_EQ(item.m_nRenderClass, c.renderClass) << Utf8(c.name);
  }
}

// The class found last is tried first for the next name: it too matches
// only whole, so names that it begins, or that begin it, find their own
// class or none (the item keeps the class it has).
TEST(ComposerCommonSerializerTest, ANameAfterTheLastOneFoundMatchesOnlyWhole) {
  EngineScope engine;
  struct Case {
    const char16_t* previous;
    const char16_t* next;
    int32_t renderClass;
  };
  const Case cases[] = {
      {u"dynamic_item1", u"dynamic_item1", 11}, {u"dynamic_item1", u"dynamic_item12", 11},
      {u"dynamic_item1", u"dynamic_item", 11},  {u"dynamic_item1", u"dynamic_item2", 12},
      {u"dynamic_item1", u"Dynamic_item1", 11}, {u"dynamic_item1", u"", 11},
      {u"layered_space", u"layered", 15},       {u"layered_space", u"layered1", 16},
      {u"prerender", u"prerender2", 3},         {u"prerender2", u"prerender", 2},
      {u"effect1", u"effect", 18},              {u"effect1", u"effect_item", 14},
      {u"camera", u"camera ", 0},               {u"end_frame", u"camera", 0},
      {u"nothing", u"light", 1},                {u"light", u"nothing", 1},
  };
  for (const Case& c : cases) {
    ProbeItem item;
    item.SetParameterText(S3DSceneComposer::typeSelector, 17, u"begin_frame");
    // Starting from 5, a class that no pair expects, makes each result come from the two names
    // that follow. An expected 0 then proves that "camera" was really found and is not a leftover
    // of the item's initial state.
    ASSERT_EQ(item.m_nRenderClass, 5);
    item.SetParameterText(S3DSceneComposer::typeSelector, 17, c.previous);
    item.SetParameterText(S3DSceneComposer::typeSelector, 17, c.next);
    // With "nothing" first, the start class stays until "light" sets 1. With the order turned
    // round, 1 is set first and the failed lookup must not disturb it.
    EXPECT_EQ(item.m_nRenderClass, c.renderClass) << Utf8(c.previous) << " then " << Utf8(c.next);
  }
}

TEST(ComposerCommonSerializerTest, APerFrameControllerSetsTheItemsUpdateFlagAtTheFirstSeek) {
  EngineScope engine;
  // Declared before the composition so that it is still alive when the composition is destroyed.
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='i'><controllers><probe id='p'><flags value='36'/><mask value='2048'/></probe></controllers>"
      "</item>")));
  auto* item = vkl_cast<ProbeItem>(composition->FindItem(u"i"));
  ASSERT_NE(item, nullptr);
  // Instantiation ends with a seek.
  EXPECT_NE(item->m_flags & 0x4, 0u);
  EXPECT_EQ(item->m_maskExtraClass, 2048u) << "the render controller's class reaches the item";

  ProbeItem fresh;
  // The raw pointer is kept so that the controller's flags can be changed after it has been added
  // to the item.
  auto* probe = new ProbeController(nullptr);
  probe->SetFlags(0x20);
  fresh.AddController(probe);
  // An update alone must not raise the flag; the item looks at its controllers' flags in
  // OnTimelineSeek.
  fresh.UpdateControllers(nullptr, 16);
  EXPECT_EQ(fresh.m_flags & 0x4, 0u) << "not before a seek";
  fresh.OnTimelineSeek(0.0, 0);
  EXPECT_NE(fresh.m_flags & 0x4, 0u);
  // Dropping the controller's flag and seeking again tests that the item's flag is a latch: a seek
  // can raise it but does not take it back.
  probe->SetFlags(0);
  fresh.OnTimelineSeek(1.0, 0);
  EXPECT_NE(fresh.m_flags & 0x4, 0u) << "never cleared";
}

TEST(ComposerCommonSerializerTest, TheSpaceRowsReachTheLayerData) {
  EngineScope engine;
  SpaceSerializer space;
  space.SetBooleanParameter(17, true);
  EXPECT_TRUE(space.IsIgnored());
  space.SetBooleanParameter(18, true);
  // Bit 15 has the number that the render class names give to "layered_space".
  EXPECT_EQ(space.m_maskClass, 1u << 15);
  space.SetIntegerParameter(19, 7);
  EXPECT_EQ(space.GetIntegerParameter(19), 7);
  space.SetScalarParameter(20, 0.25);
  // 0.25 has an exact float value, so an exact comparison works although the parameter is a double
  // and the field a float.
  EXPECT_EQ(space.m_fLayerTransparency, 0.25f);
  space.SetCommandParameter(21, u"viewport");
  space.SetCommandParameter(22, u"viewport");
  space.SetCommandParameter(22, u"nowhere");
  EXPECT_EQ(space.m_nFrontEnvironment, 1);
  EXPECT_EQ(space.m_nBackEnvironment, 1) << "an unknown source keeps the choice";
  // Written straight to the field to reach a number that has no source name. Reading the row then
  // gives null instead of a text, so callers have to expect null here.
  space.m_nBackEnvironment = 5;
  EXPECT_EQ(space.GetCommandParameter(22), nullptr);
  EXPECT_EQ(Utf8(space.GetCommandParameter(21)), "viewport");
  space.SetBooleanParameter(23, true);
  space.SetBooleanParameter(29, true);
  // The row number minus 15 gives the bit for both rows: 23 sets bit 8 and 29 sets bit 14.
  EXPECT_EQ(space.m_maskLayeredClass, (1u << 8) | (1u << 14));
  space.SetBooleanParameter(6, false);
  // The sense is turned round compared with an item: there, false on row 6 clears bit 0x1; here,
  // false sets bit 0x800. The getter has to undo this to answer false.
  EXPECT_EQ(space.m_flags & 0x800, 0x800u);
  EXPECT_FALSE(space.GetBooleanParameter(6));
  // The expected names are UTF-8 bytes, so this source has to be stored and compiled as UTF-8.
  EXPECT_EQ(Utf8(space.GetCategoryName(1)), "レイヤード描画");
  EXPECT_EQ(Utf8(space.GetCategoryName(0)), "基本設定");
}

TEST(ComposerCommonSerializerTest, ChildrenAreWrittenSpacesFirstThenItems) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<model id='m'/><space id='s'><children><light id='l2'/></children></space><light id='l'/>")));
  ASSERT_NE(composition, nullptr);
  SSystem::SXMLDocument element;
  composition->WriteXML(nullptr, element, 0);
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"children");
  // Stops the test on a failed search: a negative index cast to unsigned below would reach far
  // outside the array.
  ASSERT_GE(found, 0);
  std::vector<std::string> order;
  // Walks the direct children alone, so "l2" inside the space does not appear in the list.
  for (SSystem::SXMLDocument* child : element.m_arrayChildren[unsigned(found)]->m_arrayChildren) {
    order.push_back(Utf8(child->m_strTag.GetString()) + ":" + Utf8(child->GetAttrString(u"id").GetString()));
  }
  // The document has m, s, l. The space moves to the front, while model and light keep their order
  // between themselves.
  EXPECT_EQ(order, (std::vector<std::string>{"space:s", "model:m", "light:l"}));
  EXPECT_EQ(Utf8(element.m_strTag.GetString()), "composition");
}

TEST(ComposerCommonSerializerTest, MarkedIdsAreSkippedInSubCompositionsOnly) {
  EngineScope engine;
  TestComposer document;
  const std::string children = "<item id='@marked'/><item id='plain'/><item/><nothing id='x'/>";
  std::unique_ptr<Composition> top(document.Instantiate(CompositionWith(children)));
  EXPECT_NE(top->FindItem(u"@marked"), nullptr) << "a top composition creates it";
  // The last argument makes this a sub composition; the children are the same text as for the top
  // one, so the difference comes from that argument.
  std::unique_ptr<Composition> instance(document.Instantiate(CompositionWith(children), nullptr, true));
  EXPECT_EQ(instance->FindItem(u"@marked"), nullptr);
  EXPECT_NE(instance->FindItem(u"plain"), nullptr);
  // Four elements go in and one child comes out: the marked id, the missing id and the unknown tag
  // are each passed over without making the whole read fail.
  EXPECT_EQ(instance->GetChildCount(), 1u) << "no id: not created; unknown tag: skipped";
  std::unique_ptr<Composition> nested(
      document.Instantiate(CompositionWith("<space id='s'><children>" + children + "</children></space>"), nullptr, true));
  // The composition is again a sub composition, but the marked item now belongs to the space. The
  // mark is thus judged by the direct parent and not by the composition around it.
  EXPECT_NE(nested->FindItem(u"@marked"), nullptr) << "a plain space inside it creates it";
}

TEST(ComposerCommonSerializerTest, ReadingChildrenAgainDropsTheUnnamedOnesFromTheLists) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(
      document.Instantiate(CompositionWith("<space id='s'><children><item id=''/><space id=''/><item id='n'/>"
                                           "</children></space>")));
  auto* space = vkl_cast<SpaceSerializer>(composition->FindItem(u"s"));
  ASSERT_NE(space, nullptr);
  // An empty id still creates a child, unlike a missing id attribute. Here the item and the inner
  // space are unnamed, and "n" makes the third child.
  EXPECT_EQ(space->GetUnnamedChildCount(), 2u);
  EXPECT_EQ(space->GetChildCount(), 3u);
  auto again = ParseXML("<children><item id=''/><light id='l'/></children>");
  // The same parsed element is read three times, so reading must leave it usable. Each round drops
  // the unnamed item of the round before and adds a new one, while the light is added again under
  // a new id because "l" is taken.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(space->ReadOtherElement(&document, composition.get(), nullptr, *FirstElement(*again)), 0);
  }
  // The named item stays, every unnamed one of earlier reads is gone from
  // the lists (and deleted), the last read's children are there.
  EXPECT_EQ(space->GetUnnamedChildCount(), 1u);
  EXPECT_EQ(space->GetItemCount(), 5u) << "n, l, l1, l2 and the unnamed item";
  // The unnamed space from the first document went away with the first new read; the later element
  // contains no space to replace it.
  EXPECT_EQ(space->GetChildSpaceCount(), 0u);
  // Runs an update over what is left, where a deleted child that was still linked could be
  // touched.
  composition->Update(nullptr, 16);
}

TEST(ComposerCommonSerializerTest, AnElementOtherThanChildrenMakesTheSpacesReadFailWithoutKeepingIt) {
  EngineScope engine;
  TestComposer document;
  SpaceSerializer space;
  auto element = ParseXML("<space><stray/><!-- fine --><position value='1 2 3'/></space>");
  // The stray element alone causes the 1; the XML comment is harmless. The read does not stop
  // there: the position comes after both and is still applied, so a failed read can leave a
  // changed space.
  EXPECT_EQ(space.ReadXML(&document, nullptr, nullptr, *FirstElement(*element)), 1);
  EXPECT_EQ(space.GetOtherElements().GetLength(), 0u);
  EXPECT_EQ(space.m_transform.vPosition.y, 2.0);
}

// Keyed true from frame 0 to 9, false from 10: stream and refresh seeks
// leave the ignored space's parameters alone until they reach frame 10.
TEST(ComposerCommonSerializerTest, AnIgnoredSpaceStaysIgnoredUntilItsKeyTurnsFalse) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<space id='s'><space_ignore value='true'><sequencer interpolation='selector'>"
      "<keyframe frame='0' value='true'/><keyframe frame='10' value='false'/></sequencer></space_ignore>"
      "<position value='0 0 0'><sequencer interpolation='linear'><keyframe frame='0' value='0 0 0' in_speed='1' out_speed='1'/>"
      "<keyframe frame='20' value='20 0 0' in_speed='1' out_speed='1'/></sequencer></position></space>")));
  auto* space = vkl_cast<SpaceSerializer>(composition->FindItem(u"s"));
  ASSERT_NE(space, nullptr);
  // Sets the starting state by hand, so the loop does not depend on what the seek during
  // instantiation left behind.
  space->SetIgnored(true);
  for (int frame = 1; frame <= 9; ++frame) {
    // Alternates between the two seek kinds, stream on even frames and refresh on odd ones.
    space->Seek(frame, frame % 2 == 0 ? S3DSceneComposer::seekStream : S3DSceneComposer::seekRefresh);
    EXPECT_TRUE(space->IsIgnored()) << frame;
    // The position track runs from 0 to 20 over 20 frames, so frame 9 would give about 9 if the
    // space were not ignored.
    EXPECT_EQ(space->m_transform.vPosition.x, 0.0) << frame;
  }
  space->Seek(10, S3DSceneComposer::seekStream);
  EXPECT_FALSE(space->IsIgnored());
  // One seek does both: it turns the ignore flag off and brings the position to frame 10. No
  // second seek is needed to catch up.
  EXPECT_NEAR(space->m_transform.vPosition.x, 10.0, 1e-9);

  // A jump updates an ignored space whatever its key says.
  space->SetIgnored(true);
  space->Seek(4, S3DSceneComposer::seekJump);
  // The key at frame 4 still says true, and yet the position moves to 4.
  EXPECT_NEAR(space->m_transform.vPosition.x, 4.0, 1e-9);
}

TEST(ComposerCommonSerializerTest, AnIgnoredSpaceTellsOnlyTheControllersThatAskToBeTold) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<space id='s'><controllers><probe id='told'><flags value='16'/></probe><probe id='quiet'/>"
      "</controllers></space>")));
  auto* space = vkl_cast<SpaceSerializer>(composition->FindItem(u"s"));
  space->SetIgnored(true);
  // Instantiation ends with a seek that may already have written to the log, so it is emptied
  // before the part under test.
  document.log.clear();
  space->OnTimelineSeek(2, 0);
  // The value 16 in the document is the controller flag that asks for the call even while the
  // space is ignored. The other controller has no such flag and stays silent.
  EXPECT_EQ(document.log, (std::vector<std::string>{"told:frame"}));
  space->SetIgnored(false);
  document.log.clear();
  space->OnTimelineSeek(3, 0);
  // Once the space is no longer ignored, both are told, in the order in which the document lists
  // them.
  EXPECT_EQ(document.log, (std::vector<std::string>{"told:frame", "quiet:frame"}));
}

TEST(ComposerCommonSerializerTest, TheJoinedClassesAnswerForBothChains) {
  EngineScope engine;
  std::unique_ptr<VKLObject> light(LightSerializer::CreateObject());
  auto* serializer = vkl_cast<ItemSerializer>(light.get());
  ASSERT_NE(serializer, nullptr);
  EXPECT_NE(vkl_cast<S3DScene::Light>(light.get()), nullptr);
  EXPECT_NE(vkl_cast<S3DSceneComposer::ItemCommonSerializer>(light.get()), nullptr);
  EXPECT_NE(vkl_cast<S3DSceneComposer::ParameterProperty>(light.get()), nullptr);
  // The cast has to answer null for a class outside both chains, not just succeed for those
  // inside.
  EXPECT_EQ(vkl_cast<SpaceSerializer>(light.get()), nullptr);
  auto* item = vkl_cast<S3DScene::Item>(light.get());
  // The cast to the listener type matters: with several base classes a base part can lie at
  // another address than the object, so both sides must be pointers to the same base.
  EXPECT_EQ(item->m_pListener, static_cast<S3DScene::ItemEventListener*>(serializer));
  EXPECT_STREQ(light->GetClassName(), "ZorvikGL::S3DSceneComposer::LightSerializer");
  EXPECT_EQ(Utf8(serializer->GetTag()), "light");

  std::unique_ptr<VKLObject> space(SpaceSerializer::CreateObject());
  EXPECT_NE(vkl_cast<S3DScene::LocalShader>(space.get()), nullptr);
  EXPECT_NE(vkl_cast<S3DSceneComposer::CommonSerializer>(space.get()), nullptr);
  EXPECT_EQ(vkl_cast<S3DScene::Item>(space.get()), nullptr);
  auto* spaceSerializer = vkl_cast<SpaceSerializer>(space.get());
  EXPECT_EQ(spaceSerializer->m_pListener, static_cast<S3DScene::ItemEventListener*>(spaceSerializer));
  spaceSerializer->SetItemIdentity(u"named");
  // This compares addresses, not text: the listener value is the identity's own character pointer.
  // Whatever replaces the identity string has to renew the value too, or it would point to the old
  // text.
  EXPECT_EQ(reinterpret_cast<const char16_t*>(spaceSerializer->m_nListenerValue), spaceSerializer->GetItemIdentity());
}

// Without a scene item the rows read and write a record of the serializer's
// own, reset until the first write.
TEST(ComposerCommonSerializerTest, WithoutAnItemTheRowsKeepARecordOfTheirOwn) {
  EngineScope engine;
  S3DSceneComposer::ItemCommonSerializer bare(u"bare", &S3DSceneComposer::ItemCommonSerializer::kItemTable);
  ASSERT_EQ(bare.GetItem(), nullptr);
  // Checked before the first write. The later checks ask for the record again, since a write may
  // switch the serializer to a different one.
  const S3DScene::TransformRecord& reset = bare.GetTransformRecord();
  ExpectMatrix(reset.matRotation, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "reset rotation");
  EXPECT_EQ(reset.nTransparency, 0);
  EXPECT_EQ(reset.rgbColorMul, 0x00FFFFFFu);
  EXPECT_EQ(bare.GetScalarParameter(3), 0.0);
  // The first write. From here on the values must stay together in one record, as the checks for
  // transparency, colour and position after all three writes show.
  bare.SetScalarParameter(3, 0.5);
  bare.SetVectorParameter(4, {255, 128, 0});
  bare.SetVectorParameter(0, {1, 2, 3});
  EXPECT_EQ(bare.GetScalarParameter(3), 0.5);
  EXPECT_EQ(bare.GetTransformRecord().rgbColorMul, 0x00FF8000u);
  EXPECT_EQ(bare.GetTransformRecord().vPosition.y, 2.0);
  // The change bit is kept here just as it is with a real item.
  EXPECT_EQ(bare.GetTransformRecord().flagsChanged & 0x4, 0x4u);
  // Another serializer without an item still reads the reset record.
  S3DSceneComposer::ItemCommonSerializer other(u"bare", &S3DSceneComposer::ItemCommonSerializer::kItemTable);
  EXPECT_EQ(other.GetTransformRecord().nTransparency, 0);
  EXPECT_EQ(other.GetTransformRecord().vPosition.y, 0.0);
}

TEST(ComposerCommonSerializerTest, AnItemDeletedInsideASpaceLeavesItsList) {
  EngineScope engine;
  S3DScene::Space space;
  auto* item = new ProbeItem;
  ASSERT_EQ(space.AddItem(item), 0);
  // Deleted from outside while the space still lists it. The destructor has to take the item out
  // of the list, or the space would hold a dangling pointer when it is destroyed itself.
  delete static_cast<ItemSerializer*>(item);
  EXPECT_EQ(space.GetItemCount(), 0u);
}

}  // namespace
