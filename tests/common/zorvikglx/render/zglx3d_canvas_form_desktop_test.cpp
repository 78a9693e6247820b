// A basic form on a canvas in an OpenGL window of the test desktop (Mesa's
// software renderer): the form document is written by the test, its button
// is pressed and released with XTest, and the window shows the button's
// hovered, pressed and released pictures. Its own desktop (OwnDesktop*):
// the test moves the pointer and the focus.
#include <gtest/gtest.h>

#include "canvas_test_support.h"
#include "common/zorvikglx/render/zglx3d_canvas_form_controller.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"
#include "scene_sprite_desktop_support.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DCanvasBasicFormController;
using ZorvikGL::S3DSceneSprite;
using ZorvikGL::ZGLBasicForm;

// The 200 × 150 window's screen: centre (100, 75), screen z 1000; the
// plane canvas (100 × 50, one pixel a scene unit at depth 1000) covers the
// screen from (0, 0), so a canvas pixel is a window pixel. The form sits at
// the canvas origin (input is tested at the canvas point, unmoved by the
// controller's placement): its button covers the window from (10, 10) to
// (30, 20).
class OwnDesktopCanvasFormTest : public scene_sprite_desktop_test::SceneSpriteDesktopTest {
 protected:
  void SetUp() override {
    SceneSpriteDesktopTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    UseWindowScreen(scene, camera);
    document.AddImage(u"red", 20, 10, 0xFFE02020);
    document.AddImage(u"green", 20, 10, 0xFF20C040);
    document.AddImage(u"blue", 20, 10, 0xFF2040E0);
    document.AddBasicForm(u"forms", kButtonFormDocument);
    composition.reset(document.Instantiate(
        "<composition><space><children>" +
        CanvasElement("plane",
                      Value("canvas_width", "100") + Value("canvas_height", "50") +
                          Value("canvas_framebuffer", "false") + Value("view3d_scale", "1") +
                          Value("position", "-50 -50 1000"),
                      "<canvas_form id='form'>" + Value("form_rsrc", "forms") + Value("form_id", "main") +
                          "</canvas_form>") +
        "</children></space></composition>"));
    ASSERT_NE(composition, nullptr);
    composition->ResolveAllReferences(composition.get());
    ASSERT_EQ(scene.GetRootSpace().AddChildSpace(composition.get()), 0);
    auto* canvas = vkl_cast<S3DCanvasSerializer>(composition->FindItem(u"plane"));
    ASSERT_NE(canvas, nullptr);
    canvas->NotifyControllers(&scene, 0, nullptr);
    auto* form = dynamic_cast<S3DCanvasBasicFormController*>(canvas->GetControllerByID(u"form"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->GetForm(), nullptr);
    button = vkl_cast<ZGLBasicForm::Button>(form->GetForm()->FindItem(u"ok"));
    ASSERT_NE(button, nullptr);
    button->m_pListener = &recorder;
  }
  void TearDown() override {
    if (button != nullptr) {
      button->m_pListener = nullptr;
    }
    if (composition != nullptr) {
      scene.GetRootSpace().RemoveChildSpace(composition.get());
    }
    composition.reset();
    scene.GetRootSpace().DetachAllItems();
    SceneSpriteDesktopTest::TearDown();
  }
  // The window pixel at (x, y) as the screen shows it, once redrawn.
  uint32_t ShownAt(int x, int y) {
    EXPECT_TRUE(RedrawnScene(scene));
    int area[4] = {};
    EXPECT_TRUE(m_x.WindowArea(m_xid, area));
    const std::vector<uint32_t> screen = m_x.ScreenPixels(area[0] + x, area[1] + y, 1, 1);
    return screen.size() == 1 ? screen[0] & 0xFFFFFF : 0xFFFFFFFF;
  }
  // The press and release handlers heard so far.
  std::vector<std::string> Buttons() {
    std::vector<std::string> buttons;
    for (const std::string& event : recorder.Events()) {
      if (event.rfind("down", 0) == 0 || event.rfind("up", 0) == 0) {
        buttons.push_back(event);
      }
    }
    return buttons;
  }
  // Waits until the window shows rgb at (x, y).
  bool Shows(int x, int y, uint32_t rgb) {
    return ZorvikTest::WaitUntil([&] { return ShownAt(x, y) == rgb; });
  }

  S3DSceneSprite scene;
  ZorvikGL::S3DScene::Camera camera;
  CanvasDocument document;
  std::unique_ptr<S3DSceneComposer::Composition> composition;
  ZGLBasicForm::Button* button = nullptr;
  FormItemRecorder recorder;
};

TEST_F(OwnDesktopCanvasFormTest, ClicksOnTheButtonReachItsHandlersAndChangeItsPicture) {
  ShowScene(scene);
  EXPECT_TRUE(Shows(20, 15, 0xE02020)) << "the button's normal picture";
  EXPECT_TRUE(Shows(40, 15, 0x203040)) << "beside the button: the background";
  PointAt(20, 15);
  EXPECT_TRUE(Shows(20, 15, 0x2040E0)) << "hovered";
  m_display.Button(1, true);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Buttons().size() == 1; }));
  EXPECT_TRUE(Shows(20, 15, 0x20C040)) << "pressed";
  m_display.Button(1, false);
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return Buttons().size() == 2; }));
  EXPECT_EQ(Buttons(), (std::vector<std::string>{"down 10 5 0", "up 0"}));
  EXPECT_TRUE(Shows(20, 15, 0x2040E0)) << "released, still hovered";
  EXPECT_EQ(button->GetPressCount(), 1);
  // A click beside the button reaches no handler.
  PointAt(60, 15);
  Click(1);
  ASSERT_TRUE(RedrawnScene(scene));
  EXPECT_EQ(Buttons().size(), 2u);
  EXPECT_TRUE(Shows(20, 15, 0xE02020)) << "left: the normal picture again";
  HideScene(scene);
}

}  // namespace
