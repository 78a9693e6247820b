// The desktop a client sees and drives, end to end on a desktop of the
// test's own: the window list against the X server's stacking list and
// RandR monitors, selecting an iconified window, the input commands read
// back from a fixture window's event log, and the captured pictures against
// XGetImage and a covered window's own pattern.
//
// OwnDesktop* tests move the pointer, type, change the focus and the
// monitors: they run in a desktop session of their own (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_image_buffer.h"
#include "linux/platform/pf_display_input.h"
#include "streaming_session.h"
#include "support/run_program.h"
#include "support/wait_until.h"
#include "support/x_fixture.h"

namespace {

using BrimsolTest::StreamingSession;
using ZorvikTest::XFixture;
using ZorvikTest::XFixtureEvent;

bool RunXrandr(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"xrandr"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  return ZorvikTest::RunProgram(argv, output) == 0;
}

class OwnDesktopStreaming : public BrimsolTest::OwnDesktopSession {
 protected:
  // Waits for a frame captured after this call.
  bool WaitForNewFrame() {
    const uint64_t seen = m_pClient->GetCapturedFrameCount();
    return ZorvikTest::WaitUntil([&] { return m_pClient->GetCapturedFrameCount() >= seen + 2; });
  }
  // The captured picture (0xRRGGBB, rows from the top) and its size.
  std::vector<uint32_t> Captured(int& width, int& height) {
    return UnderVideoLock([&](Instance& c) {
      std::vector<uint32_t> pixels;
      const ZorvikGL::ZGLImageBuffer* picture = c.m_capture.GetPicture();
      width = picture != nullptr ? picture->width : 0;
      height = picture != nullptr ? picture->height : 0;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const uint8_t* pixel = picture->pPixels + y * picture->pitchLine + x * 4;
          pixels.push_back(uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0]);
        }
      }
      return pixels;
    });
  }
};

// Two monitors side by side while the object lives.
class SplitScreen {
 public:
  SplitScreen() {
    m_bSplit = RunXrandr({"--setmonitor", "brimsol-left", "960/254x1080/286+0+0", "screen"}) &&
               RunXrandr({"--setmonitor", "brimsol-right", "960/254x1080/286+960+0", "none"});
  }
  ~SplitScreen() {
    RunXrandr({"--delmonitor", "brimsol-right"});
    RunXrandr({"--delmonitor", "brimsol-left"});
  }
  bool IsSplit() const { return m_bSplit; }

 private:
  bool m_bSplit = false;
};

TEST_F(OwnDesktopStreaming, WindowListIsTheMonitorsThenTheStackingList) {
  ASSERT_NE(m_fixture.CreateWindow("ASCII title", 40, 40, 200, 120, 21), 0u);
  ASSERT_NE(m_fixture.CreateWindow("日本語のウィンドウ", 300, 40, 200, 120, 22), 0u);
  ASSERT_NE(m_fixture.CreateWindow("before the line feed\nafter it", 560, 40, 200, 120, 23), 0u);
  const uint64_t last = m_fixture.CreateWindow(std::string(300, 'w') + "x", 820, 40, 200, 120, 24);
  ASSERT_NE(last, 0u);
  SplitScreen split;
  ASSERT_TRUE(split.IsSplit());
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] { return m_fixture.Monitors().size() == 2; }));

  // The window manager may still be raising the window mapped last: compare
  // once it is on top and the order holds still around the query.
  std::vector<uint64_t> stacking;
  std::vector<std::string> lines;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    stacking = m_fixture.StackingTopFirst();
    lines = QueryWindowList();
    return !stacking.empty() && stacking[0] == last && stacking == m_fixture.StackingTopFirst();
  }));
  std::vector<std::string> expected;
  for (size_t i = 0; i < m_fixture.Monitors().size(); ++i) {
    expected.push_back("Display #" + std::to_string(i + 1));
  }
  for (uint64_t window : stacking) {
    const std::string title = m_fixture.TitleOf(window);
    if (!title.empty()) {
      expected.push_back("Window: " + title.substr(0, std::min<size_t>(title.find('\n'), 255)));
    }
  }
  EXPECT_EQ(lines, expected);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[2], "Window: " + std::string(255, 'w'));
  EXPECT_EQ(lines[3], "Window: before the line feed");
  EXPECT_EQ(lines[4], "Window: 日本語のウィンドウ");
  EXPECT_EQ(lines[5], "Window: ASCII title");
  // The displays are the monitors' areas.
  const ZorvikTest::XFixtureMonitor second = m_fixture.Monitors().at(1);
  const auto displays = UnderVideoLock([](Instance& c) {
    const Instance::WindowListEntry& e = c.m_arrayWindowList[1];
    return std::vector<int>{e.x, e.y, e.width, e.height};
  });
  EXPECT_EQ(displays, (std::vector<int>{second.x, second.y, second.width, second.height}));
  EXPECT_EQ(second.width, 960);
  EXPECT_EQ(CommandLine("select_window index=1"), "100 successed.");
  const auto area = UnderVideoLock([](Instance& c) {
    return std::vector<int>{c.m_capture.m_nSourceX, c.m_capture.m_nSourceY, c.m_capture.m_nWidth};
  });
  EXPECT_EQ(area, (std::vector<int>{second.x, second.y, 960}));
  EXPECT_EQ(CommandLine("select_window index=" + std::to_string(lines.size())), "900 failed.");
}

