// The WVZ sound decoder.
#include "common/codec/oxmir_sound_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_transform.h"
#include "common/system/s_limits.h"

namespace OXMIR {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLSoundDecoder, "OXMIR::ZGLSoundDecoder", VKLObject)

namespace {

// Work arrays of 2^degree floats: an overlap and a dequantisation array per
// channel, the weight curve, the synthesis input, the output and the
// transform's scratch.
constexpr unsigned kDecoderFloatArrays = 8;

// (x[i], x[i + 1]) <- ((x[i + 1] + x[i]) / 2, (x[i] - x[i + 1]) / 2) for even i.
void HalveDecodedPairs(float* x, unsigned N) {
  for (unsigned i = 0; i < N; i += 2) {
    float a = x[i];
    float b = x[i + 1];
    x[i] = (b + a) / 2;
    x[i + 1] = (a - b) / 2;
  }
}

}  // namespace

int ZGLSoundDecoder::Initialize(const SOUND_INFORMATION& info) {
  Release();
  if (BeginFormat(info, kDecoderFloatArrays) != 0 || info.dwTransformation == kSoundLossless) {
    return m_bFormatValid ? 0 : 1;
  }
  for (unsigned c = 0; c < 2; ++c) {
    m_channels[c].pOverlap = FloatArray(2 * c);
    m_channels[c].pWork = FloatArray(2 * c + 1);
  }
  m_pWeights = FloatArray(4);
  m_pSynthesis = FloatArray(5);
  m_pOutput = FloatArray(6);
  m_pTransformWork = FloatArray(7);
  return 0;
}

void ZGLSoundDecoder::Release() {
  ReleaseBuffers();
  m_entries.RemoveAll();
  for (ChannelState& channel : m_channels) {
    channel = {};
  }
  m_pWeights = m_pSynthesis = m_pOutput = m_pTransformWork = nullptr;
}

int ZGLSoundDecoder::DecodeSoundBlock(ZGLDecodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header,
                                      void* pSamples, size_t nCapacity) {
  if (!m_bFormatValid) {
    return 1;
  }
  size_t nNeeded = size_t{header.nSampleCount} * m_info.nChannels;
  int nResult = 1;
  if (header.nSampleCount <= SSystem::kMaxSoundBlockSamples && nNeeded <= nCapacity) {
    nResult = DecodeBlock(bitStream, header, pSamples);
  }
  size_t nZero = std::min(nNeeded, nCapacity) * (m_info.nBitsPerSample == 8 ? 1 : 2);
  if (nResult != 0 && nZero != 0) {
    std::memset(pSamples, 0, nZero);
  }
  return nResult;
}

int ZGLSoundDecoder::DecodeBlock(ZGLDecodeBitStream& bitStream, const SOUND_BLOCK_HEADER& header, void* pSamples) {
  m_pBitStream = &bitStream;
  bitStream.DiscardBuffer();
  if (m_info.dwTransformation == kSoundLossless) {
    return m_info.nBitsPerSample == 8 ? DecodeLossless8(header, static_cast<uint8_t*>(pSamples))
                                      : DecodeLossless16(header, static_cast<int16_t*>(pSamples));
  }
  return DecodeLossy(header, static_cast<int16_t*>(pSamples));
}

bool ZGLSoundDecoder::ReadHuffmanBytes(const SOUND_BLOCK_HEADER& header, size_t nCount) {
  m_huffman.AttachBitStream(m_pBitStream);
  if (TakeModelReset(header)) {
    m_huffman.PrepareToDecode(kSoundHuffmanMode);
  }
  m_bytes.Reserve(static_cast<unsigned>(nCount));
  return m_huffman.Read(m_bytes.GetData(), static_cast<unsigned>(nCount)) == nCount && !m_pBitStream->HasEnded();
}

