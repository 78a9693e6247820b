// Palimor::PLFile: the value of the script class "File": a path and what the
// file openers knew about it at the last refresh (whether one has it, its
// full path, its state record). Its text form is the path, so a File passes
// as a path wherever one is taken.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLFile : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLFile, PLObject)

 public:
  // Bit 30 of the state's attributes: a hidden entry (a name that begins
  // with '.').
  static constexpr uint32_t kAttributeHidden = 0x40000000;
  static constexpr uint32_t kPermissionBits = 0x1FF;

  explicit PLFile(PLClass* owner, const char16_t* path = u"") : PLObject(owner, typeOther), m_strPath(path) {}

  const SSystem::SString& GetPath() const { return m_strPath; }
  const SSystem::SString& GetFullPath() const { return m_strFullPath; }
  const SSystem::FILE_STATE& GetState() const { return m_state; }
  bool Exists() const { return m_bExists; }
  // Sets the path unchanged (no normalisation) and refreshes.
  void SetPath(const char16_t* path);

  // Asks the openers again: exists, full path and state. A path on the disk
  // also takes its real permission bits, a hidden bit for a name that
  // begins with '.', and its last-write time in UTC from the file system.
  void Refresh();

  bool HasMode() const { return (m_state.flags & SSystem::FILE_STATE::VALID_ATTRIBUTES) != 0; }
  bool IsDirectory() const { return HasMode() && (m_state.attributes & SSystem::FILE_STATE::ATTRIBUTE_DIRECTORY) != 0; }
  // The last-write time in milliseconds since 1970-01-01 00:00 UTC; 0 when
  // it is not known.
  int64_t GetLastModified() const;
  // The path after its last '/' or '\' (the whole path without one).
  SSystem::SString GetName() const;
  // The path before its last '/' or '\' (empty without one).
  SSystem::SString GetParent() const;
  // The full path when it starts with '/' or '\' or names a URL scheme;
  // otherwise the current directory joined with it by '/'.
  SSystem::SString GetAbsolutePath() const;

  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  // A File of the same class with the same path, not yet refreshed.
  PLObject* Clone(PLContext* context) override;

 private:
  // Overlays what the file system itself says about a disk path.
  void ReadDiskState();

  SSystem::SString m_strPath;
  SSystem::SString m_strFullPath;
  SSystem::FILE_STATE m_state = {};
  int64_t m_nDiskWriteMillis = 0;
  bool m_bDiskWriteTime = false;
  bool m_bExists = false;
};

}  // namespace Palimor
