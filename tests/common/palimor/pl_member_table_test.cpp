// Palimor::PLMemberTable, PLGenericObject and PLDynamicObject: member order,
// brace text, frozen maps, value classes, cells and dumps.
#include "common/palimor/pl_member_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_code.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_string.h"
#include "pl_test_support.h"

namespace {

using Palimor::PLDynamicObject;
using Palimor::PLGenericObject;
using Palimor::PLMemberTable;
using Palimor::PLObject;

class PLMemberTableTest : public PalimorTest::MachineTest {
 protected:
  std::vector<std::string> Names(PLMemberTable& table) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < table.GetCount(); ++i) {
      names.push_back(ZorvikTest::Utf8(table.GetAt(i)->m_strName));
    }
    return names;
  }
  PLDynamicObject* NewMap() { return new PLDynamicObject(machine->GetBuiltins().pHashMap); }
};

TEST_F(PLMemberTableTest, OrdinalOrderUpperCaseFirst) {
  PLMemberTable table;
  for (const char16_t* name : {u"b", u"a", u"B", u"ab", u""}) {
    table.Insert(name, nullptr);
  }
  EXPECT_EQ((std::vector<std::string>{"", "B", "a", "ab", "b"}), Names(table));
  EXPECT_EQ(3, table.Find(u"ab"));
  EXPECT_EQ(-1, table.Find(u"c"));
}

// Tables past the indexed size append and sort lazily: the order, look-ups
// and removals must stay those of a sorted table, names with 0 units too.
TEST_F(PLMemberTableTest, LargeTablesKeepOrderAndFindEveryName) {
  std::vector<std::u16string> names;
  for (int i = 0; i < 5000; ++i) {
    names.push_back(u"k" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                    ZorvikTest::Text(SSystem::SString().FromInteger(i * 7919 % 10007)));
  }
  names.push_back(std::u16string(u"z\0a", 3));
  names.push_back(std::u16string(u"z\0b", 3));
  std::mt19937 random(5);
  std::shuffle(names.begin(), names.end(), random);
  PLMemberTable table;
  for (const std::u16string& name : names) {
    table.Insert(name.c_str(), context->NewNumber(static_cast<int32_t>(name.size())), static_cast<int>(name.size()));
  }
  std::vector<std::u16string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(static_cast<int32_t>(sorted.size()), table.GetCount());
  for (size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(sorted[i], ZorvikTest::Text(table.GetAt(static_cast<int32_t>(i))->m_strName)) << i;
  }
  for (const std::u16string& name : names) {
    ASSERT_NE(nullptr, table.FindEntry(name.c_str(), static_cast<int>(name.size())));
  }
  // Remove every other name, then insert them again.
  for (size_t i = 0; i < names.size(); i += 2) {
    int32_t at = table.Find(names[i].c_str(), static_cast<int>(names[i].size()));
    ASSERT_GE(at, 0);
    PLObject::Release(table.RemoveAt(at));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    bool present = table.FindEntry(names[i].c_str(), static_cast<int>(names[i].size())) != nullptr;
    ASSERT_EQ(i % 2 == 1, present) << i;
  }
  for (size_t i = 0; i < names.size(); i += 2) {
    table.Insert(names[i].c_str(), nullptr, static_cast<int>(names[i].size()));
  }
  for (size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(sorted[i], ZorvikTest::Text(table.GetAt(static_cast<int32_t>(i))->m_strName)) << i;
  }
  table.ResetValues(context);
  EXPECT_EQ(0, table.GetCount());
}

