// What the WVZ sound decoder and encoder share of the lapped transform.
#include "common/codec/oxmir_sound_subband.h"

#include <array>
#include <cmath>
#include <numbers>

#include "common/codec/oxmir_transform.h"

namespace OXMIR {

namespace {

// Holds the format checks, stream state and arithmetic that sound coding and decoding have in
// common. BeginFormat() accepts a format and sizes the work arrays, and SoundSubBlockConfig::Set()
// derives the band layout from which BuildSoundWeightCurve() expands a weight code into one weight
// per coefficient. The pair rotation and the byte planes each come with their inverse, and the two
// directions must stay exact counterparts.
constexpr unsigned kSoundBandFields = 1u << kSoundBandFieldBits;

struct SoundAngleTable {
  float fCos[4];
  float fSin[4];
};

const SoundAngleTable& SoundAngles() {
  static const SoundAngleTable table = [] {
    SoundAngleTable t{};
    for (int n = 0; n < 4; ++n) {
      t.fCos[n] = static_cast<float>(std::cos(n * std::numbers::pi / 8));
      t.fSin[n] = static_cast<float>(std::sin(n * std::numbers::pi / 8));
    }
    return t;
  }();
  return table;
}

}  // namespace

bool IsSupportedSoundFormat(const SOUND_INFORMATION& info) {
  if (info.nChannels != 1 && info.nChannels != 2) {
    return false;
  }
  // Lossless sound must name kSoundHuffmanBytes itself; the kSoundHuffman alias is accepted only
  // for the lossy transforms.
  if (info.dwTransformation == kSoundLossless) {
    return info.nArchitecture == kSoundHuffmanBytes && (info.nBitsPerSample == 8 || info.nBitsPerSample == 16);
  }
  if (info.dwTransformation != kSoundLappedTransform && info.dwTransformation != kSoundJointStereoTransform) {
    return false;
  }
  bool bCoder = info.nArchitecture == kSoundHuffman || info.nArchitecture == kSoundHuffmanBytes ||
                info.nArchitecture == kSoundGamma || info.nArchitecture == kSoundOXMIR;
  return bCoder && info.nBitsPerSample == 16 && info.nLappedDegree == 1 &&
         info.nSubbandDegree >= kMinSoundSubbandDegree && info.nSubbandDegree <= kMaxSoundSubbandDegree;
}

int SoundCodingState::BeginFormat(const SOUND_INFORMATION& info, unsigned nFloatArrays) {
  ReleaseBuffers();
  m_info = info;
  m_bResetPending = true;
  m_bFormatValid = IsSupportedSoundFormat(info);
  // A mono stream may carry the joint-stereo code; it is accepted but has no pairs to rotate.
  m_bJointStereo = info.dwTransformation == kSoundJointStereoTransform && info.nChannels == 2;
  // Lossless sound is done here, without transform tables or float arrays.
  if (!m_bFormatValid || info.dwTransformation == kSoundLossless) {
    return m_bFormatValid ? 0 : 1;
  }
  // The tables must exist before Set() takes its rotation pointer from them.
  InitializeTransformTables();
  // Three arrays at degree 10 make 3 << 10 = 3072 floats, and FloatArray(2) starts at 2048.
  m_floats.SetLength(nFloatArrays << info.nSubbandDegree);
  m_config.Set(static_cast<int>(info.nSubbandDegree));
  return 0;
}

void SoundCodingState::SetConfig(int nDegree) {
  if (nDegree != m_config.nDegree) {
    m_config.Set(nDegree);
  }
}

void SoundCodingState::ReleaseBuffers() {
  m_floats.RemoveAll();
  m_values.RemoveAll();
  m_bytes.RemoveAll();
  // Degree 0 matches no real sub-block, so the next SetConfig() computes afresh.
  m_config = {};
  m_bFormatValid = false;
}

// Call once per block: the pending reset is used up by the first call, even when the header asks
// for one itself.
bool SoundCodingState::TakeModelReset(const SOUND_BLOCK_HEADER& header) {
  bool bReset = (header.nFlags & kSoundBlockResetModels) != 0 || m_bResetPending;
  m_bResetPending = false;
  return bReset;
}

void SoundSubBlockConfig::Set(int nNewDegree) {
  nDegree = nNewDegree;
  N = 1u << nNewDegree;
  pRotation = GetRotationTable(nNewDegree);
  // For N = 1024 this is 16, the starts are 0, 16, 32, 64 and so on up to 1024, and the centres
  // are 8, 24, 48 up to 768. Below degree 6 it would be 0 and the bands would collapse.
  unsigned nBand = N >> 6;
  nBandStart[0] = 0;
  for (int j = 1; j < 8; ++j) {
    nBandStart[j] = nBand << (j - 1);
  }
  fCentre[0] = static_cast<float>(nBand) / 2;
  for (int j = 1; j < 7; ++j) {
    fCentre[j] = 1.5f * static_cast<float>(nBand << (j - 1));
  }
}

float SoundBandWeight(unsigned nField) {
  static const std::array<float, kSoundBandFields> weights = [] {
    std::array<float, kSoundBandFields> a{};
    for (unsigned f = 0; f < kSoundBandFields; ++f) {
      // Two steps of the field halve or double the weight: 15 gives 1, 17 gives 0.5 and 13 gives
      // 2.
      a[f] = static_cast<float>(1.0 / std::exp2((static_cast<int>(f) - static_cast<int>(kSoundBandFieldUnity)) / 2.0));
    }
    return a;
  }();
  return weights[nField & (kSoundBandFields - 1)];
}

void BuildSoundWeightCurve(const SoundSubBlockConfig& config, uint32_t dwWeightCode, float* w) {
  float a[kSoundWeightedBands + 2];
  for (int k = 0; k < kSoundWeightedBands; ++k) {
    // The sixth field's shift leaves the odd-weight bits above it, which SoundBandWeight() masks
    // off.
    a[k + 1] = SoundBandWeight(dwWeightCode >> (kSoundBandFieldBits * k));
  }
  a[kSoundWeightedBands + 1] = 1.0f;
  const float* c = config.fCentre;
  const unsigned N = config.N;
  unsigned i = 0;
  for (; i < N && static_cast<float>(i) < c[0]; ++i) {
    w[i] = a[1];
  }
  for (int j = 1; j <= kSoundWeightedBands; ++j) {
    for (; i < N && static_cast<float>(i) < c[j]; ++i) {
      // With centres 8 and 24 and weights 2 and 1, coefficient 16 gets 2 - 8 / 16 = 1.5.
      w[i] = a[j] + (a[j + 1] - a[j]) * (static_cast<float>(i) - c[j - 1]) / (c[j] - c[j - 1]);
    }
  }
  for (; i < N; ++i) {
    w[i] = 1.0f;
  }
  // Codes 0 to 3 give factors 1, 1.5, 2 and 2.5, applied past the last centre too.
  float fOdd = static_cast<float>((dwWeightCode >> kSoundOddWeightShift) + 2) / 2;
  for (i = 15; i < N; i += 16) {
    w[i] = w[i] * fOdd;
  }
}

void RotateSoundPairs(float* x0, float* x1, unsigned nFirst, unsigned nStep, unsigned nEnd, unsigned nAngle,
                      bool bBackward) {
  const SoundAngleTable& angles = SoundAngles();
  float fCos = angles.fCos[nAngle & 3];
  // Negating only the sine reverses the angle, so a backward pass undoes a forward one up to
  // rounding.
  float fSin = bBackward ? -angles.fSin[nAngle & 3] : angles.fSin[nAngle & 3];
  for (unsigned i = nFirst; i < nEnd; i += nStep) {
    // Both inputs are copied first because x0[i] is overwritten before x1[i] is computed.
    float a = x0[i];
    float b = x1[i];
    x0[i] = a * fCos - b * fSin;
    x1[i] = b * fCos + a * fSin;
  }
}

uint8_t SoundHighPlaneByte(uint16_t wValue) {
  auto nHigh = static_cast<uint8_t>(wValue >> 8);
  // -3 is 0xFFFD: its low byte has the top bit set, so FF is stored as 00. By the same rule 200,
  // 0x00C8, stores FF.
  return (wValue & 0x80) != 0 ? static_cast<uint8_t>(nHigh ^ 0xFF) : nHigh;
}

int16_t JoinSoundPlaneBytes(uint8_t nHigh, uint8_t nLow) {
  // The low byte is stored unchanged, so its top bit tells whether the high byte was inverted.
  unsigned nTop = (nLow & 0x80) != 0 ? nHigh ^ 0xFFu : nHigh;
  return static_cast<int16_t>(static_cast<uint16_t>(nTop << 8 | nLow));
}

void SplitSoundPlanes(const int16_t* pValues, unsigned nUnits, unsigned nRowLength, uint8_t* pPlanes) {
  uint8_t* pHigh = pPlanes;
  uint8_t* pLow = pPlanes + static_cast<size_t>(nUnits) * nRowLength;
  // Two rows of three values are visited in the order 0, 3, 1, 4, 2, 5, with the low plane
  // starting at byte 6. pPlanes needs two bytes per value.
  for (unsigned i = 0; i < nRowLength; ++i) {
    for (unsigned r = 0; r < nUnits; ++r) {
      auto wValue = static_cast<uint16_t>(pValues[static_cast<size_t>(r) * nRowLength + i]);
      *pHigh++ = SoundHighPlaneByte(wValue);
      *pLow++ = static_cast<uint8_t>(wValue);
    }
  }
}

void JoinSoundPlanes(const uint8_t* pPlanes, unsigned nUnits, unsigned nRowLength, int16_t* pValues) {
  const uint8_t* pHigh = pPlanes;
  const uint8_t* pLow = pPlanes + static_cast<size_t>(nUnits) * nRowLength;
  // The loops must nest as in SplitSoundPlanes(), or values would land in the wrong rows.
  for (unsigned i = 0; i < nRowLength; ++i) {
    for (unsigned r = 0; r < nUnits; ++r) {
      pValues[static_cast<size_t>(r) * nRowLength + i] = JoinSoundPlaneBytes(*pHigh++, *pLow++);
    }
  }
}

}  // namespace OXMIR
