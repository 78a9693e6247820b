// Savers of the image base under a file layer that fails the 1st, 2nd, 3rd
// ... write: images saved by path in every encoder's format and layered
// documents report each failure, and the file in place stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_file.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_app_profile.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_composition.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "support/temp_directory.h"
#include "support/write_faults.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageComposition;

class SaverFailuresTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
    ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  }

  // Runs save over an old file at path: every failing run reports failure
  // and leaves the old file and nothing beside it; the last run succeeds.
  template <class Save>
  void ExpectFailuresKeepTheOldFile(const std::string& path, Save save, unsigned leastFailures) {
    std::ofstream(path, std::ios::binary) << "old";
    const std::vector<uint8_t> old = ZorvikTest::FileBytes(path);
    const unsigned failures = ZorvikTest::ForEachFailedWrite(
        save, [&, keeps = ZorvikTest::KeepsOldFile(path, old)](bool failed) {
          keeps(failed);
          EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()),
                                  std::filesystem::directory_iterator()),
                    1)
              << "nothing left beside " << path;
        });
    EXPECT_GE(failures, leastFailures) << path;
    EXPECT_NE(ZorvikTest::FileBytes(path), old) << "the last run replaced it";
    std::filesystem::remove(path);
  }

  ZorvikTest::TempDirectory m_dir;
};

// A 40 x 30 image of 24 bits, and a three-frame 32-bit one with a palette.
void FillPattern(ZGLImage& image, int width, int height, uint32_t format, uint32_t depth) {
  ASSERT_EQ(image.CreateBuffer(width, height, format, depth), 0);
  ZorvikGL::ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * info.pitchPixel; ++i) {
      pixels[int64_t{y} * info.pitchLine + i] = static_cast<uint8_t>(i * 7 + y * 13);
    }
  }
  image.UnlockBuffer(ZorvikGL::lockWrite);
}

TEST_F(SaverFailuresTest, ImagesSavedByPathInEveryFormat) {
  ZGLImage image;
  FillPattern(image, 40, 30, ZorvikGL::formatRGB, 24);
  const struct {
    const char* name;
    const char16_t* mime;  // null: by the extension
    unsigned leastFailures;
  } formats[] = {
      {"x.bmp", nullptr, 2}, {"x.tga", nullptr, 2}, {"x.oxq", nullptr, 2},
      {"x.png", nullptr, 1}, {"x.jpg", nullptr, 1}, {"x.bin", u"image/x-oxq", 2},
  };
  for (const auto& format : formats) {
    SCOPED_TRACE(format.name);
    const std::string path = m_dir / format.name;
    const SSystem::SString wide(path.c_str());
    ExpectFailuresKeepTheOldFile(
        path, [&] { return image.SaveImageFile(wide.GetString(), format.mime, nullptr); }, format.leastFailures);
  }
}

// A layered document over a disk file opened for replacing, as scripts save
// one: a layer, a group around it and the merged image.
TEST_F(SaverFailuresTest, LayeredDocuments) {
  ZGLImageComposition composition;
  composition.SetCanvasInfo(24, 16, 4);
  auto* group = composition.InsertLayer(new ZGLImageComposition::Layer(u"group", ZGLImageComposition::Layer::typeGroup),
                                        nullptr);
  auto* layer = composition.InsertLayer(new ZGLImageComposition::Layer(u"paint", 0), group);
  FillPattern(*layer, 20, 10, ZorvikGL::formatARGB, 32);
  composition.InsertLayer(new ZGLImageComposition::Layer(u"", ZGLImageComposition::Layer::typeEndOfGroup), group);
  const std::string path = m_dir / "doc.psd";
  const SSystem::SString wide(path.c_str());
  ExpectFailuresKeepTheOldFile(
      path,
      [&] {
        SSystem::SFileInterface* file = SSystem::SFileInterface::OpenDefaultFile(
            wide.GetString(), SSystem::modeCreate | SSystem::modeWrite | SSystem::modeReplace);
        return file != nullptr ? SSystem::FinishSavedFile(file, composition.WritePsdFile(file)) : 1;
      },
      10);

  // Into a memory file that fills up, with no disk to catch it: the writer
  // itself must tell.
  SSystem::SSmartBuffer whole;
  ASSERT_EQ(composition.WritePsdFile(&whole), 0);
  for (uint64_t capacity = 0; capacity < whole.GetLength(); capacity += 13) {
    SSystem::SByteBuffer full;
    full.SetLength(static_cast<unsigned>(capacity));
    EXPECT_EQ(composition.WritePsdFile(&full), 1) << capacity;
  }
}

// A layer's opacity is read as a transparency and written back as the same
// byte, every one of them, so documents do not fade a step each round.
TEST(ImageCompositionOpacity, EveryOpacityComesBackAsItWasRead) {
  for (uint32_t opacity = 0; opacity < 256; ++opacity) {
    EXPECT_EQ(ZGLImageComposition::OpacityOfTransparency(ZGLImageComposition::TransparencyOfOpacity(opacity)), opacity);
  }
  for (uint32_t transparency = 0; transparency <= 256; ++transparency) {
    const uint32_t opacity = ZGLImageComposition::OpacityOfTransparency(transparency);
    EXPECT_EQ(ZGLImageComposition::OpacityOfTransparency(ZGLImageComposition::TransparencyOfOpacity(opacity)), opacity);
  }
  EXPECT_EQ(ZGLImageComposition::OpacityOfTransparency(0), 255u);
  EXPECT_EQ(ZGLImageComposition::OpacityOfTransparency(256), 0u);
}

// The profile is a secret written beside the old one: a failed save keeps
// the old profile, whose key still reads it.
TEST_F(SaverFailuresTest, Profiles) {
  ZorvikGL::ZGLAppProfile profile;
  profile.Reset(nullptr);
  for (int i = 0; i < 200; ++i) {
    SSystem::SString path;
    path.Format(u"users\\u%d", i);
    profile.GetElement(path)->SetAttrString(u"name", u"someone");
  }
  const std::string path = m_dir / "brimsol.profile";
  const SSystem::SString wide(path.c_str());
  ExpectFailuresKeepTheOldFile(
      path, [&] { return profile.Save(wide.GetString(), ZorvikGL::ZGLAppProfile::kDefaultKey); }, 2);
}

}  // namespace
