// The scene item sprite's transformations: the screen layer's scale and
// its degenerate cases, projection onto the screen and back through the
// item's plane, points behind the camera and rays parallel to the plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/system/s_xml_document.h"
#include "scene_sprite_test_support.h"

namespace {

using namespace ZorvikGL;
using scene_sprite_test::SceneSpriteFixture;

TEST(SceneItemSpriteTest, ScreenModeScalesByTheReferenceWidthAboutTheScreenCentre) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* sprite = f.Add(64, 32, 0xFFFF0000, {0, 0, 0}, S3DSceneItemSprite::modeScreen);
  double g = 0.0;
  ZGLDoublePoint centre{};
  ASSERT_TRUE(sprite->GetScreenLayer(&g, &centre));
  EXPECT_DOUBLE_EQ(g, 0.78125);
  EXPECT_DOUBLE_EQ(centre.x, 320.0);
  EXPECT_DOUBLE_EQ(centre.y, 240.0);
  // 0.78125 is 25/32, so 64 and 32 scale to exactly 50 and 25 and the point lands on (370, 265).
  // That is why the way out is compared exactly, while the way back allows for rounding.
  ZGLDoublePoint p = {64.0, 32.0};
  ASSERT_TRUE(sprite->TransformToScreen(&p));
  EXPECT_DOUBLE_EQ(p.x, 320.0 + 50.0);
  EXPECT_DOUBLE_EQ(p.y, 240.0 + 25.0);
  ASSERT_TRUE(sprite->TransformToLocal(&p));
  EXPECT_NEAR(p.x, 64.0, 1e-9);
  EXPECT_NEAR(p.y, 32.0, 1e-9);
  // The sprite's own placement comes first: moved by (10, 20).
  static_cast<ZGLSprite*>(sprite)->SetPosition(10.0, 20.0);
  // The local origin shows the placement alone. Its offset is scaled with everything else, so it
  // arrives at (327.8125, 255.625) and not at (330, 260).
  p = {0.0, 0.0};
  ASSERT_TRUE(sprite->TransformToScreen(&p));
  EXPECT_DOUBLE_EQ(p.x, 320.0 + 10.0 * 0.78125);
  EXPECT_DOUBLE_EQ(p.y, 240.0 + 20.0 * 0.78125);
}

// A degenerate scale (g² within 1e-8 of 0) neither maps nor unmaps: the
// point stays as it was and the sprite is never hit.
TEST(SceneItemSpriteTest, ADegenerateScreenScaleTransformsNothing) {
  // The last two rows lie on either side of the limit. With 0.78125 multiplied by the zoom, 1e-5
  // gives g² of about 6.1e-11, below 1e-8, and 1e-3 gives about 6.1e-7, above it.
  const struct {
    float screenZ, zoom;
    bool usable;
  } cases[] = {{1000.0f, 1.0f, true}, {0.0f, 1.0f, false}, {1000.0f, 0.0f, false}, {1000.0f, 1e-5f, false},
               {1000.0f, 1e-3f, true}};
  for (const auto& c : cases) {
    SceneSpriteFixture f;
    S3DScene::ScreenParameter screen;
    screen.fpScreenZ = c.screenZ;
    screen.fpZoom = c.zoom;
    // The qualified name calls S3DScene's own function, whatever the scene sprite declares under
    // that name.
    f.scene->S3DScene::SetScreenParameter(&screen);
    S3DSceneItemSprite* sprite = f.Add(64, 64, 0xFFFF0000, {0, 0, 0}, S3DSceneItemSprite::modeScreen);
    ZGLDoublePoint p = {330.0, 250.0};
    EXPECT_EQ(sprite->TransformToLocal(&p), c.usable) << c.screenZ << " " << c.zoom;
    if (!c.usable) {
      EXPECT_EQ(p.x, 330.0);
      EXPECT_EQ(p.y, 250.0);
      ZGLDoublePoint q = {1.0, 1.0};
      EXPECT_FALSE(sprite->TransformToScreen(&q));
      // The frame is prepared before picking, so that a null result comes from the scale and not
      // from a scene without a frame.
      ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
      // At the scale of 0.78125 this point would be local (12.8, 12.8), well inside the 64 × 64
      // image, so only the degenerate scale can make the pick miss.
      ZGLDoublePoint hit = {330.0, 250.0};
      double distance = -1.0;
      EXPECT_EQ(f.scene->PickItemSprite(&hit, false, &distance), nullptr);
    }
  }
}

