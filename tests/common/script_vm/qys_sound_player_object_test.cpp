// Sound player and recorder objects of scripts: a module plays a tone whole
// and streams it through a script listener whose virtual function writes
// the next block, and the tone is heard on the test desktop's null sink;
// the recorder reads it back from the sink's monitor. Also the calls'
// argument errors, listener changes, operations in a row and the release
// of a player while its stream calls the script.
#include "common/script_vm/qys_sound_player_object.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "common/script_vm/qys_sound_recorder_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_recorder_interface.h"
#include "qys_host_fixture.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using QYSZorvik2::SoundPlayerObject;
using QYSZorvik2::SoundRecorderObject;
using QYSZorvik2Processor::TYPE_64;
using ZorvikTest::At;
using ZorvikTest::WaitUntil;

constexpr uint32_t kRate = 48000;
// 100 ms of 16-bit stereo: a whole number of periods of the 1 kHz tone, and
// one half of the stream buffer the tests prepare.
constexpr uint32_t kBlockBytes = kRate / 10 * 4;

// Script listener objects: the table address, then what the listener's
// function writes (the tone block and its bytes), then its call count.
constexpr uint32_t kListenerTone = 8;
constexpr uint32_t kListenerBytes = 16;
constexpr uint32_t kListenerCalls = 24;

class ScriptSoundObjects : public ZorvikTest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    for (const char* name : {"Open", "Close", "WriteStatic", "PrepareStream", "Write", "Play", "Stop", "Pause",
                             "Restart", "GetVolume", "SetVolume", "IsPlaying", "IsPaused", "GetPlayingPosition",
                             "SeekPosition", "SetListener"}) {
      Forward(std::string("ZorvikGL::SoundPlayer::") + name, 3);
    }
    for (const char* name : {"EnumerateDevices", "Open", "Close", "PrepareStream", "Read", "Start", "Stop",
                             "GetVolume", "SetVolume", "IsRecording"}) {
      Forward(std::string("ZorvikGL::SoundRecorder::") + name, 3);
    }
    Forward("object_new", 1);
    WriteListenerFunction();
    WriteReleasingListenerFunction();
    Load();
  }

  // Adds 1 to the listener's call count (register 1: the listener).
  void CountCall() {
    auto& a = m_program.code;
    a.Load(TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 8));
    a.Load(TYPE_64, 2, At(1, kListenerCalls));
    a.AddImmediate(2, 2, 1);
    a.Store(TYPE_64, At(1, kListenerCalls), 2);
  }

  // The listener's virtual function 0 (listener, player): counts the call
  // and writes the listener's block into the player's stream.
  void WriteListenerFunction() {
    constexpr uint8_t kSp = QYSZorvik2Processor::REG_SP;
    m_onStream = m_program.Function(u"onStream");
    auto& a = m_program.code;
    CountCall();
    a.Load(TYPE_64, 2, At(1, kListenerBytes));
    a.Push(2);
    a.Load(TYPE_64, 2, At(1, kListenerTone));
    a.Push(2);
    a.Load(TYPE_64, 2, At(kSp, 32));
    a.Push(2);
    m_program.CallNative(u"ZorvikGL::SoundPlayer::Write");
    a.AddSP(24);
    a.Ret();
  }

  // A listener's virtual function 0 (listener, player) that counts the
  // call and releases the player.
  void WriteReleasingListenerFunction() {
    constexpr uint8_t kSp = QYSZorvik2Processor::REG_SP;
    m_onStreamRelease = m_program.Function(u"onStreamRelease");
    auto& a = m_program.code;
    CountCall();
    a.Load(TYPE_64, 2, At(kSp, 16));
    a.Push(2);
    m_program.CallNative(u"object_delete");
    a.AddSP(8);
    a.Ret();
  }

  uint64_t New(const char16_t* className) { return Call("object_new", {machine->AddConstructorName(className)}); }
  uint64_t Player(uint64_t player, const std::string& name, std::initializer_list<uint64_t> rest = {}) {
    std::vector<uint64_t> slots = {player};
    slots.insert(slots.end(), rest);
    slots.resize(3, 0);
    return Call("ZorvikGL::SoundPlayer::" + name, {slots[0], slots[1], slots[2]});
  }
  uint64_t Recorder(uint64_t recorder, const std::string& name, std::initializer_list<uint64_t> rest = {}) {
    std::vector<uint64_t> slots = {recorder};
    slots.insert(slots.end(), rest);
    slots.resize(3, 0);
    return Call("ZorvikGL::SoundRecorder::" + name, {slots[0], slots[1], slots[2]});
  }

  // The format record of 16-bit stereo at 48 kHz.
  uint64_t Format() {
    const ZorvikGL::ZGLSoundFormat format = {ZorvikGL::formatSoundLinearPCM, kRate, 2, 16};
    const uint64_t at = Block(sizeof format);
    std::memcpy(Host(at, sizeof format), &format, sizeof format);
    return at;
  }
  // bytes of a 1 kHz tone at half scale, starting at phase 0.
  uint64_t Tone(uint32_t bytes) {
    const uint64_t at = Block(bytes);
    auto* samples = reinterpret_cast<int16_t*>(Host(at, bytes));
    for (uint32_t frame = 0; frame < bytes / 4; ++frame) {
      const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * std::numbers::pi * 1000 * frame / kRate)));
      samples[2 * frame] = v;
      samples[2 * frame + 1] = v;
    }
    return at;
  }
  // A listener object whose function writes the block of bytes at tone.
  // (Or whose function is the one given.)
  uint64_t Listener(uint64_t tone, uint32_t bytes, ZorvikTest::ScriptProgram::Label function = 0) {
    const uint64_t table = Block(8);
    const uint64_t entry = FunctionAddress(m_module, m_program, function != 0 ? function : m_onStream);
    std::memcpy(Host(table, 8), &entry, 8);
    const uint64_t listener = Block(32);
    const uint64_t fields[4] = {table, tone, bytes, 0};
    std::memcpy(Host(listener, 32), fields, 32);
    return listener;
  }
  uint64_t CallsOf(uint64_t listener) {
    uint64_t calls;
    std::memcpy(&calls, Host(listener + kListenerCalls, 8), 8);
    return calls;
  }

  ZorvikTest::ScriptProgram::Label m_onStream = 0;
  ZorvikTest::ScriptProgram::Label m_onStreamRelease = 0;
};

