// Script code through the JIT: every input runs on the interpreter and
// translated by the generic and the SSE2 code generator, and all three runs
// must leave the same registers, memory, flags, ip and error text.
//
// The first byte chooses how the input becomes code: generated (the rest
// drives the choices of the JIT's program generator, whose programs always
// end) or as it stands, repaired so the translator takes it (bytes without
// an instruction and break become nops, the instruction cut by the end is
// dropped). Code as it stands may loop for ever: it runs on the interpreter
// first within a step budget, and only code that ends within it is run
// translated; an endless translated run would hang the target, which
// libFuzzer reports.
//
//   scripts/fuzz.sh script_jit -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the machine runs on the engine heap).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_jit_program_generator.h"
#include "support/qys_jit_runner.h"
#include "script_fuzz_support.h"

namespace {

using namespace QYSZorvik2Processor;
using namespace ZorvikTest;

constexpr size_t kJitMaxCode = 4096;
constexpr int kJitStepBudget = 20000;

// Choices from the input's bytes; 0 once they run out.
class InputChoices {
 public:
  InputChoices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t operator()(uint32_t bound) {
    if (bound <= 1) {
      return 0;
    }
    uint32_t value = 0;
    for (uint32_t span = 1; span < bound && m_at < m_size; span <<= 8) {
      value = value << 8 | m_data[m_at++];
    }
    return value % bound;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The code as it stands, made into instructions the translator takes.
std::vector<uint8_t> RepairCode(const uint8_t* data, size_t size) {
  std::vector<uint8_t> code(data, data + std::min(size, kJitMaxCode));
  size_t p = 0;
  while (p < code.size()) {
    const uint8_t opcode = code[p];
    if (lengthInstruction[opcode] == 1 && opcode != OP_RET && opcode != OP_NOP) {
      code[p] = OP_NOP;  // no instruction, 0xFF or break
    }
    const size_t length = lengthInstruction[code[p]];
    if (p + length > code.size()) {
      code.resize(p);
      break;
    }
    p += length;
  }
  code.push_back(OP_RET);
  return code;
}

}  // namespace

// The processor's locks and events go at exit: on the engine heap the leak
// check cannot see the globals that hold them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Initialize();
  std::atexit([] { Finalize(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  JitProgram program;
  if (data[0] & 1) {
    InputChoices choices(data + 1, size - 1);
    const GeneratedProgram generated = GenerateJitProgram(
        [&choices](uint32_t bound) { return choices(bound); },
        ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0),
        ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, 0),
        ScriptTestMachine::Address(ScriptTestMachine::kStackId, 0), JitRunner::kStackSize);
    program = {generated.code, generated.functions, generated.registers};
  } else {
    program.code = RepairCode(data + 1, size - 1);
    program.registers = {{10, ScriptTestMachine::Address(ScriptTestMachine::kDataId, 0)},
                         {11, ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, 0)}};
    ZorvikFuzz::g_scriptStepsLeft = kJitStepBudget;
    const JitOutcome counted = JitRunner::Run(program, false, ZorvikFuzz::CountScriptStep);
    if (ZorvikFuzz::g_scriptStepsLeft < 0) {
      return 0;  // may not end
    }
    (void)counted;
  }
  const JitOutcome interpreted = JitRunner::Run(program, JitWay::kInterpreter);
  for (JitWay way : {JitWay::kGeneric, JitWay::kSse2}) {
    const JitOutcome translated = JitRunner::Run(program, way);
    ZorvikFuzz::ScriptCheck(translated.sealed);
    ZorvikFuzz::ScriptCheck(SameOutcome(interpreted, translated));
  }
  return 0;
}
