// WVZ sound files written by the media file writer, read back through the
// WVZ decoder and its sound file player: whole streams, seeks into blocks,
// past the end and beyond what the seek index knows, loop points and tags,
// damaged records, and the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/codec/sound_test_support.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_audio_decoder_manager.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLWVZAudioDecoder;

// A whole block is 2048 frames × 4 bytes = 8192 bytes of PCM. Several tests below spell out 2048
// instead of using the name, so a change here has to be carried into them too.
constexpr uint32_t kWvzBlockFrames = 2048;
constexpr unsigned kWvzFrameBytes = 4;  // stereo, 16 bits

// Counts the bytes read from it.
class WvzCountingFile : public SSystem::SMemoryReferenceFile {
 public:
  using SSystem::SMemoryReferenceFile::SMemoryReferenceFile;
  // Adds what the base class returned, not what was asked for, so a read cut short at the end
  // counts for its real size. Seeks are not counted, which lets a test tell skipped records from
  // records that were read.
  unsigned Read(void* buffer, unsigned size) override {
    unsigned read = SSystem::SMemoryReferenceFile::Read(buffer, size);
    m_nBytesRead += read;
    return read;
  }
  // Tests set it to 0 just before the seek they measure, which leaves out the bytes read while
  // opening.
  uint64_t m_nBytesRead = 0;
};

// A stereo WVZ file of nFrames frames of two tones, coded in blocks of
// kWvzBlockFrames whose coder models start afresh every nResetInterval-th.
std::string MakeWvzFile(uint32_t nFrames, uint32_t nResetInterval, const char16_t* pDescription = nullptr) {
  const OXMIR::SOUND_INFORMATION info = SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2);
  // Interleaved: frame k has its left sample at 2k and its right one at 2k + 1.
  std::vector<int16_t> samples(size_t{nFrames} * 2);
  for (size_t k = 0; k < nFrames; ++k) {
    // The two amplitudes add up to at most 10000, so the cast to 16 bits cannot overflow. The
    // right channel carries another tone, so swapped channels would not compare equal.
    samples[2 * k] = static_cast<int16_t>(std::lround(7000 * std::sin(k * 0.031) + 3000 * std::sin(k * 0.29)));
    samples[2 * k + 1] = static_cast<int16_t>(std::lround(6000 * std::sin(k * 0.017 + 1)));
  }
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  // The checks are EXPECT and not ASSERT because ASSERT returns without a value, which does not
  // compile in a function returning a string.
  EXPECT_EQ(writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindSound, false), 0);
  EXPECT_EQ(writer.WriteHeader(0, nResetInterval, 1), 0);
  EXPECT_EQ(writer.WriteSoundInfo(info), 0);
  if (pDescription != nullptr) {
    EXPECT_EQ(writer.WriteDescription(pDescription), 0);
  }
  EXPECT_EQ(writer.EndHeader(), 0);
  EXPECT_EQ(writer.BeginStream(), 0);
  // One call for each block; the last takes what is left. 5000 frames become blocks of 2048, 2048
  // and 904.
  for (uint32_t nFirst = 0; nFirst < nFrames; nFirst += kWvzBlockFrames) {
    uint32_t nCount = std::min(kWvzBlockFrames, nFrames - nFirst);
    EXPECT_EQ(writer.WriteSoundData(samples.data() + size_t{nFirst} * 2, nCount), 0);
  }
  EXPECT_EQ(writer.EndStream(0), 0);
  writer.Close();
  std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(file.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
  return bytes;
}

