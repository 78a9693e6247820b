// The libav input over engine files: SyncRead's rules at the end of the
// stream, one seek and one read per request even from several threads,
// bytes the file does not deliver never left as they were, and a sound
// held at an offset of a memory file found by libav's probe with its
// length.
#include "common/zorvikgl/zgl_ds_file_source.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "support/media_files.h"
#include "support/temp_directory.h"

namespace {

using ZorvikGL::ZGLDSFileSource;

// Within 256 bytes every value differs, and i / 256 shifts each following block by one: byte 0 is
// 0, byte 256 is 1. A read that lands a whole block off is therefore noticed too.
std::vector<uint8_t> FileSourceBytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  }
  return bytes;
}

// A memory file that counts its seeks and reads, may deliver fewer bytes
// than asked, and notices a read that does not follow its own seek.
class DSSourceCountingFile : public SSystem::SMemoryReferenceFile {
 public:
  // The vector is taken by reference because the base class reads from its buffer; it must outlive
  // the file and not be resized.
  DSSourceCountingFile(std::vector<uint8_t>& bytes, unsigned shortBy = 0)
      : SSystem::SMemoryReferenceFile(bytes.data(), static_cast<unsigned>(bytes.size())), m_nShortBy(shortBy) {}
  unsigned Read(void* buffer, unsigned size) override {
    ++reads;
    // The exchange returns true when another thread is still inside Read, which marks the two
    // reads as overlapping.
    if (inside.exchange(true)) {
      overlapped = true;
    }
    // With m_nShortBy at 10, a request for 100 bytes delivers at most 90. The comparison keeps the
    // unsigned subtraction from wrapping for smaller requests, which deliver nothing.
    const unsigned got = SSystem::SMemoryReferenceFile::Read(buffer, size > m_nShortBy ? size - m_nShortBy : 0);
    inside = false;
    return got;
  }
  uint64_t Seek(int64_t offset, int origin) override {
    ++seeks;
    return SSystem::SMemoryReferenceFile::Seek(offset, origin);
  }
  // Atomic because two reader threads go through the same file in one of the tests.
  std::atomic<int> reads{0};
  std::atomic<int> seeks{0};
  std::atomic<bool> inside{false};
  std::atomic<bool> overlapped{false};

 private:
  unsigned m_nShortBy;
};

TEST(DSFileSourceTest, SyncReadShortensReadsPastTheEndAndRefusesThoseThatStartThere) {
  std::vector<uint8_t> bytes = FileSourceBytes(150);
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLDSFileSource source(&file, false);
  EXPECT_EQ(source.Length(), 150);
  // What decides is where a read starts. At 100 a request for 100 is cut to the 50 bytes left,
  // while at 150, the length itself, it fails. A length of 0 inside the stream succeeds with
  // nothing delivered.
  const struct {
    int64_t position;
    int32_t length;
    int32_t result;
    int32_t delivered;
  } cases[] = {
      {0, 150, ZGLDSFileSource::syncReadOK, 150},         {100, 100, ZGLDSFileSource::syncReadShortened, 50},
      {149, 1, ZGLDSFileSource::syncReadOK, 1},           {149, 2, ZGLDSFileSource::syncReadShortened, 1},
      {150, 50, ZGLDSFileSource::syncReadFailed, 0},      {400, 1, ZGLDSFileSource::syncReadFailed, 0},
      {-1, 10, ZGLDSFileSource::syncReadFailed, 0},       {20, 0, ZGLDSFileSource::syncReadOK, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << "+" << c.length);
    std::vector<uint8_t> buffer(256, 0xEE);
    // Starting at -1 shows whether the count is written even when the read fails.
    int32_t delivered = -1;
    EXPECT_EQ(source.SyncRead(c.position, c.length, buffer.data(), &delivered), c.result);
    EXPECT_EQ(delivered, c.delivered);
    // The failing rows have positions such as -1 and 400, from which no valid pointer into bytes
    // could be formed.
    if (c.delivered > 0) {
      EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + c.position, static_cast<size_t>(c.delivered)), 0);
    }
    // A request cut at the stream's end leaves the rest of the buffer alone. This differs from a
    // file that delivers less than it holds, where the gap is zeroed.
    EXPECT_EQ(buffer[static_cast<size_t>(c.delivered)], 0xEE);  // nothing written beyond
  }
}

