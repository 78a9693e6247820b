// A processor context over test-owned blocks: code assembled by the test,
// a stack, two data blocks; registers set and read by number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "common/script_vm/qys_processor.h"
#include "support/qys_script_assembler.h"
#include "support/qys_test_machine.h"

namespace ZorvikTest {

using RegisterValues = std::vector<std::pair<uint8_t, uint64_t>>;

// The VM address of offset 0 of the test code block.
constexpr uint64_t kScriptCodeBase = uint64_t{ScriptTestMachine::kCodeId} << 32;

inline uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits;
}
inline double BitsDouble(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, 8);
  return value;
}
inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
// Two floats as one register: lane 0 in the low half.
inline uint64_t FloatPair(float lane0, float lane1) {
  return uint64_t{FloatBits(lane1)} << 32 | FloatBits(lane0);
}

class ProcessorTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kStackSize = 256;
  static constexpr uint32_t kDataSize = 64;

  explicit ProcessorTest(bool throughMachine = false) : shell(machine, throughMachine) {
    shell.SetStack(kStackSize);
    data = machine.AddBlock(ScriptTestMachine::kDataId, kDataSize);
    secondData = machine.AddBlock(ScriptTestMachine::kSecondDataId, kDataSize);
  }

  // Loads the code as the code block and puts ip at its start.
  void SetCode(const std::vector<uint8_t>& code) {
    machine.AddCode(ScriptTestMachine::kCodeId, code);
    shell.SetIp(0);
  }
  void SetCode(const ScriptAssembler& assembler) { SetCode(assembler.Finish()); }

  // Runs the code from its start with the registers set; returns the flags.
  uint32_t Run(const std::vector<uint8_t>& code, const RegisterValues& registers = {}) {
    SetCode(code);
    for (const auto& [number, value] : registers) {
      shell.regs[number] = value;
    }
    return shell.Execute();
  }
  uint32_t Run(const ScriptAssembler& assembler, const RegisterValues& registers = {}) {
    return Run(assembler.Finish(), registers);
  }

  static uint64_t DataAddress(uint32_t offset) {
    return ScriptTestMachine::Address(ScriptTestMachine::kDataId, offset);
  }
  static uint64_t StackAddress(uint32_t offset) {
    return ScriptTestMachine::Address(ScriptTestMachine::kStackId, offset);
  }
  uint64_t ReadStack(uint32_t offset) {
    uint64_t value;
    std::memcpy(&value, machine.Block(ScriptTestMachine::kStackId)->Data() + offset, 8);
    return value;
  }
  uint32_t IpLow() const { return shell.IpLow(); }

  ScriptTestMachine machine;
  ScriptTestShell shell;
  uint8_t* data = nullptr;
  uint8_t* secondData = nullptr;
};

}  // namespace ZorvikTest