// The whole sound as the codec decodes the records one after another.
std::string DecodeWvzRecords(std::string& bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  OXMIR::ZGLMediaFile media;
  EXPECT_EQ(media.Open(&file, false), 0);
  // One decoder serves every record, in file order: the coder models carry over from block to
  // block between resets, so a fresh decoder for each record would go wrong at the first block
  // that does not reset them.
  OXMIR::ZGLSoundDecoder decoder;
  EXPECT_EQ(decoder.Initialize(media.GetSoundInfo()), 0);
  OXMIR::ZGLDecodeBitStream bitStream(16384);
  std::string pcm;
  // Expects an intact file. A record is its 8-byte block header followed by the coded data, and
  // the loop ends when no further "SoundStm" chunk is found.
  while (media.DescendChunk("SoundStm") == 0) {
    std::vector<uint8_t> record(static_cast<size_t>(media.GetCurrentChunk()->length));
    EXPECT_EQ(media.Read(record.data(), static_cast<unsigned>(record.size())), record.size());
    media.AscendChunk();
    OXMIR::SOUND_BLOCK_HEADER header;
    header.Read(record.data());
    SSystem::SMemoryReferenceFile coded(record.data() + 8, static_cast<unsigned>(record.size() - 8));
    bitStream.AttachInputStream(&coded);
    std::string block(size_t{header.nSampleCount} * kWvzFrameBytes, '\0');
    // The last argument counts samples of both channels, not bytes or frames: 2048 frames make a
    // block of 8192 bytes but 4096 samples.
    EXPECT_EQ(decoder.DecodeSoundBlock(bitStream, header, block.data(), size_t{header.nSampleCount} * 2), 0);
    // Detached here because the stream outlives the file, which goes out of scope at the end of
    // this round.
    bitStream.AttachInputStream(nullptr);
    pcm += block;
  }
  return pcm;
}

// What the decoder hands out from here on, portion by portion.
std::vector<std::string> DecodeWvzPortions(ZorvikGL::ZGLAudioDecoderInterface& decoder, size_t nMost = 1000) {
  std::vector<std::string> portions;
  // The limit ends the loop even if a decoder never reports its end. Tests also pass 1 or 2 to
  // stop in the middle of the sound.
  while (portions.size() < nMost) {
    unsigned size = decoder.DecodeNext();
    if (size == 0) {
      break;
    }
    std::string portion(size, '\0');
    // Asks for 10 bytes more than there are: the decoder must hand out exactly size bytes, which
    // is also all that portion has room for. The next read starts right at the end and must give
    // nothing.
    EXPECT_EQ(decoder.ReadDecodedBuffer(portion.data(), size + 10, 0), size);
    EXPECT_EQ(decoder.ReadDecodedBuffer(portion.data(), 1, size), 0u);
    portions.push_back(portion);
  }
  return portions;
}

std::string JoinWvz(const std::vector<std::string>& portions) {
  std::string all;
  for (const std::string& portion : portions) {
    all += portion;
  }
  return all;
}

// Each test gets its own file and a decoder freshly opened on it, so the seek index holds nothing
// from another test. The expected samples come from decoding the records directly, without the
// player under test.
class WvzDecoderTest : public ::testing::Test {
 protected:
  // 16 blocks and a short one; seek points at blocks 0, 4, 8, 12 and 16.
  static constexpr uint32_t kFrames = 16 * kWvzBlockFrames + 700;

  // The order matters: the counting file is built on the bytes of m_bytes, which must not change
  // afterwards. kFrames is 33468, so the expected sound has 133872 bytes.
  void SetUp() override {
    m_bytes = MakeWvzFile(kFrames, 4);
    m_expected = DecodeWvzRecords(m_bytes);
    ASSERT_EQ(m_expected.size(), size_t{kFrames} * kWvzFrameBytes);
    m_file = std::make_unique<WvzCountingFile>(m_bytes.data(), static_cast<unsigned>(m_bytes.size()));
    ASSERT_EQ(m_decoder.OpenStream(m_file.get(), false), 0);
  }

  // Turns a frame into a byte offset: frame 2049 starts at byte 8196. The frame must not lie
  // beyond the end, or substr throws.
  std::string ExpectedFrom(uint64_t nFrame) const { return m_expected.substr(nFrame * kWvzFrameBytes); }

