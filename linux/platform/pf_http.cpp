// HTTP requests over libcurl's multi interface: one transfer per request,
// driven by the caller's thread only while it waits for the reply.
#include "linux/platform/pf_http.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/system/s_limits.h"
#include "linux/platform/pf_clock.h"

namespace ZPlatform {

struct HttpSession {
  // Made at the session's first request: libcurl, and the TLS libraries with
  // it, load only once a program asks for an internet file.
  CURLSH* share = nullptr;
  // Guards the making of share. It runs a single time, so a failure is final: share stays null and
  // later requests of the session fail too.
  std::once_flag shareMade;
  std::string userAgent;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  // Starts at 1 for the opener, and each request adds one, so a session closed early lives on
  // until its last request is closed.
  std::atomic<int> references{1};
};

struct HttpRequest {
  HttpSession* session = nullptr;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  std::string url, method, user, password, certificateFile;
  // Kept for the life of the request because libcurl reads the body from this memory while it
  // sends and takes no copy.
  std::vector<unsigned char> body;
  int64_t timeoutMilliseconds = 0;

  // The reply block being received: its lines, their bytes, and whether
  // its blank line has come.
  std::vector<std::string> lines;
  size_t headerBytes = 0;
  bool blockEnded = false;
  // Body bytes received and not yet read.
  std::string pending;
  size_t consumed = 0;
  bool bodyStarted = false;
  // Every byte received, for the idle time-out.
  uint64_t received = 0;
  bool done = false;
  bool failed = false;
};

namespace {

constexpr int64_t kLongestPollMilliseconds = 1000;

bool g_curlReady = false;

bool StartCurl() {
  static std::once_flag once;
  std::call_once(once, [] { g_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return g_curlReady;
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
    static_cast<HttpSession*>(user)->locks[data].lock();
  }
}

void UnlockShare(CURL*, curl_lock_data data, void* user) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) {
    static_cast<HttpSession*>(user)->locks[data].unlock();
  }
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  const size_t length = size * count;
  request->received += length;
  // Cuts off the line end: "HTTP/1.1 200 OK" with CR and LF is 17 bytes long and end becomes 15.
  // The blank line that closes a block goes from 2 to 0.
  size_t end = length;
  while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r')) {
    --end;
  }
  if (end >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {
    // A new reply: an interim one, a redirection's or a proxy's came before.
    request->lines.clear();
    request->headerBytes = 0;
    request->blockEnded = false;
  }
  if (end == 0) {
    request->blockEnded = true;
    return length;
  }
  // Counts the line together with its line end. The count starts anew with each status line, so
  // the caps hold for one block and not for a whole chain of redirections.
  request->headerBytes += length;
  // A reply past the caps is refused, so a hostile server cannot make the
  // reader's memory grow without bound.
  if (request->headerBytes > SSystem::kMaxHTTPReplyHeaderBytes ||
      request->lines.size() >= SSystem::kMaxHTTPReplyHeaderLines) {
    return 0;  // ends the transfer with an error
  }
  request->lines.emplace_back(data, end);
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* request = static_cast<HttpRequest*>(user);
  const size_t length = size * count;
  request->received += length;
  request->bodyStarted = true;
  request->pending.append(data, length);
  return length;
}

long ResponseCode(const HttpRequest* request) {
  long code = 0;
  curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The final reply's headers are complete: neither an interim reply nor a
// redirection that may still be followed (nor a proxy's, which has no
// response code).
bool HasFinalHeaders(const HttpRequest* request) {
  if (request->bodyStarted) {
    return true;
  }
  if (!request->blockEnded) {
    return false;
  }
  const long code = ResponseCode(request);
  // An interim 100 and a 302 give false, so the wait goes on, while 200 and 404 give true. A 304
  // gives false as well and is left to SendHttpRequest.
  return code >= 200 && (code < 300 || code >= 400);
}

// Counts both directions, so a long upload without an answer yet is not taken for an idle
// connection. Drive tests for a difference and not for growth, since the upload count can fall
// back when a redirection starts a new request.
uint64_t Progress(const HttpRequest* request) {
  curl_off_t uploaded = 0;
  curl_easy_getinfo(request->easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  return request->received + static_cast<uint64_t>(uploaded);
}

void CollectResult(HttpRequest* request) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(request->multi, &left)) {
    if (message->msg == CURLMSG_DONE) {
      request->done = true;
      request->failed = message->data.result != CURLE_OK;
    }
  }
}

// Runs the transfer until ready() holds, it ends, or nothing moved for the
// request's time-out.
template <class Ready>
void Drive(HttpRequest* request, Ready ready) {
  uint64_t seen = Progress(request);
  // The idle clock starts anew with each call, so the time a caller spends between two reads is
  // not held against the server.
  int64_t idleSince = MonotonicMilliseconds();
  while (!ready() && !request->done) {
    int running = 0;
    if (curl_multi_perform(request->multi, &running) != CURLM_OK) {
      request->done = request->failed = true;
      return;
    }
    CollectResult(request);
    if (ready() || request->done) {
      return;
    }
    const uint64_t progress = Progress(request);
    const int64_t now = MonotonicMilliseconds();
    if (progress != seen) {
      seen = progress;
      idleSince = now;
    }
    int64_t wait = kLongestPollMilliseconds;
    if (request->timeoutMilliseconds > 0) {
      // With a time-out of 2500 ms and 2000 ms without movement, left is 500 and the poll waits at
      // most 500 ms instead of 1000. Once 2500 ms have passed, left is 0 and the request fails. A
      // time-out of 0 or less sets no idle limit.
      const int64_t left = request->timeoutMilliseconds - (now - idleSince);
      if (left <= 0) {
        request->done = request->failed = true;
        return;
      }
      wait = std::min(wait, left);
    }
    curl_multi_poll(request->multi, nullptr, 0, static_cast<int>(wait), nullptr);
  }
}

bool HasHeader(const HttpRequestSettings& settings, const char* name) {
  const size_t length = std::strlen(name);
  for (unsigned i = 0; i < settings.headerCount; ++i) {
    const char* line = settings.headers[i];
    // Equality over length characters means the line is at least that long, so line[length] can be
    // read. The colon keeps longer names out: "Content-Type" does not match a line that begins
    // "Content-Type-Options:".
    if (strncasecmp(line, name, length) == 0 && line[length] == ':') {
      return true;
    }
  }
  return false;
}

bool AppendHeader(HttpRequest* request, const char* line) {
  // On failure curl_slist_append returns null and leaves the old list as it was. Going through
  // grown keeps headers pointing at that list, so CloseHttpRequest can still free it.
  curl_slist* grown = curl_slist_append(request->headers, line);
  if (grown == nullptr) {
    return false;
  }
  request->headers = grown;
  return true;
}

// Only the exact method names take libcurl's own paths; any other text is
// sent as a custom method (libcurl would otherwise keep it on redirections
// that turn a POST into a GET).
void SetMethod(HttpRequest* request, bool hasBody) {
  CURL* easy = request->easy;
  const std::string& method = request->method;
  if (strcasecmp(method.c_str(), "HEAD") == 0) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (hasBody) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request->body.size()));
    // An empty vector may hand out a null pointer, and a null here could make libcurl fetch the
    // body through its read callback, so an empty string stands in. The size is passed separately
    // because the body may contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                     request->body.empty() ? "" : reinterpret_cast<const char*>(request->body.data()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  const bool standard = method.empty() || method == "GET" || method == "HEAD" || (method == "POST" && hasBody);
  // A PUT with a body takes the POST path above and is renamed here, as is a POST without a body,
  // which took the GET path.
  if (!standard) {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
}

