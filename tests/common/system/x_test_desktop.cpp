// The test desktop over Xlib and XTest.
#include "x_test_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/run_program.h"

namespace ZorvikTest {
namespace {

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// Waits up to a minute for condition, looking every 20 ms.
template <class Condition>
bool WaitForDesktop(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<unsigned long> WindowProperty(Display* display, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      const auto* longs = reinterpret_cast<const unsigned long*>(data);
      values.assign(longs, longs + count);
    }
    XFree(data);
  }
  return values;
}

}  // namespace

XDesktop::~XDesktop() {
  if (m_pDisplay != nullptr) {
    XCloseDisplay(AsDisplay(m_pDisplay));
  }
}

bool XDesktop::Open() {
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr && name[0] != '\0' ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) {
    return false;
  }
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    return false;
  }
  m_pDisplay = display;
  return true;
}

std::vector<uint64_t> XDesktop::Clients() {
  Display* display = AsDisplay(m_pDisplay);
  std::vector<uint64_t> clients;
  for (unsigned long window : WindowProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW)) {
    clients.push_back(window);
  }
  return clients;
}

std::string XDesktop::Title(uint64_t window) {
  Display* display = AsDisplay(m_pDisplay);
  std::string title;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8,
                         &actual, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

uint64_t XDesktop::WaitForClient(const std::string& title) {
  uint64_t found = 0;
  WaitForDesktop([&] {
    for (uint64_t window : Clients()) {
      if (Title(window) == title) {
        found = window;
        return true;
      }
    }
    return false;
  });
  return found;
}

uint64_t XDesktop::WaitForNewClient(const std::vector<uint64_t>& before) {
  uint64_t found = 0;
  WaitForDesktop([&] {
    for (uint64_t window : Clients()) {
      bool known = false;
      for (uint64_t old : before) {
        known = known || old == window;
      }
      if (!known) {
        found = window;
        return true;
      }
    }
    return false;
  });
  return found;
}

bool XDesktop::WaitGone(uint64_t window) {
  return WaitForDesktop([&] {
    for (uint64_t client : Clients()) {
      if (client == window) {
        return false;
      }
    }
    return true;
  });
}

uint64_t XDesktop::TransientFor(uint64_t window) {
  Window owner = 0;
  return XGetTransientForHint(AsDisplay(m_pDisplay), window, &owner) ? owner : 0;
}

bool XDesktop::Activate(uint64_t window) {
  Display* display = AsDisplay(m_pDisplay);
  const Window root = DefaultRootWindow(display);
  auto focused = [&] {
    const std::vector<unsigned long> active = WindowProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return !active.empty() && active[0] == window;
  };
  return WaitForDesktop([&] {
    if (focused()) {
      return true;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: the window manager obeys
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return focused();
  });
}

void XDesktop::KeyStroke(unsigned keycode, bool shift) {
  Display* display = AsDisplay(m_pDisplay);
  const unsigned shiftKey = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) {
    XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
  }
  XTestFakeKeyEvent(display, keycode, True, CurrentTime);
  XTestFakeKeyEvent(display, keycode, False, CurrentTime);
  if (shift) {
    XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
  }
  XSync(display, False);
  // Lets the client read each stroke before the next.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XDesktop::PressKey(const char* keysym) {
  Display* display = AsDisplay(m_pDisplay);
  KeyStroke(XKeysymToKeycode(display, XStringToKeysym(keysym)), false);
}

void XDesktop::Type(const std::string& text) {
  Display* display = AsDisplay(m_pDisplay);
  for (char c : text) {
    const KeySym symbol = static_cast<unsigned char>(c);  // Latin-1 keysyms are the characters
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) {
      continue;
    }
    // Shift when the unshifted symbol of the key is another one.
    const bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
    KeyStroke(code, shift);
  }
}

void XDesktop::Click(uint64_t window, int x, int y) {
  Display* display = AsDisplay(m_pDisplay);
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

bool XDesktop::WaitDrawn(uint64_t window) {
  Display* display = AsDisplay(m_pDisplay);
  // Read from the root window, which always exists, where window shows.
  auto drawn = [&] {
    XWindowAttributes attributes;
    int x = 0;
    int y = 0;
    Window child = None;
    const Window root = DefaultRootWindow(display);
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
      return false;
    }
    const int right = std::min(x + attributes.width, DisplayWidth(display, DefaultScreen(display)));
    const int bottom = std::min(y + attributes.height, DisplayHeight(display, DefaultScreen(display)));
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (right <= x || bottom <= y) {
      return false;
    }
    XImage* image = XGetImage(display, root, x, y, right - x, bottom - y, AllPlanes, ZPixmap);
    if (image == nullptr) {
      return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    for (int row = 0; row < image->height && !varied; ++row) {
      for (int column = 0; column < image->width && !varied; ++column) {
        varied = XGetPixel(image, column, row) != first;
      }
    }
    XDestroyImage(image);
    return varied;
  };
  return WaitForDesktop(drawn);
}

bool XDesktop::SaveScreenshot(uint64_t window, const std::string& path) {
  char id[32];
  std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(window));
  std::string output;
  return RunProgram({"import", "-window", id, path}, output) == 0;
}

}  // namespace ZorvikTest
