// String-keyed sorted arrays: order, duplicates, lookup and ownership.
#include "common/system/s_str_sort_array.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SSystem::SString;
using SSystem::SStrSortArray;
using SSystem::SStrSortObjectArray;

// Comparing neighbours is enough, since the order is transitive. Equal keys are allowed, and
// arrays of zero or one entry pass.
template <class Array>
void ExpectSorted(const Array& array) {
  for (unsigned i = 1; i < array.GetLength(); ++i) {
    EXPECT_LE(array.GetKeyAt(i - 1).Compare(array.GetKeyAt(i).GetString()), 0) << i;
  }
}

TEST(SStrSortArrayTest, InsertKeepsOrdinalOrder) {
  SStrSortArray<int> array;
  // 'B' < 'a' ordinally; a prefix sorts before the longer key; U+FF21 after ASCII.
  const char16_t* keys[] = {u"b", u"a", u"B", u"ab", u"\xFF21", u"", u"abc", u"aa"};
  int value = 0;
  for (const char16_t* key : keys) {
    // The value is the key's place in the list above, so a lookup shows whether key and value
    // moved together: "B" must still give 2.
    array.Insert(key, value++);
  }
  ASSERT_EQ(array.GetLength(), 8u);
  ExpectSorted(array);
  const char16_t* expected[] = {u"", u"B", u"a", u"aa", u"ab", u"abc", u"b", u"\xFF21"};
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_EQ(array.GetKeyAt(i).Compare(expected[i]), 0) << i;
  }
  EXPECT_EQ(array.Find(u"abc"), 5);
  EXPECT_EQ(array.Find(u"abcd"), -1);
  EXPECT_EQ(array.GetAs(u"B"), 2);
  // A missing key gives 0, the same as the value stored under "b"; only Find, with its -1, tells
  // the two apart.
  EXPECT_EQ(array.GetAs(u"missing"), 0);
}

TEST(SStrSortArrayTest, EqualKeyGoesInFrontOfTheExistingEntry) {
  SStrSortArray<int> array;
  array.Insert(u"m", 1);
  array.Insert(u"x", 2);
  unsigned index = array.Insert(u"m", 3);
  // Insert returns where the new entry went. The values now read 3, 1, 2.
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(array.GetLength(), 3u);
  EXPECT_EQ(array.GetValueAt(0), 3);
  EXPECT_EQ(array.GetValueAt(1), 1);
  EXPECT_EQ(array.GetKeyAt(1).Compare(u"m"), 0);
}

TEST(SStrSortArrayTest, SearchGivesTheInsertionPosition) {
  SStrSortArray<int> array;
  for (const char16_t* key : {u"b", u"d", u"f"}) {
    array.Insert(key, 0);
  }
  struct Case {
    const char16_t* key;
    int index;
    unsigned position;
  };
  // The position is set whether or not the key is found: "c" is missing but belongs at 1, between
  // "b" and "d", and "g" belongs at 3, the length.
  const Case cases[] = {{u"a", -1, 0}, {u"b", 0, 0}, {u"c", -1, 1}, {u"f", 2, 2}, {u"g", -1, 3}};
  for (const Case& c : cases) {
    // No case expects 99, so a position that Search left unset would show.
    unsigned position = 99;
    EXPECT_EQ(array.Search(c.key, position), c.index);
    EXPECT_EQ(position, c.position);
  }
  SStrSortArray<int> empty;
  unsigned position = 99;
  EXPECT_EQ(empty.Search(u"x", position), -1);
  EXPECT_EQ(position, 0u);
}

TEST(SStrSortArrayTest, ManyRandomKeysStaySorted) {
  SStrSortArray<unsigned> array;
  unsigned seed = 12345;
  for (unsigned i = 0; i < 2000; ++i) {
    seed = seed * 1103515245 + 12345;
    SString key;
    // The shift binds before the mask, so keys come from 4096 values and repeats among 2000 draws
    // are to be expected. The fixed seed makes each run the same.
    key.FromHexadecimal(seed >> 8 & 0xFFF);
    array.Insert(key, i);
  }
  ExpectSorted(array);
  // The second argument is a count, not an end index: 100 entries go, leaving 1900.
  array.RemoveBetween(10, 100);
  EXPECT_EQ(array.GetLength(), 1900u);
  ExpectSorted(array);
}

// The implicit copy constructor does not count, so live is right only while elements are handled
// by pointer.
struct CountedElement {
  static inline int live = 0;
  CountedElement() { ++live; }
  ~CountedElement() { --live; }
};

TEST(SStrSortObjectArrayTest, RemovingAndDestroyingDeleteTheValues) {
  {
    SStrSortObjectArray<CountedElement> array;
    for (const char16_t* key : {u"a", u"b", u"c", u"d"}) {
      array.Insert(key, new CountedElement);
    }
    array.Insert(u"e", nullptr);  // a null value is allowed
    EXPECT_EQ(CountedElement::live, 4);
    array.RemoveAt(1);
    EXPECT_EQ(CountedElement::live, 3);
    EXPECT_EQ(array.Find(u"b"), -1);
    // The array holds a, c, d and the null e. The count is cut to what is there, so d and e go,
    // and one live element with them.
    array.RemoveBetween(2, 100);
    EXPECT_EQ(CountedElement::live, 2);
    EXPECT_EQ(array.GetLength(), 2u);
    array.RemoveBetween(5, 1);  // past the end: nothing
    EXPECT_EQ(array.GetLength(), 2u);
  }
  // The array left its scope, which deleted the values of a and c.
  EXPECT_EQ(CountedElement::live, 0);

  SStrSortObjectArray<SString> strings;
  strings.Insert(u"key", new SString(u"value"));
  EXPECT_EQ(strings.GetAs(u"key")->Compare(u"value"), 0);
  EXPECT_EQ(strings.GetAs(u"other"), nullptr);
}

}  // namespace
