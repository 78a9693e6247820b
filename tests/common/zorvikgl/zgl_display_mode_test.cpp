// Monitors and display modes: the choice of modes over lists of the tests'
// own, showing and restoring a mode, the enumeration callbacks, the answers
// without a display or without the X extension libraries, and, on the test
// desktop, monitors as xrandr reports them (one, then split in two), work
// areas, refresh rates and the cursor's image.
#include "common/zorvikgl/zgl_display_mode.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_icon_import.h"
#include "image_test_support.h"
#include "linux/platform/pf_display.h"
#include "support/scoped_env.h"
#include "x_cursor_window.h"

namespace {

using namespace ZorvikGL;
using image_test::ImageMemoryFixture;
using ZorvikTest::ScopedEnv;

// Keeps the low byte of each UTF-16 unit, so the result is faithful for ASCII names only. Null
// gives an empty string, so a null device name or a null answer can be passed straight in.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    out += static_cast<char>(*text);
  }
  return out;
}

// ---- Mode choice over the tests' own lists ------------------------------

ZGLDisplayModeRecord Mode(uint32_t width, uint32_t height, uint32_t bits, int frequency) {
  // Marks every field as set. FindDisplayMode's tests rely on this, since a kept mode whose fields
  // are 0 counts as no mode at all.
  return {width, height, bits, frequency, displayModeFieldsAll, 0};
}

// Serves modes from a plain vector and writes down each requested change instead of touching a
// screen, so both the choice and the order of show and restore can be checked without a display.
class ListProvider : public ZGLDisplayModeProvider {
 public:
  std::vector<ZGLDisplayModeRecord> modes;
  // Index into modes of the mode in use. With -1 a query for the current mode fails, as it does
  // for an empty list.
  int current = -1;
  uint32_t desktopBits = 32;
  // Returned from each change: 0 is success, anything else a failure. The call is recorded in both
  // cases.
  int changeResult = 0;
  std::vector<std::string> calls;

  int EnumDisplaySettings(const char16_t*, int index, ZGLDisplayModeRecord& mode) override {
    // The special index for the mode in use is turned into a list position first, so one range
    // check covers both kinds of query. Past the end the answer is 1 and mode stays unwritten,
    // which is how a caller walking 0, 1, 2 finds the end of the list.
    const int found = index == kCurrentDisplayMode ? current : index;
    if (found < 0 || found >= static_cast<int>(modes.size())) {
      return 1;
    }
    mode = modes[static_cast<size_t>(found)];
    return 0;
  }
  int ChangeDisplaySettings(const char16_t* device, const ZGLDisplayModeRecord* mode) override {
    // A null mode is the request to restore. Otherwise the entry reads like "DP-1 1024x768@60";
    // with a null device it starts with the space.
    calls.push_back(mode == nullptr ? "restore"
                                    : Narrow(device) + " " + std::to_string(mode->width) + "x" +
                                          std::to_string(mode->height) + "@" + std::to_string(mode->frequency));
    return changeResult;
  }
  uint32_t GetDesktopBits() override { return desktopBits; }
};

// One search: the list and the mode in use, the wanted values, then the expected answer. A wanted
// depth or rate of 0 means the desktop's own, taken from desktopBits and from the rate of the
// current mode.
struct FindCase {
  const char* name;
  std::vector<ZGLDisplayModeRecord> modes;
  int current;
  uint32_t desktopBits;
  unsigned width, height, bits;
  int frequency;
  int score;
  ZGLDisplayModeRecord kept;  // when the score is above 0
};

