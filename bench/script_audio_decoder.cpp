// A module decoding 60 s of 44.1 kHz 16-bit stereo WAV to PCM through the
// script host's AudioDecoder: a loop of DecodeNext and ReadDecodedBuffer of
// each whole block into script memory, as a script does it, against
// libavformat and libavcodec in this process decoding the same file to the
// same 16-bit PCM, each block copied into a buffer of the same size. Both
// keep the file open and start each run at its first sample; before
// timing, the decoder's PCM and the peer's are checked to be the same
// bytes. The engine heap is chosen as the program runs
// (ZORVIK_ENGINE_HEAP=1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "libav_audio_peer.h"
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

// The WAV file: named by ZORVIK_BENCH_MEDIA_WAV, else written once here
// and removed at exit.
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

const DecoderBenchWave& Wave() {
  static const DecoderBenchWave wave;
  return wave;
}

// The decoder's blocks, read as the script reads them, and the peer's PCM:
// the same bytes.
bool DecodersAgree(ZorvikGL::ZGLAudioDecoderInterface* decoder, uint64_t pcmBytes) {
  LibavBench::AudioPeer peer(Wave().Path());
  if (!peer.IsOpen()) {
    return false;
  }
  LibavBench::PcmDigest ours;
  LibavBench::PcmDigest theirs;
  std::vector<uint8_t> buffer(kDecoderBufferBytes);
  decoder->SeekPosition(0);
  while (const unsigned size = decoder->DecodeNext()) {
    if (size > buffer.size() || decoder->ReadDecodedBuffer(buffer.data(), size, 0) != size) {
      return false;
    }
    ours.Add(buffer.data(), size);
  }
  peer.DecodeAll([&theirs](const uint8_t* pcm, size_t bytes) { theirs.Add(pcm, bytes); });
  return ours.Bytes() == pcmBytes && theirs.Bytes() == pcmBytes && ours.Value() == theirs.Value();
}

struct Script {};
struct Libav {};

template <class Subject>
void CaseWavDecoder(benchmark::State& state);

template <>
void CaseWavDecoder<Script>(benchmark::State& state) {
  const DecoderBenchWave& wave = Wave();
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
    static const bool agree = DecodersAgree(decoder->GetDecoder(), pcmBytes);
    if (!agree) {
      state.SkipWithError("the decoder's PCM and libav's differ");
    }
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

template <>
void CaseWavDecoder<Libav>(benchmark::State& state) {
  LibavBench::AudioPeer peer(Wave().Path());
  if (!peer.IsOpen()) {
    state.SkipWithError("libav did not open the WAV file");
    return;
  }
  // Every run decodes what the first did (the script's case checks that
  // against the engine's decoder).
  uint64_t pcmBytes = 0;
  std::vector<uint8_t> buffer(kDecoderBufferBytes);
  for (auto _ : state) {
    peer.Rewind();
    const uint64_t bytes = peer.DecodeAll([&buffer](const uint8_t* pcm, size_t size) {
      std::memcpy(buffer.data(), pcm, std::min(size, buffer.size()));
    });
    benchmark::DoNotOptimize(buffer.data());
    pcmBytes = pcmBytes == 0 ? bytes : pcmBytes;
    if (bytes == 0 || bytes != pcmBytes) {
      state.SkipWithError("libav's PCM was cut short");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pcmBytes));
}

BENCHMARK_TEMPLATE(CaseWavDecoder, Script)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(CaseWavDecoder, Libav)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
