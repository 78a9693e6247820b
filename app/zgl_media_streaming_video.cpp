// The video side of one client: begin_video and end_video with the video
// thread and its capture step, and the commands that set what the frame
// coder works with (rate reports, intra-block requests, parameters,
// quantiser tables, the scale).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/zgl_media_streaming_instance.h"
#include "common/system/s_limits.h"
#include "linux/platform/pf_display_windows.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;
using SSystem::SString;

// The video thread: a frame round, then a pause, while video is on.
class ZGLMediaStreamingServer::VideoProcedure : public VKLObject, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(VideoProcedure, VKLObject, SSystem::SProcedure)

 public:
  explicit VideoProcedure(Instance* client) : m_pClient(client) {}
  void Run() override {
    while (m_pClient->IsVideoOn()) {
      // The round clears the event first: video ending before that shows
      // in the flag, after it in the event.
      const unsigned pause = m_pClient->ProcessVideoFrame();
      if (!m_pClient->IsVideoOn()) {
        break;
      }
      m_pClient->m_evVideoStop.Wait(pause);
    }
  }
  void OnEnd() override { delete this; }

  Instance* m_pClient;
};

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaStreamingServer::VideoProcedure,
                            "ZorvikGL::ZGLMediaStreamingServer::VideoProcedure", VKLObject)

namespace {

// The pause after a skipped frame.
constexpr unsigned kSkippedFrameWait = 10;
// The longest pause before a round that is not yet due: the thread sleeps
// until the round (a 33 ms interval wakes it once a round, where waking
// every 10 ms cost four context switches a round, most of what an idle
// stream took), but checks a longer interval's settings now and then.
constexpr unsigned kLongestRoundPause = 40;
// Bytes of raw request data read from the socket at a time.
constexpr unsigned kRequestReadPiece = 4096;

// Logged once per process: a session without an X display.
bool s_bNoDisplayLogged = false;
// Each frame's capture and coding times and size go to the trace (for
// measurements) when BRIMSOL_TRACE_FRAMES is set.
const bool s_bTraceFrames = std::getenv("BRIMSOL_TRACE_FRAMES") != nullptr;

}  // namespace

bool ZGLMediaStreamingServer::Instance::IsVideoOn() const {
  return __atomic_load_n(&m_bVideoOn, __ATOMIC_ACQUIRE);
}

uint64_t ZGLMediaStreamingServer::Instance::GetCapturedFrameCount() const {
  return __atomic_load_n(&m_nCapturedFrames, __ATOMIC_ACQUIRE);
}

bool ZGLMediaStreamingServer::Instance::BeginVideo() {
  if (IsVideoOn()) {
    return true;
  }
  m_evVideoStop.ResetSignal();
  m_bLastFrameFull = false;
  __atomic_store_n(&m_nByteBudget, kDefaultByteBudget, __ATOMIC_RELAXED);
  m_nQuantLevel = 0;
  m_bCursorKnown = false;
  m_swFrame.Start();
  m_pacer.Reset();
  m_bRoundOwed = true;
  m_swRefresh.Start();
  // The first cursor datagram goes with the round at the next point of the
  // grid.
  m_cursorPacer.BeginRound(ZGLVideoFramePacer::Now(), __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED));
  m_arrayPending.RemoveAll();
  m_rFrameLeft = -1e300;
  ++m_nFrameNumber;
  ++m_nCursorSequence;
  __atomic_store_n(&m_nReportedBytes, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&m_nReportedDuration, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&m_bVideoOn, true, __ATOMIC_RELEASE);
  m_threadVideo.Close();
  m_threadVideo.SetName(u"stream video");
  auto* procedure = new VideoProcedure(this);
  if (m_threadVideo.Begin(procedure) != 0) {
    delete procedure;
    __atomic_store_n(&m_bVideoOn, false, __ATOMIC_RELEASE);
  }
  return true;
}

