// SSystem::SStringSortedMap.
#include "common/system/s_string_sorted_map.h"

namespace SSystem {

unsigned SStringSortedMap::SetAt(const char16_t* key, void* value) {
  unsigned position;
  int index = Search(key, position);
  if (index >= 0) {
    GetValueAt(position) = value;
    return position;
  }
  return m_arrayEntries.InsertAt(position, new ENTRY{SString(key), value});
}

void** SStringSortedMap::GetAt(const char16_t* key) {
  int index = Find(key);
  return index < 0 ? nullptr : &GetValueAt(static_cast<unsigned>(index));
}

}  // namespace SSystem
