// A script decoding 60 s of 44.1 kHz 16-bit stereo WAV through
// "AudioInputStream.readAudio" in 64 KiB reads, over the engine's decoding
// player streaming from the file; scripts/bench_palimor_media.sh runs it
// beside `ffmpeg -i file -f s16le -` writing the same PCM to a pipe and
// prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/zorvikgl/zgl_audio_decoding_player.h"
#include "palimor_bench_support.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;

// The WAV file, written once (or named by ZORVIK_BENCH_MEDIA_WAV, which the
// side-by-side script sets so that ffmpeg reads the same file) and removed
// at exit when written here.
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

void CaseScriptDecode(benchmark::State& state) {
  ZorvikGL::ZGLAudioDecodingPlayer player;
  const std::string& path = WavePath();
  const std::u16string path16(path.begin(), path.end());
  if (player.Open(path16.c_str(), ZorvikGL::ZGLAudioPlayerInterface::modeOpenDynamicRead, nullptr) != 0) {
    state.SkipWithError("the WAV file did not open");
    return;
  }
  PalimorBench::RunPalimorProgram(state, kDecodeProgram, "var total;", 0x1 | 0x8,
                                  [&player](Palimor::PLVirtualMachine* machine, Palimor::PLContext* context) {
                                    Palimor::PLObject* stream = Palimor::NewMediaStreamObject(
                                        context, u"AudioInputStream",
                                        static_cast<ZorvikGL::ZGLAudioInputStream*>(&player), false);
                                    context->ReleaseObject(machine->CreateMember(context, u"audio", stream));
                                  });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRate * kSeconds * 4);
}

BENCHMARK(CaseScriptDecode)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
