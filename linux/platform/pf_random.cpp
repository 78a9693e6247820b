// Random bytes over getrandom.
#include "linux/platform/pf_random.h"

#include <sys/random.h>

#include <cerrno>

namespace ZPlatform {

bool FillRandomBytes(void* buffer, size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    // One call may deliver fewer bytes than asked, so the pointer and the remaining size advance
    // by the count until nothing is left.
    const ssize_t count = getrandom(bytes, size, 0);
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += count;
    size -= static_cast<size_t>(count);
  }
  return true;
}

}  // namespace ZPlatform
