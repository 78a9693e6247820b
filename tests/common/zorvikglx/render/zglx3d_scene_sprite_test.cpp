// The scene sprite without a window: layer images and their assignment to
// the scene's targets, per-view screens, frames without a camera, item
// sprite registrations and the picking order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/scene/scene_box_item.h"
#include "scene_sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using scene_sprite_test::SceneSpriteFixture;

// A view of a head-mounted display as the tests feed it: nothing of it is
// painted, it only keys the view.
class TestViewProducer : public ZGLSecondaryViewProducer {
 public:
  S3DRenderContextInterface* GetRenderContext(ZGLAbstractWindow*) override { return nullptr; }
  void ReleaseRenderContext(ZGLAbstractWindow*, S3DRenderContextInterface*) override {}
  bool IsStereo() override { return true; }
  bool IsExclusive() override { return false; }
  bool IsActive() override { return true; }
};

std::vector<ZGLImageObject*> Layers(S3DSceneSprite::InternalBuffer* internal, int eye, unsigned from, unsigned to) {
  std::vector<ZGLImageObject*> images;
  for (unsigned layer = from; layer <= to; ++layer) {
    images.push_back(internal->GetLayer(eye, layer));
  }
  return images;
}

S3DSceneSprite::InternalBuffer* InternalOf(S3DSceneSprite& scene, ZGLSecondaryViewProducer* producer) {
  ZGLSpriteMultiView::SecondaryBuffer* buffer = scene.FindViewBuffer(producer);
  return buffer != nullptr ? vkl_cast<S3DSceneSprite::InternalBuffer>(buffer->attachment) : nullptr;
}

TEST(SceneSpriteTest, TheDefaultMaskMakesSevenLayersPerEyeAndAssignsThem) {
  for (bool stereo : {false, true}) {
    SceneSpriteFixture f;
    ASSERT_EQ(f.scene->CreateBuffer(64, 48, formatARGB, 32, 0, true, stereo, 2), 0);
    S3DSceneSprite::InternalBuffer* internal = InternalOf(*f.scene, nullptr);
    ASSERT_NE(internal, nullptr);
    EXPECT_EQ(internal->CountLayers(0), 7u);
    EXPECT_EQ(internal->CountLayers(1), stereo ? 7u : 0u);
    EXPECT_EQ(internal->GetLayer(0, 7), nullptr);
    ASSERT_NE(internal->GetDepth(0), nullptr);
    EXPECT_EQ(internal->GetLayer(0, 0)->GetSize().w, 64);
    EXPECT_EQ(f.scene->GetTarget(), internal->GetLayer(0, 0));
    EXPECT_EQ(f.scene->GetZBuffer(), internal->GetDepth(0));
    EXPECT_EQ(f.scene->GetSecondEyeTarget(), stereo ? internal->GetLayer(1, 0) : nullptr);
    // Made: layers 1 to 5 are extra render targets, layer 6 the only
    // target value (the second eye's for a stereo buffer).
    EXPECT_EQ(f.scene->GetExtraTargets(), Layers(internal, 0, 1, 5));
    EXPECT_EQ(f.scene->GetRenderTargetList(), Layers(internal, stereo ? 1 : 0, 1, 5));
    EXPECT_EQ(f.scene->GetTargetValues(), Layers(internal, stereo ? 1 : 0, 6, 6));
    // Selected: layers 1 to 6 are render targets, no target values.
    f.scene->SelectView(nullptr);
    EXPECT_EQ(f.scene->GetExtraTargets(), Layers(internal, 0, 1, 6));
    EXPECT_TRUE(f.scene->GetTargetValues().empty());
  }
}