// Tests that play into the null sink and listen on its monitor.
class LiveScriptSound : public ScriptSoundObjects {
 protected:
  void SetUp() override {
    if (!ZorvikTest::HasTestSoundServer()) {
      GTEST_SKIP() << "needs the test desktop's sound server (scripts/desktop-session.sh)";
    }
    SSystem::Initialize();
    m_bStarted = true;
    ScriptSoundObjects::SetUp();
    ASSERT_TRUE(m_monitor.Start());
  }
  void TearDown() override {
    if (m_bStarted) {
      ScriptSoundObjects::TearDown();
      QYSZorvik2::WaitForHandedOffDeletions();
      SSystem::Finalize();
    }
  }
  bool HearsTone() {
    return WaitUntil([this] { return m_monitor.HearsTone(1000); }, std::chrono::seconds(5));
  }
  bool HearsSilence() {
    return WaitUntil([this] { return m_monitor.HearsSilence(); }, std::chrono::seconds(5));
  }
  // A player opened for the tone's format.
  uint64_t OpenPlayer() {
    const uint64_t player = New(u"ZorvikGL::SoundPlayer");
    EXPECT_NE(player, 0u);
    EXPECT_EQ(Player(player, "Open", {Format()}), 0u);
    return player;
  }

  ZorvikTest::MonitorRecording m_monitor;
  bool m_bStarted = false;
};

