// The differential comparison of the JIT's tests: a program run on the
// interpreter and translated by each code generator must leave the same
// state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/qys_jit_runner.h"

namespace ZorvikTest {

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
