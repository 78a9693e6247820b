// Palimor::PLTargetLock and PLShortLock: the stripes and the wait under
// contention.
#include "common/palimor/pl_target_lock.h"

#include <sched.h>

#include "common/palimor/pl_short_lock.h"

namespace Palimor {

// Holds the stripe words and the contended path of both locks, which spins until a word reads 0
// and takes it.
PLTargetLock::Stripe PLTargetLock::s_stripes[kStripes] = {};

void PLTargetLock::Wait(Stripe& stripe) { PLShortLock::Wait(stripe.nLocked); }

void PLShortLock::Wait(uint32_t& word) {
  do {
    // Waits on plain loads; another thread may win the exchange, hence the outer loop.
    for (unsigned spins = 1; __atomic_load_n(&word, __ATOMIC_RELAXED) != 0; ++spins) {
      if (spins % 64 == 0) {
        sched_yield();
      } else {
        __builtin_ia32_pause();
      }
    }
  } while (__atomic_exchange_n(&word, 1u, __ATOMIC_ACQUIRE) != 0);
}

}  // namespace Palimor
