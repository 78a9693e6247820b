// Compositions: the info's attributes and what they do to a scene, the
// frame clock (ticks, remainder, continuous mode, the end of the
// timeline, posted jumps), unique names, paths through enclosing
// compositions, queued removals, the recursion guard and hosting.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "composer_document_support.h"

namespace {

using namespace ComposerTest;

// Attributes missing from the element fall into two groups. The screen height keeps its
// constructed 720, while the frame rate and frame scale drop to 0. A composition read without a
// rate therefore has a tick interval of 0, where a freshly built info has 1000 * 1 / 60, cut to 16
// milliseconds.
TEST(ComposerCompositionTest, TheInfoKeepsItsDefaultsButForTheFrameClock) {
  EngineScope engine;
  CompositionInfo fresh;
  EXPECT_EQ(fresh.m_nFramesPerSecond, 60u);
  EXPECT_EQ(fresh.m_nFrameScale, 1u);
  EXPECT_EQ(fresh.m_screen.fpScreenZ, 1108.5126f);
  EXPECT_EQ(fresh.GetTickInterval(), 16u);
  CompositionInfo info;
  auto element = ParseXML("<composition screen_width='640' back_color='FF102030' fill_back_color='yes' "
                          "enable_fog='true' fog_far='500.5'><space><children/></space></composition>");
  info.ReadXML(*FirstElement(*element));
  EXPECT_EQ(info.m_nScreenWidth, 640);
  EXPECT_EQ(info.m_nScreenHeight, 720);
  EXPECT_EQ(info.m_rgbBackground, 0xFF102030u);
  // Any text but "true" reads as false, so "yes" leaves the background unfilled without an error.
  EXPECT_FALSE(info.m_flagFillBackground) << "only \"true\" is true";
  EXPECT_TRUE(info.m_flagFog);
  EXPECT_EQ(info.m_dFogFar, 500.5);
  EXPECT_EQ(info.m_nFramesPerSecond, 0u);
  EXPECT_EQ(info.m_nFrameScale, 0u);
  EXPECT_EQ(info.GetTickInterval(), 0u);
  EXPECT_EQ(Utf8(info.m_xmlRootSpace.m_strTag.GetString()), "space");

  // Written and read again: the same attributes and root space.
  SSystem::SXMLDocument written;
  written.m_nKind = SSystem::SXMLDocument::nodeElement;
  written.m_strTag = u"composition";
  info.WriteXML(written);
  CompositionInfo again;
  again.ReadXML(written);
  EXPECT_EQ(again.m_rgbBackground, 0xFF102030u);
  EXPECT_EQ(again.m_dFogFar, 500.5);
  EXPECT_EQ(again.m_nScreenWidth, 640);
  EXPECT_EQ(Utf8(again.m_xmlRootSpace.m_strTag.GetString()), "space");
  EXPECT_EQ(Utf8(written.GetAttrString(u"default_camera").GetString()), "");
  // GetAttrString gives an empty text here, which by itself does not show that the attribute was
  // written. Looking the attribute up tells an empty one from one that is not there.
  EXPECT_NE(written.FindAttribute(u"default_camera"), nullptr) << "written also when empty";
}

// Taking the space element over reads as a copy does; the element keeps
// everything else, a second space included, and the taken nodes outlive
// the tree they were read into.
TEST(ComposerCompositionTest, TakingTheSpaceElementOverReadsAsACopyDoes) {
  EngineScope engine;
  TestComposer document;
  const std::string text = CompositionWith(
      "<space id='g'><children><light id='l'><light_type value='spot'/></light></children></space>"
      "<model id='m'><position value='1 2 3'/><kept a='1'>text<!-- c --></kept></model><item id='m'/>",
      "screen_width='320' frames_per_sec='30' total_frames='9'", "<position value='4 5 6'/>");
  std::unique_ptr<SSystem::SXMLDocument> copied = ParseXML(text);
  CompositionInfo copy;
  ASSERT_EQ(copy.ReadXML(*FirstElement(*copied)), 0);
  std::unique_ptr<SSystem::SXMLDocument> taken = ParseXML(text);
  SSystem::SXMLDocument* element = FirstElement(*taken);
  // A second space is added after the first, so the test can tell that taking moves one node and
  // does not strip every element with that tag.
  auto* extra = new SSystem::SXMLDocument;
  extra->m_nKind = SSystem::SXMLDocument::nodeElement;
  extra->m_strTag = u"space";
  extra->SetAttrString(u"id", u"second");
  element->m_arrayChildren.Add(extra);
  CompositionInfo take;
  ASSERT_EQ(take.TakeXML(*element), 0);
  // The taken node's slot stays in the array as null, so its siblings keep their indices. Code
  // that walks the children of an element after TakeXML has to expect null entries.
  EXPECT_EQ(element->m_arrayChildren[0], nullptr) << "the slot is left empty";
  // The search has to step over the null slot to reach the second space.
  const int second = element->FindChild(SSystem::SXMLDocument::nodeElement, u"space");
  ASSERT_GE(second, 0);
  EXPECT_EQ(element->m_arrayChildren[unsigned(second)], extra);
  // The source tree goes before anything is built from the taken info. If the root space still
  // leaned on nodes of that tree, the comparisons and CreateComposition below would read freed
  // memory.
  taken.reset();

  EXPECT_EQ(take.m_nScreenWidth, 320);
  EXPECT_EQ(take.m_nFramesPerSecond, 30u);
  EXPECT_EQ(take.m_nTotalFrames, 9u);
  EXPECT_EQ(XMLText(take.m_xmlRootSpace), XMLText(copy.m_xmlRootSpace));
  std::unique_ptr<Composition> fromCopy(document.CreateComposition(&copy, nullptr, false));
  std::unique_ptr<Composition> fromTake(document.CreateComposition(&take, nullptr, false));
  ASSERT_NE(fromCopy, nullptr);
  ASSERT_NE(fromTake, nullptr);
  // The four names are g, l, m and m1: the model and the item both ask for m, and the later one
  // gets a digit so that both can be found.
  EXPECT_EQ(fromTake->GetNamedItemCount(), 4u);
  EXPECT_EQ(Written(*fromTake), Written(*fromCopy));

  // An element without a space leaves an empty root space.
  take.m_xmlRootSpace.m_strTag = u"stale";
  // The stale tag set just before shows that TakeXML clears the old root space when the element
  // has none, instead of leaving the previous read in place.
  std::unique_ptr<SSystem::SXMLDocument> bare = ParseXML("<composition><other/></composition>");
  ASSERT_EQ(take.TakeXML(*FirstElement(*bare)), 0);
  EXPECT_TRUE(take.m_xmlRootSpace.m_strTag.IsEmpty());
  EXPECT_EQ(take.m_xmlRootSpace.m_arrayChildren.GetLength(), 0u);
  // The other child is still in its slot: taking empties the slot of a space and of nothing else.
  EXPECT_NE(FirstElement(*bare)->m_arrayChildren[0], nullptr);
}

// The default screen is twice the output in each direction, so the scale is 0.5: the centre goes
// from 640 by 360 to 320 by 180 and the zoom becomes 0.5. The screen's depth is not scaled and
// passes through as it stands.
TEST(ComposerCompositionTest, TheInfoScalesTheScreenToTheOutput) {
  EngineScope engine;
  CompositionInfo info;
  info.m_flagFog = true;
  info.m_rgbFog = 0x123456;
  info.m_rgbBorder = 0x654321;
  info.m_fpBorderThickness[1] = 2.5f;
  S3DScene scene;
  const int32_t half[2] = {640, 360};
  info.ApplyToScene(&scene, half);
  S3DScene::ScreenParameter screen;
  scene.GetScreenParameter(&screen);
  EXPECT_EQ(screen.fpCenterX, 320.0f);
  EXPECT_EQ(screen.fpCenterY, 180.0f);
  EXPECT_EQ(screen.fpZoom, 0.5f);
  EXPECT_EQ(screen.fpScreenZ, 1108.5126f);
  EXPECT_TRUE(scene.m_flagClearWithBackground);
  EXPECT_TRUE(scene.m_flagFog);
  EXPECT_EQ(scene.m_rgbFog, 0x123456u);
  EXPECT_EQ(scene.m_rgbOffsetBorder, 0x654321u);
  EXPECT_EQ(scene.m_fpOffsetBorder[1], 2.5f);
  EXPECT_EQ(scene.m_dNearVisibility, 100.0);
  // A screen of no size scales by 1 rather than to infinity.
  info.m_nScreenWidth = 0;
  info.ApplyToScene(&scene, half);
  scene.GetScreenParameter(&screen);
  // With a width of 0 there is nothing to divide by, so the scale falls back to 1 and the centre
  // shows its unscaled 640.
  EXPECT_EQ(screen.fpCenterX, 640.0f);
}

// A composition with a position track from frame 0 to 100, playing.
std::unique_ptr<Composition> Playing(TestComposer& document, const std::string& attributes) {
  // Both keys lie on one line with equal speeds, from 0 at frame 0 to 100 at frame 100. The item's
  // x therefore equals the frame number, and a test can read from x whether the items followed the
  // clock. The attributes decide the clock: without frames_per_sec it has no ticks.
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='i'><position value='0 0 0'><sequencer interpolation='linear'><keyframe frame='0' value='0 0 0' in_speed='1' out_speed='1'/>"
      "<keyframe frame='100' value='100 0 0' in_speed='1' out_speed='1'/></sequencer></position></item>",
      attributes)));
  if (composition != nullptr) {
    // Playing is switched on by hand, because Update moves the timeline of a playing composition.
    composition->m_flagPlaying = true;
  }
  return composition;
}

