// ZorvikGL::ZGLSoundFormat: the PCM format record that every sound producer
// and consumer exchanges (decoders report it, players and recorders are
// opened with it, the streaming server builds one from a client's request).
#pragma once

#include <cstdint>

namespace ZorvikGL {

// The only sample format kind: interleaved linear PCM, little-endian, 8-bit
// samples unsigned, wider samples signed.
inline constexpr uint32_t formatSoundLinearPCM = 0;

struct ZGLSoundFormat {
  uint32_t format;         // formatSoundLinearPCM
  uint32_t frequency;      // sample frames per second
  uint32_t channels;       // interleaved channels
  uint32_t bitsPerSample;  // bits of one sample of one channel

  // Bytes of one sample frame, the division done first: a format below 8
  // bits has no sample frames (0).
  uint32_t GetBlockAlign() const { return channels * (bitsPerSample / 8); }
  // Bytes per second.
  uint32_t GetBytesPerSecond() const { return GetBlockAlign() * frequency; }
};

}  // namespace ZorvikGL
