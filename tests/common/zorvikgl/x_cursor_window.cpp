// The tests' cursor window over Xlib, XRender and XTest.
#include "x_cursor_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrender.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/x_argb_cursor.h"

namespace x_test {

// Holds one X connection with one window on it and at most one cursor, all owned by the object and
// released here in reverse order, the connection last because the other two calls need it. Open
// has to succeed before SetCursor or MovePointer, since both use the stored display and window
// without checking them. Each of those two ends in XSync, so the server has handled the change by
// the time the call returns.
CursorWindow::~CursorWindow() {
  auto* display = static_cast<Display*>(m_pDisplay);
  if (display == nullptr) {
    return;
  }
  if (m_cursor != 0) {
    XFreeCursor(display, m_cursor);
  }
  if (m_window != 0) {
    XDestroyWindow(display, m_window);
  }
  XCloseDisplay(display);
}

bool CursorWindow::Open(int x, int y, int width, int height) {
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr && name[0] != '\0' ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) {
    return false;
  }
  m_pDisplay = display;
  XSetWindowAttributes attributes{};
  // A window manager does not intercept the mapping of such a window, so it appears at (x, y)
  // undecorated.
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.event_mask = StructureNotifyMask;
  m_window = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XMapRaised(display, m_window);
  XEvent event;
  // Waits until the server reports the window mapped, dropping other structure events on the way.
  // Without StructureNotifyMask in the attributes above, MapNotify would never arrive and this
  // would block forever.
  do {
    XWindowEvent(display, m_window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  return true;
}

bool CursorWindow::SetCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY) {
  auto* display = static_cast<Display*>(m_pDisplay);
  const Cursor cursor = ZorvikTest::CreateArgbCursor(display, m_window, pixels, width, height, hotX, hotY);
  if (cursor == 0) {
    return false;
  }
  // The old cursor goes only once the new one exists, so a failed call leaves the window's cursor
  // as it was.
  if (m_cursor != 0) {
    XFreeCursor(display, m_cursor);
  }
  m_cursor = cursor;
  XDefineCursor(display, m_window, m_cursor);
  XSync(display, False);
  return true;
}

void CursorWindow::MovePointer(int x, int y) {
  auto* display = static_cast<Display*>(m_pDisplay);
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

bool RunCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return false;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    output.append(buffer, got);
  }
  // pclose gives the wait status, so a non-zero exit, a death by signal and a failed wait all
  // yield false; output still keeps what was read.
  return pclose(pipe) == 0;
}

}  // namespace x_test
