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
#include "support/live_sink_test.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace s3d_scene_sound_item_live_test {

using namespace ZorvikGL;

constexpr double kTone = 1000.0;
// Frames of each window measured, how many windows one reading takes (the
// middle of them), how much the monitor must hear before the first reading
// after a change and between readings, and how many readings are made at
// most while the level still moves.
constexpr size_t kWindowFrames = 4800;
constexpr size_t kWindows = 5;
constexpr size_t kSettleSamples = 48000 * 2;    // 1 s of stereo
constexpr size_t kReadingSamples = 4800 * 2 * kWindows;
constexpr int kMaxReadings = 10;

class LiveSoundItemTest : public ZorvikTest::LiveSinkTest {
 protected:
  // The RMS of each channel once the level heard has settled after a change:
  // what the server had queued at the old volume plays out first, for longer
  // on a loaded machine, so readings go on until two in a row agree within
  // 0.2 dB. A reading is the middle of five 100 ms windows, since a loaded
  // machine can leave a gap of silence in one of them.
  std::vector<double> LevelsAfterChange() {
    size_t wanted = m_monitor.SampleCount() + kSettleSamples;
    std::vector<double> last;
    for (int reading = 0; reading < kMaxReadings; ++reading) {
      EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= wanted; }));
      const std::vector<double> levels = NewestLevels();
      if (!last.empty() && Agree(levels, last)) {
        return levels;
      }
      last = levels;
      wanted = m_monitor.SampleCount() + kReadingSamples;
    }
    return last;
  }

  // The middle of the newest windows' RMS, per channel.
  std::vector<double> NewestLevels() {
    const std::vector<int16_t> heard = m_monitor.Samples();
    std::vector<double> windows[2];
    for (size_t window = 1; window <= kWindows; ++window) {
      const size_t start = heard.size() - window * kWindowFrames * 2;
      double sums[2] = {0.0, 0.0};
      for (size_t i = 0; i < kWindowFrames * 2; ++i) {
        const double sample = heard[start + i];
        sums[i % 2] += sample * sample;
      }
      for (int channel = 0; channel < 2; ++channel) {
        windows[channel].push_back(std::sqrt(sums[channel] / kWindowFrames));
      }
    }
    std::vector<double> levels;
    for (auto& channel : windows) {
      std::nth_element(channel.begin(), channel.begin() + kWindows / 2, channel.end());
      levels.push_back(channel[kWindows / 2]);
    }
    return levels;
  }

  static bool Agree(const std::vector<double>& a, const std::vector<double>& b) {
    for (size_t channel = 0; channel < a.size(); ++channel) {
      if (a[channel] <= 0.0 || b[channel] <= 0.0 || std::fabs(20.0 * std::log10(a[channel] / b[channel])) > 0.2) {
        return false;
      }
    }
    return true;
  }

  ZorvikTest::TempDirectory m_dir;
};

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
