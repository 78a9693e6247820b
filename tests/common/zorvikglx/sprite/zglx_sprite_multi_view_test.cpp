// The multi-view sprite: one buffer per view selected by the drawing
// thread's secondary view producer, per-view visibility, transparency and
// affines, update regions spread to the other views, releasing one view's
// buffer, rendering each view into its own buffer, and the stored form of a
// view buffer.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikglx/sprite/zglx_sprite_multi_view.h"
#include "sprite_render_support.h"
#include "sprite_test_support.h"

namespace sprite_multi_view_test {

using namespace ZorvikGL;
using paint_test::MakePaintImage;
using paint_test::ReadPaintPixel;
using sprite_test::PaintingRenderer;

// Adds nothing to the shared sprite fixture; it gives these tests a suite name of their own.
class SpriteMultiViewTest : public sprite_test::SpriteFixture {};

// A view is told apart by the address of its producer, so the answers here are the least that an
// active, non-stereo view can give. There is no render context, and the buffers are made without
// one.
class TestProducer : public ZGLSecondaryViewProducer {
 public:
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow*) override { return nullptr; }
  void ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*) override {}
  bool IsStereo() override { return false; }
  bool IsExclusive() override { return false; }
  bool IsActive() override { return true; }
};

// Makes producer the calling thread's view for one scope.
struct InView {
  explicit InView(ZGLSecondaryViewProducer* producer) { ZGLSecondaryViewProducer::SetCurrent(producer); }
  // Resets to no producer, not to the previous one, so these scopes must not be nested on a
  // thread.
  ~InView() { ZGLSecondaryViewProducer::SetCurrent(nullptr); }
};

TEST_F(SpriteMultiViewTest, WithoutSecondaryViewsItIsAPlainBufferedSprite) {
  ZGLSpriteMultiView sprite;
  EXPECT_EQ(sprite.ConfigureBufferContext(nullptr), 0);  // no buffer anywhere: 0, not 1
  ASSERT_EQ(sprite.CreateBuffer(20, 10, formatARGB, 32, 0, false, false, 2), 0);
  // The sprite's own buffer is of the same type as the buffers of the secondary views, which lets
  // all of them be handled alike.
  auto* own = vkl_cast<ZGLSpriteMultiView::SecondaryBuffer>(sprite.GetBuffer());
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->created);
  EXPECT_EQ(sprite.GetImage(), own->GetMainImage());
  sprite.SetPosition(5, 7);
  ZGLPaintParam param{};
  ZGLAffine affine = kIdentityAffine;
  ASSERT_TRUE(sprite.GetTransform(&param, &affine, nullptr, ZGLSprite::viewMono));
  // The sprite's position lands in the translation part of the identity matrix that was passed in.
  EXPECT_EQ(affine.a13, 5.0f);
  EXPECT_EQ(affine.a23, 7.0f);
}