// The scores seen here are 4 for size, depth and rate all met, 3 when just the rate differs, 2 for
// the right size with too few bits, 1 for a larger mode, and 0 when no mode covers the size.
TEST(DisplayModeChoice, FindDisplayModeScores) {
  // In the first case the current mode is index 2, so a rate of 0 means 75 and the 75 Hz entry
  // beats the 60 Hz one. For a larger mode the smallest area wins: 1280x960 (1228800 pixels)
  // before 1280x1024 (1310720). With a rate of 85 that is not on offer, the first entry of 60 is
  // kept although 70 is nearer. A width of 0xFFFFFFFF would be -1 if compared signed, and 1024
  // would then seem to cover it.
  const FindCase cases[] = {
      {"exact size, the desktop's depth and rate",
       {Mode(800, 600, 32, 60), Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 75), Mode(1280, 1024, 32, 60)}, 2, 32,
       1024, 768, 0, 0, 4, Mode(1024, 768, 32, 75)},
      {"only larger modes", {Mode(1280, 1024, 32, 60), Mode(1600, 1200, 32, 60)}, 0, 32, 1024, 768, 0, 0, 1,
       Mode(1280, 1024, 32, 60)},
      {"smallest cover wins", {Mode(1600, 1200, 32, 60), Mode(1280, 1024, 32, 60), Mode(1280, 960, 32, 60)}, 0, 32,
       1024, 768, 0, 0, 1, Mode(1280, 960, 32, 60)},
      {"same size, the wanted depth", {Mode(1280, 1024, 16, 60), Mode(1280, 1024, 32, 60)}, 0, 32, 1024, 768, 32,
       60, 1, Mode(1280, 1024, 32, 60)},
      {"exact size, too few bits", {Mode(1024, 768, 16, 60)}, 0, 32, 1024, 768, 0, 0, 2, Mode(1024, 768, 16, 60)},
      {"exact size, another rate", {Mode(1024, 768, 32, 60), Mode(1024, 768, 32, 70)}, 0, 32, 1024, 768, 32, 85, 3,
       Mode(1024, 768, 32, 60)},
      {"desktop depth of 16", {Mode(1024, 768, 16, 60)}, 0, 16, 1024, 768, 0, 0, 4, Mode(1024, 768, 16, 60)},
      {"nothing large enough", {Mode(640, 480, 32, 60), Mode(800, 600, 32, 60)}, 0, 32, 1024, 768, 0, 0, 0, {}},
      {"sizes compare unsigned", {Mode(1024, 768, 32, 60)}, 0, 32, 0xFFFFFFFFu, 768, 0, 0, 0, {}},
      {"no list at all", {}, -1, 32, 640, 480, 0, 0, 0, {}},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    ListProvider provider;
    provider.modes = c.modes;
    provider.current = c.current;
    provider.desktopBits = c.desktopBits;
    ZGLDisplayMode display;
    display.SetModeProvider(&provider);
    // Something kept before must not survive a score of 0.
    display.m_displayMode = Mode(320, 200, 8, 70);
    EXPECT_EQ(display.FindDisplayMode(c.width, c.height, c.bits, c.frequency, u"DP-1"), c.score);
    const ZGLDisplayModeRecord& kept = display.m_displayMode;
    if (c.score == 0) {
      // Cleared fields are what stops the next ChangeDisplayMode: it answers 1 by itself, without
      // a call to the provider.
      EXPECT_EQ(kept.fields, 0u);
      EXPECT_EQ(kept.width, 0u);
      EXPECT_EQ(display.ChangeDisplayMode(u"DP-1"), 1);
      EXPECT_TRUE(provider.calls.empty());
      continue;
    }
    EXPECT_EQ(kept.fields, displayModeFieldsAll);
    EXPECT_EQ(kept.width, c.kept.width);
    EXPECT_EQ(kept.height, c.kept.height);
    EXPECT_EQ(kept.bits, c.kept.bits);
    EXPECT_EQ(kept.frequency, c.kept.frequency);
  }
}

TEST(DisplayModeChoice, ShownModeIsRestoredByTheDestructor) {
  ListProvider provider;
  provider.modes = {Mode(1024, 768, 32, 60), Mode(1280, 1024, 32, 60)};
  // The current mode is the larger one, so its rate of 60 is what GetDisplayFrequency reports, and
  // showing 1024x768 is a real change.
  provider.current = 1;
  {
    ZGLDisplayMode display;
    display.SetModeProvider(&provider);
    EXPECT_EQ(display.GetDisplayFrequency(u"DP-1"), 60);
    ASSERT_EQ(display.FindDisplayMode(1024, 768, 32, 60, u"DP-1"), 4);
    EXPECT_EQ(display.ChangeDisplayMode(u"DP-1"), 0);
    EXPECT_TRUE(display.m_bChanged);
  }
  // Checked after the inner block, because the "restore" entry is added when display is destroyed
  // at its end. The provider is declared outside the block so that it outlives the display that
  // calls it.
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"DP-1 1024x768@60", "restore"}));
  // A mode that cannot be shown leaves the flag clear and restores nothing.
  provider.calls.clear();
  // The change now fails, so the single call counted below is the failed attempt itself; a restore
  // would have made it two.
  provider.changeResult = 1;
  {
    ZGLDisplayMode display;
    display.SetModeProvider(&provider);
    ASSERT_EQ(display.FindDisplayMode(1024, 768, 32, 60, nullptr), 4);
    EXPECT_EQ(display.ChangeDisplayMode(nullptr), 1);
    EXPECT_FALSE(display.m_bChanged);
  }
  EXPECT_EQ(provider.calls.size(), 1u);
}