// A look-up with the name's length and hash known finds what the plain one
// finds, in a small table and in one grown past its hash index's size, a
// prefix, a longer name and a missing one included; the answer holds one
// more reference.
TEST_F(PLMemberTableTest, KeyedLookUpsFindWhatPlainOnesFind) {
  for (int count : {1, 3, 16, 17, 40}) {
    PLMemberTable table;
    std::vector<std::u16string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(u"m" + ZorvikTest::Text(SSystem::SString().FromInteger(i * 37 % 101)));
      table.Insert(names.back().c_str(), context->NewNumber(i));
    }
    for (const std::u16string& name : names) {
      const auto units = static_cast<unsigned>(name.size());
      PLObject* keyed = table.FindLocked(name.c_str(), units, PLMemberTable::HashName(name.c_str(), units));
      PLObject* plain = table.FindLocked(name.c_str());
      ASSERT_NE(nullptr, keyed) << count;
      EXPECT_EQ(plain, keyed) << count;
      EXPECT_EQ(3, keyed->GetRefCount()) << count;
      context->ReleaseObject(keyed);
      context->ReleaseObject(plain);
    }
    for (const char16_t* missing : {u"m", u"m1000", u"", u"n0"}) {
      const unsigned units = SSystem::StringLength(missing);
      EXPECT_EQ(nullptr, table.FindLocked(missing, units, PLMemberTable::HashName(missing, units))) << count;
    }
    table.ResetValues(context);
  }
}

// Names of one hash, of the same length ("UUyR56", "pTk0Nu") and of two
// lengths ("ktbku", "kkapma"), a prefix, names holding a 0 unit and the
// empty name are told apart by every look-up, in small tables and in ones
// grown past the hash index's size; a name whose hash an entry has is not
// found for it.
TEST_F(PLMemberTableTest, LookUpsTellNamesOfOneHashApart) {
  const std::u16string sameHash[] = {u"UUyR56", u"pTk0Nu", u"ktbku", u"kkapma"};
  ASSERT_EQ(PLMemberTable::HashName(u"UUyR56", 6), PLMemberTable::HashName(u"pTk0Nu", 6));
  ASSERT_EQ(PLMemberTable::HashName(u"ktbku", 5), PLMemberTable::HashName(u"kkapma", 6));
  const std::u16string others[] = {u"U", u"UUyR5", u"UUyR567", std::u16string(u"p\0k", 3), std::u16string(u"p\0", 2),
                                   u"p", u""};
  struct Case {
    int filler;       // further names, to pass the hash index's size
    bool everyOther;  // only every other name of one hash is in the table
  };
  for (const Case& test : {Case{0, false}, Case{0, true}, Case{9, false}, Case{30, false}, Case{30, true}}) {
    PLMemberTable table;
    std::vector<std::u16string> held;
    std::vector<std::u16string> missing;
    for (size_t i = 0; i < std::size(sameHash); ++i) {
      (test.everyOther && i % 2 == 1 ? missing : held).push_back(sameHash[i]);
    }
    held.insert(held.end(), std::begin(others), std::end(others));
    for (int i = 0; i < test.filler; ++i) {
      held.push_back(u"f" + ZorvikTest::Text(SSystem::SString().FromInteger(i)));
    }
    for (size_t i = 0; i < held.size(); ++i) {
      table.Insert(held[i].c_str(), context->NewNumber(static_cast<int32_t>(i)), static_cast<int>(held[i].size()));
    }
    const std::string label = std::to_string(test.filler) + (test.everyOther ? " every other" : "");
    for (size_t i = 0; i < held.size(); ++i) {
      const std::u16string& name = held[i];
      const auto units = static_cast<unsigned>(name.size());
      PLMemberTable::Entry* entry = table.FindEntry(name.c_str(), static_cast<int>(units));
      ASSERT_NE(nullptr, entry) << label << " " << i;
      EXPECT_EQ(name, ZorvikTest::Text(entry->m_strName)) << label << " " << i;
      EXPECT_EQ(entry, table.FindEntry(name.c_str(), units, PLMemberTable::HashName(name.c_str(), units)));
      PLObject* locked = table.FindLocked(name.c_str(), static_cast<int>(units));
      EXPECT_EQ(entry->m_pValue, locked) << label << " " << i;
      context->ReleaseObject(locked);
      const int32_t at = table.Find(name.c_str(), static_cast<int>(units));
      ASSERT_GE(at, 0) << label << " " << i;
      EXPECT_EQ(entry, table.GetAt(at)) << label << " " << i;
      if (name.find(u'\0') == std::u16string::npos) {
        EXPECT_EQ(entry->m_pValue, table.FindValue(name.c_str())) << label << " " << i;
      }
    }
    for (const std::u16string& name : missing) {
      const auto units = static_cast<unsigned>(name.size());
      EXPECT_EQ(nullptr, table.FindEntry(name.c_str(), static_cast<int>(units))) << label;
      EXPECT_EQ(nullptr, table.FindValue(name.c_str())) << label;
      EXPECT_EQ(-1, table.Find(name.c_str(), static_cast<int>(units))) << label;
    }
    table.ResetValues(context);
  }
}

