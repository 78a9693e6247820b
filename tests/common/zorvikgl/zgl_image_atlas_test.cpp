// Atlas building: frames listed from images, packed, copied with a
// replicated border where they have no alpha, and turned into views of
// their places; estimates; frames that cannot move stay as they were. The
// large case packs every small icon the installed packages ship.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_object_test_support.h"
#include "image_test_support.h"

namespace {

using namespace ZorvikGL;
using image_test::ReadPixel32;
using image_test::WritePixel32;

// Packs images with known pixels into atlases and checks where the frames went, what they hold and
// what surrounds them. AtlasPattern ties a pixel's value to image, frame and place, and the
// fixture's NewImage makes the images and keeps them until TearDown. BuildAtlas turns a frame it
// moves into a view whose parent is the atlas record, so one step up the parent tells moved frames
// from those that stayed. The caller owns the atlas it gets back. The closing test repeats the
// packing with an allocator of its own and compares place by place.
ZGLImageBuffer* AtlasRootOf(ZGLImageBuffer* record) { return record->pParent != nullptr ? record->pParent : record; }

// A pixel value that tells images, frames and places apart.
uint32_t AtlasPattern(unsigned image, unsigned frame, int x, int y) {
  // One byte each for alpha, the image and frame mix, x and y: image 1, frame 0 at (9, 5) gives
  // 0xFF250905. The alpha byte keeps the value from ever being 0, so it cannot be mistaken for
  // untouched atlas memory.
  return 0xFF000000u | ((image * 37 + frame * 11) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
}

// Covers the record's own width and height with whole 32-bit words; the tests call it on records
// of 32 bits a pixel.
void FillAtlasPattern(ZGLImageBuffer* record, unsigned image, unsigned frame) {
  for (int y = 0; y < record->height; ++y) {
    for (int x = 0; x < record->width; ++x) {
      WritePixel32(record, x, y, AtlasPattern(image, frame, x, y));
    }
  }
}

class ImageAtlasTest : public image_test::ImageMemoryFixture {
 protected:
  void TearDown() override {
    // As a member the list would be destroyed only with the fixture object, after the base
    // teardown, so the images are let go here first.
    m_images.clear();
    ImageMemoryFixture::TearDown();
  }
  ZGLMultiImage* NewImage(int w, int h, uint32_t format, uint32_t depth = 32, unsigned frames = 1) {
    m_images.push_back(std::make_unique<ZGLMultiImage>());
    // A failure is recorded without ending the test, and the image is returned all the same. The
    // pointer is borrowed: m_images owns the image.
    EXPECT_EQ(m_images.back()->CreateBuffer(w, h, format, depth, 0, frames, 0), 0);
    return m_images.back().get();
  }
  // Held through pointers, so addresses already handed out by NewImage stay good when the vector
  // grows.
  std::vector<std::unique_ptr<ZGLMultiImage>> m_images;
};

TEST_F(ImageAtlasTest, MarginAndBorderOfAnImageWithoutAlpha) {
  ZGLMultiImage* image = NewImage(10, 6, formatRGB);
  FillAtlasPattern(image->GetFrameBuffer(0), 1, 0);
  ZGLImageObject* images[1] = {image};
  // Flags, margin, smallest and largest atlas size, in that order. INT32_MAX on both sides leaves
  // the packing without a practical limit.
  const BuildAtlasParam param = {0, 2, {0, 0}, {INT32_MAX, INT32_MAX}};
  unsigned placed = 0;
  SSystem::SArray<unsigned> indices;
  std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images, 1, param, &placed, &indices));
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(placed, 1u);
  ASSERT_EQ(indices.GetLength(), 1u);
  // 10 + 2 * 2 = 14 and 6 + 2 * 2 = 10. Without the power-of-two flag a single place is not
  // rounded up.
  EXPECT_EQ(atlas->GetWidth(), 14);
  EXPECT_EQ(atlas->GetHeight(), 10);
  EXPECT_EQ(atlas->GetFormat(), formatARGB);
  ZGLImageRect offset;
  EXPECT_EQ(image->GetReferenceOffset(&offset, 0), 0);
  // The offset is that of the frame itself, so the margin of 2 is already stepped over.
  EXPECT_EQ(offset, (ZGLImageRect{2, 2, 10, 6}));
  ZGLImageBuffer* root = atlas->GetImageBuffer();
  EXPECT_EQ(AtlasRootOf(image->GetFrameBuffer(0)), root) << "the frame is a view of the atlas";
  EXPECT_EQ(image->GetImageBuffer(), image->GetFrameBuffer(0)) << "selected again";
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(ReadPixel32(image->GetFrameBuffer(0), x, y), AtlasPattern(1, 0, x, y));
    }
  }
  // One pixel of border around the frame; the rest of the margin untouched.
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(ReadPixel32(root, 2 + x, 1), AtlasPattern(1, 0, x, 0)) << "top";
    EXPECT_EQ(ReadPixel32(root, 2 + x, 8), AtlasPattern(1, 0, x, 5)) << "bottom";
    EXPECT_EQ(ReadPixel32(root, 2 + x, 0), 0u);
  }
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(ReadPixel32(root, 1, 2 + y), AtlasPattern(1, 0, 0, y)) << "left";
    EXPECT_EQ(ReadPixel32(root, 12, 2 + y), AtlasPattern(1, 0, 9, y)) << "right";
    EXPECT_EQ(ReadPixel32(root, 13, 2 + y), 0u);
  }
  // Each corner of the ring repeats the nearest corner pixel of the frame. Copying the edge lines
  // and columns at their own length alone would leave these four at 0.
  EXPECT_EQ(ReadPixel32(root, 1, 1), AtlasPattern(1, 0, 0, 0)) << "corners";
  EXPECT_EQ(ReadPixel32(root, 12, 1), AtlasPattern(1, 0, 9, 0));
  EXPECT_EQ(ReadPixel32(root, 1, 8), AtlasPattern(1, 0, 0, 5));
  EXPECT_EQ(ReadPixel32(root, 12, 8), AtlasPattern(1, 0, 9, 5));
  EXPECT_EQ(ReadPixel32(root, 0, 0), 0u);
}

