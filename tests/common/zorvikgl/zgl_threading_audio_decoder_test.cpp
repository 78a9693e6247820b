// The decode-ahead wrapper against the decoders it wraps: the same portions,
// seeks that drop the work running ahead, and failed seeks that start none.
#include "common/zorvikgl/zgl_threading_audio_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"

namespace {

using ZorvikGL::ZGLAudioDecoderInterface;
using ZorvikGL::ZGLThreadingAudioDecoder;

// Portion n holds n % 7 + 3 bytes of value n; after kPortions portions the
// sound ends. A seek to kFailingFrame fails.
class CountingPortionDecoder : public ZGLAudioDecoderInterface {
 public:
  static constexpr int kPortions = 40;
  static constexpr int64_t kFailingFrame = 999;

  ZGLAudioDecoderInterface* NewDecoder() override { return new CountingPortionDecoder; }
  int Open(const char16_t*, SSystem::SEnvironmentInterface*) override { return 0; }
  int OpenStream(SSystem::SFileInterface*, bool) override { return 0; }
  int Close() override { return 0; }
  int GetFormat(ZorvikGL::ZGLSoundFormat*) override { return 0; }
  int GetOptinalInfo(ZorvikGL::ZGLAudioOptionalInfo*) override { return 0; }
  uint64_t GetTotalLength() override { return kPortions; }
  // Frames count portions here, so a seek to 20 makes portion 20 the next one. The failing frame
  // returns before any member changes, so the decoder goes on from where it stood.
  int SeekPosition(int64_t frame) override {
    if (frame == kFailingFrame) {
      return 1;
    }
    m_nNext = static_cast<int>(frame);
    m_portion.clear();
    return 0;
  }
  // The call is counted even at the end of the sound, where it leaves the portion empty and
  // returns 0. Portion 20, for example, is 20 % 7 + 3 = 9 bytes of value 20; no portion before the
  // end is empty.
  unsigned DecodeNext() override {
    ++m_nDecodeCalls;
    m_portion.clear();
    if (m_nNext < kPortions) {
      m_portion.assign(static_cast<size_t>(m_nNext % 7 + 3), static_cast<char>(m_nNext));
      ++m_nNext;
    }
    return static_cast<unsigned>(m_portion.size());
  }
  unsigned ReadDecodedBuffer(void* buffer, unsigned count, unsigned offset) override {
    // Besides answering 0 past the end, this return keeps the unsigned subtraction below from
    // wrapping round.
    if (offset >= m_portion.size()) {
      return 0;
    }
    unsigned copied = std::min<unsigned>(count, static_cast<unsigned>(m_portion.size()) - offset);
    std::memcpy(buffer, m_portion.data() + offset, copied);
    return copied;
  }

  // Atomic because the wrapper may be decoding ahead while a test reads the count through its raw
  // pointer. The other members have no such guard; the tests reach them through the wrapper.
  std::atomic<int> m_nDecodeCalls{0};

 private:
  int m_nNext = 0;
  std::string m_portion;
};

// Decodes one portion and checks the read contract on the way: a request for five bytes too many
// must be cut to the portion's size, which also keeps the copy inside the string, and a read
// starting at the end must give 0.
std::string NextThreadingPortion(ZGLAudioDecoderInterface& decoder) {
  unsigned size = decoder.DecodeNext();
  std::string portion(size, '\0');
  EXPECT_EQ(decoder.ReadDecodedBuffer(portion.data(), size + 5, 0), size);
  EXPECT_EQ(decoder.ReadDecodedBuffer(portion.data(), 1, size), 0u);
  return portion;
}

// Stops at the first empty portion, which is not stored, so the decoder is left at its end and
// needs a seek before it can be read again.
std::vector<std::string> AllThreadingPortions(ZGLAudioDecoderInterface& decoder) {
  std::vector<std::string> portions;
  for (std::string portion = NextThreadingPortion(decoder); !portion.empty();
       portion = NextThreadingPortion(decoder)) {
    portions.push_back(portion);
  }
  return portions;
}

// Builds a 16-bit stereo PCM file at 44100 Hz in memory, with 4 bytes to a frame. 100000 frames
// give 400000 data bytes behind a 44-byte header.
std::string MakeThreadingWave(unsigned frames) {
  auto put32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      s.push_back(static_cast<char>(v >> (8 * i)));
    }
  };
  std::string data;
  for (unsigned i = 0; i < frames * 4; ++i) {
    // i * 7 alone would repeat every 256 bytes; the i / 251 term shifts the pattern, so that data
    // taken from a wrong offset is more likely to show.
    data.push_back(static_cast<char>(i * 7 + i / 251));
  }
  std::string body = "WAVEfmt ";
  put32(body, 16);
  // The explicit length is needed because the literal holds zero bytes, at which a plain string
  // constructor would stop.
  body += std::string("\x01\x00\x02\x00", 4);
  put32(body, 44100);
  put32(body, 44100 * 4);
  body += std::string("\x04\x00\x10\x00", 4);
  body += "data";
  put32(body, static_cast<uint32_t>(data.size()));
  std::string file = "RIFF";
  // The RIFF size leaves out its own 8 leading bytes: 36 bytes of body plus the data.
  put32(file, static_cast<uint32_t>(body.size() + data.size()));
  return file + body + data;
}

