// A script decoding 60 s of 44.1 kHz 16-bit stereo WAV through
// "AudioInputStream.readAudio" in 64 KiB reads, over the engine's decoding
// player streaming from the file, against libavformat and libavcodec in
// this process decoding the same file to the same 16-bit PCM, each block
// copied into a 64 KiB buffer as the script's reads fill theirs. Both keep
// the file open and start each run at its first sample; before timing,
// the player's PCM and the peer's are checked to be the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "libav_audio_peer.h"
#include "palimor_bench_support.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;

// The WAV file, written once (or named by ZORVIK_BENCH_MEDIA_WAV) and
// removed at exit when written here.
class WaveFile {
 public:
  WaveFile() {
    if (const char* given = std::getenv("ZORVIK_BENCH_MEDIA_WAV")) {
      m_path = given;
      return;
    }
    char pattern[] = "/tmp/zorvik-bench-media-XXXXXX.wav";
    const int fd = mkstemps(pattern, 4);
    if (fd < 0) {
      return;
    }
    close(fd);
    m_path = pattern;
    m_bOwned = true;
    Write(m_path);
  }
  ~WaveFile() {
    if (m_bOwned) {
      std::remove(m_path.c_str());
    }
  }
  const std::string& Path() const { return m_path; }

  // A 440 Hz tone on the left, 660 Hz on the right.
  static bool Write(const std::string& path) {
    const uint32_t frames = kRate * kSeconds;
    std::vector<int16_t> samples(size_t{frames} * 2);
    for (uint32_t k = 0; k < frames; ++k) {
      samples[2 * k] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 440 * k / kRate)));
      samples[2 * k + 1] = static_cast<int16_t>(std::lround(9000 * std::sin(2 * M_PI * 660 * k / kRate)));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      return false;
    }
    const uint32_t dataBytes = frames * 4;
    auto put32 = [file](uint32_t v) { std::fwrite(&v, 4, 1, file); };
    auto put16 = [file](uint16_t v) { std::fwrite(&v, 2, 1, file); };
    std::fwrite("RIFF", 1, 4, file);
    put32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, file);
    put32(16);
    put16(1);
    put16(2);
    put32(kRate);
    put32(kRate * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, file);
    put32(dataBytes);
    std::fwrite(samples.data(), 2, samples.size(), file);
    return std::fclose(file) == 0;
  }

 private:
  std::string m_path;
  bool m_bOwned = false;
};

const std::string& WavePath() {
  static const WaveFile file;
  return file.Path();
}

constexpr const char* kDecodeProgram =
    "audio.seekAudio(0); var buffer = new Uint8Pointer(new ArrayBuffer(65536)); var n; var frames = 0;\n"
    "while ((n = audio.readAudio(buffer, 16384)) > 0) frames += n;\n"
    "if (frames != 2646000) throw new Exception('short read: ' + frames);\n"
    "total = frames;\n";

constexpr uint64_t kPcmBytes = uint64_t{kRate} * kSeconds * 4;
constexpr unsigned kReadFrames = 16384;

struct Script {};
struct Libav {};

// The player's PCM, read as the script reads it, and the peer's: the same
// bytes.
bool DecodersAgree(ZorvikGL::ZGLAudioInputStream* stream) {
  LibavBench::AudioPeer peer(WavePath());
  if (!peer.IsOpen()) {
    return false;
  }
  LibavBench::PcmDigest ours;
  LibavBench::PcmDigest theirs;
  std::vector<uint8_t> buffer(size_t{kReadFrames} * 4);
  stream->SeekAudio(0);
  while (const unsigned frames = stream->ReadAudio(buffer.data(), kReadFrames)) {
    ours.Add(buffer.data(), size_t{frames} * 4);
  }
  peer.DecodeAll([&theirs](const uint8_t* pcm, size_t bytes) { theirs.Add(pcm, bytes); });
  return ours.Bytes() == kPcmBytes && theirs.Bytes() == kPcmBytes && ours.Value() == theirs.Value();
}

template <class Subject>
void CaseWavDecode(benchmark::State& state);

template <>
void CaseWavDecode<Script>(benchmark::State& state) {
  // The player's blocks, the check's included, come from the allocator the
  // script runs on.
  BenchAllocatorScope allocator(state);
  ZorvikGL::ZGLAudioDecodingPlayer player;
  const std::string& path = WavePath();
  const std::u16string path16(path.begin(), path.end());
  if (player.Open(path16.c_str(), ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr) != 0) {
    state.SkipWithError("the WAV file did not open");
    return;
  }
  static const bool agree = DecodersAgree(&player);
  if (!agree) {
    state.SkipWithError("the player's PCM and libav's differ");
    return;
  }
  PalimorBench::RunPalimorProgram(state, kDecodeProgram, "var total;", 0x1 | 0x8,
                                  [&player](Palimor::PLVirtualMachine* machine, Palimor::PLContext* context) {
                                    Palimor::PLObject* stream = Palimor::NewMediaStreamObject(
                                        context, u"AudioInputStream",
                                        static_cast<ZorvikGL::ZGLAudioInputStream*>(&player), false);
                                    context->ReleaseObject(machine->CreateMember(context, u"audio", stream));
                                  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPcmBytes));
}

// The argument only pairs the peer with each of the script's rows.
template <>
void CaseWavDecode<Libav>(benchmark::State& state) {
  LibavBench::AudioPeer peer(WavePath());
  if (!peer.IsOpen()) {
    state.SkipWithError("libav did not open the WAV file");
    return;
  }
  std::vector<uint8_t> buffer(size_t{kReadFrames} * 4);
  for (auto _ : state) {
    peer.Rewind();
    const uint64_t bytes = peer.DecodeAll([&buffer](const uint8_t* pcm, size_t size) {
      std::memcpy(buffer.data(), pcm, std::min(size, buffer.size()));
    });
    benchmark::DoNotOptimize(buffer.data());
    if (bytes != kPcmBytes) {
      state.SkipWithError("libav's PCM was cut short");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPcmBytes));
}

BENCHMARK_TEMPLATE(CaseWavDecode, Script)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(CaseWavDecode, Libav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
