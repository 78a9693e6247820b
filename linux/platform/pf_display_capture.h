// Screen capture: the pixels of an area of the desktop, or of one window as
// the window itself drew it (also where other windows cover it).
//
// Each DisplayCapture has a connection of its own to the X server, opened on
// its first capture, so that a capturing thread never waits for the other
// users of the display. An object serves one thread at a time.
//
// Pixels arrive as 32-bit words, bytes blue, green, red and a fourth byte
// (the alpha of a window that has an alpha channel, else what the server
// keeps there), rows from the top. When the target lies in shared pages
// (AllocateSharedPages, pf_memory.h) with rows of exactly width × 4 bytes,
// the server writes straight into it; otherwise the pixels pass through
// pages of the capture's own and are copied. Screens of other pixel layouts
// than 32-bit words of 8-bit red, green and blue are not captured.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct DisplayCaptureTarget {
  uint8_t* pixels;  // the top row's first pixel
  int32_t width;
  int32_t height;
  int64_t pitch;  // bytes from one row to the next, at least width × 4
  // The shared pages that hold pixels: their id and first byte; -1 and
  // null for private memory.
  int sharedId;
  const void* sharedBase;
};

enum DisplayCaptureResult {
  displayCaptured = 0,
  displayCaptureFailed = 1,      // nothing to read now (an unmapped window, a size changed meanwhile…)
  displayWindowGone = 2,         // the window no longer exists
  displayCaptureUnavailable = 3  // no display, or a screen of another pixel layout
};

class ZORVIK_API DisplayCapture {
 public:
  DisplayCapture();
  // Gives back what the capture holds on the server and closes its
  // connection.
  ~DisplayCapture();
  DisplayCapture(const DisplayCapture&) = delete;
  DisplayCapture& operator=(const DisplayCapture&) = delete;

  // The target's size of the screen from (x, y); parts outside the screen
  // come out black.
  DisplayCaptureResult CaptureArea(int32_t x, int32_t y, const DisplayCaptureTarget& target);
  // The client area of window, whose size must be the target's. The window
  // is redirected off screen (the server keeps its pixels while it is
  // captured, and still shows it) until another window is captured or the
  // capture ends. Without that facility, what the screen shows there.
  DisplayCaptureResult CaptureWindow(uint64_t window, const DisplayCaptureTarget& target);
  // Gives everything back and closes the connection; the next capture opens
  // a new one.
  void Close();

  // What the capture holds (pf_display_capture.cpp).
  struct State;

 private:
  State* m_pState;
};

}  // namespace ZPlatform