bool Configure(HttpRequest* request, const HttpRequestSettings& settings) {
  CURL* easy = request->easy;
  const bool secure = strncasecmp(request->url.c_str(), "https:", 6) == 0;
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            // A secured request never continues in the clear.
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") ==
                CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_SHARE, request->session->share) == CURLE_OK;
  if (!ok) {
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Keeps libcurl from using signals for its time-outs, which could disturb the other threads of
  // the process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookies in memory, shared by the session
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request->certificateFile.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, request->certificateFile.c_str());
    // Without the default directory, the given file is the sole source of root certificates.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  }
  if (request->timeoutMilliseconds > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->timeoutMilliseconds));
  }
  // libcurl's own timer, which also shortens the waits of Drive.
  if (settings.requestLimitMilliseconds > 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.requestLimitMilliseconds));
  }
  if (!request->session->userAgent.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request->session->userAgent.c_str());
  }
  if (!request->user.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, request->user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request->password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request);

  for (unsigned i = 0; i < settings.headerCount; ++i) {
    ok = ok && AppendHeader(request, settings.headers[i]);
  }
  // No interim "100 Continue" round, and no content type the caller did not give.
  ok = ok && AppendHeader(request, "Expect:");
  // A header name with nothing after the colon makes libcurl leave out the line it would add
  // itself, here the form type that goes with posted fields.
  if (settings.hasBody && !HasHeader(settings, "Content-Type")) {
    ok = ok && AppendHeader(request, "Content-Type:");
  }
  if (!ok) {
    return false;
  }
  // libcurl keeps this pointer and not a copy, so the list must last as long as the easy handle
  // may use it.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headers);
  SetMethod(request, settings.hasBody);
  return true;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The cookies, names and TLS sessions that the session's requests share;
