// String-keyed arrays kept sorted for binary search.
//
// Invariant: the entries stand in ascending order of key under the ordinal
// comparison (UTF-16 units as unsigned numbers; a key that is a prefix of
// another sorts first). Equal keys may repeat in SStrSortArray: a new entry
// goes in front of the equal entry that the search meets (Insert), or behind
// every equal one (InsertBehind).
#pragma once

#include "common/system/s_string.h"

namespace SSystem {

// Binary search over count sorted keys, keyAt(i) giving the i-th key. Returns
// the index of an equal key, or -1 with position set to where text would be
// inserted.
template <class KeyAt>
int SearchSortedKeys(unsigned count, const char16_t* text, unsigned& position, KeyAt keyAt) {
  int lo = 0;
  int hi = static_cast<int>(count) - 1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int difference = keyAt(static_cast<unsigned>(mid)).Compare(text);
    if (difference == 0) {
      position = static_cast<unsigned>(mid);
      return mid;
    }
    if (difference > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  position = static_cast<unsigned>(lo);
  return -1;
}

// Where entries live by default: blocks of the memory hooks.
struct SHookedEntryMemory {
  static void* Allocate(size_t size) { return AllocateMemory(size); }
  static void Release(void* block) { vkl_stub_free(block); }
};

// kOwned: T is a pointer to an object that the entry owns and deletes.
// EntryMemory: Allocate and Release for the entries' memory.
template <class T, bool kOwned = false, class EntryMemory = SHookedEntryMemory>
class SStrSortArray {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SStrSortArray", nullptr,
                                                         nullptr};

  // One entry, in EntryMemory.
  struct ENTRY {
    static void* operator new(size_t size) { return EntryMemory::Allocate(size); }
    static void operator delete(void* block) { EntryMemory::Release(block); }
    SString key;
    T value;
  };

  SStrSortArray() = default;
  SStrSortArray(const SStrSortArray&) = delete;
  SStrSortArray& operator=(const SStrSortArray&) = delete;
  ~SStrSortArray() { RemoveAll(); }

  unsigned GetLength() const { return m_arrayEntries.GetLength(); }
  const SString& GetKeyAt(unsigned index) const { return m_arrayEntries[index]->key; }
  T& GetValueAt(unsigned index) { return m_arrayEntries[index]->value; }
  const T& GetValueAt(unsigned index) const { return m_arrayEntries[index]->value; }

  // Adds a new entry at its sorted position (in front of an equal key) and
  // returns its index.
  unsigned Insert(const char16_t* key, const T& value) {
    unsigned position;
    Search(key, position);
    return m_arrayEntries.InsertAt(position, new ENTRY{SString(key), value});
  }

  // Adds a new entry at its sorted position behind every equal key and
  // returns its index: a reader that adds entries in the order a file
  // stores them (sorted, equal keys in their order) rebuilds that order.
  unsigned InsertBehind(const char16_t* key, const T& value) {
    unsigned lo = 0;
    unsigned hi = GetLength();
    while (lo < hi) {
      const unsigned mid = lo + (hi - lo) / 2;
      if (GetKeyAt(mid).Compare(key) <= 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return m_arrayEntries.InsertAt(lo, new ENTRY{SString(key), value});
  }

  // Replaces the value of an entry with that key (an owned value is deleted
  // first), or inserts a new entry at its sorted position. The index.
  unsigned SetAt(const char16_t* key, const T& value) {
    unsigned position;
    int index = Search(key, position);
    if (index < 0) {
      return m_arrayEntries.InsertAt(position, new ENTRY{SString(key), value});
    }
    ENTRY* entry = m_arrayEntries[static_cast<unsigned>(index)];
    if constexpr (kOwned) {
      if (entry->value != value) {
        delete entry->value;
      }
    }
    entry->value = value;
    return static_cast<unsigned>(index);
  }

  // Index of an entry with that key, or -1.
  int Find(const char16_t* key) const {
    unsigned position;
    return Search(key, position);
  }

  // Index of an entry with that key, or -1 with position set to where the
  // key would be inserted.
  int Search(const char16_t* key, unsigned& position) const {
    return SearchSortedKeys(GetLength(), key, position,
                            [this](unsigned i) -> const SString& { return GetKeyAt(i); });
  }

  // The value stored under key, or a value-initialised T when there is none.
  T GetAs(const char16_t* key) const {
    int index = Find(key);
    return index < 0 ? T() : GetValueAt(static_cast<unsigned>(index));
  }

  // Deletes the entries index ... index + count - 1 (clamped to the length).
  void RemoveBetween(unsigned index, unsigned count) {
    unsigned length = GetLength();
    if (index >= length) {
      return;
    }
    if (count > length - index) {
      count = length - index;
    }
    for (unsigned i = index; i < index + count; ++i) {
      ENTRY* entry = m_arrayEntries[i];
      if constexpr (kOwned) {
        delete entry->value;
      }
      delete entry;
    }
    m_arrayEntries.RemoveBetween(index, count);
  }
  void RemoveAt(unsigned index, unsigned count = 1) { RemoveBetween(index, count); }

  // Deletes every entry and releases the array.
  void RemoveAll() {
    RemoveBetween(0, GetLength());
    m_arrayEntries.RemoveAll();
  }

 protected:
  SPointerArray<ENTRY> m_arrayEntries;
};

// Values are owned objects: removing an entry deletes its value with delete.
template <class T, class EntryMemory = SHookedEntryMemory>
class SStrSortObjectArray : public SStrSortArray<T*, true, EntryMemory> {
  using Base = SStrSortArray<T*, true, EntryMemory>;

 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SStrSortObjectArray", nullptr,
                                                         nullptr};

  // Makes this array a deep copy of other: each entry a copy of the key and
  // a copy of the value by T's copy constructor, so nothing is shared. An
  // entry without a value is copied without one.
  void Copy(const SStrSortObjectArray& other) {
    if (&other == this) {
      return;
    }
    const unsigned length = other.GetLength();
    this->RemoveBetween(length, this->GetLength());
    for (unsigned i = 0; i < length; ++i) {
      const T* source = other.GetValueAt(i);
      auto* entry = new typename Base::ENTRY{other.GetKeyAt(i), source != nullptr ? new T(*source) : nullptr};
      if (i < this->GetLength()) {
        delete this->m_arrayEntries[i]->value;
        delete this->m_arrayEntries[i];
        this->m_arrayEntries[i] = entry;
      } else {
        this->m_arrayEntries.Add(entry);
      }
    }
  }
};

}  // namespace SSystem
