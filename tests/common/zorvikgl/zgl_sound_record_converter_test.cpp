// The recorded-sound converter: sample widths to 16 bits, channel choice,
// 8-bit output, resampling whose long-run count is exact over many odd
// reads, and reads too small for a frame.
#include "common/zorvikgl/zgl_sound_record_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "support/test_sound.h"

namespace {

using ZorvikGL::ZGLSoundFormat;
using ZorvikGL::ZGLSoundRecordConverter;

// The tag stays linear PCM even for 32 bits, where the tests deliver floats: the converter tells
// the sample type from the width alone.
ZGLSoundFormat ConverterFormat(uint32_t frequency, uint32_t channels, uint32_t bits) {
  return {ZorvikGL::formatSoundLinearPCM, frequency, channels, bits};
}

// A device's queue in front of a converter, read as a recorder reads it.
struct ConverterRecording {
  ConverterRecording(const ZGLSoundFormat& device, const ZGLSoundFormat& requested) {
    converter.SetFormats(device, requested);
  }
  // Sizes are in bytes, not frames, so callers multiply by the sample size themselves.
  void Deliver(const void* bytes, size_t size) {
    queue.insert(queue.end(), static_cast<const uint8_t*>(bytes),
                 static_cast<const uint8_t*>(bytes) + size);
  }
  // One Read of at most bytes; the output is appended to out.
  unsigned Read(unsigned bytes, std::vector<uint8_t>& out) {
    // The converter names the device bytes it needs for this output size, and the queue may hold
    // fewer. Take must run before Produce, which turns the frames just taken into output.
    const unsigned wanted = converter.GetDeviceBytesWanted(bytes);
    const unsigned available = std::min<unsigned>(wanted, static_cast<unsigned>(queue.size()));
    const unsigned used = converter.Take(queue.data(), available, bytes);
    // Only the bytes Take reports are removed. The rest stays at the front for the next Read;
    // dropping it would leave a gap in the sound.
    queue.erase(queue.begin(), queue.begin() + used);
    const size_t at = out.size();
    // Produce gets a bare pointer and no size, so room for the full request must exist first; the
    // excess is trimmed afterwards. The position is kept as an index because resizing can move the
    // buffer.
    out.resize(at + bytes);
    const unsigned produced = converter.Produce(out.data() + at);
    out.resize(at + produced);
    return produced;
  }
  // Stops at the first Read that gives nothing, so bytes must hold at least one output frame, or
  // the loop ends with the queue still full.
  std::vector<int16_t> ReadAll16(unsigned bytes = 4096) {
    std::vector<uint8_t> out;
    while (Read(bytes, out) != 0) {
    }
    std::vector<int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
  }

  ZGLSoundRecordConverter converter;
  std::vector<uint8_t> queue;
};

// Copies the raw bytes of T, so T must be trivially copyable. The count is in samples: a stereo
// caller passes twice the number of frames.
template <class T>
std::vector<uint8_t> RepeatSample(const T& sample, unsigned count) {
  std::vector<uint8_t> bytes(sizeof(T) * count);
  for (unsigned i = 0; i < count; ++i) {
    std::memcpy(bytes.data() + i * sizeof(T), &sample, sizeof(T));
  }
  return bytes;
}

TEST(SoundRecordConverter, DeviceSamplesBecomeSixteenBits) {
  struct Case {
    uint32_t bits;
    std::vector<uint8_t> sample;
    int16_t expected;
  };
  auto floatBytes = [](float value) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
  };
  // Floats scale by 32768 and clip: 0.5 gives 16384, while 1.0 would give 32768 and is held at
  // 32767. NaN becomes 0. Eight bits are unsigned around 0x80, so 0xFF gives 127 * 256 = 32512. 24
  // bits are little-endian and lose the lowest byte, so 99 22 33 becomes 0x3322.
  const Case cases[] = {
      {32, floatBytes(1.0f), 32767},
      {32, floatBytes(-1.0f), -32768},
      {32, floatBytes(0.5f), 16384},
      {32, floatBytes(-0.25f), -8192},
      {32, floatBytes(3.0f), 32767},
      {32, floatBytes(-7.0f), -32768},
      {32, floatBytes(std::numeric_limits<float>::quiet_NaN()), 0},
      {8, {0x00}, -32768},
      {8, {0x80}, 0},
      {8, {0xFF}, 32512},
      {16, {0x34, 0x12}, 0x1234},
      {16, {0x00, 0x80}, -32768},
      {24, {0x99, 0x22, 0x33}, 0x3322},
      {24, {0xFF, 0x00, 0x80}, -32768},
      {12, {0x7F, 0x7F, 0x7F}, 0},  // a width without conversion gives silence
  };
  for (const Case& c : cases) {
    // Equal frames, so the interpolation cannot change them.
    ConverterRecording recording(ConverterFormat(22050, 1, c.bits), ConverterFormat(22050, 1, 16));
    for (int i = 0; i < 8; ++i) {
      recording.Deliver(c.sample.data(), c.sample.size());
    }
    const std::vector<int16_t> out = recording.ReadAll16();
    // With no output the loop below would check nothing and the case would pass.
    ASSERT_FALSE(out.empty()) << c.bits << " bits";
    for (int16_t value : out) {
      EXPECT_EQ(value, c.expected) << c.bits << " bits, first byte " << int{c.sample[0]};
    }
  }
}

