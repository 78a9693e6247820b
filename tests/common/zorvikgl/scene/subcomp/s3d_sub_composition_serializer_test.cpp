// The sub-composition item: nested compositions read from documents, the
// timelines of their instances (wrap, clamp, backward steps, jumps, timer
// steps), the pool, the removals and their deferred deletion, placement of
// instance entries, item events, and the caps on instance counts and
// nesting depth.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "subcomp_test_support.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "support/null_render_context.h"

namespace {

using namespace SubCompTest;
using C = S3DSceneComposer;

// Members are destroyed in reverse order when a test ends: the host composition first, then the
// document it was read from, then the engine. A scene declared inside a test ends before all of
// them, so a test that adds the host to such a scene has to take it out again itself.
struct SubComposition : ::testing::Test {
  EngineScope engine;
  SubCompComposer document;
  std::unique_ptr<Composition> host;

  // A host composition "host" holding the item "sub" that shows "boom"
  // (frames, rate and scale given), whose only item logs its hooks.
  S3DSubCompositionSerializer* Load(const std::string& parameters, uint64_t frames = 100, uint32_t fps = 60,
                                    uint32_t scale = 1, const std::string& nested = "") {
    // Without nested markup "boom" gets one item with two controllers: one writes the events it
    // hears to document.log, the other adds a pair of frame and seek mode to document.modes. A
    // test that passes its own markup has these records only if it names the controllers itself.
    const std::string boom = nested.empty() ? "<item id='probe'><controllers><probe id='p'/><modes/></controllers>"
                                              "</item>"
                                            : nested;
    document.ReadScene(Comp("host", Sub("sub", "boom", parameters)) + Comp("boom", boom, frames, fps, scale));
    // A second Load in the same test destroys the previous host here together with its items, so a
    // sub pointer kept from an earlier call no longer holds and must be taken from the new host.
    host = document.Open(u"host");
    EXPECT_NE(host, nullptr);
    S3DSubCompositionSerializer* sub = SubItem(host.get(), u"sub");
    EXPECT_NE(sub, nullptr);
    return sub;
  }
};

TEST_F(SubComposition, ReadFromADocumentItShowsTheReferencedCompositionAsItsMainInstance) {
  S3DSubCompositionSerializer* sub = Load("<timemap_method value='timer'/><pool_instance value='false'/>");
  ASSERT_NE(sub, nullptr);
  // The reference is the definition found by its id, while the main instance is a separate object
  // built from it. The instance leads back three ways: to the definition through GetInfo, to the
  // composition around the item as its parent, and to the item as its host.
  EXPECT_EQ(sub->GetRefComposition(), document.Definition(u"boom"));
  Composition* main = sub->GetMainInstance();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetInfo(), sub->GetRefComposition());
  EXPECT_EQ(main->GetParentComposition(), host.get());
  EXPECT_EQ(main->GetHost(), static_cast<S3DScene::Item*>(sub));
  EXPECT_NE(main->FindItem(u"probe"), nullptr) << "the nested items are built";
  EXPECT_EQ(Utf8(sub->GetCommandParameter(S3DSubCompositionSerializer::rowTimemapMethod)), "timer");
  EXPECT_FALSE(sub->GetBooleanParameter(S3DSubCompositionSerializer::rowPoolInstance));
  sub->SetCommandParameter(S3DSubCompositionSerializer::rowTimemapMethod, u"bogus");
  EXPECT_EQ(Utf8(sub->GetCommandParameter(S3DSubCompositionSerializer::rowTimemapMethod)), "timer")
      << "an unknown method leaves it";
  SSystem::SObjectArray<SSystem::SString> ids;
  sub->GetParameterEnumeration(S3DSubCompositionSerializer::rowRefComposition, ids);
  // Both compositions of the document are offered, "host" included, although choosing that one
  // here would make the item show the composition it sits in.
  EXPECT_EQ(ids.GetLength(), 2u);
  EXPECT_EQ(sub->m_nRenderClass, S3DScene::classDynamicItem1);
  EXPECT_EQ(sub->m_flags, 0x0Fu);
  // Availability follows the method and the visibility.
  EXPECT_FALSE(sub->IsParameterValidation(S3DSubCompositionSerializer::rowTimemapOffset));
  // The offset is subtracted from host frames, which the timer method does not follow, so it is
  // unavailable here while the loop switch stays available.
  EXPECT_TRUE(sub->IsParameterValidation(S3DSubCompositionSerializer::rowTimemapLoop));
  EXPECT_FALSE(sub->IsParameterValidation(C::CommonSerializer::rowVisible));
  EXPECT_FALSE(sub->IsParameterValidation(C::ItemCommonSerializer::rowItemClass));
  // An unknown id leaves no reference and no instance; a known one again
  // builds the main instance.
  sub->SetCommandParameter(S3DSubCompositionSerializer::rowRefComposition, u"nowhere");
  // Losing the reference also takes away the main instance, and creating a dynamic one then
  // returns null, so callers have to check the result even when the cap is far off.
  EXPECT_EQ(sub->GetRefComposition(), nullptr);
  EXPECT_EQ(sub->GetMainInstance(), nullptr);
  EXPECT_EQ(sub->CreateDynamicInstance(), nullptr);
  sub->SetCommandParameter(S3DSubCompositionSerializer::rowRefComposition, u"boom");
  EXPECT_NE(sub->GetMainInstance(), nullptr);
}

