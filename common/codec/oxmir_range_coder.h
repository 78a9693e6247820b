// The OXMIR coder: a 16-bit range coder over adaptive frequency models, one
// model per previous byte, with zero runs sent as a count in a model of their
// own. It codes bytes or signed 16-bit values; decoder and encoder update
// their models identically, so only the code itself is stored.
//
// A code is started by PrepareToEncode / PrepareToDecode, fed in pieces of
// any size and ended by the encoder's Flush (the code's last 32 bits, then
// the bit stream's flush).
#pragma once

#include <cstdint>

#include "common/codec/oxmir_coder_context.h"
#include "common/codec/oxmir_frequency_model.h"

namespace OXMIR {

// The models of either side: one per previous byte (model 256 follows a wide
// 16-bit value) and three single models for the high and low bytes of wide
// values and for zero-run counts. Both groups are allocated on first use.
class ZORVIK_API ZGLOXMIRModelSet {
 public:
  static constexpr unsigned kByteModels = 257;

  ZGLOXMIRModelSet() = default;
  ~ZGLOXMIRModelSet();
  ZGLOXMIRModelSet(const ZGLOXMIRModelSet&) = delete;
  ZGLOXMIRModelSet& operator=(const ZGLOXMIRModelSet&) = delete;

  // Allocate what is missing and initialise it.
  void PrepareSingleModels();
  void PrepareAllModels();

  FREQUENCY_MODEL* ByteModel(unsigned i) const { return m_pByteModels + i; }
  FREQUENCY_MODEL* LowByteModel() const { return m_pSingleModels; }
  FREQUENCY_MODEL* HighByteModel() const { return m_pSingleModels + 1; }
  FREQUENCY_MODEL* ZeroRunModel() const { return m_pSingleModels + 2; }

 private:
  FREQUENCY_MODEL* m_pByteModels = nullptr;
  FREQUENCY_MODEL* m_pSingleModels = nullptr;
};

class ZORVIK_API ZGLOXMIRDecodeContext : public ZGLAbstractDecodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXMIRDecodeContext, ZGLAbstractDecodeContext)

 public:
  // Bits supplied as zeros after the end of the data before the decoder gives
  // up: more than any complete code needs, so only damaged or truncated data
  // reaches it.
  static constexpr uint32_t kMaxPostBits = 256;

  explicit ZGLOXMIRDecodeContext(ZGLDecodeBitStream* pBitStream = nullptr)
      : ZGLAbstractDecodeContext(pBitStream) {}

  // Initialises all models, makes model 0 current and starts the code.
  void PrepareToDecode();
  // Starts a new code over models kept from the previous one.
  void RestartCode();

  // Decodes one entry of pModel and returns its index, or -1 when the data is
  // damaged or exhausted. The caller reads the entry's symbol and then calls
  // the model's IncreaseSymbol.
  int DecodeSymbol(FREQUENCY_MODEL* pModel);
  // DecodeSymbol, the symbol read and the model increased: false on failure.
  bool DecodeSymbolValue(FREQUENCY_MODEL* pModel, int& nSymbol);

  // Decode up to nCount bytes (Read) or signed 16-bit values and return how
  // many were stored; fewer when the data ends or is damaged.
  unsigned Read(void* pBuffer, unsigned nCount) override;
  unsigned DecodeSymbols16(int16_t* pBuffer, unsigned nCount);

  ZGLOXMIRModelSet& Models() { return m_models; }
  // Zero bits the code took from beyond the end of the data: not 0 means
  // the data was cut short of what the symbols decoded so far needed.
  uint32_t GetPostBits() const { return m_nPostBits; }

 protected:
  template <class Value>
  unsigned DecodeValues(Value* pBuffer, unsigned nCount);

  uint32_t m_dwCode = 0;          // C: the code's offset above the interval's low end
  uint32_t m_dwAugend = 0xFFFF;   // A: the interval's width, bit 15 set between symbols
  uint32_t m_nPendingZeros = 0;
  uint32_t m_nPostBits = 0;       // P: zero bits supplied after the end of the data
  ZGLOXMIRModelSet m_models;
  FREQUENCY_MODEL* m_pCurrentModel = nullptr;
};

class ZORVIK_API ZGLOXMIREncodeContext : public ZGLAbstractEncodeContext {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOXMIREncodeContext, ZGLAbstractEncodeContext)

 public:
  explicit ZGLOXMIREncodeContext(ZGLEncodeBitStream* pBitStream = nullptr)
      : ZGLAbstractEncodeContext(pBitStream) {}

  // Initialises all models, makes model 0 current and starts the code.
  void PrepareToEncode();
  // Starts a new code over models kept from the previous one.
  void RestartCode();

  // Codes entry i of pModel, whose preceding entries' counts sum to
  // nCumulative, and increases it.
  void EncodeSymbol(FREQUENCY_MODEL* pModel, int i, uint32_t nCumulative);
  // Codes the entry holding nSymbol; nothing when the model lacks it.
  void EncodeSymbolValue(FREQUENCY_MODEL* pModel, int nSymbol);

  // Code nCount bytes (Write) or signed 16-bit values; all are consumed. A
  // failing bit stream shows only at the flush.
  unsigned Write(const void* pData, unsigned nCount) override;
  unsigned EncodeSymbols16(const int16_t* pData, unsigned nCount);

  // Writes the bits that end the code; a new code needs PrepareToEncode or
  // RestartCode. Returns 0.
  int FinishCode();
  // FinishCode, then the bit stream's flush: 0, or 1 when it failed to write.
  int Flush() override;

  ZGLOXMIRModelSet& Models() { return m_models; }

 protected:
  template <class Value>
  unsigned EncodeValues(const Value* pData, unsigned nCount);
  // Writes a held 0 bit and the nOnes one bits that follow it.
  void PutHeldBits(int32_t nOnes);
  void PutRun(uint32_t dwBits, int32_t nCount);

  uint32_t m_dwLow = 0;           // L: 16 code bits below H
  uint32_t m_dwAugend = 0xFFFF;   // A: the interval's width, bit 15 set between symbols
  uint32_t m_dwHigh = 0;          // H: the 16 code bits above L
  // N: -1 before the first bit; otherwise one 0 bit not yet written followed
  // by N one bits, which a carry turns into a 1 followed by N zeros.
  int32_t m_nPending = -1;
  ZGLOXMIRModelSet m_models;
  FREQUENCY_MODEL* m_pCurrentModel = nullptr;
};

}  // namespace OXMIR
