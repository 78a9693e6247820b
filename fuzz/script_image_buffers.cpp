// Drives the fifteen image-buffer functions of scripts with records whose
// fields, pitches, palettes and pixel addresses the input chooses, over
// script blocks of the input's sizes. The blocks are exactly as long as they
// say, so the sanitizers see any byte read or written outside script
// memory.
//
//   scripts/fuzz.sh script_image_buffers -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the blocks come from the engine heap).
//
// Input: a byte of block count (1 to 4), per block a size byte (x 6), then
// operations of 32 bytes: the function, three records (block, offset,
// format choice, width, height, pixel pitch, line pitch, pixel block and
// offset, palette block), and the integer and address slots.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/script_vm/qys_image_buffer_natives.h"
#include "common/script_vm/qys_image_buffer_record.h"
#include "engine_fuzz_support.h"
#include "support/qys_test_machine.h"

namespace {

using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

using ScriptImageNative = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);

constexpr ScriptImageNative kScriptImageNatives[] = {
    qys_nakedcall_ZorvikGL_zglFillImageBuffer,
    qys_nakedcall_ZorvikGL_zglCopyImageBuffer,
    qys_nakedcall_ZorvikGL_zglBlendImageBuffer,
    qys_nakedcall_ZorvikGL_zglBlendBackImageBuffer,
    qys_nakedcall_ZorvikGL_zglAdditionalBlendImageBuffer,
    qys_nakedcall_ZorvikGL_zglMultiplierBlendImageBuffer,
    qys_nakedcall_ZorvikGL_zglEnlargeHalfImageBuffer,
    qys_nakedcall_ZorvikGL_zglOrthogonalRotateImageBuffer,
    qys_nakedcall_ZorvikGL_zglConvertImageBuffer,
    qys_nakedcall_ZorvikGL_zglMultiplyImageRGBAlpha,
    qys_nakedcall_ZorvikGL_zglMakeGrayImageFromRGB,
    qys_nakedcall_ZorvikGL_zglPutImageChannelTo,
    qys_nakedcall_ZorvikGL_zglApplyToneImageFilter,
    qys_nakedcall_ZorvikGL_zglBlendWithAlphaChannel,
    qys_nakedcall_ZorvikGL_zglGaussianBlur,
};

struct ScriptImageFormat {
  uint32_t format;
  uint32_t depth;
};

constexpr ScriptImageFormat kScriptImageFormats[] = {
    {0x4000001, 32}, {0x1, 32}, {0x3, 24}, {0x2, 8},
    {0x1000001, 8},  {0x1, 16}, {0x1, 4},  {0x1001, 4},
};

constexpr uint32_t kScriptImageBlockIds[] = {
    ScriptTestMachine::kDataId, ScriptTestMachine::kSecondDataId, 0x07000003, 0x07000004};
constexpr size_t kScriptImageOperationBytes = 32;

struct ScriptImageBlock {
  uint32_t id;
  uint32_t size;
  uint8_t* data;
};

uint64_t ScriptImageAddress(const std::vector<ScriptImageBlock>& blocks, uint8_t choice,
                            uint8_t offset) {
  if (choice >= 0xF0) {
    return 0;
  }
  const ScriptImageBlock& block = blocks[choice % blocks.size()];
  return uint64_t{block.id} << 32 | (offset * 4u);
}

// Writes a record chosen by the 9 bytes at spec into a block, when it fits;
// its script address (or 0).
uint64_t WriteScriptImageRecord(const std::vector<ScriptImageBlock>& blocks, const uint8_t* spec) {
  const ScriptImageBlock& home = blocks[spec[0] % blocks.size()];
  const uint32_t offset = spec[1] * 4u;
  QYSZorvik2::IMAGE_BUFFER record{};
  const ScriptImageFormat& format = kScriptImageFormats[spec[2] % std::size(kScriptImageFormats)];
  record.info.format = format.format;
  record.info.depth = format.depth;
  record.info.width = static_cast<int8_t>(spec[3]);
  record.info.height = static_cast<int8_t>(spec[4]);
  record.info.pitchPixel = static_cast<int8_t>(spec[5]) / 16;
  record.info.pitchLine = static_cast<int8_t>(spec[6]);
  record.pixels = ScriptImageAddress(blocks, spec[7], spec[8] & 0x3F);
  record.palette =
      ScriptImageAddress(blocks, static_cast<uint8_t>(spec[8] >> 6 == 3 ? spec[7] : 0xFF), 0);
  if (uint64_t{offset} + sizeof record > home.size) {
    return uint64_t{home.id} << 32 | offset;  // a record past its block's end
  }
  std::memcpy(home.data + offset, &record, sizeof record);
  return uint64_t{home.id} << 32 | offset;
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
  std::vector<ScriptImageBlock> blocks;
  const size_t count = 1 + (input[0] & 3);
  size_t at = 1;
  for (size_t i = 0; i < count && at < size; ++i, ++at) {
    const uint32_t length = input[at] * 6u;
    uint8_t* data = machine.AddBlock(kScriptImageBlockIds[i], length);
    for (uint32_t k = 0; k < length; ++k) {
      data[k] = static_cast<uint8_t>(k * 29 + i);
    }
    blocks.push_back({kScriptImageBlockIds[i], length, data});
  }
  for (; at + kScriptImageOperationBytes <= size; at += kScriptImageOperationBytes) {
    const uint8_t* operation = input + at;
    uint64_t slots[8];
    slots[0] = WriteScriptImageRecord(blocks, operation + 1);
    slots[1] = WriteScriptImageRecord(blocks, operation + 10);
    slots[2] = WriteScriptImageRecord(blocks, operation + 19);
    // The other slots: small integers, or addresses of rectangles, pixel
    // values and tone tables, as the function reads them.
    for (int i = 3; i < 8; ++i) {
      const uint8_t choice = operation[25 + i - 3];
      slots[i] = choice & 0x80 ? ScriptImageAddress(blocks, choice & 3, choice >> 2 & 0x1F)
                               : static_cast<uint64_t>(static_cast<int8_t>(choice << 1) / 2);
    }
    const ScriptImageNative native =
        kScriptImageNatives[operation[0] % std::size(kScriptImageNatives)];
    // Records sit in slots 0 to 2 only for the functions that take them
    // there; the others read the same slots as integers or addresses.
    if (operation[0] & 0x80) {
      std::swap(slots[1], slots[3]);
    }
    shell.countArgumentSlots = 8;
    native(&shell, slots);
  }
  return 0;
}
