// The sound decoder on data from outside: blocks cut short, sample counts
// beyond the caller's buffer or the cap, a scale code of 0, flipped bits and
// random bytes end in 1 with the output zeroed, without reading or writing
// outside any buffer and without large allocations; and the encoder reports
// a bit stream that fails to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <random>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "sound_test_support.h"
#include "support/allocation_meter.h"

namespace {

using OXMIR::SOUND_INFORMATION;
using OXMIR::ZGLSoundDecoder;
using OXMIR::ZGLSoundEncoder;
using namespace SoundTest;

struct DamageCase {
  const char* pszName;
  SOUND_INFORMATION info;
  uint32_t nFrames;
  std::vector<uint8_t> bytes;  // one coded block of nFrames
};

// One block of speech (or music) coded with each coder and transformation.
std::vector<DamageCase> CodedBlocks() {
  const std::vector<int16_t> speech = LoadClip(kSpeech.pszName);
  const std::vector<int16_t> music = LoadClip(kMusic.pszName);
  std::vector<DamageCase> cases = {
      {"gamma", SoundFormat(5, OXMIR::kSoundGamma, 1, 9), 3000, {}},
      {"OXMIR", SoundFormat(5, OXMIR::kSoundOXMIR, 1, 10), 3000, {}},
      {"Huffman", SoundFormat(5, OXMIR::kSoundHuffmanBytes, 1, 8), 3000, {}},
      {"gamma joint stereo", SoundFormat(0x105, OXMIR::kSoundGamma, 2, 11), 2500, {}},
      {"OXMIR joint stereo", SoundFormat(0x105, OXMIR::kSoundOXMIR, 2, 9), 2500, {}},
      {"Huffman stereo", SoundFormat(5, OXMIR::kSoundHuffmanBytes, 2, 12), 2500, {}},
      {"lossless 16", SoundFormat(0x03020000, OXMIR::kSoundHuffmanBytes, 2, 0, 16), 2500, {}},
  };
  for (DamageCase& c : cases) {
    ZGLSoundEncoder encoder;
    EXPECT_EQ(encoder.Initialize(c.info), 0);
    std::vector<CodedBlock> blocks =
        EncodeBlocks(encoder, std::vector<int16_t>(c.info.nChannels == 1 ? speech.begin() : music.begin(),
                                                   (c.info.nChannels == 1 ? speech.begin() : music.begin()) +
                                                       size_t{c.nFrames} * c.info.nChannels),
                     c.nFrames);
    EXPECT_EQ(blocks.size(), 1u);
    c.bytes = blocks.empty() ? std::vector<uint8_t>() : blocks[0].bytes;
  }
  // 8-bit lossless sound: bytes as samples.
  DamageCase eight{"lossless 8", SoundFormat(0x03020000, OXMIR::kSoundHuffmanBytes, 1, 0, 8), 3000, {}};
  ZGLSoundEncoder encoder;
  EXPECT_EQ(encoder.Initialize(eight.info), 0);
  std::vector<uint8_t> bytes(3000);
  std::transform(speech.begin(), speech.begin() + 3000, bytes.begin(),
                 [](int16_t s) { return static_cast<uint8_t>((s >> 8) + 128); });
  std::vector<CodedBlock> blocks = EncodeBlocks(encoder, bytes, 3000);
  eight.bytes = blocks.empty() ? std::vector<uint8_t>() : blocks[0].bytes;
  cases.push_back(eight);
  return cases;
}

size_t ValueBytes(const SOUND_INFORMATION& info) { return info.nBitsPerSample == 8 ? 1 : 2; }

// Decodes bytes as one block of nFrames into a buffer of nCapacity values
// that is filled with a marker first, followed by a guard. Returns the result
// and checks what a result may leave: a failure zeroes the values it would
// have filled, the guard stays untouched.
int DecodeChecked(ZGLSoundDecoder& decoder, const std::vector<uint8_t>& bytes, uint32_t nFrames, size_t nCapacity,
                  uint8_t nFlags = OXMIR::kSoundBlockResetModels) {
  const SOUND_INFORMATION& info = decoder.GetInformation();
  const size_t nValueBytes = ValueBytes(info);
  const size_t nGuard = 64;
  std::vector<uint8_t> output((nCapacity + nGuard) * nValueBytes, 0xA5);
  CodecTest::MemoryInputStream input(bytes);
  OXMIR::ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  OXMIR::SOUND_BLOCK_HEADER header{1, nFlags, 0, nFrames};
  int nResult = decoder.DecodeSoundBlock(reader, header, output.data(), nCapacity);
  EXPECT_TRUE(nResult == 0 || nResult == 1);
  const size_t nFilled = std::min<size_t>(size_t{nFrames} * info.nChannels, nCapacity) * nValueBytes;
  if (nResult != 0) {
    EXPECT_EQ(std::count(output.begin(), output.begin() + nFilled, 0), static_cast<ptrdiff_t>(nFilled));
  }
  EXPECT_EQ(std::count(output.begin() + nFilled, output.end(), 0xA5),
            static_cast<ptrdiff_t>(output.size() - nFilled));
  return nResult;
}

TEST(SoundDamageTest, BlocksCutAtEveryWordFail) {
  for (const DamageCase& c : CodedBlocks()) {
    SCOPED_TRACE(c.pszName);
    ASSERT_FALSE(c.bytes.empty());
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(c.info), 0);
    const size_t nValues = size_t{c.nFrames} * c.info.nChannels;
    ASSERT_EQ(DecodeChecked(decoder, c.bytes, c.nFrames, nValues), 0);
    for (size_t nCut = 0; nCut < c.bytes.size(); nCut += 4) {
      std::vector<uint8_t> cut(c.bytes.begin(), c.bytes.begin() + nCut);
      EXPECT_EQ(DecodeChecked(decoder, cut, c.nFrames, nValues), 1) << "cut at " << nCut;
    }
    // The decoder is still usable after all that.
    EXPECT_EQ(DecodeChecked(decoder, c.bytes, c.nFrames, nValues), 0);
  }
}