TEST(SceneSpriteTest, MaskOneMakesTheMainImageOnly) {
  SceneSpriteFixture f;
  f.scene->m_maskLayers = 1;
  ASSERT_EQ(f.scene->CreateBuffer(32, 32, formatARGB, 32, 0, true, false, 2), 0);
  S3DSceneSprite::InternalBuffer* internal = InternalOf(*f.scene, nullptr);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->CountLayers(0), 1u);
  EXPECT_NE(internal->GetDepth(0), nullptr);
  EXPECT_EQ(f.scene->GetTarget(), internal->GetLayer(0, 0));
  EXPECT_TRUE(f.scene->GetExtraTargets().empty());
  EXPECT_TRUE(f.scene->GetTargetValues().empty());
  f.scene->SelectView(nullptr);
  EXPECT_TRUE(f.scene->GetExtraTargets().empty());
  // Without a depth image asked for, none is made.
  f.scene->ReleaseBuffer();
  EXPECT_EQ(f.scene->GetTarget(), nullptr);
  ASSERT_EQ(f.scene->CreateBuffer(32, 32, formatARGB, 32, 0, false, false, 2), 0);
  EXPECT_EQ(InternalOf(*f.scene, nullptr)->GetDepth(0), nullptr);
}

TEST(SceneSpriteTest, EachViewKeepsItsScreenAndCamera) {
  SceneSpriteFixture f;
  TestViewProducer producer;
  S3DScene::ScreenParameter out;
  // No entry: the configured screen, and 3 for a view key.
  EXPECT_EQ(f.scene->GetViewScreenParameter(&out, &producer), 3);
  EXPECT_EQ(out.fpScreenZ, 1000.0f);
  EXPECT_EQ(f.scene->GetViewScreenParameter(&out, nullptr), 0);
  EXPECT_EQ(f.scene->SetViewCamera(&f.camera, &producer), nullptr);
  // The producer's view gets its buffer (and entry) while it is drawn.
  ZGLSecondaryViewProducer::SetCurrent(&producer);
  f.scene->SelectView(&producer);
  ASSERT_EQ(f.scene->CreateBuffer(40, 30, formatARGB, 32, 0, true, true, 2), 0);
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = 20;
  screen.fpCenterY = 15;
  screen.fpScreenZ = 300;
  f.scene->SetScreenParameter(&screen);
  ZGLSecondaryViewProducer::SetCurrent(nullptr);
  f.scene->SelectView(nullptr);
  S3DScene::Camera other;
  f.scene->GetRootSpace().AddItem(&other);
  ASSERT_NE(f.scene->SetViewCamera(&other, &producer), nullptr);
  EXPECT_EQ(f.scene->GetViewScreenParameter(&out, &producer), 0);
  EXPECT_EQ(out.fpScreenZ, 300.0f);
  EXPECT_EQ(out.fpCenterX, 20.0f);
  // Selecting the view puts its screen, targets and camera into the scene.
  f.scene->SelectView(&producer);
  f.scene->GetCurrentScreenParameter(&out);
  EXPECT_EQ(out.fpScreenZ, 300.0f);
  EXPECT_EQ(f.scene->GetRenderCamera(), static_cast<S3DScene::Item*>(&other));
  S3DSceneSprite::InternalBuffer* internal = InternalOf(*f.scene, &producer);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(f.scene->GetTarget(), internal->GetLayer(0, 0));
  EXPECT_EQ(f.scene->GetSecondEyeTarget(), internal->GetLayer(1, 0));
  // Removing the camera leaves the view on the current camera.
  f.scene->RemoveCamera(&other);
  EXPECT_EQ(f.scene->FindViewEntry(&producer)->camera, nullptr);
  f.scene->SelectView(nullptr);
  f.scene->GetRootSpace().RemoveItem(&other);
}

