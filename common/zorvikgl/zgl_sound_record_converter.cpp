// Conversion of recorded device frames into the reader's PCM format.
#include "common/zorvikgl/zgl_sound_record_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZorvikGL {

namespace {

// The work buffers hold at most this many samples (32 MiB each), whatever
// the formats ask.
constexpr uint64_t kMaxConverterWorkSamples = uint64_t{1} << 24;

int16_t ConvertFloatSample(const uint8_t* sample) {
  float value;
  std::memcpy(&value, sample, sizeof(value));
  const float scaled = value * 32768.0f;
  if (scaled >= 32767.0f) {
    return 32767;
  }
  if (scaled <= -32768.0f) {
    return -32768;
  }
  // Not a number: silence.
  if (scaled != scaled) {
    return 0;
  }
  return static_cast<int16_t>(std::lrint(scaled));
}

int16_t ConvertDeviceSample(const uint8_t* sample, unsigned bits) {
  switch (bits) {
    case 8:
      return static_cast<int16_t>((sample[0] - 128) * 256);
    case 16:
      return static_cast<int16_t>(sample[0] | sample[1] << 8);
    case 24:
      return static_cast<int16_t>(sample[1] | sample[2] << 8);
    case 32:
      return ConvertFloatSample(sample);
    default:
      return 0;
  }
}

unsigned SoundFormatFrameBytes(const ZGLSoundFormat& format) {
  return (format.channels * format.bitsPerSample) / 8;
}

}  // namespace

void ZGLSoundRecordConverter::SetFormats(const ZGLSoundFormat& device,
                                         const ZGLSoundFormat& requested) {
  m_device = device;
  m_requested = requested;
  m_nDeviceFrameBytes = SoundFormatFrameBytes(device);
  m_nOutputFrameBytes = SoundFormatFrameBytes(requested);
  RestartCounters();
}

void ZGLSoundRecordConverter::RestartCounters() {
  m_nConsumedFrames = 0;
  m_nProducedFrames = 0;
  m_nTakenFrames = 0;
  m_nPlannedFrames = 0;
}

unsigned ZGLSoundRecordConverter::GetDeviceBytesWanted(unsigned outputBytes) const {
  if (m_nDeviceFrameBytes == 0 || m_nOutputFrameBytes == 0 || m_requested.frequency == 0) {
    return 0;
  }
  const uint64_t frames = outputBytes / m_nOutputFrameBytes;
  const uint64_t needed = frames * m_device.frequency / m_requested.frequency;
  const uint64_t mostFrames = 0xFFFFFFFFu / m_nDeviceFrameBytes;
  return static_cast<unsigned>(std::min(needed, mostFrames) * m_nDeviceFrameBytes);
}

unsigned ZGLSoundRecordConverter::Take(const void* device, unsigned deviceBytes,
                                       unsigned outputBytes) {
  m_nTakenFrames = 0;
  m_nPlannedFrames = 0;
  const unsigned wanted = GetDeviceBytesWanted(outputBytes);
  if (wanted == 0 || m_device.frequency == 0 || device == nullptr) {
    return 0;
  }
  const uint64_t mostFrames = kMaxConverterWorkSamples / m_requested.channels;
  const auto frames = static_cast<unsigned>(
      std::min<uint64_t>(std::min(deviceBytes, wanted) / m_nDeviceFrameBytes, mostFrames));
  if (frames == 0) {
    return 0;
  }
  // The output frame count that the device frames consumed so far reach; the
  // product is exact for any frequencies.
  const unsigned __int128 reach =
      static_cast<unsigned __int128>(m_nConsumedFrames + frames) * m_requested.frequency;
  const auto target = static_cast<uint64_t>(reach / m_device.frequency);
  if (target <= m_nProducedFrames) {
    return 0;
  }
  const uint64_t room = std::min<uint64_t>(outputBytes / m_nOutputFrameBytes, mostFrames);
  const auto planned = static_cast<unsigned>(std::min(target - m_nProducedFrames, room));
  ConvertDeviceFrames(static_cast<const uint8_t*>(device), frames);
  m_nConsumedFrames += frames;
  m_nProducedFrames += planned;
  m_nTakenFrames = frames;
  m_nPlannedFrames = planned;
  return frames * m_nDeviceFrameBytes;
}

void ZGLSoundRecordConverter::ConvertDeviceFrames(const uint8_t* device, unsigned frames) {
  const unsigned channels = m_requested.channels;
  const unsigned deviceChannels = m_device.channels;
  const unsigned bits = m_device.bitsPerSample;
  const unsigned sampleBytes = bits / 8;
  const unsigned samples = frames * channels;
  if (m_arrayDevice.GetLength() < samples) {
    m_arrayDevice.SetLength(samples);
  }
  int16_t* out = m_arrayDevice.GetData();
  for (unsigned frame = 0; frame < frames; ++frame) {
    const uint8_t* in = device + static_cast<size_t>(frame) * m_nDeviceFrameBytes;
    for (unsigned c = 0; c < channels; ++c) {
      // A channel the device lacks repeats its last one.
      const unsigned source = std::min(c, deviceChannels - 1);
      *out++ = ConvertDeviceSample(in + source * sampleBytes, bits);
    }
  }
}

void ZGLSoundRecordConverter::Resample() {
  const unsigned channels = m_requested.channels;
  const unsigned frames = m_nTakenFrames;
  const unsigned planned = m_nPlannedFrames;
  const unsigned samples = planned * channels;
  if (m_arrayResampled.GetLength() < samples) {
    m_arrayResampled.SetLength(samples);
  }
  const int16_t* in = m_arrayDevice.GetData();
  int16_t* out = m_arrayResampled.GetData();
  // 32.32 fixed point: the output's first frame is the first device frame,
  // and the steps stay below the last one.
  const uint64_t step = (static_cast<uint64_t>(frames - 1) << 32) / planned;
  uint64_t position = 0;
  for (unsigned k = 0; k < planned; ++k, position += step) {
    const auto index = static_cast<unsigned>(position >> 32);
    // With one device frame the next one is that frame itself.
    const unsigned next = std::min(index + 1, frames - 1);
    const int fraction = static_cast<int>((position >> 24) & 0xFF);
    const int16_t* s0 = in + static_cast<size_t>(index) * channels;
    const int16_t* s1 = in + static_cast<size_t>(next) * channels;
    for (unsigned c = 0; c < channels; ++c) {
      *out++ = static_cast<int16_t>(s0[c] + (((s1[c] - s0[c]) * fraction) >> 8));
    }
  }
}

unsigned ZGLSoundRecordConverter::Produce(void* output) {
  const unsigned planned = m_nPlannedFrames;
  if (planned == 0 || output == nullptr) {
    return 0;
  }
  Resample();
  m_nTakenFrames = 0;
  m_nPlannedFrames = 0;
  const unsigned samples = planned * m_requested.channels;
  const int16_t* resampled = m_arrayResampled.GetData();
  if (m_requested.bitsPerSample == 16) {
    std::memcpy(output, resampled, static_cast<size_t>(samples) * 2);
    return samples * 2;
  }
  if (m_requested.bitsPerSample == 8) {
    auto* out = static_cast<uint8_t*>(output);
    for (unsigned i = 0; i < samples; ++i) {
      // The high byte, made unsigned.
      out[i] = static_cast<uint8_t>((static_cast<uint16_t>(resampled[i]) >> 8) ^ 0x80);
    }
    return samples;
  }
  return 0;
}

}  // namespace ZorvikGL
