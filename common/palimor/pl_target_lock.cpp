// Palimor::PLTargetLock: the stripes and the wait under contention.
#include "common/palimor/pl_target_lock.h"

#include <sched.h>

namespace Palimor {

PLTargetLock::Stripe PLTargetLock::s_stripes[kStripes] = {};

// A holder keeps the stripe for a few instructions; one that was preempted
// while holding it gets the processor back by the yield.
void PLTargetLock::Wait(Stripe& stripe) {
  do {
    for (unsigned spins = 1; __atomic_load_n(&stripe.nLocked, __ATOMIC_RELAXED) != 0; ++spins) {
      if (spins % 64 == 0) {
        sched_yield();
      } else {
        __builtin_ia32_pause();
      }
    }
  } while (__atomic_exchange_n(&stripe.nLocked, 1u, __ATOMIC_ACQUIRE) != 0);
}

}  // namespace Palimor
