// The state both sides of the OXMIRN coder keep in step.
#include "common/codec/oxmirn_context_state.h"

#include <cstring>

#include "common/system/vkl_object.h"

namespace OXMIR {

namespace {

constexpr int kShift[ZGLOXMIRNContextState::kMaxDepth] = {1, 3, 4, 5};
// How often a byte must have followed a model at each depth before the
// context it opens gets a model of its own.
constexpr uint16_t kGrowthCount[ZGLOXMIRNContextState::kMaxDepth] = {1, 8, 16, 32};
// A new model starts from its source's counts divided by this, so that it
// leans on them without being bound to them.
constexpr unsigned kSeedDivisor = 16;

}  // namespace

ZGLOXMIRNContextState::~ZGLOXMIRNContextState() {
  vkl_stub_free(m_pHistory);
  vkl_stub_free(m_pModels);
  vkl_stub_free(m_pOccurrences);
}

void ZGLOXMIRNContextState::Prepare() {
  if (m_pHistory == nullptr) {
    m_pHistory = static_cast<uint8_t*>(SSystem::AllocateMemory(kHistorySize));
    m_pModels = static_cast<FREQUENCY_MODEL*>(SSystem::AllocateMemory(sizeof(FREQUENCY_MODEL) * (1 + kMaxModels)));
    m_pOccurrences = static_cast<uint32_t*>(SSystem::AllocateMemory(sizeof(uint32_t) * 256 * kOccurrences));
  }
  m_ring = {};
  std::memset(m_pHistory, 0, kHistorySize);
  m_nHistoryPosition = 0;
  m_pModels[0].Initialize();
  m_nModelCount = 0;
  std::memset(m_pOccurrences, 0, sizeof(uint32_t) * 256 * kOccurrences);
  std::memset(m_occurrenceIndex, 0, sizeof(m_occurrenceIndex));
}

FREQUENCY_MODEL* ZGLOXMIRNContextState::FindContext(const Ring& ring, int& nDepth) const {
  FREQUENCY_MODEL* pModel = m_pModels;
  int d = 0;
  for (; d < kMaxDepth; ++d) {
    int nLink = pModel->subEntries[ring.Back(d) >> kShift[d]].nSymbol;
    if (nLink < 0 || static_cast<uint32_t>(nLink) >= m_nModelCount) {
      break;
    }
    pModel = m_pModels + 1 + nLink;
  }
  nDepth = d;
  return pModel;
}

void ZGLOXMIRNContextState::Produce(uint8_t b) {
  m_ring.Put(b);
  m_pOccurrences[b * kOccurrences + m_occurrenceIndex[b]] = m_nHistoryPosition;
  ++m_occurrenceIndex[b];  // wraps at 256
  m_pHistory[m_nHistoryPosition] = b;
  m_nHistoryPosition = (m_nHistoryPosition + 1) & kHistoryMask;
}

void ZGLOXMIRNContextState::Grow(FREQUENCY_MODEL* pModel, int nDepth, uint8_t b) {
  if (m_nModelCount >= kMaxModels || nDepth >= kMaxDepth) {
    return;
  }
  MODEL_ENTRY& successor = pModel->subEntries[b >> kShift[nDepth]];
  ++successor.nCount;
  if (successor.nCount < kGrowthCount[nDepth]) {
    return;
  }
  // The first missing link on the path of the new latest bytes, down to the
  // depth of the model that proved itself, gets the new model.
  FREQUENCY_MODEL* pStep = m_pModels;
  for (int d = 0; d <= nDepth; ++d) {
    MODEL_ENTRY& link = pStep->subEntries[m_ring.Back(d) >> kShift[d]];
    if (link.nSymbol < 0) {
      link.nSymbol = static_cast<int16_t>(m_nModelCount);
      CreateModel(*pModel);
      return;
    }
    pStep = m_pModels + 1 + link.nSymbol;
  }
}

FREQUENCY_MODEL* ZGLOXMIRNContextState::CreateModel(const FREQUENCY_MODEL& source) {
  FREQUENCY_MODEL& model = m_pModels[1 + m_nModelCount++];
  uint32_t nEntries = 0;
  uint32_t nSum = 0;
  for (uint32_t i = 0; i < source.nSymbolCount; ++i) {
    const MODEL_ENTRY& entry = source.entries[i];
    auto nCount = static_cast<uint16_t>(entry.nCount / kSeedDivisor);
    if (entry.nSymbol == FREQUENCY_MODEL::kEscape || nCount == 0) {
      continue;
    }
    model.entries[nEntries++] = {nCount, entry.nSymbol};
    nSum += nCount;
  }
  model.entries[nEntries++] = {1, FREQUENCY_MODEL::kEscape};
  model.nTotal = nSum + 1;
  model.nSymbolCount = nEntries;
  model.dwReserved1[0] = model.dwReserved1[1] = 0;
  model.dwReserved2[0] = model.dwReserved2[1] = model.dwReserved2[2] = 0;
  for (MODEL_ENTRY& sub : model.subEntries) {
    sub = {0, -1};
  }
  return &model;
}

}  // namespace OXMIR
