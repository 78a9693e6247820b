// Button sprites in a window sprite on the test desktop, driven by XTest:
// the pointer over a button shows its hover look on screen, a press its
// held look; clicks push a push button, toggle a check button and move the
// check within a radio group, each told to the button's listener and as
// commands to its parent; a press that leaves the button before the release
// pushes nothing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/zorvikglx/sprite/zglx_sprite_button.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "support/wait_until.h"
#include "window_sprite_desktop_fixture.h"

namespace sprite_button_desktop_test {

using namespace ZorvikGL;
using Status = ZGLSpriteButton::Status;
using ZorvikTest::WaitUntil;

// What the buttons tell, as "id what detail" lines, written on the window's
// thread and read by the test's.
class EventLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  size_t Count(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    size_t count = 0;
    for (const std::string& each : m_lines) {
      count += each == line ? 1 : 0;
    }
    return count;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    out.push_back(static_cast<char>(*text));
  }
  return out;
}

class LoggingButtonListener : public ZGLSpriteButtonListener {
 public:
  explicit LoggingButtonListener(EventLog* log) : m_pLog(log) {}
  bool OnButtonPushed(ZGLSpriteButton* button, bool repeat) override {
    m_pLog->Add(Narrow(button->GetID()) + (repeat ? " repeat" : " pushed"));
    return false;
  }
  void OnChangedButtonStatus(ZGLSpriteButton* button) override {
    m_pLog->Add(Narrow(button->GetID()) + " status " + std::to_string(button->GetStatus()));
  }

 private:
  EventLog* m_pLog;
};

// The page under the buttons: logs the commands they send up.
class CommandPage : public ZGLSpriteRectangle {
 public:
  explicit CommandPage(EventLog* log) : m_pLog(log) {}
  bool OnCommand(const char16_t* command, uint64_t param, uint64_t code, int, bool overwritable) override {
    m_pLog->Add(Narrow(command) + (overwritable ? " notice " : " command ") + std::to_string(param) + " " +
                std::to_string(code));
    return true;
  }

 private:
  EventLog* m_pLog;
};

// One opaque colour per status, so the screen shows which look is up.
constexpr uint32_t kLooks[ZGLSpriteButton::statusCount] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00,
                                                           0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};
constexpr int kSide = 40;

class OwnDesktopButtonSpriteTest : public sprite_desktop_test::OwnDesktopWindowSpriteTest {
 protected:
  void SetUp() override {
    OwnDesktopWindowSpriteTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    m_page = new CommandPage(&m_log);
    m_page->SetRectStyle({kWidth, kHeight, 0xFF202020});
    m_window->AddOwnedChild(m_page);
  }
  ZGLSpriteButton* AddButton(const char16_t* id, int type, int x, int y) {
    auto* button = new ZGLSpriteButton;
    button->SetID(id);
    button->CreateSimpleRectButton({kSide, kSide}, kLooks, ZGLSpriteButton::flagAllStatus, type);
    button->SetPosition(x, y);
    button->SetButtonListener(new LoggingButtonListener(&m_log));
    EXPECT_EQ(button->InvokeCommands(u"<status_notification parameter=\"7\"/>"), 0);
    m_page->AddOwnedChild(button);
    return button;
  }
  // The button's status, read under the window's lock.
  int StatusOf(ZGLSpriteButton* button) {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const int status = button->GetStatus();
    m_window->Unlock();
    return status;
  }
  bool CheckedOf(ZGLSpriteButton* button) {
    m_window->Lock(SSystem::WAIT_INFINITE);
    const bool checked = button->IsButtonChecked();
    m_window->Unlock();
    return checked;
  }
  // The colour the screen shows at a client point, once a frame drawn after
  // the call is up.
  uint32_t ScreenAt(int x, int y) {
    if (!WaitForPresentedFrame()) {
      return 0;
    }
    int area[4] = {};
    if (!m_x.WindowArea(m_xid, area)) {
      return 0;
    }
    const std::vector<uint32_t> pixels = m_x.ScreenPixels(area[0] + x, area[1] + y, 1, 1);
    return pixels.empty() ? 0 : pixels[0] & 0xFFFFFF;
  }
  static uint32_t Look(int status) { return kLooks[status] & 0xFFFFFF; }
  void ClickAt(int x, int y) {
    PointAt(x, y);
    Click(1);
  }

