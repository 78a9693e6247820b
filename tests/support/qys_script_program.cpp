// The test builder of whole script modules.
#include "support/qys_script_program.h"

#include <algorithm>
#include <cstring>

namespace ZorvikTest {

namespace {

// The fields of a 64-bit move: opcode and register, then the value.
constexpr uint32_t kProgramImmediateAt = 2;
// The value is little-endian in bytes 2 to 9, so its upper half, the segment id, starts at byte 6.
constexpr uint32_t kProgramImmediateHighAt = 6;

}  // namespace

ScriptProgram::Label ScriptProgram::Function(const std::u16string& name) {
  const Label label = code.NewLabel();
  code.Bind(label);
  m_functions.emplace_back(name, label);
  return label;
}

void ScriptProgram::MoveSegmentAddress(uint8_t reg, uint32_t segment, uint32_t offset) {
  // Here() must be read before the move is emitted: for a move starting at offset 100 the recorded
  // field is 106.
  writer.relocations[1].push_back(code.Here() + kProgramImmediateHighAt);
  code.MoveImmediate(reg, uint64_t{segment} << 32 | offset);
}

void ScriptProgram::MoveFunctionAddress(uint8_t reg, Label function) {
  writer.relocations[1].push_back(code.Here() + kProgramImmediateHighAt);
  // The label may still be unbound here, so the low half stays zero and Build fills in the offset.
  m_functionAddresses.emplace_back(code.Here() + kProgramImmediateAt, function);
  code.MoveImmediate(reg, uint64_t{kCode} << 32);
}

void ScriptProgram::CallNative(const std::u16string& name) {
  if (writer.natives.empty()) {
    writer.natives.emplace_back();
  }
  ScriptModuleNatives& natives = writer.natives[0];
  auto found = std::find(natives.names.begin(), natives.names.end(), name);
  // For a new name the search ends at end(), so this is the index the push below gives it.
  const auto index = static_cast<int32_t>(found - natives.names.begin());
  if (found == natives.names.end()) {
    natives.names.push_back(name);
  }
  // The index field follows the one opcode byte; every call adds a position, while a repeated name
  // keeps its single entry.
  natives.positions.push_back(code.Here() + 1);
  code.SystemCall(index);
}

std::vector<uint8_t> ScriptProgram::Build() {
  writer.image = code.Finish();
  for (const auto& [at, label] : m_functionAddresses) {
    const uint32_t offset = code.OffsetOf(label);
    // Only the copy in the image is patched, never the assembler's code, and memcpy is used
    // because the field may be unaligned.
    std::memcpy(writer.image.data() + at, &offset, 4);
  }
  std::vector<uint32_t> starts;
  for (const auto& entry : m_functions) {
    starts.push_back(code.OffsetOf(entry.second));
  }
  writer.functions.clear();
  for (size_t i = 0; i < m_functions.size(); ++i) {
    uint32_t end = static_cast<uint32_t>(writer.image.size());
    for (uint32_t start : starts) {
      // Takes the nearest later start, whatever the order of the list: starts 0, 40 and 100 in a
      // 160-byte image give sizes 40, 60 and 60.
      if (start > starts[i] && start < end) {
        end = start;
      }
    }
    writer.functions.push_back({m_functions[i].first, starts[i], end - starts[i], functionFlags, {}});
  }
  writer.initFunctions.clear();
  for (Label label : m_init) {
    writer.initFunctions.push_back(code.OffsetOf(label));
  }
  writer.exitFunctions.clear();
  for (Label label : m_exit) {
    writer.exitFunctions.push_back(code.OffsetOf(label));
  }
  return writer.Write().bytes;
}

ScriptProgram::Label WriteThreeArgumentSum(ScriptProgram& program, const std::u16string& name) {
  constexpr uint8_t kSp = 8;
  const ScriptProgram::Label label = program.Function(name);
  ScriptAssembler& a = program.code;
  // The arguments lie at sp+8, sp+16 and sp+24; register 0 gathers the sum and register 1 is
  // reused for each further argument.
  a.Load(0, 0, At(kSp, 8));
  a.Load(0, 1, At(kSp, 16));
  a.Op2(0xA0, 0, 1);
  a.Load(0, 1, At(kSp, 24));
  a.Op2(0xA0, 0, 1);
  a.Ret();
  return label;
}

}  // namespace ZorvikTest