// 50 milliseconds hold three whole ticks of 16. Two are run and the third is held back, so the
// remainder is 50 - 2 * 16 = 18, more than one interval. Code that reads the remainder must not
// assume that it is smaller than the interval.
TEST(ComposerCompositionTest, FiftyMillisecondsAtSixteenGiveTwoTicksAndEighteenLeft) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "total_frames='1000' frames_per_sec='60' frame_scale='1'");
  ASSERT_EQ(composition->m_nTickInterval, 16u);
  composition->Update(nullptr, 50);
  EXPECT_EQ(composition->m_dCurrentFrame, 2.0);
  EXPECT_EQ(composition->m_nTickRemainder, 18);
  EXPECT_NEAR(composition->FindItem(u"i")->GetVectorParameter(0).x, 2.0, 1e-9);
  // A quiet frame then catches up the tick left behind.
  composition->Update(nullptr, 0);
  // With no new time, the 18 left over still hold one whole tick. A single tick is run and not
  // held back, which leaves 18 - 16 = 2.
  EXPECT_EQ(composition->m_dCurrentFrame, 3.0);
  EXPECT_EQ(composition->m_nTickRemainder, 2);
}

TEST(ComposerCompositionTest, ALongPauseCannotWrapTheClockBackwards) {
  EngineScope engine;
  TestComposer document;
  // One tick a thousand seconds; the remainder holds almost two ticks.
  auto composition = Playing(document, "total_frames='100000' frames_per_sec='1' frame_scale='1000'");
  // 1000 milliseconds times a scale of 1000 at 1 frame per second gives an interval of 1000000.
  ASSERT_EQ(composition->m_nTickInterval, 1000000u);
  composition->Update(nullptr, 1999999);
  // One whole tick fits into 1999999. The hold-back applies from two ticks on, so this one is run
  // and 999999 stay behind.
  EXPECT_EQ(composition->m_dCurrentFrame, 1.0);
  EXPECT_EQ(composition->m_nTickRemainder, 999999);
  composition->Update(nullptr, 0xFFFFFFF0u);
  // The sum is 4295967279, which is past the range of 32 bits, where it would wrap to 999983 and
  // lose thousands of ticks. It has to be formed in 64 bits, as the test does here.
  const int64_t total = 999999 + int64_t{0xFFFFFFF0u};
  // 4295 whole ticks fit and one is held back, so 4294 are run. The clock ends at frame 4295 with
  // a remainder of 1967279.
  const int64_t ticks = total / 1000000 - 1;
  EXPECT_EQ(composition->m_dCurrentFrame, 1.0 + double(ticks));
  EXPECT_EQ(composition->m_nTickRemainder, total - ticks * 1000000);
  EXPECT_GE(composition->m_nTickRemainder, 0);
}

