// The named items of a composition: lookups and positions against the
// sorted string array, under random insertions (appended while the order is
// deferred, placed at once otherwise), lookups by part of a text, removals
// by position, and names given twice.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/system/s_str_sort_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_name_index.h"
#include "composer_test_support.h"

namespace {

using namespace ComposerTest;
using ItemSerializer = S3DSceneComposer::ItemSerializer;
using ZorvikGL::S3DComposerNameIndex;

// Names that share prefixes, end in digits, and hold units past 0x7FFF (an
// ordinal order compares them as unsigned numbers); of up to eleven units
// but for the runs with repeats.
std::u16string RandomName(std::mt19937& random, unsigned alphabet) {
  static const char16_t kUnits[] = u"ab7\x00E9\x8000\xFFFF";
  const unsigned length = 1 + random() % (alphabet < 6 ? 4 : 11);
  std::u16string name;
  for (unsigned i = 0; i < length; ++i) {
    name.push_back(kUnits[random() % alphabet]);
  }
  return name;
}

void ExpectSameOrder(const S3DComposerNameIndex& index, const SSystem::SStrSortArray<ItemSerializer*>& reference,
                     const std::string& where) {
  ASSERT_EQ(index.GetLength(), reference.GetLength()) << where;
  for (unsigned i = 0; i < reference.GetLength(); ++i) {
    ASSERT_EQ(reference.GetKeyAt(i).Compare(index.GetKeyAt(i)), 0) << where << " at " << i;
    ASSERT_EQ(index.GetValueAt(i), reference.GetValueAt(i)) << where << " at " << i;
  }
}

// One run of random operations; with repeats the names are drawn from so
// few that they come twice, and each insertion then goes in unchanged.
// Every name starts with prefix.
void RunAgainstTheSortedArray(unsigned seed, bool repeats, const std::u16string& prefix = u"") {
  std::mt19937 random(seed);
  S3DComposerNameIndex index;
  SSystem::SStrSortArray<ItemSerializer*> reference;
  const unsigned alphabet = repeats ? 3 : 6;
  const std::string where = "seed " + std::to_string(seed);
  for (unsigned step = 0; step < 3000; ++step) {
    const unsigned what = random() % 100;
    if (what < 1) {
      // A burst of names, sorted in as a whole at the next look by position.
      for (int i = 0; i < 40; ++i) {
        const std::u16string name = prefix + RandomName(random, alphabet);
        if (repeats || reference.Find(name.c_str()) < 0) {
          auto* item = new ItemSerializer(u"item", nullptr);
          index.Insert(name.c_str(), item);
          reference.Insert(name.c_str(), item);
        }
      }
    } else if (what < 2) {
      index.DeferOrder();
    } else if (what < 4) {
      index.RestoreOrder();
    } else if (what < 60) {
      const std::u16string name = prefix + RandomName(random, alphabet);
      auto* item = new ItemSerializer(u"item", nullptr);
      const bool fresh = reference.Find(name.c_str()) < 0;
      if (!repeats && (!fresh || random() % 2 == 0)) {
        // As a composition adds a name: only when it is free.
        ASSERT_EQ(index.InsertNew(name.c_str(), item), fresh) << where;
        if (!fresh) {
          delete item;
          continue;
        }
      } else {
        index.Insert(name.c_str(), item);
      }
      reference.Insert(name.c_str(), item);
    } else if (what < 85) {
      // Looked up as the front part of a longer text, as path parts are.
      const std::u16string name = prefix + RandomName(random, alphabet);
      const std::u16string path = name + u"\\rest";
      ASSERT_EQ(index.Get(path.c_str(), unsigned(name.size())), reference.GetAs(name.c_str())) << where;
      ASSERT_EQ(index.Contains(path.c_str(), unsigned(name.size())), reference.Find(name.c_str()) >= 0) << where;
    } else if (what < 95 && reference.GetLength() != 0) {
      const unsigned at = random() % reference.GetLength();
      ExpectSameOrder(index, reference, where);
      index.RemoveAt(at);
      reference.RemoveAt(at);
    } else {
      ExpectSameOrder(index, reference, where);
    }
  }
  index.RestoreOrder();
  ExpectSameOrder(index, reference, where);
}

TEST(ComposerNameIndexTest, LookupsAndOrderFollowTheSortedArray) {
  EngineScope engine;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    RunAgainstTheSortedArray(seed, false);
  }
}

