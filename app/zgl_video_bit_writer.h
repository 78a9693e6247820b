// ZorvikGL::ZGLVideoBitWriter: bits appended most significant first to a
// byte array, which then holds them as the video datagrams carry them (32-bit
// words stored most significant byte first are the same bytes). The frame
// coder strings its blocks together with it: a block's bits are copied a
// word at a time from wherever they were coded.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace ZorvikGL {

class ZGLVideoBitWriter {
 public:
  // Appends to bytes, which it empties first.
  explicit ZGLVideoBitWriter(SSystem::SArray<unsigned char>& bytes);
  ZGLVideoBitWriter(const ZGLVideoBitWriter&) = delete;
  ZGLVideoBitWriter& operator=(const ZGLVideoBitWriter&) = delete;

  // The count (1 to 32) low bits of value.
  void Put(uint32_t value, int count);
  // count bits from the start of from (most significant first); from may be
  // read in whole 32-bit words past the last byte that holds them.
  void Append(const uint8_t* from, uint64_t count);
  // Bits written since the start.
  uint64_t GetBitCount() const { return m_nBits; }
  // Pads the bits to a whole 32-bit word with zeros and leaves them all in
  // the array.
  void Finish();
  // Empties the array and starts again (after Finish).
  void Restart();

 private:
  void Spill();

  SSystem::SArray<unsigned char>& m_bytes;
  // Bits not yet in the array, at the top of the register.
  uint64_t m_register = 0;
  int m_nPending = 0;
  uint64_t m_nBits = 0;
};

}  // namespace ZorvikGL
