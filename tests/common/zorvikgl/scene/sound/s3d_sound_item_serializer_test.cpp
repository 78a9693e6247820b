// The "sound_item" item: its rows read from a document, the main player's
// play state (events, frame steps, the distance band), sound instances and
// their cap, the player pool, the volumes by distance, cone, attenuation
// and fade, the start sample, the sound look-up, and instances started and
// removed from another thread while the scene updates.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "sound_item_test_support.h"

namespace {

using namespace SoundItemTest;
using S = S3DSoundItemSerializer;
using C = S3DSceneComposer;

struct SoundItem : SoundItemFixture {};

TEST_F(SoundItem, ReadFromADocumentItKeepsItsRowsAndTheirAvailability) {
  Load("<volume value='0.5'/><volume_line value='music'/><loop value='true'/><seek value='1.5'/>"
       "<max_instance value='7'/><fade_volume value='true'/><auto_play value='true'/><fade_reach value='12'/>"
       "<fade_latitude value='3'/><directional value='true'/><cone_angle value='60'/><angle_gradation value='30'/><base_volume value='0.2'/>");
  EXPECT_EQ(Utf8(item->GetCommandParameter(S::rowSound)), "snd");
  EXPECT_NE(item->GetSoundResource(), nullptr);
  EXPECT_EQ(item->GetScalarParameter(S::rowVolume), 0.5);
  EXPECT_EQ(Utf8(item->GetCommandParameter(S::rowVolumeLine)), "music");
  EXPECT_TRUE(item->GetBooleanParameter(S::rowLoop));
  EXPECT_FALSE(item->GetBooleanParameter(S::rowPlay));
  EXPECT_EQ(item->GetScalarParameter(S::rowSeek), 1.5);
  EXPECT_EQ(item->GetIntegerParameter(S::rowMaxInstance), 7);
  EXPECT_EQ(item->m_flagsSound,
            ZorvikGL::S3DScene::SoundItem::soundCutOff | ZorvikGL::S3DScene::SoundItem::soundDirectional);
  EXPECT_EQ(item->m_dCutOffDistance, 12.0);
  EXPECT_EQ(item->m_dCutOffFade, 3.0);
  EXPECT_NEAR(item->m_dConeCosine, 0.5, 1e-12);
  EXPECT_NEAR(item->m_dFadeWidth, 0.0 - 0.5, 1e-12) << "cos(90°) − cos(60°)";
  EXPECT_EQ(item->m_dOutsideVolume, 0.2);
  EXPECT_NE(item->m_flags & ZorvikGL::S3DScene::Item::flagUpdate, 0u);
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ItemSerializer> made(manager.CreateItem(u"sound_item"));
  EXPECT_NE(vkl_cast<S3DSoundItemSerializer>(made.get()), nullptr) << "made by its tag";
  EXPECT_TRUE(item->IsKindOf(&ZorvikGL::S3DScene::SoundItem::m_RuntimeClass));

  // The 22 volume lines in order; an unknown text keeps the line.
  SSystem::SObjectArray<SSystem::SString> lines;
  ASSERT_TRUE(item->GetParameterEnumeration(S::rowVolumeLine, lines));
  ASSERT_EQ(lines.GetLength(), 22u);
  EXPECT_EQ(Utf8(lines[0]->GetString()), "default");
  EXPECT_EQ(Utf8(lines[21]->GetString()), "user15");
  item->SetCommandParameter(S::rowVolumeLine, u"loud");
  EXPECT_EQ(Utf8(item->GetCommandParameter(S::rowVolumeLine)), "music");

  // Availability: the fade rows with the fade, the positioning rows without
  // plain volume, the cone rows with the cone.
  struct Case {
    uint32_t row;
    bool fade, env, directional, available;
  };
  const Case cases[] = {
      {S::rowAutoPlay, true, false, false, true},       {S::rowAutoPlay, false, false, false, false},
      {S::rowFadeReach, false, false, false, false},    {S::rowAttenuationPower, false, true, false, false},
      {S::rowDirectional, false, false, false, true},   {S::rowConeAngle, false, false, false, false},
      {S::rowConeAngle, false, false, true, true},      {S::rowBaseVolume, false, true, true, false},
      {C::CommonSerializer::rowZoom, false, false, false, false},
      {C::CommonSerializer::rowUseCollision, false, false, false, false},
      {C::CommonSerializer::rowHideFar, false, false, false, false},
      {C::CommonSerializer::rowGlobalSpace, false, false, false, true},
      {S::rowSound, true, true, true, true},
  };
  for (const Case& c : cases) {
    item->SetBooleanParameter(S::rowFadeVolume, c.fade);
    item->SetBooleanParameter(S::rowEnvVolume, c.env);
    item->SetBooleanParameter(S::rowDirectional, c.directional);
    EXPECT_EQ(item->IsParameterValidation(c.row), c.available) << c.row;
  }
}

TEST_F(SoundItem, PlayFollowsEventsAndFrameStepsWithTheComposition) {
  Load("<play value='true'/><loop value='true'/>");
  scene.UpdateScene(16);
  EXPECT_EQ(Main(), nullptr) << "not started: no player";
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  ASSERT_TRUE(MainPlays());
  EXPECT_TRUE(log.lastLoop);
  item->BroadcastItemEvent(u"StopItem", 0, 0, 0);
  EXPECT_FALSE(MainPlays());
  EXPECT_FALSE(item->IsStarted());
  ZGLAudioPlayerInterface* first = Main();

  // A forward step starts it again with the same player; a reset step
  // stops it; play off stops it at the next update.
  item->OnTimelineSeek(1.0, C::seekStream);
  EXPECT_TRUE(MainPlays());
  EXPECT_EQ(Main(), first);
  item->OnTimelineSeek(0.0, C::seekJumpReset);
  EXPECT_FALSE(MainPlays());
  EXPECT_FALSE(item->IsStarted());
  item->OnTimelineSeek(5.0, C::seekJump);
  EXPECT_FALSE(MainPlays()) << "a jump changes nothing";
  item->OnTimelineSeek(6.0, C::seekStream);
  EXPECT_TRUE(MainPlays());
  item->SetBooleanParameter(S::rowPlay, false);
  scene.UpdateScene(16);
  EXPECT_FALSE(MainPlays());
  EXPECT_FALSE(item->IsMainPlaying());
  item->SetBooleanParameter(S::rowPlay, true);
  scene.UpdateScene(16);
  EXPECT_TRUE(MainPlays());
}

TEST_F(SoundItem, AutoPlayStartsInsideTheBandAndStopsOneUnitBeyondIt) {
  Load("<play value='true'/><fade_volume value='true'/><auto_play value='true'/>");
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  EXPECT_EQ(Main(), nullptr) << "the distance decides, not play";
  // Reach 30 plus width 10: starts below 40, stops above 41, keeps its
  // state between.
  struct Step {
    double z;
    bool playing;
  };
  const Step steps[] = {{45, false}, {40.5, false}, {39.5, true}, {40.5, true}, {41.0, true},
                        {41.5, false}, {40.9, false}, {10, true}};
  for (const Step& step : steps) {
    MoveTo({0, 0, step.z});
    EXPECT_EQ(MainPlays(), step.playing) << step.z;
  }
}

TEST_F(SoundItem, InstancesKeepTheNewestUpToTheirLimitAndReuseReleasedPlayers) {
  struct Case {
    int32_t maxInstance;
    int starts;
    size_t kept;
  };
  const Case cases[] = {{4, 5, 4}, {1, 3, 1}, {0, 10, 10}, {-3, 10, 10}, {0, 300, SSystem::kMaxSoundItemInstances},
                        {-1, 300, SSystem::kMaxSoundItemInstances}, {1000, 300, SSystem::kMaxSoundItemInstances}};
  Load("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxInstance);
    item->SetIntegerParameter(S::rowMaxInstance, c.maxInstance);
    std::vector<SoundInstance*> started;
    for (int i = 0; i < c.starts; ++i) {
      started.push_back(item->StartInstance(1.0, nullptr));
      ASSERT_NE(started.back(), nullptr);
    }
    const std::vector<SoundInstance*> held = item->GetInstances();
    ASSERT_EQ(held.size(), c.kept);
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_EQ(held[i], started[started.size() - 1 - i]) << "newest first";
    }
    for (SoundInstance* instance : held) {
      item->RemoveInstance(instance);
    }
    EXPECT_TRUE(item->GetInstances().empty());
  }
  // Every player released went to the pool; the next instance takes the
  // most recently released one.
  const int made = log.made;
  ASSERT_GT(item->GetPooledPlayerCount(), 0u);
  SoundInstance* a = item->StartInstance(1.0, nullptr);
  EXPECT_EQ(log.made, made) << "from the pool";
  ZGLAudioPlayerInterface* player = a->m_pPlayer;
  item->RemoveInstance(a);
  SoundInstance* b = item->StartInstance(1.0, nullptr);
  EXPECT_EQ(b->m_pPlayer, player);
  item->RemoveInstance(reinterpret_cast<SoundInstance*>(&log));
  item->RemoveInstance(nullptr);
  EXPECT_EQ(item->GetInstances().size(), 1u) << "unknown pointers are ignored";
}

