// "AudioInputStream", "AudioOutputStream", "VideoInputStream" and
// "VideoOutputStream" through scripts: an AVI file made by ffmpeg is read
// sample by sample and frame by frame (equal to the engine reader called
// directly) and written back through the output streams into the engine's
// sound and movie containers, which decode to the same samples and frames;
// argument bounds, unusable arguments and the streams' this-checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/codec/zgl_media_file_audio_output_stream.h"
#include "common/codec/zgl_media_file_video_output_stream.h"
#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/palimor/classes/pl_image_class.h"
#include "common/palimor/classes/pl_media_stream_classes.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_sound_format.h"
#include "common/zorvikgl/zgl_windows_avi_reader.h"
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"
#include "pl_media_test_support.h"
#include "support/run_program.h"
#include "support/string_conversions.h"
#include "support/temp_directory.h"

namespace MediaStreamClassesTest {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;
using ZorvikGL::ZGLImageObject;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kFrames = 10;

// One second of testsrc at 10 frames per second and a 1 kHz sine at 22050 Hz
// stereo, uncompressed in an AVI file.
bool MakeTestAvi(const std::string& path) {
  std::string output;
  const int status = ZorvikTest::RunProgram(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
       "testsrc=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=10:duration=1", "-f", "lavfi",
       "-i", "sine=frequency=1000:duration=1:sample_rate=22050", "-ac", "2", "-c:v", "rawvideo", "-pix_fmt", "bgr24",
       "-c:a", "pcm_s16le", path},
      output);
  EXPECT_EQ(status, 0) << output;
  return status == 0;
}

// The pixels' colour bytes (B, G, R of each 32-bit pixel), line by line.
std::vector<uint8_t> ColourBytes(ZGLImageObject* image) {
  std::vector<uint8_t> bytes;
  ZGLImageInfo info{};
  const uint8_t* pixels = image != nullptr ? image->LockBuffer(&info, ZorvikGL::lockRead, nullptr) : nullptr;
  if (pixels == nullptr) {
    return bytes;
  }
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      const uint8_t* pixel = pixels + int64_t{y} * info.pitchLine + int64_t{x} * info.pitchPixel;
      bytes.insert(bytes.end(), pixel, pixel + 3);
    }
  }
  image->UnlockBuffer(ZorvikGL::lockRead);
  return bytes;
}