bool ZGLMediaStreamingServer::Instance::EndVideo() {
  if (!IsVideoOn()) {
    return true;
  }
  __atomic_store_n(&m_bVideoOn, false, __ATOMIC_RELEASE);
  m_evVideoStop.SetSignal();
  m_threadVideo.Wait(SSystem::WAIT_INFINITE);
  m_threadVideo.Close();
  {
    SCriticalSection::Scope scope(m_lockVideo);
    m_capture.StopWatching();
  }
  m_arrayPending.RemoveAll();
  ++m_nFrameNumber;
  ++m_nCursorSequence;
  return true;
}

unsigned ZGLMediaStreamingServer::Instance::GetFramePause() {
  return m_pacer.GetPause(ZGLVideoFramePacer::Now(), __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED),
                          kLongestRoundPause);
}

bool ZGLMediaStreamingServer::Instance::WatchForRound() {
  if (m_pacer.IsChangeNoted()) {
    return true;
  }
  const double now = ZGLVideoFramePacer::Now();
  SCriticalSection::Scope scope(m_lockVideo);
  const ZGLScreenCapture::ChangeState state = m_capture.WatchChanges(&m_evVideoStop);
  if (state == ZGLScreenCapture::changesUnknown) {
    return false;
  }
  if (state == ZGLScreenCapture::changed || m_bRoundOwed || m_bIntraOwed || m_nIntraRequestCount != 0 ||
      m_swRefresh.GetMilliSec() >= __atomic_load_n(&m_nRefreshInterval, __ATOMIC_RELAXED)) {
    m_pacer.NoteChange(now);
  }
  return true;
}

unsigned ZGLMediaStreamingServer::Instance::GetIdlePause() {
  const unsigned cursor = m_cursorPacer.GetPause(ZGLVideoFramePacer::Now(),
                                                 __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED),
                                                 kLongestRoundPause);
  const int64_t refresh =
      int64_t{__atomic_load_n(&m_nRefreshInterval, __ATOMIC_RELAXED)} - m_swRefresh.GetMilliSec();
  // A cursor datagram that could not be sent is tried again after a while.
  const unsigned pause = cursor != 0 ? cursor : kSkippedFrameWait;
  return static_cast<unsigned>(std::clamp<int64_t>(std::min<int64_t>(pause, refresh), 1, pause));
}

unsigned ZGLMediaStreamingServer::Instance::ProcessVideoFrame() {
  // Cleared before anything is looked at: a change the display reports
  // from here on (or the end of video) ends the pause that follows.
  m_evVideoStop.ResetSignal();
  SendCursor();
  // While datagrams wait, the next frame waits for them, unless a full
  // refresh is due, which replaces them.
  if (!FlushPendingDatagrams() &&
      (m_bLastFrameFull || m_swFrame.GetMilliSec() < __atomic_load_n(&m_nRefreshInterval, __ATOMIC_RELAXED))) {
    return GetPendingPause();
  }
  // Where the display tells what changed, a round runs only when something
  // asks for it, as soon as the pacer lets it.
  const bool paced = WatchForRound();
  if (paced && !m_pacer.IsChangeNoted()) {
    return GetIdlePause();
  }
  if (const unsigned pause = GetFramePause()) {
    return pause;
  }
  const uint32_t interval = __atomic_load_n(&m_nFrameInterval, __ATOMIC_RELAXED);
  if (paced) {
    m_pacer.BeginChangeRound(interval);
  } else {
    m_pacer.BeginRound(ZGLVideoFramePacer::Now(), interval);
  }
  {
    SCriticalSection::Scope scope(m_lockVideo);
    SSystem::SStopwatch watch;
    // A full refresh and the client's intra requests read the whole target.
    const bool whole = m_swRefresh.GetMilliSec() >= __atomic_load_n(&m_nRefreshInterval, __ATOMIC_RELAXED) ||
                       m_nIntraRequestCount != 0;
    // A skipped frame is tried again at the next round, whatever changes.
    m_bRoundOwed = true;
    if (!CaptureFrame(m_pacer.GetRoundTime(), whole)) {
      return kSkippedFrameWait;
    }
    __atomic_add_fetch(&m_nCapturedFrames, 1, __ATOMIC_RELEASE);
    const double captured = watch.GetMilliSecReal();
    if (!CodeCapturedFrame()) {
      return kSkippedFrameWait;
    }
    m_bRoundOwed = false;
    if (s_bTraceFrames) {
      SSystem::Trace("ZGLMediaStreamingServer: frame %llu %s: capture %.3f ms, code %.3f ms, %u bytes.\n",
                     static_cast<unsigned long long>(m_nFrameNumber - 1), m_bLastFrameFull ? "full" : "difference",
                     captured, watch.GetMilliSecReal() - captured, m_nLastFrameBytes);
    }
  }
  if (!FlushPendingDatagrams()) {
    return GetPendingPause();
  }
  if (WatchForRound() && !m_pacer.IsChangeNoted()) {
    return GetIdlePause();
  }
  return std::max(GetFramePause(), 1u);
}