  std::string m_bytes;
  std::string m_expected;
  std::unique_ptr<WvzCountingFile> m_file;
  // Declared last and so destroyed first, while the file it was opened on and the bytes behind
  // that still exist.
  ZGLWVZAudioDecoder m_decoder;
};

TEST_F(WvzDecoderTest, DecodesBlockByBlockToTheEndAndAgainFromFrame0) {
  ZorvikGL::ZGLSoundFormat format{};
  ASSERT_EQ(m_decoder.GetFormat(&format), 0);
  EXPECT_EQ(format.format, ZorvikGL::formatSoundLinearPCM);
  EXPECT_EQ(format.frequency, 22050u);
  EXPECT_EQ(format.channels, 2u);
  EXPECT_EQ(format.bitsPerSample, 16u);
  EXPECT_EQ(m_decoder.GetTotalLength(), kFrames);
  std::vector<std::string> portions = DecodeWvzPortions(m_decoder);
  // 16 whole blocks and the one of 700 frames, which gives 2800 bytes.
  ASSERT_EQ(portions.size(), 17u);
  EXPECT_EQ(portions.front().size(), kWvzBlockFrames * kWvzFrameBytes);
  EXPECT_EQ(portions.back().size(), 700u * kWvzFrameBytes);
  // Compared inside EXPECT_TRUE, so that a mismatch does not print both sounds in full.
  EXPECT_TRUE(JoinWvz(portions) == m_expected);
  // The reader wrapped round: the end is seen and stays.
  EXPECT_TRUE(const_cast<OXMIR::ZGLSoundFilePlayer&>(m_decoder.GetPlayer()).IsEndOfStream());
  EXPECT_EQ(m_decoder.DecodeNext(), 0u);
  EXPECT_EQ(m_decoder.DecodeNext(), 0u);
  // Every seek point is indexed, and the end after the last block.
  const auto& index = m_decoder.GetPlayer().GetSeekIndex();
  std::vector<uint64_t> frames;
  for (const auto& entry : index) {
    frames.push_back(entry.nFrame);
  }
  // A reset every 4 blocks puts seek points 8192 frames apart. Block 16 is the short last one and
  // still a seek point; the entry after it marks the end, not a block.
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 4 * 2048, 8 * 2048, 12 * 2048, 16 * 2048, kFrames}));

  // The end lasts only until a seek: from frame 0 the same samples must come again.
  ASSERT_EQ(m_decoder.SeekPosition(0), 0);
  EXPECT_TRUE(JoinWvz(DecodeWvzPortions(m_decoder)) == m_expected);
}

TEST_F(WvzDecoderTest, ASeekIntoABlockHandsOutTheRestOfThatBlock) {
  // In turn: inside a block, on a block's first frame, on a block's last frame, the start, and the
  // very last frame of the sound.
  for (uint64_t frame : {uint64_t{3 * 2048 + 100}, uint64_t{5 * 2048}, uint64_t{2048 - 1}, uint64_t{0},
                         uint64_t{kFrames - 1}}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(m_decoder.SeekPosition(static_cast<int64_t>(frame)), 0);
    std::vector<std::string> portions = DecodeWvzPortions(m_decoder);
    ASSERT_FALSE(portions.empty());
    // Frame 6244 lies 100 frames into block 3, so 1948 frames or 7792 bytes remain. The subtracted
    // term allows for the short last block: frame 33467 is 699 frames into it, and 2048 - 699 -
    // 1348 leaves 1 frame, 4 bytes.
    EXPECT_EQ(portions.front().size(), (kWvzBlockFrames - frame % kWvzBlockFrames) * kWvzFrameBytes -
                                           (frame >= 16 * 2048 ? (2048 - 700) * kWvzFrameBytes : 0));
    EXPECT_TRUE(JoinWvz(portions) == ExpectedFrom(frame));
  }
  // A seek back while blocks are queued ahead.
  ASSERT_EQ(m_decoder.SeekPosition(2 * 2048 + 7), 0);
  // Two portions, the rest of block 2 and block 3, leave block 4 next in line. The seek goes 9
  // frames into that block, so output that simply carried on with queued blocks would start at
  // frame 8192 instead of 8201 and differ.
  DecodeWvzPortions(m_decoder, 2);
  ASSERT_EQ(m_decoder.SeekPosition(4 * 2048 + 9), 0);
  EXPECT_TRUE(JoinWvz(DecodeWvzPortions(m_decoder)) == ExpectedFrom(4 * 2048 + 9));
}