// Channel-planar byte differences, summed per channel from 0.
int ZGLSoundDecoder::DecodeLossless8(const SOUND_BLOCK_HEADER& header, uint8_t* pSamples) {
  const size_t nCount = header.nSampleCount;
  const unsigned nChannels = m_info.nChannels;
  if (!ReadHuffmanBytes(header, nCount * nChannels)) {
    return 1;
  }
  const uint8_t* pDelta = m_bytes.GetData();
  for (unsigned c = 0; c < nChannels; ++c, pDelta += nCount) {
    uint8_t nSum = 0;
    for (size_t k = 0; k < nCount; ++k) {
      nSum = static_cast<uint8_t>(nSum + pDelta[k]);
      pSamples[k * nChannels + c] = nSum;
    }
  }
  return 0;
}

// Per channel the high bytes and then the low bytes of second differences.
int ZGLSoundDecoder::DecodeLossless16(const SOUND_BLOCK_HEADER& header, int16_t* pSamples) {
  const size_t nCount = header.nSampleCount;
  const unsigned nChannels = m_info.nChannels;
  if (!ReadHuffmanBytes(header, 2 * nCount * nChannels)) {
    return 1;
  }
  const uint8_t* pHigh = m_bytes.GetData();
  for (unsigned c = 0; c < nChannels; ++c, pHigh += 2 * nCount) {
    const uint8_t* pLow = pHigh + nCount;
    uint16_t wDifference = 0;
    uint16_t wSample = 0;
    for (size_t k = 0; k < nCount; ++k) {
      auto wValue = static_cast<uint16_t>(JoinSoundPlaneBytes(pHigh[k], pLow[k]));
      wDifference = static_cast<uint16_t>(wDifference + wValue);
      wSample = static_cast<uint16_t>(wSample + wDifference);
      pSamples[k * nChannels + c] = static_cast<int16_t>(wSample);
    }
  }
  return 0;
}

int ZGLSoundDecoder::DecodeLossy(const SOUND_BLOCK_HEADER& header, int16_t* pSamples) {
  const unsigned nBlocks = SoundBlockCount(header.nSampleCount, m_info.nSubbandDegree);
  if (m_pBitStream->GetBit() != 0 || !ReadHeaderSection(nBlocks) || m_pBitStream->GetBit() != 0 ||
      !ReadValues(header, nBlocks)) {
    return 1;
  }
  Synthesize(header, pSamples);
  return 0;
}

// The next nBits (1 to 32) of the bit stream; false when the data ends first.
bool ZGLSoundDecoder::ReadField(int nBits, uint32_t& dwValue) {
  uint64_t dwBits = 0;
  while (nBits > 0) {
    if (m_pBitStream->RefillBuffer() != 0) {
      return false;
    }
    int nTake = std::min(nBits, m_pBitStream->GetBitCount());
    dwBits = dwBits << nTake | m_pBitStream->GetBitRegister() >> (32 - nTake);
    m_pBitStream->SkipBits(nTake);
    nBits -= nTake;
  }
  dwValue = static_cast<uint32_t>(dwBits);
  return true;
}

// The division, weight and scale codes of the whole block, as entries in the
// order in which their values are stored. Per channel (or once for both in
// joint stereo) each block's division code is followed by the post entry of
// the run it ends, if any, and then by its sub-blocks' entries; the final
// post entries end the section.
bool ZGLSoundDecoder::ReadHeaderSection(unsigned nBlocks) {
  const int nDegree = static_cast<int>(m_info.nSubbandDegree);
  const unsigned nWalks = m_bJointStereo ? 1 : m_info.nChannels;
  int nPrevious[2] = {-1, -1};
  m_entries.SetLength(0);
  for (unsigned k = 0; k < nBlocks; ++k) {
    for (unsigned c = 0; c < nWalks; ++c) {
      auto nChannel = static_cast<uint8_t>(m_bJointStereo ? kBothChannels : c);
      uint32_t nDivision;
      if (!ReadField(kSoundDivisionBits, nDivision) || nDegree - static_cast<int>(nDivision) < kMinSoundSubBlockDegree) {
        return false;
      }
      bool bChanged = static_cast<int>(nDivision) != nPrevious[c];
      if (bChanged && k > 0 && !ReadEntry(SoundSubBlockKind::kPost, nChannel, nDegree - nPrevious[c])) {
        return false;
      }
      for (unsigned j = 0; j < (1u << nDivision); ++j) {
        auto kind = j == 0 && bChanged ? SoundSubBlockKind::kLead : SoundSubBlockKind::kInternal;
        if (!ReadEntry(kind, nChannel, nDegree - static_cast<int>(nDivision))) {
          return false;
        }
      }
      nPrevious[c] = static_cast<int>(nDivision);
    }
  }
  for (unsigned c = 0; c < nWalks && nBlocks != 0; ++c) {
    auto nChannel = static_cast<uint8_t>(m_bJointStereo ? kBothChannels : c);
    if (!ReadEntry(SoundSubBlockKind::kPost, nChannel, nDegree - nPrevious[c])) {
      return false;
    }
  }
  return true;
}