// A 32-bit ARGB image of the test's size filled by read (the record and the
// pixels); the colour bytes, empty when read fails.
template <class Read>
std::vector<uint8_t> ReadInto(Read read) {
  ZGLImage image;
  if (image.CreateBuffer(kWidth, kHeight, ZorvikGL::formatARGB, 32) != 0) {
    return {};
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  const int result = pixels != nullptr ? read(&info, pixels) : 1;
  image.UnlockBuffer(ZorvikGL::lockWrite);
  return result == 0 ? ColourBytes(&image) : std::vector<uint8_t>{};
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    return 0;
  }
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

class PLMediaStreamClassesTest : public PalimorTest::MediaScriptTest {
 protected:
  // A window opened earlier in this process makes its surface's format the
  // engine's default: the frames compared here are read into images of the
  // engine's own.
  void SetUp() override {
    m_savedFormat = std::exchange(ZorvikGL::g_defaultImageFormat, ZorvikGL::formatARGB);
    m_savedDepth = std::exchange(ZorvikGL::g_defaultImageDepth, 32);
    MediaScriptTest::SetUp();
  }
  void TearDown() override {
    MediaScriptTest::TearDown();
    ZorvikGL::g_defaultImageFormat = m_savedFormat;
    ZorvikGL::g_defaultImageDepth = m_savedDepth;
  }
  // A global holding a script object of className over stream.
  void SetStream(const char16_t* global, const char16_t* className, SSystem::SObject* stream, bool owned) {
    Palimor::PLObject* object = Palimor::NewMediaStreamObject(context, className, stream, owned);
    ASSERT_NE(object, nullptr);
    context->ReleaseObject(machine->CreateMember(context, global, object));
  }
  // Lets go of a global (an owned stream dies with it).
  void DropGlobal(const char16_t* global) { context->ReleaseObject(machine->DeleteMember(context, global)); }
  // The bytes a typed pointer global views.
  std::vector<uint8_t> PointerBytes(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    Palimor::PLTypedArrayPointer* pointer = Palimor::AsTypedArrayPointer(value != nullptr ? value->Dereference() : nullptr);
    std::vector<uint8_t> bytes;
    if (pointer != nullptr && pointer->GetAddress() != nullptr) {
      bytes.assign(pointer->GetAddress(), pointer->GetAddress() + pointer->GetByteLength());
    }
    context->ReleaseObject(value);
    return bytes;
  }
  // The colour bytes of element i of an array global of Images.
  std::vector<uint8_t> ImageBytes(const char16_t* global, int i) {
    Palimor::PLObject* array = machine->GetMember(context, global);
    Palimor::PLObject* element = array != nullptr ? array->Dereference()->GetElement(context, i) : nullptr;
    std::vector<uint8_t> bytes = ColourBytes(Palimor::PLImageClass::GetImageObjectArg(element));
    context->ReleaseObject(element);
    context->ReleaseObject(array);
    return bytes;
  }

  ZorvikTest::TempDirectory m_dir;
  uint32_t m_savedFormat = 0;
  uint32_t m_savedDepth = 0;
};

// Reads the whole AVI through the input streams into `pcm`, `samples` and
// `frames`, and writes it again through the output streams.
constexpr const char* kCopyScript =
    "var fmt = new SoundPlayer.Format(); var okFormat = audioIn.getAudioFormat(fmt);"
    "var total = audioIn.getAudioLength();"
    "var pcm = new Uint8Pointer(new ArrayBuffer(fmt.samplesToBytes(total + 100)));"
    "var samples = 0;"
    "for (;;) { var n = audioIn.readAudio(pcm + fmt.samplesToBytes(samples), 1000); if (n == 0) break;"
    "  samples = samples + n; }"
    "var info = new MediaOptionalInfo(); info.m_nFlags = MediaOptionalInfo.flagTitle; info.m_strTitle = 'sine';"
    "var okAudio = audioOut.prepareAudio(fmt, samples, info);"
    "var written = audioOut.writeAudio(pcm, samples);"
    "var vfmt = new Image.BufferInfo(); var okImage = videoIn.getImageFormat(vfmt);"
    "var okVideo = videoOut.prepareVideo(vfmt, videoIn.getVideoLength(), videoIn.getVideoDuration(), info);"
    "var frames = []; var count = 0; var okFrames = true;"
    "for (;;) { var img = new Image(); img.createImage(vfmt.width, vfmt.height);"
    "  if (!videoIn.readFrame(img)) break;"
    "  frames[count] = img; count = count + 1; okFrames = okFrames && videoOut.writeFrame(img); }"
    "result = '' + okFormat + ',' + fmt.frequency + ',' + fmt.channels + ',' + fmt.bitsPerSample + ',' +"
    "  (samples == total) + ',' + okAudio + ',' + (written == samples) + ',' + okImage + ',' + vfmt.width + 'x' +"
    "  vfmt.height + ',' + okVideo + ',' + count + ',' + okFrames;";

TEST_F(PLMediaStreamClassesTest, AnAviIsReadAndWrittenBackThroughScripts) {
  const std::string avi = m_dir / "test.avi";
  ASSERT_TRUE(MakeTestAvi(avi));
  ZorvikGL::ZGLWindowsAVIReader reader;
  ASSERT_EQ(reader.Open(ZorvikTest::Utf16(avi).GetString()), 0);
  SetStream(u"audioIn", u"AudioInputStream", static_cast<ZorvikGL::ZGLAudioInputStream*>(&reader), false);
  SetStream(u"videoIn", u"VideoInputStream", static_cast<ZorvikGL::ZGLVideoInputStream*>(&reader), false);
  const unsigned kCreate = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeRead;
  SetStream(u"audioOut", u"AudioOutputStream",
            new ZorvikGL::ZGLMediaFileAudioOutputStream(
                SSystem::SFileInterface::OpenDefaultFile(ZorvikTest::Utf16(m_dir / "copy.wvz").GetString(), kCreate),
                true),
            true);
  SetStream(u"videoOut", u"VideoOutputStream",
            new ZorvikGL::ZGLMediaFileVideoOutputStream(
                SSystem::SFileInterface::OpenDefaultFile(ZorvikTest::Utf16(m_dir / "copy.qvd").GetString(), kCreate),
                true),
            true);
  ASSERT_EQ(Run(kCopyScript), "true,22050,2,16,true,true,true,true,64x48,true,10,true");
  // The output streams finish their containers when they go.
  DropGlobal(u"audioOut");
  DropGlobal(u"videoOut");

  // The engine reader called directly gives the same samples and frames.
  ZorvikGL::ZGLWindowsAVIReader direct;
  ASSERT_EQ(direct.Open(ZorvikTest::Utf16(avi).GetString()), 0);
  const uint64_t total = direct.GetAudioLength();
  std::vector<uint8_t> expected(static_cast<size_t>(total) * 4);
  size_t read = 0;
  while (unsigned n = direct.ReadAudio(expected.data() + read * 4, static_cast<unsigned>(total - read))) {
    read += n;
  }
  expected.resize(read * 4);
  std::vector<uint8_t> scripted = PointerBytes(u"pcm");
  ASSERT_GE(scripted.size(), expected.size());
  scripted.resize(expected.size());
  EXPECT_EQ(scripted, expected);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) {
    frames.push_back(ReadInto([&](const ZGLImageInfo* info, void* pixels) { return direct.ReadFrame(info, pixels); }));
    ASSERT_FALSE(frames.back().empty());
    EXPECT_EQ(ImageBytes(u"frames", i), frames.back()) << "frame " << i;
  }

  // The sound container decodes to the very samples, with its title.
  ZorvikGL::ZGLWVZAudioDecoder decoder;
  ASSERT_EQ(decoder.Open(ZorvikTest::Utf16(m_dir / "copy.wvz").GetString(), nullptr), 0);
  ZorvikGL::ZGLSoundFormat format{};
  ASSERT_EQ(decoder.GetFormat(&format), 0);
  EXPECT_EQ(format.frequency, 22050u);
  EXPECT_EQ(decoder.GetTotalLength(), read);
  std::vector<uint8_t> decoded;
  while (unsigned bytes = decoder.DecodeNext()) {
    const size_t at = decoded.size();
    decoded.resize(at + bytes);
    ASSERT_EQ(decoder.ReadDecodedBuffer(decoded.data() + at, bytes, 0), bytes);
  }
  EXPECT_EQ(decoded, expected);
  ZorvikGL::ZGLAudioOptionalInfo tags;
  ASSERT_EQ(decoder.GetOptinalInfo(&tags), 0);
  ASSERT_NE(tags.pwszTitle, nullptr);
  // Tag contents keep the line end the description text gives them.
  EXPECT_EQ(ZorvikTest::Utf8(tags.pwszTitle).rfind("sine", 0), 0u) << ZorvikTest::Utf8(tags.pwszTitle);

  // The movie container decodes to the frames (PSNR of at least 30 dB).
  ZorvikGL::ZGLQVDMediaInputStream movie;
  ASSERT_EQ(movie.Open(SSystem::SFileInterface::OpenDefaultFile(ZorvikTest::Utf16(m_dir / "copy.qvd").GetString(),
                                                                SSystem::modeRead)),
            0);
  EXPECT_EQ(movie.GetVideoLength(), static_cast<uint64_t>(kFrames));
  EXPECT_EQ(movie.GetVideoDuration(), direct.GetVideoDuration());
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> back =
        ReadInto([&](const ZGLImageInfo* info, void* pixels) { return movie.ReadFrame(info, pixels); });
    EXPECT_GE(Psnr(back, frames[static_cast<size_t>(i)]), 30.0) << "frame " << i;
  }
  DropGlobal(u"audioIn");
  DropGlobal(u"videoIn");
}

