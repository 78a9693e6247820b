// The WVZ sound codec: the formats it takes, the fixed layout of a silent
// block, lossless round trips of real recordings, the quality of every preset
// with every coder, independent blocks as the streaming server sends them,
// transients and joint stereo, the shared weight curve and byte planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_sound_subband.h"
#include "common/codec/oxmir_transform.h"
#include "sound_test_support.h"

namespace {

using OXMIR::SOUND_BLOCK_HEADER;
using OXMIR::SOUND_INFORMATION;
using OXMIR::ZGLSoundDecoder;
using OXMIR::ZGLSoundEncoder;
using namespace SoundTest;

constexpr int32_t kGamma = OXMIR::kSoundGamma;
constexpr int32_t kOXMIR = OXMIR::kSoundOXMIR;
constexpr int32_t kHuffman = OXMIR::kSoundHuffmanBytes;
constexpr int32_t kLossyArchitectures[] = {kGamma, kOXMIR, kHuffman};

std::string Bits(uint32_t dwValue, int nBits) {
  return std::bitset<32>(dwValue).to_string().substr(32 - nBits);
}

TEST(SoundFormatTest, DecoderAndEncoderTakeTheSameFormats) {
  struct Case {
    SOUND_INFORMATION info;
    int nResult;
  };
  auto lossy = [](int32_t nArchitecture, unsigned nChannels, unsigned nDegree) {
    return SoundFormat(5, nArchitecture, nChannels, nDegree);
  };
  SOUND_INFORMATION lappedTwo = lossy(kGamma, 1, 10);
  lappedTwo.nLappedDegree = 2;
  SOUND_INFORMATION eightBitLossy = lossy(kGamma, 1, 10);
  eightBitLossy.nBitsPerSample = 8;
  const Case cases[] = {
      {lossy(kGamma, 1, 8), 0},
      {lossy(kOXMIR, 2, 12), 0},
      {lossy(OXMIR::kSoundHuffman, 1, 9), 0},
      {lossy(kHuffman, 2, 10), 0},
      {SoundFormat(0x105, kGamma, 2, 11), 0},
      {SoundFormat(0x105, kGamma, 1, 11), 0},
      {lossy(-3, 1, 10), 1},
      {lossy(kGamma, 0, 10), 1},
      {lossy(kGamma, 3, 10), 1},
      {lossy(kGamma, 1, 7), 1},
      {lossy(kGamma, 1, 13), 1},
      {lappedTwo, 1},
      {eightBitLossy, 1},
      {SoundFormat(0x03020000, kHuffman, 1, 0, 8), 0},
      {SoundFormat(0x03020000, kHuffman, 2, 0, 16), 0},
      {SoundFormat(0x03020000, OXMIR::kSoundHuffman, 1, 0, 16), 1},
      {SoundFormat(0x03020000, kGamma, 1, 0, 16), 1},
      {SoundFormat(0x03020000, kHuffman, 1, 0, 24), 1},
      {SoundFormat(0x03020000, kHuffman, 3, 0, 16), 1},
      {SoundFormat(6, kGamma, 1, 10), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "transformation " << std::hex << c.info.dwTransformation << std::dec
                                    << ", architecture " << c.info.nArchitecture << ", channels "
                                    << c.info.nChannels << ", degree " << c.info.nSubbandDegree << ", bits "
                                    << c.info.nBitsPerSample);
    ZGLSoundDecoder decoder;
    ZGLSoundEncoder encoder;
    EXPECT_EQ(decoder.Initialize(c.info), c.nResult);
    EXPECT_EQ(encoder.Initialize(c.info), c.nResult);
    if (c.nResult != 0) {
      // A refused format codes and decodes nothing.
      int16_t samples[4] = {};
      CodecTest::MemoryOutputStream output;
      OXMIR::ZGLEncodeBitStream writer(64);
      writer.AttachOutputStream(&output);
      EXPECT_EQ(encoder.EncodeSoundBlock(writer, BlockHeader(2, true), samples), 1);
      OXMIR::ZGLDecodeBitStream reader(64);
      EXPECT_EQ(decoder.DecodeSoundBlock(reader, BlockHeader(2, true), samples, 4), 1);
    }
  }
}

TEST(SoundFormatTest, LossyFormatsResetTheCodingParameters) {
  ZGLSoundEncoder encoder;
  encoder.m_parameters = {1, 2, 3, 0, 9};
  ASSERT_EQ(encoder.Initialize(SoundFormat(0x03020000, kHuffman, 1, 0, 16)), 0);
  EXPECT_EQ(encoder.m_parameters.dPowerScale, 3);
  ASSERT_EQ(encoder.Initialize(SoundFormat(5, kGamma, 1, 10)), 0);
  EXPECT_EQ(encoder.m_parameters.dLowWeight, 4.0);
  EXPECT_EQ(encoder.m_parameters.dMiddleWeight, 3.0);
  EXPECT_EQ(encoder.m_parameters.dPowerScale, 0.5);
  EXPECT_EQ(encoder.m_parameters.nOddWeight, 1);
  EXPECT_EQ(encoder.m_parameters.nPreEchoThreshold, 2);
}

// A silent mono block of 512 samples at degree 9: silence is a transient
// (division 2), every band level is below 1 (all six fields 15, odd weight 1)
// and the scale code is 1; four entries (lead and three internal), the final
// post entry, and 512 zeros as one gamma run.
TEST(SoundGoldenTest, SilentBlockHasTheFixedBitString) {
  const SOUND_INFORMATION info = SoundFormat(5, kGamma, 1, 9);
  std::string bits = "0" + Bits(2, 2);
  for (int nEntry = 0; nEntry < 5; ++nEntry) {
    bits += Bits(0x5EF7BDEF, 32) + Bits(1, 16);
  }
  bits += "0";
  bits += "0" + std::string("1") + "0101010101010101" + "00";  // leading bit, gamma(512)
  const std::vector<uint8_t> expected = CodecTest::PackWords(bits);

  ZGLSoundEncoder encoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  const std::vector<int16_t> silence(512, 0);
  std::vector<CodedBlock> blocks = EncodeBlocks(encoder, silence, 512);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].bytes, expected);

  ZGLSoundDecoder decoder;
  ASSERT_EQ(decoder.Initialize(info), 0);
  CodecTest::MemoryInputStream input(expected);
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  std::vector<int16_t> decoded(512, 0x5555);
  ASSERT_EQ(decoder.DecodeSoundBlock(reader, BlockHeader(512, true), decoded.data(), decoded.size()), 0);
  EXPECT_EQ(decoded, silence);
}

