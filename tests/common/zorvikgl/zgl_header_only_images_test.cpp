// Every image decoder of the engine refuses a file that holds its headers
// and none of its pixels, before it makes the memory the headers declare:
// through the registry with the file's own MIME type and with none (every
// decoder tried in turn), from the file's start and from inside a larger
// file.
#include <gtest/gtest.h>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "support/allocation_meter.h"
#include "tests/common/zorvikgl/header_only_images.h"
#include "tests/common/zorvikgl/image_test_support.h"

namespace {

using ZorvikGL::ZGLImageDecoderManager;

// Far below every picture the files declare (the smallest is 192 MB), far
// above what reading headers takes.
constexpr size_t kLargestAllowedRequest = size_t{16} << 20;

class HeaderOnlyImagesTest : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    ZGLImageDecoderManager::RegisterDefaultDecoders();
  }
  void TearDown() override {
    ZGLImageDecoderManager::DeleteDecoders();
    ImageMemoryFixture::TearDown();
  }
};

TEST_F(HeaderOnlyImagesTest, EveryDecoderRefusesHeadersWithoutPixels) {
  for (const header_only::File& file : header_only::Files()) {
    for (const char16_t* mime : {file.mime, static_cast<const char16_t*>(nullptr)}) {
      for (const size_t lead : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(std::string(file.name) + (mime != nullptr ? " by its type" : " by every decoder") +
                     (lead != 0 ? " inside a file" : ""));
        header_only::Bytes bytes(lead, 0x55);
        bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
        SSystem::SMemoryReferenceFile input(bytes.data(), static_cast<unsigned>(bytes.size()));
        input.Seek(static_cast<int64_t>(lead), SSystem::SFileInterface::SeekBegin);
        ZorvikGL::ZGLImage image;
        image.SetImageObject(new ZorvikGL::ZGLMultiImage, true);
        AllocationMeter meter;
        EXPECT_NE(ZGLImageDecoderManager::DecodeImageFile(&image, &input, mime), 0);
        EXPECT_LT(meter.Largest(), kLargestAllowedRequest);
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetHeight(), 0);
      }
    }
  }
}

}  // namespace