TEST_F(LiveScriptSound, AStaticToneIsHeardOnTheSink) {
  const uint64_t player = OpenPlayer();
  EXPECT_EQ(Player(player, "IsPlaying"), 0u) << "opened, not playing";
  ASSERT_EQ(Player(player, "WriteStatic", {Tone(kRate * 4), kRate * 4}), 0u);
  ASSERT_EQ(Player(player, "Play", {1}), 0u);
  EXPECT_TRUE(HearsTone());
  EXPECT_EQ(Player(player, "IsPlaying"), ~uint64_t{0});
  EXPECT_EQ(Player(player, "Stop"), 0u);
  EXPECT_TRUE(HearsSilence());
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(LiveScriptSound, AScriptListenerStreamsTheToneUntilItIsTakenAway) {
  const uint64_t player = OpenPlayer();
  ASSERT_EQ(Player(player, "PrepareStream", {2 * kBlockBytes}), 0u);
  const uint64_t listener = Listener(Tone(kBlockBytes), kBlockBytes);
  EXPECT_EQ(Player(player, "SetListener", {listener}), 0u) << "no listener before";
  ASSERT_EQ(Player(player, "Play", {0}), 0u);
  EXPECT_TRUE(HearsTone());
  // Past the 200 ms the buffer holds: the tone goes on only while the
  // listener keeps writing.
  ASSERT_TRUE(WaitUntil([&] { return CallsOf(listener) > 6; }));
  EXPECT_TRUE(HearsTone());
  // Taking the listener away stops its calls at once: the stream runs dry.
  EXPECT_EQ(Player(player, "SetListener", {0}), listener);
  const uint64_t calls = CallsOf(listener);
  EXPECT_TRUE(HearsSilence());
  EXPECT_EQ(CallsOf(listener), calls);
  EXPECT_EQ(ObjectAt<SoundPlayerObject>(player)->GetScriptListener(), 0u);
  EXPECT_EQ(Player(player, "SetListener", {0}), 0u);
  Player(player, "Stop");
  EXPECT_TRUE(raised.texts.empty());
}

// Scripts release players while the stream still calls their listener:
// the object waits for the call before it lets the player go. The handle is
// gone from the release on, so a call already running when it came may see
// its own Write refused as a call on a deleted object, once; nothing else.
TEST_F(LiveScriptSound, ReleasingAStreamingPlayerWaitsForItsListener) {
  const uint64_t tone = Tone(kBlockBytes);
  for (int round = 0; round < 6; ++round) {
    const uint64_t player = OpenPlayer();
    // A small buffer: the listener is called every few milliseconds.
    ASSERT_EQ(Player(player, "PrepareStream", {kBlockBytes / 8}), 0u);
    const uint64_t listener = Listener(tone, kBlockBytes / 16);
    Player(player, "SetListener", {listener});
    ASSERT_EQ(Player(player, "Play", {0}), 0u);
    ASSERT_TRUE(WaitUntil([&] { return CallsOf(listener) > 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 7));
    machine->DeleteObject(player, machine->main_thread);
    const uint64_t calls = CallsOf(listener);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CallsOf(listener), calls) << "no call after the release";
  }
  EXPECT_LE(raised.texts.size(), 6u) << "at most the call running at each release";
  for (const std::u16string& text : raised.texts) {
    EXPECT_EQ(text, u"invalid this pointer at SoundPlayer::Write") << Utf8(text.c_str());
  }
}

// A listener that releases its own player (on the stream's thread, inside
// the engine player's call): the engine player is let go once its call has
// returned, and nothing calls the listener again.
TEST_F(LiveScriptSound, AListenerReleasesItsOwnPlayer) {
  for (int round = 0; round < 4; ++round) {
    const uint64_t player = OpenPlayer();
    ASSERT_EQ(Player(player, "PrepareStream", {kBlockBytes / 8}), 0u);
    const uint64_t listener = Listener(0, 0, m_onStreamRelease);
    Player(player, "SetListener", {listener});
    ASSERT_EQ(Player(player, "Play", {0}), 0u);
    ASSERT_TRUE(WaitUntil([&] { return CallsOf(listener) > 0; }));
    ASSERT_TRUE(WaitUntil([&] {
      SSystem::SCriticalSection::Scope guard(machine->machine_lock);
      return machine->GetObject(static_cast<uint32_t>(player >> 32)) == nullptr;
    }));
    QYSZorvik2::WaitForHandedOffDeletions();
    EXPECT_EQ(CallsOf(listener), 1u) << round;
  }
  EXPECT_TRUE(raised.texts.empty());
}

// What users do with a static sound: start, stop, seek and play again in a
// row; the tone plays after each start.
TEST_F(LiveScriptSound, StartStopSeekAndPlayInARow) {
  const uint64_t player = OpenPlayer();
  ASSERT_EQ(Player(player, "WriteStatic", {Tone(kRate * 4), kRate * 4}), 0u);
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(Player(player, "Play", {1}), 0u);
    EXPECT_EQ(Player(player, "Pause"), 0u);
    EXPECT_EQ(Player(player, "IsPaused"), ~uint64_t{0});
    EXPECT_EQ(Player(player, "SeekPosition", {uint64_t{kBlockBytes} * (round % 5)}), 0u);
    EXPECT_EQ(Player(player, "Restart"), 0u);
    EXPECT_EQ(Player(player, "IsPaused"), 0u);
    EXPECT_EQ(Player(player, "Stop"), 0u);
  }
  ASSERT_EQ(Player(player, "Play", {1}), 0u);
  EXPECT_TRUE(HearsTone());
  const uint64_t position = Player(player, "GetPlayingPosition");
  EXPECT_TRUE(WaitUntil([&] { return Player(player, "GetPlayingPosition") != position; }));
  // Half volume on both channels, read back.
  const uint64_t volumes = Block(8);
  const float half[2] = {0.5f, 0.5f};
  std::memcpy(Host(volumes, 8), half, 8);
  EXPECT_EQ(Player(player, "SetVolume", {volumes, 2}), 0u);
  std::memset(Host(volumes, 8), 0, 8);
  EXPECT_EQ(Player(player, "GetVolume", {volumes, 2}), 0u);
  float read[2];
  std::memcpy(read, Host(volumes, 8), 8);
  EXPECT_NEAR(read[0], 0.5f, 0.01f);
  EXPECT_NEAR(read[1], 0.5f, 0.01f);
  EXPECT_EQ(Player(player, "Close"), 0u);
  EXPECT_TRUE(HearsSilence());
  EXPECT_TRUE(raised.texts.empty());
}

