// The "bullet_sound" controller heard on the test desktop's null sink: a
// bullet's launch plays a one-shot tone, and its wind noise (looping noise)
// plays from launch on at the bullet's opacity. As the bullet fades the
// monitor's level falls with the volumes the sound item gives the player
// (each reading within 1 dB of the same noise at full volume times them),
// and when the bullet is deleted the sink falls silent.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../particles/bullet_test_support.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "sound_item_test_support.h"
#include "sound_level_test.h"

namespace LiveBulletSoundTest {

using namespace BulletTest;
using SoundLevels::kTone;
using ZorvikGL::S3DScene;
using ZorvikGL::S3DSoundItemSerializer;
using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;

// One second of looping stereo noise at 48 kHz.
bool WriteNoiseFile(const std::string& path) {
  const std::vector<int16_t> samples = ZorvikTest::StereoNoise(48000);
  std::string pcm;
  for (int16_t sample : samples) {
    pcm.push_back(static_cast<char>(sample));
    pcm.push_back(static_cast<char>(static_cast<uint16_t>(sample) >> 8));
  }
  std::ofstream file(path, std::ios::binary);
  const std::string bytes = ZorvikTest::WaveFileImage(48000, pcm, static_cast<uint32_t>(pcm.size()));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// The document, the scene and the camera; gone before the engine ends.
struct Stage {
  ~Stage() {
    if (host != nullptr) {
      {
        SSystem::SCriticalSection::Scope lock(bullets->GetPool().GetLock());
        bullets->GetPool().ClearBullets();
      }
      scene.GetRootSpace().RemoveChildSpace(host.get());
    }
  }
  // Items outlive the scene, whose spaces let them go when it ends.
  S3DScene::Camera camera;
  BulletComposer document;
  std::unique_ptr<Composition> host;
  S3DScene scene;
  S3DBulletItemSerializer* bullets = nullptr;
};

struct LiveBulletSound : SoundLevels::LiveSoundItemTest {
  void TearDown() override {
    stage.reset();
    SoundLevels::LiveSoundItemTest::TearDown();
  }
  ZGLAudioPlayer* AddSound(const std::string& name, const char16_t* id) {
    const std::string path = m_dir / name;
    const std::u16string wide(path.begin(), path.end());
    auto opened = std::make_unique<ZGLAudioPlayer>();
    EXPECT_EQ(opened->Open(wide.c_str(), 0, nullptr), 0);
    ZGLAudioPlayer* player = opened.get();
    EXPECT_EQ(stage->document.AddAssetObject(id, opened.release(), u"audio", u"", u"", nullptr), 0);
    return player;
  }
  S3DSoundItemSerializer* Sound(const char16_t* id) {
    return vkl_cast<S3DSoundItemSerializer>(stage->host->FindItem(id));
  }

  std::unique_ptr<Stage> stage = std::make_unique<Stage>();
};

TEST_F(LiveBulletSound, ALaunchToneAndAWindNoiseThatFadesWithItsBulletAndStopsWithIt) {
  ASSERT_TRUE(ZorvikTest::WriteToneFile(m_dir / "launch.wav", kTone, 0.6, 0.5));
  ASSERT_TRUE(WriteNoiseFile(m_dir / "wind.wav"));
  // The bullet lives 100 s and fades over 1 s; the wind noise starts at 1 %,
  // so the launch tone is heard over it until the first update.
  const std::string host =
      "<composition id='host'><space><children>"
      "<sound_item id='launch'><sound value='tone'/><volume value='2'/></sound_item>"
      "<sound_item id='wind'><sound value='noise'/><volume value='2'/><loop value='true'/></sound_item>"
      "<bullet id='b'><bullet_life value='100'/><bullet_fadeout value='1'/><controllers>"
      "<bullet_sound id='s'><fire_sound value='launch'/><wind_noise_sound value='wind'/>"
      "<wind_noise_volume value='0.01'/></bullet_sound></controllers></bullet>"
      "</children></space></composition>";
  std::unique_ptr<SSystem::SXMLDocument> parsed = ParseXML("<scene><compositions>" + host + "</compositions></scene>");
  ASSERT_EQ(stage->document.ReadDocument(*FirstElement(*parsed), u"."), 0);
  AddSound("launch.wav", u"tone");
  ZGLAudioPlayer* noise = AddSound("wind.wav", u"noise");

  // The reference: the noise at full volume.
  std::vector<double> reference;
  {
    std::unique_ptr<ZGLAudioPlayerInterface> full(noise->ClonePlayer());
    ASSERT_NE(full, nullptr);
    const float ones[2] = {1.0f, 1.0f};
    full->SetVolume(ones, 2);
    full->SetLoop(true, -1, -1);
    ASSERT_EQ(full->Play(0), 0);
    reference = LevelsAfterChange();
    ASSERT_GT(reference[0], 1000.0);
    ASSERT_GT(reference[1], 1000.0);
    full->Stop();
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }));
  }

  stage->host.reset(stage->document.CreateComposition(
      stage->document.S3DSceneComposer::FindComposition(u"host", true), nullptr, false));
  ASSERT_NE(stage->host, nullptr);
  S3DSoundItemSerializer* launch = Sound(u"launch");
  S3DSoundItemSerializer* wind = Sound(u"wind");
  ASSERT_NE(launch, nullptr);
  ASSERT_NE(wind, nullptr);
  launch->ResolveAllReferences(stage->host.get());
  wind->ResolveAllReferences(stage->host.get());
  stage->bullets = vkl_cast<S3DBulletItemSerializer>(stage->host->FindItem(u"b"));
  ASSERT_NE(stage->bullets, nullptr);
  S3DScene& scene = stage->scene;
  scene.GetRootSpace().AddItem(&stage->camera);
  scene.SetCurrentCamera(&stage->camera);
  scene.SetListenerCamera(&stage->camera);
  ASSERT_EQ(scene.GetRootSpace().AddChildSpace(stage->host.get()), 0);

  Pool& pool = stage->bullets->GetPool();
  Bullet* bullet = pool.SpawnBullet({0.5, 0, 1.5}, {0, 0, 0}, 1.0f, nullptr);
  ASSERT_NE(bullet, nullptr);
  ASSERT_EQ(launch->GetInstances().size(), 1u);
  ASSERT_EQ(wind->GetInstances().size(), 1u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(kTone); })) << "the launch tone";
  // The one-shot ends and its item lets it go.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    launch->Update(&scene, 16);
    return launch->GetInstances().empty();
  }));

  S3DSoundItemSerializer::Instance* noiseInstance = wind->GetInstances().front();
  ZGLAudioPlayerInterface* player = noiseInstance->m_pPlayer;
  ASSERT_NE(player, nullptr);
  S3DMatrix identity;
  identity.SetIdentity();
  // The bullet's life runs out (its fade starts at opacity 255), then the
  // fade goes on: each step the controller moves the noise and sets its
  // volume, and the item hands it to the player.
  std::vector<double> heard;
  for (float seconds : {100.0f, 0.35f, 0.3f}) {
    SCOPED_TRACE(seconds);
    // The pool tells its controllers before it steps the timers: the next
    // update hands the new opacity on.
    pool.UpdateBullets(nullptr, identity, {0, 0, 0}, seconds);
    pool.UpdateBullets(nullptr, identity, {0, 0, 0}, 0.0f);
    wind->Update(&scene, 16);
    EXPECT_DOUBLE_EQ(noiseInstance->m_dFactor, bullet->opacity / 255.0);
    S3DMatrix matrix;
    S3DVector global;
    wind->GetGlobalTransformation(&matrix, &global);
    float expected[2];
    wind->ComputeVolumes(matrix, bullet->position, bullet->opacity / 255.0, expected);
    const std::vector<float> given = SoundItemTest::Volumes(player);
    EXPECT_EQ(given[0], expected[0]);
    EXPECT_EQ(given[1], expected[1]);
    const std::vector<double> levels = LevelsAfterChange();
    for (int channel = 0; channel < 2; ++channel) {
      ASSERT_GT(given[channel], 0.1f) << "the path keeps each channel well above the noise floor";
      const double db = 20.0 * std::log10(levels[channel] / (reference[channel] * given[channel]));
      EXPECT_NEAR(db, 0.0, 1.0) << "channel " << channel << " heard " << levels[channel] << " for "
                                << given[channel] << " at opacity " << bullet->opacity;
    }
    heard.push_back(levels[0] + levels[1]);
  }
  EXPECT_LT(heard[1], heard[0]) << "the noise falls with the fade";
  EXPECT_LT(heard[2], heard[1]);
  EXPECT_LT(bullet->opacity, 100u);

  // The bullet goes, and its wind noise with it.
  {
    SSystem::SCriticalSection::Scope lock(pool.GetLock());
    pool.ClearBullets();
  }
  EXPECT_TRUE(wind->GetInstances().empty());
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }));
}

}  // namespace LiveBulletSoundTest
