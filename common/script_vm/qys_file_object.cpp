// QYSZorvik2::FileObject and QYSZorvik2::MemoryReferenceFileObject.
#include "common/script_vm/qys_file_object.h"

#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file_opener.h"

namespace QYSZorvik2 {

S_IMPLEMENT_FORWARDING_CLASS(FileObject, "QYSZorvik2::FileObject", Object, ForwardTarget)
S_IMPLEMENT_FORWARDING_CLASS(MemoryReferenceFileObject, "QYSZorvik2::MemoryReferenceFileObject",
                             FileObject, ForwardTarget)
VKL_IMPLEMENT_RUNTIME_CLASS(MemoryReferenceFileObject::FileTrap,
                            "QYSZorvik2::MemoryReferenceFileObject::FileTrap",
                            SSystem::SMemoryReferenceFile)

namespace {

// A saved path length that also reads as an empty path.
constexpr uint32_t kFileRecordNoPath = 0xFFFFFFFF;
// What a saved file is reopened without: making it again would empty it.
constexpr unsigned kFileReopenDropped =
    SSystem::modeCreate | SSystem::modeReplace | SSystem::modeCreateDirectory;

}  // namespace

FileObject::~FileObject() { ReleaseFile(); }

const char* FileObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* FileObject::GetScriptClassName() { return u"SSystem::File"; }

VKLObject* FileObject::ForwardTarget() const { return static_cast<SSystem::SFileOpener*>(m_pFile); }

void FileObject::TakeFile(SSystem::SFileInterface* file, const char16_t* path, unsigned flags,
                          bool owns) {
  ReleaseFile();
  m_pFile = file;
  m_path = path != nullptr ? path : u"";
  m_flags = flags;
  m_owns = owns;
}

void FileObject::ReleaseFile() {
  if (m_pFile != nullptr && m_owns) {
    delete m_pFile;
  }
  m_pFile = nullptr;
  m_path.Empty();
  m_flags = 0;
  m_owns = false;
}

int FileObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  if (!WriteRecordText(file, m_path)) {
    return 1;
  }
  if (m_path.GetLength() == 0) {
    return 0;
  }
  const uint64_t position = m_pFile != nullptr ? m_pFile->GetPosition() : 0;
  return WriteRecordWord(file, m_flags) && WriteRecordWord64(file, position) ? 0 : 1;
}

int FileObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context*) {
  uint32_t units;
  SSystem::SString path;
  if (!ReadRecordWord(file, units) ||
      (units != kFileRecordNoPath && !ReadRecordTextUnits(file, units, path))) {
    return 1;
  }
  if (path.GetLength() == 0) {
    return 0;
  }
  uint32_t flags;
  uint64_t position;
  if (!ReadRecordWord(file, flags) || !ReadRecordWord64(file, position)) {
    return 1;
  }
  ReleaseFile();
  SSystem::SFileInterface* reopened =
      machine != nullptr ? machine->OpenFile(path.GetString(), flags & ~kFileReopenDropped)
                         : nullptr;
  if (reopened != nullptr) {
    TakeFile(reopened, path.GetString(), flags, true);
    reopened->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin);
  }
  return 0;
}

// ---- the trap ----

const char* MemoryReferenceFileObject::FileTrap::GetClassName() const {
  return m_RuntimeClass.m_pszClassName;
}

void MemoryReferenceFileObject::FileTrap::Attach(StandardVM* machine, uint64_t address,
                                                 uint32_t length) {
  m_pMachine = machine;
  m_address = address;
  m_length = length;
  Refresh();
}

bool MemoryReferenceFileObject::FileTrap::Refresh() {
  void* data = m_pMachine != nullptr && m_address != 0
                   ? m_pMachine->TranslateAddress(m_address, m_length)
                   : nullptr;
  AttachMemory(data, m_length);
  return data != nullptr;
}

unsigned MemoryReferenceFileObject::FileTrap::Read(void* buffer, unsigned size) {
  return Refresh() ? SMemoryReferenceFile::Read(buffer, size) : 0;
}

unsigned MemoryReferenceFileObject::FileTrap::Write(const void* data, unsigned size) {
  return Refresh() ? SMemoryReferenceFile::Write(data, size) : 0;
}

SSystem::SFileInterface* MemoryReferenceFileObject::FileTrap::Duplicate() {
  auto* copy = new FileTrap;
  copy->Attach(m_pMachine, m_address, m_length);
  return copy;
}

// ---- the memory reference file ----

MemoryReferenceFileObject::MemoryReferenceFileObject() { TakeFile(new FileTrap, nullptr, 0, true); }

const char* MemoryReferenceFileObject::GetClassName() const {
  return m_RuntimeClass.m_pszClassName;
}

const char16_t* MemoryReferenceFileObject::GetScriptClassName() {
  return u"SSystem::MemoryReferenceFile";
}

MemoryReferenceFileObject::FileTrap* MemoryReferenceFileObject::GetTrap() const {
  return vkl_cast<FileTrap>(ForwardTarget());
}

int MemoryReferenceFileObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine,
                                          Context* context) {
  if (FileObject::SaveObject(file, machine, context) != 0) {
    return 1;
  }
  FileTrap* trap = GetTrap();
  const uint64_t address = trap != nullptr ? trap->GetAddress() : 0;
  const uint64_t length = trap != nullptr ? trap->GetLength() : 0;
  return WriteRecordWord64(file, address) && WriteRecordWord64(file, length) ? 0 : 1;
}

int MemoryReferenceFileObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine,
                                          Context* context) {
  uint64_t address;
  uint64_t length;
  if (FileObject::LoadObject(file, machine, context) != 0 || !ReadRecordWord64(file, address) ||
      !ReadRecordWord64(file, length)) {
    return 1;
  }
  if (FileTrap* trap = GetTrap()) {
    trap->Seek(0, SSystem::SFileInterface::SeekBegin);
    trap->Attach(machine, address, static_cast<uint32_t>(length));
  }
  return 0;
}

}  // namespace QYSZorvik2
