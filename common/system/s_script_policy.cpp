// SSystem::SScriptPolicy.
#include "common/system/s_script_policy.h"

#include <string>

#include "common/system/s_platform_services.h"
#include "common/system/s_system_path.h"
#include "common/system/s_url_opener.h"
#include "linux/platform/pf_file.h"

namespace SSystem {

namespace {

// Answers whether a script operation may touch a path, the network or other programs. A path
// question goes through Locate, which sorts the path by its scheme; a disk path is then resolved
// and compared as text with folders that were resolved the same way when they were added. The
// Check methods put a trace line on a refusal, and Narrow intersects two policies folder by
// folder. The folder "/" stands for the whole disk and an empty writable folder for none.
const std::string kScriptPolicyRoot = "/";

// A disk path (scheme already taken off) resolved as the system follows it.
bool ResolveDiskPath(const char16_t* path, std::string& resolved) {
  SSystemPath converted;
  return converted.Convert(path) && ZPlatform::ResolvePath(converted.GetText(), resolved);
}

// path is folder or lies below it.
bool ScriptPolicyIsInside(const std::string& path, const std::string& folder) {
  // An empty folder is refused first, since an empty prefix would match whatever path is given.
  // The prefix alone is not enough either: "/a/bc" starts with "/a/b", but its character at index
  // 4 is 'c', not '/', so it lies outside. The root needs its own test because it already ends in
  // '/': in "/etc" the character at index 1 is 'e'.
  if (folder.empty() || path.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  return path.size() == folder.size() || folder == kScriptPolicyRoot || path[folder.size()] == '/';
}

// The deeper of two folders when one holds the other, else empty.
std::string IntersectScriptPolicyFolders(const std::string& a, const std::string& b) {
  // Two folders are either nested or disjoint, so the deeper one is the whole intersection: "/a"
  // and "/a/b" give "/a/b", "/a" and "/b" give nothing. Equal folders give a.
  if (ScriptPolicyIsInside(a, b)) {
    return a;
  }
  return ScriptPolicyIsInside(b, a) ? b : std::string();
}

// The path as text for the trace: UTF-8 with '\' kept as written.
std::string ScriptPolicyTraceText(const char16_t* path) {
  SSystemPath converted;
  // Locate refuses null and empty paths, and CheckPath still traces that refusal, so both must be
  // accepted here.
  if (path == nullptr || *path == 0) {
    return std::string();
  }
  converted.ConvertChecked(path);
  return converted.GetText();
}

}  // namespace

SScriptPolicy::SScriptPolicy() : m_readable{kScriptPolicyRoot}, m_writable(kScriptPolicyRoot) {}

SScriptPolicy SScriptPolicy::Nothing() {
  // This starts from the default policy, which allows everything, so each permission has to be
  // taken away by hand. A new member that defaults to allowed must be cleared here as well, or
  // ForDocument would grant it.
  SScriptPolicy policy;
  policy.m_readable.clear();
  policy.m_writable.clear();
  policy.m_startPrograms = false;
  policy.m_useNetwork = false;
  policy.m_writeEverywhere = false;
  return policy;
}

SScriptPolicy SScriptPolicy::ForDocument(const char16_t* readableFolder,
                                         const char16_t* writableFolder) {
  SScriptPolicy policy = Nothing();
  policy.AddReadableFolder(readableFolder);
  policy.SetWritableFolder(writableFolder);
  return policy;
}

bool SScriptPolicy::AddReadableFolder(const char16_t* folder) {
  std::string resolved;
  if (!ResolveDiskPath(folder, resolved)) {
    return false;
  }
  m_readable.push_back(std::move(resolved));
  return true;
}

bool SScriptPolicy::SetWritableFolder(const char16_t* folder) {
  // Cleared before the new folder is resolved, so a failure cannot leave the former folder
  // writable.
  m_writable.clear();
  if (folder == nullptr || *folder == 0) {
    return true;
  }
  std::string resolved;
  if (!ResolveDiskPath(folder, resolved)) {
    return false;
  }
  m_writable = std::move(resolved);
  return true;
}

bool SScriptPolicy::MayReadEverywhere() const {
  for (const std::string& folder : m_readable) {
    if (folder == kScriptPolicyRoot) {
      return true;
    }
  }
  // Writable places count as readable, so being able to write the whole disk answers yes even with
  // no readable folders.
  return m_writeEverywhere || m_writable == kScriptPolicyRoot;
}

// diskPath must already be resolved: the comparison is plain text and does not interpret ".." or
// links.
bool SScriptPolicy::IsReadable(const std::string& diskPath) const {
  for (const std::string& folder : m_readable) {
    if (ScriptPolicyIsInside(diskPath, folder)) {
      return true;
    }
  }
  return IsWritable(diskPath);
}

bool SScriptPolicy::IsWritable(const std::string& diskPath) const {
  return m_writeEverywhere || ScriptPolicyIsInside(diskPath, m_writable);
}

SScriptPolicy::Place SScriptPolicy::Locate(const char16_t* path, const char16_t*& diskPath) {
  diskPath = nullptr;
  if (path == nullptr || *path == 0) {
    return Place::refused;
  }
  const SVirtualURLOpener::SCHEME_ENTRY* entry = g_defURLOpener.ResolvePath(path, diskPath);
  // The network flag is tested before the disk flag, so a scheme carrying both is governed by the
  // network permission.
  if (entry != nullptr && (entry->flags & SVirtualURLOpener::SCHEME_NETWORK) != 0) {
    return Place::network;
  }
  if (entry != nullptr && (entry->flags & SVirtualURLOpener::SCHEME_DISK) == 0) {
    return Place::other;
  }
  // A scheme that nothing serves opens nothing, but is no disk path either.
  return diskPath != nullptr ? Place::disk : Place::other;
}

bool SScriptPolicy::MayRead(const char16_t* path) const {
  const char16_t* diskPath;
  std::string resolved;
  switch (Locate(path, diskPath)) {
    case Place::disk:
      // Where everything is readable the path is not resolved at all, so one that cannot be
      // resolved still passes. Otherwise it must resolve and lie inside a folder: with "/doc"
      // readable and no links involved, "/doc/../etc/x" becomes "/etc/x" and is refused.
      return MayReadEverywhere() || (ResolveDiskPath(diskPath, resolved) && IsReadable(resolved));
    case Place::network:
      return m_useNetwork;
    case Place::other:
      return MayReadEverywhere();
    case Place::refused:
      break;
  }
  return false;
}

bool SScriptPolicy::MayWrite(const char16_t* path) const {
  const char16_t* diskPath;
  std::string resolved;
  switch (Locate(path, diskPath)) {
    case Place::disk:
      // A writable folder of "/" is enough for disk paths, while the schemes under Place::other
      // below need m_writeEverywhere itself.
      return m_writeEverywhere || m_writable == kScriptPolicyRoot ||
             (ResolveDiskPath(diskPath, resolved) && IsWritable(resolved));
    case Place::network:
      return m_useNetwork;
    case Place::other:
      return m_writeEverywhere;
    case Place::refused:
      break;
  }
  return false;
}

bool SScriptPolicy::CheckPath(const char16_t* path, bool write, const char* operation) const {
  if (write ? MayWrite(path) : MayRead(path)) {
    return true;
  }
  // The trace shows the path as the script gave it, not its resolved form. The temporary string
  // behind c_str() lives until the Trace call has returned.
  Trace("script policy refuses %s at %s: \"%s\" is outside the %s places\n",
        write ? "writing" : "reading", operation, ScriptPolicyTraceText(path).c_str(),
        write ? "writable" : "readable");
  return false;
}

bool SScriptPolicy::CheckNetwork(const char* operation) const {
  if (m_useNetwork) {
    return true;
  }
  Trace("script policy refuses the network at %s: scripts of this machine may not use it\n",
        operation);
  return false;
}

bool SScriptPolicy::CheckPrograms(const char* operation) const {
  if (m_startPrograms) {
    return true;
  }
  Trace(
      "script policy refuses starting a program at %s: scripts of this machine may not start one\n",
      operation);
  return false;
}

bool SScriptPolicy::CheckWriteEverywhere(const char* operation) const {
  // Only the flag counts here; a writable folder of "/" does not satisfy this check.
  if (m_writeEverywhere) {
    return true;
  }
  Trace(
      "script policy refuses writing everywhere at %s: scripts of this machine write in one "
      "folder\n",
      operation);
  return false;
}

void SScriptPolicy::Narrow(const SScriptPolicy& other) {
  // Writing everywhere is turned into the folder "/", so the folder intersection covers it too.
  // These are copies, because the members they come from are overwritten further down.
  const std::string writeHere = m_writeEverywhere ? kScriptPolicyRoot : m_writable;
  const std::string writeThere = other.m_writeEverywhere ? kScriptPolicyRoot : other.m_writable;
  // Each side's readable places include where it may write.
  std::vector<std::string> readHere = m_readable;
  // This may add an empty string when there is no writable folder; it intersects to empty with
  // whatever it meets and so drops out below.
  readHere.push_back(writeHere);
  std::vector<std::string> readThere = other.m_readable;
  readThere.push_back(writeThere);
  std::vector<std::string> readable;
  // Each pair is intersected, since a place is readable afterwards only if some folder on both
  // sides holds it: {"/a", "/b"} with {"/a/x", "/c"} leaves "/a/x".
  for (const std::string& a : readHere) {
    for (const std::string& b : readThere) {
      std::string both = IntersectScriptPolicyFolders(a, b);
      if (!both.empty()) {
        readable.push_back(std::move(both));
      }
    }
  }
  // Only the outermost of nested places is kept.
  m_readable.clear();
  for (size_t i = 0; i < readable.size(); ++i) {
    bool covered = false;
    for (size_t j = 0; j < readable.size() && !covered; ++j) {
      // Equal folders cover each other, so only an earlier copy may cover a later one; without j <
      // i both would vanish. For {"/a", "/a/b", "/a"} the first "/a" stays and the other two are
      // covered by it.
      covered = j != i && ScriptPolicyIsInside(readable[i], readable[j]) &&
                (readable[i] != readable[j] || j < i);
    }
    if (!covered) {
      m_readable.push_back(readable[i]);
    }
  }
  // If this policy writes everywhere and the other only in "/doc/out", "/" and "/doc/out" give
  // "/doc/out", and the flag below turns false.
  m_writable = IntersectScriptPolicyFolders(writeHere, writeThere);
  m_startPrograms = m_startPrograms && other.m_startPrograms;
  m_useNetwork = m_useNetwork && other.m_useNetwork;
  m_writeEverywhere = m_writeEverywhere && other.m_writeEverywhere;
}

}  // namespace SSystem
