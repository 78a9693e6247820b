// The desktop's top-level windows, for the streaming server's window list
// and input: which windows a user sees as applications, in stacking order,
// with their titles; a window's client area on the screen; bringing a
// window to the front; the pointer's position.
//
// Windows are named by their X window ids (the application's own window,
// not the window manager's frame around it). Every call goes through the
// display stand-in's shared connection (pf_display.h) and may come from any
// thread. A window that disappears during a call makes the call fail; it
// never ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Called for each window with its title in UTF-8 (empty when it has none;
// not terminated).
using DisplayWindowVisitor = void (*)(uint64_t window, const char* title, size_t length, void* context);

// Visits the top-level windows, the top of the stacking order first: with a
// window manager that keeps the desktop's window lists, those it manages
// (iconified ones too); without one, the mapped children of the root that
// are not override-redirect, each standing for the window below it that
// carries WM_STATE (itself when none does). Titles come from _NET_WM_NAME,
// else WM_NAME. Returns how many were visited; -1 without a display.
ZORVIK_API int ListDisplayWindows(DisplayWindowVisitor visit, void* context);

// The class name of window's WM_CLASS (its second text), into className;
// false when the window is gone, has none, or there is no display.
ZORVIK_API bool ReadDisplayWindowClass(uint64_t window, std::string& className);

// The client area of window in screen coordinates: x, y, width, height.
// False when the window is gone or there is no display.
ZORVIK_API bool ReadDisplayWindowArea(uint64_t window, int32_t area[4]);

// Whether window is iconified (its WM_STATE says so).
ZORVIK_API bool IsDisplayWindowIconic(uint64_t window);

// Maps window again when it is iconified, then raises it and gives it the
// input focus: through the window manager's _NET_ACTIVE_WINDOW when it
// offers it, else directly. False when the window is gone.
ZORVIK_API bool ActivateDisplayWindow(uint64_t window);

// The pointer's position on the screen, and (onScreen, when given) whether
// the pointer is on this screen of the display; false without a display.
ZORVIK_API bool ReadDisplayPointer(int32_t& x, int32_t& y, bool* onScreen = nullptr);

}  // namespace ZPlatform
