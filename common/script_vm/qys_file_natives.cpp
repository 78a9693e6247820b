// The natives of the script classes "SSystem::File" and
// "SSystem::MemoryReferenceFile".
#include "common/script_vm/qys_file_natives.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_file_object.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_file.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_offset_file_opener.h"

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using SSystem::SFileInterface;

// What an operation returns when its arguments were good.
const char16_t* const kFileNoError = nullptr;

constexpr uint32_t kFileDateTimeBytes = sizeof(SSystem::DATE_TIME);
static_assert(kFileDateTimeBytes == 16, "scripts exchange the date and time as 16 bytes");

// The path call's machine and text argument; false for an untranslatable
// text (a call without machine reads no path at all).
bool FilePathArgument(const BindingCall& call, uint32_t index, SSystem::SString& path) {
  return call.GetMachine() != nullptr && call.Text(index, path);
}

// A new File object holding file (owned), registered as the call's result;
// 0 without a file.
void FileResult(const BindingCall& call, SSystem::SFileInterface* file, const char16_t* path,
                unsigned flags) {
  if (file == nullptr) {
    call.SetResult(0);
    return;
  }
  auto* object = new QYSZorvik2::FileObject;
  object->TakeFile(file, path, flags, true);
  call.RegisterResult(object);
}

// The path as the script policy lets it be changed: false (traced) when not.
bool FileMayWrite(const BindingCall& call, const SSystem::SString& path, const char* operation) {
  return call.GetMachine()->CheckScriptPath(path.GetString(), true, operation);
}

using FileListOperation = void (*)(SSystem::SObjectArray<SSystem::SString>&, const char16_t*);

// Lists through the machine's expansion of the path; a path the policy
// refuses lists nothing.
const char16_t* FileList(Context* context, uint64_t* arguments, FileListOperation list,
                         const char16_t* listError, const char16_t* pathError,
                         const char* operation) {
  const BindingCall call(context, arguments);
  if (!call.StringRecord(0)) {
    return listError;
  }
  SSystem::SString path;
  if (!FilePathArgument(call, 1, path)) {
    return pathError;
  }
  SSystem::SString expanded;
  call.GetMachine()->MakeFullPath(expanded, path.GetString());
  SSystem::SObjectArray<SSystem::SString> names;
  if (call.GetMachine()->CheckScriptPath(expanded.GetString(), false, operation)) {
    list(names, expanded.GetString());
  }
  call.WriteStringArray(0, names);
  return nullptr;
}

// A transfer of the count in the low half of slot 2 (a slot of 0 moves
// nothing and checks no buffer) through a buffer that must hold it.
template <class Transfer>
const char16_t* FileTransfer(const BindingCall& call, bool intoScript, const char16_t* bufferError,
                             Transfer transfer) {
  if (call.Slot(2) == 0) {
    call.SetUint(0);
    return nullptr;
  }
  const uint32_t count = call.Uint(2);
  void* buffer = nullptr;
  if (!call.Address(1, count, AddressKind::required, buffer, intoScript)) {
    return bufferError;
  }
  call.SetUint(count != 0 ? transfer(buffer, count) : 0);
  return nullptr;
}

}  // namespace

QYSZorvik2::Object* qys_new_object_SSystem_File() { return new QYSZorvik2::FileObject; }

QYSZorvik2::Object* qys_new_object_SSystem_MemoryReferenceFile() {
  return new QYSZorvik2::MemoryReferenceFileObject;
}

// ---- path calls ----