// The division codes the encoder never writes (1 and 3) decode too: a
// hand-made block of zeros with division 1 then 3 at degree 9, and division
// 3 at degree 8 (sub-blocks of 2^5) is damage.
TEST(SoundGoldenTest, EveryDivisionCodeDecodes) {
  auto entry = [] { return Bits(0x1EF7BDEF, 32) + Bits(3, 16); };
  std::string bits = "0" + Bits(1, 2) + entry() + entry() + Bits(3, 2) + entry();
  for (int j = 0; j < 8; ++j) {
    bits += entry();
  }
  bits += entry() + "0" + "0" + "1" + "010101010101010101" + "00";  // leading bit, gamma(1024)
  ZGLSoundDecoder decoder;
  ASSERT_EQ(decoder.Initialize(SoundFormat(5, kGamma, 1, 9)), 0);
  CodecTest::MemoryInputStream input(CodecTest::PackWords(bits));
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  std::vector<int16_t> decoded(1000, 7);
  ASSERT_EQ(decoder.DecodeSoundBlock(reader, BlockHeader(1000, true), decoded.data(), decoded.size()), 0);
  EXPECT_EQ(decoded, std::vector<int16_t>(1000, 0));

  ASSERT_EQ(decoder.Initialize(SoundFormat(5, kGamma, 1, 8)), 0);
  CodecTest::MemoryInputStream short3(CodecTest::PackWords("0" + Bits(3, 2) + entry()));
  reader.AttachInputStream(&short3);
  EXPECT_EQ(decoder.DecodeSoundBlock(reader, BlockHeader(256, true), decoded.data(), decoded.size()), 1);
}

std::vector<int16_t> StereoFromMono(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
  size_t n = std::min(left.size(), right.size());
  std::vector<int16_t> stereo(2 * n);
  for (size_t i = 0; i < n; ++i) {
    stereo[2 * i] = left[i];
    stereo[2 * i + 1] = right[i];
  }
  return stereo;
}

std::vector<uint8_t> EightBit(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size());
  std::transform(samples.begin(), samples.end(), bytes.begin(),
                 [](int16_t s) { return static_cast<uint8_t>((s >> 8) + 128); });
  return bytes;
}

template <class Sample>
void ExpectLosslessRoundTrip(const std::vector<Sample>& samples, unsigned nChannels, size_t nBlockFrames,
                             bool bResetEach) {
  const SOUND_INFORMATION info = SoundFormat(0x03020000, kHuffman, nChannels, 0, sizeof(Sample) * 8);
  ZGLSoundEncoder encoder;
  ZGLSoundDecoder decoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  ASSERT_EQ(decoder.Initialize(info), 0);
  std::vector<CodedBlock> blocks = EncodeBlocks(encoder, samples, nBlockFrames, bResetEach);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(DecodeBlocks<Sample>(decoder, blocks), samples);
  EXPECT_LT(CodedBytes(blocks), samples.size() * sizeof(Sample));
}

