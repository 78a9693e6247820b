// Byte-wise arithmetic on 32-bit working pixels held in one word: blue and
// red in one pair of 16-bit lanes, green and alpha in the other, so two
// channels are multiplied or added per operation. Every function equals its
// per-byte definition exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace ZorvikGL {

inline constexpr uint32_t kPackedLowBytes = 0x00FF00FFu;

// Every byte (c * w) >> 8, w from 0 to 256.
inline uint32_t ScalePixel(uint32_t c, uint32_t w) {
  const uint32_t rb = ((c & kPackedLowBytes) * w >> 8) & kPackedLowBytes;
  const uint32_t ag = ((c >> 8) & kPackedLowBytes) * w & ~kPackedLowBytes;
  return rb | ag;
}

// Every byte min(255, a + b).
inline uint32_t AddPixelSaturate(uint32_t a, uint32_t b) {
  uint32_t rb = (a & kPackedLowBytes) + (b & kPackedLowBytes);
  uint32_t ag = ((a >> 8) & kPackedLowBytes) + ((b >> 8) & kPackedLowBytes);
  rb |= ((rb >> 8) & 0x00010001u) * 0xFF;
  ag |= ((ag >> 8) & 0x00010001u) * 0xFF;
  return (rb & kPackedLowBytes) | ((ag & kPackedLowBytes) << 8);
}

// Every byte (a * (256 - w) + b * w) >> 8, w from 0 to 256: the weighted
// sum truncated once, so equal bytes keep their value.
inline uint32_t MixPixel(uint32_t a, uint32_t b, uint32_t w) {
  const uint32_t k = 256 - w;
  const uint32_t rb = (((a & kPackedLowBytes) * k + (b & kPackedLowBytes) * w) >> 8) & kPackedLowBytes;
  const uint32_t ag = (((a >> 8) & kPackedLowBytes) * k + ((b >> 8) & kPackedLowBytes) * w) & ~kPackedLowBytes;
  return rb | ag;
}

// Reads and writes a pixel at any address.
inline uint32_t LoadPixel(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
inline void StorePixel(void* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }

inline uint32_t PixelByte(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

}  // namespace ZorvikGL
