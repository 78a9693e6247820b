// Recording and the sound stream on the test desktop (run by hand inside
// scripts/desktop-session.sh, through bench/sound_recording.sh):
// - Recorder: 30 s of the null sink's monitor (48 kHz stereo) read through
//   the recorder as 22050 Hz stereo 16-bit every 20 ms (its fragment);
//   Parec: parec recording the same monitor in the same format with the same
//   latency (the server converts for it). Each reports the CPU seconds of
//   its own process ("client_cpu") and of the sound server ("server_cpu")
//   over the run. Read every 5 ms, as the streaming server reads it, and
//   every 1000 ms, which leaves the recorder's own capture and conversion.
// - Stream/preset:N: the server streams a music clip played into the sink
//   at the rate that picks preset N (22050 Hz stereo); a client
//   acknowledges every datagram and counts the bytes of the distinct ones
//   per second.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/zgl_media_streaming_server.h"
#include "app/brimsol_test_client.h"
#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_recorder.h"
#include "sound_bench_support.h"
#include "support/source_path.h"
#include "support/test_sound.h"

extern char** environ;

namespace {

constexpr double kRecordSeconds = 30;
// The music clip lasts 3 s: a whole number of its loops after a settling
// second.
constexpr double kStreamSettleSeconds = 1;
constexpr double kStreamSeconds = kStreamSettleSeconds + 9;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void Reap(pid_t pid) {
  if (pid > 0) {
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
  }
}

// A tone into the sink for the whole benchmark.
class SinkTone {
 public:
  SinkTone() {
    m_path = "/tmp/bench-sound-tone-" + std::to_string(getpid()) + ".wav";
    ZorvikTest::WriteToneFile(m_path, 1000, kRecordSeconds * 2 + 10);
    m_pid = Spawn({"paplay", "--device=test_sink", m_path});
  }
  ~SinkTone() {
    Reap(m_pid);
    std::remove(m_path.c_str());
  }

