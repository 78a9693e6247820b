// The tests' X client over plain Xlib and RandR.
#include "x_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "wait_until.h"
#include "x_argb_cursor.h"

namespace ZorvikTest {

namespace {

constexpr auto kFixtureWait = std::chrono::seconds(20);

using ZorvikTest::WaitUntil;

// The client's own copy of a window's content, width * height pixels of 0xRRGGBB without padding.
// The server may forget what was drawn, so each repaint sends this copy again.
struct FixtureWindow {
  uint32_t seed;
  int width;
  int height;
  std::vector<uint32_t> pixels;  // the pattern, rows from the top
  bool painted = false;          // the server has drawn the pattern once
};

}  // namespace

// Shared between the event thread, which runs Run, and the thread that calls XFixture's methods.
// Both use the same display connection; lock covers only the data kept here, not the Xlib calls.
struct XFixture::State {
  Display* display = nullptr;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;  // the logs and the windows
  std::condition_variable logged;
  std::vector<XFixtureEvent> events;
  std::map<Window, FixtureWindow> windows;

  Atom Intern(const char* name) { return XInternAtom(display, name, False); }
  Window Root() const { return DefaultRootWindow(display); }

  // Reads a property of 32-bit items, which Xlib delivers as longs whatever the size of long. The
  // result is empty when the property is absent or has another type or format, so callers must
  // check before taking an element.
  std::vector<long> ReadLongs(Window window, const char* name, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, Intern(name), 0, 1 << 16, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
      const long* longs = reinterpret_cast<const long*>(data);
      values.assign(longs, longs + count);
    }
    if (data != nullptr) {
      XFree(data);
    }
    return values;
  }

  // Runs on the event thread for Expose and on the caller's thread for Repaint. The lock is held
  // throughout because the image borrows the pixel vector, which a concurrent change or erase
  // would pull away. Unknown windows are ignored.
  void Paint(Window window) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = windows.find(window);
    if (it == windows.end()) {
      return;
    }
    FixtureWindow& w = it->second;
    XImage* image = XCreateImage(display, DefaultVisual(display, DefaultScreen(display)), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(w.pixels.data()), static_cast<unsigned>(w.width),
                                 static_cast<unsigned>(w.height), 32, w.width * 4);
    if (image == nullptr) {
      return;
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
    XFreeGC(display, gc);
    // XDestroyImage would free the data, but the vector owns it; the pointer is cleared first.
    image->data = nullptr;
    XDestroyImage(image);
    // Drawn before anyone reads the screen after this.
    XSync(display, False);
    // Set only after the round trip, so IsPainted implies that the server has processed the
    // drawing.
    w.painted = true;
  }

  // Changes what the window paints, then paints it.
  template <class Change>
  void Repaint(Window window, Change change) {
    {
      // The inner scope ends the lock before Paint takes it again; a std::mutex locked twice by
      // one thread would deadlock.
      std::lock_guard<std::mutex> guard(lock);
      auto it = windows.find(window);
      if (it == windows.end()) {
        return;
      }
      change(it->second);
    }
    Paint(window);
  }