TEST_F(SoundItem, AnInstanceWhosePlayerStoppedGoesAtTheNextUpdate) {
  Load("<max_instance value='4'/>");
  SoundInstance* a = item->StartInstance(1.0, nullptr);
  SoundInstance* b = item->StartInstance(0.5, nullptr);
  ASSERT_TRUE(a->m_pPlayer->IsPlaying());
  StandIn(a->m_pPlayer)->playing = false;
  const unsigned pooled = item->GetPooledPlayerCount();
  scene.UpdateScene(16);
  EXPECT_EQ(item->GetInstances(), std::vector<SoundInstance*>{b});
  EXPECT_EQ(item->GetPooledPlayerCount(), pooled + 1);

  // Without a sound no player can be had: the instance goes at the next
  // update, the main player is never made.
  item->SetCommandParameter(S::rowSound, u"");
  EXPECT_EQ(item->GetSoundResource(), nullptr);
  EXPECT_TRUE(item->GetInstances().empty()) << "a new sound drops the old one's instances";
  EXPECT_EQ(item->GetPooledPlayerCount(), 0u);
  SoundInstance* silent = item->StartInstance(1.0, nullptr);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(silent->m_pPlayer, nullptr);
  item->SetBooleanParameter(S::rowPlay, true);
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  scene.UpdateScene(16);
  EXPECT_TRUE(item->GetInstances().empty());
  EXPECT_EQ(Main(), nullptr);
}

