// The item serializer base, on compositions read from documents written
// here: styles, the element's child order and its kept elements, read-only
// rows, controllers read, failing and unknown, the controller list and its
// pending changes, the OR words and the hooks that they gate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "composer_document_support.h"

namespace {

using namespace ComposerTest;

ItemSerializer* Named(Composition& composition, const char16_t* name) { return composition.FindItem(name); }

// The flags go into the document as decimal text, so 0x102 is written as '258'. The id is pasted
// in as it stands, so it must hold no quote or other XML markup character.
std::string ProbeElement(const std::string& id, uint32_t flags = 0) {
  return "<probe id='" + id + "'><flags value='" + std::to_string(flags) + "'/></probe>";
}

TEST(ComposerItemSerializerTest, TheOwnValuesOverrideTheStyleAndBothControllerListsAreKeptStyleFirst) {
  // The scope is declared first and so is destroyed last, after the composition and then the
  // document. Keep this order in new tests, as the items are built through the document and while
  // the scope is alive.
  EngineScope engine;
  TestComposer document;
  // The style holds one value the item overrides (position), two it leaves alone (transparency,
  // note), a controller list and an element that no row knows, so each way of merging shows in one
  // item.
  document.AddStyle(
      "<look style_id='look'><position value='1 2 3'/><transparency value='0.5'/><note value='styled'/>"
      "<controllers>" +
      ProbeElement("from_style") + "</controllers><extra/></look>");
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='a' ref_style='look'><position value='4 5 6'/><controllers>" + ProbeElement("own") +
      "</controllers></item>")));
  ASSERT_NE(composition, nullptr);
  auto* item = vkl_cast<ProbeItem>(Named(*composition, u"a"));
  ASSERT_NE(item, nullptr);
  // The style's position would give x = 1 and z = 3. The item's own 4 and 6 win because they are
  // applied over it.
  EXPECT_EQ(item->GetVectorParameter(0).x, 4.0);
  EXPECT_EQ(item->GetVectorParameter(0).z, 6.0);
  EXPECT_EQ(item->GetScalarParameter(3), 0.5);
  EXPECT_EQ(item->note, u"styled");
  EXPECT_EQ(ControllerIds(*item), (std::vector<std::string>{"from_style", "own"}));
  EXPECT_EQ(Utf8(item->GetStyleID()), "look");
  EXPECT_EQ(item->GetOtherElements().GetLength(), 0u) << "the style's kept element is dropped again";

  // Written: the merged values as the item's own, no style reference.
  const std::string text = Written(*item);
  // Nothing of the style may depend on the reference after writing: 0.5 and 'styled' now stand in
  // the item itself, so reading the text back needs no style.
  EXPECT_EQ(text.find("ref_style"), std::string::npos) << text;
  EXPECT_NE(text.find("<transparency value=\"0.5\""), std::string::npos) << text;
  EXPECT_NE(text.find("<note value=\"styled\""), std::string::npos) << text;
  // A vector is written with six decimals for each component while the scalar above is written as
  // plain 0.5, so the two searches need different number formats.
  EXPECT_NE(text.find("<position value=\"4.000000 5.000000 6.000000\""), std::string::npos) << text;
  EXPECT_TRUE(document.errors.empty());
}

TEST(ComposerItemSerializerTest, AnUnknownStyleIsReportedAndTheItemKeepsItsDefaults) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='a' ref_style='missing'><position value='4 5 6'/><controllers>" + ProbeElement("own") +
      "</controllers></item>")));
  auto* item = vkl_cast<ProbeItem>(Named(*composition, u"a"));
  ASSERT_NE(item, nullptr);
  // Comparing the whole list also proves that the missing style is reported once and that nothing
  // else is reported.
  EXPECT_EQ(document.errors, (std::vector<std::string>{"定義されないスタイル参照：missing"}));
  // The unresolved style ends the reading of this item before its own children are taken: x stays
  // 0 although the element says 4, and the 'own' controller is not made. The item itself is still
  // in the composition, as the lookup above shows.
  EXPECT_EQ(item->GetVectorParameter(0).x, 0.0);
  EXPECT_EQ(item->GetControllerCount(), 0u);
  auto parsed = ParseXML("<item ref_style='missing'/>");
  // The same failure seen at the reader itself, which returns 1. The call comes after the error
  // list has been compared, so it cannot disturb that check.
  EXPECT_EQ(item->ReadXML(&document, composition.get(), nullptr, *FirstElement(*parsed)), 1);
}