TEST(ComposerNameIndexTest, NamesGivenTwiceTakeTheSortedArraysPlaces) {
  EngineScope engine;
  for (unsigned seed = 11; seed <= 18; ++seed) {
    RunAgainstTheSortedArray(seed, true);
  }
}

// The sort compares the first units of the names held apart; names that
// share more than those are compared whole.
TEST(ComposerNameIndexTest, NamesSharingTheirFirstUnitsSortInFull) {
  EngineScope engine;
  for (unsigned seed = 21; seed <= 24; ++seed) {
    RunAgainstTheSortedArray(seed, false, u"composition_");
    RunAgainstTheSortedArray(seed, false, u"\xFFFFitem_of_a_space_");
  }
}

// Thousands of names appended while deferred and sorted once, then removed
// from the front, the middle and the back while looked up, until none is
// left and every item was deleted once (the sanitizers see the rest).
TEST(ComposerNameIndexTest, ADeferredBatchSortsOnceAndEmptiesCleanly) {
  EngineScope engine;
  S3DComposerNameIndex index;
  EXPECT_EQ(index.Get(u"model1", 6), nullptr);
  index.DeferOrder();
  std::vector<ItemSerializer*> items;
  for (int i = 5000; i-- > 0;) {
    const std::string digits = std::to_string(i);
    items.push_back(new ItemSerializer(u"item", nullptr));
    index.Insert((u"model" + std::u16string(digits.begin(), digits.end())).c_str(), items.back());
  }
  EXPECT_EQ(index.Get(u"model4999", 9), items.front());
  EXPECT_EQ(Utf8(index.GetKeyAt(0)), "model0");
  EXPECT_EQ(Utf8(index.GetKeyAt(1)), "model1");
  EXPECT_EQ(Utf8(index.GetKeyAt(2)), "model10");
  index.RestoreOrder();
  std::mt19937 random(7);
  while (index.GetLength() != 0) {
    const unsigned length = index.GetLength();
    const unsigned at = std::vector<unsigned>{0, length / 2, length - 1}[random() % 3];
    const std::u16string name = index.GetKeyAt(at);
    ItemSerializer* item = index.GetValueAt(at);
    ASSERT_EQ(index.Get(name.c_str(), unsigned(name.size())), item);
    index.RemoveAt(at);
    ASSERT_FALSE(index.Contains(name.c_str(), unsigned(name.size())));
    if (index.GetLength() != 0) {
      const std::u16string other = index.GetKeyAt(random() % index.GetLength());
      ASSERT_NE(index.Get(other.c_str(), unsigned(other.size())), nullptr) << Utf8(other.c_str());
    }
  }
}

// Names made while the order is deferred share blocks, each going with the
// last of its names. Each row inserts count names while deferred (every
// longEvery-th of longLength units, past what a block takes or filling one
// quickly), removes by position while still deferred (removeEvery-th of
// them, or all when removeAll), inserts more while deferred, and after the
// order is restored removes the rest or leaves them to the destructor.
// Every step is checked against a sorted reference of every live name (the
// sanitizers see the blocks themselves).
struct SharedBlockCase {
  const char* what;
  unsigned count;
  unsigned longEvery;
  unsigned longLength;
  unsigned removeEvery;
  bool removeAll;
  unsigned countAfter;
  bool removeAtTheEnd;
};

void ExpectNames(const S3DComposerNameIndex& index, const std::map<std::u16string, ItemSerializer*>& reference,
                 const std::string& where) {
  ASSERT_EQ(index.GetLength(), reference.size()) << where;
  unsigned at = 0;
  for (const auto& [name, item] : reference) {
    ASSERT_EQ(std::u16string(index.GetKeyAt(at)), name) << where << " at " << at;
    ASSERT_EQ(index.GetValueAt(at), item) << where << " at " << at;
    ASSERT_EQ(index.Get(name.c_str(), unsigned(name.size())), item) << where << " at " << at;
    ++at;
  }
}

