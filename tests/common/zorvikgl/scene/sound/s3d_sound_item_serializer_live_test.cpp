// The "sound_item" item heard on the test desktop's null sink: a looping
// tone asset played by the item's main player and then by three of its
// sound instances, one at a time, while the item moves round the listener
// camera; the monitor's left and right levels after each move are measured
// against the volumes the item gave the player (relative to the same tone
// at full volume), within 1 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sound_item_test_support.h"
#include "sound_level_test.h"

namespace {

using namespace SoundItemTest;
using S = S3DSoundItemSerializer;
using SoundLevels::kTone;

// The document, the scene and the listener; gone before the engine ends.
struct Stage {
  ~Stage() {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
  }
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  SoundComposer document;
  std::unique_ptr<Composition> composition;
  S3DScene scene;
};

struct LiveSoundItem : SoundLevels::LiveSoundItemTest {
  void TearDown() override {
    stage.reset();
    SoundLevels::LiveSoundItemTest::TearDown();
  }

  // The heard levels after a change, each channel against the reference
  // level times the volume the player was given, within 1 dB; the volumes
  // must be the item's own for that source.
  void ExpectHeard(ZGLAudioPlayerInterface* player, const S3DVector& local, double factor) {
    const std::vector<float> given = Volumes(player);
    S3DMatrix matrix;
    S3DVector global;
    item->GetGlobalTransformation(&matrix, &global);
    S3DVector position;
    matrix.TransformVector(position, local).Add(position, global);
    float expected[2];
    item->ComputeVolumes(matrix, position, factor, expected);
    EXPECT_EQ(given[0], expected[0]);
    EXPECT_EQ(given[1], expected[1]);
    const std::vector<double> levels = LevelsAfterChange();
    for (int channel = 0; channel < 2; ++channel) {
      ASSERT_GT(given[channel], 0.1f) << "the path keeps each channel well above the noise";
      const double db = 20.0 * std::log10(levels[channel] / (reference[channel] * given[channel]));
      EXPECT_NEAR(db, 0.0, 1.0) << "channel " << channel << " heard " << levels[channel] << " for "
                                << given[channel];
    }
  }

  std::unique_ptr<Stage> stage = std::make_unique<Stage>();
  S3DScene::Camera& camera = stage->camera;
  SoundComposer& document = stage->document;
  std::unique_ptr<Composition>& composition = stage->composition;
  S3DScene& scene = stage->scene;
  S3DSoundItemSerializer* item = nullptr;
  ZGLAudioPlayer* sound = nullptr;
  std::vector<double> reference;
};

TEST_F(LiveSoundItem, TheMainPlayerAndThreeInstancesAreHeardAtTheirVolumes) {
  const std::string path = m_dir / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, kTone, 2.0, 0.5));
  const std::u16string wide(path.begin(), path.end());
  auto opened = std::make_unique<ZGLAudioPlayer>();
  ASSERT_EQ(opened->Open(wide.c_str(), 0, nullptr), 0);
  sound = opened.get();
  ASSERT_EQ(document.AddAssetObject(u"tone", opened.release(), u"audio", u"", u"", nullptr), 0);

  // The reference: the tone at full volume.
  {
    std::unique_ptr<ZGLAudioPlayerInterface> full(sound->ClonePlayer());
    ASSERT_NE(full, nullptr);
    const float ones[2] = {1.0f, 1.0f};
    full->SetVolume(ones, 2);
    full->SetLoop(true, -1, -1);
    ASSERT_EQ(full->Play(0), 0);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(kTone); }));
    reference = LevelsAfterChange();
    ASSERT_GT(reference[0], 1000.0);
    ASSERT_GT(reference[1], 1000.0);
    full->Stop();
  }

  composition.reset(document.Instantiate(CompositionWith(
      "<sound_item id='s'><sound value='tone'/><volume value='1'/><loop value='true'/><play value='true'/>"
      "<max_instance value='1'/></sound_item>")));
  ASSERT_NE(composition, nullptr);
  item = vkl_cast<S3DSoundItemSerializer>(composition->FindItem(u"s"));
  ASSERT_NE(item, nullptr);
  item->ResolveAllReferences(composition.get());
  ASSERT_EQ(item->GetSoundResource(), sound);
  scene.GetRootSpace().AddItem(&camera);
  scene.SetListenerCamera(&camera);
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
  item->SetScalarParameter(S::rowVolume, 2.0);

  // The main player, from the left front to the right front.
  item->BroadcastItemEvent(u"StartItem", 0, 0, 0);
  ASSERT_NE(item->GetMainPlayer(), nullptr);
  for (const S3DVector& at : {S3DVector{-1, 0, 1.5}, S3DVector{1.5, 0, 1.5}}) {
    SCOPED_TRACE(at.x);
    item->SetLocalPosition(at);
    scene.UpdateScene(16);
    ExpectHeard(item->GetMainPlayer(), {0, 0, 0}, 1.0);
  }
  item->SetBooleanParameter(S::rowPlay, false);
  scene.UpdateScene(16);
  ASSERT_FALSE(item->GetMainPlayer()->IsPlaying());

  // Three instances one after another ("max_instance" 1 releases the one
  // before), each at its own offset from the item, the item moving on.
  struct Step {
    S3DVector item;
    S3DVector offset;
    double factor;
  };
  const Step steps[] = {{{0, 0, 1.2}, {-1, 0, 0}, 1.0}, {{1, 0, 0.5}, {0, 0, 1}, 0.8}, {{0, 0, 0}, {1, 0, 1}, 1.5}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.factor);
    item->SetLocalPosition(step.item);
    scene.UpdateScene(16);
    SoundInstance* instance = item->StartInstance(step.factor, &step.offset);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->m_pPlayer, nullptr);
    EXPECT_EQ(item->GetInstances().size(), 1u);
    scene.UpdateScene(16);
    ExpectHeard(instance->m_pPlayer, step.offset, step.factor);
  }
  item->RemoveInstance(item->GetInstances().front());
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }));
}

}  // namespace