TEST(ComposerItemSerializerTest, AParameterTakesTheAttributeNamedValueExactlyWhateverElseTheElementHolds) {
  EngineScope engine;
  TestComposer document;
  // Each row differs from a correct element in one way, and x is the first component expected. The
  // extra attributes begin with other numbers, so in 'among' a reader that took the first or last
  // attribute would give 9 or 7 instead of 5. An expected 0 is the untouched default.
  const struct {
    const char16_t* id;
    const char* attributes;
    double x;
  } cases[] = {
      {u"alone", "value='4 5 6'", 4.0},       {u"among", "a='9 9 9' value='5 5 6' z='7 7 7'", 5.0},
      {u"first", "value='6 5 6' w='1 1 1'", 6.0}, {u"capital", "Value='4 5 6'", 0.0},
      {u"longer", "valuex='4 5 6'", 0.0},     {u"shorter", "valu='4 5 6'", 0.0},
      {u"other", "v='4 5 6'", 0.0},           {u"none", "", 0.0},
  };
  std::string items;
  for (const auto& c : cases) {
    // All cases go into one document, each as an item with its own id, so one reading covers them
    // and the loop below finds each result by that id.
    items += "<item id='" + Utf8(c.id) + "'><position " + c.attributes + "/></item>";
  }
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(items)));
  ASSERT_NE(composition, nullptr);
  for (const auto& c : cases) {
    auto* item = vkl_cast<ProbeItem>(Named(*composition, c.id));
    ASSERT_NE(item, nullptr) << Utf8(c.id);
    EXPECT_EQ(item->GetVectorParameter(0).x, c.x) << Utf8(c.id);
  }
  // An element without a usable attribute is passed over silently: five of the eight cases have
  // none, and the error list stays empty.
  EXPECT_TRUE(document.errors.empty());
}

TEST(ComposerItemSerializerTest, AChildIsMadeOnlyForAnAttributeNamedIdExactlyWhateverElseItsElementHolds) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='alone'/><item a='1' id='among' z='2'/><item id='first' w='3'/><item Id='capital'/>"
      "<item idx='longer'/><item i='shorter'/><item/>")));
  ASSERT_NE(composition, nullptr);
  for (const char16_t* name : {u"alone", u"among", u"first"}) {
    EXPECT_NE(Named(*composition, name), nullptr) << Utf8(name);
  }
  // The count catches what a search by name cannot. Of the seven elements the four with 'Id',
  // 'idx', 'i' or no attribute have no id to look up, so a wrongly made child would show only
  // here.
  EXPECT_EQ(composition->GetNamedItemCount(), 3u);
}