TEST(SceneItemSpriteTest, SceneModeProjectsThroughTheCameraAndBackThroughThePlane) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* sprite = f.Add(64, 64, 0xFFFF0000, {0, 0, 500}, S3DSceneItemSprite::modeScene);
  ZGLDoublePoint p = {10.0, 20.0};
  ASSERT_TRUE(sprite->TransformToScreen(&p));
  // x' = 1000 / 500 · 10 + 320.
  EXPECT_NEAR(p.x, 340.0, 1e-9);
  EXPECT_NEAR(p.y, 280.0, 1e-9);
  // A screen point stands for a whole ray from the camera. Where the ray meets the sprite's plane,
  // here z = 500, settles the depth, and (340, 280) comes back as (10, 20).
  ASSERT_TRUE(sprite->TransformToLocal(&p));
  EXPECT_NEAR(p.x, 10.0, 1e-9);
  EXPECT_NEAR(p.y, 20.0, 1e-9);
  // Turned 60 degrees about y and moved: the round trip still holds.
  S3DMatrix turn;
  // Only the x and z entries are written below; the identity keeps y as it is.
  turn.SetIdentity();
  turn.At(0, 0) = 0.5;
  turn.At(0, 2) = std::sqrt(3.0) / 2;
  turn.At(2, 0) = -std::sqrt(3.0) / 2;
  turn.At(2, 2) = 0.5;
  sprite->SetLocalMatrix(turn);
  sprite->m_transform.vPosition = {-30, 15, 700};
  p = {25.0, -12.0};
  // The matrix applies before the position, so local (25, -12) becomes about (-17.5, 3, 678.35)
  // and projects to about (294.2, 244.4). Depth now varies across the sprite, so the inverse must
  // intersect the tilted plane and cannot divide by one fixed z.
  ASSERT_TRUE(sprite->TransformToScreen(&p));
  ASSERT_TRUE(sprite->TransformToLocal(&p));
  EXPECT_NEAR(p.x, 25.0, 1e-7);
  EXPECT_NEAR(p.y, -12.0, 1e-7);
}

TEST(SceneItemSpriteTest, APointBehindTheCameraHasNoScreenPoint) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* sprite = f.Add(64, 64, 0xFFFF0000, {0, 0, -500}, S3DSceneItemSprite::modeScene);
  ZGLDoublePoint p = {10.0, 20.0};
  // Dividing by z = -500 without a check would yield a believable but mirrored point, (300, 200).
  // The call has to fail and leave its argument alone instead.
  EXPECT_FALSE(sprite->TransformToScreen(&p));
  EXPECT_EQ(p.x, 10.0);
  EXPECT_EQ(p.y, 20.0);
}

TEST(SceneItemSpriteTest, ARayParallelToThePlaneGivesNoLocalPointAndNoHit) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* sprite = f.Add(64, 64, 0xFFFF0000, {0, 0, 500}, S3DSceneItemSprite::modeScene);
  // The plane turned to hold the view direction: local y runs along +z.
  S3DMatrix lying;
  // Local (0, 1, 0) maps to (0, 0, 1) and the plane's normal to (0, -1, 0), at right angles to the
  // view direction.
  lying.SetIdentity();
  lying.At(1, 1) = 0.0;
  lying.At(2, 1) = 1.0;
  lying.At(1, 2) = -1.0;
  lying.At(2, 2) = 0.0;
  sprite->SetLocalMatrix(lying);
  // The ray through the screen centre runs straight along +z, inside the turned plane, so there is
  // no single intersection to return.
  ZGLDoublePoint p = {320.0, 240.0};
  EXPECT_FALSE(sprite->TransformToLocal(&p));
  EXPECT_EQ(p.x, 320.0);
  ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
  double distance = 0.0;
  EXPECT_EQ(f.scene->PickItemSprite(&p, false, &distance), nullptr);
}

// A scene sprite that takes the commands named "scene_command".
class CommandSceneSprite : public S3DSceneSprite {
 public:
  // The tag is logged before the decision, so the list also holds commands that nobody takes. A
  // result of 0 means handled; other tags get the base class's answer.
  int InvokeCommand(SSystem::SXMLDocument* element) override {
    tags.push_back(std::u16string(element->m_strTag.GetString()));
    return tags.back() == u"scene_command" ? 0 : S3DSceneSprite::InvokeCommand(element);
  }
  std::vector<std::u16string> tags;
};

TEST(SceneItemSpriteTest, CommandsItDoesNotHandleGoOnToTheSceneSprite) {
  SSystem::Initialize();
  {
    // The inner block destroys both sprites before Finalize runs. The item sprite is a local used
    // again after RemoveItem, so the root space must not delete it.
    CommandSceneSprite scene;
    S3DSceneItemSprite sprite;
    scene.GetRootSpace().AddItem(&sprite);
    // The sprite handles the first command itself and passes on the second, so the scene's log
    // holds one tag only.
    EXPECT_EQ(sprite.InvokeCommands(u"<basic_flag hit_transparency=\"true\"/><scene_command/>"), 0);
    EXPECT_NE(sprite.GetUIFlags() & ZGLSprite::uiHitTransparent, 0u) << "its own command stays with it";
    EXPECT_EQ(scene.tags, std::vector<std::u16string>{u"scene_command"});
    // The unknown command still reaches the scene sprite, whose base class refuses it, and that 1
    // is handed back to the caller.
    EXPECT_EQ(sprite.InvokeCommands(u"<nobody_knows/>"), 1);
    EXPECT_EQ(scene.tags.back(), u"nobody_knows");
    scene.GetRootSpace().RemoveItem(&sprite);
    EXPECT_EQ(sprite.InvokeCommands(u"<scene_command/>"), 1) << "no scene sprite to take it";
  }
  SSystem::Finalize();
}

