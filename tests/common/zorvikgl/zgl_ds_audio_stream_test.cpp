// The decoded sound of coded files made by ffmpeg: all of it comes out as
// 16-bit PCM holding the tone, a seek starts at the frame asked for, a stop
// frame ends the sound there until it is raised, and damaged or cut files
// give what they hold and end (no endless decoding of garbage).
#include "linux/zorvikgl/zgl_ds_audio_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_sound_player_interface.h"
#include "support/media_files.h"
#include "support/temp_directory.h"
#include "support/test_sound.h"
#include "support/wait_until.h"

namespace {

using ZorvikGL::ZGLDSAudioStream;
using ZorvikGL::ZGLDSFileSource;
using ZorvikGL::ZGLSoundFormat;

// Takes everything it is given.
class DSStreamSink : public ZorvikGL::ZGLSoundPlayerInterface {
 public:
  int Open(const ZGLSoundFormat*) override { return 0; }
  int Close() override { return 0; }
  int WriteStatic(const void*, unsigned) override { return 1; }
  int PrepareStream(unsigned) override { return 0; }
  // Each pair of bytes is one 16-bit sample, so 8 bytes append 4 samples, or 2 stereo frames.
  // Returning the full byte count tells the stream that nothing was left over.
  unsigned Write(const void* ptrSound, unsigned bytes) override {
    const auto* from = static_cast<const int16_t*>(ptrSound);
    samples.insert(samples.end(), from, from + bytes / 2);
    return bytes;
  }
  int Play(uint64_t) override { return 0; }
  int Stop() override { return 0; }
  int Pause() override { return 0; }
  int Restart() override { return 0; }
  int GetVolume(float*, unsigned) override { return 0; }
  int SetVolume(const float*, unsigned) override { return 0; }
  bool IsPlaying() override { return false; }
  bool IsPaused() override { return false; }
  uint64_t GetPlayingPosition() override { return 0; }
  int SeekPosition(uint64_t) override { return 0; }
  // Samples are interleaved, so this count holds only for two channels, which the first test
  // checks.
  size_t Frames() const { return samples.size() / 2; }
  std::vector<int16_t> samples;
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> DSStreamReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DSAudioStreamTest : public ::testing::Test {
 protected:
  // Opens the stream over a copy of bytes (kept by the fixture).
  bool OpenBytes(const std::vector<uint8_t>& bytes) {
    // The memory file refers to these bytes and callers pass temporaries, so the copy has to live
    // in the fixture. Assigning can free the old buffer: close a stream that is open over earlier
    // bytes first, as the loops over several files do.
    m_bytes = bytes;
    auto* file = new SSystem::SMemoryReferenceFile(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
    auto* source = new ZGLDSFileSource(file, true);
    // The source was told to own the file, so deleting the source after a refusal releases both.
    // After a success the fixture doesn't touch the pointer again.
    if (m_stream.Open(source) != 0) {
      delete source;
      return false;
    }
    return true;
  }
  // Decodes and feeds until nothing more comes; false when that does not
  // end within steps.
  bool DrainInto(DSStreamSink& sink, int steps = 20000) {
    // A step without more to decode is not the end by itself, since decoded sound may still wait
    // to be fed; both conditions must hold. The bound on steps turns endless decoding into a
    // failed test instead of a hang.
    for (int step = 0; step < steps; ++step) {
      const bool more = m_stream.DecodeStep();
      m_stream.Feed(sink);
      if (!more && m_stream.IsDrained()) {
        return true;
      }
    }
    return false;
  }
  // EXPECT is used because ASSERT cannot return from a function with a result. The path comes back
  // even when making the file failed.
  std::string Make(const char* name, double seconds, const char* codec) {
    const std::string path = m_dir / name;
    EXPECT_TRUE(ZorvikTest::MakeToneMedia(path, 1000, seconds, codec));
    return path;
  }

  // Members are destroyed in reverse order, so the stream goes before the bytes it reads. Keep
  // m_stream last.
  ZorvikTest::TempDirectory m_dir;
  std::vector<uint8_t> m_bytes;
  ZGLDSAudioStream m_stream;
};

TEST_F(DSAudioStreamTest, AllOfTheToneComesOutAsSixteenBitPCM) {
  for (const char* name : {"tone.mp3", "tone.ogg"}) {
    SCOPED_TRACE(name);
    const char* codec = std::string(name).ends_with(".mp3") ? "libmp3lame" : "libvorbis";
    ASSERT_TRUE(OpenBytes(DSStreamReadFile(Make(name, 2.0, codec))));
    const ZGLSoundFormat& format = m_stream.GetFormat();
    EXPECT_EQ(format.frequency, 44100u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bitsPerSample, 16u);
    // 2 s at 44100 Hz are 88200 frames; the tolerance of 2205 frames is 50 ms.
    EXPECT_NEAR(static_cast<double>(m_stream.GetTotalFrames()), 88200, 2205);
    DSStreamSink sink;
    ASSERT_TRUE(DrainInto(sink));
    EXPECT_NEAR(static_cast<double>(sink.Frames()), 88200, 2205);
    EXPECT_EQ(m_stream.GetFedFrame(), static_cast<int64_t>(sink.Frames()));
    // The tone check below reads 4410 frames from frame 44100 on, so this has to stop the test
    // when the buffer is too short for that.
    ASSERT_GT(sink.Frames(), 44100u + 4410u);
    EXPECT_TRUE(ZorvikTest::HoldsTone(sink.samples.data() + 44100 * 2, 4410, 2, 1, 44100, 1000));
    // The next round replaces m_bytes, which the open stream still reads.
    m_stream.Close();
  }
}

TEST_F(DSAudioStreamTest, ASeekStartsAtTheFrameAskedForAndAStopFrameEndsThere) {
  ASSERT_TRUE(OpenBytes(DSStreamReadFile(Make("tone.mp3", 3.0, "libmp3lame"))));
  DSStreamSink whole;
  ASSERT_TRUE(DrainInto(whole));
  m_stream.Seek(44100);
  // The seek takes effect on the position and the drained state at once, before anything is
  // decoded.
  EXPECT_EQ(m_stream.GetFedFrame(), 44100);
  EXPECT_FALSE(m_stream.IsDrained());
  m_stream.SetStopFrame(66150);
  DSStreamSink part;
  ASSERT_TRUE(DrainInto(part));
  // From frame 44100 up to the stop at 66150 there are exactly 22050 frames; the stop frame itself
  // is not fed.
  EXPECT_EQ(part.Frames(), 22050u);
  EXPECT_EQ(m_stream.GetFedFrame(), 66150);
  // The same samples as the whole decode at those frames (the decoder
  // starts over after the seek, so allow the first milliseconds to differ).
  size_t differing = 0;
  // The index counts samples, not frames: it skips the first 4410 frames (100 ms), and adding
  // 44100 * 2 lines the part up with the whole decode.
  for (size_t i = 4410 * 2; i < part.samples.size(); ++i) {
    differing += std::abs(part.samples[i] - whole.samples[44100 * 2 + i]) > 64 ? 1 : 0;
  }
  // Of the 44100 samples in the part, fewer than 441 may be off by more than 64.
  EXPECT_LT(differing, part.samples.size() / 100);
  // Raising the stop makes a drained stream go on without a seek. The rest is appended to the same
  // sink, so part then holds everything from frame 44100 on.
  m_stream.SetStopFrame(ZGLDSAudioStream::noStopFrame);
  EXPECT_FALSE(m_stream.IsDrained());
  ASSERT_TRUE(DrainInto(part));
  EXPECT_NEAR(static_cast<double>(part.Frames()), whole.Frames() - 44100.0, 1.0);
  // Back to the start: the same sound as the first time.
  m_stream.Seek(0);
  DSStreamSink again;
  ASSERT_TRUE(DrainInto(again));
  EXPECT_EQ(again.Frames(), whole.Frames());
  differing = 0;
  // The frame count check above doesn't end the test, so the shorter buffer sets the limit here.
  for (size_t i = 0; i < std::min(again.samples.size(), whole.samples.size()); ++i) {
    differing += std::abs(again.samples[i] - whole.samples[i]) > 64 ? 1 : 0;
  }
  EXPECT_LT(differing, whole.samples.size() / 100);
}

TEST_F(DSAudioStreamTest, DamagedAndCutFilesGiveWhatTheyHoldAndEnd) {
  const std::vector<uint8_t> good = DSStreamReadFile(Make("tone.mp3", 4.0, "libmp3lame"));
  const std::vector<uint8_t> goodOgg = DSStreamReadFile(Make("tone.ogg", 4.0, "libvorbis"));
  std::vector<uint8_t> damaged = good;
  // A fixed seed damages the same bytes with the same values in every run. The unsigned arithmetic
  // wraps by definition, and the top byte is taken because the low bits of such a generator repeat
  // quickly.
  uint32_t state = 12345;
  for (size_t i = damaged.size() * 4 / 10; i < damaged.size() * 5 / 10; ++i) {
    state = state * 1103515245u + 12345u;
    damaged[i] = static_cast<uint8_t>(state >> 24);
  }
  std::vector<uint8_t> garbageTail(good.begin(), good.begin() + 20000);
  for (size_t i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    garbageTail.push_back(static_cast<uint8_t>(state >> 24));
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    // The least sound that must survive: 3 of the 4 s with a tenth damaged, for example. The
    // garbage case asks for 0, so it checks only the end and the upper limit.
    size_t minFrames;
  } cases[] = {
      {"mp3 with a tenth damaged", damaged, 44100 * 3},
      {"mp3 cut at 60 %", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 6 / 10), 44100 * 2},
      // A steady tone codes into little more than the codebooks.
      {"ogg cut at 60 %", std::vector<uint8_t>(goodOgg.begin(), goodOgg.begin() + goodOgg.size() * 6 / 10), 44100 * 3 / 4},
      {"mp3 header then garbage", garbageTail, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenBytes(c.bytes));
    DSStreamSink sink;
    EXPECT_TRUE(DrainInto(sink));
    EXPECT_GE(sink.Frames(), c.minFrames);
    // Damage must not lengthen the sound: 4 s plus 100 ms, or 180810 frames, is the most.
    EXPECT_LE(sink.Frames(), 44100u * 4 + 4410);
    m_stream.Close();
  }
}

TEST_F(DSAudioStreamTest, TheThreadDecodesAheadAsTheOutputTakes) {
  ASSERT_TRUE(OpenBytes(DSStreamReadFile(Make("tone.mp3", 3.0, "libmp3lame"))));
  ASSERT_EQ(m_stream.StartThread(), 0);
  DSStreamSink sink;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    // With the thread decoding, the test calls no DecodeStep; each poll of the condition only
    // moves decoded sound to the sink.
    m_stream.Feed(sink);
    return m_stream.IsDrained();
  }));
  EXPECT_NEAR(static_cast<double>(sink.Frames()), 132300, 2205);
  // A seek while the thread runs starts over there.
  m_stream.Seek(88200);
  DSStreamSink rest;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    m_stream.Feed(rest);
    return m_stream.IsDrained();
  }));
  // Comparing with the count measured above, not with 132300, keeps the codec's padding out and
  // allows a tolerance of one frame.
  EXPECT_NEAR(static_cast<double>(rest.Frames()), sink.Frames() - 88200.0, 1.0);
}

TEST_F(DSAudioStreamTest, BytesOfNoSoundAreRefusedAndTheSourceStaysTheCallers) {
  const std::vector<uint8_t> text(3000, 'x');
  // OpenBytes deletes the source on this path, so a stream that also deleted it would free it
  // twice.
  EXPECT_FALSE(OpenBytes(text));
  EXPECT_FALSE(m_stream.IsOpen());
  // A stream that is not open counts as drained, so a loop waiting for the end doesn't hang on it.
  EXPECT_TRUE(m_stream.IsDrained());
}

}  // namespace
