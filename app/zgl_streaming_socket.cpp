// The streaming server's sockets.
#include "app/zgl_streaming_socket.h"

#include "linux/platform/pf_socket.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLStreamingSocket, "ZorvikGL::ZGLStreamingSocket", SSystem::SSocket)

unsigned ZGLStreamingSocket::WaitReadable(int wake, int64_t milliseconds) {
  return ZPlatform::WaitSocket(GetHandle(), true, false, wake, milliseconds);
}

bool ZGLStreamingSocket::SetNonBlocking() {
  return IsOpen() && ZPlatform::SetSocketNonBlocking(GetHandle());
}

}  // namespace ZorvikGL
