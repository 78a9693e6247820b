// Translated script code (the generic and the SSE2 code generator) against
// the interpreter on the same programs, with
// LuaJIT beside them (its interpreter alone, -joff, and its default JIT):
// n-body (doubles, square roots), recursive fib(30), a loop summing a
// 1 M-element array of 64-bit integers, building a 1 M-character string
// byte by byte, scaling 8 MiB of bytes in packed words (the script
// machine alone: LuaJIT has no packed integers), and the naive product of
// two 128 x 128 matrices of doubles and eight running sums of powers over
// 1 M doubles (ten doubles live through the loop; both against Lua in
// bench_script_interpreter, here translation against interpretation). The
// script programs are
// written with the test assembler as a simple compiler would emit them and
// run on the test machine's blocks; the results of both runs must be the
// same bits. LuaJIT runs as its own command, timing its work with os.clock.
// Each benchmark runs five times and reports the median.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "support/qys_jit_runner.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_script_assembler.h"
#include "support/qys_test_machine.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::AtIndex;
using ZorvikTest::JitTranslation;
using ZorvikTest::ScriptAssembler;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

constexpr int kFibArgument = 30;
constexpr uint64_t kFibResult = 832040;
constexpr uint32_t kArrayLength = 1 << 20;
constexpr uint32_t kStringLength = 1 << 20;
constexpr uint32_t kBodies = ZorvikTest::kScriptBodies;
constexpr uint32_t kBodyBytes = ZorvikTest::kScriptBodyBytes;
constexpr uint32_t kNBodySteps = 100000;


std::vector<uint8_t> FibProgram() { return ZorvikTest::ScriptFibProgram(kFibArgument); }
std::vector<uint8_t> SumProgram() { return ZorvikTest::ScriptArraySumProgram(); }

// Bytes 'a' + i mod 26 for i below r3 into the buffer at r1; acc = the
// length.
std::vector<uint8_t> StringProgram() {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.MoveImmediate(2, 0);
  a.MoveImmediate(6, 26);
  a.Bind(loop);
  a.Move(4, 2);
  a.Op2(OP_MOD, 4, 6);
  a.AddImmediate(4, 4, 'a');
  a.Store(TYPE_UINT8, AtIndex(1, 2, 0), 4);
  a.AddImmediate(2, 2, 1);
  a.Move(5, 2);
  a.Op2(OP_CMP_LT, 5, 3);
  a.CJump(5, loop);
  a.Move(REG_ACC, 2);
  a.Break();
  return a.Finish();
}

// Each 8-byte group of the array at r1 (r3 groups) scaled by 1.5 with
// saturation in packed words and stored back: the bytes widened to words,
// multiplied, shifted, narrowed; acc = the wrapping word sums of the results,
// kept in r11 as a compiler would keep them (not in r8, the stack pointer,
// whose writes the generators take through the context).
std::vector<uint8_t> PackedProgram() {
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.MoveImmediate(2, 0);
  a.MoveImmediate(6, 0x00C000C000C000C0ull);  // 192 in each word, then >> 7
  a.MoveImmediate(7, 0);
  a.MoveImmediate(11, 0);
  a.Bind(loop);
  a.Load(TYPE_64, 4, AtIndex(1, 2, 3));
  a.ShiftImmediate(OP_SRL_IMM, 5, 4, 32);
  a.Packed(PACKED_UNPACK_LBW, 4, 7);
  a.Packed(PACKED_UNPACK_LBW, 5, 7);
  a.Packed(PACKED_MUL_LW, 4, 6);
  a.Packed(PACKED_MUL_LW, 5, 6);
  a.PackedShift(PSHIFT_SRL_W, 4, 4, 7);
  a.PackedShift(PSHIFT_SRL_W, 5, 5, 7);
  a.Packed(PACKED_CVT_USWB, 4, 5);
  a.Store(TYPE_64, AtIndex(1, 2, 3), 4);
  a.Packed(PACKED_ADD_W, 11, 4);
  a.AddImmediate(2, 2, 1);
  a.Move(9, 2);
  a.Op2(OP_CMP_LT, 9, 3);
  a.CJump(9, loop);
  a.Move(REG_ACC, 11);
  a.Break();
  return a.Finish();
}

std::vector<uint8_t> NBodyProgram() {
  ScriptAssembler a;
  ZorvikTest::WriteScriptNBody(a, kNBodySteps);
  a.Break();
  return a.Finish();
}

