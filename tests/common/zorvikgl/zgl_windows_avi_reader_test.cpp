// The AVI reader and the AVI image decoder against files the ffmpeg command
// line writes and ffmpeg's own decode of them (frames as BGR, sound as
// 16-bit PCM), seeks, hand-made files with faults, and truncated files.
#include "common/zorvikgl/zgl_windows_avi_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/zgl_avi_image_decoder.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "support/run_program.h"
#include "support/temp_directory.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using ZorvikGL::ZGLWindowsAVIReader;
using Bytes = std::vector<uint8_t>;

Bytes ReadAVIBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
  std::string output;
  ASSERT_EQ(ZorvikTest::RunProgram(args, output), 0) << output;
}

// A reader over bytes held by the test.
class MemoryAVI {
 public:
  explicit MemoryAVI(Bytes bytes)
      : m_bytes(std::move(bytes)), m_file(m_bytes.data(), static_cast<unsigned>(m_bytes.size())) {}
  int Open() { return m_reader.Open(&m_file, false); }
  ZGLWindowsAVIReader& Reader() { return m_reader; }

 private:
  Bytes m_bytes;
  SSystem::SMemoryReferenceFile m_file;
  ZGLWindowsAVIReader m_reader;
};

// The next frame as packed 24-bit BGR rows, top-down.
int ReadBGR(ZGLWindowsAVIReader& reader, Bytes& frame, int width, int height) {
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatRGB;
  info.depth = 24;
  info.width = width;
  info.height = height;
  info.pitchPixel = 3;
  info.pitchLine = width * 3;
  frame.assign(size_t(width) * height * 3, 0x5A);
  return reader.ReadFrame(&info, frame.data());
}

// Every sample frame of the stream as bytes.
Bytes ReadAllAudio(ZGLWindowsAVIReader& reader) {
  ZorvikGL::ZGLSoundFormat format{};
  Bytes all;
  if (reader.GetAudioFormat(&format) != 0 || format.GetBlockAlign() == 0) {
    return all;
  }
  Bytes piece(size_t{1000} * format.GetBlockAlign());
  while (unsigned got = reader.ReadAudio(piece.data(), 1000)) {
    all.insert(all.end(), piece.begin(), piece.begin() + got * format.GetBlockAlign());
  }
  return all;
}

class AVIReaderTest : public image_test::ImageMemoryFixture {
 protected:
  static constexpr int kWidth = 66;
  static constexpr int kHeight = 50;
  static constexpr int kFrames = 100;

  // An AVI of kFrames frames at 25 per second from a moving test picture,
  // with a tone when audioCodec is given.
  std::string Make(const std::string& name, std::vector<std::string> video, const std::string& audioCodec = "") {
    const std::string path = m_dir / name;
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "testsrc=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=25:duration=4"};
    if (!audioCodec.empty()) {
      args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=4", "-ac", "2",
                               "-c:a", audioCodec});
    }
    args.insert(args.end(), video.begin(), video.end());
    args.push_back(path);
    Ffmpeg(args);
    return path;
  }
  // ffmpeg's own decode of the file's video as packed BGR frames.
  Bytes ReferenceFrames(const std::string& path) {
    Ffmpeg({"-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt", "bgr24", path + ".bgr"});
    return ReadAVIBytes(path + ".bgr");
  }
  Bytes ReferenceAudio(const std::string& path) {
    Ffmpeg({"-i", path, "-map", "0:a:0", "-f", "s16le", path + ".pcm"});
    return ReadAVIBytes(path + ".pcm");
  }
  static Bytes Frame(const Bytes& frames, int k, int width = kWidth, int height = kHeight) {
    const size_t size = size_t(width) * height * 3;
    return Bytes(frames.begin() + k * size, frames.begin() + (k + 1) * size);
  }

  ZorvikTest::TempDirectory m_dir;
};

