// The QVD media player with a clock of the test's own, a capturing sound
// player through the facade's creation hook, a counting frame listener and
// the software paint context: states, pause and restart, loops, movies
// without time, sound, seeking by milliseconds, drawing and clones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/codec/oxmir_sound_decoder.h"
#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/codec/zgl_qvd_media_player.h"
#include "common/system/s_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikgl/zgl_paint_context.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "media_test_support.h"
#include "sound_test_support.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLQVDMediaPlayer;

constexpr unsigned kPlayerSamplesPerFrame = 882;  // 40 ms at 22050 Hz

// Every reading moves the clock on by the step: with a step above the frame
// time every frame is already due, so the thread waits 1 ms between frames;
// a lossless movie still shows every frame.
struct TestClock {
  std::atomic<uint64_t> nNow{1000000};
  std::atomic<uint64_t> nStep{1000};
  static uint64_t Read(void* pContext) {
    auto* pClock = static_cast<TestClock*>(pContext);
    return pClock->nNow.fetch_add(pClock->nStep.load());
  }
};

// Records the frame shown at each notification and where the ends came.
class CountingListener : public ZorvikGL::ZGLMediaPlayerFrameNotification {
 public:
  int NotifyFrameUpdate(ZorvikGL::ZGLMediaPlayerInterface* player) override {
    const int64_t nFrame = static_cast<ZGLQVDMediaPlayer*>(player)->GetCurrentFrame();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_frames.push_back(nFrame);
    m_changed.notify_all();
    return 0;
  }
  int NotifyEndOfDuration(ZorvikGL::ZGLMediaPlayerInterface*) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ends.push_back(m_frames.size());
    m_changed.notify_all();
    return 0;
  }
  // Waits (generously) until the condition holds over frames and ends.
  bool WaitFor(const std::function<bool(const std::vector<int64_t>&, const std::vector<size_t>&)>& condition) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(120), [&] { return condition(m_frames, m_ends); });
  }
  std::vector<int64_t> Frames() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_frames;
  }
  std::vector<size_t> Ends() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_ends;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<int64_t> m_frames;
  std::vector<size_t> m_ends;
};

// A sound player that takes everything written to it.
class CapturingSoundPlayer : public ZorvikGL::ZGLSoundPlayerInterface {
 public:
  int Open(const ZorvikGL::ZGLSoundFormat* fmt) override {
    std::lock_guard<std::mutex> guard(mutex);
    format = *fmt;
    return 0;
  }
  int Close() override { return 0; }
  int WriteStatic(const void*, unsigned) override { return 1; }
  int PrepareStream(unsigned) override { return 0; }
  unsigned Write(const void* pBytes, unsigned nBytes) override {
    std::lock_guard<std::mutex> guard(mutex);
    const auto* p = static_cast<const int16_t*>(pBytes);
    written.insert(written.end(), p, p + nBytes / 2);
    return nBytes;
  }
  int Play(uint64_t) override {
    ++nPlays;
    return 0;
  }
  int Stop() override { return 0; }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  int GetVolume(float* pVolumes, unsigned count) override {
    for (unsigned i = 0; i < count; ++i) {
      pVolumes[i] = fVolume;
    }
    return 0;
  }
  int SetVolume(const float* pVolumes, unsigned count) override {
    fVolume = count != 0 ? pVolumes[0] : fVolume;
    return 0;
  }
  bool IsPlaying() override { return false; }
  bool IsPaused() override { return false; }
  uint64_t GetPlayingPosition() override { return 0; }
  int SeekPosition(uint64_t) override { return 1; }

  std::vector<int16_t> Written() {
    std::lock_guard<std::mutex> guard(mutex);
    return written;
  }
  void Forget() {
    std::lock_guard<std::mutex> guard(mutex);
    written.clear();
  }

  std::mutex mutex;
  ZorvikGL::ZGLSoundFormat format = {};
  std::vector<int16_t> written;
  std::atomic<int> nPlays{0};
  float fVolume = 1.0f;
};

class QVDMediaPlayerTest : public testing::Test {
 protected:
  void SetUp() override { ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(CreateCapture, this); }
  void TearDown() override { ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(nullptr, nullptr); }

  static ZorvikGL::ZGLSoundPlayerInterface* CreateCapture(void* pParam) {
    auto* pTest = static_cast<QVDMediaPlayerTest*>(pParam);
    pTest->m_pCapture = new CapturingSoundPlayer;
    return pTest->m_pCapture;
  }

