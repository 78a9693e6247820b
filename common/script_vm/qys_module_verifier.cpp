// QYSZorvik2::ModuleVerifier: one decoding pass over every function that
// classifies each image byte, then the checks of targets, entries and patch
// positions against that map.
#include "common/script_vm/qys_module_verifier.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_processor_decoder.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_processor_subops.h"
#include "common/script_vm/qys_radix_sort.h"
#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

using QYSZorvik2Processor::OP_ADD_IMM;
using QYSZorvik2Processor::OP_ADD_SP;
using QYSZorvik2Processor::OP_CALL;
using QYSZorvik2Processor::OP_CJUMP;
using QYSZorvik2Processor::OP_CNJUMP;
using QYSZorvik2Processor::OP_FLOAT32;
using QYSZorvik2Processor::OP_JUMP;
using QYSZorvik2Processor::OP_LOAD_DISP;
using QYSZorvik2Processor::OP_LOAD_FRAME;
using QYSZorvik2Processor::OP_LOAD_FRAME_INDEX;
using QYSZorvik2Processor::OP_LOAD_INDEX_DISP;
using QYSZorvik2Processor::OP_MOVE_IMM;
using QYSZorvik2Processor::OP_MUL_IMM;
using QYSZorvik2Processor::OP_NATIVE_ENTRY;
using QYSZorvik2Processor::OP_POP_N;
using QYSZorvik2Processor::OP_PUSH_N;
using QYSZorvik2Processor::OP_STORE_DISP;
using QYSZorvik2Processor::OP_STORE_FRAME;
using QYSZorvik2Processor::OP_STORE_FRAME_INDEX;
using QYSZorvik2Processor::OP_STORE_INDEX_DISP;
using QYSZorvik2Processor::OP_SYSCALL;
using QYSZorvik2Processor::OP_VECTOR;
using QYSZorvik2Processor::PAIR_DEST;
using QYSZorvik2Processor::PAIR_SOURCE;
using QYSZorvik2Processor::PairOperands;
using QYSZorvik2Processor::lengthInstruction;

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
  // Set in exactly the classes a patch may not cover.
  kVerifierStructureBit = 2,
};
static_assert((kVerifierOutside & kVerifierStructureBit) == 0 &&
                  (kVerifierValue & kVerifierStructureBit) == 0 &&
                  (kVerifierOperand & kVerifierStructureBit) != 0 &&
                  (kVerifierStart & kVerifierStructureBit) != 0,
              "one bit tells the bytes a patch may not cover");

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

// The opcodes CheckInstruction looks at.
constexpr std::array<bool, 256> MakeCheckedOpcodes() {
  std::array<bool, 256> checked{};
  for (uint8_t opcode : {OP_NATIVE_ENTRY, OP_PUSH_N, OP_POP_N, OP_FLOAT32, OP_VECTOR, OP_JUMP,
                         OP_CNJUMP, OP_CJUMP, OP_CALL}) {
    checked[opcode] = true;
  }
  return checked;
}

constexpr std::array<bool, 256> kCheckedOpcode = MakeCheckedOpcodes();

// The classes of an instruction's bytes by its opcode, padded with outside
// bytes to a fixed 16, so marking an instruction is one fixed-size copy.
constexpr uint32_t kVerifierTemplateSize = 16;
using ClassTemplate = std::array<uint8_t, kVerifierTemplateSize>;

uint8_t ByteClass(uint8_t opcode, uint32_t i) {
  const uint32_t valueStart = kValueFieldStart[opcode];
  return i == 0                                 ? kVerifierStart
         : valueStart != 0 && i >= valueStart ? kVerifierValue
                                                : kVerifierOperand;
}

const std::array<ClassTemplate, 256>& ClassTemplates() {
  static const std::array<ClassTemplate, 256> templates = [] {
    std::array<ClassTemplate, 256> made{};
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
      for (uint32_t i = 0; i < lengthInstruction[opcode]; ++i) {
        made[opcode][i] = ByteClass(static_cast<uint8_t>(opcode), i);
      }
    }
    return made;
  }();
  return templates;
}

static_assert(kVerifierTemplateSize >= 10, "a template holds the longest instruction");

