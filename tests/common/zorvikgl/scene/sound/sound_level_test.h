// The fixture of the sound items' live tests: the level each channel of
// the test desktop's null sink settles at after a change of volume, read
// from its monitor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/live_sink_test.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace SoundLevels {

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

}  // namespace SoundLevels
