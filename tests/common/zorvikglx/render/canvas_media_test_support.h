// Media of the canvas track tests, made at test time by the ffmpeg program
// from its lavfi sources: a 4-second 48 kHz stereo tone whose frequency is
// 500 + 250 × the whole second (500, 750, 1000, 1250 Hz), and a 4-second
// 320 × 240 movie at 30 frames a second of a test pattern whose top 40 rows
// show the frame number in binary (8 bands of 40 pixels, least significant
// first, white for 1), with that tone. A sound player that keeps what it is
// written stands in for the output where the tests look at the samples.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_audio_player.h"
#include "common/zorvikgl/zgl_media_player.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player.h"
#include "support/run_program.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace canvas_media_test {

// The tone's frequency in second s.
inline double ToneAt(double seconds) { return 500.0 + 250.0 * std::floor(seconds); }

inline const char* const kToneSource =
    "aevalsrc=exprs='0.5*sin(2*PI*(500+250*floor(t))*t)|0.5*sin(2*PI*(500+250*floor(t))*t)':s=48000:d=4";

// Makes "tone.wav" and "movie.avi" in folder; false (with ffmpeg's words on
// standard error) when it could not.
inline bool MakeTrackMedia(const std::string& folder) {
  const std::string pattern =
      "testsrc2=size=320x240:rate=30:duration=4,format=yuv420p,"
      "geq=lum='if(lt(Y,40),255*mod(floor(N/pow(2,floor(X/40))),2),lum(X,Y))':"
      "cb='if(lt(Y,40),128,cb(X,Y))':cr='if(lt(Y,40),128,cr(X,Y))'";
  std::string output;
  int status = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", kToneSource,
                                       "-c:a", "pcm_s16le", folder + "/tone.wav"},
                                      output);
  if (status == 0) {
    status = ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", pattern, "-f",
                                     "lavfi", "-i", kToneSource, "-c:v", "ffv1", "-c:a", "pcm_s16le",
                                     folder + "/movie.avi"},
                                    output);
  }
  if (status != 0) {
    std::fprintf(stderr, "ffmpeg failed (%d): %s\n", status, output.c_str());
  }
  return status == 0;
}

// The media, made once per process.
inline const ZorvikTest::TempDirectory& TrackMedia() {
  static ZorvikTest::TempDirectory folder;
  static const bool made = MakeTrackMedia(folder.Path());
  EXPECT_TRUE(made);
  return folder;
}

inline std::unique_ptr<ZorvikGL::ZGLAudioPlayer> OpenTone() {
  auto player = std::make_unique<ZorvikGL::ZGLAudioPlayer>();
  const SSystem::SString path = ZorvikTest::Utf16(TrackMedia() / "tone.wav");
  EXPECT_EQ(player->Open(path.GetString(), ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr), 0);
  return player;
}

inline std::unique_ptr<ZorvikGL::ZGLMediaPlayer> OpenMovie() {
  auto player = std::make_unique<ZorvikGL::ZGLMediaPlayer>();
  const SSystem::SString path = ZorvikTest::Utf16(TrackMedia() / "movie.avi");
  EXPECT_EQ(player->Open(path.GetString(), ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr), 0);
  return player;
}

// The frame number that the top band of a 32-bit picture shows, read at
// the middle of each band through pixel(x, y).
template <class Pixel>
int FrameNumberOf(Pixel&& pixel, int left = 0, int top = 0) {
  int number = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const uint32_t argb = pixel(left + 40 * bit + 20, top + 20);
    const int green = (argb >> 8) & 0xFF;
    number |= (green > 128 ? 1 : 0) << bit;
  }
  return number;
}

// An output that takes everything written to it, as 16-bit samples.
class CapturingOutput : public ZorvikGL::ZGLSoundPlayerInterface {
 public:
  int Open(const ZorvikGL::ZGLSoundFormat* fmt) override {
    std::lock_guard<std::mutex> guard(mutex);
    format = *fmt;
    ++opens;
    return 0;
  }
  int Close() override {
    ++closes;
    return 0;
  }
  int WriteStatic(const void*, unsigned) override { return 1; }
  int PrepareStream(unsigned) override { return 0; }
  unsigned Write(const void* bytes, unsigned count) override {
    std::lock_guard<std::mutex> guard(mutex);
    const auto* samples = static_cast<const int16_t*>(bytes);
    written.insert(written.end(), samples, samples + count / 2);
    return count;
  }
  int Play(uint64_t) override {
    ++plays;
    return 0;
  }
  int Stop() override { return 0; }
  int Pause() override {
    ++pauses;
    return 0;
  }
  int Restart() override {
    ++restarts;
    return 0;
  }
  int GetVolume(float* volumes, unsigned count) override {
    for (unsigned i = 0; i < count && i < 2; ++i) {
      volumes[i] = gains[i];
    }
    return 0;
  }
  int SetVolume(const float* volumes, unsigned count) override {
    for (unsigned i = 0; i < count && i < 2; ++i) {
      gains[i] = volumes[i];
    }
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

  std::mutex mutex;
  ZorvikGL::ZGLSoundFormat format = {};
  std::vector<int16_t> written;
  float gains[2] = {1.0f, 1.0f};
  std::atomic<int> opens{0}, closes{0}, plays{0}, pauses{0}, restarts{0};
};

// While it lives, sound player facades opened for the first time make
// capturing outputs; the newest is last.
class CaptureOutputs {
 public:
  CaptureOutputs() { ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(&Make, this); }
  ~CaptureOutputs() { ZorvikGL::ZGLSoundPlayer::SetCreatePlayerHook(nullptr, nullptr); }
  CaptureOutputs(const CaptureOutputs&) = delete;
  CaptureOutputs& operator=(const CaptureOutputs&) = delete;
  CapturingOutput* Last() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_made.empty() ? nullptr : m_made.back();
  }

 private:
  // The facade owns and deletes what the hook makes.
  static ZorvikGL::ZGLSoundPlayerInterface* Make(void* self) {
    auto* outputs = static_cast<CaptureOutputs*>(self);
    auto* made = new CapturingOutput;
    std::lock_guard<std::mutex> guard(outputs->m_mutex);
    outputs->m_made.push_back(made);
    return made;
  }
  std::mutex m_mutex;
  std::vector<CapturingOutput*> m_made;
};

}  // namespace canvas_media_test
