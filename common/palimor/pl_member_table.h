// Palimor::PLMemberTable: named members of script objects, kept in ordinal
// name order (UTF-16 units, case-sensitive, a prefix first), names unique.
//
// Index-based operations (element and name by index, copying, dumping) see
// the name order. Small tables stay sorted on every insertion; a table that
// grows past kIndexedCount keeps a hash index for look-ups, appends new
// entries and sorts them into place before the next index-based read, so
// building a large table costs O(n log n) instead of O(n^2) moves.
//
// The plain operations take no lock: the owner provides it (generic objects
// are used by one thread at a time; a class's function table is read and
// changed under the class's own lock, and a read that must sort first takes
// the engine-wide lock for it). The
// ...Locked operations hold SSystem::g_csmutexGlobal while they touch the
// table and never while they call into a value; the look-ups and stores of
// one member (PLMemberLock) take it only while the process has more than one
// thread.
#pragma once

#include <cstdint>

#include "common/palimor/pl_constant_names.h"
#include "common/palimor/pl_types.h"
#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_single_threaded.h"

namespace Palimor {

// The engine-wide lock for one member's look-up or store in a table that
// other threads may change. While the process has one thread no other can
// change the table, and the recursive mutex's lock and unlock are most of a
// small table's look-up: the lock is then not taken (a thread can only be
// started by the one that holds the scope, after it ends).
class PLMemberLock {
 public:
  [[gnu::always_inline]] PLMemberLock() : m_bTaken(!ZPlatform::IsSingleThreaded()) {
    if (m_bTaken) {
      SSystem::g_csmutexGlobal->Lock();
    }
  }
  [[gnu::always_inline]] ~PLMemberLock() {
    if (m_bTaken) {
      SSystem::g_csmutexGlobal->Unlock();
    }
  }
  PLMemberLock(const PLMemberLock&) = delete;
  PLMemberLock& operator=(const PLMemberLock&) = delete;

 private:
  const bool m_bTaken;
};

class ZORVIK_API PLMemberTable {
 public:
  struct Entry {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry() { PLConstantNames::NoteGone(m_strName); }
    // Gives the entry name (units long) before a table shows it, counted
    // when it is a constant's (PLConstantNames).
    void Name(const char16_t* name, unsigned units) {
      PLConstantNames::NoteRename(m_strName, name, units);
      m_strName.Assign(name, static_cast<int>(units));
    }

    SSystem::SString m_strName;
    PLObject* m_pValue = nullptr;  // one reference, or null
    uint32_t m_nHash = 0;
  };

  // Tables with more entries keep a hash index.
  static constexpr unsigned kIndexedCount = 16;

  // FNV-1a over the name's units: the hash of entries and of keyed look-ups.
  static uint32_t HashName(const char16_t* name, unsigned length) {
    uint32_t hash = 2166136261u;
    for (unsigned i = 0; i < length; ++i) {
      hash = (hash ^ name[i]) * 16777619u;
    }
    return hash;
  }

  PLMemberTable() = default;
  PLMemberTable(const PLMemberTable&) = delete;
  PLMemberTable& operator=(const PLMemberTable&) = delete;
  // Releases the values directly (no context).
  ~PLMemberTable();

  int32_t GetCount() const { return static_cast<int32_t>(m_entries.GetLength()); }

