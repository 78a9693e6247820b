// The class "File".
#include "common/palimor/classes/pl_file_class.h"

#include <iterator>

#include "common/palimor/classes/pl_file.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_file.h"

namespace Palimor {

// Implements the members of a script path object as native functions that two tables bind to their
// script names. Each member first resolves `this` through ThisFile, which raises and gives null
// when it is not a File. Questions about state answer from the snapshot taken at the last refresh,
// provided the policy lets the script see the path. Members that change the disk ask the policy,
// act and then refresh the snapshot, so that later questions see the outcome. Listings are read
// afresh on each call.
VKL_IMPLEMENT_RUNTIME_CLASS(PLFileClass, "Palimor::PLFileClass", PLClass)

namespace FileNatives {

using Kind = PLNativeMethodKind;
using SSystem::FILE_STATE;

constexpr const char16_t* kClassName = u"File";

PLFile* AsFile(PLObject* value) {
  // Null, a reference to nothing and a value of another type all come out as null, so callers need
  // a single test. The type code is checked before the cast.
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return target != nullptr && target->GetTypeCode() == typeOther ? vkl_cast<PLFile>(target) : nullptr;
}

// `this` as a File, or null after raising the member's own text.
PLFile* ThisFile(PLContext* context, PLObject* self, const char16_t* method) {
  PLFile* file = AsFile(self);
  if (file == nullptr) {
    RaiseNativeText(context, PLNativeText::methodThisIsNot, kClassName, method);
  }
  return file;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLFile* file = ThisFile(context, self, u"<init>")) {
    // SetPath also refreshes, so a newly constructed File can answer questions at once.
    file->SetPath(PLArguments(args, count).GetString(0).GetString());
  }
  return nullptr;
}

// `this` for a question about its state, or null after raising the
// member's text. The state of a path the script may not read is no concern
// of the script: visible is false, and the member answers as for a missing
// file.
PLFile* QueriedFile(PLContext* context, PLObject* self, const char16_t* method, bool& visible) {
  PLFile* file = ThisFile(context, self, method);
  // The policy is asked again at each question rather than once at construction. Its third
  // argument is false for members that only look and true for those that change the disk. With a
  // null file the test is skipped and visible stays false.
  visible = file != nullptr && IsNativePathAllowed(context, file->GetPath().GetString(), false, "File.state");
  return file;
}

// A boolean question about the state found at the last refresh.
template <bool (*Test)(const PLFile&)>
PLObject* Question(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  bool visible = false;
  // One body serves all the plain boolean members: Test picks the question, and method yields the
  // member's name for the error text. On a refused path the && stops before Test runs, so the
  // script gets false.
  PLFile* file = QueriedFile(context, self, NativeMethodName(method), visible);
  return file != nullptr ? context->NewBoolean(visible && Test(*file)) : nullptr;
}

// One matching bit is enough, and without a valid attribute record the answer is false.
bool ModeHas(const PLFile& file, uint32_t bits) { return file.HasMode() && (file.GetState().attributes & bits) != 0; }
// The masks here and in the next two tests are octal 111, 444 and 222: the execute, read or write
// bit of owner, group and others. Mode 0644 (0x1A4) thus reads and writes but does not execute.
// The answer describes the entry's mode, not what the current user may do.
bool CanExecute(const PLFile& file) { return ModeHas(file, 0x49); }
bool CanRead(const PLFile& file) { return ModeHas(file, 0x124); }
bool CanWrite(const PLFile& file) { return ModeHas(file, 0x92); }
bool Exists(const PLFile& file) { return file.Exists(); }
bool IsDirectory(const PLFile& file) { return file.IsDirectory(); }
// Needs valid attributes: a path that exists but whose state query failed is neither a file nor a
// directory.
bool IsFile(const PLFile& file) { return file.HasMode() && !file.IsDirectory(); }
bool IsHidden(const PLFile& file) { return ModeHas(file, PLFile::kAttributeHidden); }

// A text derived from the path.
template <SSystem::SString (PLFile::*Text)() const>
PLObject* PathText(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  PLFile* file = ThisFile(context, self, NativeMethodName(method));
  // The getter returns a temporary string that lives until the end of the full expression, so its
  // text stays valid during the NewString call.
  return file != nullptr ? context->NewString((file->*Text)().GetString()) : nullptr;
}

PLObject* LastModified(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  bool visible = false;
  PLFile* file = QueriedFile(context, self, u"lastModified", visible);
  // A refused path gives 0, the same answer as an unknown time.
  return file != nullptr ? context->NewInteger(visible ? file->GetLastModified() : 0, integerInt64) : nullptr;
}

PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  bool visible = false;
  PLFile* file = QueriedFile(context, self, u"length", visible);
  if (file == nullptr) {
    return nullptr;
  }
  const FILE_STATE& state = file->GetState();
  // Size counts only when its flag is set; a refused path, a missing file and an entry without a
  // known size all give 0.
  int64_t size = visible && (state.flags & FILE_STATE::VALID_SIZE) != 0 ? static_cast<int64_t>(state.size) : 0;
  return context->NewInteger(size, integerInt64);
}