TEST_F(WvzDecoderTest, ASeekBeyondTheKnownSeekPointsScansHeadersThenASecondSeekJumps) {
  // Frame 18465, 33 frames into block 9. The nearest seek point before it is block 8, from which
  // decoding has to run to get the coder models right.
  const uint64_t frame = 9 * 2048 + 33;
  m_file->m_nBytesRead = 0;
  ASSERT_EQ(m_decoder.SeekPosition(static_cast<int64_t>(frame)), 0);
  // One portion only: draining the sound would read the remaining records and spoil the byte
  // count.
  std::vector<std::string> first = DecodeWvzPortions(m_decoder, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0] == m_expected.substr(frame * kWvzFrameBytes, first[0].size()));
  // Headers up to block 9, whole records only from the seek point at block 8.
  EXPECT_LT(m_file->m_nBytesRead, m_bytes.size() / 3);
  std::vector<uint64_t> frames;
  for (const auto& entry : m_decoder.GetPlayer().GetSeekIndex()) {
    frames.push_back(entry.nFrame);
  }
  // Block 12, the next seek point, lies beyond the target and has not been met yet.
  EXPECT_EQ(frames, (std::vector<uint64_t>{0, 4 * 2048, 8 * 2048}));

  // Back to the start, then the same frame again: straight to block 8.
  ASSERT_EQ(m_decoder.SeekPosition(0), 0);
  DecodeWvzPortions(m_decoder, 1);
  m_file->m_nBytesRead = 0;
  ASSERT_EQ(m_decoder.SeekPosition(static_cast<int64_t>(frame)), 0);
  std::vector<std::string> second = DecodeWvzPortions(m_decoder, 1);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_TRUE(second[0] == first[0]);
  // A tighter bound than the third allowed above, since the headers before block 8 need no second
  // scan.
  EXPECT_LT(m_file->m_nBytesRead, m_bytes.size() / 4);
  // Passing the same seek points again adds no duplicates.
  EXPECT_EQ(m_decoder.GetPlayer().GetSeekIndex().GetLength(), 3u);
  // The first portion held 2015 frames, so the rest starts at 18465 + 2015 = 20480, the first
  // frame of block 10.
  EXPECT_TRUE(JoinWvz(DecodeWvzPortions(m_decoder)) == ExpectedFrom(frame + second[0].size() / kWvzFrameBytes));
}

TEST_F(WvzDecoderTest, ASeekPastTheEndHandsOutNothingUntilASeekBack) {
  // The last frame is kFrames - 1, so kFrames itself is already past the end. Such a seek still
  // returns 0; only the decoding that follows shows that nothing is there.
  for (int64_t frame : {int64_t{kFrames}, int64_t{kFrames + 5000}}) {
    ASSERT_EQ(m_decoder.SeekPosition(frame), 0);
    EXPECT_EQ(m_decoder.DecodeNext(), 0u);
    EXPECT_EQ(m_decoder.DecodeNext(), 0u);
  }
  // A negative position counts as frame 0.
  ASSERT_EQ(m_decoder.SeekPosition(-3), 0);
  EXPECT_TRUE(JoinWvz(DecodeWvzPortions(m_decoder)) == m_expected);
}

