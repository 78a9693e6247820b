// A stable radix sort of 64-bit keys that carry a 32-bit index, for the
// tables of a module: names by their leading units, functions by offset.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace QYSZorvik2 {

struct RADIX_SORT_KEY {
  uint64_t key;
  uint32_t index;
};

// Sorts by key, least significant byte first; entries with equal keys keep
// their order, and bytes that are the same in every key take no pass.
void RadixSortKeys(SSystem::SArray<RADIX_SORT_KEY>& keys);

}  // namespace QYSZorvik2
