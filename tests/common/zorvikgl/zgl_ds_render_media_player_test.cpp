// The render media player and its picture stream, with movies made at test
// time by the ffmpeg program (a numbered test pattern at 320 × 240, 25 fps):
// decoded frames equal ffmpeg's own decode; frames are handed to the
// listener in order and never more than a frame before their time, the end
// is heard and playing ends; loops go back to their start; a movie
// inside a larger engine file plays from where the file stands; Stop and
// Close while the presentation thread waits for the player lock return; a
// replaced listener is not called once it was returned;
// damaged and cut movies end cleanly; the media player facade falls back to
// this player; DrawVideo paints the current frame, equal to ffmpeg's decode
// of it, into the software paint buffer, scaled to the rectangle. On the
// test desktop's null sink: the movie's tone is heard, with its volume and
// balance, paused and restarted with the pictures; a loop set after the end
// holds every time; a file of sound alone plays to its end and loops.
#include "linux/zorvikgl/zgl_ds_render_media_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "common/system/s_file.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_sharable_mutex.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_media_player_frame_notification.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_video_input_stream.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "linux/zorvikgl/zgl_ds_video_stream.h"
#include "paint_test_support.h"
#include "support/bare_window.h"
#include "support/live_sink_test.h"
#include "support/null_render_context.h"
#include "support/media_files.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::ZGLDSRenderMediaPlayer;
using ZorvikGL::ZGLDSVideoStream;
using ZorvikGL::ZGLMediaPlayerInterface;

constexpr int kRenderTestWidth = 320;
constexpr int kRenderTestHeight = 240;
constexpr size_t kRenderTestFrameBytes = size_t(kRenderTestWidth) * kRenderTestHeight * 4;
// How early a frame may be shown: at once when its time is less than a
// frame away, and scheduled 8 ms early for the display.
constexpr uint64_t kRenderTestEarlyMs = 40 + 8;

std::u16string RenderTestWide(const std::string& text) { return {text.begin(), text.end()}; }

bool RenderTestFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
  std::string output;
  const int status = ZorvikTest::RunProgram(args, output);
  if (status != 0) {
    std::fprintf(stderr, "ffmpeg failed (%d): %s\n", status, output.c_str());
  }
  return status == 0;
}

std::vector<uint8_t> RenderTestBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double RenderTestPsnr(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 4 == 3) {
      continue;  // alpha
    }
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
    ++count;
  }
  return sum == 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

class RenderListener : public ZorvikGL::ZGLMediaPlayerFrameNotification {
 public:
  int NotifyFrameUpdate(ZGLMediaPlayerInterface* player) override {
    const uint64_t position = player->GetPosition();
    std::lock_guard<std::mutex> held(m_lock);
    m_positions.push_back(position);
    return 0;
  }
  int NotifyEndOfDuration(ZGLMediaPlayerInterface* /*player*/) override {
    ++m_nEnds;
    return 0;
  }
  size_t Frames() {
    std::lock_guard<std::mutex> held(m_lock);
    return m_positions.size();
  }
  std::vector<uint64_t> Positions() {
    std::lock_guard<std::mutex> held(m_lock);
    return m_positions;
  }
  std::atomic<int> m_nEnds{0};

 private:
  std::mutex m_lock;
  std::vector<uint64_t> m_positions;
};

// A numbered test pattern of seconds at 25 fps in dir, with a 1 kHz tone
// when sound is asked for.
std::string RenderTestMakeMovie(const ZorvikTest::TempDirectory& dir, const std::string& name, double seconds,
                                bool sound) {
  const std::string path = dir / name;
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   "testsrc2=size=320x240:rate=25:duration=" + duration +
                                       ",drawtext=text=%{n}:fontsize=48:x=10:y=10"};
  if (sound) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=1000:duration=" + duration});
  }
  // No pictures that the decoder may leave out to catch up: every frame
  // counts as drawn or dropped.
  args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-bf", "0"});
  if (sound) {
    args.insert(args.end(), {"-c:a", "aac"});
  }
  args.push_back(path);
  if (!RenderTestFfmpeg(args)) {
    // Without the text filter (no font on the machine) the pattern still
    // changes every frame.
    args[3] = "testsrc2=size=320x240:rate=25:duration=" + duration;
    EXPECT_TRUE(RenderTestFfmpeg(args));
  }
  return path;
}

