// Play buffers of the sound server: a buffer of our own that the server's
// thread reads from the write cursor on whenever the server asks for sound;
// the play cursor is found from what the server says it still holds. The
// server is handed sound only, never silence: after the last byte of a
// sound it is asked to drain, and the buffer plays until it answers that
// it has played everything out.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "linux/platform/pf_audio.h"
#include "linux/platform/pf_pulse_connection.h"

namespace ZPlatform {

using PulseDetail::LoopLock;

// A play buffer's bytes, silent at first. They are mapped from the system
// zeroed, every page made at once: all of them are written within the
// first seconds of playing, and a page made when it is first written
// costs a fault each. Ranges cleared to silence are only noted: their
// bytes read as silence until written, so a range that is written again
// before it is read is never filled.
class PlayBufferBytes {
 public:
  PlayBufferBytes() = default;
  ~PlayBufferBytes() {
    if (m_pData != nullptr) {
      munmap(m_pData, m_nSize);
    }
  }
  PlayBufferBytes(const PlayBufferBytes&) = delete;
  PlayBufferBytes& operator=(const PlayBufferBytes&) = delete;

  bool Allocate(size_t size, uint8_t silence) {
    void* data = size != 0 ? mmap(nullptr, size, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)
                           : MAP_FAILED;
    if (data == MAP_FAILED) {
      return false;
    }
    m_pData = static_cast<uint8_t*>(data);
    m_nSize = size;
    m_nSilence = silence;
    if (silence != 0) {
      std::memset(m_pData, silence, m_nSize);
    }
    return true;
  }
  size_t size() const { return m_nSize; }
  bool empty() const { return m_nSize == 0; }

  void Write(size_t offset, const void* data, size_t count) {
    if (offset >= m_nSize) {
      return;
    }
    count = std::min(count, m_nSize - offset);
    MarkWritten(offset, count);
    std::memcpy(m_pData + offset, data, count);
  }

  // Writing in place: the bytes from offset on (cut at the end) are handed
  // to a writer that fills them without the buffer's lock; until Commit
  // they read as silence, so no reader touches them meanwhile. One such
  // range at a time.
  uint8_t* Reserve(size_t offset, size_t count) {
    if (offset >= m_nSize) {
      return nullptr;
    }
    m_reserved = {offset, offset + std::min(count, m_nSize - offset)};
    return m_pData + offset;
  }
  // The first written bytes of the reserved range are sound from now on;
  // the rest of it reads as it did before.
  void Commit(size_t written) {
    const size_t count = std::min(written, m_reserved.end - m_reserved.begin);
    if (count != 0) {
      MarkWritten(m_reserved.begin, count);
    }
    m_reserved = {};
  }

  void Clear(size_t offset, size_t count) {
    if (offset >= m_nSize || count == 0) {
      return;
    }
    const size_t end = offset + std::min(count, m_nSize - offset);
    for (size_t i = 0; i < m_nSilent; ++i) {
      SilentRange& range = m_silent[i];
      if (range.begin <= end && offset <= range.end) {  // overlapping or adjacent: one range
        range.begin = std::min(range.begin, offset);
        range.end = std::max(range.end, end);
        return;
      }
    }
    if (m_nSilent == kMostSilentRanges) {  // not expected: two halves make two ranges
      std::memset(m_pData + offset, m_nSilence, end - offset);
      return;
    }
    m_silent[m_nSilent++] = {offset, end};
  }

  // Whether noted silence lies within count bytes from offset on, going
  // round at the end.
  bool HasSilenceWithin(size_t offset, size_t count) const {
    const size_t end = offset + count;
    for (size_t i = 0; i < m_nSilent; ++i) {
      const SilentRange& range = m_silent[i];
      if ((range.begin < end && offset < range.end) || (end > m_nSize && range.begin < end - m_nSize)) {
        return true;
      }
    }
    return false;
  }

  // Copies count bytes from offset (within the buffer), silence where it is
  // noted.
  void Read(uint8_t* out, size_t offset, size_t count) const {
    while (count != 0) {
      size_t until = offset + count;
      bool silent = false;
      for (size_t i = 0; i <= m_nSilent; ++i) {
        const SilentRange& range = i < m_nSilent ? m_silent[i] : m_reserved;
        if (range.begin <= offset && offset < range.end) {
          silent = true;
          until = std::min(until, range.end);
        } else if (range.begin > offset) {
          until = std::min(until, range.begin);
        }
      }
      const size_t part = until - offset;
      if (silent) {
        std::memset(out, m_nSilence, part);
      } else {
        std::memcpy(out, m_pData + offset, part);
      }
      out += part;
      offset += part;
      count -= part;
    }
  }

