// The wave decoder against files the ffmpeg command line writes and against
// hand-made RIFF structures: decoded bytes, lengths, portions, seeks and
// refused headers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wave_form_audio_decoder.h"
#include "support/run_program.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLWaveFormAudioDecoder;

// A file that cannot be opened gives an empty string rather than an error, so callers have to
// check the size, as Make does.
std::string ReadWaveTestFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each char is widened by itself, which is right for ASCII paths and would garble multi-byte
// UTF-8.
std::u16string WaveTestPath(const std::string& path) { return std::u16string(path.begin(), path.end()); }

// Every byte the decoder hands out from its position on.
std::string DecodeWaveToEnd(ZGLWaveFormAudioDecoder& decoder) {
  std::string all;
  // A size of 0 marks the end. Each portion is fetched before the next DecodeNext call, which
  // moves the decoder on.
  while (unsigned size = decoder.DecodeNext()) {
    size_t at = all.size();
    // The string grows first, because resizing may move its storage and the destination pointer is
    // taken afterwards.
    all.resize(at + size);
    EXPECT_EQ(decoder.ReadDecodedBuffer(all.data() + at, size, 0), size);
  }
  return all;
}

// Appends the lowest byte first, the order RIFF files use: 0x11223344 becomes 44 33 22 11. Being
// built from shifts, it does not depend on the machine's byte order.
void PutWaveU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    s.push_back(static_cast<char>(v >> (8 * i)));
  }
}
void PutWaveU16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}
// A PCM wave file: "fmt ", the chunks given, then data.
std::string MakeWave(uint16_t channels, uint32_t frequency, uint16_t bits, const std::string& between,
                     const std::string& data, const char* riff = "RIFF") {
  // With the 8 bytes of the RIFF header put in front later, the fields land at fixed file offsets:
  // the format size at 16, the tag at 20, the channels at 22. With nothing in between, the data
  // size is at 40 and the samples start at 44. The tests below patch these offsets directly.
  std::string body = "WAVEfmt ";
  PutWaveU32(body, 16);
  PutWaveU16(body, 1);
  PutWaveU16(body, channels);
  PutWaveU32(body, frequency);
  // Bytes per second and then bytes per frame: 44100 Hz, two channels and 16 bits give 176400 and
  // 4.
  PutWaveU32(body, frequency * channels * bits / 8);
  PutWaveU16(body, static_cast<uint16_t>(channels * bits / 8));
  PutWaveU16(body, bits);
  body += between;
  body += "data";
  PutWaveU32(body, static_cast<uint32_t>(data.size()));
  body += data;
  std::string file = riff;
  // The RIFF size counts what follows it, from "WAVE" on, so it is the file size less 8.
  PutWaveU32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

class WaveFileTest : public ::testing::Test {
 protected:
  // The decoder gets a plain pointer while the fixture stays the owner, so the file lives as long
  // as the test. The bytes are taken by reference because the file is built over the caller's
  // buffer, which must stay alive and unchanged in size. A second call destroys the previous file,
  // so a decoder opened earlier must be finished with by then.
  int Open(ZGLWaveFormAudioDecoder& decoder, std::string& bytes) {
    m_file = std::make_unique<SSystem::SMemoryReferenceFile>(bytes.data(), static_cast<unsigned>(bytes.size()));
    return decoder.OpenStream(m_file.get(), false);
  }
  std::unique_ptr<SSystem::SMemoryReferenceFile> m_file;
};

TEST_F(WaveFileTest, PCMHandsOutPortionsOf16KiB) {
  // 1764000 bytes at 4 bytes a frame are 441000 frames, ten seconds of sound.
  std::string bytes = MakeWave(2, 44100, 16, "", std::string(1764000, '\x11'));
  ZGLWaveFormAudioDecoder decoder;
  ASSERT_EQ(Open(decoder, bytes), 0);
  ZorvikGL::ZGLSoundFormat format{};
  ASSERT_EQ(decoder.GetFormat(&format), 0);
  EXPECT_EQ(format.frequency, 44100u);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(format.bitsPerSample, 16u);
  EXPECT_EQ(decoder.GetTotalLength(), 441000u);
  std::vector<unsigned> portions;
  while (unsigned size = decoder.DecodeNext()) {
    portions.push_back(size);
  }
  // 107 portions of 16384 bytes make 1753088, and the remaining 10912 bytes form a shorter last
  // one. Both sizes are multiples of 4, so no frame is split between portions.
  ASSERT_EQ(portions.size(), 108u);
  EXPECT_EQ(std::count(portions.begin(), portions.end(), 16384u), 107);
  EXPECT_EQ(portions.back(), 10912u);
  // The end is lasting: asking again gives 0 again.
  EXPECT_EQ(decoder.DecodeNext(), 0u);
  ZorvikGL::ZGLAudioOptionalInfo info;
  // A value other than 0 beforehand shows that the call really clears the flags.
  info.dwFlags = 7;
  EXPECT_EQ(decoder.GetOptinalInfo(&info), 0);
  EXPECT_EQ(info.dwFlags, 0u);
}

TEST_F(WaveFileTest, ChunksBetweenFormatAndDataAreSkippedWithTheirPadding) {
  std::string between = "LIST";
  // The declared size leaves out the padding byte. A reader that skipped 3 bytes instead of 4
  // would look for the next chunk's name one byte early and miss "data".
  PutWaveU32(between, 3);
  between += "abc";
  between.push_back('\0');  // padding of the odd chunk
  std::string data = "0123456789ab";
  std::string bytes = MakeWave(1, 8000, 16, between, data);
  ZGLWaveFormAudioDecoder decoder;
  ASSERT_EQ(Open(decoder, bytes), 0);
  // Lengths are counted in frames: 12 bytes at 2 bytes each.
  EXPECT_EQ(decoder.GetTotalLength(), 6u);
  EXPECT_EQ(DecodeWaveToEnd(decoder), data);
  // Seeks: into the middle, and past the end (nothing more).
  ASSERT_EQ(decoder.SeekPosition(4), 0);
  EXPECT_EQ(DecodeWaveToEnd(decoder), "89ab");
  // A seek past the end succeeds, and the end shows up at the next DecodeNext.
  ASSERT_EQ(decoder.SeekPosition(1000), 0);
  EXPECT_EQ(decoder.DecodeNext(), 0u);
  ASSERT_EQ(decoder.SeekPosition(0), 0);
  EXPECT_EQ(decoder.DecodeNext(), 12u);
  char out[8] = {};
  // The third argument is a byte offset into the current portion. From offset 8 of 12 bytes just 4
  // are left, so a request for 8 is cut down, and an offset at the end gives 0.
  EXPECT_EQ(decoder.ReadDecodedBuffer(out, 8, 8), 4u);
  EXPECT_EQ(decoder.ReadDecodedBuffer(out, 8, 12), 0u);
}

// A data chunk whose size runs past the end of the file (0xFFFFFFFF from a
// writer that never came back to it, or a file cut short) holds what the
// file holds: its length is that, and decoding ends there; the headers alone
// are a sound of no frames.
TEST_F(WaveFileTest, DataRunningPastTheEndHoldsWhatTheFileHolds) {
  for (const uint32_t declared : {0xFFFFFFFFu, 1000000u}) {
    for (const std::string& data : {std::string("0123456789ab"), std::string()}) {
      SCOPED_TRACE(std::to_string(declared) + " bytes declared, " + std::to_string(data.size()) + " held");
      std::string bytes = MakeWave(1, 8000, 16, "", data);
      // The size field is the four bytes just before the samples: offset 40, whether or not there
      // are samples. It is overwritten in place, so the RIFF size and the bytes held stay as they
      // were.
      const size_t size = bytes.size() - data.size() - 4;
      for (int i = 0; i < 4; ++i) {
        bytes[size + i] = static_cast<char>(declared >> (8 * i));
      }
      ZGLWaveFormAudioDecoder decoder;
      ASSERT_EQ(Open(decoder, bytes), 0);
      // 12 bytes give 6 frames, and no bytes give 0, whatever size was declared.
      EXPECT_EQ(decoder.GetTotalLength(), data.size() / 2);
      EXPECT_EQ(DecodeWaveToEnd(decoder), data);
    }
  }
}

TEST_F(WaveFileTest, BrokenHeadersAreRefused) {
  std::string good = MakeWave(1, 8000, 16, "", "abcd");
  std::vector<std::string> cases;
  cases.push_back(MakeWave(1, 8000, 16, "", "abcd", "RIFX"));
  // The size is odd, so with its padding byte the distance to skip is 2^32. In 32-bit arithmetic
  // this wraps to 0, and a reader would find itself right at the data chunk and accept the file.
  std::string hugeChunk = "JUNK";
  PutWaveU32(hugeChunk, 0xFFFFFFFF);
  cases.push_back(MakeWave(1, 8000, 16, hugeChunk, "abcd"));
  std::string hugeFormat = good;
  // Bytes 16 to 19 become a format size of 0x7FFFFFFF, far more than the file holds.
  hugeFormat[16] = '\xFF';
  hugeFormat[17] = '\xFF';
  hugeFormat[18] = '\xFF';
  hugeFormat[19] = '\x7F';
  cases.push_back(hugeFormat);
  std::string zeroChannels = good;
  // The high byte of the channel count is 0 already, so clearing the low one makes the count 0.
  zeroChannels[22] = 0;
  cases.push_back(zeroChannels);
  std::string unknownTag = good;
  // The format tag becomes 0x1234, low byte first.
  unknownTag[20] = '\x34';
  unknownTag[21] = '\x12';
  cases.push_back(unknownTag);
  // The good file is 48 bytes, so the cuts run from 0 to 43 bytes, each ending inside the headers.
  // A cut at 44 is left out because complete headers without samples are a valid empty sound.
  for (size_t cut = 0; cut < good.size() - 4; ++cut) {
    cases.push_back(good.substr(0, cut));
  }
  for (std::string& bytes : cases) {
    ZGLWaveFormAudioDecoder decoder;
    EXPECT_NE(Open(decoder, bytes), 0) << bytes.size();
    // After a refused open the decoder must stay usable as an empty one: no portions, and an error
    // from GetFormat instead of stale values.
    EXPECT_EQ(decoder.DecodeNext(), 0u);
    ZorvikGL::ZGLSoundFormat format{};
    EXPECT_EQ(decoder.GetFormat(&format), 1);
  }
}

// Remembers the largest read asked of it.
class WaveReadSizeFile : public SSystem::SMemoryReferenceFile {
 public:
  using SSystem::SMemoryReferenceFile::SMemoryReferenceFile;
  unsigned Read(void* buffer, unsigned size) override {
    // Records the size asked for rather than the size delivered, so an oversized request counts
    // even where the file ends first.
    m_nLargestRead = std::max(m_nLargestRead, size);
    return SSystem::SMemoryReferenceFile::Read(buffer, size);
  }
  unsigned m_nLargestRead = 0;
};

// An MPEG audio block of 65,000 bytes counts as 576 frames: the whole blocks
// of a 16 KiB portion would be 910 KB of file read at once.
TEST(WaveCodedReadTest, APortionReadsAtMostOneBlockOr64KiB) {
  // MakeWave cannot build this file, since it fixes the tag at 1 and the format chunk at 16 bytes.
  // Here the chunk has 20: the 16 common bytes, a 2-byte extension length and an extension of 2
  // bytes.
  std::string body = "WAVEfmt ";
  PutWaveU32(body, 20);
  PutWaveU16(body, 0x55);
  PutWaveU16(body, 1);
  PutWaveU32(body, 8000);
  PutWaveU32(body, 1625);
  PutWaveU16(body, 65000);
  PutWaveU16(body, 0);
  PutWaveU16(body, 2);
  PutWaveU16(body, 320);
  body += "data";
  // Forty whole blocks, 2600000 bytes, so three portions do not come near the end of the data.
  PutWaveU32(body, 40 * 65000);
  body += std::string(40 * 65000, '\x5A');
  std::string bytes = "RIFF";
  PutWaveU32(bytes, static_cast<uint32_t>(body.size()));
  bytes += body;
  WaveReadSizeFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLWaveFormAudioDecoder decoder;
  ASSERT_EQ(decoder.OpenStream(&file, false), 0);
  EXPECT_EQ(decoder.GetTotalLength(), 40u * 576u);
  // Forgets the reads made while opening, so that just those of decoding are measured.
  file.m_nLargestRead = 0;
  // The payload is a repeated filler byte, so nothing is asserted about the sound. Three portions
  // at most are decoded for the sake of their reads.
  for (int i = 0; i < 3 && decoder.DecodeNext() != 0; ++i) {
  }
  // Without this the upper limit would also hold if decoding had read nothing.
  EXPECT_GT(file.m_nLargestRead, 0u);
  // At 16 bits mono, 576 frames are 1152 bytes, and 14 such blocks fit into 16384. Reading them
  // all at once would be 14 * 65000 = 910000 bytes, where one block is the limit.
  EXPECT_LE(file.m_nLargestRead, 65000u);
}

// Files the ffmpeg command line codes from one source, decoded by us and by
// ffmpeg itself.
class WaveCodecTest : public ::testing::Test {
 protected:
  static constexpr int kFrames = 44100 + 12345;

  // Writes interleaved 16-bit stereo without a header. The noise comes from a generator with a
  // fixed start, whose unsigned arithmetic wraps by definition, so the source is the same on each
  // run.
  void SetUp() override {
    std::string source;
    uint32_t noise = 12345;
    for (int i = 0; i < kFrames; ++i) {
      for (int c = 0; c < 2; ++c) {
        noise = noise * 1103515245u + 12345u;
        // The two channels carry different tones, so swapped or mixed channels would show in the
        // comparison.
        double tone = std::sin(i * (c == 0 ? 0.031 : 0.017)) * 12000.0;
        // The noise adds -512 to 511 to a tone of at most 12000 either way, which stays well
        // within the 16-bit range.
        int16_t v = static_cast<int16_t>(tone + static_cast<int>((noise >> 16) & 0x3FF) - 512);
        PutWaveU16(source, static_cast<uint16_t>(v));
      }
    }
    m_source = m_dir.Path() + "/source.raw";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffmpeg reads it.
    std::ofstream(m_source, std::ios::binary) << source;
  }

  // The wave file of codec, and what ffmpeg decodes it to in sample format.
  void Make(const std::string& codec, const std::string& sampleFormat, std::string& wave, std::string& decoded) {
    // The names come from the codec, so the files of different codecs in one test stand side by
    // side.
    wave = m_dir.Path() + "/" + codec + ".wav";
    std::string raw = m_dir.Path() + "/" + codec + ".raw";
    std::string output;
    // Raw input has no header, so its format, rate and channels are spelled out and must match
    // what SetUp writes. The ASSERT macros leave just this function, which is why callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "s16le", "-ar", "44100",
                                      "-ac", "2", "-i", m_source, "-c:a", codec, "-y", wave},
                                     output),
              0)
        << output;
    ASSERT_EQ(ZorvikTest::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", wave, "-f", sampleFormat,
                                      "-y", raw},
                                     output),
              0)
        << output;
    decoded = ReadWaveTestFile(raw);
    // Two bytes a frame is the size of 8-bit stereo, the smallest of the sample formats used, so
    // the check holds for each of them. It also catches an output file that could not be read.
    ASSERT_GE(decoded.size(), static_cast<size_t>(kFrames) * 2);
  }

  ZorvikTest::TempDirectory m_dir;
  std::string m_source;
};