// A count beyond the caller's buffer or beyond the cap fails before anything
// is allocated for it; the buffer's values are zeroed.
TEST(SoundDamageTest, CountsBeyondTheBufferOrTheCapFailWithoutAllocating) {
  for (const DamageCase& c : CodedBlocks()) {
    SCOPED_TRACE(c.pszName);
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(c.info), 0);
    const size_t nValues = size_t{c.nFrames} * c.info.nChannels;
    EXPECT_EQ(DecodeChecked(decoder, c.bytes, c.nFrames, nValues - 1), 1);
    AllocationMeter meter;
    EXPECT_EQ(DecodeChecked(decoder, c.bytes, 0xFFFFFFFF, 1000), 1);
    const uint32_t nOverCap = SSystem::kMaxSoundBlockSamples + 1;
    EXPECT_EQ(DecodeChecked(decoder, c.bytes, nOverCap, size_t{nOverCap} * c.info.nChannels), 1);
    EXPECT_LT(meter.Largest(), 64u * 1024);
  }
}

std::string ScaleZeroBits(bool bZeroFirst) {
  auto bits = [](uint32_t dwValue, int nBits) { return std::bitset<32>(dwValue).to_string().substr(32 - nBits); };
  std::string text = "0" + bits(0, 2);
  text += bits(0x5EF7BDEF, 32) + bits(bZeroFirst ? 0 : 1, 16);
  text += bits(0x5EF7BDEF, 32) + bits(1, 16);
  text += "0" + std::string("0") + "1" + "0101010101010101" + "00";  // 512 zeros
  return text;
}