TEST(SceneSpriteTest, StereoValuesRebuildTheCurrentViewsEyeRecords) {
  SceneSpriteFixture f;
  ASSERT_EQ(f.scene->CreateBuffer(32, 32, formatARGB, 32, 0, false, true, 2), 0);
  f.scene->SelectView(nullptr);
  f.scene->SetParallax(12.0f, 0.5f, 3.0f);
  const S3DSceneSprite::ViewEntry* entry = f.scene->GetCurrentViewEntry();
  ASSERT_NE(entry, nullptr);
  const struct {
    int eye;
    double x;
    float centre;
  } eyes[] = {{0, 12.0, 3.0f}, {1, -12.0, -3.0f}};
  for (const auto& e : eyes) {
    EXPECT_DOUBLE_EQ(entry->eyes[e.eye].vEyeOffset.x, e.x);
    EXPECT_EQ(entry->eyes[e.eye].fpCenterX, e.centre);
    // The eye turns the way to the focus, at half the screen distance,
    // onto its view direction.
    S3DVector seen;
    entry->eyes[e.eye].matEye.TransformVector(seen, {-e.x, 0.0, 500.0});
    EXPECT_NEAR(seen.x, 0.0, 1e-9) << e.eye;
    EXPECT_NEAR(seen.y, 0.0, 1e-9) << e.eye;
    EXPECT_GT(seen.z, 0.0) << e.eye;
  }
  ASSERT_NE(f.scene->GetProjection(), nullptr);
  EXPECT_EQ(f.scene->GetProjection()->parallax, 12.0f);
}

TEST(SceneSpriteTest, AFrameWithoutCurrentCameraTakesTheCollectedOne) {
  SceneSpriteFixture f;
  f.scene->SetCurrentCamera(nullptr);
  EXPECT_EQ(f.scene->GetCurrentCamera(), nullptr);
  EXPECT_EQ(f.scene->PrepareFrame(nullptr, 0, nullptr), 0) << "the camera item is collected";
  f.scene->GetRootSpace().RemoveItem(&f.camera);
  EXPECT_EQ(f.scene->PrepareFrame(nullptr, 0, nullptr), 1) << "no camera at all";
  f.scene->GetRootSpace().AddItem(&f.camera);
}

TEST(SceneSpriteTest, ItemSpritesRegisterEveryFrameAndLeaveWhenDestroyed) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* a = f.Add(64, 64, 0xFFFF0000, {10, 20, 500}, S3DSceneItemSprite::modeScene);
  // The screen-mode sprite lies right of and below the point picked.
  S3DSceneItemSprite* screen = f.Add(64, 64, 0xFF00FF00, {0, 0, 800}, S3DSceneItemSprite::modeScreen);
  static_cast<ZGLSprite*>(screen)->SetPosition(200.0, 200.0);
  ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
  EXPECT_EQ(f.scene->GetRegistrationCount(), 2u);
  ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
  EXPECT_EQ(f.scene->GetRegistrationCount(), 2u) << "registered again, not twice";
  // The recorded transformation places the sprite: (0, 0) of it at
  // 320 + 1000 · 10 / 500.
  ZGLDoublePoint p = {340.0 + 1.0, 280.0 + 1.0};
  double distance = 0.0;
  ASSERT_EQ(f.scene->PickItemSprite(&p, false, &distance), static_cast<ZGLSprite*>(a));
  EXPECT_NEAR(p.x, 0.5, 1e-9);
  EXPECT_NEAR(p.y, 0.5, 1e-9);
  f.sprites[0].reset();
  EXPECT_EQ(f.scene->GetRootSpace().GetItemCount(), 2u) << "the camera and the screen-mode sprite";
  p = {341.0, 281.0};
  EXPECT_EQ(f.scene->PickItemSprite(&p, false, &distance), nullptr);
  ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
  EXPECT_EQ(f.scene->GetRegistrationCount(), 1u);
}

