// Files carried inside the engine library: the files of the source tree's
// assets/ folder, embedded when the library is built and read through the
// "assets://" scheme.
#pragma once

#include "common/system/s_memory_reference_file.h"

namespace SSystem {

// One embedded file. Names are the paths below assets/ with '/' between
// folders; they are unique without regard to ASCII case.
struct RESOURCE_ENTRY {
  const char* pszName;  // UTF-8
  const unsigned char* pData;
  unsigned nSize;
};

// A set of embedded files: what a module handle stands for here.
struct RESOURCE_MODULE {
  const RESOURCE_ENTRY* pEntries;
  unsigned nCount;
};

// The library's own files (generated from assets/ at build time).
ZORVIK_API extern const RESOURCE_MODULE g_moduleProgramResources;

// The entry of module whose name equals name, ASCII letters compared without
// case and '\' taken as '/'; null when there is none.
ZORVIK_API const RESOURCE_ENTRY* FindResource(const RESOURCE_MODULE* module, const char16_t* name);

// A read-only memory file over one embedded file. Writes return 0 and the
// data is never changed or freed.
class ZORVIK_API SWin32PEBinResourceFile : public SMemoryReferenceFile {
  VKL_DECLARE_RUNTIME_CLASS(SWin32PEBinResourceFile, SMemoryReferenceFile)

 public:
  SWin32PEBinResourceFile() = default;
  SWin32PEBinResourceFile(const SWin32PEBinResourceFile&) = delete;
  SWin32PEBinResourceFile& operator=(const SWin32PEBinResourceFile&) = delete;
  ~SWin32PEBinResourceFile() override;

  // Attaches the named file of module at position 0. 1 when there is no such
  // file or no module (nothing is then attached).
  int Open(const RESOURCE_MODULE* module, const char16_t* name);

  unsigned Write(const void* data, unsigned size) override;
  int SetEndOfFile() override;
  // A file over the same data at position 0.
  SFileInterface* Duplicate() override;

  const RESOURCE_ENTRY* GetResource() const { return m_pResource; }

 private:
  const RESOURCE_ENTRY* m_pResource = nullptr;
};

// Opens the embedded files of one module by name. Only OpenFile and
// IsExistingFile find anything; the other path operations answer 1 and the
// listings leave the array as it is.
class ZORVIK_API SWin32PEBinResourceOpener : public SFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SWin32PEBinResourceOpener, SFileOpener)

 public:
  explicit SWin32PEBinResourceOpener(const RESOURCE_MODULE* module) : m_pModule(module) {}

  // A new resource file (flags are ignored: every one is read-only), or null.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;

 private:
  const RESOURCE_MODULE* m_pModule;
};

}  // namespace SSystem