// An absent frames_per_sec reads as a rate of 0. Five seconds then pass without moving the
// timeline, and since the end is never reached the composition goes on playing.
TEST(ComposerCompositionTest, WithoutFramesPerSecondTheTimelineNeverMoves) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "total_frames='1000'");
  EXPECT_EQ(composition->m_nTickInterval, 0u) << "continuous mode";
  for (int i = 0; i < 5; ++i) {
    composition->Update(nullptr, 1000);
  }
  EXPECT_EQ(composition->m_dCurrentFrame, 0.0);
  EXPECT_TRUE(composition->m_flagPlaying);
}

TEST(ComposerCompositionTest, ContinuousModeAdvancesByTheElapsedTime) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "total_frames='1000' frames_per_sec='60' frame_scale='2'");
  // Clearing the tick mode selects continuous time even though the rate would give a tick
  // interval.
  composition->m_flagTickMode = false;
  composition->Update(nullptr, 500);
  // 500 milliseconds at 60 frames per second with a scale of 2 make 500 * 60 / (2 * 1000) = 15
  // frames, with no rounding to ticks and nothing held back.
  EXPECT_DOUBLE_EQ(composition->m_dCurrentFrame, 15.0);
  composition->m_flagPaused = true;
  composition->Update(nullptr, 500);
  // Time that passes during a pause is not counted, so the frame stays at 15.
  EXPECT_DOUBLE_EQ(composition->m_dCurrentFrame, 15.0);
}

