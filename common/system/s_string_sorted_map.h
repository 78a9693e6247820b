// SSystem::SStringSortedMap: string keys mapped to borrowed pointers.
#pragma once

#include "common/system/s_str_sort_array.h"

namespace SSystem {

// Keys are unique; values are untyped pointers that the map never deletes.
class ZORVIK_API SStringSortedMap : public SStrSortArray<void*> {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SStringSortedMap", nullptr,
                                                         nullptr};

  // Replaces the value of an existing key, or inserts a new entry; returns
  // the entry's index.
  unsigned SetAt(const char16_t* key, void* value);
  // The value slot of key, or null when the key is absent.
  void** GetAt(const char16_t* key);
};

}  // namespace SSystem
