// Capture devices of the sound card layer (ALSA), for machines without a
// sound server.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "linux/platform/pf_audio_capture.h"

namespace ZPlatform {

struct AudioCaptureStream {
  snd_pcm_t* pcm = nullptr;
  AudioCaptureFormat format;
  unsigned frameBytes = 0;
  unsigned periodFrames = 0;
  AudioRecordListener* listener = nullptr;
  int wake = -1;  // signalled by StopAudioCapture
  std::thread thread;
};

namespace {

// The card layer's line breaks in descriptions become ", ", so that a
// device's name is one line.
std::string OneLineCaptureDescription(const char* description) {
  std::string line;
  for (const char* at = description; *at != 0; ++at) {
    if (*at == '\n') {
      line += ", ";
    } else {
      line += *at;
    }
  }
  return line;
}

// Sets the stream's format with periods of about periodFrames and a buffer
// of two periods; the card layer converts what the device cannot do.
bool SetCaptureParameters(AudioCaptureStream* stream, unsigned periodFrames) {
  snd_pcm_hw_params_t* parameters;
  snd_pcm_hw_params_alloca(&parameters);
  snd_pcm_t* pcm = stream->pcm;
  const snd_pcm_format_t format =
      stream->format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  snd_pcm_uframes_t period = periodFrames;
  snd_pcm_uframes_t buffer = 2 * static_cast<snd_pcm_uframes_t>(periodFrames);
  int direction = 0;
  if (snd_pcm_hw_params_any(pcm, parameters) < 0 ||
      snd_pcm_hw_params_set_rate_resample(pcm, parameters, 1) < 0 ||
      snd_pcm_hw_params_set_access(pcm, parameters, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(pcm, parameters, format) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, parameters, stream->format.channels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, parameters, stream->format.frequency, 0) < 0 ||
      snd_pcm_hw_params_set_period_size_near(pcm, parameters, &period, &direction) < 0 ||
      snd_pcm_hw_params_set_buffer_size_near(pcm, parameters, &buffer) < 0 ||
      snd_pcm_hw_params(pcm, parameters) < 0) {
    return false;
  }
  stream->periodFrames = static_cast<unsigned>(period);
  return true;
}

// The capture thread: waits for a period or the wake handle, hands each
// period to the listener, recovers from overruns.
void RunCaptureThread(AudioCaptureStream* stream) {
  const int count = snd_pcm_poll_descriptors_count(stream->pcm);
  std::vector<pollfd> waits(static_cast<size_t>(count > 0 ? count : 0) + 1);
  waits[0] = {stream->wake, POLLIN, 0};
  snd_pcm_poll_descriptors(stream->pcm, waits.data() + 1, static_cast<unsigned>(count));
  std::vector<unsigned char> period(static_cast<size_t>(stream->periodFrames) * stream->frameBytes);
  for (;;) {
    if (poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
      return;
    }
    if ((waits[0].revents & POLLIN) != 0) {
      return;
    }
    const snd_pcm_sframes_t frames = snd_pcm_readi(stream->pcm, period.data(), stream->periodFrames);
    if (frames > 0) {
      stream->listener->OnAudioRecorded(period.data(),
                                        static_cast<size_t>(frames) * stream->frameBytes);
    } else if (frames != -EAGAIN &&
               (snd_pcm_recover(stream->pcm, static_cast<int>(frames), 1) < 0 ||
                snd_pcm_start(stream->pcm) < 0)) {
      // The device went away: nothing more will come.
      return;
    }
  }
}

}  // namespace

bool ListAudioCaptureDevices(std::vector<AudioSourceInfo>& devices) {
  devices.clear();
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
    return false;
  }
  for (void** hint = hints; *hint != nullptr; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* description = snd_device_name_get_hint(*hint, "DESC");
    char* direction = snd_device_name_get_hint(*hint, "IOID");
    // No direction means both.
    if (name != nullptr && std::string(name) != "null" &&
        (direction == nullptr || std::string(direction) == "Input")) {
      AudioSourceInfo device;
      device.name = name;
      device.description = description != nullptr ? OneLineCaptureDescription(description) : device.name;
      devices.push_back(std::move(device));
    }
    free(name);
    free(description);
    free(direction);
  }
  snd_device_name_free_hint(hints);
  return true;
}

AudioCaptureStream* OpenAudioCapture(const char* name, const AudioCaptureFormat& format) {
  if (name == nullptr || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
      format.channels == 0 || format.frequency == 0) {
    return nullptr;
  }
  auto* stream = new AudioCaptureStream;
  stream->format = format;
  stream->frameBytes = format.channels * format.bitsPerSample / 8;
  // Non-blocking: the capture thread waits in poll, where Stop reaches it.
  if (snd_pcm_open(&stream->pcm, name, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0) {
    delete stream;
    return nullptr;
  }
  if (!SetCaptureParameters(stream, format.frequency / 16 != 0 ? format.frequency / 16 : 1)) {
    CloseAudioCapture(stream);
    return nullptr;
  }
  return stream;
}

bool StartAudioCapture(AudioCaptureStream* stream, unsigned periodFrames,
                       AudioRecordListener* listener) {
  if (stream == nullptr || listener == nullptr || stream->thread.joinable() || periodFrames == 0 ||
      !SetCaptureParameters(stream, periodFrames) || snd_pcm_prepare(stream->pcm) < 0) {
    return false;
  }
  stream->wake = eventfd(0, EFD_CLOEXEC);
  if (stream->wake < 0 || snd_pcm_start(stream->pcm) < 0) {
    StopAudioCapture(stream);
    return false;
  }
  stream->listener = listener;
  try {
    stream->thread = std::thread(RunCaptureThread, stream);
  } catch (const std::system_error&) {
    StopAudioCapture(stream);
    return false;
  }
  return true;
}

void StopAudioCapture(AudioCaptureStream* stream) {
  if (stream == nullptr) {
    return;
  }
  if (stream->thread.joinable()) {
    const uint64_t one = 1;
    while (write(stream->wake, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    stream->thread.join();
  }
  if (stream->wake >= 0) {
    close(stream->wake);
    stream->wake = -1;
  }
  snd_pcm_drop(stream->pcm);
  stream->listener = nullptr;
}

void CloseAudioCapture(AudioCaptureStream* stream) {
  if (stream == nullptr) {
    return;
  }
  StopAudioCapture(stream);
  snd_pcm_close(stream->pcm);
  delete stream;
}

}  // namespace ZPlatform
