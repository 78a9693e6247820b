// The OXMIRN coder: the general-purpose compressor for byte streams. Each
// byte is coded with the OXMIR range coder in the model of its context (up
// to four preceding bytes), and strings that occurred before, or runs of the
// last byte, are replaced by a short reference into the 64 KB history. Its
// output is a file format: the application profile and archive entries are
// stored with it.
//
// A reference is the escape of the context model (and of the root when the
// context is deeper), then a selector in the distance model (0 repeats the
// last byte, k copies from after the k-th most recent earlier occurrence of
// the last byte, the escape ends the stream) and a length of 2 to 255 in the
// run-length or match-length model. References never reach past the end of
// the write call they were found in.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_range_coder.h"
#include "common/codec/oxmirn_context_state.h"

namespace OXMIR {

class ZORVIK_API ZGLOXMIRNDecodeContext : public ZGLOXMIRDecodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXMIRNDecodeContext, ZGLOXMIRDecodeContext)

 public:
  explicit ZGLOXMIRNDecodeContext(ZGLDecodeBitStream* pBitStream = nullptr)
      : ZGLOXMIRDecodeContext(pBitStream) {}

  // Clears history and models and starts the code at the bit stream.
  void PrepareToDecode();

  // Produces up to nCount bytes and returns how many were stored: fewer when
  // the data is damaged or ends; 0 once the end mark was read. Data that
  // would give a model more entries than it can hold is damaged: reads
  // return 0 from then on.
  unsigned Read(void* pBuffer, unsigned nCount) override;

  bool IsEnded() const { return m_bEnded != kRunning; }
  // Whether the stream ended with its end mark (not with damage).
  bool IsEndMarkRead() const { return m_bEnded == kEndMark; }
  const ZGLOXMIRNContextState& GetState() const { return m_state; }

 protected:
  FREQUENCY_MODEL* DistanceModel() { return m_models.HighByteModel(); }
  FREQUENCY_MODEL* MatchLengthModel() { return m_models.LowByteModel(); }
  FREQUENCY_MODEL* RunLengthModel() { return m_models.ZeroRunModel(); }
  enum : uint8_t { kRunning = 0, kDamaged = 1, kEndMark = 2 };
  // Decodes the reference after an escape at the root; false at the end
  // (m_bEnded then says which end).
  bool DecodeReference();

  int32_t m_nCopyRemaining = 0;
  int32_t m_nCopySource = -1;  // history position, -1 to repeat the last byte
  uint8_t m_bEnded = kRunning;
  ZGLOXMIRNContextState m_state;
};

class ZORVIK_API ZGLOXMIRNEncodeContext : public ZGLOXMIREncodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXMIRNEncodeContext, ZGLOXMIREncodeContext)

 public:
  // Search mode bits: look for earlier occurrences, look for runs.
  static constexpr uint32_t kSearchOccurrences = 1;
  static constexpr uint32_t kSearchRuns = 2;

  explicit ZGLOXMIRNEncodeContext(ZGLEncodeBitStream* pBitStream = nullptr)
      : ZGLOXMIREncodeContext(pBitStream) {}

  // Clears history and models, starts the code and searches for earlier
  // occurrences only.
  void PrepareToEncode();

  // Codes nCount bytes; all are consumed (a failing bit stream shows at the
  // flush). The same bytes written in other pieces give other code.
  unsigned Write(const void* pData, unsigned nCount) override;

  // Codes the end of the stream. Writers that know the length from
  // elsewhere may leave it out; Flush ends the code either way.
  void EncodeEndMark();

  void SetSearchMode(uint32_t dwMode) { m_dwSearchMode = dwMode; }
  uint32_t GetSearchMode() const { return m_dwSearchMode; }
  const ZGLOXMIRNContextState& GetState() const { return m_state; }

 protected:
  struct Reference {
    unsigned nSelector;  // 0 for a run
    unsigned nLength;
    int nCost;
  };

  FREQUENCY_MODEL* DistanceModel() { return m_models.HighByteModel(); }
  FREQUENCY_MODEL* MatchLengthModel() { return m_models.LowByteModel(); }
  FREQUENCY_MODEL* RunLengthModel() { return m_models.ZeroRunModel(); }

  void EncodeLiteral(FREQUENCY_MODEL* pContext, int nDepth, uint8_t b);
  void EncodeEscapes(FREQUENCY_MODEL* pContext);
  // The cheapest reference for the bytes at pData (nLeft of them), or one of
  // length 0 when none is worth coding.
  Reference FindReference(FREQUENCY_MODEL* pContext, const uint8_t* pData, unsigned nLeft) const;
  // Estimated bits of the next nLength bytes as literals, counting no
  // further than nLimit.
  int LiteralCost(const uint8_t* pData, unsigned nLength, int nLimit) const;

  uint32_t m_dwSearchMode = kSearchOccurrences;
  ZGLOXMIRNContextState m_state;
};

}  // namespace OXMIR
