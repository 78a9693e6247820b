// The sprite's off-screen buffer: creation and its failures, the fill
// switch, partial and full re-renders through a renderer that paints with
// the software 2D painter, the filter chain over the buffer image,
// duplication and the stored form with its two widths of the flags field.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_tone.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter_transparency_drawer.h"
#include "sprite_render_support.h"
#include "support/allocation_meter.h"
#include "sprite_test_support.h"

namespace sprite_buffer_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixel;
using paint_test::ReadPaintPixels;
using paint_test::WritePaintPixels;
using sprite_test::PaintingRenderer;

class SpriteBufferTest : public sprite_test::SpriteFixture {};

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kMarker = 0xFF123456;

// A buffered 32 × 32 root with one 8 × 8 red child at (4, 4), rendered
// through a PaintingRenderer the test keeps a pointer to.
struct Scene {
  Scene() {
    root.CreateBuffer(32, 32, formatARGB, 32, 0, false, false, 2);
    renderer = new PaintingRenderer;
    root.SetBufferRenderer(renderer, true);
    childImage = MakePaintImage(8, 8, kRed);
    child = new ZGLSprite;
    child->SetImage(childImage.get(), nullptr);
    child->SetPosition(4, 4);
    root.AddOwnedChild(child);
  }
  uint32_t Pixel(int x, int y) { return ReadPaintPixel(*root.GetImage(), x, y); }
  void Mark() { WritePaintPixels(*root.GetImage(), std::vector<uint32_t>(32 * 32, kMarker)); }

  std::unique_ptr<ZGLMultiImage> childImage;
  ZGLSprite root;
  ZGLSprite* child;
  PaintingRenderer* renderer;
};

TEST_F(SpriteBufferTest, CreateBufferPointsTheImagesAtTheBuffer) {
  ZGLSprite sprite;
  EXPECT_FALSE(sprite.IsBuffered());
  EXPECT_EQ(sprite.SetFillBackColor(0xFF00FF00, true), 1);
  EXPECT_EQ(sprite.ConfigureBufferContext(nullptr), 1);
  uint32_t colour = 7;
  EXPECT_FALSE(sprite.GetFillBackColor(&colour));
  ASSERT_EQ(sprite.CreateBuffer(40, 20, formatDefaultRGBA, 32, bufferOnMemory, true, true, 2), 0);
  ZGLSprite::Buffer* buffer = sprite.GetBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(sprite.GetImage(), buffer->GetMainImage());
  EXPECT_EQ(sprite.GetLeftImage(), buffer->GetLeftImage());
  ASSERT_NE(buffer->GetDepthImage(), nullptr);
  EXPECT_EQ(buffer->GetDepthImage()->GetFormat(), formatDepth);
  EXPECT_EQ(buffer->GetBufferFlags(), bufferNonPowerOf2);
  EXPECT_EQ(sprite.GetImageSize().w, 40);
  // A new buffer fills with colour 0.
  EXPECT_TRUE(sprite.GetFillBackColor(&colour));
  EXPECT_EQ(colour, 0u);
  // Created again on the same buffer: the kind stays, the left view goes.
  ASSERT_EQ(sprite.CreateBuffer(16, 16, formatDefaultRGBA, 32, 0, false, false, 3), 0);
  EXPECT_EQ(sprite.GetBuffer(), buffer);
  EXPECT_EQ(buffer->GetRendererKind(), 2);
  EXPECT_EQ(sprite.GetLeftImage(), nullptr);
  // An image that cannot be made: 1, the buffer stays.
  EXPECT_EQ(sprite.CreateBuffer(-5, 16, formatARGB, 32, 0, false, false, 2), 1);
  EXPECT_EQ(sprite.GetBuffer(), buffer);
  sprite.ReleaseBuffer();
  EXPECT_FALSE(sprite.IsBuffered());
  EXPECT_EQ(sprite.GetImage(), nullptr);
}