TEST_F(ImageAtlasTest, FramesWithAlphaGetNoBorder) {
  ZGLMultiImage* image = NewImage(5, 4, formatARGB, 32, 3);
  for (unsigned f = 0; f < 3; ++f) {
    FillAtlasPattern(image->GetFrameBuffer(f), 2, f);
  }
  ZGLImageObject* images[2] = {nullptr, image};  // null images are passed over
  const BuildAtlasParam param = {atlasFlagExpandPOT, 1, {0, 0}, {INT32_MAX, INT32_MAX}};
  unsigned placed = 0;
  std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images, 2, param, &placed, nullptr));
  EXPECT_EQ(placed, 3u);
  ZGLImageBuffer* root = atlas->GetImageBuffer();
  // A place is 5 + 2 by 4 + 2. One fits 8 x 8 and two fit 16 x 8, but the third needs a second
  // row.
  EXPECT_EQ(atlas->GetWidth(), 16) << "7 x 6 places: 8 x 8, then 16 x 8, then 16 x 16";
  EXPECT_EQ(atlas->GetHeight(), 16);
  for (unsigned f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    ZGLImageBuffer* frame = image->GetFrameBuffer(f);
    ASSERT_EQ(AtlasRootOf(frame), root);
    ZGLImageRect offset;
    image->GetReferenceOffset(&offset, static_cast<int>(f));
    EXPECT_EQ(offset.w, 5);
    EXPECT_EQ(ReadPixel32(frame, 4, 3), AtlasPattern(2, f, 4, 3));
    // Pattern pixels have alpha 0xFF, so a 0 beside the frame cannot be a copy of its edge. With a
    // margin of 1 on each place, no neighbour's pixels lie here either.
    EXPECT_EQ(ReadPixel32(root, offset.x - 1, offset.y), 0u) << "no border";
    EXPECT_EQ(ReadPixel32(root, offset.x + 5, offset.y + 3), 0u);
  }
  int half = 0;
  // A caller that needs another frame selected has to select it after the build.
  EXPECT_EQ(image->GetSelectedFrame(&half), 2) << "the last frame moved stays selected";
}

