// The QVD movie reader over movies the writer made: every frame it shows
// against the writer's own reconstruction, seeks both ways with the
// key-frame index, sizes off the macroblock grid, sound after a seek, and
// damaged or lying files.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_movie_file_player.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "media_test_support.h"
#include "sound_test_support.h"

namespace {

using MediaTest::Image;
using OXMIR::ZGLMovieFilePlayer;

constexpr unsigned kMovieRate = 22050;
constexpr uint32_t kFrameMs = 40;
constexpr unsigned kSamplesPerFrame = kMovieRate * kFrameMs / 1000;  // 882

struct MovieSpec {
  bool bLossy = true;
  int nFrames = 30;
  uint32_t nInterval = 10;
  uint32_t nGroup = 3;
  int32_t nWidth = 64;
  int32_t nHeight = 48;
  bool bSound = false;
};

// A movie written into memory, with what a reader must show: the writer's
// reconstruction of every reference frame, and every bidirectional frame
// decoded on its own against the two references around it.
struct WrittenMovie {
  SSystem::SSmartBuffer file;
  std::map<int, Image> shown;
  std::vector<Image> originals;
  std::vector<int16_t> sound;

  explicit WrittenMovie(const MovieSpec& spec) {
    const Image picture = MediaTest::TexturedPicture(spec.nWidth + 2 * spec.nFrames, spec.nHeight + spec.nFrames);
    OXMIR::ZGLMediaFileWriter writer;
    EXPECT_EQ(writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindMovie, false), 0);
    EXPECT_EQ(writer.WriteHeader(spec.nInterval, 0, spec.nGroup), 0);
    const OXMIR::IMAGE_INFORMATION info = MediaTest::MovieInfo(spec.nWidth, spec.nHeight, spec.bLossy);
    EXPECT_EQ(writer.WriteImageInfo(info), 0);
    if (spec.bSound) {
      OXMIR::SOUND_INFORMATION format = SoundTest::SoundFormat(OXMIR::kSoundLappedTransform, OXMIR::kSoundOXMIR, 2);
      format.nFrequency = kMovieRate;
      EXPECT_EQ(writer.WriteSoundInfo(format), 0);
      sound = SoundTest::Tones(size_t{kSamplesPerFrame} * spec.nFrames, 2, {0.013, 0.041}, 5000);
    }
    EXPECT_EQ(writer.WriteDescription(u"\uFEFF#rewind-point\r\n3, 20\r\n#title\r\nPan\r\n"), 0);
    EXPECT_EQ(writer.EndHeader(), 0);
    EXPECT_EQ(writer.BeginStream(), 0);
    std::vector<int> delayed;
    int nLastReference = -1;
    for (int n = 0; n < spec.nFrames; ++n) {
      originals.push_back(MediaTest::PanFrame(picture, n, spec.nWidth, spec.nHeight));
      std::unique_ptr<ZorvikGL::ZGLSmartImage> frame(MediaTest::ToImageObject(originals.back()));
      if (spec.bSound) {
        EXPECT_EQ(writer.WriteSoundData(sound.data() + size_t{2} * kSamplesPerFrame * n, kSamplesPerFrame), 0);
      }
      const uint64_t nBefore = file.GetLength();
      EXPECT_EQ(writer.WriteFrame(frame.get()), 0);
      if (file.GetLength() == nBefore) {
        delayed.push_back(n);
        continue;
      }
      Settle(writer, info, delayed, nLastReference, n);
    }
    const uint64_t nFramesBefore = writer.GetFramesWritten();
    EXPECT_EQ(writer.EndStream(kFrameMs * spec.nFrames), 0);
    EXPECT_EQ(nFramesBefore, static_cast<uint64_t>(spec.nFrames));
    if (!delayed.empty()) {
      // The last frame held back became a key frame; the reader's picture
      // of it is that key frame decoded.
      const int nLast = delayed.back();
      delayed.pop_back();
      shown[nLast] = DecodeLastKeyFrame(info, nLast);
      ResolveDelayed(info, delayed, nLastReference, nLast);
    }
    writer.Close();
  }

  // The reference just written: the writer's reconstruction; the frames
  // held back before it are resolved against it and the one before.
  void Settle(OXMIR::ZGLMediaFileWriter& writer, const OXMIR::IMAGE_INFORMATION& info, std::vector<int>& delayed,
              int& nLastReference, int n) {
    shown[n] = MediaTest::FromImageObject(*writer.GetReferenceImage());
    ResolveDelayed(info, delayed, nLastReference, n);
    nLastReference = n;
  }

