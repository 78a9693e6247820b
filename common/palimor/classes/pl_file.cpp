// The value of the class "File".
#include "common/palimor/classes/pl_file.h"

#include <string>

#include "common/system/s_system_path.h"
#include "linux/platform/pf_file.h"

namespace Palimor {

// Keeps a path together with a snapshot of its state. Refresh fills the snapshot from the file
// opener that has the path, then ReadDiskState overlays what the file system knows about a disk
// entry. Existence, attributes and write time are answered from that snapshot and can be stale
// until the next Refresh, while name and parent are cut from the path text alone.
VKL_IMPLEMENT_RUNTIME_CLASS(PLFile, "Palimor::PLFile", PLObject)

namespace {

bool IsSeparator(char16_t unit) { return unit == u'/' || unit == u'\\'; }

// Index of the last '/' or '\', -1 without one.
int LastSeparator(const SSystem::SString& path) {
  for (int i = static_cast<int>(path.GetLength()) - 1; i >= 0; --i) {
    if (IsSeparator(path.GetString()[i])) {
      return i;
    }
  }
  return -1;
}

}  // namespace

void PLFile::SetPath(const char16_t* path) {
  m_strPath = path != nullptr ? path : u"";
  Refresh();
}

void PLFile::Refresh() {
  // Everything is reset first, so that the early returns below leave nothing of an earlier path
  // behind.
  m_strFullPath = m_strPath;
  m_bExists = false;
  m_state = {};
  m_bDiskWriteTime = false;
  if (m_strPath.IsEmpty()) {
    return;
  }
  SSystem::SFileOpener* opener = SSystem::FindFileOpener(m_strPath.GetString(), false);
  m_bExists = opener != nullptr;
  if (opener == nullptr) {
    return;
  }
  // A failed query clears the record, so no flag marks a field as valid; m_bExists stays true
  // because an opener was found.
  if (opener->QueryFileState(m_strPath.GetString(), &m_state) != 0) {
    m_state = {};
  }
  SSystem::SString full;
  if (opener->GetFullPath(full, m_strPath.GetString()) == 0) {
    m_strFullPath = full;
  }
  ReadDiskState();
}

// The openers report every disk entry as owner-only with local times; the
// file system itself knows the permission bits and the instant of the last
// write, which a local time cannot name across a daylight-saving change.
void PLFile::ReadDiskState() {
  SSystem::SSystemPath system;
  ZPlatform::FileInfo info;
  // Relies on the full path Refresh has just settled. A URL, or a path that cannot be converted or
  // queried, keeps the opener's values.
  if (SSystem::HasURLScheme(m_strFullPath.GetString()) || !system.Convert(m_strFullPath.GetString()) ||
      !ZPlatform::QueryPath(system.GetText(), info)) {
    return;
  }
  if (HasMode()) {
    // Replaces the nine low bits and keeps the others: owner-only 0x180 with real permissions
    // 0x1A4 becomes 0x1A4.
    m_state.attributes = (m_state.attributes & ~kPermissionBits) | (info.permissions & kPermissionBits);
    SSystem::SString name = GetName();
    if (name.GetString()[0] == u'.' && !(name == u".") && !(name == u"..")) {
      m_state.attributes |= kAttributeHidden;
    }
  }
  // For example, 5 s and 250000000 ns give 5250.
  m_nDiskWriteMillis = info.lastWrite.seconds * 1000 + info.lastWrite.nanoseconds / 1000000;
  m_bDiskWriteTime = true;
}

int64_t PLFile::GetLastModified() const {
  // This flag gates both sources: the disk time is used only when the opener's record also claims
  // a write time.
  if ((m_state.flags & SSystem::FILE_STATE::VALID_LAST_WRITE) == 0) {
    return 0;
  }
  return m_bDiskWriteTime ? m_nDiskWriteMillis : m_state.timeLastWrite.GetUtcMilliseconds();
}

SSystem::SString PLFile::GetName() const {
  int separator = LastSeparator(m_strPath);
  return separator < 0 ? m_strPath : m_strPath.Middle(static_cast<unsigned>(separator + 1));
}

SSystem::SString PLFile::GetParent() const {
  int separator = LastSeparator(m_strPath);
  // An entry such as "/a" has its separator at 0, so its parent is empty, just as for "a".
  return separator < 0 ? SSystem::SString() : m_strPath.Left(static_cast<unsigned>(separator));
}

SSystem::SString PLFile::GetAbsolutePath() const {
  const char16_t* full = m_strFullPath.GetString();
  if (IsSeparator(full[0]) || SSystem::HasURLScheme(full)) {
    return m_strFullPath;
  }
  std::string current;
  if (!ZPlatform::GetCurrentDirectory(current)) {
    return m_strFullPath;
  }
  return SSystem::SString(current.c_str()).CombinePath(full, u'/');
}

bool PLFile::ToString(SSystem::SString& text) {
  text = m_strPath;
  return true;
}

bool PLFile::Equals(PLObject* other) {
  PLObject* target = other != nullptr ? other->Dereference() : nullptr;
  auto* file = target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLFile>(target) : nullptr;
  // Compares path text only: "a/b" and "a/./b" are unequal even when they name the same file.
  return file != nullptr && file->m_strPath == m_strPath;
}

PLObject* PLFile::Clone(PLContext*) { return new PLFile(m_pClass, m_strPath.GetString()); }

}  // namespace Palimor
