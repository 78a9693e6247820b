// The radix sort of module tables against a stable comparison sort: keys
// that differ in few bytes (sorted as packed words) and in many, with equal
// keys, at lengths that do and do not split into its interleaved parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "common/script_vm/qys_radix_sort.h"

namespace {

using QYSZorvik2::RADIX_SORT_KEY;

struct RadixCase {
  const char* what;
  uint64_t mask;      // the key bits that may differ
  uint32_t distinct;  // keys are drawn from this many values (0: any)
};

std::vector<RADIX_SORT_KEY> SortedByComparison(std::vector<RADIX_SORT_KEY> keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const RADIX_SORT_KEY& a, const RADIX_SORT_KEY& b) { return a.key < b.key; });
  return keys;
}

TEST(ScriptRadixSort, MatchesAStableComparisonSort) {
  const RadixCase cases[] = {
      {"all keys equal", 0, 0},
      {"one byte", 0xFF, 0},
      {"offsets below 2^20", 0xFFFFF, 0},
      {"four units of text, low bytes", 0x00FF00FF00FF00FFull, 11},
      {"four bytes, few values", 0xFF00FF0000FF00FFull, 3},
      {"five bytes", 0xFFFFFFFFFFull, 0},
      {"all eight bytes", ~uint64_t{0}, 0},
      {"all eight bytes, many equal", ~uint64_t{0}, 7},
  };
  const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 100, 1001, 5000};
  std::mt19937_64 bits(42);
  for (const RadixCase& c : cases) {
    for (uint32_t length : lengths) {
      std::vector<uint64_t> values;
      for (uint32_t v = 0; v < std::max<uint32_t>(c.distinct, 1); ++v) {
        values.push_back((bits() & c.mask) | 0x0100000000000000ull);
      }
      std::vector<RADIX_SORT_KEY> keys;
      SSystem::SArray<RADIX_SORT_KEY> sorted;
      for (uint32_t i = 0; i < length; ++i) {
        const uint64_t key = c.distinct != 0 ? values[bits() % values.size()]
                                             : (bits() & c.mask) | 0x0100000000000000ull;
        keys.push_back({key, i});
        sorted.Add({key, i});
      }
      QYSZorvik2::RadixSortKeys(sorted);
      const std::vector<RADIX_SORT_KEY> expected = SortedByComparison(keys);
      ASSERT_EQ(sorted.GetLength(), length);
      for (uint32_t i = 0; i < length; ++i) {
        ASSERT_EQ(sorted[i].key, expected[i].key) << c.what << " " << length << " at " << i;
        ASSERT_EQ(sorted[i].index, expected[i].index) << c.what << " " << length << " at " << i;
      }
    }
  }
}

}  // namespace
