// SSystem::SInternetFile over the platform's HTTP requests, and the reading
// of reply headers and HTTP dates.
#include "common/system/s_internet_file.h"

#include <strings.h>

#include <cstring>

#include "common/system/s_internet_session.h"
#include "linux/platform/pf_http.h"

namespace SSystem {
namespace {

constexpr unsigned kDefaultHttpPort = 80;
constexpr unsigned kDefaultHttpsPort = 443;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// text without the blanks around it.
std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) {
    ++first;
  }
  while (last > first && IsBlank(text[last - 1])) {
    --last;
  }
  return text.substr(first, last - first);
}

// The length of line without one final line end (LF or CR LF).
unsigned LengthWithoutLineEnd(const SString& line) {
  unsigned length = line.GetLength();
  if (length != 0 && line[length - 1] == u'\n') {
    --length;
    if (length != 0 && line[length - 1] == u'\r') {
      --length;
    }
  }
  return length;
}

bool HasLineBreak(const char16_t* text, unsigned length) {
  for (unsigned i = 0; i < length; ++i) {
    if (IsLineBreak(text[i])) {
      return true;
    }
  }
  return false;
}

std::string Utf8(const SString& text) { return text.IsEmpty() ? std::string() : std::string(text.GetMultiByte()); }

struct QUERY_HEADER {
  unsigned level;
  const char* name;
};
const QUERY_HEADER kQueryHeaders[] = {
    {SInternetFile::QUERY_CONTENT_TYPE, "Content-Type"},
    {SInternetFile::QUERY_CONTENT_TRANSFER_ENCODING, "Content-Transfer-Encoding"},
    {SInternetFile::QUERY_CONTENT_LENGTH, "Content-Length"},
    {SInternetFile::QUERY_CONTENT_LANGUAGE, "Content-Language"},
    {SInternetFile::QUERY_DATE, "Date"},
    {SInternetFile::QUERY_EXPIRES, "Expires"},
    {SInternetFile::QUERY_LAST_MODIFIED, "Last-Modified"},
    {SInternetFile::QUERY_CONNECTION, "Connection"},
    {SInternetFile::QUERY_CONTENT_ENCODING, "Content-Encoding"},
    {SInternetFile::QUERY_LOCATION, "Location"},
    {SInternetFile::QUERY_SERVER, "Server"},
    {SInternetFile::QUERY_SET_COOKIE, "Set-Cookie"},
    {SInternetFile::QUERY_ETAG, "ETag"},
    {SInternetFile::QUERY_TRANSFER_ENCODING, "Transfer-Encoding"},
};

// Reads ASCII date parts from a UTF-16 text.
class DateReader {
 public:
  explicit DateReader(const char16_t* text) : m_p(text) {}

  void SkipBlanks() {
    while (*m_p == u' ' || *m_p == u'\t') {
      ++m_p;
    }
  }
  bool Take(char16_t c) {
    if (*m_p != c) {
      return false;
    }
    ++m_p;
    return true;
  }
  // A run of ASCII letters, at most capacity - 1 of them.
  bool Word(char* out, unsigned capacity) {
    unsigned length = 0;
    while ((*m_p >= u'A' && *m_p <= u'Z') || (*m_p >= u'a' && *m_p <= u'z')) {
      if (length + 1 >= capacity) {
        return false;
      }
      out[length++] = static_cast<char>(*m_p++);
    }
    out[length] = 0;
    return length != 0;
  }
  // minDigits to maxDigits decimal digits.
  bool Number(unsigned minDigits, unsigned maxDigits, int& value) {
    unsigned digits = 0;
    value = 0;
    while (digits < maxDigits && *m_p >= u'0' && *m_p <= u'9') {
      value = value * 10 + (*m_p++ - u'0');
      ++digits;
    }
    return digits >= minDigits && !(*m_p >= u'0' && *m_p <= u'9');
  }
  bool IsDigit() const { return *m_p >= u'0' && *m_p <= u'9'; }
  bool AtEnd() const { return *m_p == 0; }

 private:
  const char16_t* m_p;
};

int MonthNumber(const char* name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (strcasecmp(name, kMonths[i]) == 0) {
      return i + 1;
    }
  }
  return 0;
}

bool ReadMonth(DateReader& reader, int& month) {
  char name[8];
  return reader.Word(name, sizeof(name)) && (month = MonthNumber(name)) != 0;
}