TEST_F(SoundItem, TheSameSoundKeepsItsPlayersAndAnotherDropsThem) {
  Load("<play value='true'/>");
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  item->StartInstance(1.0, nullptr);
  ZGLAudioPlayerInterface* main = Main();
  ASSERT_NE(main, nullptr);
  // The same text again does not reload; nor does a look-up that finds the
  // same resource.
  ZGLAudioPlayer* resource = item->GetSoundResource();
  const int made = log.made;
  item->SetCommandParameter(S::rowSound, u"snd");
  item->ResolveReferences(composition.get(), S::kResolveSound);
  EXPECT_EQ(Main(), main);
  EXPECT_EQ(item->GetInstances().size(), 1u);
  EXPECT_EQ(log.made, made);
  // A different resource drops the main player and the instances.
  document.AddSound(u"other", &otherLog);
  const int alive = log.alive;
  item->SetCommandParameter(S::rowSound, u"other");
  EXPECT_NE(item->GetSoundResource(), resource);
  EXPECT_EQ(Main(), nullptr);
  EXPECT_TRUE(item->GetInstances().empty());
  EXPECT_EQ(log.alive, alive - 2) << "the main player and the instance's are deleted";
  EXPECT_FALSE(item->IsMainPlaying());
}

// Volumes at positions straight ahead of the listener: with ears (−1, 0, 1)
// and (1, 0, 1) and threshold −1, each channel hears (1 + 1/√2) / 2 of v.
constexpr double kAhead = (1.0 + 0.70710678118654752) / 2.0;