void ZGLMediaStreamingServer::Instance::SelectPrimaryScreen() {
  const ZGLImageRect area = ZGLScreenCapture::GetPrimaryScreenArea();
  m_hSelectedWindow = 0;
  m_rcSelected = area;
  m_capture.m_hWindow = 0;
  m_capture.m_bLayered = true;
  m_capture.m_nSourceX = area.x;
  m_capture.m_nSourceY = area.y;
  m_capture.Resize(area.w, area.h);
}

bool ZGLMediaStreamingServer::Instance::CaptureFrame(double roundTime, bool whole) {
  if (m_hSelectedWindow != 0) {
    int32_t area[4];
    if (ZPlatform::ReadDisplayWindowArea(m_hSelectedWindow, area)) {
      m_capture.Resize(area[2], area[3]);
    } else {
      SelectPrimaryScreen();
    }
  }
  switch (m_capture.Capture(roundTime, whole)) {
    case ZGLScreenCapture::captureDone:
      return true;
    case ZGLScreenCapture::captureNoDisplay:
      if (!__atomic_exchange_n(&s_bNoDisplayLogged, true, __ATOMIC_RELAXED)) {
        SSystem::Trace("ZGLMediaStreamingServer: no X display to capture%s; video frames are skipped.\n",
                       std::getenv("WAYLAND_DISPLAY") != nullptr ? " (a Wayland session without X)" : "");
      }
      return false;
    default:
      // A window gone meanwhile gives way to the primary screen next round.
      return false;
  }
}

int ZGLMediaStreamingServer::Instance::WaitForLine(SString& line) {
  for (;;) {
    m_evWake.ResetSignal();
    const bool ended = IsDisconnected();
    const int read = ReadLine(line);
    if (read == 0) {
      return 0;
    }
    if (read == kLineTooLong) {
      m_bEndSession = true;
      return 1;
    }
    if (ended || IsClosing()) {
      return 1;
    }
    m_evWake.Wait(kSkippedFrameWait);
  }
}

unsigned ZGLMediaStreamingServer::Instance::GetIntraRequestBytes() {
  SCriticalSection::Scope scope(m_lockVideo);
  int64_t width = std::max(m_capture.m_nWidth, 0), height = std::max(m_capture.m_nHeight, 0);
  if (m_nVideoScale == 1) {
    width /= 2;
    height /= 2;
  }
  const int64_t blocks = ((width + 15) / 16) * ((height + 15) / 16);
  return static_cast<unsigned>((blocks + 7) / 8);
}

void ZGLMediaStreamingServer::Instance::ReadIntraRequests(int32_t count) {
  const unsigned total = static_cast<unsigned>(count);
  const unsigned kept = std::min(total, GetIntraRequestBytes());
  SSystem::SArray<uint8_t> bytes;
  bytes.SetLength(kept);
  uint8_t discard[kRequestReadPiece];
  unsigned read = 0;
  while (read < total) {
    m_evWake.ResetSignal();
    const bool ended = IsDisconnected();
    const unsigned piece = std::min(total - read, kRequestReadPiece);
    // Bytes past what the picture's blocks take are read away.
    uint8_t* into = read < kept ? bytes.GetData() + read : discard;
    const unsigned got = m_socket.Read(into, read < kept ? std::min(piece, kept - read) : piece);
    read += got;
    if (got == 0) {
      if (ended || IsClosing()) {
        break;
      }
      m_evWake.Wait(kSkippedFrameWait);
    }
  }
  const unsigned usable = std::min(read, kept);
  SCriticalSection::Scope scope(m_lockVideo);
  m_arrayIntraRequests.SetLength(usable * 8);
  for (unsigned i = 0; i < usable * 8; ++i) {
    m_arrayIntraRequests[i] = (bytes[i / 8] >> (7 - i % 8)) & 1;
  }
  m_nIntraRequestCount = usable * 8;
}