TEST_F(SpriteMultiViewTest, EachViewHasItsOwnBuffer) {
  ZGLSpriteMultiView sprite;
  ASSERT_EQ(sprite.CreateBuffer(20, 10, formatARGB, 32, 0, false, false, 2), 0);
  // Kept to compare against later: the own buffer's image must stay the same object while other
  // views come and go.
  ZGLImageObject* primary = sprite.GetImage();
  TestProducer x;
  TestProducer y;
  {
    InView view(&x);
    // UpdateBuffer selects the view of the thread's current producer, and AfterDraw below ends
    // that selection. CreateBuffer, GetBuffer and GetImageSize in between refer to this view.
    sprite.UpdateBuffer(ZGLSprite::viewMono);
    EXPECT_EQ(sprite.GetCurrentProducer(), &x);
    EXPECT_EQ(sprite.GetBuffer(), nullptr);  // no buffer for this view yet
    EXPECT_EQ(sprite.GetImage(), primary);   // it draws the own buffer's images
    // The seventh argument is true here and false for the own buffer, which is why this view has a
    // left image and the own one does not.
    ASSERT_EQ(sprite.CreateBuffer(8, 6, formatARGB, 32, 0, false, true, 2), 0);
    EXPECT_EQ(sprite.GetImageSize().w, 8);
    ASSERT_NE(sprite.GetLeftImage(), nullptr);
    sprite.AfterDraw(ZGLSprite::viewMono);
  }
  // Back on the own buffer after AfterDraw, with neither the 8 x 6 size nor the left image of x
  // showing through.
  EXPECT_EQ(sprite.GetImage(), primary);
  EXPECT_EQ(sprite.GetLeftImage(), nullptr);
  {
    InView view(&y);
    sprite.UpdateBuffer(ZGLSprite::viewMono);
    ASSERT_EQ(sprite.CreateBuffer(4, 4, formatARGB, 32, 0, false, false, 2), 0);
    sprite.AfterDraw(ZGLSprite::viewMono);
  }
  // Three buffers exist by now; the sprite's own one is not counted.
  EXPECT_EQ(sprite.GetViewCount(), 2u);
  // Releasing in one view removes only that view's buffer.
  {
    InView view(&x);
    // SelectView picks the view directly, without drawing, and has to be paired with
    // SelectView(nullptr) or the following calls would still refer to x.
    sprite.SelectView(&x);
    sprite.ReleaseBuffer();
    sprite.SelectView(nullptr);
  }
  EXPECT_EQ(sprite.GetViewCount(), 1u);
  EXPECT_EQ(sprite.FindViewBuffer(&x), nullptr);
  ASSERT_NE(sprite.FindViewBuffer(&y), nullptr);
  EXPECT_NE(sprite.GetBuffer(), nullptr);
  EXPECT_EQ(sprite.GetImage(), primary);
}

TEST_F(SpriteMultiViewTest, ViewVisibilityTransparencyAndAffines) {
  ZGLSpriteMultiView sprite;
  sprite.SetPosition(10, 0);
  TestProducer x;
  // Declared after x, so it is destroyed first and the thread does not keep a current producer
  // that is gone.
  InView view(&x);
  sprite.SelectView(&x);
  ASSERT_EQ(sprite.CreateBuffer(8, 8, formatARGB, 32, 0, false, false, 2), 0);
  auto* buffer = sprite.FindViewBuffer(&x);
  ASSERT_NE(buffer, nullptr);
  buffer->viewTransparency = 128;
  // The fifth and sixth numbers are the translation, a13 and a23. This one scales by 2 and shifts
  // by 1; the left one shifts by -3.
  buffer->rightAffine = {2.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f};
  buffer->leftAffine = {1.0f, 0.0f, 0.0f, 1.0f, -3.0f, 0.0f};
  struct Case {
    int view;
    float a11, a13;
  } cases[] = {{ZGLSprite::viewMono, 2.0f, 11.0f}, {ZGLSprite::viewRight, 2.0f, 11.0f}, {ZGLSprite::viewLeft, 1.0f, 7.0f}};
  for (const Case& c : cases) {
    ZGLPaintParam param{};
    ZGLAffine affine = kIdentityAffine;
    ASSERT_TRUE(sprite.GetTransform(&param, &affine, nullptr, c.view));
    EXPECT_EQ(param.nTransparency, 128u);
    EXPECT_EQ(param.pAffine->a11, c.a11) << c.view;
    EXPECT_EQ(param.pAffine->a13, c.a13) << c.view;
  }
  // Hiding the sprite in this view makes GetTransform answer false, which tells the caller to draw
  // nothing.
  buffer->visibleInView = false;
  ZGLPaintParam param{};
  ZGLAffine affine = kIdentityAffine;
  EXPECT_FALSE(sprite.GetTransform(&param, &affine, nullptr, ZGLSprite::viewMono));
  sprite.SelectView(nullptr);
}