  // A lossless movie of 12 frames over 480 ms (or the given total).
  void OpenMovie(ZGLQVDMediaPlayer& player, uint32_t nTotal = 480, const std::vector<int16_t>* pSound = nullptr) {
    m_file.Seek(0, SSystem::SFileInterface::SeekBegin);
    m_file.SetEndOfFile();
    MediaTest::WriteTestMovie(m_file, false, 12, 4, 3, 40, 24, nTotal, pSound, kPlayerSamplesPerFrame);
    m_file.Seek(0, SSystem::SFileInterface::SeekBegin);
    player.SetClock(TestClock::Read, &m_clock);
    player.SetNotificationListener(&m_listener);
    ASSERT_EQ(player.Create(&m_file, false, 0), 0);
  }

  static bool WaitUntilStopped(ZGLQVDMediaPlayer& player) {
    for (int i = 0; i < 12000 && player.IsPlaying(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !player.IsPlaying();
  }

  SSystem::SSmartBuffer m_file;
  TestClock m_clock;
  CountingListener m_listener;
  CapturingSoundPlayer* m_pCapture = nullptr;
};

void ExpectConsecutive(const std::vector<int64_t>& frames, size_t nFrom, size_t nTo) {
  for (size_t i = nFrom + 1; i < nTo; ++i) {
    EXPECT_EQ(frames[i], frames[i - 1] + 1) << "notification " << i;
  }
}

// The states: commands out of their state are refused; Pause then Restart
// goes on after the paused frame; every frame shows once, in order, up to
// the end; the thread is joined by Stop. Frames of 1 s with the clock
// standing still keep the thread waiting in real time until Pause comes,
// however loaded the machine; after Restart every frame is late.
TEST_F(QVDMediaPlayerTest, PauseAndRestart) {
  ZGLQVDMediaPlayer player;
  EXPECT_EQ(player.Play(0), 1);
  OpenMovie(player, 12000);
  m_clock.nStep = 0;
  EXPECT_EQ(player.GetPlayState(), ZGLQVDMediaPlayer::stateStopped);
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_EQ(player.Pause(), 1);
  EXPECT_EQ(player.Restart(), 1);
  EXPECT_EQ(player.GetSampleFrequency(), 1000u);
  EXPECT_EQ(player.GetTotalLength(), 12000u);
  EXPECT_EQ(player.GetPosition(), 0u);
  ZorvikGL::ZGLSize size{};
  ASSERT_EQ(player.GetVideoSize(&size), 0);
  EXPECT_EQ(size.w, 40);
  EXPECT_EQ(size.h, 24);

  ASSERT_EQ(player.Play(0), 0);
  EXPECT_EQ(player.Play(0), 1);
  ASSERT_TRUE(m_listener.WaitFor([](auto& frames, auto&) { return !frames.empty(); }));
  ASSERT_EQ(player.Pause(), 0);
  EXPECT_TRUE(player.IsPaused());
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_EQ(player.Play(0), 1);
  EXPECT_EQ(player.Pause(), 1);
  const int64_t nPaused = player.GetCurrentFrame();
  const size_t nSeen = m_listener.Frames().size();
  EXPECT_EQ(m_listener.Frames(), std::vector<int64_t>{1});
  EXPECT_LE(nPaused, 2);
  m_clock.nStep = 100000;
  ASSERT_EQ(player.Restart(), 0);
  ASSERT_TRUE(m_listener.WaitFor([](auto&, auto& ends) { return !ends.empty(); }));
  ASSERT_TRUE(WaitUntilStopped(player));
  const std::vector<int64_t> frames = m_listener.Frames();
  ASSERT_GT(frames.size(), nSeen);
  EXPECT_EQ(frames[nSeen], nPaused + 1);
  ExpectConsecutive(frames, nSeen, frames.size());
  EXPECT_EQ(frames.back(), 11);
  EXPECT_EQ(m_listener.Ends(), std::vector<size_t>{frames.size()});
  EXPECT_EQ(player.GetPosition(), 11000u);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_EQ(player.Stop(), 1);
  EXPECT_EQ(player.Close(), 0);
  EXPECT_EQ(player.GetPlayState(), ZGLQVDMediaPlayer::stateClosed);
  EXPECT_EQ(player.GetVideoSize(&size), 1);
}

// Loops: to frame 0, to a positive rewind frame, and at an end frame
// before the last.
TEST_F(QVDMediaPlayerTest, Loops) {
  struct Case {
    int64_t nRewind;
    int64_t nEnd;
    int64_t nLastShown;
    int64_t nFirstAfter;
  };
  for (const Case& c : {Case{0, -1, 11, 0}, Case{5, -1, 11, 5}, Case{-3, 8, 7, 0}, Case{2, 8, 7, 2}}) {
    SCOPED_TRACE(testing::Message() << "rewind " << c.nRewind << ", end " << c.nEnd);
    ZGLQVDMediaPlayer player;
    CountingListener listener;
    OpenMovie(player);
    player.SetNotificationListener(&listener);
    ASSERT_EQ(player.SetLoop(true, c.nRewind, c.nEnd), 0);
    ASSERT_EQ(player.Play(0), 0);
    ASSERT_TRUE(listener.WaitFor([](auto& frames, auto& ends) { return ends.size() >= 2 && frames.size() > ends[1]; }));
    ASSERT_EQ(player.Stop(), 0);
    const std::vector<int64_t> frames = listener.Frames();
    const std::vector<size_t> ends = listener.Ends();
    ASSERT_GE(ends[0], 1u);
    EXPECT_EQ(frames[ends[0] - 1], c.nLastShown);
    EXPECT_EQ(frames[ends[0]], c.nFirstAfter);
    EXPECT_EQ(frames[ends[1] - 1], c.nLastShown);
    EXPECT_EQ(frames[ends[1]], c.nFirstAfter);
    ExpectConsecutive(frames, ends[0], ends[1]);
    EXPECT_FALSE(player.IsPlaying());
  }
}

// A movie whose total time is 0 never skips: every frame, in order, with
// the clock standing still.
TEST_F(QVDMediaPlayerTest, TotalTimeZero) {
  ZGLQVDMediaPlayer player;
  OpenMovie(player, 0);
  m_clock.nStep = 0;
  EXPECT_EQ(player.GetTotalLength(), 0u);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(m_listener.WaitFor([](auto&, auto& ends) { return !ends.empty(); }));
  ASSERT_EQ(player.Stop(), 0);
  const std::vector<int64_t> frames = m_listener.Frames();
  ASSERT_EQ(frames.size(), 11u);
  ExpectConsecutive(frames, 0, frames.size());
  EXPECT_EQ(player.GetPosition(), 0u);
  EXPECT_EQ(player.SeekPosition(100), 0);  // no time: frame 0
  EXPECT_EQ(player.GetCurrentFrame(), 0);
}

// The movie's sound reaches the sound player from the frame playing
// starts at: from the start, and after a seek by milliseconds.
TEST_F(QVDMediaPlayerTest, SoundFromThePlayingFrame) {
  const std::vector<int16_t> sound = SoundTest::Tones(size_t{12} * kPlayerSamplesPerFrame, 2, {0.011, 0.029}, 4000);
  ZGLQVDMediaPlayer player;
  OpenMovie(player, 480, &sound);
  ASSERT_NE(m_pCapture, nullptr);
  EXPECT_EQ(m_pCapture->format.frequency, 22050u);
  EXPECT_EQ(m_pCapture->format.channels, 2u);
  EXPECT_EQ(m_pCapture->format.bitsPerSample, 16u);
  // The whole track as the decoder gives it.
  SSystem::SSmartBuffer copy(m_file);
  const std::vector<int16_t> whole = MediaTest::DecodeSoundTrack(copy);
  ASSERT_EQ(whole.size(), sound.size());
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(m_listener.WaitFor([](auto&, auto& ends) { return !ends.empty(); }));
  ASSERT_EQ(player.Stop(), 0);
  EXPECT_EQ(m_pCapture->Written(), whole);
  EXPECT_GE(m_pCapture->nPlays.load(), 1);

  m_pCapture->Forget();
  ASSERT_EQ(player.SeekPosition(200), 0);  // 200 ms: frame 5
  EXPECT_EQ(player.GetCurrentFrame(), 5);
  EXPECT_EQ(player.GetPosition(), 200u);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(m_listener.WaitFor([](auto&, auto& ends) { return ends.size() >= 2; }));
  ASSERT_EQ(player.Stop(), 0);
  const std::vector<int16_t> after = m_pCapture->Written();
  const size_t nStart = size_t{2} * kPlayerSamplesPerFrame * 5;
  ASSERT_EQ(after.size(), whole.size() - nStart);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), whole.begin() + static_cast<ptrdiff_t>(nStart)));
  float fVolume = 0.5f;
  EXPECT_EQ(player.SetVolume(&fVolume, 1), 0);
  fVolume = 0;
  EXPECT_EQ(player.GetVolume(&fVolume, 1), 0);
  EXPECT_EQ(fVolume, 0.5f);
}