void ZGLMediaStreamingServer::Instance::RunFrameRate(const StreamingCommandArguments& arguments) {
  if (arguments.Find(u"bytes") >= 0 && arguments.Find(u"duration") >= 0) {
    UpdateRateReport(static_cast<uint32_t>(GetCommandInteger(arguments, u"bytes", 0)),
                     static_cast<uint32_t>(GetCommandInteger(arguments, u"duration", 0)));
  }
  const int32_t count = GetCommandInteger(arguments, u"req_iblock", 0);
  if (count == 0) {
    return;
  }
  // The count sizes what the client sends next: a peer that claims more
  // than any picture takes is not speaking the protocol.
  if (count < 0 || count > SSystem::kMaxIntraRequestBytes) {
    m_bEndSession = true;
    return;
  }
  ReadIntraRequests(count);
}

void ZGLMediaStreamingServer::Instance::RunUpdateVideoParam(const StreamingCommandArguments& arguments) {
  struct {
    const char16_t* key;
    uint32_t* value;
  } params[] = {
      {u"lim_i_block", &m_nLimIBlock},
      {u"threshold_i_block", &m_nThresholdIBlock},
      {u"lim_diff_block", &m_nLimDiffBlock},
      {u"frame_interval", &m_nFrameInterval},
      {u"refresh_interval", &m_nRefreshInterval},
  };
  {
    SCriticalSection::Scope scope(m_lockVideo);
    for (const auto& param : params) {
      const uint32_t value = static_cast<uint32_t>(
          GetCommandInteger(arguments, param.key, static_cast<int32_t>(__atomic_load_n(param.value, __ATOMIC_RELAXED))));
      __atomic_store_n(param.value, value, __ATOMIC_RELAXED);
    }
  }
  SendLine(u"100 successed to update video param.");
}

void ZGLMediaStreamingServer::Instance::RunUpdateVideoDCT(const StreamingCommandArguments& arguments) {
  const int32_t index = GetCommandInteger(arguments, u"index", -1);
  if (index < 0 || index >= kQuantizerTables) {
    SendLine(u"900 failed to update DCT param.");
    return;
  }
  SString line;
  if (WaitForLine(line) != 0) {
    return;
  }
  int16_t values[kQuantizerEntries];
  const int count = ParseCoefficientLine(line, values, kQuantizerEntries);
  {
    SCriticalSection::Scope scope(m_lockVideo);
    std::copy(values, values + count, m_quantizer[index]);
  }
  SendLine(u"100 successed to update DCT param.");
}

void ZGLMediaStreamingServer::Instance::RunVideoScale(const StreamingCommandArguments& arguments) {
  if (arguments.Find(u"scale") >= 0) {
    const int32_t scale = GetCommandInteger(arguments, u"scale", 0);
    SCriticalSection::Scope scope(m_lockVideo);
    m_nVideoScale = std::min(scale, 1);
    m_bRoundOwed = true;
  }
  SendLine(u"100 successed to update video scale.");
}

void ZGLMediaStreamingServer::Instance::RunBeginVideo(const StreamingCommandArguments& arguments) {
  BeginVideo();
  SendLine(u"100 successed to begin video.");
}

void ZGLMediaStreamingServer::Instance::RunEndVideo(const StreamingCommandArguments& arguments) {
  EndVideo();
  SendLine(u"100 successed to end video.");
}

}  // namespace ZorvikGL
