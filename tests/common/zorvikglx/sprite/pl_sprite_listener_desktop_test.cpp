// Script listeners on a sprite of a window sprite on the test desktop:
// XTest clicks, wheel turns and keys reach a script's SpriteMouseListener
// and SpriteKeyListener handlers on the window's thread with the sprite's
// coordinates, the pointer id and the virtual-key codes; a consuming
// handler stops the event, one that throws reaches the engine as false;
// a SpriteTimer ticks on the frames with their elapsed milliseconds.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>

#include "common/palimor/classes/pl_sprite_class.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "support/wait_until.h"
#include "script_window_desktop_fixture.h"

namespace pl_sprite_listener_desktop_test {

using ZorvikGL::ZGLSprite;
using ZorvikTest::WaitUntil;

class OwnDesktopSpriteListenerTest : public sprite_desktop_test::OwnDesktopScriptWindowTest {
 protected:
  void BeforeScriptObjectsGo() override { m_window->DetachChild(&m_page); }
  void SetSpriteGlobal(const char16_t* global, ZGLSprite* sprite) {
    m_context->ReleaseObject(m_machine->CreateMember(m_context, global,
                                                     Palimor::PLSpriteClass::NewBorrowedSprite(m_context, sprite)));
  }
  // The page's second filter parameter, which the handlers set to their
  // event count, read under its lock.
  int EventCount(ZGLSprite* page) {
    if (page->Lock(100) != 0) {
      return -1;
    }
    const int count = page->GetParameter().paramFilter2;
    page->Unlock();
    return count;
  }
  bool WaitForEvents(ZGLSprite* page, int count) {
    return WaitUntil([&] { return EventCount(page) >= count; });
  }

  // Under the window; it outlives the window's thread.
  ZorvikGL::ZGLSpriteRectangle m_page;
};

constexpr const char* kListeners =
    "var log = ''; var events = 0;"
    "function note(Sprite sprite, String text) { log = log + text + ';'; events = events + 1;"
    "  sprite.setFilter2Parameter(events); }"
    "class M extends SpriteMouseListener {"
    "  function onLButtonDown(Sprite sprite, double x, double y, long flags) {"
    "    note(sprite, 'down ' + x + ' ' + y + ' ' + SpriteMouseListener.getMouseID(flags)); return true; }"
    "  function afterLButtonUp(Sprite sprite, double x, double y, long flags) {"
    "    note(sprite, 'up ' + x + ' ' + y); return false; }"
    "  function onRButtonDown(Sprite sprite, double x, double y, long flags) {"
    "    note(sprite, 'right'); throw 'refused'; }"
    "  function onMouseWheel(Sprite sprite, int delta, double x, double y, long flags) {"
    "    note(sprite, 'wheel ' + delta); return true; } }"
    "class K extends SpriteKeyListener {"
    "  function onKeyDown(Sprite sprite, long key, long flags) { note(sprite, 'key ' + key); return true; }"
    "  function onChar(Sprite sprite, char c) { note(sprite, 'char ' + (0 + c)); return true; } }"
    "var mouse = new M(); page.attachMouseListener(mouse); var keys = new K(); page.attachKeyListener(keys);"
    "page.modifyUIFlag(0x20); page.setKeyFocus(); result = '' + page.hasKeyFocus();";

TEST_F(OwnDesktopSpriteListenerTest, ClicksWheelAndKeysReachTheScriptHandlers) {
  ZorvikGL::ZGLSpriteRectangle& page = m_page;
  page.SetRectStyle({kWidth, kHeight, 0xFF204060});
  page.SetPosition(10, 20);
  Open();
  if (HasFatalFailure()) {
    return;
  }
  m_window->AddChild(&page);
  SetSpriteGlobal(u"page", &page);
  ASSERT_EQ(Run(kListeners), "true");
  PointAt(60, 50);
  Click(1);
  ASSERT_TRUE(WaitForEvents(&page, 2));
  Click(3);
  ASSERT_TRUE(WaitForEvents(&page, 3));
  // Wheel away from the user: one notch up (256 in the window layer's units).
  Click(4);
  ASSERT_TRUE(WaitForEvents(&page, 4));
  m_display.Key(XK_a, true);
  m_display.Key(XK_a, false);
  // The key's down and its character: two events.
  ASSERT_TRUE(WaitForEvents(&page, 6));
  m_window->CloseWindow();
  const std::string log = Run("result = log;");
  EXPECT_EQ(log.rfind("down 50. 30. ", 0), 0u) << log;
  EXPECT_NE(log.find(";up 50. 30.;right;wheel 256;key 65;char 97;"), std::string::npos) << log;
}

TEST_F(OwnDesktopSpriteListenerTest, TimersTickOnTheFramesWithTheirElapsedTime) {
  ZorvikGL::ZGLSpriteRectangle& page = m_page;
  page.SetRectStyle({kWidth, kHeight, 0xFF204060});
  Open();
  if (HasFatalFailure()) {
    return;
  }
  m_window->AddChild(&page);
  SetSpriteGlobal(u"page", &page);
  ASSERT_EQ(Run("var ticks = 0; var total = 0; var bad = 0; class T extends SpriteTimer {"
                "  function onTimer(Sprite sprite, int msec) { ticks = ticks + 1; total = total + msec;"
                "    if (msec < 0 || msec > 5000) bad = bad + 1; return ticks == 5; } }"
                "var timer = new T(); page.addTimer(timer); result = 1;"),
            "1");
  const auto listed = [&] {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const unsigned length = page.GetTimers().GetLength();
    m_window->Unlock();
    return length;
  };
  // Frames go on until the timer has asked to go: a loaded machine may
  // present several frames between two of the window's updates.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] { return WaitForPresentedFrame() && listed() == 0; }, std::chrono::seconds(60)));
  m_window->CloseWindow();
  EXPECT_EQ(Run("result = '' + ticks + ' ' + bad + ' ' + (total > 0);"), "5 0 true");
}

}  // namespace pl_sprite_listener_desktop_test
