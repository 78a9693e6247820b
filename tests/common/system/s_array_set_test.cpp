// Sorted record sets: ordered insertion, search, and the append-sort-unique
// path with records that carry a value outside their key.
#include "common/system/s_array_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using SSystem::SArraySet;

// Two key words, compared first word first, and a value outside the key.
struct Keyed {
  uint32_t first;
  uint32_t second;
  float value;
  bool operator<(const Keyed& o) const { return first != o.first ? first < o.first : second < o.second; }
};

std::vector<uint64_t> Keys(const SArraySet<Keyed>& set) {
  std::vector<uint64_t> keys;
  for (const Keyed& k : set) {
    keys.push_back(uint64_t{k.first} << 32 | k.second);
  }
  return keys;
}

TEST(SArraySetTest, AddKeepsOrderAndReturnsTheIndexOfTheEqualRecord) {
  struct Step {
    Keyed record;
    unsigned index;  // expected return
    std::vector<uint64_t> keys;
  };
  const Step steps[] = {
      {{5, 1, 0}, 0, {5ull << 32 | 1}},
      {{2, 9, 0}, 0, {2ull << 32 | 9, 5ull << 32 | 1}},
      {{5, 0, 0}, 1, {2ull << 32 | 9, 5ull << 32 | 0, 5ull << 32 | 1}},
      {{9, 0, 0}, 3, {2ull << 32 | 9, 5ull << 32 | 0, 5ull << 32 | 1, 9ull << 32}},
      // The second word decides only between equal first words.
      {{5, 1, 7}, 2, {2ull << 32 | 9, 5ull << 32 | 0, 5ull << 32 | 1, 9ull << 32}},
      {{0, 0xFFFFFFFF, 0}, 0, {0xFFFFFFFFull, 2ull << 32 | 9, 5ull << 32 | 0, 5ull << 32 | 1, 9ull << 32}},
  };
  SArraySet<Keyed> set;
  for (const Step& s : steps) {
    EXPECT_EQ(set.Add(s.record), s.index) << s.record.first << "," << s.record.second;
    EXPECT_EQ(Keys(set), s.keys);
  }
  // An equal record leaves the stored one and its value alone.
  EXPECT_EQ(set[3].value, 0.0f);
}

TEST(SArraySetTest, FindGivesTheIndexOrMinusOne) {
  SArraySet<Keyed> set;
  EXPECT_EQ(set.Find({1, 1, 0}), -1);
  for (uint32_t i = 0; i < 20; ++i) {
    set.Add({i % 4, 19 - i, 0});
  }
  for (unsigned i = 0; i < set.GetLength(); ++i) {
    EXPECT_EQ(set.Find(set[i]), static_cast<int>(i));
  }
  EXPECT_EQ(set.Find({0, 1, 0}), -1);  // 0 pairs only with 19, 15, 11, 7, 3
  EXPECT_EQ(set.Find({4, 0, 0}), -1);
}

TEST(SArraySetTest, AppendSortUniqueKeepsTheFirstOfEqualRecords) {
  SArraySet<Keyed> set;
  const Keyed appended[] = {{3, 1, 0.5f}, {1, 2, 1.0f}, {3, 1, 0.25f}, {1, 1, 2.0f}, {1, 2, 3.0f}, {3, 1, 4.0f}};
  for (const Keyed& k : appended) {
    set.Append(k);
  }
  EXPECT_EQ(set.GetLength(), 6u);
  set.Sort();
  set.Unique();
  EXPECT_EQ(Keys(set), (std::vector<uint64_t>{1ull << 32 | 1, 1ull << 32 | 2, 3ull << 32 | 1}));
  EXPECT_EQ(set[0].value, 2.0f);
  EXPECT_EQ(set[1].value, 1.0f);
  EXPECT_EQ(set[2].value, 0.5f);

  SArraySet<Keyed> copy;
  copy.Add({7, 7, 0});
  copy.Copy(set);
  EXPECT_EQ(Keys(copy), Keys(set));
  copy.Add({0, 0, 0});
  EXPECT_EQ(set.GetLength(), 3u);  // a copy, not a share
}

TEST(SArraySetTest, UniqueOnEmptyAndSingleSets) {
  SArraySet<Keyed> set;
  set.Normalize();
  EXPECT_EQ(set.GetLength(), 0u);
  set.Append({1, 1, 0});
  set.Normalize();
  EXPECT_EQ(set.GetLength(), 1u);
}

}  // namespace
