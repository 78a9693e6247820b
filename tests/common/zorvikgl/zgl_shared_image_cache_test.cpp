// The shared decoded images: one decode for every open of one key, other
// keys decoded apart, entries kept while any reference (or a reference of
// a reference, as a sprite's animator makes) holds their frames and let go
// after the last one, failed decodes keeping nothing.
#include "common/zorvikgl/zgl_shared_image_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;

class SharedImageCacheTest : public image_test::ImageMemoryFixture {
 protected:
  // The users are gone by now: what the cache still keeps goes before the
  // fixture counts the image memory.
  void TearDown() override {
    cache.ReleaseUnused();
    EXPECT_EQ(0u, cache.GetEntryCount());
    image_test::ImageMemoryFixture::TearDown();
  }
  // A decoder of a 4 x 4 image that counts its calls.
  ZGLSharedImageCache::Decoder Counting(int& calls) {
    return [&calls]() -> std::unique_ptr<ZGLImage> {
      ++calls;
      auto image = std::make_unique<ZGLImage>();
      if (image->CreateBuffer(4, 4, formatARGB, 32) != 0) {
        return nullptr;
      }
      return image;
    };
  }
  static ZGLImageBuffer* FrameOf(ZGLImageObject* image) {
    auto* frames = image != nullptr ? vkl_cast<ZGLMultiImage>(image) : nullptr;
    return frames != nullptr ? frames->GetFrameBuffer(0) : nullptr;
  }
  ZGLSharedImageCache cache;
  const int openerA = 0;
  const int openerB = 0;
};

TEST_F(SharedImageCacheTest, OneKeyDecodesOnceOtherKeysApart) {
  int calls = 0;
  std::unique_ptr<ZGLImage> first = cache.Open(&openerA, u"pic", 0, Counting(calls));
  std::unique_ptr<ZGLImage> second = cache.Open(&openerA, u"pic", 0, Counting(calls));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(1, calls);
  ASSERT_NE(nullptr, FrameOf(first.get()));
  EXPECT_EQ(FrameOf(first.get()), FrameOf(second.get()));
  EXPECT_NE(first.get(), second.get()) << "each user gets a reference of its own";

  const struct {
    const char* name;
    const void* opener;
    std::u16string file;
    uint64_t options;
  } kOthers[] = {
      {"another opener", &openerB, u"pic", 0},
      {"another name", &openerA, u"pic2", 0},
      {"other decoding", &openerA, u"pic", 1},
  };
  std::vector<std::unique_ptr<ZGLImage>> others;
  for (const auto& other : kOthers) {
    SCOPED_TRACE(other.name);
    const int before = calls;
    others.push_back(cache.Open(other.opener, other.file, other.options, Counting(calls)));
    ASSERT_NE(nullptr, others.back());
    EXPECT_EQ(before + 1, calls);
    EXPECT_NE(FrameOf(first.get()), FrameOf(others.back().get()));
  }
  EXPECT_EQ(4u, cache.GetEntryCount());
}

TEST_F(SharedImageCacheTest, AnEntryGoesWithItsLastReference) {
  int calls = 0;
  std::unique_ptr<ZGLImage> opened = cache.Open(&openerA, u"pic", 0, Counting(calls));
  ASSERT_NE(nullptr, opened);
  // What a sprite keeps: a reference of the reference it was given, which
  // then goes.
  std::unique_ptr<ZGLImageObject> kept(opened->NewReference(nullptr, -1, 0));
  ASSERT_NE(nullptr, kept);
  opened.reset();
  EXPECT_EQ(1u, cache.GetEntryCount()) << "the kept reference still shows the image";
  std::unique_ptr<ZGLImage> again = cache.Open(&openerA, u"pic", 0, Counting(calls));
  EXPECT_EQ(1, calls);
  EXPECT_EQ(FrameOf(kept.get()), FrameOf(again.get()));
  kept.reset();
  EXPECT_EQ(1u, cache.GetEntryCount());
  again.reset();
  EXPECT_EQ(0u, cache.GetEntryCount());
  std::unique_ptr<ZGLImage> anew = cache.Open(&openerA, u"pic", 0, Counting(calls));
  ASSERT_NE(nullptr, anew);
  EXPECT_EQ(2, calls) << "an image no one held any more is decoded anew";
}

TEST_F(SharedImageCacheTest, AFailedDecodeKeepsNothing) {
  int calls = 0;
  auto failing = [&calls]() -> std::unique_ptr<ZGLImage> {
    ++calls;
    return nullptr;
  };
  EXPECT_EQ(nullptr, cache.Open(&openerA, u"bad", 0, failing));
  EXPECT_EQ(nullptr, cache.Open(&openerA, u"bad", 0, failing));
  EXPECT_EQ(2, calls) << "a failure is not remembered: the file may be readable later";
  EXPECT_EQ(0u, cache.GetEntryCount());
  // An image without frames cannot tell its users apart: its caller gets
  // it as it is and nothing is kept.
  auto empty = [] { return std::make_unique<ZGLImage>(); };
  EXPECT_NE(nullptr, cache.Open(&openerA, u"empty", 0, empty));
  EXPECT_EQ(0u, cache.GetEntryCount());
}

}  // namespace
