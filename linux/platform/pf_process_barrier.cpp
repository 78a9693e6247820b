// The process-wide barrier: membarrier's private expedited command, which
// interrupts the processors that run this process's threads; the global
// command (every processor, slower) where the expedited one would fail.
#include "linux/platform/pf_process_barrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ZPlatform {
namespace {

long Membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

constexpr long kNeeded = MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED |
                         MEMBARRIER_CMD_GLOBAL;

}  // namespace

bool RegisterProcessBarrier() {
  const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || (supported & kNeeded) != kNeeded) {
    return false;
  }
  return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

void ProcessBarrier() {
  if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
    Membarrier(MEMBARRIER_CMD_GLOBAL);
  }
}

}  // namespace ZPlatform