const char16_t* qys_nakedcall_SSystem_File_NewOpen(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszFilePath", "File::NewOpen");
  }
  // An empty path opens nothing (the machine would take it for standard
  // output).
  const unsigned flags = call.Uint(1);
  SSystem::SFileInterface* file =
      path.GetLength() != 0 ? call.GetMachine()->OpenFile(path.GetString(), flags) : nullptr;
  FileResult(call, file, path.GetString(), flags);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_IsExistingFile(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszFilePath", "File::IsExistingFile");
  }
  call.SetBool(path.GetLength() != 0 && call.GetMachine()->IsExistingFile(path.GetString()));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_QueryFileState(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszFilePath", "File::QueryFileState");
  }
  void* record = nullptr;
  if (!call.Address(1, sizeof(SSystem::FILE_STATE), AddressKind::required, record, true)) {
    return QYS_INVALID_POINTER("state", "File::QueryFileState");
  }
  SSystem::FILE_STATE state{};
  const int result = call.GetMachine()->QueryFileState(path.GetString(), &state);
  if (result == 0) {
    std::memcpy(record, &state, sizeof state);
  }
  call.SetInt(result);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_RemoveFile(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszFilePath", "File::RemoveFile");
  }
  if (!FileMayWrite(call, path, "File::RemoveFile")) {
    call.SetInt(1);
    return nullptr;
  }
  SSystem::SString target = path;
  if (auto* offset = vkl_cast<SSystem::SOffsetFileOpener>(call.GetMachine()->GetCurrentOpener())) {
    offset->GetFullPath(target, path.GetString());
  }
  call.SetInt(SSystem::RemoveFile(target.GetString()));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_ListFiles(Context* context, uint64_t* arguments) {
  return FileList(context, arguments, SSystem::ListFiles,
                  QYS_INVALID_POINTER("listFiles", "File::ListFiles"),
                  QYS_INVALID_POINTER("pszDirPath", "File::ListFiles"), "File::ListFiles");
}

const char16_t* qys_nakedcall_SSystem_File_ListDirectories(Context* context, uint64_t* arguments) {
  return FileList(context, arguments, SSystem::ListDirectories,
                  QYS_INVALID_POINTER("listDirs", "File::ListDirectories"),
                  QYS_INVALID_POINTER("pszDirPath", "File::ListDirectories"),
                  "File::ListDirectories");
}