// A window whose paint context records each picture drawn and how, and
// counts the contexts handed out and given back.
class RenderViewWindow : public ZorvikTest::BareWindow {
 public:
  class Context : public ZorvikTest::NullRenderContext {
   public:
    int DrawImage(const ZorvikGL::ZGLPaintParam* param, ZorvikGL::ZGLImageObject*,
                  const ZorvikGL::ZGLImageRect*) override {
      std::lock_guard<std::mutex> held(lock);
      affine = *param->pAffine;
      ++draws;
      return 0;
    }
    std::mutex lock;
    ZorvikGL::ZGLAffine affine{};
    int draws = 0;
  };
  ZorvikGL::S3DRenderContextInterface* GetRenderContext(void* argument) override {
    EXPECT_EQ(argument, reinterpret_cast<void*>(intptr_t{-1}));
    ++m_nHanded;
    return &m_context;
  }
  void ReleaseRenderContext(ZorvikGL::S3DRenderContextInterface* context) override {
    EXPECT_EQ(context, &m_context);
    ++m_nReturned;
  }
  int Draws() {
    std::lock_guard<std::mutex> held(m_context.lock);
    return m_context.draws;
  }
  Context m_context;
  std::atomic<int> m_nHanded{0};
  std::atomic<int> m_nReturned{0};
};

class RenderMediaPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }

  std::string MakeMovie(const std::string& name, double seconds, bool sound = true) {
    return RenderTestMakeMovie(m_dir, name, seconds, sound);
  }
  // Opens the movie at path and plays it to its end, the listener hearing
  // it; false when it does not open or end.
  static bool PlayToEnd(ZGLDSRenderMediaPlayer& player, const std::string& path, RenderListener& listener) {
    if (player.Open(RenderTestWide(path).c_str(), 0, nullptr) != 0) {
      return false;
    }
    player.SetNotificationListener(&listener);
    const bool ended = player.Play(0) == 0 &&
                       ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60));
    player.SetNotificationListener(nullptr);
    return ended;
  }
  // The picture stream of the movie at path.
  static bool OpenStream(ZGLDSVideoStream& stream, const std::string& path) {
    ZorvikGL::zglPrepareLibav();
    SSystem::SFile* file = SSystem::SFile::NewOpenFile(RenderTestWide(path).c_str(), SSystem::modeRead);
    if (file == nullptr) {
      return false;
    }
    auto* source = new ZorvikGL::ZGLDSFileSource(file, true);
    if (stream.Open(source) != 0) {
      delete source;
      return false;
    }
    return true;
  }

  ZorvikTest::TempDirectory m_dir;
};

TEST_F(RenderMediaPlayerTest, ThePictureStreamDecodesEveryFrameAsFfmpegDoesAndSeeks) {
  const std::string movie = MakeMovie("pattern.mp4", 2.0);
  const std::string raw = m_dir / "pattern.bgra";
  ASSERT_TRUE(RenderTestFfmpeg({"-i", movie, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
  const std::vector<uint8_t> reference = RenderTestBytes(raw);
  ASSERT_EQ(reference.size(), kRenderTestFrameBytes * 50);

  ZGLDSVideoStream stream;
  ASSERT_TRUE(OpenStream(stream, movie));
  EXPECT_NEAR(stream.GetDurationMs(), 2000, 100);
  EXPECT_EQ(stream.GetFrameDurationMs(), 40);
  ZGLDSVideoStream::Frame frame;
  int count = 0;
  while (stream.ReadFrame(frame)) {
    SCOPED_TRACE(count);
    ASSERT_LT(count, 50);
    EXPECT_EQ(frame.startMs, count * 40);
    ASSERT_EQ(frame.width, kRenderTestWidth);
    ASSERT_EQ(frame.height, kRenderTestHeight);
    EXPECT_GE(RenderTestPsnr(frame.pixels.data(), reference.data() + kRenderTestFrameBytes * count,
                             kRenderTestFrameBytes),
              40.0);
    EXPECT_EQ(frame.pixels[3], 255);
    ++count;
  }
  EXPECT_EQ(count, 50);
  EXPECT_FALSE(stream.ReadFrame(frame));  // the end stays the end

  for (const int target : {1000, 1220, 0}) {
    SCOPED_TRACE(target);
    stream.Seek(target);
    ASSERT_TRUE(stream.ReadFrame(frame));
    EXPECT_EQ(frame.startMs, target / 40 * 40);  // the frame shown at that time
    EXPECT_GE(RenderTestPsnr(frame.pixels.data(), reference.data() + kRenderTestFrameBytes * (target / 40),
                             kRenderTestFrameBytes),
              40.0);
  }
}

TEST_F(RenderMediaPlayerTest, FramesComeInOrderNeverEarlyAndTheEndEndsPlaying) {
  const std::string movie = MakeMovie("movie.mp4", 4.0);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  EXPECT_EQ(player.GetSampleFrequency(), 1000u);
  EXPECT_NEAR(double(player.GetTotalLength()), 4000, 100);
  ZorvikGL::ZGLSize size{-1, -1};
  EXPECT_EQ(player.GetVideoSize(&size), 0);
  EXPECT_EQ(size.w, 0);
  EXPECT_EQ(size.h, 0);
  RenderListener listener;
  EXPECT_EQ(player.SetNotificationListener(&listener), nullptr);

  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(player.IsPlaying());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > 0; }));
  EXPECT_EQ(player.GetVideoSize(&size), 0);
  EXPECT_EQ(size.w, kRenderTestWidth);
  EXPECT_EQ(size.h, kRenderTestHeight);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(listener.m_nEnds, 1);
  // Every frame was shown or dropped for lateness; none is shown before
  // its time (frame i starts at 40 i ms, and a drop only moves later
  // frames further down the list).
  EXPECT_EQ(player.GetFramesDrawn() + player.GetFramesDropped(), 100);
  // Frames per 100 seconds: 25 a second at the most (paced by the clock).
  const int32_t rate = player.GetAverageFrameRate();
  EXPECT_GT(rate, 0);
  EXPECT_LE(rate, 2600);
  // Frames drawn on time: none more than a frame early on average, and the
  // deviations are deviations.
  EXPECT_GT(player.GetAverageSyncOffset(), -48);
  EXPECT_GE(player.GetJitter(), 0);
  EXPECT_GE(player.GetDeviationSyncOffset(), 0);
  std::printf("frames drawn %d, dropped %d, frames per 100 s %d, jitter %d ms, sync offset %d ms (deviation %d)\n",
              player.GetFramesDrawn(), player.GetFramesDropped(), rate, player.GetJitter(),
              player.GetAverageSyncOffset(), player.GetDeviationSyncOffset());
  const std::vector<uint64_t> positions = listener.Positions();
  EXPECT_EQ(positions.size(), size_t(player.GetFramesDrawn()));
  for (size_t i = 0; i < positions.size(); ++i) {
    EXPECT_GE(positions[i] + kRenderTestEarlyMs, i * 40) << "frame " << i;
  }
  // At the end the position is where the movie stops.
  EXPECT_EQ(player.GetPosition(), player.GetTotalLength());
  // The last frame stays in the frame image.
  std::vector<uint8_t> pixels(kRenderTestFrameBytes);
  EXPECT_EQ(player.ReadCurrentFrame(pixels.data(), kRenderTestWidth, kRenderTestHeight), 0);

  // Playing again after the end starts from the beginning.
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > positions.size(); }));
  EXPECT_LT(player.GetPosition(), 3900u);
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(player.SetNotificationListener(nullptr), &listener);
  EXPECT_EQ(player.Close(), 0);
  EXPECT_EQ(player.GetVideoSize(&size), 1);
  EXPECT_EQ(player.Play(0), 1);
}