// Every way a table changes (inserts and stores, new names, removals by
// place and by entry, a swap of two tables, a reset table filled again)
// leaves each of its names found and every other name missing, in small
// tables and in ones grown past the hash index's size and back below it;
// the names include ones of one hash and many whose hashes share their low
// bits (one first slot of the index), so that a look-up must probe past
// that slot and tell them apart by the names themselves.
TEST_F(PLMemberTableTest, EveryChangeLeavesEachNameFoundAndNoOther) {
  std::vector<std::u16string> names = {u"UUyR56", u"pTk0Nu", u"", std::u16string(u"a\0b", 3), u"a"};
  const uint32_t slot = PLMemberTable::HashName(u"UUyR56", 6) & 63;
  for (int i = 0; names.size() < 30; ++i) {
    const std::u16string name = u"t" + ZorvikTest::Text(SSystem::SString().FromInteger(i));
    if ((PLMemberTable::HashName(name.c_str(), static_cast<unsigned>(name.size())) & 63) == slot || i % 97 == 0) {
      names.push_back(name);
    }
  }
  auto check = [&](PLMemberTable& table, const std::map<std::u16string, int>& model, const std::string& label) {
    ASSERT_EQ(static_cast<int32_t>(model.size()), table.GetCount()) << label;
    for (const std::u16string& name : names) {
      const auto units = static_cast<unsigned>(name.size());
      PLMemberTable::Entry* keyed = table.FindEntry(name.c_str(), units, PLMemberTable::HashName(name.c_str(), units));
      PLObject* noted = table.FindLocked(name.c_str(), static_cast<int>(units));
      const auto known = model.find(name);
      if (known == model.end()) {
        EXPECT_EQ(nullptr, keyed) << label << " name " << (&name - names.data());
        EXPECT_EQ(nullptr, noted) << label;
      } else {
        ASSERT_NE(nullptr, keyed) << label << " name " << (&name - names.data());
        EXPECT_EQ(name, ZorvikTest::Text(keyed->m_strName)) << label;
        EXPECT_EQ(std::to_string(known->second), TextOf(PLObject::Retain(keyed->m_pValue->Dereference()))) << label;
        EXPECT_EQ(keyed->m_pValue, noted) << label;
      }
      context->ReleaseObject(noted);
    }
  };
  for (size_t universe : {size_t{8}, size_t{16}, names.size()}) {
    PLMemberTable tables[2];
    std::map<std::u16string, int> models[2];
    std::mt19937 random(static_cast<unsigned>(universe));
    for (int step = 0; step < 700; ++step) {
      const int which = static_cast<int>(random() % 2);
      PLMemberTable& table = tables[which];
      std::map<std::u16string, int>& model = models[which];
      const std::u16string& name = names[random() % universe];
      const int units = static_cast<int>(name.size());
      const std::string label = std::to_string(universe) + " step " + std::to_string(step);
      const bool present = model.count(name) != 0;
      switch (random() % 7) {
        case 0:  // a store, which inserts a missing name
          context->ReleaseObject(table.SetCellLocked(context, name.c_str(), context->NewNumber(step), units));
          model[name] = step;
          break;
        case 1:  // a new name
          if (name.find(u'\0') == std::u16string::npos) {
            PLObject* value = context->NewNumber(step);
            const bool made = table.InsertNew(context, name.c_str(), value);
            EXPECT_EQ(!present, made) << label;
            if (made) {
              model[name] = step;
            } else {
              context->ReleaseObject(value);
            }
          }
          break;
        case 2: {  // a removal by place
          const int32_t at = table.Find(name.c_str(), units);
          EXPECT_EQ(present, at >= 0) << label;
          if (at >= 0) {
            context->ReleaseObject(table.RemoveAt(at));
          }
          model.erase(name);
          break;
        }
        case 3:  // a removal of the entry found
          if (PLMemberTable::Entry* entry = table.FindEntry(name.c_str(), units)) {
            context->ReleaseObject(table.RemoveEntry(entry));
          }
          model.erase(name);
          break;
        case 4:  // the two tables exchange their entries
          tables[0].Swap(tables[1]);
          std::swap(models[0], models[1]);
          break;
        case 5:  // emptied and filled again from a sorted list, as a call's scope is
          if (table.GetCount() <= static_cast<int32_t>(PLMemberTable::kIndexedCount)) {
            std::vector<SSystem::SString> sorted;
            for (const auto& known : model) {
              sorted.emplace_back(known.first.c_str(), static_cast<int>(known.first.size()));
            }
            std::vector<const SSystem::SString*> pointers;
            std::vector<uint32_t> hashes;
            std::vector<PLObject*> values;
            for (const SSystem::SString& text : sorted) {
              pointers.push_back(&text);
              hashes.push_back(PLMemberTable::HashName(text.GetString(), text.GetLength()));
              values.push_back(context->NewNumber(step));
            }
            table.ResetValues(context);
            if (!table.IsEmptySmall()) {
              for (PLObject* value : values) {
                context->ReleaseObject(value);
              }
              model.clear();
              break;
            }
            table.FillSorted(context, pointers.data(), hashes.data(), values.data(),
                             static_cast<unsigned>(values.size()));
            for (auto& known : model) {
              known.second = step;
            }
          }
          break;
        default:
          break;
      }
      check(table, model, label);
    }
    tables[0].ResetValues(context);
    tables[1].ResetValues(context);
  }
}

