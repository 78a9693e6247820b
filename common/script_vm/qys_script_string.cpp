// Filling script strings from the host.
#include "common/script_vm/qys_script_string.h"

#include <cstring>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

namespace {

// The record's host address. Scripts may place records at any address, so
// its fields are read and written through copies, never through the type.
void* ScriptStringRecord(QYSZorvik2Processor::Context* context, uint64_t record) {
  // The high half of a VM address selects the block and the low half is the offset in it:
  // 0x0000000500000010 is offset 0x10 in block 5.
  const uint32_t high = static_cast<uint32_t>(record >> 32);
  if (QYSZorvik2Processor::IsCodeBlockId(high)) {
    return nullptr;
  }
  return context->TranslateAddress(static_cast<uint32_t>(record), high, sizeof(SCRIPT_STRING));
}

SCRIPT_STRING ReadScriptStringRecord(const void* at) {
  SCRIPT_STRING value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteScriptStringRecord(void* at, const SCRIPT_STRING& value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

void* ResizeScriptString(QYSZorvik2Processor::Context* context, uint64_t record, uint32_t count,
                         uint32_t size) {
  StandardVM* machine = context->pVM;
  const void* before = ScriptStringRecord(context, record);
  // Multiplied in 64 bits, so that the cap is tested on the true size: 0x80000000 elements of 2
  // bytes are 0x100000000 bytes, where a 32-bit product would be 0.
  const uint64_t bytes = uint64_t{count} * size;
  if (machine == nullptr || before == nullptr || bytes > SSystem::kMaxScriptBufferBytes) {
    return nullptr;
  }
  const uint64_t old = ReadScriptStringRecord(before).buffer;
  const uint32_t length = static_cast<uint32_t>(bytes);
  const uint64_t buffer = old != 0 ? machine->Reallocate(old, length) : machine->Allocate(length, 0);
  // Nothing has been written to the record yet, so after a failure it still holds its former
  // address, length and capacity.
  if (buffer == 0) {
    return nullptr;
  }
  // The record may have moved with the buffer when it lay inside it.
  void* after = ScriptStringRecord(context, record);
  if (after == nullptr) {
    return nullptr;
  }
  WriteScriptStringRecord(after, SCRIPT_STRING{buffer, count, count});
  return context->TranslateAddress(static_cast<uint32_t>(buffer), static_cast<uint32_t>(buffer >> 32),
                                   length);
}

bool FillScriptString(QYSZorvik2Processor::Context* context, uint64_t record, const char16_t* text,
                      uint32_t length) {
  // A length below half the cap leaves room for the terminator: length + 1 units take at most the
  // cap.
  if (length >= SSystem::kMaxScriptBufferBytes / 2) {
    return false;
  }
  void* units = ResizeScriptString(context, record, length + 1, 2);
  if (units == nullptr) {
    return false;
  }
  // Exactly length units are copied, so text needs no terminator of its own.
  std::memcpy(units, text, size_t{length} * 2);
  std::memset(static_cast<uint8_t*>(units) + size_t{length} * 2, 0, 2);
  // The resize counted the terminator in both fields. For "abc" it left length 4 and capacity 4;
  // here the length becomes 3 and the capacity stays 4. The record is translated afresh because
  // the resize may have moved it.
  if (void* filled = ScriptStringRecord(context, record)) {
    SCRIPT_STRING value = ReadScriptStringRecord(filled);
    value.length = length;
    WriteScriptStringRecord(filled, value);
  }
  return true;
}

}  // namespace QYSZorvik2
