// The class "HttpInputStream".
#include "common/palimor/classes/pl_http_input_stream_class.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "common/palimor/classes/pl_byte_view.h"
#include "common/palimor/classes/pl_date.h"
#include "common/palimor/classes/pl_system_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_native_object.h"
#include "common/system/s_http_file.h"
#include "common/system/s_script_policy.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLHttpInputStreamClass, "Palimor::PLHttpInputStreamClass", PLClass)

namespace HttpInputStreamNatives {

using Kind = PLNativeMethodKind;
using SSystem::SHttpFileInterface;

constexpr char16_t kFormContentType[] = u"application/x-www-form-urlencoded; charset=utf-8";

SHttpFileInterface* ThisRequest(PLContext* context, PLObject* self) {
  return CheckNativeThis<SHttpFileInterface>(context, self, u"HttpInputStream");
}

bool MayUseNetwork(PLContext* context, const char* operation) {
  return GetNativePolicy(context)->CheckNetwork(operation);
}

// The bytes a pointer argument gives for a length: at most what its view
// holds (a longer length is refused), up to its first zero byte for a
// negative length. False when the length does not fit the view.
class SendBytes {
 public:
  SendBytes(PLObject* argument, int32_t length) : m_view(argument, 0) {
    if (!m_view.IsUsable()) {
      return;
    }
    uint64_t available = ViewLength(argument);
    const uint8_t* data = m_view.GetAddress();
    if (length < 0) {
      const void* zero = data != nullptr ? std::memchr(data, 0, available) : nullptr;
      m_nSize = zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - data)
                                : static_cast<int32_t>(available);
    } else if (static_cast<uint64_t>(length) <= available) {
      m_nSize = length;
    } else {
      m_bFits = false;
    }
    m_pData = data;
  }

  bool HasData() const { return m_pData != nullptr; }
  bool Fits() const { return m_bFits; }
  const uint8_t* GetData() const { return m_pData; }
  int32_t GetSize() const { return m_nSize; }

 private:
  static uint64_t ViewLength(PLObject* argument) {
    PLObject* target = argument != nullptr ? argument->Dereference() : nullptr;
    auto* pointer = target != nullptr ? vkl_cast<PLTypedArrayPointer>(target) : nullptr;
    return pointer != nullptr ? pointer->GetByteLength() : 0;
  }

  PLByteView m_view;  // pins the buffer while the request copies the bytes
  const uint8_t* m_pData = nullptr;
  int32_t m_nSize = 0;
  bool m_bFits = true;
};

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLNativeObject* native = CheckNativeConstructorThis(context, self, u"InputStream")) {
    native->AttachNativeObject(static_cast<SSystem::SObject*>(new SSystem::SHttpFile));
  }
  return nullptr;
}

// The steps of a whole request, stopping at the first that fails: a POST
// of the data (with its content type) or a GET, the agent's line, a connect
// that bypasses caches, and the request sent.
int OpenRequest(SHttpFileInterface* request, const SSystem::SString* url, const SSystem::SString* agent,
                const SendBytes& data, bool withData, const SSystem::SString* contentType) {
  const char16_t* address = url != nullptr ? url->GetString() : nullptr;
  if (withData) {
    SSystem::SString typeLine = SSystem::SString(u"Content-Type: ") + (contentType != nullptr ? contentType->GetString() : kFormContentType);
    if (int status = request->SetRequest(address, u"POST")) {
      return status;
    }
    if (int status = request->SetSendData(data.GetData(), data.GetSize())) {
      return status;
    }
    if (int status = request->AddHeader(typeLine.GetString())) {
      return status;
    }
  } else if (int status = request->SetRequest(address, u"GET")) {
    return status;
  }
  if (agent != nullptr) {
    SSystem::SString agentLine = SSystem::SString(u"User-Agent: ") + agent->GetString();
    if (int status = request->AddHeader(agentLine.GetString())) {
      return status;
    }
  }
  if (int status = request->Connect(SHttpFileInterface::CONNECT_RELOAD)) {
    return status;
  }
  return request->SendRequest();
}

