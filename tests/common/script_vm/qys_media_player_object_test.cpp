// Media player objects of scripts: a 2 s movie made by ffmpeg plays with
// its frame notifications reaching the two virtual functions of a script
// listener; the picture's size; DrawVideo into a script paint context paints
// what the engine player draws directly; taking the listener away and
// releasing a playing object stop the calls; the edge cases of the calls.
#include "common/script_vm/qys_media_player_object.h"

#include <chrono>
#include <string>
#include <thread>

#include "common/script_vm/qys_paint_context_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_vibrator_object.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "qys_host_fixture.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"

namespace {

using QYSZorvik2::MediaPlayerObject;
using QYSZorvik2Processor::TYPE_64;
using ZorvikTest::At;
using ZorvikTest::WaitUntil;

constexpr int kMovieWidth = 64;
constexpr int kMovieHeight = 48;
// Listener objects: the table address, then the counts of virtual
// functions 0 (frames) and 1 (ends), then the path a reopening listener
// opens and the count of its opens that returned.
constexpr uint32_t kFrameCount = 8;
constexpr uint32_t kEndCount = 16;
constexpr uint32_t kReopenPath = 24;
constexpr uint32_t kReopenCount = 32;

std::u16string MovieTestWide(const std::string& text) { return {text.begin(), text.end()}; }

class ScriptMediaPlayers : public ZorvikTest::HostTest {
 protected:
  static void SetUpTestSuite() {
    s_folder = new ZorvikTest::TempDirectory;
    std::string output;
    s_made = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=64x48:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-g", "25", "-bf", "0", *s_folder / "movie.mp4"},
                                    output) == 0;
    if (!s_made) {
      std::fprintf(stderr, "ffmpeg failed: %s\n", output.c_str());
    }
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }
  void SetUp() override {
    SSystem::Initialize();
    ZorvikGL::Initialize();
    HostTest::SetUp();
    ASSERT_TRUE(s_made);
    m_counters[0] = WriteCounter(u"frame", kFrameCount);
    m_counters[1] = WriteCounter(u"end", kEndCount);
    m_releasing = WriteReleasing();
    m_reopening = WriteReopening();
    Forward("object_new", 1);
    Forward("SSystem::AtomicAdd", 2);
    Load();
  }
  void TearDown() override {
    HostTest::TearDown();
    QYSZorvik2::WaitForHandedOffDeletions();
    ZorvikGL::Finalize();
    SSystem::Finalize();
  }