TEST_F(LiveScriptSound, TheRecorderReadsThePlayedToneFromTheMonitor) {
  const uint64_t player = OpenPlayer();
  ASSERT_EQ(Player(player, "WriteStatic", {Tone(kRate * 4), kRate * 4}), 0u);
  ASSERT_EQ(Player(player, "Play", {1}), 0u);

  const uint64_t recorder = New(u"ZorvikGL::SoundRecorder");
  ASSERT_NE(recorder, 0u);
  EXPECT_EQ(Recorder(recorder, "IsRecording"), 0u);
  constexpr uint32_t kUnits = 8192;
  const uint64_t names = Block(kUnits * 2);
  const auto count = static_cast<uint32_t>(Recorder(recorder, "EnumerateDevices", {names, kUnits}));
  ASSERT_GT(count, 0u);
  // The names one after another, each ending with a zero.
  int monitor = -1;
  const auto* units = reinterpret_cast<const char16_t*>(Host(names, kUnits * 2));
  for (uint32_t index = 0, at = 0; index < count; ++index) {
    const std::u16string name(units + at);
    if (name == ZorvikTest::kTestSinkMonitor16) {
      monitor = static_cast<int>(index);
    }
    at += static_cast<uint32_t>(name.size()) + 1;
  }
  ASSERT_GE(monitor, 0) << "the null sink's monitor is listed";
  ASSERT_EQ(Recorder(recorder, "Open", {static_cast<uint64_t>(monitor), Format()}), 0u);
  ASSERT_EQ(Recorder(recorder, "Start", {0}), 0u);
  EXPECT_EQ(Recorder(recorder, "IsRecording"), ~uint64_t{0});

  // Half a second, read as the script would, in small pieces.
  constexpr uint32_t kWanted = kRate / 2 * 4;
  const uint64_t buffer = Block(kWanted);
  uint32_t got = 0;
  ASSERT_TRUE(WaitUntil([&] {
    got += static_cast<uint32_t>(Recorder(recorder, "Read", {buffer + got, std::min(4096u, kWanted - got)}));
    return got == kWanted;
  }));
  const auto* samples = reinterpret_cast<const int16_t*>(Host(buffer, kWanted));
  // The newest 100 ms (the first may still be the sink's start).
  EXPECT_TRUE(ZorvikTest::HoldsTone(samples + (kWanted - kBlockBytes) / 2, kBlockBytes / 4, 2, 0, kRate, 1000));
  EXPECT_EQ(Recorder(recorder, "Stop"), 0u);
  EXPECT_EQ(Recorder(recorder, "Close"), 0u);
  EXPECT_TRUE(raised.texts.empty());
}