// The program's functions for the translator: each break stands alone, since
// a function holding one is left to the interpreter.
std::vector<uint32_t> FunctionsAroundBreaks(const std::vector<uint8_t>& code) {
  std::vector<uint32_t> functions{0};
  for (uint32_t p = 0; p < code.size();) {
    const uint32_t length = lengthInstruction[code[p]];
    if (code[p] == OP_BREAK) {
      if (functions.back() != p) {
        functions.push_back(p);
      }
      if (p + length < code.size()) {
        functions.push_back(p + length);
      }
    }
    p += length;
  }
  return functions;
}

enum class Workload { kFib, kSum, kString, kNBody, kPacked, kMatrix, kPowerSums };

constexpr int32_t kMatrixSize = 128;
constexpr uint32_t kMatrixBytes = kMatrixSize * kMatrixSize * 8;

std::vector<uint8_t> MatrixProgram() {
  ScriptAssembler a;
  ZorvikTest::WriteScriptMatrixProduct(a, kMatrixSize);
  a.Break();
  return a.Finish();
}

std::vector<uint8_t> PowerSumsProgram() {
  ScriptAssembler a;
  ZorvikTest::WriteScriptPowerSums(a);
  a.Break();
  return a.Finish();
}

// One workload on a fresh test machine, interpreted or translated.
class ScriptRun {
 public:
  ScriptRun(Workload workload, ZorvikTest::JitWay way)
      : m_shell(m_machine, true), m_workload(workload) {
    m_shell.SetStack(8192);
    std::vector<uint8_t> code;
    switch (workload) {
      case Workload::kFib: code = FibProgram(); break;
      case Workload::kSum: code = SumProgram(); break;
      case Workload::kString: code = StringProgram(); break;
      case Workload::kNBody: code = NBodyProgram(); break;
      case Workload::kPacked: code = PackedProgram(); break;
      case Workload::kMatrix: code = MatrixProgram(); break;
      case Workload::kPowerSums: code = PowerSumsProgram(); break;
    }
    m_machine.AddCode(ScriptTestMachine::kCodeId, code);
    if (way != ZorvikTest::JitWay::kInterpreter) {
      m_translation = std::make_unique<JitTranslation>(
          *m_machine.Block(ScriptTestMachine::kCodeId), static_cast<uint32_t>(code.size()),
          FunctionsAroundBreaks(code), way);
    }
    const uint32_t bytes =
        workload == Workload::kSum || workload == Workload::kPacked || workload == Workload::kPowerSums
            ? kArrayLength * 8
        : workload == Workload::kString ? kStringLength
        : workload == Workload::kMatrix ? 3 * kMatrixBytes
                                        : kBodies * kBodyBytes;
    m_data = m_machine.AddBlock(ScriptTestMachine::kDataId, bytes);
    m_bytes = bytes;
  }

  // Runs once from fresh data; the result word (acc, or the checksum of the
  // bodies' bytes for n-body).
  uint64_t Run() {
    Prepare();
    return Result(Execute());
  }

  // The fresh data and the registers a run starts from, written by the
  // harness: the benchmarks leave this out of the measured time, as the
  // peers' own clocks leave out building their tables.
  void Prepare() {
    if (m_workload == Workload::kSum) {
      for (uint64_t i = 0; i < kArrayLength; ++i) {
        std::memcpy(m_data + 8 * i, &i, 8);
      }
    } else if (m_workload == Workload::kNBody) {
      ZorvikTest::FillScriptBodies(m_data);
    } else if (m_workload == Workload::kPacked) {
      for (uint32_t i = 0; i < m_bytes; ++i) {
        m_data[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
      }
    } else if (m_workload == Workload::kMatrix) {
      ZorvikTest::FillScriptMatrices(m_data, m_data + kMatrixBytes, kMatrixSize * kMatrixSize);
    } else if (m_workload == Workload::kPowerSums) {
      for (uint32_t i = 0; i < kArrayLength; ++i) {
        const double x = ZorvikTest::ScriptPowerSumsInput(i);
        std::memcpy(m_data + 8 * i, &x, 8);
      }
    }
    m_shell.SetIp(0);
    m_shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    m_shell.regs[3] = m_workload == Workload::kSum || m_workload == Workload::kPacked ||
                              m_workload == Workload::kPowerSums
                          ? kArrayLength
                          : kStringLength;
    if (m_workload == Workload::kMatrix) {
      m_shell.regs[2] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, kMatrixBytes);
      m_shell.regs[3] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 2 * kMatrixBytes);
    }
  }

  uint32_t Execute() { return m_shell.Execute(); }

  // The result word of a run that left flags.
  uint64_t Result(uint32_t flags) const {
    if (flags != FLAG_BREAK) {
      return ~uint64_t{0};
    }
    if (m_workload != Workload::kNBody && m_workload != Workload::kMatrix) {
      return m_shell.regs[REG_ACC];
    }
    uint64_t sum = 0;
    for (uint32_t i = 0; i < m_bytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, m_data + i, 8);
      sum = sum * 31 + word;
    }
    return sum;
  }

 private:
  ScriptTestMachine m_machine;
  ScriptTestShell m_shell;
  Workload m_workload;
  std::unique_ptr<JitTranslation> m_translation;
  uint8_t* m_data = nullptr;
  uint32_t m_bytes = 0;
};