TEST(ComposerItemSerializerTest, ChildrenAreWrittenParametersControllersKeptElementsInThatOrder) {
  EngineScope engine;
  TestComposer document;
  // The source order is mixed on purpose: comment and unknown element first, then controllers,
  // then the rows. Written in source order, the item would fail the comparison below.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='a'><!-- a note --><unknown a='1'><x>text</x></unknown><controllers>" + ProbeElement("p") +
      "<nobody/></controllers><note value='n'/><locked value='99'/></item>"
      "<item id='bare'/>")));
  auto* item = vkl_cast<ProbeItem>(Named(*composition, u"a"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->locked, 7.0) << "a read-only row is not read";
  // The comparison takes the complete child list, so a row added to the serializer, dropped from
  // it or moved has to be changed in the expected list too. The two kept nodes come last, in the
  // order they had in the source.
  const std::vector<std::string> tags = WrittenChildTags(*item);
  // 17 common rows without the four render-state overrides, item_class,
  // render_priority, note; never "locked".
  std::vector<std::string> expected = {"position",      "rotation",     "zoom",         "transparency",
                                       "color_mul",     "color_add",    "visible",      "use_collision",
                                       "global_space",  "camera_shift", "camera_space", "hide_near",
                                       "hide_far",      "item_class",   "render_priority", "note",
                                       "controllers",   "#4",           "unknown"};
  EXPECT_EQ(tags, expected);
  const std::string text = Written(*item);
  EXPECT_NE(text.find("<unknown a=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<x>text</x>"), std::string::npos) << text;
  EXPECT_NE(text.find("a note"), std::string::npos) << text;
  // Unknown elements are treated differently by level: as a child of the item one is kept and
  // written back, but inside the controller list it is dropped.
  EXPECT_EQ(text.find("nobody"), std::string::npos) << "an unknown controller disappears: " << text;
  EXPECT_NE(text.find("<probe id=\"p\">"), std::string::npos) << text;

  const std::string bare = Written(*Named(*composition, u"bare"));
  EXPECT_NE(bare.find("<controllers/>"), std::string::npos) << "an empty list is written: " << bare;
  EXPECT_NE(bare.find("<item id=\"bare\">"), std::string::npos) << bare;
}

TEST(ComposerItemSerializerTest, AControllerWhoseReaderFailsIsRemovedAndTheItemReadsOn) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='a'><controllers>" + ProbeElement("p1") + "<failing id='f'/>" + ProbeElement("p2") +
      "</controllers><note value='after'/></item>")));
  auto* item = vkl_cast<ProbeItem>(Named(*composition, u"a"));
  ASSERT_NE(item, nullptr);
  // The failing controller stands between two good ones, so the result shows that removing it
  // neither takes p1 with it nor makes the reader skip p2.
  EXPECT_EQ(ControllerIds(*item), (std::vector<std::string>{"p1", "p2"}));
  // The note follows the list in the source, so it is read only if the failure stays inside the
  // controller list.
  EXPECT_EQ(item->note, u"after");
}

struct ListCase {
  // Shown as the trace text, so a failure names its row.
  const char* name;
  // Indices in the order they are queued. Each refers to the list as it stands before anything is
  // removed.
  std::vector<uint32_t> removals;
  // The ids expected after the queue has been applied, in list order.
  std::vector<std::string> left;
};

TEST(ComposerItemSerializerTest, QueuedRemovalsTakeTheControllersNamedWhateverTheirOrder) {
  // Removing 1 and then 3 step by step from a..e would take b and then e, as the list has moved
  // up, and leave a, c, d. The expected a, c, e needs index 3 to go on meaning d. Likewise a
  // second 1 must not take c, and 9 must take nothing.
  const ListCase cases[] = {
      {"1 and 3 of five", {1, 3}, {"a", "c", "e"}},
      {"3 then 1", {3, 1}, {"a", "c", "e"}},
      {"1 twice and 3", {1, 3, 1}, {"a", "c", "e"}},
      {"past the end", {4, 9}, {"a", "b", "c", "d"}},
      {"all, backwards", {4, 3, 2, 1, 0}, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineScope engine;
    TestComposer document;
    std::string list;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
      list += ProbeElement(id);
    }
    std::unique_ptr<Composition> composition(
        document.Instantiate(CompositionWith("<item id='x'><controllers>" + list + "</controllers></item>")));
    ItemSerializer* item = Named(*composition, u"x");
    ASSERT_NE(item, nullptr);
    for (uint32_t index : c.removals) {
      item->QueueRemoveController(index);
    }
    EXPECT_EQ(item->GetControllerCount(), 5u) << "nothing changes before the next fan-out";
    // Setting the render mode is one of the calls that go out to the controllers, and it applies
    // the queue first. The mode's value does not matter here.
    item->OnSetRenderMode(1);
    EXPECT_EQ(ControllerIds(*item), c.left);
  }
}

