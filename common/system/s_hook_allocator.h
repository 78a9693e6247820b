// A standard-library allocator over the engine's memory hooks, so that
// containers of engine state are counted, capped and released with the rest
// of the engine's memory (the engine heap when it is in use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/system/vkl_object.h"

namespace SSystem {

template <class T>
struct SHookAllocator {
  // The hooks align blocks as malloc does; wider types need their own.
  static_assert(alignof(T) <= alignof(std::max_align_t), "the hooks align to max_align_t");
  using value_type = T;

  SHookAllocator() noexcept = default;
  template <class U>
  SHookAllocator(const SHookAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    // As AllocateMemory, a request the hooks cannot meet is fatal.
    if (count > SIZE_MAX / sizeof(T)) {
      FatalError("container size overflow");
    }
    return static_cast<T*>(AllocateMemory(count * sizeof(T)));
  }
  void deallocate(T* block, size_t) noexcept { vkl_stub_free(block); }

  friend bool operator==(const SHookAllocator&, const SHookAllocator&) noexcept { return true; }
  friend bool operator!=(const SHookAllocator&, const SHookAllocator&) noexcept { return false; }
};

// A vector whose elements live in memory from the hooks.
template <class T>
using SHookVector = std::vector<T, SHookAllocator<T>>;

}  // namespace SSystem
