// The radix sort of module tables.
#include "common/script_vm/qys_radix_sort.h"

#include <cstring>
#include <utility>

namespace QYSZorvik2 {

void RadixSortKeys(SSystem::SArray<RADIX_SORT_KEY>& keys) {
  const uint32_t length = keys.GetLength();
  if (length < 2) {
    return;
  }
  // All eight histograms in one pass.
  constexpr unsigned kDigits = 8;
  SSystem::SArray<uint32_t> histograms;
  histograms.SetLength(kDigits * 256);
  uint32_t* counts = histograms.GetData();
  for (uint32_t i = 0; i < length; ++i) {
    const uint64_t key = keys[i].key;
    for (unsigned digit = 0; digit < kDigits; ++digit) {
      ++counts[digit * 256 + ((key >> (8 * digit)) & 0xFF)];
    }
  }
  SSystem::SArray<RADIX_SORT_KEY> scratch;
  scratch.SetLength(length);
  RADIX_SORT_KEY* from = keys.GetData();
  RADIX_SORT_KEY* to = scratch.GetData();
  for (unsigned digit = 0; digit < kDigits; ++digit) {
    uint32_t* count = counts + digit * 256;
    const unsigned shift = 8 * digit;
    if (count[(from[0].key >> shift) & 0xFF] == length) {
      continue;
    }
    uint32_t start = 0;
    for (unsigned bucket = 0; bucket < 256; ++bucket) {
      const uint32_t size = count[bucket];
      count[bucket] = start;
      start += size;
    }
    for (uint32_t i = 0; i < length; ++i) {
      to[count[(from[i].key >> shift) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != keys.GetData()) {
    std::memcpy(static_cast<void*>(keys.GetData()), from, sizeof(RADIX_SORT_KEY) * length);
  }
}

}  // namespace QYSZorvik2
