// SSystem::SSystemPath: an engine path as the system takes it. Internal: not
// part of the library's interface.
#pragma once

#include <string>

namespace SSystem {

// UTF-8 with '/' for '\', held on the stack for paths of ordinary length, so
// a search through many directories makes no heap block per directory.
class SSystemPath {
 public:
  SSystemPath() = default;
  SSystemPath(const SSystemPath&) = delete;
  SSystemPath& operator=(const SSystemPath&) = delete;

  // False (and the text empty) for a null or empty path, for one on a drive
  // letter, which no drive here answers, and for a URL ("http://h/x" would
  // otherwise name a file under "http:").
  bool Convert(const char16_t* path);
  // Converts a non-empty path already known to be neither on a drive nor a
  // URL.
  void ConvertChecked(const char16_t* path);
  // In one pass, the common case of a path below a directory: ASCII units
  // other than ':' (no drive, no URL), no '..' component and no leading
  // separator. False, with the text empty, for any other path: the caller
  // checks it in full.
  bool ConvertPlainRelative(const char16_t* path);
  const char* GetText() const { return m_pText; }

 private:
  char m_local[512];
  std::string m_long;
  const char* m_pText = "";
};

}  // namespace SSystem