// The result is the sample shifted right by 8, plus 128: 256 gives 1 + 128 = 129. The shift rounds
// down, so -1 gives -1 + 128 = 127, where a division toward zero would give 128.
TEST(SoundRecordConverter, EightBitOutputIsTheHighByteMadeUnsigned) {
  struct Case {
    int16_t sample;
    uint8_t expected;
  } cases[] = {{-32768, 0}, {0, 128}, {32767, 255}, {256, 129}, {-1, 127}};
  for (const Case& c : cases) {
    ConverterRecording recording(ConverterFormat(8000, 1, 16), ConverterFormat(8000, 1, 8));
    const std::vector<uint8_t> bytes = RepeatSample(c.sample, 6);
    recording.Deliver(bytes.data(), bytes.size());
    std::vector<uint8_t> out;
    while (recording.Read(100, out) != 0) {
    }
    ASSERT_FALSE(out.empty());
    for (uint8_t value : out) {
      EXPECT_EQ(value, c.expected) << c.sample;
    }
  }
}

// Channels are picked by position and not mixed: 100 and 200 to mono give 100, not 150. Going from
// two to four repeats 200, and going from six to two drops the last four.
TEST(SoundRecordConverter, ChannelsArePickedAndMissingOnesRepeatTheLast) {
  struct Case {
    uint32_t deviceChannels, channels;
    std::vector<int16_t> frame, expected;
  } cases[] = {
      {2, 1, {100, 200}, {100}},
      {1, 2, {300}, {300, 300}},
      {2, 4, {100, 200}, {100, 200, 200, 200}},
      {6, 2, {1, 2, 3, 4, 5, 6}, {1, 2}},
  };
  for (const Case& c : cases) {
    ConverterRecording recording(ConverterFormat(16000, c.deviceChannels, 16), ConverterFormat(16000, c.channels, 16));
    for (int i = 0; i < 5; ++i) {
      recording.Deliver(c.frame.data(), c.frame.size() * 2);
    }
    const std::vector<int16_t> out = recording.ReadAll16();
    ASSERT_GE(out.size(), c.expected.size());
    // A read must end on a whole frame; otherwise the index modulo below would compare against the
    // wrong channel.
    ASSERT_EQ(out.size() % c.channels, 0u);
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i], c.expected[i % c.channels]) << c.deviceChannels << " -> " << c.channels;
    }
  }
}

