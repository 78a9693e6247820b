// QYSZorvik2::ExecutableModuleMaker: the instruction emitters.
#include "common/script_vm/qys_executable_module_maker.h"

#include <cmath>
#include <cstring>

#include "common/script_vm/qys_processor_isa.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(ExecutableModuleMaker, "QYSZorvik2::ExecutableModuleMaker", VKLObject)

using QYSZorvik2Processor::OP_ADD_IMM;
using QYSZorvik2Processor::OP_CNJUMP;
using QYSZorvik2Processor::OP_JUMP;
using QYSZorvik2Processor::OP_LOAD;
using QYSZorvik2Processor::OP_LOAD_FRAME;
using QYSZorvik2Processor::OP_LOAD_FRAME_INDEX;
using QYSZorvik2Processor::OP_MOVE;
using QYSZorvik2Processor::OP_MOVE_IMM;
using QYSZorvik2Processor::OP_STORE;
using QYSZorvik2Processor::OP_STORE_FRAME;
using QYSZorvik2Processor::OP_SYSCALL;
using QYSZorvik2Processor::REG_ACC;
using QYSZorvik2Processor::REG_BP;
using QYSZorvik2Processor::REG_DOUBLE_ONE;
using QYSZorvik2Processor::REG_FILL;
using QYSZorvik2Processor::REG_ONE;
using QYSZorvik2Processor::REG_PI;
using QYSZorvik2Processor::REG_ZERO;

namespace {

constexpr uint32_t kMakerIndexedBase = 15;
constexpr uint32_t kMakerFirstIndexBase = 16;
constexpr double kMakerPi = 3.14159265358979323846;
constexpr double kMakerPiTolerance = 1e-14;

}  // namespace

void ExecutableModuleMaker::Emit(std::initializer_list<uint8_t> bytes) {
  code.Write(bytes.begin(), static_cast<unsigned>(bytes.size()));
}

void ExecutableModuleMaker::EmitWord(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  code.Write(bytes, 4);
}

void ExecutableModuleMaker::EmitDoubleWord(uint64_t value) {
  EmitWord(static_cast<uint32_t>(value));
  EmitWord(static_cast<uint32_t>(value >> 32));
}

void ExecutableModuleMaker::EmitMemory(uint8_t opcode, uint8_t mode, int index, uint8_t reg,
                                       int32_t displacement, bool hasDisplacement) {
  if (index < 0) {
    Emit({opcode, mode, reg});
  } else {
    Emit({opcode, mode, static_cast<uint8_t>(index), reg});
  }
  if (hasDisplacement) {
    EmitWord(static_cast<uint32_t>(displacement));
  }
}

void ExecutableModuleMaker::EmitLoad(uint8_t d, uint8_t type, uint32_t base, int32_t displacement,
                                     int index) {
  uint32_t baseField = base;
  if (base >= kMakerFirstIndexBase) {
    baseField = kMakerIndexedBase;
    index = static_cast<int>(base);
  }
  if (base == REG_BP) {
    EmitMemory(index < 0 ? OP_LOAD_FRAME : OP_LOAD_FRAME_INDEX, type, index, d, displacement, true);
    return;
  }
  const auto mode = static_cast<uint8_t>(type | baseField << 3);
  const bool hasDisplacement = displacement != 0;
  const uint8_t opcode = static_cast<uint8_t>(OP_LOAD | (index >= 0 ? 2 : 0) | (hasDisplacement ? 1 : 0));
  EmitMemory(opcode, mode, index, d, displacement, hasDisplacement);
}

void ExecutableModuleMaker::EmitStore(uint8_t s, uint8_t type, uint32_t base,
                                      int32_t displacement) {
  if (base == REG_BP) {
    EmitMemory(OP_STORE_FRAME, type, -1, s, displacement, true);
    return;
  }
  const bool indexed = base >= kMakerFirstIndexBase;
  const auto mode = static_cast<uint8_t>(type | (indexed ? kMakerIndexedBase : base) << 3);
  const bool hasDisplacement = displacement != 0;
  const uint8_t opcode = static_cast<uint8_t>(OP_STORE | (indexed ? 2 : 0) | (hasDisplacement ? 1 : 0));
  EmitMemory(opcode, mode, indexed ? static_cast<int>(base) : -1, s, displacement, hasDisplacement);
}

