// QYSZorvik2::HeapBuffer: a buffer whose bytes form one heap arena
// (QYSZorvik2::HeapArena) from which the machine serves small script
// allocations. Block offsets are payload offsets from the arena start and
// at the same time the low halves of the blocks' VM addresses (base 0).
//
// Saved record: the buffer record (the arena bytes as they are), then
// {u32 offset of the free-list head, or 0xFFFFFFFF for none; u32 0}.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_buffer.h"
#include "common/system/s_critical_section.h"

namespace QYSZorvik2 {

class ZORVIK_API HeapBuffer : public Buffer {
  VKL_DECLARE_RUNTIME_CLASS(HeapBuffer, Buffer)

 public:
  HeapBuffer() = default;

  // Free(), base stored; the arena is length rounded up to 8, at least 32
  // bytes, and becomes the length; it starts as one free block.
  int Allocate(uint32_t length, uint32_t base) override;
  void Free() override;
  int Write(SSystem::SFileInterface* file) override;
  // The buffer record re-creates the arena and overwrites it with the
  // stored bytes; then the free-list head (refused when it cannot start a
  // block).
  int Read(SSystem::SFileInterface* file) override;

  // Block operations, each under the buffer's own lock. The offset is set
  // only on success.
  virtual bool AllocateBlock(uint32_t& offset, uint32_t bytes);
  virtual bool ReallocateBlock(uint32_t& offset, uint32_t bytes);
  virtual void FreeBlock(uint32_t offset);
  // Payload bytes of the allocated block at offset, else 0.
  virtual uint32_t GetBlockSize(uint32_t offset);
  virtual bool IsEmpty();

  // The arena starts at data (begin); size is its length in bytes, and
  // free_list the payload offset of the first free block (0: none).
  uint32_t size = 0;
  uint32_t free_list = 0;
  SSystem::SCriticalSection lock;

 private:
  // The arena's bytes: none when the memory no longer holds the arena.
  uint32_t ArenaSize() const { return data && size <= capacity ? size : 0; }
};

}  // namespace QYSZorvik2
