// The WVZ sound encoder.
#include "common/codec/oxmir_sound_encoder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_transform.h"
#include "common/system/s_limits.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundEncoder, "OXMIR::ZGLSoundEncoder", VKLObject)

namespace {

// Work arrays of 2^degree floats: per channel the overlap, the block's samples
// and the coded coefficients; the transform's input, output and scratch; the
// weight curve.
constexpr unsigned kEncoderFloatArrays = 10;

constexpr unsigned kTransientSegment = 64;
constexpr int kTransientDivision = 2;

// The largest weighted coefficient over this is the least scale code.
constexpr double kScaleFloorDivisor = 30720.0;
constexpr double kBandLevelExponent = 0.85;

// The sub-blocks of a division code are quantised a little coarser the
// shorter they are: power scale × 1.0625^D.
constexpr float kDivisionPowerScale[4] = {1.0f, 1.0625f, 1.0625f * 1.0625f, 1.0625f * 1.0625f * 1.0625f};

// The angle code of the pairs (a[i], b[i]), i = nFirst, nFirst + 2, …: the
// multiple of pi/8 nearest to the direction of their summed magnitudes, a
// pair whose signs differ counting with its two values swapped.
unsigned StereoAngleCode(const float* a, const float* b, unsigned nFirst, unsigned nStep, unsigned N) {
  float x = 0.0f;
  float y = 0.0f;
  for (unsigned i = nFirst; i < N; i += nStep) {
    float fa = std::fabs(a[i]);
    float fb = std::fabs(b[i]);
    if ((a[i] >= 0.0f) == (b[i] >= 0.0f)) {
      x += fa;
      y += fb;
    } else {
      x += fb;
      y += fa;
    }
  }
  float fCode = std::atan2(y, x) * 4.0f / static_cast<float>(std::numbers::pi / 2);
  return static_cast<unsigned>(static_cast<int>(std::nearbyint(fCode))) & 3;
}

}  // namespace

int ZGLSoundEncoder::Initialize(const SOUND_INFORMATION& info) {
  Release();
  if (BeginFormat(info, kEncoderFloatArrays) != 0 || info.dwTransformation == kSoundLossless) {
    return m_bFormatValid ? 0 : 1;
  }
  m_parameters = SOUND_CODING_PARAMETERS{};
  for (unsigned c = 0; c < 2; ++c) {
    m_channels[c].pOverlap = FloatArray(3 * c);
    m_channels[c].pBlock = FloatArray(3 * c + 1);
    m_channels[c].pCoded = FloatArray(3 * c + 2);
  }
  m_pInput = FloatArray(6);
  m_pSpectrum = FloatArray(7);
  m_pTransformWork = FloatArray(8);
  m_pWeights = FloatArray(9);
  return 0;
}

void ZGLSoundEncoder::Release() {
  ReleaseBuffers();
  for (ChannelState& channel : m_channels) {
    channel = {};
  }
  m_pInput = m_pSpectrum = m_pTransformWork = m_pWeights = nullptr;
  m_pNextValue = nullptr;
}

int ZGLSoundEncoder::EncodeSoundBlock(ZGLEncodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header,
                                      const void* pSamples) {
  if (!m_bFormatValid || header.nSampleCount > SSystem::kMaxSoundBlockSamples) {
    return 1;
  }
  m_pBitStream = &bitStream;
  if (m_info.dwTransformation == kSoundLossless) {
    return m_info.nBitsPerSample == 8 ? EncodeLossless8(header, static_cast<const uint8_t*>(pSamples))
                                      : EncodeLossless16(header, static_cast<const int16_t*>(pSamples));
  }
  return EncodeLossy(header, static_cast<const int16_t*>(pSamples));
}

int ZGLSoundEncoder::WriteHuffmanBytes(const SOUND_BLOCK_HEADER& header, const uint8_t* pBytes, size_t nCount) {
  m_huffman.AttachBitStream(m_pBitStream);
  if (TakeModelReset(header)) {
    m_huffman.PrepareToEncode(kSoundHuffmanMode);
  }
  bool bWritten = m_huffman.Write(pBytes, static_cast<unsigned>(nCount)) == nCount;
  return m_huffman.Flush() != 0 || !bWritten ? 1 : 0;
}

