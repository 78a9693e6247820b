// ZorvikGL::S3DComposerNameIndex: the named items of a composition, owned,
// under their names. A name is looked up through a hash table; by position
// the items stand in ascending ordinal order of name (UTF-16 units as
// unsigned numbers, a prefix first), and a name given twice goes in front
// of the equal one that a binary search meets.
//
// Between DeferOrder and RestoreOrder (a composition's read, where
// thousands of items arrive in document order) insertions are appended and
// sorted once, at the first look by position or at RestoreOrder; outside
// that span every insertion takes its sorted place at once, so that lookups
// change nothing and may run side by side. Once a name is given twice the
// index keeps its order at every insertion, so that equal names keep the
// places a sorted insertion gives them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DComposerNameIndex {
 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  S3DComposerNameIndex() = default;
  ~S3DComposerNameIndex();
  S3DComposerNameIndex(const S3DComposerNameIndex&) = delete;
  S3DComposerNameIndex& operator=(const S3DComposerNameIndex&) = delete;

  unsigned GetLength() const { return m_arrayEntries.GetLength(); }
  // By position, in name order. The name is terminated.
  const char16_t* GetKeyAt(unsigned index) const;
  ItemSerializer*& GetValueAt(unsigned index);
  ItemSerializer* GetValueAt(unsigned index) const;
  // Asks the memory for what a walk by position meets a few places after
  // index: entries, and the items of those nearer. In name order the items
  // of a large composition lie far apart, each a wait for memory otherwise.
  void FetchAhead(unsigned index) const;
  // The same for a walk that deletes the items: each item is asked for
  // whole (its destructors write every base's table pointer), further ahead.
  void FetchAheadWhole(unsigned index) const;

  // Asks the memory for the slot where a look-up or insertion of the first
  // length units of name begins: in a large index it is a wait for memory,
  // which the caller can overlap with work of its own before the insertion.
  void FetchSlot(const char16_t* name, unsigned length) const;

  // The item under the first length units of name (one of them when the
  // name was given twice), or null.
  ItemSerializer* Get(const char16_t* name, unsigned length) const;
  bool Contains(const char16_t* name, unsigned length) const;
  // Takes value under name (terminated, without a zero unit).
  void Insert(const char16_t* name, ItemSerializer* value);
  // The same when no entry has the name yet; false, nothing taken, when
  // one has.
  bool InsertNew(const char16_t* name, ItemSerializer* value);
  // Deletes the value at index and its entry.
  void RemoveAt(unsigned index);
  // Deletes every value, in name order, then the entries.
  void RemoveAll();

  void DeferOrder() { m_flagDeferred = true; }
  void RestoreOrder();

 private:
  struct ENTRY;
  struct CHUNK;
  // An entry for the sort: the first twelve units of its name, the first
  // one highest (zeros past the end, and names hold no zero), so that
  // comparing the words compares those units.
  struct SORT_KEY {
    uint64_t head[3];
    ENTRY* entry;
  };
  static SORT_KEY Pack(ENTRY* entry);

  // Entries come from the open chunk while the order is deferred, else
  // each from a block of its own.
  ENTRY* MakeEntry(const char16_t* name, unsigned length, uint32_t hash, ItemSerializer* value);
  ENTRY* Carve(size_t bytes);
  void ReleaseEntry(ENTRY* entry);
  // No more entries are carved from the open chunk; it goes now if none
  // of its entries is left.
  void CloseChunk();

  static uint32_t Hash(const char16_t* name, unsigned length);
  static int Compare(const ENTRY* entry, const char16_t* name, unsigned length);
  static bool Less(const ENTRY* a, const ENTRY* b);
  // Sorts the appended entries into place: a few by insertion, more by
  // sorting every entry on the first units of its name held beside it.
  void Sort() const {
    if (m_nSorted != m_arrayEntries.GetLength()) {
      SortAppended();
    }
  }
  void SortAppended() const;
  void InsertAppended() const;
  void SortByHeads() const;
  // The slot that holds entry, or where name would go: the first of its
  // run holding an equal name, else the empty slot ending the run.
  unsigned Probe(uint32_t hash, const char16_t* name, unsigned length) const;
  // Stores a new entry: in the slots (at slot, the empty one that Probe
  // found, unless the slots grow), and appended or at its sorted place.
  void Add(ENTRY* entry, unsigned slot);
  void AddSlot(ENTRY* entry, unsigned slot);
  void RemoveSlot(const ENTRY* entry);
  void GrowSlots();
  // The sorted position for name: an equal entry's that the binary search
  // meets, else the first greater one's.
  unsigned SortedPosition(const char16_t* name, unsigned length) const;
  ItemSerializer* SearchSorted(const char16_t* name, unsigned length) const;

  // Sorted from 0 to m_nSorted, appended after.
  mutable SSystem::SPointerArray<ENTRY> m_arrayEntries;
  mutable unsigned m_nSorted = 0;
  // The sort keys of the appended entries, packed as they came, while their
  // names were in the cache: the sort then reads none of the entries, which
  // by the end of a large read lie far apart.
  mutable SSystem::SArray<SORT_KEY> m_arrayAppendedKeys;
  // Open addressing with linear probing, a power of two of slots, at most
  // half of them used; empty slots hold no entry. A slot keeps its entry's
  // hash, so that a probe reads the entries of equal hashes only.
  struct SLOT {
    ENTRY* entry;
    uint32_t hash;
  };
  SSystem::SArray<SLOT> m_arraySlots;
  CHUNK* m_pOpenChunk = nullptr;
  bool m_flagDeferred = false;
  bool m_flagRepeated = false;
};

}  // namespace ZorvikGL
