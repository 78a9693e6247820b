// Watches an audio player play a tone to its end on the test desktop's null
// sink: how long its position stood still while it played, when it said it
// had ended, and what the monitor heard meanwhile, in 50 ms windows; and
// the sequences of starts, stops, seeks and loop changes after which only
// the rest of the file may be heard.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "common/zorvikgl/zgl_audio_player_interface.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace ZorvikTest {

struct PlaybackWatch {
  // The longest stretch of sound the monitor heard while GetPosition gave
  // one value and IsPlaying was true (the sink's own time, so that a busy
  // machine stalling the sink and the watch alike is not taken for a player
  // that stopped moving), and the highest position it gave (in the player's
  // units).
  int64_t longestStillMs = 0;
  uint64_t highestPosition = 0;
  // IsPlaying turned false (within the watch's limit).
  bool ended = false;
  // Milliseconds of the monitor's sound between the end of the last window
  // that held the tone and the moment IsPlaying turned false; negative when
  // the tone was still heard after that.
  int64_t endAfterToneMs = 0;
  // The 50 ms windows of the monitor holding the tone, from the start of
  // the watch on.
  size_t toneWindows = 0;
};

inline constexpr size_t kWatchWindowSamples = 2400 * 2;  // 50 ms of 48 kHz stereo
inline constexpr int64_t kWatchSamplesPerMs = 96;

// Whether each 50 ms window of heard from sample from on holds the tone.
inline std::vector<bool> ToneWindows(const std::vector<int16_t>& heard, size_t from, double frequency) {
  std::vector<bool> windows;
  for (size_t at = from; at + kWatchWindowSamples <= heard.size(); at += kWatchWindowSamples) {
    windows.push_back(HoldsTone(heard.data() + at, kWatchWindowSamples / 2, 2, 0, 48000, frequency));
  }
  return windows;
}