bool ReadTime(DateReader& reader, int& hour, int& minute, int& second) {
  return reader.Number(2, 2, hour) && reader.Take(u':') && reader.Number(2, 2, minute) &&
         reader.Take(u':') && reader.Number(2, 2, second) && hour < 24 && minute < 60 && second <= 60;
}

bool ReadZone(DateReader& reader) {
  char zone[8];
  return reader.Word(zone, sizeof(zone)) && (strcasecmp(zone, "GMT") == 0 || strcasecmp(zone, "UTC") == 0);
}

}  // namespace

int SHttpReplyHeaders::GetStatusCode(int* code) const {
  if (m_lines.empty() || code == nullptr) {
    return 1;
  }
  const std::string& line = m_lines[0];
  const size_t space = line.find(' ');
  if (line.compare(0, 5, "HTTP/") != 0 || space == std::string::npos || line.size() < space + 4) {
    return 1;
  }
  int value = 0;
  for (size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') {
      return 1;
    }
    value = value * 10 + (line[i] - '0');
  }
  if (line.size() > space + 4 && line[space + 4] != ' ') {
    return 1;
  }
  *code = value;
  return 0;
}

int SHttpReplyHeaders::GetVersion(SString& out) const {
  int code;
  if (GetStatusCode(&code) != 0) {
    return 1;
  }
  out.FromMultiByte(m_lines[0].c_str(), static_cast<int>(m_lines[0].find(' ')));
  return 0;
}

int SHttpReplyHeaders::GetStatusText(SString& out) const {
  int code;
  if (GetStatusCode(&code) != 0) {
    return 1;
  }
  const std::string& line = m_lines[0];
  const size_t start = line.find(' ') + 5;
  out.FromMultiByte(start < line.size() ? Trimmed(line.substr(start)).c_str() : "");
  return 0;
}

int SHttpReplyHeaders::Find(const char* name, SString& out) const {
  const size_t nameLength = std::strlen(name);
  for (size_t i = 1; i < m_lines.size(); ++i) {
    const std::string& line = m_lines[i];
    if (line.empty() || IsBlank(line[0]) || line.size() <= nameLength || line[nameLength] != ':' ||
        strncasecmp(line.c_str(), name, nameLength) != 0) {
      continue;
    }
    std::string value = Trimmed(line.substr(nameLength + 1));
    for (size_t next = i + 1; next < m_lines.size() && !m_lines[next].empty() && IsBlank(m_lines[next][0]);
         ++next) {
      value += ' ';
      value += Trimmed(m_lines[next]);
    }
    out.FromMultiByte(value.c_str(), static_cast<int>(value.size()));
    return 0;
  }
  return 1;
}

void SHttpReplyHeaders::GetRawHeaders(SString& out) const {
  std::string text;
  for (const std::string& line : m_lines) {
    text += line;
    text += "\r\n";
  }
  text += "\r\n";
  out.FromMultiByte(text.c_str(), static_cast<int>(text.size()));
}

bool SHttpReplyHeaders::ParseDate(const char16_t* text, DATE_TIME& date) {
  if (text == nullptr) {
    return false;
  }
  DateReader reader(text);
  reader.SkipBlanks();
  char weekday[12];
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!reader.Word(weekday, sizeof(weekday))) {
    return false;
  }
  bool ok;
  if (reader.Take(u',')) {
    // "Sun, 06 Nov 1994 08:49:37 GMT" or "Sunday, 06-Nov-94 08:49:37 GMT"
    reader.SkipBlanks();
    ok = reader.Number(1, 2, day);
    if (ok && reader.Take(u'-')) {
      ok = ReadMonth(reader, month) && reader.Take(u'-') && reader.Number(2, 4, year);
      if (ok && year < 100) {
        year += year < 70 ? 2000 : 1900;
      }
    } else {
      reader.SkipBlanks();
      ok = ok && ReadMonth(reader, month);
      reader.SkipBlanks();
      ok = ok && reader.Number(4, 4, year);
    }
    reader.SkipBlanks();
    ok = ok && ReadTime(reader, hour, minute, second);
    reader.SkipBlanks();
    ok = ok && ReadZone(reader);
  } else {
    // "Sun Nov  6 08:49:37 1994"
    reader.SkipBlanks();
    ok = ReadMonth(reader, month);
    reader.SkipBlanks();
    ok = ok && reader.Number(1, 2, day);
    reader.SkipBlanks();
    ok = ok && ReadTime(reader, hour, minute, second);
    reader.SkipBlanks();
    ok = ok && reader.Number(4, 4, year);
  }
  reader.SkipBlanks();
  if (!ok || !reader.AtEnd() || year < 1601 || day < 1 || day > DATE_TIME::GetDaysOfMonth(year, month)) {
    return false;
  }
  date.SetDayNumber(DATE_TIME::GetDayNumber(year, month, day));
  date.hour = static_cast<uint16_t>(hour);
  date.minute = static_cast<uint16_t>(minute);
  date.second = static_cast<uint16_t>(second == 60 ? 59 : second);
  date.millisecond = 0;
  return true;
}

