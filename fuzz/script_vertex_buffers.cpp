// Drives the calls of the script vertex buffer with counts, addresses,
// offsets (aligned or not), object handles and block sizes the input
// chooses: meshes recorded, updated, skinned, morphed, read back through
// mesh records whose array addresses the input places, and buffers added to
// one another. The blocks are exactly as long as they say, so the
// sanitizers see any byte read or written outside script memory.
//
//   scripts/fuzz.sh script_vertex_buffers -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the blocks come from the engine heap).
//
// Input: a byte of block count (1 to 4), per block a size byte (x 12), then
// operations of 32 bytes: the call, ten slots of two bytes (a small count,
// a signed value, an address or an object handle), and ten address bytes
// written into the mesh record or the weight-map table the call reads.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/script_vm/qys_material_object.h"
#include "common/script_vm/qys_vertex_buffer_object.h"
#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "engine_fuzz_support.h"
#include "support/qys_test_machine.h"

namespace {

using ZorvikTest::ScriptTestMachine;
using ZorvikTest::ScriptTestShell;

using VertexNative = const char16_t* (*)(QYSZorvik2Processor::Context*, uint64_t*);

constexpr VertexNative kVertexNatives[] = {
    qys_nakedcall_ZorvikGL_VertexBuffer_AddMatrixTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetMatrixTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_GetMatrixTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_PushTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_PopTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_ResetTransformation,
    qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedTriangleList,
    qys_nakedcall_ZorvikGL_VertexBuffer_AddTriangleStrip,
    qys_nakedcall_ZorvikGL_VertexBuffer_AddIndexedPrimitiveList,
    qys_nakedcall_ZorvikGL_VertexBuffer_AddVertexBuffer,
    qys_nakedcall_ZorvikGL_VertexBuffer_Flush,
    qys_nakedcall_ZorvikGL_VertexBuffer_ClearBuffer,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetBufferUnitSize,
    qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshCount,
    qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt,
    qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedTriangleList,
    qys_nakedcall_ZorvikGL_VertexBuffer_UpdateTriangleStrip,
    qys_nakedcall_ZorvikGL_VertexBuffer_UpdateIndexedPrimitiveList,
    qys_nakedcall_ZorvikGL_VertexBuffer_UpdateSubIndexedTriangleList,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetSubMeshDensity,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetExtendVertexAttribute,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap,
    qys_nakedcall_ZorvikGL_VertexBuffer_AllocateMorphing,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetMesh,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingTargetWeight,
    qys_nakedcall_ZorvikGL_VertexBuffer_GetCircumscribedSphere,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneMatrix,
    qys_nakedcall_ZorvikGL_VertexBuffer_SetMorphingApplication,
    qys_nakedcall_ZorvikGL_VertexBuffer_GetMorphingApplication,
    qys_nakedcall_ZorvikGL_VertexBuffer_EnableToRenderMesh,
    qys_nakedcall_ZorvikGL_VertexBuffer_IsEnabledToRenderMesh,
};

constexpr uint32_t kVertexBlockIds[] = {ScriptTestMachine::kDataId, ScriptTestMachine::kSecondDataId, 0x07000003,
                                        0x07000004};
// Handles of the objects: two vertex buffers and a material.
constexpr uint32_t kVertexHandles[] = {0x0A000001, 0x0A000002, 0x0A000003};
constexpr size_t kVertexOperationBytes = 32;
constexpr size_t kMeshRecordBytes = 152;
constexpr size_t kMeshRecordAddresses[] = {48, 56, 64, 72, 80, 88, 96, 104, 112, 144};

struct VertexBlock {
  uint32_t id;
  uint32_t size;
  uint8_t* data;
};

// An address in a block (any offset, aligned or not), or 0.
uint64_t VertexAddress(const std::vector<VertexBlock>& blocks, uint8_t choice) {
  if (choice == 0xFF) {
    return 0;
  }
  const VertexBlock& block = blocks[choice % blocks.size()];
  return ScriptTestMachine::Address(block.id, (choice >> 2) * 7u);
}

uint64_t VertexSlot(const std::vector<VertexBlock>& blocks, uint8_t kind, uint8_t value) {
  switch (kind >> 6) {
    case 0:
      return value;  // a count
    case 1:
      return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)));
    case 2:
      return VertexAddress(blocks, value);
    default:
      return uint64_t{kVertexHandles[value % std::size(kVertexHandles)]} << 32;
  }
}