TEST(WvzOptionalInfoTest, LoopPointsAndTagsComeFromTheDescription) {
  struct Case {
    const char16_t* pDescription;
    uint32_t dwFlags;
    // The -1 in cases without loop points is never compared, as the checks below depend on the
    // flags.
    int64_t nLoopStart;
    int64_t nLoopEnd;
  };
  // The loop end may follow the start on the same line or have a tag of its own, a leading byte
  // order mark is skipped, and an unknown tag sets no flag.
  const Case cases[] = {
      {nullptr, 0, -1, -1},
      {u"\uFEFF#rewind-point\r\n1200, 9800\r\n#title\r\nSong\r\n#composer\r\nA. Writer\r\n", 1 | 2 | 4 | 16, 1200,
       9800},
      {u"#rewind-point\r\n5\r\n#end-loop-point\r\n7000\r\n#vocal-player\r\nVoice\r\n#arranger\r\nB\r\n",
       1 | 2 | 8 | 32, 5, 7000},
      {u"#genre\r\nnone of ours\r\n", 0, -1, -1},
  };
  for (const Case& c : cases) {
    // The sound has 3000 frames, yet the loop ends expected are 9800 and 7000: the values come
    // back as written, not clipped to the length.
    std::string bytes = MakeWvzFile(3000, 0, c.pDescription);
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZGLWVZAudioDecoder decoder;
    ASSERT_EQ(decoder.OpenStream(&file, false), 0);
    ZorvikGL::ZGLAudioOptionalInfo info;
    // Filled with ones beforehand, so that a field the call leaves alone shows up as a failure.
    info.dwFlags = 0xFFFF;
    info.dwReserved = 0xFFFF;
    ASSERT_EQ(decoder.GetOptinalInfo(&info), 0);
    EXPECT_EQ(info.dwFlags, c.dwFlags);
    EXPECT_EQ(info.dwReserved, 0u);
    if ((c.dwFlags & ZorvikGL::ZGLMediaOptionalInfo::flagLoopStart) != 0) {
      EXPECT_EQ(info.nLoopStart, c.nLoopStart);
    }
    if ((c.dwFlags & ZorvikGL::ZGLMediaOptionalInfo::flagLoopEnd) != 0) {
      EXPECT_EQ(info.nLoopEnd, c.nLoopEnd);
    }
    if ((c.dwFlags & ZorvikGL::ZGLMediaOptionalInfo::flagTitle) != 0) {
      // The text keeps the line end that follows it in the description.
      EXPECT_EQ(std::u16string(info.pwszTitle), u"Song\r\n");
      EXPECT_EQ(std::u16string(info.pwszComposer), u"A. Writer\r\n");
    }
    if ((c.dwFlags & ZorvikGL::ZGLMediaOptionalInfo::flagArranger) != 0) {
      EXPECT_EQ(std::u16string(info.pwszVocalPlayer), u"Voice\r\n");
      EXPECT_EQ(std::u16string(info.pwszArranger), u"B\r\n");
    }
  }
}