VKL_IMPLEMENT_RUNTIME_CLASS(SInternetFile, "SSystem::SInternetFile", SHttpFileInterface)

SInternetFile::~SInternetFile() {
  ZPlatform::CloseHttpRequest(m_hRequest);
  ZPlatform::CloseHttpSession(m_hConnection);
}

SFileInterface* SInternetFile::Duplicate() { return new SInternetFile; }

int SInternetFile::SetRequest(const char16_t* url, const char16_t* method) {
  m_strMethod = method;
  // A line break in the method would start another request line.
  if (HasLineBreak(m_strMethod.GetString(), m_strMethod.GetLength())) {
    m_strMethod.Empty();
    return 1;
  }
  return SplitURL(url, m_strScheme, m_strHost, m_strPort, m_strUser, m_strPassword, m_strPath);
}

int SInternetFile::SetSendData(const void* data, int size) {
  if (m_strMethod.CompareNoCase(u"POST") != 0) {
    return 1;
  }
  if (size < 0) {
    if (data == nullptr) {
      return 1;
    }
    size = static_cast<int>(std::strlen(static_cast<const char*>(data)));
  }
  if (size > 0 && data == nullptr) {
    return 1;
  }
  m_arraySendData.SetLength(static_cast<unsigned>(size));
  if (size > 0) {
    std::memcpy(m_arraySendData.GetData(), data, static_cast<size_t>(size));
  }
  m_bHasSendData = true;
  SString line(u"Content-Length: ");
  SString count;
  count.FromInteger(size);
  return AddHeader(line + count);
}

int SInternetFile::AddHeader(const char16_t* line) {
  if (line == nullptr) {
    return 1;
  }
  const SString text(line);
  const unsigned length = LengthWithoutLineEnd(text);
  const int colon = text.Find(u':');
  // A line break inside the line would add lines the caller did not name.
  if (colon < 0 || static_cast<unsigned>(colon) >= length || HasLineBreak(text.GetString(), length)) {
    return 1;
  }
  const SString name = text.Left(static_cast<unsigned>(colon));
  const int index = m_arrayHeaders.Find(name);
  if (index >= 0) {
    SString*& value = m_arrayHeaders.GetValueAt(static_cast<unsigned>(index));
    delete value;
    value = new SString(text);
  } else {
    m_arrayHeaders.Insert(name, new SString(text));
  }
  return 0;
}

int SInternetFile::Connect(unsigned flags) {
  if (m_hConnection != nullptr) {
    return 1;
  }
  SInternetSession* session = m_pSession != nullptr ? m_pSession : SInternetSession::m_pisDefault;
  if (session == nullptr || session->GetHandle() == nullptr || m_strHost.IsEmpty() ||
      m_strScheme.CompareNoCase(u"ftp") == 0) {
    return 1;
  }
  const bool secure = m_strScheme.CompareNoCase(u"https") == 0;
  int64_t port = secure ? kDefaultHttpsPort : kDefaultHttpPort;
  if (!m_strPort.IsEmpty()) {
    bool error = false;
    const int64_t named = m_strPort.AsInteger(10, false, &error);
    if (!error) {
      if (named < 1 || named > 0xFFFF) {
        return 1;
      }
      port = named;
    }
  }
  SString portText;
  portText.FromInteger(port);
  m_strBaseURL = SString(secure ? u"https://" : u"http://") + m_strHost + u":" + portText;
  m_nConnectFlags = flags;
  m_strCertificateFile = session->GetCertificateFile();
  m_nTimeout = session->GetTimeout();
  m_nRequestLimit = session->GetRequestLimit();
  m_hConnection = ZPlatform::RetainHttpSession(session->GetHandle());
  return 0;
}

