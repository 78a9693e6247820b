// The members of the class "JuxFileArchiver": constants, the constructor
// and the methods in their registration order.
#include <iterator>

#include "common/palimor/classes/pl_jux_file_archiver_class.h"
#include "common/palimor/classes/pl_random_access_file_class.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"

namespace Palimor {

namespace JuxFileArchiverNatives {

using OXMIR::ZGLArchiveFile;
using Archive = PLJuxFileArchiverClass::Archive;
using Kind = PLNativeMethodKind;

constexpr const char16_t* kClassName = u"JuxFileArchiver";
// Open flags of an archive made by createArchive (create, write, missing
// directories) and of entries opened by openFile (read, share read).
constexpr unsigned kCreateFlags = 0x85;
constexpr unsigned kEntryFileFlags = 0x12;

struct Constant {
  const char16_t* name;
  int64_t value;
};

constexpr Constant kConstants[] = {
    {u"attrNormal", 0},
    {u"attrReadOnly", 1},
    {u"attrHidden", 2},
    {u"attrSystem", 4},
    {u"attrDirectory", 16},
    {u"attrEndOfDirectory", 32},
    {u"attrNextDirectory", 64},
    {u"attrFileNameUTF8", 0x1000000},
    {u"encodeRaw", ZGLArchiveFile::ENCODE_PLAIN},
    {u"encodeOXMIR", static_cast<int32_t>(ZGLArchiveFile::ENCODE_COMPRESSED)},
    {u"encodeCrypt32", ZGLArchiveFile::ENCODE_ENCIPHERED},
    {u"encodeOXMIRCrypt32", static_cast<int32_t>(ZGLArchiveFile::ENCODE_COMPRESSED_ENCIPHERED)},
};

// `this` as an archive; null after raising "this が JuxFileArchiver ではありません".
ZGLArchiveFile* ThisArchive(PLContext* context, PLObject* self) {
  return CheckNativeThis<ZGLArchiveFile>(context, self, kClassName);
}

PLNativeObject* AsNativeObject(PLObject* value) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return static_cast<PLNativeObject*>(target != nullptr ? target->DynamicCast(&PLNativeObject::m_RuntimeClass)
                                                        : nullptr);
}

// A path inside the archive in its stored form: backslashes between names.
SSystem::SString ArchivePath(const PLArguments& arguments, int index) {
  SSystem::SString path = arguments.GetString(index);
  path.Replace(u'/', u'\\');
  return path;
}

// Closes the archive and lets go of the script file it was opened on; 1
// when an archive being written was cut short.
int CloseArchive(PLContext* context, ZGLArchiveFile* archive, PLObject* self) {
  const int result = archive->Finish();
  if (PLNativeObject* object = AsNativeObject(self)) {
    object->ReleaseReferencedObjects(context);
  }
  return result;
}

// openArchive and createArchive: the archive over the script file of
// argument 0, kept (with its engine reference) while the archive is open.
// root: the table of a new archive, null to read an existing one. An archive
// fills its file from the start, wherever a script left the file's position
// (after createArchive and close it stands at the end): a new one replaces
// what the file held.
PLObject* OpenOver(PLContext* context, PLObject* self, PLObject* fileArgument, unsigned flags,
                   const ZGLArchiveFile::Directory* root) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  PLNativeObject* fileObject = AsNativeObject(fileArgument);
  SSystem::SObject* engineFile = GetNativeEngineObject(fileArgument);
  auto* file = engineFile != nullptr ? vkl_cast<SSystem::SFileInterface>(engineFile) : nullptr;
  if (fileObject == nullptr || file == nullptr) {
    return RaiseNative(context, u"引数が null です", u"NullPointerException");
  }
  CloseArchive(context, archive, self);
  // An archive read from or written into its own open entry never ends.
  if (file == archive) {
    return context->NewBoolean(false);
  }
  if (file->IsSeekable()) {
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    if (root != nullptr) {
      file->SetEndOfFile();
    }
  }
  if (archive->Open(file, false, flags, root) != 0) {
    return context->NewBoolean(false);
  }
  if (auto* held = vkl_cast<Archive>(archive)) {
    held->HoldFile(fileObject->GetEngineReferenceTarget());
  }
  AsNativeObject(self)->AddReferencedObject(fileObject);
  return context->NewBoolean(true);
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* object = CheckNativeConstructorThis(context, self, kClassName)) {
    object->AttachNativeObject(static_cast<SSystem::SObject*>(new Archive));
  }
  return nullptr;
}

PLObject* OpenArchive(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  return OpenOver(context, self, PLArguments(args, count).Get(0), SSystem::modeRead, nullptr);
}

PLObject* CreateArchive(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLArguments arguments(args, count);
  ZGLArchiveFile::Directory root;
  PLJuxFileArchiverClass::FillDirectory(context, arguments.Get(1), root);
  return OpenOver(context, self, arguments.Get(0), kCreateFlags, &root);
}

// A new archive is complete only once close has written its tables: a
// write that fell short on the way is raised here, not passed over.
PLObject* Close(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (ZGLArchiveFile* archive = ThisArchive(context, self)) {
    if (CloseArchive(context, archive, self) != 0) {
      return RaiseNative(context, u"close に失敗しました", u"IOException");
    }
  }
  return nullptr;
}

