// The "audio_track" and "movie_track" controllers over media made by ffmpeg:
// what they decode ahead and hand their output (a capturing output stands
// in for the sound server), the resampler against a Python reference of its
// rule, the channel gains of volume and pan, jumps that seek instead of
// decoding the stretch between, silence past the end, the movie's frames
// decoded for the play position and drawn cropped, and (on the test
// desktop's null sink) the tone heard following the timeline.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>

#include "canvas_media_test_support.h"
#include "canvas_test_support.h"
#include "common/zorvikgl/zgl_audio_input_stream.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_video_input_stream.h"
#include "common/zorvikglx/render/zglx3d_canvas_audio_track_controller.h"
#include "common/zorvikglx/render/zglx3d_canvas_movie_track_controller.h"
#include "support/live_sink_test.h"
#include "support/wait_until.h"

namespace {

using namespace canvas_test;
using namespace canvas_media_test;
using ZorvikGL::S3DCanvasAudioTrackController;
using ZorvikGL::S3DCanvasMovieTrackController;

constexpr unsigned kRate = 48000;

std::string JoinSamples(const std::vector<int16_t>& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    text += (i != 0 ? "," : "") + std::to_string(values[i]);
  }
  return text;
}

std::vector<int16_t> SplitSamples(const std::string& text) {
  std::vector<int16_t> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    end = end == std::string::npos ? text.size() : end;
    values.push_back(static_cast<int16_t>(std::stoi(text.substr(start, end - start))));
    start = end + 1;
  }
  return values;
}

// The tone's samples (stereo, interleaved) from frame to frame + count.
std::vector<int16_t> ToneSamples(uint64_t frame, unsigned count) {
  std::unique_ptr<ZorvikGL::ZGLAudioPlayer> tone = OpenTone();
  ZorvikGL::ZGLAudioInputStream* stream = tone->GetAudioInputStream();
  std::vector<int16_t> samples(size_t(count) * 2);
  if (stream == nullptr) {
    ADD_FAILURE() << "no stream";
    return {};
  }
  stream->SeekAudio(static_cast<int64_t>(frame));
  unsigned got = 0;
  while (got < count) {
    const unsigned read = stream->ReadAudio(samples.data() + size_t(got) * 2, count - got);
    if (read == 0) {
      break;
    }
    got += read;
  }
  samples.resize(size_t(got) * 2);
  return samples;
}

// A canvas "c" in a composition of 60 frames a second with the track
// element, the tone "tone" and the movie "movie" as assets.
struct MediaScene : CanvasScene {
  explicit MediaScene(const std::string& track)
      : CanvasScene(CanvasElement("c", Value("canvas_width", "400") + Value("canvas_height", "300"), track),
                    "frames_per_sec='60' frame_scale='1'") {
    EXPECT_EQ(document.AddAsset(document.GetAssets(), u"tone", OpenTone().release(), u"audio", u"", u"", nullptr), 0);
    EXPECT_EQ(document.AddAsset(document.GetAssets(), u"movie", OpenMovie().release(), u"movie", u"", u"", nullptr),
              0);
    canvas = Canvas(u"c");
    if (canvas != nullptr) {
      canvas->ResolveAllReferences(composition.get());
    }
  }
  template <class T = S3DCanvasAudioTrackController>
  T* Track() {
    return ControllerOf<T>(u"c", u"t");
  }
  void At(double frame, int32_t mode) { composition->Seek(frame, mode); }
  S3DCanvasSerializer* canvas = nullptr;
};

std::string AudioTrack(const std::string& parameters = "") {
  return "<audio_track id='t'>" + Value("media_source", "tone") + parameters + "</audio_track>";
}

std::string MovieTrack(const std::string& parameters = "") {
  return "<movie_track id='t'>" + Value("media_source", "movie") + parameters + "</movie_track>";
}