 private:
  struct SilentRange {
    size_t begin;
    size_t end;
  };
  static constexpr size_t kMostSilentRanges = 4;

  // Noted silence no longer covers count bytes from offset on.
  void MarkWritten(size_t offset, size_t count) {
    const size_t end = offset + count;
    for (size_t i = 0; i < m_nSilent; ++i) {
      SilentRange& range = m_silent[i];
      if (range.end <= offset || range.begin >= end) {
        continue;
      }
      // Written from inside the range: what it keeps before the write is
      // filled now (writes after a skip, as after an underrun, are rare).
      if (range.begin < offset) {
        std::memset(m_pData + range.begin, m_nSilence, offset - range.begin);
      }
      range.begin = std::min(range.end, end);
    }
    DropEmptyRanges();
  }

  void DropEmptyRanges() {
    size_t kept = 0;
    for (size_t i = 0; i < m_nSilent; ++i) {
      if (m_silent[i].begin < m_silent[i].end) {
        m_silent[kept++] = m_silent[i];
      }
    }
    m_nSilent = kept;
  }

  uint8_t* m_pData = nullptr;
  size_t m_nSize = 0;
  uint8_t m_nSilence = 0;
  SilentRange m_silent[kMostSilentRanges] = {};
  size_t m_nSilent = 0;
  // The range being written in place (empty: none).
  SilentRange m_reserved = {};
};

struct AudioPlayBuffer {
  // Bytes of sound handed to the server in one run, from the buffer at
  // offset on. end counts the bytes handed since the server last dropped
  // what it held.
  struct HandedRun {
    uint64_t end = 0;
    uint32_t offset = 0;
    uint32_t bytes = 0;
  };

  AudioServer* server = nullptr;
  pa_stream* stream = nullptr;
  uint32_t frameBytes = 0;
  uint32_t leadBytes = 0;
  // Guarded by lock: the bytes, the cursor, the flags and what the server
  // holds. The server's thread takes it to hand bytes over; other threads
  // to write and move.
  std::mutex lock;
  PlayBufferBytes bytes;
  uint32_t cursor = 0;
  // Sound is still handed over (until the end of a buffer played once, or
  // of an ended one); the buffer plays (until the server has played out
  // what was handed, or a stop).
  bool handing = false;
  bool playing = false;
  bool looping = false;
  // An ended buffer's bytes still to be handed over.
  bool ending = false;
  uint64_t endLeft = 0;
  // The runs handed over that may not have been heard yet, oldest first,
  // their total, and how much of that total has been heard at least.
  std::deque<HandedRun> handed;
  uint64_t handedBytes = 0;
  uint64_t heardBytes = 0;
  // The server's last report: what had been heard of handedBytes then, when
  // (pa_rtclock_now) and whether the sound was moving on, so that the play
  // cursor is known between reports without asking the connection.
  bool reported = false;
  bool reportRunning = false;
  // Reports made before this time (the system clock's, in microseconds, as
  // the server stamps them) tell of sound the server has since dropped or
  // of a stream that stood: the last flush or start.
  pa_usec_t reportsFrom = 0;
  uint64_t reportHeard = 0;
  pa_usec_t reportAt = 0;
  uint32_t bytesPerSecond = 0;
  // Only the server's thread and callers under the loop's lock touch these.
  bool corked = true;
  // Sound was written to the stream since it last dropped what it held.
  bool holdsSound = false;
  bool drainAsked = false;
  pa_usec_t reportAsked = 0;
  pa_operation* drain = nullptr;
  pa_operation* restReport = nullptr;
  pa_time_event* rest = nullptr;
  AudioPlayNotify notify = nullptr;
  void* notifyData = nullptr;
  // The stream's volume as it was set last (at connect: every channel at
  // gain 1), so that setting it again to the same asks the server nothing.
  pa_cvolume volume{};
  // The owner is told when the play cursor enters another part of this
  // many bytes (0: whenever the server takes sound); the part it was told
  // of last (guarded by lock).
  uint32_t notifyPart = 0;
  uint32_t notifiedPart = UINT32_MAX;
};

namespace {

// How far the server may run ahead of what is heard: long, so that it
// wakes rarely (its output renders nearly half of the lead at a time) and
// a server held up for a while plays on from what it holds; for a buffer
// written while it plays at most a quarter of it, so that a stream's
// writer filling one half while the other plays keeps well ahead of what
// is handed over.
constexpr uint32_t kPlayMaxLeadMilliseconds = 4000;
constexpr uint32_t kPlayMinLeadMilliseconds = 10;
constexpr uint32_t kPlayLeastRequestMilliseconds = 20;
// After a buffer has played out, it rests (which takes back what the
// device has not played yet) this long after the device should have
// played the last of it: a device may hold more than the server reports.
constexpr pa_usec_t kPlayRestMilliseconds = 2000;
// How often the server is asked for a report of what it has played while
// it asks for sound.
constexpr pa_usec_t kPlayReportMilliseconds = 4000;
// Runs kept at most while the server has not told how much it holds.
constexpr size_t kPlayMaxHandedRuns = 4096;

uint32_t PlayLeadBytes(const pa_sample_spec& spec, uint32_t bufferBytes, uint32_t frameBytes,
                       bool writtenWhilePlaying) {
  const auto most = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMaxLeadMilliseconds * PA_USEC_PER_MSEC, &spec));
  const auto least = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMinLeadMilliseconds * PA_USEC_PER_MSEC, &spec));
  const uint32_t lead = std::clamp(writtenWhilePlaying ? bufferBytes / 4 : bufferBytes, least, std::max(least, most));
  return std::max(frameBytes, lead / frameBytes * frameBytes);
}