TEST_F(RenderMediaPlayerTest, ThePictureStreamLeavesOutPicturesNoOtherNeedsWhenAsked) {
  // Two pictures between references that no other picture refers to.
  const std::string movie = m_dir / "bframes.mp4";
  ASSERT_TRUE(RenderTestFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-c:v", "libx264",
                                "-pix_fmt", "yuv420p", "-g", "25", "-bf", "2", "-x264-params",
                                "b-adapt=0:b-pyramid=0", movie}));
  ZGLDSVideoStream stream;
  ASSERT_TRUE(OpenStream(stream, movie));
  const auto countFrames = [&stream] {
    ZGLDSVideoStream::Frame frame;
    int count = 0;
    int64_t last = -1;
    while (stream.ReadFrame(frame)) {
      EXPECT_GT(frame.startMs, last);
      last = frame.startMs;
      ++count;
    }
    return count;
  };
  stream.SetSkipNonReference(true);
  const int skipping = countFrames();
  EXPECT_GT(skipping, 10);
  EXPECT_LE(skipping, 20);  // 2 of every 3 left out, but for the key frames
  stream.SetSkipNonReference(false);
  stream.Seek(0);
  EXPECT_EQ(countFrames(), 50);
}

TEST_F(RenderMediaPlayerTest, FramesInTheSinksLayoutsLandInTheFrameImage) {
  // Raw pictures in each layout the sink takes as it is (the 4:2:2 layout
  // Y U Y V stands for both of its names).
  // The engine reads YUV at full range with its own short coefficients:
  // the pictures are made at full range, and compared with ffmpeg's exact
  // reading of them.
  const struct {
    const char* pixelFormat;
    double minPsnr;
  } layouts[] = {{"bgr24", 99}, {"bgr0", 99}, {"bgra", 99}, {"yuyv422", 40}, {"yvyu422", 40}, {"uyvy422", 40}};
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.pixelFormat);
    const std::string movie = m_dir / (std::string(layout.pixelFormat) + ".nut");
    ASSERT_TRUE(RenderTestFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-vf",
                                  "scale=out_range=full", "-c:v", "rawvideo", "-pix_fmt", layout.pixelFormat, movie}));
    const std::string raw = m_dir / "layout.bgra";
    ASSERT_TRUE(RenderTestFfmpeg(
        {"-i", movie, "-vf", "scale=in_range=full", "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::vector<uint8_t> reference = RenderTestBytes(raw);
    ASSERT_EQ(reference.size(), kBytes * 5);
    ZGLDSRenderMediaPlayer player;
    RenderListener listener;
    ASSERT_TRUE(PlayToEnd(player, movie, listener));
    // The last frame shown stays in the frame image.
    std::vector<uint8_t> current(kBytes);
    ASSERT_EQ(player.ReadCurrentFrame(current.data(), kWidth, kHeight), 0);
    double best = 0;
    for (size_t frame = 0; frame < 5; ++frame) {
      best = std::max(best, RenderTestPsnr(current.data(), reference.data() + kBytes * frame, kBytes));
    }
    EXPECT_GE(best, layout.minPsnr);
    std::printf("%s: %.1f dB\n", layout.pixelFormat, best);
  }
}

TEST_F(RenderMediaPlayerTest, AFrameInARefusedLayoutEndsThePicturesUntilASeek) {
  // Pictures of B, G, R bytes, then of 16-bit 5-6-5 pixels, one after the other.
  std::string bytes;
  for (const char* pixelFormat : {"bgr24", "rgb565le"}) {
    const std::string part = m_dir / (std::string(pixelFormat) + ".bmps");
    ASSERT_TRUE(RenderTestFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=0.2", "-c:v", "bmp",
                                  "-pix_fmt", pixelFormat, "-f", "image2pipe", part}));
    const std::vector<uint8_t> partBytes = RenderTestBytes(part);
    bytes.append(partBytes.begin(), partBytes.end());
  }
  const std::string movie = m_dir / "changing.bmps";
  std::ofstream(movie, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

  ZGLDSVideoStream stream;
  ASSERT_TRUE(OpenStream(stream, movie));
  ZGLDSVideoStream::Frame frame;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    int count = 0;
    while (stream.ReadFrame(frame)) {
      EXPECT_EQ(frame.depth, 24u);
      ++count;
    }
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(stream.HasLayoutError());
    EXPECT_FALSE(stream.ReadFrame(frame));  // refused until a seek
    stream.Seek(0);
    EXPECT_FALSE(stream.HasLayoutError());
  }

  ZGLDSRenderMediaPlayer player;
  RenderListener listener;
  ASSERT_TRUE(PlayToEnd(player, movie, listener));
  EXPECT_EQ(listener.m_nEnds, 1);
  EXPECT_EQ(player.GetFramesDrawn() + player.GetFramesDropped(), 5);
}