TEST(CanvasAudioTrack, RowsAvailabilityAndTags) {
  ComposerTest::EngineScope engine;
  S3DCanvasAudioTrackController audio;
  ASSERT_EQ(audio.GetParameterCount(), 16u);
  const char* ids[] = {"volume", "pan", "pitch"};
  const double ranges[][2] = {{0.0, 1.0}, {-1.0, 1.0}, {0.125, 8.0}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(audio.GetParameterID(13 + i)), ids[i]);
    EXPECT_EQ(audio.GetParameterType(13 + i), 6);
    EXPECT_EQ(audio.GetParameterAttributes(13 + i), 0x1040u);
    double lo = 0, hi = 0;
    EXPECT_TRUE(audio.GetParameterRange(13 + i, lo, hi));
    EXPECT_EQ(lo, ranges[i][0]);
    EXPECT_EQ(hi, ranges[i][1]);
  }
  EXPECT_NE(audio.GetParameterDescription(15), nullptr) << "the playback speed ratio";
  EXPECT_EQ(audio.GetScalarParameter(13), 1.0);
  EXPECT_EQ(audio.GetScalarParameter(14), 0.0);
  EXPECT_EQ(audio.GetScalarParameter(15), 1.0);
  audio.SetScalarParameter(15, 2.0);
  EXPECT_EQ(audio.GetSpeed(), 2.0) << "the pitch is the media base's speed";
  S3DCanvasMovieTrackController movie;
  ASSERT_EQ(movie.GetParameterCount(), 21u);
  const char* cuts[] = {"cut_left", "cut_top", "cut_right", "cut_bottom", "keep_visible"};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(movie.GetParameterID(16 + i)), cuts[i]);
    EXPECT_EQ(movie.GetParameterType(16 + i), i < 4 ? 7 : 8);
  }
  EXPECT_TRUE(movie.GetBooleanParameter(20));
  for (uint32_t i = 0; i < 21; ++i) {
    if (i < 16) {
      EXPECT_EQ(audio.IsParameterValidation(i), i >= 6) << i;
    }
    EXPECT_TRUE(movie.IsParameterValidation(i)) << i;
  }
  ZorvikGL::S3DCompositionManager manager;
  for (const char16_t* tag : {u"audio_track", u"movie_track"}) {
    std::unique_ptr<Controller> created(manager.CreateController(tag));
    EXPECT_NE(dynamic_cast<S3DCanvasAudioTrackController*>(created.get()), nullptr);
  }
  EXPECT_EQ(std::string(S3DCanvasMovieTrackController::m_RuntimeClass.m_pszClassName),
            "ZorvikGL::S3DCanvasMovieTrackController");
}

