// Bits appended most significant first.
#include "app/zgl_video_bit_writer.h"

namespace ZorvikGL {

namespace {

uint32_t LoadBigEndian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

void StoreBigEndian(unsigned char* to, uint32_t word) {
  to[0] = static_cast<unsigned char>(word >> 24);
  to[1] = static_cast<unsigned char>(word >> 16);
  to[2] = static_cast<unsigned char>(word >> 8);
  to[3] = static_cast<unsigned char>(word);
}

}  // namespace

ZGLVideoBitWriter::ZGLVideoBitWriter(SSystem::SArray<unsigned char>& bytes) : m_bytes(bytes) { m_bytes.SetLength(0); }

void ZGLVideoBitWriter::Spill() {
  const unsigned at = m_bytes.GetLength();
  m_bytes.SetLength(at + 4);
  StoreBigEndian(m_bytes.GetData() + at, static_cast<uint32_t>(m_register >> 32));
  m_register <<= 32;
  m_nPending -= 32;
}

void ZGLVideoBitWriter::Put(uint32_t value, int count) {
  const uint64_t bits = count == 32 ? value : value & ((uint32_t{1} << count) - 1);
  // Fewer than 32 bits wait in the register, so count more always fit.
  m_register |= bits << (64 - m_nPending - count);
  m_nPending += count;
  m_nBits += static_cast<uint64_t>(count);
  if (m_nPending >= 32) {
    Spill();
  }
}

void ZGLVideoBitWriter::Append(const uint8_t* from, uint64_t count) {
  // Each whole word of from completes a word of the array with the bits
  // waiting before it: room for all of them is made at once.
  const auto words = static_cast<unsigned>(count / 32);
  if (words > 0) {
    const unsigned at = m_bytes.GetLength();
    m_bytes.Reserve(at + 4 * words);
    m_bytes.SetLength(at + 4 * words);
    unsigned char* to = m_bytes.GetData() + at;
    for (unsigned i = 0; i < words; ++i, from += 4, to += 4) {
      m_register |= uint64_t{LoadBigEndian(from)} << (32 - m_nPending);
      StoreBigEndian(to, static_cast<uint32_t>(m_register >> 32));
      m_register <<= 32;
    }
    m_nBits += uint64_t{words} * 32;
    count -= uint64_t{words} * 32;
  }
  if (count > 0) {
    Put(LoadBigEndian(from) >> (32 - count), static_cast<int>(count));
  }
}

void ZGLVideoBitWriter::Finish() {
  if (m_nPending > 0) {
    m_nBits += static_cast<uint64_t>(32 - m_nPending);
    m_nPending = 32;
    Spill();
  }
}

void ZGLVideoBitWriter::Restart() {
  m_bytes.SetLength(0);
  m_register = 0;
  m_nPending = 0;
  m_nBits = 0;
}

}  // namespace ZorvikGL