TEST(SoundLosslessTest, RealRecordingsRoundTripBitExactly) {
  const std::vector<int16_t> speech = LoadClip(kSpeech.pszName);
  const std::vector<int16_t> pluck = LoadClip(kPluck.pszName);
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  ASSERT_FALSE(speech.empty());
  ASSERT_FALSE(pluck.empty());
  ASSERT_FALSE(music.empty());
  const std::vector<int16_t> duet = StereoFromMono(speech, pluck);
  for (bool bResetEach : {true, false}) {
    for (size_t nBlockFrames : {size_t{1000}, size_t{16384}}) {
      SCOPED_TRACE(testing::Message() << "blocks of " << nBlockFrames << ", reset each " << bResetEach);
      ExpectLosslessRoundTrip(speech, 1, nBlockFrames, bResetEach);
      ExpectLosslessRoundTrip(pluck, 1, nBlockFrames, bResetEach);
      ExpectLosslessRoundTrip(music, 2, nBlockFrames, bResetEach);
      ExpectLosslessRoundTrip(duet, 2, nBlockFrames, bResetEach);
      ExpectLosslessRoundTrip(EightBit(speech), 1, nBlockFrames, bResetEach);
      ExpectLosslessRoundTrip(EightBit(music), 2, nBlockFrames, bResetEach);
    }
  }
}

// Second differences wrap around 16 bits: full-scale steps come back exactly.
TEST(SoundLosslessTest, ExtremeSamplesRoundTripThroughWrapAround) {
  std::vector<int16_t> extremes;
  for (int i = 0; i < 600; ++i) {
    extremes.push_back(static_cast<int16_t>(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : (i * 7919) % 65536 - 32768));
  }
  const SOUND_INFORMATION info = SoundFormat(0x03020000, kHuffman, 2, 0, 16);
  ZGLSoundEncoder encoder;
  ZGLSoundDecoder decoder;
  ASSERT_EQ(encoder.Initialize(info), 0);
  ASSERT_EQ(decoder.Initialize(info), 0);
  EXPECT_EQ(DecodeBlocks<int16_t>(decoder, EncodeBlocks(encoder, extremes, 77)), extremes);
  std::vector<uint8_t> bytes = {0, 255, 0, 255, 128, 1, 254, 0};
  const SOUND_INFORMATION info8 = SoundFormat(0x03020000, kHuffman, 1, 0, 8);
  ASSERT_EQ(encoder.Initialize(info8), 0);
  ASSERT_EQ(decoder.Initialize(info8), 0);
  EXPECT_EQ(DecodeBlocks<uint8_t>(decoder, EncodeBlocks(encoder, bytes, 3)), bytes);
}

// Written with the Huffman coder directly: the high bytes, then the low bytes
// of the second differences 1000, -1000, 0, 0, … decode to a constant 1000.
TEST(SoundLosslessTest, ConstantFromSecondDifferencesOfZero) {
  const unsigned nCount = 300;
  std::vector<uint8_t> planes(2 * nCount, 0);
  planes[0] = OXMIR::SoundHighPlaneByte(1000);
  planes[1] = OXMIR::SoundHighPlaneByte(static_cast<uint16_t>(-1000));
  planes[nCount] = static_cast<uint8_t>(1000);
  planes[nCount + 1] = static_cast<uint8_t>(-1000);
  CodecTest::MemoryOutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  OXMIR::ZGLHuffmanEncodeContext huffman(&writer);
  huffman.PrepareToEncode(OXMIR::kSoundHuffmanMode);
  ASSERT_EQ(huffman.Write(planes.data(), 2 * nCount), 2 * nCount);
  ASSERT_EQ(huffman.Flush(), 0);

  ZGLSoundDecoder decoder;
  ASSERT_EQ(decoder.Initialize(SoundFormat(0x03020000, kHuffman, 1, 0, 16)), 0);
  EXPECT_EQ(DecodeBlocks<int16_t>(decoder, {{BlockHeader(nCount, true), output.Bytes()}}),
            std::vector<int16_t>(nCount, 1000));
}

struct QualityCase {
  const char* pszSignal;
  std::vector<int16_t> samples;
  unsigned nChannels;
};