// Without total_frames the timeline ends at frame 0. The first advance is already past that end:
// the frame is put back to 0 and playing stops. This differs from a missing rate, where the
// timeline stands still but keeps playing.
TEST(ComposerCompositionTest, WithoutTotalFramesTheFirstAdvanceStopsAtFrameZero) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "frames_per_sec='60' frame_scale='1'");
  composition->Update(nullptr, 32);
  EXPECT_EQ(composition->m_dCurrentFrame, 0.0);
  EXPECT_FALSE(composition->m_flagPlaying);
}

TEST(ComposerCompositionTest, APostedFrameIsJumpedToAtTheNextTick) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "total_frames='1000' frames_per_sec='60' frame_scale='1'");
  composition->m_flagPaused = true;
  composition->m_nWaitCounter = 4;
  // Posting acts in two stages. The pause and the wait counter are cleared at once, because either
  // could hold the clock back, while the frame itself changes at the next Update.
  composition->PostTimelineFrame(40.0);
  EXPECT_FALSE(composition->m_flagPaused);
  EXPECT_EQ(composition->m_nWaitCounter, 0);
  composition->Update(nullptr, 16);
  // The tick that carries out the jump lands on frame 40 exactly and adds nothing of its own.
  // Counting goes on with the tick after it.
  EXPECT_EQ(composition->m_dCurrentFrame, 40.0);
  EXPECT_NEAR(composition->FindItem(u"i")->GetVectorParameter(0).x, 40.0, 1e-9);
  composition->Update(nullptr, 16);
  EXPECT_EQ(composition->m_dCurrentFrame, 41.0);
}

TEST(ComposerCompositionTest, NamesAreMadeUniqueWithTheirDigitsReplaced) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='lamp'/><item id='lamp'/><item id='lamp1'/><item id='7'/><item id='7'/><item id='x12'/>"
      "<item id='x12'/>")));
  ASSERT_NE(composition, nullptr);
  SSystem::SObjectArray<SSystem::SString> paths;
  // The class given here limits the list to the plain items. The paths come back in the order of
  // their names and not in the order of the document.
  composition->ListItemPaths(paths, &ProbeItem::m_RuntimeClass, nullptr);
  std::vector<std::string> names;
  for (SSystem::SString* path : paths) {
    names.push_back(Utf8(path->GetString()));
  }
  // The second lamp becomes lamp1, so the element that asks for lamp1 finds it taken, drops its
  // digit and becomes lamp2. The second x12 becomes x1, since the digits are replaced and not
  // appended to. The second 7 becomes 71: a name made of digits alone keeps them as its stem.
  EXPECT_EQ(names, (std::vector<std::string>{"7", "71", "lamp", "lamp1", "lamp2", "x1", "x12"}));
  ItemSerializer* second = composition->FindItem(u"lamp1");
  ASSERT_NE(second, nullptr);
  // The name that was made unique is written back to the item, so its identity and the
  // composition's name table agree after the read.
  EXPECT_EQ(Utf8(second->GetItemIdentity()), "lamp1");
  EXPECT_EQ(Utf8(composition->GetItemName(second)), "lamp1");
}