// The least the server asks for at once: a thirty-second of the lead, so
// that it renders nearly half of the lead at a time (what it renders
// ahead is half of the lead less two requests), but no less than 20 ms
// (an eighth of a short lead), so that an output that renders in small
// steps for another program does not ask every few milliseconds.
uint32_t PlayRequestBytes(const pa_sample_spec& spec, uint32_t leadBytes, uint32_t frameBytes) {
  const auto floor = static_cast<uint32_t>(pa_usec_to_bytes(kPlayLeastRequestMilliseconds * PA_USEC_PER_MSEC, &spec));
  const uint32_t request = std::max(leadBytes / 32, std::min(leadBytes / 8, floor));
  return std::max(frameBytes, request / frameBytes * frameBytes);
}

// Under the buffer's lock: notes count bytes handed over from offset on,
// joined to the last run when they continue it.
void NoteHanded(AudioPlayBuffer* buffer, uint32_t offset, size_t count) {
  buffer->handedBytes += count;
  if (!buffer->handed.empty()) {
    AudioPlayBuffer::HandedRun& last = buffer->handed.back();
    if (last.offset + last.bytes == offset) {
      last.bytes += static_cast<uint32_t>(count);
      last.end = buffer->handedBytes;
      return;
    }
  }
  buffer->handed.push_back({buffer->handedBytes, offset, static_cast<uint32_t>(count)});
  if (buffer->handed.size() > kPlayMaxHandedRuns) {
    buffer->heardBytes = std::max(buffer->heardBytes, buffer->handed.front().end);
    buffer->handed.pop_front();
  }
}

// Under the loop's lock: what the server reported before now is of no use
// any more; the next sound handed over asks for a new report at once.
void NoteReportsFrom(AudioPlayBuffer* buffer) {
  timeval now{};
  buffer->reportsFrom = pa_timeval_load(pa_gettimeofday(&now));
  buffer->reportAsked = 0;
}

// Under the buffer's lock: the server holds nothing (any more).
void ForgetHanded(AudioPlayBuffer* buffer) {
  buffer->handed.clear();
  buffer->handedBytes = 0;
  buffer->heardBytes = 0;
  buffer->reported = false;
  buffer->notifiedPart = UINT32_MAX;
  NoteReportsFrom(buffer);
}

// Under the loop's lock: the bytes handed over that are not heard yet, as
// far as the server's last report tells (never fewer than are left); all of
// them when it has not reported since the last flush.
uint64_t UnheardBytes(AudioPlayBuffer* buffer) {
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(buffer->stream, &latency, &negative) < 0) {
    return UINT64_MAX;
  }
  return negative != 0 ? 0 : pa_usec_to_bytes(latency, pa_stream_get_sample_spec(buffer->stream));
}