TEST(CanvasAudioTrack, VolumeAndPanMakeTheChannelGains) {
  const struct {
    double volume, pan;
    float left, right;
  } cases[] = {{1.0, 0.0, 1.0f, 1.0f},  {1.0, -1.0, 1.0f, 0.0f}, {1.0, 0.5, 0.5f, 1.0f}, {1.0, 1.0, 0.0f, 1.0f},
               {0.5, -0.5, 0.5f, 0.25f}, {1.0, 3.0, 0.0f, 1.0f},  {0.0, 0.2, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    float gains[2] = {-1.0f, -1.0f};
    S3DCanvasAudioTrackController::ChannelVolumes(c.volume, c.pan, gains);
    EXPECT_FLOAT_EQ(gains[0], c.left) << c.volume << " " << c.pan;
    EXPECT_FLOAT_EQ(gains[1], c.right) << c.volume << " " << c.pan;
  }
}

TEST(CanvasAudioTrack, TheResamplerMatchesItsReference) {
  ComposerTest::EngineScope engine;
  // 1000 stereo frames of a ramp and a wobble, wide enough to reach the
  // rounding of negative steps.
  std::vector<int16_t> input(2000);
  for (int i = 0; i < 1000; ++i) {
    input[size_t(i) * 2] = static_cast<int16_t>(i * 61 - 30000);
    input[size_t(i) * 2 + 1] = static_cast<int16_t>(std::lround(20000.0 * std::sin(i * 0.37)));
  }
  for (double pitch : {2.0, 0.5, 1.5, 0.125, 8.0, 0.7}) {
    SCOPED_TRACE(pitch);
    SSystem::SQueueBuffer out;
    const uint32_t frames = S3DCanvasAudioTrackController::ResampleBlock(
        reinterpret_cast<const uint8_t*>(input.data()), 4000, 2, pitch, out);
    EXPECT_EQ(frames, static_cast<uint32_t>(std::trunc(1000 / pitch)));
    std::vector<int16_t> got(out.GetQueuedLength() / 2);
    out.Read(got.data(), out.GetQueuedLength());
    const std::vector<std::string> lines = ComposerTest::ScriptLines(
        "common/zorvikglx/render/canvas_resample_reference.py", {std::to_string(pitch), "2", JoinSamples(input)});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(got, SplitSamples(lines[0]));
    if (pitch == 2.0) {
      ASSERT_EQ(got.size(), 1000u);
      for (size_t m = 0; m < 500; ++m) {
        ASSERT_EQ(got[m * 2], input[m * 4]) << "output frame m is input frame 2m";
      }
    }
    if (pitch == 0.5) {
      ASSERT_EQ(got.size(), 4000u);
      EXPECT_EQ(got[2], input[0] + (input[2] - input[0]) / 2) << "odd frames halfway";
      EXPECT_EQ(got[3998], input[1998]) << "the last frames repeat input frame 999";
      EXPECT_EQ(got[3996], input[1998]);
    }
  }
}

TEST(CanvasAudioTrack, TheResamplerWorksWithThePitchHeldInItsRange) {
  const struct {
    double stored, used;
  } cases[] = {{2.0, 2.0},       {0.0, 0.125}, {-3.0, 0.125}, {NAN, 1.0},  {INFINITY, 8.0},
               {-INFINITY, 0.125}, {100.0, 8.0}, {0.1, 0.125},  {1.0005, 1.0005}};
  for (const auto& c : cases) {
    EXPECT_EQ(S3DCanvasAudioTrackController::ResamplerPitch(c.stored), c.used) << c.stored;
  }
  // A block of one frame, and an empty one.
  const int16_t one[2] = {5, 7};
  SSystem::SQueueBuffer out;
  EXPECT_EQ(S3DCanvasAudioTrackController::ResampleBlock(reinterpret_cast<const uint8_t*>(one), 4, 2, 0.125, out),
            8u);
  EXPECT_EQ(S3DCanvasAudioTrackController::ResampleBlock(reinterpret_cast<const uint8_t*>(one), 3, 2, 0.5, out), 0u);
  EXPECT_EQ(out.GetQueuedLength(), 32u);
}

// Samples written to the output after the track played the timeline from
// frame 0 to `to` in steps of one frame, mode 0.
struct PlayedTrack : MediaScene {
  explicit PlayedTrack(const std::string& parameters = "") : MediaScene(AudioTrack(parameters)) {}
  CapturingOutput* Run(int from, int to) {
    for (int f = from; f <= to; ++f) {
      At(f, 0);
    }
    return outputs.Last();
  }
  CaptureOutputs outputs;
};

TEST(CanvasAudioTrack, PlayDecodesATenthAheadAndEachFrameTwoTenths) {
  PlayedTrack s;
  S3DCanvasAudioTrackController* track = s.Track();
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->GetInputStream(), nullptr);
  EXPECT_NEAR(track->GetDuration(), 4.0, 1e-3);
  double lo = 0, hi = 0;
  track->GetParameterRange(9, lo, hi);
  EXPECT_NEAR(hi, 4.0, 1e-3) << "the slider reaches the medium's end";
  CapturingOutput* output = s.Run(0, 0);
  ASSERT_NE(output, nullptr);
  EXPECT_TRUE(track->IsOutputOpen());
  EXPECT_EQ(output->plays.load(), 1);
  EXPECT_EQ(output->format.frequency, kRate);
  EXPECT_EQ(track->GetNextSample(), kRate / 10);
  EXPECT_EQ(output->Written(), ToneSamples(0, kRate / 10));
  s.Run(1, 59);
  // Whole milliseconds: round((59 / 60 + 0.2) × 1000) = 1183.
  EXPECT_EQ(track->GetNextSample(), uint64_t(kRate) * 1183 / 1000);
  const std::vector<int16_t> written = output->Written();
  EXPECT_EQ(written, ToneSamples(0, static_cast<unsigned>(written.size() / 2))) << "the sound as it is, in order";
}

