// QYSZorvik2::HttpFileObject: the script class "SSystem::HttpFile", a file
// object whose file is a new HTTP request (SSystem::SHttpFile). Scripts set
// the request, connect, send and query it with the natives below and read
// the body with the File calls on the same handle. Nothing of the request
// is saved: a loaded object holds a fresh request. Connecting needs the
// network in the machine's script policy.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_file_object.h"

namespace QYSZorvik2 {

class ZORVIK_API HttpFileObject : public FileObject {
  VKL_DECLARE_RUNTIME_CLASS(HttpFileObject, FileObject)

 public:
  // Holds a new, unconfigured request.
  HttpFileObject();
  const char* GetClassName() const override;
  // "SSystem::HttpFile".
  const char16_t* GetScriptClassName() override;
};

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_HttpFile();
// (this, text URL, text verb) -> int, 1 without "://".
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_SetRequest(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, data, int count; negative: a zero-terminated 8-bit text) -> int, 1
// unless the verb is POST or when the data do not lie in script memory.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_SetSendData(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, text "Name: value") -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_AddHeader(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, uint flags; bit 0 reload) -> int, 1 when connected already, refused or failed.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_Connect(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_SendRequest(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 4-byte cell) -> int; a cell address of 0 gives 1.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryStatusCode(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 8-byte cell) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentLength(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, string out) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentType(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentTransferEncoding(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, 16-byte date-time record) -> int.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentDate(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentLastModified(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
