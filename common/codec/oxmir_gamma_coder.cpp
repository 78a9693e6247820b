// The gamma coder.
#include "common/codec/oxmir_gamma_coder.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

#include "common/codec/oxmir_bit_stream.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLGammaDecodeContext, "OXMIR::ZGLGammaDecodeContext",
                            ZGLAbstractDecodeContext)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLGammaEncodeContext, "ZGLGammaEncodeContext",
                            ZGLAbstractEncodeContext)

namespace {

// Codes of 2 to 31 decoded from the 8 bits after their leading 1: the value
// and the number of bits the whole code takes. nBits is 0 where all four
// continuation bits are 1, which the table cannot finish.
struct FastGammaEntry {
  uint8_t nValue;
  uint8_t nBits;
};

constexpr std::array<FastGammaEntry, 256> MakeFastGammaTable() {
  std::array<FastGammaEntry, 256> table{};
  for (unsigned nByte = 0; nByte < 256; ++nByte) {
    unsigned nBase = 2;
    unsigned nData = 0;
    for (unsigned i = 0; i < 4; ++i) {
      nData = nData * 2 + ((nByte >> (7 - 2 * i)) & 1);
      if (((nByte >> (6 - 2 * i)) & 1) == 0) {
        table[nByte] = {static_cast<uint8_t>(nBase + nData), static_cast<uint8_t>(3 + 2 * i)};
        break;
      }
      nBase *= 2;
    }
  }
  return table;
}

constexpr std::array<FastGammaEntry, 256> kFastGamma = MakeFastGammaTable();

// Bit i of n moved to bit 2i.
constexpr uint64_t SpreadBits(uint32_t n) {
  uint64_t x = n;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

int FloorLog2(uint32_t n) { return 31 - std::countl_zero(n); }

uint32_t GammaLength(uint32_t n) { return n <= 1 ? 1 : 2 * FloorLog2(n) + 1; }

// The gamma code of n right-aligned, and its length (1 to 63 bits).
constexpr uint64_t ComputeGammaBits(uint32_t n, int& nLength) {
  if (n <= 1) {
    nLength = 1;
    return 0;
  }
  int k = 31 - std::countl_zero(n);
  uint32_t r = n - (uint32_t{1} << k);
  uint64_t dwLow = (uint64_t{1} << (2 * k)) - 1;
  // Continuation bits sit at the even positions 2 .. 2k - 2, data bits at the
  // odd positions, the leading 1 at 2k.
  uint64_t dwContinue = 0x5555555555555555ull & dwLow & ~uint64_t{1};
  nLength = 2 * k + 1;
  return (uint64_t{1} << (2 * k)) | (SpreadBits(r) << 1) | dwContinue;
}

// The codes of 0 to kGammaTableSize - 1 (0 as 1) with their lengths: most run
// lengths and magnitudes are small.
constexpr unsigned kGammaTableSize = 1024;
struct GammaTableEntry {
  uint32_t dwCode;
  uint8_t nLength;
};

constexpr std::array<GammaTableEntry, kGammaTableSize> MakeGammaTable() {
  std::array<GammaTableEntry, kGammaTableSize> table{};
  for (uint32_t n = 0; n < kGammaTableSize; ++n) {
    int nLength = 0;
    table[n].dwCode = static_cast<uint32_t>(ComputeGammaBits(n, nLength));
    table[n].nLength = static_cast<uint8_t>(nLength);
  }
  return table;
}

constexpr std::array<GammaTableEntry, kGammaTableSize> kGammaTable = MakeGammaTable();

inline uint64_t GammaBits(uint32_t n, int& nLength) {
  if (n < kGammaTableSize) {
    nLength = kGammaTable[n].nLength;
    return kGammaTable[n].dwCode;
  }
  return ComputeGammaBits(n, nLength);
}

template <class Value>
uint32_t Magnitude(Value value) {
  int n = value;
  return static_cast<uint32_t>(n < 0 ? -n : n);
}

// The end of the maximal run of zero or of non-zero values that starts at i,
// 16 bytes of values at a time: runs of zeros are long in coded blocks.
template <class Value>
unsigned RunEnd(const Value* pData, unsigned i, unsigned nCount) {
  static_assert(sizeof(Value) == 1 || sizeof(Value) == 2);
  constexpr unsigned kStep = 16 / sizeof(Value);
  bool bZero = pData[i] == 0;
  unsigned j = i + 1;
  for (; j + kStep <= nCount; j += kStep) {
    const __m128i vValues = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pData + j));
    const __m128i vZero = sizeof(Value) == 1 ? _mm_cmpeq_epi8(vValues, _mm_setzero_si128())
                                             : _mm_cmpeq_epi16(vValues, _mm_setzero_si128());
    // One bit per byte: set where the byte belongs to a value of the other kind.
    const unsigned nOther = static_cast<unsigned>(_mm_movemask_epi8(vZero)) ^ (bZero ? 0xFFFFu : 0u);
    if (nOther != 0) {
      return j + static_cast<unsigned>(std::countr_zero(nOther)) / sizeof(Value);
    }
  }
  while (j < nCount && (pData[j] == 0) == bZero) {
    ++j;
  }
  return j;
}