PLObject* Delete(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLFile* file = ThisFile(context, self, u"delete");
  if (file == nullptr) {
    return nullptr;
  }
  const char16_t* path = file->GetPath().GetString();
  // Existence is the one recorded at the last refresh, so an entry that appeared since then still
  // counts as missing. A missing, empty or refused path gives false without touching the disk.
  if (!file->Exists() || *path == 0 || !IsNativePathAllowed(context, path, true, "File.delete")) {
    return context->NewBoolean(false);
  }
  // The opener is looked up again because the entry may have vanished since the snapshot was
  // taken.
  SSystem::SFileOpener* opener = SSystem::FindFileOpener(path, false);
  if (opener == nullptr) {
    return context->NewBoolean(false);
  }
  // The snapshot also decides between the directory and the file call. Refresh follows whether or
  // not the removal worked, so the File then shows what is really there.
  int status = file->IsDirectory() ? opener->RemoveDirectory(path) : opener->RemoveFile(path);
  file->Refresh();
  return NewStatusResult(context, status);
}

// "mkdir" and "mkdirs": the system's own directory creation.
template <int (*Create)(const char16_t* path)>
PLObject* MakeDirectory(PLContext* context, uintptr_t method, PLObject* self, PLObject* const*, int) {
  PLFile* file = ThisFile(context, self, NativeMethodName(method));
  if (file == nullptr) {
    return nullptr;
  }
  // Points into the File's own string, which stays valid below because Refresh does not change
  // m_strPath.
  const char16_t* path = file->GetPath().GetString();
  if (*path == 0 || !IsNativePathAllowed(context, path, true, "File.mkdir")) {
    return context->NewBoolean(false);
  }
  // Create decides what an existing directory means: MakeDirectories reports 0 for it, while
  // "mkdir" passes on the status of CreateDirectory.
  int status = Create(path);
  file->Refresh();
  return NewStatusResult(context, status);
}

// Trailing separators go; an existing directory counts as made.
int MakeDirectories(const char16_t* path) {
  SSystem::SString trimmed(path);
  unsigned length = trimmed.GetLength();
  // "a/b//" shrinks from length 5 to 3, leaving "a/b".
  while (length > 0 && (trimmed.GetString()[length - 1] == u'/' || trimmed.GetString()[length - 1] == u'\\')) {
    --length;
  }
  trimmed = trimmed.Left(length);
  // A path made of separators alone, such as "/", trims to nothing and counts as made.
  if (trimmed.IsEmpty()) {
    return 0;
  }
  SSystem::FILE_STATE state;
  if (SSystem::QueryFileState(trimmed.GetString(), &state) == 0) {
    // Something other than a directory under that name gives 1, and nothing is created.
    return (state.attributes & FILE_STATE::ATTRIBUTE_DIRECTORY) != 0 ? 0 : 1;
  }
  return SSystem::MakeDirectories(trimmed.GetString());
}

