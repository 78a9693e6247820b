// QYSZorvik2JIT::CodeArena: the one address range where translated script
// code lives. It is reserved once per process; chunks are committed inside it
// writable and not executable, sealed to read and execute when their code is
// complete, and released to zero-filled read-only pages. No page of the arena
// is ever writable and executable at once.
//
// Native entry tables hold 32-bit offsets from the arena's base, so the
// reservation stays below 4 GiB. The process arena publishes its base and its
// high-water mark in QYSZorvik2Processor::arenaNative, which the 0xFF handler
// reads to check an entry before it runs it.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2JIT {

class ZORVIK_API CodeArena {
 public:
  // The bytes the process arena reserves.
  static constexpr uint32_t kProcessReserve = 256u << 20;

  // Reserves size bytes (rounded up to pages) of inaccessible address space;
  // a failed reservation leaves an arena that commits nothing.
  explicit CodeArena(uint32_t size);
  ~CodeArena();
  CodeArena(const CodeArena&) = delete;
  CodeArena& operator=(const CodeArena&) = delete;

  // The arena of the process, reserved at its first use; it publishes itself
  // in QYSZorvik2Processor::arenaNative and lives until the process ends.
  static CodeArena& Process();

  static uint32_t PageSize();

  // size bytes (a multiple of the page size) of readable and writable, not
  // executable memory, at a page boundary; null when the arena is full or the
  // system refuses. Any thread.
  uint8_t* Commit(uint32_t size);
  // Turns committed pages read-and-execute; false when the system refuses.
  bool Seal(uint8_t* at, uint32_t size);
  // Returns committed pages: they become zero-filled and read-only (an entry
  // that names them finds no tag) and are handed out again by Commit.
  void Release(uint8_t* at, uint32_t size);

  const uint8_t* Base() const { return m_base; }
  // Offset of an address inside the arena from its base.
  uint32_t OffsetOf(const void* at) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(at) - m_base);
  }
  bool Contains(const void* at) const {
    const uint8_t* byte = static_cast<const uint8_t*>(at);
    return m_base && byte >= m_base && byte < m_base + m_size;
  }
  // Bytes below the highest page ever committed.
  uint32_t HighWater() const { return __atomic_load_n(&m_used, __ATOMIC_ACQUIRE); }

 private:
  struct FreeRange;
  uint8_t* TakeFreeRange(uint32_t size);
  void Publish();

  uint8_t* m_base = nullptr;
  uint32_t m_size = 0;
  uint32_t m_used = 0;
  bool m_bPublished = false;
  FreeRange* m_free = nullptr;  // released ranges, each committed again whole
  void* m_lock;                 // std::mutex, kept out of this header
};

}  // namespace QYSZorvik2JIT