// Under the buffer's lock: notes what has been heard (it never goes back),
// drops the runs heard whole, and answers the play cursor.
uint32_t HeardCursor(AudioPlayBuffer* buffer, uint64_t unheard) {
  if (unheard < buffer->handedBytes) {
    buffer->heardBytes = std::max(buffer->heardBytes, buffer->handedBytes - unheard);
  }
  while (buffer->handed.size() > 1 && buffer->handed.front().end <= buffer->heardBytes) {
    buffer->handed.pop_front();
  }
  if (buffer->handed.empty()) {
    return buffer->cursor;
  }
  const AudioPlayBuffer::HandedRun& run = buffer->handed.front();
  if (run.end <= buffer->heardBytes) {  // all heard
    // A buffer played once stays at its end until it has played out.
    const uint32_t end = run.offset + run.bytes;
    return buffer->looping ? end % static_cast<uint32_t>(buffer->bytes.size()) : end;
  }
  const uint64_t begin = run.end - run.bytes;
  return run.offset + static_cast<uint32_t>(buffer->heardBytes > begin ? buffer->heardBytes - begin : 0);
}

// Under the buffer's lock: the bytes handed over that are not heard yet,
// from the server's last report moved on by the time since (never fewer
// than none); all of them when it has not reported since the last flush.
uint64_t ReportedUnheardBytes(AudioPlayBuffer* buffer) {
  if (!buffer->reported) {
    return UINT64_MAX;
  }
  uint64_t heard = buffer->reportHeard;
  if (buffer->reportRunning) {
    const pa_usec_t now = pa_rtclock_now();
    const pa_usec_t elapsed = now > buffer->reportAt ? now - buffer->reportAt : 0;
    heard += elapsed * buffer->bytesPerSecond / PA_USEC_PER_SEC / buffer->frameBytes * buffer->frameBytes;
  }
  return heard < buffer->handedBytes ? buffer->handedBytes - heard : 0;
}

// Under the loop's lock: notes what the server says it has played now
// (its own estimate, moved on from its last report while not resting).
void NoteTimingReport(AudioPlayBuffer* buffer) {
  const pa_timing_info* report = pa_stream_get_timing_info(buffer->stream);
  const uint64_t unheard = UnheardBytes(buffer);
  std::lock_guard<std::mutex> guard(buffer->lock);
  // A report from before the last flush or start would put the play cursor
  // ahead of what is heard (the server played little of what it now
  // holds), and the cursor never goes back.
  if (unheard == UINT64_MAX || report == nullptr || report->read_index_corrupt != 0 ||
      pa_timeval_load(&report->timestamp) < buffer->reportsFrom) {
    return;
  }
  buffer->reported = true;
  buffer->reportRunning = !buffer->corked;
  buffer->reportHeard = unheard < buffer->handedBytes ? buffer->handedBytes - unheard : 0;
  buffer->reportAt = pa_rtclock_now();
  HeardCursor(buffer, unheard);
}

// Under the loop's lock: asks the server for a report of what it has
// played. Its answer comes to PlayTimingUpdated.
void AskTimingReport(AudioPlayBuffer* buffer) {
  buffer->reportAsked = pa_rtclock_now();
  pa_operation* update = pa_stream_update_timing_info(buffer->stream, nullptr, nullptr);
  if (update != nullptr) {
    pa_operation_unref(update);
  }
}

// Copies sound from the cursor into out, wrapping round or ending at the
// end of a buffer played once or of an ended one. Under the buffer's lock.
// The bytes copied.
size_t TakePlayBytes(AudioPlayBuffer* buffer, uint8_t* out, size_t count) {
  size_t done = 0;
  const size_t size = buffer->bytes.size();
  while (buffer->handing && done < count) {
    size_t take = std::min(count - done, size - buffer->cursor);
    if (buffer->ending) {
      take = static_cast<size_t>(std::min<uint64_t>(take, buffer->endLeft));
      buffer->endLeft -= take;
      buffer->handing = buffer->endLeft != 0;
    }
    buffer->bytes.Read(out + done, buffer->cursor, take);
    NoteHanded(buffer, buffer->cursor, take);
    done += take;
    buffer->cursor += static_cast<uint32_t>(take);
    if (buffer->cursor >= size) {
      buffer->cursor = 0;
      buffer->handing = buffer->handing && buffer->looping;
    }
  }
  return done;
}

