// Runs arbitrary bytes as script code: a code block (with its guard bytes),
// a stack and two data blocks, registers pointing into them, with and
// without a machine. Every instruction must stay inside those blocks (the
// blocks are exactly as long as they say, so the sanitizers see any byte
// past them) and every run must end.
//
// Each input runs twice. First through the context's handler table with a
// counting handler in every slot, which ends the run after kStepBudget
// instructions; a program that ends within the budget then runs again
// through the interpreter's inline loop, which must reach the same registers,
// ip, flags and memory. Every instruction start is also decoded with texts.
//
//   scripts/fuzz.sh script_interpreter -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the blocks come from the engine heap).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_test_machine.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace QYSZorvik2Processor;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxCode = 4096;
constexpr int kStepBudget = 20000;
constexpr uint32_t kStackSize = 256;
constexpr uint32_t kDataSize = 64;
constexpr uint32_t kSecondDataSize = 40;

int g_stepsLeft = 0;

// Counts an instruction and runs its initial handler; past the budget it
// ends the run through a run-state change, as another thread would.
void CountingHandler(Context* context) {
  if (--g_stepsLeft < 0) {
    context->SetRunState(STATE_ENDED);
    return;
  }
  initialOpcodeTable[context->ptrCode[context->IpLow()]](context);
}

// A native that reads every argument slot it is given.
const char16_t* ReadAllArguments(Context* context, uint64_t* args) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < context->countArgumentSlots; ++i) {
    sum += args[i];
  }
  context->regs[REG_ACC] = sum;
  return (sum & 1) ? u"odd arguments" : nullptr;
}

struct Outcome {
  uint32_t flags;
  uint64_t ip;
  std::vector<uint64_t> regs;
  std::vector<uint8_t> memory;
  int32_t state;
};

// One run of the program on fresh blocks.
Outcome RunProgram(const uint8_t* header, const std::vector<uint8_t>& code, bool counted) {
  ScriptTestMachine machine;
  machine.SetNative(0, ReadAllArguments);
  const bool throughMachine = header[0] & 1;
  ScriptTestShell shell(machine, throughMachine);
  const uint32_t stackBase = (header[0] >> 1 & 7) * 0x20;
  shell.SetStack(kStackSize, stackBase);
  uint8_t* data = machine.AddBlock(ScriptTestMachine::kDataId, kDataSize);
  uint8_t* second = machine.AddBlock(ScriptTestMachine::kSecondDataId, kSecondDataSize, 0x100);
  for (uint32_t i = 0; i < kDataSize; ++i) {
    data[i] = static_cast<uint8_t>(i * 7);
  }
  machine.AddCode(ScriptTestMachine::kCodeId, code);
  shell.regs[1] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, header[1] & 0x7F);
  shell.regs[2] = ScriptTestMachine::Address(ScriptTestMachine::kDataId, header[2]);
  shell.regs[3] = ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, 0x100 + header[3]);
  shell.regs[4] = ScriptTestMachine::Address(ScriptTestMachine::kSecondDataId, header[4]);
  shell.regs[REG_BP] = ScriptTestMachine::Address(ScriptTestMachine::kStackId,
                                                  stackBase + header[5]);
  shell.regs[6] = ScriptTestMachine::Address(ScriptTestMachine::kCodeId, header[6]);
  shell.regs[7] = header[7];
  shell.SetIp(0);
  if (counted) {
    shell.entryOpcode.Fill(CountingHandler);
    g_stepsLeft = kStepBudget;
  }
  Outcome outcome{};
  // Runs until the program ends, faults or the budget is spent; served
  // stops (system calls) go on.
  for (int round = 0; round < 4; ++round) {
    outcome.flags = shell.Run();
    if (shell.LoadRunState() != STATE_RUNNING || (outcome.flags & FLAGS_FAULT)) {
      break;
    }
  }
  outcome.ip = shell.ip;
  outcome.state = shell.LoadRunState();
  outcome.regs.assign(shell.regs, shell.regs + 256);
  outcome.memory.assign(data, data + kDataSize);
  outcome.memory.insert(outcome.memory.end(), second, second + kSecondDataSize);
  uint8_t* stack = machine.Block(ScriptTestMachine::kStackId)->Data();
  outcome.memory.insert(outcome.memory.end(), stack, stack + kStackSize);
  return outcome;
}

// Every offset decodes within the code and its guard bytes, with texts that
// end inside their fields.
void DecodeEverywhere(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> guarded(code);
  guarded.resize(code.size() + kCodeGuardSize, kCodeGuardOpcode);
  for (size_t at = 0; at < code.size(); ++at) {
    INSTRUCTION_INFO info{};
    info.flags = DECODE_TEXTS;
    entryDecoder[guarded[at]](info, guarded.data() + at);
    FUZZ_CHECK(info.length >= 1 && info.length <= 10);
    FUZZ_CHECK(std::memchr(info.textMnemonic, 0, sizeof(info.textMnemonic)) != nullptr);
    FUZZ_CHECK(std::memchr(info.textOperands, 0, sizeof(info.textOperands)) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < kHeaderSize || size > kHeaderSize + kMaxCode) {
    return 0;
  }
  const std::vector<uint8_t> code(input + kHeaderSize, input + size);
  DecodeEverywhere(code);
  const Outcome counted = RunProgram(input, code, true);
  if (g_stepsLeft < 0) {
    return 0;  // did not end within the budget
  }
  const Outcome inlined = RunProgram(input, code, false);
  FUZZ_CHECK(inlined.flags == counted.flags);
  FUZZ_CHECK(inlined.ip == counted.ip);
  FUZZ_CHECK(inlined.state == counted.state);
  FUZZ_CHECK(inlined.regs == counted.regs);
  FUZZ_CHECK(inlined.memory == counted.memory);
  return 0;
}