int ZGLSoundEncoder::EncodeLossless8(const SOUND_BLOCK_HEADER& header, const uint8_t* pSamples) {
  const size_t nCount = header.nSampleCount;
  const unsigned nChannels = m_info.nChannels;
  m_bytes.Reserve(static_cast<unsigned>(nCount * nChannels));
  uint8_t* pDelta = m_bytes.GetData();
  for (unsigned c = 0; c < nChannels; ++c) {
    uint8_t nPrevious = 0;
    for (size_t k = 0; k < nCount; ++k) {
      uint8_t nSample = pSamples[k * nChannels + c];
      *pDelta++ = static_cast<uint8_t>(nSample - nPrevious);
      nPrevious = nSample;
    }
  }
  return WriteHuffmanBytes(header, m_bytes.GetData(), nCount * nChannels);
}

int ZGLSoundEncoder::EncodeLossless16(const SOUND_BLOCK_HEADER& header, const int16_t* pSamples) {
  const size_t nCount = header.nSampleCount;
  const unsigned nChannels = m_info.nChannels;
  m_bytes.Reserve(static_cast<unsigned>(2 * nCount * nChannels));
  uint8_t* pHigh = m_bytes.GetData();
  for (unsigned c = 0; c < nChannels; ++c, pHigh += 2 * nCount) {
    uint8_t* pLow = pHigh + nCount;
    uint16_t wPreviousSample = 0;
    uint16_t wPreviousDifference = 0;
    for (size_t k = 0; k < nCount; ++k) {
      auto wSample = static_cast<uint16_t>(pSamples[k * nChannels + c]);
      auto wDifference = static_cast<uint16_t>(wSample - wPreviousSample);
      auto wValue = static_cast<uint16_t>(wDifference - wPreviousDifference);
      pHigh[k] = SoundHighPlaneByte(wValue);
      pLow[k] = static_cast<uint8_t>(wValue);
      wPreviousSample = wSample;
      wPreviousDifference = wDifference;
    }
  }
  return WriteHuffmanBytes(header, m_bytes.GetData(), 2 * nCount * nChannels);
}

int ZGLSoundEncoder::EncodeLossy(const SOUND_BLOCK_HEADER& header, const int16_t* pSamples) {
  const unsigned nBlocks = SoundBlockCount(header.nSampleCount, m_info.nSubbandDegree);
  m_values.Reserve((nBlocks << m_info.nSubbandDegree) * m_info.nChannels);
  m_pNextValue = m_values.GetData();
  m_pBitStream->PutNBits(0, 1);
  if (m_bJointStereo) {
    EncodeJointStereo(pSamples, header.nSampleCount, nBlocks);
  } else {
    EncodeChannels(pSamples, header.nSampleCount, nBlocks);
  }
  m_pBitStream->PutNBits(0, 1);
  // A bit stream that failed to write fails every later write and its flush.
  return WriteValues(header, nBlocks);
}

// The quantised values of the block in storage order; every coder ends with
// a flush of the bit stream, so blocks of any coder may follow one another.
int ZGLSoundEncoder::WriteValues(const SOUND_BLOCK_HEADER& header, unsigned nBlocks) {
  const unsigned nCount = nBlocks * (1u << m_info.nSubbandDegree) * m_info.nChannels;
  const int16_t* pValues = m_values.GetData();
  switch (m_info.nArchitecture) {
    case kSoundGamma: {
      m_gamma.AttachBitStream(m_pBitStream);
      bool bWritten = m_gamma.EncodeSymbols16(pValues, nCount) == nCount;
      return m_gamma.Flush() != 0 || !bWritten ? 1 : 0;
    }
    case kSoundOXMIR:
      m_oxmir.AttachBitStream(m_pBitStream);
      if (TakeModelReset(header)) {
        m_oxmir.PrepareToEncode();
      } else {
        m_oxmir.RestartCode();
      }
      m_oxmir.EncodeSymbols16(pValues, nCount);
      return m_oxmir.Flush();
    default: {
      m_bytes.Reserve(2 * nCount);
      unsigned nUnits = m_bJointStereo ? nBlocks : nBlocks * m_info.nChannels;
      if (nUnits != 0) {
        SplitSoundPlanes(pValues, nUnits, nCount / nUnits, m_bytes.GetData());
      }
      return WriteHuffmanBytes(header, m_bytes.GetData(), size_t{2} * nCount);
    }
  }
}

float ZGLSoundEncoder::SubBlockPowerScale(int nDivision) const {
  return static_cast<float>(m_parameters.dPowerScale) * kDivisionPowerScale[nDivision];
}

