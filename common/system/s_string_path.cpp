// SSystem::SString: path operations.
#include "common/system/s_string.h"

#include <cstring>

namespace SSystem {

namespace {

bool IsSeparator(char16_t unit, char16_t separator) {
  return unit == u'/' || unit == u'\\' || unit == separator;
}

// Index of the first separator at or after start, or length when none.
unsigned NextSeparator(const char16_t* text, unsigned start, unsigned length, char16_t separator) {
  while (start < length && !IsSeparator(text[start], separator)) {
    ++start;
  }
  return start;
}

}  // namespace

unsigned SString::GetFileNamePosition(char16_t separator) const {
  for (unsigned i = m_nLength; i > 0; --i) {
    if (IsSeparator(m_pszText[i - 1], separator)) {
      return i;
    }
  }
  return 0;
}

SString SString::GetFileDirectoryPart(char16_t separator) const {
  return Left(GetFileNamePosition(separator));
}

SString SString::GetFileTitlePart(char16_t separator) const {
  unsigned name = GetFileNamePosition(separator);
  unsigned end = name;
  unsigned dot = 0;
  bool hasDot = false;
  for (; end < m_nLength && m_pszText[end] != 0; ++end) {
    if (m_pszText[end] == u'.') {
      dot = end;
      hasDot = true;
    }
  }
  return Middle(name, static_cast<int>((hasDot ? dot : end) - name));
}

SString SString::GetDrivePart(char16_t separator) const {
  for (unsigned i = 0; i < m_nLength; ++i) {
    if (m_pszText[i] == u':') {
      return Left(i + 1);
    }
    if (IsSeparator(m_pszText[i], separator)) {
      break;
    }
  }
  return SString();
}

SString SString::CombinePath(const char16_t* path, char16_t separator) const {
  if (path == nullptr || *path == 0) {
    return *this;
  }
  for (const char16_t* p = path; *p != 0 && !IsSeparator(*p, separator); ++p) {
    if (*p == u':') {
      return SString(path);
    }
  }
  SString result;
  if (IsSeparator(*path, separator)) {
    // An absolute path keeps only this directory's drive or scheme.
    result = GetDrivePart(u'\\');
    unsigned drive = result.GetLength();
    if (*path == u'/' && m_nLength >= drive + 2 && m_pszText[drive] == u'/' &&
        m_pszText[drive + 1] == u'/') {
      result.Append(u'/');
    }
    result.Append(path);
    return result;
  }
  result.Reserve(m_nLength + 1 + StringLength(path));
  result.Append(*this);
  if (m_nLength != 0 && !IsSeparator(m_pszText[m_nLength - 1], separator)) {
    result.Append(separator);
  }
  result.Append(path);
  return result;
}

SString SString::CombineWildcard() const {
  SString result(*this);
  if (m_nLength != 0 && m_pszText[m_nLength - 1] != u'\\' && m_pszText[m_nLength - 1] != u'/') {
    result.Append(u'\\');
  }
  result.Append(u"*.*");
  return result;
}

SString SString::GetRelativePath(const char16_t* path, unsigned maxUp, char16_t separator) const {
  if (path == nullptr || *path == 0) {
    return SString();
  }
  unsigned pathLength = StringLength(path);
  const char16_t* self = GetString();
  // Walk the components that path shares with this directory.
  unsigned p = 0;
  unsigned d = 0;
  unsigned start = 0;
  for (;;) {
    unsigned i = NextSeparator(path, start, pathLength, separator);
    if (m_nLength < i || std::memcmp(self, path, sizeof(char16_t) * i) != 0 ||
        (i < m_nLength && !IsSeparator(self[i], separator))) {
      break;
    }
    if (i < pathLength) {
      p = d = i + 1;
      start = i + 1;
      continue;
    }
    p = i;
    d = i < m_nLength ? i + 1 : i;
    break;
  }
  // One ".." for each level of this directory beyond the shared part.
  SString prefix;
  unsigned levels = 0;
  unsigned q = d;
  while (q < m_nLength) {
    if (levels == maxUp) {
      return SString(path);
    }
    prefix.Append(u"..");
    prefix.Append(separator);
    ++levels;
    q = NextSeparator(self, q, m_nLength, separator) + 1;
  }
  prefix.Append(path + p, pathLength - p);
  return prefix;
}

void SString::NormalizePath(char16_t separator) {
  OwnText();
  unsigned i = 0;
  while (i < m_nLength) {
    unsigned j = NextSeparator(m_pszText, i, m_nLength, separator);
    if (j == m_nLength) {
      break;  // a last component without separator stays
    }
    unsigned size = j - i;
    unsigned removeFrom = i;
    if (size == 1 && m_pszText[i] == u'.') {
      removeFrom = i;
    } else if (size == 2 && m_pszText[i] == u'.' && m_pszText[i + 1] == u'.') {
      if (i != 0) {
        // Back to the start of the preceding component.
        removeFrom = i - 1;
        while (removeFrom > 0 && !IsSeparator(m_pszText[removeFrom - 1], separator)) {
          --removeFrom;
        }
      }
    } else {
      i = j + 1;
      continue;
    }
    std::memmove(m_pszText + removeFrom, m_pszText + j + 1,
                 sizeof(char16_t) * (m_nLength - j));  // terminator included
    m_nLength -= j + 1 - removeFrom;
    Changed();
    i = removeFrom;
  }
}

}  // namespace SSystem
