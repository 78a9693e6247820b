// Loading modules written by the test writer, and a small valid module that
// the loader and verifier tests change.
#pragma once

#include <cstdint>
#include <vector>

#include "common/script_vm/qys_executable_module.h"
#include "common/system/s_memory_reference_file.h"
#include "support/qys_module_writer.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {

inline int LoadScriptModule(QYSZorvik2::ExecutableModule& module, std::vector<uint8_t> bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  return module.Load(&file);
}


// A module of two functions: "main" (at 0) calls "helper", loops with a
// conditional jump, loads a relocated address with a 64-bit move and makes a
// system call; "helper" returns a class index. Offsets of the interesting
// fields are kept.
struct SampleScriptModule {
  ScriptModuleWriter writer;
  uint32_t mainSize = 0;
  uint32_t helperOffset = 0;
  uint32_t moveAt = 0;        // the 0x9B instruction
  uint32_t syscallAt = 0;     // the 0xD6 instruction
  uint32_t classMoveAt = 0;   // the 0x98 instruction holding a class index
  uint32_t loopAt = 0;        // the conditional jump

  SampleScriptModule() {
    ScriptAssembler a;
    const auto helper = a.NewLabel();
    const auto loop = a.NewLabel();
    a.PushMany(1, 2);
    a.Bind(loop);
    a.AddImmediate(1, 1, -1);
    a.Move(2, 1);
    loopAt = a.Here();
    a.CJump(2, loop);
    moveAt = a.Here();
    a.MoveImmediate(3, uint64_t{0x04000000} << 32 | 0x10);
    syscallAt = a.Here();
    a.SystemCall(0);
    a.Call(helper);
    a.PopMany(1, 2);
    a.Ret();
    mainSize = a.Here();
    a.Bind(helper);
    helperOffset = a.Here();
    classMoveAt = a.Here();
    a.AddImmediate(0, 240, 1);
    a.Ret();
    writer.image = a.Finish();
    writer.functions.push_back({u"main", 0, mainSize, 0x20, {}});
    writer.functions.push_back({u"helper", helperOffset,
                                static_cast<uint32_t>(writer.image.size()) - helperOffset, 0, {}});
    writer.main = 0;
    writer.initFunctions = {helperOffset};
    writer.classNames = {u"SSystem::Buffer", u"SSystem::Reference"};
    writer.classPositions = {classMoveAt + 3};
    writer.natives.push_back({{u"SSystem::Trace"}, {syscallAt + 1}});
    writer.relocations[1] = {moveAt + 6};
    writer.globals = {1, 2, 3, 4};
    writer.symbols.push_back({u"table", 0x20, 0x04000000});
  }
};

}  // namespace ZorvikTest
