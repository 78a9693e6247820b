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
  // Copied as bytes first; a '.' marks that the components need a look.
  bool dot = false;
  size_t length = 0;
  for (;; ++length) {
    char16_t c = path[length];
    if (length + 1 == sizeof m_local || c >= 0x80 || c == u':') {
      return false;
    }
    if (c == u'\\') {
      c = u'/';
    }
    dot |= c == u'.';
    m_local[length] = static_cast<char>(c);
    if (c == 0) {
      break;
    }
  }
  if (length == 0 || m_local[0] == '/' || m_local[length - 1] == '/') {
    return false;
  }
  for (size_t i = 0; dot && i + 1 < length; ++i) {
    if (m_local[i] == '.' && m_local[i + 1] == '.' && (i == 0 || m_local[i - 1] == '/') &&
        (i + 2 == length || m_local[i + 2] == '/')) {
      return false;
    }
  }
  m_pText = m_local;
  return true;
}

}  // namespace SSystem