TEST(DisplayModeChoice, FailedRestoreLeavesTheFlagSet) {
  ListProvider provider;
  provider.changeResult = 1;
  auto* display = new ZGLDisplayMode;
  display->SetModeProvider(&provider);
  // Set by hand, so that the destructor tries a restore although no mode was shown. The restore
  // fails, is tried once, and must not clear the flag.
  display->m_bChanged = true;
  display->~ZGLDisplayMode();
  EXPECT_TRUE(display->m_bChanged);
  EXPECT_EQ(provider.calls, std::vector<std::string>{"restore"});
  // Gives back the memory alone. The destructor has already run through the explicit call, and a
  // plain delete would run it a second time.
  VKLObject::operator delete(display);
}

TEST(DisplayModeChoice, EnumerationCallbacks) {
  SSystem::SArray<ZGLMonitorHandle> handles;
  // The last argument is the caller's own array: the callback appends the handle to it and answers
  // true to go on to the next monitor.
  EXPECT_TRUE(ZGLDisplayMode::EnumMonitorProc(7, nullptr, nullptr, &handles));
  EXPECT_TRUE(ZGLDisplayMode::EnumMonitorProc(9, nullptr, nullptr, &handles));
  ASSERT_EQ(handles.GetLength(), 2u);
  EXPECT_EQ(handles[1], 9u);

  ZGLDirectDrawSearch search{};
  // The callback looks for monitor 9. An entry for monitor 7 is passed over, and so is one for
  // monitor 9 that has no GUID; both add to count. The match sets found, copies the GUID and
  // answers false to end the walk without counting itself, so count stays 2, the number of entries
  // before it.
  search.monitor = 9;
  const uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_TRUE(ZGLDisplayMode::EnumDirectDrawProc(guid, "primary", "display", &search, 7));
  EXPECT_TRUE(ZGLDisplayMode::EnumDirectDrawProc(nullptr, "primary", "display", &search, 9));
  EXPECT_EQ(search.count, 2u);
  EXPECT_EQ(search.found, 0);
  EXPECT_FALSE(ZGLDisplayMode::EnumDirectDrawProc(guid, "second", "display", &search, 9));
  EXPECT_EQ(search.found, 1);
  EXPECT_EQ(search.count, 2u);
  // The last of the 16 bytes, to show that the GUID was copied whole.
  EXPECT_EQ(search.guid[15], 16);
}

// ---- Without a display, and without the extension libraries -----------

// Reopens the display stand-in around a test and puts everything back.
class DisplayReset : public ImageMemoryFixture {
 protected:
  void TearDown() override {
    // The library names are put back before the connection is closed, so that whichever test opens
    // the display next does so with the usual libraries.
    ZPlatform::SetDisplayLibraries(nullptr, nullptr, nullptr);
    ZPlatform::CloseDisplay();
    ImageMemoryFixture::TearDown();
  }
};

// The answers shared by both situations in which no monitor can be read: no display at all, and a
// display without the extension libraries.
void ExpectMissingMonitorAnswers(ZGLDisplayMode& display) {
  SSystem::SString name(u"old");
  // An arbitrary value that must survive. A failed lookup empties the name but leaves the handle
  // alone, so callers cannot tell failure from the handle; they have to look at the returned
  // pointer.
  ZGLMonitorHandle handle = 77;
  EXPECT_EQ(display.GetMonitorFromRect(name, {10, 10, 100, 100}, &handle), nullptr);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_EQ(handle, 77u);
  ZGLImageRect monitor{}, work{};
  EXPECT_EQ(display.GetMonitorRect(1, monitor, work), 1);
  EXPECT_EQ(display.GetDisplayFrequency(nullptr), 0);
  EXPECT_EQ(display.FindDisplayMode(640, 480, 0, 0, nullptr), 0);
  EXPECT_EQ(display.ChangeDisplayMode(nullptr), 1);
  EXPECT_EQ(zglGetCurrentCursorIcon(), nullptr);
  SSystem::SArray<ZGLMonitorHandle> handles;
  // With no monitor to visit the enumeration itself answers false and the callback is not called,
  // hence the empty array.
  EXPECT_FALSE(display.EnumDisplayMonitors(ZGLDisplayMode::EnumMonitorProc, &handles));
  EXPECT_EQ(handles.GetLength(), 0u);
}