  // Decodes the bidirectional records of the frames held back between two
  // references (found in the file by their order) against those references.
  void ResolveDelayed(const OXMIR::IMAGE_INFORMATION& info, std::vector<int>& delayed, int nPrevious, int nNext) {
    if (delayed.empty()) {
      return;
    }
    const std::vector<MediaTest::Record> records = AllRecords();
    const std::vector<const MediaTest::Record*> frames = FrameRecords(records);
    for (int n : delayed) {
      OXMIR::ZGLImageDecoder decoder;
      EXPECT_EQ(decoder.Initialize(info), 0);
      Image previous = shown.at(nPrevious);
      Image next = shown.at(nNext);
      ZorvikGL::ZGLImageBuffer previousBuffer = previous.Buffer();
      ZorvikGL::ZGLImageBuffer nextBuffer = next.Buffer();
      decoder.SetReferences(&previousBuffer, &nextBuffer);
      Image decoded(ZorvikGL::formatRGB, 32, info.nWidth, info.nHeight);
      EXPECT_EQ(ImageTest::Decode(decoder, frames.at(static_cast<size_t>(n))->bytes, decoded, 0x2), 0);
      shown[n] = decoded;
    }
    delayed.clear();
  }

  Image DecodeLastKeyFrame(const OXMIR::IMAGE_INFORMATION& info, int n) {
    const std::vector<MediaTest::Record> records = AllRecords();
    const std::vector<const MediaTest::Record*> frames = FrameRecords(records);
    Image decoded(ZorvikGL::formatRGB, 32, info.nWidth, info.nHeight);
    EXPECT_EQ(frames.at(static_cast<size_t>(n))->id, "ImageFrm");
    EXPECT_EQ(ImageTest::Decode(info, frames.at(static_cast<size_t>(n))->bytes, decoded), 0);
    return decoded;
  }

  // The records written so far. While the writer writes, the stream
  // chunk's own length is not yet patched: its records run to the file's
  // end.
  std::vector<MediaTest::Record> AllRecords() {
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
    const uint64_t nPosition = file.GetPosition();
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Seek(static_cast<int64_t>(nPosition), SSystem::SFileInterface::SeekBegin);
    auto length = [&bytes](size_t nAt) {
      uint64_t n = 0;
      for (int i = 7; i >= 0; --i) {
        n = n << 8 | bytes[nAt + 8 + static_cast<size_t>(i)];
      }
      return static_cast<size_t>(n);
    };
    size_t nAt = 64;
    nAt += 16 + length(nAt);  // past "Header  "
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[nAt]), 8), "Stream  ");
    nAt += 16;
    std::vector<MediaTest::Record> records;
    while (nAt + 16 <= bytes.size()) {
      MediaTest::Record record;
      record.id.assign(reinterpret_cast<const char*>(&bytes[nAt]), 8);
      const size_t nLength = length(nAt);
      record.bytes.assign(bytes.begin() + static_cast<ptrdiff_t>(nAt + 16),
                          bytes.begin() + static_cast<ptrdiff_t>(nAt + 16 + nLength));
      records.push_back(std::move(record));
      nAt += 16 + nLength;
    }
    return records;
  }

  static std::vector<const MediaTest::Record*> FrameRecords(const std::vector<MediaTest::Record>& records) {
    std::vector<const MediaTest::Record*> frames;
    for (const MediaTest::Record& record : records) {
      if (record.id == "ImageFrm" || record.id == "DiffeFrm") {
        frames.push_back(&record);
      }
    }
    return frames;
  }
};

// A reader that takes the sound and keeps what it is given.
class CapturingMoviePlayer : public ZGLMovieFilePlayer {
 public:
  ~CapturingMoviePlayer() override { Close(); }
  int OpenSoundStream(unsigned nChannels, unsigned, unsigned nBits) override {
    m_nFrameBytes = nChannels * nBits / 8;
    return 1;
  }
  void PushSoundData(const void* pBytes, unsigned nBytes) override {
    const auto* p = static_cast<const int16_t*>(pBytes);
    pushed.insert(pushed.end(), p, p + nBytes / 2);
  }
  std::vector<int16_t> pushed;
  unsigned m_nFrameBytes = 0;
};

std::string ShownDifference(ZGLMovieFilePlayer& player, const Image& expected) {
  ZorvikGL::ZGLSmartImage* pImage = player.GetCurrentFrameImage();
  if (pImage == nullptr) {
    return "no image";
  }
  return ImageTest::FirstDifference(expected, MediaTest::FromImageObject(*pImage, expected.nWidth, expected.nHeight));
}