std::u16string BlockName(unsigned serial, const SharedBlockCase& row) {
  const std::string digits = std::to_string(serial);
  std::u16string name(digits.begin(), digits.end());
  if (row.longEvery != 0 && serial % row.longEvery == 0) {
    name.append(row.longLength, u'x');
  }
  return u"n" + name;
}

void InsertBlockNames(S3DComposerNameIndex& index, std::map<std::u16string, ItemSerializer*>& reference,
                      unsigned& serial, unsigned count, const SharedBlockCase& row) {
  for (unsigned i = 0; i < count; ++i, ++serial) {
    const std::u16string name = BlockName(serial, row);
    auto* item = new ItemSerializer(u"item", nullptr);
    ASSERT_TRUE(index.InsertNew(name.c_str(), item));
    reference.emplace(name, item);
  }
}

TEST(ComposerNameIndexTest, NamesSharingBlocksLiveUntilTheirOwnRemoval) {
  EngineScope engine;
  const SharedBlockCase cases[] = {
      {"short names, every other removed while deferred", 3000, 0, 0, 2, false, 500, true},
      {"every name removed while deferred, more carved after", 1200, 0, 0, 1, true, 1200, true},
      {"names too long for a block beside short ones", 600, 3, 700, 3, false, 100, true},
      {"long names filling blocks quickly", 400, 1, 400, 5, false, 50, false},
      {"one name, removed while deferred", 1, 0, 0, 1, true, 0, false},
      {"nothing removed before the destructor", 2500, 7, 300, 0, false, 300, false},
  };
  for (const SharedBlockCase& row : cases) {
    std::map<std::u16string, ItemSerializer*> reference;
    unsigned serial = 0;
    {
      S3DComposerNameIndex index;
      index.DeferOrder();
      InsertBlockNames(index, reference, serial, row.count, row);
      ExpectNames(index, reference, std::string(row.what) + ", inserted");
      if (row.removeEvery != 0) {
        for (unsigned at = 0; at < index.GetLength();) {
          if (row.removeAll || at % row.removeEvery == 0) {
            reference.erase(std::u16string(index.GetKeyAt(at)));
            index.RemoveAt(at);
          } else {
            ++at;
          }
        }
      }
      ExpectNames(index, reference, std::string(row.what) + ", removed while deferred");
      InsertBlockNames(index, reference, serial, row.countAfter, row);
      index.RestoreOrder();
      ExpectNames(index, reference, std::string(row.what) + ", restored");
      if (row.removeAtTheEnd) {
        std::mt19937 random(row.count);
        while (index.GetLength() != 0) {
          const unsigned at = random() % index.GetLength();
          reference.erase(std::u16string(index.GetKeyAt(at)));
          index.RemoveAt(at);
        }
        ExpectNames(index, reference, std::string(row.what) + ", emptied");
      }
    }
  }
}

// Emptied while the order is deferred, the index gives its blocks back and
// carves the names that follow from new ones.
TEST(ComposerNameIndexTest, EmptyingWhileDeferredLeavesNoBlockBehind) {
  EngineScope engine;
  const SharedBlockCase row = {"emptied while deferred", 900, 4, 200, 0, false, 0, false};
  S3DComposerNameIndex index;
  std::map<std::u16string, ItemSerializer*> reference;
  unsigned serial = 0;
  index.DeferOrder();
  InsertBlockNames(index, reference, serial, 900, row);
  index.RemoveAll();
  reference.clear();
  ExpectNames(index, reference, "emptied");
  InsertBlockNames(index, reference, serial, 700, row);
  ExpectNames(index, reference, "refilled while deferred");
  index.RestoreOrder();
  ExpectNames(index, reference, "refilled and restored");
}

}  // namespace
