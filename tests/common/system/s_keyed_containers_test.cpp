// The keyed containers of the model records: equal keys side by side,
// replacement by key, removal past the end, deep copies of owned values,
// typed operations on lists of linked libraries, and pointer-keyed cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_lockable_object_array.h"
#include "common/system/s_ptr_sort_array.h"
#include "common/system/s_smart_object.h"
#include "common/system/s_str_sort_array.h"
#include "support/string_conversions.h"

namespace keyed_containers_test {

using SSystem::SLockableObjectArray;
using SSystem::SStrSortArray;
using SSystem::SStrSortObjectArray;
using ZorvikTest::Utf8;

// A value that counts its copies and deletions.
struct Counted {
  // The counter is optional: with the null default the object dies without being counted.
  explicit Counted(int value, int* deleted = nullptr) : value(value), deleted(deleted) {}
  // The copy takes over the counter pointer, so deleting a copy raises the same count as deleting
  // its source. The flag copy is set here alone, which lets a test tell a cloned value from a
  // shared one.
  Counted(const Counted& other) : value(other.value), deleted(other.deleted), copy(true) {}
  ~Counted() {
    if (deleted != nullptr) {
      ++*deleted;
    }
  }
  int value;
  int* deleted;
  bool copy = false;
};

// The type that the typed list operations below ask for. Its own runtime class is what tells it
// apart from NotALibrary, which also derives from SObject.
class Library : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Library, SSystem::SObject)

 public:
  explicit Library(int* deleted = nullptr) : m_pDeleted(deleted) {}
  ~Library() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }
  int* m_pDeleted;
};
VKL_IMPLEMENT_RUNTIME_CLASS(Library, "Test::KeyedLibrary", SSystem::SObject)

class NotALibrary : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(NotALibrary, SSystem::SObject)

 public:
  // Unlike Library, this class needs a real counter: the destructor writes through the pointer
  // without a null check.
  explicit NotALibrary(int* deleted) : m_pDeleted(deleted) {}
  ~NotALibrary() override { ++*m_pDeleted; }
  int* m_pDeleted;
};
VKL_IMPLEMENT_RUNTIME_CLASS(NotALibrary, "Test::KeyedNotALibrary", SSystem::SObject)

template <class Map>
std::string Keys(const Map& map) {
  // Joins the keys in index order, so one string comparison checks order, length and duplicates
  // together. An empty map gives an empty string.
  std::string keys;
  for (unsigned i = 0; i < map.GetLength(); ++i) {
    keys += (i != 0 ? " " : "") + Utf8(map.GetKeyAt(i));
  }
  return keys;
}

TEST(KeyedContainers, EqualKeysStandSideBySideTheNewOneFirst) {
  SStrSortArray<int> bones;
  bones.Insert(u"hip", 1);
  bones.Insert(u"arm", 2);
  bones.Insert(u"leg", 3);
  // The list reads arm hip leg at this point. The second arm goes in at index 0, so value 4 stands
  // at 0 and the older value 2 moves to 1.
  const unsigned second = bones.Insert(u"arm", 4);
  EXPECT_EQ(Keys(bones), "arm arm hip leg");
  EXPECT_EQ(bones.GetValueAt(second), 4);
  EXPECT_EQ(bones.GetValueAt(second + 1), 2) << "the new entry directly before the old";
  // Find may land on either of the two equal entries, so only the key is checked, not the value.
  const int found = bones.Find(u"arm");
  // Stops here on a miss, because a negative index cast to unsigned below would become a huge one.
  ASSERT_GE(found, 0);
  EXPECT_EQ(Utf8(bones.GetKeyAt(static_cast<unsigned>(found))), "arm");
}

TEST(KeyedContainers, SetAtReplacesTheValueOfAKeyOrInsertsItSorted) {
  SStrSortArray<double> palette;
  // SetAt returns the index of the entry: soft takes 0 in the empty map, hard sorts before it and
  // takes 0 too, and the second soft finds its key moved to 1 and replaces the value there.
  EXPECT_EQ(palette.SetAt(u"soft", 0.5), 0u);
  EXPECT_EQ(palette.SetAt(u"hard", 0.9), 0u);
  EXPECT_EQ(palette.SetAt(u"soft", 0.25), 1u);
  EXPECT_EQ(Keys(palette), "hard soft");
  EXPECT_EQ(palette.GetAs(u"soft"), 0.25);

  int deleted = 0;
  SStrSortObjectArray<Counted> owned;
  owned.SetAt(u"a", new Counted(1, &deleted));
  // The array owns its values, so replacing one must delete the old object. The count of 1 also
  // shows that the new object was not deleted.
  owned.SetAt(u"a", new Counted(2, &deleted));
  EXPECT_EQ(deleted, 1) << "the replaced value is deleted";
  EXPECT_EQ(owned.GetAs(u"a")->value, 2);
}