std::vector<QualityCase> QualitySignals() {
  std::vector<QualityCase> cases;
  cases.push_back({"speech", LoadClip(kSpeech.pszName), 1});
  cases.push_back({"pluck", LoadClip(kPluck.pszName), 1});
  cases.push_back({"music", LoadClip(kMusic.pszName), 2});
  cases.push_back({"tones", Tones(33000, 2, {440 / 22050.0, 1000 / 22050.0, 3000 / 22050.0}, 6000), 2});
  cases.push_back({"noise", Noise(22050, 1, 8000, 7), 1});
  // A sine at twice full scale, hard-clipped.
  cases.push_back({"clipped", Tones(22050, 1, {300 / 22050.0}, 65536), 1});
  return cases;
}

// Floors of SNR and segmental SNR (dB) per signal and preset, fixed from the
// measured values less 0.5 dB; the coders only change the size.
struct QualityFloor {
  double dSnr;
  double dSegmental;
};

// clang-format off
const QualityFloor kQualityFloors[6][9] = {
  // speech
  {{25.5, 24.2}, {21.5, 19.9}, {19.4, 17.7}, {18.0, 16.5}, {17.2, 15.7}, {16.1, 14.7}, {14.8, 12.0}, {13.7, 10.8}, {12.8, 9.1}},
  // pluck
  {{23.2, 28.6}, {19.3, 25.8}, {17.2, 23.5}, {16.1, 22.3}, {15.2, 21.5}, {14.3, 20.5}, {14.7, 20.0}, {13.6, 19.0}, {14.0, 19.1}},
  // music
  {{21.5, 22.2}, {17.1, 18.1}, {16.9, 18.1}, {15.9, 17.0}, {15.0, 16.2}, {14.0, 15.2}, {13.2, 14.1}, {12.2, 13.2}, {12.1, 12.9}},
  // tones
  {{35.5, 36.6}, {34.9, 37.0}, {31.6, 33.2}, {30.5, 31.8}, {29.6, 31.0}, {28.5, 29.9}, {30.7, 31.9}, {29.7, 30.7}, {32.9, 33.8}},
  // noise
  {{12.7, 12.7}, {7.5, 7.6}, {5.3, 5.3}, {4.3, 4.3}, {3.5, 3.5}, {2.7, 2.7}, {1.2, 1.3}, {0.7, 0.7}, {0.4, 0.5}},
  // clipped
  {{39.2, 41.2}, {35.4, 38.1}, {33.3, 36.3}, {32.3, 35.1}, {31.1, 34.2}, {31.5, 34.2}, {29.4, 32.1}, {29.2, 31.7}, {30.0, 31.9}},
};
// clang-format on

// Every preset with every coder, mono and stereo: the coders give the same
// samples, and the quality stays above the preset's floor. Prints the table
// of rates and measures.
TEST(SoundLossyTest, PresetsKeepTheirQualityWithEveryCoder) {
  const std::vector<QualityCase> signals = QualitySignals();
  std::printf("signal   preset  kbit/s -2/-16/-4     SNR  segSNR\n");
  for (size_t s = 0; s < signals.size(); ++s) {
    const QualityCase& signal = signals[s];
    ASSERT_FALSE(signal.samples.empty()) << signal.pszSignal;
    const double dSeconds = static_cast<double>(signal.samples.size()) / signal.nChannels / 22050;
    for (int nRow = 0; nRow < OXMIR::kSoundPresetCount; ++nRow) {
      SCOPED_TRACE(testing::Message() << signal.pszSignal << ", preset " << nRow);
      double dRate[3];
      std::vector<int16_t> first;
      for (int a = 0; a < 3; ++a) {
        SOUND_INFORMATION info = SoundFormat(5, kGamma, signal.nChannels);
        OXMIR::SOUND_CODING_PARAMETERS params;
        ASSERT_EQ(OXMIR::SetSoundPreset(nRow, params, info), 0);
        info.nArchitecture = kLossyArchitectures[a];
        ZGLSoundEncoder encoder;
        ZGLSoundDecoder decoder;
        ASSERT_EQ(encoder.Initialize(info), 0);
        ASSERT_EQ(decoder.Initialize(info), 0);
        encoder.m_parameters = params;
        std::vector<CodedBlock> blocks = EncodeBlocks(encoder, signal.samples, 4096);
        ASSERT_FALSE(blocks.empty());
        std::vector<int16_t> decoded = DecodeBlocks<int16_t>(decoder, blocks);
        ASSERT_EQ(decoded.size(), signal.samples.size());
        dRate[a] = CodedBytes(blocks) * 8 / dSeconds / 1000;
        if (a == 0) {
          first = decoded;
        } else {
          EXPECT_EQ(decoded, first) << "architecture " << kLossyArchitectures[a];
        }
      }
      double dSnr = SignalToNoise(signal.samples, first);
      double dSegmental = SegmentalSignalToNoise(signal.samples, first, signal.nChannels);
      std::printf("%-8s %d       %6.1f %6.1f %6.1f  %6.2f  %6.2f\n", signal.pszSignal, nRow, dRate[0], dRate[1],
                  dRate[2], dSnr, dSegmental);
      EXPECT_GE(dSnr, kQualityFloors[s][nRow].dSnr);
      EXPECT_GE(dSegmental, kQualityFloors[s][nRow].dSegmental);
    }
  }
}

