// The image decoder and encoder registries, with and without the extended
// codecs in their first place, and loading and saving image files by name.
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/system/s_array.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_interface.h"
#include "common/zorvikgl/zgl_windows_bitmap_decoder.h"
#include "common/zorvikgl/zgl_windows_bitmap_encoder.h"
#include "support/temp_directory.h"
#include "support/trace_capture.h"
#include "tests/common/zorvikgl/bitmap_test_support.h"
#include "tests/common/zorvikgl/image_test_support.h"
#include "tests/common/zorvikgl/stream_test_support.h"

namespace {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageDecoderManager;
using ZorvikGL::ZGLImageEncoderManager;

// Stands in the extended codecs' place: claims PNG, JPEG and GIF, reads 16
// bytes of any file before it decides, and decodes only its own "XIMG"
// files (one 1 x 1 pixel). Its encoder writes "XIMG" and then fails for
// images 13 pixels wide.
class ExtendedDecoder : public ZorvikGL::ZGLImageDecoderInterface {
 public:
  static inline int g_nTried = 0;
  bool IsLoadableFileExtension(const char16_t* e) override {
    return ZorvikGL::zglIsSameCodecName(e, u"png") || ZorvikGL::zglIsSameCodecName(e, u"jpg") ||
           ZorvikGL::zglIsSameCodecName(e, u"gif");
  }
  bool IsLoadableMIMEType(const char16_t* m) override {
    return ZorvikGL::zglIsSameCodecName(m, u"image/png") || ZorvikGL::zglIsSameCodecName(m, u"image/jpeg") ||
           ZorvikGL::zglIsSameCodecName(m, u"image/gif");
  }
  int DecodeImage(ZorvikGL::ZGLImageObject* image, SSystem::SFileInterface* file, unsigned) override {
    ++g_nTried;
    char head[16] = {};
    file->Read(head, 16);
    if (std::memcmp(head, "XIMG", 4) != 0) {
      return 7;
    }
    return image->CreateBuffer(1, 1, ZorvikGL::formatRGB, 32);
  }
};

class ExtendedEncoder : public ZorvikGL::ZGLImageEncoderInterface {
 public:
  bool FileExtensionToMIMEType(const char16_t* e, SSystem::SString& type) override {
    if (!ZorvikGL::zglIsSameCodecName(e, u"png")) {
      return false;
    }
    type = u"image/png";
    return true;
  }
  bool IsSupportedMIMEType(const char16_t* m) override { return ZorvikGL::zglIsSameCodecName(m, u"image/png"); }
  int EncodeImage(SSystem::SFileInterface* file, ZorvikGL::ZGLImageObject* image, const char16_t*,
                  const ZorvikGL::ZGLImageEncodeParam*) override {
    file->Write("XIMG", 4);
    return image->GetWidth() == 13 ? 9 : 0;
  }
};

// In a later place (where TGA stands): notes where the file stood and what
// it began with.
class TailDecoder : public ZorvikGL::ZGLImageDecoderInterface {
 public:
  static inline uint64_t g_position = 0;
  static inline std::string g_head;
  int DecodeImage(ZorvikGL::ZGLImageObject* image, SSystem::SFileInterface* file, unsigned) override {
    g_position = file->GetPosition();
    char head[2] = {};
    file->Read(head, 2);
    g_head.assign(head, 2);
    return 5;
  }
};

ZorvikGL::ZGLImageDecoderInterface* NewExtendedDecoder() { return new ExtendedDecoder; }
ZorvikGL::ZGLImageEncoderInterface* NewExtendedEncoder() { return new ExtendedEncoder; }
ZorvikGL::ZGLImageDecoderInterface* NewTailDecoder() { return new TailDecoder; }

class CodecRegistryTest : public image_test::ImageMemoryFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZGLImageDecoderManager::SetDefaultDecoder(ZGLImageDecoderManager::slotExtended, &NewExtendedDecoder);
    ZGLImageDecoderManager::SetDefaultDecoder(ZGLImageDecoderManager::slotTGA, &NewTailDecoder);
    ZGLImageEncoderManager::SetDefaultEncoder(ZGLImageEncoderManager::slotExtended, &NewExtendedEncoder);
    ZGLImageDecoderManager::EnableExtendedCodecs(Extended());
    Register();
    ExtendedDecoder::g_nTried = 0;
  }
  void TearDown() override {
    ZGLImageDecoderManager::DeleteDecoders();
    ZGLImageEncoderManager::DeleteEncoders();
    ZGLImageDecoderManager::SetDefaultDecoder(ZGLImageDecoderManager::slotExtended, nullptr);
    ZGLImageDecoderManager::SetDefaultDecoder(ZGLImageDecoderManager::slotTGA, nullptr);
    ZGLImageEncoderManager::SetDefaultEncoder(ZGLImageEncoderManager::slotExtended, nullptr);
    ZGLImageDecoderManager::EnableExtendedCodecs(true);
    ImageMemoryFixture::TearDown();
  }
  static void Register() {
    ZGLImageDecoderManager::RegisterDefaultDecoders();
    ZGLImageEncoderManager::RegisterDefaultEncoders();
  }
  static bool Extended() { return GetParam(); }

  static std::vector<uint8_t> SmallBitmap() {
    bitmap_test::BitmapFields fields;
    fields.width = 5;
    fields.height = 4;
    return bitmap_test::MakeBitmap(fields);
  }
  static std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