int32_t ReadCodeWord(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                              uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

constexpr const char* kJumpRule = "jump target is not an instruction of its function";
constexpr const char* kCallRule = "call target is not an instruction of any function";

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
    // Slack for the 8-byte reads of patch positions at the image's end.
    m_map.SetLength(m_length + kVerifierTemplateSize);
  }
  m_templates = &ClassTemplates();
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
  const auto& functions = m_module.functions;
  SSystem::SArray<uint32_t> order;
  for (uint32_t i = 0; i < functions.GetLength(); ++i) {
    const FUNCTION_RECORD& record = functions[i].record;
    if (!record.HasCode()) {
      continue;
    }
    if (record.codeOffset > m_length || record.codeSize > m_length - record.codeOffset) {
      return RefuseModule("funcinfo", functions[i].sourceOffset,
                          "function code lies outside the image");
    }
    if (record.codeSize != 0) {
      order.Add(i);
    }
  }
  SortByOffset(order);
  // In offset order, a function that starts at or after the end of every
  // function before it overlaps none of them: those are disjoint and are
  // decoded first without checks of their marks; the others must then agree
  // with every byte marked.
  SSystem::SArray<uint32_t> alone;
  SSystem::SArray<uint32_t> overlapping;
  alone.Reserve(order.GetLength());
  uint64_t covered = 0;
  for (uint32_t function : order) {
    const FUNCTION_RECORD& record = functions[function].record;
    (record.codeOffset >= covered ? alone : overlapping).Add(function);
    covered = std::max(covered, uint64_t{record.codeOffset} + record.codeSize);
  }
  if (!DecodeDisjoint(alone)) {
    return false;
  }
  for (uint32_t function : overlapping) {
    if (!DecodeOverlapping(function)) {
      return false;
    }
  }
  for (uint32_t function : order) {
    m_map[functions[function].record.codeOffset] |= kVerifierFunctionStart;
  }
  return true;
}

void ModuleVerifier::SortByOffset(SSystem::SArray<uint32_t>& order) const {
  const auto& functions = m_module.functions;
  SSystem::SArray<RADIX_SORT_KEY> keys;
  keys.SetLength(order.GetLength());
  for (uint32_t i = 0; i < order.GetLength(); ++i) {
    keys[i] = {functions[order[i]].record.codeOffset, order[i]};
  }
  RadixSortKeys(keys);
  for (uint32_t i = 0; i < order.GetLength(); ++i) {
    order[i] = keys[i].index;
  }
}

ModuleVerifier::DECODE_CURSOR ModuleVerifier::Cursor(uint32_t function) const {
  const FUNCTION_RECORD& record = m_module.functions[function].record;
  return {record.codeOffset, record.codeOffset, record.codeOffset + record.codeSize};
}

bool ModuleVerifier::CheckAt(const DECODE_CURSOR& cursor) {
  m_functionStart = cursor.start;
  m_functionEnd = cursor.end;
  return CheckInstruction(cursor.at);
}

// One instruction of a function that no other function overlaps: checked
// where needed and marked by copying its template, whole where the padding
// stays inside the function (nothing else of it is marked yet), else only
// as long as the instruction.
inline bool ModuleVerifier::Step(DECODE_CURSOR& cursor) {
  const uint8_t opcode = m_code[cursor.at];
  const uint32_t length = lengthInstruction[opcode];
  if (length > cursor.end - cursor.at) {
    return RefuseModule("image", cursor.at, "instruction cut by the end of its function");
  }
  if (kCheckedOpcode[opcode] && !CheckAt(cursor)) {
    return false;
  }
  uint8_t* map = m_map.GetData() + cursor.at;
  const uint8_t* classes = (*m_templates)[opcode].data();
  if (cursor.at + kVerifierTemplateSize <= cursor.end) {
    std::memcpy(map, classes, kVerifierTemplateSize);
  } else {
    std::memcpy(map, classes, length);
  }
  cursor.at += length;
  return true;
}

