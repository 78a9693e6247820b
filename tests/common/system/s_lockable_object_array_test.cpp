// Reference lists with walkers: weak and owned entries, dead entries, and
// walks that go on while entries are inserted and removed around them.
#include "common/system/s_lockable_object_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_smart_object.h"

namespace {

using SSystem::SLockableObjectArray;

// A named list element: the name makes the order of a list readable as a string, and the optional
// counter records deletions.
class Item : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(Item, SSystem::SObject)

 public:
  explicit Item(char name = '?', int* deleted = nullptr) : m_name(name), m_pDeleted(deleted) {}
  ~Item() override {
    if (m_pDeleted != nullptr) {
      ++*m_pDeleted;
    }
  }
  char m_name;
  int* m_pDeleted;
};
VKL_IMPLEMENT_RUNTIME_CLASS(Item, "Test::Item", SSystem::SObject)

std::string Names(const SLockableObjectArray& list) {
  // Writes one character per entry, with a dash where no Item can be read, so that dead, released
  // and empty entries still show their place.
  std::string names;
  for (unsigned i = 0; i < list.GetLength(); ++i) {
    const Item* item = list.GetAs<Item>(i);
    names += item != nullptr ? item->m_name : '-';
  }
  return names;
}

TEST(SLockableObjectArrayTest, WeakEntriesReadNullOnceTheirTargetDies) {
  SLockableObjectArray list;
  Item a('a'), c('c');
  // Allocated on the heap, unlike its neighbours, so that it can die while the list still refers
  // to it.
  auto* b = new Item('b');
  list.Add(&a);
  list.Add(b);
  list.Add(&c);
  EXPECT_EQ(Names(list), "abc");
  EXPECT_EQ(list.Find(b), 1);
  // The list is not told to remove anything here. The entry stays in place and reads null, so the
  // length does not change until the dead entries are removed.
  delete b;
  EXPECT_EQ(Names(list), "a-c");
  EXPECT_EQ(list.GetObjectAt(1), nullptr);
  list.RemoveDeadEntries();
  EXPECT_EQ(Names(list), "ac");
  EXPECT_FALSE(list.IsOwnedAt(0));
}

TEST(SLockableObjectArrayTest, OwnedEntriesDeleteTheirObjectWithTheEntryUnlessReleased) {
  int deleted = 0;
  {
    SLockableObjectArray list;
    list.AddOwned(new Item('a', &deleted));
    list.AddOwned(new Item('b', &deleted));
    // Inserting at 0 moves the two earlier entries up, which gives cab; the ownership mark has to
    // move with them.
    list.InsertOwnedAt(0, new Item('c', &deleted));
    EXPECT_EQ(Names(list), "cab");
    EXPECT_TRUE(list.IsOwnedAt(1));
    EXPECT_NE(list.Find(list.GetObjectAt(2)), -1);
    list.RemoveAt(0);
    EXPECT_EQ(deleted, 1);
    // The holder forgets the object: it survives its entry.
    VKLObject* released = list.ReleaseOwnedAt(0);
    // Release empties the entry without removing it, so the list reads -b until the dead entry is
    // cleared.
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(Names(list), "-b");
    list.RemoveDeadEntries();
    EXPECT_EQ(Names(list), "b");
    // Still 1: clearing the released entry must not delete the object, which now belongs to the
    // caller.
    EXPECT_EQ(deleted, 1);
    delete released;
    EXPECT_EQ(deleted, 2);
    // A weak entry has nothing to release.
    Item weak('w');
    list.Add(&weak);
    // The list is b followed by w here, so index 1 is the weak entry.
    EXPECT_EQ(list.ReleaseOwnedAt(1), nullptr);
  }
  // b went with the list.
  EXPECT_EQ(deleted, 3);
}

