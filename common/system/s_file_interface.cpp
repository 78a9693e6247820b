// SSystem::SFileInterface and its default path operations.
#include "common/system/s_file_interface.h"

#include "common/system/s_environment_interface.h"
#include "common/system/s_file.h"
#include "common/system/s_string.h"

namespace SSystem {

// Supplies the path operations a file falls back on when its class does not override them, working
// through the hooks in the shared g_fileResolver. Opening tries several sources in turn and stops
// at the first that yields a file; the other operations ask the URL opener alone. Hooks may be
// null, so each is tested before use.
VKL_IMPLEMENT_RUNTIME_CLASS(SFileInterface, "SSystem::SFileInterface", SFileOpener)

const char* SFileInterface::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

// Passes on nothing of this object, so path is not resolved against this file.
SFileInterface* SFileInterface::OpenFile(const char16_t* path, unsigned flags) {
  return OpenDefaultFile(path, flags);
}

SFileInterface* SFileInterface::OpenDefaultFile(const char16_t* path, unsigned flags) {
  // The lease keeps the default environment alive until its answer is in.
  const SEnvironmentInterface::DefaultLease lease;
  if (SEnvironmentInterface* environment = lease.Get()) {
    if (g_fileResolver.pfnOpenFile != nullptr) {
      if (SFileInterface* file = g_fileResolver.pfnOpenFile(environment, path, flags)) {
        return file;
      }
    }
    const bool writeAnywhere = g_fileResolver.pfnCanOpenAllFileForWriting != nullptr &&
                               g_fileResolver.pfnCanOpenAllFileForWriting(environment);
    // Applies only when a default environment exists, and a missing permission hook counts as a
    // refusal. A modeWrite open the environment did not answer then ends here, before the URL
    // opener or the disk can be reached, while a read-only open goes on to both.
    if ((flags & modeWrite) != 0 && !writeAnywhere) {
      return nullptr;
    }
  }
  if (g_fileResolver.pURLOpener != nullptr) {
    if (SFileInterface* file = g_fileResolver.pURLOpener->OpenFile(path, flags)) {
      return file;
    }
  }
  return SFile::NewOpenFile(path, flags);
}

bool SFileInterface::IsExistingFile(const char16_t* path) {
  return g_fileResolver.pURLOpener != nullptr && g_fileResolver.pURLOpener->IsExistingFile(path);
}

int SFileInterface::QueryFileState(const char16_t* path, FILE_STATE* state) {
  return g_fileResolver.pURLOpener != nullptr
             ? g_fileResolver.pURLOpener->QueryFileState(path, state)
             : 1;
}

int SFileInterface::RemoveFile(const char16_t* path) {
  return g_fileResolver.pURLOpener != nullptr ? g_fileResolver.pURLOpener->RemoveFile(path) : 1;
}

int SFileInterface::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  return g_fileResolver.pURLOpener != nullptr
             ? g_fileResolver.pURLOpener->RenameFile(oldPath, newPath)
             : 1;
}

void SFileInterface::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  // Cleared here so that a caller gets an empty list, not its old names, when there is no URL
  // opener.
  names.RemoveAll();
  if (g_fileResolver.pURLOpener != nullptr) {
    g_fileResolver.pURLOpener->ListFiles(names, directory);
  }
}

void SFileInterface::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  names.RemoveAll();
  if (g_fileResolver.pURLOpener != nullptr) {
    g_fileResolver.pURLOpener->ListDirectories(names, directory);
  }
}

uint64_t SeekTarget(int64_t offset, int origin, uint64_t position, uint64_t length) {
  const uint64_t base = origin == SFileInterface::SeekCurrent ? position
                        : origin == SFileInterface::SeekEnd   ? length
                                                              : 0;
  if (offset < 0) {
    // Negated as unsigned because the lowest int64_t has no positive counterpart; it gives 2^63
    // here. With SeekEnd, length 100 and offset -30, back is 30 and the target 70; offset -130
    // stops at 0.
    const uint64_t back = uint64_t{0} - static_cast<uint64_t>(offset);
    return back >= base ? 0 : base - back;
  }
  const uint64_t forward = static_cast<uint64_t>(offset);
  // The room left is compared before adding, since a wrapped sum would come out small and
  // ClampedSeekTarget would take it for a position inside the file.
  return forward > UINT64_MAX - base ? UINT64_MAX : base + forward;
}

}  // namespace SSystem