// Records cut, emptied or made too large end the sound where they stand;
// nothing before them is lost and nothing beyond them is read.
TEST(WvzDamagedFileTest, ADamagedRecordEndsTheSound) {
  // With a reset at every block each one can be decoded without those before it, so the block
  // after the damage is unreachable because of the damage and not for want of a seek point.
  std::string good = MakeWvzFile(4 * kWvzBlockFrames, 1);
  std::string expected = DecodeWvzRecords(good);
  // The third "SoundStm" record's header: its length, then its block header.
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // Searching from at + 1 steps past the previous hit, so three rounds stop at the third record.
    at = good.find("SoundStm", at + 1);
    ASSERT_NE(at, std::string::npos);
  }
  struct Damage {
    const char* pName;
    // Counted from the record's name: the 8-byte length is at 8, the block header at 16 and its
    // frame count at 20.
    size_t nOffset;
    std::string bytes;
  };
  // Numbers are little-endian, so the lengths written are 5 and 2 to the power of 40. The strings
  // are given their size because they contain zero bytes, at which a plain literal would be cut
  // off.
  const Damage damages[] = {
      {"record below 8 bytes", 8, std::string("\x05\0\0\0\0\0\0\0", 8)},
      {"frames above the cap", 16 + 4, std::string("\0\0\0\x7F", 4)},
      {"no frames", 16 + 4, std::string("\0\0\0\0", 4)},
      {"length beyond the file", 8, std::string("\0\0\0\0\0\x01\0\0", 8)},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.pName);
    std::string bytes = good;
    // Replaces as many bytes as it writes, so the records behind keep their places.
    bytes.replace(at + damage.nOffset, damage.bytes.size(), damage.bytes);
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZGLWVZAudioDecoder decoder;
    ASSERT_EQ(decoder.OpenStream(&file, false), 0);
    // The two blocks before the damaged one: 4096 frames, 16384 bytes.
    EXPECT_TRUE(JoinWvz(DecodeWvzPortions(decoder)) == expected.substr(0, 2 * kWvzBlockFrames * kWvzFrameBytes));
    EXPECT_EQ(decoder.DecodeNext(), 0u);
    // Block 3 itself is intact but lies behind the damage: the seek succeeds and nothing comes
    // out.
    ASSERT_EQ(decoder.SeekPosition(3 * kWvzBlockFrames), 0);
    EXPECT_EQ(decoder.DecodeNext(), 0u);
    // Frame 2049 is the second of block 1, so 2047 frames or 8188 bytes are due: sound before the
    // damage can still be reached after the end was met.
    ASSERT_EQ(decoder.SeekPosition(kWvzBlockFrames + 1), 0);
    EXPECT_EQ(decoder.DecodeNext(), (kWvzBlockFrames - 1) * kWvzFrameBytes);
  }
  // Not a media container, or one without sound: refused, the file left
  // with the caller.
  std::string noise(500, '\x42');
  SSystem::SMemoryReferenceFile file(noise.data(), static_cast<unsigned>(noise.size()));
  ZGLWVZAudioDecoder decoder;
  EXPECT_NE(decoder.OpenStream(&file, false), 0);
  // After a refused open the decoder can still be called: it hands out nothing and reports no
  // format.
  EXPECT_EQ(decoder.DecodeNext(), 0u);
  ZorvikGL::ZGLSoundFormat format{};
  EXPECT_EQ(decoder.GetFormat(&format), 1);
}

TEST(WvzRegistryTest, WvzFilesOpenByExtensionAndByContent) {
  ZorvikTest::TempDirectory dir;
  std::string bytes = MakeWvzFile(5000, 0);
  std::string expected = DecodeWvzRecords(bytes);
  const std::string named = dir.Path() + "/x.wvz";
  const std::string bare = dir.Path() + "/music";
  // The second name has no extension, so the decoder can be found only by the file's content.
  for (const std::string& path : {named, bare}) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened below.
    std::ofstream(path, std::ios::binary) << bytes;
    // Widens byte by byte, which is right only for a path in ASCII.
    std::u16string path16(path.begin(), path.end());
    ZorvikGL::ZGLAudioDecoderInterface* decoder =
        ZorvikGL::ZGLAudioDecoderManager::OpenAudioFile(path16.c_str(), nullptr);
    ASSERT_NE(decoder, nullptr) << path;
    EXPECT_NE(dynamic_cast<ZGLWVZAudioDecoder*>(decoder), nullptr);
    EXPECT_TRUE(JoinWvz(DecodeWvzPortions(*decoder)) == expected);
    // The decoder belongs to the caller.
    delete decoder;
  }
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // A stream has no name, so here too the content alone must decide.
  ZorvikGL::ZGLAudioDecoderInterface* decoder = ZorvikGL::ZGLAudioDecoderManager::OpenAudioStream(&file, false);
  ASSERT_NE(decoder, nullptr);
  EXPECT_NE(dynamic_cast<ZGLWVZAudioDecoder*>(decoder), nullptr);
  delete decoder;
}

}  // namespace