TEST_F(OwnDesktopStreaming, SelectingAnIconifiedWindowRestoresAndActivatesIt) {
  const uint64_t window = m_fixture.CreateWindow("iconified", 100, 100, 200, 150, 25);
  ASSERT_NE(window, 0u);
  ASSERT_NE(m_fixture.CreateWindow("in front", 400, 100, 200, 150, 26), 0u);
  ASSERT_TRUE(m_fixture.Iconify(window));
  Select(window);
  EXPECT_TRUE(m_fixture.WaitViewable(window));
  EXPECT_TRUE(m_fixture.WaitActive(window));
}

TEST_F(OwnDesktopStreaming, DesktopCaptureEqualsTheScreen) {
  ASSERT_NE(m_fixture.CreateWindow("something to see", 300, 200, 400, 300, 27), 0u);
  QueryWindowList();
  EXPECT_EQ(CommandLine("select_window index=0"), "100 successed.");
  // The window manager may still be drawing the new window's frame: a
  // frame and the screen agree once the screen is still.
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
    EXPECT_TRUE(WaitForNewFrame());
    EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Captured(width, height);
    return width == 1920 && height == 1080 && pixels == m_fixture.ScreenPixels(0, 0, width, height);
  }));
}

TEST_F(OwnDesktopStreaming, CoveredWindowThenItsClosing) {
  const uint64_t covered = m_fixture.CreateWindow("covered", 200, 200, 320, 200, 28);
  ASSERT_NE(covered, 0u);
  ASSERT_NE(m_fixture.CreateWindow("cover", 250, 250, 400, 300, 29), 0u);
  Select(covered);
  // Selecting it brings it forward: put the cover back on top.
  ASSERT_TRUE(m_fixture.WaitActive(covered));
  const uint64_t cover = m_fixture.CreateWindow("cover again", 250, 250, 400, 300, 30);
  ASSERT_NE(cover, 0u);
  ASSERT_TRUE(m_fixture.WaitActive(cover));
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Captured(width, height);
    if (width != 320 || height != 200) {
      return false;
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (pixels[static_cast<size_t>(y) * width + x] != XFixture::PatternPixel(28, x, y)) {
          return false;
        }
      }
    }
    return true;
  }));
  // Closing the selected window: the next pictures are the primary monitor.
  m_fixture.DestroyWindow(covered);
  EXPECT_TRUE(ZorvikTest::WaitUntil(
      [&] { return UnderVideoLock([](Instance& c) { return c.m_hSelectedWindow == 0 && c.m_capture.m_hWindow == 0; }); }));
  ASSERT_TRUE(WaitForNewFrame());
  int width = 0, height = 0;
  Captured(width, height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  const auto area = UnderVideoLock([](Instance& c) {
    return std::vector<int>{c.m_rcSelected.x, c.m_rcSelected.y, c.m_rcSelected.w, c.m_rcSelected.h};
  });
  EXPECT_EQ(area, (std::vector<int>{0, 0, 1920, 1080}));
}

class OwnDesktopInjection : public OwnDesktopStreaming {
 protected:
  void SetUp() override {
    OwnDesktopStreaming::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    // The driven window is mapped last: a window manager that focuses new
    // windows, late on a loaded machine, then focuses the one the keys go to.
    m_beside = m_fixture.CreateWindow("beside", 800, 300, 200, 200, 32);
    ASSERT_NE(m_beside, 0u);
    m_window = m_fixture.CreateWindow("driven", 400, 300, 320, 240, 31);
    ASSERT_NE(m_window, 0u);
    Select(m_window);
    ASSERT_TRUE(m_fixture.WaitActive(m_window));
    ASSERT_TRUE(m_fixture.WindowArea(m_window, m_area));
    EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  }