TEST_F(DisplayReset, WithoutADisplayEverythingFallsBack) {
  // DISPLAY is taken away before the connection is closed. A connection that was already open
  // would otherwise go on answering, and the next query must fail to open a new one.
  ScopedEnv noDisplay("DISPLAY", nullptr);
  ZPlatform::CloseDisplay();
  EXPECT_FALSE(ZPlatform::IsDisplayAvailable());
  ZGLDisplayMode display;
  ExpectMissingMonitorAnswers(display);
  // No screen size is known: the rectangle stays as it is.
  int position[2] = {1800, -20}, size[2] = {500, 400};
  display.FitRectToMonitor(position, size, false);
  EXPECT_EQ(position[0], 1800);
  EXPECT_EQ(position[1], -20);
  EXPECT_EQ(size[0], 500);
  int32_t area[4];
  EXPECT_FALSE(ZPlatform::ReadDisplayWorkArea(area));
  EXPECT_EQ(ZPlatform::ReadDisplayPixelBits(), 0u);
  // Having nothing to restore counts as success.
  EXPECT_TRUE(ZPlatform::RestoreDisplayModes());
}

TEST_F(DisplayReset, WithoutTheExtensionLibrariesTheScreenStillCounts) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
  }
  // Names that no library has, so loading the two extensions fails while the connection itself
  // still opens. Without them there are no monitors, modes or cursor image, but the screen's size
  // is still known.
  ZPlatform::SetDisplayLibraries(nullptr, "libXfixes-hidden.so.3", "libXrandr-hidden.so.2");
  ZPlatform::CloseDisplay();
  ASSERT_TRUE(ZPlatform::IsDisplayAvailable());
  ZGLDisplayMode display;
  ExpectMissingMonitorAnswers(display);
  // Fitted into the whole screen.
  int position[2] = {1800, -20}, size[2] = {500, 400};
  // The right edge would be 1800 + 500 = 2300 on a screen 1920 wide, so x moves back to 1920 - 500
  // = 1420; y is raised from -20 to 0.
  display.FitRectToMonitor(position, size, true);
  EXPECT_EQ(position[0], 1420);
  EXPECT_EQ(position[1], 0);
  EXPECT_EQ(size[0], 500);
}

// A server whose modes can change (Xorg with the dummy driver, started by
// scripts/dummy-display-session.sh, which this test runs itself inside): the
// kept mode is shown and the destructor puts the screen back.
TEST_F(DisplayReset, ModeChangeOnAScreenWithModes) {
  // The variable tells the two runs of this test apart. Without it the test starts its own program
  // again inside the script, with the variable set and the filter naming just this test; the inner
  // run goes on below. If it were not set for the inner run, that run would start another one.
  if (std::getenv("ZGL_TEST_DUMMY_DISPLAY") == nullptr) {
    const std::string command = "ZGL_TEST_DUMMY_DISPLAY=1 " ZORVIK_SCRIPTS_DIR "/dummy-display-session.sh " +
                                std::string(program_invocation_name) +
                                " --gtest_filter=DisplayReset.ModeChangeOnAScreenWithModes >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Exit status 77 is the script's way to say that it could not offer such a server. It becomes
    // a skip here, while any other non-zero status is a failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      GTEST_SKIP() << "no X server with changeable modes (Xorg and its dummy driver)";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run inside the dummy display failed";
    return;
  }
  ZPlatform::CloseDisplay();
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
  ASSERT_EQ(width, 1024);
  {
    ZGLDisplayMode display;
    EXPECT_EQ(display.GetDisplayFrequency(nullptr), 60);
    ASSERT_EQ(display.FindDisplayMode(800, 600, 32, 60, nullptr), 4);
    ASSERT_EQ(display.ChangeDisplayMode(nullptr), 0);
    ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    ZGLDisplayModeRecord current{};
    // A provider of its own asks the server which mode is in use, so the check does not rest on
    // what display remembers.
    ZGLDisplayModeProviderRandR provider;
    ASSERT_EQ(provider.EnumDisplaySettings(nullptr, kCurrentDisplayMode, current), 0);
    EXPECT_EQ(current.width, 800u);
  }
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  // A larger mode grows the screen first, and the restore shrinks it back.
  {
    ZGLDisplayMode display;
    ZGLDisplayModeRecord larger{};
    ZGLDisplayModeProviderRandR provider;
    bool found = false;
    // Walks the mode list by index until the provider answers non-zero, and stops early with
    // larger holding the 800 wide mode.
    for (int i = 0; provider.EnumDisplaySettings(nullptr, i, larger) == 0; ++i) {
      if (larger.width == 800) {
        found = true;
        break;
      }
    }
    ASSERT_TRUE(found);
    // Changed through the provider directly, so display knows nothing of it. The screen is 800
    // wide when display then shows 1024x768, yet after its destructor the width must be 1024, the
    // size from before both changes, and not 800.
    ASSERT_EQ(provider.ChangeDisplaySettings(nullptr, &larger), 0);
    ASSERT_EQ(display.FindDisplayMode(1024, 768, 0, 0, nullptr), 4);
    ASSERT_EQ(display.ChangeDisplayMode(nullptr), 0);
    ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
    EXPECT_EQ(width, 1024);
  }
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
  EXPECT_EQ(width, 1024);
}

