// SSystem::SSortedStringTable.
#include "common/system/s_sorted_string_table.h"

#include "common/system/s_str_sort_array.h"

namespace SSystem {

SSortedStringTable::~SSortedStringTable() { RemoveAll(); }

void SSortedStringTable::RemoveAll() {
  m_arrayIndex.RemoveAll();
  for (SString* string : m_arrayStrings) {
    delete string;
  }
  m_arrayStrings.RemoveAll();
  m_bStale = false;
}

unsigned SSortedStringTable::SearchIndex(const char16_t* text, bool& found) const {
  unsigned position;
  found = SearchSortedKeys(m_arrayIndex.GetLength(), text, position,
                           [this](unsigned i) -> const SString& {
                             return *m_arrayStrings[m_arrayIndex[i]];
                           }) >= 0;
  return position;
}

void SSortedStringTable::Refresh() {
  if (!m_bStale) {
    return;
  }
  m_bStale = false;
  m_arrayIndex.SetLength(0);
  for (unsigned number = 0; number < m_arrayStrings.GetLength(); ++number) {
    bool found;
    m_arrayIndex.InsertAt(SearchIndex(m_arrayStrings[number]->GetString(), found), number);
  }
}

unsigned SSortedStringTable::Add(SString* string) {
  if (string == nullptr) {
    string = new SString();
  }
  Refresh();
  unsigned number = m_arrayStrings.Add(string);
  bool found;
  m_arrayIndex.InsertAt(SearchIndex(string->GetString(), found), number);
  return number;
}

unsigned SSortedStringTable::FindPosition(const char16_t* text) {
  Refresh();
  bool found;
  return SearchIndex(text, found);
}

int SSortedStringTable::Find(const char16_t* text) {
  Refresh();
  bool found;
  unsigned position = SearchIndex(text, found);
  return found ? static_cast<int>(m_arrayIndex[position]) : -1;
}

}  // namespace SSystem
