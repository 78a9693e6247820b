// The tests' own X client on the test desktop: it maps titled windows that
// paint a known pattern, logs the input events they receive, and reads the
// desktop's state (the window manager's stacking list, the active window,
// RandR monitors) with plain Xlib, apart from the engine's code. The X types
// stay in the source file.
//
// The client has a connection and an event thread of its own: events are
// logged as they arrive, and a window repaints its pattern whenever the
// server asks (Expose).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZorvikTest {

// One input event a fixture window received.
struct XFixtureEvent {
  enum Type { motion, buttonPress, buttonRelease, keyPress, keyRelease, focusIn };
  Type type;
  uint64_t window;
  int x;            // in the window (pointer events)
  int y;
  unsigned button;  // buttons
  uint32_t keysym;  // keys: the key's first symbol in the server's map when the event was read
};

// A RandR monitor as the server lists it (active monitors only).
struct XFixtureMonitor {
  int x, y, width, height;
};

class XFixture {
 public:
  XFixture();
  ~XFixture();
  XFixture(const XFixture&) = delete;
  XFixture& operator=(const XFixture&) = delete;

  // Connects to DISPLAY and starts the event thread; false without one.
  bool Open();

  // Maps a managed window with title (UTF-8, as _NET_WM_NAME; WM_NAME holds
  // it as Latin-1 when it fits, else is left out) at (x, y), painted with
  // the pattern of seed, and waits until it is viewable, painted and in the
  // window manager's client list. 0 on failure.
  uint64_t CreateWindow(const std::string& title, int x, int y, int width, int height, uint32_t seed);
  void DestroyWindow(uint64_t window);
  // Iconifies the window and waits until it is no longer viewable.
  bool Iconify(uint64_t window);
  // Moves the window's frame so that nothing else covers it, or puts
  // another on top.
  void Raise(uint64_t window);
  // Waits until the window is viewable / the window manager's active one.
  bool WaitViewable(uint64_t window);
  bool WaitActive(uint64_t window);
  // Paints a rectangle of the window (its own coordinates) in one colour
  // (0xRRGGBB), from now on part of what it paints; returns once the server
  // has drawn it.
  void FillRect(uint64_t window, int x, int y, int width, int height, uint32_t rgb);
  // Paints the window with the pattern of another seed from now on.
  void SetPattern(uint64_t window, uint32_t seed);
  // Gives the window a cursor of width × height premultiplied ARGB pixels
  // (rows from the top) with the hot spot; false when the server cannot.
  bool SetCursor(uint64_t window, const uint32_t* pixels, int width, int height, int hotX, int hotY);
  // The pixel (0xRRGGBB) that the window of seed paints at (x, y).
  static uint32_t PatternPixel(uint32_t seed, int x, int y);

  // The events logged so far, and forgetting them.
  std::vector<XFixtureEvent> Events();
  void ClearEvents();
  // Waits until at least count events are logged; the events.
  std::vector<XFixtureEvent> WaitForEvents(size_t count);

  // The desktop as the server has it.
  std::vector<uint64_t> StackingTopFirst();
  std::string TitleOf(uint64_t window);
  std::vector<XFixtureMonitor> Monitors();
  // The client area of window on the screen: x, y, width, height.
  bool WindowArea(uint64_t window, int area[4]);
  // The screen's pixels (0xRRGGBB, rows from the top) of an area, read with
  // XGetImage.
  std::vector<uint32_t> ScreenPixels(int x, int y, int width, int height);
  // Moves the pointer with XTest-free core requests (XWarpPointer).
  void WarpPointer(int x, int y);
  void PointerPosition(int& x, int& y);

  struct State;

 private:
  std::unique_ptr<State> m_state;
};

}  // namespace ZorvikTest