// A sound container that notes how it was prepared.
class PreparationRecorder : public ZorvikGL::ZGLMediaFileAudioOutputStream {
 public:
  using ZGLMediaFileAudioOutputStream::ZGLMediaFileAudioOutputStream;
  int PrepareAudio(const ZorvikGL::ZGLSoundFormat* format, int64_t samples,
                   const ZorvikGL::ZGLMediaOptionalInfo* info) override {
    m_nSamples = samples;
    m_bInfo = info != nullptr;
    return ZGLMediaFileAudioOutputStream::PrepareAudio(format, samples, info);
  }

  int64_t m_nSamples = 0;
  bool m_bInfo = true;
};

// "prepareAudio" with the format alone tells a working stream that the
// count is not known (-1) and that there is no auxiliary information; the
// container then counts what is written. Given, both reach the stream.
TEST_F(PLMediaStreamClassesTest, PrepareAudioDefaultsToAnUnknownCountAndNoInformation) {
  const unsigned kCreate = SSystem::modeCreate | SSystem::modeWrite | SSystem::modeRead;
  const auto open = [&](const char* name) {
    return SSystem::SFileInterface::OpenDefaultFile(ZorvikTest::Utf16(m_dir / name).GetString(), kCreate);
  };
  auto* bare = new PreparationRecorder(open("bare.wvz"), true);
  auto* full = new PreparationRecorder(open("full.wvz"), true);
  SetStream(u"bare", u"AudioOutputStream", bare, true);
  SetStream(u"full", u"AudioOutputStream", full, true);
  ASSERT_EQ(Run("var f = new SoundPlayer.Format(); f.frequency = 22050; f.channels = 2; f.bitsPerSample = 16;"
                "var pcm = new Int16Pointer(new ArrayBuffer(400)); for (var i = 0; i < 200; i++) pcm[i] = i * 100;"
                "var info = new MediaOptionalInfo(); info.m_nFlags = MediaOptionalInfo.flagTitle; info.m_strTitle = 't';"
                "result = '' + bare.prepareAudio(f) + bare.writeAudio(new Uint8Pointer(pcm), 100) + ',' +"
                "  full.prepareAudio(f, 100, info);"),
            "true100,true");
  EXPECT_EQ(bare->m_nSamples, -1);
  EXPECT_FALSE(bare->m_bInfo);
  EXPECT_EQ(full->m_nSamples, 100);
  EXPECT_TRUE(full->m_bInfo);
  DropGlobal(u"bare");
  DropGlobal(u"full");
  ZorvikGL::ZGLWVZAudioDecoder decoder;
  ASSERT_EQ(decoder.Open(ZorvikTest::Utf16(m_dir / "bare.wvz").GetString(), nullptr), 0);
  EXPECT_EQ(decoder.GetTotalLength(), 100u);
  ZorvikGL::ZGLAudioOptionalInfo tags{};
  ASSERT_EQ(decoder.GetOptinalInfo(&tags), 0);
  EXPECT_EQ(tags.dwFlags, 0u);
}

