// QYSZorvik2::ModuleVerifier: one decoding pass over every function that
// classifies each image byte, then the checks of targets, entries and patch
// positions against that map.
#include "common/script_vm/qys_module_verifier.h"

#include <array>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

using namespace QYSZorvik2Processor;

namespace {

// Classes of image bytes (the low two bits of a map byte) and the mark of a
// function start.
enum : uint8_t {
  kVerifierOutside = 0,   // in no function
  kVerifierValue = 1,     // a value field that linking may patch
  kVerifierOperand = 2,   // any other operand byte
  kVerifierStart = 3,     // the first byte of an instruction
  kVerifierClassMask = 3,
  kVerifierFunctionStart = 4,
};

// Where an opcode's value field starts (it runs to the instruction's end);
// 0 for opcodes without one.
constexpr std::array<uint8_t, 256> MakeValueFieldStarts() {
  std::array<uint8_t, 256> starts{};
  starts[OP_LOAD_DISP] = 3;
  starts[OP_LOAD_INDEX_DISP] = 4;
  starts[OP_STORE_DISP] = 3;
  starts[OP_STORE_INDEX_DISP] = 4;
  starts[OP_LOAD_FRAME] = 3;
  starts[OP_LOAD_FRAME_INDEX] = 4;
  starts[OP_STORE_FRAME] = 3;
  starts[OP_STORE_FRAME_INDEX] = 4;
  starts[OP_ADD_IMM] = 3;
  starts[OP_MUL_IMM] = 3;
  starts[OP_ADD_SP] = 1;
  starts[OP_MOVE_IMM] = 2;
  starts[OP_SYSCALL] = 1;
  return starts;
}

constexpr std::array<uint8_t, 256> kValueFieldStart = MakeValueFieldStarts();

int32_t ReadCodeWord(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                              uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

}  // namespace

bool RefuseModule(const char* chunk, uint64_t offset, const char* rule) {
  char name[9] = "file";
  if (chunk && chunk[0] != 0) {
    int i = 0;
    for (; i < 8 && chunk[i] != 0; ++i) {
      name[i] = chunk[i];
    }
    name[i] = 0;
  }
  SSystem::Trace("module refused: chunk \"%s\" offset 0x%llX: %s\n", name,
                 static_cast<unsigned long long>(offset), rule);
  return false;
}

bool ModuleVerifier::Verify() {
  const DualBufferObject& image = *m_module.image;
  m_code = image.data;
  m_length = image.data ? image.length : 0;
  if (m_length != 0) {
    m_map.SetLength(m_length);
  }
  if (!CheckFunctions() || !CheckTransfers() || !CheckEntries()) {
    return false;
  }
  for (const POSITION_LIST& list : m_module.relocations) {
    if (!CheckPositions(list, 4)) {
      return false;
    }
  }
  if (!CheckPositions(m_module.class_patches, 4) || !CheckPositions(m_module.native_patches, 4)) {
    return false;
  }
  for (const ExecutableModule::IMPORT_TABLE& table : m_module.imports) {
    if (!CheckPositions(table.list, 8)) {
      return false;
    }
  }
  return true;
}

bool ModuleVerifier::CheckFunctions() {
  for (uint32_t i = 0; i < m_module.functions.GetLength(); ++i) {
    if (!CheckFunction(i)) {
      return false;
    }
  }
  return true;
}

bool ModuleVerifier::CheckFunction(uint32_t function) {
  const auto& entry = m_module.functions[function];
  const FUNCTION_RECORD& record = entry.record;
  if (!record.HasCode()) {
    return true;
  }
  if (record.codeOffset > m_length || record.codeSize > m_length - record.codeOffset) {
    return RefuseModule("funcinfo", entry.sourceOffset, "function code lies outside the image");
  }
  const uint32_t end = record.codeOffset + record.codeSize;
  if (record.codeSize != 0) {
    m_map[record.codeOffset] |= kVerifierFunctionStart;
  }
  for (uint32_t at = record.codeOffset; at < end;) {
    const uint8_t opcode = m_code[at];
    const uint32_t length = lengthInstruction[opcode];
    if (length > end - at) {
      return RefuseModule("image", at, "instruction cut by the end of its function");
    }
    if (!CheckInstruction(at, function) || !Mark(at, opcode, length)) {
      return false;
    }
    at += length;
  }
  return true;
}

bool ModuleVerifier::CheckInstruction(uint32_t at, uint32_t function) {
  const uint8_t* p = m_code + at;
  switch (p[0]) {
    case OP_NATIVE_ENTRY:
      return RefuseModule("image", at, "opcode 0xFF, which only the JIT writes");
    case OP_PUSH_N:
    case OP_POP_N:
      if (p[1] + p[2] > 256) {
        return RefuseModule("image", at, "push-n or pop-n past register 255");
      }
      return true;
    case OP_FLOAT32:
    case OP_VECTOR: {
      const uint32_t pairs = PairOperands(p[0], p[1]);
      if (((pairs & PAIR_DEST) && p[2] == 255) || ((pairs & PAIR_SOURCE) && p[3] == 255)) {
        return RefuseModule("image", at, "register pair operand 255");
      }
      return true;
    }
    case OP_JUMP:
      m_transfers.Add({at, function, int64_t{at} + 5 + ReadCodeWord(p + 1), false});
      return true;
    case OP_CNJUMP:
    case OP_CJUMP:
      m_transfers.Add({at, function, int64_t{at} + 6 + ReadCodeWord(p + 2), false});
      return true;
    case OP_CALL:
      m_transfers.Add({at, function, int64_t{static_cast<uint32_t>(ReadCodeWord(p + 1))}, true});
      return true;
    default:
      return true;
  }
}

bool ModuleVerifier::Mark(uint32_t at, uint8_t opcode, uint32_t length) {
  const uint32_t valueStart = kValueFieldStart[opcode];
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t kind = i == 0                            ? kVerifierStart
                         : valueStart != 0 && i >= valueStart ? kVerifierValue
                                                              : kVerifierOperand;
    uint8_t& byte = m_map[at + i];
    const uint8_t before = byte & kVerifierClassMask;
    if (before != kVerifierOutside && before != kind) {
      return RefuseModule("image", at + i, "functions overlap with other instruction boundaries");
    }
    byte = static_cast<uint8_t>((byte & ~kVerifierClassMask) | kind);
  }
  return true;
}

