// SSystem::SSortedStringTable: owned strings numbered in order of addition,
// with an index sorted by text.
//
// Invariant (while not stale): m_arrayIndex holds every string number once,
// in ascending order of the strings' texts under the ordinal comparison.
#pragma once

#include "common/system/s_string.h"

namespace SSystem {

class ZORVIK_API SSortedStringTable {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SSortedStringTable", nullptr,
                                                         nullptr};

  SSortedStringTable() = default;
  SSortedStringTable(const SSortedStringTable&) = delete;
  SSortedStringTable& operator=(const SSortedStringTable&) = delete;
  ~SSortedStringTable();

  // Takes ownership of string (allocated with new; null adds an empty string)
  // and returns its number.
  unsigned Add(SString* string);
  // Deletes every string.
  void RemoveAll();
  // Where in the index a string equal to text stands or would be inserted.
  unsigned FindPosition(const char16_t* text);
  // The number of a string equal to text, or -1.
  int Find(const char16_t* text);

  unsigned GetLength() const { return m_arrayStrings.GetLength(); }
  const SString& GetString(unsigned number) const { return *m_arrayStrings[number]; }
  // The number of the string at a position of the index.
  unsigned GetIndexAt(unsigned position) {
    Refresh();
    return m_arrayIndex[position];
  }
  // A string that may be changed; the index is rebuilt before its next use.
  SString& ModifyString(unsigned number) {
    m_bStale = true;
    return *m_arrayStrings[number];
  }

 private:
  void Refresh();
  unsigned SearchIndex(const char16_t* text, bool& found) const;

  SPointerArray<SString> m_arrayStrings;
  SArray<unsigned> m_arrayIndex;
  bool m_bStale = false;
};

}  // namespace SSystem