uint64_t Expected(Workload workload) {
  static uint64_t nbody = ScriptRun(Workload::kNBody, ZorvikTest::JitWay::kInterpreter).Run();
  static uint64_t packed = ScriptRun(Workload::kPacked, ZorvikTest::JitWay::kInterpreter).Run();
  static uint64_t matrix = ScriptRun(Workload::kMatrix, ZorvikTest::JitWay::kInterpreter).Run();
  static uint64_t powers = ScriptRun(Workload::kPowerSums, ZorvikTest::JitWay::kInterpreter).Run();
  switch (workload) {
    case Workload::kPacked: return packed;
    case Workload::kMatrix: return matrix;
    case Workload::kPowerSums: return powers;
    case Workload::kFib: return kFibResult;
    case Workload::kSum: return uint64_t{kArrayLength} * (kArrayLength - 1) / 2;
    case Workload::kString: return kStringLength;
    default: return nbody;
  }
}

void ApplyRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void ScriptWorkload(benchmark::State& state, Workload workload, ZorvikTest::JitWay way) {
  ScriptRun run(workload, way);
  const uint64_t expected = Expected(workload);
  for (auto _ : state) {
    state.PauseTiming();
    run.Prepare();
    state.ResumeTiming();
    const uint32_t flags = run.Execute();
    state.PauseTiming();
    if (run.Result(flags) != expected) {
      state.SkipWithError("wrong result");
    }
    state.ResumeTiming();
  }
}

// ---- LuaJIT as its own command ----

const char* LuaProgram(Workload workload) {
  switch (workload) {
    case Workload::kFib:
      return "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end\n"
             "local t = os.clock() local r = fib(30)\n"
             "assert(r == 832040) io.write((os.clock() - t) * 1000)";
    case Workload::kSum:
      return "local n = 1048576 local a = {} for i = 1, n do a[i] = i - 1 end\n"
             "local t = os.clock() local s = 0 for i = 1, n do s = s + a[i] end\n"
             "assert(s == n * (n - 1) / 2) io.write((os.clock() - t) * 1000)";
    case Workload::kString:
      return "local n = 1048576 local t = os.clock() local b = {}\n"
             "for i = 0, n - 1 do b[#b + 1] = string.char(97 + i % 26) end\n"
             "local s = table.concat(b) assert(#s == n) io.write((os.clock() - t) * 1000)";
    default:
      // The bodies are built inside the timed call; five tables are nothing
      // beside the steps.
      static const std::string nbody = std::string(ZorvikTest::kLuaNBodyChunk) +
                                       "local t = os.clock() nbody(100000)\n"
                                       "io.write((os.clock() - t) * 1000)";
      return nbody.c_str();
  }
}

// Runs luajit once; the milliseconds its program measured, or -1.
double RunLuaJit(Workload workload, bool jit) {
  // The program goes to a file, what it prints to another.
  char path[] = "/tmp/zorvik-luajit-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    return -1;
  }
  close(fd);
  const std::string script = std::string(path) + ".lua";
  if (FILE* out = std::fopen(script.c_str(), "w")) {
    std::fputs(LuaProgram(workload), out);
    std::fclose(out);
  }
  const std::string run = std::string("luajit ") + (jit ? "" : "-joff ") + script + " > " + path;
  double milliseconds = -1;
  if (std::system(run.c_str()) == 0) {
    if (FILE* in = std::fopen(path, "r")) {
      if (std::fscanf(in, "%lf", &milliseconds) != 1) {
        milliseconds = -1;
      }
      std::fclose(in);
    }
  }
  std::remove(script.c_str());
  std::remove(path);
  return milliseconds;
}