// Argument errors and the answers of objects that never opened; no sound
// server is needed.
TEST_F(ScriptSoundObjects, ArgumentErrorsAndAnswersBeforeOpening) {
  const uint64_t player = Register(new SoundPlayerObject);
  const uint64_t recorder = Register(new SoundRecorderObject);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_IsPlaying, {player}), nullptr);
  EXPECT_EQ(Acc(), 0u) << "never opened";
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_SoundRecorder_IsRecording, {recorder}), nullptr);
  EXPECT_EQ(Acc(), 0u);

  // Counts of 0 pass a null buffer whatever the address.
  const uint64_t nowhere = 0x7FFF000000001234ull;
  for (auto native : {qys_nakedcall_ZorvikGL_SoundPlayer_WriteStatic, qys_nakedcall_ZorvikGL_SoundPlayer_Write,
                      qys_nakedcall_ZorvikGL_SoundPlayer_GetVolume, qys_nakedcall_ZorvikGL_SoundPlayer_SetVolume}) {
    EXPECT_EQ(Invoke(native, {player, nowhere, 0}), nullptr);
    EXPECT_NE(Acc(), kUntouched);
  }
  for (auto native : {qys_nakedcall_ZorvikGL_SoundRecorder_EnumerateDevices, qys_nakedcall_ZorvikGL_SoundRecorder_Read,
                      qys_nakedcall_ZorvikGL_SoundRecorder_GetVolume, qys_nakedcall_ZorvikGL_SoundRecorder_SetVolume}) {
    EXPECT_EQ(Invoke(native, {recorder, nowhere, 0}), nullptr);
    EXPECT_NE(Acc(), kUntouched);
  }

  // A count runs past its block, or past 32 bits once scaled: refused with
  // the pointer text, the engine never called.
  const uint64_t eight = BlockAtEnd(8);
  struct Case {
    Native native;
    uint64_t self;
    uint64_t address;
    uint64_t count;
    const char* text;
  } cases[] = {
      {qys_nakedcall_ZorvikGL_SoundPlayer_WriteStatic, player, eight, 9,
       "invalid pointer for ptrSound at SoundPlayer::WriteStatic"},
      {qys_nakedcall_ZorvikGL_SoundPlayer_Write, player, 0, 1, "invalid pointer for ptrSound at SoundPlayer::Write"},
      {qys_nakedcall_ZorvikGL_SoundPlayer_GetVolume, player, eight, 3,
       "invalid pointer for pVolumes at SoundPlayer::GetVolume"},
      {qys_nakedcall_ZorvikGL_SoundPlayer_SetVolume, player, eight, 0x40000002u,
       "invalid pointer for pVolumes at SoundPlayer::SetVolume"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_EnumerateDevices, recorder, eight, 0x80000001u,
       "invalid pointer for pwNameBuf at SoundRecorder::EnumerateDevices"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_Read, recorder, eight, 9, "invalid pointer for ptrSound at SoundRecorder::Read"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_GetVolume, recorder, 0, 1,
       "invalid pointer for pVolumes at SoundRecorder::GetVolume"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_SetVolume, recorder, eight, 0x40000000u,
       "invalid pointer for pVolumes at SoundRecorder::SetVolume"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8(Invoke(c.native, {c.self, c.address, c.count})), c.text);
    EXPECT_EQ(Acc(), kUntouched) << c.text;
  }
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_Open, {player, 0})),
            "invalid pointer for fmt at SoundPlayer::Open");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_Open, {player, BlockAtEnd(15)})),
            "invalid pointer for fmt at SoundPlayer::Open");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_SoundRecorder_Open, {recorder, 0, 0})),
            "invalid pointer for fmt at SoundRecorder::Open");

  // Each class's calls refuse the other class's object.
  const std::pair<Native, const char*> players[] = {
      {qys_nakedcall_ZorvikGL_SoundPlayer_Play, "invalid this pointer at SoundPlayer::Play"},
      {qys_nakedcall_ZorvikGL_SoundPlayer_SetListener, "invalid this pointer at SoundPlayer::SetListener"},
      {qys_nakedcall_ZorvikGL_SoundPlayer_GetPlayingPosition, "invalid this pointer at SoundPlayer::GetPlayingPosition"},
  };
  const std::pair<Native, const char*> recorders[] = {
      {qys_nakedcall_ZorvikGL_SoundRecorder_Start, "invalid this pointer at SoundRecorder::Start"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_Read, "invalid this pointer at SoundRecorder::Read"},
      {qys_nakedcall_ZorvikGL_SoundRecorder_IsRecording, "invalid this pointer at SoundRecorder::IsRecording"},
  };
  for (const auto& [native, text] : players) {
    for (const uint64_t self : {uint64_t{0}, recorder}) {
      EXPECT_EQ(Utf8(Invoke(native, {self, 0, 0})), text);
    }
  }
  for (const auto& [native, text] : recorders) {
    for (const uint64_t self : {uint64_t{0}, player}) {
      EXPECT_EQ(Utf8(Invoke(native, {self, 0, 0})), text);
    }
  }

  // The listener address is kept and handed back, with or without sound.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_SetListener, {player, 0x0700000100000010ull}), nullptr);
  EXPECT_EQ(Acc(), 0u);
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_SetListener, {player, 0}), nullptr);
  EXPECT_EQ(Acc(), 0x0700000100000010ull);
}