// Seeking converts milliseconds into frames, also while playing (frames
// of 1 s keep the thread playing meanwhile).
TEST_F(QVDMediaPlayerTest, SeekPositionInMilliseconds) {
  ZGLQVDMediaPlayer player;
  OpenMovie(player, 12000);
  for (const auto& [nPosition, nFrame] :
       {std::pair<int64_t, int64_t>{5000, 5}, {11999, 11}, {0, 0}, {50000, 11}, {2100, 2}, {-40, 0}}) {
    ASSERT_EQ(player.SeekPosition(nPosition), 0);
    EXPECT_EQ(player.GetCurrentFrame(), nFrame) << nPosition;
    EXPECT_EQ(player.GetPosition(), static_cast<uint64_t>(nFrame * 1000)) << nPosition;
  }
  m_clock.nStep = 0;
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_EQ(player.SeekPosition(10000), 0);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_GE(player.GetPosition(), 10000u);  // under the player's lock, while the thread plays on
  ASSERT_EQ(player.Stop(), 0);
}

// DrawVideo paints the current frame scaled into the rectangle through the
// software paint context; without a movie nothing is drawn.
TEST_F(QVDMediaPlayerTest, DrawVideoThroughAPaintContext) {
  ZGLQVDMediaPlayer player;
  ZorvikGL::ZGLSmartImage target;
  ASSERT_EQ(target.CreateBuffer(100, 60, ZorvikGL::formatARGB, 32), 0);
  ZorvikGL::ZGLImageBuffer* pTarget = target.GetImageBuffer();
  for (int32_t y = 0; y < 60; ++y) {
    std::memset(pTarget->pPixels + static_cast<ptrdiff_t>(y) * pTarget->pitchLine, 0, 400);
  }
  ZorvikGL::ZGLPaintContext context;
  ASSERT_EQ(context.AttachTargetImage(&target, nullptr, nullptr), 0);
  const ZorvikGL::ZGLImageRect rect = {10, 6, 80, 48};
  EXPECT_EQ(player.DrawVideo(&context, &rect, 0, 0), 1);
  OpenMovie(player);
  ASSERT_EQ(player.SeekPosition(120), 0);
  ASSERT_EQ(player.DrawVideo(&context, &rect, ZorvikGL::paintUnsmoothStretch, 0), 0);
  context.DetachTargetImage();
  const MediaTest::Image frame = MediaTest::FromImageObject(*player.GetCurrentFrameImage());
  int nMatches = 0;
  for (int32_t y = 1; y < 24; y += 3) {
    for (int32_t x = 1; x < 40; x += 3) {
      const uint8_t* pShown = pTarget->pPixels + static_cast<ptrdiff_t>(6 + 2 * y) * pTarget->pitchLine + (10 + 2 * x) * 4;
      const uint8_t* pFrame = frame.Pixel(x, y);
      nMatches += std::abs(pShown[0] - pFrame[0]) <= 2 && std::abs(pShown[1] - pFrame[1]) <= 2 &&
                  std::abs(pShown[2] - pFrame[2]) <= 2;
    }
  }
  EXPECT_GE(nMatches, 8 * 13 * 9 / 10);
  // Outside the rectangle nothing changed.
  EXPECT_EQ(pTarget->pPixels[2 * pTarget->pitchLine + 2 * 4 + 1], 0);
}