// Channel c's samples of block nBlock as floats, zeros past the sample count.
void ZGLSoundEncoder::LoadBlock(const int16_t* pSamples, size_t nSampleCount, unsigned nBlock, unsigned c) {
  const unsigned B = 1u << m_info.nSubbandDegree;
  const unsigned nChannels = m_info.nChannels;
  const size_t nFirst = size_t{nBlock} * B;
  const size_t nTake = std::min<size_t>(B, nSampleCount - nFirst);
  float* pBlock = m_channels[c].pBlock;
  const int16_t* pFrom = pSamples + nFirst * nChannels + c;
  for (size_t i = 0; i < nTake; ++i) {
    pBlock[i] = pFrom[i * nChannels];
  }
  std::fill(pBlock + nTake, pBlock + B, 0.0f);
}

// Division code 2 when a 64-sample segment's mean absolute step reaches the
// pre-echo threshold times the mean of the segments before it, else 0. A
// silent block is transient: 0 reaches threshold × 0.
int ZGLSoundEncoder::DetectDivision(const float* pBlock) const {
  const unsigned nSegments = (1u << m_info.nSubbandDegree) / kTransientSegment;
  double dSum = 0.0;
  for (unsigned s = 0; s < nSegments; ++s) {
    const float* x = pBlock + s * kTransientSegment;
    double dActivity = 0.0;
    for (unsigned k = 0; k + 1 < kTransientSegment; ++k) {
      dActivity += std::fabs(static_cast<double>(x[k + 1]) - static_cast<double>(x[k]));
    }
    dActivity /= kTransientSegment - 1;
    if (s >= 1 && m_parameters.nPreEchoThreshold * (dSum / s) <= dActivity) {
      return kTransientDivision;
    }
    dSum += dActivity;
  }
  return 0;
}

// Per channel: each block's division code; when it changes, the post
// sub-block of the run that ends (not at the first block) and a lead
// sub-block to start the new run; then the block's sub-blocks; at the end the
// post sub-block of every channel's last run.
void ZGLSoundEncoder::EncodeChannels(const int16_t* pSamples, size_t nSampleCount, unsigned nBlocks) {
  const int nDegree = static_cast<int>(m_info.nSubbandDegree);
  const unsigned nChannels = m_info.nChannels;
  const double dPowerScale = m_parameters.dPowerScale;
  int nPrevious[2] = {-1, -1};
  for (unsigned k = 0; k < nBlocks; ++k) {
    for (unsigned c = 0; c < nChannels; ++c) {
      LoadBlock(pSamples, nSampleCount, k, c);
      int nDivision = DetectDivision(m_channels[c].pBlock);
      m_pBitStream->PutNBits(static_cast<uint32_t>(nDivision) << 30, kSoundDivisionBits);
      bool bChanged = nDivision != nPrevious[c];
      if (bChanged && k > 0) {
        SetConfig(nDegree - nPrevious[c]);
        CodeChannelSubBlock(SoundSubBlockKind::kPost, c, nullptr, dPowerScale);
      }
      SetConfig(nDegree - nDivision);
      const double dScale = SubBlockPowerScale(nDivision);
      for (unsigned j = 0; j < (1u << nDivision); ++j) {
        auto kind = j == 0 && bChanged ? SoundSubBlockKind::kLead : SoundSubBlockKind::kInternal;
        CodeChannelSubBlock(kind, c, m_channels[c].pBlock + j * m_config.N, dScale);
      }
      nPrevious[c] = nDivision;
    }
  }
  for (unsigned c = 0; c < nChannels && nBlocks != 0; ++c) {
    SetConfig(nDegree - nPrevious[c]);
    CodeChannelSubBlock(SoundSubBlockKind::kPost, c, nullptr, dPowerScale);
  }
}

