// SStringSortedMap: unique keys, replaced values, borrowed pointers.
#include "common/system/s_string_sorted_map.h"

#include <gtest/gtest.h>

namespace {

using SSystem::SStringSortedMap;

TEST(SStringSortedMapTest, SetAtReplacesTheValueOfAnExistingKey) {
  SStringSortedMap map;
  int one = 1;
  int two = 2;
  int three = 3;
  EXPECT_EQ(map.SetAt(u"k", &one), 0u);
  EXPECT_EQ(map.SetAt(u"a", &two), 0u);
  EXPECT_EQ(map.SetAt(u"k", &three), 1u);
  ASSERT_EQ(map.GetLength(), 2u);
  void** slot = map.GetAt(u"k");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(*slot, &three);
  EXPECT_EQ(map.GetAt(u"absent"), nullptr);
  *map.GetAt(u"a") = &one;  // the slot is writable
  EXPECT_EQ(map.GetAs(u"a"), &one);
  EXPECT_STREQ(SStringSortedMap::m_RuntimeClass.m_pszClassName, "SSystem::SStringSortedMap");
}

TEST(SStringSortedMapTest, RemoveAllReleasesEverything) {
  SStringSortedMap map;
  int value = 0;
  for (int i = 0; i < 100; ++i) {
    SSystem::SString key;
    key.FromInteger(i);
    map.SetAt(key, &value);
  }
  EXPECT_EQ(map.GetLength(), 100u);
  map.RemoveAll();
  EXPECT_EQ(map.GetLength(), 0u);
  EXPECT_EQ(map.GetAt(u"5"), nullptr);
  EXPECT_EQ(value, 0);  // values are borrowed, never touched
}

}  // namespace