// A clone plays the same movie from its own copy of the file and shares
// the drawing mutex; a movie opened by path reads from the disk.
TEST_F(QVDMediaPlayerTest, CloneAndOpenByPath) {
  ZorvikTest::TempDirectory directory;
  const std::string path = directory / "pan.qvd";
  {
    SSystem::SSmartBuffer file;
    MediaTest::WriteTestMovie(file, false, 12, 4, 3, 40, 24, 480);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    FILE* pOut = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pOut, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), pOut);
    std::fclose(pOut);
  }
  ZGLQVDMediaPlayer player;
  EXPECT_EQ(player.Open(u"/nonexistent/movie.qvd", 0, nullptr), 1);
  SSystem::SString widePath;
  widePath.FromMultiByte(path.c_str());
  ASSERT_EQ(player.Open(widePath.GetString(), 0, nullptr), 0);
  SSystem::SSharableMutex mutex;
  player.SetDrawingMutex(&mutex);
  ASSERT_EQ(player.SeekPosition(200), 0);
  std::unique_ptr<ZorvikGL::ZGLAudioPlayerInterface> clone(player.ClonePlayer());
  ASSERT_NE(clone, nullptr);
  auto* pClone = static_cast<ZGLQVDMediaPlayer*>(clone.get());
  EXPECT_EQ(&pClone->DrawingMutex(), &mutex);
  EXPECT_EQ(pClone->GetTotalLength(), 480u);
  EXPECT_EQ(pClone->GetCurrentFrame(), 0);
  EXPECT_EQ(player.GetCurrentFrame(), 5);
  EXPECT_TRUE(clone->IsKindOf(&ZorvikGL::ZGLMediaPlayerInterface::m_RuntimeClass));
  EXPECT_TRUE(clone->IsKindOf(&OXMIR::ZGLMovieFilePlayer::m_RuntimeClass));
  clone.reset();
  player.Close();
}