TEST(DSFileSourceTest, AStartOffsetShowsTheRestOfTheFileAsTheStream) {
  std::vector<uint8_t> bytes = FileSourceBytes(150);
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLDSFileSource source(&file, false, 100);
  EXPECT_EQ(source.Length(), 50);
  uint8_t buffer[64] = {};
  // Position 40 is byte 140 of the file, so only 10 of the 20 bytes exist. The delivered count may
  // be left out by passing null.
  EXPECT_EQ(source.SyncRead(40, 20, buffer, nullptr), ZGLDSFileSource::syncReadShortened);
  EXPECT_EQ(std::memcmp(buffer, bytes.data() + 140, 10), 0);
  EXPECT_EQ(source.SyncRead(50, 1, buffer, nullptr), ZGLDSFileSource::syncReadFailed);
}

TEST(DSFileSourceTest, AReadAcrossABoundaryIsOneSeekAndOneReadEvenFromTwoThreads) {
  std::vector<uint8_t> bytes = FileSourceBytes(3 * 4096);
  DSSourceCountingFile file(bytes);
  ZGLDSFileSource source(&file, false);
  std::vector<uint8_t> buffer(512);
  // The read covers bytes 3996 to 4507 and so crosses 4096.
  ASSERT_EQ(source.SyncRead(4096 - 100, 512, buffer.data(), nullptr), ZGLDSFileSource::syncReadOK);
  // The counters run from the creation of the file, so this also shows that constructing the
  // source seeks nowhere. They are checked before the threads add to them.
  EXPECT_EQ(file.seeks, 1);
  EXPECT_EQ(file.reads, 1);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data() + 3996, 512), 0);
  // Each thread reads its own places; a seek of one between the other's
  // seek and read would bring it the wrong bytes.
  std::atomic<int> wrong{0};
  auto reader = [&](int64_t first) {
    std::vector<uint8_t> mine(300);
    for (int round = 0; round < 2000; ++round) {
      // The modulus 11988 leaves room for 300 bytes after every position. From 5000, round 72
      // reads at 11984 and round 73 wraps to 93.
      const int64_t position = (first + round * 97) % (3 * 4096 - 300);
      if (source.SyncRead(position, 300, mine.data(), nullptr) != ZGLDSFileSource::syncReadOK ||
          std::memcmp(mine.data(), bytes.data() + position, 300) != 0) {
        ++wrong;
      }
    }
  };
  std::thread a(reader, 0);
  std::thread b(reader, 5000);
  // Both threads use locals of this test by reference, so they must end before the results are
  // read and the locals go.
  a.join();
  b.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_FALSE(file.overlapped);
}

TEST(DSFileSourceTest, BytesTheFileDoesNotDeliverAreZeroedAndReported) {
  std::vector<uint8_t> bytes = FileSourceBytes(1000);
  // The file holds all 1000 bytes but hands over 10 fewer than asked, so the shortfall doesn't
  // come from the end of the stream.
  DSSourceCountingFile file(bytes, 10);
  ZGLDSFileSource source(&file, false);
  std::vector<uint8_t> buffer(100, 0xEE);
  int32_t delivered = 0;
  EXPECT_EQ(source.SyncRead(0, 100, buffer.data(), &delivered), ZGLDSFileSource::syncReadShortened);
  EXPECT_EQ(delivered, 90);
  EXPECT_EQ(std::memcmp(buffer.data(), bytes.data(), 90), 0);
  // The buffer was filled with 0xEE, so zeros here were written by the source: a caller that
  // ignores the count gets no stale bytes.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 90, buffer.end()), std::vector<uint8_t>(10, 0));
}

TEST(DSFileSourceTest, AnOwnedFileGoesWithTheSource) {
  // Static because a member function of a local class cannot use the automatic variables of the
  // function around it.
  static int s_deleted = 0;
  struct NoticedFile : SSystem::SMemoryReferenceFile {
    ~NoticedFile() override { ++s_deleted; }
  };
  { ZGLDSFileSource source(new NoticedFile, true); }
  EXPECT_EQ(s_deleted, 1);
  NoticedFile kept;
  { ZGLDSFileSource source(&kept, false); }
  // Still 1, as kept is destroyed only when the test returns, after this check.
  EXPECT_EQ(s_deleted, 1);
}

