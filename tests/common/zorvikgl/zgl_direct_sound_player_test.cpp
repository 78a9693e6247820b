// The sound output over the desktop's sound server: the pure rules (stream
// halves, volume and pan), and live on the test desktop's null sink, heard
// through its monitor: static sounds with their leading frame, played once
// and looping, and streams fed by a listener (in part written in place)
// that stops feeding them, ends them, or plays them again from its call.
#include "linux/zorvikgl/zgl_direct_sound_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_audio.h"
#include "support/live_sink_test.h"
#include "support/scoped_env.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::ZGLDirectSoundPlayer;

const ZorvikGL::ZGLSoundFormat kPlayerStereo48k{ZorvikGL::formatSoundLinearPCM, 48000, 2, 16};

TEST(DirectSoundRules, StreamHalvesFollowTheAskedSize) {
  const struct {
    uint32_t bytes;
    uint32_t half;
  } cases[] = {{0, 65536}, {100000, 50000}, {17, 16}, {16, 8}, {1, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(ZGLDirectSoundPlayer::GetStreamHalfBytes(c.bytes), c.half) << c.bytes;
  }
}

TEST(DirectSoundRules, VolumeAndPanConvertBothWays) {
  const struct {
    float left, right;
    int32_t volume, pan;
  } cases[] = {
      {1.0f, 0.5f, 0, -602}, {0.5f, 1.0f, 0, 602}, {0.0f, 0.0f, -10000, 0},
      {1.0f, 0.0f, 0, -10000}, {0.0f, 1.0f, 0, 10000}, {1.0f, 1.0f, 0, 0},
      {0.25f, 0.25f, -1204, 0},  {2.0f, 2.0f, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t volume = 1;
    int32_t pan = 1;
    ZorvikGL::zglVolumeToDirectSound(c.left, c.right, volume, pan);
    EXPECT_EQ(volume, c.volume) << c.left << " " << c.right;
    EXPECT_NEAR(pan, c.pan, 1) << c.left << " " << c.right;
  }
  float left = 0;
  float right = 0;
  ZorvikGL::zglVolumeFromDirectSound(0, -602, left, right);
  EXPECT_FLOAT_EQ(left, 1.0f);
  EXPECT_NEAR(right, 0.5f, 0.001f);
  ZorvikGL::zglVolumeFromDirectSound(-10000, 0, left, right);
  EXPECT_EQ(left, 0.0f);
  EXPECT_EQ(right, 0.0f);
  ZorvikGL::zglVolumeFromDirectSound(-2000, 10000, left, right);
  EXPECT_EQ(left, 0.0f);
  EXPECT_NEAR(right, 0.1f, 0.0001f);
}

TEST(DirectSoundNoServer, OpenFailsAtOnce) {
  ZorvikTest::ScopedEnv noServer("PULSE_SERVER", "unix:/nonexistent/pulse/native");
  ZGLDirectSoundPlayer player;
  EXPECT_EQ(player.Open(&kPlayerStereo48k), 1);
  int16_t sound[8] = {};
  EXPECT_EQ(player.WriteStatic(sound, sizeof(sound)), 1);
  EXPECT_EQ(player.PrepareStream(0), 1);
  EXPECT_EQ(player.Play(0), 1);
  EXPECT_EQ(player.Write(sound, sizeof(sound)), 0u);
  EXPECT_FALSE(player.IsPlaying());
}

// Interleaved 16-bit stereo of a tone, frames long, from frame first on.
std::vector<int16_t> PlayerTone(double frequency, size_t frames, size_t first = 0) {
  std::vector<int16_t> samples(frames * 2);
  for (size_t k = 0; k < frames; ++k) {
    const double v = 12000 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(first + k) / 48000);
    samples[2 * k] = samples[2 * k + 1] = static_cast<int16_t>(std::lround(v));
  }
  return samples;
}

using LiveDirectSoundTest = ZorvikTest::LiveSinkTest;

TEST_F(LiveDirectSoundTest, AStaticSoundHasItsLeadingFrameAndPlaysOnceOrLooping) {
  ZGLDirectSoundPlayer player;
  ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
  std::vector<int16_t> small = PlayerTone(2200, 250);
  ASSERT_EQ(player.WriteStatic(small.data(), 1000), 0);
  EXPECT_EQ(player.GetBufferBytes(), 1004u);
  EXPECT_EQ(player.GetBufferCursor(), 4u);
  EXPECT_EQ(player.SeekPosition(400), 0);
  EXPECT_EQ(player.GetBufferCursor(), 404u);
  EXPECT_EQ(player.Write(small.data(), 16), 0u);
  // Volume and pan as kept, and back.
  const float half[2] = {1.0f, 0.5f};
  ASSERT_EQ(player.SetVolume(half, 2), 0);
  EXPECT_EQ(player.GetDirectSoundVolume(), 0);
  EXPECT_NEAR(player.GetDirectSoundPan(), -602, 1);
  float volumes[2] = {};
  ASSERT_EQ(player.GetVolume(volumes, 2), 0);
  EXPECT_FLOAT_EQ(volumes[0], 1.0f);
  EXPECT_NEAR(volumes[1], 0.5f, 0.001f);
  const float full = 1.0f;
  ASSERT_EQ(player.SetVolume(&full, 1), 0);

  // Half a second of tone played once: heard, then it ends at cursor 0.
  std::vector<int16_t> tone = PlayerTone(2200, 24000);
  ASSERT_EQ(player.WriteStatic(tone.data(), static_cast<unsigned>(tone.size() * 2)), 0);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(2200); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
  EXPECT_EQ(player.GetBufferCursor(), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(2200); }));
  // Looping, it plays on until stopped.
  ASSERT_EQ(player.Play(1), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(2200); }));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.Pause(), 0);
  EXPECT_TRUE(player.IsPaused());
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(2200); }));
  EXPECT_EQ(player.Restart(), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(2200); }));
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.GetBufferCursor(), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(2200); }));
  EXPECT_EQ(player.Close(), 0);
}