// Once the process has had a second thread, a member's look-up or store
// holds the engine-wide lock, which every other change of a shared table
// takes (the stress cases race them).
TEST_F(PLMemberTableTest, MemberLockHoldsTheEngineLockOnceThreadsRun) {
  std::thread([] {}).join();
  ASSERT_FALSE(ZPlatform::IsSingleThreaded());
  ASSERT_FALSE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
  {
    Palimor::PLMemberLock lock;
    EXPECT_TRUE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
    EXPECT_EQ(1, SSystem::g_csmutexGlobal->GetLockCount());
  }
  EXPECT_FALSE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
}

// A table brought back to a version it showed shows it again, and every
// change after that gets a version it never showed: an answer kept under
// the version of another state never holds. Versions of another table, or
// newer than any the table gave, are refused.
TEST_F(PLMemberTableTest, ReturnToVersionNeverGivesAVersionTwice) {
  PLMemberTable table;
  PLMemberTable other;
  std::vector<uint64_t> shown{table.GetVersion()};
  table.Insert(u"a", context->NewNumber(1));
  shown.push_back(table.GetVersion());
  table.Insert(u"b", context->NewNumber(2));
  shown.push_back(table.GetVersion());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(table.ReturnToVersion(shown[1])) << round;
    EXPECT_EQ(shown[1], table.GetVersion());
    table.NoteChange();
    for (uint64_t before : shown) {
      EXPECT_NE(before, table.GetVersion()) << round;
    }
    shown.push_back(table.GetVersion());
  }
  EXPECT_FALSE(table.ReturnToVersion(other.GetVersion()));
  EXPECT_FALSE(table.ReturnToVersion(table.GetVersion() + 1));
  EXPECT_FALSE(other.ReturnToVersion(shown[1]));
  EXPECT_EQ(shown.back(), table.GetVersion());
  table.ResetValues(context);
}

// SetCellLocked hands back what the member held before the store: nothing
// for a new member, the cell itself (then pointing at the new value) for a
// member in a cell, the value itself for one that held no cell.
TEST_F(PLMemberTableTest, CellStoreAnswersTheMemberItFound) {
  PLMemberTable table;
  PLObject* bare = context->NewNumber(3);
  PLObject* before = bare;  // overwritten by the store
  context->ReleaseObject(table.SetCellLocked(context, u"a", context->NewNumber(1), -1, &before));
  EXPECT_EQ(nullptr, before);
  PLObject* cell = table.FindLocked(u"a");
  context->ReleaseObject(table.SetCellLocked(context, u"a", context->NewNumber(2), -1, &before));
  EXPECT_EQ(cell, before);
  EXPECT_EQ("2", TextOf(PLObject::Retain(static_cast<Palimor::PLPointer*>(before)->GetTarget())));
  context->ReleaseObject(before);
  context->ReleaseObject(cell);
  table.Insert(u"b", PLObject::Retain(bare));
  context->ReleaseObject(table.SetCellLocked(context, u"b", context->NewNumber(4), -1, &before));
  EXPECT_EQ(bare, before);
  context->ReleaseObject(before);
  context->ReleaseObject(bare);
  table.ResetValues(context);
}

