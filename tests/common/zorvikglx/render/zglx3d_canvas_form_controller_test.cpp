// The "canvas_form" controller: a form of a basic-form asset built by its
// two ids, drawn under the controller's placement, given the canvas's input
// at the canvas point (not moved by the placement) while it is shown and
// below 0.999 transparency, and moved to the form's own coordinates.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_test_support.h"
#include "common/zorvikglx/render/zglx3d_canvas_form_controller.h"
#include "common/zorvikglx/sprite/zglx_basic_form.h"

namespace {

using namespace canvas_test;
using ZorvikGL::S3DCanvasBasicFormController;
using ZorvikGL::ZGLBasicForm;

// extra goes inside the element, after the two ids, so a test can add further values such as a
// position.
std::string FormElement(const std::string& extra = "") {
  return "<canvas_form id='f'>" + Value("form_rsrc", "forms") + Value("form_id", "main") + extra + "</canvas_form>";
}

// A 128 × 64 software-buffered canvas with the form controller and the
// form asset loaded.
struct FormScene : CanvasScene {
  // The base builds the composition before this body registers the images and the form asset, so
  // the form cannot be found at that stage. Resolving the references at the end, once the assets
  // exist, is what loads it.
  explicit FormScene(const std::string& extra = "")
      : CanvasScene(CanvasElement("c", Value("canvas_width", "128") + Value("canvas_height", "64"),
                                  FormElement(extra))) {
    document.AddImage(u"red", 20, 10, 0xFFFF0000);
    document.AddImage(u"green", 20, 10, 0xFF00FF00);
    document.AddImage(u"blue", 20, 10, 0xFF0000FF);
    document.AddBasicForm(u"forms", kButtonFormDocument);
    canvas = Canvas(u"c");
    form = ControllerOf<S3DCanvasBasicFormController>(u"c", u"f");
    if (canvas != nullptr) {
      canvas->ResolveAllReferences(composition.get());
    }
  }
  // Looked up afresh on each call, because changing either id replaces the form and its items.
  // Gives null when there is no controller, form or "ok" item.
  ZGLBasicForm::Button* Button() const {
    return form != nullptr && form->GetForm() != nullptr ? vkl_cast<ZGLBasicForm::Button>(form->GetForm()->FindItem(u"ok"))
                                                         : nullptr;
  }
  // Reads what the last frame left in the canvas's buffer, so the buffer must have been created,
  // and a change of state shows only after Drawn().
  uint32_t Pixel(int x, int y) {
    ZorvikGL::ZGLImageObject* buffer = canvas->GetBuffer()->GetFinalImage(ZorvikGL::ZGLSprite::viewMono);
    return paint_test::ReadPaintPixel(*buffer, x, y);
  }
  // The next frame, drawn.
  void Drawn() {
    canvas->PostUpdateRect(nullptr);
    Frame();
  }
  S3DCanvasSerializer* canvas = nullptr;
  S3DCanvasBasicFormController* form = nullptr;
};

TEST(CanvasFormController, RowsAndTheTag) {
  ComposerTest::EngineScope engine;
  S3DCanvasBasicFormController form;
  const struct {
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {{"form_rsrc", 9, 0x1015},   {"form_id", 9, 0x1015},     {"form_x", 7, 0x1401}, {"form_y", 7, 0x1401},
              {"form_width", 7, 0x1401}, {"form_height", 7, 0x1401}, {"cmd_ref_pos", 8, 0x1101}};
  // The form's own seven rows follow six inherited ones. The tests below use these indexes: 6 and
  // 7 the resource and form ids, 8 to 11 the rectangle, 12 cmd_ref_pos; of the inherited ones, 0
  // is the position, 4 the transparency and 5 the visibility.
  ASSERT_EQ(form.GetParameterCount(), 13u);
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(ComposerTest::Utf8(form.GetParameterID(6 + i)), rows[i].id);
    EXPECT_EQ(form.GetParameterType(6 + i), rows[i].type) << rows[i].id;
    EXPECT_EQ(form.GetParameterAttributes(6 + i), rows[i].attributes) << rows[i].id;
  }
  // Checks both that the flag is set and that its value is 0x20; a clear flag would give 0.
  EXPECT_EQ(form.GetFlags() & S3DSceneComposer::Controller::flagFrameUpdate, 0x20u);
  EXPECT_EQ(form.GetForm(), nullptr);
  for (uint32_t i = 8; i <= 11; ++i) {
    EXPECT_EQ(form.GetIntegerParameter(i), 0);
  }
  EXPECT_FALSE(form.GetBooleanParameter(12));
  EXPECT_NE(form.GetCategoryName(1), nullptr);
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<Controller> created(manager.CreateController(u"canvas_form"));
  EXPECT_NE(dynamic_cast<S3DCanvasBasicFormController*>(created.get()), nullptr);
  EXPECT_EQ(std::string(S3DCanvasBasicFormController::m_RuntimeClass.m_pszClassName),
            "ZorvikGL::S3DCanvasBasicFormController");
}

TEST(CanvasFormController, TheFormLoadsByItsTwoIdsAndRebuildsWhenEitherChanges) {
  FormScene s;
  ASSERT_NE(s.form, nullptr);
  ASSERT_NE(s.form->GetForm(), nullptr) << "loaded at the reference pass, after the assets";
  EXPECT_NE(s.Button(), nullptr);
  const int32_t rect[] = {30, 20, 64, 40};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.form->GetIntegerParameter(8 + i), rect[i]);
    // The write is ignored without an error; the value read back is still the form's own.
    s.form->SetIntegerParameter(8 + i, 999);
    EXPECT_EQ(s.form->GetIntegerParameter(8 + i), rect[i]) << "read-only";
  }
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(s.form->GetParameterEnumeration(6, names));
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(ComposerTest::Utf8(names[0]->GetString()), "forms");
  SSystem::SObjectArray<SSystem::SString> forms;
  EXPECT_TRUE(s.form->GetParameterEnumeration(7, forms));
  ASSERT_EQ(forms.GetLength(), 2u);
  EXPECT_EQ(ComposerTest::Utf8(forms[0]->GetString()), "main");
  EXPECT_EQ(ComposerTest::Utf8(forms[1]->GetString()), "other");
  SSystem::SObjectArray<SSystem::SString> none;
  EXPECT_FALSE(s.form->GetParameterEnumeration(8, none));

  // The same id does not rebuild; another does.
  ZGLBasicForm* first = s.form->GetForm();
  s.form->SetCommandParameter(7, u"main");
  // The same address shows that the form was kept, along with any state its items hold.
  EXPECT_EQ(s.form->GetForm(), first);
  s.form->SetCommandParameter(7, u"other");
  ASSERT_NE(s.form->GetForm(), nullptr);
  // The width of "other" tells the forms apart; an address would not, since a new form may be
  // allocated where the old one was.
  EXPECT_EQ(s.form->GetIntegerParameter(10), 3);
  EXPECT_EQ(ComposerTest::Utf8(s.form->GetCommandParameter(7)), "other");

  // An id the resource does not hold: an empty form whose rectangle reads 0.
  s.form->SetCommandParameter(7, u"missing");
  ASSERT_NE(s.form->GetForm(), nullptr);
  EXPECT_EQ(s.form->GetForm()->GetItemCount(), 0u);
  for (uint32_t i = 8; i <= 11; ++i) {
    EXPECT_EQ(s.form->GetIntegerParameter(i), 0);
  }
  // The point (15, 15) lies on the button of "main", so a hit here would mean that the old form
  // still answers.
  EXPECT_FALSE(s.form->HitTest({15.0, 15.0}));
  // No form id, or an unknown resource: no form.
  s.form->SetCommandParameter(7, nullptr);
  // A null id drops the form but keeps the resource, unlike the unknown id above, which leaves an
  // empty form.
  EXPECT_EQ(s.form->GetForm(), nullptr);
  EXPECT_NE(s.form->GetFormResource(), nullptr);
  s.form->SetCommandParameter(7, u"main");
  s.form->SetCommandParameter(6, u"nothing");
  // An unknown resource drops both form and resource, yet the form id "main" stays set. That is
  // why restoring the resource id alone, further down, brings the button back.
  EXPECT_EQ(s.form->GetForm(), nullptr);
  EXPECT_EQ(s.form->GetFormResource(), nullptr);
  SSystem::SObjectArray<SSystem::SString> empty;
  // The row still counts as enumerable without a resource: the call succeeds with an empty list.
  EXPECT_TRUE(s.form->GetParameterEnumeration(7, empty));
  EXPECT_EQ(empty.GetLength(), 0u);
  s.form->SetCommandParameter(6, u"forms");
  EXPECT_NE(s.Button(), nullptr);
}

