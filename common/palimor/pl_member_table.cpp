// Palimor::PLMemberTable: named members in ordinal name order.
#include "common/palimor/pl_member_table.h"

#include <algorithm>
#include <cstring>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_reference.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_integer.h"
#include "common/system/s_stream.h"

namespace Palimor {

namespace {

// A negative length means the name ends at its terminator, and a null name then has no units. A
// length given is taken as it stands, so that a name may hold 0 units.
unsigned NameLength(const char16_t* name, int length) {
  if (length >= 0) {
    return static_cast<unsigned>(length);
  }
  return name != nullptr ? SSystem::StringLength(name) : 0;
}

// Ordinal order of units, a prefix first; names may hold 0 units.
int CompareNames(const char16_t* a, unsigned aLength, const char16_t* b, unsigned bLength) {
  // The first differing unit decides, otherwise the shorter name comes first: "ab" against "abc"
  // agrees on 2 units, then 2 < 3 gives -1. The units widen to int before the subtraction, so it
  // cannot overflow.
  unsigned common = std::min(aLength, bLength);
  for (unsigned i = 0; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
  }
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

int CompareEntries(const PLMemberTable::Entry* a, const PLMemberTable::Entry* b) {
  return CompareNames(a->m_strName.GetString(), a->m_strName.GetLength(), b->m_strName.GetString(),
                      b->m_strName.GetLength());
}

// Whether two names of length units hold the same units, read two at a
// time (most look-ups compare the name they find in full, and a call of
// the library's compare costs more than a short name's units).
bool SameNameUnits(const char16_t* a, const char16_t* b, unsigned length) {
  // Both names must hold length units. For 5 units, two pairs cover units 0 to 3 and the last line
  // compares unit 4. The pairs are read through memcpy because a name need only be aligned for one
  // unit.
  const unsigned pairs = length / 2;
  for (unsigned i = 0; i < pairs; ++i) {
    uint32_t left;
    uint32_t right;
    std::memcpy(&left, a + 2 * i, sizeof left);
    std::memcpy(&right, b + 2 * i, sizeof right);
    if (left != right) {
      return false;
    }
  }
  return (length & 1u) == 0 || a[length - 1] == b[length - 1];
}

// The hash and the length turn most entries away before any text is read. The units are still
// compared, since two different names can share a hash.
bool NameMatches(const PLMemberTable::Entry* entry, const char16_t* name, unsigned length, uint32_t hash) {
  return entry->m_nHash == hash && entry->m_strName.GetLength() == length &&
         SameNameUnits(entry->m_strName.GetString(), name, length);
}

PLObject* CopyValue(PLContext* context, PLObject* value, bool deep) {
  if (value == nullptr) {
    return nullptr;
  }
  return deep ? value->CloneDeep(context) : value->Clone(context);
}

}  // namespace

PLMemberTable::~PLMemberTable() { Clear(); }

// The first serial is 1 << 32, so the high half is never 0 at the start and the low half is left
// free for counting changes. Relaxed order is enough: the serials only have to differ.
uint64_t PLMemberTable::NewSerial() {
  static uint64_t s_nSerial = 0;
  return __atomic_add_fetch(&s_nSerial, 1, __ATOMIC_RELAXED) << 32;
}

void PLMemberTable::EnsureSorted() {
  if (IsSorted()) {
    return;
  }
  PLGlobalLock lock;
  // Tested again under the lock, because another thread may have sorted the table while this one
  // waited.
  if (!IsSorted()) {
    SortTail();
  }
}

// Needs the first m_nSorted entries in name order already, so only the appended ones are sorted
// and then merged in: b, d with the tail c, a becomes b, d, a, c and then a, b, c, d. The sorted
// count is stored last, with release order, so that it is not published ahead of the new order.
void PLMemberTable::SortTail() {
  Entry** begin = m_entries.begin();
  Entry** middle = begin + m_nSorted;
  Entry** end = m_entries.end();
  auto less = [](const Entry* a, const Entry* b) { return CompareEntries(a, b) < 0; };
  std::sort(middle, end, less);
  std::inplace_merge(begin, middle, end, less);
  __atomic_store_n(&m_nSorted, m_entries.GetLength(), __ATOMIC_RELEASE);
}

// Searches the sorted entries only; an appended tail is not seen. When the name is missing, the
// result is the place to insert it: for d among a, c, e, c sends low to 2, e sends high to 2, and
// 2 is returned.
int32_t PLMemberTable::BinarySearch(const char16_t* name, unsigned length, bool& found) const {
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(m_nSorted);
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    const SSystem::SString& at = m_entries[middle]->m_strName;
    int order = CompareNames(at.GetString(), at.GetLength(), name, length);
    if (order == 0) {
      found = true;
      return middle;
    }
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  found = false;
  return low;
}

// The index counts in name order, not in order of insertion, so an insertion or removal can give
// it to another entry. Outside the range the answer is null, which callers use to end a walk.
PLMemberTable::Entry* PLMemberTable::GetAt(int32_t index) {
  if (index < 0 || index >= GetCount()) {
    return nullptr;
  }
  EnsureSorted();
  return m_entries[index];
}

// The name's hash is cheaper than a binary search's comparisons of texts,
// small tables included: their stored hashes decide almost every entry.
PLMemberTable::Entry* PLMemberTable::FindEntry(const char16_t* name, int length) const {
  unsigned units = NameLength(name, length);
  return FindEntry(name, units, PLMemberTable::HashName(name, units));
}

PLMemberTable::Entry* PLMemberTable::FindEntryKeyed(const char16_t* name, unsigned units, uint32_t hash) const {
  if (m_pIndex == nullptr) {
    // Small tables: the stored hashes decide almost every entry at once.
    for (Entry* entry : m_entries) {
      if (NameMatches(entry, name, units, hash)) {
        return entry;
      }
    }
    return nullptr;
  }
  // Linear probing from the hash's home slot. An empty slot proves the name absent, and one is
  // always reached because IndexAdd and RebuildIndex keep at least half of the slots empty.
  for (unsigned slot = hash & m_nIndexMask;; slot = (slot + 1) & m_nIndexMask) {
    Entry* entry = m_pIndex[slot];
    if (entry == nullptr) {
      return nullptr;
    }
    if (NameMatches(entry, name, units, hash)) {
      return entry;
    }
  }
}

// Tries the entry the last search found before it hashes anything. The search writes the note, so
// FindLocked and SetCellLocked call it under the member lock.
PLMemberTable::Entry* PLMemberTable::FindEntryNoted(const char16_t* name, unsigned units) {
  if (m_pIndex != nullptr) {
    return FindEntry(name, units, HashName(name, units));
  }
  const unsigned count = m_entries.GetLength();
  Entry* const* entries = m_entries.GetData();
  const unsigned noted = m_nNotedAt;
  // The noted pointer is compared with the entry now at its position before it is read. After a
  // removal or a sort the two differ, and an entry already deleted is not touched.
  if (noted < count && entries[noted] == m_pNoted && m_pNoted->m_strName.GetLength() == units &&
      SameNameUnits(m_pNoted->m_strName.GetString(), name, units)) {
    return m_pNoted;
  }
  const uint32_t hash = HashName(name, units);
  for (unsigned i = 0; i < count; ++i) {
    if (NameMatches(entries[i], name, units, hash)) {
      m_pNoted = entries[i];
      m_nNotedAt = i;
      return entries[i];
    }
  }
  return nullptr;
}

int32_t PLMemberTable::Find(const char16_t* name, int length) {
  unsigned units = NameLength(name, length);
  // With an index, a missing name is answered here without sorting the appended entries. Only a
  // name that is present needs its position, and so the name order.
  if (m_pIndex != nullptr && FindEntry(name, length) == nullptr) {
    return -1;
  }
  EnsureSorted();
  bool found;
  int32_t at = BinarySearch(name, units, found);
  return found ? at : -1;
}

// entry is already in m_entries.
void PLMemberTable::IndexAdd(Entry* entry) {
  // The entry is counted already, so a rebuild places it too, and adding it again would leave it
  // in two slots. With 64 slots, the 33rd entry gives 66 > 64 and the index grows to 128.
  if (m_entries.GetLength() * 2 > m_nIndexMask + 1) {
    RebuildIndex();
    return;
  }
  unsigned slot = entry->m_nHash & m_nIndexMask;
  while (m_pIndex[slot] != nullptr) {
    slot = (slot + 1) & m_nIndexMask;
  }
  m_pIndex[slot] = entry;
}

// The entry must be in the index, as the first loop has no other end, and its hash must be the one
// it was placed with. Call this before the entry is deleted.
void PLMemberTable::IndexRemove(Entry* entry) {
  unsigned slot = entry->m_nHash & m_nIndexMask;
  while (m_pIndex[slot] != entry) {
    slot = (slot + 1) & m_nIndexMask;
  }
  // Backward shift: later entries of the probe run move into the gap.
  for (unsigned next = (slot + 1) & m_nIndexMask; m_pIndex[next] != nullptr;
       next = (next + 1) & m_nIndexMask) {
    unsigned home = m_pIndex[next]->m_nHash & m_nIndexMask;
    // Whether the entry's home lies after the gap and up to its own slot, also across the wrap.
    // Gap 5, entry at 7: home 6 stays, as a search from 6 would miss it in slot 5; home 4 moves to
    // 5. Gap 62, entry at 1: home 63 stays.
    bool between = slot <= next ? (home > slot && home <= next) : (home > slot || home <= next);
    if (!between) {
      m_pIndex[slot] = m_pIndex[next];
      slot = next;
    }
  }
  m_pIndex[slot] = nullptr;
}

// The capacity is a power of two, so that the mask can stand for a division, and at least twice
// the entries plus one: 33 entries need 68 slots and get 128. The old index is dropped whole, so
// nothing of it has to be valid.
void PLMemberTable::RebuildIndex() {
  unsigned capacity = 64;
  while (capacity < (m_entries.GetLength() + 1) * 2) {
    capacity *= 2;
  }
  vkl_stub_free(m_pIndex);
  m_pIndex = static_cast<Entry**>(SSystem::AllocateMemory(sizeof(Entry*) * capacity));
  std::fill(m_pIndex, m_pIndex + capacity, nullptr);
  m_nIndexMask = capacity - 1;
  for (Entry* entry : m_entries) {
    unsigned slot = entry->m_nHash & m_nIndexMask;
    while (m_pIndex[slot] != nullptr) {
      slot = (slot + 1) & m_nIndexMask;
    }
    m_pIndex[slot] = entry;
  }
}

// The entry takes over the caller's reference to value. The name is not looked up first, so the
// caller must know that the table has none of it.
void PLMemberTable::Insert(const char16_t* name, PLObject* value, int length) {
  InsertEntry(new Entry, name, value, length);
}

// For a table without an index whose entries are all in name order, with at the place BinarySearch
// gave. The insertion then keeps the whole array sorted, and the entry that passes kIndexedCount
// makes the first index.
void PLMemberTable::PlaceEntry(Entry* entry, int32_t at, const char16_t* name, unsigned units, PLObject* value) {
  // A recycled entry often comes back for the same name (a call's parameters).
  if (entry->m_strName.GetLength() != units || CompareNames(entry->m_strName.GetString(), units, name, units) != 0) {
    entry->Name(name, units);
  }
  entry->m_pValue = value;
  entry->m_nHash = PLMemberTable::HashName(name, units);
  m_entries.InsertAt(static_cast<unsigned>(at), entry);
  NoteChange();
  __atomic_store_n(&m_nSorted, m_entries.GetLength(), __ATOMIC_RELEASE);
  if (m_entries.GetLength() > kIndexedCount) {
    RebuildIndex();
  }
}

// On false nothing has changed and value's reference is still the caller's; on true the entry
// holds it. A recycled entry is taken only once a duplicate is ruled out, so none has to be given
// back.
bool PLMemberTable::InsertNew(PLContext* context, const char16_t* name, PLObject* value) {
  unsigned units = NameLength(name, -1);
  if (m_pIndex != nullptr) {
    if (FindEntry(name, units, PLMemberTable::HashName(name, units)) != nullptr) {
      return false;
    }
    Entry* recycled = context != nullptr ? context->TakeMemberEntry() : nullptr;
    InsertEntry(recycled != nullptr ? recycled : new Entry, name, value, static_cast<int>(units));
    return true;
  }
  bool found;
  int32_t at = BinarySearch(name, units, found);
  if (found) {
    return false;
  }
  Entry* recycled = context != nullptr ? context->TakeMemberEntry() : nullptr;
  PlaceEntry(recycled != nullptr ? recycled : new Entry, at, name, units, value);
  return true;
}

// Made for an empty table: entries already there would be overwritten and lost. The names must be
// distinct and in CompareNameOrder's order with their own hashes, since the table is marked sorted
// without a check. The references in values pass to the entries.
void PLMemberTable::FillSorted(PLContext* context, const SSystem::SString* const* names, const uint32_t* hashes,
                              PLObject* const* values, unsigned count) {
  m_entries.SetLength(count);
  for (unsigned i = count; i-- > 0;) {
    Entry* entry = context != nullptr ? context->TakeMemberEntry() : nullptr;
    if (entry == nullptr) {
      entry = new Entry;
    }
    const SSystem::SString& name = *names[i];
    // Units copied, never the buffer shared: the names belong to a
    // prototype that other threads call too.
    if (entry->m_nHash != hashes[i] || !(entry->m_strName == name)) {
      entry->Name(name.GetString(), name.GetLength());
    }
    entry->m_pValue = values[i];
    entry->m_nHash = hashes[i];
    m_entries[i] = entry;
  }
  __atomic_store_n(&m_nSorted, count, __ATOMIC_RELEASE);
  NoteChange();
}

int PLMemberTable::CompareNameOrder(const SSystem::SString& a, const SSystem::SString& b) {
  return CompareNames(a.GetString(), a.GetLength(), b.GetString(), b.GetLength());
}

void PLMemberTable::InsertEntry(Entry* entry, const char16_t* name, PLObject* value, int length) {
  unsigned units = NameLength(name, length);
  if (m_pIndex == nullptr) {
    bool found;
    int32_t at = BinarySearch(name, units, found);
    PlaceEntry(entry, at, name, units, value);
    return;
  }
  entry->Name(name, units);
  entry->m_pValue = value;
  entry->m_nHash = PLMemberTable::HashName(name, units);
  // Worked out before the entry is added. After a, c a new d keeps the table sorted, while a new b
  // is left in the tail until EnsureSorted is asked. Appending spares a large table from moving
  // its array at each insertion.
  bool inOrder = IsSorted() && (m_entries.GetLength() == 0 || CompareEntries(m_entries[m_entries.GetLength() - 1], entry) < 0);
  m_entries.Add(entry);
  IndexAdd(entry);
  NoteChange();
  if (inOrder) {
    __atomic_store_n(&m_nSorted, m_entries.GetLength(), __ATOMIC_RELEASE);
  }
}

// The entry takes over the caller's reference to value, and the result is a second one that the
// caller must let go of. The old value goes last, when the entry already shows the new one,
// because its end may look at this table.
PLObject* PLMemberTable::Set(PLContext* context, const char16_t* name, PLObject* value) {
  if (Entry* entry = FindEntry(name)) {
    PLObject* old = entry->m_pValue;
    entry->m_pValue = value;
    NoteChange();
    ReleaseValue(context, old);
  } else {
    Entry* recycled = context != nullptr ? context->TakeMemberEntry() : nullptr;
    InsertEntry(recycled != nullptr ? recycled : new Entry, name, value, -1);
  }
  return PLObject::Retain(value);
}

// The entry's reference passes to the caller. Null means an index out of range or an entry that
// held null.
PLObject* PLMemberTable::RemoveAt(int32_t index) {
  if (index < 0 || index >= GetCount()) {
    return nullptr;
  }
  EnsureSorted();
  Entry* entry = m_entries[index];
  if (m_pIndex != nullptr) {
    IndexRemove(entry);
  }
  m_entries.RemoveBetween(static_cast<unsigned>(index), 1);
  __atomic_store_n(&m_nSorted, m_entries.GetLength(), __ATOMIC_RELEASE);
  NoteChange();
  PLObject* value = entry->m_pValue;
  delete entry;
  return value;
}

// The entry must be in this table, as the search for its position has no other end. The table is
// not sorted for it, so the position is found by walking the array.
PLObject* PLMemberTable::RemoveEntry(Entry* entry) {
  unsigned at = 0;
  while (m_entries[at] != entry) {
    ++at;
  }
  if (m_pIndex != nullptr) {
    IndexRemove(entry);
  }
  m_entries.RemoveBetween(at, 1);
  // The entries before the appended ones stay in name order.
  if (at < m_nSorted) {
    __atomic_store_n(&m_nSorted, m_nSorted - 1, __ATOMIC_RELEASE);
  }
  NoteChange();
  PLObject* value = entry->m_pValue;
  delete entry;
  return value;
}

void PLMemberTable::Swap(PLMemberTable& other) {
  m_entries.Swap(other.m_entries);
  std::swap(m_nSorted, other.m_nSorted);
  std::swap(m_pIndex, other.m_pIndex);
  std::swap(m_nIndexMask, other.m_nIndexMask);
  // Both tables now hold other entries, so both versions move on and answers kept for either stop
  // holding.
  NoteChange();
  other.NoteChange();
}

// The references pass to values, which gets no nulls. Each entry is cleared as its value is taken,
// so the value has one owner.
void PLMemberTable::MoveValuesTo(SSystem::SPointerArray<PLObject>& values) {
  for (Entry* entry : m_entries) {
    if (entry->m_pValue != nullptr) {
      values.Add(entry->m_pValue);
      entry->m_pValue = nullptr;
    }
  }
  DeleteEntries();
}

// Deletes the entries without releasing their values, so a caller must have taken those first. The
// index goes too, as its slots would point to deleted entries.
void PLMemberTable::DeleteEntries() {
  for (Entry* entry : m_entries) {
    delete entry;
  }
  m_entries.RemoveAll();
  m_nSorted = 0;
  NoteChange();
  vkl_stub_free(m_pIndex);
  m_pIndex = nullptr;
  m_nIndexMask = 0;
}

// Values are released after the table is empty: what their end runs may look
// at this table again.
void PLMemberTable::Clear() {
  SSystem::SPointerArray<Entry> entries;
  entries.Swap(m_entries);
  // The array is already swapped out, so this deletes no entry here: it drops the index, sets the
  // sorted count to 0 and moves the version on.
  DeleteEntries();
  for (Entry* entry : entries) {
    PLObject::Release(entry->m_pValue);
    delete entry;
  }
}

namespace {

// How deep resets of shared values run inside one another on this thread.
thread_local int t_resetDepth = 0;
// Resetting a shared value can reach another table's ResetValues and nest. Below this depth values
// are only released, which bounds the stack these resets use.
constexpr int kMaxSharedResetDepth = 64;

// The machine's shut-down breaks the cycles its values make: a value others
// still hold is reset, and so is the object a cell refers to when something
// besides the cell holds it (`o.y = o` gives the object a cell of its own
// that refers back to it), first, while the cell still holds it.
void ResetShared(PLContext* context, PLObject* value) {
  PLObject* target = value->Dereference();
  // A value that is its own target is left to the second test, so that it is not reset twice. A
  // count above 1 means that something besides the cell holds the target.
  if (target != nullptr && target != value && target->GetRefCount() > 1) {
    target->Reset(context);
  }
  if (value->GetRefCount() > 1) {
    value->Reset(context);
  }
}

}  // namespace

// A value the table held the last reference to is reset by its own end (its
// pool or its finalization), which runs without deep recursion. Values others
// still hold stay as they are (a member read out of a map that then goes
// keeps its value), unless the machine shuts down.
void PLMemberTable::ResetValues(PLContext* context, bool resetShared) {
  SSystem::SPointerArray<Entry> entries;
  // Room on the stack for a small table's entries, so that emptying it allocates nothing. In the
  // other case taken points into entries, which must live until the loop ends.
  Entry* small[kIndexedCount];
  Entry** taken = small;
  unsigned count = m_entries.GetLength();
  if (context != nullptr && m_pIndex == nullptr && count <= kIndexedCount) {
    // A small table keeps its array for the names it gets next (a pooled
    // scope's); its entries go to the context for reuse.
    std::copy(m_entries.begin(), m_entries.end(), small);
    m_entries.SetLength(0);
    m_nSorted = 0;
    NoteChange();
  } else {
    entries.Swap(m_entries);
    DeleteEntries();
    taken = entries.GetData();
  }
  ++t_resetDepth;
  for (unsigned i = 0; i < count; ++i) {
    Entry* entry = taken[i];
    PLObject* value = entry->m_pValue;
    // Cleared before the release, so that the entry goes back to the context holding no value.
    entry->m_pValue = nullptr;
    if (value != nullptr) {
      if (resetShared && t_resetDepth <= kMaxSharedResetDepth) {
        ResetShared(context, value);
      }
      ReleaseValue(context, value);
    }
    if (context != nullptr) {
      context->RecycleMemberEntry(entry);
    } else {
      delete entry;
    }
  }
  --t_resetDepth;
}

// Copies entry by entry in name order. In the locked form the lock is held to read an entry and
// again to store its copy, but not while the value is cloned; the reference taken keeps the value
// alive in between. Another thread may change other between two steps.
void PLMemberTable::CopyFrom(PLContext* context, PLMemberTable& other, bool deep, bool locked) {
  if (locked) {
    ClearLocked();
  } else {
    Clear();
  }
  SSystem::SString name;
  for (int32_t i = 0;; ++i) {
    PLObject* value;
    if (locked) {
      PLGlobalLock lock;
      // This also checks the index and puts the table in name order, so the read of m_entries[i]
      // below, under the same lock, is in range and belongs to that name.
      if (!other.GetNameLocked(i, name)) {
        break;
      }
      value = PLObject::Retain(other.m_entries[i]->m_pValue);
    } else {
      Entry* entry = other.GetAt(i);
      if (entry == nullptr) {
        break;
      }
      name = entry->m_strName;
      value = PLObject::Retain(entry->m_pValue);
    }
    PLObject* copy = CopyValue(context, value, deep);
    if (copy != nullptr && !locked) {
      copy->SetModifiers(value->GetModifiers());
    }
    ReleaseValue(context, value);
    if (locked) {
      PLGlobalLock lock;
      Set(context, name.GetString(), copy);
    } else {
      Set(context, name.GetString(), copy);
    }
    // Set kept the copy's first reference and returned a second, which is let go of here. A null
    // copy still leaves an entry of the name.
    PLObject::Release(copy);
  }
}

void PLMemberTable::CopyDeep(PLContext* context, PLMemberTable& other) { CopyFrom(context, other, true, false); }
void PLMemberTable::Copy(PLContext* context, PLMemberTable& other) { CopyFrom(context, other, false, false); }
void PLMemberTable::CopyDeepLocked(PLContext* context, PLMemberTable& other) {
  CopyFrom(context, other, true, true);
}
void PLMemberTable::CopyLocked(PLContext* context, PLMemberTable& other) { CopyFrom(context, other, false, true); }

void PLMemberTable::Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) {
  SSystem::SString inner = indent;
  inner += u'\t';
  // Each member starts a new line at this depth's indent, in name order, and its value writes its
  // own members one tab deeper.
  for (int32_t i = 0; i < GetCount(); ++i) {
    Entry* entry = GetAt(i);
    SSystem::SString line(u"\r\n");
    line += indent;
    line += entry->m_strName;
    line += u" = ";
    PLObject* value = entry->m_pValue;
    if (value == nullptr) {
      line += u" : null";
    } else {
      if (const char16_t* type = value->GetTypeName()) {
        line += type;
      }
      line += u" : ";
    }
    out.WriteText(line.GetString(), static_cast<int>(line.GetLength()), SSystem::SString::CHARSET_UTF8);
    if (value != nullptr) {
      value->Dump(out, depth, inner);
    }
  }
}

PLObject* PLMemberTable::FindLocked(const char16_t* name, int length) {
  PLMemberLock lock;
  Entry* entry = FindEntryNoted(name, NameLength(name, length));
  // The reference is taken before the lock is let go, so the value outlives a removal by another
  // thread. Null stands both for a missing name and for an entry holding null.
  return entry != nullptr ? PLObject::Retain(entry->m_pValue) : nullptr;
}

// For a caller that has the hash already. It must be HashName's for these units, or a name that is
// present is not found.
PLObject* PLMemberTable::FindLocked(const char16_t* name, unsigned length, uint32_t hash) {
  PLMemberLock lock;
  Entry* entry = FindEntry(name, length, hash);
  return entry != nullptr ? PLObject::Retain(entry->m_pValue) : nullptr;
}

PLObject* PLMemberTable::GetAtLocked(int32_t index) {
  PLMemberLock lock;
  Entry* entry = GetAt(index);
  return entry != nullptr ? PLObject::Retain(entry->m_pValue) : nullptr;
}

bool PLMemberTable::GetNameLocked(int32_t index, SSystem::SString& name) {
  PLMemberLock lock;
  Entry* entry = GetAt(index);
  if (entry == nullptr) {
    return false;
  }
  name = entry->m_strName;
  return true;
}

// The entries are taken under the lock and their values released after it, so that code run by a
// value's end does not run with the lock held.
void PLMemberTable::ClearLocked() {
  SSystem::SPointerArray<Entry> entries;
  {
    PLGlobalLock lock;
    entries.Swap(m_entries);
    DeleteEntries();
  }
  for (Entry* entry : entries) {
    PLObject::Release(entry->m_pValue);
    delete entry;
  }
}

void PLMemberTable::ResetValuesLocked(PLContext* context) {
  // A table of this call's own takes the entries, so the values can be reset without the lock. It
  // gets no index, as DeleteEntries frees this table's.
  PLMemberTable taken;
  {
    PLGlobalLock lock;
    taken.m_entries.Swap(m_entries);
    taken.m_nSorted = m_nSorted;
    DeleteEntries();
  }
  taken.ResetValues(context);
}

// Writes the number into the Integer the member's cell already refers to, which spares a new
// value. Value must be an Integer and stays the caller's. Null means nothing was done, before
// included. The entry keeps its cell, so the table's version does not move.
PLObject* PLMemberTable::StoreIntoSoleInteger(const char16_t* name, unsigned length, const PLObject* value,
                                               PLObject** before) {
  const auto* integer = static_cast<const PLInteger*>(value);
  PLMemberLock lock;
  Entry* entry = FindEntryNoted(name, length);
  PLObject* cell = entry != nullptr ? entry->m_pValue : nullptr;
  if (cell == nullptr || cell->GetTypeCode() != typePointer) {
    return nullptr;
  }
  // The cell's lock orders the test of the count with any other thread's
  // read of the target, which takes a reference under it.
  const bool written = static_cast<PLPointer*>(cell)->LookAtTarget([integer](PLObject* target) {
    // Any other holder of the target would see its number change, so the cell must be the only
    // one. A different class, modifiers or a description would survive the write and make the
    // result differ from value.
    if (target == nullptr || target->GetTypeCode() != typeInteger || !target->IsSoleReference() ||
        target->GetClass() != integer->GetClass() || target->GetModifiers() != 0 ||
        target->GetDescription() != nullptr) {
      return false;
    }
    static_cast<PLInteger*>(target)->SetValue(integer->GetValue(), integer->GetIntegerType());
    return true;
  });
  if (!written) {
    return nullptr;
  }
  if (before != nullptr) {
    *before = PLObject::Retain(cell);
  }
  cell->AddRef();
  return cell;
}

// Takes over the caller's reference to value and returns the member's cell with a reference for
// the caller. When before is given, it receives what the entry held, also with a reference.
PLObject* PLMemberTable::SetCellLocked(PLContext* context, const char16_t* name, PLObject* value, int length,
                                       PLObject** before) {
  if (value != nullptr && value->GetTypeCode() == typeInteger && !PLContext::IsKeptAsItself(value)) {
    if (PLObject* cell = StoreIntoSoleInteger(name, NameLength(name, length), value, before)) {
      ReleaseValue(context, value);
      return cell;
    }
  }
  PLObject* target = nullptr;
  if (value != nullptr) {
    // The caller's reference on a value that is its own target is the
    // target's.
    if (IsOwnTargetType(value->GetTypeCode())) {
      target = value;
    } else {
      // The target is retained before value is released, since value may be all that keeps it
      // alive.
      target = PLObject::Retain(value->Dereference());
      ReleaseValue(context, value);
    }
    // A plain value is the member's own (copied outside the lock).
    target = context->TakeKeptValue(target);
  }
  PLObject* keptAside = nullptr;
  PLObject* cell;
  {
    PLMemberLock lock;
    Entry* entry = FindEntryNoted(name, NameLength(name, length));
    if (before != nullptr) {
      *before = entry != nullptr ? PLObject::Retain(entry->m_pValue) : nullptr;
    }
    if (entry != nullptr && entry->m_pValue != nullptr && entry->m_pValue->GetTypeCode() == typePointer) {
      cell = entry->m_pValue;
      // The cell stays and only its target changes, so everyone who holds the cell sees the new
      // value, and the table's version need not move.
      keptAside = static_cast<PLPointer*>(cell)->ExchangeTarget(target);
    } else {
      cell = context->NewPointer(target, nullptr);
      if (entry != nullptr) {
        keptAside = entry->m_pValue;
        entry->m_pValue = cell;
        NoteChange();
      } else {
        Insert(name, cell, length);
      }
    }
    // Taken under the lock: once it is let go, another thread could remove the member and end the
    // cell.
    cell->AddRef();
  }
  // The old target or value goes after the lock, because its end may run code that uses this
  // table.
  ReleaseValue(context, keptAside);
  return cell;
}

PLObject* PLMemberTable::RemoveLocked(const char16_t* name) {
  PLMemberLock lock;
  // One lock covers both calls, so the position found is still the name's when it is removed. A
  // missing name gives -1, which RemoveAt answers with null.
  return RemoveAt(Find(name));
}

}  // namespace Palimor