// Two lanes take every other function: each walk waits on its own loads, so
// two side by side take little more time than one. While both lanes are
// more than a template away from their function's end, an instruction can
// neither be cut short nor have its template reach past the function.
bool ModuleVerifier::DecodeDisjoint(const SSystem::SArray<uint32_t>& functions) {
  DECODE_CURSOR lanes[2] = {};
  uint32_t next = 0;
  const uint32_t count = functions.GetLength();
  // Moves a lane that finished its function on to the next one; false when
  // none is left.
  const auto refill = [&](DECODE_CURSOR& lane) {
    while (lane.at >= lane.end) {
      if (next >= count) {
        return false;
      }
      lane = Cursor(functions[next++]);
    }
    return true;
  };
  DECODE_CURSOR& a = lanes[0];
  DECODE_CURSOR& b = lanes[1];
  bool busy[2] = {refill(a), refill(b)};
  const uint8_t* code = m_code;
  uint8_t* map = m_map.GetData();
  const auto& templates = *m_templates;
  while (busy[0] && busy[1]) {
    while (a.at + kVerifierTemplateSize <= a.end && b.at + kVerifierTemplateSize <= b.end) {
      const uint8_t opcodeA = code[a.at];
      const uint8_t opcodeB = code[b.at];
      if ((kCheckedOpcode[opcodeA] && !CheckAt(a)) || (kCheckedOpcode[opcodeB] && !CheckAt(b))) {
        return false;
      }
      std::memcpy(map + a.at, templates[opcodeA].data(), kVerifierTemplateSize);
      std::memcpy(map + b.at, templates[opcodeB].data(), kVerifierTemplateSize);
      a.at += lengthInstruction[opcodeA];
      b.at += lengthInstruction[opcodeB];
    }
    for (int lane = 0; lane < 2; ++lane) {
      DECODE_CURSOR& cursor = lanes[lane];
      if (cursor.at + kVerifierTemplateSize > cursor.end && !Step(cursor)) {
        return false;
      }
      busy[lane] = refill(cursor);
    }
  }
  for (int lane = 0; lane < 2; ++lane) {
    while (busy[lane]) {
      if (!Step(lanes[lane])) {
        return false;
      }
      busy[lane] = refill(lanes[lane]);
    }
  }
  return true;
}

bool ModuleVerifier::DecodeOverlapping(uint32_t function) {
  const FUNCTION_RECORD& record = m_module.functions[function].record;
  m_functionStart = record.codeOffset;
  m_functionEnd = record.codeOffset + record.codeSize;
  const uint32_t end = record.codeOffset + record.codeSize;
  for (uint32_t at = record.codeOffset; at < end;) {
    const uint8_t opcode = m_code[at];
    const uint32_t length = lengthInstruction[opcode];
    if (length > end - at) {
      return RefuseModule("image", at, "instruction cut by the end of its function");
    }
    if (!CheckInstruction(at) || !Mark(at, opcode, length)) {
      return false;
    }
    at += length;
  }
  return true;
}

bool ModuleVerifier::CheckInstruction(uint32_t at) {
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
      return CheckJump(at, int64_t{at} + 5 + ReadCodeWord(p + 1));
    case OP_CNJUMP:
    case OP_CJUMP:
      return CheckJump(at, int64_t{at} + 6 + ReadCodeWord(p + 2));
    case OP_CALL:
      return CheckCall(at, static_cast<uint32_t>(ReadCodeWord(p + 1)));
    default:
      return true;
  }
}

bool ModuleVerifier::Mark(uint32_t at, uint8_t opcode, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t kind = ByteClass(opcode, i);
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

// The instructions of a function before the one being checked are marked
// already: targets there are checked at once, the others once every
// function is decoded.
bool ModuleVerifier::CheckJump(uint32_t at, int64_t target) {
  if (target < m_functionStart || target >= m_functionEnd) {
    return RefuseModule("image", at, kJumpRule);
  }
  if (target < at) {
    return IsInstructionStart(target) || RefuseModule("image", at, kJumpRule);
  }
  m_transfers.Add({at, static_cast<uint32_t>(target), false});
  return true;
}

bool ModuleVerifier::CheckCall(uint32_t at, uint32_t target) {
  if (target >= m_length) {
    return RefuseModule("image", at, kCallRule);
  }
  if (target >= m_functionStart && target < at) {
    return IsInstructionStart(target) || RefuseModule("image", at, kCallRule);
  }
  m_transfers.Add({at, target, true});
  return true;
}

bool ModuleVerifier::CheckTransfers() {
  for (const TRANSFER& transfer : m_transfers) {
    if (!IsInstructionStart(transfer.target)) {
      return RefuseModule("image", transfer.at, transfer.call ? kCallRule : kJumpRule);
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
  const uint64_t structure = 0x0101010101010101ull * kVerifierStructureBit;
  const uint64_t covered = width == 8 ? structure : structure & 0xFFFFFFFFull;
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
    // The map has slack past the image, so 8 bytes can always be read.
    uint64_t classes;
    std::memcpy(&classes, m_map.GetData() + position, sizeof(classes));
    if ((classes & covered) != 0) {
      return RefuseModule(origin.chunk, source,
                          "patch position covers an opcode or operand of an instruction");
    }
  }
  return true;
}

}  // namespace QYSZorvik2