// As EncodeChannels with one division per block, the larger of the two
// channels' codes, and entries that cover both channels.
void ZGLSoundEncoder::EncodeJointStereo(const int16_t* pSamples, size_t nSampleCount, unsigned nBlocks) {
  const int nDegree = static_cast<int>(m_info.nSubbandDegree);
  const double dPowerScale = m_parameters.dPowerScale;
  int nPrevious = -1;
  for (unsigned k = 0; k < nBlocks; ++k) {
    LoadBlock(pSamples, nSampleCount, k, 0);
    LoadBlock(pSamples, nSampleCount, k, 1);
    int nDivision = std::max(DetectDivision(m_channels[0].pBlock), DetectDivision(m_channels[1].pBlock));
    m_pBitStream->PutNBits(static_cast<uint32_t>(nDivision) << 30, kSoundDivisionBits);
    bool bChanged = nDivision != nPrevious;
    if (bChanged && k > 0) {
      SetConfig(nDegree - nPrevious);
      CodeStereoSubBlock(SoundSubBlockKind::kPost, nullptr, nullptr, dPowerScale);
    }
    SetConfig(nDegree - nDivision);
    const double dScale = SubBlockPowerScale(nDivision);
    for (unsigned j = 0; j < (1u << nDivision); ++j) {
      auto kind = j == 0 && bChanged ? SoundSubBlockKind::kLead : SoundSubBlockKind::kInternal;
      unsigned nOffset = j * m_config.N;
      CodeStereoSubBlock(kind, m_channels[0].pBlock + nOffset, m_channels[1].pBlock + nOffset, dScale);
    }
    nPrevious = nDivision;
  }
  if (nBlocks != 0) {
    SetConfig(nDegree - nPrevious);
    CodeStereoSubBlock(SoundSubBlockKind::kPost, nullptr, nullptr, dPowerScale);
  }
}

void ZGLSoundEncoder::CodeChannelSubBlock(SoundSubBlockKind kind, unsigned c, const float* pInput,
                                          double dPowerScale) {
  Transform(kind, m_channels[c], pInput);
  const float* pCoded[1] = {m_channels[c].pCoded};
  Quantize(kind, pCoded, 1, dPowerScale);
}

// Both channels transformed, rotated pair by pair towards channel 0 (each
// parity by its own angle in an internal sub-block; the odd pairs alone in a
// lead or post one, whose even values then repeat the odd ones), and
// quantised with one weight curve.
void ZGLSoundEncoder::CodeStereoSubBlock(SoundSubBlockKind kind, const float* pInput0, const float* pInput1,
                                         double dPowerScale) {
  Transform(kind, m_channels[0], pInput0);
  Transform(kind, m_channels[1], pInput1);
  const unsigned N = m_config.N;
  float* x0 = m_channels[0].pCoded;
  float* x1 = m_channels[1].pCoded;
  if (kind == SoundSubBlockKind::kInternal) {
    unsigned nEven = StereoAngleCode(x0, x1, 0, 2, N);
    unsigned nOdd = StereoAngleCode(x0, x1, 1, 2, N);
    RotateSoundPairs(x0, x1, 0, 2, N, nEven, true);
    RotateSoundPairs(x0, x1, 1, 2, N, nOdd, true);
    m_pBitStream->PutNBits((nEven << 2 | nOdd) << 28, kSoundInternalRevolveBits);
  } else {
    unsigned nAngle = StereoAngleCode(x0, x1, 1, 2, N);
    RotateSoundPairs(x0, x1, 1, 2, N, nAngle, true);
    for (unsigned i = 0; i < N; i += 2) {
      x0[i] = x0[i + 1];
      x1[i] = x1[i + 1];
    }
    m_pBitStream->PutNBits(nAngle << 30, kSoundEdgeRevolveBits);
  }
  const float* pCoded[2] = {x0, x1};
  Quantize(kind, pCoded, 2, dPowerScale);
}

// The lapped transform of one sub-block of a channel (a post sub-block has
// zeros as input): the scaled DCT as sums and differences of neighbouring
// coefficients, each pair joined with the overlap of the previous sub-block
// (zeroed by a lead sub-block), and the rotation cascade. The DCT becomes the
// overlap of the next sub-block.
void ZGLSoundEncoder::Transform(SoundSubBlockKind kind, ChannelState& channel, const float* pInput) {
  const unsigned N = m_config.N;
  float* c = m_pSpectrum;
  if (kind == SoundSubBlockKind::kPost) {
    std::fill(c, c + N, 0.0f);
  } else {
    std::copy(pInput, pInput + N, m_pInput);
    ForwardDCT(c, 1, m_pInput, m_pTransformWork, m_config.nDegree);
    ScaleFloatArray(c, N, static_cast<float>(std::sqrt(2.0 / N)));
  }
  for (unsigned i = 0; i < N; i += 2) {
    float a = c[i];
    float b = c[i + 1];
    c[i] = b + a;
    c[i + 1] = a - b;
  }
  float* v = channel.pOverlap;
  if (kind == SoundSubBlockKind::kLead) {
    std::fill(v, v + N, 0.0f);
  }
  float* e = channel.pCoded;
  for (unsigned i = 0; i < N; i += 2) {
    e[i] = (v[i + 1] + c[i]) / 2;
    e[i + 1] = (c[i] - v[i + 1]) / 2;
  }
  RotateForward(e, m_config.pRotation, m_config.nDegree);
  std::swap(channel.pOverlap, m_pSpectrum);
}

