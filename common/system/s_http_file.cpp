// Request files, the web-path opener and the URL and form text functions.
#include "common/system/s_http_file.h"

#include <cstring>
#include <string>

#include "common/system/s_charset.h"
#include "common/system/s_internet_file.h"
#include "common/system/s_string.h"
#include "common/system/s_string_parser.h"

namespace SSystem {
namespace {

// Presents an HTTP exchange as a file and handles the text forms that URLs and forms need.
// SHttpFileInterface holds the request sequence and answers of failure for what a derived class
// does not supply; SHttpFile supplies them by forwarding to a transport it owns. OpenRequest sets
// the method, body and headers before it connects and sends, and SHttpFileOpener runs it to turn a
// path into an open file. The encoders share one percent-encoding loop with different sets of kept
// bytes, and SplitURL uses the decoder for the user and password. Int results are 0 for success
// and nonzero for failure.
constexpr const char16_t* kDefaultContentType =
    u"Content-Type: application/x-www-form-urlencoded; charset=utf-8";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsAsciiAlphanumeric(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// '%' is not kept, so text that is already escaped is escaped again: "%20" becomes "%2520". The
// test for 0 is needed because strchr also matches the terminator of its string.
bool KeptInURL(unsigned char byte) {
  return IsAsciiAlphanumeric(byte) || (byte != 0 && std::strchr(";:/?=&$-_.+!*'(),\"", byte) != nullptr);
}

// Delimiters such as '&', '=' and '+' are escaped here, so a value cannot break up the form it is
// put in. A space becomes "%20", not '+'.
bool KeptInForm(unsigned char byte) {
  return IsAsciiAlphanumeric(byte) || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Percent-encodes every byte of text's UTF-8 that kept() refuses.
template <class Kept>
void PercentEncode(SString& out, const char16_t* text, Kept kept) {
  // Emptied before text is read, so text must not point into out. A null text leaves out empty.
  out.Empty();
  if (text == nullptr) {
    return;
  }
  SArray<char> bytes;
  SString(text).ConvertToMultiByte(bytes);
  for (char c : bytes) {
    // Unsigned before the shifts below: a negative char would index outside kHexDigits. U+00E9 is
    // the bytes C3 A9 and comes out as "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    if (kept(byte)) {
      out.Append(static_cast<char16_t>(byte));
    } else {
      out.Append(u'%');
      out.Append(static_cast<char16_t>(kHexDigits[byte >> 4]));
      out.Append(static_cast<char16_t>(kHexDigits[byte & 0xF]));
    }
  }
}

// Negative for a char that is no hex digit. The step through unsigned char keeps bytes from 0x80
// up from being sign-extended into other UTF-16 units.
int HexValue(char c) { return SStringParser::HexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(c))); }

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(SHttpFileInterface, "SSystem::SHttpFileInterface", SFileInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(SHttpFileOpener, "SHttpFileOpener", SFileOpener)
const VKLRuntimeClass SHttpSimpleClient::m_RuntimeClass = {
    "SSystem::SHttpSimpleClient", &SHttpFileInterface::m_RuntimeClass, nullptr};
const VKLRuntimeClass SHttpSimpleServer::m_RuntimeClass = {"SSystem::SHttpSimpleServer",
                                                           &VKLObject::m_RuntimeClass, nullptr};

bool SHttpFileInterface::IsSeekable() { return false; }

uint64_t SHttpFileInterface::GetLength() {
  uint64_t length;
  // length is set only when the query succeeds; all bits set stands for an unknown length.
  return QueryContentLength(&length) == 0 ? length : ~uint64_t{0};
}

// A response is read forwards only, so seeking and asking for the position give the same all-ones
// value that GetLength uses for failure.
uint64_t SHttpFileInterface::Seek(int64_t offset, int origin) { return ~uint64_t{0}; }

uint64_t SHttpFileInterface::GetPosition() { return ~uint64_t{0}; }

int SHttpFileInterface::SetEndOfFile() { return 1; }

unsigned SHttpFileInterface::Write(const void* data, unsigned size) { return 0; }

// This and the query defaults after it report failure and leave their output untouched, so a
// caller must check the result before using the value.
int SHttpFileInterface::QueryStatusCode(int* code) { return 1; }

int SHttpFileInterface::QueryContentLength(uint64_t* length) { return 1; }

int SHttpFileInterface::QueryContentType(SString& type) { return 1; }

int SHttpFileInterface::QueryContentTransferEncoding(SString& encoding) { return 1; }

int SHttpFileInterface::QueryContentDate(DATE_TIME* date) { return 1; }

int SHttpFileInterface::QueryContentLastModified(DATE_TIME* date) { return 1; }

// Works on the content type alone, so a class that answers QueryContentType gets this too.
// "text/html; charset=utf-8" gives "utf-8"; a different parameter name after the ';' gives 1, as
// does an empty value.
int SHttpFileInterface::QueryContentCharset(SString& charset) {
  SString type;
  if (const int result = QueryContentType(type)) {
    return result;
  }
  SStringParser parser(type);
  if (!parser.SeekString(u";") || parser.HasToComeChar(u";") == 0 ||
      !parser.HasToComeToken(u"charset") || parser.HasToComeChar(u"=") == 0) {
    return 1;
  }
  parser.PassSpace();
  parser.MarkIndex();
  parser.PassString();
  parser.SubStringFromMark(charset);
  return charset.IsEmpty() ? 1 : 0;
}

// Stops at the first step that fails and returns its result. A body needs both data and a nonzero
// size; otherwise the request is a GET and contentType is ignored. contentType is the bare value,
// since the header name is added here.
int SHttpFileInterface::OpenRequest(const char16_t* url, const char16_t* userAgent, const void* data,
                                    int size, const char16_t* contentType, unsigned flags) {
  int result;
  if (data != nullptr && size != 0) {
    if ((result = SetRequest(url, u"POST")) != 0 || (result = SetSendData(data, size)) != 0) {
      return result;
    }
    const SString typeLine =
        contentType != nullptr ? SString(u"Content-Type: ") + contentType : SString(kDefaultContentType);
    if ((result = AddHeader(typeLine)) != 0) {
      return result;
    }
  } else if ((result = SetRequest(url, u"GET")) != 0) {
    return result;
  }
  if (userAgent != nullptr && (result = AddHeader(SString(u"User-Agent: ") + userAgent)) != 0) {
    return result;
  }
  if ((result = Connect(flags)) != 0) {
    return result;
  }
  return SendRequest();
}

int SHttpFileInterface::SetSendText(const char16_t* text, int charset) {
  SArray<unsigned char> bytes;
  const unsigned count = SString::EncodeText(bytes, charset, text);
  return SetSendData(bytes.GetData(), static_cast<int>(count));
}

// The transport is created with the file and deleted with it; a pointer DynamicCast returns to it
// must not outlive the file.
SHttpFile::SHttpFile() : m_pTransport(new SInternetFile) {}

SHttpFile::~SHttpFile() { delete m_pTransport; }

// Questions about other classes go to the transport.
const VKLRuntimeClass SHttpFile::m_RuntimeClass = {"SSystem::SHttpFile",
                                                   &SHttpFileInterface::m_RuntimeClass, nullptr};

const VKLRuntimeClass* SHttpFile::GetRuntimeClass() const { return &m_RuntimeClass; }

// Goes through DynamicCast so that both agree: a class only the transport has counts as a kind of
// this file.
bool SHttpFile::IsKindOf(const VKLRuntimeClass* pClass) const {
  return const_cast<SHttpFile*>(this)->DynamicCast(pClass) != nullptr;
}

void* SHttpFile::DynamicCast(const VKLRuntimeClass* pClass) {
  if (void* own = VKLCastFrom(this, pClass)) {
    return own;
  }
  return m_pTransport != nullptr ? m_pTransport->DynamicCast(pClass) : nullptr;
}

// The copy is a fresh file with its own transport; no request, header or read position is carried
// over.
SFileInterface* SHttpFile::Duplicate() { return new SHttpFile; }

// Without a transport, this and the other forwarding calls fail as the interface defaults do: 1
// for a result, 0 bytes for Read and Write.
int SHttpFile::SetRequest(const char16_t* url, const char16_t* method) {
  return m_pTransport != nullptr ? m_pTransport->SetRequest(url, method) : 1;
}

int SHttpFile::SetSendData(const void* data, int size) {
  return m_pTransport != nullptr ? m_pTransport->SetSendData(data, size) : 1;
}

int SHttpFile::AddHeader(const char16_t* line) {
  return m_pTransport != nullptr ? m_pTransport->AddHeader(line) : 1;
}

int SHttpFile::Connect(unsigned flags) {
  return m_pTransport != nullptr ? m_pTransport->Connect(flags) : 1;
}

int SHttpFile::SendRequest() { return m_pTransport != nullptr ? m_pTransport->SendRequest() : 1; }

int SHttpFile::QueryStatusCode(int* code) {
  return m_pTransport != nullptr ? m_pTransport->QueryStatusCode(code) : 1;
}

int SHttpFile::QueryContentLength(uint64_t* length) {
  return m_pTransport != nullptr ? m_pTransport->QueryContentLength(length) : 1;
}

int SHttpFile::QueryContentType(SString& type) {
  return m_pTransport != nullptr ? m_pTransport->QueryContentType(type) : 1;
}

int SHttpFile::QueryContentTransferEncoding(SString& encoding) {
  return m_pTransport != nullptr ? m_pTransport->QueryContentTransferEncoding(encoding) : 1;
}

int SHttpFile::QueryContentDate(DATE_TIME* date) {
  return m_pTransport != nullptr ? m_pTransport->QueryContentDate(date) : 1;
}

int SHttpFile::QueryContentLastModified(DATE_TIME* date) {
  return m_pTransport != nullptr ? m_pTransport->QueryContentLastModified(date) : 1;
}

unsigned SHttpFile::Read(void* buffer, unsigned size) {
  return m_pTransport != nullptr ? m_pTransport->Read(buffer, size) : 0;
}

unsigned SHttpFile::Write(const void* data, unsigned size) {
  return m_pTransport != nullptr ? m_pTransport->Write(data, size) : 0;
}

SFileInterface* SHttpFileOpener::OpenFile(const char16_t* path, unsigned flags) {
  if (path == nullptr) {
    return nullptr;
  }
  const SString url = SString(path).Find(u"://") < 0 ? SString(u"http://") + path : SString(path);
  auto* file = new SHttpFile;
  // Null data makes this a GET, so the size of -1 is not used. On failure the file is deleted
  // here; on success it passes to the caller.
  if (file->OpenRequest(url, nullptr, nullptr, -1, nullptr, SHttpFileInterface::CONNECT_RELOAD) != 0) {
    delete file;
    return nullptr;
  }
  return file;
}

// No request is made to find out, so false does not mean that OpenFile would fail.
bool SHttpFileOpener::IsExistingFile(const char16_t* path) { return false; }

int SHttpFileOpener::QueryFileState(const char16_t* path, FILE_STATE* state) { return 1; }

void SHttpFileOpener::ListFiles(SObjectArray<SString>& names, const char16_t* directory) {}

void SHttpFileOpener::ListDirectories(SObjectArray<SString>& names, const char16_t* directory) {}

int SHttpFileOpener::GetFullPath(SString& out, const char16_t* path) { return 1; }

void EncodeURLString(SString& out, const char16_t* text) { PercentEncode(out, text, KeptInURL); }

void EncodeFormString(SString& out, const char16_t* text) { PercentEncode(out, text, KeptInForm); }

void DecodeURLString(SString& out, const char16_t* text) {
  SArray<char> bytes;
  SString(text).ConvertToMultiByte(bytes);
  const unsigned length = bytes.GetLength();
  // Decodes in place: an escape reads at least as many bytes as it writes, so written never passes
  // i.
  unsigned written = 0;
  for (unsigned i = 0; i < length;) {
    const char c = bytes[i++];
    if (c != '%') {
      bytes[written++] = c;
      continue;
    }
    int value = 0;
    unsigned digits = 0;
    // Takes at most two digits and stops at the end of the text. "%41" gives 4 * 16 + 1 = 65, 'A'.
    while (digits < 2 && i < length && HexValue(bytes[i]) >= 0) {
      value = value * 16 + HexValue(bytes[i++]);
      ++digits;
    }
    // A '%' without digits stays as it is, as in "100%". A value of zero also writes '%', so an
    // escape never puts a NUL in the text.
    bytes[written++] = digits == 0 || value == 0 ? '%' : static_cast<char>(value);
  }
  // The escaped bytes are a caller's text, not the start of a file: a
  // leading U+FEFF is a character of it, kept as such.
  std::u16string text16(written, u'\0');
  // Decoded only after all escapes are resolved, since one character may span several, as in
  // "%C3%A9". One unit per byte is room enough: UTF-8 never yields more UTF-16 units than it has
  // bytes.
  const unsigned units = DecodeUTF8(text16.data(), written, reinterpret_cast<const unsigned char*>(bytes.GetData()),
                                    static_cast<int>(written));
  out.Assign(text16.data(), static_cast<int>(units));
}

int SplitURL(const char16_t* url, SString& scheme, SString& host, SString& port, SString& user,
             SString& password, SString& path) {
  const SString text(url);
  const int separator = text.Find(u"://");
  if (separator < 0) {
    return 1;
  }
  scheme = text.Left(static_cast<unsigned>(separator));
  const unsigned authorityStart = static_cast<unsigned>(separator) + 3;
  // The authority ends at the first slash after "://", so an '@' or ':' in the path is not taken
  // for a user or port. With no slash the path is "/".
  const int slash = text.Find(u'/', authorityStart);
  SString authority = slash < 0 ? text.Middle(authorityStart)
                                : text.Middle(authorityStart, slash - static_cast<int>(authorityStart));
  path = slash < 0 ? SString(u"/") : text.Middle(static_cast<unsigned>(slash));
  const int at = authority.Find(u'@');
  if (at >= 0) {
    const SString userPart = authority.Left(static_cast<unsigned>(at));
    const int colon = authority.Find(u':');
    // The colon must come before the '@' to part user from password: in "bob@host:80" it belongs
    // to the port. The split precedes decoding, so an escaped "%3A" stays within its part.
    if (colon >= 0 && colon < at) {
      DecodeURLString(user, userPart.Left(static_cast<unsigned>(colon)));
      DecodeURLString(password, userPart.Middle(static_cast<unsigned>(colon) + 1));
    } else {
      DecodeURLString(user, userPart);
      password.Empty();
    }
    authority = authority.Middle(static_cast<unsigned>(at) + 1);
  } else {
    user.Empty();
    password.Empty();
  }
  // Searched again because the user part has been cut off and positions have shifted. A missing
  // port is left empty, for the caller to choose a default.
  const int colon = authority.Find(u':');
  if (colon >= 0) {
    port = authority.Middle(static_cast<unsigned>(colon) + 1);
    host = authority.Left(static_cast<unsigned>(colon));
  } else {
    port.Empty();
    host = authority;
  }
  return 0;
}

}  // namespace SSystem
