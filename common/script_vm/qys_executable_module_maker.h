// QYSZorvik2::ExecutableModuleMaker: the builder a compiler writes a script
// module with. It appends encoded instructions to a code stream and
// constants to a data-image stream, and keeps the side tables the module file
// needs: the system-call names used and the positions of their index
// operands, the positions of data-image addresses (to be relocated to the
// module's own constants segment), and code offsets with source positions
// for error reports.
//
// Registers are 0-255; a memory base of 16 or more is encoded as base 15
// with that register as the index (the memory forms' base field holds only
// 0-15), and base 9 (bp) takes the frame forms.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "common/system/s_array.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_sorted_string_table.h"

namespace QYSZorvik2 {

class ZORVIK_API ExecutableModuleMaker : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ExecutableModuleMaker, VKLObject)

 public:
  // The high half of a data-image address before linking.
  static constexpr uint32_t DATA_IMAGE_SEGMENT = 0x05000000;

  // A code offset and the place in the source it came from.
  struct POSITION_RECORD {
    uint32_t codeOffset;
    VKLObject* source;
    uint32_t position;
  };

  ExecutableModuleMaker() = default;

  // Load d (type byte t as given, scale bits included) from base b +
  // displacement (+ index x, -1 for none).
  void EmitLoad(uint8_t d, uint8_t type, uint32_t base, int32_t displacement, int index);
  void EmitStore(uint8_t s, uint8_t type, uint32_t base, int32_t displacement);
  // The shortest form: a constant register for 0, 1 and -1, add from zero
  // for 32-bit values (INT32_MIN excepted), else a 64-bit move.
  void EmitMoveInteger(uint8_t d, int64_t value);
  // The constant registers for 0.0 (either sign), 1.0 and pi, else a 64-bit
  // move of the bits.
  void EmitMoveReal(uint8_t d, double value);
  // acc = the address of the text as a zero-terminated UTF-16 constant in
  // the data image (2-byte aligned, two zero units after it); null moves 0.
  void EmitMoveString(const char16_t* text);
  // A jump to the code offset; returns the code position after it.
  uint32_t EmitJump(uint32_t target);
  // A jump taken when bit 0 of r is clear, to offset 0 until patched;
  // returns the code position after it.
  uint32_t EmitConditionalJump(uint8_t r);
  // Points the jump that ends at end (either form) at target; the code
  // position stays.
  void PatchJump(uint32_t end, uint32_t target);
  // A system call by name: the name's number in the system-call name table
  // (added on first use), its position kept for linking.
  void EmitSystemCall(const char16_t* name);
  // Keeps the table ordered by code offset; equal offsets keep their order
  // of addition.
  void AddPositionRecord(uint32_t codeOffset, VKLObject* source, uint32_t position);

  uint32_t GetCodePosition() { return static_cast<uint32_t>(code.GetPosition()); }
  void SetCodePosition(uint32_t position) {
    code.Seek(position, SSystem::SFileInterface::SeekBegin);
  }
  uint32_t GetDataSize() { return static_cast<uint32_t>(data.GetLength()); }

  // Bytes are written at the code stream's position.
  SSystem::SSmartBuffer code;
  SSystem::SSmartBuffer data;
  // Code offsets of the 8-byte immediates that hold data-image addresses.
  SSystem::SArray<uint32_t> data_references;
  // Code offsets of the 32-bit index operands of system calls.
  SSystem::SArray<uint32_t> syscall_references;
  // A name's number is its order of first addition.
  SSystem::SSortedStringTable syscall_names;
  SSystem::SArray<POSITION_RECORD> positions;

 private:
  void Emit(std::initializer_list<uint8_t> bytes);
  void EmitWord(uint32_t value);
  void EmitDoubleWord(uint64_t value);
  void EmitMemory(uint8_t opcode, uint8_t mode, int index, uint8_t reg, int32_t displacement,
                  bool hasDisplacement);
};

}  // namespace QYSZorvik2
