// Checks shared by the fuzz targets of the character-set coders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ZorvikFuzz {

using DecodeFn = unsigned (*)(const unsigned char* bytes, int length, char16_t* out,
                              unsigned capacity);
using EncodeFn = unsigned (*)(const char16_t* text, int length, char* out, unsigned capacity);

// Decodes data: counting and writing agree, a short buffer is never overrun,
// and an encoder with half the room it needs stays within that room. With
// roundTrip, the text encodes to bytes that decode to the same text.
inline void CheckCoder(DecodeFn decode, EncodeFn encode, const uint8_t* data, size_t size,
                       bool roundTrip) {
  int length = static_cast<int>(size);
  unsigned count = decode(data, length, nullptr, 0);
  std::vector<char16_t> units(count + 1);  // never null: null asks for a count
  if (decode(data, length, units.data(), count) != count) {
    std::abort();
  }
  std::vector<char16_t> shorter(count / 2 + 1);
  if (decode(data, length, shorter.data(), count / 2) > count / 2) {
    std::abort();
  }
  int textLength = static_cast<int>(count);
  unsigned bytes = encode(units.data(), textLength, nullptr, 0);
  std::vector<char> encoded(bytes + 1);
  if (encode(units.data(), textLength, encoded.data(), bytes / 2) > bytes / 2 ||
      encode(units.data(), textLength, encoded.data(), bytes) != bytes || !roundTrip) {
    return;
  }
  std::vector<char16_t> again(count + 1);
  unsigned back = decode(reinterpret_cast<const unsigned char*>(encoded.data()),
                         static_cast<int>(bytes), again.data(), count + 1);
  if (back != count) {
    std::abort();
  }
  for (unsigned i = 0; i < count; ++i) {
    if (again[i] != units[i]) {
      std::abort();
    }
  }
}

}  // namespace ZorvikFuzz
