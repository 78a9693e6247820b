// Helpers of the sound codec tests: the committed clips, signals made on the
// spot, coding a whole signal block by block into the stream layout of the
// container and the server (block header, then the block's bytes) and
// decoding it back, and quality measures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/codec/oxmir_sound_encoder.h"
#include "support/source_path.h"

namespace SoundTest {

// Raw signed 16-bit little-endian clips of tests/data/codec (made by
// scripts/gen_sound_clips.sh).
inline std::vector<int16_t> LoadClip(const std::string& name) {
  std::ifstream file(ZorvikTest::SourcePath("tests/data/codec/" + name), std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return samples;
}

struct Clip {
  const char* pszName;
  unsigned nChannels;
};

inline const Clip kSpeech{"speech_22050_mono.s16", 1};
inline const Clip kPluck{"pluck_22050_mono.s16", 1};
inline const Clip kMusic{"music_22050_stereo.s16", 2};

// A sum of sines (frequencies in cycles per sample), amplitude each.
inline std::vector<int16_t> Tones(size_t nFrames, unsigned nChannels, const std::vector<double>& frequencies,
                                  double dAmplitude) {
  std::vector<int16_t> samples(nFrames * nChannels);
  for (size_t k = 0; k < nFrames; ++k) {
    for (unsigned c = 0; c < nChannels; ++c) {
      double v = 0;
      for (size_t f = 0; f < frequencies.size(); ++f) {
        v += dAmplitude * std::sin(2 * std::numbers::pi * frequencies[f] * (c + 1) * k + f);
      }
      samples[k * nChannels + c] = static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    }
  }
  return samples;
}

inline std::vector<int16_t> Noise(size_t nFrames, unsigned nChannels, int nAmplitude, uint32_t nSeed) {
  std::mt19937 random(nSeed);
  std::uniform_int_distribution<int> value(-nAmplitude, nAmplitude);
  std::vector<int16_t> samples(nFrames * nChannels);
  for (int16_t& s : samples) {
    s = static_cast<int16_t>(value(random));
  }
  return samples;
}

// A stream of 16-bit sound: the information record fields that matter here.
inline OXMIR::SOUND_INFORMATION SoundFormat(uint32_t dwTransformation, int32_t nArchitecture, unsigned nChannels,
                                            unsigned nDegree = 10, unsigned nBits = 16) {
  OXMIR::SOUND_INFORMATION info{};
  info.dwVersion = OXMIR::kSoundInformationVersion;
  info.dwTransformation = dwTransformation;
  info.nArchitecture = nArchitecture;
  info.nChannels = nChannels;
  info.nFrequency = 22050;
  info.nSubbandDegree = nDegree;
  info.nLappedDegree = 1;
  info.nBitsPerSample = nBits;
  return info;
}

struct CodedBlock {
  OXMIR::SOUND_BLOCK_HEADER header;
  std::vector<uint8_t> bytes;
};

inline OXMIR::SOUND_BLOCK_HEADER BlockHeader(uint32_t nSampleCount, bool bReset) {
  return {1, static_cast<uint8_t>(bReset ? OXMIR::kSoundBlockResetModels : 0), 0, nSampleCount};
}

// Codes the samples (any element type: int16_t, or uint8_t for 8-bit
// lossless sound) in blocks of nBlockFrames frames, each block through a bit
// stream of its own as the container and the server write them. The first
// block always resets the models; later ones when bResetEach is set.
template <class Sample>
std::vector<CodedBlock> EncodeBlocks(OXMIR::ZGLSoundEncoder& encoder, const std::vector<Sample>& samples,
                                     size_t nBlockFrames, bool bResetEach = true) {
  const unsigned nChannels = encoder.GetInformation().nChannels;
  const size_t nFrames = samples.size() / nChannels;
  std::vector<CodedBlock> blocks;
  for (size_t nFirst = 0; nFirst < nFrames || (nFrames == 0 && blocks.empty()); nFirst += nBlockFrames) {
    auto nCount = static_cast<uint32_t>(std::min(nBlockFrames, nFrames - nFirst));
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream writer(65536);
    writer.AttachOutputStream(&output);
    OXMIR::SOUND_BLOCK_HEADER header = BlockHeader(nCount, bResetEach || blocks.empty());
    if (encoder.EncodeSoundBlock(writer, header, samples.data() + nFirst * nChannels) != 0) {
      return {};
    }
    blocks.push_back({header, output.Bytes()});
    if (nFrames == 0) {
      break;
    }
  }
  return blocks;
}

// Decodes the blocks in order into one signal; an empty result when a block
// fails.
template <class Sample>
std::vector<Sample> DecodeBlocks(OXMIR::ZGLSoundDecoder& decoder, const std::vector<CodedBlock>& blocks) {
  const unsigned nChannels = decoder.GetInformation().nChannels;
  std::vector<Sample> samples;
  OXMIR::ZGLDecodeBitStream reader(4096);
  for (const CodedBlock& block : blocks) {
    CodecTest::MemoryInputStream input(block.bytes);
    reader.AttachInputStream(&input);
    size_t nAt = samples.size();
    samples.resize(nAt + size_t{block.header.nSampleCount} * nChannels);
    if (decoder.DecodeSoundBlock(reader, block.header, samples.data() + nAt, samples.size() - nAt) != 0) {
      return {};
    }
  }
  return samples;
}

inline size_t CodedBytes(const std::vector<CodedBlock>& blocks) {
  size_t n = 0;
  for (const CodedBlock& block : blocks) {
    n += OXMIR::SOUND_BLOCK_HEADER::kSize + block.bytes.size();
  }
  return n;
}

// Signal-to-noise ratio in dB over the whole signal; 200 for an exact copy.
inline double SignalToNoise(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded) {
  double dSignal = 0;
  double dNoise = 0;
  for (size_t i = 0; i < reference.size() && i < decoded.size(); ++i) {
    double d = static_cast<double>(reference[i]) - decoded[i];
    dSignal += static_cast<double>(reference[i]) * reference[i];
    dNoise += d * d;
  }
  return dNoise == 0 ? 200.0 : 10 * std::log10(dSignal / dNoise);
}

// Mean over 256-frame segments of each segment's SNR clamped to -10 .. 80 dB,
// segments quieter than -60 dBFS left out: how the error sounds against the
// signal where it plays.
inline double SegmentalSignalToNoise(const std::vector<int16_t>& reference, const std::vector<int16_t>& decoded,
                                     unsigned nChannels) {
  const size_t nSegment = 256 * nChannels;
  double dSum = 0;
  int nSegments = 0;
  for (size_t nAt = 0; nAt + nSegment <= reference.size() && nAt + nSegment <= decoded.size(); nAt += nSegment) {
    double dSignal = 0;
    double dNoise = 0;
    for (size_t i = nAt; i < nAt + nSegment; ++i) {
      double d = static_cast<double>(reference[i]) - decoded[i];
      dSignal += static_cast<double>(reference[i]) * reference[i];
      dNoise += d * d;
    }
    if (dSignal / nSegment < 32768.0 * 32768.0 * 1e-6) {
      continue;
    }
    double dSnr = dNoise == 0 ? 80.0 : 10 * std::log10(dSignal / dNoise);
    dSum += std::clamp(dSnr, -10.0, 80.0);
    ++nSegments;
  }
  return nSegments == 0 ? 0.0 : dSum / nSegments;
}

// An independent reading of a gamma-coded lossy block, as the block layout
// describes it: the division codes and header entries, then exactly the
// padded length of values, then nothing but the flush's zero padding.
struct LayoutEntry {
  char cKind;  // 'L' lead, 'I' internal, 'P' post
  unsigned nChannel;
  unsigned nDegree;
  uint32_t dwRevolve;
  uint32_t dwWeight;
  uint32_t dwScale;
};

struct Layout {
  bool bValid = false;
  std::vector<std::vector<int>> divisions;  // per walk (channel, or both in joint stereo), per block
  std::vector<LayoutEntry> entries;
  std::vector<int16_t> values;
};

inline Layout ReadGammaLayout(const std::vector<uint8_t>& bytes, const OXMIR::SOUND_INFORMATION& info,
                              uint32_t nSampleCount) {
  Layout layout;
  CodecTest::MemoryInputStream input(bytes);
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  const unsigned B = 1u << info.nSubbandDegree;
  const unsigned nBlocks = (nSampleCount + B - 1) / B;
  const bool bJoint = info.dwTransformation == 0x105 && info.nChannels == 2;
  const unsigned nWalks = bJoint ? 1 : info.nChannels;
  auto entry = [&](char cKind, unsigned nChannel, unsigned nDegree) {
    LayoutEntry e{cKind, nChannel, nDegree, 0, 0, 0};
    if (bJoint) {
      e.dwRevolve = reader.GetNBits(cKind == 'I' ? 4 : 2);
    }
    e.dwWeight = reader.GetNBits(32);
    e.dwScale = reader.GetNBits(16);
    layout.entries.push_back(e);
  };
  if (reader.GetBit() != 0) {
    return layout;
  }
  layout.divisions.resize(nWalks);
  for (unsigned k = 0; k < nBlocks; ++k) {
    for (unsigned c = 0; c < nWalks; ++c) {
      int d = static_cast<int>(reader.GetNBits(2));
      std::vector<int>& codes = layout.divisions[c];
      bool bChanged = codes.empty() || codes.back() != d;
      if (bChanged && !codes.empty()) {
        entry('P', c, info.nSubbandDegree - codes.back());
      }
      for (int j = 0; j < (1 << d); ++j) {
        entry(j == 0 && bChanged ? 'L' : 'I', c, info.nSubbandDegree - d);
      }
      codes.push_back(d);
    }
  }
  for (unsigned c = 0; c < nWalks && nBlocks != 0; ++c) {
    entry('P', c, info.nSubbandDegree - layout.divisions[c].back());
  }
  if (reader.GetBit() != 0) {
    return layout;
  }
  OXMIR::ZGLGammaDecodeContext gamma(&reader);
  gamma.PrepareToDecode();
  layout.values.resize(size_t{nBlocks} * B * info.nChannels);
  if (gamma.DecodeSymbols16(layout.values.data(), static_cast<unsigned>(layout.values.size())) !=
      layout.values.size()) {
    return layout;
  }
  // Only padding may follow: fewer than 32 zero bits.
  int nBits = 0;
  for (int nBit = reader.GetBit(); nBit >= 0; nBit = reader.GetBit(), ++nBits) {
    if (nBit != 0) {
      return layout;
    }
  }
  layout.bValid = nBits < 32;
  return layout;
}

}  // namespace SoundTest
