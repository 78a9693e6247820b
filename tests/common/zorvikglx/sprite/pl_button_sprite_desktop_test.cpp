// Script buttons on a window sprite of the test desktop: XTest clicks push
// an image button and a rectangle button a script built; the push reaches
// the script's ButtonSprite.Listener subclass on the window's thread, a
// listener without a push handler answers the default (the push is not
// handled, so the button's command reaches its parent), and the status the
// script's button shows while pressed and after follows an engine button
// built by the same calls and given the same clicks.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "support/wait_until.h"
#include "script_window_desktop_fixture.h"

namespace pl_button_sprite_desktop_test {

using ZorvikGL::ZGLSprite;
using ZorvikGL::ZGLSpriteButton;
using ZorvikTest::WaitUntil;

// The page under the buttons: it notes the commands the buttons send.
class CommandPage : public ZorvikGL::ZGLSpriteRectangle {
 public:
  bool OnCommand(const char16_t* command, uint64_t, uint64_t, int, bool) override {
    std::lock_guard<std::mutex> guard(lock);
    commands.emplace_back(command != nullptr ? command : u"");
    return true;
  }
  std::vector<std::u16string> Commands() {
    std::lock_guard<std::mutex> guard(lock);
    return commands;
  }
  std::mutex lock;
  std::vector<std::u16string> commands;
};

class OwnDesktopScriptButtonTest : public sprite_desktop_test::OwnDesktopScriptWindowTest {
 protected:
  void BeforeScriptObjectsGo() override {
    m_window->DetachChild(&m_page);
    m_page.DetachChild(&m_twin);
  }
  ZGLSpriteButton* ButtonOf(const char16_t* global) {
    Palimor::PLObject* value = m_machine->GetMember(m_context, global);
    ZGLSprite* sprite = Palimor::PLSpriteClass::GetSpriteArg(value);
    m_context->ReleaseObject(value);
    return vkl_cast<ZGLSpriteButton>(sprite);
  }
  // What read answers of button under its lock, which the window's thread
  // holds while it changes the button; fallback when the lock is not had.
  template <class T, class Read>
  static T Locked(ZGLSpriteButton* button, T fallback, Read read) {
    if (button->Lock(1000) != 0) {
      return fallback;
    }
    const T value = read(button);
    button->Unlock();
    return value;
  }
  static int Displayed(ZGLSpriteButton* button) {
    return Locked(button, -2, [](ZGLSpriteButton* b) { return b->GetDisplayedStatus(); });
  }
  static bool Pushing(ZGLSpriteButton* button) {
    return Locked(button, false, [](ZGLSpriteButton* b) { return b->IsButtonPushing(); });
  }
  int Pushes() {
    const std::string text = Run("result = pushes;");
    return text.empty() || text[0] == '!' ? -1 : std::stoi(text);
  }

  CommandPage m_page;
  ZGLSpriteButton m_twin;  // the engine's own button, built by the same calls
};

constexpr const char* kButtons =
    "var log = ''; var pushes = 0;"
    "class Heard extends ButtonSprite.Listener {"
    "  function onButtonPushed(ButtonSprite b, boolean repeat) { pushes = pushes + 1;"
    "    log = log + 'push ' + b.getID() + ';'; return true; } }"
    "class Deaf extends ButtonSprite.Listener {}"
    "var images = new Image[4]; var colors = [0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080];"
    "for (var i = 0; i < 4; i = i + 1) { var img = new Image(); img.createImage(40, 30); images.push(img); }"
    "var size = new Size(); size.w = 40; size.h = 30;"
    "var imageButton = new ButtonSprite(); imageButton.createSimpleImageButton(images, true);"
    "imageButton.setID('image'); imageButton.setPosition(10, 10);"
    "var rectButton = new ButtonSprite(); rectButton.createSimpleRectButton(size, null);"
    "rectButton.setID('rect'); rectButton.setPosition(110, 10);"
    "var heard = new Heard(); var deaf = new Deaf();"
    "imageButton.attachButtonListener(heard); rectButton.attachButtonListener(deaf);"
    "page.addChild(imageButton); page.addChild(rectButton); result = 'ready';";

TEST_F(OwnDesktopScriptButtonTest, ClicksPushTheScriptButtonsAndTheirStatusFollowsTheEngines) {
  m_page.SetRectStyle({kWidth, kHeight, 0xFF204060});
  Open();
  if (HasFatalFailure()) {
    return;
  }
  m_window->AddChild(&m_page);
  m_context->ReleaseObject(
      m_machine->CreateMember(m_context, u"page", Palimor::PLSpriteClass::NewBorrowedSprite(m_context, &m_page)));
  ASSERT_EQ(Run(kButtons), "ready");
  ZGLSpriteButton* imageButton = ButtonOf(u"imageButton");
  ZGLSpriteButton* rectButton = ButtonOf(u"rectButton");
  ASSERT_NE(imageButton, nullptr);
  ASSERT_NE(rectButton, nullptr);
  // The engine twin: a rectangle button of the same size, under the pointer
  // in its own place, without a listener.
  m_twin.CreateSimpleRectButton({40, 30}, nullptr, ZGLSpriteButton::flagNormal4Buttons, 0);
  m_twin.SetID(u"twin");
  m_twin.SetPosition(110, 80);
  m_page.AddChild(&m_twin);

  PointAt(20, 20);
  Click(1);
  ASSERT_TRUE(WaitUntil([&] { return Pushes() >= 1; }));
  // Handled by the script: no command from the image button.
  PointAt(120, 20);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pushing(rectButton); }));
  const int pressedScript = Displayed(rectButton);
  m_display.Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return m_page.Commands().size() >= 1; }));
  PointAt(120, 90);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pushing(&m_twin); }));
  const int pressedTwin = Displayed(&m_twin);
  m_display.Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return m_page.Commands().size() >= 2; }));
  EXPECT_EQ(pressedScript, pressedTwin);
  EXPECT_NE(pressedScript, ZGLSpriteButton::statusNormal);
  // Away from both, both show the same rest look.
  PointAt(5, 140);
  EXPECT_TRUE(WaitUntil([&] { return Displayed(rectButton) == Displayed(&m_twin); }));
  m_window->CloseWindow();
  EXPECT_EQ(Run("result = log;"), "push image;");
  const std::vector<std::u16string> commands = m_page.Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_TRUE(commands[0] == u"rect");
  EXPECT_TRUE(commands[1] == u"twin");
}

}  // namespace pl_button_sprite_desktop_test