// An Integer that others hold, stored over a member's own Integer, is
// written into it only while nothing else holds that one: a holder of the
// member's Integer keeps its value, and the store replaces it with a copy.
TEST_F(PLMemberTableTest, IntegerStoresLeaveTheMembersIntegerToItsOtherHolders) {
  PLMemberTable table;
  PLObject* shared = context->NewInteger(5, Palimor::integerInt64);  // the test's, as a variable's
  context->ReleaseObject(table.SetCellLocked(context, u"a", PLObject::Retain(shared)));
  PLObject* cell = table.FindLocked(u"a");
  PLObject* held = static_cast<Palimor::PLPointer*>(cell)->AcquireTarget();
  EXPECT_NE(shared, held);
  static_cast<Palimor::PLInteger*>(shared)->SetValue(9, Palimor::integerInt64);
  context->ReleaseObject(table.SetCellLocked(context, u"a", PLObject::Retain(shared)));
  EXPECT_EQ("5", TextOf(PLObject::Retain(held)));
  PLObject* now = static_cast<Palimor::PLPointer*>(cell)->AcquireTarget();
  EXPECT_NE(held, now);
  EXPECT_EQ("9", TextOf(PLObject::Retain(now)));
  context->ReleaseObject(held);
  // Held by the member alone again: the next store writes into it.
  static_cast<Palimor::PLInteger*>(shared)->SetValue(7, Palimor::integerInt64);
  context->ReleaseObject(now);
  context->ReleaseObject(table.SetCellLocked(context, u"a", PLObject::Retain(shared)));
  EXPECT_EQ("7", TextOf(PLObject::Retain(static_cast<Palimor::PLPointer*>(cell)->GetTarget())));
  EXPECT_EQ("7", TextOf(PLObject::Retain(shared)));
  context->ReleaseObject(cell);
  context->ReleaseObject(shared);
  table.ResetValues(context);
}

// The look-ups and stores under the lock try the entry found last first:
// after inserts that move it, removals, a key of the same length and hash
// (UUyR56 and pTk0Nu), a prefix and names with a 0 unit, and in a table
// grown past the hash index's size, each answers what the table holds.
// Checked against a model over a seeded run of mixed operations.
TEST_F(PLMemberTableTest, LockedLookUpsAnswerWhatTheTableHoldsAfterEveryChange) {
  const std::u16string names[] = {u"UUyR56", u"pTk0Nu", u"UUyR5", u"a", u"b", u"", std::u16string(u"a\0b", 3),
                                  std::u16string(u"a\0c", 3), u"zz"};
  for (int filler : {0, 20}) {
    PLMemberTable table;
    std::map<std::u16string, int> model;
    for (int i = 0; i < filler; ++i) {
      const std::u16string name = u"f" + ZorvikTest::Text(SSystem::SString().FromInteger(i));
      table.Insert(name.c_str(), context->NewNumber(i), static_cast<int>(name.size()));
      model[name] = i;
    }
    std::mt19937 random(11 + filler);
    for (int step = 0; step < 600; ++step) {
      const std::u16string& name = names[random() % std::size(names)];
      const int units = static_cast<int>(name.size());
      const std::string label = std::to_string(filler) + " step " + std::to_string(step);
      switch (random() % 4) {
        case 0: {  // a store
          context->ReleaseObject(table.SetCellLocked(context, name.c_str(), context->NewNumber(step), units));
          model[name] = step;
          break;
        }
        case 1: {  // a removal
          const int32_t at = table.Find(name.c_str(), units);
          if (at >= 0) {
            context->ReleaseObject(table.RemoveAt(at));
          }
          EXPECT_EQ(at >= 0, model.erase(name) == 1) << label;
          break;
        }
        default: {  // look-ups, plain and keyed
          PLObject* found = table.FindLocked(name.c_str(), units);
          PLObject* keyed = table.FindLocked(name.c_str(), static_cast<unsigned>(units),
                                             PLMemberTable::HashName(name.c_str(), static_cast<unsigned>(units)));
          const auto known = model.find(name);
          if (known == model.end()) {
            EXPECT_EQ(nullptr, found) << label;
          } else {
            ASSERT_NE(nullptr, found) << label;
            EXPECT_EQ(std::to_string(known->second), TextOf(PLObject::Retain(found->Dereference()))) << label;
          }
          EXPECT_EQ(found, keyed) << label;
          context->ReleaseObject(found);
          context->ReleaseObject(keyed);
          break;
        }
      }
      ASSERT_EQ(static_cast<int32_t>(model.size()), table.GetCount()) << label;
    }
    table.ResetValues(context);
  }
}