// null when libcurl cannot start.
CURLSH* SessionShare(HttpSession* session) {
  std::call_once(session->shareMade, [session] {
    CURLSH* share = StartCurl() ? curl_share_init() : nullptr;
    if (share == nullptr) {
      return;
    }
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockShare);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
    curl_share_setopt(share, CURLSHOPT_USERDATA, session);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    session->share = share;
  });
  return session->share;
}

}  // namespace

HttpSession* OpenHttpSession(const char* userAgent) {
  auto* session = new HttpSession;
  session->userAgent = Text(userAgent);
  return session;
}

HttpSession* RetainHttpSession(HttpSession* session) {
  if (session != nullptr) {
    session->references.fetch_add(1, std::memory_order_relaxed);
  }
  return session;
}

void CloseHttpSession(HttpSession* session) {
  // fetch_sub gives the count before the subtraction, so 1 marks the last holder. The
  // acquire-release order makes what other threads did with the session visible before it is
  // deleted.
  if (session == nullptr || session->references.fetch_sub(1, std::memory_order_acq_rel) != 1) {
    return;
  }
  if (session->share != nullptr) {
    curl_share_cleanup(session->share);
  }
  delete session;
}

// Returns once the final headers are in, with the body perhaps still on its way. Null stands for
// missing arguments, a failed set-up or no usable answer. A returned request belongs to the caller
// until CloseHttpRequest.
HttpRequest* SendHttpRequest(HttpSession* session, const HttpRequestSettings& settings) {
  if (session == nullptr || settings.url == nullptr || SessionShare(session) == nullptr) {
    return nullptr;
  }
  auto request = std::make_unique<HttpRequest>();
  request->session = RetainHttpSession(session);
  request->url = settings.url;
  request->method = Text(settings.method);
  request->user = Text(settings.user);
  request->password = Text(settings.password);
  request->certificateFile = Text(settings.certificateFile);
  request->timeoutMilliseconds = settings.timeoutMilliseconds;
  if (settings.hasBody && settings.bodySize != 0) {
    const auto* bytes = static_cast<const unsigned char*>(settings.body);
    request->body.assign(bytes, bytes + settings.bodySize);
  }
  request->easy = curl_easy_init();
  request->multi = curl_multi_init();
  if (request->easy == nullptr || request->multi == nullptr || !Configure(request.get(), settings) ||
      curl_multi_add_handle(request->multi, request->easy) != CURLM_OK) {
    // The unique_ptr would delete just the record, so CloseHttpRequest takes over and also frees
    // the libcurl parts made so far and the session reference.
    CloseHttpRequest(request.release());
    return nullptr;
  }
  HttpRequest* sent = request.release();
  Drive(sent, [sent] { return HasFinalHeaders(sent); });
  // A transfer that ended without an error and has lines counts too, which is how a 304 gets
  // through. A failed one counts only if its final headers had come first.
  const bool answered = HasFinalHeaders(sent) || (sent->done && !sent->failed && !sent->lines.empty());
  if (!answered) {
    CloseHttpRequest(sent);
    return nullptr;
  }
  return sent;
}

const std::vector<std::string>& HttpReplyLines(const HttpRequest* request) { return request->lines; }

// Serves from pending and goes to the network when that is used up. With 3000 bytes pending and a
// size of 1000, three calls just copy and the fourth runs Drive. A call may give less than size.
// For valid arguments 0 means the end, a failure or a time-out, and further calls give 0 as well.
unsigned ReadHttpReply(HttpRequest* request, void* buffer, unsigned size) {
  if (request == nullptr || buffer == nullptr || size == 0) {
    return 0;
  }
  if (request->consumed == request->pending.size()) {
    request->pending.clear();
    request->consumed = 0;
    Drive(request, [request] { return !request->pending.empty(); });
  }
  const size_t count = std::min<size_t>(size, request->pending.size() - request->consumed);
  std::memcpy(buffer, request->pending.data() + request->consumed, count);
  request->consumed += count;
  return static_cast<unsigned>(count);
}

// Takes a half-built request as well as a whole one. The order matters: the easy handle leaves the
// multi handle before either is freed, the headers go after the easy handle that points to them,
// and the session comes after both, since curl_share_cleanup fails while a handle still uses the
// share.
void CloseHttpRequest(HttpRequest* request) {
  if (request == nullptr) {
    return;
  }
  if (request->multi != nullptr && request->easy != nullptr) {
    curl_multi_remove_handle(request->multi, request->easy);
  }
  if (request->easy != nullptr) {
    curl_easy_cleanup(request->easy);
  }
  if (request->multi != nullptr) {
    curl_multi_cleanup(request->multi);
  }
  curl_slist_free_all(request->headers);
  CloseHttpSession(request->session);
  delete request;
}

}  // namespace ZPlatform