TEST_P(CodecRegistryTest, LookupsFollowTheOrderOfRegistration) {
  const unsigned decoders = ZGLImageDecoderManager::m_arrayImageDecoder->GetLength();
  const unsigned encoders = ZGLImageEncoderManager::m_arrayImageEncoder->GetLength();
  Register();  // a second registration changes nothing
  EXPECT_EQ(ZGLImageDecoderManager::m_arrayImageDecoder->GetLength(), decoders);
  EXPECT_EQ(ZGLImageEncoderManager::m_arrayImageEncoder->GetLength(), encoders);

  auto isBitmap = [](ZorvikGL::ZGLImageDecoderInterface* d) {
    return vkl_cast<ZorvikGL::ZGLWindowsBitmapDecoder>(d) != nullptr;
  };
  EXPECT_TRUE(isBitmap(ZGLImageDecoderManager::FindByFileExtension(u"bmp")));
  EXPECT_TRUE(isBitmap(ZGLImageDecoderManager::FindByFileExtension(u"BmP")));
  EXPECT_EQ(ZGLImageDecoderManager::FindByFileExtension(u".bmp"), nullptr);
  EXPECT_TRUE(isBitmap(ZGLImageDecoderManager::FindByMIMEType(u"Image/BMP")));
  EXPECT_EQ(ZGLImageDecoderManager::FindByMIMEType(nullptr), nullptr);
  ZorvikGL::ZGLImageDecoderInterface* png = ZGLImageDecoderManager::FindByFileExtension(u"PNG");
  EXPECT_EQ(png != nullptr, Extended());
  EXPECT_EQ(ZGLImageDecoderManager::FindByMIMEType(u"image/gif") != nullptr, Extended());

  // "image/bmp" always takes the own encoder; a type nobody writes gives 1
  // and writes nothing.
  ZGLImage image;
  SSystem::SSmartBuffer source;
  bitmap_test::Fill(source, SmallBitmap());
  ASSERT_EQ(ZGLImageDecoderManager::DecodeImageFile(&image, &source, u"image/bmp"), 0);
  SSystem::SSmartBuffer target;
  EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&target, &image, u"IMAGE/BMP", nullptr), 0);
  EXPECT_EQ(target.GetLength(), SmallBitmap().size());
  SSystem::SSmartBuffer untouched;
  EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&untouched, &image, u"image/x-nobody", nullptr), 1);
  EXPECT_EQ(untouched.GetLength(), 0u);
  EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&untouched, &image, u"image/png", nullptr), Extended() ? 0 : 1);
}

TEST(CodecRegistryEmptyTest, NothingAnswersBeforeRegistration) {
  ASSERT_EQ(ZGLImageDecoderManager::m_arrayImageDecoder, nullptr);
  EXPECT_EQ(ZGLImageDecoderManager::FindByFileExtension(u"bmp"), nullptr);
  ZGLImage image;
  ZorvikTest::MemoryPipeFile pipe;
  pipe.bytes = {1, 2, 3};
  EXPECT_EQ(ZGLImageDecoderManager::DecodeByAnyDecoder(&image, &pipe, 0), 1);
  EXPECT_EQ(pipe.nReadAt, 3u);  // copied into memory all the same
  SSystem::SSmartBuffer target;
  EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&target, &image, nullptr, nullptr), 1);
}

// A bitmap arriving through a pipe reaches the BMP decoder after the
// extended decoder read into the memory copy and failed; one the BMP decoder
// refuses reaches the next decoder at the start. A MIME type naming another
// decoder (PNG, which reads ahead and fails) leaves the others the whole
// pipe, not what that one left.
TEST_P(CodecRegistryTest, PipeSourceReachesItsDecoderAfterRewinds) {
  for (const char16_t* mimeType : {static_cast<const char16_t*>(nullptr), u"image/png"}) {
    for (bool refused : {false, true}) {
      SCOPED_TRACE(testing::Message() << (mimeType != nullptr ? "image/png" : "no MIME type")
                                      << (refused ? ", refused" : ""));
      std::vector<uint8_t> bytes = SmallBitmap();
      if (refused) {
        bytes[30] = 3;  // bit fields
      }
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      std::thread writer([&] {
        ZorvikTest::PipeEndFile end(fds[1]);
        end.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
      });
      ZorvikTest::PipeEndFile source(fds[0]);
      ZGLImage image;
      const int result = ZGLImageDecoderManager::DecodeImageFile(&image, &source, mimeType);
      writer.join();
      EXPECT_EQ(ExtendedDecoder::g_nTried, Extended() ? (mimeType != nullptr ? 2 : 1) : 0);
      ExtendedDecoder::g_nTried = 0;
      if (refused) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(TailDecoder::g_position, 0u);
        EXPECT_EQ(TailDecoder::g_head, "BM");
      } else {
        ASSERT_EQ(result, 0);
        EXPECT_EQ(image.GetWidth(), 5);
        SSystem::SSmartBuffer direct;
        bitmap_test::Fill(direct, bytes);
        ZGLImage expected;
        ZorvikGL::ZGLWindowsBitmapDecoder().DecodeImage(&expected, &direct, 0);
        EXPECT_EQ(bitmap_test::HexRows(image), bitmap_test::HexRows(expected));
      }
    }
  }
}