// The player's input streams read the movie from a copy of its file of
// their own: the sound as the decoder gives it, from the start and after a
// seek, and the frames one after the other, as a reader shows them.
TEST_F(QVDMediaPlayerTest, InputStreams) {
  const std::vector<int16_t> sound = SoundTest::Tones(size_t{12} * kPlayerSamplesPerFrame, 2, {0.017, 0.023}, 3000);
  ZGLQVDMediaPlayer player;
  EXPECT_EQ(player.GetVideoInputStream(), nullptr);
  OpenMovie(player, 480, &sound);
  SSystem::SSmartBuffer copy(m_file);
  const std::vector<int16_t> whole = MediaTest::DecodeSoundTrack(copy);
  ZorvikGL::ZGLVideoInputStream* pVideo = player.GetVideoInputStream();
  ZorvikGL::ZGLAudioInputStream* pAudio = player.GetAudioInputStream();
  ASSERT_NE(pVideo, nullptr);
  ASSERT_NE(pAudio, nullptr);
  EXPECT_EQ(static_cast<ZorvikGL::ZGLQVDMediaInputStream*>(pVideo),
            static_cast<ZorvikGL::ZGLQVDMediaInputStream*>(pAudio));
  ZorvikGL::ZGLSoundFormat format{};
  ASSERT_EQ(pAudio->GetAudioFormat(&format), 0);
  EXPECT_EQ(format.frequency, 22050u);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(format.bitsPerSample, 16u);
  EXPECT_EQ(pAudio->GetAudioLength(), 12u * kPlayerSamplesPerFrame);
  std::vector<int16_t> read(whole.size() + 64);
  ASSERT_EQ(pAudio->ReadAudio(read.data(), static_cast<unsigned>(read.size() / 2)), whole.size() / 2);
  read.resize(whole.size());
  EXPECT_EQ(read, whole);
  EXPECT_EQ(pAudio->ReadAudio(read.data(), 10), 0u);
  ZorvikGL::ZGLMediaOptionalInfo optional;
  optional.m_nFlags = 7;
  EXPECT_EQ(pVideo->GetVideoOptinalInfo(&optional), 0);
  EXPECT_EQ(optional.m_nFlags, 0u);  // no description
  EXPECT_EQ(pVideo->GetVideoLength(), 12u);
  EXPECT_EQ(pVideo->GetVideoDuration(), 480u);

  ZorvikGL::ZGLImageInfo info{};
  ASSERT_EQ(pVideo->GetImageFormat(&info), 0);
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 24);
  OXMIR::ZGLMovieFilePlayer reader;
  SSystem::SSmartBuffer second(m_file);
  second.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(reader.Open(&second, false), 0);
  for (int n = 0; n < 12; ++n) {
    MediaTest::Image frame(ZorvikGL::formatRGB, 32, 40, 24);
    const ZorvikGL::ZGLImageInfo record = frame.Record();
    ASSERT_EQ(pVideo->ReadFrame(&record, frame.pixels.data()), 0);
    EXPECT_EQ(ImageTest::FirstDifference(MediaTest::FromImageObject(*reader.GetCurrentFrameImage()), frame), "")
        << "frame " << n;
    reader.ProceedFrames(0);
  }
  ASSERT_EQ(pVideo->SeekFrame(5), 0);
  std::vector<int16_t> after(whole.size());
  const unsigned nRead = pAudio->ReadAudio(after.data(), static_cast<unsigned>(after.size() / 2));
  const size_t nStart = size_t{2} * kPlayerSamplesPerFrame * 5;
  ASSERT_EQ(size_t{nRead} * 2, whole.size() - nStart);
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + nRead * 2, whole.begin() + static_cast<ptrdiff_t>(nStart)));
  EXPECT_EQ(pAudio->SeekAudio(22050), 0);  // 1 s: past the end, the last frame
  player.Close();
  EXPECT_EQ(player.GetAudioInputStream(), nullptr);
}

}  // namespace
