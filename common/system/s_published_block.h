// SSystem::ProvidePublishedBlock: a block of records from the memory hooks
// that its owner makes at the first use and publishes in an atomic slot,
// for what most owners never need. Threads racing the first use agree on the
// block that one of them published; the others give theirs back at once, so
// a reader that loads the slot with acquire order sees the records whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "common/system/vkl_object.h"

namespace SSystem {

// The block in slot, made first when missing: count records, each a copy of
// first[i]. The owner releases it with vkl_stub_free.
template <class T>
T* ProvidePublishedBlock(std::atomic<T*>& slot, const T* first, size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the block goes back without destructors");
  if (T* block = slot.load(std::memory_order_acquire)) {
    return block;
  }
  auto* made = static_cast<T*>(AllocateMemory(sizeof(T) * count));
  std::uninitialized_copy_n(first, count, made);
  T* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
    return made;
  }
  vkl_stub_free(made);
  return expected;
}

}  // namespace SSystem
