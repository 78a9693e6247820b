// Helpers of the entropy decoder targets: the fuzz input as a stream handed
// out in pieces, a sink that keeps what it takes, a check that traps, coding
// in pieces, and reading a decoder to its end within a cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/system/s_stream.h"

namespace EntropyFuzz {

class InputStream : public SSystem::SInputStream {
 public:
  // The bit reader pads every read to a whole word: pieces that are not
  // whole words damage the code on purpose.
  InputStream(const uint8_t* pData, size_t nSize, unsigned nPiece)
      : m_pData(pData), m_nSize(nSize), m_nPiece(nPiece) {}

  unsigned Read(void* pBuffer, unsigned nSize) override {
    size_t nTake = m_nSize - m_nPosition;
    nTake = nTake < nSize ? nTake : nSize;
    nTake = nTake < m_nPiece ? nTake : m_nPiece;
    if (nTake != 0) {
      std::memcpy(pBuffer, m_pData + m_nPosition, nTake);
    }
    m_nPosition += nTake;
    return static_cast<unsigned>(nTake);
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nPosition = 0;
  unsigned m_nPiece;
};

// Bytes behind a bit reader of the given capacity, handed out in pieces.
struct CodeSource {
  CodeSource(const uint8_t* pData, size_t nSize, unsigned nPiece, unsigned nCapacity)
      : input(pData, nSize, nPiece), reader(nCapacity) {
    reader.AttachInputStream(&input);
  }
  InputStream input;
  OXMIR::ZGLDecodeBitStream reader;
};

class OutputStream : public SSystem::SOutputStream {
 public:
  unsigned Write(const void* pData, unsigned nSize) override {
    const auto* p = static_cast<const uint8_t*>(pData);
    m_bytes.insert(m_bytes.end(), p, p + nSize);
    return nSize;
  }
  std::vector<uint8_t> m_bytes;
};

inline void Check(bool bCondition) {
  if (!bCondition) {
    __builtin_trap();
  }
}

// The first two bytes of a fuzz input steer the target; the rest is data.
struct Input {
  uint8_t nControl;
  uint8_t nPieces;
  const uint8_t* pData;
  size_t nSize;
};

// false when the input is too short to steer anything.
inline bool SplitInput(const uint8_t* pData, size_t nSize, Input& input) {
  if (nSize < 2) {
    return false;
  }
  input = {pData[0], pData[1], pData + 2, nSize - 2};
  return true;
}

// A context allocated once per process: models and trees are large, and
// every run prepares them anew.
template <class Context>
Context& Shared() {
  static auto* pContext = new Context;
  return *pContext;
}

// Calls step(position, count) for the pieces of at most nPiece elements that
// make up nCount; each step must take all it is given.
template <class Step>
void InPieces(unsigned nCount, unsigned nPiece, Step step) {
  for (unsigned i = 0; i < nCount;) {
    unsigned n = nCount - i < nPiece ? nCount - i : nPiece;
    Check(step(i, n) == n);
    i += n;
  }
}

// Reads in buffers of 1 to 4096 bytes (chosen by nPieces) until a read
// returns 0 or nCap bytes came out; every read must stay within its request.
template <class Decoder, class Value>
size_t ReadToTheEnd(Decoder& read, std::vector<Value>& buffer, unsigned nPieces, size_t nCap) {
  size_t nTotal = 0;
  unsigned nAsk = 1 + (nPieces * 37u) % static_cast<unsigned>(buffer.size());
  while (nTotal < nCap) {
    unsigned nGot = read(buffer.data(), nAsk);
    Check(nGot <= nAsk);
    if (nGot == 0) {
      break;
    }
    nTotal += nGot;
    nAsk = 1 + (nAsk * 7u + nGot) % static_cast<unsigned>(buffer.size());
  }
  return nTotal;
}

}  // namespace EntropyFuzz
