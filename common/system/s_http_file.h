// HTTP request files: SSystem::SHttpFileInterface (the request as a file),
// SSystem::SHttpFile (the request file callers create), the opener of web
// paths, and the text functions that build and take apart URLs and forms.
#pragma once

#include "common/system/s_file_interface.h"

namespace SSystem {

class SString;
class SInternetFile;

// A request file: name the URL and method, add header lines and the data to
// send, connect, send, then read the reply body through the input stream.
// Every int result is 0 on success and nonzero on failure. It cannot seek;
// its length is the reply's content length (-1 without one). One thread at
// a time uses a request file; a file serves one request.
//
// On the wire: the method exactly as given, the URL's path with its query,
// "HTTP/1.1"; the header lines in ascending order of their names (a later
// line with the same name replaces an earlier one), each ending in CR LF;
// "Content-Length" for the data; accepted types "*/*"; a body only with
// POST (any case).
class ZORVIK_API SHttpFileInterface : public SFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SHttpFileInterface, SFileInterface)

 public:
  // Connect flags: ask for the reply from the server, not from a cache.
  static constexpr unsigned CONNECT_RELOAD = 0x1;

  bool IsSeekable() override;
  // QueryContentLength, or -1 when that fails.
  uint64_t GetLength() override;
  // -1 and 1: a reply cannot seek or be cut.
  uint64_t Seek(int64_t offset, int origin) override;
  uint64_t GetPosition() override;
  int SetEndOfFile() override;
  // Nothing is ever written to a sent request: 0.
  unsigned Write(const void* data, unsigned size) override;

  // Stores the method and splits the URL; 1 when it has no "://" or the
  // method holds a line break.
  virtual int SetRequest(const char16_t* url, const char16_t* method) = 0;
  // POST only: copies size bytes (negative: data is a zero-terminated text)
  // and adds the "Content-Length" header line.
  virtual int SetSendData(const void* data, int size) = 0;
  // A whole header line "Name: value"; 1 without ':' or with a line break
  // inside the line (a single final line end is allowed).
  virtual int AddHeader(const char16_t* line) = 0;
  virtual int Connect(unsigned flags) = 0;
  // Sends the request and waits for the reply's status and headers. Once per
  // file.
  virtual int SendRequest() = 0;
  // The queries answer 1 here and before the request was sent.
  virtual int QueryStatusCode(int* code);
  virtual int QueryContentLength(uint64_t* length);
  virtual int QueryContentType(SString& type);
  // The value of a "charset" parameter that directly follows the media type
  // of the content type (case-sensitive name); 1 without one.
  virtual int QueryContentCharset(SString& charset);
  virtual int QueryContentTransferEncoding(SString& encoding);
  // As universal time, the day of week from the calendar.
  virtual int QueryContentDate(DATE_TIME* date);
  virtual int QueryContentLastModified(DATE_TIME* date);
  // The whole request in one call: a POST of data (size != 0) with
  // contentType (null: a UTF-8 form) or a GET; a User-Agent line when
  // userAgent is given; connect with flags and send. Stops at the first
  // step that fails and returns its result.
  virtual int OpenRequest(const char16_t* url, const char16_t* userAgent, const void* data, int size,
                          const char16_t* contentType, unsigned flags);
  // Sends text encoded in charset (an SString::CHARSET_... code).
  virtual int SetSendText(const char16_t* text, int charset);
};

// The request file that callers create: it owns an SInternetFile and
// forwards every request operation to it. It answers class questions for
// the transport too, so it casts to SInternetFile.
class ZORVIK_API SHttpFile : public SHttpFileInterface {
  VKL_DECLARE_RUNTIME_CLASS(SHttpFile, SHttpFileInterface)

 public:
  SHttpFile();
  ~SHttpFile() override;
  SHttpFile(const SHttpFile&) = delete;
  SHttpFile& operator=(const SHttpFile&) = delete;

  // A new request file with its own transport; the request is not copied.
  SFileInterface* Duplicate() override;
  int SetRequest(const char16_t* url, const char16_t* method) override;
  int SetSendData(const void* data, int size) override;
  int AddHeader(const char16_t* line) override;
  int Connect(unsigned flags) override;
  int SendRequest() override;
  int QueryStatusCode(int* code) override;
  int QueryContentLength(uint64_t* length) override;
  int QueryContentType(SString& type) override;
  int QueryContentTransferEncoding(SString& encoding) override;
  int QueryContentDate(DATE_TIME* date) override;
  int QueryContentLastModified(DATE_TIME* date) override;
  unsigned Read(void* buffer, unsigned size) override;
  unsigned Write(const void* data, unsigned size) override;

  SInternetFile* GetTransport() const { return m_pTransport; }

 private:
  SInternetFile* m_pTransport;
};

// Opens "http://" and "https://" paths as GET requests that bypass caches;
// a path without "://" is taken as "http://" path. Nothing else is offered.
class ZORVIK_API SHttpFileOpener : public SFileOpener {
  VKL_DECLARE_RUNTIME_CLASS(SHttpFileOpener, SFileOpener)

 public:
  // The reply file, positioned at the start of the body; null when the
  // request fails.
  SFileInterface* OpenFile(const char16_t* path, unsigned flags) override;
  bool IsExistingFile(const char16_t* path) override;
  int QueryFileState(const char16_t* path, FILE_STATE* state) override;
  void ListFiles(SObjectArray<SString>& names, const char16_t* directory) override;
  void ListDirectories(SObjectArray<SString>& names, const char16_t* directory) override;
  int GetFullPath(SString& out, const char16_t* path) override;
};

// Class records exported for callers that test for them; no class of the
// engine is built on them.
class ZORVIK_API SHttpSimpleClient {
 public:
  static const VKLRuntimeClass m_RuntimeClass;
};
class ZORVIK_API SHttpSimpleServer {
 public:
  static const VKLRuntimeClass m_RuntimeClass;
};

// Percent-encodes the UTF-8 of text for a URL: ASCII letters, digits and
// ; : / ? = & $ - _ . + ! * ' ( ) , " stay, every other byte becomes '%' and
// two upper-case hexadecimal digits. Null text gives an empty out. Not for
// form values: '&', '=' and '+' would change their meaning there.
ZORVIK_API void EncodeURLString(SString& out, const char16_t* text);
// Encodes one name or value of a form body: only ASCII letters, digits and
// - . _ ~ stay, every other byte of the UTF-8 becomes '%' and two upper-case
// hexadecimal digits, so any text arrives unchanged.
ZORVIK_API void EncodeFormString(SString& out, const char16_t* text);
// Replaces '%' and up to two hexadecimal digits by their byte (a '%' without
// digits, or with the value 0, stays as '%'), then decodes the bytes as UTF-8.
ZORVIK_API void DecodeURLString(SString& out, const char16_t* text);
// Splits "scheme://user:password@host:port/path": user and password
// decoded, path "/" when missing (query kept). 1 with the outputs unchanged
// when url has no "://".
ZORVIK_API int SplitURL(const char16_t* url, SString& scheme, SString& host, SString& port,
                        SString& user, SString& password, SString& path);

}  // namespace SSystem