bool ModuleVerifier::IsInstructionStart(int64_t offset) const {
  return offset >= 0 && offset < m_length &&
         (m_map[static_cast<uint32_t>(offset)] & kVerifierClassMask) == kVerifierStart;
}

bool ModuleVerifier::CheckTransfers() {
  for (const TRANSFER& transfer : m_transfers) {
    if (transfer.call) {
      if (!IsInstructionStart(transfer.target)) {
        return RefuseModule("image", transfer.at,
                            "call target is not an instruction of any function");
      }
      continue;
    }
    const FUNCTION_RECORD& record = m_module.functions[transfer.function].record;
    const bool inFunction = transfer.target >= record.codeOffset &&
                            transfer.target < int64_t{record.codeOffset} + record.codeSize;
    if (!inFunction || !IsInstructionStart(transfer.target)) {
      return RefuseModule("image", transfer.at,
                          "jump target is not an instruction of its function");
    }
  }
  return true;
}

bool ModuleVerifier::CheckEntry(uint32_t offset, const char* chunk, uint64_t source,
                                const char* rule) {
  if (offset == MODULE_HEADER::NO_ENTRY ||
      (offset < m_length && (m_map[offset] & kVerifierFunctionStart) != 0)) {
    return true;
  }
  return RefuseModule(chunk, source, rule);
}

bool ModuleVerifier::CheckEntries() {
  const MODULE_HEADER& header = m_module.header;
  if (!CheckEntry(header.codeMain, "header  ", MODULE_HEADER::MAIN_OFFSET,
                  "main is not a function start") ||
      !CheckEntry(header.codeStaticInitialize, "header  ", MODULE_HEADER::STATIC_INITIALIZE_OFFSET,
                  "the static initialiser is not a function start")) {
    return false;
  }
  const SSystem::SArray<uint32_t>* lists[] = {&m_module.init_functions, &m_module.exit_functions};
  const uint32_t sources[] = {m_module.m_initSource, m_module.m_exitSource};
  for (int list = 0; list < 2; ++list) {
    for (uint32_t i = 0; i < lists[list]->GetLength(); ++i) {
      if (!CheckEntry((*lists[list])[i], "initnfnc", sources[list] + uint64_t{i} * 4,
                      "an initialisation or finalisation function is not a function start")) {
        return false;
      }
    }
  }
  return true;
}

bool ModuleVerifier::CheckPositions(const POSITION_LIST& list, uint32_t width) {
  uint32_t run = 0;
  for (uint32_t i = 0; i < list.positions.GetLength(); ++i) {
    while (run + 1 < list.runs.GetLength() && list.runs[run + 1].first <= i) {
      ++run;
    }
    const auto& origin = list.runs[run];
    const uint64_t source = origin.sourceOffset + uint64_t{i - origin.first} * 4;
    const uint32_t position = list.positions[i];
    if (uint64_t{position} + width > m_length) {
      return RefuseModule(origin.chunk, source, "patch position outside the image");
    }
    for (uint32_t b = position; b < position + width; ++b) {
      const uint8_t kind = m_map[b] & kVerifierClassMask;
      if (kind == kVerifierStart || kind == kVerifierOperand) {
        return RefuseModule(origin.chunk, source,
                            "patch position covers an opcode or operand of an instruction");
      }
    }
  }
  return true;
}

}  // namespace QYSZorvik2
