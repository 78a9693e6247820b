// The block feeding and hexadecimal text shared by the digest contexts.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/system/s_string.h"

namespace ZorvikCL {

// Appends data to the 64-byte block buffer, handing each full block to
// compress (whole blocks straight from the caller's data); count grows by
// size.
template <class Compress>
inline void FeedDigestBlocks(unsigned char (&block)[64], uint32_t& fill, uint64_t& count,
                             const void* data, unsigned size, Compress compress) {
  const auto* p = static_cast<const unsigned char*>(data);
  count += size;
  if (fill != 0) {
    const unsigned take = 64 - fill < size ? 64 - fill : size;
    std::memcpy(block + fill, p, take);
    fill += take;
    p += take;
    size -= take;
    if (fill < 64) {
      return;
    }
    compress(block);
    fill = 0;
  }
  for (; size >= 64; p += 64, size -= 64) {
    compress(p);
  }
  std::memcpy(block, p, size);
  fill = size;
}

// out becomes the upper-case hexadecimal digits of the bytes (at most 64);
// returns its text.
inline const char16_t* WriteDigestText(SSystem::SString& out, const unsigned char* bytes,
                                       unsigned size) {
  static constexpr char16_t kDigestHex[] = u"0123456789ABCDEF";
  char16_t text[128];
  for (unsigned i = 0; i < size; ++i) {
    text[2 * i] = kDigestHex[bytes[i] >> 4];
    text[2 * i + 1] = kDigestHex[bytes[i] & 15];
  }
  out.Assign(text, 2 * size);
  return out.GetString();
}

}  // namespace ZorvikCL
