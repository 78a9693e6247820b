// Decoding a 10-minute IMA ADPCM stereo wave file (44.1 kHz) to 16-bit PCM
// with the wave decoder, against the ffmpeg command line decoding the same
// file to raw PCM into /dev/null. Both read the file from disk on one
// thread; the ffmpeg run includes its process start (a few milliseconds).
//
// The file is made once per build folder by the ffmpeg command line (two
// tones with a little noise) and kept in wave-bench/ beside the benchmark
// program's folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

namespace {

const std::string& WaveBenchFile() {
  static const std::string path = [] {
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    const std::filesystem::path folder = program.parent_path().parent_path() / "wave-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "ima_adpcm_10min.wav").string();
    if (!std::filesystem::exists(file)) {
      const std::string command =
          "ffmpeg -nostdin -loglevel error -f lavfi -i "
          "\"aevalsrc=0.4*sin(2*PI*440*t)+0.05*(random(0)-0.5)|0.3*sin(2*PI*651*t)+0.05*(random(1)-0.5)"
          ":s=44100:d=600\" -c:a adpcm_ima_wav -y " +
          file;
      if (std::system(command.c_str()) != 0) {
        return std::string();
      }
    }
    return file;
  }();
  return path;
}

void BM_WaveDecoderIMAADPCM(benchmark::State& state) {
  const std::string& file = WaveBenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::u16string path(file.begin(), file.end());
  std::vector<uint8_t> sink(65536);
  uint64_t bytes = 0;
  for (auto _ : state) {
    ZorvikGL::ZGLWaveFormAudioDecoder decoder;
    if (decoder.Open(path.c_str(), nullptr) != 0) {
      state.SkipWithError("the decoder refused the file");
      return;
    }
    bytes = 0;
    while (unsigned size = decoder.DecodeNext()) {
      if (size > sink.size()) {
        sink.resize(size);
      }
      bytes += decoder.ReadDecodedBuffer(sink.data(), size, 0);
    }
    benchmark::DoNotOptimize(sink.data());
  }
  state.counters["pcm_bytes"] = static_cast<double>(bytes);
}

void BM_FfmpegIMAADPCM(benchmark::State& state) {
  const std::string& file = WaveBenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return;
  }
  const std::string command = "ffmpeg -nostdin -loglevel error -i " + file + " -f s16le -y /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
}

}  // namespace

BENCHMARK(BM_WaveDecoderIMAADPCM)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FfmpegIMAADPCM)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
