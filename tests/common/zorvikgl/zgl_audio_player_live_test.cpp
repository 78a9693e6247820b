// The audio player heard on the test desktop's null sink through its
// monitor: a WAV file comes back sample for sample, a fade halves the sound
// on its way and ends in silence, a streamed sound ends by itself, and a
// clone plays on after its source was closed and deleted; a stop during a
// fade keeps the volume it had reached, a looped range is all that plays,
// and a stream whose file runs out early ends there, playing no old sound;
// after starts, stops, seeks and loop changes only the rest of the file is
// heard, held or streamed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <numbers>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/sound_test_support.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "support/live_sink_test.h"
#include "support/playback_watch.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"
#include "support/wvz_sound_file.h"

namespace {

using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLAudioPlayerInterface;

std::string WriteLiveWave(const std::string& path, const std::vector<int16_t>& samples) {
  const std::string pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  std::ofstream(path, std::ios::binary) << ZorvikTest::WaveFileImage(48000, pcm, static_cast<uint32_t>(pcm.size()));
  return path;
}

double LiveRms(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    sum += static_cast<double>(samples[i]) * samples[i];
  }
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

std::u16string LiveWide(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<int16_t> LiveTones(std::initializer_list<std::pair<double, double>> parts) {
  return ZorvikTest::StereoTones(parts);
}

// The 100 ms windows of what the monitor heard from sample from on that
// hold the tone.
size_t LiveToneWindows(const std::vector<int16_t>& heard, size_t from, double frequency) {
  size_t windows = 0;
  for (size_t at = from; at + 9600 <= heard.size(); at += 9600) {
    windows += ZorvikTest::HoldsTone(heard.data() + at, 4800, 2, 0, 48000, frequency) ? 1 : 0;
  }
  return windows;
}

// A WVZ file of a stereo tone of frequency Hz at 48 kHz.
bool WriteWvzTone(const std::string& path, double frequency, double seconds) {
  const std::string bytes = ZorvikTest::WvzFileImage(LiveTones({{frequency, seconds}}));
  std::ofstream(path, std::ios::binary) << bytes;
  return !bytes.empty();
}

class LiveAudioPlayerTest : public ZorvikTest::LiveSinkTest {
 protected:
  // A 2 s tone of frequency Hz at half of full scale, played looping until
  // the monitor hears it.
  bool PlayLoopedTone(ZGLAudioPlayer& player, double frequency) {
    const std::string path = m_dir / "tone.wav";
    return ZorvikTest::WriteToneFile(path, frequency, 2.0, 0.5) &&
           player.Open(LiveWide(path).c_str(), 0, nullptr) == 0 && player.SetLoop(true, -1, -1) == 0 &&
           player.Play(0) == 0 && ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(frequency); });
  }

  ZorvikTest::TempDirectory m_dir;
};

TEST_F(LiveAudioPlayerTest, AWaveFileComesBackSampleForSampleToItsEnd) {
  // A quarter second of silence first: the sink wakes from its rest while
  // that plays, and the monitor misses its first milliseconds. Held whole
  // in memory or streamed, the sound is heard to its last sample (a stream
  // is not stopped before the server has played it out).
  const std::vector<int16_t> sound = ZorvikTest::StereoNoise(72000);
  std::vector<int16_t> file(12000 * 2);
  file.insert(file.end(), sound.begin(), sound.end());
  const std::u16string path = LiveWide(WriteLiveWave(m_dir / "noise.wav", file));
  for (const int64_t mode : {ZGLAudioPlayerInterface::modeOpenAuto, ZGLAudioPlayerInterface::modeOpenDynamicRead}) {
    SCOPED_TRACE(mode);
    const size_t before = m_monitor.SampleCount();
    ZGLAudioPlayer player;
    ASSERT_EQ(player.Open(path.c_str(), mode, nullptr), 0);
    ASSERT_EQ(player.Play(0), 0);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
    const size_t after = m_monitor.SampleCount() + 96000;  // the monitor lags behind the output
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= after; }));
    player.Close();
    const std::vector<int16_t> all = m_monitor.Samples();
    const std::vector<int16_t> heard(all.begin() + static_cast<long>(before), all.end());
    const long shift = ZorvikTest::FindSoundIn(heard, sound);
    ASSERT_GE(shift, 0);
    EXPECT_EQ(ZorvikTest::DifferingSamples(heard, shift, sound), 0u);
  }
}

