// Growth of the array templates, kept out of line.
#include "common/system/s_array.h"

#include <cstdint>

namespace SSystem {

unsigned ArrayGrowthCapacity(unsigned capacity, unsigned needed) {
  // Summed in 64 bits so a capacity near the 32-bit limit cannot wrap; 8 grows to 16 (19 rounded
  // down).
  uint64_t grown = (uint64_t{capacity} + capacity / 2 + 7) & ~uint64_t{7};
  // Capacity 0 yields 0 above, so a first request for 1 element gets 8 here.
  if (grown < needed) {
    grown = (uint64_t{needed} + 7) & ~uint64_t{7};
  }
  if (grown > UINT32_MAX) {
    FatalError("array capacity exceeds 32 bits");
  }
  return static_cast<unsigned>(grown);
}

// Grows without testing capacity first; Reserve calls it only when needed exceeds the limit.
void* GrowArrayBuffer(void* buffer, unsigned& capacity, unsigned needed, size_t elementSize) {
  unsigned grown = ArrayGrowthCapacity(capacity, needed);
  size_t bytes = 0;
  if (__builtin_mul_overflow(size_t{grown}, elementSize, &bytes)) {
    FatalError("array size overflows");
  }
  void* moved = buffer ? ReallocateMemory(buffer, bytes) : AllocateMemory(bytes);
  capacity = grown;
  return moved;
}

}  // namespace SSystem
