// Translated script code against the interpreter on the same programs, with
// LuaJIT beside them (its interpreter alone, -joff, and its default JIT):
// n-body (doubles, square roots), recursive fib(30), a loop summing a
// 1 M-element array of 64-bit integers, and building a 1 M-character string
// byte by byte. The script programs are written with the test assembler as a
// simple compiler would emit them and run on the test machine's blocks; the
// results of both runs must be the same bits. LuaJIT runs as its own
// command, timing its work with os.clock. Each benchmark runs five times and
// reports the median.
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
constexpr uint32_t kBodies = 5;
constexpr uint32_t kBodyBytes = 56;  // x, y, z, vx, vy, vz, mass
constexpr uint32_t kNBodySteps = 100000;

uint64_t Bits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}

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

// The classic n-body advance, kNBodySteps times with dt 0.01, over the bodies
// at r1 (r20 their end).
std::vector<uint8_t> NBodyProgram() {
  ScriptAssembler a;
  const auto step = a.NewLabel();
  const auto outer = a.NewLabel();
  const auto inner = a.NewLabel();
  const auto innerDone = a.NewLabel();
  const auto move = a.NewLabel();
  a.MoveImmediate(2, kNBodySteps);
  a.MoveImmediate(30, Bits(0.01));  // dt
  a.AddImmediate(20, 1, kBodies * kBodyBytes);
  a.Bind(step);
  a.Move(10, 1);  // i
  a.Bind(outer);
  a.AddImmediate(11, 10, kBodyBytes);  // j
  a.Bind(inner);
  a.Move(12, 11);
  a.Op2(OP_CMP_EQ, 12, 20);
  a.CJump(12, innerDone);
  // d = pi - pj in r16-r18
  for (int k = 0; k < 3; ++k) {
    a.Load(TYPE_64, static_cast<uint8_t>(16 + k), At(10, 8 * k));
    a.Load(TYPE_64, 19, At(11, 8 * k));
    a.Op2(OP_FSUB, static_cast<uint8_t>(16 + k), 19);
  }
  // d2 in r21, mag = dt / (d2 * sqrt(d2)) in r23
  a.Move(21, 16);
  a.Op2(OP_FMUL, 21, 16);
  for (int k = 1; k < 3; ++k) {
    a.Move(22, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 22, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FADD, 21, 22);
  }
  a.Math(MATH_FSQRT, 22, 21);
  a.Op2(OP_FMUL, 22, 21);
  a.Move(23, 30);
  a.Op2(OP_FDIV, 23, 22);
  a.Load(TYPE_64, 24, At(11, 48));  // mj * mag
  a.Op2(OP_FMUL, 24, 23);
  a.Load(TYPE_64, 25, At(10, 48));  // mi * mag
  a.Op2(OP_FMUL, 25, 23);
  for (int k = 0; k < 3; ++k) {
    const int32_t v = 24 + 8 * k;
    a.Move(26, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 26, 24);
    a.Load(TYPE_64, 27, At(10, v));
    a.Op2(OP_FSUB, 27, 26);
    a.Store(TYPE_64, At(10, v), 27);
    a.Move(26, static_cast<uint8_t>(16 + k));
    a.Op2(OP_FMUL, 26, 25);
    a.Load(TYPE_64, 27, At(11, v));
    a.Op2(OP_FADD, 27, 26);
    a.Store(TYPE_64, At(11, v), 27);
  }
  a.AddImmediate(11, 11, kBodyBytes);
  a.Jump(inner);
  a.Bind(innerDone);
  a.AddImmediate(10, 10, kBodyBytes);
  a.Move(12, 10);
  a.Op2(OP_CMP_NE, 12, 20);
  a.CJump(12, outer);
  a.Move(10, 1);
  a.Bind(move);
  for (int k = 0; k < 3; ++k) {
    a.Load(TYPE_64, 26, At(10, 24 + 8 * k));
    a.Op2(OP_FMUL, 26, 30);
    a.Load(TYPE_64, 27, At(10, 8 * k));
    a.Op2(OP_FADD, 27, 26);
    a.Store(TYPE_64, At(10, 8 * k), 27);
  }
  a.AddImmediate(10, 10, kBodyBytes);
  a.Move(12, 10);
  a.Op2(OP_CMP_NE, 12, 20);
  a.CJump(12, move);
  a.AddImmediate(2, 2, -1);
  a.Move(12, 2);
  a.Op2(OP_CMP_NE, 12, 240);
  a.CJump(12, step);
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

// The sun and the four giant planets, in the units of the classic program.
void FillBodies(uint8_t* at) {
  const double pi = 3.141592653589793;
  const double solarMass = 4 * pi * pi;
  const double days = 365.24;
  const double bodies[kBodies][7] = {
      {0, 0, 0, 0, 0, 0, solarMass},
      {4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
       1.66007664274403694e-03 * days, 7.69901118419740425e-03 * days,
       -6.90460016972063023e-05 * days, 9.54791938424326609e-04 * solarMass},
      {8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
       -2.76742510726862411e-03 * days, 4.99852801234917238e-03 * days,
       2.30417297573763929e-05 * days, 2.85885980666130812e-04 * solarMass},
      {1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
       2.96460137564761618e-03 * days, 2.37847173959480950e-03 * days,
       -2.96589568540237556e-05 * days, 4.36624404335156298e-05 * solarMass},
      {1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
       2.68067772490389322e-03 * days, 1.62824170038242295e-03 * days,
       -9.51592254519715870e-05 * days, 5.15138902046611451e-05 * solarMass},
  };
  std::memcpy(at, bodies, sizeof(bodies));
}

enum class Workload { kFib, kSum, kString, kNBody };

// One workload on a fresh test machine, interpreted or translated.
class ScriptRun {
 public:
  ScriptRun(Workload workload, bool translate) : m_shell(m_machine, true), m_workload(workload) {
    m_shell.SetStack(8192);
    std::vector<uint8_t> code;
    switch (workload) {
      case Workload::kFib: code = FibProgram(); break;
      case Workload::kSum: code = SumProgram(); break;
      case Workload::kString: code = StringProgram(); break;
      case Workload::kNBody: code = NBodyProgram(); break;
    }
    m_machine.AddCode(ScriptTestMachine::kCodeId, code);
    if (translate) {
      m_translation = std::make_unique<JitTranslation>(
          *m_machine.Block(ScriptTestMachine::kCodeId), static_cast<uint32_t>(code.size()),
          FunctionsAroundBreaks(code));
    }
    const uint32_t bytes = workload == Workload::kSum      ? kArrayLength * 8
                           : workload == Workload::kString ? kStringLength
                                                           : kBodies * kBodyBytes;
    m_data = m_machine.AddBlock(ScriptTestMachine::kDataId, bytes);
    m_bytes = bytes;
  }

  // Runs once from fresh data; the result word (acc, or the checksum of the
  // bodies' bytes for n-body).
  uint64_t Run() {
    if (m_workload == Workload::kSum) {
      for (uint64_t i = 0; i < kArrayLength; ++i) {
        std::memcpy(m_data + 8 * i, &i, 8);
      }
    } else if (m_workload == Workload::kNBody) {
      FillBodies(m_data);
    }
    m_shell.SetIp(0);
    m_shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0);
    m_shell.regs[3] = m_workload == Workload::kSum ? kArrayLength : kStringLength;
    const uint32_t flags = m_shell.Execute();
    if (flags != FLAG_BREAK) {
      return ~uint64_t{0};
    }
    if (m_workload != Workload::kNBody) {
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
  static uint64_t nbody = ScriptRun(Workload::kNBody, false).Run();
  switch (workload) {
    case Workload::kFib: return kFibResult;
    case Workload::kSum: return uint64_t{kArrayLength} * (kArrayLength - 1) / 2;
    case Workload::kString: return kStringLength;
    default: return nbody;
  }
}

void ApplyRepetitions(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
}

void ScriptWorkload(benchmark::State& state, Workload workload, bool translate) {
  ScriptRun run(workload, translate);
  const uint64_t expected = Expected(workload);
  for (auto _ : state) {
    if (run.Run() != expected) {
      state.SkipWithError("wrong result");
    }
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
      return "local sqrt = math.sqrt local pi = math.pi local sm = 4 * pi * pi local dpy = 365.24\n"
             "local B = {{0,0,0,0,0,0,sm},\n"
             "{4.84143144246472090e+00,-1.16032004402742839e+00,-1.03622044471123109e-01,"
             "1.66007664274403694e-03*dpy,7.69901118419740425e-03*dpy,-6.90460016972063023e-05*dpy,"
             "9.54791938424326609e-04*sm},\n"
             "{8.34336671824457987e+00,4.12479856412430479e+00,-4.03523417114321381e-01,"
             "-2.76742510726862411e-03*dpy,4.99852801234917238e-03*dpy,2.30417297573763929e-05*dpy,"
             "2.85885980666130812e-04*sm},\n"
             "{1.28943695621391310e+01,-1.51111514016986312e+01,-2.23307578892655734e-01,"
             "2.96460137564761618e-03*dpy,2.37847173959480950e-03*dpy,-2.96589568540237556e-05*dpy,"
             "4.36624404335156298e-05*sm},\n"
             "{1.53796971148509165e+01,-2.59193146099879641e+01,1.79258772950371181e-01,"
             "2.68067772490389322e-03*dpy,1.62824170038242295e-03*dpy,-9.51592254519715870e-05*dpy,"
             "5.15138902046611451e-05*sm}}\n"
             "local t = os.clock() local dt = 0.01 local n = #B\n"
             "for s = 1, 100000 do\n"
             " for i = 1, n do local bi = B[i]\n"
             "  for j = i + 1, n do local bj = B[j]\n"
             "   local dx, dy, dz = bi[1]-bj[1], bi[2]-bj[2], bi[3]-bj[3]\n"
             "   local d2 = dx*dx + dy*dy + dz*dz local mag = dt / (d2 * sqrt(d2))\n"
             "   local mj, mi = bj[7]*mag, bi[7]*mag\n"
             "   bi[4] = bi[4] - dx*mj bi[5] = bi[5] - dy*mj bi[6] = bi[6] - dz*mj\n"
             "   bj[4] = bj[4] + dx*mi bj[5] = bj[5] + dy*mi bj[6] = bj[6] + dz*mi\n"
             "  end end\n"
             " for i = 1, n do local b = B[i] b[1] = b[1] + dt*b[4] b[2] = b[2] + dt*b[5]"
             " b[3] = b[3] + dt*b[6] end\n"
             "end io.write((os.clock() - t) * 1000)";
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
  const Named workloads[] = {{"NBody", Workload::kNBody},
                             {"Fib", Workload::kFib},
                             {"ArraySum", Workload::kSum},
                             {"StringBuild", Workload::kString}};
  for (const Named& named : workloads) {
    const Workload workload = named.workload;
    benchmark::RegisterBenchmark((std::string("Interpreter") + named.name).c_str(),
                                 [workload](benchmark::State& s) { ScriptWorkload(s, workload, false); })
        ->Apply(ApplyRepetitions);
    benchmark::RegisterBenchmark((std::string("GenericJit") + named.name).c_str(),
                                 [workload](benchmark::State& s) { ScriptWorkload(s, workload, true); })
        ->Apply(ApplyRepetitions);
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

}  // namespace

BENCHMARK_MAIN();