TEST_F(WaveCodecTest, DecodesLikeFfmpeg) {
  struct Case {
    const char* codec;
    const char* sampleFormat;
    // The depth the decoder hands out, not the coded one: the ADPCM, mu-law and A-law files are
    // expanded to 16 bits.
    unsigned bits;
  };
  const Case cases[] = {
      {"pcm_u8", "u8", 8},          {"pcm_s16le", "s16le", 16},     {"pcm_s24le", "s24le", 24},
      {"adpcm_ima_wav", "s16le", 16}, {"adpcm_ms", "s16le", 16},      {"pcm_mulaw", "s16le", 16},
      {"pcm_alaw", "s16le", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    std::string wave;
    std::string expected;
    ASSERT_NO_FATAL_FAILURE(Make(c.codec, c.sampleFormat, wave, expected));
    ZGLWaveFormAudioDecoder decoder;
    ASSERT_EQ(decoder.Open(WaveTestPath(wave).c_str(), nullptr), 0);
    ZorvikGL::ZGLSoundFormat format{};
    ASSERT_EQ(decoder.GetFormat(&format), 0);
    EXPECT_EQ(format.bitsPerSample, c.bits);
    EXPECT_EQ(format.channels, 2u);
    std::string decoded = DecodeWaveToEnd(decoder);
    // The size is compared apart from the contents, because the next check reports just true or
    // false and so keeps whole files out of the failure text.
    EXPECT_EQ(decoded.size(), expected.size());
    EXPECT_TRUE(decoded == expected);
    uint64_t frameBytes = format.GetBlockAlign();
    // Block codecs store whole blocks, so the end may be padded and decode to more frames than the
    // source had. The length is therefore held between the source's frames and those actually
    // decoded.
    EXPECT_GE(decoder.GetTotalLength(), static_cast<uint64_t>(kFrames));
    EXPECT_LE(decoder.GetTotalLength() * frameBytes, decoded.size());

    // A seek into the middle of a coded block goes on from that frame.
    const uint64_t frame = 30011;
    ASSERT_EQ(decoder.SeekPosition(static_cast<int64_t>(frame)), 0);
    std::string rest = DecodeWaveToEnd(decoder);
    ASSERT_GE(expected.size(), frame * frameBytes);
    EXPECT_TRUE(rest == expected.substr(frame * frameBytes)) << rest.size();
  }
}

TEST_F(WaveCodecTest, RegistryOpensWaveFilesByExtensionAndByContent) {
  std::string wave;
  std::string expected;
  ASSERT_NO_FATAL_FAILURE(Make("adpcm_ima_wav", "s16le", wave, expected));
  std::string capital = m_dir.Path() + "/LOUD.WAV";
  // This name has no extension, and the ".wav" belongs to its directory. It must not be taken for
  // the file's extension, and the file is still expected to open by its content.
  std::string bare = m_dir.Path() + "/dir.wav/sound";
  std::filesystem::create_directory(m_dir.Path() + "/dir.wav");
  std::filesystem::copy_file(wave, capital);
  std::filesystem::copy_file(wave, bare);
  for (const std::string& path : {capital, bare}) {
    ZorvikGL::ZGLAudioDecoderInterface* decoder =
        ZorvikGL::ZGLAudioDecoderManager::OpenAudioFile(WaveTestPath(path).c_str(), nullptr);
    ASSERT_NE(decoder, nullptr) << path;
    // The manager returns the general interface, so the cast shows that the wave decoder was the
    // one chosen.
    auto* wav = dynamic_cast<ZGLWaveFormAudioDecoder*>(decoder);
    ASSERT_NE(wav, nullptr);
    EXPECT_TRUE(DecodeWaveToEnd(*wav) == expected);
    // The opened decoder belongs to the caller.
    delete decoder;
  }
  std::string junk = m_dir.Path() + "/junk.wav";
  // The extension fits but the content does not, so a matching name alone must not yield a
  // decoder.
  std::ofstream(junk, std::ios::binary) << "not a sound at all";
  EXPECT_EQ(ZorvikGL::ZGLAudioDecoderManager::OpenAudioFile(WaveTestPath(junk).c_str(), nullptr), nullptr);
}

}  // namespace