TEST(CanvasFormController, PressAndReleaseReachTheButtonInOrderThroughTheCanvas) {
  FormScene s;
  ASSERT_NE(s.Button(), nullptr);
  FormItemRecorder recorder;
  // The button keeps a bare pointer to this local, which is destroyed before the scene, so the
  // listener is cleared at the end of the test.
  s.Button()->m_pListener = &recorder;
  EXPECT_TRUE(s.canvas->IsHitSprite(15.0, 15.0));
  EXPECT_FALSE(s.canvas->IsHitSprite(5.0, 5.0));
  EXPECT_TRUE(s.canvas->OnMouseMove(15.0, 15.0, 0, 0));
  EXPECT_EQ(s.Button()->GetButtonState(), ZGLBasicForm::Button::stateHovered);
  // The button's corner is at (10, 10), so the handler hears the press at (15 - 10, 12 - 10),
  // recorded as "down 5 2 0".
  EXPECT_TRUE(s.canvas->OnButtonDown(15.0, 12.0, 0, 0));
  EXPECT_EQ(s.Button()->GetButtonState(), ZGLBasicForm::Button::statePressing);
  EXPECT_TRUE(s.canvas->OnButtonUp(16.0, 12.0, 0, 0));
  EXPECT_EQ(s.Button()->GetPressCount(), 1);
  // The canvas passes the wheel on in units of 256: -512 becomes -2.0.
  EXPECT_TRUE(s.canvas->OnMouseWheel(-512, 15.0, 15.0, 0, 0));
  const std::vector<std::string> expected = {"move", "down 5 2 0", "up 0", "wheel -2.000000"};
  EXPECT_EQ(recorder.Events(), expected);
  // Released outside every item: not consumed.
  EXPECT_FALSE(s.form->OnButtonUp(60.0, 40.0, 0));
  // These two calls go straight to the controller. (60, 40) is outside the button, which covers
  // (10, 10) to (30, 20).
  EXPECT_FALSE(s.form->OnButtonDown(60.0, 40.0, 0));
  s.Button()->m_pListener = nullptr;
}

