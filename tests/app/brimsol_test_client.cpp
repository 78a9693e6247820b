// The test-only client over plain sockets.
#include "brimsol_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace BrimsolTest {

namespace {

constexpr size_t kChallengeBytes = 12;

sockaddr_in LoopbackAddress(uint16_t port, const char* host = "127.0.0.1") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, host, &address.sin_addr);
  return address;
}

bool WaitForInput(int socket, int timeoutMs) {
  pollfd entry{socket, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) == 1;
}

void PutLittleEndian32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<char>(value >> (8 * i)));
  }
}

}  // namespace

std::string LoginResponse(const std::string& password, const std::string& token) {
  unsigned char challenge[kChallengeBytes + 4];
  if (token.size() != 16 ||
      EVP_DecodeBlock(challenge, reinterpret_cast<const unsigned char*>(token.data()), 16) !=
          static_cast<int>(kChallengeBytes)) {
    return {};
  }
  std::string message = password;
  message.append(reinterpret_cast<const char*>(challenge), kChallengeBytes);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(message.data(), message.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02X", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string ClientDatagram(const std::string& text) {
  std::string datagram;
  PutLittleEndian32(datagram, static_cast<uint32_t>(text.size()));
  PutLittleEndian32(datagram, static_cast<uint32_t>(
                                  crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                        static_cast<uInt>(text.size()))));
  return datagram + text;
}

std::string LoginDatagram(const std::string& token) {
  return ClientDatagram("<commands><login token=\"" + token + "\"/></commands>");
}

std::string SoundAcknowledgement(const std::string& id) {
  return ClientDatagram("<commands><sent_sound id=\"" + id + "\"/></commands>");
}

uint32_t LittleEndian32(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
  }
  return value;
}

bool ParseServerDatagram(const std::string& bytes, ServerDatagram& out) {
  constexpr size_t kHeader = 24;
  if (bytes.size() < kHeader || LittleEndian32(bytes, 4) != bytes.size() - kHeader ||
      LittleEndian32(bytes, 12) != 0) {
    return false;
  }
  out.kind = LittleEndian32(bytes, 0);
  out.sequence = LittleEndian32(bytes, 16) | static_cast<uint64_t>(LittleEndian32(bytes, 20)) << 32;
  out.payload = bytes.substr(kHeader);
  const auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.payload.data()),
                                               static_cast<uInt>(out.payload.size())));
  return crc == LittleEndian32(bytes, 8);
}

TestClient::~TestClient() { Close(); }

bool TestClient::Connect(uint16_t port) {
  Close();
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = LoopbackAddress(port);
  if (m_socket < 0 ||
      connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    Close();
    return false;
  }
  return true;
}

void TestClient::Close() {
  if (m_socket >= 0) {
    close(m_socket);
    m_socket = -1;
  }
  m_pending.clear();
  m_token.clear();
}

bool TestClient::SendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t sent = send(m_socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

bool TestClient::WaitReadable(int timeoutMs) { return WaitForInput(m_socket, timeoutMs); }

int TestClient::ReceiveBefore(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  if (left <= 0 || !WaitReadable(static_cast<int>(left))) {
    return -1;
  }
  char buffer[4096];
  const ssize_t received = recv(m_socket, buffer, sizeof(buffer), 0);
  if (received <= 0) {
    return 0;
  }
  m_pending.append(buffer, static_cast<size_t>(received));
  return static_cast<int>(received);
}

bool TestClient::ReadLine(std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t end = m_pending.find('\n');
    if (end != std::string::npos) {
      line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return true;
    }
    if (ReceiveBefore(deadline) <= 0) {
      return false;
    }
  }
}

bool TestClient::WaitForClose(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int received = ReceiveBefore(deadline);
    m_pending.clear();
    if (received <= 0) {
      return received == 0;
    }
  }
}

bool TestClient::StaysSilent(int timeoutMs) {
  return m_pending.empty() && !WaitReadable(timeoutMs);
}

bool TestClient::ReadGreeting() {
  std::string line;
  static const char kHello[] = "100 hello ";
  if (!ReadLine(line) || line.compare(0, sizeof(kHello) - 1, kHello) != 0) {
    return false;
  }
  m_token = line.substr(sizeof(kHello) - 1);
  return true;
}

std::string TestClient::Answer(const std::string& password) {
  if (!SendLine("pass " + LoginResponse(password, m_token))) {
    return {};
  }
  std::string reply;
  return ReadLine(reply) ? reply : std::string();
}

TestDatagramSocket::~TestDatagramSocket() {
  if (m_socket >= 0) {
    close(m_socket);
  }
}

bool TestDatagramSocket::Bind(const char* localAddress) {
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Room for whole video frames, which leave the server in a burst; the
  // system caps what it grants.
  const int receiveBuffer = 4 << 20;
  setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
  const int stamp = 1;
  setsockopt(m_socket, SOL_SOCKET, SO_TIMESTAMP, &stamp, sizeof(stamp));
  sockaddr_in address = LoopbackAddress(0, localAddress);
  socklen_t length = sizeof(address);
  if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  m_port = ntohs(address.sin_port);
  return true;
}

bool TestDatagramSocket::Send(uint16_t port, const std::string& bytes) {
  const sockaddr_in address = LoopbackAddress(port);
  return sendto(m_socket, bytes.data(), bytes.size(), 0,
                reinterpret_cast<const sockaddr*>(&address),
                sizeof(address)) == static_cast<ssize_t>(bytes.size());
}

bool TestDatagramSocket::Receive(std::string& datagram, int timeoutMs) {
  if (!WaitForInput(m_socket, timeoutMs)) {
    return false;
  }
  std::vector<char> buffer(65536);
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timeval))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  const ssize_t received = recvmsg(m_socket, &message, 0);
  if (received < 0) {
    return false;
  }
  datagram.assign(buffer.data(), static_cast<size_t>(received));
  m_nLastArrival = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
    if (entry->cmsg_level == SOL_SOCKET && entry->cmsg_type == SCM_TIMESTAMP) {
      timeval stamp;
      std::memcpy(&stamp, CMSG_DATA(entry), sizeof(stamp));
      m_nLastArrival = int64_t{stamp.tv_sec} * 1000 + stamp.tv_usec / 1000;
    }
  }
  return true;
}

uint16_t FindFreePortPair() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int stream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int datagram = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LoopbackAddress(0, "0.0.0.0");
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(stream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(stream, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        bind(datagram, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      port = ntohs(address.sin_port);
    }
    close(stream);
    close(datagram);
    if (port != 0) {
      return port;
    }
  }
  return 0;
}

TakenPort::TakenPort() {
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = LoopbackAddress(0, "0.0.0.0");
  socklen_t length = sizeof(address);
  if (m_socket >= 0 && bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      listen(m_socket, 1) == 0 &&
      getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    m_port = ntohs(address.sin_port);
  }
}

TakenPort::~TakenPort() {
  if (m_socket >= 0) {
    close(m_socket);
  }
}

}  // namespace BrimsolTest