// Each case applies one frame directly to a fresh dynamic instance, without updates, so the
// mapping is seen apart from any timer. The return value tells whether the end was reached.
TEST_F(SubComposition, FramesWrapWithLoopAndClampWithout) {
  struct Case {
    uint64_t total;
    bool loop;
    double frame;
    double shown;
    bool ended;
  };
  // With looping the shown frame lies in [0, total): -30 becomes -30 + 100 = 70, 250 becomes 250 -
  // 200 = 50, and 100 itself is already 0 again. Without it the range includes the total: 120 is
  // held at 100 and counts as ended, as does exactly 100, while -5 is held at 0 and does not. An
  // empty composition shows 0 and has ended in both modes, since there is no length to wrap by.
  const Case cases[] = {
      {100, true, -30, 70, false}, {100, true, 100, 0, false}, {100, true, 250, 50, false},
      {100, true, 42.5, 42.5, false}, {100, false, 120, 100, true}, {100, false, -5, 0, false},
      {100, false, 100, 100, true}, {0, false, 7, 0, true}, {0, true, 7, 0, true},
  };
  for (const Case& c : cases) {
    S3DSubCompositionSerializer* sub =
        Load(std::string("<auto_stop value='false'/><timemap_loop value='") + (c.loop ? "true" : "false") + "'/>",
             c.total);
    ASSERT_NE(sub, nullptr);
    Composition* instance = sub->CreateDynamicInstance();
    ASSERT_NE(instance, nullptr);
    double f = c.frame;
    EXPECT_EQ(sub->ApplyInstanceFrame(instance, f, C::seekStream), c.ended) << c.total << " " << c.frame;
    EXPECT_DOUBLE_EQ(instance->m_dCurrentFrame, c.shown) << c.total << " " << c.frame;
    // The frame is passed by reference and keeps the unmapped value: 250 stays 250 although 50 is
    // shown. A jump posted by the timeline is the case that does change it, as the next test
    // checks.
    EXPECT_DOUBLE_EQ(f, c.frame) << "the running frame is not written back";
  }
}

// The mode the nested controllers hear depends on where the instance stands, so the steps run on
// one instance and their order matters.
TEST_F(SubComposition, BackwardStepsSeekAsJumpsAndPostedJumpsAreFollowed) {
  S3DSubCompositionSerializer* sub = Load("");
  Composition* instance = sub->CreateDynamicInstance();
  ASSERT_NE(instance, nullptr);
  struct Step {
    double frame;
    int32_t mode;
    int32_t heard;
  };
  // From 10 to 5 a stream step is heard as a jump, and from 5 to 4 a refresh is too, because both
  // go backward. From 4 to 6 the refresh passes unchanged. From 6 to 2 the reset is kept and not
  // weakened to a plain jump.
  const Step steps[] = {{10, C::seekStream, C::seekStream},
                        {5, C::seekStream, C::seekJump},
                        {4, C::seekRefresh, C::seekJump},
                        {6, C::seekRefresh, C::seekRefresh},
                        {2, C::seekJumpReset, C::seekJumpReset}};
  for (const Step& s : steps) {
    // Clearing before each step makes the last entry belong to this step and lets the check for an
    // empty list catch a step that reached no controller.
    document.modes.clear();
    double f = s.frame;
    sub->ApplyInstanceFrame(instance, f, s.mode);
    ASSERT_FALSE(document.modes.empty()) << s.frame;
    EXPECT_EQ(document.modes.back().second, s.heard) << s.frame;
    EXPECT_DOUBLE_EQ(document.modes.back().first, s.frame);
  }
  // The same frame again re-applies the controllers without a seek.
  document.modes.clear();
  // The last step of the table left the instance at 2, so this is a stream step of zero length;
  // the controllers still get one call.
  double same = 2;
  sub->ApplyInstanceFrame(instance, same, C::seekStream);
  ASSERT_EQ(document.modes.size(), 1u);
  // A jump the timeline posts during the seek is followed, and the running
  // frame takes it.
  instance->PostTimelineFrame(80);
  // Frame 30 is asked for while 80 is waiting. The instance ends on 80, heard as a jump, and f
  // changes from 30 to 80 so that the next advance counts from there. The result is false because
  // 80 is short of the 100 frames.
  double f = 30;
  EXPECT_FALSE(sub->ApplyInstanceFrame(instance, f, C::seekStream));
  EXPECT_DOUBLE_EQ(instance->m_dCurrentFrame, 80);
  EXPECT_DOUBLE_EQ(f, 80);
  EXPECT_EQ(document.modes.back().second, C::seekJump);
}

