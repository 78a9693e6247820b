// The sound item heard on the test desktop's null sink: a looping tone
// whose source moves past the listener camera, the monitor's left and
// right levels measured after each move against the volumes the item
// computed (relative to the same tone at full volume), within 1 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_sound_item.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "sound/sound_level_test.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace s3d_scene_sound_item_live_test {

using namespace ZorvikGL;

using SoundLevels::kTone;
using SoundLevels::LiveSoundItemTest;

TEST_F(LiveSoundItemTest, AMovingSourcesChannelLevelsFollowItsVolumes) {
  const std::string path = m_dir / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, kTone, 2.0, 0.5));
  const std::u16string wide(path.begin(), path.end());
  ZGLAudioPlayer player;
  ASSERT_EQ(player.Open(wide.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SetLoop(true, -1, -1), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(kTone); }));
  const float full[2] = {1.0f, 1.0f};
  player.SetVolume(full, 2);
  const std::vector<double> reference = LevelsAfterChange();
  ASSERT_GT(reference[0], 1000.0);
  ASSERT_GT(reference[1], 1000.0);

  S3DScene::Camera camera;
  S3DScene::SoundItem item;
  S3DScene scene;
  scene.GetRootSpace().AddItem(&camera);
  scene.GetRootSpace().AddItem(&item);
  scene.SetListenerCamera(&camera);
  item.SetPlayer(&player);
  item.m_dVolume = 2.0;
  // From the far left, past the front, to the far right.
  const S3DVector path3[] = {{-2, 0, 0.5}, {-1, 0, 1.5}, {0, 0, 1.2}, {1.5, 0, 1.5}, {2.5, 0, 0.5}};
  for (const S3DVector& position : path3) {
    SCOPED_TRACE(position.x);
    item.SetLocalPosition(position);
    scene.UpdateScene(16);
    float computed[2];
    ASSERT_EQ(player.GetVolume(computed, 2), 0);
    float expected[2];
    item.ComputeChannelVolumes(item.GetPlacement(&camera), expected);
    EXPECT_EQ(computed[0], expected[0]);
    EXPECT_EQ(computed[1], expected[1]);
    const std::vector<double> levels = LevelsAfterChange();
    for (int channel = 0; channel < 2; ++channel) {
      ASSERT_GT(expected[channel], 0.1f) << "the path keeps each channel well above the noise";
      const double db = 20.0 * std::log10(levels[channel] / (reference[channel] * expected[channel]));
      EXPECT_NEAR(db, 0.0, 1.0) << "channel " << channel << " heard " << levels[channel] << " for "
                                << expected[channel];
    }
  }
  player.Close();
}

}  // namespace s3d_scene_sound_item_live_test