// Fits the weight curve to the band levels of the coded coefficients of
// nChannels channels, derives the scale code from their weighted energy and
// the power scale, writes both codes and stores the quantised values (the odd
// positions alone for a lead or post sub-block), channel 0's first. Rounding
// is to nearest, ties to even.
void ZGLSoundEncoder::Quantize(SoundSubBlockKind kind, const float* const* pCoded, unsigned nChannels,
                               double dPowerScale) {
  const unsigned N = m_config.N;
  const double dLow = m_parameters.dLowWeight;
  const double dMiddle = m_parameters.dMiddleWeight;
  const double dRatio = dMiddle / dLow;
  const double dReference[kSoundWeightedBands] = {dLow * std::pow(dRatio, 0.25), dLow * std::pow(dRatio, 0.25),
                                                  dLow * std::pow(dRatio, 0.75), std::pow(dMiddle, 6.0 / 7),
                                                  std::pow(dMiddle, 4.0 / 7),    std::pow(dMiddle, 2.0 / 7)};
  double dLevel[7];
  for (int j = 0; j < 7; ++j) {
    double dSum = 0.0;
    for (unsigned c = 0; c < nChannels; ++c) {
      const float* e = pCoded[c];
      for (unsigned i = m_config.nBandStart[j]; i < m_config.nBandStart[j + 1]; ++i) {
        dSum += std::sqrt(std::fabs(static_cast<double>(e[i])));
      }
    }
    double dMean = dSum / (nChannels * (m_config.nBandStart[j + 1] - m_config.nBandStart[j]));
    dLevel[j] = dMean * dMean;
  }
  double dTop = dLevel[0];
  for (int j = 6; j >= 0; --j) {
    if (dLevel[j] >= 1.0) {
      dTop = dLevel[j];
      break;
    }
  }
  uint32_t dwWeightCode = static_cast<uint32_t>(m_parameters.nOddWeight & 3) << kSoundOddWeightShift;
  for (int k = 0; k < kSoundWeightedBands; ++k) {
    double dStep = 0.0;
    if (dTop >= 1.0) {
      double dOver = std::pow(dLevel[k] / dTop / dReference[k], kBandLevelExponent);
      if (dOver > 0.0) {
        dStep = std::clamp(std::nearbyint(2.0 * std::log2(dOver)), -15.0, 16.0);
      }
    }
    dwWeightCode |= static_cast<uint32_t>(static_cast<int>(dStep) + static_cast<int>(kSoundBandFieldUnity))
                    << (kSoundBandFieldBits * k);
  }
  float* w = m_pWeights;
  BuildSoundWeightCurve(m_config, dwWeightCode, w);

  float fLargest = 0.0f;
  double dRootSum = 0.0;
  for (unsigned c = 0; c < nChannels; ++c) {
    const float* e = pCoded[c];
    for (unsigned i = 0; i < N; ++i) {
      float y = std::fabs(w[i] * e[i]);
      fLargest = std::max(fLargest, y);
      if (y >= 1.0f) {
        dRootSum += std::sqrt(static_cast<double>(y));
      }
    }
  }
  double dEnergy = dRootSum / (nChannels * N);
  dEnergy = dEnergy * dEnergy;
  double dFloor = std::max(1.0, fLargest / kScaleFloorDivisor);
  dEnergy = dEnergy > dPowerScale ? dEnergy / dPowerScale : dFloor;
  auto wScale = static_cast<uint16_t>(std::min(65535.0, std::nearbyint(std::max(dFloor, dEnergy))));
  m_pBitStream->PutNBits(dwWeightCode, kSoundWeightBits);
  m_pBitStream->PutNBits(uint32_t{wScale} << 16, kSoundScaleBits);

  w[N - 1] = wScale;
  const float fScale = wScale;
  const unsigned nFirst = kind == SoundSubBlockKind::kInternal ? 0 : 1;
  const unsigned nStep = kind == SoundSubBlockKind::kInternal ? 1 : 2;
  for (unsigned c = 0; c < nChannels; ++c) {
    const float* e = pCoded[c];
    for (unsigned i = nFirst; i < N; i += nStep) {
      float fValue = std::clamp(std::nearbyint(w[i] * e[i] / fScale), -32768.0f, 32767.0f);
      *m_pNextValue++ = static_cast<int16_t>(fValue);
    }
  }
}

}  // namespace OXMIR
