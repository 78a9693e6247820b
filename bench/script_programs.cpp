// Whole programs as an application runs them: each script program is the
// module of an environment document, run by a fresh environment machine
// (document read, module loaded, static initialiser, main) on the
// interpreter, against Lua 5.4 in this process running the same program
// in a fresh state: n-body (doubles, square roots), recursive fib(30),
// filling and summing a 1 M-element array, and building a string of 1 M
// numbers with sprintf_s and realloc. The script programs are written with
// the test assembler and module writer as a simple compiler would emit them.
// Run it through scripts/bench_compare.sh script_programs 5: medians of five
// and the load average around them.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/script_vm/qys_environment_vm.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/system/s_string.h"
#include "support/qys_benchmark_programs.h"
#include "support/qys_script_program.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::At;
using ZorvikTest::AtIndex;
using ZorvikTest::ScriptProgram;

constexpr int kProgramFibArgument = 30;
constexpr uint32_t kProgramArrayLength = 1 << 20;
constexpr uint32_t kProgramNumbers = 1 << 20;
constexpr uint32_t kProgramNBodySteps = 500000;

enum class Program { kNBody, kFib, kSum, kStrings };

// main: acc = fib(30).
ScriptProgram::Label WriteFibMain(ScriptProgram& p) {
  ScriptProgram::Label fib = p.code.NewLabel();
  const ScriptProgram::Label main = p.Function(u"main");
  p.code.MoveImmediate(1, kProgramFibArgument);
  p.code.MoveImmediate(3, 2);
  p.code.Call(fib);
  p.code.Ret();
  ZorvikTest::WriteScriptFib(p.code, fib);
  return main;
}

// Frees the block at r1 and returns the value of result.
void WriteFreeAndReturn(ScriptProgram& p, uint8_t result) {
  p.code.Push(1);
  p.CallNative(u"free");
  p.code.AddSP(8);
  p.code.Move(REG_ACC, result);
  p.code.Ret();
}

// main: an array of 64-bit integers from "malloc", element i = i, summed
// into acc and freed.
ScriptProgram::Label WriteSumMain(ScriptProgram& p) {
  const ScriptProgram::Label main = p.Function(u"main");
  p.code.MoveImmediate(1, uint64_t{kProgramArrayLength} * 8);
  p.code.Push(1);
  p.CallNative(u"malloc");
  p.code.AddSP(8);
  p.code.Move(1, REG_ACC);
  p.code.MoveImmediate(3, kProgramArrayLength);
  p.code.MoveImmediate(2, 0);
  const ScriptProgram::Label fill = p.code.NewLabel();
  p.code.Bind(fill);
  p.code.Store(TYPE_64, AtIndex(1, 2, 3), 2);
  p.code.AddImmediate(2, 2, 1);
  p.code.Move(5, 2);
  p.code.Op2(OP_CMP_LT, 5, 3);
  p.code.CJump(5, fill);
  ZorvikTest::WriteScriptArraySum(p.code);
  p.code.Move(6, REG_ACC);
  WriteFreeAndReturn(p, 6);
  return main;
}