// Scale code 0 would divide zero by zero: damage, although the rest of the
// block is well formed.
TEST(SoundDamageTest, ScaleCodeZeroIsDamage) {
  ZGLSoundDecoder decoder;
  ASSERT_EQ(decoder.Initialize(SoundFormat(5, OXMIR::kSoundGamma, 1, 9)), 0);
  EXPECT_EQ(DecodeChecked(decoder, CodecTest::PackWords(ScaleZeroBits(false)), 512, 512), 0);
  EXPECT_EQ(DecodeChecked(decoder, CodecTest::PackWords(ScaleZeroBits(true)), 512, 512), 1);
}

TEST(SoundDamageTest, FlippedBitsAndRandomBytesNeverEscape) {
  std::mt19937 random(2024);
  for (const DamageCase& c : CodedBlocks()) {
    SCOPED_TRACE(c.pszName);
    ZGLSoundDecoder decoder;
    ASSERT_EQ(decoder.Initialize(c.info), 0);
    const size_t nValues = size_t{c.nFrames} * c.info.nChannels;
    int nFailures = 0;
    for (int nTrial = 0; nTrial < 150; ++nTrial) {
      std::vector<uint8_t> damaged = c.bytes;
      for (int nFlip = 0; nFlip <= nTrial % 3; ++nFlip) {
        size_t nBit = random() % (damaged.size() * 8);
        damaged[nBit / 8] ^= static_cast<uint8_t>(0x80 >> (nBit % 8));
      }
      // Without the reset flag now and then: models left mid-block by a
      // failure are used again.
      nFailures += DecodeChecked(decoder, damaged, c.nFrames, nValues, nTrial % 4 == 3 ? 0 : 1);
    }
    // The adaptive Huffman code accepts any bits; the lossy layout does not.
    if (c.info.dwTransformation != OXMIR::kSoundLossless) {
      EXPECT_GT(nFailures, 0);
    }
    for (int nTrial = 0; nTrial < 100; ++nTrial) {
      std::vector<uint8_t> noise(random() % 2000);
      for (uint8_t& b : noise) {
        b = static_cast<uint8_t>(random());
      }
      DecodeChecked(decoder, noise, static_cast<uint32_t>(random() % 5000), 10000, nTrial % 2);
    }
    EXPECT_EQ(DecodeChecked(decoder, c.bytes, c.nFrames, nValues), 0);
  }
}

// A bit stream whose output takes only so many bytes: every coder reports it.
TEST(SoundEncoderTest, FailingBitStreamGivesOne) {
  for (const DamageCase& c : CodedBlocks()) {
    SCOPED_TRACE(c.pszName);
    const std::vector<int16_t> samples = LoadClip(c.info.nChannels == 1 ? kSpeech.pszName : kMusic.pszName);
    std::vector<uint8_t> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      bytes[i] = static_cast<uint8_t>(samples[i] >> 8);
    }
    const void* pSamples = c.info.nBitsPerSample == 8 ? static_cast<const void*>(bytes.data()) : samples.data();
    for (size_t nLimit : {size_t{0}, size_t{64}, c.bytes.size() / 2, c.bytes.size() - 4}) {
      ZGLSoundEncoder encoder;
      ASSERT_EQ(encoder.Initialize(c.info), 0);
      CodecTest::MemoryOutputStream output(nLimit);
      OXMIR::ZGLEncodeBitStream writer(64);
      writer.AttachOutputStream(&output);
      EXPECT_EQ(encoder.EncodeSoundBlock(writer, BlockHeader(c.nFrames, true), pSamples), 1) << nLimit;
    }
    ZGLSoundEncoder encoder;
    ASSERT_EQ(encoder.Initialize(c.info), 0);
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream writer(64);
    writer.AttachOutputStream(&output);
    EXPECT_EQ(encoder.EncodeSoundBlock(writer, BlockHeader(SSystem::kMaxSoundBlockSamples + 1, true), pSamples), 1);
    EXPECT_TRUE(output.Bytes().empty());
  }
}

}  // namespace