TEST_F(ImageAtlasTest, FramesThatCannotMoveStayAsTheyWere) {
  // Beyond the maximum: only the first is placed.
  ZGLMultiImage* a = NewImage(10, 10, formatARGB);
  ZGLMultiImage* b = NewImage(10, 10, formatARGB);
  FillAtlasPattern(b->GetFrameBuffer(0), 3, 0);
  // Pixels the converter does not take (1 bit).
  ZGLMultiImage* bits = NewImage(8, 8, formatGray, 1);
  ZGLImageObject* images[3] = {a, b, bits};
  // In 16 x 16 nothing fits beside a placed 10 x 10 frame: a second one would need 20 pixels and
  // the 8 x 8 one 18, whether side by side or stacked.
  BuildAtlasParam param = {0, 0, {0, 0}, {16, 16}};
  unsigned placed = 0;
  std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images, 3, param, &placed, nullptr));
  EXPECT_EQ(placed, 1u);
  EXPECT_EQ(AtlasRootOf(a->GetFrameBuffer(0)), atlas->GetImageBuffer());
  EXPECT_EQ(b->GetFrameBuffer(0)->pParent, nullptr) << "not placed: still its own root";
  EXPECT_EQ(ReadPixel32(b->GetFrameBuffer(0), 9, 9), AtlasPattern(3, 0, 9, 9));

  ZGLImageObject* only[1] = {bits};
  param.sizeAtlasMax = {64, 64};
  std::unique_ptr<ZGLImage> second(ZGLImage::BuildAtlas(only, 1, param, &placed, nullptr));
  // The count is of places given out by the packing, not of frames moved: the 1-bit frame gets a
  // place and still keeps its own record.
  EXPECT_EQ(placed, 1u);
  EXPECT_EQ(bits->GetFrameBuffer(0)->pParent, nullptr) << "not converted: keeps its pixels";
  EXPECT_EQ(bits->GetFrameBuffer(0)->depth, 1u);

  // A frame of another size than the selected one (listed) would spill over
  // its neighbours.
  ZGLMultiImage* mixed = NewImage(4, 4, formatARGB, 32, 2);
  ZGLMultiImage* wide = NewImage(16, 16, formatARGB);
  FillAtlasPattern(wide->GetFrameBuffer(0), 4, 0);
  mixed->SelectFrame(9, 0);
  // Frame 1 now refers to 16 x 16 pixels of another image, while frame 0, selected next, is 4 x 4.
  // Listing goes by the selected frame, so frame 1 is given a place far too small for it.
  ASSERT_EQ(mixed->ReferImage(1, wide, nullptr), 0);
  mixed->SelectFrame(0, 0);
  ZGLMultiImage* neighbour = NewImage(4, 4, formatARGB);
  FillAtlasPattern(neighbour->GetFrameBuffer(0), 5, 0);
  ZGLImageObject* list[2] = {mixed, neighbour};
  param = {0, 0, {0, 0}, {INT32_MAX, INT32_MAX}};
  std::unique_ptr<ZGLImage> third(ZGLImage::BuildAtlas(list, 2, param, &placed, nullptr));
  // Two frames of mixed and one of neighbour: frame 1 is counted although it is not moved into its
  // place.
  EXPECT_EQ(placed, 3u);
  EXPECT_EQ(AtlasRootOf(mixed->GetFrameBuffer(1)), wide->GetImageBuffer()) << "left as it was";
  EXPECT_EQ(AtlasRootOf(neighbour->GetFrameBuffer(0)), third->GetImageBuffer());
  // Copying 16 x 16 pixels into a 4 x 4 place would run over what lies beside it, so every pixel
  // of the neighbour is compared.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      ASSERT_EQ(ReadPixel32(neighbour->GetFrameBuffer(0), x, y), AtlasPattern(5, 0, x, y));
    }
  }
}

TEST_F(ImageAtlasTest, NothingToPlace) {
  ZGLSmartImage single;  // reports no frames
  ASSERT_EQ(single.CreateBuffer(4, 4, formatARGB, 32), 0);
  ZGLImageObject* images[1] = {&single};
  // The count starts at 7 and the index list with one entry, so the zeros below show that the
  // build resets both outputs and does not add to them.
  unsigned placed = 7;
  SSystem::SArray<unsigned> indices;
  indices.Add(5);
  const BuildAtlasParam param = {0, 1, {0, 0}, {64, 64}};
  std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images, 1, param, &placed, &indices));
  // With nothing to place the result is still an atlas object, of size 0 x 0, and the caller has
  // to delete it as usual.
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(placed, 0u);
  EXPECT_EQ(indices.GetLength(), 0u);
  EXPECT_EQ(atlas->GetWidth(), 0);
  EXPECT_EQ(atlas->GetHeight(), 0);
  // The count of 3 must not lead to a read through the null array.
  std::unique_ptr<ZGLImage> none(ZGLImage::BuildAtlas(nullptr, 3, param, &placed, nullptr));
  EXPECT_EQ(none->GetWidth(), 0);
}

