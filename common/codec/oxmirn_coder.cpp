// The OXMIRN coder.
#include "common/codec/oxmirn_coder.h"

#include <algorithm>
#include <climits>

#include "common/codec/oxmir_bit_stream.h"

namespace OXMIR {

// Compresses and restores byte streams by coding each step as a literal in a context model or as
// an escape followed by a copy reference. The encoder's Write compares the estimated cost of the
// best reference with that of the same bytes as literals; the decoder's Read follows the symbols
// it meets. Both sides drive an identical context state through the same Produce, Grow and
// AppendSymbol calls in the same order, since a single difference would make every later symbol
// decode wrongly. PrepareToDecode or PrepareToEncode must run first.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXMIRNDecodeContext, "ZGLOXMIRNDecodeContext", ZGLOXMIRDecodeContext)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOXMIRNEncodeContext, "OXMIR::ZGLOXMIRNEncodeContext", ZGLOXMIREncodeContext)

namespace {

// Bounds both the reference length and how many earlier occurrences are tried, so it is also the
// largest selector coded.
constexpr unsigned kMaxReference = 255;

// A symbol the model lacks costs INT_MAX / 4 = 536870911. A reference sums up to four such costs,
// 2147483644, which still fits an int and stays below the INT_MAX that marks an unavailable
// choice.
int SymbolCost(const FREQUENCY_MODEL& model, int nSymbol) {
  uint32_t nCumulative;
  int i = model.FindSymbol(nSymbol, nCumulative);
  return i < 0 ? INT_MAX / 4 : model.CostBits(i);
}

}  // namespace

void ZGLOXMIRNDecodeContext::PrepareToDecode() {
  m_models.PrepareSingleModels();
  m_state.Prepare();
  m_nCopyRemaining = 0;
  m_nCopySource = -1;
  m_bEnded = kRunning;
  RestartCode();
}

// Only sets up the copy; the next pass of the loop in Read produces the bytes.
bool ZGLOXMIRNDecodeContext::DecodeReference() {
  int nSelector;
  if (!DecodeSymbolValue(DistanceModel(), nSelector)) {
    m_bEnded = kDamaged;
    return false;
  }
  if (nSelector == FREQUENCY_MODEL::kEscape) {
    m_bEnded = kEndMark;
    return false;
  }
  int nLength;
  if (!DecodeSymbolValue(nSelector == 0 ? RunLengthModel() : MatchLengthModel(), nLength) ||
      nLength == FREQUENCY_MODEL::kEscape) {
    m_bEnded = kDamaged;
    return false;
  }
  m_nCopyRemaining = nLength;
  // The copy starts one byte after the occurrence, and the mask wraps a start past the end of the
  // history to position 0.
  m_nCopySource = nSelector == 0
                      ? -1
                      : static_cast<int32_t>((m_state.Occurrence(m_state.LastByte(), static_cast<unsigned>(nSelector)) + 1) &
                                             ZGLOXMIRNContextState::kHistoryMask);
  return true;
}

unsigned ZGLOXMIRNDecodeContext::Read(void* pBuffer, unsigned nCount) {
  if (m_bEnded != kRunning) {
    return 0;
  }
  auto* pBytes = static_cast<uint8_t*>(pBuffer);
  unsigned nStored = 0;
  while (nStored < nCount) {
    // A pending copy goes before any new symbol. If 10 bytes are asked for and the reference holds
    // 25, the other 15 stay in m_nCopyRemaining for the next Read.
    if (m_nCopyRemaining > 0) {
      unsigned nTake = std::min(nCount - nStored, static_cast<unsigned>(m_nCopyRemaining));
      for (unsigned i = 0; i < nTake; ++i) {
        uint8_t b;
        if (m_nCopySource >= 0) {
          b = m_state.HistoryByte(static_cast<uint32_t>(m_nCopySource));
          m_nCopySource = (m_nCopySource + 1) & static_cast<int32_t>(ZGLOXMIRNContextState::kHistoryMask);
        } else {
          b = m_state.LastByte();
        }
        // Copied bytes enter the history and the ring but never reach Grow, just as in Write.
        m_state.Produce(b);
        pBytes[nStored++] = b;
      }
      m_nCopyRemaining -= static_cast<int32_t>(nTake);
      continue;
    }
    int nDepth;
    FREQUENCY_MODEL* pContext = m_state.FindContext(nDepth);
    int nSymbol;
    if (!DecodeSymbolValue(pContext, nSymbol)) {
      break;
    }
    // An escape in a deeper model is still ambiguous: the root then gives either a byte new to
    // that model or a second escape, which announces a reference.
    if (nSymbol == FREQUENCY_MODEL::kEscape && pContext != m_state.Root()) {
      if (!DecodeSymbolValue(m_state.Root(), nSymbol)) {
        break;
      }
      // The encoder only adds what a model lacks, so a full model means
      // damaged data.
      if (nSymbol != FREQUENCY_MODEL::kEscape && !pContext->AppendSymbol(nSymbol)) {
        m_bEnded = kDamaged;
        break;
      }
    }
    if (nSymbol == FREQUENCY_MODEL::kEscape) {
      if (!DecodeReference()) {
        break;
      }
      continue;
    }
    auto b = static_cast<uint8_t>(nSymbol);
    m_state.Produce(b);
    pBytes[nStored++] = b;
    // Grow must follow Produce because it walks the ring with the new byte as the latest, while
    // pContext and nDepth still describe the context before it.
    m_state.Grow(pContext, nDepth, b);
  }
  return nStored;
}

void ZGLOXMIRNEncodeContext::PrepareToEncode() {
  m_models.PrepareSingleModels();
  m_state.Prepare();
  // Every preparation resets the mode, so SetSearchMode has to be called after it.
  m_dwSearchMode = kSearchOccurrences;
  RestartCode();
}

void ZGLOXMIRNEncodeContext::EncodeEscapes(FREQUENCY_MODEL* pContext) {
  EncodeSymbolValue(pContext, FREQUENCY_MODEL::kEscape);
  if (pContext != m_state.Root()) {
    EncodeSymbolValue(m_state.Root(), FREQUENCY_MODEL::kEscape);
  }
}

// The byte is appended to the deeper model only after the escape and the root symbol are coded,
// the order in which the decoder learns it.
void ZGLOXMIRNEncodeContext::EncodeLiteral(FREQUENCY_MODEL* pContext, int nDepth, uint8_t b) {
  uint32_t nCumulative;
  int i = pContext->FindSymbol(b, nCumulative);
  if (i >= 0) {
    EncodeSymbol(pContext, i, nCumulative);
  } else {
    // Only a deeper model can lack a byte: the root holds them all.
    EncodeSymbolValue(pContext, FREQUENCY_MODEL::kEscape);
    EncodeSymbolValue(m_state.Root(), b);
    pContext->AppendSymbol(b);
  }
  m_state.Produce(b);
  m_state.Grow(pContext, nDepth, b);
}

ZGLOXMIRNEncodeContext::Reference ZGLOXMIRNEncodeContext::FindReference(FREQUENCY_MODEL* pContext,
                                                                         const uint8_t* pData,
                                                                         unsigned nLeft) const {
  unsigned nMax = std::min(nLeft, kMaxReference);
  uint8_t nLast = m_state.LastByte();
  unsigned nRun = 0;
  if ((m_dwSearchMode & kSearchRuns) != 0) {
    while (nRun < nMax && pData[nRun] == nLast) {
      ++nRun;
    }
  }
  unsigned nMatch = 0;
  unsigned nBest = 0;
  // Fewer than 2 bytes left cannot make a reference; once a match takes all
  // that is left, later candidates can only tie.
  if ((m_dwSearchMode & kSearchOccurrences) != 0 && nMax >= 2) {
    uint32_t nHere = m_state.HistoryPosition();
    // Candidates run from the newest to older ones, and only a strictly longer match replaces the
    // best, so ties keep the smaller selector.
    for (unsigned k = 1; k <= kMaxReference && nMatch < nMax; ++k) {
      uint32_t nAt = m_state.Occurrence(nLast, k);
      // Older entries of the ring were overwritten in the history as well.
      if (m_state.HistoryByte(nAt) != nLast) {
        break;
      }
      // Only bytes already produced can be copied. A candidate must reach
      // past the best so far to replace it, which the byte there tells.
      unsigned nLimit = std::min(nMax, (nHere - nAt - 1) & ZGLOXMIRNContextState::kHistoryMask);
      if (nLimit <= nMatch || pData[nMatch] != m_state.HistoryByte(nAt + 1 + nMatch)) {
        continue;
      }
      unsigned nLength = 0;
      while (nLength < nLimit && pData[nLength] == m_state.HistoryByte(nAt + 1 + nLength)) {
        ++nLength;
      }
      if (nLength > nMatch) {
        nMatch = nLength;
        nBest = k;
      }
    }
  }
  // Length 0 tells Write to code a literal.
  if (nMatch < 2 && nRun < 2) {
    return {0, 0, 0};
  }
  const FREQUENCY_MODEL& root = *m_state.Root();
  int nEscapeCost = SymbolCost(*pContext, FREQUENCY_MODEL::kEscape);
  if (pContext != &root) {
    nEscapeCost += SymbolCost(root, FREQUENCY_MODEL::kEscape);
  }
  const FREQUENCY_MODEL& distance = *m_models.HighByteModel();
  int nMatchCost = INT_MAX;
  if (nMatch >= 2) {
    nMatchCost = SymbolCost(distance, static_cast<int>(nBest)) +
                 SymbolCost(*m_models.LowByteModel(), static_cast<int>(nMatch)) + nEscapeCost;
  }
  int nRunCost = INT_MAX;
  if (nRun >= 2) {
    nRunCost = SymbolCost(distance, 0) + SymbolCost(*m_models.ZeroRunModel(), static_cast<int>(nRun)) + nEscapeCost;
  }
  // At least one cost is real here, and a tie goes to the run.
  if (nRunCost <= nMatchCost) {
    return {0, nRun, nRunCost};
  }
  return {nBest, nMatch, nMatchCost};
}

// Works on a copy of the ring and leaves the models unchanged, so it can look ahead without
// disturbing the coder. Stopping at nLimit is enough because Write only asks whether the sum stays
// below it.
int ZGLOXMIRNEncodeContext::LiteralCost(const uint8_t* pData, unsigned nLength, int nLimit) const {
  ZGLOXMIRNContextState::Ring ring = m_state.GetRing();
  const FREQUENCY_MODEL& root = *m_state.Root();
  int nCost = 0;
  for (unsigned i = 0; i < nLength && nCost < nLimit; ++i) {
    int nDepth;
    const FREQUENCY_MODEL& model = *m_state.FindContext(ring, nDepth);
    uint32_t nCumulative;
    int j = model.FindSymbol(pData[i], nCumulative);
    // The root's escape is not counted: the estimate was settled this way.
    nCost += j >= 0 ? model.CostBits(j)
                    : SymbolCost(model, FREQUENCY_MODEL::kEscape) + SymbolCost(root, pData[i]);
    ring.Put(pData[i]);
  }
  return nCost;
}

unsigned ZGLOXMIRNEncodeContext::Write(const void* pData, unsigned nCount) {
  const auto* pBytes = static_cast<const uint8_t*>(pData);
  for (unsigned i = 0; i < nCount;) {
    int nDepth;
    FREQUENCY_MODEL* pContext = m_state.FindContext(nDepth);
    Reference reference = FindReference(pContext, pBytes + i, nCount - i);
    // On equal costs the reference is taken.
    if (reference.nLength == 0 ||
        LiteralCost(pBytes + i, reference.nLength, reference.nCost) < reference.nCost) {
      // Just one literal is coded even though the whole length was compared; the search starts
      // afresh at the next byte.
      EncodeLiteral(pContext, nDepth, pBytes[i++]);
      continue;
    }
    EncodeEscapes(pContext);
    EncodeSymbolValue(DistanceModel(), static_cast<int>(reference.nSelector));
    EncodeSymbolValue(reference.nSelector == 0 ? RunLengthModel() : MatchLengthModel(),
                      static_cast<int>(reference.nLength));
    for (unsigned j = 0; j < reference.nLength; ++j) {
      m_state.Produce(pBytes[i + j]);
    }
    i += reference.nLength;
  }
  return nCount;
}

// The escape in the distance model cannot be confused with a selector, and DecodeReference takes
// it as kEndMark.
void ZGLOXMIRNEncodeContext::EncodeEndMark() {
  int nDepth;
  EncodeEscapes(m_state.FindContext(nDepth));
  EncodeSymbolValue(DistanceModel(), FREQUENCY_MODEL::kEscape);
}

}  // namespace OXMIR
