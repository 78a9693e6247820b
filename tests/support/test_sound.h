// The test desktop's sound (scripts/desktop-session.sh): whether its sound
// server is there, a tone played into its null sink "test_sink" by paplay,
// and the Goertzel measure that finds the tone again in recorded sound.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

extern char** environ;

namespace ZorvikTest {

// The description of the null sink's monitor source.
inline constexpr char kTestSinkMonitor[] = "Monitor of Null Output";
inline constexpr char16_t kTestSinkMonitor16[] = u"Monitor of Null Output";

// The desktop script points PULSE_SERVER at its sound server.
inline bool HasTestSoundServer() { return std::getenv("PULSE_SERVER") != nullptr; }

// The image of a 16-bit stereo WAV file of rate Hz holding pcm; its data
// chunk claims dataBytes (more than pcm holds for a file grown sparsely
// afterwards).
inline std::string WaveFileImage(uint32_t rate, const std::string& pcm, uint32_t dataBytes) {
  std::string bytes;
  auto put32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&bytes](uint16_t v) {
    bytes.push_back(static_cast<char>(v));
    bytes.push_back(static_cast<char>(v >> 8));
  };
  bytes += "RIFF";
  put32(36 + dataBytes);
  bytes += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(rate);
  put32(rate * 4);
  put16(4);
  put16(16);
  bytes += "data";
  put32(dataBytes);
  return bytes + pcm;
}

// A WAV file of 48 kHz, 2 channels, 16 bits: a sine of frequency Hz at
// amplitude (of full scale) on both channels.
inline bool WriteToneFile(const std::string& path, double frequency, double seconds,
                          double amplitude = 0.5) {
  constexpr uint32_t kRate = 48000;
  const auto frames = static_cast<uint32_t>(seconds * kRate);
  std::string pcm;
  for (uint32_t k = 0; k < frames; ++k) {
    const double v = amplitude * 32767 * std::sin(2 * std::numbers::pi * frequency * k / kRate);
    const auto sample = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    for (int channel = 0; channel < 2; ++channel) {
      pcm.push_back(static_cast<char>(sample));
      pcm.push_back(static_cast<char>(sample >> 8));
    }
  }
  std::ofstream file(path, std::ios::binary);
  const std::string bytes = WaveFileImage(kRate, pcm, frames * 4);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

// Plays a file into test_sink with paplay for as long as the object lives
// (or the file lasts).
class TestSinkPlayer {
 public:
  explicit TestSinkPlayer(const std::string& path) {
    std::vector<std::string> args = {"paplay", "--device=test_sink", path};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "paplay", nullptr, nullptr, argv.data(), environ) != 0) {
      m_pid = -1;
    }
  }
  ~TestSinkPlayer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status;
      waitpid(m_pid, &status, 0);
    }
  }
  TestSinkPlayer(const TestSinkPlayer&) = delete;
  TestSinkPlayer& operator=(const TestSinkPlayer&) = delete;
  bool IsStarted() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// The power of one frequency in one channel of interleaved 16-bit sound.
inline double GoertzelPower(const int16_t* samples, size_t frames, unsigned channels,
                            unsigned channel, double rate, double frequency) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double s1 = 0;
  double s2 = 0;
  for (size_t k = 0; k < frames; ++k) {
    const double s0 = samples[k * channels + channel] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// Whether frequency stands far above its neighbours 300 Hz away on either
// side in the channel (a tone there, not noise or silence).
inline bool HoldsTone(const int16_t* samples, size_t frames, unsigned channels, unsigned channel,
                      double rate, double frequency) {
  if (frames == 0) {
    return false;
  }
  const double tone = GoertzelPower(samples, frames, channels, channel, rate, frequency);
  const double below = GoertzelPower(samples, frames, channels, channel, rate, frequency - 300);
  const double above = GoertzelPower(samples, frames, channels, channel, rate, frequency + 300);
  return tone > 1e6 * frames && tone > 100 * below && tone > 100 * above;
}

// Interleaved 16-bit stereo noise of frames frames that no shift of itself
// resembles.
inline std::vector<int16_t> StereoNoise(size_t frames) {
  std::vector<int16_t> samples(frames * 2);
  uint32_t state = 2463534242u;
  for (int16_t& sample : samples) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sample = static_cast<int16_t>(static_cast<int32_t>(state % 16001u) - 8000);
  }
  return samples;
}

// Where the interleaved stereo sound starts in heard: the shift with the
// greatest correlation over its first 4800 frames (all of a shorter one);
// -1 when nothing correlates.
inline long FindSoundIn(const std::vector<int16_t>& heard, const std::vector<int16_t>& sound) {
  const size_t window = std::min<size_t>(4800 * 2, sound.size());
  long best = -1;
  double bestScore = 0;
  for (size_t shift = 0; shift + window <= heard.size(); shift += 2) {
    double score = 0;
    for (size_t i = 0; i < window; i += 8) {
      score += static_cast<double>(heard[shift + i]) * sound[i];
    }
    if (score > bestScore) {
      bestScore = score;
      best = static_cast<long>(shift);
    }
  }
  return best;
}

// The samples of sound that heard does not hold (off by more than one) from
// shift on; those beyond heard's end count as missing.
inline size_t DifferingSamples(const std::vector<int16_t>& heard, long shift, const std::vector<int16_t>& sound) {
  size_t differing = 0;
  for (size_t i = 0; i < sound.size(); ++i) {
    const size_t at = static_cast<size_t>(shift) + i;
    differing += at >= heard.size() || std::abs(heard[at] - sound[i]) > 1 ? 1 : 0;
  }
  return differing;
}

}  // namespace ZorvikTest