// An unseekable target gets the whole file after a success and nothing
// after a failure.
TEST_P(CodecRegistryTest, PipeTargetGetsOnlyFinishedFiles) {
  // The failing encoder is the extended one; without it a bitmap goes
  // through whole.
  for (int width : {12, 13}) {
    ZGLImage image;
    ASSERT_EQ(image.CreateBuffer(width, 2, ZorvikGL::formatRGB, 24), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string received;
    std::thread reader([&] {
      char buffer[64];
      ssize_t n;
      while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<size_t>(n));
      }
      close(fds[0]);
    });
    {
      ZorvikTest::PipeEndFile target(fds[1]);
      const int expected = Extended() && width == 13 ? 9 : 0;
      EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&target, &image, Extended() ? u"image/png" : u"image/bmp", nullptr),
                expected);
    }
    reader.join();
    if (Extended()) {
      EXPECT_EQ(received, width == 13 ? "" : "XIMG") << width;
    } else {
      EXPECT_EQ(received.size(), 54u + 2 * ((width * 3 + 3) & ~3)) << width;
    }
  }
}

TEST_P(CodecRegistryTest, LoadAndSaveByName) {
  ZorvikTest::TempDirectory folder;
  const std::filesystem::path root = folder.Path();
  auto path16 = [](const std::filesystem::path& p) { return SSystem::SString(p.string().c_str()); };

  ZGLImage image;
  ASSERT_EQ(image.CreateBuffer(7, 3, ZorvikGL::formatRGB, 24), 0);
  // By extension: a bitmap (in a folder made on the way).
  EXPECT_EQ(image.SaveImageFile(path16(root / "new" / "x.BMP")), 0);
  std::vector<uint8_t> saved = ReadFile((root / "new" / "x.BMP").string());
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[0], 'B');
  ZGLImage loaded;
  EXPECT_EQ(loaded.LoadImageFile(path16(root / "new" / "x.BMP")), 0);
  EXPECT_EQ(loaded.GetWidth(), 7);

  // The last dot in a folder name: "b/photo" is no extension, every decoder
  // is tried.
  std::filesystem::create_directories(root / "a.b");
  WriteFile((root / "a.b" / "photo").string(), SmallBitmap());
  ZGLImage fromFolder;
  EXPECT_EQ(fromFolder.LoadImageFile(path16(root / "a.b" / "photo")), 0);
  EXPECT_EQ(fromFolder.GetWidth(), 5);

  // A decoder that takes the extension and fails hands the rewound file on.
  WriteFile((root / "pic.png").string(), SmallBitmap());
  ZGLImage misnamed;
  EXPECT_EQ(misnamed.LoadImageFile(path16(root / "pic.png")), 0);
  EXPECT_EQ(misnamed.GetWidth(), 5);
  EXPECT_EQ(ExtendedDecoder::g_nTried, Extended() ? 3 : 0);  // the folder file, then this one twice

  ZGLImage missing;
  EXPECT_EQ(missing.LoadImageFile(path16(root / "none.bmp")), 1);
  EXPECT_EQ(missing.LoadImageFile(path16(root / "a.b" / "photo"), u"image/bmp"), 0);

  // An extension no encoder writes: the engine's own format, with a warning.
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ(image.SaveImageFile(path16(root / "y.unknown")), 0);
  EXPECT_TRUE(trace.Contains("no encoder writes the extension")) << trace.All();
  ZGLImage unknown;
  EXPECT_EQ(unknown.LoadImageFile(path16(root / "y.unknown"), u"image/x-oxq"), 0);
  EXPECT_EQ(unknown.GetWidth(), 7);
  // No MIME type and no extension an encoder knows: OXQ; "image/x-oxq" and
  // "oxq" find its decoder.
  SSystem::SSmartBuffer oxq;
  EXPECT_EQ(ZGLImageEncoderManager::EncodeImage(&oxq, &image, nullptr, nullptr), 0);
  oxq.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLImage fromOXQ;
  EXPECT_EQ(ZGLImageDecoderManager::DecodeImageFile(&fromOXQ, &oxq, nullptr), 0);
  EXPECT_EQ(fromOXQ.GetHeight(), 3);
  EXPECT_NE(ZGLImageDecoderManager::FindByFileExtension(u"oXq"), nullptr);
  EXPECT_EQ(ZGLImageDecoderManager::FindByFileExtension(u".oxq"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ExtendedCodecs, CodecRegistryTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Present" : "Absent";
                         });

}  // namespace