// ---- On the test desktop ------------------------------------------------

class DesktopDisplay : public DisplayReset {
 protected:
  void SetUp() override {
    DisplayReset::SetUp();
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests of this
    // fixture can take an open display for granted. TearDown still runs.
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no display: run inside scripts/desktop-session.sh";
    }
    ZPlatform::CloseDisplay();
    ASSERT_TRUE(ZPlatform::IsDisplayAvailable());
  }
};

struct ListedMonitor {
  std::string name;
  int x, y, width, height;
};

// Monitors as `xrandr --listmonitors` reports them.
std::vector<ListedMonitor> ListMonitors() {
  std::string text;
  EXPECT_TRUE(x_test::RunCommand("xrandr --listmonitors", text));
  std::vector<ListedMonitor> monitors;
  // From " 0: +*zgl-left 960/254x1080/286+0+0" the groups are the name without its marks, width,
  // height, x and y. The numbers after the slashes are millimetres and are dropped. The offsets
  // keep their sign, which std::stoi accepts, and the heading line does not match.
  const std::regex line(R"(^\s*\d+:\s+[+*]*(\S+)\s+(\d+)/\d+x(\d+)/\d+([+-]\d+)([+-]\d+))");
  std::istringstream lines(text);
  std::string each;
  std::smatch m;
  while (std::getline(lines, each)) {
    if (std::regex_search(each, m, line)) {
      monitors.push_back({m[1], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[2]), std::stoi(m[3])});
    }
  }
  return monitors;
}

std::vector<ZPlatform::DisplayMonitor> EngineMonitors() {
  ZPlatform::DisplayMonitor monitors[ZPlatform::kMaxDisplayMonitors];
  const int count = ZPlatform::ReadDisplayMonitors(monitors, ZPlatform::kMaxDisplayMonitors);
  // A negative count is taken as 0, since the range for the vector would otherwise end before it
  // begins.
  return std::vector<ZPlatform::DisplayMonitor>(monitors, monitors + std::max(count, 0));
}

// Tries up to 400 times, 25 ms apart, so about 10 s, and then once more after the last sleep. The
// condition runs many times and must allow for that.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

void ExpectMonitorsAsListed() {
  const std::vector<ListedMonitor> listed = ListMonitors();
  const std::vector<ZPlatform::DisplayMonitor> engine = EngineMonitors();
  // The sizes must agree before the loop indexes both lists. A failed assertion leaves just this
  // helper, and the calling test goes on.
  ASSERT_EQ(engine.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(engine[i].name, listed[i].name);
    EXPECT_EQ(engine[i].x, listed[i].x);
    EXPECT_EQ(engine[i].y, listed[i].y);
    EXPECT_EQ(engine[i].width, listed[i].width);
    EXPECT_EQ(engine[i].height, listed[i].height);
  }
}