TEST(CanvasFormController, InputNeedsTheFormShownAndBelowTransparency0999ButLeaveAlwaysClearsHover) {
  // The limit itself, 0.999, already refuses input, and values outside 0 to 1 follow the same
  // comparison: -1 takes input, 2 does not. NaN must refuse too, so the check has to be written as
  // "below 0.999"; a test for "at least 0.999" would let NaN through.
  const struct {
    double transparency;
    bool visible;
    bool takes;
  } cases[] = {{0.0, true, true},   {0.998, true, true},  {0.999, true, false}, {1.0, true, false},
               {0.0, false, false}, {NAN, true, false},   {-1.0, true, true},   {2.0, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.transparency << (c.visible ? " shown" : " hidden"));
    // A new scene for each case, so that press counts and hover start from nothing.
    FormScene s;
    ASSERT_NE(s.Button(), nullptr);
    // Hovered while it takes input.
    ASSERT_TRUE(s.form->OnMouseMove(15.0, 15.0));
    ASSERT_EQ(s.Button()->GetButtonState(), ZGLBasicForm::Button::stateHovered);
    // Changed only after the button is hovered, so the refusing cases begin with a hover that
    // later moves can no longer clear.
    s.form->SetScalarParameter(4, c.transparency);
    s.form->SetBooleanParameter(5, c.visible);
    EXPECT_EQ(s.form->HitTest({15.0, 15.0}), c.takes);
    EXPECT_EQ(s.form->OnMouseMove(16.0, 15.0), c.takes);
    EXPECT_EQ(s.form->OnMouseWheel(16.0, 15.0, 1.0f), false) << "a button has no wheel";
    EXPECT_EQ(s.form->OnButtonDown(16.0, 15.0, 0), c.takes);
    EXPECT_EQ(s.form->OnButtonUp(16.0, 15.0, 0), c.takes);
    EXPECT_EQ(s.Button()->GetPressCount(), c.takes ? 1 : 0);
    // Must work even when other input is refused; otherwise a form hidden under the pointer would
    // keep its button hovered.
    s.form->OnMouseLeave();
    EXPECT_EQ(s.form->GetForm()->GetHoveredItem(), nullptr);
    EXPECT_EQ(s.Button()->GetButtonState(), ZGLBasicForm::Button::stateNormal);
  }
}