// Writes the addresses of a mesh record (or a table of weight maps) at the
// address, where the block holds it.
void WriteAddresses(const std::vector<VertexBlock>& blocks, uint64_t at, const uint8_t* choices, bool record) {
  const uint32_t id = static_cast<uint32_t>(at >> 32);
  const uint32_t offset = static_cast<uint32_t>(at);
  for (const VertexBlock& block : blocks) {
    const size_t bytes = record ? kMeshRecordBytes : std::size(kMeshRecordAddresses) * 8;
    if (block.id != id || uint64_t{offset} + bytes > block.size) {
      continue;
    }
    for (size_t i = 0; i < std::size(kMeshRecordAddresses); ++i) {
      const uint64_t address = VertexAddress(blocks, choices[i]);
      std::memcpy(block.data + offset + (record ? kMeshRecordAddresses[i] : i * 8), &address, 8);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  ZorvikGL::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) {
    return 0;
  }
  ScriptTestMachine machine;
  ScriptTestShell shell(machine, true);
  shell.SetStack(64);
  std::vector<VertexBlock> blocks;
  const size_t count = 1 + (input[0] & 3);
  size_t at = 1;
  for (size_t i = 0; i < count && at < size; ++i, ++at) {
    const uint32_t length = input[at] * 12u;
    uint8_t* data = machine.AddBlock(kVertexBlockIds[i], length);
    for (uint32_t k = 0; k < length; ++k) {
      data[k] = static_cast<uint8_t>(k % 7 == 0 ? k / 7 : 0);  // small indices, small floats
    }
    blocks.push_back({kVertexBlockIds[i], length, data});
  }
  if (blocks.empty()) {
    return 0;
  }
  std::unique_ptr<QYSZorvik2::Object> objects[] = {
      std::make_unique<QYSZorvik2::VertexBufferObject>(ZorvikGL::s3dRendererSoftware),
      std::make_unique<QYSZorvik2::VertexBufferObject>(ZorvikGL::s3dRendererSoftware),
      std::make_unique<QYSZorvik2::MaterialObject>()};
  for (size_t i = 0; i < std::size(objects); ++i) {
    machine.AddObject(kVertexHandles[i], objects[i].get());
  }
  for (; at + kVertexOperationBytes <= size; at += kVertexOperationBytes) {
    const uint8_t* operation = input + at;
    const VertexNative native = kVertexNatives[operation[0] % std::size(kVertexNatives)];
    uint64_t slots[11];
    // Slot 0 is mostly a vertex buffer.
    slots[0] = uint64_t{kVertexHandles[operation[0] & 0x80 ? 1 : 0]} << 32;
    for (int i = 1; i < 11; ++i) {
      slots[i] = VertexSlot(blocks, operation[2 * i - 1], operation[2 * i]);
    }
    if (native == qys_nakedcall_ZorvikGL_VertexBuffer_GetMeshInfoAt) {
      WriteAddresses(blocks, slots[1], operation + 21, true);
    } else if (native == qys_nakedcall_ZorvikGL_VertexBuffer_SetBoneWeightMap) {
      WriteAddresses(blocks, slots[3], operation + 21, false);
    }
    shell.countArgumentSlots = 11;
    native(&shell, slots);
  }
  for (uint32_t handle : kVertexHandles) {
    machine.RemoveObject(handle);
  }
  return 0;
}