TEST(ComposerItemSerializerTest, QueuedAdditionsComeAfterTheRemovalsAtTheNextUpdate) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(
      CompositionWith("<item id='x'><controllers>" + ProbeElement("a") + ProbeElement("b") + "</controllers></item>")));
  ItemSerializer* item = Named(*composition, u"x");
  // The controller is handed over with the queue call. The test does not delete it, and the item
  // calls its attach hook only when the queue is applied.
  auto* added = new ProbeController(&document.log);
  added->SetItemIdentity(u"new");
  item->QueueAddController(added);
  // Queued after the addition but carried out before it, so index 0 means a in the old list.
  item->QueueRemoveController(0);
  // Building the composition has already logged attach, resolve and frame entries. Clearing leaves
  // just what the update does.
  document.log.clear();
  item->UpdateControllers(nullptr, 16);
  EXPECT_EQ(ControllerIds(*item), (std::vector<std::string>{"b", "new"}));
  // The queue is settled before the update goes round: a is gone and hears no update, while the
  // new controller is attached and then updated in the same call.
  EXPECT_EQ(document.log, (std::vector<std::string>{"a:detach", "new:attach", "b:update", "new:update"}));
}

TEST(ComposerItemSerializerTest, ListOperationsTellTheControllersAndFindThemByIdAndClass) {
  EngineScope engine;
  TestComposer document;
  // The item is declared after the document and so is destroyed before it. The probes hold a
  // pointer to the document's log, which must outlive them.
  ProbeItem item;
  HookLog& log = document.log;
  for (const char16_t* id : {u"a", u"b"}) {
    auto* probe = new ProbeController(&log);
    probe->SetItemIdentity(id);
    item.AddController(probe);
  }
  auto* first = new ProbeController(&log);
  first->SetItemIdentity(u"first");
  // Inserting at 0 moves a and b up to 1 and 2, which the index checks below rely on.
  EXPECT_EQ(item.InsertController(0, first), 0u);
  // An index past the end is no error: 99 is cut to the end of the three-entry list, and the index
  // really used, 3, is returned. This controller has no id, hence the empty string in the list,
  // and it writes nothing to the log.
  EXPECT_EQ(item.InsertController(99, new S3DSceneComposer::ColliderController), 3u);
  EXPECT_EQ(ControllerIds(item), (std::vector<std::string>{"first", "a", "b", ""}));
  EXPECT_EQ(item.FindController(u"b"), 2);
  EXPECT_EQ(item.FindController(u"zz"), -1);
  // The second argument is the index to start from. Starting at 4, just past the last entry, finds
  // nothing and gives -1.
  EXPECT_EQ(item.FindControllerByClass(&S3DSceneComposer::ColliderController::m_RuntimeClass, 0), 3);
  EXPECT_EQ(item.FindControllerByClass(&S3DSceneComposer::ColliderController::m_RuntimeClass, 4), -1);
  // A base class matches the controllers derived from it, so the search for Controller stops at
  // its starting index, 1.
  EXPECT_EQ(item.FindControllerByClass(&Controller::m_RuntimeClass, 1), 1);
  EXPECT_EQ(item.GetControllerIndex(first), 0);
  EXPECT_EQ(first->GetOwner(), static_cast<S3DSceneComposer::ParameterProperty*>(&item));
  // Detaching gives the controller back to the caller with its owner cleared, so the caller must
  // delete it. Removing leaves the caller nothing to free.
  Controller* detached = item.DetachControllerByID(u"first");
  ASSERT_EQ(detached, first);
  EXPECT_EQ(detached->GetOwner(), nullptr);
  delete detached;
  // Removal returns 0 when it took something and 1 when there was nothing to take, so the second
  // call for the same id fails. The list now holds b and the collider controller, and index 7 is
  // out of range.
  EXPECT_EQ(item.RemoveControllerByID(u"a"), 0);
  EXPECT_EQ(item.RemoveControllerByID(u"a"), 1);
  EXPECT_EQ(item.RemoveController(7), 1);
  EXPECT_EQ(item.DetachController(7), nullptr);
  // The refused calls leave no trace, and there is no detach for b, which is still in the list.
  EXPECT_EQ(log, (std::vector<std::string>{"a:attach", "b:attach", "first:attach", "first:detach", "a:detach"}));
}