// Frame by frame, every picture is the writer's own reconstruction bit for
// bit: lossless and lossy, with and without key-frame interval, and a size
// off the macroblock grid.
TEST(MovieFilePlayerTest, ShowsWhatTheWriterReconstructed) {
  struct Case {
    const char* pName;
    MovieSpec spec;
  };
  const Case cases[] = {
      {"lossy, interval 10", {true, 30, 10, 3, 64, 48, false}},
      {"lossy, interval 0", {true, 20, 0, 3, 64, 48, false}},
      {"lossy, 100 x 72", {true, 14, 0, 3, 100, 72, false}},
      {"lossy, no groups", {true, 8, 0, 1, 48, 32, false}},
      {"lossless", {false, 12, 5, 3, 40, 24, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    WrittenMovie movie(c.spec);
    ASSERT_EQ(movie.shown.size(), static_cast<size_t>(c.spec.nFrames));
    ZGLMovieFilePlayer player;
    movie.file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(player.Open(&movie.file, false), 0);
    EXPECT_EQ(player.IsLossless(), !c.spec.bLossy);
    EXPECT_EQ(player.GetFrameCount(), static_cast<uint32_t>(c.spec.nFrames));
    for (int n = 0; n < c.spec.nFrames; ++n) {
      ASSERT_EQ(player.GetCurrentFrame(), n);
      ASSERT_EQ(ShownDifference(player, movie.shown.at(n)), "") << "frame " << n;
      if (c.spec.bLossy) {
        EXPECT_GE(ImageTest::Measure(movie.originals[static_cast<size_t>(n)], movie.shown.at(n)).dColour, 28.0)
            << "frame " << n;
      }
      ASSERT_EQ(player.ProceedFrames(0), 0);
    }
    EXPECT_EQ(player.GetCurrentFrame(), c.spec.nFrames - 1);
    EXPECT_EQ(player.GetCurrentFrameImage()->GetImageBuffer()->width, c.spec.nWidth);
    // The description's loop points (the second rewind number as the end)
    // and title; texts that are missing keep what the record held.
    ZorvikGL::ZGLMediaOptionalInfo optional;
    optional.m_strComposer = u"kept";
    ASSERT_EQ(player.GetOptionalInfo(optional), 0);
    EXPECT_EQ(optional.m_nFlags, 1u | 2 | 4);
    EXPECT_EQ(optional.m_nLoopStart, 3);
    EXPECT_EQ(optional.m_nLoopEnd, 20);
    EXPECT_EQ(std::u16string(optional.m_strTitle.GetString()), u"Pan\r\n");
    EXPECT_EQ(std::u16string(optional.m_strComposer.GetString()), u"kept");
  }
}

// Seeks forward and backward land on the right picture; a seek back into a
// group seen before restarts from its key frame through the index.
TEST(MovieFilePlayerTest, SeeksBothWays) {
  for (bool bLossy : {true, false}) {
    SCOPED_TRACE(bLossy ? "lossy" : "lossless");
    WrittenMovie movie({bLossy, 45, 10, 3, 48, 32, false});
    ZGLMovieFilePlayer player;
    movie.file.Seek(0, SSystem::SFileInterface::SeekBegin);
    ASSERT_EQ(player.Open(&movie.file, false), 0);
    for (int64_t n : {2, 7, 35, 12, 44, 44, 0, 31, 30, 29, 100, 11}) {
      SCOPED_TRACE(n);
      ASSERT_EQ(player.SeekFrame(n), 0);
      const int64_t nExpected = std::min<int64_t>(n, 44);
      ASSERT_EQ(player.GetCurrentFrame(), nExpected);
      EXPECT_EQ(ShownDifference(player, movie.shown.at(static_cast<int>(nExpected))), "");
    }
    // Every key frame was indexed once, in order.
    const auto& index = player.GetKeyFrameIndex();
    ASSERT_EQ(index.GetLength(), 5u);
    for (unsigned i = 0; i < index.GetLength(); ++i) {
      EXPECT_EQ(index[i].nFrame, 10 * int64_t{i});
    }
  }
}

// Sound pushed after a seek starts at the sample of the new frame: the
// same samples as a decode of the whole track, sliced there.
TEST(MovieFilePlayerTest, SoundFromTheSoughtFrame) {
  WrittenMovie movie({true, 40, 10, 3, 48, 32, true});
  // The whole track, decoded from the file's records in order.
  const std::vector<int16_t> whole = MediaTest::DecodeSoundTrack(movie.file);
  ASSERT_EQ(whole.size(), movie.sound.size());
  CapturingMoviePlayer player;
  movie.file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(player.Open(&movie.file, false), 0);
  ASSERT_TRUE(player.IsSoundEnabled());
  for (int64_t n : {0, 17, 5, 33}) {
    SCOPED_TRACE(n);
    player.EndSoundPlayback();
    ASSERT_EQ(player.SeekFrame(n), 0);
    player.pushed.clear();
    player.BeginSoundPlayback();
    // Reading on pushes the rest as the read-ahead meets it.
    while (player.GetCurrentFrame() < 39) {
      ASSERT_EQ(player.ProceedFrames(0), 0);
    }
    const size_t nStart = size_t{2} * kSamplesPerFrame * static_cast<size_t>(n);
    ASSERT_GT(player.pushed.size(), 0u);
    ASSERT_LE(nStart + player.pushed.size(), whole.size());
    EXPECT_TRUE(std::equal(player.pushed.begin(), player.pushed.end(), whole.begin() + static_cast<ptrdiff_t>(nStart)))
        << "pushed " << player.pushed.size() << " values";
    EXPECT_EQ(nStart + player.pushed.size(), whole.size());
  }
}

// Damage: a frame whose bytes are cut keeps the picture its slot had; a
// header that claims more frames than the stream holds, and intervals
// whose key frames never come, end every seek.
TEST(MovieFilePlayerTest, DamagedAndLyingMovies) {
  WrittenMovie movie({false, 12, 4, 3, 40, 24, false});
  std::vector<uint8_t> bytes(static_cast<size_t>(movie.file.GetLength()));
  movie.file.Seek(0, SSystem::SFileInterface::SeekBegin);
  movie.file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  // The file header's frame count (offset 12 of "FileHdr "'s data) becomes 100.
  const size_t nFileHeader = 64 + 16 + 16;
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[64 + 16]), 8), "FileHdr ");
  ASSERT_EQ(bytes[nFileHeader + 12], 12);
  for (uint32_t nInterval : {4u, 0u, 7u}) {
    SCOPED_TRACE(nInterval);
    std::vector<uint8_t> lying = bytes;
    lying[nFileHeader + 12] = 100;
    lying[nFileHeader + 8] = static_cast<uint8_t>(nInterval);
    SSystem::SMemoryReferenceFile file;
    file.AttachMemory(lying.data(), static_cast<unsigned>(lying.size()));
    ZGLMovieFilePlayer player;
    ASSERT_EQ(player.Open(&file, false), 0);
    player.SeekFrame(80);
    player.SeekFrame(5);
    player.SeekFrame(99);
    EXPECT_LE(player.GetCurrentFrame(), 99);
  }
  // Frame 6's record cut to 10 bytes: the picture stays frame 5's.
  std::vector<uint8_t> damaged = bytes;
  {
    SSystem::SMemoryReferenceFile original;
    original.AttachMemory(bytes.data(), static_cast<unsigned>(bytes.size()));
    OXMIR::ZGLMediaFile media;
    ASSERT_EQ(media.Open(&original, false), 0);
    const uint64_t nStream = media.GetCurrentChunk()->position;
    for (int n = 0; n <= 6; ++n) {
      ASSERT_EQ(media.DescendChunk(nullptr), 0);
      if (n == 6) {
        const uint64_t nAt = media.GetCurrentChunk()->position;
        const uint64_t nCut = media.GetCurrentChunk()->length - 10;
        damaged.erase(damaged.begin() + static_cast<ptrdiff_t>(nAt + 10),
                      damaged.begin() + static_cast<ptrdiff_t>(nAt + 10 + nCut));
        auto patch = [&damaged](uint64_t nField, uint64_t nValue) {
          for (int i = 0; i < 8; ++i) {
            damaged[static_cast<size_t>(nField) + static_cast<size_t>(i)] = static_cast<uint8_t>(nValue >> (8 * i));
          }
        };
        patch(nAt - 8, 10);
        uint64_t nStreamLength = 0;
        for (int i = 7; i >= 0; --i) {
          nStreamLength = nStreamLength << 8 | bytes[static_cast<size_t>(nStream - 8) + static_cast<size_t>(i)];
        }
        patch(nStream - 8, nStreamLength - nCut);
      }
      media.AscendChunk();
    }
  }
  SSystem::SMemoryReferenceFile file;
  file.AttachMemory(damaged.data(), static_cast<unsigned>(damaged.size()));
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLMovieFilePlayer player;
  ASSERT_EQ(player.Open(&file, false), 0);
  ASSERT_EQ(player.SeekFrame(5), 0);
  EXPECT_EQ(ShownDifference(player, movie.shown.at(5)), "");
  ASSERT_EQ(player.ProceedFrames(0), 0);
  EXPECT_EQ(player.GetCurrentFrame(), 6);
  EXPECT_EQ(ShownDifference(player, movie.shown.at(5)), "");
  ASSERT_EQ(player.SeekFrame(8), 0);  // a key frame mends it
  EXPECT_EQ(ShownDifference(player, movie.shown.at(8)), "");
}

}  // namespace
