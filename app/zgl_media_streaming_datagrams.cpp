// The media datagrams of one client's video stream: kind-2 datagrams sent at
// once or queued, and the queue sent as the client's connection allows.
#include <cerrno>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_datagram.h"

namespace ZorvikGL {

int ZGLMediaStreamingServer::Instance::SendMediaDatagram(const SSystem::SArray<unsigned char>& datagram) {
  if (datagram.GetLength() > kMaxServerDatagramBytes) {
    return mediaNeverSent;
  }
  errno = 0;
  if (SendToClient(datagram.GetData(), datagram.GetLength())) {
    return mediaSent;
  }
  // Too large for the path to the client: no later try can send it.
  return errno == EMSGSIZE ? mediaNeverSent : mediaNotSent;
}

void ZGLMediaStreamingServer::Instance::QueueMediaDatagram(const SSystem::SArray<unsigned char>& datagram) {
  auto* copy = new SSystem::SArray<unsigned char>(datagram);
  m_arrayPending.Add(copy);
}

void ZGLMediaStreamingServer::Instance::EmitVideoDatagram(const unsigned char* header, const unsigned char* piece,
                                                          unsigned length) {
  BuildServerDatagram(kDatagramVideo, m_nFrameNumber, header, kVideoHeaderBytes, piece, length, m_arrayDatagram);
  if (m_arrayPending.GetLength() != 0) {
    QueueMediaDatagram(m_arrayDatagram);
    return;
  }
  switch (SendMediaDatagram(m_arrayDatagram)) {
    case mediaSent:
      m_nWindowBytes += m_arrayDatagram.GetLength();
      break;
    case mediaNotSent:
      QueueMediaDatagram(m_arrayDatagram);
      break;
    default:
      SSystem::Trace("ZGLMediaStreamingServer: video datagram of %u bytes dropped.\n", m_arrayDatagram.GetLength());
      break;
  }
}

bool ZGLMediaStreamingServer::Instance::FlushPendingDatagrams() {
  while (m_arrayPending.GetLength() != 0) {
    if (m_swWindow.GetMilliSec() >= 1000) {
      m_swWindow.Start();
      m_nWindowBytes = 0;
    }
    const SSystem::SArray<unsigned char>& oldest = *m_arrayPending[0];
    const int sent = SendMediaDatagram(oldest);
    if (sent == mediaNotSent) {
      return false;
    }
    if (sent == mediaSent) {
      m_nWindowBytes += oldest.GetLength();
    }
    m_arrayPending.RemoveBetween(0, 1);
  }
  return true;
}

}  // namespace ZorvikGL
