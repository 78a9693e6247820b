// Helpers of the codec tests: pseudo-random bytes, a memory source that
// hands out its bytes in pieces of a chosen size, a memory sink that keeps
// what it takes (optionally refusing everything past a limit), and bit texts
// packed into coded words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/system/s_stream.h"

namespace CodecTest {

class MemoryInputStream : public SSystem::SInputStream {
 public:
  explicit MemoryInputStream(std::vector<uint8_t> bytes, unsigned nPiece = ~0u)
      : m_bytes(std::move(bytes)), m_nPiece(nPiece) {}

  unsigned Read(void* pBuffer, unsigned nSize) override {
    ++m_nReads;
    size_t nTake = std::min<size_t>({nSize, m_nPiece, m_bytes.size() - m_nPosition});
    if (nTake != 0) {
      std::memcpy(pBuffer, m_bytes.data() + m_nPosition, nTake);
    }
    m_nPosition += nTake;
    return static_cast<unsigned>(nTake);
  }

  unsigned Reads() const { return m_nReads; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_nPosition = 0;
  unsigned m_nPiece;
  unsigned m_nReads = 0;
};

class MemoryOutputStream : public SSystem::SOutputStream {
 public:
  explicit MemoryOutputStream(size_t nLimit = SIZE_MAX) : m_nLimit(nLimit) {}

  unsigned Write(const void* pData, unsigned nSize) override {
    m_writeSizes.push_back(nSize);
    size_t nTake = std::min<size_t>(nSize, m_nLimit - std::min(m_nLimit, m_bytes.size()));
    const auto* p = static_cast<const uint8_t*>(pData);
    m_bytes.insert(m_bytes.end(), p, p + nTake);
    return static_cast<unsigned>(nTake);
  }

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  const std::vector<unsigned>& WriteSizes() const { return m_writeSizes; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<unsigned> m_writeSizes;
  size_t m_nLimit;
};

// Pseudo-random bytes that depend on seed alone.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (auto& b : bytes) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// "0"/"1" text packed most significant bit first and padded with zero bits
// to whole 32-bit words, as a flushed bit stream holds it.
inline std::vector<uint8_t> PackWords(const std::string& text) {
  std::vector<uint8_t> bytes((text.size() + 31) / 32 * 4, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') {
      bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
  }
  return bytes;
}

}  // namespace CodecTest