PLObject* OpenURL(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString url, agent, contentType;
  bool hasUrl = arguments.GetText(0, url);
  bool hasAgent = arguments.GetText(1, agent);
  bool hasType = arguments.GetText(4, contentType);
  int32_t length = arguments.GetInt(3, -1);
  SendBytes data(arguments.Get(2), length);
  if (!data.Fits() || !MayUseNetwork(context, "HttpInputStream.openURL")) {
    return context->NewBoolean(false);
  }
  bool withData = data.HasData() && length != 0;
  int status = OpenRequest(request, hasUrl ? &url : nullptr, hasAgent ? &agent : nullptr, data, withData,
                           hasType ? &contentType : nullptr);
  return NewStatusResult(context, status);
}

PLObject* SetRequest(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString url;
  bool hasUrl = arguments.GetText(0, url);
  SSystem::SString method = arguments.GetString(1, u"GET");
  return NewStatusResult(context, request->SetRequest(hasUrl ? url.GetString() : nullptr, method.GetString()));
}

PLObject* SetSendURLFormData(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString text = arguments.GetString(0);
  return NewStatusResult(context, request->SetSendText(text.GetString(), arguments.GetInt(1, SSystem::SString::CHARSET_UTF8)));
}

PLObject* SetSendData(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SendBytes data(arguments.Get(0), arguments.GetInt(1, -1));
  if (!data.Fits()) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, request->SetSendData(data.GetData(), data.GetSize()));
}

PLObject* AddHeader(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  SSystem::SString line;
  if (!PLArguments(args, count).GetText(0, line)) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, request->AddHeader(line.GetString()));
}

PLObject* Connect(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  if (!MayUseNetwork(context, "HttpInputStream.connect")) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, request->Connect(0));
}

PLObject* SendRequest(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  SHttpFileInterface* request = ThisRequest(context, self);
  if (request == nullptr) {
    return nullptr;
  }
  if (!MayUseNetwork(context, "HttpInputStream.sendRequest")) {
    return context->NewBoolean(false);
  }
  return NewStatusResult(context, request->SendRequest());
}

// A number the request answers (zero-extended), or the query's failure text.
template <class T, int (SHttpFileInterface::*Query)(T*)>
PLObject* QueryNumber(PLContext* context, PLObject* self, const char16_t* failure) {
  SHttpFileInterface* request = ThisRequest(context, self);
  T value{};
  if (request == nullptr) {
    return nullptr;
  }
  if ((request->*Query)(&value) != 0) {
    return RaiseNative(context, failure);
  }
  return context->NewInteger(static_cast<int64_t>(static_cast<std::make_unsigned_t<T>>(value)), integerInt64);
}

PLObject* QueryStatusCode(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryNumber<int, &SHttpFileInterface::QueryStatusCode>(context, self, u"HTTP ステータスコードを取得できません");
}

PLObject* QueryContentLength(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryNumber<uint64_t, &SHttpFileInterface::QueryContentLength>(context, self,
                                                                         u"HTTP コンテンツ長を取得できません");
}

// A text the request answers, or the query's failure text.
template <int (SHttpFileInterface::*Query)(SSystem::SString&)>
PLObject* QueryText(PLContext* context, PLObject* self, const char16_t* failure) {
  SHttpFileInterface* request = ThisRequest(context, self);
  SSystem::SString text;
  if (request == nullptr) {
    return nullptr;
  }
  if ((request->*Query)(text) != 0) {
    return RaiseNative(context, failure);
  }
  return context->NewString(text.GetString());
}

PLObject* QueryContentType(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryText<&SHttpFileInterface::QueryContentType>(context, self, u"HTTP コンテンツタイプを取得できません");
}

PLObject* QueryContentTypeCharset(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryText<&SHttpFileInterface::QueryContentCharset>(context, self, u"HTTP コンテンツ文字セットを取得できません");
}

PLObject* QueryContentTransferEncoding(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryText<&SHttpFileInterface::QueryContentTransferEncoding>(
      context, self, u"HTTP コンテンツ転送エンコーディングを取得できません");
}