TEST_F(PLMediaStreamClassesTest, ArgumentsAreBoundedAndUnusableOnesFail) {
  const std::string avi = m_dir / "test.avi";
  ASSERT_TRUE(MakeTestAvi(avi));
  ZorvikGL::ZGLWindowsAVIReader reader;
  ASSERT_EQ(reader.Open(ZorvikTest::Utf16(avi).GetString()), 0);
  ZorvikGL::ZGLWindowsAVIReader closed;
  SetStream(u"audioIn", u"AudioInputStream", static_cast<ZorvikGL::ZGLAudioInputStream*>(&reader), false);
  SetStream(u"videoIn", u"VideoInputStream", static_cast<ZorvikGL::ZGLVideoInputStream*>(&reader), false);
  SetStream(u"closedIn", u"AudioInputStream", static_cast<ZorvikGL::ZGLAudioInputStream*>(&closed), false);
  SetStream(u"videoOut", u"VideoOutputStream", new ZorvikGL::ZGLMediaFileVideoOutputStream(nullptr, false), true);
  SetStream(u"audioOut", u"AudioOutputStream", new ZorvikGL::ZGLMediaFileAudioOutputStream(nullptr, false), true);
  const Row rows[] = {
      // A count past the pointer reads only the whole samples it holds; a
      // negative count reads nothing.
      {"var small = new Uint8Pointer(new ArrayBuffer(10)); result = '' + audioIn.readAudio(small, 1000) + ',' +"
       "audioIn.readAudio(small, -5) + ',' + audioIn.readAudio(new Uint8Pointer(new ArrayBuffer(3)), 1);",
       "2,0,0"},
      // A failing stream leaves the format untouched.
      {"var f = new SoundPlayer.Format(); f.frequency = 7; result = '' + closedIn.getAudioFormat(f) + f.frequency +"
       "closedIn.readAudio(new Uint8Pointer(new ArrayBuffer(64)), 4);",
       "false70"},
      // Every member is set, also those whose flag is clear.
      {"var i = new MediaOptionalInfo(); i.m_nLoopStart = 9; i.m_nLoopEnd = 8; i.m_strTitle = 't'; i.m_strPlayer = 'p';"
       "i.m_strComposer = 'c'; i.m_strArranger = 'a'; i.m_nFlags = 63;"
       "result = '' + audioIn.getAudioOptinalInfo(i) + i.m_nFlags + i.m_nLoopStart + i.m_nLoopEnd + '[' + i.m_strTitle +"
       "i.m_strPlayer + i.m_strComposer + i.m_strArranger + ']' + videoIn.getVideoOptinalInfo(i);",
       "true000[]true"},
      {"var shortInfo = new Image.BufferInfo(new ArrayBuffer(36)); result = '' + videoOut.prepareVideo(shortInfo, 1, 1) +"
       "videoIn.getImageFormat(shortInfo);",
       "falsefalse"},
      // Output streams without a file or format take nothing.
      {"var g = new SoundPlayer.Format(); g.frequency = 22050; g.channels = 2; g.bitsPerSample = 16;"
       "result = '' + audioOut.prepareAudio(g) + audioOut.writeAudio(new Uint8Pointer(new ArrayBuffer(8)), 2) +"
       "videoOut.writeFrame(new Image());",
       "false0false"},
      {"var img = new Image(); result = '' + videoIn.readFrame(img) + videoIn.seekFrame(3) + videoIn.getVideoLength() +"
       "',' + audioIn.seekAudio(100) + audioIn.getAudioLength();",
       "falsetrue10,true22050"},
  };
  Run("");
  for (const Row& row : rows) {
    EXPECT_EQ(Run(row.source, false), row.expected) << row.source;
  }
  Palimor::PLObject* videoIn = machine->GetMember(context, u"videoIn");
  EXPECT_EQ("false", CallDirectly(u"VideoInputStream", u"readFrame", videoIn, {context->NewString(u"no image")}));
  context->ReleaseObject(videoIn);
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  const struct {
    const char16_t* className;
    const char16_t* method;
  } checks[] = {{u"AudioInputStream", u"getAudioLength"},
                {u"AudioOutputStream", u"writeAudio"},
                {u"VideoInputStream", u"getVideoDuration"},
                {u"VideoOutputStream", u"writeFrame"}};
  for (const auto& check : checks) {
    EXPECT_EQ("raised: this が " + ZorvikTest::Utf8(check.className) + " ではありません",
              CallDirectly(check.className, check.method, other, {}));
  }
  context->ReleaseObject(other);
  // A stream of the wrong kind is refused, and an owned one deleted.
  EXPECT_EQ(Palimor::NewMediaStreamObject(context, u"VideoInputStream",
                                          new ZorvikGL::ZGLMediaFileAudioOutputStream(nullptr, false), true),
            nullptr);
  for (const char16_t* global : {u"audioIn", u"videoIn", u"closedIn", u"videoOut", u"audioOut"}) {
    DropGlobal(global);
  }
}

}  // namespace MediaStreamClassesTest