  // A function (listener, player) that adds 1 to the listener's field.
  ZorvikTest::ScriptProgram::Label WriteCounter(const std::u16string& name, uint32_t field) {
    const auto label = m_program.Function(name);
    Count(field);
    m_program.code.MoveImmediate(0, 0);
    m_program.code.Ret();
    return label;
  }
  // Adds 1 to the listener's field (at the stack's first argument) with the
  // atomic call: the player's thread counts while the test's thread reads
  // (CountOf), so a plain store would race with the test's read.
  void Count(uint32_t field) {
    auto& a = m_program.code;
    a.MoveImmediate(2, 1);
    a.Push(2);
    a.Load(TYPE_64, 1, At(QYSZorvik2Processor::REG_SP, 16));
    a.AddImmediate(2, 1, static_cast<int32_t>(field));
    a.Push(2);
    m_program.CallNative(u"SSystem::AtomicAdd");
    a.AddSP(16);
  }
  void CountFrame() { Count(kFrameCount); }
  // A function (listener, player) that counts the frame and releases the
  // player.
  ZorvikTest::ScriptProgram::Label WriteReleasing() {
    const auto label = m_program.Function(u"releasing");
    auto& a = m_program.code;
    CountFrame();
    a.Load(TYPE_64, 2, At(QYSZorvik2Processor::REG_SP, 16));
    a.Push(2);
    m_program.CallNative(u"object_delete");
    a.AddSP(8);
    a.MoveImmediate(0, 0);
    a.Ret();
    return label;
  }
  // A function (listener, player) that counts the frame and opens the
  // listener's path on the player.
  ZorvikTest::ScriptProgram::Label WriteReopening() {
    const auto label = m_program.Function(u"reopening");
    auto& a = m_program.code;
    CountFrame();
    a.MoveImmediate(2, 0);
    a.Push(2);
    a.Load(TYPE_64, 2, At(1, kReopenPath));
    a.Push(2);
    a.Load(TYPE_64, 2, At(QYSZorvik2Processor::REG_SP, 32));
    a.Push(2);
    m_program.CallNative(u"ZorvikGL::AudioPlayer::Open");
    a.AddSP(24);
    Count(kReopenCount);
    a.MoveImmediate(0, 0);
    a.Ret();
    return label;
  }
  // A listener whose two virtual functions count frames and ends (or
  // whose frame function is the one given).
  uint64_t Listener(ZorvikTest::ScriptProgram::Label frame = 0) {
    const uint64_t table = Block(16);
    const uint64_t entries[2] = {FunctionAddress(m_module, m_program, frame != 0 ? frame : m_counters[0]),
                                 FunctionAddress(m_module, m_program, m_counters[1])};
    std::memcpy(Host(table, 16), entries, 16);
    const uint64_t listener = Block(40);
    std::memcpy(Host(listener, 8), &table, 8);
    return listener;
  }
  bool IsGone(uint64_t reference) {
    SSystem::SCriticalSection::Scope guard(machine->machine_lock);
    return machine->GetObject(static_cast<uint32_t>(reference >> 32)) == nullptr;
  }
  // The listener's field, read as a script reads a count other threads
  // change: through the atomic call (adding 0).
  uint64_t CountOf(uint64_t listener, uint32_t field) { return Call("SSystem::AtomicAdd", {listener + field, 0}); }
  uint64_t Answer(Native native, std::initializer_list<uint64_t> slots) {
    EXPECT_EQ(Invoke(native, slots), nullptr);
    return Acc();
  }
  uint64_t MoviePath() { return ScriptText(MovieTestWide(*s_folder / "movie.mp4")); }
  uint64_t OpenMovie() {
    const uint64_t media = Register(new MediaPlayerObject);
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {media, MoviePath(), 0}), 0u);
    return media;
  }
  static std::vector<uint32_t> Pixels(ZorvikGL::ZGLImageObject& image) {
    std::vector<uint32_t> all;
    for (int y = 0; y < kMovieHeight; ++y) {
      for (int x = 0; x < kMovieWidth; ++x) {
        uint32_t value = 0;
        image.GetPixel(&value, static_cast<unsigned>(x), static_cast<unsigned>(y));
        all.push_back(value);
      }
    }
    return all;
  }

  static ZorvikTest::TempDirectory* s_folder;
  static bool s_made;
  ZorvikTest::ScriptProgram::Label m_counters[2] = {};
  ZorvikTest::ScriptProgram::Label m_releasing = 0;
  ZorvikTest::ScriptProgram::Label m_reopening = 0;
};
ZorvikTest::TempDirectory* ScriptMediaPlayers::s_folder = nullptr;
bool ScriptMediaPlayers::s_made = false;

TEST_F(ScriptMediaPlayers, FramesAndTheEndReachTheScriptListener) {
  const uint64_t media = Call("object_new", {machine->AddConstructorName(u"ZorvikGL::MediaPlayer")});
  ASSERT_NE(media, 0u);
  const uint64_t size = Block(8);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_GetVideoSize, {media, size}), 1u) << "nothing open";
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {media, MoviePath(), 0}), 0u);
  const uint64_t listener = Listener();
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener}), 0u);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
  ASSERT_TRUE(WaitUntil([&] { return CountOf(listener, kEndCount) == 1; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t frames = CountOf(listener, kFrameCount);
  // About 25 a second over the movie's 2 s.
  EXPECT_GE(frames, 35u);
  EXPECT_LE(frames, 55u);
  EXPECT_GE(seconds, 1.8);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_GetVideoSize, {media, size}), 0u);
  int32_t wh[2];
  std::memcpy(wh, Host(size, 8), 8);
  EXPECT_EQ(wh[0], kMovieWidth);
  EXPECT_EQ(wh[1], kMovieHeight);

  // Taken away: the calls stop.
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_SeekPosition, {media, 0}), kUntouched);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
  ASSERT_TRUE(WaitUntil([&] { return CountOf(listener, kFrameCount) > frames + 3; }));
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, 0}), listener);
  const uint64_t after = CountOf(listener, kFrameCount);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CountOf(listener, kFrameCount), after);
  Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {media});
  EXPECT_TRUE(raised.texts.empty());
}

