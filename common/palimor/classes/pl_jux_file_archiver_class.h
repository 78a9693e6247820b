// Palimor::PLJuxFileArchiverClass: the script class "JuxFileArchiver", which
// reads and writes archives of directories and file entries (plain,
// compressed, enciphered or both) over a "RandomAccessFile", and its nested
// class "JuxFileArchiver.FileInfo", the script form of one entry's record.
//
// The archiver is itself a "RandomAccessFile": the inherited members read
// and write the entry it has open. It reaches the disk only through the file
// it was opened on, whose opening the machine's policy already decided;
// entry paths never leave the archive.
#pragma once

#include "common/codec/oxmir_archive_file.h"
#include "common/palimor/classes/pl_generic_native_object_class.h"
#include "common/system/s_reference.h"

namespace Palimor {

class ZORVIK_API PLJuxFileArchiverClass : public RGenericNativeObjectClass {
  VKL_DECLARE_RUNTIME_CLASS(PLJuxFileArchiverClass, RGenericNativeObjectClass)

 public:
  // The engine object of an archiver. Beside the archive it holds the
  // engine reference of the script file it was opened on, so that the file
  // lives while the archive uses it even when the script closes that file
  // first.
  class ZORVIK_API Archive : public OXMIR::ZGLArchiveFile {
    VKL_DECLARE_RUNTIME_CLASS(Archive, OXMIR::ZGLArchiveFile)

   public:
    Archive() = default;
    ~Archive() override;

    // Keeps fileTarget (a script file's engine reference target, may be
    // null) until Close.
    void HoldFile(SSystem::SObject* fileTarget) { m_file.Attach(fileTarget); }
    // Closes the archive, then lets go of the held file.
    void Close() override;

   private:
    SSystem::SSyncReference m_file;
  };

  class ZORVIK_API PLFileInfoClass : public PLClass {
    VKL_DECLARE_RUNTIME_CLASS(PLFileInfoClass, PLClass)

   public:
    PLFileInfoClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

    // The instance template: nBytes, nAttribute, nEncodeType, dtFileTime
    // (a new "Date") and strFilename.
    void DefineMembers(PLContext* context) override;
  };

  PLJuxFileArchiverClass(PLClass* classClass, const char16_t* name) : RGenericNativeObjectClass(classClass, name) {}

  // "RandomAccessFile" as base class when the machine has it, else
  // "NativeObject"; then the members.
  void Initialize(PLContext* context) override;
  // The nested "FileInfo", the constants and the methods.
  void DefineMembers(PLContext* context) override;
  bool AcceptsEngineObject(VKLObject* object) override;

  // A directory table from the FileInfo objects of an array (null: empty),
  // in index order, missing elements skipped; every entry gets the
  // UTF-8-name attribute and eight zero bytes of extra data.
  static void FillDirectory(PLContext* context, PLObject* fileInfos, OXMIR::ZGLArchiveFile::Directory& directory);
  // A new "JuxFileArchiver.FileInfo" of an entry's record and name, or null
  // after raising.
  static PLObject* NewFileInfo(PLContext* context, const OXMIR::ZGLArchiveFile::ENTRY_INFO& info,
                               const SSystem::SString& name);
};

PLClass* MakeJuxFileArchiverClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