TEST_F(PLMemberTableTest, BraceTextQuotesAndEscapesStrings) {
  auto* object = new PLGenericObject(nullptr, Palimor::typeGenericObject);
  object->GetMembers().Insert(u"x", context->NewNumber(2));
  object->GetMembers().Insert(u"a", context->NewNumber(1));
  object->GetMembers().Insert(u"s", context->NewString(u"say \"hi\""));
  object->GetMembers().Insert(u"n", nullptr);
  object->GetMembers().Insert(u"b", new PalimorTest::BareObject);
  EXPECT_EQ("{a:1,b:,s:\"say \\\"hi\\\"\",x:2,}", TextOf(object));
}

TEST_F(PLMemberTableTest, GenericObjectMembers) {
  auto* object = new PLGenericObject(nullptr, Palimor::typeGenericObject);
  EXPECT_EQ(nullptr, object->SetMember(context, u"missing", context->NewNumber(1)));
  EXPECT_EQ("missing は未定義のメンバです", TakeMessage());
  context->ReleaseObject(object->CreateMember(context, u"v", context->NewString(u"one")));
  EXPECT_EQ(nullptr, object->CreateMember(context, u"v", context->NewNumber(1)));
  EXPECT_EQ("v は二重定義です", TakeMessage());
  // Assignment goes through the member's own Assign: a cell takes the value.
  context->ReleaseObject(object->CreateMember(context, u"cell", context->NewPointer(nullptr, nullptr)));
  PLObject* cell = object->SetMember(context, u"cell", context->NewNumber(7));
  EXPECT_EQ("7", TextOf(cell));
  PLObject* kept = object->SetMember(context, u"cell", nullptr);
  EXPECT_EQ("null を代入しようとしています", TakeMessage());
  EXPECT_EQ("7", TextOf(kept));
  EXPECT_EQ(nullptr, object->DeleteMember(context, u"nothing"));
  EXPECT_EQ(2, object->GetMemberCount());
  EXPECT_EQ("one", TextOf(object->DeleteMember(context, u"v")));
  EXPECT_EQ(1, object->GetMemberCount());
  context->ReleaseObject(object);
}

TEST_F(PLMemberTableTest, FrozenAndReadOnlyMaps) {
  PLDynamicObject* map = NewMap();
  context->ReleaseObject(map->SetMember(context, u"a", context->NewNumber(1)));
  map->SetFreezeState(PLDynamicObject::freezeFrozen);
  EXPECT_EQ("2", TextOf(map->SetMember(context, u"a", context->NewNumber(2))));
  EXPECT_EQ(nullptr, map->SetMember(context, u"b", context->NewNumber(3)));
  EXPECT_EQ("メンバの追加は禁止されています", TakeMessage());
  EXPECT_EQ(nullptr, map->GetMember(context, u"b"));
  map->SetFreezeState(PLDynamicObject::freezeReadOnly);
  EXPECT_EQ(nullptr, map->SetMember(context, u"a", context->NewNumber(4)));
  EXPECT_EQ("メンバの変更は禁止されています", TakeMessage());
  EXPECT_EQ("{a:2,}", TextOf(map));
}

