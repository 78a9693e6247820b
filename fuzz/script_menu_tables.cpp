// Feeds script menu tables to the menu object's conversion: rows whose
// flags, counts, texts and sub-table addresses the input chooses (cycles,
// tables that run past their block, rows cut by a block's end, texts
// without an end), over script blocks of the input's sizes. The blocks are
// exactly as long as they say, so the sanitizers see any byte read outside
// script memory; the built menu is then changed by command name.
//
//   scripts/fuzz.sh script_menu_tables -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the blocks come from the engine heap).
//
// Input: a byte of block count (1 to 4), per block a size byte (x 8), then
// rows of 16 bytes (block, row slot, flags, command id, text, name and
// sub-table selectors, sub-table count), then per call 4 bytes (popup,
// table selector, count).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_window_menu_object.h"
#include "engine_fuzz_support.h"
#include "support/qys_test_machine.h"

namespace {

using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

constexpr uint32_t kMenuBlockIds[] = {ScriptTestMachine::kDataId, ScriptTestMachine::kSecondDataId, 0x07000003,
                                      0x07000004};
constexpr uint32_t kMenuHandle = 0x07000010;
constexpr size_t kMenuRowSpecBytes = 16;
constexpr size_t kMenuCallBytes = 4;

struct MenuBlock {
  uint32_t id;
  uint32_t size;
  uint8_t* data;
};

// A selector byte: 0 for 0xF0 and above, else a 2-byte aligned place in
// one of the blocks (past its end too, when the block is short).
uint64_t MenuAddress(const std::vector<MenuBlock>& blocks, uint8_t choice, uint8_t offset) {
  if (choice >= 0xF0) {
    return 0;
  }
  const MenuBlock& block = blocks[choice % blocks.size()];
  return uint64_t{block.id} << 32 | (offset * 2u);
}

void WriteMenuRow(const std::vector<MenuBlock>& blocks, const uint8_t* spec) {
  const MenuBlock& home = blocks[spec[0] % blocks.size()];
  const uint32_t offset = spec[1] * 8u;
  uint8_t row[QYSZorvik2::WindowMenuObject::ROW_BYTES] = {};
  const uint32_t flags = spec[2] & 0x80 ? 0x2000u | (spec[2] & 0x33u) : (spec[2] & 0x33u) << 8;
  const uint32_t id = spec[3];
  const uint64_t text = MenuAddress(blocks, spec[4], spec[5]);
  const uint64_t name = MenuAddress(blocks, spec[6], spec[7]);
  const uint64_t sub = MenuAddress(blocks, spec[8], spec[9]);
  int32_t count;
  std::memcpy(&count, spec + 10, sizeof count);
  count = spec[14] & 1 ? -1 : count % 64;
  std::memcpy(row, &flags, 4);
  std::memcpy(row + 4, &id, 4);
  std::memcpy(row + 8, &text, 8);
  std::memcpy(row + 16, &name, 8);
  std::memcpy(row + 24, &sub, 8);
  std::memcpy(row + 32, &count, 4);
  // A row that does not fit keeps what fits: its block ends inside it.
  if (offset < home.size) {
    std::memcpy(home.data + offset, row, std::min<size_t>(sizeof row, home.size - offset));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) {
    return 0;
  }
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, true);
  shell.SetStack(64);
  std::vector<MenuBlock> blocks;
  const size_t count = 1 + (input[0] & 3);
  size_t at = 1;
  for (size_t i = 0; i < count && at < size; ++i, ++at) {
    const uint32_t length = input[at] * 8u;
    uint8_t* data = machine.AddBlock(kMenuBlockIds[i], length);
    // Texts: short runs of letters ended by a zero unit now and then.
    for (uint32_t k = 0; k < length; ++k) {
      data[k] = k % 2 != 0 ? 0 : (k * 7 + i) % 11 == 0 ? 0 : static_cast<uint8_t>('A' + k % 26);
    }
    blocks.push_back({kMenuBlockIds[i], length, data});
  }
  if (blocks.empty()) {
    return 0;
  }
  const size_t rows = at < size ? input[at++] % 32 : 0;
  for (size_t i = 0; i < rows && at + kMenuRowSpecBytes <= size; ++i, at += kMenuRowSpecBytes) {
    WriteMenuRow(blocks, input + at);
  }
  auto* menu = new QYSZorvik2::WindowMenuObject;
  machine.AddObject(kMenuHandle, menu);
  for (; at + kMenuCallBytes <= size; at += kMenuCallBytes) {
    const uint8_t* call = input + at;
    uint64_t slots[3] = {uint64_t{kMenuHandle} << 32, MenuAddress(blocks, call[1], call[2]),
                         static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(call[3])))};
    shell.countArgumentSlots = 3;
    if (call[0] & 1) {
      qys_nakedcall_ZorvikGL_WindowMenu_CreatePopupMenu(&shell, slots);
    } else {
      qys_nakedcall_ZorvikGL_WindowMenu_CreateMenu(&shell, slots);
    }
    // An update by a command name the input points at.
    slots[1] = MenuAddress(blocks, call[0] >> 1, call[3]);
    slots[2] = call[2] & 1;
    qys_nakedcall_ZorvikGL_WindowMenu_CheckMenuItem(&shell, slots);
    qys_nakedcall_ZorvikGL_WindowMenu_SetMenuItemText(&shell, slots);
  }
  machine.RemoveObject(kMenuHandle);
  delete menu;
  return 0;
}