// One block of the given frames coded with the format; empty when it fails.
std::vector<uint8_t> EncodeOne(const SOUND_INFORMATION& info, const std::vector<int16_t>& samples,
                               uint32_t nFrames, int nPreset = -1) {
  ZGLSoundEncoder encoder;
  if (encoder.Initialize(info) != 0) {
    return {};
  }
  if (nPreset >= 0) {
    SOUND_INFORMATION presetInfo = info;
    OXMIR::SetSoundPreset(nPreset, encoder.m_parameters, presetInfo);
  }
  CodecTest::MemoryOutputStream output;
  OXMIR::ZGLEncodeBitStream writer(65536);
  writer.AttachOutputStream(&output);
  if (encoder.EncodeSoundBlock(writer, BlockHeader(nFrames, true), samples.data()) != 0) {
    return {};
  }
  return output.Bytes();
}

// Decodes one block into a buffer of nCapacity values that starts out filled
// with a marker; returns the decoder's result.
int DecodeOne(const SOUND_INFORMATION& info, const std::vector<uint8_t>& bytes, uint32_t nFrames,
              std::vector<int16_t>& decoded, size_t nCapacity) {
  ZGLSoundDecoder decoder;
  EXPECT_EQ(decoder.Initialize(info), 0);
  CodecTest::MemoryInputStream input(bytes);
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  decoded.assign(std::max<size_t>(nCapacity, 1) + 16, 0x7E7E);
  return decoder.DecodeSoundBlock(reader, BlockHeader(nFrames, true), decoded.data(), nCapacity);
}

// A block's padding is decoded and dropped: exactly the sample count comes
// out, nothing beyond it is touched, and a count of 0 writes nothing.
TEST(SoundLossyTest, OutputsExactlyTheSampleCount) {
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  struct Layout {
    uint32_t dwTransformation;
    unsigned nChannels;
  };
  for (int32_t nArchitecture : kLossyArchitectures) {
    for (const Layout& layout : {Layout{5, 1}, Layout{5, 2}, Layout{0x105, 2}}) {
      for (uint32_t nFrames : {0u, 1u, 63u, 511u, 1023u, 1025u, 3000u}) {
        SCOPED_TRACE(testing::Message() << "architecture " << nArchitecture << ", transformation " << std::hex
                                        << layout.dwTransformation << std::dec << ", channels "
                                        << layout.nChannels << ", frames " << nFrames);
        const SOUND_INFORMATION info = SoundFormat(layout.dwTransformation, nArchitecture, layout.nChannels, 9);
        std::vector<uint8_t> bytes = EncodeOne(info, music, nFrames);
        ASSERT_FALSE(bytes.empty());
        const size_t nValues = size_t{nFrames} * layout.nChannels;
        std::vector<int16_t> decoded;
        ASSERT_EQ(DecodeOne(info, bytes, nFrames, decoded, nValues), 0);
        EXPECT_EQ(std::count(decoded.begin() + nValues, decoded.end(), 0x7E7E),
                  static_cast<ptrdiff_t>(decoded.size() - nValues));
        if (nFrames >= 511) {
          decoded.resize(nValues);
          EXPECT_GT(SignalToNoise(std::vector<int16_t>(music.begin(), music.begin() + nValues), decoded), 10.0);
        }
      }
    }
  }
}

TEST(SoundLossyTest, ThreeTonesComeBackAtPresetZero) {
  const std::vector<int16_t> tones = Tones(22050, 1, {330 / 22050.0, 1250 / 22050.0, 4400 / 22050.0}, 7000);
  for (int32_t nArchitecture : kLossyArchitectures) {
    SOUND_INFORMATION info = SoundFormat(5, nArchitecture, 1);
    OXMIR::SOUND_CODING_PARAMETERS params;
    ASSERT_EQ(OXMIR::SetSoundPreset(0, params, info), 0);
    info.nArchitecture = nArchitecture;
    ZGLSoundEncoder encoder;
    ZGLSoundDecoder decoder;
    ASSERT_EQ(encoder.Initialize(info), 0);
    ASSERT_EQ(decoder.Initialize(info), 0);
    encoder.m_parameters = params;
    std::vector<int16_t> decoded = DecodeBlocks<int16_t>(decoder, EncodeBlocks(encoder, tones, 2048));
    EXPECT_GE(SignalToNoise(tones, decoded), 20.0) << "architecture " << nArchitecture;
  }
}

// The joint-stereo transformation with one channel is the per-channel one,
// on both sides.
TEST(SoundLossyTest, JointStereoWithOneChannelIsPerChannel) {
  const std::vector<int16_t> speech = LoadClip(kSpeech.pszName);
  const std::vector<uint8_t> lapped = EncodeOne(SoundFormat(5, kHuffman, 1, 11), speech, 9000);
  const std::vector<uint8_t> joint = EncodeOne(SoundFormat(0x105, kHuffman, 1, 11), speech, 9000);
  ASSERT_FALSE(lapped.empty());
  EXPECT_EQ(joint, lapped);
  std::vector<int16_t> fromLapped;
  std::vector<int16_t> fromJoint;
  ASSERT_EQ(DecodeOne(SoundFormat(5, kHuffman, 1, 11), lapped, 9000, fromLapped, 9000), 0);
  ASSERT_EQ(DecodeOne(SoundFormat(0x105, kHuffman, 1, 11), lapped, 9000, fromJoint, 9000), 0);
  EXPECT_EQ(fromJoint, fromLapped);
}

// The streaming server codes every packet as one block that resets the
// models: each decodes alone, in any order, to the same samples.
TEST(SoundServerModeTest, ResetBlocksDecodeAloneInAnyOrder) {
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  for (int32_t nArchitecture : kLossyArchitectures) {
    SCOPED_TRACE(testing::Message() << "architecture " << nArchitecture);
    SOUND_INFORMATION info = SoundFormat(5, kGamma, 2);
    OXMIR::SOUND_CODING_PARAMETERS params;
    ASSERT_EQ(OXMIR::SetSoundPreset(3, params, info), 0);
    info.nArchitecture = nArchitecture;
    ZGLSoundEncoder encoder;
    ASSERT_EQ(encoder.Initialize(info), 0);
    encoder.m_parameters = params;
    const std::vector<CodedBlock> blocks = EncodeBlocks(encoder, music, 2048);
    ASSERT_GT(blocks.size(), 10u);
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), 0);
    std::vector<std::vector<int16_t>> inOrder;
    for (const CodedBlock& block : blocks) {
      inOrder.push_back(DecodeBlocks<int16_t>(decoder, {block}));
      ASSERT_FALSE(inOrder.back().empty());
    }
    std::vector<size_t> order(blocks.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (size_t i : order) {
      EXPECT_EQ(DecodeBlocks<int16_t>(decoder, {blocks[i]}), inOrder[i]) << "block " << i;
      ZGLSoundDecoder alone;
      ASSERT_EQ(alone.Initialize(info), 0);
      EXPECT_EQ(DecodeBlocks<int16_t>(alone, {blocks[i]}), inOrder[i]) << "block " << i;
    }
  }
}

// Blocks whose models run on from the previous block decode in order, also
// when the first block does not ask for the reset (a fresh coder starts with
// fresh models on both sides), but not out of order.
TEST(SoundServerModeTest, BlocksThatKeepTheModelsDecodeInOrder) {
  const std::vector<int16_t> speech = LoadClip(kSpeech.pszName);
  for (int32_t nArchitecture : {kOXMIR, kHuffman}) {
    SCOPED_TRACE(testing::Message() << "architecture " << nArchitecture);
    const SOUND_INFORMATION info = SoundFormat(5, nArchitecture, 1, 10);
    ZGLSoundEncoder encoder;
    ASSERT_EQ(encoder.Initialize(info), 0);
    std::vector<CodedBlock> blocks = EncodeBlocks(encoder, speech, 5000, false);
    ASSERT_GT(blocks.size(), 5u);
    ASSERT_EQ(encoder.Initialize(info), 0);
    std::vector<CodedBlock> noReset;
    for (size_t nFirst = 0; nFirst < speech.size(); nFirst += 5000) {
      auto nCount = static_cast<uint32_t>(std::min<size_t>(5000, speech.size() - nFirst));
      CodecTest::MemoryOutputStream output;
      OXMIR::ZGLEncodeBitStream writer(4096);
      writer.AttachOutputStream(&output);
      ASSERT_EQ(encoder.EncodeSoundBlock(writer, BlockHeader(nCount, false), speech.data() + nFirst), 0);
      noReset.push_back({BlockHeader(nCount, false), output.Bytes()});
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(noReset[i].bytes, blocks[i].bytes) << "block " << i;
    }
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), 0);
    const std::vector<int16_t> decoded = DecodeBlocks<int16_t>(decoder, noReset);
    ASSERT_EQ(decoded.size(), speech.size());
    EXPECT_GT(SignalToNoise(speech, decoded), 20.0);
    ZGLSoundDecoder alone;
    ASSERT_EQ(alone.Initialize(info), 0);
    const std::vector<int16_t> third = DecodeBlocks<int16_t>(alone, {blocks[2]});
    EXPECT_NE(third, std::vector<int16_t>(decoded.begin() + 10000, decoded.begin() + 15000));
  }
}

