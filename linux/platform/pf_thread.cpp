// Thread identity over gettid.
#include "linux/platform/pf_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace ZPlatform {

uint32_t CurrentThreadId() {
  static thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace ZPlatform