TEST_F(LiveDirectSoundTest, AStreamTakesTwoHalvesUntilTheCursorLeavesOne) {
  ZGLDirectSoundPlayer player;
  ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
  ASSERT_EQ(player.PrepareStream(100000), 0);
  EXPECT_EQ(player.GetHalfBytes(), 50000u);
  EXPECT_EQ(player.GetBufferBytes(), 100000u);
  std::vector<int16_t> tone = PlayerTone(3100, 40000);
  EXPECT_EQ(player.Write(tone.data(), 160000), 100000u);
  EXPECT_EQ(player.Write(tone.data(), 16), 0u);
  EXPECT_EQ(player.SeekPosition(0), 1);
  // Play starts from empty halves; written full while half 0 plays (all of
  // half 1 and what of half 0 lies ahead of what the server has taken), the
  // stream takes nothing until the cursor leaves half 0.
  ASSERT_EQ(player.Play(0), 0);
  unsigned first = player.Write(tone.data(), 160000);
  EXPECT_GT(first, 50000u);
  EXPECT_LE(first, 100000u);
  EXPECT_EQ(player.Write(tone.data(), 16), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(3100); }));
  unsigned taken = 0;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    taken = player.Write(tone.data(), 16);
    return taken != 0;
  }));
  EXPECT_EQ(taken, 16u);
  EXPECT_EQ(player.Stop(), 0);
}

// Writes the tone into the stream while feeding is on.
class ToneStreamListener : public ZorvikGL::ZGLSoundPlayerListener {
 public:
  void OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) override {
    ++m_nCalls;
    while (m_bFeeding.load()) {
      std::vector<int16_t> chunk = PlayerTone(3100, 960, m_nFrame);
      unsigned taken = player->Write(chunk.data(), static_cast<unsigned>(chunk.size() * 2));
      m_nFrame += taken / 4;
      if (taken < chunk.size() * 2) {
        break;
      }
    }
  }
  std::atomic<bool> m_bFeeding{true};
  std::atomic<int> m_nCalls{0};
  size_t m_nFrame = 0;
};

TEST_F(LiveDirectSoundTest, AStreamPlaysWhatItsListenerWritesThenSilence) {
  ZGLDirectSoundPlayer player;
  ToneStreamListener listener;
  ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
  EXPECT_EQ(player.SetListener(&listener), nullptr);
  ASSERT_EQ(player.PrepareStream(19200), 0);  // halves of 50 ms
  EXPECT_EQ(player.GetHalfBytes(), 9600u);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_GT(listener.m_nCalls.load(), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(3100); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return player.GetPlayingPosition() > 48000; }));
  // Still fed a second on, through many turns of the halves (a machine
  // too busy to refill a 50 ms half in time may leave a gap just then).
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(3100); }));
  // No more sound: the old halves are not played again.
  listener.m_bFeeding = false;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(3100); }));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.SetListener(nullptr), &listener);
  EXPECT_EQ(player.Close(), 0);
}

