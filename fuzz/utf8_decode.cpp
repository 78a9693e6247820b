// Decodes arbitrary bytes as UTF-8: counting and writing agree, a short buffer
// never overflows, and the result survives a round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_charset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) {
    return 0;
  }
  int length = static_cast<int>(size);
  unsigned count = SSystem::DecodeUTF8(nullptr, 0, data, length);
  std::vector<char16_t> units(count + 1);
  if (SSystem::DecodeUTF8(units.data(), count, data, length) != count) {
    std::abort();
  }
  unsigned half = count / 2;
  std::vector<char16_t> shorter(half + 1);  // never null: null asks for a count
  if (SSystem::DecodeUTF8(shorter.data(), half, data, length) > half) {
    std::abort();
  }
  // Decoded text is well-formed UTF-16, so it round-trips exactly.
  unsigned bytes = SSystem::EncodeUTF8(units.data(), static_cast<int>(count), nullptr, 0);
  std::vector<char> encoded(bytes + 1);
  SSystem::EncodeUTF8(units.data(), static_cast<int>(count), encoded.data(), bytes);
  std::vector<char16_t> again(count + 1);
  unsigned back = SSystem::DecodeUTF8(again.data(), count + 1,
                                      reinterpret_cast<const unsigned char*>(encoded.data()),
                                      static_cast<int>(bytes));
  if (back != count) {
    std::abort();
  }
  for (unsigned i = 0; i < count; ++i) {
    if (again[i] != units[i]) {
      std::abort();
    }
  }
  return 0;
}