TEST(DSFileSourceTest, ASoundAtAnOffsetOfAMemoryFileIsProbedWithItsFormatAndLength) {
  ZorvikTest::TempDirectory dir;
  const std::string path = dir / "tone.mp3";
  ASSERT_TRUE(ZorvikTest::MakeToneMedia(path, 1000, 3.0, "libmp3lame"));
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image(4321, 0x5A);  // what precedes the sound in its pack
  image.insert(image.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  SSystem::SMemoryReferenceFile file(image.data(), static_cast<unsigned>(image.size()));
  // The offset equals the size of the filler, so position 0 of the stream is the first byte of the
  // MP3 data.
  ZGLDSFileSource source(&file, false, 4321);
  const AVInputFormat* format = source.ProbeFormat();
  ASSERT_NE(format, nullptr);
  EXPECT_STREQ(format->name, "mp3");
  AVFormatContext* context = source.OpenFormat(format);
  ASSERT_NE(context, nullptr);
  ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
  ASSERT_EQ(context->nb_streams, 1u);
  EXPECT_EQ(context->streams[0]->codecpar->codec_id, AV_CODEC_ID_MP3);
  // libav gives the duration in units of AV_TIME_BASE, a millionth of a second, so 3 s are about
  // 3000000.
  EXPECT_NEAR(static_cast<double>(context->duration) / AV_TIME_BASE, 3.0, 0.05);
  // The context reads through source, so it is closed while source and file still exist.
  avformat_close_input(&context);
}

TEST(DSFileSourceTest, BytesOfNoKnownFormatAreRefused) {
  std::vector<uint8_t> bytes(5000, 0);
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZGLDSFileSource source(&file, false);
  // Passing null leaves the format to be found by probing, which finds none in 5000 zero bytes.
  EXPECT_EQ(source.OpenFormat(nullptr), nullptr);
  // An offset equal to the file size makes an empty stream, with nothing to probe.
  ZGLDSFileSource empty(&file, false, 5000);
  EXPECT_EQ(empty.ProbeFormat(), nullptr);
}

TEST(DSFileSourceTest, AMediaFileThatNamesOtherFilesIsNotFollowed) {
  ZorvikTest::TempDirectory dir;
  // The file named by the playlists really exists and is playable, so a refusal cannot come from a
  // missing target.
  const std::string target = dir / "elsewhere.mp3";
  ASSERT_TRUE(ZorvikTest::MakeToneMedia(target, 1000, 1.0, "libmp3lame"));
  const std::string playlists[] = {
      "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1.0,\nfile://" + target + "\n#EXT-X-ENDLIST\n",
      "ffconcat version 1.0\nfile 'file:" + target + "'\n",
  };
  for (const std::string& text : playlists) {
    SCOPED_TRACE(text);
    std::vector<uint8_t> bytes(text.begin(), text.end());
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZGLDSFileSource source(&file, false);
    // Either outcome is accepted: no context at all, or one that yields no streams. The null test
    // comes first in the condition below, so libav is never handed a null context.
    AVFormatContext* context = source.OpenFormat(nullptr);
    const bool opened =
        context != nullptr && avformat_find_stream_info(context, nullptr) >= 0 && context->nb_streams > 0;
    EXPECT_FALSE(opened);
    // A failed avformat_find_stream_info doesn't free the context, so it is closed here in both
    // cases.
    if (context != nullptr) {
      avformat_close_input(&context);
    }
  }
  // Whatever format a file takes for, the demuxer cannot open another one.
  std::ifstream in(target, std::ios::binary);
  // The braces matter: with parentheses this line would declare a function.
  std::vector<uint8_t> sound{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  SSystem::SMemoryReferenceFile file(sound.data(), static_cast<unsigned>(sound.size()));
  ZGLDSFileSource source(&file, false);
  AVFormatContext* context = source.OpenFormat(nullptr);
  ASSERT_NE(context, nullptr);
  AVIOContext* other = nullptr;
  // io_open is the callback through which a demuxer opens further files. Calling it directly with
  // the path of an existing file shows that the refusal doesn't depend on the format.
  EXPECT_LT(context->io_open(context, &other, ("file:" + target).c_str(), AVIO_FLAG_READ, nullptr), 0);
  EXPECT_EQ(other, nullptr);
  avformat_close_input(&context);
}

}  // namespace
