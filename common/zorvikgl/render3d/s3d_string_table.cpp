// ZorvikGL::S3DStringTable.
#include "common/zorvikgl/render3d/s3d_string_table.h"

namespace ZorvikGL {

// A linear scan compares the text with each stored entry, and new text goes only at the end, so
// positions returned earlier still match.
unsigned S3DStringTable::Intern(const char16_t* text) {
  if (text == nullptr) {
    text = u"";
  }
  for (unsigned i = 0; i < m_arrayStrings.GetLength(); ++i) {
    const SSystem::SString* entry = m_arrayStrings[i];
    if (entry != nullptr && entry->Compare(text) == 0) {
      return i;
    }
  }
  return m_arrayStrings.Add(new SSystem::SString(text));
}

}  // namespace ZorvikGL
