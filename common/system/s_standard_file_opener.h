// SSystem::SStandardFileOpener: any path as the engine's URL opener takes it.
#pragma once

#include "common/system/s_file_opener.h"

namespace SSystem {

// Every path operation goes through the scheme table of g_defURLOpener,
// except GetFullPath, which gives the path unchanged.
class ZORVIK_API SStandardFileOpener : public SFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SStandardFileOpener, SFileOpener)

 public:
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
};

}  // namespace SSystem