// Whether the owner is to hear that the server took sound: the play cursor
// has entered another part (the owner may refill the one it left), or what
// the server will take next holds bytes not written since they were
// cleared (the owner is behind).
bool OwnerHasWork(AudioPlayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  if (buffer->notifyPart == 0) {
    return true;
  }
  const uint32_t part = HeardCursor(buffer, ReportedUnheardBytes(buffer)) / buffer->notifyPart;
  const bool entered = part != buffer->notifiedPart;
  buffer->notifiedPart = part;
  return entered || buffer->bytes.HasSilenceWithin(buffer->cursor, buffer->leadBytes);
}

// Under the loop's lock: tells the buffer's owner.
void NotifyPlay(AudioPlayBuffer* buffer) {
  if (buffer->notify != nullptr) {
    buffer->notify(buffer->notifyData);
  }
}

void CancelOperation(pa_operation*& operation) {
  if (operation != nullptr) {
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    operation = nullptr;
  }
}

void CancelRest(AudioPlayBuffer* buffer) {
  CancelOperation(buffer->restReport);
  if (buffer->rest != nullptr) {
    pa_threaded_mainloop_get_api(buffer->server->loop)->time_free(buffer->rest);
    buffer->rest = nullptr;
  }
}

void RestPlayedOut(pa_mainloop_api* api, pa_time_event* event, const struct timeval* /*when*/, void* self) {
  auto* buffer = static_cast<AudioPlayBuffer*>(self);
  api->time_free(event);
  buffer->rest = nullptr;
  if (!buffer->corked) {
    buffer->corked = true;
    pa_operation* operation = pa_stream_cork(buffer->stream, 1, nullptr, nullptr);
    if (operation != nullptr) {
      pa_operation_unref(operation);
    }
  }
}

// The server's report after a buffer played out: it rests once the device
// has played what the server had rendered of it then.
void RestAfterReport(pa_stream* stream, int /*success*/, void* self) {
  auto* buffer = static_cast<AudioPlayBuffer*>(self);
  pa_operation_unref(buffer->restReport);
  buffer->restReport = nullptr;
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &latency, &negative) < 0 || negative != 0) {
    latency = 0;
  }
  buffer->rest = pa_context_rttime_new(buffer->server->context,
                                      pa_rtclock_now() + latency + kPlayRestMilliseconds * PA_USEC_PER_MSEC,
                                      RestPlayedOut, buffer);
}

// Under the loop's lock: the buffer has played out.
void MarkPlayedOut(AudioPlayBuffer* buffer) {
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    buffer->playing = false;
    ForgetHanded(buffer);
  }
  CancelRest(buffer);
  buffer->restReport = pa_stream_update_timing_info(buffer->stream, RestAfterReport, buffer);
  NotifyPlay(buffer);
}

// The server has played out everything handed over (on its thread).
void PlayDrained(pa_stream* /*stream*/, int /*success*/, void* self) {
  auto* buffer = static_cast<AudioPlayBuffer*>(self);
  if (buffer->drain != nullptr) {
    pa_operation_unref(buffer->drain);
    buffer->drain = nullptr;
  }
  MarkPlayedOut(buffer);
}

// Under the loop's lock: once the last sound was handed over, the server
// is asked to play what it holds even when that is less than it waits for
// before starting, and to tell when it has played it out.
void DrainAtEnd(AudioPlayBuffer* buffer) {
  if (buffer->drainAsked) {
    return;
  }
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    if (!buffer->playing || buffer->handing) {
      return;
    }
  }
  buffer->drainAsked = true;
  pa_operation* trigger = pa_stream_trigger(buffer->stream, nullptr, nullptr);
  if (trigger != nullptr) {
    pa_operation_unref(trigger);
  }
  buffer->drain = pa_stream_drain(buffer->stream, PlayDrained, buffer);
  if (buffer->drain == nullptr) {  // the stream has failed: nothing plays
    MarkPlayedOut(buffer);
  }
}