void ExecutableModuleMaker::EmitMoveInteger(uint8_t d, int64_t value) {
  if (value == 0 || value == 1 || value == -1) {
    const uint8_t constant = value == 0 ? REG_ZERO : value == 1 ? REG_ONE : REG_FILL;
    Emit({OP_MOVE, d, constant});
    return;
  }
  if (value >= -2147483647 && value <= 2147483647) {
    Emit({OP_ADD_IMM, d, REG_ZERO});
    EmitWord(static_cast<uint32_t>(value));
    return;
  }
  Emit({OP_MOVE_IMM, d});
  EmitDoubleWord(static_cast<uint64_t>(value));
}

void ExecutableModuleMaker::EmitMoveReal(uint8_t d, double value) {
  if (value == 0.0) {
    Emit({OP_MOVE, d, REG_ZERO});
    return;
  }
  if (value == 1.0) {
    Emit({OP_MOVE, d, REG_DOUBLE_ONE});
    return;
  }
  if (std::fabs(value - kMakerPi) < kMakerPiTolerance) {
    Emit({OP_MOVE, d, REG_PI});
    return;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  Emit({OP_MOVE_IMM, d});
  EmitDoubleWord(bits);
}

void ExecutableModuleMaker::EmitMoveString(const char16_t* text) {
  if (!text) {
    EmitMoveInteger(REG_ACC, 0);
    return;
  }
  data.Seek(0, SSystem::SFileInterface::SeekEnd);
  if (data.GetLength() % 2 != 0) {
    const uint8_t padding = 0;
    data.Write(&padding, 1);
  }
  const uint32_t offset = GetDataSize();
  for (const char16_t* unit = text; *unit; ++unit) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(*unit), static_cast<uint8_t>(*unit >> 8)};
    data.Write(bytes, 2);
  }
  const uint8_t terminator[4] = {};
  data.Write(terminator, sizeof(terminator));
  Emit({OP_MOVE_IMM, REG_ACC});
  EmitWord(offset);
  EmitWord(DATA_IMAGE_SEGMENT);
  data_references.Add(GetCodePosition() - 8);
}

uint32_t ExecutableModuleMaker::EmitJump(uint32_t target) {
  const uint32_t position = GetCodePosition();
  Emit({OP_JUMP});
  EmitWord(target - (position + 5));
  return GetCodePosition();
}

uint32_t ExecutableModuleMaker::EmitConditionalJump(uint8_t r) {
  const uint32_t position = GetCodePosition();
  Emit({OP_CNJUMP, r});
  EmitWord(0 - (position + 6));
  return GetCodePosition();
}

void ExecutableModuleMaker::PatchJump(uint32_t end, uint32_t target) {
  const uint32_t saved = GetCodePosition();
  SetCodePosition(end - 4);
  EmitWord(target - end);
  SetCodePosition(saved);
}

void ExecutableModuleMaker::EmitSystemCall(const char16_t* name) {
  const int found = syscall_names.Find(name);
  const uint32_t number =
      found >= 0 ? static_cast<uint32_t>(found) : syscall_names.Add(new SSystem::SString(name));
  Emit({OP_SYSCALL});
  EmitWord(number);
  syscall_references.Add(GetCodePosition() - 4);
}

void ExecutableModuleMaker::AddPositionRecord(uint32_t codeOffset, VKLObject* source,
                                              uint32_t position) {
  const POSITION_RECORD record = {codeOffset, source, position};
  const uint32_t count = positions.GetLength();
  if (count == 0 || codeOffset >= positions[count - 1].codeOffset) {
    positions.Add(record);
    return;
  }
  uint32_t at = 0;
  while (positions[at].codeOffset <= codeOffset) {
    ++at;
  }
  positions.InsertAt(at, record);
}

}  // namespace QYSZorvik2
