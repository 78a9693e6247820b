// The coding presets.
#include "common/codec/oxmir_coding_presets.h"

namespace OXMIR {

namespace {

// Holds the preset tables and copies one chosen row into the caller's records. Each setter checks
// the row number before it writes, then fills the tuning values and part of the information
// record, leaving the other fields to the caller. The tables are constant, so calls share no
// changing state.
struct ImagePresetRow {
  uint32_t dwTransformation;
  uint32_t dwSampling;
  IMAGE_ENCODER_PARAMETER params;
};

// clang-format off
constexpr ImagePresetRow kImagePresets[kImagePresetCount] = {
  {1, kImageFullSampling,       {1, 0.5f,  0.35f, 0.3f,  0.25f,  0.2f,   0.2f,   0, 0, 64, 64, 288, 1.5f, 1.0f,  0,    0}},
  {1, kImageHalfChromaSampling, {1, 0.25f, 0.2f,  0.06f, 0.05f,  0.03f,  0.025f, 0, 0, 64, 64, 288, 1.5f, 1.0f,  0,    0}},
  {1, kImageHalfChromaSampling, {1, 0.2f,  0.18f, 0.05f, 0.04f,  0.025f, 0.02f,  1, 1, 63, 63, 288, 1.2f, 0.85f, 0,    0}},
  {1, kImageHalfChromaSampling, {1, 0.15f, 0.1f,  0.04f, 0.025f, 0.02f,  0.01f,  1, 1, 43, 43, 320, 1.2f, 0.85f, 8000, 6000}},
  {1, kImageHalfChromaSampling, {1, 0.15f, 0.1f,  0.03f, 0.02f,  0.02f,  0.01f,  1, 1, 36, 36, 384, 1.0f, 0.7f,  6000, 4000}},
  {5, kImageHalfChromaSampling, {1, 0.12f, 0.09f, 0.02f, 0.02f,  0.01f,  0.01f,  1, 1, 28, 28, 384, 0.9f, 0.6f,  4000, 3000}},
  {5, kImageHalfChromaSampling, {1, 0.12f, 0.09f, 0.02f, 0.02f,  0.01f,  0.01f,  2, 2, 28, 28, 384, 0.9f, 0.6f,  3000, 2000}},
};
// clang-format on

struct SoundPresetRow {
  int32_t nPowerScale;  // in 1/256
  int32_t nOddWeight;
  int32_t nPreEchoThreshold;
  uint32_t nSubbandDegree;
  bool bJointStereo;
};

// The row number is the index, so reordering rows changes what a given preset number means. Values
// are positional and follow the field order of SoundPresetRow.
constexpr SoundPresetRow kSoundPresets[kSoundPresetCount] = {
    {256, 0, 2, 9, false}, {140, 0, 2, 10, false}, {108, 0, 2, 10, true},
    {95, 1, 2, 10, true},  {85, 1, 2, 10, true},   {75, 1, 2, 10, true},
    {57, 2, 4, 11, true},  {49, 2, 6, 11, true},   {42, 2, 8, 12, true},
};

constexpr double kPresetLowWeight = 4.0;
constexpr double kPresetMiddleWeight = 3.0;

}  // namespace

void SetDefaultImageParameters(IMAGE_ENCODER_PARAMETER& params) {
  // Also positional, in the order of the struct's fields. Unlike the preset rows, the default
  // leaves dwFlags at 0.
  params = {0, 0.5f, 0.3f, 0.25f, 0.2f, 0.25f, 0.2f, 0, 0, 64, 64, 288, 1.0f, 0.9f, 0, 0};
}

int SetImagePreset(int nRow, IMAGE_ENCODER_PARAMETER& params, IMAGE_INFORMATION& info) {
  if (nRow < 0 || nRow >= kImagePresetCount) {
    return 1;
  }
  const ImagePresetRow& row = kImagePresets[nRow];
  // Replaces the whole record, so settings the caller made earlier in params are lost.
  params = row.params;
  info.dwVersion = kImageInformationVersion;
  info.dwTransformation = row.dwTransformation;
  info.nArchitecture = kImageGamma;
  info.dwSampling = row.dwSampling;
  info.nBlockDegree = 3;
  return 0;
}

int SetSoundPreset(int nRow, SOUND_CODING_PARAMETERS& params, SOUND_INFORMATION& info) {
  if (nRow < 0 || nRow >= kSoundPresetCount) {
    return 1;
  }
  const SoundPresetRow& row = kSoundPresets[nRow];
  params.dLowWeight = kPresetLowWeight;
  params.dMiddleWeight = kPresetMiddleWeight;
  // Row 0 gives 256 / 256 = 1.0 and row 1 gives 140 / 256 = 0.546875.
  params.dPowerScale = row.nPowerScale / 256.0;
  params.nOddWeight = row.nOddWeight;
  params.nPreEchoThreshold = row.nPreEchoThreshold;
  info.dwVersion = kSoundInformationVersion;
  // Reads nChannels, so the caller must set it before the call. Row 2 with one channel gets the
  // plain lapped transform.
  info.dwTransformation = row.bJointStereo && info.nChannels == 2 ? kSoundJointStereoTransform : kSoundLappedTransform;
  info.nArchitecture = kSoundHuffman;
  info.dwReserved = 0;
  info.nSubbandDegree = row.nSubbandDegree;
  info.nLappedDegree = 1;
  return 0;
}

}  // namespace OXMIR