  // Outlives the window: the buttons' listeners write into it until it closes.
  EventLog m_log;
  CommandPage* m_page = nullptr;
};

TEST_F(OwnDesktopButtonSpriteTest, APushButtonShowsHoverAndHeldLooksAndTellsItsPush) {
  ZGLSpriteButton* push = AddButton(u"push", ZGLSpriteButton::typeNormal, 20, 20);
  Open();
  EXPECT_EQ(ScreenAt(40, 40), Look(Status::statusNormal));
  PointAt(40, 40);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusFocus; }));
  EXPECT_EQ(ScreenAt(40, 40), Look(Status::statusFocus));
  EXPECT_EQ(m_log.Count("push notice 7 1"), 1u);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusActive; }));
  EXPECT_EQ(ScreenAt(40, 40), Look(Status::statusActive));
  EXPECT_EQ(m_log.Count("push pushed"), 0u) << "a push is told on the release";
  m_display.Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("push command 0 0") == 1; }));
  EXPECT_EQ(m_log.Count("push pushed"), 1u);
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusFocus; }));
  EXPECT_FALSE(CheckedOf(push));
  // Off the button, back to its normal look.
  PointAt(150, 130);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusNormal; }));
  EXPECT_EQ(ScreenAt(40, 40), Look(Status::statusNormal));
}

TEST_F(OwnDesktopButtonSpriteTest, ClicksToggleACheckButtonAndMoveTheCheckInARadioGroup) {
  ZGLSpriteButton* check = AddButton(u"check", ZGLSpriteButton::typeCheck, 10, 10);
  ZGLSpriteButton* first = AddButton(u"first", ZGLSpriteButton::typeRadio, 60, 10);
  ZGLSpriteButton* second = AddButton(u"second", ZGLSpriteButton::typeRadio, 110, 10);
  second->ModifyUIFlags(ZGLSpriteButton::uiSameGroup, 0);
  Open();

  ClickAt(30, 30);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("check command 0 0") == 1; }));
  EXPECT_TRUE(CheckedOf(check));
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(check) == Status::statusPushedFocus; }));
  EXPECT_EQ(ScreenAt(30, 30), Look(Status::statusPushedFocus));
  Click(1);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("check command 0 0") == 2; }));
  EXPECT_FALSE(CheckedOf(check));
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(check) == Status::statusFocus; }));

  ClickAt(80, 30);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("first pushed") == 1; }));
  EXPECT_TRUE(CheckedOf(first));
  // Leaving for the other radio button shows the first one checked.
  PointAt(130, 30);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(first) == Status::statusPushed; }));
  EXPECT_EQ(m_log.Count("first notice 7 2"), 1u);
  EXPECT_EQ(ScreenAt(80, 30), Look(Status::statusPushed));
  Click(1);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("second pushed") == 1; }));
  EXPECT_TRUE(CheckedOf(second));
  EXPECT_FALSE(CheckedOf(first));
  EXPECT_TRUE(WaitUntil([&] { return StatusOf(first) == Status::statusNormal; }));
  // A second click leaves a radio button checked.
  Click(1);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("second pushed") == 2; }));
  EXPECT_TRUE(CheckedOf(second));
  EXPECT_FALSE(CheckedOf(check));
}

TEST_F(OwnDesktopButtonSpriteTest, APressThatLeavesTheButtonPushesNothing) {
  ZGLSpriteButton* push = AddButton(u"push", ZGLSpriteButton::typeNormal, 20, 20);
  ZGLSpriteButton* check = AddButton(u"check", ZGLSpriteButton::typeCheck, 120, 20);
  Open();
  PointAt(40, 40);
  m_display.Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusActive; }));
  PointAt(90, 110);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusNormal; }));
  // Coming back while still held does not resume the push.
  PointAt(40, 40);
  ASSERT_TRUE(WaitUntil([&] { return StatusOf(push) == Status::statusFocus; }));
  m_display.Button(1, false);
  // A click on the other button is told after the release was handled.
  ClickAt(140, 40);
  ASSERT_TRUE(WaitUntil([&] { return m_log.Count("check pushed") == 1; }));
  EXPECT_EQ(m_log.Count("push pushed"), 0u);
  EXPECT_EQ(m_log.Count("push command 0 0"), 0u);
  EXPECT_TRUE(CheckedOf(check));
  EXPECT_EQ(StatusOf(push), Status::statusNormal);
}

}  // namespace sprite_button_desktop_test
