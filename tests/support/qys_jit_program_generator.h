// Generates script programs for the JIT's differential test and fuzz target:
// straight-line arithmetic, conversions, loads and stores (some outside
// their blocks), frame accesses, balanced pushes and pops, forward
// branches, counted loops, calls of leaf functions and system calls, in an
// order the choices decide. Every program ends: the only backward jumps are
// the counted loops, and nothing it does can change a return address.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ZorvikTest {

struct GeneratedProgram {
  std::vector<uint8_t> code;
  std::vector<uint32_t> functions;  // the first is the one to call
  std::vector<std::pair<uint8_t, uint64_t>> registers;
};

// choose(n) returns a number below n.
GeneratedProgram GenerateJitProgram(const std::function<uint32_t(uint32_t)>& choose,
                                    uint64_t dataAddress, uint64_t secondAddress,
                                    uint64_t stackAddress, uint32_t stackSize);

}  // namespace ZorvikTest