void LuaJitWorkload(benchmark::State& state, Workload workload, bool jit) {
  for (auto _ : state) {
    const double milliseconds = RunLuaJit(workload, jit);
    if (milliseconds < 0) {
      state.SkipWithError("luajit did not run");
      break;
    }
    state.SetIterationTime(milliseconds / 1000);
  }
}

void Register() {
  struct Named {
    const char* name;
    Workload workload;
  };
  // LuaJIT has no packed integers: that workload runs on the script machine
  // alone.
  const Named workloads[] = {{"NBody", Workload::kNBody},
                             {"Fib", Workload::kFib},
                             {"ArraySum", Workload::kSum},
                             {"StringBuild", Workload::kString},
                             {"PackedBytes", Workload::kPacked},
                             {"MatrixProduct", Workload::kMatrix},
                             {"PowerSums", Workload::kPowerSums}};
  for (const Named& named : workloads) {
    const Workload workload = named.workload;
    const struct {
      const char* name;
      ZorvikTest::JitWay way;
    } ways[] = {{"Interpreter", ZorvikTest::JitWay::kInterpreter},
                {"GenericJit", ZorvikTest::JitWay::kGeneric},
                {"Sse2Jit", ZorvikTest::JitWay::kSse2}};
    for (const auto& way : ways) {
      const ZorvikTest::JitWay chosen = way.way;
      benchmark::RegisterBenchmark((std::string(way.name) + named.name).c_str(),
                                   [workload, chosen](benchmark::State& s) {
                                     ScriptWorkload(s, workload, chosen);
                                   })
          ->Apply(ApplyRepetitions);
    }
    // The new programs have Lua peers in bench_script_interpreter, the
    // interpreter's; here they measure translation against interpretation.
    if (workload == Workload::kPacked || workload == Workload::kMatrix ||
        workload == Workload::kPowerSums) {
      continue;
    }
    benchmark::RegisterBenchmark((std::string("LuaJitOff") + named.name).c_str(),
                                 [workload](benchmark::State& s) { LuaJitWorkload(s, workload, false); })
        ->Apply(ApplyRepetitions)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark((std::string("LuaJit") + named.name).c_str(),
                                 [workload](benchmark::State& s) { LuaJitWorkload(s, workload, true); })
        ->Apply(ApplyRepetitions)
        ->UseManualTime()
        ->Iterations(3);
  }
}

const int kRegistered = (Register(), 0);

// --runs=<workload>,<way>,<count> (fib, sum, string, nbody, packed, matrix
// or powers;
// interpreter, generic or sse2): that workload run count times on one
// machine, outside the benchmark library, for counting instructions with
// callgrind (scripts/bench_script_jit_instructions.sh), which do not move
// with the machine's load. 0 when every run left the expected result.
int RunWorkloadOnly(const std::string& request) {
  const size_t first = request.find(',');
  const size_t second = request.find(',', first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    return 2;
  }
  const std::string name = request.substr(0, first);
  const std::string wayName = request.substr(first + 1, second - first - 1);
  const Workload workload = name == "fib"      ? Workload::kFib
                            : name == "sum"    ? Workload::kSum
                            : name == "string" ? Workload::kString
                            : name == "nbody"  ? Workload::kNBody
                            : name == "matrix" ? Workload::kMatrix
                            : name == "powers" ? Workload::kPowerSums
                                               : Workload::kPacked;
  const ZorvikTest::JitWay way = wayName == "generic" ? ZorvikTest::JitWay::kGeneric
                                 : wayName == "sse2"  ? ZorvikTest::JitWay::kSse2
                                                      : ZorvikTest::JitWay::kInterpreter;
  const int count = std::atoi(request.c_str() + second + 1);
  const uint64_t expected = workload == Workload::kNBody || workload == Workload::kPacked ||
                                    workload == Workload::kMatrix || workload == Workload::kPowerSums
                                ? ScriptRun(workload, ZorvikTest::JitWay::kInterpreter).Run()
                                : Expected(workload);
  ScriptRun run(workload, way);
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    wrong += run.Run() != expected ? 1 : 0;
  }
  return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string runs = "--runs=";
  if (argc == 2 && std::string(argv[1]).rfind(runs, 0) == 0) {
    return RunWorkloadOnly(std::string(argv[1]).substr(runs.size()));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
