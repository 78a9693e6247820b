// Screen capture: the pixels of an area of the desktop, or of one window as
// the window itself drew it (also where other windows cover it).
//
// Every DisplayCapture shares one connection to the X server of its own
// (apart from the display stand-in's shared connection, so a capturing thread
// never waits for the window list or input), opened by the first capture and
// closed with the last object; each call holds it. An object serves one
// thread at a time.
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
#include <vector>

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

// A rectangle of a capture target, in its own coordinates.
struct DisplayRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// What a capture object knows of changes to the target it watches.
enum DisplayChangeState {
  displayChangesUnknown = 0,  // the display cannot tell (no Damage extension, no watch begun)
  displayUnchanged = 1,       // no change reported since the last TakeChanges
  displayChanged = 2          // a change reported that no TakeChanges has taken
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
  // Gives back what the capture holds on the server; the last object closes
  // the connection.
  ~DisplayCapture();
  DisplayCapture(const DisplayCapture&) = delete;
  DisplayCapture& operator=(const DisplayCapture&) = delete;

  // The target's size of the screen from (x, y); parts outside the screen
  // come out black. With rows (count -1: to the end), rows [first, first +
  // count) of the target only; the rest keeps what it holds.
  DisplayCaptureResult CaptureArea(int32_t x, int32_t y, const DisplayCaptureTarget& target, int32_t firstRow = 0,
                                   int32_t rowCount = -1);
  // The client area of window, whose size must be the target's (rows as
  // above). The window is redirected off screen (the server keeps its pixels
  // while it is captured, and still shows it) until another window is
  // captured or the capture ends. Without that facility, what the screen
  // shows there.
  DisplayCaptureResult CaptureWindow(uint64_t window, const DisplayCaptureTarget& target, int32_t firstRow = 0,
                                     int32_t rowCount = -1);
  // The parts of a target that changed since the last call, as the display
  // reports them (the Damage extension), in the target's own coordinates and
  // clipped to it, added to changes: the area of width × height at (x, y) of
  // the screen, or window's client area when window is not 0. False when
  // they cannot be told (no Damage extension, no display, the window gone),
  // and at the first call for a target, when the watch begins: all of it is
  // to be read then. An object watches one target at a time.
  bool TakeChanges(uint64_t window, int32_t x, int32_t y, int32_t width, int32_t height,
                   std::vector<DisplayRect>& changes);
  // Whether the display has reported a change of the watched target since
  // the last TakeChanges (reading what it has sent meanwhile).
  DisplayChangeState ReadChangeState();
  // notify(context) is called as soon as the display reports a change of
  // the watched target that the last TakeChanges did not take (once until
  // the next TakeChanges), on a thread that reads the display's reports as
  // they arrive, under the capture connection's lock: it must return quickly
  // and call no capture. Null stops the calls; once this returns, none is
  // under way.
  void SetChangeListener(void (*notify)(void*), void* context);
  // Gives back what the object holds on the server; for the last object the
  // connection closes too, and the next capture opens a new one.
  void Close();

  // What the capture holds (pf_display_capture.cpp).
  struct State;

 private:
  // The caller holds the connection's lock.
  DisplayCaptureResult CaptureAreaLocked(int32_t x, int32_t y, const DisplayCaptureTarget& target);
  DisplayCaptureResult CaptureWindowLocked(uint64_t window, const DisplayCaptureTarget& target, int32_t firstRow,
                                           int32_t rowCount);
  void GiveBack();

  State* m_pState;
};

// The serial of the cursor's shape (as ReadDisplayCursor gives it) that the
// display last reported on the capture connection, which watches the cursor
// from its opening: false while no capture object has it open, or without
// XFixes 2 (read the cursor then).
ZORVIK_API bool ReadCapturedCursorSerial(uint64_t& serial);

// The Damage library the next capture connection loads (null: the usual
// one); for tests that stand in for a display without the extension.
ZORVIK_API void SetCaptureDamageLibrary(const char* file);

}  // namespace ZPlatform