TEST_F(RenderMediaPlayerTest, WithoutAListenerFramesAreDrawnIntoTheViewWindow) {
  const std::string movie = MakeMovie("view.mp4", 1.0, false);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderViewWindow window;
  const ZorvikGL::ZGLImageRect view{10, 20, kRenderTestWidth / 2, kRenderTestHeight * 2};
  EXPECT_EQ(player.SetVideoView(&window, &view, 0, 0), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(window.Draws(), player.GetFramesDrawn());
  EXPECT_EQ(window.m_nHanded, window.m_nReturned);
  const ZorvikGL::ZGLAffine& affine = window.m_context.affine;
  EXPECT_FLOAT_EQ(affine.a11, 0.5f);
  EXPECT_FLOAT_EQ(affine.a22, 2.0f);
  EXPECT_FLOAT_EQ(affine.a13, 10.0f);
  EXPECT_FLOAT_EQ(affine.a23, 20.0f);
  // A listener takes the frames instead.
  RenderListener listener;
  player.SetNotificationListener(&listener);
  const int draws = window.Draws();
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_GT(listener.Frames(), 0u);
  EXPECT_EQ(window.Draws(), draws);
  player.SetNotificationListener(nullptr);
}

TEST_F(RenderMediaPlayerTest, TheStreamReadersAreTheAVIReaderOnThePath) {
  const std::string avi = m_dir / "movie.avi";
  ASSERT_TRUE(RenderTestFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f", "lavfi", "-i",
                                "sine=frequency=1000:duration=1", "-c:v", "mpeg4", "-q:v", "2", "-c:a", "pcm_s16le",
                                avi}));
  const std::string raw = m_dir / "movie.bgra";
  ASSERT_TRUE(RenderTestFfmpeg({"-i", avi, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
  const std::vector<uint8_t> reference = RenderTestBytes(raw);
  ASSERT_EQ(reference.size(), kRenderTestFrameBytes * 25);

  ZGLDSRenderMediaPlayer player;
  EXPECT_EQ(player.GetVideoInputStream(), nullptr);  // nothing open
  ASSERT_EQ(player.Open(RenderTestWide(avi).c_str(), 0, nullptr), 0);
  ZorvikGL::ZGLVideoInputStream* video = player.GetVideoInputStream();
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(player.GetVideoInputStream(), video);  // one reader
  ZorvikGL::ZGLAudioInputStream* audio = player.GetAudioInputStream();
  ASSERT_NE(audio, nullptr);
  ZorvikGL::ZGLSoundFormat sound{};
  EXPECT_EQ(audio->GetAudioFormat(&sound), 0);
  EXPECT_EQ(sound.channels, 1u);
  EXPECT_EQ(video->GetVideoLength(), 25u);
  const ZorvikGL::ZGLImageInfo info{ZorvikGL::formatRGB, 32, kRenderTestWidth, kRenderTestHeight, {0, 0}, 0, 4,
                                    kRenderTestWidth * 4, 0};
  std::vector<uint8_t> pixels(kRenderTestFrameBytes);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(video->ReadFrame(&info, pixels.data()), 0);
    EXPECT_GE(RenderTestPsnr(pixels.data(), reference.data() + kRenderTestFrameBytes * frame, kRenderTestFrameBytes),
              40.0);
  }
  EXPECT_EQ(player.Close(), 0);
  EXPECT_EQ(player.GetAudioInputStream(), nullptr);

  // A file the AVI reader does not read gives none.
  const std::string mp4 = MakeMovie("movie.mp4", 1.0, false);
  ASSERT_EQ(player.Open(RenderTestWide(mp4).c_str(), 0, nullptr), 0);
  EXPECT_EQ(player.GetVideoInputStream(), nullptr);
}

TEST_F(RenderMediaPlayerTest, PauseHoldsTheClockAndSeekMovesIt) {
  const std::string movie = MakeMovie("seek.mp4", 4.0, false);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  float volumes[2] = {};
  EXPECT_EQ(player.GetVolume(volumes, 2), 1);  // no sound
  EXPECT_EQ(player.SetVolume(volumes, 2), 1);
  EXPECT_EQ(player.SeekPosition(3000), 0);
  EXPECT_EQ(player.GetPosition(), 3000u);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > 0; }));
  EXPECT_GE(listener.Positions()[0] + kRenderTestEarlyMs, 3000u);
  EXPECT_EQ(player.Pause(), 0);
  EXPECT_TRUE(player.IsPaused());
  const size_t frames = listener.Frames();
  // The paused sink receives the next frame and holds it: the position is
  // the start of the last frame received.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t held = player.GetPosition();
  EXPECT_EQ(held % 40, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(player.GetPosition(), held);
  EXPECT_LE(listener.Frames(), frames + 1);  // one may have been on its way
  EXPECT_EQ(player.Restart(), 0);
  EXPECT_FALSE(player.IsPaused());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(listener.m_nEnds, 1);
  player.SetNotificationListener(nullptr);
}

