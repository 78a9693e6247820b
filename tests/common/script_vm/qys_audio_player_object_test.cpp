// Audio player objects of scripts: files the tests write (WAV, WVZ, an m4a
// made by ffmpeg) open through the decoding player or fall back to the
// libav player; the answers without a player; Create on File objects
// rewinds whenever a player fails; ClonePlayer; the script policy refuses
// paths outside it; a WAV played by a script is heard on the null sink.
#include "common/script_vm/qys_audio_player_object.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/script_vm/qys_file_object.h"
#include "common/script_vm/qys_vibrator_object.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_initialize.h"
#include "common/system/s_script_policy.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"
#include "qys_host_fixture.h"
#include "support/media_files.h"
#include "support/monitor_recording.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"
#include "support/wvz_sound_file.h"

namespace {

using QYSZorvik2::AudioPlayerObject;
using ZorvikGL::ZGLAudioDecodingPlayer;
using ZorvikGL::ZGLDirectShowAudioPlayer;

std::u16string PlayerTestWide(const std::string& text) { return {text.begin(), text.end()}; }

void WritePlayerTestFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class ScriptAudioPlayers : public ZorvikTest::HostTest {
 protected:
  static void SetUpTestSuite() {
    s_folder = new ZorvikTest::TempDirectory;
    const std::string folder = *s_folder / "";
    s_made = ZorvikTest::WriteToneFile(folder + "tone.wav", 1000, 1.0) &&
             ZorvikTest::WriteToneFile(folder + "long.wav", 1000, 8.0) &&
             ZorvikTest::MakeToneMedia(folder + "tone.m4a", 1000, 1.0, "aac");
    WritePlayerTestFile(folder + "tone.wvz", ZorvikTest::WvzFileImage(ZorvikTest::StereoTones({{1000, 1.0}})));
    WritePlayerTestFile(folder + "noise.bin", std::string(4096, '\x5A'));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    SSystem::Initialize();
    HostTest::SetUp();
    ASSERT_TRUE(s_made);
  }
  void TearDown() override {
    HostTest::TearDown();
    SSystem::Finalize();
  }
  static std::string PathOf(const std::string& name) { return *s_folder / name; }
  uint64_t PathText(const std::string& name) { return ScriptText(PlayerTestWide(PathOf(name))); }
  // A File object reading the named file, at offset.
  uint64_t FileObject(const std::string& name, uint64_t offset = 0) {
    const std::u16string path = PlayerTestWide(PathOf(name));
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(path.c_str(), SSystem::modeRead);
    EXPECT_NE(file, nullptr);
    file->Seek(static_cast<int64_t>(offset), SSystem::SFileInterface::SeekBegin);
    auto* object = new QYSZorvik2::FileObject;
    object->TakeFile(file, path.c_str(), SSystem::modeRead, true);
    return Register(object);
  }
  uint64_t PositionOf(uint64_t fileObject) {
    return ObjectAt<QYSZorvik2::FileObject>(fileObject)->GetFile()->GetPosition();
  }
  // The native's acc after a call that raises nothing.
  uint64_t Answer(Native native, std::initializer_list<uint64_t> slots) {
    EXPECT_EQ(Invoke(native, slots), nullptr);
    return Acc();
  }

  static ZorvikTest::TempDirectory* s_folder;
  static bool s_made;
};
ZorvikTest::TempDirectory* ScriptAudioPlayers::s_folder = nullptr;
bool ScriptAudioPlayers::s_made = false;

TEST_F(ScriptAudioPlayers, ANewObjectAnswersWithoutAPlayer) {
  const uint64_t player = Register(new AudioPlayerObject);
  const uint64_t volumes = Block(8);
  const struct {
    Native native;
    uint64_t slot1, slot2, slot3;
    uint64_t answer;
  } cases[] = {
      {qys_nakedcall_ZorvikGL_AudioPlayer_Play, 0, 0, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_Stop, 0, 0, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_Pause, 0, 0, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_Restart, 0, 0, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_SetLoop, 1, 0, 100, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_GetVolume, volumes, 2, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_SetVolume, volumes, 2, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_GetVolume, 0, 0, 0, 1},
      {qys_nakedcall_ZorvikGL_AudioPlayer_IsPlaying, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_IsPaused, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_GetSampleFrequency, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_GetPosition, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_Close, 0, 0, 0, 0},
      {qys_nakedcall_ZorvikGL_AudioPlayer_SeekPosition, 10, 0, 0, kUntouched},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Answer(c.native, {player, c.slot1, c.slot2, c.slot3}), c.answer);
  }
  EXPECT_EQ(ObjectAt<AudioPlayerObject>(player)->GetPlayer(), nullptr);
  // A non-zero count needs an array that translates.
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioPlayer_GetVolume, {player, 0, 1})),
            "invalid pointer for AudioPlayer::GetVolume");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioPlayer_SetVolume, {player, BlockAtEnd(4), 2})),
            "invalid pointer for AudioPlayer::SetVolume");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, 0x7F00000000000000ull, 0})),
            "invalid pointer for pszFilePath at AudioPlayer::Open");
  const uint64_t vibrator = Register(new QYSZorvik2::VibratorObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {vibrator, 0})),
            "invalid this pointer at AudioPlayer::Play");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_AudioPlayer_ClonePlayer, {0})),
            "invalid this pointer at AudioPlayer::ClonePlayer");
}