TEST_F(SpriteMultiViewTest, UpdateRectanglesReachTheOtherViews) {
  ZGLSprite root;
  // Owned by root after AddOwnedChild, so it is not deleted here.
  auto* sprite = new ZGLSpriteMultiView;
  root.AddOwnedChild(sprite);
  ASSERT_EQ(sprite->CreateBuffer(64, 64, formatARGB, 32, 0, false, false, 2), 0);
  TestProducer x;
  TestProducer y;
  for (TestProducer* producer : {&x, &y}) {
    InView view(producer);
    sprite->SelectView(producer);
    ASSERT_EQ(sprite->CreateBuffer(32, 32, formatARGB, 32, 0, false, false, 2), 0);
    // Clears what creating the buffer may have left pending, so that the states checked below come
    // from PostUpdateRect alone.
    sprite->FindViewBuffer(producer)->savedUpdateState = ZGLSprite::updateNone;
  }
  // Every view rendered: nothing pending anywhere.
  sprite->SelectView(&x);
  sprite->UpdateBuffer(ZGLSprite::viewMono);  // the thread's view: primary
  // A null producer stands for the sprite's own buffer.
  auto* own = sprite->FindViewBuffer(nullptr);
  own->savedUpdateState = ZGLSprite::updateNone;
  sprite->SelectView(&x);
  const ZGLRect rect = {10, 10, 20, 20};
  // Posted while x is selected, yet it has to reach y and the own buffer too: each view draws from
  // its own image and would otherwise keep old content.
  sprite->PostUpdateRect(&rect);
  auto* bx = sprite->FindViewBuffer(&x);
  auto* by = sprite->FindViewBuffer(&y);
  // The selected view's state is held by the sprite itself and also written to its buffer.
  EXPECT_EQ(sprite->GetUpdateState(), ZGLSprite::updateRect);
  EXPECT_EQ(bx->savedUpdateState, ZGLSprite::updateRect);
  for (auto* other : {by, own}) {
    EXPECT_EQ(other->savedUpdateState, ZGLSprite::updateRect);
    EXPECT_EQ(other->savedUpdateRect.left, 10);
    EXPECT_EQ(other->savedUpdateRect.bottom, 20);
  }
  const ZGLRect more = {0, 0, 40, 40};
  // Joined with the pending rectangle this is 0 to 40 both ways. It covers all of y's image and is
  // raised to a full update, while the own image of 64 x 64 is covered in part and keeps the
  // rectangle.
  sprite->PostUpdateRect(&more);
  EXPECT_EQ(by->savedUpdateState, ZGLSprite::updateAll);  // covers y's 32 × 32 image
  EXPECT_EQ(own->savedUpdateState, ZGLSprite::updateRect);
  EXPECT_EQ(own->savedUpdateRect.right, 40);
  sprite->SelectView(nullptr);
}

TEST_F(SpriteMultiViewTest, EachViewRendersIntoItsOwnBufferOnItsThread) {
  ZGLSpriteMultiView sprite;
  auto childImage = MakePaintImage(4, 4, 0xFFFF0000);
  auto* child = new ZGLSprite;
  child->SetImage(childImage.get(), nullptr);
  sprite.AddOwnedChild(child);
  ASSERT_EQ(sprite.CreateBuffer(8, 8, formatARGB, 32, 0, false, false, 2), 0);
  // The renderer and the back colour belong to the selected view's buffer. These calls set up the
  // own buffer; the thread below sets up that of x.
  sprite.SetBufferRenderer(new PaintingRenderer, true);
  sprite.SetFillBackColor(0xFF0000FF, true);
  TestProducer x;
  std::thread painter([&] {
    // The current producer belongs to the thread, so the main thread goes on drawing the own
    // buffer.
    InView view(&x);
    sprite.SelectView(&x);
    sprite.CreateBuffer(8, 8, formatARGB, 32, 0, false, false, 2);
    sprite.SetBufferRenderer(new PaintingRenderer, true);
    sprite.SetFillBackColor(0xFF00FF00, true);
    // A null rectangle asks for a full update, so the new buffer is painted completely.
    sprite.PostUpdateRect(nullptr);
    sprite.UpdateBuffer(ZGLSprite::viewMono);
    sprite.AfterDraw(ZGLSprite::viewMono);
  });
  // The sprite is used from both threads, so the painter has to be finished before the main thread
  // touches it again.
  painter.join();
  sprite.PostUpdateRect(nullptr);
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  // The child covers 4 x 4 pixels, so (6, 6) shows the back colour: blue in the own buffer, green
  // in that of x. (1, 1) lies within the child and is red.
  EXPECT_EQ(ReadPaintPixel(*sprite.FindViewBuffer(nullptr)->GetMainImage(), 6, 6), 0xFF0000FFu);
  EXPECT_EQ(ReadPaintPixel(*sprite.FindViewBuffer(&x)->GetMainImage(), 6, 6), 0xFF00FF00u);
  EXPECT_EQ(ReadPaintPixel(*sprite.FindViewBuffer(&x)->GetMainImage(), 1, 1), 0xFFFF0000u);
}

