// QYSZorvik2::HttpFileObject and the natives of "SSystem::HttpFile".
#include "common/script_vm/qys_http_file_object.h"

#include <cstring>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_http_file.h"

namespace QYSZorvik2 {

// Gives scripts an HTTP request as a file object and the natives that drive it. Each native goes
// through CallMethod, which finds the request behind the first argument or ends with the "invalid
// this" text, and then runs a lambda on it. An argument that cannot be read mostly ends the call
// with an error text, while the outcome of the request itself is an int set with SetInt, 0
// standing for success in the queries. Query results reach script memory only on that 0.
S_IMPLEMENT_FORWARDING_CLASS(HttpFileObject, "QYSZorvik2::HttpFileObject", FileObject,
                             ForwardTarget)

HttpFileObject::HttpFileObject() { TakeFile(new SSystem::SHttpFile, nullptr, 0, true); }

const char* HttpFileObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* HttpFileObject::GetScriptClassName() { return u"SSystem::HttpFile"; }

}  // namespace QYSZorvik2

namespace {

using QYSZorvik2::AddressKind;
using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2Processor::Context;
using SSystem::SHttpFileInterface;

// Typed as a text pointer so that a lambda returning either an error text or "no error" has one
// deduced return type; a bare nullptr beside a text would not compile.
const char16_t* const kHttpNoError = nullptr;

// The data SetSendData copies, all inside script memory: count bytes, or
// for a negative count the 8-bit text up to its terminator inside the
// block. False when the range does not translate.
bool HttpSendRange(const BindingCall& call, uint64_t address, int32_t count, const void*& data,
                   int& size) {
  // Both outputs are set before any check, so they hold null and 0 when the range is refused.
  data = nullptr;
  size = 0;
  if (count >= 0) {
    void* range = nullptr;
    call.AddressOf(address, static_cast<uint32_t>(count), AddressKind::required, range);
    data = range;
    size = count;
    // A count of 0 is accepted even if the address gave no range; data may then be null with size
    // 0.
    return count == 0 || range != nullptr;
  }
  // The search for the terminator is bounded by the bytes left in the block, so a text without one
  // is refused and not read past its end.
  uint32_t available = 0;
  const auto* text = static_cast<const char*>(call.TranslateRest(address, available));
  const void* end = text != nullptr ? std::memchr(text, 0, available) : nullptr;
  if (end == nullptr) {
    return false;
  }
  data = text;
  // The terminator is left out of the size: the text "a=1" with count -1 gives 3.
  size = static_cast<int>(static_cast<const char*>(end) - text);
  return true;
}

using HttpTextQuery = int (SHttpFileInterface::*)(SSystem::SString&);

// Serves the text queries that differ only in the member function called; the caller passes that
// function and its own two error texts.
const char16_t* HttpQueryText(Context* context, uint64_t* arguments, HttpTextQuery query,
                              const char16_t* thisError, const char16_t* stringError) {
  return CallMethod<SHttpFileInterface>(context, arguments, thisError,
                                        [&](const BindingCall& call, SHttpFileInterface& request) {
                                          // The string record is checked before the query runs, so
                                          // the request is not asked when its answer has nowhere
                                          // to go.
                                          if (!call.StringRecord(1)) {
                                            return stringError;
                                          }
                                          SSystem::SString text;
                                          const int result = (request.*query)(text);
                                          // On failure the script's string keeps its former
                                          // contents, and the nonzero result tells the script so.
                                          if (result == 0) {
                                            call.WriteString(1, text);
                                          }
                                          call.SetInt(result);
                                          return kHttpNoError;
                                        });
}

using HttpDateQuery = int (SHttpFileInterface::*)(SSystem::DATE_TIME*);

// The date counterpart of HttpQueryText: the output is a fixed-size record in script memory and
// not a string.
const char16_t* HttpQueryDate(Context* context, uint64_t* arguments, HttpDateQuery query,
                              const char16_t* thisError, const char16_t* recordError) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, thisError, [&](const BindingCall& call, SHttpFileInterface& request) {
        void* record = nullptr;
        // The whole record must translate, not just its first byte, because the copy below writes
        // sizeof(DATE_TIME) bytes in one go.
        if (!call.Address(1, sizeof(SSystem::DATE_TIME), AddressKind::required, record, true)) {
          return recordError;
        }
        // The query fills a zeroed local first, so a query that fails halfway cannot leave a
        // partly written date in the script's record.
        SSystem::DATE_TIME date{};
        const int result = (request.*query)(&date);
        if (result == 0) {
          std::memcpy(record, &date, sizeof date);
        }
        call.SetInt(result);
        return kHttpNoError;
      });
}

}  // namespace

// The constructor already attaches a request, so the natives below find one on a new object before
// SetRequest is called.
QYSZorvik2::Object* qys_new_object_SSystem_HttpFile() { return new QYSZorvik2::HttpFileObject; }