TEST(KeyedContainers, RemovalPastTheEndRemovesNothingAndARangeIsCut) {
  int deleted = 0;
  SStrSortObjectArray<Counted> map;
  for (const char16_t* key : {u"a", u"b", u"c", u"d"}) {
    map.Insert(key, new Counted(0, &deleted));
  }
  // Index 4 equals the length, so it is already past the last entry, and the count of 3 has
  // nothing to act on.
  map.RemoveAt(4, 3);
  EXPECT_EQ(map.GetLength(), 4u);
  // From index 2 only c and d are left, so the count of 100 is cut to 2 and exactly two values are
  // deleted.
  map.RemoveAt(2, 100);
  EXPECT_EQ(Keys(map), "a b");
  EXPECT_EQ(deleted, 2);
  map.RemoveAt(0);
  EXPECT_EQ(Keys(map), "b");
}

TEST(KeyedContainers, CopyMakesNewValuesAndKeepsTheSourceApart) {
  int deleted = 0;
  SStrSortObjectArray<Counted> source;
  source.Insert(u"walk", new Counted(1, &deleted));
  source.Insert(u"run", new Counted(2, &deleted));
  // A null value is a legal entry: Copy has to carry it over as null rather than clone it.
  source.Insert(u"idle", nullptr);
  for (unsigned before : {0u, 2u, 5u}) {  // shorter, equal-ish and longer targets
    SStrSortObjectArray<Counted> copy;
    for (unsigned i = 0; i < before; ++i) {
      copy.Insert(u"old", new Counted(-1, &deleted));
    }
    // The copy of the previous round died after the reset at the end of the loop body and added 2,
    // so the count is cleared again before measuring Copy alone.
    deleted = 0;
    copy.Copy(source);
    // Each old value of the target goes exactly once, for example 5 deletions for the target with
    // five equal keys.
    EXPECT_EQ(deleted, static_cast<int>(before)) << before;
    ASSERT_EQ(Keys(copy), "idle run walk");
    EXPECT_EQ(copy.GetValueAt(0), nullptr);
    for (unsigned i = 1; i < 3; ++i) {
      EXPECT_NE(copy.GetValueAt(i), source.GetValueAt(i));
      // A different pointer with the copy flag set means that the value was built by the copy
      // constructor and not shared with the source.
      EXPECT_TRUE(copy.GetValueAt(i)->copy);
      EXPECT_EQ(copy.GetValueAt(i)->value, source.GetValueAt(i)->value);
    }
    // Clears the count just before the array goes out of scope, so that after the last round it
    // holds the deletions made by the array's destructor alone.
    deleted = 0;
  }
  // Run and walk make 2; the null value of idle adds nothing, and the source still holds its own
  // objects.
  EXPECT_EQ(deleted, 2) << "the copies went with their array";
  EXPECT_EQ(source.GetValueAt(1)->value, 2);
}

TEST(KeyedContainers, ObjectArraySetAtAndRemovingTheFirstEntries) {
  int deleted = 0;
  SSystem::SObjectArray<Counted> array;
  // Setting index 3 of an empty array grows it to 4 entries, with nulls in front.
  array.SetAt(3, new Counted(3, &deleted));
  EXPECT_EQ(array.GetLength(), 4u);
  EXPECT_EQ(array[0], nullptr);
  array.SetAt(3, new Counted(4, &deleted));
  EXPECT_EQ(deleted, 1);
  array.SetAt(0, new Counted(0, &deleted));
  // Storing null deletes the old value but keeps the entry, so the length stays 4.
  array.SetAt(3, nullptr);
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(array.GetLength(), 4u);
  // With one argument the count is taken from the front. Only entry 0 holds an object now, so the
  // third deletion shows that the first two entries went and not the last two.
  array.RemoveBetween(2u);
  EXPECT_EQ(array.GetLength(), 2u);
  EXPECT_EQ(deleted, 3);
  array.RemoveBetween(10u);
  EXPECT_EQ(array.GetLength(), 0u);
}