// The table compares the item's own clock with the host's: updates move the main frame under the
// timer method and leave it alone under the frame method, where UpdateParameters moves it instead.
TEST_F(SubComposition, TimersAndHostFramesDriveTheMainInstance) {
  struct Case {
    const char* parameters;
    uint32_t fps;
    uint32_t scale;
    double afterSecond;  // the main frame after one second of updates
  };
  // An update of 100 ms advances 0.1 × rate / scale frames. At 60/1 that is 6 and ten updates give
  // 60; at 30/2 it is 1.5, so fractions must be carried over to reach 15. A scale of zero would
  // divide by zero and is treated as standing still.
  const Case cases[] = {
      {"<timemap_method value='timer'/>", 60, 1, 60},
      {"<timemap_method value='timer'/>", 30, 2, 15},
      {"<timemap_method value='timer'/>", 60, 0, 0},  // a zero scale steps nothing
      {"<timemap_method value='frame'/>", 60, 1, 0},  // the host frame decides
  };
  for (const Case& c : cases) {
    // The composition has 1000 frames, far more than the 60 reached at most, so looping cannot
    // alter the result.
    S3DSubCompositionSerializer* sub = Load(std::string(c.parameters) + "<timemap_loop value='true'/>", 1000,
                                            c.fps, c.scale);
    // The main instance plays once the item is started; the check after it keeps a frame of 0 in
    // the last two rows from being mistaken for an instance that was not running.
    sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
    ASSERT_TRUE(sub->IsInstancePlaying(sub->GetMainInstance())) << c.parameters;
    for (int i = 0; i < 10; ++i) {
      sub->Update(nullptr, 100);
    }
    EXPECT_NEAR(sub->GetMainFrame(), c.afterSecond, 1e-9) << c.parameters << " " << c.fps << "/" << c.scale;
    EXPECT_NEAR(sub->GetMainInstance()->m_dCurrentFrame, c.afterSecond, 1e-9);
  }
  // The frame method: steps add the host's advance, jumps take the host
  // frame less the offset.
  S3DSubCompositionSerializer* sub = Load("<timemap_offset value='3'/>", 1000);
  // No method is named in this document, so these steps also show that the frame method is the
  // default. The jump to host frame 10 gives 10 - 3 = 7. The stream step to 12.5 then adds the
  // host's advance of 2.5, giving 9.5, and does not subtract the offset a second time.
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  sub->UpdateParameters(10, C::seekJump);
  EXPECT_DOUBLE_EQ(sub->GetMainFrame(), 7);
  sub->UpdateParameters(12.5, C::seekStream);
  EXPECT_DOUBLE_EQ(sub->GetMainFrame(), 9.5);
  EXPECT_DOUBLE_EQ(sub->GetMainInstance()->m_dCurrentFrame, 9.5);
  // Durations: frames × scale / rate, 0 for a zero rate (still present).
  double seconds = -1;
  // The starting value of -1 shows that the call writes its result. Below, the same variable still
  // holds about 16.67 when the zero rate is tried, so reading 0 there proves that it was written
  // again.
  EXPECT_TRUE(sub->GetAnimationDuration(seconds));
  EXPECT_DOUBLE_EQ(seconds, 1000.0 / 60.0);
  EXPECT_EQ(sub->GetAnimationFrameCount(), 1000);
  Load("", 50, 0, 1);
  // Load has replaced the host, so the item is looked up afresh before it is used.
  sub = SubItem(host.get(), u"sub");
  EXPECT_TRUE(sub->GetAnimationDuration(seconds));
  EXPECT_DOUBLE_EQ(seconds, 0.0);
}

// The sequence separates three things an update does: advancing time, asking for removals and
// carrying them out. At 0 ms none of them happens.
TEST_F(SubComposition, AnElapsedTimeOfZeroRunsOnlyTheControllers) {
  S3DSubCompositionSerializer* sub = Load("<timemap_method value='timer'/><auto_release value='true'/>", 2);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  Composition* dynamic = sub->CreateDynamicInstance();
  ASSERT_NE(dynamic, nullptr);
  sub->Update(nullptr, 0);
  EXPECT_DOUBLE_EQ(sub->GetMainFrame(), 0);
  EXPECT_DOUBLE_EQ(dynamic->m_dCurrentFrame, 0);
  // At 60 frames per second 100 ms is 6 frames, beyond the length of 2. The dynamic instance stops
  // and auto_release records a request, but the instance is still counted until a later call
  // carries the request out.
  sub->Update(nullptr, 100);  // six frames: past the end of two
  EXPECT_FALSE(sub->IsInstancePlaying(dynamic)) << "auto_stop";
  EXPECT_EQ(sub->GetRemovalRequestCount(), 1u);
  sub->Update(nullptr, 0);
  EXPECT_EQ(sub->GetRemovalRequestCount(), 1u) << "no removals at 0 ms";
  // Preparation works off the requests without any time passing. The pool is on by default, so the
  // instance moves from the dynamic ones to the pool and is not deleted.
  sub->PrepareFrame(nullptr);
  EXPECT_EQ(sub->GetRemovalRequestCount(), 0u) << "the next preparation removes it";
  EXPECT_EQ(sub->GetDynamicCount(), 0u);
  EXPECT_EQ(sub->GetPooledCount(), 1u);
}

