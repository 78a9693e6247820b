// Adaptive frequency model of the range coders: up to 257 entries (256 byte
// values and an escape) sorted by count, highest first, so that frequent
// symbols are found after a short scan.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

struct MODEL_ENTRY {
  uint16_t nCount;
  int16_t nSymbol;  // -1 is the escape

  bool operator==(const MODEL_ENTRY&) const = default;
};

struct ZORVIK_API FREQUENCY_MODEL {
  static constexpr uint32_t kMaxEntries = 257;
  static constexpr uint32_t kSubEntries = 128;
  // Counts are halved once the total reaches this, so no count can approach
  // the 16-bit limit and the coder's products stay within 32 bits.
  static constexpr uint32_t kHalvingTotal = 8192;
  static constexpr int16_t kEscape = -1;

  uint32_t nTotal;        // sum of the counts of the first nSymbolCount entries
  uint32_t nSymbolCount;  // entries in use
  uint32_t dwReserved1[2];
  MODEL_ENTRY entries[kMaxEntries];  // sorted by count, highest first
  uint32_t dwReserved2[3];
  // Links of the context-tree coder: a count and a model number (-1 for none).
  MODEL_ENTRY subEntries[kSubEntries];

  // All 256 byte values and the escape with count 1 each; no links.
  void Initialize();

  // Adds 1 to the count of entry i, moves it before every entry with a
  // smaller count and returns its new index. Halves all counts (and the link
  // counts) when the total has reached the halving total; totals that
  // appended entries pushed past it are halved at the next increase.
  int IncreaseSymbol(int i);

  // Index of the entry holding nSymbol and the sum of the counts before it,
  // or -1 when the model lacks it.
  int FindSymbol(int nSymbol, uint32_t& nCumulative) const;

  // Appends an entry of count 1 (the lowest possible, so the order holds).
  // false when the model is full.
  bool AppendSymbol(int nSymbol);

  // Estimated code length of entry i: the smallest n with count * 2^n >= total.
  int CostBits(int i) const;
};

static_assert(sizeof(MODEL_ENTRY) == 4);
static_assert(sizeof(FREQUENCY_MODEL) == 16 + 4 * 257 + 12 + 4 * 128, "models are packed records");

}  // namespace OXMIR
