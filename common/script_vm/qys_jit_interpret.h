// The interpreter's executor of one instruction, called from translated code
// for the instructions that have no inline template, so they compute exactly
// what the interpreter computes.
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

}  // namespace QYSZorvik2JIT
