// The routine tables of the extended opcodes 0xE1-0xE5, indexed by the
// sub-operation byte (null where no sub-operation is defined). The
// interpreter's handlers call them with the addresses of the register slots;
// the translator calls the same routines from translated code.
#pragma once

#include <array>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {

class Context;

// d and s address register slots (for the vector rows, the first register of
// a pair) and may be the same slot; every routine reads all of s before it
// writes d.
using SubOperationRR = void (*)(uint64_t* d, const uint64_t* s);
using SubOperationRRI = void (*)(uint64_t* d, const uint64_t* s, int32_t immediate);
using SubOperationContextRRI = void (*)(Context* context, uint64_t* d, const uint64_t* s,
                                        int32_t immediate);

ZORVIK_API extern const std::array<SubOperationRR, 256> entryMath;           // 0xE1: d, s
ZORVIK_API extern const std::array<SubOperationRR, 256> entryPacked;         // 0xE2: d, s
ZORVIK_API extern const std::array<SubOperationRRI, 256> entryPackedShift;   // 0xE3: d, s, count
ZORVIK_API extern const std::array<SubOperationRR, 256> entryFloat32;        // 0xE4: d, s
ZORVIK_API extern const std::array<SubOperationContextRRI, 256> entryVector; // 0xE5: context, d, s, byte

// Which operands of an instruction name the first register of a pair:
// PAIR_DEST for d, PAIR_SOURCE for s. Such an operand must be below 255, or
// the pair would run past the register file; the interpreter refuses it with
// an illegal instruction and the module verifier refuses the code. Only
// 0xE4 and 0xE5 have pair operands (vmaskmove's mask register m is always
// taken as the pair m & 0xFE, m | 1).
enum : uint32_t { PAIR_DEST = 1, PAIR_SOURCE = 2 };
ZORVIK_API uint32_t PairOperands(uint8_t opcode, uint8_t subOperation);

}  // namespace QYSZorvik2Processor
