// CRC-32 and MD5 of 64 MiB fed from a script in 1 MiB blocks through
// "CRC32Context" and "MD5DigestContext", against zlib's crc32 over the same
// blocks here and Python's hashlib.md5 in bench/palimor_digests_md5.py;
// scripts/bench_palimor_digests.sh runs both and prints the ratios.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <string>

#include "allocator_scope.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_element_kind.h"
#include "common/palimor/pl_prepared_script.h"
#include "common/palimor/pl_virtual_machine.h"

namespace {

// The script programs below spell this size and the count of 64 out as literals, so a change here
// has to be made in their text too.
constexpr uint32_t kBlockBytes = 1u << 20;
constexpr uint32_t kBlocks = 64;

// The 64 MiB every case digests: one 1 MiB block of a fixed pseudo-random
// sequence, 64 times, as bench/palimor_digests_md5.py makes it.
const std::string& Data() {
  // Built on the first call and kept for the whole process; callers fetch it before their timed
  // loops, so building it is not measured.
  static const std::string data = [] {
    std::string block(kBlockBytes, '\0');
    uint32_t state = 1;
    for (char& byte : block) {
      // Unsigned arithmetic wraps modulo 2^32, and the cast keeps bits 16 to 23: the first state
      // is 1103527590, shifted 0x41C6, so the first byte is 0xC6.
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 16);
    }
    std::string bytes;
    for (uint32_t i = 0; i < kBlocks; ++i) {
      bytes += block;
    }
    return bytes;
  }();
  return data;
}

constexpr const char* kCrcProgram =
    "var c = new CRC32Context();\n"
    "for (var i = 0; i < 64; i++) { c.stream(data + i * 1048576, 1048576); }\n"
    "digest = c.getCRC32();\n";

// MD5 closes a message with padding and its length, hence the flush between the last block and the
// digest; CRC-32 has no closing step.
constexpr const char* kMd5Program =
    "var m = new MD5DigestContext();\n"
    "for (var i = 0; i < 64; i++) { m.stream(data + i * 1048576, 1048576); }\n"
    "m.flush(); digest = m.getDigestHex();\n";

// Runs one program per iteration on a machine of its own. The program creates its digest object
// itself, so no iteration continues the sum of the one before.
void RunDigestProgram(benchmark::State& state, const char* program) {
  BenchAllocatorScope allocator(state);
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0x4);
  {
    Palimor::PLContext context(machine);
    const std::string& data = Data();
    Palimor::PLArrayBuffer* buffer =
        Palimor::NewArrayBuffer(&context, data.data(), static_cast<uint32_t>(data.size()));
    context.ReleaseObject(
        machine->SetMember(&context, u"data", context.NewTypedArrayPointer(buffer, Palimor::elementUint8, 0, -1)));
    // The programs assign to digest without declaring it, so it is declared once here, outside the
    // timing.
    machine->RunScriptText(&context, u"var digest;", u"setup.txt");
    std::string source(program);
    // Widens char by char, which is right only while the programs stay plain ASCII.
    std::u16string source16(source.begin(), source.end());
    Palimor::PLPreparedScript prepared;
    if (prepared.Prepare(machine, source16.c_str()) != 0) {
      state.SkipWithError("the program did not tokenize");
    }
    for (auto _ : state) {
      if (!prepared.IsReady()) {
        break;
      }
      // All iterations share one token sequence, so its cursor goes back to the start before each
      // run.
      prepared.GetCode().SetCursor(0);
      context.RunCode(prepared.GetCode(), nullptr);
      if (context.HasException()) {
        state.SkipWithError("the program raised");
        // SkipWithError does not leave the loop by itself.
        break;
      }
    }
    // The cast comes first to make the product 64-bit: 64 iterations already give 2^32 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes * kBlocks);
  }
  // The inner scope has ended, so the context and the prepared script are destroyed before their
  // machine shuts down.
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
}

void CaseScriptCrc32(benchmark::State& state) { RunDigestProgram(state, kCrcProgram); }
void CaseScriptMd5(benchmark::State& state) { RunDigestProgram(state, kMd5Program); }

void CaseZlibCrc32(benchmark::State& state) {
  const std::string& data = Data();
  for (auto _ : state) {
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t i = 0; i < kBlocks; ++i) {
      // Passing the previous value back in chains the blocks into one checksum over all 64 MiB.
      crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()) + size_t{i} * kBlockBytes, kBlockBytes);
    }
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockBytes * kBlocks);
}

BENCHMARK(CaseScriptCrc32)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseZlibCrc32)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(CaseScriptMd5)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace
