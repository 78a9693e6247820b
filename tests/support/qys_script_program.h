// A test-only builder of whole script modules: functions written with the
// test assembler, addresses of the module's own segments and functions
// (relocated when the module is attached), natives called by name, init and
// exit functions; it hands out the module file. Used by tests, fuzzers and
// benchmarks; never part of libzorvik.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/qys_module_writer.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {

class ScriptProgram {
 public:
  using Label = ScriptAssembler::Label;

  // Segment ids of VM addresses.
  static constexpr uint32_t kCode = 0x01000000;
  static constexpr uint32_t kGlobals = 0x04000000;

  // Starts a function of that name at the next instruction; it runs to the
  // next function's start (or the end). Returns its label.
  Label Function(const std::u16string& name);
  // reg = the address of offset in the module's own segment.
  void MoveSegmentAddress(uint8_t reg, uint32_t segment, uint32_t offset);
  // reg = the address of a function of the module.
  void MoveFunctionAddress(uint8_t reg, Label function);
  // A system call of the native bound to the name.
  void CallNative(const std::u16string& name);
  // The function of the label runs when the module is attached / detached.
  void AddInit(Label function) { m_init.push_back(function); }
  void AddExit(Label function) { m_exit.push_back(function); }

  // The module file; writer's other fields (globals, header) are kept.
  std::vector<uint8_t> Build();
  // The code offset of a label (after Build).
  uint32_t OffsetOf(Label label) const { return code.OffsetOf(label); }

  ScriptAssembler code;
  ScriptModuleWriter writer;
  // The flags every function's record gets (0x20: the JIT translates it).
  uint32_t functionFlags = 0;

 private:
  std::vector<std::pair<std::u16string, Label>> m_functions;
  std::vector<std::pair<uint32_t, Label>> m_functionAddresses;  // imm64 field, label
  std::vector<Label> m_init;
  std::vector<Label> m_exit;
};

// Adds a function of that name returning the sum of its three arguments
// (read from the stack, as a compiler would emit it).
ScriptProgram::Label WriteThreeArgumentSum(ScriptProgram& program, const std::u16string& name);

}  // namespace ZorvikTest
