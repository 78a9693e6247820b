// Playing a WAV file through the audio player against paplay, on the test
// desktop (run by hand inside scripts/desktop-session.sh, through
// bench/audio_player.sh):
// - Cpu/player:N: 60 s of a 48 kHz stereo tone played to its end (N = 0:
//   the audio player, streamed; N = 1: paplay). Each reports the CPU seconds
//   of the playing process ("client_cpu", paplay's from its exit status) and
//   of the sound server ("server_cpu").
// - Latency/player:N: from Play (or from starting paplay) to the first
//   sound heard on the null sink's monitor, in milliseconds ("latency_ms").
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_audio_player.h"
#include "sound_bench_support.h"
#include "support/monitor_recording.h"
#include "support/test_sound.h"

extern char** environ;

namespace {

using BenchClock = std::chrono::steady_clock;

pid_t StartPaplay(const std::string& path) {
  std::vector<std::string> args = {"paplay", "--device=test_sink", path};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, "paplay", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Waits for the child and answers its CPU seconds.
double WaitPaplay(pid_t pid) {
  int status = 0;
  rusage usage{};
  return wait4(pid, &status, 0, &usage) == pid ? RusageSeconds(usage) : -1;
}

std::string BenchTone(double seconds) {
  const std::string path = "/tmp/bench-audio-player-" + std::to_string(getpid()) + "-" +
                           std::to_string(static_cast<int>(seconds)) + ".wav";
  ZorvikTest::WriteToneFile(path, 1000, seconds, 0.5);
  return path;
}

// The time the monitor first hears sound.
class FirstSound : public ZorvikTest::MonitorRecording {
 public:
  void OnAudioRecorded(const void* samples, size_t bytes) override {
    const auto* values = static_cast<const float*>(samples);
    for (size_t i = 0; i < bytes / sizeof(float) && !m_bHeard; ++i) {
      if (std::fabs(values[i]) > 0.01f) {
        m_heardAt = BenchClock::now();
        m_bHeard = true;
      }
    }
  }
  // Milliseconds from start to the first sound; waits up to 5 s.
  double MillisecondsFrom(BenchClock::time_point start) {
    const auto deadline = BenchClock::now() + std::chrono::seconds(5);
    while (!m_bHeard && BenchClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_bHeard ? std::chrono::duration<double, std::milli>(m_heardAt - start).count() : -1;
  }

 private:
  std::atomic<bool> m_bHeard{false};
  BenchClock::time_point m_heardAt;
};

void Cpu(benchmark::State& state) {
  const bool paplay = state.range(0) == 1;
  const std::string path = BenchTone(60);
  const std::u16string wide(path.begin(), path.end());
  const pid_t server = SoundServerPid();
  SSystem::Initialize();
  for (auto _ : state) {
    const double serverBefore = ProcessCPUSeconds(server);
    if (paplay) {
      state.counters["client_cpu"] = WaitPaplay(StartPaplay(path));
    } else {
      const double before = OwnCPUSeconds();
      ZorvikGL::ZGLAudioPlayer player;
      if (player.Open(wide.c_str(), 0, nullptr) != 0 || player.Play(0) != 0) {
        state.SkipWithError("cannot play (run inside scripts/desktop-session.sh)");
        break;
      }
      // Looked at every 5 s: the wait is the benchmark's, not the player's
      // (paplay has none), and costs the process next to nothing.
      while (player.IsPlaying()) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
      }
      state.counters["client_cpu"] = OwnCPUSeconds() - before;
    }
    state.counters["server_cpu"] = ProcessCPUSeconds(server) - serverBefore;
  }
  SSystem::Finalize();
  std::remove(path.c_str());
}

void Latency(benchmark::State& state) {
  const bool paplay = state.range(0) == 1;
  const std::string path = BenchTone(1);
  const std::u16string wide(path.begin(), path.end());
  SSystem::Initialize();
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the sink rests again
    FirstSound monitor;
    if (!monitor.Start()) {
      state.SkipWithError("no monitor of the test sink (run inside scripts/desktop-session.sh)");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = BenchClock::now();
    if (paplay) {
      const pid_t pid = StartPaplay(path);
      state.counters["latency_ms"] = monitor.MillisecondsFrom(start);
      WaitPaplay(pid);
    } else {
      ZorvikGL::ZGLAudioPlayer player;
      player.Open(wide.c_str(), 0, nullptr);
      player.Play(0);
      state.counters["latency_ms"] = monitor.MillisecondsFrom(start);
      while (player.IsPlaying()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  SSystem::Finalize();
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(Cpu)->ArgName("player")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Latency)->ArgName("player")->Arg(0)->Arg(1)->Iterations(1)->Repetitions(5)->UseRealTime();
