// Palimor::PLMemberAnswer: what one member token's look-up in an object
// literal or map found last (`p.x` read in arithmetic or assigned), so that
// the token's next look-up in the same unchanged object reaches the
// member's entry at once, without asking the class's function table and
// searching the object's own table again.
//
// An answer holds while the object's table shows the version noted (its
// high half is unique to the table, its low half moves with every change
// of the names it holds or of an entry's value: the entry kept is alive
// and still the name's), the object's class is the class noted and the
// class stamp is the one read before the look-up (a change of any class's
// function table and a class's end move it on: the class noted is alive
// and still has no function of the name). An answer may give no entry
// (the table has none of the name, or a function of the class has it):
// the caller then goes the general way, as it would without an answer.
//
// Written and read without a lock, so only while the process has one
// thread (ZPlatform::IsSingleThreaded): a token is shared by every thread
// that runs its tree, and a thread can only start after the look-up ends.
#pragma once

#include <cstdint>

#include "common/palimor/pl_member_table.h"

namespace Palimor {

class PLClass;

class PLMemberAnswer {
 public:
  // Whether the answer was kept for table, of an object of class type, at
  // classStamp, and still holds.
  [[gnu::always_inline]] bool Holds(const PLMemberTable& table, const PLClass* type, uint64_t classStamp) const {
    return ((table.GetVersion() ^ m_nVersion) | (classStamp ^ m_nClassStamp)) == 0 && type == m_pClass;
  }
  // The entry a holding answer gives, or null.
  PLMemberTable::Entry* GetEntry() const { return m_pEntry; }
  // Keeps entry (null: none to read) as the answer in table, of an object
  // of class type, with the class stamp read before the look-up.
  void Keep(const PLMemberTable& table, const PLClass* type, uint64_t classStamp, PLMemberTable::Entry* entry) {
    m_nVersion = table.GetVersion();
    m_nClassStamp = classStamp;
    m_pClass = type;
    m_pEntry = entry;
  }

 private:
  uint64_t m_nVersion = 0;  // 0: no answer (a table's serial is never 0)
  uint64_t m_nClassStamp = 0;
  const PLClass* m_pClass = nullptr;
  PLMemberTable::Entry* m_pEntry = nullptr;
};

}  // namespace Palimor
