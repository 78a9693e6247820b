// QYSZorvik2::HeapBuffer.
#include "common/script_vm/qys_heap_buffer.h"

#include "common/script_vm/qys_heap_arena.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

// Runs a heap inside a plain buffer's memory. Allocate formats the memory as one arena, and the
// block calls then lay a short-lived HeapArena view over data, size and free_list while holding
// the lock, so the state between calls is in those fields and the bytes themselves. Write and Read
// carry the free-list head beside the bytes.
VKL_IMPLEMENT_RUNTIME_CLASS(HeapBuffer, "HeapBuffer", Buffer)

namespace {

constexpr uint32_t kNoFreeListHead = 0xFFFFFFFF;

}  // namespace

int HeapBuffer::Allocate(uint32_t newLength, uint32_t newBase) {
  Free();
  // Rounding is done in 64 bits so that a length near 2^32 cannot wrap to a small arena. A length
  // of 13 gives (13 + 7) & ~7 = 16, which the next line lifts to the minimum of 32.
  const uint64_t rounded = (uint64_t{newLength} + HeapArena::kUnit - 1) & ~uint64_t{HeapArena::kUnit - 1};
  const uint64_t arena = rounded < HeapArena::kMinArenaSize ? HeapArena::kMinArenaSize : rounded;
  if (arena > SSystem::kMaxScriptBufferBytes) {
    length = newLength;
    base = newBase;
    return 1;
  }
  if (Buffer::Allocate(static_cast<uint32_t>(arena), newBase) != 0) {
    return 1;
  }
  size = static_cast<uint32_t>(arena);
  HeapArena(data, size, free_list).Format();
  return 0;
}

void HeapBuffer::Free() {
  Buffer::Free();
  size = 0;
  free_list = 0;
}

int HeapBuffer::Write(SSystem::SFileInterface* file) {
  if (Buffer::Write(file) != 0) {
    return 1;
  }
  // A head that is 0 or lies beyond the arena is saved as none.
  const uint32_t head = free_list != 0 && free_list < size ? free_list : kNoFreeListHead;
  return WriteRecordWord(file, head) && WriteRecordWord(file, 0) ? 0 : 1;
}

int HeapBuffer::Read(SSystem::SFileInterface* file) {
  uint32_t head;
  uint32_t reserved;
  if (Buffer::Read(file) != 0 || !ReadRecordWord(file, head) || !ReadRecordWord(file, reserved)) {
    return 1;
  }
  if (head == kNoFreeListHead) {
    free_list = 0;
    return 0;
  }
  uint32_t unused = 0;
  // The head is tested against the arena just restored, before it is stored; the view gets a
  // throwaway list head for this.
  if (!HeapArena(data, ArenaSize(), unused).IsPayloadOffset(head)) {
    return 1;
  }
  free_list = head;
  return 0;
}

bool HeapBuffer::AllocateBlock(uint32_t& offset, uint32_t bytes) {
  SSystem::SCriticalSection::Scope guard(lock);
  const int64_t block = HeapArena(data, ArenaSize(), free_list).Allocate(bytes);
  if (block < 0) {
    return false;
  }
  offset = static_cast<uint32_t>(block);
  return true;
}

bool HeapBuffer::ReallocateBlock(uint32_t& offset, uint32_t bytes) {
  SSystem::SCriticalSection::Scope guard(lock);
  const int64_t block = HeapArena(data, ArenaSize(), free_list).Reallocate(offset, bytes);
  if (block < 0) {
    return false;
  }
  offset = static_cast<uint32_t>(block);
  return true;
}

void HeapBuffer::FreeBlock(uint32_t offset) {
  SSystem::SCriticalSection::Scope guard(lock);
  HeapArena(data, ArenaSize(), free_list).Free(offset);
}

uint32_t HeapBuffer::GetBlockSize(uint32_t offset) {
  SSystem::SCriticalSection::Scope guard(lock);
  return HeapArena(data, ArenaSize(), free_list).GetBlockSize(offset);
}

bool HeapBuffer::IsEmpty() {
  SSystem::SCriticalSection::Scope guard(lock);
  return HeapArena(data, ArenaSize(), free_list).IsEmpty();
}

}  // namespace QYSZorvik2
