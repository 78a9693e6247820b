// A window sprite on an OpenGL window of the test desktop, with the XTest
// pointer and keys that drive it. Tests on it are named OwnDesktop*: they
// move the pointer and the focus.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/window_test_support.h"
#include "support/gl_drivers.h"
#include "support/presented_frame.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace sprite_desktop_test {

class OwnDesktopWindowSpriteTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
    if (!ZPlatform::IsWindowSystemAvailable() || !m_display.IsOpen() || !m_x.Open()) {
      GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
    }
    ASSERT_TRUE(m_display.WaitForWindowManager());
    SSystem::Initialize();
    m_window = std::make_unique<ZorvikGL::ZGLWindowSprite>();
  }
  void TearDown() override {
    if (m_window != nullptr) {
      m_window->CloseWindow();
      m_window.reset();
      SSystem::Finalize();
    }
  }
  // Creates the window, waits until it is shown and has the focus.
  void Open() {
    ASSERT_EQ(m_window->CreateWindow(u"sprites", kWidth, kHeight, 0, nullptr), 0);
    m_xid = ZPlatform::NativeWindowId(static_cast<ZPlatform::NativeWindow*>(m_window->GetWindowHandle()));
    ASSERT_TRUE(m_x.WaitViewable(m_xid));
    // The window's display has loaded the GL driver: it stays for the leak
    // check at exit.
    ZorvikTest::KeepGLDriversLoaded();
    m_display.Focus(m_xid);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_window->IsWindowActive(); }));
    m_display.ClientOrigin(m_xid, m_originX, m_originY);
  }
  // Waits until a frame that began after the call has been presented: the
  // second render pass to end after it.
  bool WaitForPresentedFrame() { return ZorvikTest::WaitForPresentedFrame(m_window.get()); }
  // Moves the pointer to a client point and waits until the window saw it.
  void PointAt(int x, int y) {
    m_display.MovePointer(m_originX + x, m_originY + y);
    ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
      int32_t point[2] = {-1, -1};
      return m_window->GetCursorPosition(point, 0) == 0 && point[0] == x && point[1] == y;
    }));
  }
  void Click(unsigned button) {
    m_display.Button(button, true);
    m_display.Button(button, false);
  }

  ZorvikTest::TestDisplay m_display;
  ZorvikTest::XFixture m_x;
  std::unique_ptr<ZorvikGL::ZGLWindowSprite> m_window;
  uint64_t m_xid = 0;
  int m_originX = 0, m_originY = 0;
};

}  // namespace sprite_desktop_test