// A new "Date" at the instant of a date the reply gives in UTC.
template <int (SHttpFileInterface::*Query)(SSystem::DATE_TIME*)>
PLObject* QueryDate(PLContext* context, PLObject* self, const char16_t* failure) {
  SHttpFileInterface* request = ThisRequest(context, self);
  SSystem::DATE_TIME universal{};
  if (request == nullptr) {
    return nullptr;
  }
  if ((request->*Query)(&universal) != 0) {
    return RaiseNative(context, failure);
  }
  PLObject* result = context->NewInstanceByName(u"Date");
  PLObject* target = result != nullptr ? result->Dereference() : nullptr;
  auto* date = target != nullptr ? vkl_cast<PLDate>(target) : nullptr;
  if (date != nullptr) {
    date->SetTime(PLSystemClass::LocalDateToMillis(universal, 0));
  }
  return result;
}

PLObject* QueryContentDate(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryDate<&SHttpFileInterface::QueryContentDate>(context, self, u"HTTP コンテンツの日付を取得できません");
}

PLObject* QueryContentLastModified(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  return QueryDate<&SHttpFileInterface::QueryContentLastModified>(context, self,
                                                                  u"HTTP コンテンツの最終更新日時を取得できません");
}

const PLNativeMethod kMethods[] = {
    {u"openURL", u"boolean",
     u"String url, String agent, Uint8Pointer data = null, int len = -1, String strContentType = null", &OpenURL,
     Kind::method, nullptr},
    {u"setRequest", u"boolean", u"String url, String cmd = \"GET\"", &SetRequest, Kind::method, nullptr},
    {u"setSendURLFormData", u"boolean", u"String param, int encoding = String.encodingUTF8", &SetSendURLFormData,
     Kind::method, nullptr},
    {u"setSendData", u"boolean", u"Uint8Pointer b, int len = -1", &SetSendData, Kind::method, nullptr},
    {u"addHeader", u"boolean", u"String strHeader", &AddHeader, Kind::method, nullptr},
    {u"connect", u"boolean", u"", &Connect, Kind::method, nullptr},
    {u"sendRequest", u"boolean", u"", &SendRequest, Kind::method, nullptr},
    {u"queryStatusCode", u"int", u"", &QueryStatusCode, Kind::method, nullptr},
    {u"queryContentLength", u"long", u"", &QueryContentLength, Kind::method, nullptr},
    {u"queryContentType", u"String", u"", &QueryContentType, Kind::method, nullptr},
    {u"queryContentTypeCharset", u"String", u"", &QueryContentTypeCharset, Kind::method, nullptr},
    {u"queryContentTransferEncoding", u"String", u"", &QueryContentTransferEncoding, Kind::method, nullptr},
    {u"queryContentDate", u"Date", u"", &QueryContentDate, Kind::method, nullptr},
    {u"queryContentLastModified", u"Date", u"", &QueryContentLastModified, Kind::method, nullptr},
};

constexpr PLNativeConstructor kConstructors[] = {{nullptr, &Construct}};

}  // namespace HttpInputStreamNatives

void PLHttpInputStreamClass::Initialize(PLContext* context) {
  PLClass* base = context->FindClass(u"InputStream");
  InitializeWithBase(context, base != nullptr ? base : context->GetBuiltins().pNativeObject);
}

void PLHttpInputStreamClass::DefineMembers(PLContext* context) {
  using namespace HttpInputStreamNatives;
  SetTemplate(new PLNativeObject(this));
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), true);
  DefineNativeMethods(context, this, kMethods, std::size(kMethods));
}

bool PLHttpInputStreamClass::AcceptsEngineObject(VKLObject* object) {
  return object != nullptr && vkl_cast<SSystem::SHttpFileInterface>(object) != nullptr;
}

PLClass* MakeHttpInputStreamClass(PLClass* classClass, const char16_t* name) {
  return new PLHttpInputStreamClass(classClass, name);
}

}  // namespace Palimor
