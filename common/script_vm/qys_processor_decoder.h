// The instruction decoder: one routine per opcode byte that describes an
// instruction (kind, length, registers) and, on request, writes its
// disassembly. The translator walks code with it; the verifier of module
// files checks instruction boundaries with it.
#pragma once

#include <array>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2Processor {

enum InstructionKind : uint32_t {
  KIND_LOAD = 0,
  KIND_STORE = 1,
  KIND_MOVE_IMMEDIATE = 2,
  KIND_MOVE = 3,
  KIND_CONVERSION = 4,
  KIND_IMMEDIATE = 5,  // operation with an immediate
  KIND_MASKED_MOVE = 6,
  KIND_BINARY = 7,     // two-register operation
  KIND_UNARY = 8,      // one-register operation
  KIND_CONTROL = 9,    // control transfer
  KIND_OTHER = 10,
  KIND_ILLEGAL = 11,
};

// INSTRUCTION_INFO::flags: in, DECODE_TEXTS asks for the texts (the decoder
// clears it); out, DECODED_PUSH for the push forms and DECODED_POP for the
// pop forms.
enum : uint32_t {
  DECODED_PUSH = 0x10,
  DECODED_POP = 0x20,
  DECODE_TEXTS = 0x10000,
};

struct INSTRUCTION_INFO {
  uint32_t flags;
  uint32_t kind;
  uint32_t length;    // bytes; 1 when illegal
  int32_t regBase;    // register numbers, -1 when not used
  int32_t regIndex;
  int32_t regSource;
  int32_t regDest;
  uint32_t reserved;  // cleared with the texts
  char textMnemonic[32];  // zero-terminated; at most 31 characters kept
  char textOperands[64];  // zero-terminated; at most 63 characters kept
};

// Fills info for the instruction at instruction, whose first byte is the
// table index. Reads only the instruction's own bytes (length of them).
using DecoderRoutine = void (*)(INSTRUCTION_INFO& info, const uint8_t* instruction);
ZORVIK_API extern const DecoderRoutine entryDecoder[256];
// The mnemonics of the opcodes; null for the extended opcodes 0xE0-0xE5
// (their sub-operations have the names), 0xFD and the illegal bytes.
ZORVIK_API extern const char* const nameMnemonic[256];

// The length in bytes of the instruction each opcode byte starts (1 for the
// illegal and object-mode bytes); what entryDecoder reports, for walks that
// need no more than the boundaries.
ZORVIK_API extern const std::array<uint8_t, 256> lengthInstruction;

// The mnemonic of a sub-operation of 0xE0-0xE5, or null when it has none.
ZORVIK_API const char* SubOperationMnemonic(uint8_t opcode, uint8_t subOperation);

}  // namespace QYSZorvik2Processor
