// The script classes "ButtonSprite", "MessageSprite" and "RenderableSprite"
// driven by scripts against engine sprites driven directly: styles made by
// the create functions (short lists included) and read back, the button
// listener's default answers and script handlers, the message's reveal
// state and view-action style, and the renderable sprite's hooks (hit
// tests, update rectangles, exceptions, a script object let go of while
// another thread runs its frames).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "common/palimor/classes/pl_renderable_sprite_class.h"
#include "common/palimor/classes/pl_sprite_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_console.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_message.h"
#include "common/zorvikgl/paint_test_support.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "sprite_test_support.h"
#include "script_result.h"
#include "support/string_conversions.h"

namespace pl_widget_sprite_classes_test {

using ZorvikGL::ZGLSprite;
using ZorvikGL::ZGLSpriteButton;

class PLWidgetSpriteTest : public sprite_test::SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    sprite_test::WarmFontConfig();
    NewMachine();
  }
  void TearDown() override {
    EndMachine();
    SpriteFixture::TearDown();
  }
  void NewMachine() {
    machine = new Palimor::PLVirtualMachine;
    // Core, 2D, 3D (the renderable sprite), sprites and sound (AudioPlayer).
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x79));
    context = new Palimor::PLContext(machine);
    Run("var result;");
  }
  void EndMachine() {
    delete context;
    context = nullptr;
    machine->Shutdown();
    Palimor::PLObject::Release(machine);
    machine = nullptr;
  }
  // Runs source (single quotes stand for double quotes): the text of
  // `result`, or "!" and the exception's message.
  std::string Run(std::string source) {
    return ZorvikTest::RunScriptForResult(machine, context, std::move(source));
  }
  // The engine sprite of a script global (owned by the script object).
  ZGLSprite* SpriteOf(const char16_t* global) {
    Palimor::PLObject* value = machine->GetMember(context, global);
    ZGLSprite* sprite = Palimor::PLSpriteClass::GetSpriteArg(value);
    context->ReleaseObject(value);
    return sprite;
  }
  ZGLSpriteButton* ButtonOf(const char16_t* global) { return vkl_cast<ZGLSpriteButton>(SpriteOf(global)); }
  // A RenderableSprite class R of those members (Other: a script class
  // beside it) as the global `sprite`, `log` empty: "1", or the failure.
  std::string NewRenderableOf(const std::string& members) {
    return Run("var log = ''; class Other {} class R extends RenderableSprite {" + members +
               "} var sprite = new R(); result = 1;");
  }

  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
};

// The parts of a style the create functions fill, per slot.
std::string StyleText(const ZGLSpriteButton::ButtonStyle& style) {
  std::string text = std::to_string(style.type) + (style.hitRect ? " hit" : " nohit") + " mask " +
                     std::to_string(style.statusMask) + ":";
  for (int n = 0; n < ZGLSpriteButton::statusCount; ++n) {
    text += " " + std::to_string(style.backColors[n]) + "/" + (style.textStyles[n].decoration.rgbaBody == 0xFFFFFFFFu ? std::string("-")
                                                                    : std::to_string(style.textStyles[n].decoration.rgbaBody)) +
            (style.images[n].pImage != nullptr ? "i" : "");
  }
  return text;
}

constexpr const char* kImages =
    "var a = new Image(); a.createImage(4, 4); var b = new Image(); b.createImage(4, 4);"
    "var style = new TextSprite.TextStyle(); var size = new Size(); size.w = 30; size.h = 20;"
    "var button = new ButtonSprite();";

