// The engine heap as callers outside the engine use it: the hook functions
// that allocate from it, its start and end, and the low-memory callbacks. The
// heap itself is s_heap_memory.h.
#pragma once

#include <cstddef>

#include "common/system/zorvik_api.h"

// The hook functions of the engine heap.
extern "C" {
ZORVIK_API void* vkl_heap_malloc(size_t size);
ZORVIK_API void* vkl_heap_relloc(void* block, size_t size);
ZORVIK_API void vkl_heap_free(void* block);
}

namespace SSystem {

// Creates the engine heap once and points the memory hooks at it.
ZORVIK_API void InitializeHeap();
// Destroys the engine heap and points the hooks back at the standard
// allocator. Pages that still hold blocks are kept, with hooks that send those
// blocks back to them and everything else to the standard allocator. A heap
// made at start-up for the process stays; it is validated instead (fatal
// when damaged), as it is at exit.
ZORVIK_API void FinalizeHeap();

// Called, under SSystem::g_csmutexGlobal, when the system refuses memory, so
// that caches can be released; the second argument is 0.
using LowMemoryCallback = void (*)(void* user, int reserved);
// Appends a callback; 0 on success.
ZORVIK_API int AddLowMemoryCallback(LowMemoryCallback callback, void* user);
// Removes the first record with this callback and user data; 0 when found.
// Not to be called from inside a callback.
ZORVIK_API int RemoveLowMemoryCallback(LowMemoryCallback callback, void* user);
// Calls every callback in order of addition. A call from inside a callback on
// the same thread returns at once.
ZORVIK_API void CallLowMemoryCallbacks();
ZORVIK_API void ReleaseLowMemoryCallbacks();

}  // namespace SSystem
