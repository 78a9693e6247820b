// What the test desktop's null sink plays, recorded from its monitor as
// 16-bit stereo at 48 kHz.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "linux/platform/pf_audio.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace ZorvikTest {

// What the null sink's monitor hears, as 16-bit stereo at 48 kHz.
class MonitorRecording : public ZPlatform::AudioRecordListener {
 public:
  bool Start() {
    m_pServer = ZPlatform::AcquireAudioServer();
    std::vector<ZPlatform::AudioSourceInfo> sources;
    if (m_pServer == nullptr || !ZPlatform::ListAudioSources(m_pServer, sources)) {
      return false;
    }
    for (const auto& source : sources) {
      if (source.description == kTestSinkMonitor) {
        m_pStream = ZPlatform::OpenAudioRecordStream(m_pServer, source, this);
      }
    }
    return m_pStream != nullptr;
  }
  ~MonitorRecording() override {
    ZPlatform::CloseAudioRecordStream(m_pStream);
    if (m_pServer != nullptr) {
      ZPlatform::ReleaseAudioServer(m_pServer);
    }
  }
  // Keeps the samples; overridden to watch them as they come instead.
  void OnAudioRecorded(const void* samples, size_t bytes) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto* values = static_cast<const float*>(samples);
    for (size_t i = 0; i < bytes / sizeof(float); ++i) {
      m_samples.push_back(static_cast<int16_t>(std::clamp(values[i] * 32767.0f, -32768.0f, 32767.0f)));
    }
  }
  // Everything heard so far.
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_samples;
  }
  size_t SampleCount() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_samples.size();
  }
  // Waits (at most timeout) until the monitor delivers 100 ms more. A
  // freshly started server renders its idle null sink in one long first
  // block, so its monitor stays mute for about two seconds whatever plays.
  bool AwaitDelivery(std::chrono::milliseconds timeout) {
    const size_t heard = SampleCount();
    return WaitUntil([&] { return SampleCount() >= heard + 4800 * 2; }, timeout);
  }
  // Whether the newest 100 ms hold the tone.
  bool HearsTone(double frequency) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t frames = 4800;
    if (m_samples.size() < frames * 2) {
      return false;
    }
    const int16_t* newest = m_samples.data() + m_samples.size() - frames * 2;
    return HoldsTone(newest, frames, 2, 0, 48000, frequency);
  }
  // Whether the newest 100 ms are silent.
  bool HearsSilence() {
    std::lock_guard<std::mutex> guard(m_mutex);
    const size_t count = 4800 * 2;
    return m_samples.size() >= count &&
           std::all_of(m_samples.end() - static_cast<long>(count), m_samples.end(),
                       [](int16_t sample) { return sample >= -2 && sample <= 2; });
  }

 private:
  ZPlatform::AudioServer* m_pServer = nullptr;
  ZPlatform::AudioRecordStream* m_pStream = nullptr;
  std::mutex m_mutex;
  std::vector<int16_t> m_samples;
};

}  // namespace ZorvikTest