TEST_F(RenderMediaPlayerTest, LoopsGoBackToTheirStart) {
  const std::string movie = MakeMovie("loop.mp4", 1.0, false);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  // The whole movie again and again.
  EXPECT_EQ(player.SetLoop(true, -1, -1), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nEnds >= 2; }, std::chrono::seconds(60)));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_GT(listener.Frames(), 25u);
  // Up to a loop end: the position never passes it.
  player.Stop();
  EXPECT_EQ(player.SetLoop(true, 200, 600), 0);
  player.SeekPosition(200);
  const int ends = listener.m_nEnds;
  const size_t before = listener.Frames();
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nEnds >= ends + 2; }, std::chrono::seconds(60)));
  EXPECT_TRUE(player.IsPlaying());
  const std::vector<uint64_t> positions = listener.Positions();
  for (size_t i = before; i < positions.size(); ++i) {
    EXPECT_GE(positions[i] + kRenderTestEarlyMs, 200u);
    EXPECT_LT(positions[i], 700u);  // the clock runs on a little while the frame is handed on
  }
  player.SetNotificationListener(nullptr);
}

TEST_F(RenderMediaPlayerTest, AMovieInsideALargerEngineFilePlaysFromWhereTheFileStands) {
  const std::string movie = MakeMovie("inner.mp4", 1.0);
  std::vector<uint8_t> bytes(4096, 0x5A);
  const std::vector<uint8_t> movieBytes = RenderTestBytes(movie);
  bytes.insert(bytes.end(), movieBytes.begin(), movieBytes.end());
  bytes.resize(bytes.size() + 1000, 0xA5);
  SSystem::SMemoryReferenceFile memory(bytes.data(), static_cast<unsigned>(bytes.size()));
  memory.Seek(4096, SSystem::SFileInterface::SeekBegin);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Create(&memory, false, 0), 0);
  EXPECT_TRUE(player.GetPath().IsEmpty());
  RenderListener listener;
  player.SetNotificationListener(&listener);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(player.GetFramesDrawn() + player.GetFramesDropped(), 25);
  EXPECT_EQ(listener.m_nEnds, 1);
  player.SetNotificationListener(nullptr);
  // A clone of a player without a path opens nothing.
  ZorvikGL::ZGLAudioPlayerInterface* clone = player.ClonePlayer();
  EXPECT_FALSE(clone->IsPlaying());
  EXPECT_EQ(clone->Play(0), 1);
  delete clone;
}

