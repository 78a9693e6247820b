// Thread identity, thread-local slots and thread names.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

namespace Detail {
// The calling thread's kernel id once asked for, 0 before: constant-
// initialised, so a read needs no guard.
ZORVIK_API extern constinit thread_local uint32_t t_currentThreadId;
// Asks the kernel and keeps the answer for the thread.
ZORVIK_API uint32_t AskCurrentThreadId();
}  // namespace Detail

// The kernel id of the calling thread (never 0), cached per thread. Inline:
// the engine's locks ask on every acquisition and release.
inline uint32_t CurrentThreadId() {
  const uint32_t id = Detail::t_currentThreadId;
  return id != 0 ? id : Detail::AskCurrentThreadId();
}

// Thread-local slots: one pointer per thread and slot, null until set.
constexpr uint32_t kNoThreadSlot = 0xFFFFFFFF;
// A new slot, or kNoThreadSlot. destructor (may be null) runs for a thread's
// non-null value when that thread exits.
ZORVIK_API uint32_t AllocateThreadSlot(void (*destructor)(void*));
ZORVIK_API void FreeThreadSlot(uint32_t slot);
// False for kNoThreadSlot.
ZORVIK_API bool SetThreadSlot(uint32_t slot, void* value);
// Null for kNoThreadSlot or a slot that was freed.
ZORVIK_API void* GetThreadSlot(uint32_t slot);

// Names the calling thread for debuggers and ps (UTF-8, cut to at most 15
// bytes at a character boundary).
ZORVIK_API void SetCurrentThreadName(const char* name);

}  // namespace ZPlatform