TEST(ThreadingAudioDecoderTest, HandsOutTheInnerDecodersPortionsByteForByte) {
  std::string bytes = MakeThreadingWave(100000);
  // Each decoder gets a file object of its own, so that reads made ahead by the wrapper do not
  // disturb the direct decoder's position.
  SSystem::SMemoryReferenceFile directFile(bytes.data(), static_cast<unsigned>(bytes.size()));
  SSystem::SMemoryReferenceFile wrappedFile(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZorvikGL::ZGLWaveFormAudioDecoder direct;
  ASSERT_EQ(direct.OpenStream(&directFile, false), 0);
  ZGLThreadingAudioDecoder wrapped(new ZorvikGL::ZGLWaveFormAudioDecoder, true);
  ASSERT_EQ(wrapped.OpenStream(&wrappedFile, false), 0);
  ZorvikGL::ZGLSoundFormat format{};
  ASSERT_EQ(wrapped.GetFormat(&format), 0);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(wrapped.GetTotalLength(), 100000u);
  std::vector<std::string> expected = AllThreadingPortions(direct);
  // The fixed count gives the comparison below its worth, since two empty lists would be equal as
  // well.
  ASSERT_EQ(expected.size(), 25u);
  EXPECT_TRUE(AllThreadingPortions(wrapped) == expected);
  // At the end every call answers 0, with work started each time.
  EXPECT_EQ(wrapped.DecodeNext(), 0u);
  // A seek into the middle, both ways.
  ASSERT_EQ(direct.SeekPosition(40000), 0);
  ASSERT_EQ(wrapped.SeekPosition(40000), 0);
  EXPECT_TRUE(AllThreadingPortions(wrapped) == AllThreadingPortions(direct));
  EXPECT_EQ(wrapped.Close(), 0);
  EXPECT_EQ(wrapped.DecodeNext(), 0u);
}

TEST(ThreadingAudioDecoderTest, ASeekDropsThePortionDecodedAhead) {
  auto* inner = new CountingPortionDecoder;
  ZGLThreadingAudioDecoder wrapped(inner, true);
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(3, '\0'));
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(4, '\1'));
  // Portion 2 is being decoded ahead; the seek drops it.
  ASSERT_EQ(wrapped.SeekPosition(20), 0);
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(20 % 7 + 3, '\x14'));
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(21 % 7 + 3, '\x15'));
  // Frame 40 is one past the last portion: the seek succeeds, and both decodes find the end. The
  // seek to 0 must then bring back all 40 portions.
  ASSERT_EQ(wrapped.SeekPosition(CountingPortionDecoder::kPortions), 0);
  EXPECT_EQ(wrapped.DecodeNext(), 0u);
  EXPECT_EQ(wrapped.DecodeNext(), 0u);
  ASSERT_EQ(wrapped.SeekPosition(0), 0);
  EXPECT_EQ(AllThreadingPortions(wrapped).size(), static_cast<size_t>(CountingPortionDecoder::kPortions));
}

TEST(ThreadingAudioDecoderTest, AFailedSeekStartsNoWorkAndKeepsThePortionAhead) {
  auto* inner = new CountingPortionDecoder;
  ZGLThreadingAudioDecoder wrapped(inner, true);
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(3, '\0'));
  EXPECT_EQ(wrapped.SeekPosition(CountingPortionDecoder::kFailingFrame), 1);
  // GetTotalLength waits for any running work: only the first work item ran.
  EXPECT_EQ(wrapped.GetTotalLength(), static_cast<uint64_t>(CountingPortionDecoder::kPortions));
  // The two calls are portion 0, already handed out, and portion 1, decoded ahead. A third would
  // mean that the failed seek had started work.
  EXPECT_EQ(inner->m_nDecodeCalls.load(), 2);
  // Had the wrapper thrown away its portion, the inner decoder would go on with portion 2 and five
  // bytes would arrive instead of four.
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(4, '\1'));
  EXPECT_EQ(NextThreadingPortion(wrapped), std::string(5, '\2'));
}

TEST(ThreadingAudioDecoderTest, WithoutInnerDecoderEverythingFails) {
  ZGLThreadingAudioDecoder empty;
  ZorvikGL::ZGLSoundFormat format{};
  ZorvikGL::ZGLAudioOptionalInfo info;
  EXPECT_FALSE(empty.IsSupportedFileExtension(u"wav"));
  EXPECT_EQ(empty.Open(u"x.wav", nullptr), 1);
  EXPECT_EQ(empty.OpenStream(nullptr, false), 1);
  EXPECT_EQ(empty.GetFormat(&format), 1);
  EXPECT_EQ(empty.GetOptinalInfo(&info), 1);
  // The length is 1 here, the same value the other calls give for failure, so it does not show by
  // itself that a sound is open.
  EXPECT_EQ(empty.GetTotalLength(), 1u);
  EXPECT_EQ(empty.SeekPosition(0), 1);
  EXPECT_EQ(empty.DecodeNext(), 0u);
  EXPECT_EQ(empty.Close(), 1);
  // A new wrapper owns a new decoder of the inner kind.
  ZGLThreadingAudioDecoder wave(new ZorvikGL::ZGLWaveFormAudioDecoder, true);
  EXPECT_TRUE(wave.IsSupportedFileExtension(u"WAV"));
  ZGLAudioDecoderInterface* made = wave.NewDecoder();
  auto* threading = dynamic_cast<ZGLThreadingAudioDecoder*>(made);
  // This must stop the test on null, because the next check goes through the pointer.
  ASSERT_NE(threading, nullptr);
  EXPECT_NE(dynamic_cast<ZorvikGL::ZGLWaveFormAudioDecoder*>(threading->GetInnerDecoder()), nullptr);
  delete made;
}

}  // namespace