TEST_F(PLMemberTableTest, OpenMapPlaceholderCreatesTheMember) {
  PLDynamicObject* map = NewMap();
  PLObject* placeholder = map->GetMember(context, u"k");
  ASSERT_NE(nullptr, placeholder);
  EXPECT_FALSE(placeholder->IsTrue());
  EXPECT_EQ("undefined", TextOf(placeholder, false));
  PLObject* nine = context->NewNumber(9);
  context->ReleaseObject(placeholder->Assign(context, nine));
  context->ReleaseObject(nine);
  context->ReleaseObject(placeholder);
  EXPECT_EQ("9", TextOf(map->GetMember(context, u"k")));
  context->ReleaseObject(map);
}

// A member holds what a value stands for in a cell of its own: an object
// shared, a plain value another holds as the member's own copy.
TEST_F(PLMemberTableTest, MembersHoldDereferencedObjectsInCells) {
  PLDynamicObject* map = NewMap();
  PLObject* target = NewMap();
  PLObject* cell = map->SetMember(context, u"r", context->NewReference(PLObject::Retain(target)));
  EXPECT_EQ(Palimor::typePointer, cell->GetTypeCode());
  EXPECT_EQ(target, static_cast<Palimor::PLPointer*>(cell)->GetTarget());
  // A second assignment reuses the cell.
  PLObject* again = map->SetMember(context, u"r", context->NewNumber(1));
  EXPECT_EQ(cell, again);
  context->ReleaseObject(again);
  context->ReleaseObject(cell);
  context->ReleaseObject(target);
  PLObject* text = context->NewString(u"t");
  cell = map->SetMember(context, u"s", context->NewReference(PLObject::Retain(text)));
  PLObject* copy = static_cast<Palimor::PLPointer*>(cell)->GetTarget();
  EXPECT_NE(text, copy);
  EXPECT_EQ("t", TextOf(PLObject::Retain(copy)));
  context->ReleaseObject(cell);
  context->ReleaseObject(text);

  // CloneDeep: new cells sharing the values; Clone: new cells with clones.
  context->ReleaseObject(map->SetMember(context, u"v", context->NewString(u"v")));
  PLObject* value = PLObject::Retain(static_cast<Palimor::PLPointer*>(map->GetMembers().FindValue(u"v"))->GetTarget());
  auto* deep = static_cast<PLDynamicObject*>(map->CloneDeep(context));
  auto* plain = static_cast<PLDynamicObject*>(map->Clone(context));
  auto targetOf = [&](PLDynamicObject* object) {
    PLObject* member = object->GetMembers().FindLocked(u"v");
    PLObject* result = static_cast<Palimor::PLPointer*>(member)->GetTarget();
    EXPECT_NE(map->GetMembers().FindValue(u"v"), member);
    context->ReleaseObject(member);
    return result;
  };
  EXPECT_EQ(value, targetOf(deep));
  EXPECT_NE(value, targetOf(plain));
  EXPECT_EQ("v", TextOf(PLObject::Retain(targetOf(plain))));
  context->ReleaseObject(deep);
  context->ReleaseObject(plain);
  context->ReleaseObject(value);
  context->ReleaseObject(map);
}

TEST_F(PLMemberTableTest, ValueClassConvertsOrRefuses) {
  auto* point = new Palimor::PLClass(machine->GetBuiltins().pClass, u"Point");
  point->Initialize(context);
  auto* other = new Palimor::PLClass(machine->GetBuiltins().pClass, u"Other");
  other->Initialize(context);
  PLDynamicObject* map = NewMap();
  map->SetValueClassSetting(point);
  PLObject* instance = point->NewInstance(context, nullptr);
  context->ReleaseObject(map->SetMember(context, u"p", instance));
  EXPECT_FALSE(context->HasException());
  PLObject* stranger = other->NewInstance(context, nullptr);
  EXPECT_EQ(nullptr, map->SetMember(context, u"q", stranger));
  EXPECT_EQ("Point へ型変換できません", TakeMessage());
  // Null stores a typed null.
  PLObject* cell = map->SetMember(context, u"n", nullptr);
  ASSERT_NE(nullptr, cell);
  EXPECT_EQ(nullptr, cell->Dereference());
  context->ReleaseObject(cell);
  EXPECT_EQ(2, map->GetMemberCount());
  context->ReleaseObject(map);
  context->ReleaseObject(point);
  context->ReleaseObject(other);
}

