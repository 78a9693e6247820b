// What the window stand-in's files share: the Xlib entry points, the
// window record and the record of a UI thread with its connection.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "linux/platform/pf_window.h"

namespace ZPlatform {

// Entry points, typed after the declarations (nothing is linked).
struct WindowXlib {
  decltype(&XInitThreads) InitThreads;
  decltype(&XOpenDisplay) OpenDisplay;
  decltype(&XCloseDisplay) CloseDisplay;
  decltype(&XInternAtom) InternAtom;
  decltype(&XCreateWindow) CreateWindow;
  decltype(&XDestroyWindow) DestroyWindow;
  decltype(&XMapWindow) MapWindow;
  decltype(&XUnmapWindow) UnmapWindow;
  decltype(&XSelectInput) SelectInput;
  decltype(&XSetWMProtocols) SetWMProtocols;
  decltype(&XSetTransientForHint) SetTransientForHint;
  decltype(&XChangeProperty) ChangeProperty;
  decltype(&XGetWindowProperty) GetWindowProperty;
  decltype(&XPending) Pending;
  decltype(&XNextEvent) NextEvent;
  decltype(&XFlush) Flush;
  decltype(&XSync) Sync;
  decltype(&XSendEvent) SendEvent;
  decltype(&XResizeWindow) ResizeWindow;
  decltype(&XMoveWindow) MoveWindow;
  decltype(&XTranslateCoordinates) TranslateCoordinates;
  decltype(&XGetWindowAttributes) GetWindowAttributes;
  decltype(&XGetInputFocus) GetInputFocus;
  decltype(&XFree) Free;
  decltype(&XLookupKeysym) LookupKeysym;
  decltype(&XRefreshKeyboardMapping) RefreshKeyboardMapping;
  decltype(&XLookupString) LookupString;
  decltype(&XFilterEvent) FilterEvent;
  decltype(&XSetLocaleModifiers) SetLocaleModifiers;
  decltype(&XOpenIM) OpenIM;
  decltype(&XCloseIM) CloseIM;
  decltype(&XGetIMValues) GetIMValues;
  decltype(&XCreateIC) CreateIC;
  decltype(&XDestroyIC) DestroyIC;
  decltype(&XGetICValues) GetICValues;
  decltype(&XSetICValues) SetICValues;
  decltype(&XSetICFocus) SetICFocus;
  decltype(&XUnsetICFocus) UnsetICFocus;
  decltype(&XVaCreateNestedList) VaCreateNestedList;
  decltype(&Xutf8LookupString) Utf8LookupString;
  decltype(&XkbSetDetectableAutoRepeat) SetDetectableAutoRepeat;
  decltype(&XGrabPointer) GrabPointer;
  decltype(&XUngrabPointer) UngrabPointer;
  decltype(&XCreateFontCursor) CreateFontCursor;
  decltype(&XCreatePixmapCursor) CreatePixmapCursor;
  decltype(&XCreatePixmap) CreatePixmap;
  decltype(&XFreePixmap) FreePixmap;
  decltype(&XFreeCursor) FreeCursor;
  decltype(&XDefineCursor) DefineCursor;
  decltype(&XSetErrorHandler) SetErrorHandler;
  decltype(&XQueryExtension) QueryExtension;
  decltype(&XGetEventData) GetEventData;
  decltype(&XFreeEventData) FreeEventData;
  // libXi; null when it is missing (touch is then off).
  decltype(&XIQueryVersion) IQueryVersion;
  decltype(&XISelectEvents) ISelectEvents;
  // Pixels: layered windows, icons and images put into windows.
  decltype(&XMatchVisualInfo) MatchVisualInfo;
  decltype(&XCreateColormap) CreateColormap;
  decltype(&XFreeColormap) FreeColormap;
  decltype(&XCreateGC) CreateGC;
  decltype(&XFreeGC) FreeGC;
  decltype(&XCreateImage) CreateImage;
  decltype(&XPutImage) PutImage;
  decltype(&XMoveResizeWindow) MoveResizeWindow;
  // MIT-SHM (libXext); null when it is missing.
  decltype(&XShmQueryExtension) ShmQueryExtension;
  decltype(&XShmAttach) ShmAttach;
  decltype(&XShmDetach) ShmDetach;
  decltype(&XShmCreateImage) ShmCreateImage;
  decltype(&XShmPutImage) ShmPutImage;
};

struct WindowUIThread;
struct WindowClickState {
  unsigned button = 0;
  Time time = 0;
  int x = 0, y = 0;
};

struct NativeWindow {
  NativeWindow(WindowUIThread* owner, Window window, WindowProcedure proc, void* data)
      : thread(owner), xid(window), procedure(proc), user(data) {}

  WindowUIThread* thread;
  Window xid;
  WindowProcedure procedure;
  void* user;
  XIC ic = nullptr;
  bool preeditCallbacks = false;  // the input method composes in the window
  bool composing = false;
  std::u32string preedit;  // what is being composed
  int timerFd = -1;
  std::atomic<bool> invalid{false};
  bool mapped = false;
  bool shown = false;  // asked to be mapped: the window manager takes it from this request on
  bool doubleClicks = false;
  bool pointerInside = false;
  int32_t rect[4] = {0, 0, 0, 0};  // client on the screen: x, y, width, height
  WindowClickState lastClick;
  Cursor cursor = None;
  bool fixedSize = false;  // the window manager is told min = max = the client size
  bool positioned = false;  // created at a position of its own, kept in the size hints
  int32_t position[2] = {0, 0};
  // Pixels put into the window: its depth (32 for a window with alpha, on a
  // colour map of its own) and the graphics context, made at the first put.
  int depth = 0;
  Colormap colormap = None;
  GC gc = nullptr;
  // Rows at the top of the window that belong to an embedded bar, not to the
  // client area.
  int32_t insetTop = 0;
  bool embedded = false;  // an X child of another window (never managed)
  // A shared-memory image the pixels go through (null until the first put
  // where the server shares memory).
  XImage* shmImage = nullptr;
  XShmSegmentInfo shmSegment = {};
};

struct WindowUIThread {
  const WindowXlib* x = nullptr;
  Display* display = nullptr;
  int wakeFd = -1;
  std::mutex lock;  // guards posted
  std::deque<WindowMessage> posted;
  std::deque<WindowMessage> input;     // made from X events; this thread only
  std::vector<NativeWindow*> windows;  // this thread only
  XIM im = nullptr;
  bool imCallbacks = false;  // the method offers on-the-spot pre-editing
  int xiOpcode = -1;         // XInput 2.2's major opcode, -1 without it
  Atom wmProtocols = None, wmDelete = None, netActive = None, netWmName = None, utf8String = None;
  Atom motifHints = None, wmChangeState = None, netFrameExtents = None;
  Atom netWmState = None, netWmStateFullScreen = None, netWmStateAbove = None;
  Atom netWmStateMaximizedVert = None, netWmStateMaximizedHorz = None;
  int64_t modifiers = 0;
  NativeWindow* capture = nullptr;
  Cursor blank = None;
};

// The Xlib entries of the process (null when Xlib cannot be loaded).
const WindowXlib* WindowXlibEntries();

// A visual with an alpha channel (32 bits, true colour) for a new window:
// attributes get its colour map, which the window frees when it goes.
// Null, with nothing set, where the screen has none.
Visual* AlphaVisualFor(WindowUIThread& t, XSetWindowAttributes& attributes, unsigned long& mask);
// Frees what puts made (and the colour map); before the window goes.
void ReleaseWindowPixels(WindowUIThread& t, NativeWindow& w);

}  // namespace ZPlatform
