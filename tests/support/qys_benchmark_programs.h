// Script programs the benchmarks share, written with the test assembler as a
// simple compiler would emit them.
#pragma once

#include <cstdint>
#include <vector>

#include "common/script_vm/qys_processor_isa.h"
#include "support/qys_script_assembler.h"

namespace ZorvikTest {

// acc = fib(argument), recursively; ends with a break.
inline std::vector<uint8_t> ScriptFibProgram(int32_t argument) {
  using namespace QYSZorvik2Processor;
  ScriptAssembler a;
  const auto fib = a.NewLabel();
  const auto small = a.NewLabel();
  a.MoveImmediate(1, static_cast<uint64_t>(argument));
  a.MoveImmediate(3, 2);
  a.Call(fib);
  a.Break();
  a.Bind(fib);
  a.Move(2, 1);
  a.Op2(OP_CMP_LT, 2, 3);
  a.CJump(2, small);
  a.Push(1);
  a.AddImmediate(1, 1, -1);
  a.Call(fib);
  a.Pop(1);
  a.Push(REG_ACC);
  a.AddImmediate(1, 1, -2);
  a.Call(fib);
  a.Pop(4);
  a.Op2(OP_ADD, REG_ACC, 4);
  a.Ret();
  a.Bind(small);
  a.Move(REG_ACC, 1);
  a.Ret();
  return a.Finish();
}

// acc = the sum of the r3 64-bit elements at r1; ends with a break.
inline std::vector<uint8_t> ScriptArraySumProgram() {
  using namespace QYSZorvik2Processor;
  ScriptAssembler a;
  const auto loop = a.NewLabel();
  a.MoveImmediate(REG_ACC, 0);
  a.MoveImmediate(2, 0);
  a.Bind(loop);
  a.Load(TYPE_64, 4, AtIndex(1, 2, 3));
  a.Op2(OP_ADD, REG_ACC, 4);
  a.AddImmediate(2, 2, 1);
  a.Move(5, 2);
  a.Op2(OP_CMP_LT, 5, 3);
  a.CJump(5, loop);
  a.Break();
  return a.Finish();
}

}  // namespace ZorvikTest