// Every frame of each video kind equals ffmpeg's decode: orientation, order,
// palettes and 5-5-5 pixels; 32-bit sources are opaque RGB.
TEST_F(AVIReaderTest, FramesEqualTheReferenceDecode) {
  struct Case {
    std::string name;
    std::vector<std::string> video;
    uint32_t depth;
    int width = kWidth;
    int height = kHeight;
  } cases[] = {
      {"bgr24.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"}, 24},
      {"bgra.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgra"}, 32},
      {"pal8.avi", {"-c:v", "rawvideo", "-pix_fmt", "pal8"}, 24},
      {"rgb555.avi", {"-c:v", "rawvideo", "-pix_fmt", "rgb555le"}, 24},
      {"mjpeg.avi", {"-c:v", "mjpeg", "-q:v", "3"}, 24},
      {"mpeg4.avi", {"-c:v", "mpeg4", "-g", "30", "-q:v", "4"}, 24},
      {"msvideo1.avi", {"-vf", "crop=64:48:0:0", "-c:v", "msvideo1", "-pix_fmt", "rgb555le"}, 24, 64, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, c.video);
    const Bytes reference = ReferenceFrames(path);
    ASSERT_EQ(reference.size(), size_t(c.width) * c.height * 3 * kFrames);
    MemoryAVI avi(ReadAVIBytes(path));
    ASSERT_EQ(avi.Open(), 0);
    ZGLWindowsAVIReader& reader = avi.Reader();
    ZorvikGL::ZGLImageInfo info{};
    ASSERT_EQ(reader.GetImageFormat(&info), 0);
    EXPECT_EQ(info.format, ZorvikGL::formatRGB);
    EXPECT_EQ(info.depth, c.depth);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.pitchLine, static_cast<int32_t>((c.width * c.depth / 8 + 3) & ~3u));
    EXPECT_EQ(reader.GetVideoLength(), uint64_t(kFrames));
    EXPECT_EQ(reader.GetVideoDuration(), 4000u);
    Bytes frame;
    for (int k = 0; k < kFrames; ++k) {
      ASSERT_EQ(ReadBGR(reader, frame, c.width, c.height), 0) << k;
      ASSERT_EQ(frame, Frame(reference, k, c.width, c.height)) << "frame " << k;
    }
    EXPECT_EQ(ReadBGR(reader, frame, c.width, c.height), 1);
    if (c.depth == 32) {
      // The fourth byte of the file is padding: every pixel is opaque.
      ASSERT_EQ(reader.SeekFrame(0), 0);
      Bytes pixels(size_t(info.pitchLine) * kHeight);
      ASSERT_EQ(reader.ReadFrame(&info, pixels.data()), 0);
      for (int i = 3; i < kWidth * 4; i += 4) {
        ASSERT_EQ(pixels[i], 0xFF);
      }
    }
  }
}