TEST_F(PLWidgetSpriteTest, CreateFunctionsAnswerTrueAndShortListsLeaveTheRestEmpty) {
  struct Row {
    const char* script;
    const char* result;
    const char* style;
  };
  const Row rows[] = {
      // Lists shorter than the mask's statuses: the slots they lack take no
      // image and colour 0, nothing is read past the lists.
      {"result = button.createSimpleImageButton([a], true);", "true",
       "0 hit mask 71: 0/-i 0/- 0/- 0/- 0/- 0/- 0/- 0/-"},
      {"result = button.createSimpleImageButton([a, b], false, null, 5);", "true",
       "0 nohit mask 5: 0/-i 0/- 0/- 0/- 0/- 0/- 0/- 0/-"},
      {"var colors = new int[2]; colors[0] = 7; colors[1] = 9;"
       "result = button.createSimpleRectButton(size, colors);", "true",
       "0 hit mask 71: 7/- 9/- 0/- 0/- 0/- 0/- 0/- 0/-"},
  };
  for (const Row& row : rows) {
    EndMachine();
    NewMachine();
    EXPECT_EQ(Run(std::string(kImages) + row.script), row.result) << row.script;
    ZGLSpriteButton* button = ButtonOf(u"button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(StyleText(button->GetButtonStyle()), row.style) << row.script;
  }
}

TEST_F(PLWidgetSpriteTest, AStyleReadBackAndSetAgainKeepsEveryPart) {
  EXPECT_EQ(Run("var s = new ButtonSprite.ButtonStyle(); result = '' + s.typeButton + ' ' + s.flagHitRect + ' ' +"
                "s.maskStatus + ' ' + (s.imgMask == null) + ' ' + s.imgButton.length() + ' ' + s.textStyle.length() +"
                "' ' + s.rgbaBackColor.length();"),
            "0 false 0 true 8 8 8");
  EXPECT_EQ(Run(std::string(kImages) +
                "button.createSimpleImageButton([a, b], true, a, 3, ButtonSprite.typeRadio);"
                "var st = button.getButtonStyle(); st.rgbaBackColor[1] = 0x11223344; st.maskStatus = 0x43;"
                "var other = new ButtonSprite(); other.setButtonStyle(st); other.setButtonStyle(null);"
                "var again = other.getButtonStyle();"
                "result = '' + again.typeButton + ' ' + again.flagHitRect + ' ' + again.maskStatus + ' ' +"
                "(again.imgMask != null) + ' ' + (again.imgButton[0] != null) + ' ' + (again.imgButton[1] != null) +"
                "' ' + (again.imgButton[2] == null) + ' ' + again.rgbaBackColor[1] + ' ' +"
                "again.imgButton[0].getImageSize().w;"),
            "2 true 67 true true true true 287454020 4");
  ZGLSpriteButton* other = ButtonOf(u"other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetButtonStyle().backColors[1], 0x11223344u);
  EXPECT_NE(other->GetButtonStyle().hitMask.pImage, nullptr);
  // A prohibition list a script sets reaches the button, which keeps it
  // after the script's style value has gone.
  EXPECT_EQ(Run("var ruled = new TextSprite.TextStyle(); ruled.context.strProhibition = 'xyz';"
                "var ruledButton = new ButtonSprite(); ruledButton.createSimpleTextButton(ruled, size, null, null);"
                "ruled = null; result = ruledButton.getButtonStyle().textStyle[0].context.strProhibition;"),
            "xyz");
  const char16_t* rule = ButtonOf(u"ruledButton")->GetButtonStyle().textStyles[0].context.strProhibition;
  ASSERT_NE(rule, nullptr);
  EXPECT_TRUE(std::u16string(rule) == u"xyz");
}

TEST_F(PLWidgetSpriteTest, ConstantsStatusAndSettersReachTheEngineButton) {
  EXPECT_EQ(Run("result = '' + ButtonSprite.typeRadio + ButtonSprite.statusInvalid + ButtonSprite.statusCount + ' ' +"
                "ButtonSprite.flagNormal4Buttons + ' ' + ButtonSprite.flagAllStatus + ' ' + ButtonSprite.flagPushDisabled;"),
            "2-18 71 255 128");
  EXPECT_EQ(Run(std::string(kImages) +
                "button.createSimpleImageButton([a, b, a, b], false, null, 15); button.setButtonStatus(2);"
                "var img = button.newButtonImageReference(ButtonSprite.statusPushed);"
                "var none = button.newButtonImageReference(ButtonSprite.statusDisabled);"
                "button.enableDrag(true); button.setButtonRepeat(true, 300, 50); button.setButtonSize(12, 9);"
                "result = '' + button.getButtonStatus() + ' ' + (img != null) + ' ' + (none != null);"),
            "0 true true");
  // The status as an engine button given the same call works it out.
  ZGLSpriteButton* button = ButtonOf(u"button");
  ASSERT_NE(button, nullptr);
  ZGLSpriteButton direct;
  direct.CreateSimpleImageButton(nullptr, false, nullptr, 15, 0);
  direct.UpdateStatus(2);
  EXPECT_EQ(button->GetStatus(), direct.GetStatus());
  EXPECT_TRUE(button->IsButtonPushing() == direct.IsButtonPushing());
}

// The engine's listener calls reach the script handlers; without a
// handler the defaults answer (false: the push is not handled).
TEST_F(PLWidgetSpriteTest, ListenerHandlersAnswerAndDefaultsLeaveThePushUnhandled) {
  ASSERT_EQ(Run("var log = '';"
                "class L extends ButtonSprite.Listener {"
                "  function onButtonPushed(ButtonSprite b, boolean repeat) { log = log + 'push ' + repeat + ';';"
                "    return true; }"
                "  function onBeginDrag(ButtonSprite b, double x, double y) { log = log + 'drag ' + x + ';';"
                "    throw 'no'; } }"
                "class Quiet extends ButtonSprite.Listener {}"
                "var loud = new L(); var quiet = new Quiet(); var button = new ButtonSprite();"
                "button.attachButtonListener(loud); var plain = new ButtonSprite(); plain.attachButtonListener(quiet);"
                "result = '' + quiet.onButtonPushed(plain, false) + ' ' + quiet.onChangedButtonStatus(plain) + ' ' +"
                "quiet.onBeginDrag(plain, 1, 2);"),
            "false false null");
  ZGLSpriteButton* button = ButtonOf(u"button");
  ZGLSpriteButton* plain = ButtonOf(u"plain");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(button->GetButtonListener(), nullptr);
  EXPECT_TRUE(button->GetButtonListener()->OnButtonPushed(button, true));
  button->GetButtonListener()->OnBeginDrag(button, 3.5, 1);
  button->GetButtonListener()->OnChangedButtonStatus(button);
  EXPECT_FALSE(plain->GetButtonListener()->OnButtonPushed(plain, false));
  EXPECT_EQ(Run("result = log;"), "push true;drag 3.5;");
  // A listener the script lets go of hears no more.
  ASSERT_EQ(Run("loud = null; result = 1;"), "1");
  EXPECT_FALSE(button->GetButtonListener()->OnButtonPushed(button, false));
  EXPECT_EQ(Run("result = log;"), "push true;drag 3.5;");
}

// What an engine message sprite answers for the same calls as the script's.
std::string ExpectedTextState() {
  ZorvikGL::ZGLSpriteMessage message;
  ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
  std::string text = message.GetCircumscribedRect(&rect) ? "true" : "false";
  message.AddMessageText(u"a<b>c");
  text += " " + std::to_string(message.GetMessageCharacterCount());
  text += message.IsMessagePending() ? " true" : " false";
  message.FlushMessage();
  text += message.IsMessagePending() ? " true" : " false";
  const bool got = message.GetCircumscribedRect(&rect);
  text += got ? " true" : " false";
  text += got && rect.right >= rect.left ? " true" : " false";
  message.ClearMessage();
  text += message.IsMessagePending() ? " true" : " false";
  return text + " " + std::to_string(message.GetMessageCharacterCount());
}

TEST_F(PLWidgetSpriteTest, MessageStylesAndRevealStateFollowTheEngineSprite) {
  EXPECT_EQ(Run("var v = new MessageSprite.ViewActionStyle(); result = '' + v.msecPerChar + ' ' + v.msecFade + ' ' +"
                "v.zRotation + ' ' + (v.vMove != null) + ' ' + (v.vZoom != null);"),
            "0 0 0. true true");
  EXPECT_EQ(Run("var m = new MessageSprite(); var v2 = new MessageSprite.ViewActionStyle(); v2.msecPerChar = 40;"
                "v2.msecFade = 100; v2.vMove.x = 1.1; v2.zRotation = 0.5; m.setViewActionStyle(v2);"
                "var back = m.getViewActionStyle(); var w = new MessageSprite.ViewActionStyle(); w.vZoom = null;"
                "var m2 = new MessageSprite(); m2.setViewActionStyle(w); var z = m2.getViewActionStyle();"
                "result = '' + back.msecPerChar + ' ' + back.msecFade + ' ' + (back.vMove.x == 1.1) + ' ' +"
                "(back.vMove.x > 1.0999) + ' ' + back.zRotation + ' ' + z.vZoom.x + ' ' + z.vZoom.y;"),
            "40 100 false true 0.5 1. 1.");
  EXPECT_EQ(Run("m = new MessageSprite(); var r = new Rect();"
                "var e = m.getCircumscribedRect(r); m.addMessageText('a<b>c'); var n = m.getMessageCharacterCount();"
                "var pend = m.isMessagePending(); m.flushMessage(); var after = m.isMessagePending();"
                "var got = m.getCircumscribedRect(r);"
                "m.clearMessage(); result = '' + e + ' ' + n + ' ' + pend + ' ' + after + ' ' + got + ' ' +"
                "(r.w > 0) + ' ' + m.isMessagePending() + ' ' + m.getMessageCharacterCount();"),
            ExpectedTextState());
  EXPECT_EQ(Run("m = new MessageSprite(); m.addMessageXML('a<b>c</b>'); m.flushMessage();"
                "result = '' + m.getMessageCharacterCount();"),
            "2");
  EXPECT_EQ(Run("m = new MessageSprite(); var f = m.getRubyFontStyle(); m.setRubyFontStyle(f);"
                "var t = m.getTextStyle(); m.setTextStyle(t); m.setTextStyle(null);"
                "result = '' + (f != null) + ' ' + (t != null) + ' ' + (m.getAttachedSkin() == null);"),
            "true true true");
}

// The pixels a message sprite draws into a new 200 x 60 target.
std::vector<uint32_t> MessagePixels(ZorvikGL::ZGLSpriteMessage& message) {
  auto target = paint_test::MakePaintImage(200, 60, 0);
  ZorvikGL::ZGLPaintBuffer painter;
  painter.SetPaintFlags(0);
  EXPECT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  message.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  return paint_test::ReadPaintPixels(*target);
}

// A markup text revealed character by character: after each number of
// frames the script's sprite draws what an engine sprite given the same
// calls draws.
TEST_F(PLWidgetSpriteTest, ARevealedMessageDrawsAsTheEngineSpriteAfterEachFrame) {
  ZorvikGL::ZGLSpriteText::TextStyle style;
  style.font = {0, 16, u"DejaVu Sans"};
  style.context.rectWritable = {0, 0, 199, 59};
  style.context.pitchLine = 20;
  ASSERT_EQ(Run("var m = new MessageSprite(); var v = new MessageSprite.ViewActionStyle(); v.msecPerChar = 60;"
                "v.msecFade = 40; v.vMove.x = 6; v.vZoom.x = 2; v.vZoom.y = 2; v.zRotation = 0.25;"
                "m.setViewActionStyle(v); result = 1;"),
            "1");
  auto* script = vkl_cast<ZorvikGL::ZGLSpriteMessage>(SpriteOf(u"m"));
  ASSERT_NE(script, nullptr);
  script->SetTextStyle(style);
  ASSERT_EQ(Run("m.addMessageXML('Abc<br/>de'); result = 1;"), "1");
  ZorvikGL::ZGLSpriteMessage engine;
  engine.SetTextStyle(style);
  engine.SetViewActionStyle({60, 40, {6, 0}, {2, 2}, 0.25f});
  engine.AddMessageXML(u"Abc<br/>de");
  ASSERT_EQ(script->GetMessageCharacterCount(), engine.GetMessageCharacterCount());
  int withInk = 0;
  for (int frame = 0; frame < 12; ++frame) {
    const std::vector<uint32_t> pixels = MessagePixels(*script);
    EXPECT_EQ(pixels, MessagePixels(engine)) << "after " << frame << " frames";
    withInk += std::any_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return (pixel >> 24) != 0; });
    script->FrameUpdate(20);
    engine.FrameUpdate(20);
  }
  EXPECT_GT(withInk, 3);
  EXPECT_EQ(script->IsMessagePending(), engine.IsMessagePending());
}