TEST(CanvasAudioTrack, APitchWithinAThousandthOfOneIsNotResampled) {
  for (const char* pitch : {"1.0005", "0.9995", "2", "0.5"}) {
    SCOPED_TRACE(pitch);
    PlayedTrack s(Value("pitch", pitch));
    ASSERT_NE(s.Track(), nullptr);
    CapturingOutput* output = s.Run(0, 30);
    ASSERT_NE(output, nullptr);
    const size_t decoded = size_t(s.Track()->GetNextSample()) * 2;
    const size_t written = output->Written().size();
    const double p = std::atof(pitch);
    if (std::fabs(p - 1.0) < 0.001) {
      EXPECT_EQ(written, decoded);
      EXPECT_EQ(output->Written(), ToneSamples(0, static_cast<unsigned>(decoded / 2)));
    } else {
      // Each block resampled alone: trunc(frames / pitch) per block.
      EXPECT_NEAR(double(written), double(decoded) / p, 2.0 * 31 / p + 2) << "about the sound over the pitch";
    }
  }
}

TEST(CanvasAudioTrack, TheOutputGainsFollowVolumeAndPan) {
  PlayedTrack s(Value("pan", "-1"));
  ASSERT_NE(s.Track(), nullptr);
  CapturingOutput* output = s.Run(0, 1);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->gains[0], 1.0f);
  EXPECT_EQ(output->gains[1], 0.0f) << "pan −1: the right channel silent";
  s.Track()->SetScalarParameter(14, 0.5);
  s.Track()->SetScalarParameter(13, 0.8);
  s.Run(2, 2);
  EXPECT_FLOAT_EQ(output->gains[0], 0.4f) << "pan 0.5: left at half the volume";
  EXPECT_FLOAT_EQ(output->gains[1], 0.8f);
}

TEST(CanvasAudioTrack, AJumpSeeksInsteadOfDecodingTheStretchBetween) {
  PlayedTrack s;
  ASSERT_NE(s.Track(), nullptr);
  CapturingOutput* output = s.Run(0, 10);
  ASSERT_NE(output, nullptr);
  const size_t before = output->Written().size();
  // A jump to 2.5 s: decoding goes on from there, not from 0.37 s.
  s.At(150, 2);
  EXPECT_EQ(s.Track()->GetNextSample(), uint64_t(kRate) * 27 / 10);
  std::vector<int16_t> written = output->Written();
  ASSERT_GE(written.size(), before);
  const std::vector<int16_t> jumped(written.begin() + static_cast<long>(before), written.end());
  EXPECT_EQ(jumped, ToneSamples(kRate * 5 / 2, static_cast<unsigned>(jumped.size() / 2)));
  EXPECT_LE(jumped.size(), size_t(kRate) / 5 * 2 + 2) << "only the lead after the jump";
  // Backwards too.
  s.At(30, 2);
  EXPECT_EQ(s.Track()->GetNextSample(), uint64_t(kRate) * 7 / 10);
  // A far target decodes (here: silence past the end) one window at most.
  const size_t far = output->Written().size();
  s.Track()->FeedUntil(3600.0);
  EXPECT_EQ(s.Track()->GetNextSample(), uint64_t(kRate) * 3600);
  written = output->Written();
  EXPECT_LE(written.size() - far, size_t(kRate) / 5 * 2);
  EXPECT_TRUE(std::all_of(written.begin() + static_cast<long>(far), written.end(), [](int16_t v) { return v == 0; }))
      << "silence past the end";
  EXPECT_LE(s.Track()->GetDecodedBytes(), kRate * 4u);
}

TEST(CanvasAudioTrack, PastTheEndTheOutputKeepsRunningOnSilence) {
  PlayedTrack s(Value("loop_count", "0"));
  ASSERT_NE(s.Track(), nullptr);
  CapturingOutput* output = s.Run(0, 0);
  ASSERT_NE(output, nullptr);
  // 3.9 s: the lead passes the end of the 4 s sound.
  s.At(234, 2);
  s.At(235, 0);
  const std::vector<int16_t> written = output->Written();
  ASSERT_GT(written.size(), 400u);
  EXPECT_TRUE(std::all_of(written.end() - 200, written.end(), [](int16_t v) { return v == 0; }));
  EXPECT_TRUE(s.Track()->IsOutputOpen());
}