TEST_F(LiveAudioPlayerTest, AFadeHalvesTheSoundOnItsWayAndEndsInSilence) {
  ZGLAudioPlayer player;
  ASSERT_TRUE(PlayLoopedTone(player, 1000));
  const size_t fadeStart = m_monitor.SampleCount();
  const float silent[] = {0.0f, 0.0f};
  player.SetChannelVolumes(silent, 2, 1000);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsFading(); }));
  float volumes[2] = {1, 1};
  player.GetVolume(volumes, 2);
  EXPECT_EQ(volumes[0], 0.0f);
  EXPECT_EQ(volumes[1], 0.0f);
  const size_t fadeEnd = m_monitor.SampleCount();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= fadeEnd + 48000; }));
  const std::vector<int16_t> heard = m_monitor.Samples();
  // 10 ms windows from the fade's start: full, then one near half, then none.
  const size_t window = 960;
  const double full = LiveRms(heard.data() + fadeStart - window, window);
  ASSERT_GT(full, 5000);
  bool heardHalf = false;
  for (size_t at = fadeStart; at + window <= fadeEnd; at += window) {
    const double ratio = LiveRms(heard.data() + at, window) / full;
    heardHalf = heardHalf || (ratio > 0.4 && ratio < 0.6);
  }
  EXPECT_TRUE(heardHalf);
  EXPECT_LT(LiveRms(heard.data() + heard.size() - 9600, 9600), 1.0);  // the last 100 ms
  player.Stop();
}

TEST_F(LiveAudioPlayerTest, AStopDuringAFadeKeepsTheVolumeItReachedAndPlayDoesNotResumeIt) {
  ZGLAudioPlayer player;
  ASSERT_TRUE(PlayLoopedTone(player, 1000));
  const float silent[] = {0.0f, 0.0f};
  player.SetChannelVolumes(silent, 2, 4000);
  float reached[2] = {1, 1};
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    player.GetVolume(reached, 2);
    return reached[0] < 0.8f;
  }));
  ASSERT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsFading());
  player.GetVolume(reached, 2);
  EXPECT_GT(reached[0], 0.0f);
  EXPECT_LT(reached[0], 0.8f);
  // Played again, it stays at that volume: as loud at the end of two
  // seconds as at their start. The monitor lags behind the output: what it
  // hears once the stop has reached it and the tone is back is the new play
  // alone (the tone first fills only part of the newest window).
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }));
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }));
  const size_t start = m_monitor.SampleCount();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= start + 9600 + 192000; }));
  float later[2] = {1, 1};
  player.GetVolume(later, 2);
  EXPECT_EQ(later[0], reached[0]);
  EXPECT_EQ(later[1], reached[1]);
  const std::vector<int16_t> heard = m_monitor.Samples();
  const double first = LiveRms(heard.data() + start, 9600);
  const double last = LiveRms(heard.data() + heard.size() - 9600, 9600);
  EXPECT_GT(first, 500.0);
  EXPECT_NEAR(last / first, 1.0, 0.2);
  player.Stop();
}

TEST_F(LiveAudioPlayerTest, ALoopedRangeOfASoundIsAllThatPlays) {
  const std::vector<int16_t> sound = LiveTones({{700, 0.5}, {1500, 0.5}, {700, 0.5}});
  const std::u16string path = LiveWide(WriteLiveWave(m_dir / "tones.wav", sound));
  ZGLAudioPlayer player;
  ASSERT_EQ(player.Open(path.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SetLoop(true, 24000, 48000), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1500); }));
  const size_t start = m_monitor.SampleCount();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= start + 192000; }));
  EXPECT_TRUE(player.IsPlaying());
  player.Stop();
  const std::vector<int16_t> heard = m_monitor.Samples();
  EXPECT_GE(LiveToneWindows(heard, start, 1500), 16u);  // of 20, some straddling the wrap
  EXPECT_EQ(LiveToneWindows(heard, 0, 700), 0u);
}