TEST(KeyedContainers, DetachAtHandsOutTheLibraryAndRemovesTheEntry) {
  int deleted = 0;
  Library weak;
  auto* owned = new Library(&deleted);
  SLockableObjectArray links;
  // The list becomes: 0 weak library, 1 owned library, 2 owned object of another class, 3 empty
  // entry. Each kind is detached in turn below.
  links.Add(&weak);
  links.AddOwned(owned);
  links.AddOwned(new NotALibrary(&deleted));
  links.Add(nullptr);
  SLockableObjectArray::Enumerator walk(&links, true);
  ASSERT_TRUE(walk.MoveNext());
  ASSERT_TRUE(walk.MoveNext());  // at the owned library
  // An index past the end gives null and leaves the list as it is.
  EXPECT_EQ(links.DetachAt<Library>(9), nullptr);
  EXPECT_EQ(links.IndexOf<Library>(owned), 1);
  EXPECT_EQ(links.DetachAt<Library>(1), owned);
  EXPECT_EQ(deleted, 0) << "the owned library passes to the caller";
  // The walk stood on the entry just removed, so it has no current entry. The followers moved down
  // by one, which makes index 1 the next to visit.
  EXPECT_FALSE(walk.IsCurrentValid());
  EXPECT_EQ(walk.PeekNextIndex(), 1);
  // The other object has moved to index 1. It fails the type test, so the caller gets null and the
  // entry is still removed.
  EXPECT_EQ(links.DetachAt<Library>(1), nullptr);
  EXPECT_EQ(deleted, 1) << "an owned object that is no library is deleted";
  EXPECT_EQ(links.GetLength(), 2u);
  EXPECT_EQ(links.DetachAt<Library>(1), nullptr) << "an empty entry";
  EXPECT_EQ(links.GetLength(), 1u);
  EXPECT_EQ(links.IndexOf<Library>(&weak), 0);
  // A weak entry is handed out the same way as an owned one, so the caller has to know which of
  // the two it must delete.
  EXPECT_EQ(links.DetachAt<Library>(0), &weak);
  EXPECT_EQ(links.GetLength(), 0u);
  // Ownership came back with DetachAt, and the list no longer deletes this object.
  delete owned;
}

// A pose library copy: new poses, and references to the same linked
// libraries (an owned one lives on while either list refers to it).
TEST(KeyedContainers, CopiedLinkListsShareTheirLibraries) {
  int deleted = 0;
  Library weak;
  SLockableObjectArray links;
  links.Add(&weak);
  links.AddOwned(new Library(&deleted));
  links.Add(nullptr);
  // Held by pointer so that the copy can be destroyed in the middle of the test, while the counter
  // is still watched.
  auto copy = std::make_unique<SLockableObjectArray>();
  // Four entries make the target longer than the source, so Copy also has to cut it to 3.
  copy->Add(&weak);
  copy->Add(&weak);
  copy->Add(&weak);
  copy->Add(&weak);
  // The null at source index 2 does not overwrite the target, which is why the earlier weak
  // reference is still found there.
  copy->Copy(links);
  ASSERT_EQ(copy->GetLength(), 3u);
  EXPECT_EQ(copy->GetAs<Library>(0), &weak);
  EXPECT_EQ(copy->GetAs<Library>(1), links.GetAs<Library>(1));
  EXPECT_EQ(copy->GetAs<Library>(2), &weak) << "an empty source entry leaves the entry";
  EXPECT_EQ(copy->IndexOf<Library>(links.GetAs<Library>(1)), 1);
  links.RemoveAll();
  EXPECT_EQ(deleted, 0) << "the copy still refers to the holder";
  // This drops the last reference to the owned library, and only now is it deleted.
  copy.reset();
  EXPECT_EQ(deleted, 1);
}

TEST(KeyedContainers, PointerKeyedCellsAreSortedAndReplaced) {
  int deleted = 0;
  // The addresses of one array's elements rise with their index, which gives the sorted order to
  // expect. The values of these integers are never read.
  int keys[4];
  SSystem::SPtrSortArray<Counted> cells;
  for (int i : {2, 0, 3, 1}) {
    cells.SetAt(&keys[i], new Counted(i, &deleted));
  }
  ASSERT_EQ(cells.GetLength(), 4u);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(cells.GetKeyAt(i), &keys[i]);
    EXPECT_EQ(cells.GetCellAt(i)->value, static_cast<int>(i));
  }
  // The key is already present at index 2, so the cell is replaced in place and the old one
  // deleted.
  EXPECT_EQ(cells.SetAt(&keys[2], new Counted(20, &deleted)), 2u);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(cells.GetAs(&keys[2])->value, 20);
  // The address of the counter was never used as a key; an unknown key gives null.
  EXPECT_EQ(cells.GetAs(&deleted), nullptr);
  EXPECT_EQ(cells.Find(&keys[3]), 3);
  cells.RemoveAll();
  // Five cells were made in all: one went when it was replaced, the other four go here.
  EXPECT_EQ(deleted, 5);
}

}  // namespace keyed_containers_test