TEST(ComposerCompositionTest, PathsTryTheEnclosingCompositionAsTheBackslashesSay) {
  EngineScope engine;
  TestComposer document;
  // The outer composition is declared first and so destroyed last. The inner one refers to it when
  // it looks up paths, so it has to live longer.
  std::unique_ptr<Composition> outer(document.Instantiate(CompositionWith("<item id='x'/><item id='only_outer'/>")));
  std::unique_ptr<Composition> inner(
      document.Instantiate(CompositionWith("<item id='x'/><space id='s'><children><item id='deep'/></children>"
                                           "</space>"),
                           outer.get()));
  ASSERT_NE(inner, nullptr);
  ItemSerializer* outerX = outer->FindItem(u"x");
  ItemSerializer* innerX = inner->FindItem(u"x");
  ASSERT_NE(outerX, nullptr);
  ASSERT_NE(innerX, nullptr);
  EXPECT_NE(outerX, innerX);
  EXPECT_EQ(inner->FindItem(u"\\x"), outerX) << "the enclosing composition first";
  EXPECT_EQ(inner->FindItem(u"\\\\x"), outerX);
  EXPECT_EQ(inner->FindItem(u"only_outer"), outer->FindItem(u"only_outer")) << "not here: the enclosing one";
  // The path fails at its first part. The whole text is then tried again in the enclosing
  // composition, not just the x, which does exist there.
  EXPECT_EQ(inner->FindItem(u"a\\x"), nullptr) << "retried whole in the enclosing one, which has no a";
  EXPECT_EQ(inner->FindItem(u"deep"), inner->FindItem(u"deep"));
  EXPECT_NE(inner->FindItem(u"deep"), nullptr) << "named at any depth";
  // Names belong to the composition and not to the space that holds the item. The item is
  // therefore found as deep, and a path that goes through its space finds nothing.
  EXPECT_EQ(inner->FindItem(u"s\\deep"), nullptr) << "a space is no composition to walk into";
  EXPECT_EQ(inner->FindItem(u"\\"), nullptr);
  EXPECT_EQ(inner->FindItem(u""), nullptr);
  // The cast to the scene's space type is needed for the comparison: FindItemPath returns the
  // scene side of the object, while FindItem returns its serializer side.
  EXPECT_EQ(inner->FindItemPath(u"s"), static_cast<S3DScene::Space*>(vkl_cast<SpaceSerializer>(inner->FindItem(u"s"))));
  EXPECT_EQ(inner->FindItemPath(u"x"), nullptr) << "an item is no space";
  EXPECT_EQ(inner->FindItemPath(u"only_outer"), nullptr) << "no fall-back";
  EXPECT_TRUE(inner->IsSubComposition());
  EXPECT_FALSE(outer->IsSubComposition());
}

TEST(ComposerCompositionTest, ARemovalQueuedTwiceRunsOnceAndTheItemGoesAtTheNextCollection) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(
      document.Instantiate(CompositionWith("<item id='a'/><item id='b'/><space id='s'><children><item id=''/>"
                                           "</children></space>")));
  ItemSerializer* a = composition->FindItem(u"a");
  auto* s = vkl_cast<SpaceSerializer>(composition->FindItem(u"s"));
  // An item without a name is not in the name table, so it has to be fetched from its space by
  // position.
  ItemSerializer* unnamed = s->GetUnnamedChild(0);
  // A record names the parent, the child and whether the child is a space. The first two are equal
  // on purpose, to show that a repeated removal is run once.
  const Composition::RemovalRecord records[] = {{composition.get(), a, 0}, {composition.get(), a, 0}, {s, unnamed, 0}};
  for (const Composition::RemovalRecord& record : records) {
    composition->QueueRemoval(Composition::removeItems, record);
  }
  // The space is queued as well, although an earlier record names it as the parent of the unnamed
  // item. Both records are run in the same collection.
  composition->QueueRemoval(Composition::removeSpaces, {composition.get(), s, 1});
  // Queuing changes nothing yet: a, b and s are still named.
  EXPECT_EQ(composition->GetNamedItemCount(), 3u);
  // An Update with no elapsed time is enough to carry out the queue, so removals do not wait for
  // the timeline to move.
  composition->Update(nullptr, 0);
  EXPECT_EQ(composition->GetNamedItemCount(), 1u);
  EXPECT_EQ(composition->FindItem(u"a"), nullptr);
  EXPECT_NE(composition->FindItem(u"b"), nullptr);
  EXPECT_EQ(composition->GetChildCount(), 1u);
  // Queued again after it went: nothing is found, nothing is touched.
  composition->QueueRemoval(Composition::removeItems, {composition.get(), a, 0});
  composition->PrepareFrame(nullptr);
  // A direct removal needs no collection to free the name: the count is 0 right after the call.
  EXPECT_EQ(composition->RemoveItem(composition.get(), composition->FindItem(u"b")), 0);
  EXPECT_EQ(composition->GetNamedItemCount(), 0u);
}

TEST(ComposerCompositionTest, ACompositionInstantiatedInsideItselfIsNotMade) {
  EngineScope engine;
  TestComposer document;
  CompositionInfo info;
  // This info has the same contents as the first. That it can be nested while the first cannot
  // shows that the guard compares the info objects and not what they hold.
  CompositionInfo other;
  std::unique_ptr<Composition> top(document.CreateComposition(&info, nullptr, false));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(document.CreateComposition(&info, top.get(), true), nullptr);
  std::unique_ptr<Composition> middle(document.CreateComposition(&other, top.get(), true));
  ASSERT_NE(middle, nullptr);
  // The guard climbs the whole chain of enclosing compositions. Checking the direct parent alone
  // would let info contain other, which contains info again, without end.
  EXPECT_EQ(document.CreateComposition(&info, middle.get(), true), nullptr) << "through a sub-composition";
  EXPECT_EQ(document.CreateComposition(nullptr, nullptr, false), nullptr);
}