// DrawVideo through a script paint context paints the frame the engine
// player paints when asked directly.
TEST_F(ScriptMediaPlayers, DrawVideoPaintsWhatThePlayerDrawsDirectly) {
  const uint64_t media = OpenMovie();
  const uint64_t listener = Listener();
  Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener});
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
  ASSERT_TRUE(WaitUntil([&] { return CountOf(listener, kFrameCount) > 5; }));
  Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Pause, {media});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a frame on its way lands

  ZorvikGL::ZGLMultiImage scriptTarget;
  ASSERT_EQ(scriptTarget.CreateBuffer(kMovieWidth, kMovieHeight, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLPaintBuffer scriptPainter;
  ASSERT_EQ(scriptPainter.AttachTargetImage(&scriptTarget, nullptr, nullptr), 0);
  const uint64_t context = Register(new QYSZorvik2::PaintContextObject(&scriptPainter, u"ZorvikGL::PaintContext"));
  const uint64_t rect = Block(16);
  const ZorvikGL::ZGLImageRect whole{0, 0, kMovieWidth, kMovieHeight};
  std::memcpy(Host(rect, 16), &whole, 16);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_DrawVideo, {media, context, rect, 0, 0}), 0u);
  scriptPainter.Finish();
  scriptPainter.DetachTargetImage();

  ZorvikGL::ZGLMultiImage directTarget;
  ASSERT_EQ(directTarget.CreateBuffer(kMovieWidth, kMovieHeight, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLPaintBuffer directPainter;
  ASSERT_EQ(directPainter.AttachTargetImage(&directTarget, nullptr, nullptr), 0);
  auto* player = vkl_cast<ZorvikGL::ZGLMediaPlayer>(ObjectAt<MediaPlayerObject>(media)->GetPlayer());
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->DrawVideo(&directPainter, &whole, 0, 0), 0);
  directPainter.Finish();
  directPainter.DetachTargetImage();

  const std::vector<uint32_t> expected = Pixels(directTarget);
  EXPECT_EQ(Pixels(scriptTarget), expected);
  EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }),
            kMovieWidth * kMovieHeight / 2)
      << "a picture was painted";

  // No paint context: nothing drawn, 1. A rectangle is required.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_DrawVideo, {media, 0, rect, 0, 0}), 1u);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_DrawVideo, {media, context, 0, 0, 0})),
            "invalid pointer for rectDst at MediaPlayer::DrawVideo");
  Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {media});
  machine->DeleteObject(context, machine->main_thread);
}

// Scripts release media players while frames still come: the object waits
// for a call in progress, and nothing is called after the release.
TEST_F(ScriptMediaPlayers, ReleasingAPlayingObjectStopsItsNotifications) {
  for (int round = 0; round < 4; ++round) {
    const uint64_t media = OpenMovie();
    const uint64_t listener = Listener();
    Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener});
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(listener, kFrameCount) > 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 13));
    machine->DeleteObject(media, machine->main_thread);
    const uint64_t frames = CountOf(listener, kFrameCount);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(CountOf(listener, kFrameCount), frames) << round;
  }
}

// A listener that releases its own player, on the player's thread inside
// its notification: the engine player goes once the notification has
// returned, and the listener is not called again.
TEST_F(ScriptMediaPlayers, AListenerReleasesItsOwnPlayer) {
  for (int round = 0; round < 3; ++round) {
    const uint64_t media = OpenMovie();
    const uint64_t listener = Listener(m_releasing);
    Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener});
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
    ASSERT_TRUE(WaitUntil([&] { return IsGone(media); })) << round;
    QYSZorvik2::WaitForHandedOffDeletions();
    EXPECT_EQ(CountOf(listener, kFrameCount), 1u) << round;
    EXPECT_EQ(CountOf(listener, kEndCount), 0u) << round;
  }
  EXPECT_TRUE(raised.texts.empty());
}

// A listener that opens a file on its own player: a new player opens it
// (the notifying one goes once its call has returned) and keeps the
// listener, which hears it when it plays.
TEST_F(ScriptMediaPlayers, AListenerOpensAnotherFileOnItsOwnPlayer) {
  const uint64_t media = OpenMovie();
  const uint64_t listener = Listener(m_reopening);
  const uint64_t path = MoviePath();
  std::memcpy(Host(listener + kReopenPath, 8), &path, 8);
  Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener});
  for (uint64_t round = 1; round <= 3; ++round) {
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(listener, kReopenCount) == round; }));
    // The player that opened is not playing: no other call comes.
    EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_IsPlaying, {media}), 0u);
    EXPECT_GT(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, {media}), 1900u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(CountOf(listener, kFrameCount), round);
  }
  EXPECT_TRUE(raised.texts.empty());
}

