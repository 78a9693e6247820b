// What translated code calls for the instructions without an inline
// template: the helper routines of the two-register operations, and the
// interpreter's executor of one instruction. Both compute through the
// interpreter's own code, so translated code gives its results bit for bit.
#pragma once

#include <cstdint>

namespace QYSZorvik2Processor {
class Context;
}

namespace QYSZorvik2JIT {

// Runs the instruction whose bytes are at p (an unpatched copy of the code)
// on the context, with ip's low half at the instruction: ip afterwards is
// what the interpreter's handler leaves, and flags are raised as it raises
// them.
void InterpretInstruction(QYSZorvik2Processor::Context* context, const uint8_t* p);

// The system call of index, with ip already after the instruction: served
// in place when the context's run loop offers it (procServeSystemCall),
// else raised for the loop as the interpreter raises it. 0 when the code
// goes on at the next instruction; otherwise it leaves with ip as left.
uint32_t SystemCallInPlace(QYSZorvik2Processor::Context* context, int32_t index);

// d = f(d, s) for the floating-point operations and comparisons, the
// divisions (the divisor already checked for 0) and d = f(s) for the
// conversions (0x92, 0x93), by opcode; null for the others.
using HelperRoutine = void (*)(uint64_t* d, const uint64_t* s);
HelperRoutine HelperOf(uint8_t opcode);

}  // namespace QYSZorvik2JIT
