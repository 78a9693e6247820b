// SSystem::SSocket and SSystem::SSyncSocket over the platform's sockets.
#include "common/system/s_socket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "linux/platform/pf_socket.h"

namespace SSystem {
namespace {

// Receive steps and poll intervals of the line and byte readers.
constexpr unsigned kLineReceiveStep = 256;
constexpr int64_t kRetryPollMilliseconds = 100;
// The documentation address through which GetLocalMachineIP finds the
// default route; nothing is ever sent to it.
constexpr const char* kRouteProbeAddress = "192.0.2.1";

bool IsPortNumber(int port) { return port >= 0 && port <= 0xFFFF; }

bool ParseOrResolve(const char* text, uint32_t& address) {
  return ZPlatform::ParseIPv4Address(text, address) || ZPlatform::ResolveIPv4Address(text, address);
}

}  // namespace

VKL_IMPLEMENT_RUNTIME_CLASS(SSocket, "SSystem::SSocket", SFileInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(SSyncSocket, "SSystem::SSyncSocket", SSocket)

SSocket::~SSocket() { SSocket::Close(); }

SFileInterface* SSocket::Duplicate() { return new SSocket; }

bool SSocket::IsSeekable() { return false; }

uint64_t SSocket::GetLength() { return ~uint64_t{0}; }

uint64_t SSocket::Seek(int64_t offset, int origin) { return ~uint64_t{0}; }

uint64_t SSocket::GetPosition() { return ~uint64_t{0}; }

int SSocket::SetEndOfFile() { return 1; }

int SSocket::Create(int port, uint64_t kind, const char16_t* address) {
  if (IsOpen()) {
    Close();
  }
  m_hSocket = ZPlatform::CreateSocket((kind & 0xFF) == KIND_DATAGRAM);
  if (!IsOpen()) {
    return 1;
  }
  uint32_t local = 0;  // any local address
  if (address != nullptr && !ZPlatform::ParseIPv4Address(SString(address).GetMultiByte(), local)) {
    return 1;
  }
  if (!IsPortNumber(port)) {
    return 1;
  }
  return ZPlatform::BindSocket(m_hSocket, local, static_cast<uint16_t>(port)) ? 0 : 1;
}

void SSocket::Close() {
  if (IsOpen()) {
    ZPlatform::CloseSocket(m_hSocket);
    m_hSocket = ZPlatform::kClosedSocket;
  }
}

int SSocket::Connect(const char16_t* host, int port) {
  if (!IsOpen() || host == nullptr || !IsPortNumber(port)) {
    return 1;
  }
  uint32_t remote;
  if (!ParseOrResolve(SString(host).GetMultiByte(), remote)) {
    return 1;
  }
  return ZPlatform::ConnectSocket(m_hSocket, remote, static_cast<uint16_t>(port))
             ? 0
             : SOCKET_CALL_FAILED;
}

int SSocket::Listen(int backlog) {
  if (!IsOpen()) {
    return 1;
  }
  return ZPlatform::ListenSocket(m_hSocket, backlog) ? 0 : SOCKET_CALL_FAILED;
}

int SSocket::Accept(SSocket& into) {
  if (!IsOpen()) {
    return 1;
  }
  into.Close();
  uint32_t peer;
  const int accepted = ZPlatform::AcceptSocket(m_hSocket, peer);
  if (accepted < 0) {
    return 1;
  }
  into.m_hSocket = accepted;
  char text[16];
  ZPlatform::FormatIPv4Address(peer, text);
  m_strAcceptedIP.FromMultiByte(text);
  into.OnConnected();
  return 0;
}

uint64_t SSocket::Poll(uint64_t flags, int64_t timeout) {
  if (!IsOpen()) {
    return POLL_NO_SOCKET;
  }
  const bool read = flags == 0 || (flags & POLL_READ) != 0;
  const bool write = flags == 0 || (flags & POLL_WRITE) != 0;
  const unsigned events = ZPlatform::WaitSocket(m_hSocket, read, write, ZPlatform::kClosedSocket,
                                                timeout < 0 ? -1 : timeout);
  if ((events & ZPlatform::SOCKET_WAIT_FAILED) != 0) {
    return POLL_FAILED;
  }
  return ((events & ZPlatform::SOCKET_READABLE) != 0 ? POLL_READ : 0) |
         ((events & ZPlatform::SOCKET_WRITABLE) != 0 ? POLL_WRITE : 0);
}

int SSocket::ReceiveOnce(void* buffer, int size, bool dontWait) {
  if (!IsOpen() || buffer == nullptr || size <= 0) {
    return 0;
  }
  return ZPlatform::ReceiveSocket(m_hSocket, buffer, static_cast<unsigned>(size), dontWait);
}

int SSocket::Receive(void* buffer, int size) {
  return std::max(ReceiveOnce(buffer, size, false), 0);
}

int SSocket::ReceiveFrom(void* buffer, int size, sockaddr* from, int* fromLength) {
  if (!IsOpen() || buffer == nullptr || size <= 0) {
    return 0;
  }
  unsigned length = fromLength != nullptr && *fromLength > 0 ? static_cast<unsigned>(*fromLength) : 0;
  const int count = ZPlatform::ReceiveFromSocket(m_hSocket, buffer, static_cast<unsigned>(size),
                                                 length != 0 ? from : nullptr, &length);
  if (count < 0) {
    return 0;
  }
  if (fromLength != nullptr) {
    *fromLength = static_cast<int>(length);
  }
  return count;
}

int SSocket::SendOnce(const void* data, int size, bool dontWait) {
  if (!IsOpen() || data == nullptr || size <= 0) {
    return ZPlatform::kSocketError;
  }
  return ZPlatform::SendSocket(m_hSocket, data, static_cast<unsigned>(size), dontWait);
}

int SSocket::Send(const void* data, int size) { return std::max(SendOnce(data, size, false), 0); }

int SSocket::SendTo(const void* data, int size, const sockaddr* to, int toLength) {
  if (!IsOpen() || data == nullptr || size <= 0 || to == nullptr || toLength <= 0) {
    return 0;
  }
  return std::max(ZPlatform::SendToSocket(m_hSocket, data, static_cast<unsigned>(size), to,
                                          static_cast<unsigned>(toLength)),
                  0);
}

int SSocket::GetAcceptedCleintIP(SString& out) {
  out = m_strAcceptedIP;
  return out.IsEmpty() ? 1 : 0;
}

void SSocket::OnConnected() {}

unsigned SSocket::Read(void* buffer, unsigned size) {
  return static_cast<unsigned>(Receive(buffer, static_cast<int>(std::min<unsigned>(size, INT_MAX))));
}

unsigned SSocket::Write(const void* data, unsigned size) {
  return static_cast<unsigned>(Send(data, static_cast<int>(std::min<unsigned>(size, INT_MAX))));
}

int SSocket::GetLocalMachineIP(SString& out) {
  uint32_t probe;
  if (!ParseOrResolve(kRouteProbeAddress, probe)) {
    return 1;
  }
  const int socket = ZPlatform::CreateSocket(true);
  if (socket < 0) {
    return 1;
  }
  int result = 1;
  uint32_t local;
  uint16_t port;
  // Connecting a UDP socket only chooses the route and the local address.
  if (ZPlatform::ConnectSocket(socket, probe, 0) &&
      ZPlatform::GetSocketAddress(socket, local, port)) {
    char text[16];
    ZPlatform::FormatIPv4Address(local, text);
    if (text[0] != 0) {
      out.FromMultiByte(text);
      result = 0;
    }
  }
  ZPlatform::CloseSocket(socket);
  return result;
}

int SSocket::GetLocalPort() const {
  uint32_t address;
  uint16_t port;
  return IsOpen() && ZPlatform::GetSocketAddress(m_hSocket, address, port) ? port : 0;
}

unsigned SSocket::CopyLineBytes(void* out, const unsigned char* bytes, unsigned size) {
  const unsigned limit = std::min(size, GetLineAllowance());
  const void* lineFeed = limit != 0 ? std::memchr(bytes, '\n', limit) : nullptr;
  const unsigned count =
      lineFeed != nullptr ? static_cast<unsigned>(static_cast<const unsigned char*>(lineFeed) - bytes) + 1
                          : limit;
  if (count != 0) {
    std::memcpy(out, bytes, count);
  }
  m_nLineBytes = lineFeed != nullptr ? 0 : m_nLineBytes + count;
  return count;
}

void SSocket::AbortConnection() { ZPlatform::ResetSocketOnClose(m_hSocket); }

SSyncSocket::~SSyncSocket() = default;

SFileInterface* SSyncSocket::Duplicate() { return new SSyncSocket; }

uint64_t SSyncSocket::Poll(uint64_t flags, int64_t timeout) {
  uint64_t queued = 0;
  if ((flags & POLL_READ) != 0) {
    SCriticalSection::Scope scope(m_lock);
    queued = m_queuePushback.GetQueuedLength() != 0 ? POLL_READ : 0;
  }
  if (queued == 0) {
    return SSocket::Poll(flags, timeout);
  }
  // Bytes are waiting: the other directions are only looked at, not waited for.
  return SSocket::Poll(flags & ~POLL_READ, 0) | queued;
}

unsigned SSyncSocket::TakeQueued(void* buffer, unsigned size) {
  SCriticalSection::Scope scope(m_lock);
  return m_queuePushback.Read(buffer, size);
}

int SSyncSocket::Receive(void* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    return 0;
  }
  const int moved = static_cast<int>(TakeQueued(buffer, static_cast<unsigned>(size)));
  if (moved < size && IsOpen()) {
    // With bytes in hand the receive only adds what has already arrived.
    const int received =
        ReceiveOnce(static_cast<unsigned char*>(buffer) + moved, size - moved, moved > 0);
    return moved + std::max(received, 0);
  }
  return moved;
}

bool SSyncSocket::ReceiveIntoQueue() {
  if ((Poll(POLL_READ | POLL_FAILED | POLL_NO_SOCKET, kRetryPollMilliseconds) &
       (POLL_FAILED | POLL_NO_SOCKET)) != 0) {
    if (!IsOpen()) {
      SetClosed();
    }
    return false;
  }
  unsigned char chunk[kLineReceiveStep];
  const int received = ReceiveOnce(chunk, sizeof(chunk), false);
  if (received <= 0) {
    SetClosed();
    return false;
  }
  SCriticalSection::Scope scope(m_lock);
  m_queuePushback.Write(chunk, static_cast<unsigned>(received));
  return true;
}

unsigned SSyncSocket::ReadLine(void* buffer, unsigned size) {
  if (buffer == nullptr || size == 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned total = 0;
  for (;;) {
    unsigned stillQueued;
    {
      SCriticalSection::Scope scope(m_lock);
      unsigned taken = kLineReceiveStep;
      const unsigned char* head = m_queuePushback.LockReadBuffer(taken);
      if (head != nullptr) {
        const unsigned copied = CopyLineBytes(out + total, head, std::min(taken, size - total));
        m_queuePushback.UnlockReadBuffer(static_cast<int>(copied));
        total += copied;
      }
      stillQueued = m_queuePushback.GetQueuedLength();
    }
    if ((total != 0 && out[total - 1] == '\n') || total == size) {
      return total;
    }
    if (IsLineTooLong()) {
      AbortConnection();
      SetClosed();
      return total;
    }
    if (stillQueued == 0 && !ReceiveIntoQueue()) {
      return total;
    }
  }
}

unsigned SSyncSocket::ReadLine(SArray<unsigned char>& line) {
  line.SetLength(0);
  for (;;) {
    const unsigned before = line.GetLength();
    line.SetLength(before + kLineReceiveStep);
    const unsigned stored = ReadLine(line.GetData() + before, kLineReceiveStep);
    line.SetLength(before + stored);
    if (stored == 0 || line[before + stored - 1] == '\n') {
      return line.GetLength();
    }
  }
}

unsigned SSyncSocket::Read(void* buffer, unsigned size) {
  if (buffer == nullptr || size == 0) {
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  unsigned total = TakeQueued(out, size);
  while (total < size) {
    if (!IsOpen()) {
      SetClosed();
      return total;
    }
    const int received = ReceiveOnce(out + total, static_cast<int>(std::min<unsigned>(size - total, INT_MAX)), false);
    if (received <= 0) {
      SetClosed();
      return total;
    }
    total += static_cast<unsigned>(received);
    if (total < size && (Poll(POLL_READ | POLL_FAILED | POLL_NO_SOCKET, kRetryPollMilliseconds) &
                         (POLL_FAILED | POLL_NO_SOCKET)) != 0) {
      return total;
    }
  }
  return total;
}

unsigned SSyncSocket::Write(const void* data, unsigned size) {
  if (IsClosed() || data == nullptr || size == 0) {
    return 0;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  unsigned total = 0;
  for (;;) {
    const int sent =
        SendOnce(bytes + total, static_cast<int>(std::min<unsigned>(size - total, INT_MAX)), false);
    if (sent > 0) {
      total += static_cast<unsigned>(sent);
    }
    if (total == size) {
      return total;
    }
    // A failure that waiting cannot mend (reset, broken pipe, no socket)
    // ends the retries; only a send that could not move anything waits.
    if (sent == ZPlatform::kSocketError) {
      return total;
    }
    if ((Poll(POLL_WRITE | POLL_FAILED | POLL_NO_SOCKET, kRetryPollMilliseconds) &
         (POLL_FAILED | POLL_NO_SOCKET)) != 0) {
      return total;
    }
  }
}

}  // namespace SSystem
