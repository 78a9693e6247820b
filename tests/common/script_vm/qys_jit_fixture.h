// The differential comparison of the JIT's tests: a program run on the
// interpreter and translated by each code generator must leave the same
// state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_jit_runner.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {

// fib(r1) shaped as compiled calls are: no frame, the argument pushed,
// read at sp + 8 (twice) and dropped after the call by an add to sp, the
// result in acc and the first result kept on the stack over the second
// call. r3 holds 2; counter counts the calls; r2 and r4 are its scratch.
struct FibAtSpSites {
  uint32_t fib, afterMain, afterFirst, afterSecond;
};
inline FibAtSpSites WriteFibReadingItsArgumentAtSp(ScriptAssembler& a, uint8_t counter) {
  using namespace QYSZorvik2Processor;
  FibAtSpSites sites{};
  const auto fib = a.NewLabel();
  const auto large = a.NewLabel();
  a.Push(1);
  a.Call(fib);
  sites.afterMain = a.Here();
  a.AddImmediate(REG_SP, REG_SP, 8);
  a.Ret();
  a.Bind(fib);
  a.AddImmediate(counter, counter, 1);
  a.Load(TYPE_64, 2, At(REG_SP, 8));
  a.Op2(OP_CMP_LT, 2, 3);
  a.CnJump(2, large);
  a.Load(TYPE_64, REG_ACC, At(REG_SP, 8));
  a.Ret();
  a.Bind(large);
  a.Load(TYPE_64, 2, At(REG_SP, 8));
  a.AddImmediate(2, 2, -1);
  a.Op2(OP_SX_DQ, 2, 2);
  a.Push(2);
  a.Call(fib);
  sites.afterFirst = a.Here();
  a.AddImmediate(REG_SP, REG_SP, 8);
  a.Load(TYPE_64, 2, At(REG_SP, 8));
  a.AddImmediate(2, 2, -2);
  a.Op2(OP_SX_DQ, 2, 2);
  a.Push(REG_ACC);
  a.Push(2);
  a.Call(fib);
  sites.afterSecond = a.Here();
  a.AddImmediate(REG_SP, REG_SP, 8);
  a.Pop(4);
  a.Op2(OP_ADD, REG_ACC, 4);
  a.Ret();
  sites.fib = a.OffsetOf(fib);
  return sites;
}

inline void ExpectSameOutcome(const JitOutcome& interpreted, const JitOutcome& translated,
                              const std::string& name) {
  EXPECT_EQ(interpreted.errorText, translated.errorText) << name;
  EXPECT_EQ(interpreted.flags, translated.flags) << name;
  EXPECT_EQ(interpreted.ip, translated.ip) << name;
  for (int r = 0; r < 256; ++r) {
    EXPECT_EQ(interpreted.regs[r], translated.regs[r]) << name << ": register " << r;
  }
  EXPECT_EQ(interpreted.stack, translated.stack) << name;
  EXPECT_EQ(interpreted.data, translated.data) << name;
  EXPECT_EQ(interpreted.secondData, translated.secondData) << name;
  EXPECT_EQ(interpreted.code, translated.code) << name;
}

namespace JitRunnerChecks {
// The runs on the interpreter and through both code generators must leave
// the same state; the text names the program.
inline void ExpectSame(const JitProgram& program, const std::string& name) {
  const JitOutcome interpreted = JitRunner::Run(program, JitWay::kInterpreter);
  ExpectSameOutcome(interpreted, JitRunner::Run(program, JitWay::kGeneric), name + " (generic)");
  ExpectSameOutcome(interpreted, JitRunner::Run(program, JitWay::kSse2), name + " (SSE2)");
}
}  // namespace JitRunnerChecks

}  // namespace ZorvikTest
