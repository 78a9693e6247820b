// Palimor::PLTargetLock: the short lock that makes a cell's target read and
// referenced in one step against a store that replaces and releases it. A
// cell is shared by every thread that reaches its variable, element or
// member; without the lock a reader could take its reference only after a
// storer on another thread ended the target. Cells hash onto a fixed set of
// stripes, so a cell carries no lock of its own and a lock is held only for
// a load and a count's increment (or for one exchange).
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace Palimor {

class ZORVIK_API PLTargetLock {
 public:
  static constexpr unsigned kStripes = 128;
  struct alignas(64) Stripe {
    uint32_t nLocked;
  };

  [[gnu::always_inline]] explicit PLTargetLock(const void* cell) : m_stripe(StripeOf(cell)) {
    if (__atomic_exchange_n(&m_stripe.nLocked, 1u, __ATOMIC_ACQUIRE) != 0) [[unlikely]] {
      Wait(m_stripe);
    }
  }
  [[gnu::always_inline]] ~PLTargetLock() { __atomic_store_n(&m_stripe.nLocked, 0u, __ATOMIC_RELEASE); }
  PLTargetLock(const PLTargetLock&) = delete;
  PLTargetLock& operator=(const PLTargetLock&) = delete;

 private:
  // Neighbouring cells (other cache lines) take other stripes.
  [[gnu::always_inline]] static Stripe& StripeOf(const void* cell) {
    return s_stripes[(reinterpret_cast<uintptr_t>(cell) >> 6) & (kStripes - 1)];
  }
  // Spins until the stripe is free and takes it (out of line: it is taken
  // at once but under contention).
  [[gnu::noinline]] static void Wait(Stripe& stripe);

  static Stripe s_stripes[kStripes];
  Stripe& m_stripe;
};

}  // namespace Palimor
