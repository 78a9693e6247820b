// Recording sources and record streams of the sound server.
#include <pulse/pulseaudio.h>

#include <algorithm>

#include "linux/platform/pf_audio.h"
#include "linux/platform/pf_pulse_connection.h"

namespace ZPlatform {

using PulseDetail::LoopLock;

// A record stream and what it reports to.
struct AudioRecordStream {
  AudioServer* server = nullptr;
  pa_stream* stream = nullptr;
  AudioRecordListener* listener = nullptr;
};

namespace {

// How much sound the server gathers before it hands it over: little delay,
// few wake-ups.
constexpr uint32_t kRecordFragmentMilliseconds = 20;

void AddListedSource(pa_context* context, const pa_source_info* info, int last, void* list) {
  if (last != 0 || info == nullptr) {
    return;
  }
  AudioSourceInfo source;
  source.name = info->name != nullptr ? info->name : "";
  source.description = info->description != nullptr ? info->description : source.name;
  source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
  source.frequency = info->sample_spec.rate;
  source.channels = info->sample_spec.channels;
  static_cast<std::vector<AudioSourceInfo>*>(list)->push_back(std::move(source));
}

// Hands every fragment the server has delivered to the listener.
void DeliverRecorded(pa_stream* stream, size_t bytes, void* self) {
  auto* record = static_cast<AudioRecordStream*>(self);
  for (;;) {
    const void* data = nullptr;
    size_t size = 0;
    if (pa_stream_peek(stream, &data, &size) < 0 || size == 0) {
      return;
    }
    // A hole (lost sound) has no data: it is dropped.
    if (data != nullptr) {
      record->listener->OnAudioRecorded(data, size);
    }
    pa_stream_drop(stream);
  }
}

// Under the loop's lock: detaches the callbacks and ends the stream.
void EndRecordStream(pa_stream* stream) {
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_set_read_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

}  // namespace

bool ListAudioSources(AudioServer* server, std::vector<AudioSourceInfo>& sources) {
  sources.clear();
  std::vector<AudioSourceInfo> listed;
  bool done;
  {
    LoopLock lock(server);
    done = PulseDetail::WaitForOperation(
        server, pa_context_get_source_info_list(server->context, AddListedSource, &listed));
  }
  if (!done) {
    return false;
  }
  // Inputs first, monitors after them, each in the server's order.
  std::stable_partition(listed.begin(), listed.end(),
                        [](const AudioSourceInfo& source) { return !source.monitor; });
  sources = std::move(listed);
  return true;
}

AudioRecordStream* OpenAudioRecordStream(AudioServer* server, const AudioSourceInfo& source,
                                         AudioRecordListener* listener) {
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, source.frequency,
                            static_cast<uint8_t>(std::min<uint32_t>(source.channels, 255))};
  if (listener == nullptr || !pa_sample_spec_valid(&spec)) {
    return nullptr;
  }
  auto* record = new AudioRecordStream;
  record->server = server;
  record->listener = listener;
  bool ready = false;
  {
    LoopLock lock(server);
    // Whatever the channel count, each channel gets a position.
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    record->stream = pa_stream_new(server->context, "Recording", &spec, &map);
    if (record->stream != nullptr) {
      pa_stream_set_state_callback(record->stream, PulseDetail::SignalLoopOnStream, server->loop);
      pa_stream_set_read_callback(record->stream, DeliverRecorded, record);
      pa_buffer_attr attributes;
      attributes.maxlength = static_cast<uint32_t>(-1);
      attributes.tlength = static_cast<uint32_t>(-1);
      attributes.prebuf = static_cast<uint32_t>(-1);
      attributes.minreq = static_cast<uint32_t>(-1);
      attributes.fragsize = static_cast<uint32_t>(
          pa_usec_to_bytes(kRecordFragmentMilliseconds * PA_USEC_PER_MSEC, &spec));
      ready = pa_stream_connect_record(record->stream, source.name.c_str(), &attributes,
                                       PA_STREAM_ADJUST_LATENCY) >= 0 &&
              PulseDetail::WaitForStreamReady(server, record->stream);
      if (!ready) {
        EndRecordStream(record->stream);
      }
    }
  }
  if (!ready) {
    delete record;
    return nullptr;
  }
  PulseDetail::RetainAudioServer(server);
  return record;
}

void CloseAudioRecordStream(AudioRecordStream* stream) {
  if (stream == nullptr) {
    return;
  }
  {
    LoopLock lock(stream->server);
    EndRecordStream(stream->stream);
  }
  ReleaseAudioServer(stream->server);
  delete stream;
}

}  // namespace ZPlatform
