// ZorvikGL::S3DStringTable: the strings of a pose file's string table in the
// order they were first met, each kept once.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class ZORVIK_API S3DStringTable {
 public:
  // The position of text (exact comparison; empty slots passed over); when
  // absent a copy is appended and its position returned. Null counts as "".
  unsigned Intern(const char16_t* text);
  unsigned GetLength() const { return m_arrayStrings.GetLength(); }
  const SSystem::SString* GetAt(unsigned index) const {
    return index < m_arrayStrings.GetLength() ? m_arrayStrings[index] : nullptr;
  }
  SSystem::SObjectArray<SSystem::SString>& GetStrings() { return m_arrayStrings; }

 private:
  SSystem::SObjectArray<SSystem::SString> m_arrayStrings;
};

}  // namespace ZorvikGL