TEST_F(SoundItem, VolumesFollowDistanceFadeAttenuationAndCone) {
  Load("<volume value='0.8'/>");
  struct Case {
    const char* name;
    bool env, fade, directional;
    double power, reference, cone, gradation;
    S3DVector position;
    S3DVector direction;
    double factor;
    double expected;  // per channel
  };
  const S3DVector ahead5{0, 0, 5};
  const Case cases[] = {
      // Plain volume, fade 30 + 10: unchanged to 30, halved at 35, none from 40.
      {"env", true, false, false, 1, 1, 90, 90, {0, 0, 100}, {0, 0, 1}, 1.0, 0.8},
      {"env clamped", true, false, false, 1, 1, 90, 90, {0, 0, 1}, {0, 0, 1}, 2.0, 1.0},
      {"fade 30", true, true, false, 1, 1, 90, 90, {0, 0, 30}, {0, 0, 1}, 1.0, 0.8},
      {"fade 35", true, true, false, 1, 1, 90, 90, {0, 0, 35}, {0, 0, 1}, 1.0, 0.4},
      {"fade 40", true, true, false, 1, 1, 90, 90, {0, 0, 40}, {0, 0, 1}, 1.0, 0.0},
      {"fade 45", true, true, false, 1, 1, 90, 90, {0, 0, 45}, {0, 0, 1}, 1.0, 0.0},
      // Attenuation: power 2 quarters at distance 2, power 0 none, a listener
      // closer than 1e-8 none.
      {"power 2 at 1", false, false, false, 2, 1, 90, 90, {0, 0, 1}, {0, 0, 1}, 1.0, 0.8 * kAhead},
      {"power 2 at 2", false, false, false, 2, 1, 90, 90, {0, 0, 2}, {0, 0, 1}, 1.0, 0.2 * kAhead},
      {"power 0", false, false, false, 0, 1, 90, 90, {0, 0, 2}, {0, 0, 1}, 1.0, 0.8 * kAhead},
      {"reference 2", false, false, false, 1, 2, 90, 90, {0, 0, 4}, {0, 0, 1}, 1.0, 0.4 * kAhead},
      {"at the ear", false, false, false, 2, 1, 90, 90, {0, 0, 1e-9}, {0, 0, 1}, 1.0, 0.8 * kAhead},
      {"factor", false, false, false, 0, 1, 90, 90, ahead5, {0, 0, 1}, 0.5, 0.4 * kAhead},
      // The cone with the defaults: the source facing the listener (front)
      // and side-on hear v, facing away 0.1 v.
      {"facing", false, false, true, 0, 1, 90, 90, ahead5, {0, 0, -1}, 1.0, 0.8 * kAhead},
      {"side on", false, false, true, 0, 1, 90, 90, ahead5, {1, 0, 0}, 1.0, 0.8 * kAhead},
      {"facing away", false, false, true, 0, 1, 90, 90, ahead5, {0, 0, 1}, 1.0, 0.1 * kAhead},
      // Cone 30°, gradation 60°: facing away is past the gradation, so the
      // outside volume itself.
      {"narrow away", false, false, true, 0, 1, 30, 60, ahead5, {0, 0, 1}, 1.0, 0.1 * kAhead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item->SetBooleanParameter(S::rowEnvVolume, c.env);
    item->SetBooleanParameter(S::rowFadeVolume, c.fade);
    item->SetBooleanParameter(S::rowDirectional, c.directional);
    item->SetScalarParameter(S::rowAttenuationPower, c.power);
    item->SetScalarParameter(S::rowAttenuationDistance, c.reference);
    item->SetScalarParameter(S::rowConeAngle, c.cone);
    item->SetScalarParameter(S::rowAngleGradation, c.gradation);
    item->SetVectorParameter(S::rowDirection, c.direction);
    // The instance sits at the position; the item at the origin.
    item->SetLocalPosition({0, 0, 0});
    SoundInstance* instance = item->StartInstance(c.factor, &c.position);
    ASSERT_NE(instance, nullptr);
    std::vector<float> volumes = Volumes(instance->m_pPlayer);
    EXPECT_NEAR(volumes[0], c.expected, 1e-6);
    EXPECT_NEAR(volumes[1], c.expected, 1e-6);
    // The update recomputes them to the same values.
    scene.UpdateScene(16);
    volumes = Volumes(instance->m_pPlayer);
    EXPECT_NEAR(volumes[0], c.expected, 1e-6);
    item->RemoveInstance(instance);
  }
}

TEST_F(SoundItem, InstancesMoveWithTheItemAndHearTheirOwnSide) {
  Load("<attenuation_power value='0'/>");
  const S3DVector left{-3, 0, 0};
  SoundInstance* instance = item->StartInstance(1.0, &left);
  // At the listener's left: the left ear hears (1 + 1/√2) / 2, the right
  // (1 − 1/√2) / 2.
  std::vector<float> volumes = Volumes(instance->m_pPlayer);
  EXPECT_NEAR(volumes[0], kAhead, 1e-6);
  EXPECT_NEAR(volumes[1], 1.0 - kAhead, 1e-6);
  // The item moves right by 6: the instance is now on the right.
  MoveTo({6, 0, 0});
  volumes = Volumes(instance->m_pPlayer);
  EXPECT_NEAR(volumes[0], 1.0 - kAhead, 1e-6);
  EXPECT_NEAR(volumes[1], kAhead, 1e-6);

  // Without a listener the volumes are factor × volume on both, clamped.
  scene.SetListenerCamera(nullptr);
  scene.SetCurrentCamera(nullptr);
  item->SetScalarParameter(S::rowVolume, 3.0);
  SoundInstance* loud = item->StartInstance(2.0, &left);
  EXPECT_EQ(Volumes(loud->m_pPlayer), (std::vector<float>{1.0f, 1.0f}));
  item->SetScalarParameter(S::rowVolume, 0.25);
  SoundInstance* soft = item->StartInstance(2.0, &left);
  EXPECT_EQ(Volumes(soft->m_pPlayer), (std::vector<float>{0.5f, 0.5f}));
  item->SetScalarParameter(S::rowVolume, std::numeric_limits<double>::quiet_NaN());
  SoundInstance* nan = item->StartInstance(1.0, &left);
  EXPECT_EQ(Volumes(nan->m_pPlayer), (std::vector<float>{0.0f, 0.0f}));
}

TEST_F(SoundItem, SeekPicksTheStartSample) {
  Load("");
  struct Case {
    double seek;
    unsigned frequency;
    int64_t sample;
  };
  const Case cases[] = {{2.5, 44100, 110250}, {0.0, 44100, 0}, {1.0 / 3.0, 48000, 16000}, {-1.0, 44100, 0},
                        {std::numeric_limits<double>::quiet_NaN(), 44100, 0}, {1e300, 44100, 4000000000000000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seek);
    log.frequency = c.frequency;
    item->SetScalarParameter(S::rowSeek, c.seek);
    SoundInstance* instance = item->StartInstance(1.0, nullptr);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(log.lastSeek, c.sample);
    item->RemoveInstance(instance);
  }
}

TEST_F(SoundItem, TheVolumeLineReachesThePlayers) {
  Load("<volume_line value='user3'/><play value='true'/>");
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  auto* main = vkl_cast<ZGLAudioPlayer>(Main());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->m_nLineMask, (1u << 10) | 3u);
  item->SetCommandParameter(S::rowVolumeLine, u"composition");
  auto* instance = vkl_cast<ZGLAudioPlayer>(item->StartInstance(1.0, nullptr)->m_pPlayer);
  EXPECT_EQ(instance->m_nLineMask, (1u << 2) | 3u);
}