TEST_F(SpriteBufferTest, FullRenderFillsAndDrawsTheChildren) {
  Scene scene;
  scene.root.SetFillBackColor(0xFF00FF00, true);
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(scene.Pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(scene.Pixel(4, 4), kRed);
  EXPECT_EQ(scene.Pixel(11, 11), kRed);
  EXPECT_EQ(scene.Pixel(12, 12), 0xFF00FF00u);
  EXPECT_EQ(scene.root.GetUpdateState(), ZGLSprite::updateNone);
  // Nothing pending: nothing rendered.
  const size_t attached = scene.renderer->clips.size();
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(scene.renderer->clips.size(), attached);
}

TEST_F(SpriteBufferTest, PartialUpdateRendersOnlyItsRectangle) {
  Scene scene;
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  scene.Mark();
  WritePaintPixels(*scene.childImage, std::vector<uint32_t>(64, kBlue));
  const ZGLRect changed = {0, 0, 3, 3};
  scene.child->PostUpdateRect(&changed);
  EXPECT_EQ(scene.root.GetUpdateState(), ZGLSprite::updateRect);
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  const ZGLImageRect clip = scene.renderer->clips.back();
  EXPECT_EQ(clip.x, 4);
  EXPECT_EQ(clip.y, 4);
  EXPECT_EQ(clip.w, 4);
  EXPECT_EQ(clip.h, 4);
  EXPECT_EQ(scene.Pixel(5, 5), kBlue);       // inside: drawn again
  EXPECT_EQ(scene.Pixel(9, 9), kMarker);     // the child outside the rectangle: untouched
  EXPECT_EQ(scene.Pixel(20, 20), kMarker);   // the background outside: not cleared
  EXPECT_EQ(scene.Pixel(8, 4), kMarker);
}

TEST_F(SpriteBufferTest, PartialUpdateCoveringTheImageBecomesFull) {
  Scene scene;
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  const ZGLRect all = {-2, 0, 31, 40};
  scene.root.PostUpdateRect(&all);
  EXPECT_EQ(scene.root.GetUpdateState(), ZGLSprite::updateAll);
  const ZGLRect most = {0, 0, 30, 31};
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  scene.root.PostUpdateRect(&most);
  EXPECT_EQ(scene.root.GetUpdateState(), ZGLSprite::updateRect);
}

TEST_F(SpriteBufferTest, FillSwitchOffKeepsTheColourAndStopsClearing) {
  Scene scene;
  ASSERT_EQ(scene.root.SetFillBackColor(0xFF0000AA, true), 0);
  ASSERT_EQ(scene.root.SetFillBackColor(0xFF00BB00, false), 0);
  uint32_t colour = 0;
  EXPECT_FALSE(scene.root.GetFillBackColor(&colour));
  EXPECT_EQ(colour, 0xFF0000AAu);
  scene.Mark();
  scene.root.PostUpdateRect(nullptr);
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(scene.renderer->clears, 0);
  EXPECT_EQ(scene.Pixel(0, 0), kMarker);
  EXPECT_EQ(scene.Pixel(5, 5), kRed);
}

TEST_F(SpriteBufferTest, FiltersRunOverTheRenderedImage) {
  Scene scene;
  auto* tone = new ZGLSpriteFilterTone;
  uint8_t dark[256] = {};
  tone->SetToneTables(dark, nullptr, nullptr, nullptr, 0);  // red to 0
  scene.root.AddFilter(tone);
  // A drawing filter that is not the last one draws into a work image that
  // the following filters see; parameter 2 through its transform fades it.
  auto* fade = new ZGLSpriteFilterTransparencyDrawer;
  fade->SetParameterTransform({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  scene.root.AddFilter(fade);
  scene.root.AddFilter(new ZGLSpriteFilter);
  scene.root.SetFilterParameter(256);
  scene.root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(scene.Pixel(5, 5), 0xFF000000u);
  EXPECT_EQ(tone->GetFilterParameter1(), 256);
}

TEST_F(SpriteBufferTest, DuplicateGivesTheSameSizeWithoutPixels) {
  ZGLSprite sprite;
  ASSERT_EQ(sprite.CreateBuffer(256, 128, formatARGB, 32, 0, false, false, 2), 0);
  WritePaintPixels(*sprite.GetImage(), std::vector<uint32_t>(256 * 128, kMarker));
  sprite.SetFillBackColor(0xFF112233, true);
  std::unique_ptr<ZGLObject> object(sprite.Duplicate());
  auto* copy = vkl_cast<ZGLSprite>(object.get());
  ASSERT_NE(copy, nullptr);
  ZGLSprite::Buffer* buffer = copy->GetBuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer, sprite.GetBuffer());
  EXPECT_EQ(copy->GetImage(), buffer->GetMainImage());
  EXPECT_EQ(buffer->GetMainImage()->GetWidth(), 256);
  EXPECT_EQ(buffer->GetMainImage()->GetHeight(), 128);
  EXPECT_EQ(buffer->GetMainImage()->GetFormat(), formatARGB);
  EXPECT_EQ(buffer->GetFillColor(), 0xFF112233u);
  EXPECT_EQ(copy->GetUpdateState(), ZGLSprite::updateAll);
  for (uint32_t pixel : ReadPaintPixels(*copy->GetImage())) {
    ASSERT_NE(pixel, kMarker);
  }
}

std::unique_ptr<SSystem::SSmartBuffer> Stored(ZGLObject* object) {
  auto file = std::make_unique<SSystem::SSmartBuffer>();
  EXPECT_EQ(object->WriteObject(file.get()), 0);
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  return file;
}

TEST_F(SpriteBufferTest, StoredFormKeepsWideFlagsAndReadsNarrowOnes) {
  ZGLSprite::Buffer buffer(2);
  const uint64_t flags = 0x1234567800000020ull;
  ASSERT_EQ(buffer.Create(24, 12, formatARGB, 32, flags, true, false), 0);
  buffer.SetFill(0xFF445566, false);
  auto file = Stored(&buffer);
  EXPECT_EQ(file->GetLength(), 36u);
  ZGLSprite::Buffer read(2);
  ASSERT_EQ(read.ReadObject(file.get()), 0);
  EXPECT_EQ(read.GetBufferFlags(), flags | bufferNonPowerOf2);
  EXPECT_TRUE(read.HasDepthImage());
  EXPECT_FALSE(read.HasLeftImage());
  EXPECT_FALSE(read.IsFillBack());
  EXPECT_EQ(read.GetMainImage()->GetWidth(), 24);
  // Without switch 0x10 the flags field is 4 bytes: the high word reads 0.
  SSystem::SSmartBuffer narrow;
  ZGLRecordWriter writer;
  writer.U32(ZGLSprite::Buffer::switchLeftImage | ZGLSprite::Buffer::switchFillBack).I32(2).U32(0xFF000001);
  writer.U32(0x20).U32(formatARGB).U32(32).I32(10).I32(6);
  writer.WriteTo(&narrow);
  narrow.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSprite::Buffer fromNarrow(2);
  ASSERT_EQ(fromNarrow.ReadObject(&narrow), 0);
  EXPECT_EQ(fromNarrow.GetBufferFlags(), 0x20u | bufferNonPowerOf2);
  EXPECT_TRUE(fromNarrow.HasLeftImage());
  EXPECT_EQ(fromNarrow.GetMainImage()->GetHeight(), 6);
  // Short data: 1, nothing taken over.
  SSystem::SSmartBuffer cut;
  cut.Write("\x10\0\0\0\x02\0\0\0", 8);
  cut.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(fromNarrow.ReadObject(&cut), 1);
  EXPECT_EQ(fromNarrow.GetMainImage()->GetHeight(), 6);
}

// A stored form's images are counted before any is made: the main image,
// the left-view and depth images it asks for and, with separate targets,
// three work images. A form whose images exceed the buffer's cap fails its
// record with nothing made (1, the buffer as it was).
TEST_F(SpriteBufferTest, StoredFormsBeyondTheCapAreRefusedBeforeAnyImage) {
  using Buffer = ZGLSprite::Buffer;
  auto form = [](uint32_t switches, uint64_t flags, uint32_t depth, int32_t width, int32_t height) {
    return Buffer::StoredForm{switches | Buffer::switchWideFlags, 2, 0, flags, formatARGB, depth, width, height};
  };
  const uint64_t screen = uint64_t{7680} * 4320 * 4;  // an 8K screen of 32-bit pixels
  EXPECT_EQ(form(0, 0, 32, 7680, 4320).ImageBytes(), screen);
  EXPECT_EQ(form(0, 0, 8, 7680, 4320).ImageBytes(), screen / 4);
  EXPECT_EQ(form(Buffer::switchLeftImage | Buffer::switchDepthImage, 0, 32, 7680, 4320).ImageBytes(), 3 * screen);
  EXPECT_EQ(form(Buffer::switchLeftImage | Buffer::switchDepthImage, 0x200, 32, 7680, 4320).ImageBytes(), 6 * screen);
  EXPECT_EQ(form(0, 0x400, 16, 100, 10).ImageBytes(), 100u * 10 * (2 + 2 * 2 + 4));
  // What the images really take: the default format at the default depth,
  // a cube map's six faces; nothing for images that are never made.
  Buffer::StoredForm defaults = form(0, 0, 0, 7680, 4320);
  defaults.format = formatDefaultRGBA;
  EXPECT_EQ(defaults.ImageBytes(), screen);
  EXPECT_EQ(form(0, bufferCubeMapTexture, 32, 1024, 1024).ImageBytes(), uint64_t{6} * 1024 * 1024 * 4);
  EXPECT_EQ(form(0, 0, 32, -5, 10).ImageBytes(), 0u);
  EXPECT_EQ(form(0, 0, 32, 40000, 10).ImageBytes(), 0u);
  EXPECT_EQ(form(0, 0, 0xFFFFFFFF, 2, 2).ImageBytes(), 0u);
  EXPECT_LE(6 * screen, SSystem::kMaxStoredSpriteBufferBytes);

  const struct {
    const char* what;
    Buffer::StoredForm form;
    uint64_t cap;
  } refused[] = {
      {"six images of 640 MiB", form(Buffer::switchLeftImage | Buffer::switchDepthImage, 0x200, 32, 13107, 12800),
       SSystem::kMaxStoredSpriteBufferBytes},
      {"8196 x 28672 under an edit's cap", form(0, 0, 32, 8196, 28672), SSystem::kMaxStoredEditBufferBytes},
      {"one byte over a cap of its own", form(0, 0, 8, 1000, 1000), 999999},
      {"the default depth under an edit's cap", [&] {
         Buffer::StoredForm f = form(0, 0, 0, 8192, 4097);
         f.format = formatDefaultRGBA;
         return f;
       }(), SSystem::kMaxStoredEditBufferBytes},
      {"a cube map's faces", form(0, bufferCubeMapTexture, 32, 4096, 2048), SSystem::kMaxStoredEditBufferBytes},
  };
  for (const auto& c : refused) {
    ZGLRecordWriter writer;
    writer.U32(c.form.switches).I32(c.form.rendererKind).U32(c.form.fillColor).U64(c.form.bufferFlags);
    writer.U32(c.form.format).U32(c.form.depth).I32(c.form.width).I32(c.form.height);
    SSystem::SSmartBuffer file;
    writer.WriteTo(&file);
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    Buffer buffer(2);
    ASSERT_EQ(buffer.Create(4, 4, formatARGB, 32, 0, false, false), 0);
    buffer.SetStoredBytesCap(c.cap);
    AllocationMeter meter;
    EXPECT_EQ(buffer.ReadObject(&file), 1) << c.what;
    EXPECT_LT(meter.Largest(), size_t{1} << 20) << c.what;
    EXPECT_EQ(buffer.GetMainImage()->GetWidth(), 4) << c.what;
  }
}

// A stored root of children with buffers of 512 x 384 32-bit pixels (768
// KiB each).
std::vector<uint8_t> StoredTreeOfBufferedChildren(int children) {
  ZGLSprite root;
  for (int i = 0; i < children; ++i) {
    auto* child = new ZGLSprite;
    EXPECT_EQ(child->CreateBuffer(512, 384, formatARGB, 32, 0, false, false, 2), 0);
    root.AddOwnedChild(child);
  }
  SSystem::SSmartBuffer file;
  EXPECT_EQ(root.WriteObject(&file), 0);
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// A kind of sprite that allows its stored tree 1 MiB of buffers.
class MebibyteSprite : public ZGLSprite {
 public:
  uint64_t GetStoredBufferBytesCap() const override { return uint64_t{1} << 20; }
};

// The buffers of one stored tree share the cap of the sprite at its top:
// two children of 768 KiB fail the tree's record at the second, before it
// makes anything (the first goes with the record); one child reads, again
// and again (each read of a tree starts with the whole cap); a plain
// sprite's far larger cap takes both.
TEST_F(SpriteBufferTest, BuffersOfOneStoredTreeShareTheCapOfItsTop) {
  for (const int children : {2, 1, 1}) {
    std::vector<uint8_t> bytes = StoredTreeOfBufferedChildren(children);
    SSystem::SMemoryReferenceFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    MebibyteSprite top;
    EXPECT_EQ(top.ReadObject(&file), children == 2 ? 1 : 0) << children;
    EXPECT_EQ(top.GetChildCount(), children == 2 ? 0u : 1u) << children;
  }
  std::vector<uint8_t> two = StoredTreeOfBufferedChildren(2);
  SSystem::SMemoryReferenceFile file(two.data(), static_cast<unsigned>(two.size()));
  ZGLSprite plain;
  EXPECT_EQ(plain.ReadObject(&file), 0);
  EXPECT_EQ(plain.GetChildCount(), 2u);
}

TEST_F(SpriteBufferTest, StoredSpriteBringsItsBufferBack) {
  ZGLSprite sprite;
  ASSERT_EQ(sprite.CreateBuffer(30, 10, formatARGB, 32, 0, false, true, 2), 0);
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&sprite, &file), 0);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> object(ZGLObject::ReadObjectFromStream(&file));
  auto* read = vkl_cast<ZGLSprite>(object.get());
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->GetBuffer(), nullptr);
  EXPECT_EQ(read->GetImage(), read->GetBuffer()->GetMainImage());
  EXPECT_EQ(read->GetLeftImage(), read->GetBuffer()->GetLeftImage());
  EXPECT_EQ(read->GetImageSize().w, 30);
}