TEST_F(RenderMediaPlayerTest, StopAndCloseReturnWhileThePresentationWaitsForThePlayerLock) {
  const std::string movie = MakeMovie("stop.mp4", 2.0, false);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
    player.SeekPosition(0);
    ASSERT_EQ(player.Play(0), 0);  // counts from 0 again
    // The frame counts as drawn before it is handed on under the lock.
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return player.GetFramesDrawn() > 0; }));
    EXPECT_EQ(player.Stop(), 0);
    if (round == 49) {
      ASSERT_EQ(player.Play(0), 0);
      ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return player.GetFramesDrawn() > 0; }));
      EXPECT_EQ(player.Close(), 0);
    }
    SSystem::g_mutexGlobal->Release();
  }
  EXPECT_EQ(listener.Frames(), 0u);  // every hand-off gave up
}

// A listener whose first notification waits until it was replaced (at
// most 2 s), and that notes any notification still running or starting
// once its replacement was returned.
class RenderReplacedListener : public ZorvikGL::ZGLMediaPlayerFrameNotification {
 public:
  int NotifyFrameUpdate(ZGLMediaPlayerInterface* /*player*/) override {
    Check();
    if (!m_bEntered.exchange(true)) {
      ZorvikTest::WaitUntil([&] { return m_bReplaced.load(); }, std::chrono::seconds(2));
    }
    Check();
    return 0;
  }
  int NotifyEndOfDuration(ZGLMediaPlayerInterface* /*player*/) override {
    Check();
    return 0;
  }
  void Check() {
    if (m_bReplaced.load()) {
      m_bCalledWhenReplaced = true;
    }
  }
  std::atomic<bool> m_bEntered{false};
  std::atomic<bool> m_bReplaced{false};
  std::atomic<bool> m_bCalledWhenReplaced{false};
};

TEST_F(RenderMediaPlayerTest, AReplacedListenerIsNoLongerCalledEvenByASharerOfThePlayerLock) {
  const std::string movie = MakeMovie("replace.mp4", 2.0, false);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderReplacedListener first;
  RenderListener second;
  player.SetNotificationListener(&first);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return first.m_bEntered.load(); }));
  // The presentation thread holds the player lock (the engine's) around the
  // notification: this thread shares it and passes it without waiting.
  ASSERT_EQ(SSystem::g_mutexGlobal->LockShared(), 0);
  EXPECT_EQ(player.SetNotificationListener(&second), &first);
  first.m_bReplaced = true;
  EXPECT_EQ(SSystem::g_mutexGlobal->UnlockShared(), 0);
  // The replacement hears what follows (the frames behind the wait may all
  // come too late to be shown, but the end is told).
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return second.Frames() > 0 || second.m_nEnds.load() > 0; }));
  EXPECT_EQ(player.Close(), 0);
  EXPECT_FALSE(first.m_bCalledWhenReplaced.load()) << "the replaced listener was called after it was returned";
}

TEST_F(RenderMediaPlayerTest, DamagedAndCutMoviesEndCleanly) {
  const std::string movie = MakeMovie("whole.mp4", 2.0, false);
  // A stream without an index at the end cut in the middle: the pictures
  // that are there play, then the movie ends.
  const std::string stream = m_dir / "whole.ts";
  ASSERT_TRUE(RenderTestFfmpeg({"-i", movie, "-c", "copy", stream}));
  std::vector<uint8_t> bytes = RenderTestBytes(stream);
  const std::string cut = m_dir / "cut.ts";
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() / 2));
  // Every 97th byte of the middle of the stream overwritten.
  for (size_t i = bytes.size() / 4; i < bytes.size() * 3 / 4; i += 97) {
    bytes[i] ^= 0xFF;
  }
  const std::string damaged = m_dir / "damaged.ts";
  std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  for (const std::string& path : {cut, damaged}) {
    SCOPED_TRACE(path);
    ZGLDSRenderMediaPlayer player;
    RenderListener listener;
    ASSERT_TRUE(PlayToEnd(player, path, listener))
        << "position " << player.GetPosition() << ", frames drawn " << player.GetFramesDrawn() << ", dropped "
        << player.GetFramesDropped() << ", heard " << listener.Frames() << ", ends " << listener.m_nEnds;
    EXPECT_EQ(listener.m_nEnds, 1);
    EXPECT_GT(listener.Frames(), 0u);
  }
  // Two streams end to end, the second's times 100 s on: it follows the
  // first at once.
  const std::string later = m_dir / "later.ts";
  ASSERT_TRUE(RenderTestFfmpeg({"-i", movie, "-c", "copy", "-output_ts_offset", "100", later}));
  const std::string joined = m_dir / "joined.ts";
  std::vector<uint8_t> both = RenderTestBytes(stream);
  const std::vector<uint8_t> second = RenderTestBytes(later);
  both.insert(both.end(), second.begin(), second.end());
  std::ofstream(joined, std::ios::binary).write(reinterpret_cast<const char*>(both.data()), std::streamsize(both.size()));
  {
    ZGLDSRenderMediaPlayer player;
    RenderListener listener;
    ASSERT_TRUE(PlayToEnd(player, joined, listener));  // not 100 s later
    EXPECT_EQ(player.GetFramesDrawn() + player.GetFramesDropped(), 100);
  }
  // Not a movie at all.
  const std::string text = m_dir / "text.mp4";
  std::ofstream(text) << "this is no movie\n";
  ZGLDSRenderMediaPlayer player;
  EXPECT_EQ(player.Open(RenderTestWide(text).c_str(), 0, nullptr), 1);
  EXPECT_EQ(player.Play(0), 1);
}