// Polls player every few milliseconds until it has stopped playing (and
// 400 ms more of sound were heard) or limit has passed. heardFrom is the
// monitor's sample count taken before the player was started.
inline PlaybackWatch WatchPlayback(ZorvikGL::ZGLAudioPlayerInterface& player, MonitorRecording& monitor,
                                   size_t heardFrom, double frequency, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  PlaybackWatch watch;
  const Clock::time_point deadline = Clock::now() + limit;
  uint64_t lastPosition = player.GetPosition();
  size_t heardAtLastChange = monitor.SampleCount();
  size_t heardAtEnd = 0;
  while (Clock::now() < deadline) {
    const bool playing = player.IsPlaying();
    const uint64_t position = player.GetPosition();
    const size_t heard = monitor.SampleCount();
    if (!playing) {
      watch.ended = true;
      heardAtEnd = heard;
      break;
    }
    watch.highestPosition = std::max(watch.highestPosition, position);
    if (position != lastPosition) {
      lastPosition = position;
      heardAtLastChange = heard;
    }
    const auto still = static_cast<int64_t>(heard - heardAtLastChange) / kWatchSamplesPerMs;
    watch.longestStillMs = std::max<int64_t>(watch.longestStillMs, still);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  if (watch.ended) {
    const size_t settle = heardAtEnd + 400 * kWatchSamplesPerMs;
    WaitUntil([&] { return monitor.SampleCount() >= settle; });
  }
  const std::vector<bool> windows = ToneWindows(monitor.Samples(), heardFrom, frequency);
  watch.toneWindows = static_cast<size_t>(std::count(windows.begin(), windows.end(), true));
  const auto last = std::find(windows.rbegin(), windows.rend(), true);
  if (watch.ended && last != windows.rend()) {
    const auto lastEnd = static_cast<int64_t>(heardFrom + (windows.rend() - last) * kWatchWindowSamples);
    watch.endAfterToneMs = (static_cast<int64_t>(heardAtEnd) - lastEnd) / kWatchSamplesPerMs;
  }
  return watch;
}

// Milliseconds in the player's units of position, and back.
inline int64_t PlayerUnits(ZorvikGL::ZGLAudioPlayerInterface& player, int64_t ms) {
  return ms * player.GetSampleFrequency() / 1000;
}

inline int64_t PlayerMs(ZorvikGL::ZGLAudioPlayerInterface& player, uint64_t units) {
  const unsigned frequency = player.GetSampleFrequency();
  return frequency == 0 ? 0 : static_cast<int64_t>(units * 1000 / frequency);
}

// The operations before the last Play of each sequence, on an 8 s tone.
inline void PlayLoopThenSeekNearTheEnd(ZorvikGL::ZGLAudioPlayerInterface& player) {
  ASSERT_EQ(player.Play(0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(player.SetLoop(true, PlayerUnits(player, 1000), PlayerUnits(player, 2500)), 0);
  ASSERT_EQ(player.SeekPosition(PlayerUnits(player, 1000)), 0);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_EQ(player.Stop(), 0);
  ASSERT_EQ(player.SetLoop(false, 0, 0), 0);
  ASSERT_EQ(player.SeekPosition(PlayerUnits(player, 7500)), 0);
}

inline void PlayStopThenSeekNearTheEnd(ZorvikGL::ZGLAudioPlayerInterface& player) {
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_EQ(player.Stop(), 0);
  ASSERT_EQ(player.SeekPosition(PlayerUnits(player, 7500)), 0);
}

inline void SeekBeforeTheFirstPlay(ZorvikGL::ZGLAudioPlayerInterface& player) {
  ASSERT_EQ(player.SeekPosition(PlayerUnits(player, 3000)), 0);
}

// After the operations of each sequence the player plays the rest of the
// 8 s tone of frequency Hz from the place asked for: the monitor hears no
// more tone than that rest holds, the position never stands still for
// long, and the end is told soon after the last of the tone was heard. The
// short sequence runs a few times in a row on one player, to catch races
// between a start and the output's service. open gives a player with the
// tone opened, total its length in milliseconds.
inline void ExpectOnlyTheRestIsHeard(
    const std::function<std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface>()>& open, MonitorRecording& monitor,
    double frequency, int64_t total) {
  const struct {
    const char* name;
    bool freshPlayer;
    void (*steps)(ZorvikGL::ZGLAudioPlayerInterface&);
    int64_t from;
  } sequences[] = {
      {"loop phase, stop, loop off, seek near the end", true, PlayLoopThenSeekNearTheEnd, 7500},
      {"play, stop, seek near the end", true, PlayStopThenSeekNearTheEnd, 7500},
      {"the same again", false, PlayStopThenSeekNearTheEnd, 7500},
      {"the same once more", false, PlayStopThenSeekNearTheEnd, 7500},
      {"a fresh player sought before its first play", true, SeekBeforeTheFirstPlay, 3000},
  };
  std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> player;
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    if (sequence.freshPlayer) {
      player = open();
      ASSERT_NE(player, nullptr);
    }
    ASSERT_NEAR(static_cast<double>(PlayerMs(*player, player->GetTotalLength())), static_cast<double>(total), 60);
    sequence.steps(*player);
    const int64_t rest = total - sequence.from;
    const size_t heardFrom = monitor.SampleCount();
    ASSERT_EQ(player->Play(0), 0);
    const PlaybackWatch watch =
        WatchPlayback(*player, monitor, heardFrom, frequency, std::chrono::milliseconds(rest + 10000));
    ASSERT_TRUE(watch.ended);
    // A loaded machine can starve the player's feed so that the server plays
    // silence for a while (the position rightly stands still then); a
    // position that only moves by whole halves of its buffer stands still
    // for a second or more.
    EXPECT_LE(watch.longestStillMs, 800);
    EXPECT_GE(PlayerMs(*player, watch.highestPosition), total - 100);
    EXPECT_LE(static_cast<int64_t>(watch.toneWindows) * 50, rest + 250);
    EXPECT_GE(static_cast<int64_t>(watch.toneWindows) * 50, rest - 300);
    EXPECT_LE(watch.endAfterToneMs, 300);
    EXPECT_GE(watch.endAfterToneMs, -100);
  }
}

}  // namespace ZorvikTest
