// Loads arbitrary bytes as a saved object heap of buffers, dual buffers, heap
// buffers and references (the classes a machine knows by the indices 0-3),
// resolves the references, then uses every object as a script would: memory
// blocks through references (chains and cycles included), block operations
// on the loaded heap arenas, a few of their bytes overwritten. A heap that
// loaded whole must save and load again whole.
//
//   scripts/fuzz.sh script_heap_state -max_total_time=600
// (with ZORVIK_ENGINE_HEAP=1 the objects' memory comes from the engine heap).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_object_heap.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_reference_object.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "support/qys_test_machine.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr uint8_t kHeapId = 7;

void PrepareMachine(ZorvikTest::ScriptTestMachine& machine) {
  for (const char16_t* name :
       {u"SSystem::Buffer", u"SSystem::DualBuffer", u"SSystem::HeapBuffer", u"SSystem::Reference"}) {
    machine.AddConstructorName(name);
  }
}

// The block operations a script's allocations make, with the bytes the
// record gave; afterwards a script store into the arena.
void UseArena(QYSZorvik2::HeapBuffer& heap, uint32_t seed) {
  uint32_t offsets[4] = {};
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t offset = 0;
    if (heap.AllocateBlock(offset, (seed >> (i * 4)) & 0x3F)) {
      FUZZ_CHECK(uint64_t{offset} + heap.GetBlockSize(offset) <= heap.length);
      offsets[i] = offset;
    }
  }
  uint32_t moved = offsets[1];
  if (heap.ReallocateBlock(moved, seed & 0xFF)) {
    FUZZ_CHECK(uint64_t{moved} + heap.GetBlockSize(moved) <= heap.length);
  }
  heap.FreeBlock(offsets[0]);
  heap.FreeBlock(seed % (heap.length + 16));
  heap.IsEmpty();
  if (heap.data && heap.length >= 8) {
    std::memcpy(heap.data + (seed % (heap.length - 3)), &seed, 4);
    uint32_t again = 0;
    heap.AllocateBlock(again, 8);
  }
}

void UseObjects(QYSZorvik2::ObjectHeap& heap) {
  for (uint32_t slot = 0; slot < heap.GetLength(); ++slot) {
    QYSZorvik2::Object* object = heap[slot];
    if (!object) {
      continue;
    }
    QYSZorvik2Processor::MEMORY_BLOCK block{};
    if (object->GetMemoryBlock(block) && block.sizeBlock != 0) {
      FUZZ_CHECK(block.ptrData != nullptr);
      volatile uint8_t last = block.ptrData[block.sizeBlock - 1];
      (void)last;
    }
    object->GetSubBuffer(0);
    object->IsKindOf(&QYSZorvik2::Buffer::m_RuntimeClass);
    if (auto* arena = vkl_cast<QYSZorvik2::HeapBuffer>(object)) {
      UseArena(*arena, slot * 2654435761u);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size > (1u << 20)) {
    return 0;
  }
  ZorvikTest::ScriptTestMachine machine;
  PrepareMachine(machine);
  QYSZorvik2::ObjectHeap heap(kHeapId);
  machine.AttachHeap(kHeapId, &heap);
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(input), static_cast<unsigned>(size));
  const int loaded = heap.LoadHeap(&file, &machine, nullptr);
  heap.ResolveAfterLoad(&machine, nullptr);
  heap.NotifyAfterLoad(&machine, nullptr);
  if (loaded == 0) {
    // Saved before it is used: what loaded whole saves and loads whole.
    SSystem::SSmartBuffer saved;
    FUZZ_CHECK(heap.PrepareSave(&machine, nullptr) == 0);
    FUZZ_CHECK(heap.SaveHeap(&saved, &machine, nullptr) == 0);
    saved.Seek(0, SSystem::SFileInterface::SeekBegin);
    QYSZorvik2::ObjectHeap again(kHeapId);
    FUZZ_CHECK(again.LoadHeap(&saved, &machine, nullptr) == 0);
    FUZZ_CHECK(again.GetLength() == heap.GetLength() && again.count == heap.count);
  }
  UseObjects(heap);
  heap.Clear(&machine, nullptr);
  return 0;
}
