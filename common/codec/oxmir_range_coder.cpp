// The OXMIR range coder.
#include "common/codec/oxmir_range_coder.h"

#include <algorithm>

#include "common/codec/oxmir_bit_stream.h"
#include "common/system/vkl_object.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXMIRDecodeContext, "OXMIR::ZGLOXMIRDecodeContext", ZGLAbstractDecodeContext)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXMIREncodeContext, "OXMIR::ZGLOXMIREncodeContext", ZGLAbstractEncodeContext)

namespace {

constexpr unsigned kMaxZeroRun = 255;

FREQUENCY_MODEL* AllocateModels(unsigned nCount) {
  return static_cast<FREQUENCY_MODEL*>(SSystem::AllocateMemory(sizeof(FREQUENCY_MODEL) * nCount));
}

void InitializeModels(FREQUENCY_MODEL* pModels, unsigned nCount) {
  for (unsigned i = 0; i < nCount; ++i) {
    pModels[i].Initialize();
  }
}

// The zeros that follow position i, at most 255, within the call.
template <class Value>
unsigned CountZeros(const Value* pData, unsigned i, unsigned nCount) {
  unsigned nEnd = std::min(nCount, i + kMaxZeroRun);
  unsigned j = i;
  while (j < nEnd && pData[j] == 0) {
    ++j;
  }
  return j - i;
}

}  // namespace

ZGLOXMIRModelSet::~ZGLOXMIRModelSet() {
  vkl_stub_free(m_pByteModels);
  vkl_stub_free(m_pSingleModels);
}

void ZGLOXMIRModelSet::PrepareSingleModels() {
  if (m_pSingleModels == nullptr) {
    m_pSingleModels = AllocateModels(3);
  }
  InitializeModels(m_pSingleModels, 3);
}

void ZGLOXMIRModelSet::PrepareAllModels() {
  if (m_pByteModels == nullptr) {
    m_pByteModels = AllocateModels(kByteModels);
  }
  InitializeModels(m_pByteModels, kByteModels);
  PrepareSingleModels();
}

void ZGLOXMIRDecodeContext::PrepareToDecode() {
  m_models.PrepareAllModels();
  m_pCurrentModel = m_models.ByteModel(0);
  RestartCode();
}

void ZGLOXMIRDecodeContext::RestartCode() {
  m_dwCode = m_pBitStream->GetNBits(32);
  m_dwAugend = 0xFFFF;
  m_nPendingZeros = 0;
  m_nPostBits = 0;
}

int ZGLOXMIRDecodeContext::DecodeSymbol(FREQUENCY_MODEL* pModel) {
  uint32_t nTotal = pModel->nTotal;
  uint32_t dwAugend = m_dwAugend;
  // Neither happens with models and registers kept by this coder; a caller's
  // damaged model must not divide by zero.
  if (nTotal == 0 || dwAugend == 0) {
    return -1;
  }
  uint32_t nTarget = (m_dwCode * nTotal / dwAugend) & 0xFFFF;
  uint32_t nCumulative = 0;
  uint32_t i = 0;
  while (nTarget >= pModel->entries[i].nCount) {
    nTarget -= pModel->entries[i].nCount;
    nCumulative += pModel->entries[i].nCount;
    if (++i >= pModel->nSymbolCount) {
      return -1;
    }
  }
  uint32_t dwCode = m_dwCode - ((nCumulative & 0xFFFF) * dwAugend + nTotal - 1) / nTotal;
  dwAugend = pModel->entries[i].nCount * dwAugend / nTotal;
  while ((dwAugend & 0x8000) == 0) {
    int nBit = m_pBitStream->GetBit();
    if (nBit < 0) {
      // Past the end of the data zeros are supplied, but only so many: every
      // symbol narrows the interval, so a damaged stream cannot go on forever.
      nBit = 0;
      if (++m_nPostBits >= kMaxPostBits) {
        m_dwCode = dwCode;
        m_dwAugend = dwAugend;
        return -1;
      }
    }
    dwAugend <<= 1;
    dwCode = dwCode * 2 + static_cast<uint32_t>(nBit);
  }
  m_dwCode = dwCode & 0xFFFF;
  m_dwAugend = dwAugend;
  return static_cast<int>(i);
}