// Every coder ends its block with a flush, so blocks follow one another in
// one bit stream, the OXMIR coder's among them: five blocks written through
// one writer decode in order, each read from where its bytes begin.
TEST(SoundServerModeTest, FiveBlocksShareOneBitStream) {
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  for (int32_t nArchitecture : kLossyArchitectures) {
    SCOPED_TRACE(testing::Message() << "architecture " << nArchitecture);
    const SOUND_INFORMATION info = SoundFormat(0x105, nArchitecture, 2, 10);
    ZGLSoundEncoder encoder;
    ASSERT_EQ(encoder.Initialize(info), 0);
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream writer(65536);
    writer.AttachOutputStream(&output);
    std::vector<size_t> starts;
    std::vector<SOUND_BLOCK_HEADER> headers;
    for (int k = 0; k < 5; ++k) {
      starts.push_back(output.Bytes().size());
      headers.push_back(BlockHeader(3000 + 100 * k, k == 0));
      ASSERT_EQ(encoder.EncodeSoundBlock(writer, headers.back(), music.data() + 2 * 6000 * k), 0);
      EXPECT_EQ(writer.GetBitCount(), 0);
      EXPECT_EQ(writer.GetFillLength(), 0u);
    }
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), 0);
    OXMIR::ZGLDecodeBitStream reader(4096);
    for (int k = 0; k < 5; ++k) {
      // The reader runs ahead into the next blocks; the decoder drops that.
      CodecTest::MemoryInputStream input(std::vector<uint8_t>(output.Bytes().begin() + starts[k], output.Bytes().end()));
      reader.AttachInputStream(&input);
      std::vector<int16_t> decoded(2 * headers[k].nSampleCount);
      ASSERT_EQ(decoder.DecodeSoundBlock(reader, headers[k], decoded.data(), decoded.size()), 0) << k;
      std::vector<int16_t> original(music.begin() + 2 * 6000 * k, music.begin() + 2 * 6000 * k + decoded.size());
      EXPECT_GT(SignalToNoise(original, decoded), 15.0) << k;
    }
  }
}

// Quiet noise, a loud onset in the second half of block 0, then steady loud
// noise: block 0 is split into four, block 1 ends that run with a post
// sub-block of the short division and starts a long one with a lead.
TEST(SoundTransientTest, OnsetSplitsItsBlockAndTheNextSteadyBlockEndsTheRun) {
  std::vector<int16_t> signal = Noise(3072, 1, 100, 11);
  const std::vector<int16_t> loud = Noise(3072, 1, 8000, 12);
  std::copy(loud.begin() + 700, loud.end(), signal.begin() + 700);
  const SOUND_INFORMATION info = SoundFormat(5, kGamma, 1, 10);
  const std::vector<uint8_t> bytes = EncodeOne(info, signal, 3072);
  Layout layout = ReadGammaLayout(bytes, info, 3072);
  ASSERT_TRUE(layout.bValid);
  EXPECT_EQ(layout.divisions[0], (std::vector<int>{2, 0, 0}));
  std::string kinds;
  std::vector<unsigned> degrees;
  for (const LayoutEntry& entry : layout.entries) {
    kinds += entry.cKind;
    degrees.push_back(entry.nDegree);
  }
  EXPECT_EQ(kinds, "LIIIPLIP");
  EXPECT_EQ(degrees, (std::vector<unsigned>{8, 8, 8, 8, 8, 10, 10, 10}));
  std::vector<int16_t> decoded;
  ASSERT_EQ(DecodeOne(info, bytes, 3072, decoded, 3072), 0);
  decoded.resize(3072);
  EXPECT_GT(SignalToNoise(signal, decoded), 5.0);
}