// The server asks for bytes (on its thread, or under the loop's lock): it
// gets the sound there is, never silence, so that what it holds at the end
// is all that plays.
void FeedPlayStream(pa_stream* stream, size_t bytes, void* self) {
  auto* buffer = static_cast<AudioPlayBuffer*>(self);
  size_t written = 0;
  while (bytes != 0) {
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size == 0) {
      break;
    }
    size = std::min(size, bytes) / buffer->frameBytes * buffer->frameBytes;
    size_t sound = 0;
    if (size != 0) {
      std::lock_guard<std::mutex> guard(buffer->lock);
      sound = TakePlayBytes(buffer, static_cast<uint8_t*>(data), size);
    }
    if (sound == 0) {
      pa_stream_cancel_write(stream);
      break;
    }
    pa_stream_write(stream, data, sound, nullptr, 0, PA_SEEK_RELATIVE);
    written += sound;
    bytes -= sound;
    if (sound < size) {
      break;
    }
  }
  if (written != 0) {
    buffer->holdsSound = true;
    // What the server has played is known from its reports, asked for every
    // few seconds, and interpolated between them (a busy server plays late
    // and the interpolation runs ahead, but never past what was handed
    // over; the end of a sound is the server's own answer). The owner
    // hears of it now: the play cursor may have left what it fills.
    if (buffer->reportAsked == 0 || pa_rtclock_now() - buffer->reportAsked >= kPlayReportMilliseconds * PA_USEC_PER_MSEC) {
      AskTimingReport(buffer);
    }
    NoteTimingReport(buffer);
    if (OwnerHasWork(buffer)) {
      NotifyPlay(buffer);
    }
  }
  DrainAtEnd(buffer);
}

// The server has told how much it has played (on its thread).
void PlayTimingUpdated(pa_stream* /*stream*/, void* self) { NoteTimingReport(static_cast<AudioPlayBuffer*>(self)); }

// Under the loop's lock: no drain and no rest pending.
void CancelPlayEnd(AudioPlayBuffer* buffer) {
  CancelOperation(buffer->drain);
  buffer->drainAsked = false;
  CancelRest(buffer);
}

// Under the loop's lock: the buffer lets go of its stream. One that has
// played out but not rested yet keeps playing what the device still holds
// (a disconnect at once would take that back) and is disconnected when it
// would have rested; any other is disconnected now.
void EndPlayStream(AudioPlayBuffer* buffer) {
  const bool resting = buffer->restReport != nullptr || buffer->rest != nullptr;
  CancelPlayEnd(buffer);
  pa_stream_set_state_callback(buffer->stream, nullptr, nullptr);
  pa_stream_set_write_callback(buffer->stream, nullptr, nullptr);
  pa_stream_set_latency_update_callback(buffer->stream, nullptr, nullptr);
  if (!resting) {
    pa_stream_disconnect(buffer->stream);
    pa_stream_unref(buffer->stream);
    return;
  }
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(buffer->stream, &latency, &negative) < 0 || negative != 0) {
    latency = 0;
  }
  PulseDetail::DisconnectStreamAt(buffer->server, buffer->stream,
                                  pa_rtclock_now() + latency + kPlayRestMilliseconds * PA_USEC_PER_MSEC);
}

pa_sample_format_t PlaySampleFormat(uint32_t bitsPerSample) {
  switch (bitsPerSample) {
    case 8:
      return PA_SAMPLE_U8;
    case 16:
      return PA_SAMPLE_S16LE;
    case 24:
      return PA_SAMPLE_S24LE;
    case 32:
      return PA_SAMPLE_S32LE;
    default:
      return PA_SAMPLE_INVALID;
  }
}

// Under the loop's lock: a cork or uncork, waited for.
bool SetPlayCorked(AudioPlayBuffer* buffer, bool corked) {
  buffer->corked = corked;
  if (!corked) {
    std::lock_guard<std::mutex> guard(buffer->lock);
    NoteReportsFrom(buffer);
  }
  return PulseDetail::WaitForOperation(buffer->server, pa_stream_cork(buffer->stream, corked ? 1 : 0,
                                                                      nullptr, nullptr));
}

// Under the loop's lock: the server drops what it holds and is handed what
// it asks for from the cursor on.
void RefillPlayStream(AudioPlayBuffer* buffer) {
  if (buffer->holdsSound) {  // a new stream, or one stopped, holds nothing to drop
    PulseDetail::WaitForOperation(buffer->server, pa_stream_flush(buffer->stream, nullptr, nullptr));
    buffer->holdsSound = false;
  }
  buffer->reportAsked = 0;  // a report of the new place at once
  FeedPlayStream(buffer->stream, pa_stream_writable_size(buffer->stream), buffer);
}

}  // namespace