 private:
  std::string m_path;
  pid_t m_pid;
};

void Recorder(benchmark::State& state) {
  const auto interval = std::chrono::milliseconds(state.range(0));
  SSystem::Initialize();
  SinkTone tone;
  ZorvikGL::ZGLSoundRecorder recorder;
  const int index = recorder.FindDevice(ZorvikTest::kTestSinkMonitor16);
  const ZorvikGL::ZGLSoundFormat format{ZorvikGL::formatSoundLinearPCM, 22050, 2, 16};
  if (index < 0 || recorder.Open(index, &format) != 0 || recorder.PrepareStream(0) != 0) {
    state.SkipWithError("no monitor of the test sink (run inside scripts/desktop-session.sh)");
    SSystem::Finalize();
    return;
  }
  const pid_t server = SoundServerPid();
  std::vector<unsigned char> buffer(65536);
  double bytes = 0;
  for (auto _ : state) {
    const double serverBefore = ProcessCPUSeconds(server);
    const double before = OwnCPUSeconds();
    const auto start = std::chrono::steady_clock::now();
    recorder.Start(0);
    while (SecondsSince(start) < kRecordSeconds) {
      unsigned read;
      while ((read = recorder.Read(buffer.data(), static_cast<unsigned>(buffer.size()))) != 0) {
        bytes += read;
      }
      std::this_thread::sleep_for(interval);
    }
    recorder.Stop();
    state.counters["client_cpu"] = OwnCPUSeconds() - before;
    state.counters["server_cpu"] = ProcessCPUSeconds(server) - serverBefore;
    state.counters["seconds"] = SecondsSince(start);
  }
  state.counters["bytes_per_s"] = bytes / kRecordSeconds;
  recorder.Close();
  SSystem::Finalize();
}

void Parec(benchmark::State& state) {
  SinkTone tone;
  const pid_t server = SoundServerPid();
  for (auto _ : state) {
    const double serverBefore = ProcessCPUSeconds(server);
    const auto start = std::chrono::steady_clock::now();
    const pid_t parec = Spawn({"sh", "-c",
                               "exec parec --device=test_sink.monitor --format=s16le --rate=22050 "
                               "--channels=2 --latency-msec=20 --raw >/dev/null"});
    std::this_thread::sleep_for(std::chrono::duration<double>(kRecordSeconds));
    state.counters["client_cpu"] = ProcessCPUSeconds(parec);
    state.counters["server_cpu"] = ProcessCPUSeconds(server) - serverBefore;
    state.counters["seconds"] = SecondsSince(start);
    Reap(parec);
  }
}

// The music clip, repeated for three minutes, as a WAV file of its format.
std::string WriteMusicFile() {
  std::ifstream clip(ZorvikTest::SourcePath("tests/data/codec/music_22050_stereo.s16"), std::ios::binary);
  const std::string samples((std::istreambuf_iterator<char>(clip)), {});
  std::string body;
  while (body.size() < 22050 * 4 * 180) body += samples;
  std::string file = "RIFF";
  auto put32 = [&file](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(static_cast<char>(v >> (8 * i))); };
  auto put16 = [&file](uint16_t v) { file.push_back(static_cast<char>(v)); file.push_back(static_cast<char>(v >> 8)); };
  put32(static_cast<uint32_t>(36 + body.size()));
  file += "WAVEfmt ";
  put32(16); put16(1); put16(2); put32(22050); put32(22050 * 4); put16(4); put16(16);
  file += "data";
  put32(static_cast<uint32_t>(body.size()));
  file += body;
  const std::string path = "/tmp/bench-sound-music-" + std::to_string(getpid()) + ".wav";
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

// The music played into the sink for every stream run, from the first on.
class SinkMusic {
 public:
  SinkMusic() : m_path(WriteMusicFile()), m_pid(Spawn({"paplay", "--device=test_sink", m_path})) {}
  ~SinkMusic() {
    Reap(m_pid);
    std::remove(m_path.c_str());
  }

 private:
  std::string m_path;
  pid_t m_pid;
};

void Stream(benchmark::State& state) {
  const int preset = static_cast<int>(state.range(0));
  // 22050 Hz stereo: the lowest rate of each preset.
  const int rates[9] = {117, 88, 78, 70, 64, 58, 47, 39, 35};
  static SinkMusic music;
  SSystem::Initialize();
  ZorvikGL::ZGLMediaStreamingServer server;
  server.m_strPassword = "bench password";
  server.m_strRecDevice = ZorvikTest::kTestSinkMonitor16;
  BrimsolTest::TestClient client;
  BrimsolTest::TestDatagramSocket udp;
  std::string reply;
  if (server.Open(0, 0) != 0 || !client.Connect(static_cast<uint16_t>(server.GetTCPPort())) ||
      client.LogIn("bench password") != "100 connected TCP." || !udp.Bind() ||
      !udp.Send(static_cast<uint16_t>(server.GetUDPPort()), BrimsolTest::LoginDatagram(client.GetToken())) ||
      !udp.Receive(reply) || !client.SendLine("begin_sound rate=" + std::to_string(rates[preset])) ||
      !client.ReadLine(reply) || reply != "100 successed to begin sound.") {
    state.SkipWithError("the server did not stream (run inside scripts/desktop-session.sh)");
  } else {
    for (auto _ : state) {
      std::set<uint64_t> seen;
      double bytes = 0;
      const auto start = std::chrono::steady_clock::now();
      std::string datagram;
      while (SecondsSince(start) < kStreamSeconds) {
        if (!udp.Receive(datagram, 1000)) continue;
        BrimsolTest::ServerDatagram parsed;
        if (!BrimsolTest::ParseServerDatagram(datagram, parsed) || parsed.kind != 1) continue;
        char id[24];
        std::snprintf(id, sizeof(id), "%llX", static_cast<unsigned long long>(parsed.sequence));
        udp.Send(static_cast<uint16_t>(server.GetUDPPort()), BrimsolTest::SoundAcknowledgement(id));
        // The first second settles the stream; resent datagrams count once.
        if (SecondsSince(start) >= kStreamSettleSeconds && seen.insert(parsed.sequence).second) {
          bytes += datagram.size();
        }
      }
      state.counters["bytes_per_s"] = bytes / (SecondsSince(start) - kStreamSettleSeconds);
    }
    client.SendLine("end_sound");
  }
  client.Close();
  server.Close();
  SSystem::Finalize();
}

BENCHMARK(Recorder)->Arg(20)->Arg(5)->Arg(1000)->ArgName("ms")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Parec)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(Stream)->DenseRange(0, 8)->ArgName("preset")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