// The listener set before an open hears the player that opens: a fresh
// object's, the new one after a failed open, the one after a reopen.
TEST_F(ScriptMediaPlayers, AListenerSetBeforeAnOpenIsCalledAfterIt) {
  const uint64_t noise = ScriptText(u"/nonexistent/movie.mp4");
  const std::vector<std::vector<uint64_t>> openedBefore = {{}, {noise}, {MoviePath()}, {MoviePath(), noise}};
  for (size_t index = 0; index < openedBefore.size(); ++index) {
    const uint64_t media = Register(new MediaPlayerObject);
    const uint64_t listener = Listener();
    Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, listener});
    for (const uint64_t path : openedBefore[index]) {
      Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {media, path, 0});
    }
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {media, MoviePath(), 0}), 0u) << index;
    ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {media, 0}), 0u) << index;
    EXPECT_TRUE(WaitUntil([&] { return CountOf(listener, kFrameCount) > 2; })) << index;
    Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {media});
  }
}

// The listener address goes with the saved state; a loaded object that
// opens and is given the listener again notifies it.
TEST_F(ScriptMediaPlayers, TheListenerIsSavedWithTheObject) {
  auto* media = new MediaPlayerObject;
  const uint64_t reference = Register(media);
  const uint64_t listener = Listener();
  Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {reference, listener});
  SSystem::SSmartBuffer saved;
  ASSERT_EQ(media->SaveObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(saved.GetLength(), 16u);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  auto* loaded = new MediaPlayerObject;
  const uint64_t loadedReference = Register(loaded);
  ASSERT_EQ(loaded->LoadObject(&saved, machine.get(), machine->main_thread), 0);
  EXPECT_EQ(loaded->GetScriptListener(), listener);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {loadedReference, MoviePath(), 0}), 0u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {loadedReference, listener}), listener);
  ASSERT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Play, {loadedReference, 0}), 0u);
  EXPECT_TRUE(WaitUntil([&] { return CountOf(listener, kFrameCount) > 2; }));
  Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Stop, {loadedReference});
}

TEST_F(ScriptMediaPlayers, EdgeCasesOfTheCalls) {
  const uint64_t media = Register(new MediaPlayerObject);
  const uint64_t rect = Block(16);
  // A window handle of 0 passes no window; the rectangle is required.
  EXPECT_EQ(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_SetVideoView, {media, 0, rect, 0}), nullptr);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_SetVideoView, {media, 0, 0, 0})),
            "invalid pointer for rectVideo at MediaPlayer::SetVideoView");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_GetVideoSize, {media, BlockAtEnd(7)})),
            "invalid pointer for sizeVideo at MediaPlayer::GetVideoSize");
  // The listener is kept and handed back.
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, 0x0700000200000000ull}), 0u);
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, 0}), 0x0700000200000000ull);

  // After a failed open the object holds no player: the picture calls give
  // their invalid-this texts, the listener still changes.
  const uint64_t noise = ScriptText(u"/nonexistent/movie.mp4");
  EXPECT_NE(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_Open, {media, noise, 0}), 0u);
  EXPECT_EQ(ObjectAt<MediaPlayerObject>(media)->GetPlayer(), nullptr);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_GetVideoSize, {media, Block(8)})),
            "invalid this pointer at MediaPlayer::GetVideoSize");
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_DrawVideo, {media, 0, rect, 0, 0})),
            "invalid this pointer at MediaPlayer::DrawVideo");
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {media, 5}), 0u);
  // A clone has no listener; the clone of an empty object has no player.
  const uint64_t clone = Answer(qys_nakedcall_ZorvikGL_AudioPlayer_ClonePlayer, {media});
  ASSERT_NE(ObjectAt<MediaPlayerObject>(clone), nullptr);
  EXPECT_EQ(ObjectAt<MediaPlayerObject>(clone)->GetScriptListener(), 0u);
  EXPECT_EQ(std::u16string(ObjectAt<MediaPlayerObject>(clone)->GetScriptClassName()), u"ZorvikGL::MediaPlayer");
  // Calls of the audio player reach media players too; the media player's
  // own calls refuse other objects.
  const uint64_t opened = OpenMovie();
  EXPECT_EQ(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetSampleFrequency, {opened}), 1000u);
  EXPECT_GT(Answer(qys_nakedcall_ZorvikGL_AudioPlayer_GetTotalLength, {opened}), 1900u);
  const uint64_t vibrator = Register(new QYSZorvik2::VibratorObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {vibrator, 0})),
            "invalid this pointer at MediaPlayer::SetNotificationListener");
  const uint64_t audio = Register(new QYSZorvik2::AudioPlayerObject);
  EXPECT_EQ(Utf8(Invoke(qys_nakedcall_ZorvikGL_MediaPlayer_SetNotificationListener, {audio, 0})),
            "invalid this pointer at MediaPlayer::SetNotificationListener");
}

}  // namespace
