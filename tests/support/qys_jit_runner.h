// Runs script code on a fresh test machine, on the interpreter or translated
// by the JIT, and keeps what the run leaves (registers, ip, flags, blocks,
// the error text), so the two ways can be compared. Used by the JIT's tests,
// fuzz target and benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/script_vm/qys_jit_code_buffer.h"
#include "common/script_vm/qys_jit_native_compiler.h"
#include "common/script_vm/qys_jit_x86_generic_assembler.h"
#include "common/script_vm/qys_jit_x86_sse2_assembler.h"
#include "common/script_vm/qys_processor.h"
#include "support/qys_test_machine.h"

namespace ZorvikTest {

struct JitOutcome {
  const char16_t* error = nullptr;
  std::u16string errorText;
  uint32_t flags = 0;
  uint64_t ip = 0;
  std::vector<uint64_t> regs;
  std::vector<uint8_t> stack, data, secondData, code;
  uint32_t entries = 0;  // entries the translation made
  bool sealed = true;    // its code buffers were finished
};

// How a run executes its code: on the interpreter, or translated by the
// generic or the SSE2 code generator.
enum class JitWay { kInterpreter, kGeneric, kSse2 };

// The translation of a test code block: buffers, generators and the tables
// the 0xFF handler reads, alive as long as the block runs.
class JitTranslation {
 public:
  // Translates the block's code as functions at the given offsets (their
  // sizes run to the next offset and the last to the code's end).
  JitTranslation(ScriptBlockObject& block, uint32_t codeSize, std::vector<uint32_t> functions,
                 JitWay way = JitWay::kGeneric)
      : m_pristine(block.Data(), block.Data() + codeSize + QYSZorvik2Processor::kCodeGuardSize),
        m_table(codeSize + 4, 0),
        m_main(0x10000, 64),
        m_second(0x10000, 64) {
    QYSZorvik2JIT::X86GenericAssembler generic(&m_main, &m_second);
    QYSZorvik2JIT::X86SSE2Assembler sse2(&m_main, &m_second);
    QYSZorvik2JIT::X86GenericAssembler entry(&m_second, nullptr);
    QYSZorvik2JIT::NativeCompiler compiler;
    compiler.SetAssemblers(way == JitWay::kSse2 ? &sse2 : &generic, &entry);
    functions.push_back(codeSize);
    for (size_t i = 0; i + 1 < functions.size(); ++i) {
      const uint32_t at = functions[i];
      compiler.SetFunction(block.Data() + at, m_pristine.data() + at, m_table.data() + at, at,
                           functions[i + 1] - at);
      if ((compiler.ScanLabels() & 0xFF) == 1) {
        compiler.Translate();
        entries += compiler.CountEntries();
      }
    }
    sealed = m_main.Finish() && m_second.Finish();
    block.SetNativeTable(m_table.data(), m_pristine.data());
  }
  uint32_t entries = 0;
  bool sealed = false;

 private:
  std::vector<uint8_t> m_pristine;
  std::vector<uint8_t> m_table;
  QYSZorvik2JIT::X86CodeBuffer m_main;
  QYSZorvik2JIT::X86CodeBuffer m_second;
};

// Natives of the differential runs: 0 adds 3 x its first argument + 1 to
// acc, 1 fails with a text (a script exception); 3 moves the second data
// block (new memory, another base and size, in turn) and 4 frees it (3
// brings it back), so translated code meets a changed block map.
inline const char16_t* JitNativeTriple(QYSZorvik2Processor::Context* c, uint64_t* args) {
  c->regs[0] += 3 * (c->countArgumentSlots > 0 ? args[0] : 0) + 1;
  return nullptr;
}
inline const char16_t* JitNativeFail(QYSZorvik2Processor::Context*, uint64_t*) {
  return u"jit test failure";
}

// The second data block at its other place: base 16, 64 bytes, or back at
// base 0 with 96, filled with a pattern of the move.
inline void JitMoveSecondBlock(ScriptTestMachine& machine) {
  ScriptBlockObject* old = machine.Block(ScriptTestMachine::kSecondDataId);
  const bool home = !old || old->Base() != 0;
  const uint32_t size = home ? 96 : 64;
  uint8_t* data = machine.AddBlock(ScriptTestMachine::kSecondDataId, size, home ? 0 : 16);
  for (uint32_t i = 0; i < size; ++i) {
    data[i] = static_cast<uint8_t>(0x5A ^ (i * 13) ^ size);
  }
}

struct JitProgram {
  std::vector<uint8_t> code;
  std::vector<uint32_t> functions{0};  // function starts; the run calls the first
  std::vector<std::pair<uint8_t, uint64_t>> registers;
  uint32_t stackSize = 0;  // bytes of the stack block; 0 for JitRunner::kStackSize
};

class JitRunner {
 public:
  static constexpr uint32_t kStackSize = 512;
  static constexpr uint32_t kDataSize = 96;