const char16_t* qys_nakedcall_SSystem_File_CreateDirectory(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszPath", "File::CreateDirectoryA");
  }
  if (!FileMayWrite(call, path, "File::CreateDirectory")) {
    call.SetInt(1);
    return nullptr;
  }
  SSystem::SFileOpener* opener = call.GetMachine()->GetCurrentOpener();
  call.SetInt(opener != nullptr ? opener->CreateDirectory(path.GetString(), call.Uint(1))
                                : SSystem::CreateDirectory(path.GetString()));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_RemoveDirectory(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString path;
  if (!FilePathArgument(call, 0, path)) {
    return QYS_INVALID_POINTER("pszPath", "File::RemoveDirectoryA");
  }
  if (!FileMayWrite(call, path, "File::RemoveDirectory")) {
    call.SetInt(1);
    return nullptr;
  }
  SSystem::SFileOpener* opener = call.GetMachine()->GetCurrentOpener();
  call.SetInt(opener != nullptr ? opener->RemoveDirectory(path.GetString())
                                : SSystem::RemoveDirectory(path.GetString()));
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_RenameFile(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  SSystem::SString from;
  SSystem::SString to;
  if (!FilePathArgument(call, 0, from) || !FilePathArgument(call, 1, to)) {
    return QYS_INVALID_POINTER("pszPath", "File::RenameFile");
  }
  if (!FileMayWrite(call, from, "File::RenameFile") ||
      !FileMayWrite(call, to, "File::RenameFile")) {
    call.SetInt(1);
    return nullptr;
  }
  SSystem::SFileOpener* opener = SSystem::FindFileOpener(from.GetString(), false);
  call.SetInt(opener != nullptr ? opener->RenameFile(from.GetString(), to.GetString()) : 1);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_GetDefaultDirectory(Context* context,
                                                               uint64_t* arguments) {
  const BindingCall call(context, arguments);
  if (!call.StringRecord(0)) {
    return QYS_INVALID_POINTER("strDirPath", "File::GetDefaultDirectory");
  }
  SSystem::SString placement;
  if (!call.Text(1, placement)) {
    return QYS_INVALID_POINTER("pwszPlacementId", "File::GetDefaultDirectory");
  }
  SSystem::SString entry;
  bool hasEntry = false;
  const bool entryRead = call.Text(2, entry, &hasEntry);
  SSystem::SString directory;
  const int result = SSystem::GetDefaultDirectory(
      directory, placement.GetString(), entryRead && hasEntry ? entry.GetString() : nullptr);
  if (result == 0) {
    call.WriteString(0, directory);
  }
  call.SetInt(result);
  return nullptr;
}

// ---- calls on an open file ----

const char16_t* qys_nakedcall_SSystem_File_Duplicate(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  auto* file = call.As<SSystem::SFileInterface>(0);
  FileResult(call, file != nullptr ? file->Duplicate() : nullptr, nullptr, 0);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_File_Read(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(
      context, arguments, QYS_INVALID_THIS("File::Read"),
      [](const BindingCall& call, SFileInterface& file) {
        return FileTransfer(call, true, QYS_INVALID_BUFFER("File::Read"),
                            [&](void* buffer, uint32_t count) { return file.Read(buffer, count); });
      });
}

const char16_t* qys_nakedcall_SSystem_File_Write(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(
      context, arguments, QYS_INVALID_THIS("File::Write"),
      [](const BindingCall& call, SFileInterface& file) {
        return FileTransfer(call, false, QYS_INVALID_BUFFER("File::Write"),
                            [&](void* data, uint32_t count) { return file.Write(data, count); });
      });
}

const char16_t* qys_nakedcall_SSystem_File_IsSeekable(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(context, arguments, QYS_INVALID_THIS("File::IsSeekable"),
                                    [](const BindingCall& call, SFileInterface& file) {
                                      call.SetBool(file.IsSeekable());
                                      return kFileNoError;
                                    });
}

const char16_t* qys_nakedcall_SSystem_File_GetLength(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(context, arguments, QYS_INVALID_THIS("File::GetLength"),
                                    [](const BindingCall& call, SFileInterface& file) {
                                      call.SetResult(file.GetLength());
                                      return kFileNoError;
                                    });
}

const char16_t* qys_nakedcall_SSystem_File_Seek(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(context, arguments, QYS_INVALID_THIS("File::Seek"),
                                    [](const BindingCall& call, SFileInterface& file) {
                                      call.SetResult(file.Seek(call.Int64(1), call.Int(2)));
                                      return kFileNoError;
                                    });
}

const char16_t* qys_nakedcall_SSystem_File_GetPosition(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(context, arguments, QYS_INVALID_THIS("File::GetPosition"),
                                    [](const BindingCall& call, SFileInterface& file) {
                                      call.SetResult(file.GetPosition());
                                      return kFileNoError;
                                    });
}

const char16_t* qys_nakedcall_SSystem_File_SetEndOfFile(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(context, arguments, QYS_INVALID_THIS("File::SetEndOfFile"),
                                    [](const BindingCall& call, SFileInterface& file) {
                                      call.SetInt(file.SetEndOfFile());
                                      return kFileNoError;
                                    });
}

// The time of a disk file; any other file answers 1 and the record stays.
const char16_t* qys_nakedcall_SSystem_File_GetFileTime(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(
      context, arguments, QYS_INVALID_THIS("File::GetFileTime"),
      [](const BindingCall& call, SFileInterface&) {
        void* record = nullptr;
        if (!call.Address(1, kFileDateTimeBytes, AddressKind::required, record, true)) {
          return QYS_INVALID_POINTER("time", "File::GetFileTime");
        }
        auto* disk = call.As<SSystem::SFile>(0);
        SSystem::DATE_TIME time{};
        const int result = disk != nullptr ? disk->GetFileTime(&time) : 1;
        if (result == 0) {
          std::memcpy(record, &time, sizeof time);
        }
        call.SetInt(result);
        return kFileNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_File_SetFileTime(Context* context, uint64_t* arguments) {
  return CallMethod<SFileInterface>(
      context, arguments, QYS_INVALID_THIS("File::SetFileTime"),
      [](const BindingCall& call, SFileInterface&) {
        void* record = nullptr;
        if (!call.Address(1, kFileDateTimeBytes, AddressKind::required, record)) {
          return QYS_INVALID_POINTER("time", "File::SetFileTime");
        }
        auto* disk = call.As<SSystem::SFile>(0);
        SSystem::DATE_TIME time;
        std::memcpy(&time, record, sizeof time);
        call.SetInt(disk != nullptr ? disk->SetFileTime(&time) : 1);
        return kFileNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_MemoryReferenceFile_AttachMemory(Context* context,
                                                                       uint64_t* arguments) {
  const BindingCall call(context, arguments);
  auto* trap = call.As<QYSZorvik2::MemoryReferenceFileObject::FileTrap>(0);
  if (trap == nullptr) {
    return QYS_INVALID_THIS("MemoryReferenceFile::AttachMemory");
  }
  trap->Attach(call.GetMachine(), call.Slot(1), call.Uint(2));
  return nullptr;
}
