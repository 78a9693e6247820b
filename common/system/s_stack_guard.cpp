// The calling thread's stack bounds, read once per thread from pthreads.
#include "common/system/s_stack_guard.h"

#include <pthread.h>

#include <cstdint>

namespace SSystem {

namespace {

// The low end of the calling thread's stack, 0 when unknown.
uintptr_t ReadStackLow() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return 0;
  }
  void* address = nullptr;
  size_t size = 0;
  int error = pthread_attr_getstack(&attributes, &address, &size);
  pthread_attr_destroy(&attributes);
  return error == 0 ? reinterpret_cast<uintptr_t>(address) : 0;
}

// What a thread's stack low holds before it is read: no stack ends at 1. A
// constant start keeps the thread's slot a plain load (no initialiser runs
// on each call), and every call of a script function asks.
constexpr uintptr_t kLowUnread = 1;

}  // namespace

size_t GetRemainingStackBytes() {
  static thread_local uintptr_t low = kLowUnread;
  if (low == kLowUnread) {
    low = ReadStackLow();
  }
  auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0) {
    return SIZE_MAX;
  }
  return here > low ? here - low : 0;
}

}  // namespace SSystem
