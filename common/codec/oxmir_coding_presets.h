// Ready-made codec settings: nine sound presets (the sound encoder's tuning
// values and the lossy fields of a sound information record, from the finest
// and largest, row 0, to the coarsest, row 8), seven OXQ image presets and
// the default OXQ coding parameters.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_image_information.h"
#include "common/codec/oxmir_sound_information.h"

namespace OXMIR {

// The OXQ encoder's coding parameters: sixteen 4-byte fields.
struct IMAGE_ENCODER_PARAMETER {
  uint32_t dwFlags;                     // bit 0 goes into options bit 2 of a lossy stream
  float fLuminanceLow;                  // quantisation curve
  float fChromaLow;
  float fLuminanceMid;
  float fChromaMid;
  float fLuminanceHigh;
  float fChromaHigh;
  int32_t nLuminanceZeroThreshold;
  int32_t nChromaZeroThreshold;
  int32_t nLuminanceCoefficientLimit;
  int32_t nChromaCoefficientLimit;
  int32_t nKeyFrameThreshold;           // media writer
  float fForwardDifferenceFactor;       // media writer
  float fBidirectionalFactor;           // media writer
  int32_t nUpperByteTarget;             // rate control
  int32_t nLowerByteTarget;
};

static_assert(sizeof(IMAGE_ENCODER_PARAMETER) == 64);

inline constexpr int kSoundPresetCount = 9;
inline constexpr int kImagePresetCount = 7;

// Writes the default coding parameters.
ZORVIK_API void SetDefaultImageParameters(IMAGE_ENCODER_PARAMETER& params);

// Writes every field of the row into the parameters and, into the image
// information, the version, the row's transformation, architecture -1, the
// row's sampling and block degree 3; the format, size and bits per pixel stay
// the caller's. 0, or 1 for a row outside 0 .. 6, which changes nothing.
ZORVIK_API int SetImagePreset(int nRow, IMAGE_ENCODER_PARAMETER& params, IMAGE_INFORMATION& info);

// Writes the row's tuning values into the parameters and, into the sound
// information, the version, the transformation (joint stereo when the row
// uses it and the record has two channels), architecture -1, the reserved
// field 0, the row's subband degree and lapped degree 1; channels,
// frequency, total sample count and bits per sample stay the caller's. 0, or
// 1 for a row outside 0 .. 8 (rows come from clients' requests), which
// changes nothing.
ZORVIK_API int SetSoundPreset(int nRow, SOUND_CODING_PARAMETERS& params, SOUND_INFORMATION& info);

}  // namespace OXMIR
