// SSystem::SInternetFile, the transport of HTTP request files, and the
// reading of a reply's status line and headers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/system/s_http_file.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace ZPlatform {
struct HttpSession;
struct HttpRequest;
}

namespace SSystem {

class SInternetSession;

// A reply's status line and header lines as they arrived (line ends
// removed); everything is read from them on demand. Header names compare
// without regard to ASCII case; a line that begins with a space or a tab
// continues the line before it.
class ZORVIK_API SHttpReplyHeaders {
 public:
  void Assign(const std::vector<std::string>& lines) { m_lines = lines; }
  // The status line's parts. 1 when there is no valid status line.
  int GetStatusCode(int* code) const;
  int GetVersion(SString& out) const;
  int GetStatusText(SString& out) const;
  // The value of the first header of that name, spaces around it removed.
  // 1 when there is none.
  int Find(const char* name, SString& out) const;
  // Every line, each followed by CR LF, and a final CR LF.
  void GetRawHeaders(SString& out) const;
  // An HTTP date in any of its three forms (IMF-fixdate, the obsolete
  // RFC 850 form and asctime's) as universal time; false for anything else.
  static bool ParseDate(const char16_t* text, DATE_TIME& date);

 private:
  std::vector<std::string> m_lines;
};

// Carries a request file's request over the platform's HTTP requests. The
// URL is split at SetRequest; Connect chooses the session (the file's, else
// the default one), the secured or plain service and the port and takes the
// session's settings; SendRequest sends everything at once.
class ZORVIK_API SInternetFile : public SHttpFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SInternetFile, SHttpFileInterface)

 public:
  // Reply items of QueryInfo.
  enum : unsigned {
    QUERY_CONTENT_TYPE = 1,
    QUERY_CONTENT_TRANSFER_ENCODING = 2,
    QUERY_CONTENT_LENGTH = 5,
    QUERY_CONTENT_LANGUAGE = 6,
    QUERY_DATE = 9,
    QUERY_EXPIRES = 10,
    QUERY_LAST_MODIFIED = 11,
    QUERY_VERSION = 18,
    QUERY_STATUS_CODE = 19,
    QUERY_STATUS_TEXT = 20,
    QUERY_RAW_HEADERS_CRLF = 22,
    QUERY_CONNECTION = 23,
    QUERY_CONTENT_ENCODING = 29,
    QUERY_LOCATION = 33,
    QUERY_SERVER = 37,
    QUERY_SET_COOKIE = 43,
    QUERY_ETAG = 54,
    QUERY_TRANSFER_ENCODING = 63,
  };

  SInternetFile() = default;
  ~SInternetFile() override;
  SInternetFile(const SInternetFile&) = delete;
  SInternetFile& operator=(const SInternetFile&) = delete;

  // A new, empty request file.
  SFileInterface* Duplicate() override;
  int SetRequest(const char16_t* url, const char16_t* method) override;
  int SetSendData(const void* data, int size) override;
  int AddHeader(const char16_t* line) override;
  // 1 when already connected, without a usable session, for an empty host,
  // an unusable port, or the scheme "ftp" (no FTP service is offered). The
  // scheme "https" (any case) is secured with port 443, every other scheme
  // is plain HTTP with port 80, unless the URL names a port.
  int Connect(unsigned flags) override;
  int SendRequest() override;
  int QueryStatusCode(int* code) override;
  // The Content-Length header as a 32-bit number.
  int QueryContentLength(uint64_t* length) override;
  int QueryContentType(SString& type) override;
  int QueryContentTransferEncoding(SString& encoding) override;
  int QueryContentDate(DATE_TIME* date) override;
  int QueryContentLastModified(DATE_TIME* date) override;
  // The text of a reply item (QUERY_...). 1 with out unchanged when the
  // reply has no such item or the level is not known.
  virtual int QueryInfo(SString& out, unsigned infoLevel);
  // The reply body as it arrives; 0 at its end, on failure and before
  // SendRequest.
  unsigned Read(void* buffer, unsigned size) override;

  // The session of this file's request; null: the default session.
  void SetSession(SInternetSession* session) { m_pSession = session; }
  SInternetSession* GetSession() const { return m_pSession; }

 private:
  // Fills m_headersReply from the request; 1 before SendRequest.
  int ReadReplyHeaders();
  int QueryDate(const char* name, DATE_TIME* date);

  SInternetSession* m_pSession = nullptr;
  // The connection: the session taken at Connect with its settings.
  ZPlatform::HttpSession* m_hConnection = nullptr;
  ZPlatform::HttpRequest* m_hRequest = nullptr;
  bool m_bRequestOpened = false;
  SString m_strMethod;
  SString m_strScheme, m_strHost, m_strPort, m_strUser, m_strPassword, m_strPath;
  unsigned m_nConnectFlags = 0;
  SString m_strBaseURL;
  SString m_strCertificateFile;
  int64_t m_nTimeout = 0;
  int64_t m_nRequestLimit = 0;
  SArray<unsigned char> m_arraySendData;
  bool m_bHasSendData = false;
  SStrSortObjectArray<SString> m_arrayHeaders;
  SHttpReplyHeaders m_headersReply;
};

}  // namespace SSystem