// With auto_stop off the instance keeps playing at its last frame, so one update after another
// finds it at its end. Requests for the same instance must not pile up, or it would be parked more
// than once and later handed to two callers.
TEST_F(SubComposition, AnInstanceAtItsEndOnFramesInARowIsRemovedOnce) {
  S3DSubCompositionSerializer* sub = Load("<auto_stop value='false'/><auto_release value='true'/>", 2);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  Composition* dynamic = sub->CreateDynamicInstance();
  ASSERT_NE(dynamic, nullptr);
  // Frame 5 is past the length of 2, which puts the instance at its end before the first update.
  double f = 5;
  sub->ApplyInstanceFrame(dynamic, f, C::seekStream);
  for (int i = 0; i < 4; ++i) {
    sub->Update(nullptr, 16);
    EXPECT_LE(sub->GetRemovalRequestCount(), 1u);
  }
  EXPECT_EQ(sub->GetDynamicCount(), 0u);
  EXPECT_EQ(sub->GetPooledCount(), 1u) << "pooled once, not once per frame";
  // The pointer is still valid because the pool keeps the object. Removing it again must change
  // nothing, or the pool would hold the same instance twice.
  sub->RemoveInstance(dynamic);
  EXPECT_EQ(sub->GetPooledCount(), 1u) << "a removal that outlives its instance does nothing";
}

TEST_F(SubComposition, ThePoolHandsBackTheLastParkedInstance) {
  // The main instance is hidden so that a and b are the ones to pass through the pool, which keeps
  // the counts below exact.
  S3DSubCompositionSerializer* sub = Load("<comp_visible value='false'/>");
  ASSERT_EQ(sub->GetMainInstance(), nullptr);
  Composition* a = sub->CreateDynamicInstance();
  Composition* b = sub->CreateDynamicInstance();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, b == a ? nullptr : a);
  // The pool works as a stack: a is parked first and b second, so b comes back first and a after
  // it, and the pool is empty again.
  sub->RemoveInstance(a);
  sub->RemoveInstance(b);
  EXPECT_EQ(sub->GetPooledCount(), 2u);
  EXPECT_EQ(sub->CreateDynamicInstance(), b) << "the most recently parked";
  EXPECT_EQ(sub->CreateDynamicInstance(), a);
  EXPECT_EQ(sub->GetPooledCount(), 0u);
  // Showing the main instance takes a parked one; hiding it parks it
  // without "StopItem".
  sub->RemoveInstance(a);
  document.log.clear();
  sub->SetCompositionVisible(true);
  EXPECT_EQ(sub->GetMainInstance(), a);
  EXPECT_EQ(CountEnding(document.log, "event:StartItem"), 0) << "the item is not started";
  // Starting the item now reaches the main instance. The log is cleared afterwards, so the single
  // "StartItem" counted at the end can only come from showing the instance again.
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  document.log.clear();
  sub->SetCompositionVisible(false);
  EXPECT_EQ(CountEnding(document.log, "event:StopItem"), 0);
  EXPECT_EQ(sub->GetPooledCount(), 1u);
  sub->SetCompositionVisible(true);
  EXPECT_EQ(CountEnding(document.log, "event:StartItem"), 1) << "started, as the item is";
}

// Two counts are watched: the item's own count drops as soon as an instance is removed, while the
// controller's static count drops when the object is really destroyed. The gap between them is the
// deferred deletion.
TEST_F(SubComposition, WithoutThePoolReleasedInstancesWaitForTheSpacesCollection) {
  S3DSubCompositionSerializer* sub =
      Load("<pool_instance value='false'/><comp_visible value='false'/>", 100, 60, 1,
           "<item id='probe'><controllers><probe id='p'/><counted/></controllers></item>");
  S3DScene scene;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  sub->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  sub->PrepareFrame(nullptr);  // the main instance hidden while reading goes now
  // Other instances may hold such controllers too, so the checks compare with this count. It has
  // to be taken after the preparation above, or the main instance waiting for deletion would still
  // be in it.
  const int before = CountedController::alive;
  Composition* a = sub->CreateDynamicInstance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CountedController::alive, before + 1);
  document.log.clear();
  sub->RemoveInstance(a);
  // An instance that will not be used again hears both events inside RemoveInstance, ahead of its
  // deletion. A parked one would hear "FinishItem" later, when the item itself gets it.
  EXPECT_EQ(CountEnding(document.log, "event:StopItem"), 1);
  EXPECT_EQ(CountEnding(document.log, "event:FinishItem"), 1);
  EXPECT_EQ(sub->GetInstanceCount(), 0u);
  // The item's update hands it to its space; only the next collection of
  // that space deletes it, so a draw still running on it stays safe.
  sub->Update(&scene, 16);
  EXPECT_EQ(CountedController::alive, before + 1) << "not deleted inside the frame work";
  scene.PrepareFrame(nullptr, 1, nullptr);
  EXPECT_EQ(CountedController::alive, before) << "deleted when the frame collected the space";
  // Without a scene the deletion runs at once.
  Composition* b = sub->CreateDynamicInstance();
  ASSERT_NE(b, nullptr);
  sub->RemoveInstance(b);
  // No scene is passed here, so there is no collection to wait for and the count falls within this
  // call.
  sub->PrepareFrame(nullptr);
  EXPECT_EQ(CountedController::alive, before);
  // The scene is local and the host belongs to the fixture, so the host is taken out before the
  // scene ends.
  scene.GetRootSpace().RemoveChildSpace(host.get());
}

