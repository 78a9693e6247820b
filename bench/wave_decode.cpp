// Decoding a 10-minute IMA ADPCM stereo wave file (44.1 kHz) to 16-bit PCM
// with the wave decoder, against libavformat and libavcodec in this process
// decoding the same file, their planar samples interleaved by
// libswresample into the same 16-bit PCM. Both open the file each run, read
// it from disk on one thread and copy each block into a 64 KiB buffer;
// before timing, the two decoders' PCM is checked to be the same bytes.
//
// The file is made once per build folder by the ffmpeg command line (two
// tones with a little noise) and kept in wave-bench/ beside the benchmark
// program's folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"
#include "libav_audio_peer.h"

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

constexpr size_t kSinkBytes = 65536;

// The wave decoder's PCM, each block handed to sink(data, bytes); its bytes
// in all, 0 when the file does not open.
template <class Sink>
uint64_t DecodeWithEngine(const std::string& file, std::vector<uint8_t>& block, Sink&& sink) {
  const std::u16string path(file.begin(), file.end());
  ZorvikGL::ZGLWaveFormAudioDecoder decoder;
  if (decoder.Open(path.c_str(), nullptr) != 0) {
    return 0;
  }
  uint64_t bytes = 0;
  while (unsigned size = decoder.DecodeNext()) {
    if (size > block.size()) {
      block.resize(size);
    }
    const unsigned read = decoder.ReadDecodedBuffer(block.data(), size, 0);
    sink(block.data(), read);
    bytes += read;
  }
  return bytes;
}

// The two decoders' PCM: the same bytes, and some of them.
bool DecodersAgree(const std::string& file) {
  LibavBench::PcmDigest ours;
  LibavBench::PcmDigest theirs;
  std::vector<uint8_t> block(kSinkBytes);
  DecodeWithEngine(file, block, [&ours](const uint8_t* pcm, size_t bytes) { ours.Add(pcm, bytes); });
  LibavBench::AudioPeer peer(file);
  if (!peer.IsOpen()) {
    return false;
  }
  peer.DecodeAll([&theirs](const uint8_t* pcm, size_t bytes) { theirs.Add(pcm, bytes); });
  return ours.Bytes() > 0 && ours.Bytes() == theirs.Bytes() && ours.Value() == theirs.Value();
}

// The file, or an error on state when it could not be made or the two
// decoders disagree on it.
const std::string* CheckedFile(benchmark::State& state) {
  const std::string& file = WaveBenchFile();
  if (file.empty()) {
    state.SkipWithError("ffmpeg could not make the file");
    return nullptr;
  }
  static const bool agree = DecodersAgree(file);
  if (!agree) {
    state.SkipWithError("the wave decoder's PCM and libav's differ");
    return nullptr;
  }
  return &file;
}

struct Engine {};
struct Libav {};

template <class Subject>
void CaseImaAdpcm(benchmark::State& state);

template <>
void CaseImaAdpcm<Engine>(benchmark::State& state) {
  const std::string* file = CheckedFile(state);
  if (file == nullptr) {
    return;
  }
  std::vector<uint8_t> sink(kSinkBytes);
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = DecodeWithEngine(*file, sink, [](const uint8_t*, size_t) {});
    benchmark::DoNotOptimize(sink.data());
    if (bytes == 0) {
      state.SkipWithError("the decoder refused the file");
      return;
    }
  }
  state.counters["pcm_bytes"] = static_cast<double>(bytes);
}

template <>
void CaseImaAdpcm<Libav>(benchmark::State& state) {
  const std::string* file = CheckedFile(state);
  if (file == nullptr) {
    return;
  }
  std::vector<uint8_t> sink(kSinkBytes);
  uint64_t bytes = 0;
  for (auto _ : state) {
    LibavBench::AudioPeer peer(*file);
    if (!peer.IsOpen()) {
      state.SkipWithError("libav refused the file");
      return;
    }
    bytes = peer.DecodeAll([&sink](const uint8_t* pcm, size_t size) {
      std::memcpy(sink.data(), pcm, std::min(size, sink.size()));
    });
    benchmark::DoNotOptimize(sink.data());
  }
  state.counters["pcm_bytes"] = static_cast<double>(bytes);
}

}  // namespace

BENCHMARK_TEMPLATE(CaseImaAdpcm, Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(CaseImaAdpcm, Libav)->Unit(benchmark::kMillisecond)->UseRealTime();