const char16_t* qys_nakedcall_SSystem_HttpFile_SetRequest(Context* context, uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, QYS_INVALID_THIS("HttpFile::SetRequest"),
      [](const BindingCall& call, SHttpFileInterface& request) {
        SSystem::SString url;
        // An unreadable text ends the call with an error text before the request is touched; a
        // request that SetRequest refuses comes back as its int instead. The URL is checked first,
        // so its error wins when both texts are bad.
        if (!call.Text(1, url)) {
          return QYS_INVALID_POINTER("pwszURL", "HttpFile::SetRequest");
        }
        SSystem::SString verb;
        if (!call.Text(2, verb)) {
          return QYS_INVALID_POINTER("pwszCmd", "HttpFile::SetRequest");
        }
        call.SetInt(request.SetRequest(url.GetString(), verb.GetString()));
        return kHttpNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_SetSendData(Context* context, uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, QYS_INVALID_THIS("HttpFile::SetSendData"),
      [](const BindingCall& call, SHttpFileInterface& request) {
        const void* data;
        int size;
        // The count is read as signed, since a negative value selects the zero-terminated form.
        const bool inside = HttpSendRange(call, call.Slot(1), call.Int(2), data, size);
        // Unlike the texts of the other natives, a bad range here gives the result 1 and no error
        // text, and the request is not called.
        call.SetInt(inside ? request.SetSendData(data, size) : 1);
        return kHttpNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_AddHeader(Context* context, uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(context, arguments, QYS_INVALID_THIS("HttpFile::AddHeader"),
                                        [](const BindingCall& call, SHttpFileInterface& request) {
                                          SSystem::SString line;
                                          if (!call.Text(1, line)) {
                                            return QYS_INVALID_POINTER("pwszHeader",
                                                                       "HttpFile::AddHeader");
                                          }
                                          // One header line is handed over per call, so a script
                                          // adds several headers by calling this repeatedly.
                                          call.SetInt(request.AddHeader(line.GetString()));
                                          return kHttpNoError;
                                        });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_Connect(Context* context, uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, QYS_INVALID_THIS("HttpFile::Connect"),
      [](const BindingCall& call, SHttpFileInterface& request) {
        // The network check comes first: when it says no, Connect is not called and the script
        // gets 1, the same value as for a failed connection.
        call.SetInt(call.CheckNetwork("HttpFile::Connect") ? request.Connect(call.Uint(1)) : 1);
        return kHttpNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_SendRequest(Context* context, uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(context, arguments,
                                        QYS_INVALID_THIS("HttpFile::SendRequest"),
                                        [](const BindingCall& call, SHttpFileInterface& request) {
                                          call.SetInt(request.SendRequest());
                                          return kHttpNoError;
                                        });
}

// A cell address of 0 reads nothing and gives 1.
const char16_t* qys_nakedcall_SSystem_HttpFile_QueryStatusCode(Context* context,
                                                               uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, QYS_INVALID_THIS("HttpFile::QueryStatusCode"),
      [](const BindingCall& call, SHttpFileInterface& request) {
        void* cell = nullptr;
        // An optional address lets 0 through with a null cell; an address that is not 0 but does
        // not translate still ends in the error text.
        if (!call.Address(1, sizeof(int32_t), AddressKind::optional, cell, true)) {
          return QYS_INVALID_POINTER("codeStatus", "HttpFile::QueryStatusCode");
        }
        int code = 0;
        // A null cell skips the query, and the 1 set here also keeps the copy below from running.
        const int result = cell != nullptr ? request.QueryStatusCode(&code) : 1;
        if (result == 0) {
          // Goes through an int32_t so that exactly the four bytes checked above are written,
          // whatever the width of int.
          const int32_t value = code;
          std::memcpy(cell, &value, sizeof value);
        }
        call.SetInt(result);
        return kHttpNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentLength(Context* context,
                                                                  uint64_t* arguments) {
  return CallMethod<SHttpFileInterface>(
      context, arguments, QYS_INVALID_THIS("HttpFile::QueryContentLength"),
      [](const BindingCall& call, SHttpFileInterface& request) {
        void* cell = nullptr;
        // Here the cell is required, so an address of 0 gives the error text and not the result 1
        // as in QueryStatusCode.
        if (!call.Address(1, sizeof(uint64_t), AddressKind::required, cell, true)) {
          return QYS_INVALID_POINTER("numLength", "HttpFile::QueryContentLength");
        }
        // The length travels through the 64-bit cell, so a body of 4 GiB or more can be reported;
        // the int result says only whether the query worked.
        uint64_t length = 0;
        const int result = request.QueryContentLength(&length);
        if (result == 0) {
          std::memcpy(cell, &length, sizeof length);
        }
        call.SetInt(result);
        return kHttpNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentType(Context* context,
                                                                uint64_t* arguments) {
  return HttpQueryText(context, arguments, &SHttpFileInterface::QueryContentType,
                       QYS_INVALID_THIS("HttpFile::QueryContentType"),
                       QYS_INVALID_POINTER("strType", "HttpFile::QueryContentType"));
}

const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentTransferEncoding(Context* context,
                                                                            uint64_t* arguments) {
  return HttpQueryText(
      context, arguments, &SHttpFileInterface::QueryContentTransferEncoding,
      QYS_INVALID_THIS("HttpFile::QueryContentTransferEncoding"),
      QYS_INVALID_POINTER("strEncoding", "HttpFile::QueryContentTransferEncoding"));
}

const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentDate(Context* context,
                                                                uint64_t* arguments) {
  return HttpQueryDate(context, arguments, &SHttpFileInterface::QueryContentDate,
                       QYS_INVALID_THIS("HttpFile::QueryContentDate"),
                       QYS_INVALID_POINTER("dt", "HttpFile::QueryContentDate"));
}

const char16_t* qys_nakedcall_SSystem_HttpFile_QueryContentLastModified(Context* context,
                                                                        uint64_t* arguments) {
  return HttpQueryDate(context, arguments, &SHttpFileInterface::QueryContentLastModified,
                       QYS_INVALID_THIS("HttpFile::QueryContentLastModified"),
                       QYS_INVALID_POINTER("dt", "HttpFile::QueryContentLastModified"));
}
