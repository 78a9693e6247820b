// SSystem::SStandardFileOpener over the engine's scheme table.
#include "common/system/s_standard_file_opener.h"

#include "common/system/s_string.h"
#include "common/system/s_url_opener.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SStandardFileOpener, "SSystem::SStandardFileOpener", SFileOpener)

SFileInterface* SStandardFileOpener::OpenFile(const char16_t* path, unsigned flags) {
  return g_defURLOpener.OpenFile(path, flags);
}

bool SStandardFileOpener::IsExistingFile(const char16_t* path) {
  return g_defURLOpener.IsExistingFile(path);
}

int SStandardFileOpener::QueryFileState(const char16_t* path, FILE_STATE* state) {
  return g_defURLOpener.QueryFileState(path, state);
}

void SStandardFileOpener::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  g_defURLOpener.ListFiles(names, directory);
}

void SStandardFileOpener::ListDirectories(SObjectArray<SString>& names,
                                          const char16_t* directory) {
  g_defURLOpener.ListDirectories(names, directory);
}

int SStandardFileOpener::RemoveFile(const char16_t* path) { return g_defURLOpener.RemoveFile(path); }

int SStandardFileOpener::CreateDirectory(const char16_t* path, unsigned flags) {
  return g_defURLOpener.CreateDirectory(path, flags);
}

int SStandardFileOpener::RemoveDirectory(const char16_t* path) {
  return g_defURLOpener.RemoveDirectory(path);
}

int SStandardFileOpener::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  return g_defURLOpener.RenameFile(oldPath, newPath);
}

int SStandardFileOpener::GetFullPath(SString& out, const char16_t* path) {
  out = path;
  return 0;
}

}  // namespace SSystem