// Each file opens with the player that can decode it; a file neither can
// open leaves no player and the decoding player's error.
TEST_F(ScriptAudioPlayers, OpenPicksTheDecodingPlayerFirstAndFallsBackToLibav) {
  const struct {
    const char* name;
    bool decoding;
    uint32_t frequency;  // the libav player counts in milliseconds
  } files[] = {{"tone.wav", true, 48000}, {"tone.wvz", true, 48000}, {"tone.m4a", false, 1000}};
  for (const auto& f : files) {
    if (!f.decoding && !ZorvikTest::HasTestSoundServer()) {
      continue;  // the libav player opens only with a sound output
    }
    const uint64_t player = Register(new AudioPlayerObject);
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText(f.name), 0}), 0u) << f.name;
    auto* held = ObjectAt<AudioPlayerObject>(player)->GetPlayer();
    EXPECT_EQ(vkl_cast<ZGLAudioDecodingPlayer>(held) != nullptr, f.decoding) << f.name;
    EXPECT_EQ(vkl_cast<ZGLDirectShowAudioPlayer>(held) != nullptr, !f.decoding) << f.name;
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetSampleFrequency, {player}), f.frequency) << f.name;
    EXPECT_GT(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, {player}), 0u) << f.name;
    // The same player opens the next file first.
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("noise.bin"), 0}) != 0, true);
    EXPECT_EQ(ObjectAt<AudioPlayerObject>(player)->GetPlayer(), nullptr) << "no player after a failed open";
  }
  auto* decodingOnly = new ZGLAudioDecodingPlayer;
  const std::u16string noise = PlayerTestWide(PathOf("noise.bin"));
  const int decodingError = decodingOnly->Open(noise.c_str(), 0, nullptr);
  delete decodingOnly;
  const uint64_t player = Register(new AudioPlayerObject);
  EXPECT_EQ(static_cast<int>(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("noise.bin"), 0})),
            decodingError);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, 0, 0}) != 0, true) << "address 0: the empty path";
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(ScriptAudioPlayers, PathsOutsideTheScriptPolicyOpenNothing) {
  ZorvikTest::TempDirectory elsewhere;
  const std::string readable = elsewhere / "";
  machine->SetScriptPolicy(SSystem::SScriptPolicy::ForDocument(PlayerTestWide(readable).c_str(), nullptr));
  const uint64_t player = Register(new AudioPlayerObject);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("tone.wav"), 0}), 1u);
  EXPECT_EQ(ObjectAt<AudioPlayerObject>(player)->GetPlayer(), nullptr);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("tone.m4a"), 0}), 1u);
  machine->SetScriptPolicy(SSystem::SScriptPolicy::ForDocument(PlayerTestWide(PathOf("")).c_str(), nullptr));
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("tone.wav"), 0}), 0u);
}

