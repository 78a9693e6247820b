// The file objects of scripts: QYSZorvik2::FileObject, a script object that
// carries a file (the base of the memory-reference, HTTP and socket
// objects), and QYSZorvik2::MemoryReferenceFileObject, whose file is a range
// of the script's own memory.
//
// A file object answers class questions for the file it holds, so a call
// that needs an SFileInterface, an SHttpFileInterface or an SSocket reaches
// it through any file-carrying object. It saves the path it was opened by,
// the open flags and the position; loading opens the path again through the
// machine (so the machine's script policy applies) and seeks back.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_string.h"

namespace QYSZorvik2 {

class ZORVIK_API FileObject : public Object {
  VKL_DECLARE_RUNTIME_CLASS(FileObject, Object)

 public:
  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  ~FileObject() override;
  const char* GetClassName() const override;
  // "SSystem::File".
  const char16_t* GetScriptClassName() override;

  // Holds file (deleted with the object when owns), opened by path with
  // flags; any file held before is released first.
  void TakeFile(SSystem::SFileInterface* file, const char16_t* path, unsigned flags, bool owns);
  // Deletes an owned file; path, flags and ownership are cleared.
  void ReleaseFile();
  SSystem::SFileInterface* GetFile() const { return m_pFile; }
  const SSystem::SString& GetPath() const { return m_path; }
  unsigned GetFlags() const { return m_flags; }

  // u32 path length, the UTF-16 units, and for a path: u32 flags and the
  // u64 position. Loading a path reopens it without creating or replacing
  // (the file was made when first opened, and making it again would empty
  // it); a path that no longer opens leaves the object without a file.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

 protected:
  // What class questions beyond the object's own go to: the held file.
  VKLObject* ForwardTarget() const;

 private:
  SSystem::SString m_path;
  SSystem::SFileInterface* m_pFile = nullptr;
  unsigned m_flags = 0;
  bool m_owns = false;
};

class ZORVIK_API MemoryReferenceFileObject : public FileObject {
  VKL_DECLARE_RUNTIME_CLASS(MemoryReferenceFileObject, FileObject)

 public:
  // A file over a range of script memory that keeps the range's script
  // address and translates it again at every transfer, so no transfer goes
  // through a pointer to memory that has since moved or been freed: a range
  // that no longer translates moves nothing. Seeking, the length and the
  // position need no translation.
  class ZORVIK_API FileTrap : public SSystem::SMemoryReferenceFile {
    VKL_DECLARE_RUNTIME_CLASS(FileTrap, SSystem::SMemoryReferenceFile)

   public:
    FileTrap() = default;
    const char* GetClassName() const override;
    // Records the range of machine's memory (the position stays) and
    // translates it once.
    void Attach(StandardVM* machine, uint64_t address, uint32_t length);
    uint64_t GetAddress() const { return m_address; }

    unsigned Read(void* buffer, unsigned size) override;
    unsigned Write(const void* data, unsigned size) override;
    // A trap on the same range at position 0.
    SSystem::SFileInterface* Duplicate() override;

   private:
    // Translates the range again; false when it no longer does.
    bool Refresh();

    StandardVM* m_pMachine = nullptr;
    uint64_t m_address = 0;
    uint32_t m_length = 0;
  };

  // Holds a trap on no memory.
  MemoryReferenceFileObject();
  const char* GetClassName() const override;
  // "SSystem::MemoryReferenceFile".
  const char16_t* GetScriptClassName() override;
  FileTrap* GetTrap() const;

  // The file object's record, then the u64 address and u64 length of the
  // range; loading attaches the trap to them again, at position 0.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
};

}  // namespace QYSZorvik2