// Compressed frames read into 32-bit pixels are the 24-bit frames with
// alpha 255, also after seeks: decoded straight into them (64 pixels wide,
// also in rows with padding) or through the frame buffer (68 wide, and
// bottom-up); the padding of the rows is left alone.
TEST_F(AVIReaderTest, ThirtyTwoBitFramesAreTheTwentyFourBitOnesOpaque) {
  const std::vector<std::string> kinds[] = {
      {"-c:v", "mjpeg", "-q:v", "3"},
      {"-c:v", "mpeg4", "-g", "30", "-q:v", "4"},
      {"-c:v", "ffv1"},
      {"-c:v", "msvideo1", "-pix_fmt", "rgb555le"},
  };
  int n = 0;
  for (const auto& kind : kinds) {
    for (const char* size : {"scale=64:48", "scale=68:48"}) {
      std::vector<std::string> video = {"-vf", size};
      video.insert(video.end(), kind.begin(), kind.end());
      const std::string path = Make("kind" + std::to_string(n++) + ".avi", video);
      SCOPED_TRACE(path + " " + size + " " + kind[1]);
      const Bytes bytes = ReadAVIBytes(path);
      MemoryAVI wide(bytes), narrow(bytes);
      ASSERT_EQ(wide.Open(), 0);
      ASSERT_EQ(narrow.Open(), 0);
      ZorvikGL::ZGLImageInfo info{};
      ASSERT_EQ(narrow.Reader().GetImageFormat(&info), 0);
      const int width = info.width, height = info.height;
      for (const int32_t padding : {0, 64, -64}) {
        for (int target : {0, 1, 2, 45, 44, 99, 31, 32}) {
          SCOPED_TRACE(std::to_string(target) + " padding " + std::to_string(padding));
          ASSERT_EQ(wide.Reader().SeekFrame(target), 0);
          ASSERT_EQ(narrow.Reader().SeekFrame(target), 0);
          Bytes expected;
          ASSERT_EQ(ReadBGR(narrow.Reader(), expected, width, height), 0);
          // A negative padding: the same rows bottom-up.
          const int32_t pitch = width * 4 + std::abs(padding);
          std::vector<uint32_t> store((size_t(pitch) * height + 64) / 4, 0x5A5A5A5Au);
          auto* pixels = reinterpret_cast<uint8_t*>(store.data());
          const bool bottomUp = padding < 0;
          ZorvikGL::ZGLImageInfo wideInfo{bottomUp ? ZorvikGL::formatRGB : ZorvikGL::formatARGB,
                                          32,
                                          width,
                                          height,
                                          {0, 0},
                                          0,
                                          4,
                                          bottomUp ? -pitch : pitch,
                                          0};
          uint8_t* first = pixels + (bottomUp ? size_t(pitch) * (height - 1) : 0);
          ASSERT_EQ(wide.Reader().ReadFrame(&wideInfo, first), 0);
          for (int y = 0; y < height; ++y) {
            const uint8_t* row = first + ptrdiff_t(y) * wideInfo.pitchLine;
            for (int x = 0; x < width; ++x) {
              const uint8_t* want = expected.data() + (size_t(y) * width + x) * 3;
              ASSERT_TRUE(row[4 * x] == want[0] && row[4 * x + 1] == want[1] && row[4 * x + 2] == want[2] &&
                          row[4 * x + 3] == 0xFF)
                  << x << "," << y;
            }
            ASSERT_TRUE(std::all_of(row + width * 4, row + pitch, [](uint8_t b) { return b == 0x5A; }))
                << "the padding of row " << y;
          }
          ASSERT_TRUE(std::all_of(pixels + size_t(pitch) * height, pixels + store.size() * 4,
                                  [](uint8_t b) { return b == 0x5A; }))
              << "nothing past the last row";
        }
      }
    }
  }
}