  // --- versions: the high half is a serial number unique to this table, the
  // low half moves on with every change of which names it holds or of an
  // entry's value (and with the links of a namespace around it). An answer
  // cached under one version holds while the table shows it; another
  // thread may read it while the owner changes the table.
  uint64_t GetVersion() const { return __atomic_load_n(&m_nVersion, __ATOMIC_ACQUIRE); }
  // For code that stores an entry's value itself. The low half counts the
  // changes made, so a version the table returned to (ReturnToVersion) is
  // never shown again for another state.
  void NoteChange() {
    const uint64_t version = m_nVersion;
    ++m_nChanges;
    __atomic_store_n(&m_nVersion, (version & kSerialMask) | m_nChanges, __ATOMIC_RELEASE);
  }
  // For an owner that brought the table back to what it held when it showed
  // version (the same entries hold a value; an entry holding null counts as
  // no name at all, as every look-up reads it): the table shows that
  // version again, and the answers kept under it hold again. False, with
  // nothing changed, when version is none this table showed.
  bool ReturnToVersion(uint64_t version) {
    const uint64_t current = m_nVersion;
    if ((version & kSerialMask) != (current & kSerialMask) || (version & ~kSerialMask) > m_nChanges) {
      return false;
    }
    __atomic_store_n(&m_nVersion, version, __ATOMIC_RELEASE);
    return true;
  }
  // The entry at index in name order, or null out of range.
  Entry* GetAt(int32_t index);
  // All GetCount() entries in name order (sorted first when needed), for a
  // walk that reads every entry and changes none.
  Entry* const* GetOrderedEntries() {
    EnsureSorted();
    return m_entries.GetData();
  }
  // Index of name in name order, or -1.
  int32_t Find(const char16_t* name, int length = -1);
  // The entry of name, or null (no sorting needed).
  Entry* FindEntry(const char16_t* name, int length = -1) const;
  // The same with the name's length and HashName known. A name missing
  // from a table with a hash index usually finds its first slot empty:
  // told inline (a class's function table asked for an object's own
  // member, a scope's table for a name of an outer one).
  [[gnu::always_inline]] Entry* FindEntry(const char16_t* name, unsigned length, uint32_t hash) const {
    if (m_pIndex != nullptr && m_pIndex[hash & m_nIndexMask] == nullptr) {
      return nullptr;
    }
    return FindEntryKeyed(name, length, hash);
  }
  // The value of name (borrowed), or null.
  PLObject* FindValue(const char16_t* name) const {
    Entry* entry = FindEntry(name);
    return entry != nullptr ? entry->m_pValue : nullptr;
  }

  // A new entry (the name must be new); the value's reference moves in.
  void Insert(const char16_t* name, PLObject* value, int length = -1);
  // The same into entry, a new or recycled one the table takes over.
  void InsertEntry(Entry* entry, const char16_t* name, PLObject* value, int length);
  // A new entry of name holding value (its reference moves in; a recycled
  // entry of context's is used when there is one), found and placed with one
  // search; false, with nothing changed or taken, when the name exists.
  bool InsertNew(PLContext* context, const char16_t* name, PLObject* value);
  // Whether FillSorted may fill this table: it is empty and has no index.
  bool IsEmptySmall() const { return m_entries.GetLength() == 0 && m_pIndex == nullptr; }
  // Fills an empty small table (IsEmptySmall) with count <= kIndexedCount
  // entries whose names are unique and come in name order, each with its
  // HashName; the values' references move in. Recycled entries of context's
  // are used first, taken from the last name down, the order in which a
  // reset table gave them back, so a call's scope gets its own names' again.
  void FillSorted(PLContext* context, const SSystem::SString* const* names, const uint32_t* hashes,
                  PLObject* const* values, unsigned count);
  // The entries of a small table (no hash index) of exactly count entries,
  // in name order, for a caller that changes their values in place and
  // then calls NoteChange; null for any other table.
  Entry* const* GetSmallEntries(unsigned count) {
    return m_entries.GetLength() == count && m_pIndex == nullptr ? m_entries.GetData() : nullptr;
  }
  // The order of the table's names: negative, 0 or positive as a comes
  // before, is or comes after b.
  static int CompareNameOrder(const SSystem::SString& a, const SSystem::SString& b);
  // An existing entry gets value (its old value released through context),
  // a missing name is inserted. Returns value with one more reference for the
  // caller, null for a null value.
  PLObject* Set(PLContext* context, const char16_t* name, PLObject* value);
  // Removes the entry at index and returns its value (the table's reference).
  PLObject* RemoveAt(int32_t index);
  // Removes entry, one of this table's, found by FindEntry; returns its value
  // (the table's reference). No sorting needed.
  PLObject* RemoveEntry(Entry* entry);
  // Sorts the appended entries into place without the engine-wide lock: for
  // a table whose owner's lock covers every reader and writer.
  void SortForOwner() {
    if (!IsSorted()) {
      SortTail();
    }
  }
  // Exchanges the entries of the two tables; both versions move on.
  void Swap(PLMemberTable& other);
  // Appends every value to values (its reference moves) and deletes every
  // entry.
  void MoveValuesTo(SSystem::SPointerArray<PLObject>& values);
  // Releases every value directly and deletes every entry.
  void Clear();
  // Deletes every entry and releases its value through context (which
  // resets a value held by nothing else). With resetShared, values others
  // still hold are reset too, to break reference cycles (the machine's
  // shut-down; at most 64 resets inside one another).
  void ResetValues(PLContext* context, bool resetShared = false);
  // This table = other's entries with CloneDeep (or Clone) values, the source
  // values' modifier flags copied onto the copies.
  void CopyDeep(PLContext* context, PLMemberTable& other);
  void Copy(PLContext* context, PLMemberTable& other);
  // One line per entry: "\r\n", indent, name, " = ", then the type name, " : "
  // and the value's dump (one tab deeper), or " : null".
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent);