// The OR words as the updates leave them gate the hooks: a disabled
// controller contributes nothing to the per-frame update, but the masked
// update of a seek takes every controller's flags.
TEST(ComposerItemSerializerTest, ADisabledCollisionControllerIsLeftOutOfTheUpdateButNotOfTheSeek) {
  EngineScope engine;
  TestComposer document;
  // The flags of 'off' are 0x100, which disables it, and 0x2, which asks for collision building.
  // Those of 'on' are 0x20, which asks for none of the hooks called here.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='x'><controllers>" + ProbeElement("off", 0x102) + ProbeElement("on", 0x20) +
      "</controllers></item>")));
  ItemSerializer* item = Named(*composition, u"x");
  ZorvikGL::S3DCollision collision;
  item->UpdateControllers(nullptr, 16);
  // Only the enabled controller counts in the update, so the 0x2 of 'off' is missing from the word
  // and the collision call that follows has nobody to reach.
  EXPECT_EQ(item->GetControllerFlags(), 0x20u);
  document.log.clear();
  item->OnBuildCollision(nullptr, &collision);
  EXPECT_TRUE(document.log.empty());
  item->OnTimelineSeek(3.0, 0);
  // 0x102 | 0x20 = 0x122: the seek takes the flags of the disabled controller as well. Its frame
  // hook is still not called, as the log shows.
  EXPECT_EQ(item->GetControllerFlags(), 0x122u);
  EXPECT_EQ(document.log, (std::vector<std::string>{"on:frame"}));
  document.log.clear();
  // This time the word contains 0x2, so the gate is open, but 'off' is disabled and 'on' lacks the
  // bit. The check on each controller is therefore needed beside the one on the word.
  item->OnBuildCollision(nullptr, &collision);
  EXPECT_TRUE(document.log.empty()) << "the list is walked, nobody is called";
}

struct HookCase {
  const char* name;
  // Given to the single probe. Bit 0x100 disables it, the low four bits each ask for a group of
  // hooks.
  uint32_t flags;
  // The complete log in the order the hooks are called below, so an extra call fails the case as
  // much as a missing one.
  std::vector<std::string> heard;
};