AudioPlayBuffer* OpenAudioPlayBuffer(AudioServer* server, uint32_t frequency, uint32_t channels,
                                     uint32_t bitsPerSample, uint32_t bytes, bool writtenWhilePlaying) {
  const pa_sample_spec spec{PlaySampleFormat(bitsPerSample), frequency,
                            static_cast<uint8_t>(std::min<uint32_t>(channels, 255))};
  if (server == nullptr || channels == 0 || channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
    return nullptr;
  }
  auto* buffer = new AudioPlayBuffer;
  buffer->server = server;
  buffer->frameBytes = static_cast<uint32_t>(pa_frame_size(&spec));
  if (!buffer->bytes.Allocate(bytes / buffer->frameBytes * buffer->frameBytes, bitsPerSample == 8 ? 0x80 : 0)) {
    delete buffer;
    return nullptr;
  }
  buffer->leadBytes =
      PlayLeadBytes(spec, static_cast<uint32_t>(buffer->bytes.size()), buffer->frameBytes, writtenWhilePlaying);
  buffer->bytesPerSecond = static_cast<uint32_t>(pa_bytes_per_second(&spec));
  bool ready = false;
  {
    LoopLock lock(server);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    buffer->stream = pa_stream_new(server->context, "Playback", &spec, &map);
    if (buffer->stream != nullptr) {
      pa_stream_set_state_callback(buffer->stream, PulseDetail::SignalLoopOnStream, server->loop);
      pa_stream_set_write_callback(buffer->stream, FeedPlayStream, buffer);
      pa_stream_set_latency_update_callback(buffer->stream, PlayTimingUpdated, buffer);
      pa_buffer_attr attributes;
      attributes.maxlength = static_cast<uint32_t>(-1);
      attributes.tlength = buffer->leadBytes;
      attributes.prebuf = static_cast<uint32_t>(-1);
      attributes.minreq = PlayRequestBytes(spec, buffer->leadBytes, buffer->frameBytes);
      attributes.fragsize = static_cast<uint32_t>(-1);
      pa_cvolume_reset(&buffer->volume, spec.channels);
      ready = pa_stream_connect_playback(buffer->stream, nullptr, &attributes,
                                         static_cast<pa_stream_flags_t>(
                                             PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_INTERPOLATE_TIMING),
                                         &buffer->volume, nullptr) >= 0 &&
              PulseDetail::WaitForStreamReady(server, buffer->stream);
      if (!ready) {
        EndPlayStream(buffer);
      }
    }
  }
  if (!ready) {
    delete buffer;
    return nullptr;
  }
  PulseDetail::RetainAudioServer(server);
  return buffer;
}

void CloseAudioPlayBuffer(AudioPlayBuffer* buffer) {
  if (buffer == nullptr) {
    return;
  }
  {
    LoopLock lock(buffer->server);
    EndPlayStream(buffer);
  }
  ReleaseAudioServer(buffer->server);
  delete buffer;
}

uint32_t GetAudioPlayBufferSize(AudioPlayBuffer* buffer) {
  return static_cast<uint32_t>(buffer->bytes.size());
}

void WriteAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t offset, const void* data, uint32_t count) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  buffer->bytes.Write(offset, data, count);
}

uint8_t* BeginAudioPlayBufferWrite(AudioPlayBuffer* buffer, uint32_t offset, uint32_t count) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  return buffer->bytes.Reserve(offset, count);
}

void EndAudioPlayBufferWrite(AudioPlayBuffer* buffer, uint32_t written) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  buffer->bytes.Commit(written);
}

void ClearAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t offset, uint32_t count) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  buffer->bytes.Clear(offset, count);
}

bool PlayAudioPlayBuffer(AudioPlayBuffer* buffer, bool looping, uint64_t endBytes) {
  LoopLock lock(buffer->server);
  CancelPlayEnd(buffer);
  bool playing = false;
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    playing = buffer->playing;
    if (!playing) {
      ForgetHanded(buffer);
    }
    buffer->handing = buffer->playing = !buffer->bytes.empty();
    buffer->looping = looping;
    buffer->ending = endBytes != UINT64_MAX;
    buffer->endLeft = buffer->ending ? endBytes : 0;
    buffer->handing = buffer->handing && (!buffer->ending || endBytes != 0);
  }
  if (buffer->corked) {
    // What the server took before it rested is not played first.
    RefillPlayStream(buffer);
    const bool played = SetPlayCorked(buffer, false);
    // A report made before the stream ran tells of a stream that stands:
    // until the next one the play cursor would stand still with it, and
    // the owner would neither hear that a part was played nor clear it.
    AskTimingReport(buffer);
    NoteTimingReport(buffer);
    return played;
  }
  // Requests the server made while nothing was handed are answered now.
  FeedPlayStream(buffer->stream, pa_stream_writable_size(buffer->stream), buffer);
  return true;
}

