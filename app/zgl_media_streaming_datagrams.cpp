// The media datagrams of one client's video stream: kind-2 datagrams sent at
// once or queued, the queue sent as the client's connection allows, and the
// rate limit that the client's reports set.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_streaming_datagram.h"
#include "app/zgl_video_frame_pacer.h"

namespace ZorvikGL {

namespace {

// Whether a whole datagram is the first piece of a video frame (its block
// header's first block is 0).
bool StartsVideoFrame(const SSystem::SArray<unsigned char>& datagram) {
  constexpr unsigned kFirstBlock = kServerDatagramHeaderBytes + 8;
  return datagram.GetLength() >= kFirstBlock + 4 && ReadLittleEndian32(datagram.GetData()) == kDatagramVideo &&
         ReadLittleEndian32(datagram.GetData() + kFirstBlock) == 0;
}

}  // namespace

double ZGLMediaStreamingServer::Instance::GetFrameRelease() const {
  // Frames coded while no video thread runs (coded directly) have no one to
  // send them later, and no rounds to keep apart.
  if (!IsVideoOn()) {
    return -1e300;
  }
  return m_rFrameLeft + __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED);
}

unsigned ZGLMediaStreamingServer::Instance::GetPendingPause() const {
  if (m_arrayPending.GetLength() == 0 || !StartsVideoFrame(*m_arrayPending[0])) {
    return 1;
  }
  return static_cast<unsigned>(std::clamp(std::ceil(GetFrameRelease() - ZGLVideoFramePacer::Now()), 1.0, 1000.0));
}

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

void ZGLMediaStreamingServer::Instance::UpdateRateReport(uint32_t bytes, uint32_t duration) {
  __atomic_store_n(&m_nReportedBytes, bytes, __ATOMIC_RELAXED);
  __atomic_store_n(&m_nReportedDuration, duration, __ATOMIC_RELAXED);
  const uint32_t interval = __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED);
  uint32_t d = std::min<uint32_t>(duration, 1000);
  if (d == 0) {
    d = interval / 2;
  }
  if (d != 0) {
    uint32_t budget = bytes * interval * 6 / d;
    const uint32_t rate = bytes * 1000 / d;
    const uint32_t peak = std::max(rate, __atomic_load_n(&m_nPeakRate, __ATOMIC_RELAXED));
    __atomic_store_n(&m_nPeakRate, peak, __ATOMIC_RELAXED);
    const uint32_t frame = peak * interval * 2 / 1000;
    if (frame > budget) {
      budget = (budget + frame) / 2;
    }
    __atomic_store_n(&m_nByteBudget, budget, __ATOMIC_RELAXED);
  }
  __atomic_store_n(&m_nRateFloor, kRateFloor, __ATOMIC_RELAXED);
}

double ZGLMediaStreamingServer::Instance::GetRateLimit(uint32_t d) const {
  const double floor = __atomic_load_n(&m_nRateFloor, __ATOMIC_RELAXED);
  if (d == 0) {
    return std::numeric_limits<double>::infinity();
  }
  double rate = static_cast<double>(__atomic_load_n(&m_nReportedBytes, __ATOMIC_RELAXED)) * 1000.0 / d;
  const double peak = __atomic_load_n(&m_nPeakRate, __ATOMIC_RELAXED);
  if (peak > rate) {
    rate = (rate + peak) / 2;
  }
  return std::max(floor, rate);
}

double ZGLMediaStreamingServer::Instance::GetWindowRate() const {
  // A window just begun counts as 1 ms, not as none.
  const int64_t elapsed = std::max<int64_t>(m_swWindow.GetMilliSec(), 1);
  return static_cast<double>(m_nWindowBytes) * 1000.0 / static_cast<double>(elapsed);
}

void ZGLMediaStreamingServer::Instance::EmitVideoDatagram(const unsigned char* header, const unsigned char* piece,
                                                          unsigned length) {
  BuildServerDatagram(kDatagramVideo, m_nFrameNumber, header, kVideoHeaderBytes, piece, length, m_arrayDatagram);
  const uint32_t reported = __atomic_load_n(&m_nReportedBytes, __ATOMIC_RELAXED);
  const uint32_t duration = __atomic_load_n(&m_nReportedDuration, __ATOMIC_RELAXED);
  // A frame leaves no sooner than one interval after the one before began
  // to: one coded faster than that (a difference after a full refresh)
  // waits in the queue.
  const bool starts = ReadLittleEndian32(header + 8) == 0;
  if (m_arrayPending.GetLength() != 0 ||
      (reported != 0 && duration != 0 && GetWindowRate() >= GetRateLimit(duration)) ||
      (starts && ZGLVideoFramePacer::Now() < GetFrameRelease())) {
    QueueMediaDatagram(m_arrayDatagram);
    return;
  }
  switch (SendMediaDatagram(m_arrayDatagram)) {
    case mediaSent:
      m_nWindowBytes += m_arrayDatagram.GetLength();
      if (starts) {
        m_rFrameLeft = ZGLVideoFramePacer::Now();
      }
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
    if (__atomic_load_n(&m_nReportedBytes, __ATOMIC_RELAXED) != 0) {
      const uint32_t interval = __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED);
      const uint32_t duration = __atomic_load_n(&m_nReportedDuration, __ATOMIC_RELAXED);
      const uint64_t longest = uint64_t{4} * interval;
      const uint32_t d = duration > longest ? static_cast<uint32_t>(std::max<uint64_t>(longest, 1)) : duration;
      if (GetWindowRate() >= GetRateLimit(d)) {
        return false;
      }
    }
    const SSystem::SArray<unsigned char>& oldest = *m_arrayPending[0];
    const bool starts = StartsVideoFrame(oldest);
    if (starts && ZGLVideoFramePacer::Now() < GetFrameRelease()) {
      return false;
    }
    const int sent = SendMediaDatagram(oldest);
    if (sent == mediaNotSent) {
      return false;
    }
    if (sent == mediaSent) {
      m_nWindowBytes += oldest.GetLength();
      if (starts) {
        // A frame held for its time counts as leaving at that time when the
        // thread's wake took it out little later: what the wake takes beyond
        // it would otherwise put every later frame off by as much.
        const double now = ZGLVideoFramePacer::Now(), release = GetFrameRelease();
        m_rFrameLeft = now - release <= kFrameWakeSlack ? std::min(now, release) : now;
      }
    }
    m_arrayPending.RemoveBetween(0, 1);
  }
  return true;
}

}  // namespace ZorvikGL
