// SSortedStringTable: numbers in order of addition, index sorted by text.
#include "common/system/s_sorted_string_table.h"

#include <gtest/gtest.h>

namespace {

using SSystem::SSortedStringTable;
using SSystem::SString;

// Walks the index, not the addition numbers: GetIndexAt turns a place in sorted order into the
// number that Add returned. Equal neighbours pass, and a table of zero or one string passes
// without a read.
void ExpectIndexSorted(SSortedStringTable& table) {
  for (unsigned i = 1; i < table.GetLength(); ++i) {
    const SString& before = table.GetString(table.GetIndexAt(i - 1));
    const SString& after = table.GetString(table.GetIndexAt(i));
    EXPECT_LE(before.Compare(after.GetString()), 0) << i;
  }
}

TEST(SSortedStringTableTest, AddNumbersInOrderWhileTheIndexStaysSorted) {
  SSortedStringTable table;
  const char16_t* texts[] = {u"pear", u"apple", u"fig", u"banana", u"Apple"};
  for (unsigned i = 0; i < 5; ++i) {
    EXPECT_EQ(table.Add(new SString(texts[i])), i);
  }
  ExpectIndexSorted(table);
  EXPECT_EQ(table.GetIndexAt(0), 4u);  // "Apple" sorts first ordinally
  EXPECT_EQ(table.FindPosition(u"apple"), 1u);
  // FindPosition gives a place in the index, Find an addition number. The index is 4, 1, 3, 2, 0,
  // so "cherry" belongs at place 3, before "fig", while Find gives "fig" its number 2.
  EXPECT_EQ(table.FindPosition(u"cherry"), 3u);
  EXPECT_EQ(table.FindPosition(u"zzz"), 5u);
  EXPECT_EQ(table.Find(u"fig"), 2);
  EXPECT_EQ(table.Find(u"grape"), -1);
  SSortedStringTable empty;
  EXPECT_EQ(empty.FindPosition(u"x"), 0u);
}

TEST(SSortedStringTableTest, EqualStringGoesBeforeTheExistingOne) {
  SSortedStringTable table;
  table.Add(new SString(u"b"));
  table.Add(new SString(u"a"));
  EXPECT_EQ(table.Add(new SString(u"b")), 2u);
  // The index is now 1, 2, 0: "a", the new "b", the old "b".
  EXPECT_EQ(table.GetIndexAt(1), 2u);
  EXPECT_EQ(table.GetIndexAt(2), 0u);
}

TEST(SSortedStringTableTest, ChangedStringsRebuildTheIndex) {
  SSortedStringTable table;
  table.Add(new SString(u"a"));
  table.Add(new SString(u"m"));
  table.Add(nullptr);  // an empty string
  table.ModifyString(0).Assign(u"z");
  // The lookup has to see the text changed through ModifyString, although number 0 was filed as
  // "a".
  EXPECT_EQ(table.Find(u"z"), 0);
  EXPECT_EQ(table.Find(u"a"), -1);
  ExpectIndexSorted(table);
  EXPECT_EQ(table.GetIndexAt(0), 2u);
  EXPECT_EQ(table.Add(new SString(u"n")), 3u);
  ExpectIndexSorted(table);
}

}  // namespace
