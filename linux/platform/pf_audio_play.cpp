// Play buffers of the sound server: a buffer of our own that the server's
// thread reads from the write cursor on whenever the server asks for sound;
// the play cursor is found from what the server says it still holds.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "linux/platform/pf_audio.h"
#include "linux/platform/pf_pulse_connection.h"

namespace ZPlatform {

using PulseDetail::LoopLock;

namespace {

// Bytes handed to the server in one run: sound from the buffer at offset
// on, or silence. end counts the bytes handed since the server last
// dropped what it held.
struct HandedRun {
  uint64_t end = 0;
  uint32_t offset = 0;
  uint32_t bytes = 0;
  bool sound = false;
};

}  // namespace

struct AudioPlayBuffer {
  AudioServer* server = nullptr;
  pa_stream* stream = nullptr;
  uint32_t frameBytes = 0;
  uint8_t silence = 0;
  uint32_t leadBytes = 0;
  // Guarded by lock: the bytes, the cursor, the flags and what the server
  // holds. The server's thread takes it to hand bytes over; other threads
  // to write and move.
  std::mutex lock;
  std::vector<uint8_t> bytes;
  uint32_t cursor = 0;
  bool playing = false;
  bool looping = false;
  // The runs handed over that may not have been heard yet, oldest first,
  // their total, and how much of that total has been heard at least.
  std::deque<HandedRun> handed;
  uint64_t handedBytes = 0;
  uint64_t heardBytes = 0;
  // Only the server's thread and callers under the loop's lock touch these.
  bool corked = true;
  uint64_t silenceSent = 0;
};

namespace {

// How far the server may run ahead of what is heard: long, so that it
// wakes rarely (its output keeps about three eighths of the lead rendered
// ahead and asks for an eighth or more at a time), but at most a quarter
// of the buffer, so that a stream's writer filling one half while the
// other plays keeps well ahead of what is handed over.
constexpr uint32_t kPlayMaxLeadMilliseconds = 2000;
constexpr uint32_t kPlayMinLeadMilliseconds = 10;
// Runs kept at most while the server has not told how much it holds.
constexpr size_t kPlayMaxHandedRuns = 4096;

uint32_t PlayLeadBytes(const pa_sample_spec& spec, uint32_t bufferBytes, uint32_t frameBytes) {
  const auto most = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMaxLeadMilliseconds * PA_USEC_PER_MSEC, &spec));
  const auto least = static_cast<uint32_t>(pa_usec_to_bytes(kPlayMinLeadMilliseconds * PA_USEC_PER_MSEC, &spec));
  const uint32_t lead = std::clamp(bufferBytes / 4, least, std::max(least, most));
  return std::max(frameBytes, lead / frameBytes * frameBytes);
}

// Under the buffer's lock: notes count bytes handed over, sound from
// offset on or silence, joined to the last run when it continues it.
void NoteHanded(AudioPlayBuffer* buffer, uint32_t offset, size_t count, bool sound) {
  if (count == 0) {
    return;
  }
  buffer->handedBytes += count;
  if (!buffer->handed.empty()) {
    HandedRun& last = buffer->handed.back();
    if (last.sound == sound && (!sound || last.offset + last.bytes == offset)) {
      last.bytes += static_cast<uint32_t>(count);
      last.end = buffer->handedBytes;
      return;
    }
  }
  buffer->handed.push_back({buffer->handedBytes, offset, static_cast<uint32_t>(count), sound});
  if (buffer->handed.size() > kPlayMaxHandedRuns) {
    buffer->heardBytes = std::max(buffer->heardBytes, buffer->handed.front().end);
    buffer->handed.pop_front();
  }
}

// Under the buffer's lock: the server holds nothing (any more).
void ForgetHanded(AudioPlayBuffer* buffer) {
  buffer->handed.clear();
  buffer->handedBytes = 0;
  buffer->heardBytes = 0;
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
  const HandedRun& run = buffer->handed.front();
  if (run.end <= buffer->heardBytes) {  // all heard
    return run.sound ? (run.offset + run.bytes) % static_cast<uint32_t>(buffer->bytes.size()) : 0;
  }
  if (!run.sound) {
    return 0;
  }
  const uint64_t begin = run.end - run.bytes;
  return run.offset + static_cast<uint32_t>(buffer->heardBytes > begin ? buffer->heardBytes - begin : 0);
}