template <class Value>
uint64_t EstimateValues(const Value* pData, unsigned nCount) {
  uint64_t nBits = 1;
  for (unsigned i = 0; i < nCount;) {
    unsigned j = RunEnd(pData, i, nCount);
    nBits += GammaLength(j - i);
    for (; i < j; ++i) {
      nBits += pData[i] == 0 ? 0 : 1 + GammaLength(Magnitude(pData[i]));
    }
  }
  return nBits;
}

}  // namespace

void ZGLGammaDecodeContext::PrepareToDecode() {
  int nBit = m_pBitStream->GetBit();
  m_bRunKind = nBit == 0 ? 0 : 1;
  m_nRunRemaining = 0;
}

uint32_t ZGLGammaDecodeContext::DecodeGammaCode() {
  ZGLDecodeBitStream& bitStream = *m_pBitStream;
  // The table needs the leading 1 and all eight bits after it in the register;
  // bits beyond the count are zeros that would read as a continuation of 0.
  if (bitStream.GetBitCount() >= 9) {
    uint32_t dwRegister = bitStream.GetBitRegister();
    if ((dwRegister >> 31) == 0) {
      bitStream.SkipBits(1);
      return 1;
    }
    const FastGammaEntry& entry = kFastGamma[(dwRegister >> 23) & 0xFF];
    if (entry.nBits != 0) {
      bitStream.SkipBits(entry.nBits);
      return entry.nValue;
    }
  }
  int nBit = bitStream.GetBit();
  if (nBit <= 0) {
    return nBit == 0 ? 1 : 0;
  }
  // Unsigned arithmetic: damaged data with more than 31 data bits wraps
  // instead of overflowing.
  uint32_t nBase = 2;
  uint32_t nData = 0;
  for (;;) {
    int nDataBit = bitStream.GetBit();
    if (nDataBit < 0) {
      return 0;
    }
    nData = nData * 2 + static_cast<uint32_t>(nDataBit);
    int nContinue = bitStream.GetBit();
    if (nContinue < 0) {
      return 0;
    }
    if (nContinue == 0) {
      return nBase + nData;
    }
    nBase *= 2;
  }
}

template <class Value>
unsigned ZGLGammaDecodeContext::DecodeValues(Value* pBuffer, unsigned nCount) {
  using Unsigned = std::make_unsigned_t<Value>;
  if (nCount == 0) {
    return 0;
  }
  if (m_nRunRemaining == 0) {
    m_nRunRemaining = DecodeGammaCode();
    if (m_nRunRemaining == 0) {
      return 0;
    }
  }
  unsigned nStored = 0;
  for (;;) {
    unsigned nTake = std::min(nCount - nStored, m_nRunRemaining);
    m_nRunRemaining -= nTake;
    if (m_bRunKind != 0) {
      for (unsigned nEnd = nStored + nTake; nStored < nEnd; ++nStored) {
        int nSign = m_pBitStream->GetBit();
        // Only the value's own width is tested: a magnitude that is a multiple
        // of 256 (or 65536) comes only from damaged data.
        auto nMagnitude = static_cast<Unsigned>(DecodeGammaCode());
        if (nMagnitude == 0) {
          return nStored;
        }
        pBuffer[nStored] = static_cast<Value>(nSign == 1 ? static_cast<Unsigned>(0u - nMagnitude) : nMagnitude);
      }
    } else {
      std::fill(pBuffer + nStored, pBuffer + nStored + nTake, Value{0});
      nStored += nTake;
    }
    m_bRunKind = m_bRunKind != 0 ? 0 : 1;
    if (nStored == nCount) {
      if (m_nRunRemaining != 0) {
        m_bRunKind = m_bRunKind != 0 ? 0 : 1;  // the run goes on in the next call
      }
      return nStored;
    }
    m_nRunRemaining = DecodeGammaCode();
    if (m_nRunRemaining == 0) {
      return nStored;
    }
  }
}