TEST_F(PLMemberTableTest, DumpWritesOneLinePerMember) {
  auto* object = new PLGenericObject(nullptr, Palimor::typeGenericObject);
  object->GetMembers().Insert(u"n", nullptr);
  object->GetMembers().Insert(u"s", context->NewString(u"x"));
  PalimorTest::StringSink sink;
  object->Dump(sink, 2, SSystem::SString(u"  "));
  EXPECT_EQ("\r\n  n =  : null\r\n  s = String : \"x\"", sink.text);
  context->ReleaseObject(object);
}

// A member token's kept answer (FindOwnEntry) is the entry the look-up
// would find now: after the object's table or its class's functions
// changed, for another object at the same token, and for each of two
// objects read in turn. A function of the class hides the entry.
TEST_F(PLMemberTableTest, KeptMemberAnswersFollowTheTableAndTheClass) {
  const Palimor::PLCodeSymbol x(0, SSystem::SString(u"x"));
  const Palimor::PLCodeSymbol size(0, SSystem::SString(u"size"));
  auto* type = new Palimor::PLClass(machine->GetBuiltins().pClass, u"Kept");
  type->Initialize(context);
  auto* a = new PLDynamicObject(type);
  auto* b = new PLDynamicObject(type);
  auto entryOf = [](PLDynamicObject* object, const char16_t* name) { return object->GetMembers().FindEntry(name); };
  a->GetMembers().Insert(u"x", context->NewInteger(1, Palimor::integerInt64));
  b->GetMembers().Insert(u"y", context->NewInteger(2, Palimor::integerInt64));
  b->GetMembers().Insert(u"x", context->NewInteger(3, Palimor::integerInt64));
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(entryOf(a, u"x"), a->FindOwnEntry(&x)) << round;
    EXPECT_EQ(entryOf(b, u"x"), b->FindOwnEntry(&x)) << round;
  }
  // The name removed, missing, then inserted again into a new entry.
  context->ReleaseObject(a->GetMembers().RemoveEntry(entryOf(a, u"x")));
  EXPECT_EQ(nullptr, a->FindOwnEntry(&x));
  EXPECT_EQ(nullptr, a->FindOwnEntry(&x));
  a->GetMembers().Insert(u"w", nullptr);
  a->GetMembers().Insert(u"x", context->NewInteger(4, Palimor::integerInt64));
  ASSERT_NE(nullptr, entryOf(a, u"x"));
  EXPECT_EQ(entryOf(a, u"x"), a->FindOwnEntry(&x));
  // Grown past the hash index's size, every entry moved into it.
  for (int i = 0; i < 40; ++i) {
    const std::u16string name = u"k" + ZorvikTest::Text(SSystem::SString().FromInteger(i));
    a->GetMembers().Insert(name.c_str(), nullptr);
    EXPECT_EQ(entryOf(a, u"x"), a->FindOwnEntry(&x)) << i;
  }
  // A function of the class under the name, added after the answer was
  // kept and removed again.
  auto* function = new Palimor::PLFunctionObject(machine->GetBuiltins().pFunction);
  function->AddPrototype(new Palimor::PLFunctionPrototype(), true);
  type->SetFunction(context, u"x", function);
  EXPECT_EQ(nullptr, a->FindOwnEntry(&x));
  EXPECT_EQ(nullptr, b->FindOwnEntry(&x));
  type->RemoveFunction(context, u"x");
  EXPECT_EQ(entryOf(a, u"x"), a->FindOwnEntry(&x));
  EXPECT_EQ(entryOf(b, u"x"), b->FindOwnEntry(&x));
  // An object of another class at the same token: that class's function.
  PLDynamicObject* map = NewMap();
  map->GetMembers().Insert(u"size", context->NewInteger(5, Palimor::integerInt64));
  a->GetMembers().Insert(u"size", context->NewInteger(6, Palimor::integerInt64));
  EXPECT_EQ(entryOf(a, u"size"), a->FindOwnEntry(&size));
  EXPECT_EQ(nullptr, map->FindOwnEntry(&size));
  EXPECT_EQ(entryOf(a, u"size"), a->FindOwnEntry(&size));
  context->ReleaseObject(map);
  context->ReleaseObject(a);
  context->ReleaseObject(b);
  context->ReleaseObject(type);
}

}  // namespace
