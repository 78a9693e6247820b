// Sockets: IPv4 TCP and UDP over BSD sockets, and wake handles through which
// one thread ends another thread's wait on a socket. Every descriptor made
// here is closed in programs the engine starts, sends never raise SIGPIPE,
// and calls interrupted by a signal are resumed.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

struct sockaddr;

namespace ZPlatform {

constexpr int kClosedSocket = -1;

// Results below 0 of the byte-moving calls.
constexpr int kSocketError = -1;       // the connection failed or the call was refused
constexpr int kSocketWouldBlock = -2;  // nothing could move without waiting

// A new IPv4 socket: UDP when datagram is set, else TCP. kClosedSocket on
// failure.
ZORVIK_API int CreateSocket(bool datagram);
ZORVIK_API void CloseSocket(int socket);
// Makes the close of the socket reset the connection (SO_LINGER with a time
// of 0): unsent and unread data are dropped and the peer learns at once,
// even while its sends wait for a window that will never open.
ZORVIK_API void ResetSocketOnClose(int socket);

// Addresses are IPv4 in network byte order. Parsing accepts dotted decimal
// and the shorter forms (a.b.c, a.b, a, octal and hexadecimal parts); the
// all-ones address 255.255.255.255 is refused with the text that does not
// parse.
ZORVIK_API bool ParseIPv4Address(const char* text, uint32_t& address);
// The first IPv4 address of a host name.
ZORVIK_API bool ResolveIPv4Address(const char* name, uint32_t& address);
// Dotted decimal text, at most 15 characters and a terminating 0.
ZORVIK_API void FormatIPv4Address(uint32_t address, char text[16]);

// TCP sockets get SO_REUSEADDR before the bind, so that a restarted listener
// takes its port back while connections of the old one linger; UDP sockets
// never share a port.
ZORVIK_API bool BindSocket(int socket, uint32_t address, uint16_t port);
ZORVIK_API bool ConnectSocket(int socket, uint32_t address, uint16_t port);
ZORVIK_API bool ListenSocket(int socket, int backlog);
// Calls on the socket return kSocketWouldBlock (accept: kClosedSocket)
// instead of waiting. Connections accepted from it still wait.
ZORVIK_API bool SetSocketNonBlocking(int socket);
// Waits for the next connection. kClosedSocket on failure; peer becomes the
// address of the new connection's peer.
ZORVIK_API int AcceptSocket(int socket, uint32_t& peer);
// The socket's own address and port (host byte order for the port).
ZORVIK_API bool GetSocketAddress(int socket, uint32_t& address, uint16_t& port);

// Bits of WaitSocket's result.
constexpr unsigned SOCKET_READABLE = 0x01;
constexpr unsigned SOCKET_WRITABLE = 0x02;
constexpr unsigned SOCKET_WAIT_FAILED = 0x04;  // the socket is not open, or the wait itself failed
constexpr unsigned SOCKET_WOKEN = 0x08;        // the wake handle was signalled
constexpr unsigned SOCKET_HUNG_UP = 0x10;      // an error or hang-up is pending on the socket

// Waits until the socket is readable (when read is set) or writable (when
// write is set), the wake handle (unless kClosedSocket) is signalled, an
// error or hang-up is pending, or milliseconds pass (negative: no limit).
// A pending error or hang-up also counts as readable and writable for the
// directions asked, as the next receive or send then reports it. 0 when the
// time ran out.
ZORVIK_API unsigned WaitSocket(int socket, bool read, bool write, int wake, int64_t milliseconds);

// One receive or send: the byte count, 0 for a receive at the peer's orderly
// end, kSocketWouldBlock when dontWait is set and nothing could move, else
// kSocketError.
ZORVIK_API int ReceiveSocket(int socket, void* buffer, unsigned size, bool dontWait);
ZORVIK_API int SendSocket(int socket, const void* data, unsigned size, bool dontWait);
// Datagrams. fromLength gives the capacity of from and becomes the length of
// the sender's address.
ZORVIK_API int ReceiveFromSocket(int socket, void* buffer, unsigned size, sockaddr* from,
                                 unsigned* fromLength);
ZORVIK_API int SendToSocket(int socket, const void* data, unsigned size, const sockaddr* to,
                            unsigned toLength);

// Wake handles: a signalled handle stays signalled until cleared. Signal is
// safe from any thread. CreateWakeHandle gives kClosedSocket on failure.
ZORVIK_API int CreateWakeHandle();
ZORVIK_API void SignalWakeHandle(int wake);
ZORVIK_API void ClearWakeHandle(int wake);
ZORVIK_API void CloseWakeHandle(int wake);

}  // namespace ZPlatform