  // Sends input lines, then waits until the window logged count events of
  // the types; those events.
  std::vector<XFixtureEvent> Drive(const std::vector<std::string>& lines, size_t count,
                                   std::vector<XFixtureEvent::Type> types, uint64_t window = 0, bool clear = true) {
    if (clear) {
      m_fixture.ClearEvents();
    }
    for (const std::string& line : lines) {
      ExpectSilent(line + "\n");
    }
    std::vector<XFixtureEvent> matching;
    ZorvikTest::WaitUntil(
        [&] {
          matching.clear();
          for (const XFixtureEvent& e : m_fixture.Events()) {
            if (e.window == (window != 0 ? window : m_window) &&
                std::find(types.begin(), types.end(), e.type) != types.end()) {
              matching.push_back(e);
            }
          }
          return matching.size() >= count;
        },
        std::chrono::milliseconds(count == 0 ? 300 : 20000));
    return matching;
  }

  uint64_t m_window = 0;
  uint64_t m_beside = 0;
  int m_area[4] = {};
};

TEST_F(OwnDesktopInjection, PointerPositionsInTheSelectedWindow) {
  std::vector<XFixtureEvent> motion = Drive({"mouse_pos x=10 y=20"}, 1, {XFixtureEvent::motion});
  ASSERT_EQ(motion.size(), 1u);
  EXPECT_EQ(motion[0].x, 10);
  EXPECT_EQ(motion[0].y, 20);
  motion = Drive({"mouse_move x=5 y=-4"}, 1, {XFixtureEvent::motion});
  ASSERT_EQ(motion.size(), 1u);
  EXPECT_EQ(motion[0].x, 15);
  EXPECT_EQ(motion[0].y, 16);
  // At scale 1 the client's points are doubled.
  EXPECT_EQ(CommandLine("video_scale scale=1"), "100 successed to update video scale.");
  motion = Drive({"mouse_pos x=10 y=20"}, 1, {XFixtureEvent::motion});
  ASSERT_EQ(motion.size(), 1u);
  EXPECT_EQ(motion[0].x, 20);
  EXPECT_EQ(motion[0].y, 40);
  motion = Drive({"mouse_move x=3 y=3"}, 1, {XFixtureEvent::motion});
  ASSERT_EQ(motion.size(), 1u);
  EXPECT_EQ(motion[0].x, 26);
  EXPECT_EQ(motion[0].y, 46);
  // Far points stay on the screen.
  ExpectSilent("mouse_pos x=2147483647 y=-2147483648\n");
  int x = 0, y = 0;
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    m_fixture.PointerPosition(x, y);
    return x == 1919 && y == 0;
  }));
  ExpectSilent("mouse_move x=-2147483648 y=2147483647\n");
  EXPECT_TRUE(ZorvikTest::WaitUntil([&] {
    m_fixture.PointerPosition(x, y);
    return x == 0 && y == 1079;
  }));
}

TEST_F(OwnDesktopInjection, ButtonsAndTheWheel) {
  ExpectSilent("mouse_pos x=50 y=50\n");
  const std::vector<XFixtureEvent> buttons =
      Drive({"mouse_event code=0", "mouse_event code=1", "mouse_event code=2", "mouse_event code=3",
             "mouse_event code=4", "mouse_event code=5", "mouse_event code=7", "mouse_event code=8",
             "mouse_event code=9", "mouse_event code=10", "mouse_event code=11", "mouse_event code=-1"},
            10, {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease});
  ASSERT_EQ(buttons.size(), 10u);
  const unsigned order[] = {1, 3, 2, 8, 9};
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].button, order[i / 2]) << i;
    EXPECT_EQ(buttons[i].type, i % 2 == 0 ? XFixtureEvent::buttonPress : XFixtureEvent::buttonRelease) << i;
  }
  const struct {
    const char* line;
    unsigned button;  // 0: none
  } wheel[] = {
      {"mouse_event code=6 delta=256", 4},
      {"mouse_event code=6 delta=-256", 5},
      {"mouse_event code=6 delta=-1", 0},
      {"mouse_event code=6", 0},
  };
  for (const auto& w : wheel) {
    const std::vector<XFixtureEvent> steps =
        Drive({w.line, "mouse_event code=6 delta=0"}, w.button != 0 ? 2 : 0,
              {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease});
    ASSERT_EQ(steps.size(), w.button != 0 ? 2u : 0u) << w.line;
    for (const XFixtureEvent& e : steps) {
      EXPECT_EQ(e.button, w.button) << w.line;
    }
  }
  // What is left of a step waits for the next event; huge deltas are capped.
  EXPECT_EQ(Drive({"mouse_event code=6 delta=128", "mouse_event code=6 delta=128"}, 2,
                  {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease})
                .size(),
            2u);
  const std::vector<XFixtureEvent> many = Drive({"mouse_event code=6 delta=-2147483648"}, 200,
                                                {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease});
  EXPECT_EQ(many.size(), 200u);
}

