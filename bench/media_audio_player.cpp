// Playing a 60 s mp3 file through the media sound player against ffplay, on
// the test desktop (run by hand inside scripts/desktop-session.sh, through
// bench/media_audio_player.sh):
// - Cpu/player:N: the file played to its end (N = 0: ZGLDirectShowAudioPlayer;
//   N = 1: ffplay -nodisp -autoexit). Each reports the CPU seconds of the
//   playing process ("client_cpu", ffplay's from its exit status), of the
//   sound server ("server_cpu") and the wall seconds it took ("wall").
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "linux/zorvikgl/zgl_direct_show_audio_player.h"
#include "sound_bench_support.h"
#include "support/media_files.h"

extern char** environ;

namespace {

pid_t StartMediaPeer(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

double WaitMediaPeer(pid_t pid) {
  int status = 0;
  rusage usage{};
  return pid > 0 && wait4(pid, &status, 0, &usage) == pid ? RusageSeconds(usage) : -1;
}

void Cpu(benchmark::State& state) {
  const bool ffplay = state.range(0) == 1;
  const std::string path = "/tmp/bench-media-audio-player-" + std::to_string(getpid()) + ".mp3";
  if (!ZorvikTest::MakeToneMedia(path, 1000, 60, "libmp3lame")) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::u16string wide(path.begin(), path.end());
  const pid_t server = SoundServerPid();
  SSystem::Initialize();
  for (auto _ : state) {
    const double serverBefore = ProcessCPUSeconds(server);
    const auto start = std::chrono::steady_clock::now();
    if (ffplay) {
      state.counters["client_cpu"] =
          WaitMediaPeer(StartMediaPeer({"ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", path}));
    } else {
      const double before = OwnCPUSeconds();
      ZorvikGL::ZGLDirectShowAudioPlayer player;
      if (player.Open(wide.c_str(), 0, nullptr) != 0 || player.Play(0) != 0) {
        state.SkipWithError("cannot play (run inside scripts/desktop-session.sh)");
        break;
      }
      while (player.IsPlaying()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      state.counters["client_cpu"] = OwnCPUSeconds() - before;
    }
    state.counters["server_cpu"] = ProcessCPUSeconds(server) - serverBefore;
    state.counters["wall"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SSystem::Finalize();
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(Cpu)->ArgName("player")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