TEST(CanvasFormController, ThePlacementMovesTheDrawingButNotTheInput) {
  FormScene s(Value("position", "100 0 0"));
  ASSERT_NE(s.Button(), nullptr);
  ASSERT_EQ(s.canvas->CreateBuffer(128, 64, 0, 32, 0, false, false, 2), 0);
  s.Drawn();
  // The button covers x from 10 to 29 on the form, so 110 to 129 when moved by 100. The canvas
  // ends at 127, which is the last column that can be read, and 109 is the first one clear of the
  // button.
  EXPECT_EQ(s.Pixel(115, 15), 0xFFFF0000u) << "the button drawn 100 pixels to the right";
  EXPECT_EQ(s.Pixel(15, 15), 0u);
  EXPECT_EQ(s.Pixel(109, 15), 0u);
  EXPECT_EQ(s.Pixel(127, 15), 0xFFFF0000u) << "its 20 pixels from 110";
  EXPECT_EQ(s.Pixel(115, 21), 0u) << "10 pixels high from 10";
  // Input is tested at the unshifted canvas point.
  EXPECT_TRUE(s.form->HitTest({15.0, 15.0}));
  EXPECT_FALSE(s.form->HitTest({115.0, 15.0}));
  // The pressed state is what the next frame draws.
  EXPECT_TRUE(s.canvas->OnButtonDown(15.0, 15.0, 0, 0));
  s.Drawn();
  EXPECT_EQ(s.Pixel(115, 15), 0xFF00FF00u);
  EXPECT_TRUE(s.canvas->OnButtonUp(15.0, 15.0, 0, 0));
  // After the release the pointer still counts as over the button, so without the leave the next
  // frame would show the hovered picture instead of the normal red one.
  s.canvas->OnMouseLeave(0, 0);
  s.Drawn();
  EXPECT_EQ(s.Pixel(115, 15), 0xFFFF0000u);
  // Fully transparent: nothing drawn.
  s.form->SetScalarParameter(4, 1.0);
  s.Drawn();
  EXPECT_EQ(s.Pixel(115, 15), 0u);
}

TEST(CanvasFormController, MovingToTheFormPositionTakesTheFormsCoordinates) {
  FormScene s(Value("position", "5 6 7"));
  ASSERT_NE(s.form->GetForm(), nullptr);
  // The row acts as a command: writing true moves the controller to the form's x and y with z set
  // to 0, and it reads false again afterwards. The starting position (5, 6, 7) differs on all
  // three axes, so each change can be seen.
  s.form->SetBooleanParameter(12, true);
  EXPECT_EQ(s.form->GetPosition().x, 30.0);
  EXPECT_EQ(s.form->GetPosition().y, 20.0);
  EXPECT_EQ(s.form->GetPosition().z, 0.0);
  EXPECT_FALSE(s.form->GetBooleanParameter(12));
  // Without a form nothing moves.
  s.form->SetCommandParameter(7, u"");
  // A known position set after the form is gone: had the command still acted, z would no longer be
  // 3.
  s.form->SetVectorParameter(0, {1.0, 2.0, 3.0});
  s.form->SetBooleanParameter(12, true);
  EXPECT_EQ(s.form->GetPosition().x, 1.0);
  EXPECT_EQ(s.form->GetPosition().z, 3.0);
}

TEST(CanvasFormController, TheFrameUpdateAdvancesTheFormsAnimations) {
  FormScene s;
  ASSERT_NE(s.form->GetForm(), nullptr);
  // A listener that counts its ticks and stays.
  struct Ticker : ZGLBasicForm::TimerListener {
    int OnTick(ZGLBasicForm*, uint32_t elapsed) override {
      total += elapsed;
      // Keeps the ticker on the form for the second update; the test reads total after both.
      return ZGLBasicForm::tickKeep;
    }
    uint32_t total = 0;
  };
  auto* ticker = new Ticker;
  s.form->GetForm()->AddAnimation(ticker);
  // Cleared first, so that the final IsUpdated() can be true only through the updates that follow.
  s.form->GetForm()->SetUpdated(false);
  s.form->OnUpdate(nullptr, nullptr, 16);
  s.form->OnUpdate(nullptr, nullptr, 17);
  // The elapsed times reach the listener unchanged, 16 + 17 = 33.
  EXPECT_EQ(ticker->total, 33u);
  EXPECT_TRUE(s.form->GetForm()->IsUpdated());
}

}  // namespace