// Sprites of 200 × 200 that all cover the screen point (330, 250).
TEST(SceneSpriteTest, PickingPrefersTheNearerSceneSpriteAndTheLastScreenSprite) {
  struct Placed {
    const char* name;
    double z;  // 0: screen mode
  };
  const struct {
    std::vector<Placed> sprites;
    const char* winner;
    double distance;
  } cases[] = {
      {{{"near", 400}, {"far", 600}}, "near", 400},
      {{{"far", 600}, {"near", 400}}, "near", 400},
      {{{"screen", 0}, {"near", 400}}, "screen", 0},
      {{{"near", 400}, {"screen", 0}}, "screen", 0},
      {{{"screen1", 0}, {"screen2", 0}}, "screen2", 0},
      {{{"screen2", 0}, {"near", 400}, {"screen1", 0}}, "screen1", 0},
      {{{"behind", -400}}, "", 0},
  };
  for (const auto& c : cases) {
    SceneSpriteFixture f;
    std::vector<std::pair<ZGLSprite*, std::string>> names;
    for (const Placed& placed : c.sprites) {
      const bool screen = placed.z == 0;
      // A scene sprite's (0, 0) sits at its position: centred on the axis.
      const double half = screen ? 0.0 : 100.0 * placed.z / 1000.0;
      S3DSceneItemSprite* sprite =
          f.Add(200, 200, 0xFFFFFFFF, {-half, -half, placed.z},
                screen ? S3DSceneItemSprite::modeScreen : S3DSceneItemSprite::modeScene);
      if (!screen) {
        // Scaled so that it covers the same 200 × 200 pixels at any depth.
        S3DMatrix scale;
        scale.SetIdentity();
        scale.At(0, 0) = scale.At(1, 1) = std::abs(placed.z) / 1000.0;
        sprite->SetLocalMatrix(scale);
      } else {
        static_cast<ZGLSprite*>(sprite)->SetPosition(-100.0 / 0.78125, -100.0 / 0.78125);
      }
      names.emplace_back(sprite, placed.name);
    }
    ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
    ZGLDoublePoint p = {330.0, 250.0};
    double distance = -1.0;
    ZGLSprite* hit = f.scene->PickItemSprite(&p, false, &distance);
    std::string name;
    for (auto& [sprite, text] : names) {
      if (sprite == hit) {
        name = text;
      }
    }
    EXPECT_EQ(name, c.winner);
    if (hit != nullptr) {
      EXPECT_NEAR(distance, c.distance, 1.0) << c.winner;
      EXPECT_EQ(f.scene->GetHitSpriteAt(&(p = {330.0, 250.0})), hit) << "the sprite tree's hit test picks alike";
    }
  }
}

}  // namespace

namespace {

// Renders the view of the calling thread's producer as a window frame
// does and returns its picture.
std::vector<uint32_t> DrawView(S3DSceneSprite& scene, ZGLSecondaryViewProducer* producer) {
  ZGLSecondaryViewProducer::SetCurrent(producer);
  scene.PrepareRender();
  scene.PostUpdateRect(nullptr);
  scene.UpdateBuffer(ZGLSprite::viewMono);
  std::vector<uint32_t> picture = paint_test::ReadPaintPixels(*scene.GetBuffer()->GetMainImage());
  scene.AfterDraw(ZGLSprite::viewMono);
  ZGLSecondaryViewProducer::SetCurrent(nullptr);
  return picture;
}

// The view of a head-mounted display (here a producer the test sets as
// the thread's current view) renders the scene into its own buffer with
// its own camera; the sprite's own view keeps its camera and picture.
TEST(SceneSpriteTest, ASecondaryViewRendersWithItsOwnCameraIntoItsOwnBuffer) {
  SceneSpriteFixture f;
  ZorvikTest::SceneBoxItem ahead(0xFF0000, 20.0f), behind(0x0000FF, 20.0f);
  ahead.m_transform.vPosition = {0, 0, 300};
  behind.m_transform.vPosition = {0, 0, -300};
  f.scene->GetRootSpace().AddItem(&ahead);
  f.scene->GetRootSpace().AddItem(&behind);
  S3DScene::Camera back;
  back.SetTargetPoint({0, 0, -1});
  f.scene->GetRootSpace().AddItem(&back);
  ASSERT_EQ(f.scene->CreateBuffer(64, 48, formatARGB, 32, 0, true, false, 2), 0);
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = 32;
  screen.fpCenterY = 24;
  screen.fpScreenZ = 100;
  f.scene->SetScreenParameter(&screen);
  TestViewProducer headset;
  ZGLSecondaryViewProducer::SetCurrent(&headset);
  f.scene->SelectView(&headset);
  ASSERT_EQ(f.scene->CreateBuffer(64, 48, formatARGB, 32, 0, true, false, 2), 0);
  f.scene->SetScreenParameter(&screen);
  ZGLSecondaryViewProducer::SetCurrent(nullptr);
  f.scene->SelectView(nullptr);
  ASSERT_NE(f.scene->SetViewCamera(&back, &headset), nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    const std::vector<uint32_t> own = DrawView(*f.scene, nullptr);
    const std::vector<uint32_t> view = DrawView(*f.scene, &headset);
    ASSERT_EQ(own.size(), 64u * 48u);
    ASSERT_EQ(view.size(), 64u * 48u);
    EXPECT_EQ(own[24 * 64 + 32] & 0xFFFFFF, 0xFF0000u) << "frame " << frame;
    EXPECT_EQ(view[24 * 64 + 32] & 0xFFFFFF, 0x0000FFu) << "frame " << frame;
    EXPECT_EQ(own[2 * 64 + 2] & 0xFFFFFF, 0u) << "the scene's background";
  }
  for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&ahead, &behind, &back}) {
    f.scene->GetRootSpace().RemoveItem(item);
  }
}

}  // namespace

