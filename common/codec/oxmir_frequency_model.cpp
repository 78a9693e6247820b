// Adaptive frequency model of the range coders.
#include "common/codec/oxmir_frequency_model.h"

namespace OXMIR {

// Keeps symbol counts sorted while they adapt. Initialize must run first; a coder then finds an
// entry with its cumulative count and raises it by index, which may move entries, so old indexes
// go stale.
void FREQUENCY_MODEL::Initialize() {
  nTotal = kMaxEntries;
  nSymbolCount = kMaxEntries;
  dwReserved1[0] = dwReserved1[1] = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    entries[i] = {1, static_cast<int16_t>(i)};
  }
  entries[256] = {1, kEscape};
  dwReserved2[0] = dwReserved2[1] = dwReserved2[2] = 0;
  for (MODEL_ENTRY& sub : subEntries) {
    sub = {0, -1};
  }
}

int FREQUENCY_MODEL::IncreaseSymbol(int i) {
  MODEL_ENTRY entry = entries[i];
  ++entry.nCount;
  // Equal counts are not passed: in 5, 3, 3, 3 raising index 3 gives 5, 4, 3, 3 and returns 1.
  while (i > 0 && entries[i - 1].nCount < entry.nCount) {
    entries[i] = entries[i - 1];
    --i;
  }
  entries[i] = entry;
  if (++nTotal >= kHalvingTotal) {
    // (count + 1) / 2 keeps every count at 1 or more and the order intact.
    uint32_t nSum = 0;
    for (uint32_t j = 0; j < nSymbolCount; ++j) {
      entries[j].nCount = static_cast<uint16_t>((entries[j].nCount + 1) / 2);
      nSum += entries[j].nCount;
    }
    nTotal = nSum;
    for (MODEL_ENTRY& sub : subEntries) {
      // Rounds down, unlike the entries, so a link count of 1 becomes 0.
      sub.nCount >>= 1;
    }
  }
  return i;
}

int FREQUENCY_MODEL::FindSymbol(int nSymbol, uint32_t& nCumulative) const {
  uint32_t nSum = 0;
  for (uint32_t i = 0; i < nSymbolCount; ++i) {
    if (entries[i].nSymbol == nSymbol) {
      nCumulative = nSum;
      return static_cast<int>(i);
    }
    nSum += entries[i].nCount;
  }
  // nCumulative is left unset here.
  return -1;
}

bool FREQUENCY_MODEL::AppendSymbol(int nSymbol) {
  if (nSymbolCount >= kMaxEntries) {
    return false;
  }
  entries[nSymbolCount++] = {1, static_cast<int16_t>(nSymbol)};
  ++nTotal;
  return true;
}

int FREQUENCY_MODEL::CostBits(int i) const {
  uint32_t nCount = entries[i].nCount;
  int n = 0;
  // Count 3 of total 20 doubles through 6 and 12 to 24, so the cost is 3. The limit of 32 ends the
  // loop for a zero count.
  while (n < 32 && (uint64_t{nCount} << n) < nTotal) {
    ++n;
  }
  return n;
}

}  // namespace OXMIR
