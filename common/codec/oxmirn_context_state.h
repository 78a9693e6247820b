// What both sides of the OXMIRN coder keep in step: the last four bytes, a
// 64 KB history with the last 256 positions of every byte value, and the
// tree of context models keyed by the preceding bytes.
//
// Context path: from the root at depth 0, while the depth is below 4, the
// byte `depth` positions back (the latest is 0 back), shifted right by 1, 3,
// 4 or 5 bits for depth 0 to 3, selects a sub-entry of the model; its link
// leads one level deeper, or the walk stops at a link of -1. The model where
// it stops codes the next byte.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_frequency_model.h"

namespace OXMIR {

class ZORVIK_API ZGLOXMIRNContextState {
 public:
  static constexpr unsigned kMaxModels = 2048;
  static constexpr int kMaxDepth = 4;
  static constexpr uint32_t kHistorySize = 65536;
  static constexpr uint32_t kHistoryMask = kHistorySize - 1;
  static constexpr unsigned kOccurrences = 256;

  // The last four bytes produced and where the next one goes.
  struct Ring {
    uint8_t bytes[4];
    uint32_t nPosition;
    uint8_t Back(int d) const { return bytes[(nPosition - 1 - static_cast<uint32_t>(d)) & 3]; }
    void Put(uint8_t b) {
      bytes[nPosition] = b;
      nPosition = (nPosition + 1) & 3;
    }
  };

  ZGLOXMIRNContextState() = default;
  ~ZGLOXMIRNContextState();
  ZGLOXMIRNContextState(const ZGLOXMIRNContextState&) = delete;
  ZGLOXMIRNContextState& operator=(const ZGLOXMIRNContextState&) = delete;

  // Allocates what is missing; zero history, ring and occurrences, a fresh
  // root and no further models.
  void Prepare();

  // The model that codes the next byte after the bytes in ring, and its depth.
  FREQUENCY_MODEL* FindContext(const Ring& ring, int& nDepth) const;
  FREQUENCY_MODEL* FindContext(int& nDepth) const { return FindContext(m_ring, nDepth); }

  // Records b as the next byte of the output, literal or copied.
  void Produce(uint8_t b);
  // After the literal b was coded in model G at depth g and produced: counts
  // b among G's successors and, once they prove frequent, gives the path of
  // the new latest bytes one more model, seeded from G.
  void Grow(FREQUENCY_MODEL* pModel, int nDepth, uint8_t b);

  FREQUENCY_MODEL* Root() const { return m_pModels; }
  unsigned ModelCount() const { return m_nModelCount; }
  const Ring& GetRing() const { return m_ring; }
  uint8_t LastByte() const { return m_pHistory[(m_nHistoryPosition - 1) & kHistoryMask]; }
  uint8_t HistoryByte(uint32_t nPosition) const { return m_pHistory[nPosition & kHistoryMask]; }
  uint32_t HistoryPosition() const { return m_nHistoryPosition; }
  // The history position of the k-th most recent b (k from 1 to 255); the
  // rings start filled with position 0.
  uint32_t Occurrence(uint8_t b, unsigned k) const {
    return m_pOccurrences[b * kOccurrences + ((m_occurrenceIndex[b] - k) & (kOccurrences - 1))];
  }

 private:
  FREQUENCY_MODEL* CreateModel(const FREQUENCY_MODEL& source);

  Ring m_ring = {};
  uint8_t* m_pHistory = nullptr;
  uint32_t m_nHistoryPosition = 0;  // where the next byte goes
  // The root followed by the models numbered from 0.
  FREQUENCY_MODEL* m_pModels = nullptr;
  uint32_t m_nModelCount = 0;
  uint32_t* m_pOccurrences = nullptr;  // 256 rings of 256 positions
  uint8_t m_occurrenceIndex[256] = {};
};

}  // namespace OXMIR