namespace {

// A head-mounted display's eye: placed x along the head, seeing a screen
// centred at centreX with screen z 100, its picture width × height.
ZGLVRViewProducer::EyeView Eye(float x, float centreX, int width, int height) {
  ZGLVRViewProducer::EyeView eye{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}},
                                 {centreX, 24.0f, 100.0f, 1.0f},
                                 width,
                                 height};
  return eye;
}

// The mean x of the pixels of colour rgb, or −1 without any.
double MeanX(const std::vector<uint32_t>& pixels, int width, uint32_t rgb) {
  double sum = 0.0;
  int count = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if ((pixels[i] & 0xFFFFFF) == rgb) {
      sum += static_cast<double>(i % size_t(width));
      ++count;
    }
  }
  return count != 0 ? sum / count : -1.0;
}

// The view of a head-mounted display whose entry asks for its producer's
// settings takes, at every selection, the eyes' records and the screen from
// the producer and view buffers of its larger eye size (made again only
// when that size changes); a view whose producer is no head-mounted
// display keeps its own.
TEST(SceneSpriteTest, AHeadMountedDisplaysViewTakesItsEyesScreenAndSizeFromTheProducer) {
  SceneSpriteFixture f;
  ZGLVRViewProducer headset;
  headset.SetEyeView(0, Eye(30.0f, 32.0f, 48, 40));
  headset.SetEyeView(1, Eye(-30.0f, 36.0f, 64, 32));
  S3DSceneSprite::ViewEntry* entry = f.scene->SetViewEntryFlags(
      &headset, S3DSceneSprite::entryProducerEyes | S3DSceneSprite::entryProducerScreen);
  ASSERT_NE(entry, nullptr);
  S3DScene::Camera own;
  f.scene->GetRootSpace().AddItem(&own);
  ASSERT_NE(f.scene->SetViewCamera(&own, &headset), nullptr);
  f.scene->SelectView(&headset);
  ZGLSpriteMultiView::SecondaryBuffer* buffer = f.scene->FindViewBuffer(&headset);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetMainImage()->GetSize().w, 64);
  EXPECT_EQ(buffer->GetMainImage()->GetSize().h, 40);
  ASSERT_NE(buffer->GetLeftImage(), nullptr) << "a stereo pair for a stereo display";
  EXPECT_EQ(buffer->GetBufferFlags() & ~uint64_t(bufferNonPowerOf2), 0x140u) << "for render targets, on the device";
  S3DSceneSprite::InternalBuffer* internal = InternalOf(*f.scene, &headset);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->CountLayers(1), 7u);
  EXPECT_EQ(f.scene->GetTarget(), internal->GetLayer(0, 0));
  EXPECT_EQ(f.scene->GetSecondEyeTarget(), internal->GetLayer(1, 0));
  EXPECT_EQ(f.scene->GetExtraTargets(), Layers(internal, 0, 1, 6));
  EXPECT_EQ(f.scene->GetRenderCamera(), static_cast<S3DScene::Item*>(&own)) << "the entry keeps its camera";
  // The screen of the first eye, zoom 1; near and far stay.
  S3DScene::ScreenParameter screen;
  f.scene->GetScreenParameter(&screen);
  EXPECT_EQ(screen.fpCenterX, 32.0f);
  EXPECT_EQ(screen.fpCenterY, 24.0f);
  EXPECT_EQ(screen.fpScreenZ, 100.0f);
  EXPECT_EQ(screen.fpZoom, 1.0f);
  EXPECT_EQ(screen.fpNear, 10.0f);
  EXPECT_EQ(screen.fpFar, 10000.0f);
  // The eyes' records: each its own place, the second's screen off the
  // first's.
  EXPECT_DOUBLE_EQ(entry->eyes[0].vEyeOffset.x, 30.0);
  EXPECT_DOUBLE_EQ(entry->eyes[1].vEyeOffset.x, -30.0);
  EXPECT_EQ(entry->eyes[0].fpCenterX, 0.0f);
  EXPECT_EQ(entry->eyes[1].fpCenterX, 4.0f);
  EXPECT_EQ(entry->eyes[1].fpScreenZ, 0.0f);

  // Each eye rendered with its record: a box 200 ahead seen 30 to either
  // side lands 15 pixels off the screen centre (the second eye's centre 4
  // further right).
  ZorvikTest::SceneBoxItem box(0xFF0000, 8.0f);
  box.m_transform.vPosition = {0, 0, 200};
  f.scene->GetRootSpace().AddItem(&box);
  ASSERT_EQ(f.scene->PrepareFrame(&own, 0, nullptr), 0);
  f.scene->SelectView(&headset);
  double centres[2] = {};
  for (int eye = 0; eye < 2; ++eye) {
    S3DSoftwareBufferedRenderer renderer;
    std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(64, 40);
    std::unique_ptr<ZGLMultiImage> depth = paint_test::MakePaintImage(64, 40, 0);
    renderer.AttachTargetImage(target.get(), depth.get(), nullptr);
    EXPECT_EQ(f.scene->Render(&renderer, eye), 0);
    renderer.Finish();
    renderer.DetachTargetImage();
    centres[eye] = MeanX(paint_test::ReadPaintPixels(*target), 64, 0xFF0000);
  }
  f.scene->EndFrame();
  EXPECT_NEAR(centres[0], 32.0 - 15.0, 1.0);
  EXPECT_NEAR(centres[1], 36.0 + 15.0, 1.0);

  // The same size again keeps the buffers; another size makes them anew.
  ZGLImageObject* main = f.scene->GetTarget();
  f.scene->SelectView(nullptr);
  f.scene->SelectView(&headset);
  EXPECT_EQ(f.scene->GetTarget(), main);
  EXPECT_EQ(f.scene->FindViewBuffer(&headset)->GetMainImage()->GetSize().w, 64);
  headset.SetEyeView(1, Eye(-30.0f, 36.0f, 32, 32));
  headset.SetStereo(false);
  f.scene->SelectView(&headset);
  buffer = f.scene->FindViewBuffer(&headset);
  EXPECT_EQ(buffer->GetMainImage()->GetSize().w, 48);
  EXPECT_EQ(buffer->GetLeftImage(), nullptr) << "a mono display's buffer";
  EXPECT_EQ(InternalOf(*f.scene, &headset)->GetLayer(0, 0)->GetSize().w, 48);
  // Without the screen flag the screen and buffers stay as they are.
  f.scene->SetViewEntryFlags(&headset, S3DSceneSprite::entryProducerEyes);
  headset.SetEyeView(0, Eye(30.0f, 10.0f, 16, 16));
  f.scene->SelectView(&headset);
  f.scene->GetScreenParameter(&screen);
  EXPECT_EQ(screen.fpCenterX, 32.0f);
  EXPECT_EQ(f.scene->FindViewBuffer(&headset)->GetMainImage()->GetSize().w, 48);
  EXPECT_EQ(entry->eyes[1].fpCenterX, 26.0f) << "the eyes still follow";

  // A view key that is no head-mounted display keeps its entry's settings.
  TestViewProducer plain;
  f.scene->SetViewEntryFlags(&plain, S3DSceneSprite::entryProducerEyes | S3DSceneSprite::entryProducerScreen);
  f.scene->SelectView(&plain);
  EXPECT_EQ(f.scene->FindViewBuffer(&plain), nullptr);
  EXPECT_DOUBLE_EQ(f.scene->FindViewEntry(&plain)->eyes[0].vEyeOffset.x, 0.0);
  f.scene->SelectView(nullptr);
  f.scene->GetRootSpace().RemoveItem(&box);
  f.scene->GetRootSpace().RemoveItem(&own);
}

}  // namespace

