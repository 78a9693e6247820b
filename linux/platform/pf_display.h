// The display: the mouse cursor's image, the monitors with their work area,
// and the display modes of each monitor's outputs, with mode changes that can
// be undone.
//
// One connection to the X server named by DISPLAY is opened on first use and
// closed by CloseDisplay (called at shut-down). Xlib, XFixes and XRandR are
// loaded at run time, so the engine loads and runs where they or the server
// are missing: every call then reports that nothing can be read. Calls are
// serialised on the connection and may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Whether the connection is open, opening it when it is not yet.
ZORVIK_API bool IsDisplayAvailable();
// Closes the connection and unloads the libraries; the next call opens them
// again (with the DISPLAY of that moment).
ZORVIK_API void CloseDisplay();
// The library files to load from the next opening on: Xlib, XFixes, XRandR
// (null: libX11.so.6, libXfixes.so.3, libXrandr.so.2). For tests.
ZORVIK_API void SetDisplayLibraries(const char* xlib, const char* fixes, const char* randr);
// Called (on whichever thread met it) the first time a connection of the
// display, capture and input stand-ins is lost, with the display's name;
// those connections then answer every call with failure. Without a handler
// standard error gets one line. The handler may not wait for the thread
// that calls it.
ZORVIK_API void SetDisplayLostHandler(void (*handler)(const char* name));

// The current cursor: its size, hot spot, and the serial that changes with
// its shape. Pixels are premultiplied ARGB words (bytes B, G, R, A), rows
// from the top, in a block from allocate that the caller frees.
struct DisplayCursorImage {
  int32_t width;
  int32_t height;
  int32_t hotX;
  int32_t hotY;
  uint64_t serial;
  uint32_t* pixels;
};
// False, with pixels null, without a display or XFixes.
ZORVIK_API bool ReadDisplayCursor(DisplayCursorImage& image, void* (*allocate)(size_t bytes));

// A monitor: a region of the screen with a name, as the window manager and
// the display settings see it. The handle stays the same while the monitor
// exists (it is the name's atom).
struct DisplayMonitor {
  uint64_t handle;
  char name[64];  // UTF-8, cut at 63 bytes
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
  bool primary;
};
constexpr int kMaxDisplayMonitors = 16;
// Writes up to capacity monitors and returns how many there are in all (at
// most kMaxDisplayMonitors); -1 without a display or RandR 1.5.
ZORVIK_API int ReadDisplayMonitors(DisplayMonitor* monitors, int capacity);
// The window manager's work area of the current desktop (x, y, width,
// height); false when it publishes none.
ZORVIK_API bool ReadDisplayWorkArea(int32_t area[4]);
// The size of the whole screen; false without a display.
ZORVIK_API bool ReadDisplayScreenSize(int32_t& width, int32_t& height);
// Bits per pixel of the screen's pixmaps (32 on a 24-bit screen); 0 without
// a display.
ZORVIK_API uint32_t ReadDisplayPixelBits();

// A display mode of a monitor's output. frequency is the refresh rate in Hz,
// rounded (0 where the mode has no timings, as on a virtual screen); bits is
// ReadDisplayPixelBits.
struct DisplayModeInfo {
  uint64_t id;
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  int32_t frequency;
};
constexpr int kMaxDisplayModes = 256;
// The modes of the outputs of the monitor named monitorName (null or empty:
// the primary monitor, else the first), each once. Writes up to capacity,
// sets current to the index of the mode in use (-1 when none is) and returns
// how many there are; -1 without a display, RandR 1.5 or such a monitor.
ZORVIK_API int ReadDisplayModes(const char* monitorName, DisplayModeInfo* modes, int capacity, int& current);
// Shows the mode on the monitor's first output (growing the screen first
// when the mode needs it). The configuration before the first change is
// remembered. False when the mode cannot be set; nothing is changed then.
ZORVIK_API bool SetDisplayMode(const char* monitorName, uint64_t modeId);
// Puts back every configuration remembered since the last restore. True
// when there was none or all came back.
ZORVIK_API bool RestoreDisplayModes();

}  // namespace ZPlatform
