// The sub-composition instance item: one dynamic instance of a named
// sub-composition item kept alive while "create" is on, made again up to
// its limit, released on leaving the interval or on the composition's stop,
// and placed where the item is.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "subcomp_test_support.h"

namespace {

using namespace SubCompTest;
using ZorvikGL::S3DSubCompInstanceSerializer;
using C = S3DSceneComposer;

struct SubCompInstance : ::testing::Test {
  EngineScope engine;
  SubCompComposer document;
  std::unique_ptr<Composition> host;
  S3DSubCompositionSerializer* sub = nullptr;
  S3DSubCompInstanceSerializer* spawn = nullptr;

  // "sub" shows "boom" (two frames, hidden main instance) at (1, 0, 0);
  // "spawn" at (5, 0, 0) names it.
  void Load(const std::string& parameters) {
    document.ReadScene(
        Comp("host", Sub("sub", "boom", "<comp_visible value='false'/><position value='1 0 0'/>") +
                         Sub("other", "boom", "<comp_visible value='false'/>") +
                         "<subcomp_instance id='spawn'><sub_comp value='sub'/><position value='5 0 0'/>" +
                         parameters + "</subcomp_instance>") +
        Comp("boom", "<item id='probe'><controllers><probe id='p'/></controllers></item>", 2));
    host = document.Open(u"host");
    ASSERT_NE(host, nullptr);
    sub = SubItem(host.get(), u"sub");
    spawn = vkl_cast<S3DSubCompInstanceSerializer>(host->FindItem(u"spawn"));
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(spawn, nullptr);
    sub->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  }
  // Plays the live instance to its end and lets both items see it.
  void RunToEnd() {
    sub->Update(nullptr, 100);
    spawn->Update(nullptr, 16);
  }
};

TEST_F(SubCompInstance, TheLimitCountsInstancesPerIntervalOfCreate) {
  struct Case {
    int32_t limit;
    int made;
  };
  const Case cases[] = {{0, 1}, {2, 3}, {-1, 0}, {std::numeric_limits<int32_t>::max(), 6}};
  for (const Case& c : cases) {
    Load("<recreate_limit value='" + std::to_string(c.limit) + "'/>");
    EXPECT_EQ(spawn->GetTarget(), sub) << "bound as the document is read";
    int made = 0;
    for (int frame = 1; frame <= 6; ++frame) {
      spawn->OnTimelineSeek(frame, C::seekStream);
      if (spawn->GetLiveInstance() != nullptr) {
        ++made;
        EXPECT_TRUE(sub->IsDynamicInstance(spawn->GetLiveInstance()));
      }
      RunToEnd();
      EXPECT_EQ(spawn->GetLiveInstance(), nullptr) << "removed once it stopped playing";
    }
    EXPECT_EQ(made, c.made) << c.limit;
    // Turning create off and on again, or a reset, starts a new count.
    spawn->SetBooleanParameter(S3DSubCompInstanceSerializer::rowCreate, false);
    spawn->OnTimelineSeek(7, C::seekStream);
    spawn->SetBooleanParameter(S3DSubCompInstanceSerializer::rowCreate, true);
    spawn->OnTimelineSeek(8, C::seekStream);
    EXPECT_EQ(spawn->GetLiveInstance() != nullptr, c.limit >= 0) << c.limit;
    RunToEnd();
    spawn->OnTimelineSeek(0, C::seekJumpReset);
    EXPECT_EQ(spawn->GetLiveInstance() != nullptr, c.limit >= 0) << c.limit;
  }
}

TEST_F(SubCompInstance, LeavingTheIntervalReleasesOnlyWithForceRelease) {
  for (bool force : {false, true}) {
    Load(std::string("<force_release value='") + (force ? "true" : "false") + "'/>");
    spawn->OnTimelineSeek(1, C::seekStream);
    Composition* live = spawn->GetLiveInstance();
    ASSERT_NE(live, nullptr);
    spawn->SetBooleanParameter(S3DSubCompInstanceSerializer::rowCreate, false);
    spawn->OnTimelineSeek(1.5, C::seekStream);
    EXPECT_EQ(sub->IsDynamicInstance(live), !force) << force;
    EXPECT_EQ(spawn->GetLiveInstance() == nullptr, force);
  }
  // "StopItem" and "FinishItem" remove it; other events do not.
  for (const char16_t* event : {u"StopItem", u"FinishItem"}) {
    Load("");
    spawn->OnTimelineSeek(1, C::seekStream);
    Composition* live = spawn->GetLiveInstance();
    ASSERT_NE(live, nullptr);
    spawn->BroadcastItemEvent(u"StartItem", 0, 0, 0);
    EXPECT_TRUE(sub->IsDynamicInstance(live));
    spawn->BroadcastItemEvent(event, 0, 0, 0);
    EXPECT_FALSE(sub->IsDynamicInstance(live)) << Utf8(event);
  }
}

TEST_F(SubCompInstance, TheInstanceFollowsTheItemAtEveryFrameApplication) {
  Load("<color_mul value='255 128 0'/>");
  spawn->OnTimelineSeek(1, C::seekStream);
  Composition* live = spawn->GetLiveInstance();
  ASSERT_NE(live, nullptr);
  EXPECT_NEAR(live->GetTransformRecord().vPosition.x, 4, 1e-9) << "seen from the target at (1, 0, 0)";
  EXPECT_EQ(live->GetTransformRecord().rgbColorMul & 0xFFFFFFu, 0xFF8000u);
  EXPECT_EQ(live->GetTransformRecord().nTransparency, 0);
  spawn->SetVectorParameter(C::CommonSerializer::rowPosition, S3DVector{9, 2, 0});
  spawn->Update(nullptr, 16);
  EXPECT_NEAR(live->GetTransformRecord().vPosition.x, 4, 1e-9) << "not at updates";
  spawn->OnTimelineSeek(1.25, C::seekStream);
  EXPECT_NEAR(live->GetTransformRecord().vPosition.x, 8, 1e-9);
  EXPECT_NEAR(live->GetTransformRecord().vPosition.y, 2, 1e-9);
  // Another path removes the instance from the old target at once; an
  // unknown path leaves no target.
  spawn->SetCommandParameter(S3DSubCompInstanceSerializer::rowSubComp, u"other");
  EXPECT_FALSE(sub->IsDynamicInstance(live));
  EXPECT_EQ(spawn->GetTarget(), SubItem(host.get(), u"other"));
  spawn->SetCommandParameter(S3DSubCompInstanceSerializer::rowSubComp, u"missing");
  EXPECT_EQ(spawn->GetTarget(), nullptr);
  spawn->OnTimelineSeek(2, C::seekStream);
  EXPECT_EQ(spawn->GetLiveInstance(), nullptr);
  SSystem::SObjectArray<SSystem::SString> paths;
  spawn->GetParameterEnumeration(S3DSubCompInstanceSerializer::rowSubComp, paths);
  EXPECT_EQ(paths.GetLength(), 2u);
  EXPECT_FALSE(spawn->IsParameterValidation(C::CommonSerializer::rowForceToon));
  EXPECT_TRUE(spawn->IsParameterValidation(C::CommonSerializer::rowVisible));
}

}  // namespace
