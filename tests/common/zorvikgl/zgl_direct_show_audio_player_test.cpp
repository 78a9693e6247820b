// The media sound player on the test desktop's null sink, with mp3 and ogg
// files made by ffmpeg (which the engine's own decoders refuse): the audio
// player facade falls back to it and the tone comes back from the monitor;
// lengths and positions in milliseconds; a loop goes back to its start at
// its end; without loop the sound ends; volumes read back through the
// sound card's scales; cut files end; Close ends the loop service even
// while its caller holds the player lock; Create leaves a file it could not
// play to its caller; after a start, a seek or a loop change only the
// file's sound from the new place is heard, the position moves with it and
// the end is told within the output's latency.
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <atomic>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "support/live_sink_test.h"
#include "support/media_files.h"
#include "support/playback_watch.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::ZGLAudioPlayer;
using ZorvikGL::ZGLDirectShowAudioPlayer;

std::u16string DSPlayerWide(const std::string& text) { return {text.begin(), text.end()}; }

class DSAudioPlayerTest : public ZorvikTest::LiveSinkTest {
 protected:
  std::u16string Make(const std::string& name, double frequency, double seconds) {
    const std::string path = m_dir / name;
    const char* codec = name.ends_with(".mp3") ? "libmp3lame" : "libvorbis";
    EXPECT_TRUE(ZorvikTest::MakeToneMedia(path, frequency, seconds, codec));
    return DSPlayerWide(path);
  }

  ZorvikTest::TempDirectory m_dir;
};

TEST_F(DSAudioPlayerTest, TheAudioPlayerFallsBackToItForFilesTheDecodersRefuse) {
  const struct {
    const char* name;
    double frequency;
  } files[] = {{"tone.mp3", 1000}, {"tone.ogg", 1500}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::u16string path = Make(file.name, file.frequency, 3.0);
    ZGLAudioPlayer player;
    ASSERT_EQ(player.Open(path.c_str(), 0, nullptr), 0);
    ASSERT_TRUE(player.GetRealPlayer()->IsKindOf(&ZGLDirectShowAudioPlayer::m_RuntimeClass));
    EXPECT_EQ(player.GetSampleFrequency(), 1000u);
    EXPECT_NEAR(static_cast<double>(player.GetTotalLength()), 3000, 50);
    ASSERT_EQ(player.Play(0), 0);
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(file.frequency); }));
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return player.GetPosition() >= 500; }));
    player.Stop();
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(file.frequency); }));
  }
  ZGLAudioPlayer none;
  EXPECT_NE(none.Open(DSPlayerWide(m_dir / "missing.mp3").c_str(), 0, nullptr), 0);
  EXPECT_EQ(none.GetRealPlayer(), nullptr);
  EXPECT_FALSE(none.IsPlaying());
  EXPECT_EQ(none.Play(0), 1);
}

TEST_F(DSAudioPlayerTest, ALoopGoesBackToItsStartAtItsEnd) {
  const std::u16string path = Make("long.mp3", 1000, 8.0);
  ZGLDirectShowAudioPlayer player;
  ASSERT_EQ(player.Open(path.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SetLoop(true, 2000, 6000), 0);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(player.IsLoopServiceRunning());
  // Positions seen: up to the loop end, then back at its start.
  uint64_t highest = 0;
  uint64_t afterEnd = 0;
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    const uint64_t position = player.GetPosition();
    if (highest >= 5999 && position < highest) {
      afterEnd = position;
      return true;
    }
    highest = std::max(highest, position);
    return false;
  }));
  EXPECT_LE(highest, 6000u);
  EXPECT_GE(afterEnd, 2000u);
  EXPECT_LT(afterEnd, 3000u);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(m_monitor.HearsTone(1000) || ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }));
  // A stop leaves the loop service running; Close ends it.
  ASSERT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.IsLoopServiceRunning());
  player.Close();
  EXPECT_FALSE(player.IsLoopServiceRunning());
}

TEST_F(DSAudioPlayerTest, AfterStartsSeeksAndLoopChangesOnlyTheRestOfTheFileIsHeard) {
  const std::u16string path = Make("long.mp3", 1000, 8.0);
  ZorvikTest::ExpectOnlyTheRestIsHeard(
      [&]() -> std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> {
        auto player = std::make_unique<ZGLDirectShowAudioPlayer>();
        EXPECT_EQ(player->Open(path.c_str(), 0, nullptr), 0);
        return player;
      },
      m_monitor, 1000, 8045);
}

TEST_F(DSAudioPlayerTest, WithoutLoopTheSoundEndsAndStartsOverOnPlay) {
  const std::u16string path = Make("short.ogg", 1200, 1.5);
  ZGLDirectShowAudioPlayer player;
  ASSERT_EQ(player.Open(path.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1200); }));
  EXPECT_EQ(player.GetPosition(), 0u);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }));
}