PLObject* RenameTo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLFile* file = ThisFile(context, self, u"renameTo");
  if (file == nullptr) {
    return nullptr;
  }
  // A value that is not a File is treated like null and raises, whereas a refused path merely
  // gives false.
  PLFile* destination = AsFile(PLArguments(args, count).Get(0));
  if (destination == nullptr) {
    return RaiseNative(context, u"renameTo の引数が null です", u"NullPointerException");
  }
  const char16_t* from = file->GetPath().GetString();
  const char16_t* to = destination->GetPath().GetString();
  // Both paths are checked as changes, since a rename takes away one name and creates another.
  if (*from == 0 || !IsNativePathAllowed(context, from, true, "File.renameTo") ||
      !IsNativePathAllowed(context, to, true, "File.renameTo")) {
    return context->NewBoolean(false);
  }
  int status = SSystem::RenameFile(from, to);
  // This File keeps its old path, so after a successful rename it normally reports that nothing
  // exists there. The destination File is not refreshed and keeps its earlier snapshot.
  file->Refresh();
  return NewStatusResult(context, status);
}

// The names of the path's entries through the opener that has it (the
// disk functions when none has it); directories only when asked.
void ListNames(const SSystem::SString& path, bool directories, SSystem::SObjectArray<SSystem::SString>& names) {
  SSystem::SFileOpener* opener = SSystem::FindFileOpener(path.GetString(), false);
  if (directories) {
    opener != nullptr ? opener->ListDirectories(names, path.GetString()) : SSystem::ListDirectories(names, path.GetString());
  } else {
    opener != nullptr ? opener->ListFiles(names, path.GetString()) : SSystem::ListFiles(names, path.GetString());
  }
}

// Appends to array the kept names, each made into an element by make.
template <class Make>
void StoreNames(PLContext* context, PLArray* array, const SSystem::SObjectArray<SSystem::SString>& names,
                const SSystem::SString* wildcard, Make make) {
  for (unsigned i = 0; i < names.GetLength(); ++i) {
    const SSystem::SString& name = *names[i];
    if (wildcard != nullptr && !SSystem::MatchFileName(wildcard->GetString(), name.GetString())) {
      continue;
    }
    // The current count is the next free index, so a further call on the same array appends after
    // the earlier names; List depends on this for its two passes.
    int32_t index = array->GetElementCount();
    PLObject::FinishNativeSet(context, array->SetElement(context, index, make(name)));
  }
}

// The wildcard argument when one is given.
bool ReadWildcard(PLObject* const* args, int count, SSystem::SString& wildcard) {
  // The result tells whether there was a wildcard at all. Callers turn false into a null filter,
  // which keeps every name.
  return PLArguments(args, count).GetText(0, wildcard);
}

PLObject* List(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLFile* file = ThisFile(context, self, u"list");
  if (file == nullptr) {
    return nullptr;
  }
  // Made before the policy check, so that a refusal can return it empty.
  auto* array = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, context->GetBuiltins().pString));
  const SSystem::SString& path = file->GetPath();
  if (!IsNativePathAllowed(context, path.GetString(), false, "File.list")) {
    return array;
  }
  SSystem::SString wildcard;
  const SSystem::SString* filter = ReadWildcard(args, count, wildcard) ? &wildcard : nullptr;
  auto makeName = [context](const SSystem::SString& name) { return context->NewString(name.GetString()); };
  SSystem::SObjectArray<SSystem::SString> names;
  // Directories go in first and files after them, so the result is two runs of names rather than
  // one sorted list.
  ListNames(path, true, names);
  StoreNames(context, array, names, filter, makeName);
  ListNames(path, false, names);
  StoreNames(context, array, names, filter, makeName);
  return array;
}

