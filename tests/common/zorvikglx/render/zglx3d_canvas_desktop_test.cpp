// Canvases of a composition in an OpenGL window of the test desktop (Mesa's
// software renderer): one shown as a plane in the scene ("frame_3d"), one
// over the view ("view_2d"), each with an image or a text and a test drawer.
// The window shows what the scene sprite rendered off-screen; XTest clicks
// reach the drawers at the canvas pixels under the pointer. Its own desktop
// (OwnDesktop*): the tests move the pointer and the focus.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>

#include "canvas_test_support.h"
#include "common/zorvikgl/font_test_support.h"
#include "scene_sprite_desktop_support.h"

namespace {

using scene_sprite_desktop_test::Channel;
using namespace canvas_test;
using ZorvikGL::S3DSceneSprite;

// A drawer that takes presses inside its rectangle and notes where.
class ClickDrawer : public TestDrawer {
 public:
  // Returns true without looking at the point, so the hit rectangle has to be applied before this
  // call. The mutex covers the append because the test's thread reads points while the window may
  // still be delivering input.
  bool OnButtonDown(float x, float y, int button) override {
    std::lock_guard<std::mutex> lock(mutex);
    points.push_back({x, y});
    return true;
  }
  // Takes the non-recursive mutex itself, so a caller must not already hold it. The click test
  // calls it before taking the lock and again after that scope ends.
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return points.size();
  }
  std::mutex mutex;
  // In order of arrival, so back() is the latest press. A push_back may move the storage, so a
  // point is copied out under mutex rather than kept as a reference.
  std::vector<ZorvikGL::ZGLDoublePoint> points;
};

class ClickDocument : public CanvasDocument {
 public:
  // A null tag is compared as an empty string, because building a u16string from null is
  // undefined; the base still receives the tag as it came.
  Controller* CreateController(const char16_t* tag) override {
    return std::u16string(tag != nullptr ? tag : u"") == u"click_drawer" ? new ClickDrawer
                                                                         : CanvasDocument::CreateController(tag);
  }
};

// The 200 × 150 window's screen: centre (100, 75), screen z 1000. The plane
// canvas (100 × 50, one pixel a scene unit at depth 1000) covers the screen
// from (0, 0); the overlay (60 × 40, drawn at scale 1: 2 × 1000 × tan(a / 2)
// / 60 = 1) from (120, 90).
std::string Composition() {
  // The angle whose half has tangent 0.03, in degrees: about 3.4367. At depth 1000 it spans 2 ×
  // 1000 × 0.03 = 60 units, the overlay's width in pixels.
  const double overlayAngle = 2.0 * std::atan(0.03) * 180.0 / std::numbers::pi;
  // Placements count from the screen centre (100, 75). The plane's centre is at (100 - 50, 75 -
  // 50) = (50, 25), which puts its corner at (0, 0). canvas_center works the other way round:
  // (-50, -35) puts the overlay's centre at (150, 110) and its corner at (120, 90). Both drawers
  // may share the id "probe" because each is looked up through its own canvas.
  return "<composition><space><children>" +
         CanvasElement(
             "plane",
             Value("canvas_width", "100") + Value("canvas_height", "50") + Value("canvas_framebuffer", "false") +
                 Value("view3d_scale", "1") + Value("position", "-50 -50 1000"),
             "<canvas_image id='red'>" + Value("image", "red") + Value("position", "10 10 0") +
                 "</canvas_image><click_drawer id='probe'>" + Value("position", "60 10 0") + "</click_drawer>") +
         CanvasElement("overlay",
                       Value("coords_mode", "view_2d") + Value("view2d_angle", std::to_string(overlayAngle)) +
                           Value("canvas_width", "60") + Value("canvas_height", "40") +
                           Value("canvas_framebuffer", "false") + Value("canvas_center", "-50 -35"),
                       "<canvas_text id='text'>" + Value("text", "Ab") + Value("font", "IPAGothic") +
                           Value("font_size", "16") + Value("text_color", "255 255 0") + Value("vert_center", "false") +
                           Value("position", "2 2 0") + "</canvas_text><click_drawer id='probe'>" +
                           Value("position", "30 10 0") + "</click_drawer>") +
         "</children></space></composition>";
}

class OwnDesktopCanvasTest : public scene_sprite_desktop_test::SceneSpriteDesktopTest {
 protected:
  static void SetUpTestSuite() { font_test::UsePrivateFontConfig(); }
  // The image is registered before the composition that names it is built, and references are
  // resolved before the composition joins the scene.
  void SetUp() override {
    SceneSpriteDesktopTest::SetUp();
    UseWindowScreen(scene, camera);
    document.AddImage(u"red", 20, 20, 0xFFE02020);
    composition.reset(document.Instantiate(Composition()));
    ASSERT_NE(composition, nullptr);
    composition->ResolveAllReferences(composition.get());
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    // The order fixes the indexes the click table uses: probes[0] is the plane's drawer, probes[1]
    // the overlay's.
    for (const char16_t* id : {u"plane", u"overlay"}) {
      auto* canvas = vkl_cast<S3DCanvasSerializer>(composition->FindItem(id));
      ASSERT_NE(canvas, nullptr);
      canvas->NotifyControllers(&scene, 0, nullptr);
      probes.push_back(dynamic_cast<ClickDrawer*>(canvas->GetControllerByID(u"probe")));
      ASSERT_NE(probes.back(), nullptr);
      probes.back()->width = probes.back()->height = 20;
      const bool plane = id[0] == u'p';
      probes.back()->argb = plane ? 0xFF20C040 : 0xFF2040E0;
      // The hit rectangle in canvas pixels: where the drawer's placement
      // puts its 20 × 20 picture.
      probes.back()->hitLeft = plane ? 60.0 : 30.0;
      probes.back()->hitTop = 10.0;
    }
  }
  // Also runs when SetUp stopped at a failed assertion, hence the null check. The scene was given
  // a bare pointer, so the composition is taken out of it before being destroyed.
  void TearDown() override {
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    composition.reset();
    scene.GetRootSpace().DetachAllItems();
    SceneSpriteDesktopTest::TearDown();
  }