namespace {

// Layer n of eye e in a colour of its own; the pictures of the two eyes.
uint32_t LayerColour(int eye, unsigned layer) {
  return 0xFF000000u | (0x20u * (layer + 1)) << 16 | (eye == 0 ? 0x40u : 0xC0u) << 8 | 0x10u;
}
uint32_t PictureColour(int eye) { return eye == 0 ? 0xFF101010u : 0xFF202020u; }

void FillWhole(ZGLImageObject& image, uint32_t argb) {
  const ZGLSize size = image.GetSize();
  paint_test::WritePaintPixels(image, std::vector<uint32_t>(size_t(size.w) * size_t(size.h), argb));
}

// What the sprite draws of image (the picture of eye) onto a 40 × 30 target.
std::vector<uint32_t> DrawnImage(S3DSceneSprite& scene, ZGLImageObject* image) {
  S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(40, 30, 0);
  renderer.AttachTargetImage(target.get(), nullptr, nullptr);
  const ZGLPaintParam param{};
  scene.DrawSpriteImage(&renderer, &param, image);
  renderer.Finish();
  renderer.DetachTargetImage();
  return paint_test::ReadPaintPixels(*target);
}

// The display selector shows a layer of the view in place of its picture:
// the layer image itself in a mono view; in a stereo view the layer of the
// eye drawn, both eyes' layers composed at their own pictures' sizes (the
// layer images have the larger eye's). A layer the mask leaves out (3
// here), 0 and values past 5 show the picture.
TEST(SceneSpriteTest, TheDisplaySelectorShowsTheDrawnEyesLayerAtItsPicturesSize) {
  constexpr uint32_t kMask = 0x77;
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo ? "stereo" : "mono");
    SceneSpriteFixture f;
    f.scene->m_maskLayers = kMask;
    const ZGLSize sizes[2] = {{32, 24}, {24, 16}};
    if (stereo) {
      ASSERT_EQ(f.scene->CreateStereoBuffer(sizes[0], sizes[1], formatARGB, 32, 0, true, 2), 0);
    } else {
      ASSERT_EQ(f.scene->CreateBuffer(sizes[0].w, sizes[0].h, formatARGB, 32, 0, true, false, 2), 0);
    }
    ZGLSprite::Buffer* buffer = f.scene->GetBuffer();
    S3DSceneSprite::InternalBuffer* internal = InternalOf(*f.scene, nullptr);
    ASSERT_NE(internal, nullptr);
    const int eyes = stereo ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye) {
      FillWhole(*buffer->GetFinalImage(eye == 1 ? ZGLSprite::viewLeft : ZGLSprite::viewRight), PictureColour(eye));
      for (unsigned layer = 0; layer < S3DSceneSprite::kLayerCount; ++layer) {
        if (ZGLImageObject* image = internal->GetLayer(eye, layer)) {
          FillWhole(*image, LayerColour(eye, layer));
        }
      }
    }
    S3DRenderContextInterface* composers[2] = {};
    for (int selector = 0; selector <= 6; ++selector) {
      f.scene->m_nDisplaySelector = selector;
      const bool layer = selector >= 1 && selector <= 5 && ((kMask >> selector) & 1u) != 0;
      for (int eye = 0; eye < eyes; ++eye) {
        SCOPED_TRACE("selector " + std::to_string(selector) + ", eye " + std::to_string(eye));
        ZGLImageObject* picture = buffer->GetFinalImage(eye == 1 ? ZGLSprite::viewLeft : ZGLSprite::viewRight);
        const std::vector<uint32_t> drawn = DrawnImage(*f.scene, picture);
        // A mono view's layer covers the whole layer image; any other
        // image shown covers the eye's picture exactly.
        const ZGLSize covered = sizes[eye];
        const uint32_t colour = layer ? LayerColour(eye, unsigned(selector)) : PictureColour(eye);
        int wrong = 0;
        for (int y = 0; y < 30; ++y) {
          for (int x = 0; x < 40; ++x) {
            const uint32_t expected = x < covered.w && y < covered.h ? colour : 0u;
            wrong += (drawn[size_t(y) * 40 + x] & 0xFFFFFF) != (expected & 0xFFFFFF) ? 1 : 0;
          }
        }
        EXPECT_EQ(wrong, 0) << std::hex << drawn[0] << " for " << colour << ", " << drawn[size_t(20) * 40 + 28];
      }
      if (stereo && layer) {
        // Made once for the buffer's device (none here), then kept.
        for (int eye = 0; eye < 2; ++eye) {
          ASSERT_NE(internal->GetComposer(eye), nullptr);
          EXPECT_TRUE(composers[eye] == nullptr || composers[eye] == internal->GetComposer(eye));
          composers[eye] = internal->GetComposer(eye);
        }
      }
    }
    EXPECT_EQ(internal->GetComposer(0) != nullptr, stereo) << "a mono view composes nothing";
  }
}

}  // namespace