  // --- value records: the contents of generic and dynamic objects
  // (pl_member_table_records.cpp). Binary: the member count, then per member
  // in name order its name (count and UTF-16 units) and its value record.
  // XML: the attribute "count" and per member a child "member" whose "id" is
  // the name, holding the value's element. The entries are taken under the
  // engine-wide lock and written outside it. Writing stops at the first
  // failing member (1); reading replaces members of the same name, and with
  // cells wraps every value that is not a Pointer in a Pointer of its own
  // (the members of dynamic objects live in cells).
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file);
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file, bool cells = false);
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element);
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element, bool cells = false);

  // Under the engine-wide lock.
  PLObject* FindLocked(const char16_t* name, int length = -1);
  // The same with the name's length and HashName known (a script's member
  // name read from its token).
  PLObject* FindLocked(const char16_t* name, unsigned length, uint32_t hash);
  PLObject* GetAtLocked(int32_t index);
  // The name at index, copied under the lock; false out of range.
  bool GetNameLocked(int32_t index, SSystem::SString& name);
  void ClearLocked();
  // ResetValues with the entries taken out under the lock.
  void ResetValuesLocked(PLContext* context);
  void CopyDeepLocked(PLContext* context, PLMemberTable& other);
  void CopyLocked(PLContext* context, PLMemberTable& other);
  // Stores value's dereferenced object in the member's cell (a Pointer made
  // when the member holds none), a plain value that another holds as a copy
  // of its own (PLContext::TakeKeptValue); value's reference is taken over.
  // Returns the cell with one more reference; before, when given, gets the
  // member's value as the store found it (one reference), or null.
  PLObject* SetCellLocked(PLContext* context, const char16_t* name, PLObject* value, int length = -1,
                          PLObject** before = nullptr);
  PLObject* RemoveLocked(const char16_t* name);

 private:
  static constexpr uint64_t kSerialMask = ~uint64_t{0xFFFFFFFFu};
  static uint64_t NewSerial();

  // Sorts the appended entries into place (under the engine-wide lock).
  void EnsureSorted();
  void SortTail();
  bool IsSorted() const {
    return __atomic_load_n(&m_nSorted, __ATOMIC_ACQUIRE) == m_entries.GetLength();
  }
  int32_t BinarySearch(const char16_t* name, unsigned length, bool& found) const;
  // FindEntry's look-up past its first test.
  Entry* FindEntryKeyed(const char16_t* name, unsigned length, uint32_t hash) const;
  // FindEntry for the look-ups and stores of a map's entries under the
  // lock (PLMemberLock, FindLocked by text and SetCellLocked): a small
  // table's entry found last is tried first, by its place and its name
  // (names are unique, so an entry of the table with that name is the
  // answer), before the name is hashed; so a map's get and put of one key
  // hash and search once. (A script's member names come with their hashes:
  // their look-ups search at once.)
  Entry* FindEntryNoted(const char16_t* name, unsigned length);
  // SetCellLocked's store of an Integer that others hold into the member
  // whose cell holds an Integer nothing else holds (of value's class, no
  // modifiers or description: what a copy of value would be), written in
  // place under the cell's lock instead of a copy replacing it; the cell
  // with one more reference, or null with nothing done.
  PLObject* StoreIntoSoleInteger(const char16_t* name, unsigned length, const PLObject* value, PLObject** before);
  // Fills entry and puts it at index at of a table without hash index.
  void PlaceEntry(Entry* entry, int32_t at, const char16_t* name, unsigned units, PLObject* value);
  void IndexAdd(Entry* entry);
  void IndexRemove(Entry* entry);
  void RebuildIndex();
  void DeleteEntries();
  void CopyFrom(PLContext* context, PLMemberTable& other, bool deep, bool locked);
  // Stores a member read from a record: name may hold 0 units.
  void StoreRead(PLContext* context, const SSystem::SString& name, PLObject* value, bool cells);

  SSystem::SPointerArray<Entry> m_entries;  // owned
  unsigned m_nSorted = 0;                   // leading entries in name order
  Entry** m_pIndex = nullptr;               // open addressing, null when small
  unsigned m_nIndexMask = 0;
  uint32_t m_nChanges = 0;  // the low half of the newest version given
  // FindEntryNoted's: read and written only under the look-ups' lock.
  Entry* m_pNoted = nullptr;  // compared with m_entries[m_nNotedAt] before use
  unsigned m_nNotedAt = 0;
  uint64_t m_nVersion = NewSerial();
};

}  // namespace Palimor