int SInternetFile::SendRequest() {
  if (m_hRequest != nullptr || m_bRequestOpened || m_hConnection == nullptr) {
    return 1;
  }
  m_bRequestOpened = true;
  std::vector<std::string> lines;
  for (unsigned i = 0; i < m_arrayHeaders.GetLength(); ++i) {
    const SString& line = *m_arrayHeaders.GetValueAt(i);
    lines.push_back(Utf8(line.Left(LengthWithoutLineEnd(line))));
  }
  std::vector<const char*> headers;
  for (const std::string& line : lines) {
    headers.push_back(line.c_str());
  }
  const std::string url = Utf8(m_strBaseURL + m_strPath);
  const std::string method = Utf8(m_strMethod);
  const std::string user = Utf8(m_strUser);
  const std::string password = Utf8(m_strPassword);
  const std::string certificateFile = Utf8(m_strCertificateFile);
  ZPlatform::HttpRequestSettings settings;
  settings.url = url.c_str();
  settings.method = method.c_str();
  settings.user = user.c_str();
  settings.password = password.c_str();
  settings.headers = headers.data();
  settings.headerCount = static_cast<unsigned>(headers.size());
  settings.hasBody = m_bHasSendData && m_strMethod.CompareNoCase(u"POST") == 0;
  settings.body = m_arraySendData.GetData();
  settings.bodySize = m_arraySendData.GetLength();
  settings.certificateFile = certificateFile.c_str();
  settings.timeoutMilliseconds = m_nTimeout;
  settings.requestLimitMilliseconds = m_nRequestLimit;
  m_hRequest = ZPlatform::SendHttpRequest(m_hConnection, settings);
  if (m_hRequest == nullptr) {
    return 1;
  }
  m_headersReply.Assign(ZPlatform::HttpReplyLines(m_hRequest));
  return 0;
}

int SInternetFile::QueryStatusCode(int* code) {
  return m_hRequest != nullptr ? m_headersReply.GetStatusCode(code) : 1;
}

int SInternetFile::QueryContentLength(uint64_t* length) {
  SString text;
  if (m_hRequest == nullptr || length == nullptr || m_headersReply.Find("Content-Length", text) != 0 ||
      text.IsEmpty() || text.GetLength() > 10) {
    return 1;
  }
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') {
      return 1;
    }
    value = value * 10 + (c - u'0');
  }
  if (value > 0xFFFFFFFF) {
    return 1;
  }
  *length = value;
  return 0;
}

int SInternetFile::QueryContentType(SString& type) { return QueryInfo(type, QUERY_CONTENT_TYPE); }

int SInternetFile::QueryContentTransferEncoding(SString& encoding) {
  return QueryInfo(encoding, QUERY_CONTENT_TRANSFER_ENCODING);
}

int SInternetFile::QueryDate(const char* name, DATE_TIME* date) {
  SString text;
  if (m_hRequest == nullptr || date == nullptr || m_headersReply.Find(name, text) != 0) {
    return 1;
  }
  return SHttpReplyHeaders::ParseDate(text, *date) ? 0 : 1;
}

int SInternetFile::QueryContentDate(DATE_TIME* date) { return QueryDate("Date", date); }

int SInternetFile::QueryContentLastModified(DATE_TIME* date) { return QueryDate("Last-Modified", date); }

int SInternetFile::QueryInfo(SString& out, unsigned infoLevel) {
  if (m_hRequest == nullptr) {
    return 1;
  }
  SString text;
  int result = 1;
  switch (infoLevel) {
    case QUERY_VERSION:
      result = m_headersReply.GetVersion(text);
      break;
    case QUERY_STATUS_CODE: {
      int code = 0;
      result = m_headersReply.GetStatusCode(&code);
      text.FromInteger(code);
      break;
    }
    case QUERY_STATUS_TEXT:
      result = m_headersReply.GetStatusText(text);
      break;
    case QUERY_RAW_HEADERS_CRLF:
      m_headersReply.GetRawHeaders(text);
      result = 0;
      break;
    default:
      for (const QUERY_HEADER& entry : kQueryHeaders) {
        if (entry.level == infoLevel) {
          result = m_headersReply.Find(entry.name, text);
          break;
        }
      }
  }
  if (result == 0) {
    out = text;
  }
  return result;
}

unsigned SInternetFile::Read(void* buffer, unsigned size) {
  return m_hRequest != nullptr ? ZPlatform::ReadHttpReply(m_hRequest, buffer, size) : 0;
}

}  // namespace SSystem