  // With a handler, every opcode of the interpreted run goes through it.
  static JitOutcome Run(const JitProgram& program, bool translate,
                        QYSZorvik2Processor::OpcodeHandler handler = nullptr) {
    return Run(program, translate ? JitWay::kGeneric : JitWay::kInterpreter, handler);
  }
  static JitOutcome Run(const JitProgram& program, JitWay way,
                        QYSZorvik2Processor::OpcodeHandler handler = nullptr) {
    const bool translate = way != JitWay::kInterpreter;
    ScriptTestMachine machine;
    ScriptTestShell shell(machine, true);
    shell.SetStack(program.stackSize != 0 ? program.stackSize : kStackSize);
    uint8_t* data = machine.AddBlock(ScriptTestMachine::kDataId, kDataSize);
    uint8_t* second = machine.AddBlock(ScriptTestMachine::kSecondDataId, kDataSize);
    for (uint32_t i = 0; i < kDataSize; ++i) {
      data[i] = static_cast<uint8_t>(i * 7 + 1);
      second[i] = static_cast<uint8_t>(0xF0 - i);
    }
    machine.SetNative(0, JitNativeTriple);
    machine.SetNative(1, JitNativeFail);
    machine.SetNative(3, [&machine](QYSZorvik2Processor::Context*, uint64_t*) {
      JitMoveSecondBlock(machine);
      return static_cast<const char16_t*>(nullptr);
    });
    machine.SetNative(4, [&machine](QYSZorvik2Processor::Context*, uint64_t*) {
      machine.RemoveBlock(ScriptTestMachine::kSecondDataId);
      return static_cast<const char16_t*>(nullptr);
    });
    uint8_t* code = machine.AddCode(ScriptTestMachine::kCodeId, program.code);
    std::unique_ptr<JitTranslation> translation;
    JitOutcome outcome;
    if (translate) {
      translation = std::make_unique<JitTranslation>(
          *machine.Block(ScriptTestMachine::kCodeId), static_cast<uint32_t>(program.code.size()),
          program.functions, way);
      outcome.entries = translation->entries;
      outcome.sealed = translation->sealed;
    }
    for (const auto& [number, value] : program.registers) {
      shell.regs[number] = value;
    }
    if (handler) {
      shell.entryOpcode.Fill(handler);
    }
    outcome.error = shell.CallFunction(program.functions[0], ScriptTestMachine::kCodeId, nullptr, 0);
    if (outcome.error) {
      outcome.errorText = outcome.error;
    }
    outcome.flags = shell.LoadFlags();
    outcome.ip = shell.ip;
    outcome.regs.assign(shell.regs, shell.regs + 256);
    ScriptBlockObject* stack = machine.Block(ScriptTestMachine::kStackId);
    outcome.stack.assign(stack->Data(), stack->Data() + stack->Size());
    outcome.data.assign(data, data + kDataSize);
    if (ScriptBlockObject* moved = machine.Block(ScriptTestMachine::kSecondDataId)) {
      outcome.secondData.assign(moved->Data(), moved->Data() + moved->Size());
    }
    // The code as the interpreter sees it, with the entries put back.
    outcome.code.assign(code, code + program.code.size());
    for (size_t i = 0; i < program.code.size(); ++i) {
      if (translate && code[i] == 0xFF) {
        outcome.code[i] = program.code[i];
      }
    }
    return outcome;
  }
};

// The process's mappings from /proc/self/maps: range and protection
// ("r-xp") of each, with its line.
struct ProcessMapping {
  uintptr_t from;
  uintptr_t to;
  std::string protection;
  std::string line;
};
inline std::vector<ProcessMapping> ReadProcessMappings() {
  std::vector<ProcessMapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, protection;
    fields >> range >> protection;
    const size_t dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16), protection, line});
  }
  return mappings;
}

// Whether two runs left the same state.
inline bool SameOutcome(const JitOutcome& a, const JitOutcome& b) {
  return a.errorText == b.errorText && a.flags == b.flags && a.ip == b.ip && a.regs == b.regs &&
         a.stack == b.stack && a.data == b.data && a.secondData == b.secondData && a.code == b.code;
}

}  // namespace ZorvikTest