TEST_F(OwnDesktopInjection, PressesOutsideTheSelectedWindowAreDropped) {
  // Over the window beside the selected one: a press is dropped, a release
  // is not.
  ExpectSilent("mouse_pos x=450 y=50\n");
  int area[4];
  ASSERT_TRUE(m_fixture.WindowArea(m_beside, area));
  ASSERT_TRUE(ZorvikTest::WaitUntil([&] {
    int x = 0, y = 0;
    m_fixture.PointerPosition(x, y);
    return x == m_area[0] + 450 && x >= area[0] && x < area[0] + area[2];
  }));
  EXPECT_EQ(Drive({"mouse_event code=0"}, 0, {XFixtureEvent::buttonPress}, m_beside).size(), 0u);
  // A button the test holds down itself is let go by the client's release.
  m_fixture.ClearEvents();
  ASSERT_TRUE(ZPlatform::InjectPointerButton(1, true));
  const std::vector<XFixtureEvent> release =
      Drive({"mouse_event code=1"}, 2, {XFixtureEvent::buttonPress, XFixtureEvent::buttonRelease}, m_beside, false);
  ASSERT_EQ(release.size(), 2u);
  EXPECT_EQ(release[1].type, XFixtureEvent::buttonRelease);
  EXPECT_EQ(release[1].button, 1u);
}

TEST_F(OwnDesktopInjection, Keys) {
  ExpectSilent("mouse_pos x=50 y=50\n");
  std::vector<XFixtureEvent> keys =
      Drive({"key_press code=65", "key_release code=65", "key_press", "key_release code=7"}, 2,
            {XFixtureEvent::keyPress, XFixtureEvent::keyRelease});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].type, XFixtureEvent::keyPress);
  EXPECT_EQ(keys[0].keysym, static_cast<uint32_t>(XK_a));
  EXPECT_EQ(keys[1].type, XFixtureEvent::keyRelease);
  // Releasing the right Shift releases Shift too; the left Shift alone
  // gives one release (Shift is the left one).
  keys = Drive({"key_press code=161", "key_press code=16", "key_release code=161", "key_press code=160",
                "key_release code=160"},
               6, {XFixtureEvent::keyPress, XFixtureEvent::keyRelease});
  const std::vector<std::pair<XFixtureEvent::Type, uint32_t>> expected = {
      {XFixtureEvent::keyPress, XK_Shift_R},   {XFixtureEvent::keyPress, XK_Shift_L},
      {XFixtureEvent::keyRelease, XK_Shift_R}, {XFixtureEvent::keyRelease, XK_Shift_L},
      {XFixtureEvent::keyPress, XK_Shift_L},   {XFixtureEvent::keyRelease, XK_Shift_L},
  };
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].type, expected[i].first) << i;
    EXPECT_EQ(keys[i].keysym, expected[i].second) << i;
  }
  EXPECT_EQ(Drive({"key_release code=160"}, 0, {XFixtureEvent::keyRelease}).size(), 0u);
  // Control likewise; a code's low byte names the key.
  keys = Drive({"key_press code=163", "key_press code=17", "key_release code=163", "key_press code=321",
                "key_release code=321"},
               6, {XFixtureEvent::keyPress, XFixtureEvent::keyRelease});
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[2].keysym, static_cast<uint32_t>(XK_Control_R));
  EXPECT_EQ(keys[3].keysym, static_cast<uint32_t>(XK_Control_L));
  EXPECT_EQ(keys[4].keysym, static_cast<uint32_t>(XK_a));
}

TEST_F(OwnDesktopInjection, NothingWithVideoOffOrBeforeLogin) {
  EXPECT_EQ(CommandLine("end_video"), "100 successed to end video.");
  EXPECT_EQ(Drive({"mouse_pos x=30 y=30", "mouse_event code=0", "mouse_event code=1", "key_press code=65",
                   "key_release code=65", "mouse_move x=1 y=1"},
                  0, {XFixtureEvent::motion, XFixtureEvent::buttonPress, XFixtureEvent::keyPress})
                .size(),
            0u);
  // A line before login is an answer, never a command.
  BrimsolTest::TestClient other;
  ASSERT_TRUE(other.Connect(static_cast<uint16_t>(m_server->GetTCPPort())));
  ASSERT_TRUE(other.ReadGreeting());
  m_fixture.ClearEvents();
  ASSERT_TRUE(other.SendLine("mouse_pos x=40 y=40"));
  std::string reply;
  ASSERT_TRUE(other.ReadLine(reply));
  EXPECT_EQ(reply, "900 error");
  // Video back on: the next move arrives, and is the only one.
  EXPECT_EQ(CommandLine("begin_video"), "100 successed to begin video.");
  const std::vector<XFixtureEvent> motion = Drive({"mouse_pos x=60 y=70"}, 1, {XFixtureEvent::motion});
  ASSERT_EQ(motion.size(), 1u);
  EXPECT_EQ(motion[0].x, 60);
  EXPECT_EQ(motion[0].y, 70);
}

}  // namespace