// Seeking to frame 100 with key frames every 30 frames gives what decoding
// every frame up to it gives; so does seeking back, and seeking an
// uncompressed file.
TEST_F(AVIReaderTest, SeekingEqualsSequentialDecoding) {
  const std::string path = m_dir / "long.avi";
  Ffmpeg(
      {"-f", "lavfi", "-i", "testsrc=size=66x50:rate=25:duration=6", "-c:v", "mpeg4", "-g", "30", "-q:v", "4", path});
  const Bytes bytes = ReadAVIBytes(path);
  std::vector<Bytes> sequential(150);
  {
    MemoryAVI avi(bytes);
    ASSERT_EQ(avi.Open(), 0);
    for (Bytes& frame : sequential) {
      ASSERT_EQ(ReadBGR(avi.Reader(), frame, kWidth, kHeight), 0);
    }
  }
  MemoryAVI avi(bytes);
  ASSERT_EQ(avi.Open(), 0);
  Bytes frame;
  for (int target : {100, 45, 119, 0, 31, 100, 149}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(avi.Reader().SeekFrame(target), 0);
    ASSERT_EQ(ReadBGR(avi.Reader(), frame, kWidth, kHeight), 0);
    EXPECT_EQ(frame, sequential[target]);
  }

  const std::string raw = Make("raw.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
  const Bytes reference = ReferenceFrames(raw);
  MemoryAVI uncompressed(ReadAVIBytes(raw));
  ASSERT_EQ(uncompressed.Open(), 0);
  for (int target : {77, 3, 99}) {
    ASSERT_EQ(uncompressed.Reader().SeekFrame(target), 0);
    ASSERT_EQ(ReadBGR(uncompressed.Reader(), frame, kWidth, kHeight), 0);
    EXPECT_EQ(frame, Frame(reference, target)) << target;
  }
}

// A stopwatch that advances 200 ms at every reading: a seek from a key frame
// stops after the budget and says so with 0; reading goes on from where it
// stopped.
TEST_F(AVIReaderTest, KeyFrameSeekStopsAtItsBudget) {
  const std::string path = Make("budget.avi", {"-c:v", "mpeg4", "-g", "30"});
  MemoryAVI avi(ReadAVIBytes(path));
  ASSERT_EQ(avi.Open(), 0);
  static int64_t ticks = 0;
  auto* const savedFrequency = SSystem::g_pfnStopwatchFrequency;
  auto* const savedCounter = SSystem::g_pfnStopwatchCounter;
  SSystem::g_pfnStopwatchFrequency = [] { return int64_t{1000}; };
  SSystem::g_pfnStopwatchCounter = [] { return ticks += 200; };
  const int result = avi.Reader().SeekFrame(89);  // key frame 60; 200 and 400 ms pass, then 600
  SSystem::g_pfnStopwatchFrequency = savedFrequency;
  SSystem::g_pfnStopwatchCounter = savedCounter;
  EXPECT_EQ(result, 0);
  const Bytes reference = ReferenceFrames(path);
  Bytes frame;
  ASSERT_EQ(ReadBGR(avi.Reader(), frame, kWidth, kHeight), 0);
  EXPECT_EQ(frame, Frame(reference, 62));
}

// Sound equals ffmpeg's 16-bit decode for PCM, both ADPCM kinds and float
// samples (converted by the reader); a seek starts at the asked sample.
TEST_F(AVIReaderTest, SoundEqualsTheReferenceDecode) {
  for (const char* codec : {"pcm_s16le", "adpcm_ms", "adpcm_ima_wav", "pcm_f32le"}) {
    SCOPED_TRACE(codec);
    const std::string path = Make(std::string(codec) + ".avi", {"-c:v", "mjpeg"}, codec);
    const Bytes reference = ReferenceAudio(path);
    ASSERT_GT(reference.size(), 22050u * 4 * 3);
    MemoryAVI avi(ReadAVIBytes(path));
    ASSERT_EQ(avi.Open(), 0);
    ZorvikGL::ZGLSoundFormat format{};
    ASSERT_EQ(avi.Reader().GetAudioFormat(&format), 0);
    EXPECT_EQ(format.frequency, 22050u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.bitsPerSample, 16u);
    // Frames and sound read in turn.
    Bytes frame;
    ASSERT_EQ(ReadBGR(avi.Reader(), frame, kWidth, kHeight), 0);
    const Bytes sound = ReadAllAudio(avi.Reader());
    ASSERT_EQ(sound.size(), reference.size());
    EXPECT_TRUE(sound == reference);
    ASSERT_EQ(ReadBGR(avi.Reader(), frame, kWidth, kHeight), 0);
    EXPECT_NEAR(double(avi.Reader().GetAudioLength()), 88200.0, 2100.0);

    ASSERT_EQ(avi.Reader().SeekAudio(30000), 0);
    Bytes piece(400 * 4);
    ASSERT_EQ(avi.Reader().ReadAudio(piece.data(), 400), 400u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), reference.begin() + 30000 * 4));
  }
}