constexpr const char* kRenderable =
    "var log = '';"
    "class R extends RenderableSprite {"
    "  function onTimer(int msec) { log = log + 't' + msec + ';'; }"
    "  function getRenderRect(Rect rect) { rect.x = 10; rect.y = 20; rect.w = 5; rect.h = 5; return true; }"
    "  function isHitTest(double x, double y) { return x > 100; }"
    "  function onRender(Object render, int view) { log = log + 'r' + view + ';';"
    "    throw 'drawn'; } }"
    "class Plain extends RenderableSprite {}"
    "var sprite = new R(); var plain = new Plain();";

TEST_F(PLWidgetSpriteTest, RenderableHooksAnswerHitTestsRectanglesAndFrames) {
  ASSERT_EQ(Run(std::string(kRenderable) + "result = 1;"), "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ZGLSprite* plain = SpriteOf(u"plain");
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(sprite->IsHitSprite(101, 0));
  EXPECT_FALSE(sprite->IsHitSprite(50, 0));
  EXPECT_FALSE(plain->IsHitSprite(101, 0));
  ZorvikGL::ZGLRect rect = {0, 0, 0, 0};
  EXPECT_FALSE(plain->GetUpdateRect(&rect));
  ASSERT_TRUE(sprite->GetUpdateRect(&rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 14);
  EXPECT_EQ(rect.bottom, 24);
  sprite->FrameUpdate(16);
  sprite->DrawChildren(nullptr, -1);
  sprite->FrameUpdate(17);
  // The exception of onRender is dropped with its call; the next frame
  // still runs.
  EXPECT_EQ(Run("result = log;"), "t16;r-1;t17;");
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Run("result = '' + RenderableSprite.s3dMonoview + RenderableSprite.s3dLeftView +"
                "RenderableSprite.errorStdOut + ' ' + plain.getRenderRect(new Rect()) + plain.isHitTest(1, 2);"),
            "-111 falsefalse");
}

// A hook that calls into its own sprite runs the sprite's other hooks
// inside its own call, on the same thread: the gate it holds lets it in
// again, and each frame answers the same.
TEST_F(PLWidgetSpriteTest, AHookThatCallsItsOwnSpriteRunsTheOtherHooksInside) {
  ASSERT_EQ(Run("var log = '';"
                "class R extends RenderableSprite {"
                "  function onTimer(int msec) { var r = getRectangle(); var hit = isHitSprite(101, 0);"
                "    log = log + 't' + msec + ':' + r.x + ',' + r.w + (hit ? 'h' : 'm') + ';'; }"
                "  function getRenderRect(Rect rect) { log = log + 'g'; rect.x = 10; rect.y = 20; rect.w = 5;"
                "    rect.h = 5; return true; }"
                "  function isHitTest(double x, double y) { log = log + 'i'; return x > 100; } }"
                "var sprite = new R(); result = 1;"),
            "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  sprite->FrameUpdate(16);
  sprite->FrameUpdate(17);
  EXPECT_EQ(Run("result = log;"), "git16:10,5h;git17:10,5h;");
  EXPECT_FALSE(context->HasException());
}

// The timer hook's argument is the frame's own value whatever the hooks
// before kept of theirs: a typed or untyped parameter, held in a member,
// an array or a global past its call.
TEST_F(PLWidgetSpriteTest, TimerHooksKeepingTheirArgumentsSeeEachFramesValue) {
  ASSERT_EQ(Run("var last; class A extends RenderableSprite { var all = []; var held;"
                "  function onTimer(msec) { all.push(msec); held = msec; last = msec; } }"
                "class B extends RenderableSprite { var text = '';"
                "  function onTimer(int msec) { text = text + msec + ','; last = msec; } }"
                "var a = new A(); var b = new B(); result = 1;"),
            "1");
  ZGLSprite* a = SpriteOf(u"a");
  ZGLSprite* b = SpriteOf(u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (uint32_t msec : {16u, 17u, 18u}) {
    a->FrameUpdate(msec);
  }
  EXPECT_EQ(Run("result = '' + a.all + ' ' + a.held + ' ' + last;"), Run("result = '' + [16, 17, 18] + ' 18 18';"));
  for (uint32_t msec : {5u, 6u, 7u}) {
    b->FrameUpdate(msec);
  }
  EXPECT_EQ(Run("result = b.text + ' ' + last + ' ' + a.held;"), "5,6,7, 7 18");
}

// A hook is the method its object's class has under the hook's name: one
// a script base class wrote, or the subclass's own over it.
TEST_F(PLWidgetSpriteTest, HooksRunTheMethodsTheirClassInheritsOrOverrides) {
  ASSERT_EQ(Run("var log = '';"
                "class A extends RenderableSprite { function onTimer(int msec) { log = log + 'a' + msec; }"
                "  function getRenderRect(Rect rect) { rect.x = 1; rect.y = 2; rect.w = 3; rect.h = 4; return true; } }"
                "class B extends A { function onTimer(int msec) { log = log + 'b' + msec; } }"
                "var a = new A(); var b = new B(); result = 1;"),
            "1");
  ZGLSprite* a = SpriteOf(u"a");
  ZGLSprite* b = SpriteOf(u"b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->FrameUpdate(3);
  b->FrameUpdate(4);
  EXPECT_EQ(Run("result = log;"), "a3b4");
  ZorvikGL::ZGLRect rect = {0, 0, 0, 0};
  ASSERT_TRUE(b->GetUpdateRect(&rect));
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.top, 2);
  EXPECT_EQ(rect.right, 3);
  EXPECT_EQ(rect.bottom, 5);
  EXPECT_FALSE(b->IsHitSprite(500, 500));
}

// A hook runs the overload a call by name would choose for its arguments,
// at every frame, whatever its parameters' classes (the choice kept between
// frames where only the arguments' classes decide it): typed, untyped, a
// number for the timer's Integer, a default after it, overloads that refuse
// before one accepts, and parameters that refuse every argument or cannot
// take it (an "Object" variable takes no Rect: the call's error dropped,
// the hook answering nothing). A class declared between frames changes no
// choice.
TEST_F(PLWidgetSpriteTest, HooksRunTheOverloadThatAcceptsTheirArgumentsAtEveryFrame) {
  struct Row {
    const char* hooks;  // the members of the class R
    const char* log;    // after frames of 5 and 6 msec, each asked for its rectangle
    bool rectangle;     // what each frame's rectangle hook answered
  };
  const Row rows[] = {
      {"function onTimer(int msec) { log = log + 'i' + msec; }"
       "function getRenderRect(Rect rect) { rect.w = 1; rect.h = 1; log = log + 'R'; return true; }",
       "i5Ri6R", true},
      {"function onTimer(msec) { log = log + 'u' + msec; }"
       "function getRenderRect(rect) { rect.w = 1; rect.h = 1; log = log + 'U'; return true; }",
       "u5Uu6U", true},
      {"function onTimer(double msec) { log = log + 'd' + msec; }"
       "function getRenderRect(Object rect) { rect.w = 1; rect.h = 1; log = log + 'O'; return true; }",
       "d5d6", false},
      {"function onTimer(int msec, int extra = 2) { log = log + 'e' + (msec + extra); }"
       "function getRenderRect(Rect rect, int extra = 1) { rect.w = extra; rect.h = 1; log = log + 'E'; return true; }",
       "e7Ee8E", true},
      {"function onTimer(String text) { log = log + 's'; } function onTimer(int msec) { log = log + 'n' + msec; }"
       "function getRenderRect(int n) { log = log + 'N'; return true; }"
       "function getRenderRect(Rect rect) { rect.w = 1; rect.h = 1; log = log + 'T'; return true; }",
       "n5Tn6T", true},
      {"function onTimer(String text) { log = log + 's'; }"
       "function getRenderRect(Other other) { log = log + 'X'; return true; }",
       "-", false},
      {"function onTimer(int a, int b) { log = log + 'b'; }"
       "function getRenderRect() { log = log + 'Z'; return true; }",
       "-", false},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(NewRenderableOf(row.hooks), "1") << row.hooks;
    ZGLSprite* sprite = SpriteOf(u"sprite");
    ASSERT_NE(sprite, nullptr);
    for (int msec = 5; msec <= 6; ++msec) {
      sprite->FrameUpdate(static_cast<uint32_t>(msec));
      ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
      EXPECT_EQ(sprite->GetUpdateRect(&rect), row.rectangle) << row.hooks;
      ASSERT_EQ(Run("class Other" + std::to_string(msec) + " {} result = 1;"), "1");
    }
    EXPECT_EQ(Run("result = log == '' ? '-' : log;"), row.log) << row.hooks;
    EXPECT_FALSE(context->HasException()) << row.hooks;
    EndMachine();
    NewMachine();
  }
}

// A hook's constants and methods are found again from one call to the next
// (its method kept per class, `true` and `null` kept as found nowhere): a
// class declared between frames changes neither, globals named as the
// constants change what the hooks read from then on.
TEST_F(PLWidgetSpriteTest, HooksReadTheirConstantsAnewOnceAGlobalTakesTheName) {
  ASSERT_EQ(Run("class R extends RenderableSprite {"
                "  function getRenderRect(Rect rect) { rect.x = 1; rect.y = 2; rect.w = 3; rect.h = 4; return true; }"
                "  function isHitTest(double x, double y) { return '' + null == 'null'; } }"
                "var sprite = new R(); result = 1;"),
            "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  struct Row {
    const char* between;  // run before the hooks are called again
    bool rectangle;
    bool hit;
  };
  const Row rows[] = {
      {"result = 1;", true, true},
      {"result = 1;", true, true},
      {"class Other { function getRenderRect(Rect rect) { return false; } } result = 1;", true, true},
      {"var true = 0; result = 1;", false, true},
      {"var null = 'x'; result = 1;", false, false},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Run(row.between), "1") << row.between;
    for (int call = 0; call < 3; ++call) {
      ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
      EXPECT_EQ(sprite->GetUpdateRect(&rect), row.rectangle) << row.between;
      EXPECT_EQ(sprite->IsHitSprite(50, 50), row.hit) << row.between;
    }
  }
}

// The hook's Rect is the sprite's own at every frame: a hook that kept it
// (in a member, an array, a global) reads the last frame's bytes at the
// next, and a frame whose hook throws or answers 0 gives no rectangle
// without ending the frames after it.
TEST_F(PLWidgetSpriteTest, RenderRectHooksThatKeepTheirRectReadItAtTheNextFrame) {
  ASSERT_EQ(Run("var kept; class R extends RenderableSprite { var held; var all = []; var n = 0; var seen = '';"
                "  function getRenderRect(Rect rect) {"
                "    if (held != null) seen = seen + held.x + '/' + all[all.length() - 1].x + '/' + kept.x + ',';"
                "    n = n + 1; rect.x = n; rect.y = 2; rect.w = 3; rect.h = 4; held = rect; all.push(rect); kept = rect;"
                "    if (n == 2) throw 'once'; if (n == 3) return 0; if (n == 4) return 1; return true; } }"
                "var sprite = new R(); result = 1;"),
            "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  const bool answers[] = {true, false, false, true, true};
  for (int frame = 0; frame < 5; ++frame) {
    ZorvikGL::ZGLRect rect = {0, 0, -1, -1};
    ASSERT_EQ(sprite->GetUpdateRect(&rect), answers[frame]) << frame;
    if (answers[frame]) {
      EXPECT_EQ(rect.left, frame + 1);
      EXPECT_EQ(rect.bottom, 5);
    }
  }
  EXPECT_FALSE(context->HasException());
  EXPECT_EQ(Run("result = sprite.seen + ' ' + sprite.held.x + sprite.all.length() + kept.x;"),
            "1/1/1,2/2/2,3/3/3,4/4/4, 555");
}

TEST_F(PLWidgetSpriteTest, RenderRectanglesSaturateAtTheEdgesOf32Bits) {
  ASSERT_EQ(Run("var x = 0; var y = 0; var w = 0; var h = 0;"
                "class R extends RenderableSprite { function getRenderRect(Rect rect) {"
                "  rect.x = x; rect.y = y; rect.w = w; rect.h = h; return true; } }"
                "var sprite = new R(); result = 1;"),
            "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  struct Row {
    const char* set;
    int32_t left, top, right, bottom;
  };
  const Row rows[] = {
      {"x = 0x7FFFFFF0; y = 0x7FFFFFFF; w = 0x7FFFFFFF; h = 100;", 0x7FFFFFF0, INT32_MAX, INT32_MAX, INT32_MAX},
      {"x = -0x80000000; y = -0x80000000; w = 0; h = -5;", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {"x = 3; y = 4; w = 1; h = 1;", 3, 4, 3, 4},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(Run(std::string(row.set) + "result = 1;"), "1");
    ZorvikGL::ZGLRect rect = {0, 0, 0, 0};
    ASSERT_TRUE(sprite->GetUpdateRect(&rect)) << row.set;
    EXPECT_EQ(rect.left, row.left) << row.set;
    EXPECT_EQ(rect.top, row.top) << row.set;
    EXPECT_EQ(rect.right, row.right) << row.set;
    EXPECT_EQ(rect.bottom, row.bottom) << row.set;
  }
}

TEST_F(PLWidgetSpriteTest, ErrorStdOutPrintsOneRecordPerException) {
  ASSERT_EQ(Run("class R extends RenderableSprite { function onTimer(int msec) { throw 'broken ' + msec; } }"
                "var sprite = new R(); sprite.setErrorMode(RenderableSprite.errorStdOut); result = 1;"),
            "1");
  auto* sprite = vkl_cast<Palimor::PLRenderableSpriteClass::Sprite>(SpriteOf(u"sprite"));
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->GetErrorMode(), 1);
  SSystem::SSmartBuffer out;
  ZorvikGL::cout.AttachFile(&out, false);
  sprite->FrameUpdate(5);
  ZorvikGL::cout.SetCharset(SSystem::SString::CHARSET_UTF8);
  ZorvikGL::cout.DetachFile();
  std::string printed(out.GetLength(), '\0');
  out.Seek(0, SSystem::SFileInterface::SeekBegin);
  out.Read(printed.data(), static_cast<unsigned>(printed.size()));
  EXPECT_EQ(printed.rfind("exception:broken 5\r\ncase.txt(1):", 0), 0u) << printed;
}

// The script lets go of its object while another thread runs its frames:
// no hook starts on the released object, none crashes, and the sprite goes.
TEST_F(PLWidgetSpriteTest, ReleasingTheObjectWhileFramesRunLeavesNoCrash) {
  for (int round = 0; round < 20; ++round) {
    EndMachine();
    NewMachine();
    ASSERT_EQ(Run("var ticks = 0; class R extends RenderableSprite { function onTimer(int msec) { ticks = ticks + 1; }"
                  "  function isHitTest(double x, double y) { return true; } }"
                  "var sprite = new R(); var root = new Sprite(); root.addChild(sprite); result = 1;"),
              "1");
    ZGLSprite* root = SpriteOf(u"root");
    ASSERT_NE(root, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread frameThread([&] {
      while (!stop.load()) {
        root->Lock(SSystem::WAIT_INFINITE);
        root->FrameUpdate(1);
        root->Unlock();
        frames.fetch_add(1);
      }
    });
    while (frames.load() < 3) {
      std::this_thread::yield();
    }
    ASSERT_EQ(Run("sprite = null; result = 1;"), "1");
    const int after = frames.load();
    while (frames.load() < after + 3) {
      std::this_thread::yield();
    }
    stop = true;
    frameThread.join();
    root->Lock(SSystem::WAIT_INFINITE);
    EXPECT_EQ(root->GetChildCount(), 0u);
    root->Unlock();
  }
}

// A sprite whose update rectangle runs another sprite's frame first: a
// hook that asks it for its rectangle runs its own sprite's frame again
// inside its own call, as a message loop run by a hook would.
class FrameInsideRectangle : public ZGLSprite {
 public:
  bool GetUpdateRect(ZorvikGL::ZGLRect* rect) override {
    if (target != nullptr) {
      target->FrameUpdate(99);
    }
    return ZGLSprite::GetUpdateRect(rect);
  }
  ZGLSprite* target = nullptr;
};

// The frame run inside a timer hook's call gives its hook an argument of
// its own: the outer call's parameter (a cell aimed at its argument) still
// reads the outer frame's value afterwards, in every frame.
TEST_F(PLWidgetSpriteTest, ATimerHookWhoseFrameRunsAgainInsideKeepsItsOwnArgument) {
  FrameInsideRectangle probe;
  context->ReleaseObject(
      machine->CreateMember(context, u"probe", Palimor::PLSpriteClass::NewBorrowedSprite(context, &probe)));
  ASSERT_EQ(Run("var log = ''; class R extends RenderableSprite { var depth = 0;"
                "  function onTimer(msec) { depth = depth + 1; if (depth == 1) probe.getRectangle();"
                "    log = log + msec + ';'; depth = depth - 1; } }"
                "var sprite = new R(); result = 1;"),
            "1");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  probe.target = sprite;
  for (uint32_t msec : {16u, 17u, 18u}) {
    sprite->FrameUpdate(msec);
  }
  probe.target = nullptr;
  EXPECT_EQ(Run("result = log;"), "99;16;99;17;99;18;");
  // The machine that lends the probe ends before the probe does.
  EndMachine();
  NewMachine();
}

// Threads running one sprite's frames under its lock take turns through its
// hooks (which share the sprite's context), a hook entering its own
// sprite's hit test on the way: every frame's hooks run whole, none is
// lost, and no thread waits for another for ever.
TEST_F(PLWidgetSpriteTest, ThreadsRunningOneSpritesFramesTakeTurnsThroughItsHooks) {
  constexpr int kFrames = 150;
  for (int threadCount : {2, 4}) {
    for (int round = 0; round < 20; ++round) {
      EndMachine();
      NewMachine();
      ASSERT_EQ(Run("var ticks = 0; var hits = 0; class R extends RenderableSprite {"
                    "  function onTimer(int msec) { ticks = ticks + msec; if (isHitSprite(101, 0)) hits = hits + 1; }"
                    "  function isHitTest(double x, double y) { return x > 100; } }"
                    "var sprite = new R(); result = 1;"),
                "1");
      ZGLSprite* sprite = SpriteOf(u"sprite");
      ASSERT_NE(sprite, nullptr);
      std::vector<std::thread> threads;
      for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([sprite, t] {
          for (int frame = 0; frame < kFrames; ++frame) {
            sprite->Lock(SSystem::WAIT_INFINITE);
            sprite->FrameUpdate(static_cast<uint32_t>(t + 1));
            sprite->Unlock();
          }
        });
      }
      for (std::thread& thread : threads) {
        thread.join();
      }
      // Each thread's frames give its own number of milliseconds: 1 to n.
      const int msecSum = threadCount * (threadCount + 1) / 2;
      EXPECT_EQ(Run("result = '' + ticks + ' ' + hits;"),
                std::to_string(kFrames * msecSum) + " " + std::to_string(kFrames * threadCount))
          << threadCount << " threads, round " << round;
      EXPECT_FALSE(context->HasException());
    }
  }
}

// A sprite whose update rectangle holds the thread that asks for it until
// the test lets it go, with the locks let go of meanwhile (as a hook
// waiting for another thread would).
class HeldRectangle : public ZGLSprite {
 public:
  bool GetUpdateRect(ZorvikGL::ZGLRect* rect) override {
    const int depth = UnlockAll();
    inside = true;
    for (int wait = 0; wait < 5000 && !letGo.load(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Relock(depth);
    return ZGLSprite::GetUpdateRect(rect);
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> letGo{false};
};

// One thread's timer hook is held inside its call while a second thread's
// frame of the same sprite waits for the hooks' gate, its locks let go of;
// then the object is disposed of on a third thread, or the script lets go
// of it. A disposed object's waiting frame calls no hook and ends without
// it; an object its hooks still hold runs the waiting frame's hook and ends
// after it. Either way nothing is touched after its end, and the sprite
// leaves its parent.
TEST_F(PLWidgetSpriteTest, AReleaseWhileAFrameWaitsForTheGateLeavesNoHookOnTheReleasedObject) {
  struct Row {
    bool dispose;
    const char* ticks;
  };
  for (const Row& row : {Row{true, "1"}, Row{false, "2"}}) {
    for (int round = 0; round < 5; ++round) {
      HeldRectangle probe;
      context->ReleaseObject(
          machine->CreateMember(context, u"probe", Palimor::PLSpriteClass::NewBorrowedSprite(context, &probe)));
      ASSERT_EQ(Run("var ticks = 0; class R extends RenderableSprite {"
                    "  function onTimer(int msec) { ticks = ticks + 1; if (msec == 1) probe.getRectangle(); } }"
                    "var sprite = new R(); var root = new Sprite(); root.addChild(sprite); result = 1;"),
                "1");
      ZGLSprite* root = SpriteOf(u"root");
      ASSERT_NE(root, nullptr);
      Palimor::PLObject* value = machine->GetMember(context, u"sprite");
      auto* native = vkl_cast<Palimor::PLNativeObject>(value->Dereference());
      ASSERT_NE(native, nullptr);
      auto frame = [root](uint32_t msec) {
        root->Lock(SSystem::WAIT_INFINITE);
        root->FrameUpdate(msec);
        root->Unlock();
      };
      std::thread held(frame, 1u);
      while (!probe.inside.load()) {
        std::this_thread::yield();
      }
      std::thread waiting(frame, 2u);
      // Time for the second frame to reach the gate and let go of its locks.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::thread releasing;
      if (row.dispose) {
        releasing = std::thread([native] { native->ReleaseNativeObject(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        ASSERT_EQ(Run("sprite = null; result = 1;"), "1");
      }
      probe.letGo = true;
      held.join();
      waiting.join();
      if (releasing.joinable()) {
        releasing.join();
      }
      context->ReleaseObject(value);
      EXPECT_EQ(Run("result = '' + ticks;"), row.ticks) << (row.dispose ? "dispose" : "drop") << ", round " << round;
      root->Lock(SSystem::WAIT_INFINITE);
      EXPECT_EQ(root->GetChildCount(), 0u);
      root->Unlock();
      // The machine that lends the probe ends before the probe does.
      EndMachine();
      NewMachine();
    }
  }
}

// Another script object standing for the sprite (the child list's answer)
// goes without taking the hooks with it: they answer as before, and the
// sprite stays in its parent.
TEST_F(PLWidgetSpriteTest, AnotherObjectStandingForTheSpriteLeavesItsHooksWhenItGoes) {
  ASSERT_EQ(Run("var ticks = 0; class R extends RenderableSprite { function onTimer(int msec) { ticks = ticks + msec; } }"
                "var sprite = new R(); var root = new Sprite(); root.addChild(sprite);"
                "var other = root.getChildAt(0); result = other != null;"),
            "true");
  ZGLSprite* sprite = SpriteOf(u"sprite");
  ASSERT_NE(sprite, nullptr);
  sprite->FrameUpdate(3);
  ASSERT_EQ(Run("other = null; result = root.getChildAt(0) != null;"), "true");
  sprite->FrameUpdate(4);
  EXPECT_EQ(Run("result = '' + ticks + ' ' + root.getChildCount();"), "7 1");
}

// A hook that disposes of its own object goes on to its end in the
// sprite's context; the sprite ends after the call (here, with no window,
// as the call returns), out of its parent, and no hook runs again.
TEST_F(PLWidgetSpriteTest, AHookDisposingOfItsOwnObjectEndsTheSpriteAfterItsCall) {
  for (bool parented : {false, true}) {
    EndMachine();
    NewMachine();
    ASSERT_EQ(Run("var log = ''; class R extends RenderableSprite {"
                  "  function onTimer(int msec) { log = log + 't' + msec; dispose(); log = log + ','; }"
                  "  function isHitTest(double x, double y) { log = log + 'h'; return true; } }"
                  "var sprite = new R(); var root = new Sprite(); if (" + std::string(parented ? "true" : "false") +
                  ") root.addChild(sprite); result = 1;"),
              "1");
    ZGLSprite* root = SpriteOf(u"root");
    ZGLSprite* sprite = SpriteOf(u"sprite");
    ASSERT_NE(sprite, nullptr);
    // The root's lock is the sprite's too, and outlives it.
    root->Lock(SSystem::WAIT_INFINITE);
    (parented ? root : sprite)->FrameUpdate(5);
    root->Unlock();
    if (parented) {
      root->FrameUpdate(6);
    }
    EXPECT_EQ(Run("result = log + ' ' + root.getChildCount() + ' ' + sprite.getNativePointer();"), "t5, 0 0")
        << (parented ? "parented" : "alone");
    EXPECT_FALSE(context->HasException());
  }
}

}  // namespace pl_widget_sprite_classes_test
