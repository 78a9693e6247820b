// The window tests' own X client (plain Xlib and XTest, linked by the tests).
#include "window_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_window.h"
#include "support/wait_until.h"

namespace ZorvikTest {

void DesktopTest::SetUp() {
  // GTEST_SKIP returns from SetUp at once, so without a desktop neither the wait nor the engine
  // start below is reached.
  if (!ZPlatform::IsWindowSystemAvailable() || !m_display.IsOpen()) {
    GTEST_SKIP() << "needs the test desktop (scripts/desktop-session.sh)";
  }
  ASSERT_TRUE(m_display.WaitForWindowManager());
  SSystem::Initialize();
}

void DesktopTest::TearDown() {
  // GoogleTest runs TearDown after a skipped SetUp as well, so the conditions are tested again
  // here and a skipped test does not finalize an engine it never started.
  if (m_display.IsOpen() && ZPlatform::IsWindowSystemAvailable()) {
    SSystem::Finalize();
  }
}

// With a null name Xlib takes the display from the DISPLAY variable. On failure the pointer stays
// null, so a caller checks IsOpen before using the other methods, which pass the pointer on
// unchecked.
TestDisplay::TestDisplay() { m_display = XOpenDisplay(nullptr); }

TestDisplay::~TestDisplay() {
  if (m_display != nullptr) {
    XCloseDisplay(m_display);
  }
}

bool TestDisplay::IsShown(uint64_t window) {
  XWindowAttributes attributes{};
  // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
  // frame does not count as shown.
  return XGetWindowAttributes(m_display, Window(window), &attributes) != 0 && attributes.map_state == IsViewable;
}

bool TestDisplay::Size(uint64_t window, int& width, int& height) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(m_display, Window(window), &attributes) == 0) {
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  return true;
}

// The items of a property in the given format (8 or 32), as Xlib hands
// them over (format 32 as longs); empty when absent or of another format.
std::string TestDisplay::ReadProperty(uint64_t window, const char* name, int wanted) {
  std::string bytes;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom property = XInternAtom(m_display, name, False);
  // The length is counted in 32-bit units, so one call reads at most 256 KiB of the property. An
  // absent property still returns Success but with format 0, which the format test turns into an
  // empty result.
  if (XGetWindowProperty(m_display, Window(window), property, 0, 65536, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr && format == wanted) {
    // The count is in items, not bytes: where long has 8 bytes, three items of format 32 take 24
    // bytes.
    bytes.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : 1));
  }
  XFree(data);
  return bytes;
}

std::vector<uint64_t> TestDisplay::Property32(uint64_t window, const char* name) {
  const std::string bytes = ReadProperty(window, name, 32);
  std::vector<uint64_t> values(bytes.size() / sizeof(long));
  for (size_t i = 0; i < values.size(); ++i) {
    long item = 0;
    // Copied rather than cast, because a position in the string's byte buffer is not promised to
    // be aligned for a long.
    std::memcpy(&item, bytes.data() + i * sizeof(long), sizeof(long));
    values[i] = static_cast<unsigned long>(item);
  }
  return values;
}

std::string TestDisplay::PropertyBytes(uint64_t window, const char* name) { return ReadProperty(window, name, 8); }

uint64_t TestDisplay::Root() { return DefaultRootWindow(m_display); }

uint64_t TestDisplay::AtomOf(const char* name) { return XInternAtom(m_display, name, False); }

// The window manager's client list (_NET_CLIENT_LIST on the root window).
std::vector<uint64_t> TestDisplay::ManagedWindows() {
  return Property32(DefaultRootWindow(m_display), "_NET_CLIENT_LIST");
}

bool TestDisplay::IsManaged(uint64_t window) {
  const std::vector<uint64_t> windows = ManagedWindows();
  return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Also true when no window manager has published a list, which is why WaitForWindowManager does
// not stop at this test but goes on to map a probe.
bool TestDisplay::ManagesNone() { return ManagedWindows().empty(); }

// The window manager handles the display's events in order: once it has
// managed and let go of a window made now, it has also finished with every
// window that went before, so an id that comes again meets no late request
// meant for its earlier owner.
bool TestDisplay::WaitForWindowManager() {
  if (!WaitUntil([&] { return ManagesNone(); })) {
    return false;
  }
  const Window probe = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 16, 16, 0, 0, 0);
  XMapWindow(m_display, probe);
  XSync(m_display, False);
  const bool managed = WaitUntil([&] { return IsManaged(probe); });
  // The probe is destroyed before the result is looked at, so it goes away even when it was never
  // managed; in that case the last wait is skipped and the answer is false.
  XDestroyWindow(m_display, probe);
  XSync(m_display, False);
  return managed && WaitUntil([&] { return !IsManaged(probe); });
}

// The sync only shows that the server has taken the request. For a managed window the server may
// hand it to the window manager, so a test still has to wait for the new position.
void TestDisplay::Move(uint64_t window, int x, int y) {
  XMoveWindow(m_display, Window(window), x, y);
  XSync(m_display, False);
}