// main: "0,1,2,..." of kProgramNumbers numbers, each printed by sprintf_s
// at the end of a buffer that realloc doubles when fewer than 16 units are
// left; acc = the length in units.
ScriptProgram::Label WriteStringsMain(ScriptProgram& p) {
  const std::u16string format = u"%d,";
  p.writer.globals.resize((format.size() + 1) * 2);
  std::memcpy(p.writer.globals.data(), format.c_str(), p.writer.globals.size());
  const ScriptProgram::Label loop = p.code.NewLabel();
  const ScriptProgram::Label room = p.code.NewLabel();
  const ScriptProgram::Label main = p.Function(u"main");
  p.code.MoveImmediate(1, 0);  // buffer
  p.code.MoveImmediate(2, 0);  // i
  p.code.MoveImmediate(3, kProgramNumbers);
  p.code.MoveImmediate(4, 0);  // length
  p.code.MoveImmediate(5, 0);  // capacity
  p.MoveSegmentAddress(6, ScriptProgram::kGlobals, 0);
  p.code.Bind(loop);
  p.code.AddImmediate(7, 4, 16);
  p.code.Op2(OP_CMP_GT, 7, 5);
  p.code.CnJump(7, room);
  p.code.Op2(OP_ADD, 5, 5);
  p.code.AddImmediate(5, 5, 64);
  p.code.Move(7, 5);
  p.code.Op2(OP_ADD, 7, 5);
  p.code.Push(7);
  p.code.Push(1);
  p.CallNative(u"realloc");
  p.code.AddSP(16);
  p.code.Move(1, REG_ACC);
  p.code.Bind(room);
  p.code.Push(2);
  p.code.Push(6);
  p.code.Move(7, 5);
  p.code.Op2(OP_SUB, 7, 4);
  p.code.Push(7);
  p.code.Move(7, 4);
  p.code.Op2(OP_ADD, 7, 4);
  p.code.Op2(OP_ADD, 7, 1);
  p.code.Push(7);
  p.CallNative(u"sprintf_s");
  p.code.AddSP(32);
  p.code.Op2(OP_ADD, 4, REG_ACC);
  p.code.AddImmediate(2, 2, 1);
  p.code.Move(7, 2);
  p.code.Op2(OP_CMP_LT, 7, 3);
  p.code.CJump(7, loop);
  WriteFreeAndReturn(p, 4);
  return main;
}

// main: the n-body steps over the bodies in the module's globals; acc = the
// bits of the first planet's x.
ScriptProgram::Label WriteNBodyMain(ScriptProgram& p) {
  p.writer.globals.resize(ZorvikTest::kScriptBodies * ZorvikTest::kScriptBodyBytes);
  ZorvikTest::FillScriptBodies(p.writer.globals.data());
  const ScriptProgram::Label main = p.Function(u"main");
  p.MoveSegmentAddress(1, ScriptProgram::kGlobals, 0);
  ZorvikTest::WriteScriptNBody(p.code, kProgramNBodySteps);
  p.code.Load(TYPE_64, REG_ACC, At(1, ZorvikTest::kScriptBodyBytes));
  p.code.Ret();
  return main;
}

std::vector<uint8_t> BuildProgramModule(Program program) {
  ScriptProgram p;
  ScriptProgram::Label main = 0;
  switch (program) {
    case Program::kNBody: main = WriteNBodyMain(p); break;
    case Program::kFib: main = WriteFibMain(p); break;
    case Program::kSum: main = WriteSumMain(p); break;
    case Program::kStrings: main = WriteStringsMain(p); break;
  }
  // The header names main by its code offset, known once the code is built.
  p.Build();
  p.writer.main = p.OffsetOf(main);
  return p.Build();
}