  bool IsPainted(Window window) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = windows.find(window);
    return it != windows.end() && it->second.painted;
  }

  void Log(const XFixtureEvent& event) {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
    // Wakes WaitForEvents, which counts the log again.
    logged.notify_all();
  }

  void Handle(XEvent& e) {
    switch (e.type) {
      case Expose:
        // The count tells how many Expose events still follow. Paint redraws the whole window, so
        // of three events with counts 2, 1 and 0 only the last one needs handling.
        if (e.xexpose.count == 0) {
          Paint(e.xexpose.window);
        }
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        break;
      case MotionNotify:
        Log({XFixtureEvent::motion, e.xmotion.window, e.xmotion.x, e.xmotion.y, 0, 0});
        break;
      case ButtonPress:
      case ButtonRelease:
        Log({e.type == ButtonPress ? XFixtureEvent::buttonPress : XFixtureEvent::buttonRelease, e.xbutton.window,
             e.xbutton.x, e.xbutton.y, e.xbutton.button, 0});
        break;
      case KeyPress:
      case KeyRelease:
        Log({e.type == KeyPress ? XFixtureEvent::keyPress : XFixtureEvent::keyRelease, e.xkey.window, e.xkey.x,
             e.xkey.y, 0, KeySymbolNow(e.xkey.keycode)});
        break;
      case FocusIn:
        Log({XFixtureEvent::focusIn, e.xfocus.window, 0, 0, 0, 0});
        break;
      default:
        break;
    }
  }

  // The first symbol of a key code in the server's map as it is now (a
  // client's cached map may lag behind a map change just made).
  uint32_t KeySymbolNow(unsigned keycode) {
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode), 1, &perCode);
    // Index 0 is the symbol without modifiers, so Shift with the A key is logged as a lowercase a.
    // An unmapped key gives 0.
    const uint32_t keysym = syms != nullptr && perCode > 0 ? static_cast<uint32_t>(syms[0]) : 0;
    if (syms != nullptr) {
      XFree(syms);
    }
    return keysym;
  }

  void Run() {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (!stop.load()) {
      // Calls on the other thread may read events from the socket into Xlib's queue, where poll
      // does not see them, so the queue is checked first on each round.
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        Handle(event);
      }
      // The 10 ms limit bounds how long such queued events wait, and how long the destructor waits
      // for stop to be noticed.
      poll(&fd, 1, 10);
    }
  }

  bool IsShown(Window window) {
    XWindowAttributes attributes;
    // IsViewable also requires that the ancestors are mapped, so a window inside an unmapped
    // manager frame does not count as shown.
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
  }

  bool IsListed(Window window) {
    // The window manager keeps this list on the root window, so a window appears only once the
    // manager has taken it on.
    const std::vector<long> list = ReadLongs(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::find(list.begin(), list.end(), static_cast<long>(window)) != list.end();
  }

  void SetTitle(Window window, const std::string& title) {
    XChangeProperty(display, window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    // The older WM_NAME is written as STRING, which is Latin-1; UTF-8 bytes above 0x7F would be
    // misread there, so such titles are set only in _NET_WM_NAME.
    const bool ascii = std::all_of(title.begin(), title.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
      XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    }
  }
};

XFixture::XFixture() : m_state(new State) {}

XFixture::~XFixture() {
  State& s = *m_state;
  // No display means that Open was not called or failed, so there is no thread to join.
  if (s.display == nullptr) {
    return;
  }
  s.stop.store(true);
  // The thread must end before the windows and the connection go, as it uses both. After the join,
  // the map can be walked without the lock.
  s.thread.join();
  for (const auto& window : s.windows) {
    XDestroyWindow(s.display, window.first);
  }
  XCloseDisplay(s.display);
}

bool XFixture::Open() {
  State& s = *m_state;
  // Must come before the display is opened, because two threads will use the connection.
  XInitThreads();
  s.display = XOpenDisplay(nullptr);
  if (s.display == nullptr) {
    return false;
  }
  // Started only once the display is set, since Run reads it at once.
  s.thread = std::thread([&s] { s.Run(); });
  return true;
}

// Gives a colour computable from position and seed, so a test can tell which window and which
// pixel it sees. For seed 1, x 2, y 3: red 14 + 31 = 45, green 15 + 17 = 32, blue 1 + 13 = 14,
// hence 0x2D200E. The pattern repeats every 256 pixels in both directions.
uint32_t XFixture::PatternPixel(uint32_t seed, int x, int y) {
  const uint32_t r = (static_cast<uint32_t>(x) * 7 + seed * 31) & 0xFF;
  const uint32_t g = (static_cast<uint32_t>(y) * 5 + seed * 17) & 0xFF;
  const uint32_t b = (static_cast<uint32_t>(x ^ y) + seed * 13) & 0xFF;
  return r << 16 | g << 8 | b;
}

uint64_t XFixture::CreateWindow(const std::string& title, int x, int y, int width, int height, uint32_t seed) {
  State& s = *m_state;
  FixtureWindow pattern{seed, width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pattern.pixels[static_cast<size_t>(row) * width + column] = PatternPixel(seed, column, row);
    }
  }
  const Window window = XCreateSimpleWindow(s.display, s.Root(), x, y, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, 0);
  {
    // Registered before the window is mapped: the event thread ignores an Expose for an unknown
    // window, and painted would then stay false.
    std::lock_guard<std::mutex> guard(s.lock);
    s.windows[window] = std::move(pattern);
  }
  // Chosen before XMapWindow, so that the first Expose is delivered.
  XSelectInput(s.display, window,
               ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask | FocusChangeMask);
  s.SetTitle(window, title);
  XSizeHints hints{};
  // Equal minimum and maximum sizes ask the manager to keep the size that the pattern was built
  // for; USPosition marks the position as the user's choice.
  hints.flags = USPosition | USSize | PMinSize | PMaxSize;
  hints.x = x;
  hints.y = y;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  XSetWMNormalHints(s.display, window, &hints);
  XMapWindow(s.display, window);
  XFlush(s.display);
  // Mapping goes through the window manager and is asynchronous, hence the wait. After a time-out
  // the window stays registered, and the destructor destroys it.
  if (!WaitUntil([&] { return s.IsShown(window) && s.IsListed(window) && s.IsPainted(window); })) {
    // Which step never came, for the failing test's output.
    std::fprintf(stderr, "x_fixture: window \"%s\" not ready: shown %d, listed by the manager %d, painted %d\n",
                 title.c_str(), s.IsShown(window), s.IsListed(window), s.IsPainted(window));
    return 0;
  }
  return window;
}