TEST(SoundTransientTest, SteadyToneKeepsLongBlocks) {
  const std::vector<int16_t> tone = Tones(8192, 1, {500 / 22050.0}, 10000);
  const SOUND_INFORMATION info = SoundFormat(5, kGamma, 1, 11);
  Layout layout = ReadGammaLayout(EncodeOne(info, tone, 8192), info, 8192);
  ASSERT_TRUE(layout.bValid);
  EXPECT_EQ(layout.divisions[0], (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(layout.entries.size(), 5u);
}

// Identical channels: every pair lies on the diagonal, so both parities turn
// by 2 × pi/8 and channel 1 is left with nothing; the decoder turns them back
// into two identical channels. (The music never falls silent, where all
// angles would be 0.)
TEST(SoundJointStereoTest, IdenticalChannelsTurnByAQuarterPi) {
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  std::vector<int16_t> left(music.size() / 2);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = music[2 * i];
  }
  const std::vector<int16_t> both = StereoFromMono(left, left);
  const SOUND_INFORMATION info = SoundFormat(0x105, kGamma, 2, 10);
  const uint32_t nFrames = 20000;
  const std::vector<uint8_t> bytes = EncodeOne(info, both, nFrames);
  Layout layout = ReadGammaLayout(bytes, info, nFrames);
  ASSERT_TRUE(layout.bValid);
  for (const LayoutEntry& entry : layout.entries) {
    EXPECT_EQ(entry.dwRevolve, entry.cKind == 'I' ? 0b1010u : 2u) << entry.cKind;
  }
  std::vector<int16_t> decoded;
  ASSERT_EQ(DecodeOne(info, bytes, nFrames, decoded, 2 * nFrames), 0);
  for (uint32_t k = 0; k < nFrames; ++k) {
    ASSERT_EQ(decoded[2 * k], decoded[2 * k + 1]) << k;
  }
  decoded.resize(2 * nFrames);
  EXPECT_GT(SignalToNoise(std::vector<int16_t>(both.begin(), both.begin() + 2 * nFrames), decoded), 15.0);
}

// The Huffman byte planes: high bytes then low bytes, each listing the values
// column by column; a negative value's high byte is stored as 0.
TEST(SoundSubbandTest, BytePlanesGoColumnByColumn) {
  const std::vector<int16_t> values = {0x0102, -1, 0x0180, -300, 5, 0x7FFF};  // 2 units of 3
  std::vector<uint8_t> planes(12);
  OXMIR::SplitSoundPlanes(values.data(), 2, 3, planes.data());
  EXPECT_EQ(planes, (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x00, 0xFE, 0x80, 0x02, 0xD4, 0xFF, 0x05, 0x80, 0xFF}));
  std::vector<int16_t> joined(6);
  OXMIR::JoinSoundPlanes(planes.data(), 2, 3, joined.data());
  EXPECT_EQ(joined, values);
}

TEST(SoundSubbandTest, WeightCurveFollowsTheBandWeights) {
  OXMIR::InitializeTransformTables();
  EXPECT_EQ(OXMIR::SoundBandWeight(15), 1.0f);
  EXPECT_EQ(OXMIR::SoundBandWeight(17), 0.5f);
  EXPECT_EQ(OXMIR::SoundBandWeight(13), 2.0f);
  EXPECT_FLOAT_EQ(OXMIR::SoundBandWeight(16), 0.70710678f);
  EXPECT_FLOAT_EQ(OXMIR::SoundBandWeight(0), 181.01933f);

  OXMIR::SoundSubBlockConfig config;
  config.Set(6);
  std::vector<float> w(64);
  OXMIR::BuildSoundWeightCurve(config, 0x1EF7BDEF, w.data());
  EXPECT_EQ(w, std::vector<float>(64, 1.0f));
  // Fields 13, 17, 15, 15, 15, 15 and odd weight 3: a_1 = 2, a_2 = 0.5.
  const uint32_t dwCode = 3u << 30 | 15u << 25 | 15u << 20 | 15u << 15 | 15u << 10 | 17u << 5 | 13u;
  OXMIR::BuildSoundWeightCurve(config, dwCode, w.data());
  EXPECT_EQ(w[0], 2.0f);                   // below the first centre, 0.5
  EXPECT_EQ(w[1], 1.25f);                  // halfway from centre 0.5 to 1.5
  EXPECT_EQ(w[2], 0.5f + 0.5f * 0.5f / 1.5f);  // from 1.5 (a_2) to 3 (a_3 = 1)
  EXPECT_EQ(w[3], 1.0f);
  EXPECT_EQ(w[15], 2.5f);  // the odd weight (3 + 2) / 2
  EXPECT_EQ(w[31], 2.5f);
  EXPECT_EQ(w[48], 1.0f);

  config.Set(12);
  EXPECT_EQ(config.N, 4096u);
  EXPECT_EQ(config.nBandStart[1], 64u);
  EXPECT_EQ(config.nBandStart[7], 4096u);
  EXPECT_EQ(config.fCentre[0], 32.0f);
  EXPECT_EQ(config.fCentre[6], 3072.0f);
}

}  // namespace