unsigned ZGLGammaDecodeContext::Read(void* pBuffer, unsigned nCount) {
  return DecodeValues(static_cast<int8_t*>(pBuffer), nCount);
}

unsigned ZGLGammaDecodeContext::DecodeSymbols16(int16_t* pBuffer, unsigned nCount) {
  return DecodeValues(pBuffer, nCount);
}

int ZGLGammaEncodeContext::EncodeGammaCode(uint32_t n) {
  int nLength;
  uint64_t dwCode = GammaBits(n, nLength);
  if (nLength < 32) {
    return m_pBitStream->PutNBits(static_cast<uint32_t>(dwCode << (32 - nLength)), nLength);
  }
  int nHigh = nLength - 32;
  if (m_pBitStream->PutNBits(static_cast<uint32_t>(dwCode >> 32) << (32 - nHigh), nHigh) != 0) {
    return 1;
  }
  return m_pBitStream->PutNBits(static_cast<uint32_t>(dwCode), 32);
}

namespace {

// The gamma code of n through codes (two parts for a code of more than 32
// bits); 1 on a write failure.
int PutGammaCode(ZGLEncodeBitStream::Codes& codes, uint32_t n) {
  int nLength;
  const uint64_t qwCode = GammaBits(n, nLength);
  if (nLength <= 32) {
    return codes.Put(qwCode, nLength);
  }
  if (codes.Put(qwCode >> 32, nLength - 32) != 0) {
    return 1;
  }
  return codes.Put(qwCode & 0xFFFFFFFFu, 32);
}

}  // namespace

template <class Value>
unsigned ZGLGammaEncodeContext::EncodeValues(const Value* pData, unsigned nCount) {
  // The pending bits stay in local variables while the codes go out: the
  // same bits and words, each word stored as it fills, as EncodeGammaCode
  // writes them.
  ZGLEncodeBitStream::Codes codes(*m_pBitStream);
  // The leading bit's result is not needed: a failed stream fails every later
  // write too.
  codes.Put(nCount != 0 && pData[0] != 0 ? 1 : 0, 1);
  for (unsigned i = 0; i < nCount;) {
    unsigned j = RunEnd(pData, i, nCount);
    if (pData[i] == 0) {
      if (PutGammaCode(codes, j - i) != 0) {
        return j;
      }
      i = j;
      continue;
    }
    if (PutGammaCode(codes, j - i) != 0) {
      return i;
    }
    for (; i < j; ++i) {
      // Magnitudes of 8- and 16-bit values take at most 31 bits, so the sign
      // bit and the code go out as one.
      const int nValue = pData[i];
      int nLength;
      uint64_t qwCode = GammaBits(Magnitude(nValue), nLength);
      qwCode |= uint64_t{nValue < 0 ? 1u : 0u} << nLength;
      if (codes.Put(qwCode, nLength + 1) != 0) {
        return i + 1;
      }
    }
  }
  return nCount;
}

unsigned ZGLGammaEncodeContext::Write(const void* pData, unsigned nCount) {
  return EncodeValues(static_cast<const int8_t*>(pData), nCount);
}

unsigned ZGLGammaEncodeContext::EncodeSymbols16(const int16_t* pData, unsigned nCount) {
  return EncodeValues(pData, nCount);
}

uint64_t ZGLGammaEncodeContext::EstimateCodeLength(const void* pData, unsigned nCount) {
  return EstimateValues(static_cast<const int8_t*>(pData), nCount);
}

uint64_t ZGLGammaEncodeContext::EstimateCodeLength16(const int16_t* pData, unsigned nCount) {
  return EstimateValues(pData, nCount);
}

}  // namespace OXMIR