// Feeds a tone and, from one call on the stream thread, stops the stream
// and plays it again: its third call, or (having ended the stream in its
// third call) the one that tells it the stream has played out. The calls
// that restart makes (the first fill) feed the tone.
class RestartingStreamListener : public ZorvikGL::ZGLSoundPlayerListener {
 public:
  explicit RestartingStreamListener(bool afterEnd) : m_bAfterEnd(afterEnd) {}
  void OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) override {
    const int call = ++m_nCalls;
    if (!m_bRestarting && (m_bAfterEnd ? m_bEnded && !player->IsPlaying() : call == 3)) {
      m_bRestarting = true;
      m_bEnded = false;
      m_bRestartedWell = player->Stop() == 0 && player->Play(0) == 0;
      m_nCallsAtRestart = m_nCalls.load();
      m_bRestarted = true;
      return;
    }
    if (m_bEnded) {
      return;
    }
    m_tone.OnStream(player);
    if (m_bAfterEnd && !m_bRestarting && call == 3) {
      m_bEnded = player->EndStream() == 0;
    }
  }
  std::atomic<int> m_nCalls{0};
  std::atomic<bool> m_bRestarted{false};
  std::atomic<bool> m_bRestartedWell{false};
  std::atomic<int> m_nCallsAtRestart{0};

 private:
  const bool m_bAfterEnd;
  bool m_bRestarting = false;
  bool m_bEnded = false;
  ToneStreamListener m_tone;
};

// The stream thread, told to end by a stop from its own call, carries on
// when that call plays the stream again: the listener goes on being called.
TEST_F(LiveDirectSoundTest, AStreamRestartedFromItsListenerGoesOnBeingFed) {
  for (bool afterEnd : {false, true}) {
    ZGLDirectSoundPlayer player;
    RestartingStreamListener listener(afterEnd);
    ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
    player.SetListener(&listener);
    ASSERT_EQ(player.PrepareStream(19200), 0);
    ASSERT_EQ(player.Play(0), 0);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_bRestarted.load(); })) << afterEnd;
    EXPECT_TRUE(listener.m_bRestartedWell.load()) << afterEnd;
    // Twenty more turns of 50 ms halves.
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nCalls.load() > listener.m_nCallsAtRestart + 20; }))
        << afterEnd;
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(3100); })) << afterEnd;
    EXPECT_TRUE(player.IsPlaying()) << afterEnd;
    EXPECT_EQ(player.Stop(), 0);
    EXPECT_EQ(player.SetListener(nullptr), &listener);
    player.WaitForListenerCall();
    EXPECT_EQ(player.Close(), 0);
  }
}

// Blocks in each call from the stream thread until let go; calls from the
// thread that plays (the first fill) return at once.
class BlockingStreamListener : public ZorvikGL::ZGLSoundPlayerListener {
 public:
  explicit BlockingStreamListener(std::thread::id player) : m_player(player) {}
  void OnStream(ZorvikGL::ZGLSoundPlayerInterface*) override {
    if (std::this_thread::get_id() == m_player) {
      return;
    }
    m_bInside = true;
    ++m_nCalls;
    while (!m_bLetGo.load()) {
      std::this_thread::yield();
    }
    m_bInside = false;
  }
  std::thread::id m_player;
  std::atomic<bool> m_bInside{false};
  std::atomic<bool> m_bLetGo{false};
  std::atomic<int> m_nCalls{0};
};

TEST_F(LiveDirectSoundTest, AListenerTakenOutIsWaitedForAndNeverCalledAgain) {
  ZGLDirectSoundPlayer player;
  BlockingStreamListener listener(std::this_thread::get_id());
  ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
  player.SetListener(&listener);
  ASSERT_EQ(player.PrepareStream(19200), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_bInside.load(); }));
  EXPECT_EQ(player.SetListener(nullptr), &listener);
  std::atomic<bool> waited{false};
  bool insideAfterWait = true;
  std::thread waiter([&] {
    player.WaitForListenerCall();
    insideAfterWait = listener.m_bInside.load();
    waited = true;
  });
  EXPECT_FALSE(waited.load());
  listener.m_bLetGo = true;
  waiter.join();
  EXPECT_FALSE(insideAfterWait);
  // The stream thread goes on turning halves without calling it.
  const uint64_t position = player.GetPlayingPosition();
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return player.GetPlayingPosition() > position + 9600; }));
  EXPECT_EQ(listener.m_nCalls.load(), 1);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_EQ(player.Close(), 0);
}