// The listener address goes with the machine's saved state, and a loaded
// player is its engine player's listener again.
TEST_F(ScriptSoundObjects, TheListenerIsSavedAndAttachedAgainOnLoad) {
  auto* player = new SoundPlayerObject;
  const uint64_t reference = Register(player);
  constexpr uint64_t kListener = 0x0700000300000020ull;
  ASSERT_EQ(Invoke(qys_nakedcall_ZorvikGL_SoundPlayer_SetListener, {reference, kListener}), nullptr);
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(player->SaveObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(saved.GetLength(), 16u) << "the attachment and the listener";
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  auto* loaded = new SoundPlayerObject;
  Register(loaded);
  ASSERT_EQ(loaded->LoadObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(loaded->GetScriptListener(), kListener);
  EXPECT_EQ(loaded->GetPlayer()->SetListener(nullptr), static_cast<ZorvikGL::ZGLSoundPlayerListener*>(loaded));
  // A record cut short fails the load.
  SSystem::SSmartBuffer cut;
  cut.Write("12345678", 8);
  cut.Seek(0, SSystem::SFileInterface::SeekBegin);
  SoundPlayerObject unloaded;
  EXPECT_EQ(unloaded.LoadObject(&cut, machine.get(), machine->main_thread), 1);
  EXPECT_EQ(unloaded.GetScriptListener(), 0u);
}

// The class questions: a player object answers for its engine player.
TEST_F(ScriptSoundObjects, WrappersAnswerForTheirEngineObjects) {
  auto* player = new SoundPlayerObject;
  const uint64_t reference = Register(player);
  EXPECT_EQ(std::u16string(player->GetScriptClassName()), u"ZorvikGL::SoundPlayer");
  EXPECT_EQ(vkl_cast<ZorvikGL::ZGLSoundPlayerInterface>(static_cast<QYSZorvik2::Object*>(player)),
            player->GetPlayer());
  EXPECT_EQ(vkl_cast<QYSZorvik2::QYSVolatileObject>(static_cast<QYSZorvik2::Object*>(player)), player);
  auto* recorder = new SoundRecorderObject;
  Register(recorder);
  EXPECT_EQ(std::u16string(recorder->GetScriptClassName()), u"ZorvikGL::SoundRecorder");
  EXPECT_EQ(vkl_cast<ZorvikGL::ZGLSoundRecorderInterface>(static_cast<QYSZorvik2::Object*>(recorder)),
            recorder->GetRecorder());
  EXPECT_EQ(vkl_cast<ZorvikGL::ZGLSoundPlayerInterface>(static_cast<QYSZorvik2::Object*>(recorder)), nullptr);
  EXPECT_NE(reference, 0u);
}

}  // namespace