// A host item places, and tints, the instance it hosts.
TEST(ComposerCompositionTest, AHostedCompositionIsPlacedAndTintedByItsHost) {
  EngineScope engine;
  TestComposer document;
  CompositionInfo info;
  std::unique_ptr<Composition> composition(document.CreateComposition(&info, nullptr, true));
  ProbeItem host;
  host.m_transform.vPosition = {10, 0, 0};
  host.m_transform.rgbColorMul = 0x00FF7F00;
  host.m_transform.rgbColorAdd = 0x00F00010;
  composition->m_transform.vPosition = {0, 5, 0};
  composition->m_transform.rgbColorAdd = 0x00200020;
  composition->SetHost(&host);
  ZorvikGL::S3DMatrix matrix;
  ZorvikGL::S3DVector position;
  // The host's 10 in x and the composition's own 5 in y add up, since neither of them turns or
  // scales.
  composition->GetGlobalTransformation(&matrix, &position);
  EXPECT_EQ(position.x, 10.0);
  EXPECT_EQ(position.y, 5.0);
  composition->GetItemTransformation(matrix, position);
  EXPECT_EQ(position.x, 10.0);
  EXPECT_EQ(position.y, 5.0);
  // The parent's part is the host alone, so y goes back to 0. The outputs are overwritten and not
  // accumulated from the calls before.
  composition->GetParentTransformation(matrix, position);
  EXPECT_EQ(position.x, 10.0);
  EXPECT_EQ(position.y, 0.0);
  ZorvikGL::ZGLColorEffect effect;
  composition->GetColorEffect(&effect);
  EXPECT_EQ(effect.rgbMul, 0xFFFF7F00u);
  // The added colours are summed channel by channel and stop at the top: F0 + 20 would be 110 and
  // becomes FF, while 10 + 20 gives 30. Without the stop, the carry would spill out of its
  // channel.
  EXPECT_EQ(effect.rgbAdd, 0x00FF0030u);
  // The host is declared after the composition and so destroyed before it. Letting go of it here
  // also leaves the composition with no pointer to an object that has gone.
  composition->SetHost(nullptr);
  composition->GetGlobalTransformation(&matrix, &position);
  EXPECT_EQ(position.x, 0.0);
}

TEST(ComposerCompositionTest, AttachingASceneGivesTheTreeItsSceneAndPreparesItsResources) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<item id='i'><controllers><probe id='p'/></controllers></item>", "",
      "<controllers><probe id='root'/></controllers>")));
  S3DScene scene;
  // The log is emptied so that entries made while the composition was built cannot mix with those
  // of AttachScene.
  document.log.clear();
  composition->AttachScene(nullptr, &scene, 0);
  // Resources are prepared from the inside out: the controller of the child item comes before that
  // of the root.
  EXPECT_EQ(document.log, (std::vector<std::string>{"p:resources", "root:resources"}));
  EXPECT_EQ(composition->GetScene(), &scene);
  EXPECT_EQ(composition->FindItem(u"i")->GetScene(), &scene);
  EXPECT_EQ(composition->FindItem(u"i")->GetComposition(), composition.get());
  EXPECT_EQ(composition->FindItem(u"i")->GetComposer(), &document);
}

TEST(ComposerCompositionTest, ResettingTheTimelineReturnsEveryItemToFrameZero) {
  EngineScope engine;
  TestComposer document;
  auto composition = Playing(document, "total_frames='1000' frames_per_sec='60' frame_scale='1'");
  // The timeline is moved away from 0 first, for otherwise the reset below would have nothing to
  // undo.
  composition->Seek(50.0, S3DSceneComposer::seekJump);
  EXPECT_EQ(composition->m_dCurrentFrame, 50.0);
  composition->ResetTimeline();
  EXPECT_EQ(composition->m_dCurrentFrame, 0.0);
  EXPECT_EQ(composition->FindItem(u"i")->GetVectorParameter(0).x, 0.0);
}

