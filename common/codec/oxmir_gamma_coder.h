// The gamma coder: signed 8- or 16-bit values as alternating runs of zero and
// non-zero values, run lengths and magnitudes written as gamma codes.
//
// Gamma code of n >= 1, k = floor(log2 n), r = n - 2^k, in 2k + 1 bits: "0"
// for 1; otherwise a 1, then each bit of r from the most significant followed
// by a continuation bit (1 while more bits of r follow, 0 after the last).
//
// A coded block: one bit (1 when the first value is non-zero), then the runs
// starting with that kind, each as the gamma code of its length; every value
// of a non-zero run follows its length as a sign bit (1 for negative) and the
// gamma code of its magnitude. Each encoding call is one block.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_coder_context.h"

namespace OXMIR {

class ZORVIK_API ZGLGammaDecodeContext : public ZGLAbstractDecodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLGammaDecodeContext, ZGLAbstractDecodeContext)

 public:
  explicit ZGLGammaDecodeContext(ZGLDecodeBitStream* pBitStream = nullptr)
      : ZGLAbstractDecodeContext(pBitStream) {}

  // Starts a block: reads its leading bit (1 when none is left).
  void PrepareToDecode();

  // The next gamma-coded integer, or 0 when the data ends inside the code.
  uint32_t DecodeGammaCode();

  // Decode up to nCount signed bytes (Read) or 16-bit values into pBuffer and
  // return how many were stored; a block may be read in pieces. A short count
  // means the data ended or is damaged.
  unsigned Read(void* pBuffer, unsigned nCount) override;
  unsigned DecodeSymbols16(int16_t* pBuffer, unsigned nCount);

 protected:
  template <class Value>
  unsigned DecodeValues(Value* pBuffer, unsigned nCount);

  uint8_t m_bRunKind = 0;         // non-zero while the current run holds non-zero values
  uint32_t m_nRunRemaining = 0;   // values left in the current run
};

class ZORVIK_API ZGLGammaEncodeContext : public ZGLAbstractEncodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLGammaEncodeContext, ZGLAbstractEncodeContext)

 public:
  explicit ZGLGammaEncodeContext(ZGLEncodeBitStream* pBitStream = nullptr)
      : ZGLAbstractEncodeContext(pBitStream) {}

  // Writes the gamma code of n (n >= 1; 0 comes out as "0"). 1 when the bit
  // stream failed to write.
  int EncodeGammaCode(uint32_t n);

  // Code nCount signed bytes (Write) or 16-bit values as one block; return
  // the number of values consumed, fewer when the bit stream failed.
  unsigned Write(const void* pData, unsigned nCount) override;
  unsigned EncodeSymbols16(const int16_t* pData, unsigned nCount);

  // The exact number of bits that Write (bytes) or EncodeSymbols16 would
  // produce for the values.
  static uint64_t EstimateCodeLength(const void* pData, unsigned nCount);
  static uint64_t EstimateCodeLength16(const int16_t* pData, unsigned nCount);

 protected:
  template <class Value>
  unsigned EncodeValues(const Value* pData, unsigned nCount);
};

}  // namespace OXMIR