// Each hook reaches the enabled controllers whose flags ask for it; the
// draw hooks carry the render class the scene is at.
TEST(ComposerItemSerializerTest, EachHookReachesTheControllersWhoseFlagsAskForIt) {
  // Mode and resources are heard without any bit and are stopped only by 0x100. The number after
  // the @ is a render class: 12 is the one the scene is set to, while 5 comes from the class
  // passed to the prepare call. The last case sets all four hook bits and still hears nothing.
  const HookCase cases[] = {
      {"no flags", 0, {"p:mode", "p:resources"}},
      {"prepare class", 0x1, {"p:mode", "p:resources", "p:class@5"}},
      {"collision", 0x2, {"p:mode", "p:resources", "p:collision"}},
      {"render", 0x4, {"p:mode", "p:resources", "p:render@12"}},
      {"draw", 0x8, {"p:mode", "p:resources", "p:before@12", "p:after@12"}},
      {"disabled", 0x10F, {}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineScope engine;
    TestComposer document;
    std::unique_ptr<Composition> composition(
        document.Instantiate(CompositionWith("<item id='x'><controllers>" + ProbeElement("p", c.flags) +
                                             "</controllers></item>")));
    ItemSerializer* item = Named(*composition, u"x");
    S3DScene scene;
    scene.SetCurrentRenderClass(S3DScene::classDynamicItem2);
    ZorvikGL::S3DCollision collision;
    // The seek brings the item's OR word up to date with the probe's flags, on which the gated
    // hooks depend. The log is cleared afterwards to drop the frame entry.
    item->OnTimelineSeek(0.0, 0);
    document.log.clear();
    // An enabled probe answers 103 for mode 3 and the item passes that on. With the probe disabled
    // nobody answers and the result is 0.
    EXPECT_EQ(item->OnSetRenderMode(3), (c.flags & 0x100) == 0 ? 103 : 0);
    item->OnPrepareResources(nullptr, 0);
    item->OnPrepareClass(&scene, S3DScene::classBeginFrame);
    item->OnBuildCollision(&scene, &collision);
    item->OnRender(&scene, nullptr, 0, 0);
    item->OnBeforeDraw(&scene, nullptr, 0, 0);
    item->OnAfterDraw(&scene, nullptr, 0, 0);
    EXPECT_EQ(document.log, c.heard);
  }
}

TEST(ComposerItemSerializerTest, NotificationsAndEventsReachEveryControllerOfTheTree) {
  EngineScope engine;
  TestComposer document;
  // The plain item is written before the space, and the space has an item of its own, so the logs
  // tell tree order from source order. The third argument gives the root its own controllers.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='i'><controllers>" + ProbeElement("item") + "</controllers></item>"
      "<space id='s'><controllers>" + ProbeElement("space") + "</controllers><children><item id='inner'>"
      "<controllers>" + ProbeElement("inner") + "</controllers></item></children></space>",
      "", "<controllers>" + ProbeElement("root") + "</controllers>")));
  ASSERT_NE(composition, nullptr);
  document.log.clear();
  composition->BroadcastItemEvent(u"StartItem", 1, 2, 3);
  // A parent comes before its children, and the space with its inner item comes before the plain
  // item although that one is written first.
  EXPECT_EQ(document.log, (std::vector<std::string>{"root:event:StartItem", "space:event:StartItem",
                                                    "inner:event:StartItem", "item:event:StartItem"}));
  document.log.clear();
  composition->NotifyControllersDetached(nullptr, 0);
  // Here children come before their parent: inner before space, and the root last of all. The
  // space's branch still precedes the plain item.
  EXPECT_EQ(document.log,
            (std::vector<std::string>{"inner:detached", "space:detached", "item:detached", "root:detached"}));
  document.log.clear();
  composition->NotifyControllers(nullptr, 0, nullptr);
  EXPECT_EQ(document.log, (std::vector<std::string>{"root:notify", "space:notify", "inner:notify", "item:notify"}));
  document.log.clear();
  // The mask 2 is passed unchanged to each controller, as the logged number shows. The result 0 is
  // that of a tree in which nothing fails to resolve.
  EXPECT_EQ(composition->ResolveReferences(composition.get(), 2), 0u);
  EXPECT_EQ(document.log,
            (std::vector<std::string>{"root:resolve:2", "space:resolve:2", "inner:resolve:2", "item:resolve:2"}));
}

TEST(ComposerItemSerializerTest, ItemsResolveWhenAddedBeforeTheirControllersAreReadAndTheTreeAfterwards) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(
      CompositionWith("<item id='i'><controllers>" + ProbeElement("p") + "</controllers></item>")));
  // The item resolves when it is added, before its controllers are read
  // (the controller is attached before its own element gives it its id);
  // the whole tree after it is built.
  EXPECT_EQ(document.log, (std::vector<std::string>{":attach", "p:resolve:2", "p:frame"}));
}

TEST(ComposerItemSerializerTest, SequencersOfTheItemAreAppliedAndWrittenBack) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='i'><position value='0 0 0'><sequencer interpolation='linear'><keyframe frame='0' value='0 0 0' in_speed='1' out_speed='1'/>"
      "<keyframe frame='10' value='10 0 0' in_speed='1' out_speed='1'/></sequencer></position></item>",
      "total_frames='100' frames_per_sec='60' frame_scale='1'")));
  ItemSerializer* item = Named(*composition, u"i");
  ASSERT_NE(item->GetParameterSequencer(0), nullptr);
  // Frame 5 lies halfway between the keys at 0 and 10, so the linear sequencer gives x = 5. The
  // tolerance allows for rounding in the interpolation.
  composition->Seek(5.0, S3DSceneComposer::seekJump);
  EXPECT_NEAR(item->GetVectorParameter(0).x, 5.0, 1e-9);
  const std::string text = Written(*item);
  EXPECT_NE(text.find("<sequencer"), std::string::npos) << text;
  EXPECT_NE(text.find("frame=\"10\""), std::string::npos) << text;
}

}  // namespace
