// The display stand-in on its own: what it answers without a display or
// without Xlib, and on the test desktop the cursor, the screen, its monitor
// and modes, a mode it cannot set, and restores with nothing to restore.
#include "linux/platform/pf_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace
