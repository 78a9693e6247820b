// QYSZorvik2::ModuleVerifier: one decoding pass over every function that
// classifies each image byte, then the checks of targets, entries and patch
// positions against that map.
#include "common/script_vm/qys_module_verifier.h"

#include <algorithm>
#include <array>
#include <bit>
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

// The opcodes whose instructions CheckPending looks at.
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

// Per opcode, its length in the low byte and 1 in the high byte when it is
// checked: one load moves a lane on.
const std::array<uint16_t, 256>& StepTable() {
  static const std::array<uint16_t, 256> steps = [] {
    std::array<uint16_t, 256> made{};
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
      made[opcode] = static_cast<uint16_t>(lengthInstruction[opcode] | kCheckedOpcode[opcode] << 8);
    }
    return made;
  }();
  return steps;
}

// Lanes decoded side by side: each waits on its own loads (the opcode, then
// its length), so several walks take little more time than one.
constexpr uint32_t kVerifierLanes = 8;
// Map bytes after the image: whole templates at its end and 8-byte reads of
// the classes under a patch position stay inside the map.
constexpr uint32_t kVerifierSlack = kVerifierTemplateSize;
// Instructions collected before their checks run.
constexpr uint32_t kVerifierCheckBatch = 4096;

int32_t ReadCodeWord(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                              uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
}

constexpr const char* kJumpRule = "jump target is not an instruction of its function";
constexpr const char* kCallRule = "call target is not an instruction of any function";
constexpr const char* kCutRule = "instruction cut by the end of its function";

constexpr uint32_t kVerifierNoFunction = 0xFFFFFFFF;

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
  // Every byte is written before it is read: the map needs no clearing.
  m_mapBlock.Reserve(m_length + kVerifierSlack);
  m_map = m_mapBlock.GetData();
  m_templates = &ClassTemplates();
  if (!CheckFunctions() || !CheckEntries()) {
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
  if (!CollectRanges()) {
    return false;
  }
  // In offset order, a function that starts at or after the end of every
  // function before it overlaps none of them: those are disjoint and are
  // decoded first without checks of their marks; the others must then agree
  // with every byte marked. The disjoint ones go first in the ranges.
  SSystem::SArray<RANGE> overlapping;
  uint32_t disjoint = 0;
  uint64_t covered = 0;
  for (uint32_t i = 0; i < m_ranges.GetLength(); ++i) {
    const RANGE range = m_ranges[i];
    if (range.start >= covered) {
      m_ranges[disjoint++] = range;
    } else {
      overlapping.Add(range);
    }
    covered = std::max(covered, uint64_t{range.end});
  }
  m_ranges.SetLength(disjoint);
  for (const RANGE& range : overlapping) {
    m_ranges.Add(range);
  }
  m_checks.Reserve(kVerifierCheckBatch);
  ClearGaps(disjoint);
  if (!DecodeDisjoint(disjoint)) {
    return false;
  }
  for (uint32_t range = disjoint; range < m_ranges.GetLength(); ++range) {
    if (!DecodeOverlapping(range)) {
      return false;
    }
  }
  if (!CheckPending() || !CheckTransfers()) {
    return false;
  }
  for (const RANGE& range : m_ranges) {
    m_map[range.start] |= kVerifierFunctionStart;
  }
  return true;
}

// The ranges of the functions with code in offset order. Functions are
// usually stored in offset order, so they are put back into the order they
// were read in, and only sorted when that is not offset order.
bool ModuleVerifier::CollectRanges() {
  const auto& functions = m_module.functions;
  uint32_t positions = 0;
  for (const auto& entry : functions) {
    positions = std::max(positions, entry.filePosition + 1);
  }
  SSystem::SArray<uint32_t> byPosition;
  byPosition.SetLength(positions);
  for (uint32_t& function : byPosition) {
    function = kVerifierNoFunction;
  }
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
      byPosition[functions[i].filePosition] = i;
    }
  }
  m_ranges.Reserve(functions.GetLength());
  bool ordered = true;
  for (uint32_t function : byPosition) {
    if (function == kVerifierNoFunction) {
      continue;
    }
    const FUNCTION_RECORD& record = functions[function].record;
    const RANGE range = {record.codeOffset, record.codeOffset + record.codeSize};
    const uint32_t made = m_ranges.GetLength();
    ordered = ordered && (made == 0 || m_ranges[made - 1].start <= range.start);
    m_ranges.Add(range);
  }
  if (!ordered) {
    SortRanges();
  }
  return true;
}

void ModuleVerifier::SortRanges() {
  const uint32_t count = m_ranges.GetLength();
  SSystem::SArray<RADIX_SORT_KEY> keys;
  keys.SetLength(count);
  for (uint32_t i = 0; i < count; ++i) {
    keys[i] = {m_ranges[i].start, i};
  }
  RadixSortKeys(keys);
  SSystem::SArray<RANGE> sorted;
  sorted.Reserve(count);
  for (const RADIX_SORT_KEY& key : keys) {
    sorted.Add(m_ranges[key.index]);
  }
  m_ranges.Swap(sorted);
}

void ModuleVerifier::ClearGaps(uint32_t disjoint) {
  uint32_t from = 0;
  for (uint32_t i = 0; i < disjoint; ++i) {
    if (m_ranges[i].start != from) {
      std::memset(m_map + from, 0, m_ranges[i].start - from);
    }
    from = m_ranges[i].end;
  }
  std::memset(m_map + from, 0, m_length + kVerifierSlack - from);
}

// The disjoint ranges are cut into lanes of about equal bytes. A lane marks
// each instruction by copying its whole template while the template's
// padding stays before the next lane's first function: the padding lands in
// its own function or the ones after it, which the lane marks later, or in
// a gap, which it leaves clear.
bool ModuleVerifier::DecodeDisjoint(uint32_t disjoint) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < disjoint; ++i) {
    total += m_ranges[i].end - m_ranges[i].start;
  }
  uint32_t firsts[kVerifierLanes + 1] = {};
  uint32_t lane = 1;
  uint64_t done = 0;
  for (uint32_t i = 0; i < disjoint && lane < kVerifierLanes; ++i) {
    while (lane < kVerifierLanes && done >= total * lane / kVerifierLanes) {
      firsts[lane++] = i;
    }
    done += m_ranges[i].end - m_ranges[i].start;
  }
  while (lane <= kVerifierLanes) {
    firsts[lane++] = disjoint;
  }
  LANE lanes[kVerifierLanes] = {};
  uint32_t active = 0;
  for (uint32_t k = 0; k < kVerifierLanes; ++k) {
    if (firsts[k] == firsts[k + 1]) {
      continue;
    }
    LANE& made = lanes[active++];
    made.current = firsts[k];
    made.last = firsts[k + 1];
    const uint64_t markLimit = made.last < disjoint ? m_ranges[made.last].start
                                                    : uint64_t{m_length} + kVerifierSlack;
    made.fullUntil = markLimit >= kVerifierTemplateSize
                         ? static_cast<uint32_t>(markLimit - kVerifierTemplateSize + 1)
                         : 0;
    EnterFunction(made);
  }
  while (active > 0) {
    const int finished = RunSomeLanes(active, lanes);
    if (finished < 0) {
      return false;
    }
    lanes[finished] = lanes[--active];
  }
  return true;
}

void ModuleVerifier::EnterFunction(LANE& lane) const {
  const RANGE& range = m_ranges[lane.current];
  lane.at = range.start;
  lane.end = range.end;
  lane.stop = std::min(lane.end, lane.fullUntil);
}

int ModuleVerifier::RunSomeLanes(uint32_t count, LANE* lanes) {
  static_assert(kVerifierLanes == 8, "one case a lane count");
  switch (count) {
    case 8:
      return RunLanes<8>(lanes);
    case 7:
      return RunLanes<7>(lanes);
    case 6:
      return RunLanes<6>(lanes);
    case 5:
      return RunLanes<5>(lanes);
    case 4:
      return RunLanes<4>(lanes);
    case 3:
      return RunLanes<3>(lanes);
    case 2:
      return RunLanes<2>(lanes);
    default:
      return RunLanes<1>(lanes);
  }
}

// The hot part of each lane (where it is, where it must stop, its range)
// is kept in locals whose address is never taken, so that they stay in
// registers: the map is written through a byte pointer, which may alias
// anything in memory. The rest of a lane is only used by the careful step.
template <uint32_t count>
int ModuleVerifier::RunLanes(LANE* lanes) {
  uint32_t at[count];
  uint32_t stop[count];
  uint64_t range[count];  // the current range in the high half of a check
  for (uint32_t k = 0; k < count; ++k) {
    at[k] = lanes[k].at;
    stop[k] = lanes[k].stop;
    range[k] = uint64_t{lanes[k].current} << 32;
  }
  const uint8_t* const code = m_code;
  uint8_t* const map = m_map;
  const auto& templates = *m_templates;
  const uint16_t* const steps = StepTable().data();
  uint8_t* checks = reinterpret_cast<uint8_t*>(m_checks.GetData());
  uint32_t made = m_checkCount;
  uint32_t room = m_checks.GetLimit();
  int result = -1;
  while (result == -1) {
    if (made + count > room) {
      m_checkCount = made;
      if (!ReserveChecks(count)) {
        result = -2;
        break;
      }
      checks = reinterpret_cast<uint8_t*>(m_checks.GetData());
      made = m_checkCount;
      room = m_checks.GetLimit();
    }
#pragma GCC unroll 8
    for (uint32_t k = 0; k < count; ++k) {
      if (at[k] < stop[k]) {
        const uint8_t opcode = code[at[k]];
        std::memcpy(map + at[k], templates[opcode].data(), kVerifierTemplateSize);
        static_assert(std::endian::native == std::endian::little, "at is a check's first half");
        const uint64_t check = range[k] | at[k];
        std::memcpy(checks + sizeof(CHECK) * made, &check, sizeof(check));
        const uint32_t step = steps[opcode];
        made += step >> 8;
        at[k] += step & 0xFF;
        continue;
      }
      if (result != -1) {
        continue;
      }
      LANE& lane = lanes[k];
      lane.at = at[k];
      m_checkCount = made;
      const STEP step = StepCarefully(lane);
      checks = reinterpret_cast<uint8_t*>(m_checks.GetData());
      made = m_checkCount;
      room = m_checks.GetLimit();
      at[k] = lane.at;
      stop[k] = lane.stop;
      range[k] = uint64_t{lane.current} << 32;
      if (step == STEP::kRefused) {
        result = -2;
      } else if (step == STEP::kFinished) {
        result = static_cast<int>(k);
      } else if (made + count > room) {
        break;
      }
    }
  }
  m_checkCount = made;
  for (uint32_t k = 0; k < count; ++k) {
    lanes[k].at = at[k];
  }
  return result >= 0 ? result : -1;
}

ModuleVerifier::STEP ModuleVerifier::StepCarefully(LANE& lane) {
  if (lane.at > lane.end) {
    RefuseModule("image", LastInstruction(lane.current), kCutRule);
    return STEP::kRefused;
  }
  if (lane.at == lane.end) {
    if (++lane.current == lane.last) {
      return STEP::kFinished;
    }
    EnterFunction(lane);
    return STEP::kGoOn;
  }
  // Too near the lane's end for a whole template: marked as long as the
  // instruction.
  const uint8_t opcode = m_code[lane.at];
  const uint32_t length = lengthInstruction[opcode];
  if (length > lane.end - lane.at) {
    RefuseModule("image", lane.at, kCutRule);
    return STEP::kRefused;
  }
  std::memcpy(m_map + lane.at, (*m_templates)[opcode].data(), length);
  if (kCheckedOpcode[opcode] && !AddCheck(lane.at, lane.current)) {
    return STEP::kRefused;
  }
  lane.at += length;
  return STEP::kGoOn;
}

uint32_t ModuleVerifier::LastInstruction(uint32_t range) const {
  const uint32_t end = m_ranges[range].end;
  uint32_t at = m_ranges[range].start;
  while (end - at > lengthInstruction[m_code[at]]) {
    at += lengthInstruction[m_code[at]];
  }
  return at;
}

bool ModuleVerifier::DecodeOverlapping(uint32_t range) {
  const uint32_t end = m_ranges[range].end;
  for (uint32_t at = m_ranges[range].start; at < end;) {
    const uint8_t opcode = m_code[at];
    const uint32_t length = lengthInstruction[opcode];
    if (length > end - at) {
      return RefuseModule("image", at, kCutRule);
    }
    if (!Mark(at, opcode, length) || (kCheckedOpcode[opcode] && !AddCheck(at, range))) {
      return false;
    }
    at += length;
  }
  return true;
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

bool ModuleVerifier::ReserveChecks(uint32_t count) {
  if (m_checkCount + count <= m_checks.GetLimit()) {
    return true;
  }
  if (!CheckPending()) {
    return false;
  }
  m_checks.Reserve(std::max(m_checkCount + count, m_transfers + kVerifierCheckBatch));
  return true;
}

bool ModuleVerifier::AddCheck(uint32_t at, uint32_t range) {
  if (!ReserveChecks(1)) {
    return false;
  }
  m_checks[m_checkCount++] = {at, range};
  return true;
}

bool ModuleVerifier::CheckPending() {
  CHECK* checks = m_checks.GetData();
  uint32_t transfers = m_transfers;
  for (uint32_t i = m_transfers; i < m_checkCount; ++i) {
    CHECK check = checks[i];
    const uint32_t at = check.at;
    const uint8_t* p = m_code + at;
    int64_t target = 0;
    switch (p[0]) {
      case OP_NATIVE_ENTRY:
        return RefuseModule("image", at, "opcode 0xFF, which only the JIT writes");
      case OP_PUSH_N:
      case OP_POP_N:
        if (p[1] + p[2] > 256) {
          return RefuseModule("image", at, "push-n or pop-n past register 255");
        }
        continue;
      case OP_FLOAT32:
      case OP_VECTOR: {
        const uint32_t pairs = PairOperands(p[0], p[1]);
        if (((pairs & PAIR_DEST) && p[2] == 255) || ((pairs & PAIR_SOURCE) && p[3] == 255)) {
          return RefuseModule("image", at, "register pair operand 255");
        }
        continue;
      }
      case OP_CALL:
        target = static_cast<uint32_t>(ReadCodeWord(p + 1));
        if (target >= m_length) {
          return RefuseModule("image", at, kCallRule);
        }
        checks[transfers++] = {at, static_cast<uint32_t>(target)};
        continue;
      case OP_JUMP:
        target = int64_t{at} + 5 + ReadCodeWord(p + 1);
        break;
      case OP_CNJUMP:
      case OP_CJUMP:
        target = int64_t{at} + 6 + ReadCodeWord(p + 2);
        break;
      default:
        continue;
    }
    const RANGE& range = m_ranges[check.value];
    if (target < range.start || target >= range.end) {
      return RefuseModule("image", at, kJumpRule);
    }
    checks[transfers++] = {at, static_cast<uint32_t>(target)};
  }
  m_transfers = transfers;
  m_checkCount = transfers;
  return true;
}

bool ModuleVerifier::IsInstructionStart(uint32_t offset) const {
  return offset < m_length && (m_map[offset] & kVerifierClassMask) == kVerifierStart;
}

bool ModuleVerifier::CheckTransfers() const {
  for (uint32_t i = 0; i < m_transfers; ++i) {
    const CHECK& transfer = m_checks[i];
    if (!IsInstructionStart(transfer.value)) {
      return RefuseModule("image", transfer.at,
                          m_code[transfer.at] == OP_CALL ? kCallRule : kJumpRule);
    }
  }
  return true;
}

bool ModuleVerifier::CheckEntry(uint32_t offset, const char* chunk, uint64_t source,
                                const char* rule) const {
  if (offset == MODULE_HEADER::NO_ENTRY ||
      (offset < m_length && (m_map[offset] & kVerifierFunctionStart) != 0)) {
    return true;
  }
  return RefuseModule(chunk, source, rule);
}

bool ModuleVerifier::CheckEntries() const {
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

// Positions past the image read the clear slack after it, so every position
// is tested with one 8-byte read; the refusal names the first one broken.
bool ModuleVerifier::CheckPositions(const POSITION_LIST& list, uint32_t width) const {
  const uint64_t structure = 0x0101010101010101ull * kVerifierStructureBit;
  const uint64_t covered = width == 8 ? structure : structure & 0xFFFFFFFFull;
  const uint32_t count = list.positions.GetLength();
  const uint32_t* positions = list.positions.GetData();
  for (uint32_t run = 0; run < list.runs.GetLength(); ++run) {
    const auto& origin = list.runs[run];
    const uint32_t end = run + 1 < list.runs.GetLength() ? list.runs[run + 1].first : count;
    for (uint32_t i = origin.first; i < end; ++i) {
      const uint32_t position = positions[i];
      const bool outside = uint64_t{position} + width > m_length;
      uint64_t classes;
      std::memcpy(&classes, m_map + std::min(position, m_length), sizeof(classes));
      if (!outside && (classes & covered) == 0) {
        continue;
      }
      const uint64_t source = origin.sourceOffset + uint64_t{i - origin.first} * 4;
      return RefuseModule(origin.chunk, source,
                          outside ? "patch position outside the image"
                                  : "patch position covers an opcode or operand of an instruction");
    }
  }
  return true;
}

}  // namespace QYSZorvik2
