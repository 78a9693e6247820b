// Capture devices of the sound card layer (ALSA): what a machine without a
// sound server records from. A device opens in the format its reader asks
// for; the card layer converts where the device cannot.
//
// Threads: a started stream captures on a thread of its own, which hands
// each period to the listener; StopAudioCapture joins it, and the listener
// is not called after it returns.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/zorvik_api.h"
#include "linux/platform/pf_audio.h"

namespace ZPlatform {

struct AudioCaptureStream;

// Interleaved PCM: 8-bit unsigned or 16-bit signed little-endian samples.
struct AudioCaptureFormat {
  uint32_t frequency = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
};

// The devices the card layer names for capture (name opens, description in
// one line); its dummy device "null" is left out. False when the layer
// cannot list.
ZORVIK_API bool ListAudioCaptureDevices(std::vector<AudioSourceInfo>& devices);
// Opens the device in the format; null when the device, its configuration
// or the format is refused.
ZORVIK_API AudioCaptureStream* OpenAudioCapture(const char* name, const AudioCaptureFormat& format);
// Captures in periods of about periodFrames frames with a buffer of two
// periods; false when the device refuses or no thread starts.
ZORVIK_API bool StartAudioCapture(AudioCaptureStream* stream, unsigned periodFrames,
                                  AudioRecordListener* listener);
// Stops capturing; the stream stays open for another start.
ZORVIK_API void StopAudioCapture(AudioCaptureStream* stream);
// Stops and closes. Null is ignored.
ZORVIK_API void CloseAudioCapture(AudioCaptureStream* stream);

}  // namespace ZPlatform
