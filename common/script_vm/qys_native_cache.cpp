// QYSZorvik2::NativeCache.
#include "common/script_vm/qys_native_cache.h"

namespace QYSZorvik2 {

// Keeps bound natives in chunks of 256 entries that Set allocates on first use. Chunks are freed
// only here, so a reader in Get never sees one vanish while the cache lives; RemoveAll nulls
// entries instead of freeing them.
NativeCache::~NativeCache() {
  for (std::atomic<Entry*>& chunk : m_chunks) {
    delete[] chunk.load(std::memory_order_relaxed);
  }
}

void NativeCache::Set(uint32_t index, Function function) {
  if (index >= kCapacity) {
    return;
  }
  std::atomic<Entry*>& slot = m_chunks[index >> kChunkBits];
  Entry* chunk = slot.load(std::memory_order_relaxed);
  if (chunk == nullptr) {
    // The trailing () starts the entries at null; the release store below pairs with the acquire
    // in Get, so a reader that sees the chunk also sees them. Index 300 lands in chunk 1, entry
    // 44.
    chunk = new Entry[kChunkMask + 1]();
    slot.store(chunk, std::memory_order_release);
  }
  chunk[index & kChunkMask].store(function, std::memory_order_release);
}

void NativeCache::RemoveAll() {
  for (std::atomic<Entry*>& slot : m_chunks) {
    if (Entry* chunk = slot.load(std::memory_order_relaxed)) {
      for (uint32_t i = 0; i <= kChunkMask; ++i) {
        chunk[i].store(nullptr, std::memory_order_release);
      }
    }
  }
}

}  // namespace QYSZorvik2
