// A module decoding 60 s of 44.1 kHz 16-bit stereo WAV to PCM through the
// script host's AudioDecoder: a loop of DecodeNext and ReadDecodedBuffer of
// each whole block into script memory, as a script does it;
// scripts/bench_script_audio_decoder.sh runs it beside `ffmpeg -i file -f
// s16le -` writing the same PCM to a pipe and prints the ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/script_vm/qys_audio_decoder_object.h"
#include "common/script_vm/qys_executable_module.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file_opener.h"
#include "common/zorvikgl/zgl_audio_decoder_interface.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "support/qys_script_program.h"
#include "support/test_sound.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptProgram;

constexpr uint32_t kDecoderSeconds = 60;
// Larger than any block the wave decoder hands out.
constexpr uint32_t kDecoderBufferBytes = 1 << 20;

// The WAV file: named by ZORVIK_BENCH_MEDIA_WAV (the side-by-side script
// sets it so that ffmpeg reads the same file), else written once here and
// removed at exit.
class DecoderBenchWave {
 public:
  DecoderBenchWave() {
    if (const char* given = std::getenv("ZORVIK_BENCH_MEDIA_WAV")) {
      m_path = given;
      return;
    }
    char pattern[] = "/tmp/zorvik-bench-decoder-XXXXXX.wav";
    const int fd = mkstemps(pattern, 4);
    if (fd < 0) {
      return;
    }
    close(fd);
    m_path = pattern;
    m_bOwned = true;
    ZorvikTest::WriteToneFile(m_path, 440, kDecoderSeconds);
  }
  ~DecoderBenchWave() {
    if (m_bOwned) {
      std::remove(m_path.c_str());
    }
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  bool m_bOwned = false;
};

// decode(decoder, buffer) -> bytes: back to the start, then DecodeNext and
// ReadDecodedBuffer(buffer, n, 0) until DecodeNext gives 0.
std::vector<uint8_t> DecodeModule() {
  ScriptProgram p;
  p.Function(u"decode");
  ScriptAssembler& a = p.code;
  const auto loop = a.NewLabel();
  const auto done = a.NewLabel();
  a.Load(TYPE_64, 5, At(REG_SP, 8));
  a.Load(TYPE_64, 6, At(REG_SP, 16));
  a.MoveImmediate(7, 0);
  a.MoveImmediate(10, 0);
  a.Push(10);
  a.Push(5);
  p.CallNative(u"ZorvikGL::AudioDecoder::SeekPosition");
  a.AddSP(16);
  a.Bind(loop);
  a.Push(5);
  p.CallNative(u"ZorvikGL::AudioDecoder::DecodeNext");
  a.AddSP(8);
  a.Move(11, REG_ACC);
  a.Move(4, 11);
  a.MoveImmediate(10, 0);
  a.Op2(OP_CMP_EQ, 4, 10);
  a.CJump(4, done);
  a.Op2(OP_ADD, 7, 11);
  a.Push(10);
  a.Push(11);
  a.Push(6);
  a.Push(5);
  p.CallNative(u"ZorvikGL::AudioDecoder::ReadDecodedBuffer");
  a.AddSP(32);
  a.Jump(loop);
  a.Bind(done);
  a.Move(REG_ACC, 7);
  a.Ret();
  return p.Build();
}

void CaseScriptDecoder(benchmark::State& state) {
  static const DecoderBenchWave wave;
  SSystem::Initialize();
  QYSZorvik2Processor::Initialize();
  {
    QYSZorvik2::StandardVM machine;
    QYSZorvik2::ExecutableModule module;
    std::vector<uint8_t> bytes = DecodeModule();
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    if (module.Load(&file) != 0) {
      state.SkipWithError("the module was refused");
      return;
    }
    machine.Initialize();
    machine.AttachModule(&module, -1);
    auto* decoder = new QYSZorvik2::AudioDecoderObject;
    QYSZorvik2Processor::AssertLock();
    const uint64_t reference = machine.RegisterObject(decoder, QYSZorvik2::StandardVM::KIND_DEFAULT);
    QYSZorvik2Processor::AssertUnlock();
    const std::u16string path(wave.Path().begin(), wave.Path().end());
    SSystem::SFileInterface* opened = machine.OpenFile(path.c_str(), SSystem::modeRead | SSystem::shareRead);
    if (decoder->OpenDecoder(opened, true) != 0) {
      delete opened;
      state.SkipWithError("the WAV file did not open");
      return;
    }
    ZorvikGL::ZGLSoundFormat format{};
    decoder->GetDecoder()->GetFormat(&format);
    const uint64_t pcmBytes = decoder->GetDecoder()->GetTotalLength() * format.GetBlockAlign();
    const uint64_t buffer = machine.Allocate(kDecoderBufferBytes, 0);
    const uint64_t address = machine.FindModuleFunction(u"decode", nullptr);
    const uint64_t arguments[2] = {reference, buffer};
    for (auto _ : state) {
      if (machine.CallFunction(address, arguments, 2) != pcmBytes) {
        state.SkipWithError("the PCM was cut short");
        break;
      }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcmBytes));
    machine.Shutdown();
  }
  QYSZorvik2Processor::Finalize();
  SSystem::Finalize();
}

BENCHMARK(CaseScriptDecoder)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
