// The display stand-in on its own: what it answers without a display or
// without Xlib, on the test desktop the cursor, the screen, its monitor and
// modes, a mode it cannot set, and restores with nothing to restore, and a
// display of its own that goes away under the shared connection.
#include "linux/platform/pf_display.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "linux/platform/pf_display_windows.h"
#include "support/scoped_env.h"

namespace {

using namespace ZPlatform;
using ZorvikTest::ScopedEnv;

class PlatformDisplayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDisplayLibraries(nullptr, nullptr, nullptr);
    CloseDisplay();
  }
};

void ExpectNothingReadable() {
  EXPECT_FALSE(IsDisplayAvailable());
  DisplayCursorImage cursor;
  EXPECT_FALSE(ReadDisplayCursor(cursor, std::malloc));
  EXPECT_EQ(cursor.pixels, nullptr);
  DisplayMonitor monitors[2];
  EXPECT_EQ(ReadDisplayMonitors(monitors, 2), -1);
  int32_t area[4], width = 0, height = 0;
  EXPECT_FALSE(ReadDisplayWorkArea(area));
  EXPECT_FALSE(ReadDisplayScreenSize(width, height));
  EXPECT_EQ(ReadDisplayPixelBits(), 0u);
  DisplayModeInfo modes[2];
  int current = 5;
  EXPECT_EQ(ReadDisplayModes(nullptr, modes, 2, current), -1);
  EXPECT_EQ(current, -1);
  EXPECT_FALSE(SetDisplayMode(nullptr, 1));
  EXPECT_TRUE(RestoreDisplayModes());
}

TEST_F(PlatformDisplayTest, WithoutADisplay) {
  ScopedEnv noDisplay("DISPLAY", nullptr);
  CloseDisplay();
  ExpectNothingReadable();
  ScopedEnv emptyDisplay("DISPLAY", "");
  CloseDisplay();
  EXPECT_FALSE(IsDisplayAvailable());
}

TEST_F(PlatformDisplayTest, WithoutXlib) {
  SetDisplayLibraries("libX11-hidden.so.6", nullptr, nullptr);
  CloseDisplay();
  ExpectNothingReadable();
}

TEST_F(PlatformDisplayTest, OnTheTestDesktop) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
  }
  CloseDisplay();
  ASSERT_TRUE(IsDisplayAvailable());
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ReadDisplayScreenSize(width, height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_EQ(ReadDisplayPixelBits(), 32u);
  DisplayCursorImage cursor;
  ASSERT_TRUE(ReadDisplayCursor(cursor, std::malloc));
  EXPECT_GT(cursor.width, 0);
  EXPECT_GT(cursor.height, 0);
  ASSERT_NE(cursor.pixels, nullptr);
  std::free(cursor.pixels);
  DisplayMonitor monitors[kMaxDisplayMonitors];
  const int count = ReadDisplayMonitors(monitors, kMaxDisplayMonitors);
  ASSERT_GE(count, 1);
  EXPECT_EQ(ReadDisplayMonitors(nullptr, 0), count);
  EXPECT_NE(monitors[0].handle, 0u);
  EXPECT_GT(std::strlen(monitors[0].name), 0u);
  DisplayModeInfo modes[kMaxDisplayModes];
  int current = -1;
  const int modeCount = ReadDisplayModes(monitors[0].name, modes, kMaxDisplayModes, current);
  ASSERT_GE(modeCount, 1);
  ASSERT_GE(current, 0);
  EXPECT_EQ(modes[current].width, 1920u);
  EXPECT_EQ(modes[current].bits, 32u);
  EXPECT_EQ(ReadDisplayModes("no-such-monitor", modes, kMaxDisplayModes, current), -1);
  // A mode the output does not offer is refused and changes nothing.
  EXPECT_FALSE(SetDisplayMode(monitors[0].name, 0x7FFFFFF0));
  EXPECT_TRUE(RestoreDisplayModes());
  ASSERT_TRUE(ReadDisplayScreenSize(width, height));
  EXPECT_EQ(width, 1920);
}

// An X server of the test's own (Xvfb), which the test can end: its display
// number, or -1 when it did not start.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (pipe(fds) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(fds[0]);
    m_display = number.empty() ? "" : ":" + number;
  }
  ~PrivateXServer() { End(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& Display() const { return m_display; }
  void End() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// The shared connection's display goes away: the call that meets the loss
// and every call after it, on any thread, return (Xlib's locks stay
// balanced, so no thread waits for a hold that was released twice), and the
// connection closes and finds no display to open again.
TEST_F(PlatformDisplayTest, ALostDisplayLeavesEveryThreadAnAnswer) {
  PrivateXServer server;
  if (server.Display().empty()) {
    GTEST_SKIP() << "Xvfb did not start";
  }
  ScopedEnv display("DISPLAY", server.Display().c_str());
  CloseDisplay();
  int32_t x = -1, y = -1;
  ASSERT_TRUE(ReadDisplayPointer(x, y));
  server.End();
  // Detached, so that a thread that never returns fails the test instead
  // of holding it.
  const auto readOnAThread = [] {
    auto done = std::make_shared<std::promise<void>>();
    std::thread([done] {
      int32_t area[4];
      int32_t px = 0, py = 0, width = 0, height = 0;
      ReadDisplayPointer(px, py);
      ReadDisplayWorkArea(area);
      ReadDisplayScreenSize(width, height);
      done->set_value();
    }).detach();
    return done->get_future();
  };
  for (int round = 0; round < 3; ++round) {
    auto first = readOnAThread();
    auto second = readOnAThread();
    ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready) << round;
  }
  CloseDisplay();
  EXPECT_FALSE(IsDisplayAvailable());
}

}  // namespace
