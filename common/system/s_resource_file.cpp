// Embedded files: lookup by name, the read-only file and its opener.
#include "common/system/s_resource_file.h"

#include "common/system/s_string.h"

namespace SSystem {

// Serves files embedded in the library as read-only memory files. The opener passes a path to a
// new file object, whose Open finds the entry through FindResource and attaches the entry's bytes.
// The file keeps the entry pointer so that Duplicate can attach the same bytes again, so the
// module's entries must outlive the files opened from them.
VKL_IMPLEMENT_RUNTIME_CLASS(SWin32PEBinResourceFile, "SSystem::SWin32PEBinResourceFile",
                            SMemoryReferenceFile)
VKL_IMPLEMENT_RUNTIME_CLASS(SWin32PEBinResourceOpener, "SSystem::SWin32PEBinResourceOpener",
                            SFileOpener)

namespace {

// Bytes of multi-byte UTF-8 characters are 0x80 or above, so they pass through unchanged.
unsigned char FoldAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 0x20) : c;
}

// name (UTF-8, n bytes) against a stored name: ASCII letters without case,
// '\' as '/', other bytes exactly.
bool SameName(const unsigned char* name, unsigned n, const char* stored) {
  for (unsigned i = 0; i < n; ++i, ++stored) {
    const unsigned char a = name[i] == '\\' ? '/' : name[i];
    // The end of the stored name is tested first, so a longer name stops there: "ab" against "a"
    // fails at i = 1.
    if (*stored == 0 || FoldAscii(a) != FoldAscii(static_cast<unsigned char>(*stored))) {
      return false;
    }
  }
  // The stored name must end here too, or "a" would match "a/b".
  return *stored == 0;
}

}  // namespace

const RESOURCE_ENTRY* FindResource(const RESOURCE_MODULE* module, const char16_t* name) {
  if (module == nullptr || name == nullptr) {
    return nullptr;
  }
  SArray<unsigned char> bytes;
  SString::EncodeText(bytes, SString::CHARSET_UTF8, name);
  for (unsigned i = 0; i < module->nCount; ++i) {
    if (SameName(bytes.GetData(), bytes.GetLength(), module->pEntries[i].pszName)) {
      return &module->pEntries[i];
    }
  }
  return nullptr;
}

SWin32PEBinResourceFile::~SWin32PEBinResourceFile() { AttachMemory(nullptr, 0); }

int SWin32PEBinResourceFile::Open(const RESOURCE_MODULE* module, const char16_t* name) {
  // The old file is let go before the lookup, so a failed Open leaves no resource behind and a
  // later Duplicate gives a file with nothing attached.
  AttachMemory(nullptr, 0);
  m_pResource = nullptr;
  Seek(0, SeekBegin);
  const RESOURCE_ENTRY* entry = FindResource(module, name);
  if (entry == nullptr) {
    return 1;
  }
  m_pResource = entry;
  // The memory file never writes through this pointer: Write is replaced.
  AttachMemory(const_cast<unsigned char*>(entry->pData), entry->nSize);
  return 0;
}

unsigned SWin32PEBinResourceFile::Write(const void*, unsigned) { return 0; }

int SWin32PEBinResourceFile::SetEndOfFile() { return 1; }

SFileInterface* SWin32PEBinResourceFile::Duplicate() {
  auto* copy = new SWin32PEBinResourceFile;
  if (m_pResource != nullptr) {
    copy->m_pResource = m_pResource;
    copy->AttachMemory(const_cast<unsigned char*>(m_pResource->pData), m_pResource->nSize);
  }
  // With no resource open this is still a new file, not null.
  return copy;
}

SFileInterface* SWin32PEBinResourceOpener::OpenFile(const char16_t* path, unsigned) {
  auto* file = new SWin32PEBinResourceFile;
  if (file->Open(m_pModule, path) != 0) {
    delete file;
    return nullptr;
  }
  return file;
}

bool SWin32PEBinResourceOpener::IsExistingFile(const char16_t* path) {
  return FindResource(m_pModule, path) != nullptr;
}

int SWin32PEBinResourceOpener::QueryFileState(const char16_t*, FILE_STATE*) { return 1; }

void SWin32PEBinResourceOpener::ListFiles(SObjectArray<SString>&, const char16_t*) {}

void SWin32PEBinResourceOpener::ListDirectories(SObjectArray<SString>&, const char16_t*) {}

}  // namespace SSystem