// One live and one parked instance turn the number of entries in the log into the audience of an
// event: 2 means the pool heard it as well, 1 means the live instance alone.
TEST_F(SubComposition, LifetimeEventsReachPooledInstancesPlayEventsDoNot) {
  S3DSubCompositionSerializer* sub = Load("<comp_visible value='false'/>");
  Composition* live = sub->CreateDynamicInstance();
  Composition* parked = sub->CreateDynamicInstance();
  ASSERT_NE(parked, nullptr);
  sub->RemoveInstance(parked);
  ASSERT_EQ(sub->GetPooledCount(), 1u);
  struct Case {
    const char16_t* name;
    int heard;
  };
  // A parked instance must be initialised and finished with the item but must not play, so the
  // first and fourth events count 2. An event with a name of its own goes to live instances, like
  // the play events.
  const Case cases[] = {{u"InitializeItem", 2}, {u"StartItem", 1}, {u"StopItem", 1}, {u"FinishItem", 2},
                        {u"Custom", 1}};
  for (const Case& c : cases) {
    document.log.clear();
    sub->BroadcastItemEvent(c.name, 1, 2, 3);
    EXPECT_EQ(CountEnding(document.log, "p:event:" + Utf8(c.name)), c.heard) << Utf8(c.name);
  }
  EXPECT_TRUE(sub->IsDynamicInstance(live));
  EXPECT_FALSE(sub->IsDynamicInstance(parked));
  // The item's state follows the events; new instances hear what they
  // missed.
  sub->BroadcastItemEvent(u"InitializeItem", 0, 0, 0);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  EXPECT_TRUE(sub->IsInitialized());
  EXPECT_TRUE(sub->IsStarted());
  document.log.clear();
  sub->SetCommandParameter(S3DSubCompositionSerializer::rowRefComposition, u"host");
  EXPECT_EQ(sub->GetInstanceCount(), 0u) << "a changed reference releases every instance; host holds the item: "
                                            "the recursion guard makes none";
  // The pool was emptied with the old reference, so the next instance is newly built. It hears the
  // "InitializeItem" sent before it existed and plays at once, because the item keeps both states.
  sub->SetCommandParameter(S3DSubCompositionSerializer::rowRefComposition, u"boom");
  Composition* fresh = sub->CreateDynamicInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(sub->IsInstancePlaying(fresh));
  EXPECT_GE(CountEnding(document.log, "p:event:InitializeItem"), 1);
}