bool ZGLOXMIRDecodeContext::DecodeSymbolValue(FREQUENCY_MODEL* pModel, int& nSymbol) {
  int i = DecodeSymbol(pModel);
  if (i < 0) {
    return false;
  }
  nSymbol = pModel->entries[i].nSymbol;
  pModel->IncreaseSymbol(i);
  return true;
}

template <class Value>
unsigned ZGLOXMIRDecodeContext::DecodeValues(Value* pBuffer, unsigned nCount) {
  unsigned nStored = 0;
  for (;;) {
    unsigned nZeros = std::min(nCount - nStored, m_nPendingZeros);
    std::fill(pBuffer + nStored, pBuffer + nStored + nZeros, Value{0});
    nStored += nZeros;
    m_nPendingZeros -= nZeros;
    if (nStored == nCount) {
      return nStored;
    }
    int nSymbol;
    if (!DecodeSymbolValue(m_pCurrentModel, nSymbol)) {
      return nStored;
    }
    if (nSymbol == FREQUENCY_MODEL::kEscape) {
      // The byte coder never sends the escape: only damaged data holds it.
      if constexpr (sizeof(Value) == 1) {
        return nStored;
      } else {
        int nHigh;
        int nLow;
        if (!DecodeSymbolValue(m_models.HighByteModel(), nHigh) || nHigh < 0 ||
            !DecodeSymbolValue(m_models.LowByteModel(), nLow) || nLow < 0) {
          return nStored;
        }
        pBuffer[nStored++] = static_cast<Value>(nHigh << 8 | nLow);
        m_pCurrentModel = m_models.ByteModel(256);
        continue;
      }
    }
    pBuffer[nStored++] = static_cast<Value>(static_cast<int8_t>(nSymbol));
    m_pCurrentModel = m_models.ByteModel(static_cast<unsigned>(nSymbol) & 0xFF);
    if (nSymbol == 0) {
      int nRun;
      // An escape for a count would stand for 2^32 - 1 zeros; it can only
      // come from damaged data.
      if (!DecodeSymbolValue(m_models.ZeroRunModel(), nRun) || nRun < 0) {
        return nStored;
      }
      m_nPendingZeros = static_cast<uint32_t>(nRun);
    }
  }
}

unsigned ZGLOXMIRDecodeContext::Read(void* pBuffer, unsigned nCount) {
  return DecodeValues(static_cast<uint8_t*>(pBuffer), nCount);
}

unsigned ZGLOXMIRDecodeContext::DecodeSymbols16(int16_t* pBuffer, unsigned nCount) {
  return DecodeValues(pBuffer, nCount);
}

void ZGLOXMIREncodeContext::PrepareToEncode() {
  m_models.PrepareAllModels();
  m_pCurrentModel = m_models.ByteModel(0);
  RestartCode();
}

void ZGLOXMIREncodeContext::RestartCode() {
  m_dwLow = 0;
  m_dwAugend = 0xFFFF;
  m_dwHigh = 0;
  m_nPending = -1;
}

void ZGLOXMIREncodeContext::PutRun(uint32_t dwBits, int32_t nCount) {
  while (nCount > 0) {
    int nPiece = std::min<int32_t>(nCount, 16);
    m_pBitStream->PutNBits(dwBits, nPiece);
    nCount -= nPiece;
  }
}

void ZGLOXMIREncodeContext::PutHeldBits(int32_t nOnes) {
  m_pBitStream->PutNBits(0, 1);
  PutRun(0xFFFFFFFFu, nOnes);
}