void StopAudioPlayBuffer(AudioPlayBuffer* buffer) {
  LoopLock lock(buffer->server);
  CancelOperation(buffer->drain);
  buffer->drainAsked = false;
  const uint64_t unheard = UnheardBytes(buffer);
  bool playing = false;
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    playing = buffer->playing;
    const uint32_t cursor = HeardCursor(buffer, unheard);
    buffer->cursor = cursor < buffer->bytes.size() ? cursor : 0;
    buffer->handing = buffer->playing = buffer->ending = false;
    ForgetHanded(buffer);
  }
  // A buffer that has played out leaves the device to play what it holds,
  // and rests when that is done.
  if (!playing) {
    return;
  }
  CancelRest(buffer);
  PulseDetail::WaitForOperation(buffer->server, pa_stream_flush(buffer->stream, nullptr, nullptr));
  buffer->holdsSound = false;
  if (!buffer->corked) {
    SetPlayCorked(buffer, true);
  }
}

uint32_t GetAudioPlayCursor(AudioPlayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  return HeardCursor(buffer, ReportedUnheardBytes(buffer));
}

uint32_t GetAudioWriteCursor(AudioPlayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  return buffer->cursor;
}

void SetAudioPlayCursor(AudioPlayBuffer* buffer, uint32_t position) {
  LoopLock lock(buffer->server);
  bool playing = false;
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    const auto size = static_cast<uint32_t>(buffer->bytes.size());
    position = std::min(position, size);
    buffer->cursor = position == size ? 0 : position / buffer->frameBytes * buffer->frameBytes;
    ForgetHanded(buffer);
    playing = buffer->playing;
    // A playing buffer hands sound again from the new place, even when it
    // had handed its end.
    buffer->handing = playing;
    buffer->ending = false;
  }
  if (playing) {
    CancelOperation(buffer->drain);
    buffer->drainAsked = false;
    RefillPlayStream(buffer);
  }
}

bool SetAudioPlayVolume(AudioPlayBuffer* buffer, const float* gains, unsigned count) {
  LoopLock lock(buffer->server);
  const pa_sample_spec* spec = pa_stream_get_sample_spec(buffer->stream);
  pa_cvolume volume;
  volume.channels = spec->channels;
  for (unsigned i = 0; i < spec->channels; ++i) {
    const float gain = count == 0 ? 1.0f : gains[std::min(i, count - 1)];
    volume.values[i] = pa_sw_volume_from_linear(std::max(0.0f, gain));
  }
  if (pa_cvolume_equal(&volume, &buffer->volume) != 0) {
    return true;
  }
  const bool set = PulseDetail::WaitForOperation(
      buffer->server, pa_context_set_sink_input_volume(buffer->server->context, pa_stream_get_index(buffer->stream),
                                                       &volume, nullptr, nullptr));
  if (set) {
    buffer->volume = volume;
  }
  return set;
}

bool IsAudioPlayBufferPlaying(AudioPlayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  return buffer->playing;
}

void EndAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t from, uint32_t count) {
  LoopLock lock(buffer->server);
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    if (!buffer->handing) {
      return;
    }
    // What was handed over since the caller looked counts against count.
    const auto size = static_cast<uint32_t>(buffer->bytes.size());
    const uint32_t moved = (buffer->cursor + size - std::min(from, size)) % size;
    buffer->ending = true;
    buffer->endLeft = count > moved ? count - moved : 0;
    buffer->handing = buffer->endLeft != 0;
  }
  DrainAtEnd(buffer);
}

void SetAudioPlayNotify(AudioPlayBuffer* buffer, AudioPlayNotify notify, void* data, uint32_t partBytes) {
  LoopLock lock(buffer->server);
  buffer->notify = notify;
  buffer->notifyData = data;
  std::lock_guard<std::mutex> guard(buffer->lock);
  buffer->notifyPart = partBytes;
  buffer->notifiedPart = UINT32_MAX;
}

}  // namespace ZPlatform
