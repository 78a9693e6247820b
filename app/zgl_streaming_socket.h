// ZorvikGL::ZGLStreamingSocket: the streaming server's listening and UDP
// sockets, whose threads sleep until the socket is readable or the server
// wakes them to stop.
#pragma once

#include <cstdint>

#include "common/system/s_socket.h"

namespace ZorvikGL {

class ZGLStreamingSocket : public SSystem::SSocket {
  VKL_DECLARE_RUNTIME_CLASS(ZGLStreamingSocket, SSystem::SSocket)

 public:
  // Waits until the socket is readable or the wake handle is signalled, for
  // at most milliseconds (negative: without limit). Returns the
  // ZPlatform::SOCKET_ bits of what happened, 0 when the time ran out.
  unsigned WaitReadable(int wake, int64_t milliseconds);
  // Accept and receive return at once when nothing is there.
  bool SetNonBlocking();
};

}  // namespace ZorvikGL