// An image that reports a frame wider than any buffer can be.
class WideImageObject : public ZGLImageObject {
 public:
  unsigned GetFrameCount() override { return 1; }
  // The line pitch of 160000 is 40000 pixels of 4 bytes, so the description agrees with itself and
  // the width alone is out of reach.
  int GetImageInfo(ZGLImageInfo* info) override {
    *info = {formatARGB, 32, 40000, 10, {0, 0}, 0, 4, 160000, 0};
    return 0;
  }
  ZGLImageObject* NewReference(const ZGLImageRect*, int, int) override { return nullptr; }
  // Nonzero means failure, as with the other calls here that give 0 on success. The object has no
  // pixels to make, share or move.
  int CreateBuffer(const ZGLImageInfo*, uint64_t, unsigned, int64_t) override { return 1; }
  using ZGLImageObject::CreateBuffer;
  uint64_t GetBufferFlags() override { return 0; }
  void SetImageOrigin(int, int) override {}
  void SetAnimationDuration(int) override {}
  int GetReferenceOffset(ZGLImageRect* out, int) override { return 1; }
};

TEST_F(ImageAtlasTest, AnAtlasTooLargeToMakePlacesNothing) {
  WideImageObject wide;
  ZGLImageObject* images[1] = {&wide};
  const BuildAtlasParam param = {0, 0, {0, 0}, {INT32_MAX, INT32_MAX}};
  unsigned placed = 9;
  SSystem::SArray<unsigned> indices;
  std::unique_ptr<ZGLImage> atlas(ZGLImage::BuildAtlas(images, 1, param, &placed, &indices));
  ASSERT_NE(atlas, nullptr);
  // Packing finds a place, as the estimate below shows, but the buffer cannot be made. The outputs
  // must then report nothing placed instead of the one place found.
  EXPECT_EQ(placed, 0u) << "40000 pixels wide: no buffer, nothing moved";
  EXPECT_EQ(indices.GetLength(), 0u);
  EXPECT_EQ(atlas->GetImageBuffer(), nullptr);
  ZGLSize size;
  // Estimating packs sizes and needs no buffer, so the width that stops the build does not stop
  // it. The limit of 0 means no limit.
  EXPECT_EQ(ZGLImage::EstimateAtlasSize(&size, images, 1, false, 0, 0, nullptr), 1u) << "an estimate still places it";
  EXPECT_EQ(size.w, 40000);
}

TEST_F(ImageAtlasTest, Estimates) {
  std::vector<ZGLImageObject*> images;
  for (int i = 0; i < 3; ++i) {
    images.push_back(NewImage(30, 30, formatARGB));
  }
  struct Case {
    bool pot;
    int margin, limit;
    unsigned placed;
    ZGLSize size;
  };
  // A margin of 1 turns 30 into 32, and three such places need 64 x 64; with no margin they need
  // 60 x 60, or 64 x 64 when rounded to powers of two. A limit of 32 leaves room for one place,
  // while 100 is not reached.
  const Case cases[] = {
      {false, 1, 0, 3, {64, 64}},  {true, 1, 0, 3, {64, 64}},   {false, 0, 0, 3, {60, 60}},
      {false, 1, 32, 1, {32, 32}}, {false, 1, 100, 3, {64, 64}}, {true, 0, 0, 3, {64, 64}},
      {false, -5, 0, 3, {60, 60}},  // a negative margin counts as none
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the estimate writes both sides.
    ZGLSize size = {-1, -1};
    SSystem::SArray<unsigned> indices;
    EXPECT_EQ(ZGLImage::EstimateAtlasSize(&size, images.data(), 3, c.pot, c.margin, c.limit, &indices), c.placed);
    EXPECT_EQ(size.w, c.size.w) << c.pot << " " << c.margin << " " << c.limit;
    EXPECT_EQ(size.h, c.size.h);
    EXPECT_EQ(indices.GetLength(), c.placed);
  }
  // The growth the estimate goes through.
  ZGLAreaAllocator allocator(0, {16, 16});
  // No request fits the area before it, so each one makes it grow: the first to 32 x 32, the
  // second in width, the third in height. In 64 x 64 a quarter is then still free.
  const ZGLSize steps[3] = {{32, 32}, {64, 32}, {64, 64}};
  for (const ZGLSize& step : steps) {
    allocator.Allocate(32, 32);
    EXPECT_EQ(allocator.GetAreaSize().w, step.w);
    EXPECT_EQ(allocator.GetAreaSize().h, step.h);
  }
  ZGLSize size = {-1, -1};
  // No images at all: the count is 0 and the size is written as 0, not left at -1.
  EXPECT_EQ(ZGLImage::EstimateAtlasSize(&size, nullptr, 0, false, 1, 0, nullptr), 0u);
  EXPECT_EQ(size.w, 0);
}

