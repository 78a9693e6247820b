// HTTP and HTTPS requests over libcurl. A session shares cookies, name
// look-ups and TLS sessions among its requests; a request is sent once and
// its reply body is pulled by the reader as it arrives. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct HttpSession;
struct HttpRequest;

// A new session whose requests send userAgent unless they carry their own
// User-Agent header. The HTTP library starts at the session's first request,
// which fails when it cannot.
ZORVIK_API HttpSession* OpenHttpSession(const char* userAgent);
// Drops the owner's reference; requests made on the session keep it alive
// until they are closed.
ZORVIK_API void CloseHttpSession(HttpSession* session);
// One more reference, dropped by CloseHttpSession.
ZORVIK_API HttpSession* RetainHttpSession(HttpSession* session);

struct HttpRequestSettings {
  // "http://host:port/path" or "https://..."; the path is sent as it is.
  const char* url = nullptr;
  // Sent as it is; GET when empty. HEAD asks for no body.
  const char* method = nullptr;
  // Credentials for the server's challenge; null or empty for none.
  const char* user = nullptr;
  const char* password = nullptr;
  // Whole header lines "Name: value" without line end, sent in this order.
  const char* const* headers = nullptr;
  unsigned headerCount = 0;
  // The body, sent when hasBody is set (its length is the caller's
  // Content-Length header).
  const void* body = nullptr;
  size_t bodySize = 0;
  bool hasBody = false;
  // PEM file of the certificate authorities trusted instead of the
  // system's; null or empty for the system's. Certificates and host names
  // are always verified.
  const char* certificateFile = nullptr;
  // The request fails when this long passes without any byte moving, the
  // connection included.
  int64_t timeoutMilliseconds = 60000;
  // The request fails when this long has passed since it was sent, the
  // reading of its reply included (however slowly the bytes keep coming);
  // 0 or less: no limit.
  int64_t requestLimitMilliseconds = 0;
};

// Sends the request and waits until the final reply's status line and
// headers have arrived. Redirections are followed within the scheme and
// from http to https, never from https to http. Null on failure (no
// connection, refused certificate, refused redirection, time-out).
ZORVIK_API HttpRequest* SendHttpRequest(HttpSession* session, const HttpRequestSettings& settings);
// The final reply's status line, then its header lines, line ends removed.
ZORVIK_API const std::vector<std::string>& HttpReplyLines(const HttpRequest* request);
// Up to size bytes of the reply body, waiting for them to arrive; 0 at the
// end, on failure and on time-out.
ZORVIK_API unsigned ReadHttpReply(HttpRequest* request, void* buffer, unsigned size);
ZORVIK_API void CloseHttpRequest(HttpRequest* request);

}  // namespace ZPlatform