// A scale code of 0 would divide zero by zero: only damage writes it.
bool ZGLSoundDecoder::ReadEntry(SoundSubBlockKind kind, uint8_t nChannel, int nDegree) {
  SubBlockEntry entry{};
  entry.kind = kind;
  entry.nChannel = nChannel;
  entry.nDegree = static_cast<uint8_t>(nDegree);
  uint32_t dwRevolve = 0;
  uint32_t dwScale;
  if (m_bJointStereo) {
    int nBits = kind == SoundSubBlockKind::kInternal ? kSoundInternalRevolveBits : kSoundEdgeRevolveBits;
    if (!ReadField(nBits, dwRevolve)) {
      return false;
    }
  }
  if (!ReadField(kSoundWeightBits, entry.dwWeightCode) || !ReadField(kSoundScaleBits, dwScale) || dwScale == 0) {
    return false;
  }
  entry.nRevolve = static_cast<uint8_t>(dwRevolve);
  entry.wScaleCode = static_cast<uint16_t>(dwScale);
  m_entries.Add(entry);
  return true;
}

// The quantised values, L per channel (L the sample count padded to whole
// blocks), in storage order. A complete block never needs a bit beyond its
// own data, so one that does was cut short.
bool ZGLSoundDecoder::ReadValues(const SOUND_BLOCK_HEADER& header, unsigned nBlocks) {
  const unsigned B = 1u << m_info.nSubbandDegree;
  const unsigned nCount = nBlocks * B * m_info.nChannels;
  m_values.Reserve(nCount);
  int16_t* pValues = m_values.GetData();
  switch (m_info.nArchitecture) {
    case kSoundGamma:
      m_gamma.AttachBitStream(m_pBitStream);
      m_gamma.PrepareToDecode();
      return m_gamma.DecodeSymbols16(pValues, nCount) == nCount && !m_pBitStream->HasEnded();
    case kSoundOXMIR:
      m_oxmir.AttachBitStream(m_pBitStream);
      if (TakeModelReset(header)) {
        m_oxmir.PrepareToDecode();
      } else {
        m_oxmir.RestartCode();
      }
      // The range decoder reads zeros past the end of the data: a code cut
      // short may still deliver every value.
      return m_oxmir.DecodeSymbols16(pValues, nCount) == nCount && !m_pBitStream->HasEnded();
    default: {
      if (!ReadHuffmanBytes(header, size_t{2} * nCount)) {
        return false;
      }
      unsigned nUnits = m_bJointStereo ? nBlocks : nBlocks * m_info.nChannels;
      if (nUnits != 0) {
        JoinSoundPlanes(m_bytes.GetData(), nUnits, nCount / nUnits, pValues);
      }
      return true;
    }
  }
}

