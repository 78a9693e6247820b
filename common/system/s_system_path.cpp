// SSystem::SSystemPath.
#include "common/system/s_system_path.h"

#include "common/system/s_charset.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_text_units.h"

namespace SSystem {

bool SSystemPath::Convert(const char16_t* path) {
  m_pText = "";
  if (path == nullptr || *path == 0 || (IsAsciiLetter(path[0]) && path[1] == u':') ||
      HasURLScheme(path)) {
    return false;
  }
  ConvertChecked(path);
  return true;
}

void SSystemPath::ConvertChecked(const char16_t* path) {
  const size_t units = std::char_traits<char16_t>::length(path);
  // At most three bytes a unit (a surrogate pair takes four for two).
  const size_t capacity = units * 3 + 1;
  char* out = m_local;
  if (capacity > sizeof m_local) {
    m_long.resize(capacity);
    out = m_long.data();
  }
  const unsigned bytes = EncodeUTF8(path, static_cast<int>(units), out, static_cast<unsigned>(capacity));
  out[bytes] = 0;
  // '\' is one byte in UTF-8 and never part of a longer sequence.
  for (char* p = out; p != out + bytes; ++p) {
    if (*p == '\\') {
      *p = '/';
    }
  }
  m_pText = out;
}

bool SSystemPath::ConvertPlainRelative(const char16_t* path) {
  m_pText = "";
  // Copied as bytes; each component is looked at as its end is reached.
  size_t start = 0;
  for (size_t length = 0;; ++length) {
    char16_t c = path[length];
    if (length + 1 == sizeof m_local || c >= 0x80 || c == u':') {
      return false;
    }
    if (c == u'\\') {
      c = u'/';
    }
    m_local[length] = static_cast<char>(c);
    if (c != u'/' && c != 0) {
      continue;
    }
    // An empty component is refused first or last (an empty path, a leading
    // or trailing separator), kept between two separators.
    if (length == start && (start == 0 || c == 0)) {
      return false;
    }
    if (length - start == 2 && m_local[start] == '.' && m_local[start + 1] == '.') {
      return false;
    }
    if (c == 0) {
      break;
    }
    start = length + 1;
  }
  m_pText = m_local;
  return true;
}

}  // namespace SSystem