void XFixture::FillRect(uint64_t window, int x, int y, int width, int height, uint32_t rgb) {
  m_state->Repaint(window, [&](FixtureWindow& w) {
    // Clipped to the window: x -5 with width 20 fills columns 0 to 14. A rectangle wholly outside
    // changes nothing.
    for (int row = std::max(y, 0); row < std::min(y + height, w.height); ++row) {
      for (int column = std::max(x, 0); column < std::min(x + width, w.width); ++column) {
        w.pixels[static_cast<size_t>(row) * w.width + column] = rgb;
      }
    }
  });
}

void XFixture::SetPattern(uint64_t window, uint32_t seed) {
  // Overwrites the whole window, including earlier FillRect areas.
  m_state->Repaint(window, [&](FixtureWindow& w) {
    for (int row = 0; row < w.height; ++row) {
      for (int column = 0; column < w.width; ++column) {
        w.pixels[static_cast<size_t>(row) * w.width + column] = PatternPixel(seed, column, row);
      }
    }
  });
}

bool XFixture::SetCursor(uint64_t window, const uint32_t* pixels, int width, int height, int hotX, int hotY) {
  Display* display = m_state->display;
  const Cursor cursor = CreateArgbCursor(display, window, pixels, width, height, hotX, hotY);
  if (cursor == 0) {
    return false;
  }
  XDefineCursor(display, window, cursor);
  // The window keeps what it needs of the cursor.
  XFreeCursor(display, cursor);
  // The round trip ensures that the server has processed the new cursor before the caller looks at
  // the screen.
  XSync(display, False);
  return true;
}

void XFixture::DestroyWindow(uint64_t window) {
  State& s = *m_state;
  {
    // Erased before the window is destroyed: the lock waits for a Paint in progress, and later
    // ones find no entry. Drawing into a destroyed window would raise an X error, which by default
    // ends the process.
    std::lock_guard<std::mutex> guard(s.lock);
    s.windows.erase(window);
  }
  XDestroyWindow(s.display, window);
  XSync(s.display, False);
}

bool XFixture::Iconify(uint64_t window) {
  State& s = *m_state;
  // This only sends the manager a request, so success is judged by the window ceasing to be
  // viewable.
  XIconifyWindow(s.display, window, DefaultScreen(s.display));
  XFlush(s.display);
  return WaitUntil([&] { return !s.IsShown(window); });
}

