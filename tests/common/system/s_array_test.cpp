// Array templates: growth rule, zero fill, removal and ownership.
#include "common/system/s_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using SSystem::SArray;
using SSystem::SObjectArray;

TEST(SArrayTest, GrowthFollowsTheCapacityRule) {
  struct Case {
    unsigned capacity, needed, expected;
  };
  // The expected values fit one rule: the larger of the needed length and one and a half times the
  // old capacity, rounded up to a multiple of 8. So 24 gives 36 and then 40, while 8 with 100
  // needed gives 104.
  const Case cases[] = {
      {0, 1, 8},   {0, 8, 8},    {0, 9, 16},   {8, 9, 16},  {16, 17, 24},
      {24, 25, 40}, {40, 41, 64}, {8, 100, 104}, {64, 65, 96},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SSystem::ArrayGrowthCapacity(c.capacity, c.needed), c.expected)
        << c.capacity << " -> " << c.needed;
  }
}

TEST(SArrayTest, SetLengthAllocatesByTheRuleAndZeroFills) {
  SArray<uint32_t> array;
  EXPECT_EQ(array.GetData(), nullptr);
  array.SetLength(1);
  EXPECT_EQ(array.GetLimit(), 8u);
  EXPECT_EQ(array[0], 0u);
  array.SetLength(9);
  EXPECT_EQ(array.GetLimit(), 16u);
  for (unsigned i = 0; i < 9; ++i) {
    EXPECT_EQ(array[i], 0u);
  }
}

TEST(SArrayTest, ShrinkingKeepsCapacityAndBytesBeyondTheLength) {
  SArray<uint32_t> array;
  for (uint32_t i = 0; i < 10; ++i) {
    array.Add(i + 100);
  }
  // Ten additions have taken the limit past 8, so slots 3 to 9 stay allocated after the cut to 3.
  unsigned limit = array.GetLimit();
  array.SetLength(3);
  EXPECT_EQ(array.GetLength(), 3u);
  EXPECT_EQ(array.GetLimit(), limit);
  // Read through the raw pointer because index 7 is now beyond the length, though still within the
  // capacity.
  EXPECT_EQ(array.GetData()[7], 107u);
  // Growing again zero-fills what becomes visible.
  array.SetLength(5);
  // These slots held 103 and 104 before the cut, so zeros here show that growth within the
  // capacity clears them too.
  EXPECT_EQ(array[3], 0u);
  EXPECT_EQ(array[4], 0u);
}

TEST(SArrayTest, AddAndInsertAtKeepOrder) {
  SArray<int> array;
  EXPECT_EQ(array.Add(1), 0u);
  EXPECT_EQ(array.Add(3), 1u);
  EXPECT_EQ(array.InsertAt(1, 2), 1u);
  EXPECT_EQ(array.InsertAt(0, 0), 0u);
  EXPECT_EQ(array.InsertAt(1000, 4), 4u);  // past the end appends
  ASSERT_EQ(array.GetLength(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(array[static_cast<unsigned>(i)], i);
  }
}

TEST(SArrayTest, AddOfAnElementOfTheSameArraySurvivesGrowth) {
  SArray<uint64_t> array;
  for (uint64_t i = 0; i < 8; ++i) {
    array.Add(i * 3);
  }
  // The next Add has to reallocate only if the eight elements fill the buffer exactly, hence the
  // fatal check.
  ASSERT_EQ(array.GetLength(), array.GetLimit());
  array.Add(array[7]);  // the reference points into the buffer that moves
  EXPECT_EQ(array[8], 21u);
  array.InsertAt(0, array[8]);
  EXPECT_EQ(array[0], 21u);
}

TEST(SArrayTest, RemoveBetweenClampsAndIgnoresPastTheEnd) {
  SArray<int> array;
  for (int i = 0; i < 6; ++i) {
    array.Add(i);
  }
  array.RemoveBetween(6, 1);
  EXPECT_EQ(array.GetLength(), 6u);
  // The second argument is a count, not an end index: 0 to 5 becomes 0, 3, 4, 5.
  array.RemoveBetween(1, 2);
  ASSERT_EQ(array.GetLength(), 4u);
  EXPECT_EQ(array[1], 3);
  array.RemoveBetween(0, 0xFFFFFFFFu);
  EXPECT_EQ(array.GetLength(), 0u);
}

TEST(SArrayTest, CopiesAreIndependent) {
  SArray<int> array;
  array.Add(7);
  SArray<int> copy(array);
  copy[0] = 8;
  EXPECT_EQ(array[0], 7);
  SArray<int> moved(std::move(copy));
  EXPECT_EQ(moved[0], 8);
}

// Counts live instances so ownership mistakes show up as a count.
struct Tracked {
  // Shared by the tests below, which compare absolute counts, so each has to bring it back to zero
  // before it ends.
  static inline int live = 0;
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  ~Tracked() { --live; }
};

TEST(SObjectArrayTest, RemovingShrinkingAndDestroyingDeleteOwnedElements) {
  {
    SObjectArray<Tracked> array;
    for (int i = 0; i < 6; ++i) {
      array.Add(new Tracked(i));
    }
    array.Add(nullptr);  // null slots are skipped
    EXPECT_EQ(Tracked::live, 6);
    array.RemoveBetween(1, 2);
    EXPECT_EQ(Tracked::live, 4);
    EXPECT_EQ(array[1]->value, 3);
    // Of 0, 3, 4, 5 and the null slot, the first two remain; 4 and 5 are deleted.
    array.SetLength(2);
    EXPECT_EQ(Tracked::live, 2);
    array.SetLength(4);
    EXPECT_EQ(array[3], nullptr);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(SObjectArrayTest, CopyMakesDeepCopiesAndReplacesOldElements) {
  SObjectArray<Tracked> source;
  source.Add(new Tracked(1));
  source.Add(nullptr);
  source.Add(new Tracked(3));
  {
    SObjectArray<Tracked> target;
    target.Add(new Tracked(9));
    target.Copy(source);
    ASSERT_EQ(target.GetLength(), 3u);
    EXPECT_EQ(target[0]->value, 1);
    EXPECT_NE(target[0], source[0]);
    EXPECT_EQ(target[1], nullptr);
    EXPECT_EQ(target[2]->value, 3);
    // Two from the source and two copies; the replaced 9 would make it five if it were still
    // alive.
    EXPECT_EQ(Tracked::live, 4);
  }
  EXPECT_EQ(Tracked::live, 2);
  // Emptied by hand so that the count can be checked while the source is still in scope.
  source.RemoveAll();
  EXPECT_EQ(Tracked::live, 0);
}

}  // namespace