// The image decoder: every frame, the duration of the whole video, maxFrames.
// The first rowBytes of every row of an image's frame, top-down.
Bytes ImageRows(ZorvikGL::ZGLImage& image, unsigned frame, size_t rowBytes) {
  image.SelectFrame(frame, 0);
  ZorvikGL::ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  Bytes rows;
  for (int y = 0; pixels != nullptr && y < info.height; ++y) {
    rows.insert(rows.end(), pixels + y * info.pitchLine, pixels + y * info.pitchLine + rowBytes);
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return rows;
}

TEST_F(AVIReaderTest, ImageDecoderMakesFramesWithTheWholeDuration) {
  const std::string path = Make("image.avi", {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
  const Bytes reference = ReferenceFrames(path);
  Bytes bytes = ReadAVIBytes(path);
  for (unsigned maxFrames : {0u, 3u}) {
    SCOPED_TRACE(maxFrames);
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZorvikGL::ZGLImage image;
    ASSERT_EQ(ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&image, &file, maxFrames), 0);
    EXPECT_EQ(image.GetFrameCount(), maxFrames == 0 ? 100u : 3u);
    EXPECT_EQ(image.GetTotalTime(), 4000);
    EXPECT_EQ(image.GetFormat(), ZorvikGL::formatRGB);
    EXPECT_EQ(ImageRows(image, 2, kWidth * 3), Frame(reference, 2));
  }
  ZorvikGL::ZGLAVIImageDecoder decoder;
  EXPECT_TRUE(decoder.IsLoadableFileExtension(u"AVI"));
  EXPECT_TRUE(decoder.IsLoadableMIMEType(u"video/avi"));
}

// Small files too: every file of 1 to 20 frames of 2 x 2 to 64 x 48
// pixels, 24 and 32 bits, decodes to the frames the reader lists, each equal
// to ffmpeg's decode (a file read to its end while opening included).
TEST_F(AVIReaderTest, ImageDecoderDecodesEveryFrameOfSmallFiles) {
  struct Case {
    int width;
    int height;
    int frames;
    const char* pixelFormat;
  };
  const Case cases[] = {{2, 2, 1, "bgr24"},   {33, 21, 5, "bgr24"}, {2, 2, 20, "bgra"},   {64, 48, 1, "bgra"},
                        {64, 48, 20, "bgr24"}, {17, 3, 7, "bgra"},   {5, 40, 12, "bgr24"}, {64, 48, 3, "bgr24"}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size + " " + std::to_string(c.frames) + " " + c.pixelFormat);
    const std::string path = m_dir / ("small_" + size + "_" + std::to_string(c.frames) + c.pixelFormat + ".avi");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=25", "-frames:v", std::to_string(c.frames), "-c:v",
            "rawvideo", "-pix_fmt", c.pixelFormat, path});
    const Bytes reference = ReferenceFrames(path);
    Bytes bytes = ReadAVIBytes(path);
    MemoryAVI listed(bytes);
    ASSERT_EQ(listed.Open(), 0);
    ASSERT_EQ(listed.Reader().GetVideoLength(), static_cast<uint64_t>(c.frames));
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    ZorvikGL::ZGLImage image;
    ASSERT_EQ(ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&image, &file, 0), 0);
    ASSERT_EQ(image.GetFrameCount(), static_cast<unsigned>(c.frames));
    ASSERT_EQ(image.GetWidth(), c.width);
    ASSERT_EQ(image.GetHeight(), c.height);
    for (int k = 0; k < c.frames; ++k) {
      image.SelectFrame(static_cast<unsigned>(k), 0);
      ZorvikGL::ZGLImageInfo info{};
      const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
      ASSERT_NE(pixels, nullptr);
      Bytes rows;
      for (int y = 0; y < info.height; ++y) {
        for (int x = 0; x < info.width; ++x) {
          const uint8_t* pixel = pixels + y * info.pitchLine + x * info.pitchPixel;
          rows.insert(rows.end(), pixel, pixel + 3);
        }
      }
      image.UnlockBuffer(ZorvikGL::lockRead);
      EXPECT_EQ(rows, Frame(reference, k, c.width, c.height)) << "frame " << k;
    }
  }
}

// A hand-made AVI of uncompressed 24-bit frames (4 x 3 pixels) whose fields
// the tests change.
struct HandMadeAVI {
  std::string form = "AVI ";
  uint32_t rate = 10;
  uint32_t scale = 1;
  int videoStreams = 1;
  uint32_t firstChunkBytes = 36;  // a whole frame: 3 rows of 12 bytes
  int frames = 4;
  int storedFrames = -1;  // the frames' chunks the movie list holds; -1: all

