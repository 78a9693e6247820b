// A scene sprite in an OpenGL window of the test desktop (Mesa's software
// renderer): a lit box, two overlapping scene-mode item sprites and one
// screen-mode item sprite. XTest clicks reach the item sprite the picking
// order names; the screen-mode sprite shows at 0.78125 of its size; the
// screen matches the same tree drawn off-screen by the software renderer.
// Its own desktop (OwnDesktop*): the tests move the pointer and the focus.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_software_buffered_renderer.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "common/zorvikglx/render/zglx3d_sprite_depth_drawer.h"
#include "common/zorvikglx/sprite/window_sprite_desktop_fixture.h"
#include "common/zorvikglx/sprite/zglx_sprite_mouse_listener.h"
#include "scene_sprite_desktop_support.h"
#include "scene_sprite_test_support.h"
#include "support/wait_until.h"

namespace {

using scene_sprite_desktop_test::Channel;
using namespace ZorvikGL;
using ZorvikTest::WaitUntil;

// A box of half size 60 with one normal per face, lit with Gouraud shading.
class LitBoxItem : public S3DScene::Item {
 public:
  LitBoxItem() {
    m_material.front.flagsShading = shadingMethodGouraud;
    m_material.front.colorBase = {0xC08040, 0};
    m_material.front.colorShade = {0x201008, 0};
    m_material.front.nAmbient = 64;
    m_material.front.nDiffusion = 192;
    // Each face: its normal and two axes across it (u × v = normal).
    static constexpr float kFaces[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const auto& face : kFaces) {
      const float* n = face[0];
      const float* u = face[1];
      const float* v = face[2];
      const uint32_t base = static_cast<uint32_t>(m_positions.size());
      const int corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        m_positions.push_back({60 * (n[0] + c[0] * u[0] + c[1] * v[0]), 60 * (n[1] + c[0] * u[1] + c[1] * v[1]),
                               60 * (n[2] + c[0] * u[2] + c[1] * v[2]), 1});
        m_normals.push_back({n[0], n[1], n[2], 0});
      }
      for (uint32_t index : {0u, 1u, 2u, 0u, 2u, 3u}) {
        m_indices.push_back(base + index);
      }
    }
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    return context->AddIndexedTriangleList(&m_material, 0, static_cast<unsigned>(m_indices.size() / 3),
                                           static_cast<unsigned>(m_positions.size()), m_positions.data(),
                                           m_normals.data(), nullptr, nullptr, m_indices.data());
  }

 private:
  S3DMaterial m_material;
  std::vector<S3DVertexPosition> m_positions;
  std::vector<S3DVertexPosition> m_normals;
  std::vector<uint32_t> m_indices;
};

class PressLog : public ZGLSpriteMouseListener {
 public:
  bool OnButtonDown(ZGLSprite*, double, double, uint64_t, uint64_t) override {
    presses.fetch_add(1);
    return true;
  }
  std::atomic<int> presses{0};
};

// The scene of the tests on a 200 × 150 window: screen centre (100, 75),
// screen z 1000, camera at the origin looking along +z.
struct DesktopScene {
  static constexpr double kCentreX = 100.0, kCentreY = 75.0;