TEST_F(SpriteMultiViewTest, ViewBufferStoredFormAndDuplicate) {
  ZGLSpriteMultiView::SecondaryBuffer buffer(2);
  // A main image of 16 x 8, a left image with a size of its own, 12 x 6, and a depth image of the
  // main size.
  ASSERT_EQ(buffer.CreateStereo({16, 8}, {12, 6}, formatARGB, 32, 0, true), 0);
  EXPECT_EQ(buffer.GetDepthImage()->GetWidth(), 16);
  buffer.visibleInView = false;
  buffer.rightAffine = {1.5f, 0.0f, 0.0f, 1.5f, 2.0f, 3.0f};
  SSystem::SSmartBuffer file;
  ASSERT_EQ(buffer.WriteObject(&file), 0);
  // The stored form holds a description and no pixels: the main image alone would take 16 * 8 * 4
  // = 512 bytes.
  EXPECT_EQ(file.GetLength(), 36u + 60u);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteMultiView::SecondaryBuffer read(2);
  ASSERT_EQ(read.ReadObject(&file), 0);
  // Reading makes the images again from the stored sizes, so the buffer counts as created.
  EXPECT_TRUE(read.created);
  EXPECT_FALSE(read.visibleInView);
  EXPECT_EQ(read.rightAffine.a13, 2.0f);
  ASSERT_NE(read.GetLeftImage(), nullptr);
  EXPECT_EQ(read.GetLeftImage()->GetWidth(), 12);
  EXPECT_EQ(read.GetMainImage()->GetWidth(), 16);
  // The copy takes over the renderer kind, the visibility, the affines and the image sizes.
  std::unique_ptr<ZGLObject> copy(read.Duplicate());
  auto* duplicate = vkl_cast<ZGLSpriteMultiView::SecondaryBuffer>(copy.get());
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(duplicate->GetRendererKind(), 1);
  EXPECT_FALSE(duplicate->visibleInView);
  EXPECT_EQ(duplicate->rightAffine.a11, 1.5f);
  EXPECT_EQ(duplicate->GetMainImage()->GetWidth(), 16);

  // A left-view image of a size of its own counts against the cap besides
  // the images of the main size: the stored form fits the cap when counted
  // without it, fails its record with it.
  const uint64_t withoutOwnLeft = uint64_t{16} * 8 * 4 * 2 + uint64_t{16} * 8 * 4;
  // The counted bytes are 16 * 8 * 4 * 2 + 16 * 8 * 4 = 1536, and the left image adds 12 * 6 * 4 =
  // 288, 1824 in total.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteMultiView::SecondaryBuffer capped(2);
  // A cap of 1823, one byte short. The check comes before the images are made, so a refused record
  // leaves the buffer empty.
  capped.SetStoredBytesCap(withoutOwnLeft + 12 * 6 * 4 - 1);
  EXPECT_EQ(capped.ReadObject(&file), 1);
  EXPECT_EQ(capped.GetMainImage()->GetWidth(), 0) << "nothing made";
  // The failed read moved the file position, so it is set back before the second try on the same
  // buffer.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // Exactly 1824 bytes: a record that reaches the cap without going over it is accepted.
  capped.SetStoredBytesCap(withoutOwnLeft + 12 * 6 * 4);
  EXPECT_EQ(capped.ReadObject(&file), 0);
  EXPECT_EQ(capped.GetLeftImage()->GetWidth(), 12);
}

}  // namespace sprite_multi_view_test