// Every 16, 32 and 48 pixel icon of the installed icon themes, a third of
// them without alpha, in one atlas.
TEST_F(ImageAtlasTest, IconsOfTheInstalledThemes) {
  std::vector<std::string> paths;
  std::error_code error;
  // With an error_code a missing directory, or a step that fails, ends the walk instead of
  // throwing. The count check below then reports that too few icons were found.
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/icons", error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    if (it->path().extension() == ".png" &&
        (path.find("/16x16/") != std::string::npos || path.find("/32x32/") != std::string::npos ||
         path.find("/48x48/") != std::string::npos)) {
      paths.push_back(path);
    }
  }
  // A directory walk has no fixed order. Sorting gives the images the same order on each run, and
  // with it the same choice of icons without alpha.
  std::sort(paths.begin(), paths.end());
  ASSERT_GE(paths.size(), 300u) << "the icon themes (adwaita-icon-theme) are missing";

  struct Icon {
    ZGLMultiImage* image;
    bool alpha;
    std::vector<uint32_t> pixels;  // as the atlas must hold them
  };
  std::vector<Icon> icons;
  std::vector<ZGLImageObject*> images;
  for (const std::string& path : paths) {
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four bytes a pixel whatever the file holds, so the index 4 * (y * w +
    // x) below is right for grey and palette icons too.
    stbi_uc* rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (rgba == nullptr) {
      continue;
    }
    // Counts the icons loaded so far, so numbers 0, 3, 6 and so on become 24-bit images without
    // alpha.
    const bool alpha = icons.size() % 3 != 0;
    Icon icon = {NewImage(w, h, alpha ? formatARGB : formatRGB, alpha ? 32 : 24), alpha, {}};
    ZGLImageBuffer* frame = icon.image->GetFrameBuffer(0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const stbi_uc* p = rgba + 4 * (y * w + x);
        // The address goes by the record's own pitches, since a pixel takes 3 or 4 bytes here and
        // a line may be padded. The widening to 64 bits comes before the multiplication.
        uint8_t* out = frame->pPixels + int64_t{y} * frame->pitchLine + int64_t{x} * frame->pitchPixel;
        // stb_image gives red first and the record holds blue first, so the two trade places.
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        if (alpha) {
          out[3] = p[3];
        }
        // The value a 32-bit read of the atlas must give. An icon without alpha has to arrive
        // opaque, with 0xFF on top, whatever alpha its file had.
        icon.pixels.push_back(uint32_t{alpha ? p[3] : 0xFFu} << 24 | p[0] << 16 | p[1] << 8 | p[2]);
      }
    }
    stbi_image_free(rgba);
    images.push_back(icon.image);
    icons.push_back(std::move(icon));
  }
  ASSERT_GE(icons.size(), 300u);

  const int margin = 1;
  const BuildAtlasParam param = {atlasFlagExpandPOT, margin, {0, 0}, {8192, 8192}};
  // The places the atlas must use: the same packing, done here.
  SSystem::SArray<ZGLImage::AtlasFrame> entries;
  SSystem::SArray<ZGLSize> sizes;
  ZGLImage::ListAtlasFrames(images.data(), static_cast<unsigned>(images.size()), entries, sizes);
  ASSERT_EQ(entries.GetLength(), icons.size());
  // A place includes the margin on both sides, so a 16 x 16 icon is packed as 18 x 18. Sizes
  // without it would give other places than the build's.
  for (ZGLSize& size : sizes) {
    size.w += 2 * margin;
    size.h += 2 * margin;
  }
  ZGLAreaAllocator reference(param.nFlags, param.sizeAtlasMin, param.sizeAtlasMax);
  std::vector<ZGLAreaAllocator::AreaNode*> nodes(sizes.GetLength());
  // nodes[i] belongs to sizes[i] in whatever order the sizes are packed; the comparison of places
  // below relies on that.
  reference.AllocateSorted(nodes.data(), sizes.GetData(), sizes.GetLength(), nullptr);

  unsigned placed = 0;
  SSystem::SArray<unsigned> indices;
  std::unique_ptr<ZGLImage> atlas(
      ZGLImage::BuildAtlas(images.data(), static_cast<unsigned>(images.size()), param, &placed, &indices));
  ASSERT_EQ(placed, icons.size()) << "everything fits in 8192 x 8192";
  EXPECT_EQ(indices.GetLength(), placed);
  // A set as large as the count means that no index is listed twice.
  EXPECT_EQ(std::set<unsigned>(indices.begin(), indices.end()).size(), placed);
  ZGLImageBuffer* root = atlas->GetImageBuffer();
  EXPECT_EQ(atlas->GetWidth(), reference.GetAreaSize().w);
  EXPECT_EQ(atlas->GetHeight(), reference.GetAreaSize().h);

  std::vector<ZGLImageRect> places;
  for (size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    const Icon& icon = icons[i];
    ZGLImageBuffer* frame = icon.image->GetFrameBuffer(0);
    ASSERT_EQ(AtlasRootOf(frame), root);
    ZGLImageRect offset;
    icon.image->GetReferenceOffset(&offset, 0);
    const ZGLImageRect& node = nodes[i]->rcPlaced;
    // rcPlaced includes the margin, so the frame starts one pixel inside it, to the right and
    // down.
    ASSERT_EQ(offset, (ZGLImageRect{node.x + margin, node.y + margin, frame->width, frame->height}));
    places.push_back(node);
    const int w = frame->width, h = frame->height;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(ReadPixel32(frame, x, y), icon.pixels[y * w + x]) << x << ", " << y;
      }
    }
    // The border ring: copies of the edge without alpha, untouched with it.
    auto border = [&](int x, int y, int fx, int fy) {
      // x and y count from the frame's corner and run from -1 to its width or height; fx and fy
      // name the edge pixel to find there. The margin of 1 puts this ring inside the icon's own
      // place.
      const uint32_t expected = icon.alpha ? 0u : icon.pixels[fy * w + fx];
      // A failed assertion leaves the lambda alone, so the loops below go on to the next border
      // pixel.
      ASSERT_EQ(ReadPixel32(root, offset.x + x, offset.y + y), expected) << "border " << x << ", " << y;
    };
    // Running from -1 to w takes in the corners, where clamping picks the frame's corner pixel: x
    // = -1 gives column 0 and x = w gives w - 1.
    for (int x = -1; x <= w; ++x) {
      const int fx = std::clamp(x, 0, w - 1);
      border(x, -1, fx, 0);
      border(x, h, fx, h - 1);
    }
    for (int y = 0; y < h; ++y) {
      border(-1, y, 0, y);
      border(w, y, w - 1, y);
    }
  }
  // No two places (margins included) overlap.
  std::sort(places.begin(), places.end(), [](const ZGLImageRect& a, const ZGLImageRect& b) { return a.x < b.x; });
  for (size_t i = 0; i < places.size(); ++i) {
    // The places are sorted by x, so the search stops at the first one that starts at or beyond
    // the right edge of place i; those after it start no further left.
    for (size_t j = i + 1; j < places.size() && places[j].x < places[i].x + places[i].w; ++j) {
      const bool apart = places[j].y >= places[i].y + places[i].h || places[i].y >= places[j].y + places[j].h;
      ASSERT_TRUE(apart) << places[i] << " and " << places[j];
    }
  }
}

}  // namespace
