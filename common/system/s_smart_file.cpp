// SSystem::SSmartFile.
#include "common/system/s_smart_file.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSmartFile, "SSystem::SSmartFile", SFileInterface)

SSmartFile::SSmartFile(SObject* opener, SFileInterface* file, bool owned)
    : m_refOpener(opener), m_pFile(file), m_bOwned(owned) {}

SSmartFile::~SSmartFile() { SSmartFile::DetachFile(); }

void SSmartFile::AttachOpener(SObject* object) { m_refOpener.Attach(object); }

void SSmartFile::AttachFile(SFileInterface* file, bool owned) {
  DetachFile();
  m_pFile = file;
  m_bOwned = owned;
}

void SSmartFile::DetachFile() {
  SFileInterface* file = m_pFile;
  const bool owned = m_bOwned;
  m_pFile = nullptr;
  m_bOwned = false;
  if (owned) {
    delete file;
  }
}

SFileOpener* SSmartFile::GetOpener() const { return vkl_cast<SFileOpener>(m_refOpener.GetTarget()); }

SFileInterface* SSmartFile::OpenFile(const char16_t* path, unsigned flags) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->OpenFile(path, flags) : SFileInterface::OpenFile(path, flags);
}

bool SSmartFile::IsExistingFile(const char16_t* path) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->IsExistingFile(path) : SFileInterface::IsExistingFile(path);
}

int SSmartFile::QueryFileState(const char16_t* path, FILE_STATE* state) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->QueryFileState(path, state)
                           : SFileInterface::QueryFileState(path, state);
}

void SSmartFile::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {
  if (SFileOpener* opener = GetOpener()) {
    opener->ListFiles(names, directory);
  } else {
    SFileInterface::ListFiles(names, directory);
  }
}

void SSmartFile::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {
  if (SFileOpener* opener = GetOpener()) {
    opener->ListDirectories(names, directory);
  } else {
    SFileInterface::ListDirectories(names, directory);
  }
}

int SSmartFile::RemoveFile(const char16_t* path) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->RemoveFile(path) : SFileInterface::RemoveFile(path);
}

int SSmartFile::CreateDirectory(const char16_t* path, unsigned flags) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->CreateDirectory(path, flags) : 1;
}

int SSmartFile::RemoveDirectory(const char16_t* path) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->RemoveDirectory(path) : 1;
}

int SSmartFile::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->RenameFile(oldPath, newPath)
                           : SFileInterface::RenameFile(oldPath, newPath);
}

int SSmartFile::GetFullPath(SString& out, const char16_t* path) {
  SFileOpener* opener = GetOpener();
  return opener != nullptr ? opener->GetFullPath(out, path) : 1;
}

unsigned SSmartFile::Read(void* buffer, unsigned size) {
  return m_pFile != nullptr ? m_pFile->Read(buffer, size) : 0;
}

unsigned SSmartFile::Write(const void* data, unsigned size) {
  return m_pFile != nullptr ? m_pFile->Write(data, size) : 0;
}

SFileInterface* SSmartFile::Duplicate() {
  if (m_pFile == nullptr) {
    return nullptr;
  }
  return new SSmartFile(GetOpener(), m_pFile->Duplicate(), true);
}

bool SSmartFile::IsSeekable() { return m_pFile != nullptr && m_pFile->IsSeekable(); }

uint64_t SSmartFile::GetLength() { return m_pFile != nullptr ? m_pFile->GetLength() : 0; }

uint64_t SSmartFile::Seek(int64_t offset, int origin) {
  return m_pFile != nullptr ? m_pFile->Seek(offset, origin) : 0;
}

uint64_t SSmartFile::GetPosition() { return m_pFile != nullptr ? m_pFile->GetPosition() : 0; }

int SSmartFile::SetEndOfFile() { return m_pFile != nullptr ? m_pFile->SetEndOfFile() : 1; }

}  // namespace SSystem