// Many odd-sized deliveries and reads: the output count stays exactly
// consumed × requested / device frequency, and a tone survives.
TEST(SoundRecordConverter, LongRunCountIsExactOverOddReads) {
  // The pairs cover halving, doubling, equal rates and uneven ratios. From 48000 to 22050, 1000
  // consumed frames are worth 459.375 output frames, so the fraction has to be carried between
  // reads.
  struct Case {
    uint32_t deviceFrequency, frequency;
  } cases[] = {{44100, 22050}, {48000, 22050}, {22050, 44100}, {48000, 48000}, {44100, 8000}};
  for (const Case& c : cases) {
    ConverterRecording recording(ConverterFormat(c.deviceFrequency, 2, 32), ConverterFormat(c.frequency, 2, 16));
    std::vector<uint8_t> out;
    uint64_t delivered = 0;
    // The fixed seed makes every run use the same sizes. The unsigned arithmetic wraps by
    // definition.
    unsigned odd = 7;
    for (int round = 0; round < 400; ++round) {
      odd = odd * 1103515245u + 12345u;
      // Deliveries are 1 to 700 frames and the reads below 1 to 997 output frames, taken from
      // different bits. Reads thus sometimes find too little queued and sometimes leave frames
      // behind.
      const unsigned frames = 1 + (odd >> 16) % 700;
      std::vector<float> samples(frames * 2);
      for (unsigned k = 0; k < frames; ++k) {
        // The phase counts from the total delivered so far, so the tone runs on without a jump
        // between deliveries.
        const double v =
            0.5 * std::sin(2 * std::numbers::pi * 1000 * double(delivered + k) / c.deviceFrequency);
        samples[2 * k] = samples[2 * k + 1] = static_cast<float>(v);
      }
      delivered += frames;
      recording.Deliver(samples.data(), samples.size() * 4);
      recording.Read(4 * (1 + (odd >> 8) % 997), out);
    }
    const uint64_t consumed = recording.converter.GetConsumedFrames();
    // A device frame is two floats, 8 bytes. Whatever was delivered is either consumed or still
    // queued.
    EXPECT_EQ(consumed, delivered - recording.queue.size() / 8);
    // Multiplies before dividing, then rounds down. The product can pass 32 bits, since 280000
    // frames * 44100 is over 12 billion; the 64-bit consumed keeps it exact.
    EXPECT_EQ(out.size() / 4, consumed * c.frequency / c.deviceFrequency)
        << c.deviceFrequency << " -> " << c.frequency;
    EXPECT_EQ(recording.converter.GetProducedFrames(), out.size() / 4);
    std::vector<int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    const size_t frames = samples.size() / 2;
    // The counts would also hold for wrong samples, so the 1000 Hz tone is looked for at the
    // output frequency.
    EXPECT_TRUE(ZorvikTest::HoldsTone(samples.data(), frames, 2, 0, c.frequency, 1000))
        << c.deviceFrequency << " -> " << c.frequency;
  }
}

TEST(SoundRecordConverter, ReadsBelowOneFrameConsumeNothing) {
  ConverterRecording recording(ConverterFormat(44100, 2, 32), ConverterFormat(22050, 2, 16));
  const std::vector<uint8_t> bytes = RepeatSample(0.25f, 2 * 100);
  recording.Deliver(bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  // An output frame here is 2 channels * 2 bytes = 4 bytes, so 3 is the largest size that must
  // leave the queue alone.
  for (unsigned small : {0u, 1u, 3u}) {
    EXPECT_EQ(recording.Read(small, out), 0u);
  }
  EXPECT_EQ(recording.queue.size(), bytes.size());
  EXPECT_EQ(recording.converter.GetConsumedFrames(), 0u);
  // One output frame needs two device frames here; a read of exactly one
  // frame gets it.
  EXPECT_EQ(recording.Read(4, out), 4u);
  EXPECT_EQ(recording.converter.GetConsumedFrames(), 2u);
}

// A read that returns 0 can still use up device data. The 300 bytes ask for 100 frames of 3 bytes,
// more than the 30 queued, yet none come out and the queue shrinks.
TEST(SoundRecordConverter, OtherOutputWidthsGiveNothingButConsume) {
  ConverterRecording recording(ConverterFormat(8000, 1, 16), ConverterFormat(8000, 1, 24));
  const std::vector<uint8_t> bytes = RepeatSample(int16_t{1000}, 30);
  recording.Deliver(bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  EXPECT_EQ(recording.Read(300, out), 0u);
  EXPECT_LT(recording.queue.size(), bytes.size());
}

TEST(SoundRecordConverter, FormatsWithoutFramesOrFrequencyReadNothing) {
  // Each pair has one zero: no device channels, a requested frame of 4 / 8 = 0 bytes, no requested
  // frequency, no device frequency.
  const ZGLSoundFormat pairs[][2] = {{ConverterFormat(44100, 0, 32), ConverterFormat(22050, 2, 16)},
                                     {ConverterFormat(44100, 2, 32), ConverterFormat(22050, 1, 4)},
                                     {ConverterFormat(44100, 2, 32), ConverterFormat(0, 2, 16)},
                                     {ConverterFormat(0, 2, 32), ConverterFormat(22050, 2, 16)}};
  for (const auto& pair : pairs) {
    ConverterRecording recording(pair[0], pair[1]);
    const std::vector<uint8_t> bytes = RepeatSample(0.5f, 64);
    recording.Deliver(bytes.data(), bytes.size());
    std::vector<uint8_t> out;
    EXPECT_EQ(recording.Read(4096, out), 0u);
    // Unlike the 24-bit output above, these formats must leave all 256 queued bytes in place.
    EXPECT_EQ(recording.queue.size(), bytes.size());
  }
}

}  // namespace