void CorkFinished(pa_stream* stream, AudioPlayBuffer* buffer) {
  buffer->corked = true;
  pa_operation* operation = pa_stream_cork(stream, 1, nullptr, nullptr);
  if (operation != nullptr) {
    pa_operation_unref(operation);
  }
}

// Copies from the cursor into out, wrapping round or ending; the rest is
// silence. Under the buffer's lock. The bytes of sound copied.
size_t TakePlayBytes(AudioPlayBuffer* buffer, uint8_t* out, size_t count) {
  size_t done = 0;
  const size_t size = buffer->bytes.size();
  while (buffer->playing && done < count && size != 0) {
    const size_t take = std::min(count - done, size - buffer->cursor);
    std::memcpy(out + done, buffer->bytes.data() + buffer->cursor, take);
    NoteHanded(buffer, buffer->cursor, take, true);
    done += take;
    buffer->cursor += static_cast<uint32_t>(take);
    if (buffer->cursor >= size) {
      buffer->cursor = 0;
      buffer->playing = buffer->looping;
    }
  }
  std::memset(out + done, buffer->silence, count - done);
  NoteHanded(buffer, 0, count - done, false);
  return done;
}

// The server asks for bytes (on its thread).
void FeedPlayStream(pa_stream* stream, size_t bytes, void* self) {
  auto* buffer = static_cast<AudioPlayBuffer*>(self);
  while (bytes != 0) {
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr || size == 0) {
      return;
    }
    size = std::min(size, bytes) / buffer->frameBytes * buffer->frameBytes;
    if (size == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    size_t sound;
    {
      std::lock_guard<std::mutex> guard(buffer->lock);
      sound = TakePlayBytes(buffer, static_cast<uint8_t*>(data), size);
    }
    buffer->silenceSent = sound == size ? 0 : buffer->silenceSent + (size - sound);
    pa_stream_write(stream, data, size, nullptr, 0, PA_SEEK_RELATIVE);
    bytes -= size;
  }
  // What the server has played is known only from its reports, which are
  // not extrapolated (a busy server plays late), so one is asked for with
  // each request.
  pa_operation* update = pa_stream_update_timing_info(stream, nullptr, nullptr);
  if (update != nullptr) {
    pa_operation_unref(update);
  }
  const uint64_t unheard = UnheardBytes(buffer);
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    HeardCursor(buffer, unheard);
  }
  // Once the server has played out the last sound, it rests until the next
  // Play instead of playing silence.
  if (buffer->silenceSent >= 4 * static_cast<uint64_t>(buffer->leadBytes)) {
    CorkFinished(stream, buffer);
  }
}

void EndPlayStream(pa_stream* stream) {
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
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
  buffer->silenceSent = 0;
  return PulseDetail::WaitForOperation(buffer->server, pa_stream_cork(buffer->stream, corked ? 1 : 0,
                                                                      nullptr, nullptr));
}

}  // namespace