  DesktopScene() {
    S3DScene::ScreenParameter screen;
    screen.fpCenterX = static_cast<float>(kCentreX);
    screen.fpCenterY = static_cast<float>(kCentreY);
    screen.fpScreenZ = 1000.0f;
    screen.fpNear = 10.0f;
    screen.fpFar = 10000.0f;
    scene.SetScreenParameter(&screen);
    scene.SetFillBackColor(0xFF203040, true);
    light.SetKind(lightTypeVector);
    light.m_entry.rgbColor = 0xFFFFFF;
    light.m_entry.fpBrightness = 1.0f;
    light.m_entry.vecDirection[0] = 0.4f;
    light.m_entry.vecDirection[1] = 0.5f;
    light.m_entry.vecDirection[2] = 1.0f;
    ambient.SetKind(lightTypeAmbient);
    ambient.m_entry.rgbColor = 0x404040;
    ambient.m_entry.fpBrightness = 1.0f;
    // The box turned so that three faces catch different light.
    S3DMatrix turn;
    turn.SetIdentity();
    const double c = std::cos(0.6), s = std::sin(0.6);
    turn.At(0, 0) = c;
    turn.At(0, 2) = s;
    turn.At(2, 0) = -s;
    turn.At(2, 2) = c;
    S3DMatrix tilt;
    tilt.SetIdentity();
    tilt.At(1, 1) = c;
    tilt.At(1, 2) = -s;
    tilt.At(2, 1) = s;
    tilt.At(2, 2) = c;
    S3DMatrix both;
    tilt.Multiply(both, turn);
    box.SetLocalMatrix(both);
    box.m_transform.vPosition = {(50 - kCentreX) * 3, (115 - kCentreY) * 3, 3000};
    for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&camera, &light, &ambient, &box}) {
      scene.GetRootSpace().AddItem(item);
    }
    scene.SetCurrentCamera(&camera);
    // The farther sprite first: item sprites test depth but do not write
    // it, so the nearer one, drawn later, shows in front as it is picked.
    blue = Place(85, 55, 0xFF2040E0, 45, 45, 2500);
    red = Place(50, 50, 0xFFE02020, 20, 20, 1500);
    green = AddSprite(64, 64, 0xFF20C040, 0, S3DSceneItemSprite::modeScreen);
    green->m_nRenderClass = S3DScene::classEffect3;
    // Its origin at the screen point (120, 90).
    static_cast<ZGLSprite*>(green)->SetPosition((120 - kCentreX) / 0.78125, (90 - kCentreY) / 0.78125);
  }
  ~DesktopScene() {
    sprites.clear();
    scene.GetRootSpace().DetachAllItems();
  }
  S3DSceneItemSprite* AddSprite(int w, int h, uint32_t argb, double z, int mode) {
    sprites.push_back(scene_sprite_test::MakeItemSprite(images, w, h, argb, {0, 0, z}, mode));
    scene.GetRootSpace().AddItem(sprites.back().get());
    return sprites.back().get();
  }
  // A scene-mode sprite whose image covers the screen from (x, y) at its
  // own pixel size, at depth z.
  S3DSceneItemSprite* Place(int w, int h, uint32_t argb, double x, double y, double z) {
    S3DSceneItemSprite* sprite = AddSprite(w, h, argb, z, S3DSceneItemSprite::modeScene);
    const double k = z / 1000.0;
    S3DMatrix scale;
    scale.SetIdentity();
    scale.At(0, 0) = scale.At(1, 1) = k;
    sprite->SetLocalMatrix(scale);
    sprite->m_transform.vPosition = {(x - kCentreX) * k, (y - kCentreY) * k, z};
    return sprite;
  }

  S3DSceneSprite scene;
  S3DScene::Camera camera;
  S3DScene::Light light;
  S3DScene::Light ambient;
  LitBoxItem box;
  std::vector<std::unique_ptr<ZGLMultiImage>> images;
  std::vector<std::unique_ptr<S3DSceneItemSprite>> sprites;
  S3DSceneItemSprite* red = nullptr;
  S3DSceneItemSprite* blue = nullptr;
  S3DSceneItemSprite* green = nullptr;
};

class OwnDesktopSceneSpriteTest : public scene_sprite_desktop_test::SceneSpriteDesktopTest {
 protected:
  void Show(DesktopScene& d) { ShowScene(d.scene); }
  std::vector<uint32_t> OffScreenPicture(DesktopScene& d) { return OffScreenPictureOf(d.scene); }
  bool Redrawn(DesktopScene& d) { return RedrawnScene(d.scene); }
  void Hide(DesktopScene& d) { HideScene(d.scene); }
};

TEST_F(OwnDesktopSceneSpriteTest, SceneSpriteClicksReachTheItemSpriteThePickingOrderNames) {
  DesktopScene d;
  PressLog redLog, blueLog, greenLog;
  d.red->SetMouseListener(&redLog);
  d.blue->SetMouseListener(&blueLog);
  d.green->SetMouseListener(&greenLog);
  Show(d);
  ASSERT_EQ(d.scene.GetRegistrationCount(), 3u);
  const struct {
    int x, y;
    PressLog* expected;
    const char* why;
  } clicks[] = {
      {55, 55, &redLog, "the nearer of two scene-mode sprites"},
      {100, 60, &blueLog, "the farther one where it alone lies"},
      {125, 95, &greenLog, "a screen-mode sprite over a scene-mode one"},
      {165, 135, &greenLog, "the screen-mode sprite's far corner at 0.78125 of its size"},
      {190, 10, nullptr, "nothing"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.why);
    const int before[3] = {redLog.presses.load(), blueLog.presses.load(), greenLog.presses.load()};
    PointAt(c.x, c.y);
    Click(1);
    if (c.expected != nullptr) {
      const int index = c.expected == &redLog ? 0 : c.expected == &blueLog ? 1 : 2;
      EXPECT_TRUE(WaitUntil([&] { return c.expected->presses.load() == before[index] + 1; }));
    }
    ASSERT_TRUE(Redrawn(d));
    EXPECT_EQ(redLog.presses.load() - before[0], c.expected == &redLog ? 1 : 0);
    EXPECT_EQ(blueLog.presses.load() - before[1], c.expected == &blueLog ? 1 : 0);
    EXPECT_EQ(greenLog.presses.load() - before[2], c.expected == &greenLog ? 1 : 0);
  }
  for (S3DSceneItemSprite* sprite : {d.red, d.blue, d.green}) {
    sprite->SetMouseListener(nullptr);
  }
  Hide(d);
}