TEST_F(RenderMediaPlayerTest, TheMediaPlayerFacadeFallsBackToIt) {
  const std::string movie = MakeMovie("facade.mp4", 1.0);
  ZorvikGL::ZGLMediaPlayer facade;
  ASSERT_EQ(facade.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  EXPECT_NE(vkl_cast<ZGLDSRenderMediaPlayer>(facade.GetInnerPlayer()), nullptr);
  RenderListener listener;
  facade.SetNotificationListener(&listener);
  ASSERT_EQ(facade.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nEnds == 1; }, std::chrono::seconds(60)));
  EXPECT_GT(listener.Frames(), 0u);
  facade.SetNotificationListener(nullptr);
  facade.Stop();
}

TEST_F(RenderMediaPlayerTest, DrawVideoPaintsTheCurrentFrameScaledToTheRectangle) {
  const std::string movie = MakeMovie("draw.mp4", 2.0, false);
  const std::string raw = m_dir / "draw.bgra";
  ASSERT_TRUE(RenderTestFfmpeg({"-i", movie, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
  const std::vector<uint8_t> reference = RenderTestBytes(raw);
  ASSERT_EQ(reference.size(), kRenderTestFrameBytes * 50);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  auto target = paint_test::MakePaintImage(kRenderTestWidth, kRenderTestHeight, 0, ZorvikGL::formatRGB);
  ZorvikGL::ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  const ZorvikGL::ZGLImageRect whole{0, 0, kRenderTestWidth, kRenderTestHeight};
  EXPECT_NE(player.DrawVideo(&painter, &whole, 0, 0), 0);  // no frame yet
  RenderListener listener;
  player.SetNotificationListener(&listener);
  player.SeekPosition(1000);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > 0; }));
  player.Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a frame on its way lands
  std::vector<uint8_t> current(kRenderTestFrameBytes);
  ASSERT_EQ(player.ReadCurrentFrame(current.data(), kRenderTestWidth, kRenderTestHeight), 0);
  // The frame is one of ffmpeg's frames from 1 s on.
  double best = 0;
  size_t bestFrame = 0;
  for (size_t frame = 23; frame < 50; ++frame) {
    const double psnr = RenderTestPsnr(current.data(), reference.data() + kRenderTestFrameBytes * frame, kRenderTestFrameBytes);
    if (psnr > best) {
      best = psnr;
      bestFrame = frame;
    }
  }
  EXPECT_GE(best, 40.0) << "frame " << bestFrame;

  ASSERT_EQ(player.DrawVideo(&painter, &whole, 0, 0), 0);
  painter.Finish();
  painter.DetachTargetImage();
  const std::vector<uint32_t> painted = paint_test::ReadPaintPixels(*target);
  ASSERT_EQ(painted.size(), size_t(kRenderTestWidth) * kRenderTestHeight);
  EXPECT_GE(RenderTestPsnr(reinterpret_cast<const uint8_t*>(painted.data()), current.data(), kRenderTestFrameBytes), 40.0);

  // Half the size at an offset: the frame's top left pixel lands there, and
  // nothing is painted outside the rectangle.
  auto small = paint_test::MakePaintImage(kRenderTestWidth, kRenderTestHeight, 0, ZorvikGL::formatRGB);
  ASSERT_EQ(painter.AttachTargetImage(small.get(), nullptr, nullptr), 0);
  const ZorvikGL::ZGLImageRect half{100, 50, kRenderTestWidth / 2, kRenderTestHeight / 2};
  ASSERT_EQ(player.DrawVideo(&painter, &half, 0, 0), 0);
  painter.Finish();
  painter.DetachTargetImage();
  EXPECT_EQ(paint_test::ReadPaintPixel(*small, 99, 49), 0u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*small, 100 + kRenderTestWidth / 2 + 1, 50 + kRenderTestHeight / 2 + 1), 0u);
  EXPECT_NE(paint_test::ReadPaintPixel(*small, 100 + kRenderTestWidth / 4, 50 + kRenderTestHeight / 4), 0u);
  player.SetNotificationListener(nullptr);
}

class RenderMediaSoundTest : public ZorvikTest::LiveSinkTest {
 protected:
  ZorvikTest::TempDirectory m_dir;
};