TEST(CanvasAudioTrack, PauseResumeAndStopReachTheOutput) {
  PlayedTrack s(Keys("pause", "false", Key(0, "false") + Key(5, "true") + Key(8, "false")));
  ASSERT_NE(s.Track(), nullptr);
  CapturingOutput* output = s.Run(0, 10);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->pauses.load(), 1);
  EXPECT_EQ(output->restarts.load(), 1);
  s.At(11, 3);
  EXPECT_FALSE(s.Track()->IsOutputOpen());
  EXPECT_FALSE(s.Track()->IsStarted());
  EXPECT_EQ(s.Track()->GetDecodedBytes(), 0u);
  EXPECT_GE(output->closes.load(), 1);
  // A new source closes the old one; an unknown one leaves the track closed.
  s.Track()->SetCommandParameter(6, u"nothing");
  EXPECT_EQ(s.Track()->GetInputStream(), nullptr);
  EXPECT_EQ(s.Track()->GetDuration(), 0.0);
  s.At(12, 0);
  EXPECT_FALSE(s.Track()->IsOutputOpen()) << "nothing to play";
}

// ---- the movie track

// The frame number the movie track's frame image shows.
int ShownFrame(S3DCanvasMovieTrackController* movie) {
  ZorvikGL::ZGLImage* image = movie->GetFrameImage();
  if (image == nullptr) {
    return -1;
  }
  return FrameNumberOf([&](int x, int y) { return paint_test::ReadPaintPixel(*image, x, y); });
}

TEST(CanvasMovieTrack, TheFrameFollowsThePlayPosition) {
  CaptureOutputs outputs;
  MediaScene s(MovieTrack());
  auto* movie = s.Track<S3DCanvasMovieTrackController>();
  ASSERT_NE(movie, nullptr);
  ASSERT_NE(movie->GetVideoStream(), nullptr);
  ASSERT_NE(movie->GetFrameImage(), nullptr);
  EXPECT_EQ(movie->GetFrameImage()->GetWidth(), 320);
  EXPECT_NEAR(movie->GetDuration(), 4.0, 0.05);
  EXPECT_EQ(ShownFrame(movie), 0) << "the frame at seek_pos on opening";
  // Frames of the timeline at 60 per second: the movie's 30 a second.
  for (int f : {0, 1, 2, 3, 61, 62, 150, 90, 91, 200}) {
    s.At(f, f == 150 || f == 90 ? 2 : 0);
    // The frame of the position: trunc(frames × milliseconds / length).
    const double t = movie->GetPlayPosition();
    const double frames = double(movie->GetVideoStream()->GetVideoLength());
    const double length = double(movie->GetVideoStream()->GetVideoDuration());
    EXPECT_EQ(movie->GetLastFrame(), static_cast<uint64_t>(std::trunc(frames * t * 1000.0 / length))) << f;
    EXPECT_EQ(ShownFrame(movie), int(movie->GetLastFrame())) << "frame " << f;
  }
  ASSERT_NE(outputs.Last(), nullptr);
  EXPECT_GT(outputs.Last()->Written().size(), 0u) << "the movie's sound plays too";
}

