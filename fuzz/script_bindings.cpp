// Drives the binding convention's translations with arbitrary argument
// slots over arbitrary block layouts: addresses of the three kinds with
// 64-bit counts (readable and writable), texts that must end inside their
// block, string records, and the rest of a block from an address. Every
// pointer handed out is then touched over its whole length, and the blocks
// are exactly as long as they say, so the sanitizers see any byte past them.
//
//   scripts/fuzz.sh script_bindings -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the blocks come from the engine heap).
//
// Input: a layout byte (bits 0-1: blocks beyond the first; bit 2: a code
// block), per block a size and a base byte, then operations of 18 bytes:
// operation, block choice, a 32-bit offset (from the block's base, or for
// choices from 8 on an address as it stands), 64-bit count, kind, flags.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_binding.h"
#include "common/system/s_string.h"
#include "support/qys_test_machine.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

constexpr uint32_t kBindingFuzzIds[] = {ScriptTestMachine::kDataId,
                                        ScriptTestMachine::kSecondDataId, 0x07000003, 0x08000001};
constexpr size_t kOperationBytes = 18;

volatile uint8_t g_sink;

void Touch(void* pointer, uint64_t count, bool write) {
  auto* bytes = static_cast<uint8_t*>(pointer);
  for (uint64_t i = 0; i < count; ++i) {
    g_sink = bytes[i];
    if (write) {
      bytes[i] = static_cast<uint8_t>(i);
    }
  }
}

uint64_t ReadWord64(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

uint32_t ReadWord32(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// One operation on the slot at index 0 (and a copy at index 1 that only
// the processor's count makes visible).
struct BindingFuzzBlock {
  uint32_t id;
  uint32_t base;
};

void RunOperation(ScriptTestShell& shell, const uint8_t* operation,
                  const std::vector<BindingFuzzBlock>& blocks) {
  const BindingFuzzBlock& block = blocks[operation[1] % blocks.size()];
  const uint32_t offset = ReadWord32(operation + 2);
  uint64_t slot =
      uint64_t{block.id} << 32 | (block.base + static_cast<uint32_t>(static_cast<int16_t>(offset)));
  if (operation[1] >= 0xF0) {
    slot = operation[1] == 0xFF ? 0 : uint64_t{offset} << 32 | ReadWord32(operation + 6);
  }
  uint64_t count = ReadWord64(operation + 6);
  // Small counts are the interesting ones; keep a few huge ones.
  if ((operation[14] & 0x80) == 0) {
    count &= 0x3FF;
  }
  const AddressKind kinds[] = {AddressKind::optional, AddressKind::required,
                               AddressKind::unchecked};
  const AddressKind kind = kinds[operation[15] % 3];
  const bool writable = operation[16] & 1;
  const uint64_t slots[2] = {slot, slot};
  shell.countArgumentSlots = operation[17] % 3;
  const BindingCall call(&shell, slots);
  switch (operation[0] % 4) {
    case 0: {
      void* out = nullptr;
      const bool accepted = call.Address(0, count, kind, out, writable);
      if (out != nullptr) {
        Touch(out, count, writable);
      }
      if (accepted && out == nullptr && count != 0 && kind == AddressKind::required) {
        abort();  // a required address of a non-zero count must translate
      }
      break;
    }
    case 1: {
      SSystem::SString text;
      call.Text(1, text);
      break;
    }
    case 2:
      if (call.StringRecord(0) && call.Slot(0) != 0) {
        void* record = nullptr;
        call.Address(0, 16, AddressKind::required, record, true);
        Touch(record, 16, true);
      }
      break;
    default: {
      uint32_t available = 0;
      if (void* rest = call.TranslateRest(call.Slot(0), available)) {
        Touch(rest, available, false);
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) {
    return 0;
  }
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, true);
  shell.SetStack(64);
  const size_t count = 1 + (input[0] & 3);
  size_t at = 1;
  std::vector<BindingFuzzBlock> blocks;
  for (size_t i = 0; i < count && at + 2 <= size; ++i, at += 2) {
    const uint32_t length = input[at] * 3u;
    // Bases near the top of the offsets too, where offset + count wraps.
    const uint32_t base = input[at + 1] & 0x80 ? 0xFFFFFF00u + input[at + 1] : input[at + 1] * 16u;
    uint8_t* data = machine.AddBlock(kBindingFuzzIds[i], length, base);
    for (uint32_t k = 0; k < length; ++k) {
      data[k] = static_cast<uint8_t>(k % 5 == 0 ? 0 : k);
    }
    blocks.push_back({kBindingFuzzIds[i], base});
  }
  if (input[0] & 4) {
    machine.AddCode(ScriptTestMachine::kCodeId, std::vector<uint8_t>(40, 0x90));
    blocks.push_back({ScriptTestMachine::kCodeId, 0});
  }
  if (blocks.empty()) {
    return 0;
  }
  for (; at + kOperationBytes <= size; at += kOperationBytes) {
    RunOperation(shell, input + at, blocks);
  }
  return 0;
}
