// Sockets over BSD sockets, poll and eventfd.
#include "linux/platform/pf_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "linux/platform/pf_clock.h"

namespace ZPlatform {
namespace {

// The address is taken in network byte order as it stands, while the port comes in host order and
// is converted here.
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in result;
  std::memset(&result, 0, sizeof(result));
  result.sin_family = AF_INET;
  result.sin_addr.s_addr = address;
  result.sin_port = htons(port);
  return result;
}

bool IsTemporary(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Reads errno, so it has to follow the failed call directly. The cast to int keeps the count
// because callers limit their sizes with ClampSize.
int ByteResult(ssize_t count) {
  if (count >= 0) {
    return static_cast<int>(count);
  }
  return IsTemporary(errno) ? kSocketWouldBlock : kSocketError;
}

// Byte counts are returned as int, where negative values mean errors. A request for 3000000000
// bytes is cut to 2147483647, and the caller sees an ordinary partial transfer.
unsigned ClampSize(unsigned size) { return size > INT_MAX ? INT_MAX : size; }

// A connect that a signal interrupted goes on in the background; its outcome
// is known once the socket becomes writable.
bool FinishInterruptedConnect(int socket) {
  pollfd entry = {socket, POLLOUT, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  // The socket also becomes writable when the connect failed, so the pending error decides the
  // outcome.
  int error = 0;
  socklen_t length = sizeof(error);
  return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

unsigned SocketEvents(short revents, bool read, bool write) {
  if ((revents & POLLNVAL) != 0) {
    return SOCKET_WAIT_FAILED;
  }
  unsigned result = 0;
  // poll reports these two bits without being asked. With only read set, a hang-up gives 0x10 |
  // 0x01 = 0x11, so a caller that checks just its own direction still goes on to the receive that
  // reports it.
  if ((revents & (POLLERR | POLLHUP)) != 0) {
    result |= SOCKET_HUNG_UP;
    result |= (read ? SOCKET_READABLE : 0) | (write ? SOCKET_WRITABLE : 0);
  }
  if ((revents & POLLIN) != 0) {
    result |= SOCKET_READABLE;
  }
  if ((revents & POLLOUT) != 0) {
    result |= SOCKET_WRITABLE;
  }
  return result;
}

}  // namespace

int CreateSocket(bool datagram) {
  const int socket =
      ::socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
  return socket < 0 ? kClosedSocket : socket;
}

void CloseSocket(int socket) {
  if (socket >= 0) {
    // Linux releases the descriptor even when close reports EINTR, so it is
    // never retried.
    ::close(socket);
  }
}

void ResetSocketOnClose(int socket) {
  if (socket >= 0) {
    const linger abort = {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
}

bool ParseIPv4Address(const char* text, uint32_t& address) {
  in_addr parsed;
  if (text == nullptr || inet_aton(text, &parsed) == 0 || parsed.s_addr == INADDR_NONE) {
    return false;
  }
  address = parsed.s_addr;
  return true;
}

bool ResolveIPv4Address(const char* name, uint32_t& address) {
  if (name == nullptr || *name == 0) {
    return false;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  // With one socket type given, the lookup does not repeat each address for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) {
    return false;
  }
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

void FormatIPv4Address(uint32_t address, char text[16]) {
  // Network byte order puts the first part of the address first in memory, so reading byte by byte
  // gives the right text on any processor.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  std::snprintf(text, 16, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool BindSocket(int socket, uint32_t address, uint16_t port) {
  int type = 0;
  socklen_t length = sizeof(type);
  // The type is asked of the socket itself, so callers need not say whether it is TCP or UDP.
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM) {
    const int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  }
  const sockaddr_in local = MakeAddress(address, port);
  return bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
}

bool ConnectSocket(int socket, uint32_t address, uint16_t port) {
  const sockaddr_in remote = MakeAddress(address, port);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0) {
    return true;
  }
  // Calling connect again after a signal would report an attempt already in progress, so the
  // outcome of the first one is awaited instead.
  return errno == EINTR && FinishInterruptedConnect(socket);
}

bool ListenSocket(int socket, int backlog) { return listen(socket, backlog) == 0; }

bool SetSocketNonBlocking(int socket) {
  // The current flags are read first so that setting the new one keeps the others.
  const int flags = fcntl(socket, F_GETFL);
  return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

int AcceptSocket(int socket, uint32_t& peer) {
  for (;;) {
    sockaddr_in remote;
    socklen_t length = sizeof(remote);
    const int accepted =
        accept4(socket, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
    if (accepted >= 0) {
      peer = remote.sin_addr.s_addr;
      return accepted;
    }
    // A connection that was reset while it waited in the backlog is not the
    // listener's failure: take the next one.
    if (errno != EINTR && errno != ECONNABORTED) {
      return kClosedSocket;
    }
  }
}

bool GetSocketAddress(int socket, uint32_t& address, uint16_t& port) {
  sockaddr_in local;
  socklen_t length = sizeof(local);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET) {
    return false;
  }
  address = local.sin_addr.s_addr;
  port = ntohs(local.sin_port);
  return true;
}

unsigned WaitSocket(int socket, bool read, bool write, int wake, int64_t milliseconds) {
  // poll skips negative descriptors, so without this check a closed socket would look like one
  // that is merely quiet.
  if (socket < 0) {
    return SOCKET_WAIT_FAILED;
  }
  pollfd entries[2] = {{socket, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0},
                       {wake, POLLIN, 0}};
  const nfds_t count = wake >= 0 ? 2 : 1;
  // The end is fixed once, so waits restarted after a signal do not extend the total time.
  const int64_t deadline = milliseconds >= 0 ? MonotonicMilliseconds() + milliseconds : 0;
  for (;;) {
    int timeout = -1;
    if (milliseconds >= 0) {
      const int64_t remaining = deadline - MonotonicMilliseconds();
      // poll takes its time as an int. A wait of 30 days, 2592000000 ms, first polls for
      // 2147483647 ms and then for the rest.
      timeout = remaining <= 0 ? 0 : remaining > INT_MAX ? INT_MAX : static_cast<int>(remaining);
    }
    const int ready = poll(entries, count, timeout);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      return SOCKET_WAIT_FAILED;
    }
    if (ready == 0) {
      if (milliseconds < 0 || MonotonicMilliseconds() < deadline) {
        continue;  // a wait longer than one poll can take
      }
      return 0;
    }
    // Both entries are examined, so one result can report socket events and a wake together. The
    // wake handle is not cleared here; until ClearWakeHandle runs, the next wait with it returns
    // at once.
    unsigned result = SocketEvents(entries[0].revents, read, write);
    if (count == 2 && entries[1].revents != 0) {
      result |= (entries[1].revents & POLLNVAL) != 0 ? SOCKET_WAIT_FAILED : SOCKET_WOKEN;
    }
    return result;
  }
}

int ReceiveSocket(int socket, void* buffer, unsigned size, bool dontWait) {
  for (;;) {
    const ssize_t count = recv(socket, buffer, ClampSize(size), dontWait ? MSG_DONTWAIT : 0);
    if (count >= 0 || errno != EINTR) {
      return ByteResult(count);
    }
  }
}

int SendSocket(int socket, const void* data, unsigned size, bool dontWait) {
  for (;;) {
    const ssize_t count =
        send(socket, data, ClampSize(size), MSG_NOSIGNAL | (dontWait ? MSG_DONTWAIT : 0));
    if (count >= 0 || errno != EINTR) {
      return ByteResult(count);
    }
  }
}

int ReceiveFromSocket(int socket, void* buffer, unsigned size, sockaddr* from,
                      unsigned* fromLength) {
  for (;;) {
    // Each attempt starts from the caller's capacity, and the caller's variable changes only after
    // a successful receive.
    socklen_t length = fromLength != nullptr ? *fromLength : 0;
    const ssize_t count = recvfrom(socket, buffer, ClampSize(size), 0, from,
                                   from != nullptr && fromLength != nullptr ? &length : nullptr);
    if (count >= 0) {
      if (from != nullptr && fromLength != nullptr) {
        *fromLength = length;
      }
      // For a datagram socket a count of 0 is an empty datagram, not the end of a connection.
      return static_cast<int>(count);
    }
    if (errno != EINTR) {
      return ByteResult(count);
    }
  }
}

int SendToSocket(int socket, const void* data, unsigned size, const sockaddr* to,
                 unsigned toLength) {
  for (;;) {
    const ssize_t count = sendto(socket, data, ClampSize(size), MSG_NOSIGNAL, to, toLength);
    if (count >= 0 || errno != EINTR) {
      return ByteResult(count);
    }
  }
}

int CreateWakeHandle() {
  // Non-blocking, so that clearing a handle nobody signalled returns at once instead of waiting
  // for a signal.
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return wake < 0 ? kClosedSocket : wake;
}

void SignalWakeHandle(int wake) {
  const uint64_t one = 1;
  // A full counter is still signalled, so a failed write loses nothing.
  while (write(wake, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

void ClearWakeHandle(int wake) {
  // One read takes the whole counter and sets it to 0: after three signals value is 3 and the
  // handle is clear. Several signals before a clear therefore count as one wake.
  uint64_t value;
  while (read(wake, &value, sizeof(value)) < 0 && errno == EINTR) {
  }
}

void CloseWakeHandle(int wake) {
  if (wake >= 0) {
    ::close(wake);
  }
}

}  // namespace ZPlatform