void TestDisplay::Resize(uint64_t window, int width, int height) {
  XResizeWindow(m_display, Window(window), unsigned(width), unsigned(height));
  XSync(m_display, False);
}

namespace {

// A client message about window, to target with the given event mask.
void SendClientMessage(Display* display, Window target, long mask, Window window, const char* type, long first) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, type, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, target, False, mask, &event);
  XSync(display, False);
}

}  // namespace

void TestDisplay::SendDelete(uint64_t window) {
  // With an empty event mask the server delivers the message to the client that created the target
  // window, so the request reaches the window's owner directly.
  SendClientMessage(m_display, Window(window), NoEventMask, Window(window), "WM_PROTOCOLS",
                    long(XInternAtom(m_display, "WM_DELETE_WINDOW", False)));
}

uint64_t TestDisplay::CreateFocusedWindow() {
  const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 1200, 100, 200, 150, 0, 0, 0);
  XMapRaised(m_display, window);
  XSync(m_display, False);
  // Setting the focus to a window that is not yet viewable is an X error, so this polls first, for
  // up to 2000 rounds of 5 ms, about ten seconds.
  for (int i = 0; i < 2000; ++i) {
    if (IsShown(window)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Focus(window);
  return window;
}

void TestDisplay::Focus(uint64_t window) {
  XSetInputFocus(m_display, Window(window), RevertToParent, CurrentTime);
  XSync(m_display, False);
}

void TestDisplay::Activate(uint64_t window) {
  constexpr long kFromPager = 2;
  // The message names the window but goes to the root with the substructure masks, which is where
  // a window manager listens for such requests.
  SendClientMessage(m_display, DefaultRootWindow(m_display), SubstructureRedirectMask | SubstructureNotifyMask,
                    Window(window), "_NET_ACTIVE_WINDOW", kFromPager);
}

int TestDisplay::Depth(uint64_t window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(m_display, Window(window), &attributes) != 0 ? attributes.depth : 0;
}

uint32_t TestDisplay::Pixel(uint64_t window, int x, int y) {
  XImage* image = XGetImage(m_display, Window(window), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return 0;
  }
  const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0));
  const bool alpha = image->depth == 32;
  XDestroyImage(image);
  // Without an alpha channel the top byte is set to opaque: 0x00336699 at depth 24 becomes
  // 0xFF336699. At depth 32 the pixel is returned unchanged, so a result of 0 can be a fully
  // transparent pixel as well as a failed read.
  return alpha ? pixel : (pixel | 0xFF000000u);
}

uint64_t TestDisplay::FocusedWindow() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(m_display, &focus, &revert);
  // This can also be None or PointerRoot, which are not windows.
  return focus;
}

void TestDisplay::MovePointer(int x, int y) {
  // Screen -1 means the one the pointer is on; the coordinates are relative to its root window.
  XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
  XSync(m_display, False);
}

void TestDisplay::Button(unsigned button, bool press) {
  XTestFakeButtonEvent(m_display, button, press, CurrentTime);
  XSync(m_display, False);
}

void TestDisplay::Click(unsigned button, int count) {
  for (int click = 0; click < count; ++click) {
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
  }
  XSync(m_display, False);
}

void TestDisplay::Key(uint32_t keysym, bool press) {
  // Only the key is looked up, not its shift level, so the symbols A and a normally press the same
  // key.
  XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), press, CurrentTime);
  XSync(m_display, False);
}

unsigned TestDisplay::LendKeyCode(uint32_t keysym) {
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(m_display, &low, &high);
  KeySym* map = XGetKeyboardMapping(m_display, KeyCode(low), high - low + 1, &per);
  unsigned found = 0;
  // Searches from the highest code down for one with no symbol at any level. Each code owns a row
  // of per entries: with low 8 and per 7, code 10 has entries 14 to 20.
  for (int code = high; code >= low && found == 0; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i) {
      empty = empty && map[(code - low) * per + i] == NoSymbol;
    }
    if (empty) {
      found = unsigned(code);
    }
  }
  XFree(map);
  if (found != 0) {
    // The symbol fills both the plain and the shifted level, so Shift does not change what the key
    // gives. The mapping belongs to the server, so other clients see it too and it stays after
    // this returns.
    KeySym symbols[2] = {KeySym(keysym), KeySym(keysym)};
    XChangeKeyboardMapping(m_display, int(found), 2, symbols, 1);
    XSync(m_display, False);
  }
  return found;
}

void TestDisplay::PressCode(unsigned code) {
  XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  XSync(m_display, False);
}

void TestDisplay::ClientOrigin(uint64_t window, int& x, int& y) {
  Window child = None;
  // Translates the window's own corner to root coordinates, since the position in its attributes
  // would be relative to its parent, which may be a window manager's frame.
  XTranslateCoordinates(m_display, Window(window), DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
}

void TestDisplay::Sync() { XSync(m_display, False); }

}  // namespace ZorvikTest