TEST(CanvasMovieTrack, TheDrawnFrameIsCutAndStaysPastTheEndOnlyWithKeepVisible) {
  CaptureOutputs outputs;
  MediaScene s(MovieTrack(Value("position", "40 30 0") + Value("smoothing", "false")));
  auto* movie = s.Track<S3DCanvasMovieTrackController>();
  ASSERT_NE(movie, nullptr);
  ASSERT_EQ(s.canvas->CreateBuffer(400, 300, 0, 32, 0, false, false, 2), 0);
  const auto drawn = [&] {
    s.canvas->PostUpdateRect(nullptr);
    s.Frame();
    ZorvikGL::ZGLImageObject* buffer = s.canvas->GetBuffer()->GetFinalImage(ZorvikGL::ZGLSprite::viewMono);
    return FrameNumberOf([&](int x, int y) { return paint_test::ReadPaintPixel(*buffer, x, y); }, 40, 30);
  };
  s.At(100, 2);
  EXPECT_EQ(drawn(), 50) << "1 2/3 s in: frame 50, drawn at the placement";
  // Past the end: kept, then gone without keep_visible.
  s.At(300, 2);
  EXPECT_TRUE(movie->IsPastEnd());
  EXPECT_EQ(drawn(), 50) << "the last decoded frame stays";
  s.canvas->PostUpdateRect(nullptr);
  movie->SetBooleanParameter(20, false);
  s.Frame();
  ZorvikGL::ZGLImageObject* buffer = s.canvas->GetBuffer()->GetFinalImage(ZorvikGL::ZGLSprite::viewMono);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 200, 150) >> 24, 0u) << "nothing drawn past the end";
  movie->SetBooleanParameter(20, true);
  // Cuts: 60 off the left moves the picture's band 60 pixels out of view;
  // negative cuts cut nothing; cuts of the whole width draw nothing.
  s.At(100, 2);
  movie->SetIntegerParameter(16, -20);
  movie->SetIntegerParameter(17, -5);
  EXPECT_EQ(drawn(), 50);
  movie->SetIntegerParameter(16, 40);
  s.canvas->PostUpdateRect(nullptr);
  s.Frame();
  EXPECT_EQ(FrameNumberOf([&](int x, int y) { return paint_test::ReadPaintPixel(*buffer, x, y); }, 40, 30), 50 >> 1)
      << "the cut picture starts at the placement: the band one 40-pixel bit to the left";
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 40 + 285, 150) >> 24, 0u) << "280 pixels wide";
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 40 + 275, 150) >> 24, 0xFFu);
  for (const auto& cut : {std::pair<uint32_t, int32_t>{16, 320}, {18, 400}, {17, 240}, {19, 100000}}) {
    movie->SetIntegerParameter(16, 0);
    movie->SetIntegerParameter(17, 0);
    movie->SetIntegerParameter(18, 0);
    movie->SetIntegerParameter(19, 0);
    movie->SetIntegerParameter(cut.first, cut.second);
    s.canvas->PostUpdateRect(nullptr);
    s.Frame();
    EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 200, 150) >> 24, 0u) << cut.first << " " << cut.second;
  }
}

TEST(CanvasMovieTrack, TheSameSourceIsNotOpenedAgain) {
  CaptureOutputs outputs;
  MediaScene s(MovieTrack());
  auto* movie = s.Track<S3DCanvasMovieTrackController>();
  ASSERT_NE(movie, nullptr);
  ZorvikGL::ZGLImage* image = movie->GetFrameImage();
  ZorvikGL::ZGLAudioPlayerInterface* clone = movie->GetClonedPlayer();
  ASSERT_NE(image, nullptr);
  movie->SetCommandParameter(6, u"other");
  EXPECT_EQ(movie->GetFrameImage(), nullptr);
  EXPECT_EQ(movie->GetClonedPlayer(), nullptr);
  movie->SetCommandParameter(6, u"movie");
  ASSERT_NE(movie->GetFrameImage(), nullptr);
  image = movie->GetFrameImage();
  clone = movie->GetClonedPlayer();
  movie->ResolveReferences(s.composition.get(), s.canvas, 0x1);
  EXPECT_EQ(movie->GetFrameImage(), image) << "the movie already open";
  EXPECT_EQ(movie->GetClonedPlayer(), clone);
  // An audio track plays the movie's sound as well.
  auto* audio = new S3DCanvasAudioTrackController;
  audio->SetItemIdentity(u"a");
  s.canvas->AddController(audio);
  audio->SetCommandParameter(6, u"movie");
  EXPECT_NE(audio->GetInputStream(), nullptr);
  SSystem::SObjectArray<SSystem::SString> audioIds, movieIds;
  audio->GetParameterEnumeration(6, audioIds);
  movie->GetParameterEnumeration(6, movieIds);
  EXPECT_EQ(audioIds.GetLength(), 2u) << "sounds and movies";
  EXPECT_EQ(movieIds.GetLength(), 1u);
}

// ---- on the test desktop's null sink

