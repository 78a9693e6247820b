// The read loop of the deciphering streams: hand out what a buffer holds,
// refill it when it is used up, stop when the refill finds nothing more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace OXMIR {

// Copies up to size bytes from held[position .. length) into buffer,
// calling refill (which sets position and length anew, and returns false
// once the source has ended) whenever they are used up. Returns the bytes
// delivered.
template <class Refill>
unsigned ReadThroughBuffer(void* buffer, unsigned size, const uint8_t* held, unsigned& position,
                           const unsigned& length, Refill refill) {
  auto* out = static_cast<uint8_t*>(buffer);
  unsigned delivered = 0;
  while (delivered < size) {
    if (position < length) {
      const unsigned take = std::min(length - position, size - delivered);
      std::memcpy(out + delivered, held + position, take);
      position += take;
      delivered += take;
      continue;
    }
    if (!refill()) {
      break;
    }
  }
  return delivered;
}

}  // namespace OXMIR