// Driven by seeks, the tree's update runs only for a forward stream or
// refresh seek, with the seconds between the frames.
TEST(ComposerCompositionTest, ItemsThatFollowTheTimelineUpdateOnForwardSeeksOnly) {
  EngineScope engine;
  TestComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "", "total_frames='1000' frames_per_sec='60' frame_scale='1'", "<controllers><probe id='root'/></controllers>")));
  S3DScene scene;
  composition->AttachScene(nullptr, &scene, 0);
  // Counts the root's updates since the previous call and empties the log, so each expectation
  // below covers just the step before it. Calling it twice for one step would give 0 the second
  // time.
  auto updates = [&document] {
    int count = 0;
    for (const std::string& entry : document.log) {
      count += entry == "root:update" ? 1 : 0;
    }
    document.log.clear();
    return count;
  };
  composition->Update(&scene, 16);
  EXPECT_EQ(updates(), 1) << "not following yet";
  composition->m_flagItemsFollowTimeline = true;
  composition->m_flagAdvanceItemsOnSeek = true;
  // With both flags set Update no longer drives the items, and the seeks below do it instead.
  composition->Update(&scene, 16);
  EXPECT_EQ(updates(), 0);
  // From frame 0 to 6 at 60 frames per second is a tenth of a second forwards, so the items are
  // updated.
  composition->Seek(6.0, S3DSceneComposer::seekStream);
  EXPECT_EQ(updates(), 1);
  composition->Seek(3.0, S3DSceneComposer::seekStream);
  EXPECT_EQ(updates(), 0) << "backwards";
  composition->Seek(9.0, S3DSceneComposer::seekJump);
  EXPECT_EQ(updates(), 0) << "a jump";
  // The step from 9.0 to 9.1 lasts 0.1 / 60 seconds, about 1.7 milliseconds, which is enough for
  // an update. It counts from 9.0 because the jump before it moved the frame without updating the
  // items.
  composition->Seek(9.1, S3DSceneComposer::seekRefresh);
  EXPECT_EQ(updates(), 1);
  EXPECT_EQ(composition->m_dCurrentFrame, 9.1);
  // 0.05 frames are about 0.8 milliseconds, which is less than the smallest step the items are
  // given.
  composition->Seek(9.15, S3DSceneComposer::seekStream);
  EXPECT_EQ(updates(), 0) << "under a millisecond";
}

}  // namespace