PLObject* DescendDirectory(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  SSystem::SString name = PLArguments(args, count).GetString(0);
  return NewStatusResult(context, archive->DescendDirectory(name.GetString(), nullptr));
}

PLObject* CreateDirectory(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  ZGLArchiveFile::Directory table;
  PLJuxFileArchiverClass::FillDirectory(context, arguments.Get(1), table);
  SSystem::SString name = arguments.GetString(0);
  return NewStatusResult(context, archive->DescendDirectory(name.GetString(), &table));
}

PLObject* AscendDirectory(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  return archive != nullptr ? NewStatusResult(context, archive->AscendDirectory()) : nullptr;
}

// The password keys the stream cipher of enciphered entries; it is handed
// to the archive only and written nowhere else.
PLObject* DescendFile(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString name = arguments.GetString(0);
  SSystem::SString password;
  const bool keyed = arguments.GetObject(1) != nullptr && arguments.GetText(1, password);
  const int status = archive->DescendFile(name.GetString(), keyed ? password.GetString() : nullptr,
                                          arguments.GetTruth(2));
  password.Empty();
  return NewStatusResult(context, status);
}

PLObject* AscendFile(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  return archive != nullptr ? NewStatusResult(context, archive->AscendFile()) : nullptr;
}

PLObject* GetCurrentFileInfo(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  ZGLArchiveFile::ENTRY_INFO info = {};
  SSystem::SString name;
  if (archive == nullptr || !archive->CopyCurrentEntry(info, name)) {
    return nullptr;
  }
  return PLJuxFileArchiverClass::NewFileInfo(context, info, name);
}

PLObject* OpenFile(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  SSystem::SString path = ArchivePath(PLArguments(args, count), 0);
  SSystem::SFileInterface* file = archive->OpenFile(path.GetString(), kEntryFileFlags);
  return file != nullptr ? PLRandomAccessFileClass::NewFile(context, file) : nullptr;
}

PLObject* IsExisting(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  SSystem::SString path = ArchivePath(PLArguments(args, count), 0);
  return context->NewBoolean(archive->IsExistingFile(path.GetString()));
}

// listFiles and listDirectories: the names as a new String array in the
// archive's order.
template <bool Directories>
PLObject* ListNames(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  ZGLArchiveFile* archive = ThisArchive(context, self);
  if (archive == nullptr) {
    return nullptr;
  }
  SSystem::SString path = ArchivePath(PLArguments(args, count), 0);
  SSystem::SObjectArray<SSystem::SString> names;
  if (Directories) {
    archive->ListDirectories(names, path.GetString());
  } else {
    archive->ListFiles(names, path.GetString());
  }
  auto* array = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, context->GetBuiltins().pString));
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    if (names[i] != nullptr) {
      array->GetElements().Add(context->NewString(names[i]->GetString()));
    }
  }
  return array;
}

const PLNativeConstructor kConstructors[] = {
    {u"", &Construct},
};

const PLNativeMethod kMethods[] = {
    {u"openArchive", u"boolean", u"RandomAccessFile file", &OpenArchive, Kind::method, nullptr},
    {u"createArchive", u"boolean", u"RandomAccessFile file, JuxFileArchiver.FileInfo[] dirRoot", &CreateArchive,
     Kind::method, nullptr},
    {u"close", nullptr, u"", &Close, Kind::method, nullptr},
    {u"descendDirectory", u"boolean", u"String sDirName", &DescendDirectory, Kind::method, nullptr},
    {u"createDirectory", u"boolean", u"String sDirName, JuxFileArchiver.FileInfo[] dirFiles", &CreateDirectory,
     Kind::method, nullptr},
    {u"ascendDirectory", u"boolean", u"", &AscendDirectory, Kind::method, nullptr},
    {u"descendFile", u"boolean", u"String sFileName, String sPassword = null, boolean flagStream = false",
     &DescendFile, Kind::method, nullptr},
    {u"ascendFile", u"boolean", u"", &AscendFile, Kind::method, nullptr},
    {u"getCurrentFileInfo", u"JuxFileArchiver.FileInfo", u"", &GetCurrentFileInfo, Kind::method, nullptr},
    {u"openFile", u"RandomAccessFile", u"String sFilePath", &OpenFile, Kind::method, nullptr},
    {u"isExisting", u"boolean", u"String sFilePath", &IsExisting, Kind::method, nullptr},
    {u"listFiles", u"String[]", u"String sDirPath", &ListNames<false>, Kind::method, nullptr},
    {u"listDirectories", u"String[]", u"String sDirPath", &ListNames<true>, Kind::method, nullptr},
};

}  // namespace JuxFileArchiverNatives

void PLJuxFileArchiverClass::DefineMembers(PLContext* context) {
  using namespace JuxFileArchiverNatives;
  auto* fileInfo = new PLFileInfoClass(context->GetBuiltins().pClass, u"FileInfo");
  fileInfo->SetOuterClass(this);
  fileInfo->Initialize(context);
  fileInfo->CompleteDefinition(context);
  context->ReleaseObject(CreateMember(context, u"FileInfo", fileInfo));
  for (const Constant& constant : kConstants) {
    DefineIntegerMember(context, constant.name, constant.value, modifierConst);
  }
  if (GetTemplate() == nullptr || GetTemplate()->DynamicCast(&PLNativeObject::m_RuntimeClass) == nullptr) {
    SetTemplate(new PLNativeObject(this));
  }
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

}  // namespace Palimor