// The software buffered renderer (kind 2): no display needed.
TEST_F(SpriteBufferTest, SoftwareKindRendersOnlyTheUpdateRectangle) {
  ZGLSprite root;
  ASSERT_EQ(root.CreateBuffer(32, 32, formatARGB, 32, 0, false, false, 2), 0);
  ASSERT_NE(root.GetBufferContext(), nullptr);
  auto childImage = MakePaintImage(8, 8, kRed);
  auto* child = new ZGLSprite;
  child->SetImage(childImage.get(), nullptr);
  child->SetPosition(4, 4);
  root.AddOwnedChild(child);
  root.SetFillBackColor(0xFF00FF00, true);
  root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(ReadPaintPixel(*root.GetImage(), 0, 0), 0xFF00FF00u);
  EXPECT_EQ(ReadPaintPixel(*root.GetImage(), 6, 6), kRed);
  WritePaintPixels(*root.GetImage(), std::vector<uint32_t>(32 * 32, kMarker));
  WritePaintPixels(*childImage, std::vector<uint32_t>(64, kBlue));
  const ZGLRect changed = {0, 0, 3, 3};
  child->PostUpdateRect(&changed);
  root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(ReadPaintPixel(*root.GetImage(), 5, 5), kBlue);
  EXPECT_EQ(ReadPaintPixel(*root.GetImage(), 9, 9), kMarker);
  EXPECT_EQ(ReadPaintPixel(*root.GetImage(), 20, 20), kMarker);
}

}  // namespace sprite_buffer_test