  static void Put(Bytes& out, const char* id) { out.insert(out.end(), id, id + 4); }
  static void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
  }
  static void Chunk(Bytes& out, const char* id, const Bytes& data) {
    Put(out, id);
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) {
      out.push_back(0);
    }
  }
  static Bytes List(const char* type, const Bytes& data) {
    Bytes list;
    Put(list, type);
    list.insert(list.end(), data.begin(), data.end());
    return list;
  }
  Bytes StreamList() const {
    Bytes strh;
    Put(strh, "vids");
    Put32(strh, 0);
    for (uint32_t v : {0u, 0u, 0u, scale, rate, 0u, uint32_t(frames), 36u, 0u, 0u, 0u, 0u}) {
      Put32(strh, v);
    }
    Bytes strf;
    for (uint32_t v : {40u, 4u, 3u}) {
      Put32(strf, v);
    }
    strf.insert(strf.end(), {1, 0, 24, 0});
    for (int i = 0; i < 6; ++i) {
      Put32(strf, 0);
    }
    Bytes list;
    Chunk(list, "strh", strh);
    Chunk(list, "strf", strf);
    return List("strl", list);
  }
  Bytes Build() const {
    Bytes avih;
    for (uint32_t v :
         {100000u, 0u, 0u, 0x10u, uint32_t(frames), 0u, uint32_t(videoStreams), 0u, 4u, 3u, 0u, 0u, 0u, 0u}) {
      Put32(avih, v);
    }
    Bytes hdrl;
    Chunk(hdrl, "avih", avih);
    for (int s = 0; s < videoStreams; ++s) {
      Chunk(hdrl, "LIST", StreamList());
    }
    Bytes movi;
    Bytes index;
    for (int k = 0; k < (storedFrames < 0 ? frames : storedFrames) * videoStreams; ++k) {
      const int stream = k % videoStreams;
      const int frame = k / videoStreams;
      Bytes pixels(k == 0 ? firstChunkBytes : 36);
      for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint8_t>(frame * 50 + stream * 100 + i);
      }
      const char* id = stream == 0 ? "00db" : "01db";
      Put(index, id);
      Put32(index, 0x10);
      Put32(index, static_cast<uint32_t>(4 + movi.size()));
      Put32(index, static_cast<uint32_t>(pixels.size()));
      Chunk(movi, id, pixels);
    }
    Bytes body;
    Chunk(body, "LIST", List("hdrl", hdrl));
    Chunk(body, "LIST", List("movi", movi));
    Chunk(body, "idx1", index);
    Bytes file;
    Put(file, "RIFF");
    Put32(file, static_cast<uint32_t>(4 + body.size()));
    Put(file, form.c_str());
    file.insert(file.end(), body.begin(), body.end());
    return file;
  }
};

// The stored rows of frame k of stream s as top-down BGR (rows bottom-up in
// the file).
Bytes HandMadeFrame(int k, int s) {
  Bytes out;
  for (int y = 2; y >= 0; --y) {
    for (int i = 0; i < 12; ++i) {
      out.push_back(static_cast<uint8_t>(k * 50 + s * 100 + y * 12 + i));
    }
  }
  return out;
}