AudioPlayBuffer* OpenAudioPlayBuffer(AudioServer* server, uint32_t frequency, uint32_t channels,
                                     uint32_t bitsPerSample, uint32_t bytes) {
  const pa_sample_spec spec{PlaySampleFormat(bitsPerSample), frequency,
                            static_cast<uint8_t>(std::min<uint32_t>(channels, 255))};
  if (server == nullptr || channels == 0 || channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
    return nullptr;
  }
  auto* buffer = new AudioPlayBuffer;
  buffer->server = server;
  buffer->frameBytes = static_cast<uint32_t>(pa_frame_size(&spec));
  buffer->silence = bitsPerSample == 8 ? 0x80 : 0;
  buffer->bytes.assign(bytes / buffer->frameBytes * buffer->frameBytes, buffer->silence);
  buffer->leadBytes = PlayLeadBytes(spec, static_cast<uint32_t>(buffer->bytes.size()), buffer->frameBytes);
  bool ready = false;
  {
    LoopLock lock(server);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    buffer->stream = pa_stream_new(server->context, "Playback", &spec, &map);
    if (buffer->stream != nullptr) {
      pa_stream_set_state_callback(buffer->stream, PulseDetail::SignalLoopOnStream, server->loop);
      pa_stream_set_write_callback(buffer->stream, FeedPlayStream, buffer);
      pa_buffer_attr attributes;
      attributes.maxlength = static_cast<uint32_t>(-1);
      attributes.tlength = buffer->leadBytes;
      attributes.prebuf = static_cast<uint32_t>(-1);
      attributes.minreq = std::max(buffer->frameBytes, buffer->leadBytes / 8 / buffer->frameBytes * buffer->frameBytes);
      attributes.fragsize = static_cast<uint32_t>(-1);
      ready = pa_stream_connect_playback(buffer->stream, nullptr, &attributes,
                                         static_cast<pa_stream_flags_t>(
                                             PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY |
                                             PA_STREAM_AUTO_TIMING_UPDATE),
                                         nullptr, nullptr) >= 0 &&
              PulseDetail::WaitForStreamReady(server, buffer->stream);
      if (!ready) {
        EndPlayStream(buffer->stream);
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
    EndPlayStream(buffer->stream);
  }
  ReleaseAudioServer(buffer->server);
  delete buffer;
}

uint32_t GetAudioPlayBufferSize(AudioPlayBuffer* buffer) {
  return static_cast<uint32_t>(buffer->bytes.size());
}

void WriteAudioPlayBuffer(AudioPlayBuffer* buffer, uint32_t offset, const void* data, uint32_t count) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  const size_t size = buffer->bytes.size();
  if (offset < size) {
    std::memcpy(buffer->bytes.data() + offset, data, std::min<size_t>(count, size - offset));
  }
}

bool PlayAudioPlayBuffer(AudioPlayBuffer* buffer, bool looping) {
  LoopLock lock(buffer->server);
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    buffer->playing = !buffer->bytes.empty();
    buffer->looping = looping;
    if (buffer->corked) {
      ForgetHanded(buffer);
    }
  }
  if (!buffer->corked) {
    return true;
  }
  // The silence the server took while it rested is not played first.
  PulseDetail::WaitForOperation(buffer->server, pa_stream_flush(buffer->stream, nullptr, nullptr));
  return SetPlayCorked(buffer, false);
}

void StopAudioPlayBuffer(AudioPlayBuffer* buffer) {
  LoopLock lock(buffer->server);
  const uint64_t unheard = UnheardBytes(buffer);
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    buffer->playing = false;
    buffer->cursor = HeardCursor(buffer, unheard);
    ForgetHanded(buffer);
  }
  PulseDetail::WaitForOperation(buffer->server, pa_stream_flush(buffer->stream, nullptr, nullptr));
  if (!buffer->corked) {
    SetPlayCorked(buffer, true);
  }
}

uint32_t GetAudioPlayCursor(AudioPlayBuffer* buffer) {
  LoopLock lock(buffer->server);
  const uint64_t unheard = UnheardBytes(buffer);
  std::lock_guard<std::mutex> guard(buffer->lock);
  return HeardCursor(buffer, unheard);
}

uint32_t GetAudioWriteCursor(AudioPlayBuffer* buffer) {
  std::lock_guard<std::mutex> guard(buffer->lock);
  return buffer->cursor;
}

void SetAudioPlayCursor(AudioPlayBuffer* buffer, uint32_t position) {
  LoopLock lock(buffer->server);
  {
    std::lock_guard<std::mutex> guard(buffer->lock);
    const auto size = static_cast<uint32_t>(buffer->bytes.size());
    position = std::min(position, size);
    buffer->cursor = position == size ? 0 : position / buffer->frameBytes * buffer->frameBytes;
    ForgetHanded(buffer);
  }
  if (!buffer->corked) {
    PulseDetail::WaitForOperation(buffer->server, pa_stream_flush(buffer->stream, nullptr, nullptr));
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
  return PulseDetail::WaitForOperation(
      buffer->server, pa_context_set_sink_input_volume(buffer->server->context, pa_stream_get_index(buffer->stream),
                                                       &volume, nullptr, nullptr));
}

}  // namespace ZPlatform