TEST_F(DSAudioPlayerTest, ACutFilePlaysWhatItHoldsAndEnds) {
  const std::u16string whole = Make("whole.mp3", 900, 4.0);
  const std::string wholePath(whole.begin(), whole.end());
  std::ifstream in(wholePath, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string cutPath = m_dir / "cut.mp3";
  std::ofstream(cutPath, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ZGLDirectShowAudioPlayer player;
  ASSERT_EQ(player.Open(DSPlayerWide(cutPath).c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(900); }));
  uint64_t last = 0;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    last = std::max(last, player.GetPosition());
    return !player.IsPlaying();
  }));
  EXPECT_GT(last, 1500u);
}

TEST_F(DSAudioPlayerTest, VolumesReadBackThroughTheSoundCardScales) {
  const std::u16string path = Make("tone.mp3", 1000, 1.0);
  ZGLDirectShowAudioPlayer player;
  const float pair[] = {1.0f, 0.5f};
  EXPECT_EQ(player.SetVolume(pair, 2), 1);  // nothing open
  ASSERT_EQ(player.Open(path.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player.SetVolume(pair, 2), 0);
  float volumes[2] = {};
  ASSERT_EQ(player.GetVolume(volumes, 2), 0);
  EXPECT_NEAR(volumes[0], 1.0f, 0.01f);
  EXPECT_NEAR(volumes[1], 0.5f, 0.01f);
  const float silent[] = {0.0f, 0.0f};
  ASSERT_EQ(player.SetVolume(silent, 2), 0);
  EXPECT_EQ(player.GetDirectSoundVolume(), -10000);
  EXPECT_EQ(player.GetDirectSoundPan(), 0);
  ASSERT_EQ(player.SetVolume(nullptr, 0), 0);
  ASSERT_EQ(player.GetVolume(volumes, 2), 0);
  EXPECT_EQ(volumes[0], 1.0f);
  EXPECT_EQ(volumes[1], 1.0f);
}

TEST_F(DSAudioPlayerTest, CloseEndsTheLoopServiceWhileTheCallerHoldsThePlayerLock) {
  const std::u16string path = Make("loop.mp3", 1000, 2.0);
  auto player = std::make_unique<ZGLDirectShowAudioPlayer>();
  ASSERT_EQ(player->Open(path.c_str(), 0, nullptr), 0);
  ASSERT_EQ(player->SetLoop(true, 0, 500), 0);
  ASSERT_EQ(player->Play(0), 0);
  ASSERT_TRUE(player->IsLoopServiceRunning());
  // The closing thread holds the player lock (as a script's call does),
  // long enough for the service to be waiting for it.
  std::atomic<bool> finished{false};
  std::thread closer([&] {
    SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    player->Close();
    SSystem::g_mutexGlobal->Release();
    finished = true;
  });
  if (!ZorvikTest::WaitUntil([&] { return finished.load(); })) {
    closer.detach();
    player.release();  // still in use by the stuck thread
    FAIL() << "Close waited for the loop service that waited for the lock";
  }
  closer.join();
  EXPECT_FALSE(player->IsLoopServiceRunning());
}

TEST_F(DSAudioPlayerTest, CreatePlaysOnlyDiskFilesAndLeavesAFileItCannotPlayToItsCaller) {
  const std::u16string path = Make("tone.mp3", 1000, 1.0);
  std::vector<uint8_t> bytes(4096, 1);
  SSystem::SMemoryReferenceFile memory(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLDirectShowAudioPlayer player;
  EXPECT_EQ(player.Create(&memory, true, 0), 1);  // not a disk file; still the caller's
  EXPECT_EQ(player.Create(nullptr, true, 0), 1);
  const std::string textPath = m_dir / "text.mp3";
  std::ofstream(textPath) << "not a sound";
  SSystem::SFile* text = SSystem::SFile::NewOpenFile(DSPlayerWide(textPath).c_str(), SSystem::modeRead);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(player.Create(text, true, 0), 1);
  char first = 0;
  text->Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(text->Read(&first, 1), 1u);  // not freed by the failed attempt
  EXPECT_EQ(first, 'n');
  delete text;
  SSystem::SFile* sound = SSystem::SFile::NewOpenFile(path.c_str(), SSystem::modeRead);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(player.Create(sound, true, 0), 0);  // owned and freed
  EXPECT_EQ(player.GetPath(), SSystem::SString(path.c_str()));
  std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> clone(player.ClonePlayer());
  ASSERT_NE(clone, nullptr);
  EXPECT_NEAR(static_cast<double>(clone->GetTotalLength()), 1000, 50);
  // The loop service's procedure is a part of the player of its own.
  EXPECT_TRUE(player.IsKindOf(&SSystem::SProcedure::m_RuntimeClass));
  EXPECT_EQ(player.DynamicCast(&SSystem::SProcedure::m_RuntimeClass), static_cast<SSystem::SProcedure*>(&player));
  EXPECT_EQ(player.DynamicCast(&ZorvikGL::ZGLAudioPlayerInterface::m_RuntimeClass), &player);
}

}  // namespace