// The strongest frequency of 100 ms of the left channel of 48 kHz stereo
// (a 4096-point FFT, Hann window), in Hz.
double DominantFrequency(const int16_t* stereo) {
  constexpr size_t n = 4096;
  std::vector<std::complex<double>> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
    x[i] = stereo[i * 2] * window;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) {
      j ^= bit;
    }
    j ^= bit;
    if (i < j) {
      std::swap(x[i], x[j]);
    }
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / double(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < length / 2; ++k) {
        const std::complex<double> a = x[i + k], b = x[i + k + length / 2] * w;
        x[i + k] = a + b;
        x[i + k + length / 2] = a - b;
        w *= step;
      }
    }
  }
  size_t best = 1;
  for (size_t k = 2; k < n / 2; ++k) {
    best = std::abs(x[k]) > std::abs(x[best]) ? k : best;
  }
  return double(best) * kRate / double(n);
}

class CanvasAudioTrackOnTheSink : public ZorvikTest::LiveSinkTest {
 protected:
  // The seconds from now until the newest 4096 samples of the monitor hold
  // frequency (within one FFT bin and a half), waiting at most 3 s; a
  // negative value when they never did.
  double LatencyOf(double frequency) {
    const auto start = std::chrono::steady_clock::now();
    const bool heard = ZorvikTest::WaitUntil(
        [&] {
          const std::vector<int16_t> samples = m_monitor.Samples();
          return samples.size() >= 4096 * 2 &&
                 std::fabs(DominantFrequency(samples.data() + samples.size() - 4096 * 2) - frequency) < 18.0;
        },
        std::chrono::seconds(3));
    return heard ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1.0;
  }
};

TEST_F(CanvasAudioTrackOnTheSink, TheToneFollowsPlayPauseAJumpAndASeek) {
  MediaScene s(AudioTrack());
  S3DCanvasAudioTrackController* track = s.Track();
  ASSERT_NE(track, nullptr);
  // A sound server just started hears nothing on the monitor for its first
  // two seconds or so: that start is not the track's to time.
  ASSERT_TRUE(m_monitor.AwaitDelivery(std::chrono::seconds(5)));
  // The host's timeline, run in real time at 60 frames a second from
  // 2.2 s (the jump back is then behind what was decoded).
  double frame = 132.0;
  int32_t mode = 0;
  std::atomic<bool> running{true};
  std::mutex timeline;
  std::thread clock([&] {
    auto next = std::chrono::steady_clock::now();
    while (running) {
      {
        std::lock_guard<std::mutex> lock(timeline);
        s.At(frame, mode);
        frame += mode == 0 ? 1.0 : 0.0;
        mode = mode == 2 ? 0 : mode;
      }
      next += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(next);
    }
  });
  // Each change under the timeline's lock; the tone expected after it is
  // then timed from the change on.
  const auto change = [&](const std::function<void()>& what) {
    std::lock_guard<std::mutex> lock(timeline);
    what();
  };
  std::vector<double> latencies;
  // Play from 2.2 s: second 2's tone.
  latencies.push_back(LatencyOf(ToneAt(2.2)));
  // A jump back to 0.2 s: second 0's tone, not what was decoded ahead.
  change([&] {
    frame = 12;
    mode = 2;
  });
  latencies.push_back(LatencyOf(ToneAt(0.2)));
  // Pause: silence, the position held; then resume where it was.
  double held = 0.0;
  change([&] {
    track->SetBooleanParameter(8, true);
    held = track->GetPlayPosition();
  });
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return m_monitor.HearsSilence(); }, std::chrono::seconds(3)));
  change([&] {
    EXPECT_EQ(track->GetPlayPosition(), held) << "held while paused";
    track->SetBooleanParameter(8, false);
  });
  latencies.push_back(LatencyOf(ToneAt(held)));
  // A seek to 1.1 s through seek_pos, at a reset and a new start: play.
  change([&] {
    track->SetScalarParameter(9, 1.1);
    s.At(0, 3);
    frame = 0;
    mode = 0;
  });
  latencies.push_back(LatencyOf(ToneAt(1.2)));
  running = false;
  clock.join();
  // The new tone dominates a window once it fills half of it: it began
  // half a window before the window's end.
  const double halfWindow = 2048.0 / kRate;
  for (size_t i = 0; i < latencies.size(); ++i) {
    EXPECT_GE(latencies[i], 0.0) << "change " << i << " heard";
    EXPECT_LE(latencies[i] - halfWindow, 0.1) << "change " << i << " heard after " << latencies[i] << " s";
  }
}

}  // namespace