TEST_F(DesktopDisplay, MonitorsAreThoseXrandrLists) {
  ExpectMonitorsAsListed();
  ZGLDisplayMode display;
  SSystem::SString name;
  ZGLMonitorHandle handle = 0;
  const ListedMonitor first = ListMonitors().at(0);
  ASSERT_NE(display.GetMonitorFromRect(name, {100, 100, 50, 50}, &handle), nullptr);
  EXPECT_EQ(Narrow(name), first.name);
  ZGLImageRect monitor{}, work{};
  ASSERT_EQ(display.GetMonitorRect(handle, monitor, work), 0);
  EXPECT_EQ(monitor.w, first.width);
  EXPECT_EQ(monitor.h, first.height);
  // The window manager's work area, within the monitor.
  int32_t area[4];
  ASSERT_TRUE(ZPlatform::ReadDisplayWorkArea(area));
  // The expected work area is the overlap of the window manager's area (x, y, width, height) with
  // the monitor: the larger of the left edges, and the smaller of the right edges minus that left
  // edge.
  EXPECT_EQ(work.x, std::max(area[0], monitor.x));
  EXPECT_EQ(work.w, std::min(area[0] + area[2], monitor.x + monitor.w) - work.x);
  EXPECT_EQ(display.GetMonitorRect(handle + 12345, monitor, work), 1);
  EXPECT_EQ(ZPlatform::ReadDisplayPixelBits(), 32u);
}

// Every monitor, in the display's order, with its rectangle; false from the
// callback ends the walk.
void ExpectEnumerationAsListed() {
  // Passed to the callback through its data pointer. The callback captures nothing, so whatever it
  // records or decides by has to be in here.
  struct Seen {
    std::vector<ZGLMonitorHandle> handles;
    std::vector<std::vector<int>> rects;
    size_t stopAfter;
  };
  auto visit = [](ZGLMonitorHandle monitor, void* context, const ZGLImageRect* rect, void* data) {
    auto* seen = static_cast<Seen*>(data);
    EXPECT_EQ(context, nullptr);
    seen->handles.push_back(monitor);
    seen->rects.push_back({rect->x, rect->y, rect->w, rect->h});
    // False once stopAfter monitors were seen: 100 lets the walk reach the end, 1 stops it at the
    // first monitor.
    return seen->handles.size() < seen->stopAfter;
  };
  ZGLDisplayMode display;
  Seen all{{}, {}, 100};
  ASSERT_TRUE(display.EnumDisplayMonitors(visit, &all));
  const std::vector<ZPlatform::DisplayMonitor> engine = EngineMonitors();
  ASSERT_EQ(all.handles.size(), engine.size());
  for (size_t i = 0; i < engine.size(); ++i) {
    EXPECT_EQ(all.handles[i], engine[i].handle);
    EXPECT_EQ(all.rects[i], (std::vector<int>{engine[i].x, engine[i].y, engine[i].width, engine[i].height}));
  }
  Seen first{{}, {}, 1};
  // Still true although the callback ended the walk early; stopping is not a failure.
  ASSERT_TRUE(display.EnumDisplayMonitors(visit, &first));
  EXPECT_EQ(first.handles.size(), 1u);
}

TEST_F(DesktopDisplay, EnumerationWalksTheMonitors) { ExpectEnumerationAsListed(); }

TEST_F(DesktopDisplay, FitRectToMonitor) {
  int32_t screenWidth = 0, screenHeight = 0;
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(screenWidth, screenHeight));
  ASSERT_EQ(screenWidth, 1920) << "the test desktop is 1920x1080";
  // Without keepSize a width of 2500 is cut to 1920; with it the width stays and the rectangle
  // starts at 0 and runs past the right edge. For x = INT32_MAX - 5 the right edge does not fit 32
  // bits, and the answer must still be 1920 - 100 = 1820.
  const struct {
    int x, y, w, h;
    bool keepSize;
    int ex, ey, ew, eh;
  } cases[] = {
      {1800, -20, 500, 400, true, 1420, 0, 500, 400},    {100, 100, 300, 200, false, 100, 100, 300, 200},
      {-50, 900, 300, 400, true, 0, 680, 300, 400},      {100, 100, 2500, 400, false, 0, 100, 1920, 400},
      {100, 100, 2500, 400, true, 0, 100, 2500, 400},    {3000, 3000, 10, 10, false, 1910, 1070, 10, 10},
      {INT32_MAX - 5, 0, 100, 100, false, 1820, 0, 100, 100},
  };
  ZGLDisplayMode display;
  for (const auto& c : cases) {
    int position[2] = {c.x, c.y}, size[2] = {c.w, c.h};
    display.FitRectToMonitor(position, size, c.keepSize);
    EXPECT_EQ(position[0], c.ex) << c.x << "," << c.y;
    EXPECT_EQ(position[1], c.ey) << c.x << "," << c.y;
    EXPECT_EQ(size[0], c.ew) << c.x << "," << c.y;
    EXPECT_EQ(size[1], c.eh) << c.x << "," << c.y;
  }
}

