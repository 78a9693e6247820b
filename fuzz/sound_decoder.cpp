// WVZ sound decoder over arbitrary blocks, and encoder round trips of
// arbitrary samples. The first five bytes steer:
//   byte 0, bits 0-1: transformation (lapped, joint stereo, lossless, or a
//           raw 40-byte information record and 8-byte block header taken
//           from the input); bits 2-3: coder; bit 4: two channels; bit 5:
//           8-bit lossless samples; bits 6-7: 0-1 decode, 2 decode into a
//           buffer that is too small, 3 round trip;
//   byte 1: subband degree (8 + byte % 5) and the number of blocks the
//           rest is cut into (1 + byte / 5 % 3), which share the models;
//   bytes 2-3: samples per channel of each block (little-endian);
//   byte 4: block header flags.
// Every decode must end in 0 or 1, fill no more than its buffer and leave a
// failed block's values zero; a round trip must succeed, exactly for
// lossless sound.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/codec/oxmir_sound_encoder.h"
#include "entropy_fuzz_support.h"

namespace {

using EntropyFuzz::Check;

constexpr int32_t kArchitectures[4] = {OXMIR::kSoundGamma, OXMIR::kSoundOXMIR, OXMIR::kSoundHuffmanBytes,
                                       OXMIR::kSoundHuffman};
constexpr uint32_t kTransformations[3] = {OXMIR::kSoundLappedTransform, OXMIR::kSoundJointStereoTransform,
                                          OXMIR::kSoundLossless};
constexpr size_t kGuardBytes = 64;

OXMIR::SOUND_INFORMATION SteeredFormat(const uint8_t* pSteer) {
  OXMIR::SOUND_INFORMATION info{};
  info.dwVersion = OXMIR::kSoundInformationVersion;
  info.dwTransformation = kTransformations[pSteer[0] & 3];
  bool bLossless = info.dwTransformation == OXMIR::kSoundLossless;
  info.nArchitecture = bLossless ? OXMIR::kSoundHuffmanBytes : kArchitectures[(pSteer[0] >> 2) & 3];
  info.nChannels = (pSteer[0] & 0x10) != 0 ? 2 : 1;
  info.nFrequency = 22050;
  info.nSubbandDegree = 8 + pSteer[1] % 5;
  info.nLappedDegree = 1;
  info.nBitsPerSample = bLossless && (pSteer[0] & 0x20) != 0 ? 8 : 16;
  return info;
}

size_t ValueBytes(const OXMIR::SOUND_INFORMATION& info) { return info.nBitsPerSample == 8 ? 1 : 2; }

// Decodes one block into a buffer of nCapacity values followed by a guard.
void DecodeChecked(OXMIR::ZGLSoundDecoder& decoder, const OXMIR::SOUND_BLOCK_HEADER& header, const uint8_t* pData,
                   size_t nSize, size_t nCapacity) {
  const OXMIR::SOUND_INFORMATION& info = decoder.GetInformation();
  const size_t nValueBytes = ValueBytes(info);
  std::vector<uint8_t> output((nCapacity + kGuardBytes) * nValueBytes, 0xA5);
  EntropyFuzz::InputStream input(pData, nSize, ~0u);
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  int nResult = decoder.DecodeSoundBlock(reader, header, output.data(), nCapacity);
  Check(nResult == 0 || nResult == 1);
  size_t nFilled = std::min<size_t>(size_t{header.nSampleCount} * info.nChannels, nCapacity) * nValueBytes;
  Check(nResult == 0 || std::all_of(output.begin(), output.begin() + nFilled, [](uint8_t b) { return b == 0; }));
  Check(std::all_of(output.begin() + nFilled, output.end(), [](uint8_t b) { return b == 0xA5; }));
}

void Decode(const uint8_t* pData, size_t nSize) {
  const uint8_t nControl = pData[0];
  const size_t nBlocks = 1 + pData[1] / 5 % 3;
  size_t nSkip = 5;
  OXMIR::SOUND_INFORMATION info;
  OXMIR::SOUND_BLOCK_HEADER header;
  if ((nControl & 3) == 3) {
    nSkip += OXMIR::SOUND_INFORMATION::kSize + OXMIR::SOUND_BLOCK_HEADER::kSize;
    if (nSize < nSkip) {
      return;
    }
    info.Read(pData + 5);
    header.Read(pData + 5 + OXMIR::SOUND_INFORMATION::kSize);
  } else {
    info = SteeredFormat(pData);
    header = {1, pData[4], 0, static_cast<uint32_t>(pData[2] | pData[3] << 8)};
  }
  OXMIR::ZGLSoundDecoder decoder;
  if (decoder.Initialize(info) != 0) {
    return;
  }
  // Buffers beyond what any fuzz input could fill are left smaller, so such
  // counts fail at once, for speed.
  size_t nValues = size_t{header.nSampleCount} * info.nChannels;
  size_t nCapacity = (nControl >> 6) == 2 ? nValues / 2 : std::min<size_t>(nValues, 1u << 18);
  pData += nSkip;
  nSize -= nSkip;
  size_t nPart = nSize / nBlocks;
  for (size_t k = 0; k < nBlocks; ++k) {
    DecodeChecked(decoder, header, pData + k * nPart, k + 1 == nBlocks ? nSize - k * nPart : nPart, nCapacity);
  }
}

template <class Sample>
void RoundTrip(const OXMIR::SOUND_INFORMATION& info, uint8_t nPreset, uint8_t nFlags, const uint8_t* pData,
               size_t nSize) {
  const unsigned nChannels = info.nChannels;
  const size_t nFrames = nSize / sizeof(Sample) / nChannels;
  std::vector<Sample> samples(nFrames * nChannels);
  if (!samples.empty()) {
    std::memcpy(samples.data(), pData, samples.size() * sizeof(Sample));
  }
  OXMIR::ZGLSoundEncoder encoder;
  Check(encoder.Initialize(info) == 0);
  if (info.dwTransformation != OXMIR::kSoundLossless) {
    OXMIR::SOUND_INFORMATION presetInfo = info;
    Check(OXMIR::SetSoundPreset(nPreset % OXMIR::kSoundPresetCount, encoder.m_parameters, presetInfo) == 0);
  }
  OXMIR::ZGLSoundDecoder decoder;
  Check(decoder.Initialize(info) == 0);
  // Two blocks, the second keeping the models unless the flags reset them.
  size_t nFirst = nFrames / 3;
  for (size_t nAt : {size_t{0}, nFirst}) {
    size_t nCount = nAt == 0 ? nFirst : nFrames - nFirst;
    OXMIR::SOUND_BLOCK_HEADER header{1, static_cast<uint8_t>(nAt == 0 ? 1 : nFlags & 1), 0,
                                     static_cast<uint32_t>(nCount)};
    EntropyFuzz::OutputStream output;
    OXMIR::ZGLEncodeBitStream writer(4 * (1 + nPreset % 16));
    writer.AttachOutputStream(&output);
    Check(encoder.EncodeSoundBlock(writer, header, samples.data() + nAt * nChannels) == 0);
    EntropyFuzz::InputStream input(output.m_bytes.data(), output.m_bytes.size(), 4 * (1 + nFlags % 8));
    OXMIR::ZGLDecodeBitStream reader(4096);
    reader.AttachInputStream(&input);
    std::vector<Sample> decoded(nCount * nChannels + 1);
    Check(decoder.DecodeSoundBlock(reader, header, decoded.data(), nCount * nChannels) == 0);
    if (info.dwTransformation == OXMIR::kSoundLossless) {
      Check(std::equal(decoded.begin(), decoded.end() - 1, samples.begin() + nAt * nChannels));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < 5) {
    return 0;
  }
  if ((pData[0] >> 6) == 3 && (pData[0] & 3) != 3) {
    OXMIR::SOUND_INFORMATION info = SteeredFormat(pData);
    if (info.nBitsPerSample == 8) {
      RoundTrip<uint8_t>(info, pData[1], pData[4], pData + 5, nSize - 5);
    } else {
      RoundTrip<int16_t>(info, pData[1], pData[4], pData + 5, nSize - 5);
    }
    return 0;
  }
  Decode(pData, nSize);
  return 0;
}