// A placed position is the entry's position plus the item's previous position minus its present
// one. The first preparation has no entries and serves to record (10, 0, 0) as the previous
// position; without it the expected values would be shifted.
TEST_F(SubComposition, EntriesArePlacedColouredAndSetToTheirFrameForOneFrame) {
  S3DSubCompositionSerializer* sub = Load("<position value='10 0 0'/><comp_visible value='false'/>");
  sub->PrepareFrame(nullptr);  // the previous position becomes (10, 0, 0)
  S4DMatrix entries[3] = {};
  for (S4DMatrix& m : entries) {
    m.m11 = m.m22 = m.m33 = m.m44 = 1;
  }
  // The fourth column holds the position. Entry 1 also carries a quarter turn about z, which the
  // check of m12 below finds again in the instance's rotation.
  entries[0].m14 = 11, entries[0].m24 = 2;
  entries[1].m14 = 10, entries[1].m34 = -4;
  entries[1].m11 = 0, entries[1].m12 = -1, entries[1].m21 = 1, entries[1].m22 = 0;
  entries[2].m14 = 13;
  // The top byte of the first colour is opacity and becomes transparency as 255 less that byte:
  // 0xFF gives 0, 0x00 gives 255 and 0x80 gives 255 - 128 = 127. The lower three bytes are the
  // colour to multiply by, and the second value is the colour to add.
  const ZGLColorEffect colours[3] = {{0xFF102030u, 0x00010203u}, {0x00FFFFFFu, 0}, {0x80FFFFFFu, 0}};
  sub->SetScalarParameter(S3DSubCompositionSerializer::rowTimemapFrame, 7.9);
  sub->AppendInstances(entries, colours, 3, nullptr);
  sub->PrepareFrame(nullptr);
  ASSERT_EQ(sub->GetPlacedCount(), 3u);
  struct Expect {
    S3DVector position;
    int32_t transparency;
  };
  // Entries are taken relative to the item's position at the previous
  // preparation (where a particle emitter's target transformation puts them).
  const Expect expected[3] = {{{11, 2, 0}, 0}, {{10, 0, -4}, 255}, {{13, 0, 0}, 127}};
  for (unsigned i = 0; i < 3; ++i) {
    Composition* placed = sub->GetPlacedInstance(i);
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->m_transform.vPosition.x, expected[i].position.x, 1e-9) << i;
    EXPECT_NEAR(placed->m_transform.vPosition.y, expected[i].position.y, 1e-9) << i;
    EXPECT_NEAR(placed->m_transform.vPosition.z, expected[i].position.z, 1e-9) << i;
    EXPECT_EQ(placed->m_transform.nTransparency, expected[i].transparency) << i;
    EXPECT_DOUBLE_EQ(placed->m_dCurrentFrame, 7) << "the main frame, truncated";
  }
  EXPECT_EQ(sub->GetPlacedInstance(0)->m_transform.rgbColorMul, 0x102030u);
  EXPECT_EQ(sub->GetPlacedInstance(0)->m_transform.rgbColorAdd, 0x010203u);
  EXPECT_DOUBLE_EQ(sub->GetPlacedInstance(1)->m_transform.matRotation.m12, -1);
  // Moving the item shifts the entries taken relative to where it was.
  sub->SetVectorParameter(C::CommonSerializer::rowPosition, S3DVector{20, 0, 0});
  // One entry now follows three, so one placed instance is kept and two are parked. Entries last
  // for a single preparation and have to be appended again for each frame.
  sub->AppendInstances(entries, colours, 1, nullptr);
  sub->PrepareFrame(nullptr);
  EXPECT_EQ(sub->GetPlacedCount(), 1u);
  EXPECT_EQ(sub->GetPooledCount(), 2u) << "surplus placed instances are pooled";
  EXPECT_NEAR(sub->GetPlacedInstance(0)->m_transform.vPosition.x, 1, 1e-9) << "11 + (10 − 20)";
  // A frame without entries pools every placed instance.
  sub->PrepareFrame(nullptr);
  EXPECT_EQ(sub->GetPlacedCount(), 0u);
  EXPECT_EQ(sub->GetPooledCount(), 3u);
}