// Two virtual monitors side by side: a rectangle goes to the one it overlaps
// most, or to the nearest when it is outside both.
TEST_F(DesktopDisplay, SplitScreenPicksTheNearestMonitor) {
  std::string out;
  // The left monitor takes over the output named screen, so the monitor the server made for that
  // output gives way and two remain in all. The right one is given no output.
  ASSERT_TRUE(x_test::RunCommand("xrandr --setmonitor zgl-left 960/254x1080/286+0+0 screen 2>&1", out)) << out;
  ASSERT_TRUE(x_test::RunCommand("xrandr --setmonitor zgl-right 960/254x1080/286+960+0 none 2>&1", out)) << out;
  ASSERT_TRUE(WaitFor([] { return EngineMonitors().size() == 2; }));
  ExpectMonitorsAsListed();
  ExpectEnumerationAsListed();
  // A rectangle from 900 to 1000 has 60 columns on the left and 40 on the right of the border at
  // 960; moved to 930 it has 30 and 70. The one at 955 lies above the screen with 5 columns on
  // each side, and the left monitor gets it. An empty rectangle is placed as well.
  const struct {
    ZGLImageRect rect;
    const char* expected;
  } cases[] = {
      {{900, 100, 100, 100}, "zgl-left"},   {{930, 100, 100, 100}, "zgl-right"}, {{2000, 500, 50, 50}, "zgl-right"},
      {{-500, 500, 10, 10}, "zgl-left"},    {{955, -300, 10, 10}, "zgl-left"},   {{966, 2000, 0, 0}, "zgl-right"},
  };
  ZGLDisplayMode display;
  for (const auto& c : cases) {
    SSystem::SString name;
    ZGLMonitorHandle handle = 0;
    EXPECT_STREQ(Narrow(display.GetMonitorFromRect(name, c.rect, &handle)).c_str(), c.expected)
        << c.rect.x << "," << c.rect.y;
    ZGLImageRect monitor{}, work{};
    ASSERT_EQ(display.GetMonitorRect(handle, monitor, work), 0);
    EXPECT_EQ(work.x, std::string(c.expected) == "zgl-left" ? 0 : 960);
    EXPECT_EQ(work.w, 960);
  }
  // The right half has no output: no modes, no rate.
  EXPECT_EQ(display.GetDisplayFrequency(u"zgl-right"), 0);
  EXPECT_EQ(display.FindDisplayMode(640, 480, 0, 0, u"zgl-right"), 0);
  // The monitors live in the X server and would outlast this test, so both are removed and the
  // single one awaited before the next test reads the screen.
  ASSERT_TRUE(x_test::RunCommand("xrandr --delmonitor zgl-right 2>&1", out)) << out;
  ASSERT_TRUE(x_test::RunCommand("xrandr --delmonitor zgl-left 2>&1", out)) << out;
  ASSERT_TRUE(WaitFor([] { return EngineMonitors().size() == 1; }));
}

// The rate xrandr shows for the mode in use ("*"), rounded.
int XrandrCurrentRate() {
  std::string text;
  EXPECT_TRUE(x_test::RunCommand("xrandr", text));
  std::smatch m;
  const std::regex current(R"(([0-9]+\.[0-9]+)\*)");
  // A rate shown as 59.94* becomes 60. Without a starred rate the answer is -1, which fails the
  // comparison instead of passing as a rate of 0.
  return std::regex_search(text, m, current) ? static_cast<int>(std::lround(std::stod(m[1]))) : -1;
}