// Starts a sound instance in every update and removes every third, as a
// bullet's sound controller does from its item's update. The pointer is
// only handed back: another space's thread may release the instance at
// once.
class Starter : public ZorvikGL::S3DScene::Item {
 public:
  explicit Starter(S3DSoundItemSerializer* target) : m_target(target) { m_flags |= flagUpdate; }
  void Update(ZorvikGL::S3DScene*, uint32_t) override {
    const S3DVector at{static_cast<double>(m_round % 7), 0, 3};
    SoundInstance* instance = m_target->StartInstance(1.0, &at);
    if (m_round % 3 == 0) {
      m_target->RemoveInstance(instance);
    }
    ++m_round;
  }

 private:
  S3DSoundItemSerializer* m_target;
  int m_round = 0;
};

TEST_F(SoundItem, InstancesStartedAndRemovedFromAnotherSpacesUpdateOnItsThread) {
  Load("<max_instance value='8'/><loop value='true'/>");
  // Each playback ends soon, so the item's update releases instances too.
  log.playPolls = 3;
  // Four spaces of starters beside the sound item's composition: the
  // scene's workers update them while the item updates its instances.
  ZorvikGL::S3DScene::Space spaces[4];
  std::vector<std::unique_ptr<Starter>> starters;
  for (ZorvikGL::S3DScene::Space& space : spaces) {
    for (int i = 0; i < 3; ++i) {
      starters.push_back(std::make_unique<Starter>(item));
      space.AddItem(starters.back().get());
    }
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(&space), 0);
  }
  scene.SetWorkerLimit(3);
  for (int frame = 0; frame < 200; ++frame) {
    scene.UpdateScene(16);
  }
  EXPECT_GT(scene.GetStartedWorkerCount(), 0u) << "the spaces were updated on workers";
  for (ZorvikGL::S3DScene::Space& space : spaces) {
    scene.GetRootSpace().RemoveChildSpace(&space);
    space.DetachAllItems();
  }
  EXPECT_LE(item->GetInstances().size(), 8u);
  // Players of instances and the pool: nothing leaked, nothing lost.
  EXPECT_EQ(static_cast<size_t>(log.alive), 1 + item->GetInstances().size() + item->GetPooledPlayerCount())
      << "the asset's player, the instances' and the pooled ones";
}

}  // namespace