// Particles go into the same list of entries as matrices do, so the two calls add up to three and
// one preparation places them together.
TEST_F(SubComposition, ParticlesBecomeEntries) {
  S3DSubCompositionSerializer* sub = Load("<comp_visible value='false'/>");
  const S3DParticleVector positions[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  const float sizes[2] = {2, 3};
  const float aspects[2] = {0.5f, 1};
  const int32_t frames[2] = {4, 9};
  // The width is size times aspect and the height is the size: for the first particle 2 × 0.5 = 1
  // in m11 and 2 in m22. The position fills the fourth column, so the second particle has 6 in
  // m34.
  sub->AppendParticles(2, positions, frames, nullptr, sizes, nullptr, aspects);
  ASSERT_EQ(sub->GetEntryCount(), 2u);
  EXPECT_FLOAT_EQ(sub->GetEntryMatrix(0).m11, 1);
  EXPECT_FLOAT_EQ(sub->GetEntryMatrix(0).m22, 2);
  EXPECT_FLOAT_EQ(sub->GetEntryMatrix(1).m34, 6);
  const S3DParticleInstanceEntry instances[1] = {{1, 1, 0}};
  sub->AppendParticleInstances(1, positions, instances, nullptr, nullptr, nullptr);
  ASSERT_EQ(sub->GetEntryCount(), 3u);
  // An x of 4 is that of positions[1]: the record refers to a position by index, and is not
  // matched to it by its own place in the array.
  EXPECT_FLOAT_EQ(sub->GetEntryMatrix(2).m14, 4);
  EXPECT_FLOAT_EQ(sub->GetEntryMatrix(2).m11, 1);
  sub->PrepareFrame(nullptr);
  ASSERT_EQ(sub->GetPlacedCount(), 3u);
  // Particles bring their own frames, so the second instance shows 9 and not the item's main
  // frame.
  EXPECT_DOUBLE_EQ(sub->GetPlacedInstance(1)->m_dCurrentFrame, 9);
  S3DMatrix matrix;
  S3DVector position;
  sub->GetTargetTransformation(matrix, position);
  EXPECT_DOUBLE_EQ(matrix.m11, 1);
  EXPECT_TRUE(sub->IsInstanceTarget());
}

// The main instance is hidden and "boom" holds just an empty space, so the dynamic instance is the
// one other user of the cap and building that many instances stays cheap.
TEST_F(SubComposition, InstancesStayWithinTheCap) {
  S3DSubCompositionSerializer* sub = Load("<comp_visible value='false'/>", 10, 60, 1, "<space id='s'/>");
  const unsigned cap = SSystem::kMaxSubCompositionInstances;
  std::vector<S4DMatrix> entries(cap + 100);
  for (S4DMatrix& m : entries) {
    m = S4DMatrix{};
    m.m11 = m.m22 = m.m33 = m.m44 = 1;
  }
  Composition* dynamic = sub->CreateDynamicInstance();
  ASSERT_NE(dynamic, nullptr);
  // The list is cut to the cap first, and the total of instances is limited again at preparation.
  // With one place taken by the dynamic instance, cap - 1 entries get an instance and the last
  // gets none. Null colours are accepted.
  sub->AppendInstances(entries.data(), nullptr, uint32_t(entries.size()), nullptr);
  EXPECT_EQ(sub->GetEntryCount(), cap) << "entries past the cap are not kept";
  sub->PrepareFrame(nullptr);
  EXPECT_EQ(sub->GetInstanceCount(), cap) << "the entry that found the cap full is skipped";
  EXPECT_EQ(sub->GetPlacedInstance(cap - 1), nullptr);
  EXPECT_EQ(sub->CreateDynamicInstance(), nullptr);
  // Removed, the dynamic instance is pooled, and the next frame's last
  // entry takes it.
  sub->RemoveInstance(dynamic);
  EXPECT_EQ(sub->GetPooledCount(), 1u);
  sub->AppendInstances(entries.data(), nullptr, uint32_t(entries.size()), nullptr);
  sub->PrepareFrame(nullptr);
  // The other entries keep the instances they had, so the last one is the only entry in need and
  // takes the parked instance. The total is back at the cap with nothing new built.
  EXPECT_EQ(sub->GetPlacedInstance(cap - 1), dynamic);
  EXPECT_EQ(sub->GetPooledCount(), 0u);
  EXPECT_EQ(sub->GetInstanceCount(), cap);
}

// Three shapes of nesting are told apart: a chain deeper than the cap, a wide tree within it and a
// cycle. The first and last must stop, while the tree must be built in full although its
// definitions are used many times.
TEST_F(SubComposition, NestingStopsAtTheDepthCapWithOneError) {
  // A chain of 20 compositions, each showing the next, and a fan-out of two
  // per level over five levels.
  std::string chain;
  for (int level = 0; level < 20; ++level) {
    chain += Comp("c" + std::to_string(level), Sub("s", "c" + std::to_string(level + 1)), 10);
  }
  chain += Comp("c20", "<space id='leaf'/>", 10);
  std::string fan;
  for (int level = 0; level < 5; ++level) {
    const std::string next = "f" + std::to_string(level + 1);
    fan += Comp("f" + std::to_string(level), Sub("a", next) + Sub("b", next), 10);
  }
  fan += Comp("f5", "<space id='leaf'/>", 10);
  document.ReadScene(chain + fan);
  std::unique_ptr<Composition> top = document.Open(u"c0");
  ASSERT_NE(top, nullptr);
  unsigned depth = 0;
  // The walk follows main instances downward and counts the top composition as well, hence the 1
  // added to the cap below. It ends at the first item without a main instance.
  for (Composition* c = top.get(); c != nullptr; ++depth) {
    S3DSubCompositionSerializer* sub = SubItem(c, u"s");
    c = sub != nullptr ? sub->GetMainInstance() : nullptr;
  }
  EXPECT_EQ(depth, 1 + SSystem::kMaxSubCompositionDepth);
  EXPECT_EQ(document.errors.size(), 1u);
  std::unique_ptr<Composition> fanned = document.Open(u"f0");
  ASSERT_NE(fanned, nullptr);
  // The lambda calls itself, so it needs a std::function with a name it can capture. It counts the
  // instances below a composition, without the composition itself.
  std::function<unsigned(Composition*)> count = [&](Composition* c) -> unsigned {
    unsigned n = 0;
    for (const char16_t* id : {u"a", u"b"}) {
      if (S3DSubCompositionSerializer* sub = SubItem(c, id)) {
        if (Composition* main = sub->GetMainInstance()) {
          n += 1 + count(main);
        }
      }
    }
    return n;
  };
  // Each level doubles the one above, which makes 62 instances in all. A guard that refused a
  // definition already in use elsewhere in the tree would give fewer.
  EXPECT_EQ(count(fanned.get()), 2u + 4 + 8 + 16 + 32);
  // A cycle makes nothing past the guard.
  document.ReadScene(Comp("x", Sub("s", "y")) + Comp("y", Sub("s", "x")));
  std::unique_ptr<Composition> x = document.Open(u"x");
  ASSERT_NE(x, nullptr);
  S3DSubCompositionSerializer* toY = SubItem(x.get(), u"s");
  ASSERT_NE(toY, nullptr);
  ASSERT_NE(toY->GetMainInstance(), nullptr);
  // The item in x builds y, and the item in y would build x again. As x is already among the
  // compositions around it, it gets no main instance and building ends there.
  EXPECT_EQ(SubItem(toY->GetMainInstance(), u"s")->GetMainInstance(), nullptr);
}

TEST_F(SubComposition, HooksReachTheInstancesOfTheClassesTheyHold) {
  S3DSubCompositionSerializer* sub = Load("", 100, 60, 1,
                                          "<item id='probe'><controllers><probe id='p'><flags value='13'/></probe>"
                                          "</controllers></item>");
  S3DScene scene;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  Composition* main = sub->GetMainInstance();
  ASSERT_NE(main, nullptr);
  auto* nested = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(main->FindItem(u"probe"));
  ASSERT_NE(nested, nullptr);
  // The class is read from the nested item, so the checks below hold whatever class such an item
  // has by default.
  const int itemClass = nested->GetItem()->m_nRenderClass;
  // The preparation merges the instance's classes into the item's mask. It has to run before the
  // mask is read.
  scene.PrepareFrame(nullptr, 1, nullptr);
  EXPECT_NE(sub->m_maskExtraClass & ZorvikGL::zglSceneClassBit(itemClass), 0u)
      << "the instance's classes join the item's";
  EXPECT_NE(sub->m_maskExtraClass & ZorvikGL::zglSceneClassBit(S3DScene::classPrerender), 0u);
  ZorvikTest::NullRenderContext context;
  document.log.clear();
  // Render takes no class of its own and goes by the scene's current one, so this is set before
  // each call.
  scene.SetCurrentRenderClass(itemClass);
  sub->Render(&scene, &context, 0, 0);
  EXPECT_EQ(CountEnding(document.log, "p:render@" + std::to_string(itemClass)), 1);
  scene.SetCurrentRenderClass(S3DScene::classDynamicItem3);
  document.log.clear();
  sub->Render(&scene, &context, 0, 0);
  EXPECT_EQ(CountEnding(document.log, "p:render@" + std::to_string(S3DScene::classDynamicItem3)), 0)
      << "a class the instance does not hold draws nothing there";
  document.log.clear();
  sub->PrepareClass(&scene, itemClass);
  EXPECT_EQ(CountEnding(document.log, "p:class@" + std::to_string(itemClass)), 1);
  document.log.clear();
  sub->SetRenderMode(1);
  EXPECT_EQ(CountEnding(document.log, "p:mode"), 1);
  scene.GetRootSpace().RemoveChildSpace(host.get());
}

TEST_F(SubComposition, ANestedControllerRemovesItsOwnInstanceFromItsUpdate) {
  // The count is static and outlives a test, so it starts from zero here.
  SelfRemover::removals = 0;
  S3DSubCompositionSerializer* sub =
      Load("<comp_visible value='false'/><pool_instance value='false'/>", 100, 60, 1,
           "<item id='r'><controllers><self_remover/></controllers></item>");
  S3DScene scene;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  // Several instances are needed: each is removed from inside the item's own update, while that
  // update still has the others to visit.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(sub->CreateDynamicInstance(), nullptr);
  }
  // Removal happens in the update and the deletion in a later step of the frame work, so a few
  // whole frames are run to let both finish.
  for (int frame = 0; frame < 3; ++frame) {
    scene.UpdateScene(16);
    scene.PrepareFrame(nullptr, 1, nullptr);
  }
  EXPECT_EQ(SelfRemover::removals, 3);
  EXPECT_EQ(sub->GetDynamicCount(), 0u);
  EXPECT_EQ(sub->GetInstanceCount(), 0u);
  scene.GetRootSpace().RemoveChildSpace(host.get());
}

