// SSystem::SVirtualURLOpener: the table of URL schemes ("file://", "http://",
// "assets://", ...) with the opener that serves each, and the engine-wide
// instance through which every open by path ends.
#pragma once

#include <cstdint>

#include "common/system/s_file_opener.h"

namespace SSystem {

// Path operations are dispatched by the path's scheme: a path that begins
// with a registered scheme goes to that scheme's opener with the rest of the
// path (the scheme and the '/' or '\' after it taken off), and only there: a
// scheme path is never tried on the disk, where "http://h/x" would name a
// file. Paths without a scheme go to the disk functions; paths with a scheme
// that no entry serves fail.
//
// The table is filled and emptied only at start-up and shut-down; lookups
// take no lock.
class ZORVIK_API SVirtualURLOpener : public SFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SVirtualURLOpener, SFileOpener)

 public:
  enum : uint32_t {
    // The scheme reaches the network (the updater tells downloads by it).
    SCHEME_NETWORK = 0x01,
    // The rest keeps one leading separator when the scheme was followed by
    // any: "file:///etc/x" gives "/etc/x" instead of the relative "etc/x".
    SCHEME_KEEPS_ROOT = 0x02,
    // The rest is a path on the disk (the file scheme, fragment indexes):
    // what may be read or written through it is decided by that path.
    SCHEME_DISK = 0x04,
  };

  struct SCHEME_ENTRY {
    const char16_t* scheme;  // constant text such as u"http://", not owned
    uint32_t flags;
    SFileOpener* opener;     // owned by the table
  };

  // Constant-initialised, so static initialisers may open paths through it.
  constexpr SVirtualURLOpener() noexcept = default;
  SVirtualURLOpener(const SVirtualURLOpener&) = delete;
  SVirtualURLOpener& operator=(const SVirtualURLOpener&) = delete;
  ~SVirtualURLOpener() override;

  // Appends an entry that takes opener over. Duplicates are not checked: the
  // first matching entry wins.
  void AddScheme(const char16_t* scheme, SFileOpener* opener, uint32_t flags);
  // Deletes every entry's opener and empties the table.
  void RemoveAllSchemes();
  // Index of the first entry whose scheme begins path (ASCII letters folded);
  // -1 for a null path, an empty table or no match.
  int FindScheme(const char16_t* path) const;
  // Where path goes: the entry that serves it, with rest set to the rest of
  // path; null with rest = path for a disk path; null with rest null when
  // nothing may serve it (a scheme without an opener).
  const SCHEME_ENTRY* ResolvePath(const char16_t* path, const char16_t*& rest) const;
  unsigned GetSchemeCount() const { return m_arrayScheme.GetLength(); }
  const SCHEME_ENTRY& GetScheme(unsigned index) const { return m_arrayScheme[index]; }

  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;
  int RemoveFile(const char16_t* path) override;
  int CreateDirectory(const char16_t* path, unsigned flags) override;
  int RemoveDirectory(const char16_t* path) override;
  // Within one scheme's opener, or on the disk when neither path has a
  // scheme; 1 when the two paths belong to different places.
  int RenameFile(const char16_t* oldPath, const char16_t* newPath) override;
  // The scheme opener's full path; without a scheme the path unchanged.
  int GetFullPath(SString& out, const char16_t* path) override;

 private:
  using ListOperation = void (SFileOpener::*)(SObjectArray<SString>&, const char16_t*);
  void List(SObjectArray<SString>& names, const char16_t* directory, ListOperation operation,
            void (*disk)(SObjectArray<SString>&, const char16_t*));

  SArray<SCHEME_ENTRY> m_arrayScheme;
};

// The engine's URL opener, empty until start-up registers its schemes.
ZORVIK_API extern SVirtualURLOpener g_defURLOpener;

}  // namespace SSystem
