// The second clipboard client: one selection request and its answer.
#include "support/x_clipboard_reader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace ZorvikTest {

namespace {

// Waits up to five seconds for an event of type on window.
bool NextEventOf(Display* display, int type, Window window, XEvent& event) {
  // One deadline covers the whole wait, so unrelated events cannot prolong it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // The queue is emptied before poll, since events that Xlib has already read would not wake the
    // socket. Events that do not match are dropped.
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (event.type == type && event.xany.window == window) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      return false;
    }
    pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

std::string TakeProperty(Display* display, Window window, Atom property, Atom* type) {
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Deleting on read matters for "INCR": the deletion tells the owner to send the next piece. The
  // length counts 4-byte units, so up to 64 MiB are read.
  XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, type, &format,
                     &count, &after, &data);
  std::string bytes;
  if (data != nullptr) {
    // Xlib hands out format 32 items as longs, so 3 items take 24 bytes where long has 8, not 12.
    bytes.assign(reinterpret_cast<char*>(data),
                 format == 32 ? count * sizeof(long) : count * (format / 8));
    XFree(data);
  }
  return bytes;
}

// The pieces that follow an "INCR" answer, up to the empty one.
bool TakeIncrementalPieces(Display* display, Window window, Atom property, std::string& out) {
  out.clear();
  XEvent event;
  for (;;) {
    bool arrived;
    // Our own deletion of each piece raises a PropertyNotify too, which must be skipped.
    do {
      arrived = NextEventOf(display, PropertyNotify, window, event);
    } while (arrived && event.xproperty.state != PropertyNewValue);
    if (!arrived) {
      return false;
    }
    Atom type = None;
    const std::string piece = TakeProperty(display, window, property, &type);
    if (piece.empty()) {
      return true;
    }
    out += piece;
  }
}

}  // namespace

bool ReadClipboardAsOtherClient(const char* target, std::string& out) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the request, or notices of incoming pieces could be missed.
  XSelectInput(display, window, PropertyChangeMask);
  const Atom property = XInternAtom(display, "TEST_PROPERTY", False);
  XConvertSelection(display, XInternAtom(display, "CLIPBOARD", False),
                    XInternAtom(display, target, False), property, window, CurrentTime);
  XFlush(display);
  XEvent event;
  // A property of None means that the request was refused or had no owner. The wait also discards
  // the notice for the first property write, which would otherwise pass for a piece.
  bool read = NextEventOf(display, SelectionNotify, window, event) &&
              event.xselection.property != None;
  if (read) {
    Atom type = None;
    out = TakeProperty(display, window, property, &type);
    // Here out holds only the announcement; reading it deleted the property, which starts the
    // transfer.
    if (type == XInternAtom(display, "INCR", False)) {
      read = TakeIncrementalPieces(display, window, property, out);
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return read;
}

}  // namespace ZorvikTest
