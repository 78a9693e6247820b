// QYSZorvik2::NativeCache: the natives a machine has bound, by the index of
// their name. Every native call of a script reads it, on any thread, so a
// read takes no lock: the entries live in chunks that never move or go away
// while the machine lives, and binding (under the machine's lock) only
// fills them.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/script_vm/qys_processor.h"

namespace QYSZorvik2 {

class NativeCache {
 public:
  using Function = QYSZorvik2Processor::SysCallFunction;

  // Indices at or past this are bound again at every call.
  static constexpr uint32_t kCapacity = 1u << 18;

  NativeCache() = default;
  NativeCache(const NativeCache&) = delete;
  NativeCache& operator=(const NativeCache&) = delete;
  ~NativeCache();

  // The native cached at index, or null.
  Function Get(uint32_t index) const {
    if (index >= kCapacity) {
      return nullptr;
    }
    const Entry* chunk = m_chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk != nullptr ? chunk[index & kChunkMask].load(std::memory_order_acquire) : nullptr;
  }
  // Under the machine's lock.
  void Set(uint32_t index, Function function);
  // Forgets every native (the names were replaced); under the machine's lock.
  void RemoveAll();

 private:
  using Entry = std::atomic<Function>;
  static constexpr uint32_t kChunkBits = 8;
  static constexpr uint32_t kChunkMask = (1u << kChunkBits) - 1;
  static constexpr uint32_t kChunkCount = kCapacity >> kChunkBits;

  std::atomic<Entry*> m_chunks[kChunkCount] = {};
};

}  // namespace QYSZorvik2
