// Palimor::PLShortLock: a one-word lock for state that readers on every
// script thread look at for a few instructions (a class's function table):
// taking it free is one exchange, a plain store while the process has one
// thread.
// Holders never call into a script value, release a reference or take
// another lock but the heap's.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

class ZORVIK_API PLShortLock {
 public:
  PLShortLock() = default;
  PLShortLock(const PLShortLock&) = delete;
  PLShortLock& operator=(const PLShortLock&) = delete;

  // While the process has one thread, no other can want the lock: a plain
  // store takes it (a thread started later finds it as that store left it).
  [[gnu::always_inline]] void Lock() {
    if (ZPlatform::IsSingleThreaded()) {
      __atomic_store_n(&m_nLocked, 1u, __ATOMIC_RELAXED);
      return;
    }
    if (__atomic_exchange_n(&m_nLocked, 1u, __ATOMIC_ACQUIRE) != 0) [[unlikely]] {
      Wait(m_nLocked);
    }
  }
  [[gnu::always_inline]] void Unlock() { __atomic_store_n(&m_nLocked, 0u, __ATOMIC_RELEASE); }

  class Scope {
   public:
    [[gnu::always_inline]] explicit Scope(PLShortLock& lock) : m_lock(lock) { m_lock.Lock(); }
    [[gnu::always_inline]] ~Scope() { m_lock.Unlock(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PLShortLock& m_lock;
  };

  // Spins until word is 0 and sets it to 1 (out of line: reached only under
  // contention); yields now and then, so a holder that was preempted gets
  // the processor back.
  [[gnu::noinline]] static void Wait(uint32_t& word);

 private:
  uint32_t m_nLocked = 0;
};

}  // namespace Palimor
