// SSystem::SSmartFile: a wrapper that forwards file operations to another
// file and path operations to an opener it holds by weak reference.
#pragma once

#include "common/system/s_file_interface.h"
#include "common/system/s_reference.h"

namespace SSystem {

// Without a wrapped file it is an empty file that cannot seek. Path
// operations go to the opener when the referenced object is one, else
// OpenFile, IsExistingFile, QueryFileState, the listings, RemoveFile and
// RenameFile take the file interface's defaults and the others answer 1.
class ZORVIK_API SSmartFile : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SSmartFile, SFileInterface)

 public:
  SSmartFile() = default;
  // opener may be null; the wrapper deletes file when owned.
  SSmartFile(SObject* opener, SFileInterface* file, bool owned);
  SSmartFile(const SSmartFile&) = delete;
  SSmartFile& operator=(const SSmartFile&) = delete;
  ~SSmartFile() override;

  virtual void AttachOpener(SObject* object);
  // DetachFile, then wrap file.
  virtual void AttachFile(SFileInterface* file, bool owned);
  // Deletes the wrapped file when owned; then wraps nothing.
  virtual void DetachFile();

  SFileInterface* GetWrappedFile() const { return m_pFile; }
  bool IsOwned() const { return m_bOwned; }
  // The referenced object as an opener, or null.
  SFileOpener* GetOpener() const;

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

  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;
  // An owning SSmartFile over the wrapped file's duplicate (which may be
  // null), with the same opener; null without a wrapped file.
  SFileInterface* Duplicate() override;
  bool IsSeekable() override;
  uint64_t GetLength() override;
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;

 protected:
  SSyncReference m_refOpener;
  SFileInterface* m_pFile = nullptr;
  bool m_bOwned = false;
};

}  // namespace SSystem
