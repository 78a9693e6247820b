// SSystem::SPtrSortArray: cells keyed by a pointer, kept sorted by the
// pointer's value for binary search (a map from one object to what belongs
// to it, such as a source bone to its copy while a bone tree is copied).
//
// Invariant: keys stand in strictly ascending order of their unsigned
// value; every key appears once. The array owns its cells and deletes them.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"

namespace SSystem {

template <class Cell>
class SPtrSortArray {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SPtrSortArray", nullptr, nullptr};

  struct ENTRY {
    const void* pKey;
    Cell* pCell;
  };

  SPtrSortArray() = default;
  SPtrSortArray(const SPtrSortArray&) = delete;
  SPtrSortArray& operator=(const SPtrSortArray&) = delete;
  ~SPtrSortArray() { RemoveAll(); }

  unsigned GetLength() const { return m_arrayEntries.GetLength(); }
  const void* GetKeyAt(unsigned index) const { return m_arrayEntries[index].pKey; }
  Cell* GetCellAt(unsigned index) const { return m_arrayEntries[index].pCell; }

  // Stores cell under key: an existing key's former cell is deleted and
  // replaced, a new key is inserted at its sorted place. The index.
  unsigned SetAt(const void* key, Cell* cell) {
    unsigned position;
    const int index = Search(key, position);
    if (index < 0) {
      return m_arrayEntries.InsertAt(position, ENTRY{key, cell});
    }
    ENTRY& entry = m_arrayEntries[static_cast<unsigned>(index)];
    if (entry.pCell != cell) {
      delete entry.pCell;
    }
    entry.pCell = cell;
    return static_cast<unsigned>(index);
  }

  // The index of key, or -1.
  int Find(const void* key) const {
    unsigned position;
    return Search(key, position);
  }
  // The cell stored under key, or null.
  Cell* GetAs(const void* key) const {
    const int index = Find(key);
    return index < 0 ? nullptr : GetCellAt(static_cast<unsigned>(index));
  }

  // Index of key, or -1 with position set to where it would be inserted.
  int Search(const void* key, unsigned& position) const {
    const uintptr_t wanted = reinterpret_cast<uintptr_t>(key);
    unsigned lo = 0;
    unsigned hi = GetLength();
    while (lo < hi) {
      const unsigned mid = lo + (hi - lo) / 2;
      const uintptr_t at = reinterpret_cast<uintptr_t>(m_arrayEntries[mid].pKey);
      if (at == wanted) {
        position = mid;
        return static_cast<int>(mid);
      }
      if (at < wanted) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    position = lo;
    return -1;
  }

  // Deletes every cell and releases the array.
  void RemoveAll() {
    for (ENTRY& entry : m_arrayEntries) {
      delete entry.pCell;
    }
    m_arrayEntries.RemoveAll();
  }

 private:
  SArray<ENTRY> m_arrayEntries;
};

}  // namespace SSystem