void ZGLOXMIREncodeContext::EncodeSymbol(FREQUENCY_MODEL* pModel, int i, uint32_t nCumulative) {
  uint32_t nTotal = pModel->nTotal;
  uint32_t dwAugend = m_dwAugend;
  m_dwLow += ((nCumulative & 0xFFFF) * dwAugend + nTotal - 1) / nTotal;
  dwAugend = pModel->entries[i].nCount * dwAugend / nTotal;
  if ((m_dwLow & 0x10000) != 0) {
    // The carry reaches H; out of H it turns the held 0 and its ones into a
    // 1 and zeros, the last of which stays held.
    if ((++m_dwHigh & 0x10000) != 0) {
      m_pBitStream->PutNBits(0x80000000u, 1);
      --m_nPending;
      PutRun(0, m_nPending);
      if (m_nPending > 0) {
        m_nPending = 0;
      }
      m_dwHigh &= 0xFFFF;
    }
    m_dwLow &= 0xFFFF;
  }
  while ((dwAugend & 0x8000) == 0) {
    dwAugend <<= 1;
    m_dwLow <<= 1;
    m_dwHigh = m_dwHigh * 2 + ((m_dwLow >> 16) & 1);
    if ((m_dwHigh & 0x10000) != 0) {
      ++m_nPending;
    } else {
      if (m_nPending >= 0) {
        PutHeldBits(m_nPending);
      }
      m_nPending = 0;
    }
    m_dwLow &= 0xFFFF;
    m_dwHigh &= 0xFFFF;
  }
  m_dwAugend = dwAugend;
  pModel->IncreaseSymbol(i);
}

void ZGLOXMIREncodeContext::EncodeSymbolValue(FREQUENCY_MODEL* pModel, int nSymbol) {
  uint32_t nCumulative;
  int i = pModel->FindSymbol(nSymbol, nCumulative);
  if (i >= 0) {
    EncodeSymbol(pModel, i, nCumulative);
  }
}

template <class Value>
unsigned ZGLOXMIREncodeContext::EncodeValues(const Value* pData, unsigned nCount) {
  for (unsigned i = 0; i < nCount;) {
    int nValue = pData[i++];
    if constexpr (sizeof(Value) == 2) {
      if (nValue < -128 || nValue > 127) {
        // Wider than a byte: the escape, then the high and low bytes.
        auto dwValue = static_cast<uint32_t>(nValue);
        EncodeSymbolValue(m_pCurrentModel, FREQUENCY_MODEL::kEscape);
        EncodeSymbolValue(m_models.HighByteModel(), static_cast<int>((dwValue >> 8) & 0xFF));
        EncodeSymbolValue(m_models.LowByteModel(), static_cast<int>(dwValue & 0xFF));
        m_pCurrentModel = m_models.ByteModel(256);
        continue;
      }
    }
    unsigned nByte = static_cast<unsigned>(nValue) & 0xFF;
    EncodeSymbolValue(m_pCurrentModel, static_cast<int>(nByte));
    m_pCurrentModel = m_models.ByteModel(nByte);
    if (nByte == 0) {
      unsigned nZeros = CountZeros(pData, i, nCount);
      EncodeSymbolValue(m_models.ZeroRunModel(), static_cast<int>(nZeros));
      i += nZeros;
    }
  }
  return nCount;
}

unsigned ZGLOXMIREncodeContext::Write(const void* pData, unsigned nCount) {
  // Bytes are coded by their unsigned value: 0x80 to 0xFF are bytes too.
  return EncodeValues(static_cast<const uint8_t*>(pData), nCount);
}

unsigned ZGLOXMIREncodeContext::EncodeSymbols16(const int16_t* pData, unsigned nCount) {
  return EncodeValues(pData, nCount);
}

int ZGLOXMIREncodeContext::FinishCode() {
  if (m_nPending >= 0) {
    PutHeldBits(m_nPending);
  }
  if (m_nPending > 0) {
    m_nPending = 0;
  }
  m_pBitStream->PutNBits(m_dwHigh << 16, 16);
  m_pBitStream->PutNBits(m_dwLow << 16, 16);
  return 0;
}

int ZGLOXMIREncodeContext::Flush() {
  if (m_pBitStream == nullptr) {
    return 1;
  }
  FinishCode();
  return m_pBitStream->Flush();
}

}  // namespace OXMIR