// A 2D sprite drawn with the scene sprite's depth: the device's program is
// fetched through the window's context and the sprite still shows.
TEST_F(OwnDesktopSceneSpriteTest, ADepthDrawnSpriteTakesTheDeviceProgramAndShows) {
  DesktopScene d;
  std::unique_ptr<ZGLMultiImage> image = paint_test::MakePaintImage(20, 20, 0xFFE0E020);
  ZGLSprite overlay;
  overlay.SetImage(image.get(), nullptr);
  overlay.SetPosition(175, 5);
  auto* drawer = new ZGLSpriteDepthDrawer;
  drawer->SetSourceSprite(&d.scene);
  overlay.SetDrawer(drawer);
  Show(d);
  ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
  m_window->AddChild(&overlay);
  m_window->Unlock();
  ASSERT_TRUE(Redrawn(d));
  EXPECT_NE(drawer->GetShader(), nullptr);
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(m_xid, area));
  const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  EXPECT_EQ(screen[size_t(15) * kWidth + 185] & 0xFFFFFF, 0xE0E020u);
  ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
  m_window->DetachChild(&overlay);
  m_window->Unlock();
  Hide(d);
}

TEST_F(OwnDesktopSceneSpriteTest, SceneSpriteScreenMatchesTheSceneDrawnOffScreen) {
  DesktopScene d;
  Show(d);
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(m_xid, area));
  const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));
  const auto at = [&](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + x] & 0xFFFFFF; };
  EXPECT_EQ(at(screen, 55, 55), 0xE02020u) << "the nearer sprite in front";
  EXPECT_EQ(at(screen, 100, 60), 0x2040E0u);
  EXPECT_EQ(at(screen, 5, 5), 0x203040u) << "the scene's background";
  // The screen-mode sprite: 64 pixels drawn as 50 from (120, 90).
  EXPECT_EQ(at(screen, 121, 91), 0x20C040u);
  EXPECT_EQ(at(screen, 168, 138), 0x20C040u);
  EXPECT_NE(at(screen, 172, 142), 0x20C040u);
  EXPECT_NE(at(screen, 118, 120), 0x20C040u);
  // The box is lit: neither background nor black, its faces shaded apart.
  const uint32_t boxPixel = screen[size_t(115) * kWidth + 50];
  EXPECT_GT(Channel(boxPixel, 16), Channel(boxPixel, 0)) << std::hex << boxPixel;

  // The picture the device rendered off-screen into the scene sprite's
  // buffer, read back, and the same scene drawn by the software renderer,
  // its frame prepared as the window's is.
  std::vector<uint32_t> offScreen = OffScreenPicture(d);
  S3DSoftwareBufferedRenderer renderer;
  std::unique_ptr<ZGLMultiImage> target = paint_test::MakePaintImage(kWidth, kHeight);
  std::unique_ptr<ZGLMultiImage> depth = paint_test::MakePaintImage(kWidth, kHeight, 0);
  ASSERT_EQ(m_window->Lock(SSystem::WAIT_INFINITE), 0);
  ASSERT_EQ(d.scene.PrepareFrame(&d.camera, 0, nullptr), 0);
  renderer.AttachTargetImage(target.get(), depth.get(), nullptr);
  EXPECT_EQ(d.scene.Render(&renderer, -1), 0);
  renderer.Finish();
  renderer.DetachTargetImage();
  d.scene.EndFrame();
  m_window->Unlock();
  const std::vector<uint32_t> software = paint_test::ReadPaintPixels(*target);
  ASSERT_EQ(offScreen.size(), screen.size());
  // Pixels differing by more than 8 in a channel, inside or outside the
  // box's corner of the picture (x below 90, y from 80).
  const auto countDifferences = [&](const std::vector<uint32_t>& other, bool inBox) {
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if ((x < 90 && y >= 80) != inBox) {
          continue;
        }
        const size_t i = size_t(y) * kWidth + x;
        for (int shift : {0, 8, 16}) {
          if (std::abs(int(Channel(screen[i], shift)) - int(Channel(other[i], shift))) > 8) {
            ++count;
            break;
          }
        }
      }
    }
    return count;
  };
  EXPECT_EQ(countDifferences(offScreen, false) + countDifferences(offScreen, true), 0);
  // The software renderer places the sprites alike (its lighting is its
  // own: the box is left out).
  EXPECT_EQ(countDifferences(software, false), 0);
  Hide(d);
}

}  // namespace
