// The natives of the script classes "SSystem::File" and
// "SSystem::MemoryReferenceFile". The path calls take no object; the calls on
// an open file take any object that holds a file (File, MemoryReferenceFile,
// HttpFile, Socket). Paths go through the calling machine, so its script
// policy decides what may be read, written, made or removed: a refused path
// fails as one that does not exist.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace QYSZorvik2 {
class Object;
}

namespace QYSZorvik2Processor {
class Context;
}

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_File();
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_MemoryReferenceFile();
// (text path, uint open flags) -> new File object, or 0 when the path does not open
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_NewOpen(QYSZorvik2Processor::Context* context,
                                                              uint64_t* arguments);
// (text path) -> bool
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_IsExistingFile(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (text path, 64-byte file state record) -> int, 0 found
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_QueryFileState(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (text path) -> int, 0 removed
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_RemoveFile(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (string array out, text directory or pattern) -> acc unchanged
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_ListFiles(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (string array out, text directory or pattern) -> acc unchanged
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_ListDirectories(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (text path, uint open flags) -> int, 0 created
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_CreateDirectory(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (text path) -> int, 0 removed
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_RemoveDirectory(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (text old path, text new path) -> int, 0 renamed
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_RenameFile(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (string out, text placement name, text uninstall entry) -> int, 0 found
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_GetDefaultDirectory(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this) -> new File object holding the copy, or 0
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_Duplicate(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, buffer, byte count) -> uint bytes read
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_Read(QYSZorvik2Processor::Context* context,
                                                           uint64_t* arguments);
// (this, data, byte count) -> uint bytes written
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_Write(QYSZorvik2Processor::Context* context,
                                                            uint64_t* arguments);
// (this) -> bool
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_IsSeekable(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this) -> int64
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_GetLength(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, int64 offset, int origin) -> int64 new position
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_Seek(QYSZorvik2Processor::Context* context,
                                                           uint64_t* arguments);
// (this) -> int64
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_GetPosition(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this) -> int
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_SetEndOfFile(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 16-byte date-time record) -> int, 1 for a file not on the disk
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_GetFileTime(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 16-byte date-time record) -> int, 1 for a file not on the disk
ZORVIK_API const char16_t* qys_nakedcall_SSystem_File_SetFileTime(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, script address, uint length) -> acc unchanged
ZORVIK_API const char16_t* qys_nakedcall_SSystem_MemoryReferenceFile_AttachMemory(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