// A folder with the program's module and an environment document naming
// it, removed at the end.
class ProgramFolder {
 public:
  explicit ProgramFolder(Program program) {
    char pattern[] = "/tmp/zorvik-programs-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      return;
    }
    m_folder = pattern;
    const std::vector<uint8_t> module = BuildProgramModule(program);
    std::ofstream(m_folder + "/app.qym", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    std::ofstream(m_folder + "/environment.xml")
        << "<script src=\"" << m_folder << "/app.qym\"></script>";
    const std::string document = m_folder + "/environment.xml";
    m_document.assign(document.begin(), document.end());
  }
  ~ProgramFolder() {
    for (const char* name : {"/app.qym", "/environment.xml"}) {
      std::remove((m_folder + name).c_str());
    }
    rmdir(m_folder.c_str());
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const char16_t* Document() const { return m_document.c_str(); }

 private:
  std::string m_folder;
  std::u16string m_document;
};

// The program run as an application: a fresh environment machine from the
// document to main's exit value; ~0 when a step fails.
uint64_t RunApplication(const char16_t* document) {
  QYSZorvik2::EnvironmentVM machine;
  if (machine.OpenEnvironmentFile(document) != 0 || machine.LoadModule(nullptr) != 0 ||
      machine.Run(u"") != 0) {
    return ~uint64_t{0};
  }
  return machine.GetExitValue();
}

const char* LuaProgramChunk(Program program) {
  switch (program) {
    case Program::kNBody: return ZorvikTest::kLuaNBodyChunk;
    case Program::kFib:
      return "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
             "function main() return fib(30) end";
    case Program::kSum:
      return "function main() local n = 1048576 local a = {}\n"
             "for i = 1, n do a[i] = i - 1 end\n"
             "local s = 0 for i = 1, n do s = s + a[i] end return s end";
    case Program::kStrings:
      return "local format, concat = string.format, table.concat\n"
             "function main() local t = {}\n"
             "for i = 0, 1048575 do t[i + 1] = format('%d,', i) end\n"
             "return #concat(t) end";
  }
  return "";
}

// The same program in a fresh Lua state: main's result as the script's
// word (n-body: the bits of its double); ~0 when it fails.
uint64_t RunLua(Program program) {
  lua_State* lua = luaL_newstate();
  luaL_openlibs(lua);
  uint64_t result = ~uint64_t{0};
  if (luaL_dostring(lua, LuaProgramChunk(program)) == LUA_OK) {
    const bool nbody = program == Program::kNBody;
    lua_getglobal(lua, nbody ? "nbody" : "main");
    if (nbody) {
      lua_pushinteger(lua, kProgramNBodySteps);
    }
    if (lua_pcall(lua, nbody ? 1 : 0, 1, 0) == LUA_OK) {
      result = nbody ? ZorvikTest::ScriptDoubleBits(lua_tonumber(lua, -1))
                     : static_cast<uint64_t>(lua_tointeger(lua, -1));
    }
  }
  lua_close(lua);
  return result;
}

uint64_t NumbersLength() {
  uint64_t length = 0;
  for (uint32_t i = 0; i < kProgramNumbers; ++i) {
    length += std::to_string(i).size() + 1;
  }
  return length;
}

// Both runs must give this (n-body: Lua's own result, which the script's
// bits equal, since both do the same operations in the same order).
uint64_t ExpectedResult(Program program) {
  switch (program) {
    case Program::kNBody: {
      static const uint64_t nbody = RunLua(Program::kNBody);
      return nbody;
    }
    case Program::kFib: return 832040;
    case Program::kSum: return uint64_t{kProgramArrayLength} * (kProgramArrayLength - 1) / 2;
    case Program::kStrings: return NumbersLength();
  }
  return 0;
}

void ScriptApplication(benchmark::State& state, Program program) {
  Initialize();
  {
    const ProgramFolder folder(program);
    const uint64_t expected = ExpectedResult(program);
    for (auto _ : state) {
      if (RunApplication(folder.Document()) != expected) {
        state.SkipWithError("wrong result");
        break;
      }
    }
  }
  Finalize();
}

void LuaApplication(benchmark::State& state, Program program) {
  const uint64_t expected = ExpectedResult(program);
  for (auto _ : state) {
    if (RunLua(program) != expected) {
      state.SkipWithError("wrong result");
      break;
    }
  }
}

void RegisterPrograms() {
  struct Named {
    const char* name;
    Program program;
  };
  const Named programs[] = {{"NBody", Program::kNBody},
                            {"Fib", Program::kFib},
                            {"ArraySum", Program::kSum},
                            {"StringBuild", Program::kStrings}};
  for (const Named& named : programs) {
    const Program program = named.program;
    benchmark::RegisterBenchmark((std::string(named.name) + "<Script>").c_str(),
                                 [program](benchmark::State& s) { ScriptApplication(s, program); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(named.name) + "<Lua54>").c_str(),
                                 [program](benchmark::State& s) { LuaApplication(s, program); })
        ->Unit(benchmark::kMillisecond);
  }
}

const int kProgramsRegistered = (RegisterPrograms(), 0);

}  // namespace
