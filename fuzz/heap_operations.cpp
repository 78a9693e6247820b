// Runs the bytes as a program of heap operations on a heap of its own:
// allocations of small, normal and large blocks, growth and shrinking by
// realloc, releases, flushes of the thread cache, the caches turned off and
// on, and releases of the cached pages. After every step the live blocks must
// hold what was written into them and must not overlap; the full check must
// pass at every checkpoint and at the end, when nothing is left in use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/system/s_heap_memory.h"

namespace {

using SSystem::SHeapMemory;

constexpr size_t kHeapFuzzSlots = 24;
constexpr size_t kHeapFuzzMark = 24;  // bytes written at each end of a block

struct HeapFuzzBlock {
  uint8_t* data = nullptr;
  size_t size = 0;
  uint8_t seed = 0;
};

class HeapFuzzInput {
 public:
  HeapFuzzInput(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  bool AtEnd() const { return m_nAt >= m_nSize; }
  uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nAt = 0;
};

// Sizes around every threshold: tiny, thread-cached, normal, just past the
// normal page, and large up to a few MiB (rarely a frame of 8 MiB).
size_t HeapFuzzSize(HeapFuzzInput& in, const SHeapMemory& heap) {
  const uint8_t kind = in.Byte();
  const uint16_t word = in.Word();
  const size_t boundary = heap.GetNormalPageSize() - SHeapMemory::kLargeMargin;
  switch (kind % 6) {
    case 0: return word % 64;
    case 1: return word % (SHeapMemory::kCacheMaxSize + 64);
    case 2: return word % boundary;
    case 3: return boundary - 64 + word % 128;
    case 4: return boundary + size_t{word} * 48;
    // The last kind that comes here (251), not 255, which is case 3.
    default: return kind == 251 ? (size_t{8} << 20) + word : size_t{word} * 16;
  }
}

// Up to kHeapFuzzMark bytes at each end, the two never overlapping.
size_t HeapFuzzMarkBytes(size_t size) { return size / 2 < kHeapFuzzMark ? size / 2 : kHeapFuzzMark; }

void HeapFuzzFill(const HeapFuzzBlock& block) {
  const size_t head = HeapFuzzMarkBytes(block.size);
  for (size_t i = 0; i < head; ++i) {
    block.data[i] = static_cast<uint8_t>(block.seed + i);
    block.data[block.size - 1 - i] = static_cast<uint8_t>(block.seed ^ i);
  }
}

// The marks at both ends of the first `size` bytes that the block had.
void HeapFuzzCheck(const HeapFuzzBlock& block, size_t size) {
  const size_t head = HeapFuzzMarkBytes(size);
  for (size_t i = 0; i < head; ++i) {
    if (block.data[i] != static_cast<uint8_t>(block.seed + i) ||
        block.data[size - 1 - i] != static_cast<uint8_t>(block.seed ^ i)) {
      abort();
    }
  }
}

void HeapFuzzCheckApart(const HeapFuzzBlock* blocks, size_t index) {
  const HeapFuzzBlock& mine = blocks[index];
  for (size_t i = 0; i < kHeapFuzzSlots; ++i) {
    const HeapFuzzBlock& other = blocks[i];
    if (i != index && other.data && mine.data < other.data + (other.size ? other.size : 1) &&
        other.data < mine.data + (mine.size ? mine.size : 1)) {
      abort();
    }
  }
}

void HeapFuzzValidate(SHeapMemory& heap) {
  if (heap.Validate() != 0) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto heap = std::make_unique<SHeapMemory>();
  HeapFuzzBlock blocks[kHeapFuzzSlots];
  HeapFuzzInput in(data, size);
  bool caching = true;
  unsigned steps = 0;
  while (!in.AtEnd() && ++steps < 4000) {
    const uint8_t op = in.Byte();
    HeapFuzzBlock& block = blocks[in.Byte() % kHeapFuzzSlots];
    const size_t index = static_cast<size_t>(&block - blocks);
    switch (op % 8) {
      case 0:
      case 1:
      case 2: {  // allocate into the slot, releasing what it held
        heap->Free(block.data);
        block.size = HeapFuzzSize(in, *heap);
        block.data = static_cast<uint8_t*>(heap->Allocate(block.size));
        block.seed = op;
        if (!block.data || heap->GetBlockSize(block.data) < block.size) {
          abort();
        }
        HeapFuzzFill(block);
        HeapFuzzCheckApart(blocks, index);
        break;
      }
      case 3:
      case 4: {  // realloc: the common prefix must survive
        const size_t grown = HeapFuzzSize(in, *heap);
        auto* moved = static_cast<uint8_t*>(heap->Reallocate(block.data, grown));
        if (!moved || heap->GetBlockSize(moved) < grown) {
          abort();
        }
        block.data = moved;
        if (grown >= block.size) {
          HeapFuzzCheck(block, block.size);
          block.size = grown;
        } else {
          // Blocks never shrink: the same block, all its bytes kept.
          HeapFuzzCheck(block, block.size);
        }
        HeapFuzzFill(block);
        HeapFuzzCheckApart(blocks, index);
        break;
      }
      case 5:  // release
        if (block.data) {
          HeapFuzzCheck(block, block.size);
        }
        heap->Free(block.data);
        block = HeapFuzzBlock();
        break;
      case 6:
        switch (op / 8 % 4) {
          case 0: heap->FlushThreadCache(); break;
          case 1: heap->ReleaseCachedPages(); break;
          case 2:
            caching = !caching;
            heap->SetCaching(caching);
            break;
          default: HeapFuzzValidate(*heap); break;
        }
        break;
      default:
        if (block.data) {
          HeapFuzzCheck(block, block.size);
        }
        break;
    }
  }
  for (HeapFuzzBlock& block : blocks) {
    if (block.data) {
      HeapFuzzCheck(block, block.size);
    }
    heap->Free(block.data);
  }
  heap->FlushThreadCache();
  SHeapMemory::Statistics stats;
  if (heap->Validate(&stats) != 0 || stats.nUsedBlocks != 0) {
    abort();
  }
  return 0;
}