TEST(SceneItemSpriteTest, ItsParentIsTheSceneSpriteOfItsScene) {
  SceneSpriteFixture f;
  S3DSceneItemSprite* sprite = f.Add(8, 8, 0xFFFF0000, {0, 0, 500}, S3DSceneItemSprite::modeScene);
  // The cast makes both sides ZGLSprite pointers, the scene sprite being an S3DScene as well.
  EXPECT_EQ(sprite->GetParent(), static_cast<ZGLSprite*>(f.scene.get()));
  f.scene->GetRootSpace().RemoveItem(sprite);
  EXPECT_EQ(sprite->GetParent(), nullptr);
}

}  // namespace

namespace {

// Logs the views its buffer is updated for and its frame updates.
class LoggingItemSprite : public S3DSceneItemSprite {
 public:
  void UpdateBuffer(int view) override {
    views.push_back(view);
    S3DSceneItemSprite::UpdateBuffer(view);
  }
  void FrameUpdate(uint32_t msecElapsed) override {
    updates.push_back(msecElapsed);
    S3DSceneItemSprite::FrameUpdate(msecElapsed);
  }
  // Kept in call order, so that a test can check the right view comes before the left.
  std::vector<int> views;
  std::vector<uint32_t> updates;
};

TEST(SceneItemSpriteTest, AStereoBufferGetsBothViewPassesWhenNoSingleEyeIsDrawn) {
  for (bool stereo : {false, true}) {
    SceneSpriteFixture f;
    LoggingItemSprite sprite;
    ASSERT_EQ(sprite.CreateBuffer(16, 16, formatARGB, 32, 0, false, stereo, 2), 0);
    f.scene->GetRootSpace().AddItem(&sprite);
    ASSERT_EQ(f.scene->PrepareFrame(&f.camera, 0, nullptr), 0);
    const std::vector<int> expected =
        stereo ? std::vector<int>{ZGLSprite::viewRight, ZGLSprite::viewLeft} : std::vector<int>{ZGLSprite::viewMono};
    EXPECT_EQ(sprite.views, expected) << stereo;
    // The scene sprite's frame update reaches the registered item sprite.
    f.scene->FrameUpdate(16);
    // Exactly one entry: preparing the frame must not count as a frame update.
    EXPECT_EQ(sprite.updates, std::vector<uint32_t>{16});
    // The item sprite is destroyed before the fixture, so it has to leave the root space first or
    // the scene would keep a dangling pointer.
    f.scene->GetRootSpace().RemoveItem(&sprite);
  }
}

TEST(SceneItemSpriteTest, ASceneChangeRedrawsTheWholeSceneSpriteAtTheNextFrameUpdate) {
  SceneSpriteFixture f;
  // An update with nothing changed sets the baseline, so the later updateAll can only come from
  // NotifyChanged.
  f.scene->FrameUpdate(16);
  EXPECT_EQ(f.scene->GetUpdateState(), ZGLSprite::updateNone);
  f.scene->NotifyChanged();
  f.scene->FrameUpdate(16);
  EXPECT_EQ(f.scene->GetUpdateState(), ZGLSprite::updateAll);
  // An item sprite's request in its own coordinates redraws all of it too.
  S3DSceneItemSprite* sprite = f.Add(8, 8, 0xFFFF0000, {0, 0, 500}, S3DSceneItemSprite::modeScene);
  ASSERT_EQ(f.scene->CreateBuffer(64, 48, formatARGB, 32, 0, false, false, 2), 0);
  // One full cycle of request, buffer update and AfterDraw clears what adding the sprite and
  // creating the buffer may have left pending.
  f.scene->PostUpdateRect(nullptr);
  f.scene->UpdateBuffer(ZGLSprite::viewMono);
  f.scene->AfterDraw(ZGLSprite::viewMono);
  EXPECT_EQ(f.scene->GetUpdateState(), ZGLSprite::updateNone);
  // No FrameUpdate follows this move: the item sprite's request must mark the scene sprite at
  // once.
  static_cast<ZGLSprite*>(sprite)->SetPosition(3.0, 4.0);
  EXPECT_EQ(f.scene->GetUpdateState(), ZGLSprite::updateAll);
}

}  // namespace