namespace {

using namespace ZorvikGL;
using scene_sprite_test::SceneSpriteFixture;

// A ray in scene coordinates against 64 × 64 scene sprites facing the
// camera at z 500 and 800 (one scene unit per sprite pixel): the nearest
// ahead of the origin wins, the later registered at equal distances; the
// point is in the winner's coordinates. Screen-mode sprites and sprites
// behind the origin are never hit.
TEST(SceneSpriteTest, RayHitsTheNearestScenePlaneAhead) {
  struct Case {
    const char* name;
    S3DVector origin, direction;
    const char* winner;  // "" none
    double planeZ;       // of the winner
  };
  const Case cases[] = {
      {"from the eye: the nearer", {5, 7, 0}, {0, 0, 1}, "late500", 500},
      {"between them: the farther", {5, 7, 600}, {0, 0, 1}, "far", 800},
      {"past both, looking away", {5, 7, 900}, {0, 0, 1}, "", 0},
      {"past both, looking back", {5, 7, 1000}, {0, 0, -1}, "far", 800},
      {"beside both", {100, 7, 0}, {0, 0, 1}, "", 0},
      {"slanted", {0, 0, 0}, {0.01, 0.012, 0.9999}, "late500", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneSpriteFixture f;
    const double length = std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y +
                                     c.direction.z * c.direction.z);
    const S3DVector unit{c.direction.x / length, c.direction.y / length, c.direction.z / length};
    const std::pair<const char*, ZGLSprite*> named[] = {
        {"screen", f.Add(640, 480, 0xFF00FF00, {0, 0, 100}, S3DSceneItemSprite::modeScreen)},
        {"early500", f.Add(64, 64, 0xFFFF0000, {0, 0, 500}, S3DSceneItemSprite::modeScene)},
        {"far", f.Add(64, 64, 0xFF0000FF, {0, 0, 800}, S3DSceneItemSprite::modeScene)},
        {"late500", f.Add(64, 64, 0xFFFFFF00, {0, 0, 500}, S3DSceneItemSprite::modeScene)},
    };
    static_cast<ZGLSprite*>(named[0].second)->SetPosition(-400, -400);
    ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
    ZGLDoublePoint point{-1, -1};
    double distance = -1;
    ZGLSprite* hit = f.scene->HitTestRay(c.origin, unit, false, &point, &distance);
    std::string name;
    for (const auto& [text, sprite] : named) {
      name = sprite == hit ? text : name;
    }
    EXPECT_EQ(name, c.winner);
    if (hit != nullptr) {
      EXPECT_NEAR(distance, std::abs((c.planeZ - c.origin.z) / unit.z), 1e-9);
      EXPECT_NEAR(point.x, c.origin.x + unit.x * distance, 1e-9);
      EXPECT_NEAR(point.y, c.origin.y + unit.y * distance, 1e-9);
    } else {
      EXPECT_EQ(distance, -1) << "left as it was";
    }
  }
}

}  // namespace