TEST_F(DesktopDisplay, RateAndModesOfTheScreen) {
  ZGLDisplayMode display;
  const int rate = XrandrCurrentRate();
  EXPECT_EQ(display.GetDisplayFrequency(nullptr), rate);
  SSystem::SString name;
  ASSERT_NE(display.GetMonitorFromRect(name, {0, 0, 10, 10}, nullptr), nullptr);
  EXPECT_EQ(display.GetDisplayFrequency(name), rate);
  // A name that matches no monitor gives 0; it does not fall back to the whole desktop as a null
  // name does.
  EXPECT_EQ(display.GetDisplayFrequency(u"no-such-monitor"), 0);
  // The desktop's own mode: size, bits of the screen's pixmaps, rate in use.
  EXPECT_EQ(display.FindDisplayMode(1920, 1080, 0, 0, nullptr), 4);
  EXPECT_EQ(display.m_displayMode.bits, 32u);
  // The wanted 800x600 is covered just by a larger mode, hence the score of 1.
  EXPECT_EQ(display.FindDisplayMode(800, 600, 32, 0, name), 1);
  EXPECT_EQ(display.FindDisplayMode(4000, 3000, 0, 0, nullptr), 0);
  // Showing the mode in use and restoring it leave the screen as it was (a
  // virtual screen has no other mode to show).
  ASSERT_EQ(display.FindDisplayMode(1920, 1080, 0, 0, nullptr), 4);
  EXPECT_EQ(display.ChangeDisplayMode(nullptr), 0);
  EXPECT_TRUE(ZPlatform::RestoreDisplayModes());
  int32_t width = 0, height = 0;
  ASSERT_TRUE(ZPlatform::ReadDisplayScreenSize(width, height));
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  ZPlatform::DisplayModeInfo modes[4];
  // Starts below 0, so the check further down passes only if the call stored an index.
  int current = -2;
  EXPECT_GE(ZPlatform::ReadDisplayModes(nullptr, modes, 4, current), 1);
  EXPECT_GE(current, 0);
  EXPECT_FALSE(ZPlatform::SetDisplayMode(nullptr, 0x7FFFFFFF));
}

// An ARGB cursor of known pixels on a window of the test's own comes back
// from the display with its pixels and hot spot.
TEST_F(DesktopDisplay, CursorImageOfAWindow) {
  constexpr int kSide = 16;
  uint32_t pixels[kSide * kSide];
  for (int i = 0; i < kSide * kSide; ++i) {
    // Mixes transparent, half transparent and opaque pixels. For i = 3 alpha is 0x80 and c is 111
    // (0x6F), giving 0x806F3A37; for i = 6 c is 0xDE, and red is held down to the alpha of 0x80.
    const uint32_t alpha = i % 5 == 0 ? 0 : (i % 3 == 0 ? 0x80 : 0xFF);
    const uint32_t c = (static_cast<uint32_t>(i) * 37) & 0xFF;
    // Premultiplied: no colour byte above alpha.
    pixels[i] = alpha << 24 | std::min(c, alpha) << 16 | std::min(c ^ 0x55, alpha) << 8 | std::min(c / 2, alpha);
  }
  x_test::CursorWindow window;
  ASSERT_TRUE(window.Open(300, 200, 200, 150));
  ASSERT_TRUE(window.SetCursor(pixels, kSide, kSide, 3, 11));
  // The middle of the window opened above, so that the display shows the window's cursor and not
  // that of whatever lies around it.
  window.MovePointer(400, 275);
  HICON icon = nullptr;
  const bool shown = WaitFor([&] {
    // Each try drops the icon of the try before, so just the last one is left for the test to
    // destroy. Until the new cursor is shown the display may still hand out another, which the
    // size and hot spot tell apart.
    zglDestroyNativeIcon(icon);
    icon = zglGetCurrentCursorIcon();
    return icon != nullptr && icon->colour->width == kSide && icon->hotX == 3 && icon->hotY == 11;
  });
  ASSERT_TRUE(shown);
  ZGLImageBuffer* record = zglCreateImageBufferFromIcon(icon);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->depth, 32u);
  EXPECT_EQ(record->width, kSide);
  EXPECT_EQ(record->height, kSide);
  EXPECT_EQ(record->ptOrigin.x, 3);
  EXPECT_EQ(record->ptOrigin.y, 11);
  for (int i = 0; i < kSide * kSide; ++i) {
    ASSERT_EQ(image_test::ReadPixel32(record, i % kSide, i / kSide), pixels[i]) << i;
  }
  // The same shape keeps its serial.
  HICON again = zglGetCurrentCursorIcon();
  ASSERT_NE(again, nullptr);
  // Two fetches give two icons, each destroyed on its own below, but the serial belongs to the
  // cursor's shape and so is the same for both.
  EXPECT_EQ(zglGetNativeIconSerial(again), zglGetNativeIconSerial(icon));
  zglReleaseImageBuffer(record);
  zglDestroyNativeIcon(again);
  zglDestroyNativeIcon(icon);
}

}  // namespace