TEST_F(AVIReaderTest, HandMadeFilesAndTheirFaults) {
  {
    MemoryAVI avi(HandMadeAVI{}.Build());
    ASSERT_EQ(avi.Open(), 0);
    Bytes frame;
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(ReadBGR(avi.Reader(), frame, 4, 3), 0);
      EXPECT_EQ(frame, HandMadeFrame(k, 0));
    }
    EXPECT_EQ(avi.Reader().GetVideoDuration(), 400u);
    ZorvikGL::ZGLSoundFormat format{};
    EXPECT_EQ(avi.Reader().GetAudioFormat(&format), 1);
    EXPECT_EQ(avi.Reader().GetAudioLength(), 0u);
  }
  for (const char* form : {"WAVE", "AVIX"}) {
    HandMadeAVI wave;
    wave.form = form;
    EXPECT_EQ(MemoryAVI(wave.Build()).Open(), 1) << form;
  }
  Bytes notRiff = HandMadeAVI{}.Build();
  std::memcpy(notRiff.data(), "RIFX", 4);
  EXPECT_EQ(MemoryAVI(notRiff).Open(), 1);
  HandMadeAVI zeroRate;
  zeroRate.rate = 0;
  EXPECT_EQ(MemoryAVI(zeroRate.Build()).Open(), 1);
  {
    // Two video streams: only the first one's frames.
    HandMadeAVI two;
    two.videoStreams = 2;
    MemoryAVI avi(two.Build());
    ASSERT_EQ(avi.Open(), 0);
    Bytes frame;
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(ReadBGR(avi.Reader(), frame, 4, 3), 0);
      EXPECT_EQ(frame, HandMadeFrame(k, 0)) << k;
    }
    EXPECT_EQ(ReadBGR(avi.Reader(), frame, 4, 3), 1);
  }
  {
    // A first chunk of two rows: the bottom two rows of the picture, in
    // their places; the top row keeps what the buffer held.
    HandMadeAVI shortChunk;
    shortChunk.firstChunkBytes = 24;
    MemoryAVI avi(shortChunk.Build());
    ASSERT_EQ(avi.Open(), 0);
    Bytes frame;
    ASSERT_EQ(ReadBGR(avi.Reader(), frame, 4, 3), 0);
    Bytes expected = HandMadeFrame(0, 0);
    std::fill(expected.begin(), expected.begin() + 12, 0x5A);
    EXPECT_EQ(frame, expected);
    ASSERT_EQ(ReadBGR(avi.Reader(), frame, 4, 3), 0);
    EXPECT_EQ(frame, HandMadeFrame(1, 0));
  }
}

// The image decoder makes frames only once the file has delivered one: a
// file whose headers count four frames and whose movie list holds none is
// refused with the image untouched (the reader opens it, its frames fail);
// one that holds the first frame alone gets all four, the others empty.
TEST_F(AVIReaderTest, ImageDecoderWantsAFrameBeforeItMakesFrames) {
  HandMadeAVI none;
  none.storedFrames = 0;
  MemoryAVI opened(none.Build());
  ASSERT_EQ(opened.Open(), 0);
  Bytes frame;
  EXPECT_EQ(ReadBGR(opened.Reader(), frame, 4, 3), 1);
  Bytes bytes = none.Build();
  SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZorvikGL::ZGLImage image;
  EXPECT_EQ(ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&image, &file, 0), 1);
  EXPECT_EQ(image.GetImageObject(), nullptr);

  HandMadeAVI first;
  first.storedFrames = 1;
  bytes = first.Build();
  SSystem::SMemoryReferenceFile oneFrame(bytes.data(), static_cast<unsigned>(bytes.size()));
  ZorvikGL::ZGLImage four;
  ASSERT_EQ(ZorvikGL::ZGLAVIImageDecoder().DecodeImage(&four, &oneFrame, 0), 0);
  EXPECT_EQ(four.GetFrameCount(), 4u);
  EXPECT_EQ(ImageRows(four, 0, 12), HandMadeFrame(0, 0));
}

// Every prefix of a small file with sound: opened or refused, and read to
// its end, with nothing read past it.
TEST_F(AVIReaderTest, TruncatedFilesReadWhatTheyHold) {
  const std::string path = m_dir / "small.avi";
  Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=8x6:rate=10:duration=0.5", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=8000:duration=0.5", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a",
          "adpcm_ima_wav", path});
  const Bytes whole = ReadAVIBytes(path);
  ASSERT_LT(whole.size(), 20000u);
  for (size_t n = 0; n <= whole.size(); ++n) {
    MemoryAVI avi(Bytes(whole.begin(), whole.begin() + n));
    if (avi.Open() != 0) {
      continue;
    }
    Bytes frame;
    for (int k = 0; k < 8 && ReadBGR(avi.Reader(), frame, 8, 6) == 0; ++k) {
    }
    ReadAllAudio(avi.Reader());
  }
}

}  // namespace
