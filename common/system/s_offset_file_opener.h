// SSystem::SOffsetFileOpener: paths placed under a base directory or URL and
// handed to an inner opener.
#pragma once

#include "common/system/s_file_opener.h"
#include "common/system/s_string.h"

namespace SSystem {

class SSystemPath;

// A path given to an offset opener stays under its base: leading separators
// are taken off ("/x" on base "dir" is "dir/x"), and a path with a ".."
// component, a drive or a URL scheme is refused (the operation fails without
// asking the inner opener). With an empty base there is nothing to stay
// under: the path goes on as given, an absolute one keeping its root.
class ZORVIK_API SOffsetFileOpener : public SFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SOffsetFileOpener, SFileOpener)

 public:
  // inner may be null; owned: deleted with this opener.
  SOffsetFileOpener(const char16_t* basePath, char16_t separator, SFileOpener* inner, bool owned);
  SOffsetFileOpener(const SOffsetFileOpener&) = delete;
  SOffsetFileOpener& operator=(const SOffsetFileOpener&) = delete;
  ~SOffsetFileOpener() override;

  // path placed under the base path; empty when path is refused.
  SString MakePath(const char16_t* path) const;
  // The inner offset openers' bases joined with this one's.
  void GetBasePath(SString& out) const;
  const SString& GetBase() const { return m_strBasePath; }
  SFileOpener* GetInnerOpener() const { return m_pInner; }

  // Whether path names something below a directory without leaving it: no
  // leading separator, no drive, no URL scheme, no ".." component (separator
  // and '/' and '\' separate components).
  static bool IsConfinedPath(const char16_t* path, char16_t separator = u'/');

  // Each path through MakePath, then the inner opener's operation. Without an
  // inner opener, or for a refused path: null, false, nothing listed (the
  // array emptied) and 1.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;
  int RemoveFile(const char16_t* path) override;
  int CreateDirectory(const char16_t* path, unsigned flags) override;
  int RemoveDirectory(const char16_t* path) override;
  int RenameFile(const char16_t* oldPath, const char16_t* newPath) override;
  int GetFullPath(SString& out, const char16_t* path) override;

 protected:
  // out = path under the base; false when refused.
  bool PlacePath(const char16_t* path, SString& out) const;

  // How path reaches the held directory: 1 with system holding it relative
  // to the directory, 0 when path is refused, -1 when it goes by the placed
  // path (no directory held, or path names the base itself).
  int HeldPath(const char16_t* path, SSystemPath& system) const;

  using ListOperation = void (SFileOpener::*)(SObjectArray<SString>&, const char16_t*);
  void List(SObjectArray<SString>& names, const char16_t* directory, ListOperation operation);

  SString m_strBasePath;
  char16_t m_chSeparator;
  SFileOpener* m_pInner;
  bool m_bOwned;
  // The held base directory (a system descriptor), or -1.
  int m_hBaseDirectory = -1;
};

// An offset opener for path: over the opener of path's registered scheme
// (not owned) with the rest of path as base, else over a new standard opener
// (owned) with path as base. Separator '/'.
ZORVIK_API SOffsetFileOpener* NewOffsetFileOpener(const char16_t* path);

}  // namespace SSystem
