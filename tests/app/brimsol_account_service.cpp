// The scripted account service, over a plain loopback socket so that the
// engine's HTTP code under test is not what sets up its own tests.
#include "brimsol_account_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "support/wait_until.h"

namespace BrimsolTest {

namespace {

// Turns each call into one HTTP request to the service's control paths and its answer back into
// C++ values. Exchange carries them: SetReplies and Reset compare the answer with one word, while
// Requests reads the log as lines of tab-separated fields. The other queries build on Requests, so
// each call fetches the log again. Bodies and headers travel escaped, so that their own tabs and
// line breaks cannot split a line.
std::string EscapeForFixture(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Reads a backslash and the character after it as one pair, so an escaped backslash followed by n
// comes back as a backslash and the letter n, not as a line break. A lone backslash at the end
// stays as it is.
std::string UnescapeFromFixture(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

// Empty parts in the middle are kept, so later fields hold their places; a separator at the end
// adds no part.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) {
    parts.push_back(part);
  }
  return parts;
}

}  // namespace

std::string AccountRequest::Header(const std::string& name) const {
  for (const std::string& line : headers) {
    // The colon must follow the name directly, so Host does not match a line starting with
    // Hostname. The size test comes first to keep the index inside the line.
    if (line.size() > name.size() && line[name.size()] == ':' &&
        strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      const size_t value = line.find_first_not_of(' ', name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return {};
}

std::string AccountRequest::Command() const {
  for (const std::string& field : SplitAt(body, '&')) {
    // The value is taken as sent, without percent-decoding: cmd=login&user=a gives login.
    if (field.rfind("cmd=", 0) == 0) {
      return field.substr(4);
    }
  }
  return {};
}

std::string AccountService::Address() const {
  return "http://127.0.0.1:" + std::to_string(m_http.HttpPort());
}

std::string AccountService::SecureAddress() const {
  return "https://127.0.0.1:" + std::to_string(m_http.HttpsPort());
}

// Sends one line per reply. Only the body is escaped, so command and options must hold no tab or
// line break.
bool AccountService::SetReplies(const std::string& command,
                                const std::vector<AccountReply>& replies) {
  std::string lines;
  for (const AccountReply& reply : replies) {
    lines += command + "\t" + std::to_string(reply.status) + "\t" + reply.options + "\t" +
             EscapeForFixture(reply.body) + "\n";
  }
  return Exchange("POST", "/account/scenario", lines) == "set";
}

bool AccountService::Reset() { return Exchange("POST", "/account/reset", "") == "reset"; }

std::vector<AccountRequest> AccountService::Requests() {
  std::vector<AccountRequest> requests;
  for (const std::string& line : SplitAt(Exchange("GET", "/account/log", ""), '\n')) {
    const std::vector<std::string> fields = SplitAt(line, '\t');
    // The failure text of Exchange is a single field and is skipped here, so a failed exchange
    // looks like an empty log.
    if (fields.size() < 4) {
      continue;
    }
    AccountRequest request;
    request.milliseconds = std::strtoll(fields[0].c_str(), nullptr, 10);
    request.method = fields[1];
    request.path = fields[2];
    request.body = UnescapeFromFixture(fields[3]);
    for (size_t i = 4; i < fields.size(); ++i) {
      request.headers.push_back(UnescapeFromFixture(fields[i]));
    }
    requests.push_back(request);
  }
  return requests;
}

std::vector<std::string> AccountService::Bodies() {
  std::vector<std::string> bodies;
  for (const AccountRequest& request : Requests()) {
    bodies.push_back(request.body);
  }
  return bodies;
}

// A request without a cmd gives an empty entry, which keeps the positions in step with the log.
std::vector<std::string> AccountService::Commands() {
  std::vector<std::string> commands;
  for (const AccountRequest& request : Requests()) {
    commands.push_back(request.Command());
  }
  return commands;
}

std::vector<AccountRequest> AccountService::RequestsOf(const std::string& command) {
  std::vector<AccountRequest> found;
  for (const AccountRequest& request : Requests()) {
    if (request.Command() == command) {
      found.push_back(request);
    }
  }
  return found;
}

bool AccountService::WaitForRequests(size_t count) {
  return ZorvikTest::WaitUntil([&] { return Requests().size() >= count; },
                               std::chrono::seconds(60));
}

std::string AccountService::Exchange(const std::string& method, const std::string& path,
                                     const std::string& body) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    return "<failed>";
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(m_http.HttpPort()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    // Connection: close lets the loop below take the end of the stream as the end of the reply,
    // with no length to parse.
    const std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Content-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    // MSG_NOSIGNAL makes a lost peer a failed send instead of a SIGPIPE, which would end the test
    // program. A short send leaves reply empty and so counts as a failure.
    if (send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      ssize_t count;
      while ((count = recv(socket, buffer, sizeof(buffer), 0)) > 0) {
        reply.append(buffer, static_cast<size_t>(count));
      }
    }
  }
  close(socket);
  const size_t bodyStart = reply.find("\r\n\r\n");
  // The HTTP status is not looked at; callers judge by the body alone.
  return bodyStart == std::string::npos ? "<failed>" : reply.substr(bodyStart + 4);
}

}  // namespace BrimsolTest
