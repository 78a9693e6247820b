// What the WVZ sound decoder and encoder share of the lapped transform: the
// sub-block configuration of one degree, the weight curve that a weight code
// describes, the joint-stereo pair rotation and the layout of the Huffman
// byte planes. Both sides call the same functions, so the encoder quantises
// with exactly the weights that the decoder divides by.
#pragma once

#include <cstdint>

#include "common/codec/oxmir_sound_information.h"
#include "common/system/s_array.h"

namespace OXMIR {

// A coded block cuts each channel into blocks of 2^degree samples, and each
// block into 2^D sub-blocks (D the block's 2-bit division code) of at least
// 2^6 samples. Along a channel the sub-blocks form runs of one division: a
// lead sub-block fills the overlap buffer, each internal one yields the
// samples of the sub-block before it, and a post sub-block, which has no
// input of its own, yields those of the run's last.
enum class SoundSubBlockKind : uint8_t { kLead, kInternal, kPost };

inline constexpr int kMinSoundSubBlockDegree = 6;
inline constexpr int kMinSoundSubbandDegree = 8;
inline constexpr int kMaxSoundSubbandDegree = 12;
inline constexpr unsigned kMaxSoundSubBlockLength = 1u << kMaxSoundSubbandDegree;

// Bits of the block layout's fields.
inline constexpr int kSoundDivisionBits = 2;
inline constexpr int kSoundWeightBits = 32;
inline constexpr int kSoundScaleBits = 16;
inline constexpr int kSoundEdgeRevolveBits = 2;      // lead and post entries
inline constexpr int kSoundInternalRevolveBits = 4;  // even angle << 2 | odd angle

// Weight codes: six 5-bit band fields (the band weight 2^(-(field - 15) / 2))
// and the odd weight in bits 30 and 31.
inline constexpr int kSoundWeightedBands = 6;
inline constexpr int kSoundBandFieldBits = 5;
inline constexpr uint32_t kSoundBandFieldUnity = 15;
inline constexpr int kSoundOddWeightShift = 30;

// The mode of the Huffman coder of the sound blocks: one tree per previous
// byte.
inline constexpr int kSoundHuffmanMode = 1;

// Formats the decoder and the encoder take: lossless 8- or 16-bit sound
// through the Huffman coder, or lossy 16-bit sound in blocks of 2^8 to 2^12
// samples with lapped degree 1, through any of the coders; one or two
// channels.
bool IsSupportedSoundFormat(const SOUND_INFORMATION& info);

// Blocks of 2^degree samples that hold nSampleCount samples, the last one
// padded with zeros (counted in 64 bits: the count comes from outside).
inline unsigned SoundBlockCount(uint32_t nSampleCount, uint32_t nDegree) {
  return static_cast<unsigned>((uint64_t{nSampleCount} + (uint64_t{1} << nDegree) - 1) >> nDegree);
}

// Values a lead or post sub-block stores: those at the odd positions.
inline unsigned SoundStoredValues(SoundSubBlockKind kind, unsigned N) {
  return kind == SoundSubBlockKind::kInternal ? N : N / 2;
}

// Sub-blocks of 2^degree samples: the rotation table of that degree and the
// seven bands of the weight curve, [0, B), [B, 2B), [2B, 4B) … [32B, 64B)
// with B = 2^(degree - 6), and their centres.
struct SoundSubBlockConfig {
  int nDegree = 0;
  unsigned N = 0;
  const float* pRotation = nullptr;
  unsigned nBandStart[8] = {};  // band j is [nBandStart[j], nBandStart[j + 1])
  float fCentre[7] = {};

  // Needs the transform tables; degree 6 to 12.
  void Set(int nDegree);
};

// The band weight of a 5-bit field of a weight code.
float SoundBandWeight(unsigned nField);

// What the decoder and the encoder keep of a stream: its format, the
// sub-block configuration in use, their work arrays and whether the adaptive
// models must start afresh.
class SoundCodingState {
 protected:
  // Takes the format: 0, or 1 when neither side codes it. A lossy format
  // gets nFloatArrays work arrays of 2^degree floats, zeroed, and the
  // configuration of that degree.
  int BeginFormat(const SOUND_INFORMATION& info, unsigned nFloatArrays);
  void ReleaseBuffers();
  // Work array i of a lossy format.
  float* FloatArray(unsigned i) { return m_floats.GetData() + (size_t{i} << m_info.nSubbandDegree); }
  // The configuration of that degree, unless it is the one in use.
  void SetConfig(int nDegree);
  // Whether the Huffman or OXMIR models start afresh with this block: when
  // it asks for it, and with the first block of a format, whose coder has
  // no models yet (both sides agree, so a stream that never asks decodes).
  bool TakeModelReset(const SOUND_BLOCK_HEADER& header);

  SOUND_INFORMATION m_info{};
  bool m_bFormatValid = false;
  bool m_bJointStereo = false;  // joint stereo with two channels
  bool m_bResetPending = true;
  SoundSubBlockConfig m_config;
  SSystem::SArray<float> m_floats;
  SSystem::SArray<int16_t> m_values;
  SSystem::SArray<uint8_t> m_bytes;
};

// The weight curve of a weight code: band weight a_1 below the first centre,
// linear between neighbouring centres, 1 from the last centre on (a_7), and
// the odd weight (bits 30 and 31 + 2) / 2 on every sixteenth coefficient
// from 15. w holds config.N floats.
void BuildSoundWeightCurve(const SoundSubBlockConfig& config, uint32_t dwWeightCode, float* w);

// Rotates the pairs (x0[i], x1[i]) for i = nFirst, nFirst + nStep, … below
// nEnd by nAngle × pi/8 (nAngle 0 to 3): (a, b) becomes
// (a cos - b sin, b cos + a sin). bBackward rotates by -nAngle × pi/8.
void RotateSoundPairs(float* x0, float* x1, unsigned nFirst, unsigned nStep, unsigned nEnd, unsigned nAngle,
                      bool bBackward);

// The byte planes of 16-bit values: all high bytes, then all low bytes, each
// plane listing the values as a matrix of nUnits rows of nRowLength values
// column by column. A high byte is stored XOR 0xFF when its low byte's top
// bit is set, so that small negative values have high bytes of 0.
uint8_t SoundHighPlaneByte(uint16_t wValue);
int16_t JoinSoundPlaneBytes(uint8_t nHigh, uint8_t nLow);
void SplitSoundPlanes(const int16_t* pValues, unsigned nUnits, unsigned nRowLength, uint8_t* pPlanes);
void JoinSoundPlanes(const uint8_t* pPlanes, unsigned nUnits, unsigned nRowLength, int16_t* pValues);

}  // namespace OXMIR