TEST(SLockableObjectArrayTest, ForwardWalkNeitherSkipsNorRepeatsWhileTheListChanges) {
  struct Case {
    const char* name;
    // Applied when the walk reaches the entry named at.
    char at;
    enum { InsertBefore, InsertAfter, RemoveCurrent, RemoveBefore, RemoveNext, RemoveRangeAhead } change;
    // The names met by the walk, in order, and then the list as it stands afterwards. The two
    // differ where an entry was inserted or where a visited one was removed.
    const char* visited;
    const char* after;
  } cases[] = {
      {"insert before current", 'b', Case::InsertBefore, "abcd", "axbcd"},
      {"insert right after current is not visited", 'b', Case::InsertAfter, "abcd", "abxcd"},
      {"remove current", 'b', Case::RemoveCurrent, "abcd", "acd"},
      {"remove before current", 'c', Case::RemoveBefore, "abcd", "acd"},
      {"remove the next entry", 'b', Case::RemoveNext, "abd", "abd"},
      {"remove a range ahead", 'a', Case::RemoveRangeAhead, "ad", "ad"},
  };
  for (const Case& c : cases) {
    SLockableObjectArray list;
    // Each case gets fresh items, with x as the spare one to insert.
    Item a('a'), b('b'), cc('c'), d('d'), x('x');
    for (Item* item : {&a, &b, &cc, &d}) {
      list.Add(item);
    }
    std::string visited;
    SLockableObjectArray::Enumerator walk(&list, true);
    while (walk.MoveNext()) {
      auto* item = vkl_cast<Item>(walk.GetObject());
      visited += item->m_name;
      // Each name is met at most once, so the change is made a single time in each walk.
      if (item->m_name != c.at) {
        continue;
      }
      const unsigned index = static_cast<unsigned>(walk.GetIndex());
      switch (c.change) {
        case Case::InsertBefore:
          // The current entry moves from index 1 to 2 and the walk moves with it. Without that, b
          // would be visited a second time.
          list.InsertAt(index, &x);
          EXPECT_EQ(walk.GetObject(), item) << c.name;
          break;
        case Case::InsertAfter:
          // The new entry lands between the current and the next one, yet the walk still goes on
          // with c, which has moved from index 2 to 3.
          list.InsertAt(index + 1, &x);
          break;
        case Case::RemoveCurrent:
          // The followers close the gap, so c takes the index of b. The walk must not step over
          // it, which is why c still appears in the visited names.
          list.RemoveAt(index);
          EXPECT_FALSE(walk.IsCurrentValid()) << c.name;
          break;
        case Case::RemoveBefore:
          // Reached with c at index 2, so the index below it exists; the current entry drops to 1.
          list.RemoveAt(index - 1);
          EXPECT_EQ(walk.GetObject(), item) << c.name;
          break;
        case Case::RemoveNext:
          list.RemoveAt(index + 1);
          break;
        case Case::RemoveRangeAhead:
          // Removes b and c in one call, so the next step from a must go straight to d.
          list.RemoveAt(index + 1, 2);
          break;
      }
    }
    EXPECT_EQ(visited, c.visited) << c.name;
    EXPECT_EQ(Names(list), c.after) << c.name;
  }
}

TEST(SLockableObjectArrayTest, BackwardWalkKeepsItsPlaceAcrossInsertionsAndRemovals) {
  SLockableObjectArray list;
  Item a('a'), b('b'), c('c'), d('d'), x('x'), y('y');
  for (Item* item : {&a, &b, &c, &d}) {
    list.Add(item);
  }
  std::string visited;
  SLockableObjectArray::Enumerator walk(&list, false);
  while (walk.MoveNext()) {
    auto* item = vkl_cast<Item>(walk.GetObject());
    visited += item->m_name;
    // Three changes in a row at c, each shifting indices: abcd becomes xabcd, then xabcyd, then
    // xacyd. GetIndex is read again for each step because c moves from 2 to 3 with the first
    // insertion.
    if (item == &c) {
      list.InsertAt(0, &x);            // far ahead of the walk: it will be visited
      list.InsertAt(static_cast<unsigned>(walk.GetIndex()) + 1, &y);  // behind it: not visited
      list.RemoveAt(static_cast<unsigned>(walk.GetIndex()) - 1);      // the next one: b goes
    }
  }
  EXPECT_EQ(visited, "dcax");
  EXPECT_EQ(Names(list), "xacyd");
}

TEST(SLockableObjectArrayTest, EnumeratorsOfADeadListStopAndSetAtGrowsWithEmptyEntries) {
  Item a('a');
  auto* list = new SLockableObjectArray;
  // Index 3 of an empty list makes three empty entries in front of a.
  list->SetAt(3, &a);
  EXPECT_EQ(Names(*list), "---a");
  SLockableObjectArray::Enumerator walk(list, true);
  ASSERT_TRUE(walk.MoveNext());
  // The enumerator outlives its list here. It has to learn of the deletion, because the calls
  // below would otherwise read freed memory.
  delete list;
  EXPECT_FALSE(walk.IsCurrentValid());
  EXPECT_FALSE(walk.MoveNext());
}

TEST(SLockableObjectArrayTest, AnOwnedObjectThatWalksItsListWhileItGoesSeesItConsistent) {
  // An object that, when deleted, looks through the list that held it.
  struct Watcher : Item {
    Watcher(SLockableObjectArray* list, std::string* seen) : Item('w'), m_pList(list), m_pSeen(seen) {}
    // Runs while the list is removing this very object, so it records what a caller would see at
    // that moment.
    ~Watcher() override { *m_pSeen = Names(*m_pList); }
    SLockableObjectArray* m_pList;
    std::string* m_pSeen;
  };
  SLockableObjectArray list;
  Item a('a'), b('b');
  std::string seen;
  list.Add(&a);
  list.AddOwned(new Watcher(&list, &seen));
  list.Add(&b);
  list.RemoveAt(1);
  // The entry is already out of the list when its object is deleted; otherwise a third character
  // would stand between a and b.
  EXPECT_EQ(seen, "ab");
  list.AddOwned(new Watcher(&list, &seen));
  // All entries are gone before the first object is deleted. Since seen held ab before, the empty
  // text proves that the destructor ran again. It must also run here, because seen is destroyed
  // before the list.
  list.RemoveAll();
  EXPECT_EQ(seen, "");
}

}  // namespace