TEST_F(LiveAudioPlayerTest, AStreamWhoseFileRunsOutEarlyEndsWithItsSound) {
  // The file says 3 s but holds 1 s: the stream ends where its decoder
  // stops, and its halves are not played again.
  const std::vector<int16_t> sound = LiveTones({{1200, 1.0}});
  const std::string pcm(reinterpret_cast<const char*>(sound.data()), sound.size() * 2);
  const std::string path = m_dir / "short.wav";
  std::ofstream(path, std::ios::binary) << ZorvikTest::WaveFileImage(48000, pcm, 48000 * 4 * 3);
  ZGLAudioPlayer player;
  ASSERT_EQ(player.Open(LiveWide(path).c_str(), ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr), 0);
  const size_t start = m_monitor.SampleCount();
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
  const size_t end = m_monitor.SampleCount();
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= end + 48000; }));
  const size_t toneWindows = LiveToneWindows(m_monitor.Samples(), start, 1200);
  EXPECT_GE(toneWindows, 6u);
  EXPECT_LE(toneWindows, 11u);
}

TEST_F(LiveAudioPlayerTest, AStreamedSoundEndsByItself) {
  const std::string path = m_dir / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, 1500, 1.0, 0.5));
  ZGLAudioPlayer player;
  ASSERT_EQ(player.Open(LiveWide(path).c_str(), ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr), 0);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1500); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1500); }));
}

TEST_F(LiveAudioPlayerTest, AClonePlaysAfterItsSourceWasClosedAndDeleted) {
  const std::string path = m_dir / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, 2000, 1.0, 0.5));
  for (const int64_t mode : {ZGLAudioPlayerInterface::modeOpenAuto, ZGLAudioPlayerInterface::modeOpenDynamicRead}) {
    SCOPED_TRACE(mode);
    auto source = std::make_unique<ZGLAudioPlayer>();
    ASSERT_EQ(source->Open(LiveWide(path).c_str(), mode, nullptr), 0);
    std::unique_ptr<ZGLAudioPlayerInterface> clone(source->ClonePlayer());
    ASSERT_NE(clone, nullptr);
    source->Close();
    source.reset();
    ASSERT_EQ(clone->Play(0), 0);
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(2000); }));
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !clone->IsPlaying(); }));
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(2000); }));
  }
}

TEST_F(LiveAudioPlayerTest, AfterStartsSeeksAndLoopChangesOnlyTheRestOfTheFileIsHeard) {
  const std::string wave = m_dir / "long.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(wave, 1000, 8.0, 0.5));
  const std::string wvz = m_dir / "long.wvz";
  ASSERT_TRUE(WriteWvzTone(wvz, 1000, 8.0));
  const struct {
    std::string path;
    int64_t mode;
  } cases[] = {
      {wave, ZGLAudioPlayerInterface::modeOpenAuto},
      {wave, ZGLAudioPlayerInterface::modeOpenDynamicRead},
      {wvz, ZGLAudioPlayerInterface::modeOpenDynamicRead},
  };
  for (const auto& [path, mode] : cases) {
    SCOPED_TRACE(path + " mode " + std::to_string(mode));
    const std::u16string wide = LiveWide(path);
    ZorvikTest::ExpectOnlyTheRestIsHeard(
        [&]() -> std::unique_ptr<ZGLAudioPlayerInterface> {
          auto player = std::make_unique<ZGLAudioPlayer>();
          EXPECT_EQ(player->Open(wide.c_str(), mode, nullptr), 0);
          return player;
        },
        m_monitor, 1000, 8000);
  }
}

TEST_F(LiveAudioPlayerTest, PlayersStartingFadingAndStoppingOnSeveralThreadsFinish) {
  const std::string path = m_dir / "tone.wav";
  ASSERT_TRUE(ZorvikTest::WriteToneFile(path, 700, 0.5, 0.25));
  const std::u16string wide = LiveWide(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wide, t] {
      for (int round = 0; round < 6; ++round) {
        ZGLAudioPlayer player;
        const int64_t mode =
            (t + round) % 2 == 0 ? ZGLAudioPlayerInterface::modeOpenAuto : ZGLAudioPlayerInterface::modeOpenDynamicRead;
        if (player.Open(wide.c_str(), mode, nullptr) != 0 || player.Play(0) != 0) {
          ADD_FAILURE() << "thread " << t << " round " << round;
          return;
        }
        const float target[] = {0.0f, 0.5f};
        player.SetChannelVolumes(target, 2, 40 + 20 * (round % 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * (round % 4)));
        if (round % 2 == 0) {
          player.Stop();
        } else {
          ZGLAudioPlayer::RefreshAllVolumes();
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

}  // namespace
