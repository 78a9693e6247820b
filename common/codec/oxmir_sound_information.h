// The records of coded WVZ sound: the 40-byte sound information record that
// describes a stream (the media container's "SoundInf" chunk, and the header
// of every sound datagram of the streaming server) and the 8-byte header of
// one coded block. Both are little-endian on disk and on the wire and are
// read and written field by field.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

// Transformations of the sound information record.
inline constexpr uint32_t kSoundLappedTransform = 5;
inline constexpr uint32_t kSoundJointStereoTransform = 0x105;
inline constexpr uint32_t kSoundLossless = 0x03020000;

// Entropy coders of the block data (the record's architecture field).
inline constexpr int32_t kSoundHuffman = -1;        // read as kSoundHuffmanBytes
inline constexpr int32_t kSoundGamma = -2;
inline constexpr int32_t kSoundHuffmanBytes = -4;
inline constexpr int32_t kSoundOXMIR = -16;

// The version the coding presets write; readers do not test it.
inline constexpr uint32_t kSoundInformationVersion = 0x00020300;

struct ZORVIK_API SOUND_INFORMATION {
  static constexpr unsigned kSize = 40;

  uint32_t dwVersion;
  uint32_t dwTransformation;  // kSoundLappedTransform, kSoundJointStereoTransform or kSoundLossless
  int32_t nArchitecture;      // kSoundGamma, kSoundOXMIR, kSoundHuffman or kSoundHuffmanBytes
  uint32_t nChannels;         // 1 or 2
  uint32_t nFrequency;        // samples per second per channel; not used by the codec
  uint32_t dwReserved;
  uint32_t nSubbandDegree;    // lossy: blocks of 2^degree samples per channel, 8 to 12
  uint32_t nSampleCount;      // samples per channel of the whole stream; not used by the codec
  uint32_t nLappedDegree;     // lossy: 1
  uint32_t nBitsPerSample;    // lossy: 16; lossless: 8 or 16

  void Read(const uint8_t* pBytes);
  void Write(uint8_t* pBytes) const;
};

// Bit 0 of the block header's flags: the adaptive models of the Huffman and
// OXMIR coders start afresh with this block, so it decodes alone.
inline constexpr uint8_t kSoundBlockResetModels = 0x01;

struct ZORVIK_API SOUND_BLOCK_HEADER {
  static constexpr unsigned kSize = 8;

  uint8_t nVersion;       // written 1
  uint8_t nFlags;         // kSoundBlockResetModels; other bits 0
  uint16_t wReserved;
  uint32_t nSampleCount;  // samples per channel in the block

  void Read(const uint8_t* pBytes);
  void Write(uint8_t* pBytes) const;
};

// The tuning values of the sound encoder; the defaults are the values every
// encoder starts with, the coding presets give others.
struct SOUND_CODING_PARAMETERS {
  double dLowWeight = 4.0;     // reference level of the lowest bands
  double dMiddleWeight = 3.0;  // reference level of the middle bands
  // Divisor of the energy estimate that sets each sub-block's quantiser step:
  // larger values give finer quantisation.
  double dPowerScale = 0.5;
  // 0 to 3, carried in the top two bits of every weight code: coefficients
  // 15, 31, 47, ... are weighted by (odd weight + 2) / 2.
  int32_t nOddWeight = 1;
  // A 64-sample segment whose activity reaches this multiple of the mean of
  // the segments before it marks a transient.
  int32_t nPreEchoThreshold = 2;
};

static_assert(sizeof(SOUND_INFORMATION) == SOUND_INFORMATION::kSize);
static_assert(sizeof(SOUND_BLOCK_HEADER) == SOUND_BLOCK_HEADER::kSize);

}  // namespace OXMIR
