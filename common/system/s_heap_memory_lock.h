// The engine heap's lock: a mutex whose uncontended lock and unlock are one
// atomic instruction each, inline, and plain stores while the process has
// had one thread only (no other thread can hold or want it then; a thread
// started later finds it as that thread left it, taken or not). A growing buffer,
// a large block and a thread cache's exchange with the pages each take it
// once per operation, and the standard mutex's calls cost more than the rest
// of such an operation's bookkeeping. A waiter spins briefly, then sleeps on
// the lock word (the standard atomic wait, a futex here).
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/zorvik_api.h"
#include "linux/platform/pf_single_threaded.h"

namespace SSystem {

class ZORVIK_API SHeapMemoryLock {
 public:
  SHeapMemoryLock() = default;
  SHeapMemoryLock(const SHeapMemoryLock&) = delete;
  SHeapMemoryLock& operator=(const SHeapMemoryLock&) = delete;

  // A process leaves its one-thread state only once, so a lock taken with a
  // plain store may be released either way: with a plain store while no
  // other thread can want it, with the atomic exchange (which wakes a
  // sleeper) once a thread was started meanwhile.
  void lock() {
    if (ZPlatform::IsSingleThreaded()) {
      m_nState.store(kLocked, std::memory_order_relaxed);
      return;
    }
    uint32_t expected = kFree;
    if (!m_nState.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
      LockContended();
    }
  }

  bool try_lock() {
    uint32_t expected = kFree;
    return m_nState.compare_exchange_strong(expected, kLocked, std::memory_order_acquire,
                                            std::memory_order_relaxed);
  }

  void unlock() {
    if (ZPlatform::IsSingleThreaded()) {
      m_nState.store(kFree, std::memory_order_relaxed);
      return;
    }
    if (m_nState.exchange(kFree, std::memory_order_release) == kWaited) {
      m_nState.notify_one();
    }
  }

 private:
  static constexpr uint32_t kFree = 0;
  static constexpr uint32_t kLocked = 1;
  // Locked, and a thread may sleep on it: the unlock wakes one.
  static constexpr uint32_t kWaited = 2;

  [[gnu::noinline]] void LockContended();

  std::atomic<uint32_t> m_nState{kFree};
};

}  // namespace SSystem