// Writes a sound into the stream, every other part in place, and ends the
// stream there; notes the calls after the end and whether the player still
// played then.
class EndingStreamListener : public ZorvikGL::ZGLSoundPlayerListener {
 public:
  explicit EndingStreamListener(const std::vector<int16_t>& sound) : m_sound(sound) {}
  void OnStream(ZorvikGL::ZGLSoundPlayerInterface* player) override {
    if (m_bEnded) {
      m_bPlayingWhenToldAgain = player->IsPlaying();
      ++m_nCallsAfterEnd;
      return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(m_sound.data());
    const size_t size = m_sound.size() * 2;
    while (m_nOffset < size) {
      const auto part = static_cast<unsigned>(std::min<size_t>(size - m_nOffset, 19200));
      const unsigned taken = ++m_nParts % 2 == 0 ? WriteInPlace(player, bytes + m_nOffset, part)
                                                 : player->Write(bytes + m_nOffset, part);
      m_nOffset += taken;
      if (taken == 0) {
        return;
      }
    }
    m_bEnded = player->EndStream() == 0;
  }
  std::atomic<int> m_nCallsAfterEnd{0};
  std::atomic<bool> m_bPlayingWhenToldAgain{true};
  std::atomic<int> m_nInPlace{0};

 private:
  unsigned WriteInPlace(ZorvikGL::ZGLSoundPlayerInterface* player, const uint8_t* bytes, unsigned count) {
    unsigned room = 0;
    void* place = player->BeginWrite(count, &room);
    if (place == nullptr) {
      return 0;
    }
    EXPECT_LE(room, count);
    std::memcpy(place, bytes, room);
    ++m_nInPlace;
    return player->EndWrite(room);
  }

  const std::vector<int16_t>& m_sound;
  size_t m_nOffset = 0;
  int m_nParts = 0;
  bool m_bEnded = false;
};

TEST_F(LiveDirectSoundTest, AnEndedStreamPlaysToItsLastSampleThenStopsByItself) {
  // A quarter second of silence (the monitor misses the first milliseconds
  // of the sink waking), then 1.25 s of noise through halves of 1 s: the
  // end lies in the second half.
  const std::vector<int16_t> sound = ZorvikTest::StereoNoise(60000);
  std::vector<int16_t> written(12000 * 2);
  written.insert(written.end(), sound.begin(), sound.end());
  EndingStreamListener listener(written);
  ZGLDirectSoundPlayer player;
  ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
  player.SetListener(&listener);
  ASSERT_EQ(player.PrepareStream(384000), 0);
  EXPECT_EQ(player.EndStream(), 1);  // not playing
  const size_t before = m_monitor.SampleCount();
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
  // Told once more, when it no longer played; it takes nothing after its end.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nCallsAfterEnd.load() == 1; }));
  EXPECT_FALSE(listener.m_bPlayingWhenToldAgain.load());
  EXPECT_GT(listener.m_nInPlace.load(), 0);
  EXPECT_EQ(player.Write(sound.data(), 64), 0u);
  unsigned room = 1;
  EXPECT_EQ(player.BeginWrite(64, &room), nullptr);  // nothing after the end either
  EXPECT_EQ(room, 0u);
  const size_t after = m_monitor.SampleCount() + 96000;
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= after; }));
  EXPECT_EQ(listener.m_nCallsAfterEnd.load(), 1);
  const std::vector<int16_t> all = m_monitor.Samples();
  const std::vector<int16_t> heard(all.begin() + static_cast<long>(before), all.end());
  const long shift = ZorvikTest::FindSoundIn(heard, sound);
  ASSERT_GE(shift, 0);
  EXPECT_EQ(ZorvikTest::DifferingSamples(heard, shift, sound), 0u);
  // Nothing after it: neither the buffer played round again nor noise.
  const std::vector<int16_t> rest(heard.begin() + shift + static_cast<long>(sound.size()), heard.end());
  EXPECT_EQ(std::count_if(rest.begin(), rest.end(), [](int16_t v) { return std::abs(v) > 1; }), 0);
  EXPECT_EQ(player.Stop(), 0);
}

TEST_F(LiveDirectSoundTest, APlayerClosedAsItsSoundEndsLosesNothingOfIt) {
  // The end is the server's answer that it has played everything; a device
  // may still hold the last of it then, which a close must not take back.
  const std::vector<int16_t> sound = ZorvikTest::StereoNoise(24000);
  std::vector<int16_t> written(12000 * 2);
  written.insert(written.end(), sound.begin(), sound.end());
  const size_t before = m_monitor.SampleCount();
  {
    ZGLDirectSoundPlayer player;
    ASSERT_EQ(player.Open(&kPlayerStereo48k), 0);
    ASSERT_EQ(player.WriteStatic(written.data(), static_cast<unsigned>(written.size() * 2)), 0);
    ASSERT_EQ(player.Play(0), 0);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
    EXPECT_EQ(player.Close(), 0);
  }
  const size_t after = m_monitor.SampleCount() + 96000;
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.SampleCount() >= after; }));
  const std::vector<int16_t> all = m_monitor.Samples();
  const std::vector<int16_t> heard(all.begin() + static_cast<long>(before), all.end());
  const long shift = ZorvikTest::FindSoundIn(heard, sound);
  ASSERT_GE(shift, 0);
  EXPECT_EQ(ZorvikTest::DifferingSamples(heard, shift, sound), 0u);
}

}  // namespace