TEST_F(RenderMediaSoundTest, TheMoviesToneIsHeardWithItsVolumeAndPausesWithThePictures) {
  const std::string movie = RenderTestMakeMovie(m_dir, "tone.mp4", 4.0, true);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > 5; }));

  const float gains[2] = {1.0f, 0.5f};
  EXPECT_EQ(player.SetVolume(gains, 2), 0);
  float volumes[2] = {};
  EXPECT_EQ(player.GetVolume(volumes, 2), 0);
  EXPECT_NEAR(volumes[0], 1.0f, 0.02f);
  EXPECT_NEAR(volumes[1], 0.5f, 0.02f);
  const float silent[2] = {0.0f, 0.0f};
  EXPECT_EQ(player.SetVolume(silent, 2), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1000); }));
  EXPECT_EQ(player.SetVolume(nullptr, 0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }));

  // A pause holds the sound and the pictures; a restart goes on from there.
  EXPECT_EQ(player.Pause(), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1000); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the next frame is received meanwhile
  const uint64_t held = player.GetPosition();
  const size_t frames = listener.Frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(player.GetPosition(), held);
  EXPECT_LE(listener.Frames(), frames + 1);
  EXPECT_EQ(player.Restart(), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1000); }));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.Frames() > frames + 1; }));
  EXPECT_GE(player.GetPosition() + 100, held);

  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(listener.m_nEnds, 1);
  EXPECT_GE(player.GetPosition(), 3990u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1000); }));
  // The pictures kept to the clock that followed the sound: none early.
  const std::vector<uint64_t> positions = listener.Positions();
  for (size_t i = 1; i < positions.size(); ++i) {
    EXPECT_GE(positions[i] + 100, positions[i - 1]) << "frame " << i;
  }
  player.SetNotificationListener(nullptr);
}

// A loop set after the movie has played to its end, then a seek to its
// start and Play: every time, the position stays below the loop end (and a
// frame) and each pass ends with one notification. Twenty times in a row,
// to catch a race between the loop's end, the seek and the restart.
TEST_F(RenderMediaSoundTest, ALoopSetAfterTheEndHoldsEveryTime) {
  const std::string movie = RenderTestMakeMovie(m_dir, "loop_after_end.mp4", 4.0, true);
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(movie).c_str(), 0, nullptr), 0);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    // To the end, from near it.
    ASSERT_EQ(player.SetLoop(false, 0, 0), 0);
    player.SeekPosition(3600);
    const int endsBefore = listener.m_nEnds;
    ASSERT_EQ(player.Play(0), 0);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(30)));
    ASSERT_EQ(listener.m_nEnds, endsBefore + 1);
    // The loop, then the seek and Play.
    ASSERT_EQ(player.SetLoop(true, 0, 2000), 0);
    player.SeekPosition(0);
    const int ends = listener.m_nEnds;
    ASSERT_EQ(player.Play(0), 0);
    uint64_t highest = 0;
    const auto start = std::chrono::steady_clock::now();
    // Two passes take 4 s; the end of the second may be told a little late
    // on a loaded machine.
    while (listener.m_nEnds < ends + 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(8)) {
      highest = std::max(highest, player.GetPosition());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(listener.m_nEnds, ends + 2);
    EXPECT_LE(highest, 2040u);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_EQ(player.Stop(), 0);
    if (HasFailure()) {
      break;
    }
  }
  player.SetNotificationListener(nullptr);
}

TEST_F(RenderMediaSoundTest, AFileOfSoundAlonePlaysToItsEndAndLoops) {
  const std::string path = m_dir / "tone.m4a";
  ASSERT_TRUE(ZorvikTest::MakeToneMedia(path, 1200, 1.5, "aac"));
  ZGLDSRenderMediaPlayer player;
  ASSERT_EQ(player.Open(RenderTestWide(path).c_str(), 0, nullptr), 0);
  ZorvikGL::ZGLSize size{-1, -1};
  EXPECT_EQ(player.GetVideoSize(&size), 0);
  EXPECT_EQ(size.w, 0);
  EXPECT_EQ(size.h, 0);
  EXPECT_NEAR(double(player.GetTotalLength()), 1500, 100);
  RenderListener listener;
  player.SetNotificationListener(&listener);
  ASSERT_EQ(player.Play(0), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return !player.IsPlaying(); }, std::chrono::seconds(60)));
  EXPECT_EQ(listener.m_nEnds, 1);
  EXPECT_GE(player.GetPosition(), 1400u);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1200); }));
  EXPECT_EQ(listener.Frames(), 0u);

  EXPECT_EQ(player.SetLoop(true, -1, -1), 0);
  ASSERT_EQ(player.Play(0), 0);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return listener.m_nEnds >= 3; }, std::chrono::seconds(60)));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(m_monitor.HearsTone(1200) || ZorvikTest::WaitUntil([&] { return m_monitor.HearsTone(1200); }));
  EXPECT_EQ(player.Stop(), 0);
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return !m_monitor.HearsTone(1200); }));
  player.SetNotificationListener(nullptr);
}

}  // namespace
