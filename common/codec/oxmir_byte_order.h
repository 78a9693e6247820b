// Little-endian fields of the codec's records (sound and image information,
// block headers): read and written byte by byte, whatever the host's order.
#pragma once

#include <cstdint>

namespace OXMIR {

inline uint16_t LoadLittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t LoadLittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void StoreLittleEndian16(uint8_t* p, uint16_t nValue) {
  p[0] = static_cast<uint8_t>(nValue);
  p[1] = static_cast<uint8_t>(nValue >> 8);
}

inline void StoreLittleEndian32(uint8_t* p, uint32_t dwValue) {
  p[0] = static_cast<uint8_t>(dwValue);
  p[1] = static_cast<uint8_t>(dwValue >> 8);
  p[2] = static_cast<uint8_t>(dwValue >> 16);
  p[3] = static_cast<uint8_t>(dwValue >> 24);
}

}  // namespace OXMIR