  S3DSceneSprite scene;
  ZorvikGL::S3DScene::Camera camera;
  ClickDocument document;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  // Borrowed from the canvases' controllers and not deleted here; not to be used once the
  // composition is reset.
  std::vector<ClickDrawer*> probes;
};

TEST_F(OwnDesktopCanvasTest, TheWindowShowsThePlaneAndTheOverlayAsRenderedOffScreen) {
  ShowScene(scene);
  ASSERT_TRUE(RedrawnScene(scene));
  int area[4] = {};
  ASSERT_TRUE(m_x.WindowArea(m_xid, area));
  const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0], area[1], kWidth, kHeight);
  ASSERT_EQ(screen.size(), size_t(kWidth * kHeight));
  // Row by row with the top byte masked off: (70, 20) is element 20 × 200 + 70 = 4070.
  const auto at = [&](int x, int y) { return screen[size_t(y) * kWidth + x] & 0xFFFFFF; };
  EXPECT_EQ(at(20, 20), 0xE02020u) << "the plane's image at canvas (10, 10) + (10, 10)";
  EXPECT_EQ(at(70, 20), 0x20C040u) << "the plane's drawer";
  EXPECT_EQ(at(5, 5), 0x203040u) << "the plane is transparent where nothing is drawn";
  EXPECT_EQ(at(150, 10), 0x203040u) << "the scene's background";
  EXPECT_EQ(at(160, 110), 0x2040E0u) << "the overlay's drawer at canvas (30, 10) + (10, 10)";
  // The text starts at overlay pixel (2, 2), window (122, 92). The scanned box ends at x = 140,
  // short of the blue drawer, which begins at 120 + 30 = 150. Thresholds rather than an exact
  // colour allow for blended glyph edges.
  int yellow = 0;
  for (int y = 90; y < 112; ++y) {
    for (int x = 120; x < 140; ++x) {
      yellow += Channel(at(x, y), 16) > 0xA0 && Channel(at(x, y), 8) > 0xA0 && Channel(at(x, y), 0) < 0x60;
    }
  }
  EXPECT_GT(yellow, 20) << "the overlay's text";
  const std::vector<uint32_t> offScreen = OffScreenPictureOf(scene);
  ASSERT_EQ(offScreen.size(), screen.size());
  int differing = 0;
  for (size_t i = 0; i < screen.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      // Each colour channel may differ by up to 8; the break counts a pixel once however many
      // channels differ.
      if (std::abs(int(Channel(screen[i], shift)) - int(Channel(offScreen[i], shift))) > 8) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  HideScene(scene);
}

TEST_F(OwnDesktopCanvasTest, ClicksReachTheDrawersAtTheCanvasPixelsUnderThePointer) {
  ShowScene(scene);
  // cx and cy are the window point less the canvas's corner: (165, 102) - (120, 90) = (45, 12). A
  // probe of -1 means that neither drawer may hear the click.
  const struct {
    int x, y;
    int probe;
    double cx, cy;
    const char* why;
  } clicks[] = {
      {70, 20, 0, 70, 20, "the plane, in the scene"},
      {75, 14, 0, 75, 14, "the plane again"},
      {160, 110, 1, 40, 20, "the overlay, over the view"},
      {165, 102, 1, 45, 12, "the overlay again"},
      {20, 20, -1, 0, 0, "the plane's image: no drawer takes it"},
  };
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.why);
    // The drawers keep their points from row to row, so each row is judged by the increase.
    const size_t before[2] = {probes[0]->Count(), probes[1]->Count()};
    PointAt(c.x, c.y);
    Click(1);
    if (c.probe >= 0) {
      // XTest input arrives asynchronously, so the count is awaited before the point is read.
      ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return probes[size_t(c.probe)]->Count() == before[c.probe] + 1; }));
      std::lock_guard<std::mutex> lock(probes[size_t(c.probe)]->mutex);
      const ZorvikGL::ZGLDoublePoint p = probes[size_t(c.probe)]->points.back();
      EXPECT_NEAR(p.x, c.cx, 1.0);
      EXPECT_NEAR(p.y, c.cy, 1.0);
    }
    ASSERT_TRUE(RedrawnScene(scene));
    for (int i = 0; i < 2; ++i) {
      // Both drawers are checked, so a click that also reached the other canvas fails.
      EXPECT_EQ(probes[size_t(i)]->Count() - before[i], i == c.probe ? 1u : 0u) << i;
    }
  }
  HideScene(scene);
}

}  // namespace