// Create reads from where the File object stands, rewinding it for each
// player that tries after a failure, and leaves it where it was on failure.
TEST_F(ScriptAudioPlayers, CreateRewindsTheFileForEachPlayer) {
  const uint64_t player = Register(new AudioPlayerObject);
  const uint64_t noise = FileObject("noise.bin", 100);
  EXPECT_NE(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, noise, 0}), 0u);
  EXPECT_EQ(PositionOf(noise), 100u);
  EXPECT_EQ(ObjectAt<AudioPlayerObject>(player)->GetPlayer(), nullptr);

  // The m4a: the decoding player reads and fails, the libav player gets the
  // file back at its start.
  if (ZorvikTest::HasTestSoundServer()) {  // the libav player needs a sound output
    const uint64_t m4a = FileObject("tone.m4a");
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, m4a, 0}), 0u);
    EXPECT_NE(vkl_cast<ZGLDirectShowAudioPlayer>(ObjectAt<AudioPlayerObject>(player)->GetPlayer()), nullptr);
  }
  // A noise file makes the held player and both new ones fail, and rewinds.
  const uint64_t noise2 = FileObject("noise.bin", 7);
  EXPECT_NE(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, noise2, 0}), 0u);
  EXPECT_EQ(PositionOf(noise2), 7u);
  const uint64_t wav = FileObject("tone.wav");
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, wav, 0}), 0u);
  EXPECT_NE(vkl_cast<ZGLAudioDecodingPlayer>(ObjectAt<AudioPlayerObject>(player)->GetPlayer()), nullptr);

  // A handle that is not a file: 1, the player untouched.
  auto* held = ObjectAt<AudioPlayerObject>(player)->GetPlayer();
  const uint64_t vibrator = Register(new QYSZorvik2::VibratorObject);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, vibrator, 0}), 1u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, 0, 0}), 1u);
  EXPECT_EQ(ObjectAt<AudioPlayerObject>(player)->GetPlayer(), held);
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(ScriptAudioPlayers, ClonePlayerMakesAnIndependentObject) {
  const uint64_t empty = Register(new AudioPlayerObject);
  const uint64_t emptyClone = Answer(qys_nakedcall_ZorvikGL_AudioPlayer_ClonePlayer, {empty});
  ASSERT_NE(emptyClone, 0u);
  ASSERT_NE(ObjectAt<AudioPlayerObject>(emptyClone), nullptr);
  EXPECT_EQ(ObjectAt<AudioPlayerObject>(emptyClone)->GetPlayer(), nullptr);

  const uint64_t player = Register(new AudioPlayerObject);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("tone.wav"), 0}), 0u);
  const uint64_t clone = Answer(qys_nakedcall_ZorvikGL_AudioPlayer_ClonePlayer, {player});
  ASSERT_NE(clone, 0u);
  auto* copy = ObjectAt<AudioPlayerObject>(clone);
  ASSERT_NE(copy->GetPlayer(), nullptr);
  EXPECT_NE(copy->GetPlayer(), ObjectAt<AudioPlayerObject>(player)->GetPlayer());
  EXPECT_EQ(std::u16string(copy->GetScriptClassName()), u"ZorvikGL::AudioPlayer");
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, {clone}),
            Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, {player}));
  machine->DeleteObject(player, machine->main_thread);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetSampleFrequency, {clone}), 48000u);
}

// A WAV opened and played by a script is heard on the null sink.
class LiveScriptAudioPlayer : public ScriptAudioPlayers {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    m_bStarted = true;
    ScriptAudioPlayers::SetUp();
    ASSERT_TRUE(m_monitor.Start());
  }
  void TearDown() override {
    if (m_bStarted) {
      ScriptAudioPlayers::TearDown();
    }
  }
  ZorvikTest::MonitorRecording m_monitor;
  bool m_bStarted = false;
};

TEST_F(LiveScriptAudioPlayer, AnOpenedWaveIsHeardAndStops) {
  const uint64_t player = Register(new AudioPlayerObject);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {player, PathText("tone.wav"), 0}), 0u);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_SetLoop, {player, 1, ~uint64_t{0}, ~uint64_t{0}}), 0u);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {player, 0}), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }, std::chrono::seconds(5)));
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_IsPlaying, {player}), ~uint64_t{0});
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {player}), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }, std::chrono::seconds(5)));
  // Released while playing: the player stops with it.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {player, 0}), 0u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }, std::chrono::seconds(5)));
  machine->DeleteObject(player, machine->main_thread);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }, std::chrono::seconds(5)));
}

// The script deletes the File object a streaming player reads while it
// plays: the player goes on reading the wrapper's own file, on its thread
// and in the calls after (a seek while stopped reads it on this thread),
// and plays on. Rounds in a row, each deleting at another point of the
// stream.
TEST_F(LiveScriptAudioPlayer, AStreamingPlayerOutlivesItsDeletedFileObject) {
  constexpr int64_t kStreamed = ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead;
  constexpr uint64_t kSecond = 48000;
  const uint64_t player = Register(new AudioPlayerObject);
  auto position = [&] { return Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetPosition, {player}); };
  for (int round = 0; round < 4; ++round) {
    const uint64_t file = FileObject("long.wav");
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Create, {player, file, kStreamed}), 0u) << round;
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {player, 0}), 0u) << round;
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * round));
    machine->DeleteObject(file, machine->main_thread);
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return position() >= kSecond; }, std::chrono::seconds(5))) << round;
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }, std::chrono::seconds(5))) << round;
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {player}), 0u) << round;
    Answer(qys_nakedcall_ZorvikGL_AudioPlayer_SeekPosition, {player, 6 * kSecond});
    EXPECT_EQ(position(), 6 * kSecond) << round;
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {player, 0}), 0u) << round;
    EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return position() >= 6 * kSecond + kSecond / 2; },
                                      std::chrono::seconds(5)))
        << round;
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {player}), 0u) << round;
  }
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(raised.texts.empty());
}

}  // namespace