void XFixture::Raise(uint64_t window) {
  State& s = *m_state;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = s.Intern("_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  // In the EWMH message, source 2 stands for a pager, meaning direct user action; managers may
  // refuse focus to a request from an ordinary application, source 1.
  event.xclient.data.l[0] = 2;
  // Sent to the root window with these masks, the message reaches the window manager. Nothing is
  // awaited here; WaitActive tells when the change has happened.
  XSendEvent(s.display, s.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(s.display);
}

bool XFixture::WaitViewable(uint64_t window) {
  return WaitUntil([&] { return m_state->IsShown(window); });
}

bool XFixture::WaitActive(uint64_t window) {
  State& s = *m_state;
  return WaitUntil([&] {
    // The manager publishes the active window on the root; the property may be missing, hence the
    // check for empty.
    const std::vector<long> active = s.ReadLongs(s.Root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return !active.empty() && static_cast<uint64_t>(active[0]) == window;
  });
}

std::vector<XFixtureEvent> XFixture::Events() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->events;
}

void XFixture::ClearEvents() {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->events.clear();
}

std::vector<XFixtureEvent> XFixture::WaitForEvents(size_t count) {
  State& s = *m_state;
  std::unique_lock<std::mutex> guard(s.lock);
  // Events logged before the call count too, so ClearEvents must come before the action under
  // test. The result can hold more than count events, or fewer after a time-out.
  s.logged.wait_for(guard, kFixtureWait, [&] { return s.events.size() >= count; });
  return s.events;
}

std::vector<uint64_t> XFixture::StackingTopFirst() {
  State& s = *m_state;
  const std::vector<long> list = s.ReadLongs(s.Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  // The property lists windows from bottom to top, so A, B, C is returned as C, B, A.
  return std::vector<uint64_t>(list.rbegin(), list.rend());
}

std::string XFixture::TitleOf(uint64_t window) {
  State& s = *m_state;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length of 1024 counts 4-byte units, so a title is cut after 4096 bytes. A missing property
  // gives an empty string.
  if (XGetWindowProperty(s.display, window, s.Intern("_NET_WM_NAME"), 0, 1024, False, s.Intern("UTF8_STRING"), &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) {
    XFree(data);
  }
  return title;
}

std::vector<XFixtureMonitor> XFixture::Monitors() {
  State& s = *m_state;
  int count = 0;
  // True restricts the list to active monitors.
  XRRMonitorInfo* info = XRRGetMonitors(s.display, s.Root(), True, &count);
  std::vector<XFixtureMonitor> monitors;
  for (int i = 0; i < count; ++i) {
    monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
  }
  if (info != nullptr) {
    XRRFreeMonitors(info);
  }
  return monitors;
}

bool XFixture::WindowArea(uint64_t window, int area[4]) {
  State& s = *m_state;
  XWindowAttributes attributes;
  Window child = None;
  // A manager may have put the window into a frame, and the attributes then give a position
  // relative to that frame. Translating the window's origin gives root coordinates; area becomes
  // x, y, width, height.
  if (XGetWindowAttributes(s.display, window, &attributes) == 0 ||
      !XTranslateCoordinates(s.display, window, s.Root(), 0, 0, &area[0], &area[1], &child)) {
    return false;
  }
  area[2] = attributes.width;
  area[3] = attributes.height;
  return true;
}

std::vector<uint32_t> XFixture::ScreenPixels(int x, int y, int width, int height) {
  State& s = *m_state;
  std::vector<uint32_t> pixels;
  // The rectangle must lie within the root window, or the server answers with a BadMatch error
  // rather than a clipped image.
  XImage* image = XGetImage(s.display, s.Root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) {
    return pixels;
  }
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Dropping the top byte, which carries no colour, makes the values comparable with
      // PatternPixel's.
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
    }
  }
  XDestroyImage(image);
  return pixels;
}

void XFixture::WarpPointer(int x, int y) {
  State& s = *m_state;
  // With None as the source the move is unconditional, and x and y are root coordinates.
  XWarpPointer(s.display, None, s.Root(), 0, 0, 0, 0, x, y);
  XSync(s.display, False);
}

void XFixture::PointerPosition(int& x, int& y) {
  State& s = *m_state;
  Window root = None, child = None;
  int windowX = 0, windowY = 0;
  unsigned mask = 0;
  // x and y receive the root-relative position; the remaining outputs are required by the call but
  // not used.
  XQueryPointer(s.display, s.Root(), &root, &child, &x, &y, &windowX, &windowY, &mask);
}

}  // namespace ZorvikTest
