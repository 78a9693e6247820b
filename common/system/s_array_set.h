// SSystem::SArraySet: an SArray of records kept in ascending order without
// duplicates, for the sets of points, faces and edges of edited meshes.
//
// Records are compared by operator< over their key fields; two records are
// equal when neither is less (fields outside the key, such as the weight of
// a selected point, take no part). Add and Find search in O(log n); Append
// adds out of order, and Sort then Unique restore the set.
#pragma once

#include <algorithm>

#include "common/system/s_array.h"

namespace SSystem {

template <class T>
class SArraySet : public SArray<T> {
 public:
  // Index of the record equal to record; otherwise record is inserted where
  // the order puts it and that index is returned.
  unsigned Add(const T& record) {
    unsigned index = LowerBound(record);
    if (index < this->m_nLength && !(record < this->m_pArray[index])) {
      return index;
    }
    return this->InsertAt(index, record);
  }

  // Index of the record equal to key, or -1.
  int Find(const T& key) const {
    unsigned index = LowerBound(key);
    if (index < this->m_nLength && !(key < this->m_pArray[index])) {
      return static_cast<int>(index);
    }
    return -1;
  }

  // Adds at the end whatever the order; returns the index.
  unsigned Append(const T& record) { return SArray<T>::Add(record); }

  // Ascending order; equal records keep the order in which they stood, so
  // that Unique keeps the one added first.
  void Sort() { std::stable_sort(this->begin(), this->end(), [](const T& a, const T& b) { return a < b; }); }

  // Removes every record equal to the one before it, keeping the first.
  void Unique() {
    T* last = std::unique(this->begin(), this->end(),
                          [](const T& a, const T& b) { return !(a < b) && !(b < a); });
    this->m_nLength = static_cast<unsigned>(last - this->m_pArray);
  }

  // Sort, then Unique.
  void Normalize() {
    Sort();
    Unique();
  }

  void Copy(const SArraySet& other) { SArray<T>::operator=(other); }

 private:
  unsigned LowerBound(const T& key) const {
    return static_cast<unsigned>(std::lower_bound(this->begin(), this->end(), key,
                                                  [](const T& a, const T& b) { return a < b; }) -
                                 this->begin());
  }
};

}  // namespace SSystem