// Walks the entries in storage order: each one's values are dequantised,
// rotated back between the channels in joint stereo, and synthesised per
// channel.
void ZGLSoundDecoder::Synthesize(const SOUND_BLOCK_HEADER& header, int16_t* pSamples) {
  const unsigned nChannels = m_info.nChannels;
  for (unsigned c = 0; c < nChannels; ++c) {
    m_channels[c].nPosition = 0;
    m_channels[c].nRemaining = header.nSampleCount;
  }
  const int16_t* pValues = m_values.GetData();
  for (const SubBlockEntry& entry : m_entries) {
    SetConfig(entry.nDegree);
    const unsigned N = m_config.N;
    BuildSoundWeightCurve(m_config, entry.dwWeightCode, m_pWeights);
    m_pWeights[N - 1] = entry.wScaleCode;
    if (entry.nChannel != kBothChannels) {
      ChannelState& channel = m_channels[entry.nChannel];
      pValues = Dequantize(entry, pValues, channel.pWork);
      SynthesizeChannel(entry.kind, channel, pSamples + entry.nChannel);
      continue;
    }
    float* x0 = m_channels[0].pWork;
    float* x1 = m_channels[1].pWork;
    pValues = Dequantize(entry, pValues, x0);
    pValues = Dequantize(entry, pValues, x1);
    if (entry.kind == SoundSubBlockKind::kInternal) {
      RotateSoundPairs(x0, x1, 0, 2, N, entry.nRevolve >> 2, false);
      RotateSoundPairs(x0, x1, 1, 2, N, entry.nRevolve, false);
    } else {
      RotateSoundPairs(x0, x1, 0, 1, N, entry.nRevolve, false);
    }
    SynthesizeChannel(entry.kind, m_channels[0], pSamples);
    SynthesizeChannel(entry.kind, m_channels[1], pSamples + 1);
  }
}

// x[i] = q[i] * S * sqrt(2 / N) / w[i] in double precision; a lead or post
// sub-block has its stored values at the odd positions and zeros between.
const int16_t* ZGLSoundDecoder::Dequantize(const SubBlockEntry& entry, const int16_t* pValues, float* x) {
  const unsigned N = m_config.N;
  const double dRoot = std::sqrt(2.0 / N);
  const int32_t nScale = entry.wScaleCode;
  const float* w = m_pWeights;
  if (entry.kind == SoundSubBlockKind::kInternal) {
    for (unsigned i = 0; i < N; ++i) {
      x[i] = static_cast<float>(static_cast<double>(pValues[i] * nScale) * dRoot / w[i]);
    }
    return pValues + N;
  }
  for (unsigned i = 0; i < N; i += 2) {
    x[i] = 0.0f;
    x[i + 1] = static_cast<float>(static_cast<double>(pValues[i / 2] * nScale) * dRoot / w[i + 1]);
  }
  return pValues + N / 2;
}

// The steps after dequantisation for one channel: the inverse rotation
// cascade, then a lead fills the overlap, and an internal or post sub-block
// joins its values with the overlap into the previous sub-block's
// coefficients, transforms them back and outputs what is left of the
// channel's samples.
void ZGLSoundDecoder::SynthesizeChannel(SoundSubBlockKind kind, ChannelState& channel, int16_t* pOutput) {
  const unsigned N = m_config.N;
  float* x = channel.pWork;
  RotateInverse(x, m_config.pRotation, m_config.nDegree);
  if (kind == SoundSubBlockKind::kLead) {
    for (unsigned i = 0; i < N; i += 2) {
      x[i] = x[i + 1];
    }
    HalveDecodedPairs(x, N);
    std::swap(channel.pWork, channel.pOverlap);
    return;
  }
  if (kind == SoundSubBlockKind::kPost) {
    for (unsigned i = 0; i < N; i += 2) {
      x[i] = -x[i + 1];
    }
  }
  HalveDecodedPairs(x, N);
  const float* v = channel.pOverlap;
  float* y = m_pSynthesis;
  for (unsigned i = 0; i < N; i += 2) {
    y[i] = x[i + 1] + v[i];
    y[i + 1] = v[i] - x[i + 1];
  }
  if (kind == SoundSubBlockKind::kInternal) {
    std::swap(channel.pWork, channel.pOverlap);
  }
  InverseDCT(m_pOutput, y, 1, m_pTransformWork, m_config.nDegree);
  auto n = static_cast<unsigned>(std::min<size_t>(N, channel.nRemaining));
  const unsigned nChannels = m_info.nChannels;
  RoundFloatToInt16(pOutput + channel.nPosition * nChannels, static_cast<int>(nChannels), m_pOutput, n);
  channel.nPosition += n;
  channel.nRemaining -= n;
}

}  // namespace OXMIR