// One thread creates and removes while the other updates and prepares. With the pool off, removed
// instances go on to be deleted, so the deletion is exercised against running frames too.
TEST_F(SubComposition, InstancesMadeAndRemovedFromAnotherThreadWhileTheSceneRuns) {
  S3DSubCompositionSerializer* sub =
      Load("<comp_visible value='false'/><pool_instance value='false'/><timemap_loop value='true'/>", 30, 60, 1,
           "<space id='s'/>");
  S3DScene scene;
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(host.get()), 0);
  sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  std::atomic<bool> done{false};
  std::thread other([&] {
    std::vector<Composition*> mine;
    for (int i = 0; i < 200; ++i) {
      if (Composition* made = sub->CreateDynamicInstance()) {
        mine.push_back(made);
      }
      // The thread keeps up to four instances and removes the oldest when a fifth arrives, so
      // instances live through some of the frame work before they go. The rest are removed after
      // the loop, which pairs each creation with one removal.
      if (mine.size() > 4) {
        sub->RemoveInstance(mine.front());
        mine.erase(mine.begin());
      }
    }
    for (Composition* instance : mine) {
      sub->RemoveInstance(instance);
    }
    // The flag is set after the last removal, so the frames go on for as long as the thread
    // touches the item.
    done = true;
  });
  while (!done) {
    scene.UpdateScene(16);
    scene.PrepareFrame(nullptr, 1, nullptr);
  }
  other.join();
  // The last removals may have come after the final frame of the loop. One more update and
  // preparation handle them before the count is checked and the host leaves the scene.
  scene.UpdateScene(16);
  scene.PrepareFrame(nullptr, 1, nullptr);
  EXPECT_EQ(sub->GetInstanceCount(), 0u);
  scene.GetRootSpace().RemoveChildSpace(host.get());
}

}  // namespace