PLObject* ListFiles(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLFile* file = ThisFile(context, self, u"listFiles");
  if (file == nullptr) {
    return nullptr;
  }
  // The array's element type and its entries both take the class of `this`, so the two agree.
  PLClass* fileClass = file->GetClass();
  auto* array = static_cast<PLArray*>(context->NewArray(PLArray::kUnlimited, fileClass));
  const SSystem::SString& path = file->GetPath();
  if (!IsNativePathAllowed(context, path.GetString(), false, "File.listFiles")) {
    return array;
  }
  SSystem::SString wildcard;
  const SSystem::SString* filter = ReadWildcard(args, count, wildcard) ? &wildcard : nullptr;
  SSystem::SObjectArray<SSystem::SString> names;
  // Only files are listed here, unlike "list", which also gives directories.
  ListNames(path, false, names);
  StoreNames(context, array, names, filter, [&](const SSystem::SString& name) {
    auto* entry = new PLFile(fileClass);
    // The constructor alone would leave the entry without state; SetPath refreshes it, at the cost
    // of a state query for each kept name. Path "logs" with name "a.txt" becomes "logs/a.txt".
    entry->SetPath(path.CombinePath(name.GetString(), u'/').GetString());
    return static_cast<PLObject*>(entry);
  });
  return array;
}

constexpr PLNativeConstructor kConstructors[] = {{u"String path", &Construct}};

// A row gives the script name, result type, parameters and function. "list" and "listFiles" have
// two rows each that share one function, which learns from its arguments whether a wildcard came.
// A template such as Question or PathText takes its name from the row, whereas the other functions
// spell theirs out, so renaming one of those means changing both places.
const PLNativeMethod kMethods[] = {
    {u"canExecute", u"boolean", nullptr, &Question<CanExecute>, Kind::method, nullptr},
    {u"canRead", u"boolean", nullptr, &Question<CanRead>, Kind::method, nullptr},
    {u"canWrite", u"boolean", nullptr, &Question<CanWrite>, Kind::method, nullptr},
    {u"delete", u"boolean", nullptr, &Delete, Kind::method, nullptr},
    {u"exists", u"boolean", nullptr, &Question<Exists>, Kind::method, nullptr},
    {u"getAbsolutePath", u"String", nullptr, &PathText<&PLFile::GetAbsolutePath>, Kind::method, nullptr},
    {u"getName", u"String", nullptr, &PathText<&PLFile::GetName>, Kind::method, nullptr},
    {u"getParent", u"String", nullptr, &PathText<&PLFile::GetParent>, Kind::method, nullptr},
    {u"isDirectory", u"boolean", nullptr, &Question<IsDirectory>, Kind::method, nullptr},
    {u"isFile", u"boolean", nullptr, &Question<IsFile>, Kind::method, nullptr},
    {u"isHidden", u"boolean", nullptr, &Question<IsHidden>, Kind::method, nullptr},
    {u"lastModified", u"long", nullptr, &LastModified, Kind::method, nullptr},
    {u"length", u"long", nullptr, &Length, Kind::method, nullptr},
    {u"mkdir", u"boolean", nullptr, &MakeDirectory<SSystem::CreateDirectory>, Kind::method, nullptr},
    {u"mkdirs", u"boolean", nullptr, &MakeDirectory<MakeDirectories>, Kind::method, nullptr},
    {u"renameTo", u"boolean", u"File dst", &RenameTo, Kind::method, nullptr},
    {u"list", u"String[]", nullptr, &List, Kind::method, nullptr},
    {u"list", u"String[]", u"String wildcard", &List, Kind::method, nullptr},
    {u"listFiles", u"File[]", nullptr, &ListFiles, Kind::method, nullptr},
    {u"listFiles", u"File[]", u"String wildcard", &ListFiles, Kind::method, nullptr},
};

}  // namespace FileNatives

void PLFileClass::DefineMembers(PLContext* context) {
  // Built without a refresh, so the template has an empty path and cleared state, and no opener is
  // asked.
  SetTemplate(new PLFile(this));
  DefineNativeConstructors(context, this, FileNatives::kConstructors, std::size(FileNatives::kConstructors), false);
  DefineNamedNativeMethods(context, this, FileNatives::kMethods, std::size(FileNatives::kMethods));
}

PLClass* MakeFileClass(PLClass* classClass, const char16_t* name) { return new PLFileClass(classClass, name); }

}  // namespace Palimor