// The items that a composition reads, and the texts they hold (their names,
// their model ids), are their own from the read on: they outlive the tree
// they were read from, survive what happens to the other items and to
// themselves, and go with their items. Each row changes the composition
// after its tree has gone, then every model left is checked, and the
// composition is deleted on another thread than the one that read it.
TEST(ComposerCompositionTest, TheItemsTextsStayTheirOwnWhateverHappensAfterTheRead) {
  // The path is the key under which the composition finds the item, and the identity is the text
  // that the item itself holds. They start out equal, but a rename changes the second and not the
  // first.
  struct Expected {
    std::u16string path;
    std::string identity;
    std::string model;
  };
  struct Case {
    const char* what;
    // A plain function pointer, so the rows' lambdas cannot capture anything. Whatever they need
    // comes in through the two parameters.
    void (*change)(Composition& composition, TestComposer& document);
    std::vector<Expected> expected;
    unsigned named;  // the models and the space
  };
  // The state right after the read. It mixes short texts, long ones and a model without an id, so
  // that storage which depends on length is covered. Rows refer to these entries by index for
  // items they leave alone.
  const std::vector<Expected> read = {{u"m1", "m1", "box"},
                                      {u"m2", "m2", "ball"},
                                      {u"m3", "m3", ""},
                                      {u"a_model_named_well_past_sixteen_units", "a_model_named_well_past_sixteen_units",
                                       "an_asset_id_as_long_as_the_name_beside_it"},
                                      {u"m5", "m5", "cone"}};
  const Case cases[] = {
      {"nothing changed", [](Composition&, TestComposer&) {}, read, 6},
      {"an item removed alone",
       [](Composition& composition, TestComposer&) {
         ItemSerializer* item = composition.FindItem(u"m2");
         // A failed ASSERT leaves this lambda and not the test, so the checks after the change
         // still run and report as well.
         ASSERT_EQ(composition.RemoveItem(&composition, item), 0);
         composition.Update(nullptr, 0);
       },
       {read[0], read[2], read[3], read[4]},
       5},
      {"a space removed (its named model stays with the names)",
       [](Composition& composition, TestComposer&) {
         // The space takes its own name with it, so six names become five. The model inside it,
         // m5, can still be found by name with its texts whole.
         ASSERT_EQ(composition.RemoveItem(&composition, composition.FindItem(u"s")), 0);
         composition.Update(nullptr, 0);
       },
       read,
       5},
      {"model ids replaced after the read",
       [](Composition& composition, TestComposer&) {
         // The three models cover an id replaced by a longer one, an id set where there was none,
         // and an id emptied.
         auto* first = vkl_cast<ModelSerializer>(composition.FindItem(u"m1"));
         first->SetCommandParameter(ModelSerializer::rowModel, u"a_replacement_longer_than_the_id_it_replaces");
         auto* third = vkl_cast<ModelSerializer>(composition.FindItem(u"m3"));
         third->SetCommandParameter(ModelSerializer::rowModel, u"now");
         auto* fifth = vkl_cast<ModelSerializer>(composition.FindItem(u"m5"));
         fifth->SetCommandParameter(ModelSerializer::rowModel, u"");
       },
       {{u"m1", "m1", "a_replacement_longer_than_the_id_it_replaces"},
        read[1],
        {u"m3", "m3", "now"},
        read[3],
        {u"m5", "m5", ""}},
       6},
      {"items renamed, one to its own name",
       [](Composition& composition, TestComposer&) {
         // SetItemIdentity changes the item's own text but not the composition's table, so the row
         // still looks this item up as m1.
         composition.FindItem(u"m1")->SetItemIdentity(u"renamed");
         for (const char16_t* name : {u"m2", u"a_model_named_well_past_sixteen_units"}) {
           ItemSerializer* item = composition.FindItem(name);
           // The argument points into the text that is being replaced. The setter must have the
           // new text in hand before it lets go of the old one, or it would copy from freed
           // memory.
           item->SetItemIdentity(item->GetItemIdentity());
         }
         composition.FindItem(u"m5")->SetItemIdentity(u"m5_renamed_to_a_name_longer_than_thirty_two_bytes");
       },
       {{u"m1", "renamed", "box"}, read[1], read[2], read[3], {u"m5", "m5_renamed_to_a_name_longer_than_thirty_two_bytes", "cone"}},
       6},
      {"an item added after the read",
       [](Composition& composition, TestComposer& document) {
         // This item never had a tree behind it, and its identity comes from the name passed to
         // AddItem. It brings the count to seven.
         ItemSerializer* late = document.CreateItem(u"model");
         late->SetCommandParameter(ModelSerializer::rowModel, u"late_box");
         ASSERT_EQ(composition.AddItem(&composition, late, u"late"), 0);
       },
       {read[0], read[1], read[2], read[3], read[4], {u"late", "late", "late_box"}},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineScope engine;
    TestComposer document;
    CompositionInfo info;
    {
      // The tree lives in this inner block alone and has gone before the composition is created.
      std::unique_ptr<SSystem::SXMLDocument> tree = ParseXML(CompositionWith(
          "<model id='m1'><model value='box'/></model><model id='m2'><model value='ball'/></model>"
          "<model id='m3'/><model id='a_model_named_well_past_sixteen_units'>"
          "<model value='an_asset_id_as_long_as_the_name_beside_it'/></model>"
          "<space id='s'><children><model id='m5'><model value='cone'/></model></children></space>"));
      ASSERT_EQ(info.TakeXML(*FirstElement(*tree)), 0);
    }
    std::unique_ptr<Composition> composition(document.CreateComposition(&info, nullptr, false));
    ASSERT_NE(composition, nullptr);
    // Drops the nodes that TakeXML moved into the info. From here on neither the tree nor the info
    // can back a text that an item failed to copy.
    info.m_xmlRootSpace.RemoveContents();
    c.change(*composition, document);
    EXPECT_EQ(composition->GetNamedItemCount(), c.named);
    for (const Expected& e : c.expected) {
      auto* item = vkl_cast<ModelSerializer>(composition->FindItem(e.path.c_str()));
      ASSERT_NE(item, nullptr) << Utf8(e.path.c_str());
      EXPECT_EQ(Utf8(item->GetItemIdentity()), e.identity);
      EXPECT_EQ(Utf8(item->GetModelID().GetString()), e.model);
      EXPECT_EQ(Utf8(item->GetCommandParameter(ModelSerializer::rowModel)), e.model);
      // This compares addresses and not texts. A rename may move the identity to other storage, so
      // the scene item's value has to be renewed with it or it would point at the old text.
      EXPECT_EQ(item->S3DScene::ModelItem::m_nListenerValue, reinterpret_cast<uintptr_t>(item->GetItemIdentity()))
          << "the scene item's note follows the identity";
    }
    // The thread is joined at once, so no two threads touch the composition together. It still
    // finds the document and the engine alive, because both were declared earlier in the loop
    // body.
    std::thread([&composition] { composition.reset(); }).join();
  }
}
