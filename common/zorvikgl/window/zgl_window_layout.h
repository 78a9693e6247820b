// The geometry rules of a generic window, kept apart from the platform so
// that they can be checked on their own: the optional flags scripts set, the
// window styles they ask for, and where a window docked to its parent goes.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// Optional flags (the low 32 bits of the flag word; the scripts' names).
constexpr uint64_t flagUseDblClick = 0x1;
constexpr uint64_t flagAllowClose = 0x2;
constexpr uint64_t flagBlackBack = 0x4;
constexpr uint64_t flagEnableIME = 0x8;
constexpr uint64_t flagAllowMinimize = 0x10;
constexpr uint64_t flagGrantScreenSave = 0x20;
constexpr uint64_t flagGrantMonitorSave = 0x40;
constexpr uint64_t flagGrantPowerSuspend = 0x80;
constexpr uint64_t flagVariableWindowSize = 0x100;
constexpr uint64_t flagAllowMaximize = 0x200;
constexpr uint64_t flagChildWindow = 0x1000;
constexpr uint64_t flagPopupWindow = 0x2000;
constexpr uint64_t flagInvisibleWindow = 0x4000;
// One-shot flags: the next style application acts on them once and clears them.
constexpr uint64_t flagOpenIME = 0x10000;
constexpr uint64_t flagDoMinimize = 0x20000;
constexpr uint64_t flagDoMaximize = 0x40000;
constexpr uint64_t flagDoNormalize = 0x80000;
constexpr uint64_t flagsOneShot = flagOpenIME | flagDoMinimize | flagDoMaximize | flagDoNormalize;

// Cooperation levels: above 2 is full screen, above 6 full screen on top.
constexpr int modeWindow = 0;
constexpr int modeNormal = 1;
constexpr int modeFullScreen = 3;
constexpr int modeExclusive = 7;

// Layout flags of SetWindowLayout: a type, an alignment and a reference.
constexpr uint64_t layoutNothing = 0;
constexpr uint64_t layoutOffsetClient = 1;
constexpr uint64_t layoutDockingLeft = 2;
constexpr uint64_t layoutDockingRight = 3;
constexpr uint64_t layoutDockingUpper = 4;
constexpr uint64_t layoutDockingUnder = 5;
constexpr uint64_t layoutDockingMask = 15;
constexpr uint64_t layoutAlignLeft = 0;
constexpr uint64_t layoutAlignTop = 0;
constexpr uint64_t layoutAlignCenter = 16;
constexpr uint64_t layoutAlignRight = 32;
constexpr uint64_t layoutAlignBottom = 32;
constexpr uint64_t layoutAlignAccording = 48;
constexpr uint64_t layoutAlignMask = 48;
constexpr uint64_t layoutTypeClient = 0;
constexpr uint64_t layoutTypeWindow = 64;

// What a window looks like on the desktop for a set of optional flags; the
// platform layer turns it into its own hints.
struct ZGLWindowStyle {
  bool caption;       // a title bar (no popup, not full screen)
  bool systemMenu;    // the window menu of the title bar
  bool closeBox;      // closing from the frame (Alt+F4 included)
  bool minimizeBox;
  bool maximizeBox;
  bool sizingBorder;  // the user may resize
  bool popup;         // no frame at all
  bool child;         // inside the parent's window
  bool visible;
  bool topMost;       // full screen above every other window
};

// The style of a window with these optional flags, windowed or full screen
// at cooperation level `level` (only read in full screen).
ZORVIK_API ZGLWindowStyle ZGLComputeWindowStyle(uint64_t flags, bool fullScreen, int level);

// Rectangles as left, top, right, bottom.
struct ZGLLayoutRect {
  int32_t left, top, right, bottom;
};

// What ApplyWindowLayout knows when it places a child window.
struct ZGLWindowLayoutInput {
  uint64_t flags;            // the layout flags
  int32_t x, y;              // the layout offsets
  int32_t width, height;     // the layout size (the display size when it was set)
  int32_t clientWidth, clientHeight;
  ZGLLayoutRect parentWindow;  // the parent's window rectangle, screen pixels
  ZGLLayoutRect parentClient;  // the parent's client area, screen pixels
  ZGLLayoutRect borders;       // this window's frame: left, top, right, bottom widths
};

// Where the child window goes: position and exterior size.
struct ZGLWindowPlacement {
  int32_t x, y, width, height;
};

// Places a window docked or offset against its parent. False when the flags
// ask for no layout (type 0, or a type above 5). Integer arithmetic, divisions
// truncating toward zero; "according" alignment leaves the size alone when
// the layout size it divides by is 0.
ZORVIK_API bool ZGLComputeWindowLayout(const ZGLWindowLayoutInput& input, ZGLWindowPlacement& placement);

}  // namespace ZorvikGL
