// The window stand-in over Xlib (and libXi for touch), loaded with dlopen:
// one connection, one posted-message queue with an eventfd wake-up and one
// timerfd per window, per UI thread.
#include "linux/platform/pf_window.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>

#include "linux/platform/pf_window_internal.h"
#include "linux/platform/pf_window_keys.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {

namespace {

// Xlib for windows, loaded once for the process and kept: connections of
// UI threads come and go with their windows, the library does not.
struct XlibLoader {
  // Guards the one load attempt. loaded and x are written inside the call_once and are not changed
  // after it, so later readers on other threads need no lock.
  std::once_flag once;
  bool loaded = false;
  WindowXlib x{};
};

// The table lives in a function-local static, so its address holds for the whole run and
// WindowUIThread::x can point into it.
XlibLoader& WindowXlibLoaderOf() {
  static XlibLoader loader;
  return loader;
}

// The chain stops at the first missing entry and leaves x partly filled. LoadWindowXlib then
// reports failure, and WindowXlibEntries hands out no table.
bool LoadWindowXlibCore(void* lib, WindowXlib& x) {
  return LoadX11Entry(lib, "XInitThreads", x.InitThreads) && LoadX11Entry(lib, "XOpenDisplay", x.OpenDisplay) &&
         LoadX11Entry(lib, "XCloseDisplay", x.CloseDisplay) && LoadX11Entry(lib, "XInternAtom", x.InternAtom) &&
         LoadX11Entry(lib, "XCreateWindow", x.CreateWindow) && LoadX11Entry(lib, "XDestroyWindow", x.DestroyWindow) &&
         LoadX11Entry(lib, "XMapWindow", x.MapWindow) && LoadX11Entry(lib, "XUnmapWindow", x.UnmapWindow) &&
         LoadX11Entry(lib, "XSelectInput", x.SelectInput) && LoadX11Entry(lib, "XSetWMProtocols", x.SetWMProtocols) &&
         LoadX11Entry(lib, "XSetTransientForHint", x.SetTransientForHint) &&
         LoadX11Entry(lib, "XChangeProperty", x.ChangeProperty) && LoadX11Entry(lib, "XPending", x.Pending) &&
         LoadX11Entry(lib, "XGetWindowProperty", x.GetWindowProperty) &&
         LoadX11Entry(lib, "XNextEvent", x.NextEvent) && LoadX11Entry(lib, "XFlush", x.Flush) &&
         LoadX11Entry(lib, "XSync", x.Sync) && LoadX11Entry(lib, "XSendEvent", x.SendEvent) &&
         LoadX11Entry(lib, "XResizeWindow", x.ResizeWindow) && LoadX11Entry(lib, "XMoveWindow", x.MoveWindow) &&
         LoadX11Entry(lib, "XTranslateCoordinates", x.TranslateCoordinates) &&
         LoadX11Entry(lib, "XGetWindowAttributes", x.GetWindowAttributes) &&
         LoadX11Entry(lib, "XGetInputFocus", x.GetInputFocus) && LoadX11Entry(lib, "XFree", x.Free) &&
         LoadX11Entry(lib, "XSetErrorHandler", x.SetErrorHandler) &&
         LoadX11Entry(lib, "XQueryExtension", x.QueryExtension) && LoadX11Entry(lib, "XGetEventData", x.GetEventData) &&
         LoadX11Entry(lib, "XFreeEventData", x.FreeEventData);
}

// These entries are as mandatory as the core ones: a libX11 lacking one of them means no windows
// at all, even where no input method is running.
bool LoadWindowXlibInput(void* lib, WindowXlib& x) {
  return LoadX11Entry(lib, "XLookupKeysym", x.LookupKeysym) && LoadX11Entry(lib, "XLookupString", x.LookupString) &&
         LoadX11Entry(lib, "XRefreshKeyboardMapping", x.RefreshKeyboardMapping) &&
         LoadX11Entry(lib, "XFilterEvent", x.FilterEvent) &&
         LoadX11Entry(lib, "XSetLocaleModifiers", x.SetLocaleModifiers) && LoadX11Entry(lib, "XOpenIM", x.OpenIM) &&
         LoadX11Entry(lib, "XCloseIM", x.CloseIM) && LoadX11Entry(lib, "XGetIMValues", x.GetIMValues) &&
         LoadX11Entry(lib, "XCreateIC", x.CreateIC) && LoadX11Entry(lib, "XDestroyIC", x.DestroyIC) &&
         LoadX11Entry(lib, "XGetICValues", x.GetICValues) && LoadX11Entry(lib, "XSetICValues", x.SetICValues) &&
         LoadX11Entry(lib, "XSetICFocus", x.SetICFocus) && LoadX11Entry(lib, "XUnsetICFocus", x.UnsetICFocus) &&
         LoadX11Entry(lib, "XVaCreateNestedList", x.VaCreateNestedList) &&
         LoadX11Entry(lib, "Xutf8LookupString", x.Utf8LookupString) &&
         LoadX11Entry(lib, "XkbSetDetectableAutoRepeat", x.SetDetectableAutoRepeat) &&
         LoadX11Entry(lib, "XGrabPointer", x.GrabPointer) && LoadX11Entry(lib, "XUngrabPointer", x.UngrabPointer) &&
         LoadX11Entry(lib, "XCreateFontCursor", x.CreateFontCursor) &&
         LoadX11Entry(lib, "XCreatePixmapCursor", x.CreatePixmapCursor) &&
         LoadX11Entry(lib, "XCreatePixmap", x.CreatePixmap) && LoadX11Entry(lib, "XFreePixmap", x.FreePixmap) &&
         LoadX11Entry(lib, "XFreeCursor", x.FreeCursor) && LoadX11Entry(lib, "XDefineCursor", x.DefineCursor);
}

bool LoadWindowXlibPixels(void* lib, WindowXlib& x) {
  return LoadX11Entry(lib, "XMatchVisualInfo", x.MatchVisualInfo) &&
         LoadX11Entry(lib, "XCreateColormap", x.CreateColormap) &&
         LoadX11Entry(lib, "XFreeColormap", x.FreeColormap) && LoadX11Entry(lib, "XCreateGC", x.CreateGC) &&
         LoadX11Entry(lib, "XFreeGC", x.FreeGC) && LoadX11Entry(lib, "XCreateImage", x.CreateImage) &&
         LoadX11Entry(lib, "XPutImage", x.PutImage) && LoadX11Entry(lib, "XMoveResizeWindow", x.MoveResizeWindow);
}

// libX11 is required and its absence gives false; libXext and libXi are optional and their absence
// just clears the entries that tell of them. Nothing is unloaded, because the table keeps pointing
// into the libraries.
bool LoadWindowXlib(WindowXlib& x) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr || !(LoadWindowXlibCore(lib, x) && LoadWindowXlibInput(lib, x) && LoadWindowXlibPixels(lib, x))) {
    return false;
  }
  // UI threads each have a connection, but the GL surfaces of a window use
  // its connection from other threads, and Xlib keeps process-wide state.
  x.InitThreads();
  void* ext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!(LoadX11Entry(ext, "XShmQueryExtension", x.ShmQueryExtension) && LoadX11Entry(ext, "XShmAttach", x.ShmAttach) &&
        LoadX11Entry(ext, "XShmDetach", x.ShmDetach) && LoadX11Entry(ext, "XShmCreateImage", x.ShmCreateImage) &&
        LoadX11Entry(ext, "XShmPutImage", x.ShmPutImage))) {
    // ShmPutImage is the one entry cleared, so code that wants shared-memory images has to test
    // this one; the other Shm entries may be set after a partial load.
    x.ShmPutImage = nullptr;
  }
  void* xi = dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!(LoadX11Entry(xi, "XIQueryVersion", x.IQueryVersion) && LoadX11Entry(xi, "XISelectEvents", x.ISelectEvents))) {
    // OpenTouchInput tests IQueryVersion. While it is null xiOpcode stays unset, and
    // SelectTouchInput then does not reach ISelectEvents.
    x.IQueryVersion = nullptr;
    x.ISelectEvents = nullptr;
  }
  return true;
}

}  // namespace

// The outcome of the first call stands for the whole process: a failed load is not tried again,
// and later calls return null at once.
const WindowXlib* WindowXlibEntries() {
  XlibLoader& l = WindowXlibLoaderOf();
  std::call_once(l.once, [&l] { l.loaded = LoadWindowXlib(l.x); });
  return l.loaded ? &l.x : nullptr;
}


namespace {

// Set by OpenThread with the thread's first window and cleared by CloseThread with its last. Null
// therefore means that this thread has no connection, and the functions below treat it as having
// nothing to do.
thread_local WindowUIThread* t_pThread = nullptr;

// Live windows of every thread; a post names its window through this set so
// that a dead handle is refused, never followed.
struct WindowRegistry {
  // Guards both members. Where a thread's queue lock is needed too, this one is taken first
  // (PostWindowMessage, DestroyNativeWindow); the opposite order could deadlock.
  std::mutex lock;
  // A window enters near the end of CreateNativeWindow and leaves early in DestroyNativeWindow.
  // While the lock is held, a member of the set cannot be deleted.
  std::unordered_set<NativeWindow*> live;
  // Entries are not removed: RegisterWindowMessage derives the next id from the size, so a removal
  // would give out an id twice.
  std::map<std::string, uint32_t> messages;
};

WindowRegistry& WindowRegistryOf() {
  static WindowRegistry registry;
  return registry;
}

// The eventfd adds up what is written, so several wakes before the next wait collapse into a
// single readable state.
void WakeThread(WindowUIThread& t) {
  const uint64_t one = 1;
  // The result may be ignored: a full counter refuses the write, but the descriptor is then
  // readable already and the waiter wakes regardless.
  [[maybe_unused]] ssize_t n = write(t.wakeFd, &one, sizeof(one));
}

// Messages whose lParam points at a block they own: freed after their
// dispatch, or when their window goes first.
bool OwnsPayload(uint32_t message) { return message == kMsgComposition || message == kMsgTouch; }

// Copies of a message share the block, so it must be freed for one of them alone: after dispatch,
// with its window's pending input, or with the thread. The block has to come from malloc.
void FreePayload(const WindowMessage& message) {
  if (OwnsPayload(message.message)) {
    std::free(reinterpret_cast<void*>(message.lParam));
  }
}

// Opens the thread's input method and finds out whether it can report the text being composed
// through callbacks. With no method at all, t.im stays null and windows get no input context.
void OpenInputMethod(WindowUIThread& t) {
  // XMODIFIERS names the input method server, when there is one; Xlib's own
  // method (compose sequences, any key symbol as text) serves otherwise.
  t.x->SetLocaleModifiers("");
  t.im = t.x->OpenIM(t.display, nullptr, nullptr, nullptr);
  if (t.im == nullptr) {
    t.x->SetLocaleModifiers("@im=none");
    t.im = t.x->OpenIM(t.display, nullptr, nullptr, nullptr);
  }
  XIMStyles* styles = nullptr;
  // XGetIMValues returns null on success and the name of the failing argument otherwise. On this
  // early return imCallbacks keeps its value, and CreateInputContext uses the plainer styles.
  if (t.im == nullptr || t.x->GetIMValues(t.im, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) {
    return;
  }
  // Just the two exact pairs count, because CreateCallbackContext asks for no others. A method
  // that offers preedit callbacks solely together with status callbacks is treated as having none.
  for (unsigned i = 0; i < styles->count_styles; ++i) {
    const XIMStyle style = styles->supported_styles[i];
    t.imCallbacks = t.imCallbacks || style == (XIMPreeditCallbacks | XIMStatusNothing) ||
                    style == (XIMPreeditCallbacks | XIMStatusNone);
  }
  t.x->Free(styles);
}

// XInput 2.2 (touch) when the server and libXi have it.
void OpenTouchInput(WindowUIThread& t) {
  int opcode = 0, event = 0, error = 0;
  if (t.x->IQueryVersion == nullptr || !t.x->QueryExtension(t.display, "XInputExtension", &opcode, &event, &error)) {
    return;
  }
  // The call takes the version the client speaks and overwrites it with the one the server
  // supports. 2.2 and 3.0 pass the test; 2.1 fails, and xiOpcode stays negative.
  int major = 2, minor = 2;
  if (t.x->IQueryVersion(t.display, &major, &minor) == Success && (major > 2 || (major == 2 && minor >= 2))) {
    t.xiOpcode = opcode;
  }
}

// Returns the calling thread's connection and opens it on first use. Null means no library, no
// DISPLAY or no server, and then nothing has been allocated that needs undoing.
WindowUIThread* OpenThread() {
  if (t_pThread != nullptr) {
    return t_pThread;
  }
  const WindowXlib* x = WindowXlibEntries();
  const char* name = std::getenv("DISPLAY");
  if (x == nullptr || name == nullptr || name[0] == '\0') {
    return nullptr;
  }
  Display* display = x->OpenDisplay(nullptr);
  if (display == nullptr) {
    return nullptr;
  }
  auto* t = new WindowUIThread;
  t->x = x;
  t->display = display;
  // Non-blocking, because WaitWindowMessages reads it after each poll, also when something other
  // than a post ended the wait; a blocking read would hang there.
  t->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  t->wmProtocols = x->InternAtom(display, "WM_PROTOCOLS", False);
  t->wmDelete = x->InternAtom(display, "WM_DELETE_WINDOW", False);
  t->netActive = x->InternAtom(display, "_NET_ACTIVE_WINDOW", False);
  t->netWmName = x->InternAtom(display, "_NET_WM_NAME", False);
  t->utf8String = x->InternAtom(display, "UTF8_STRING", False);
  t->motifHints = x->InternAtom(display, "_MOTIF_WM_HINTS", False);
  t->wmChangeState = x->InternAtom(display, "WM_CHANGE_STATE", False);
  t->netFrameExtents = x->InternAtom(display, "_NET_FRAME_EXTENTS", False);
  t->netWmState = x->InternAtom(display, "_NET_WM_STATE", False);
  t->netWmStateFullScreen = x->InternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  t->netWmStateAbove = x->InternAtom(display, "_NET_WM_STATE_ABOVE", False);
  t->netWmStateMaximizedVert = x->InternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  t->netWmStateMaximizedHorz = x->InternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  // A window that has just gone may still be named by a request in flight:
  // its errors are dropped instead of ending the process.
  AdoptX11Connection(display, x->SetErrorHandler);
  // Held keys repeat as presses alone, without a release between them.
  x->SetDetectableAutoRepeat(display, True, nullptr);
  // The method must be open before the first window exists, since CreateInputContext looks at t.im
  // once, when a window is created.
  OpenInputMethod(*t);
  OpenTouchInput(*t);
  t_pThread = t;
  return t;
}

// Runs when the thread has no windows left. The cursor and the input method go first because
// releasing them needs the open connection; t is deleted, so callers must not touch it afterwards.
void CloseThread(WindowUIThread* t) {
  if (t->blank != None) {
    t->x->FreeCursor(t->display, t->blank);
  }
  if (t->im != nullptr) {
    t->x->CloseIM(t->im);
  }
  ReleaseX11Connection(t->display);
  t->x->CloseDisplay(t->display);
  close(t->wakeFd);
  // Posted messages need no such pass: DestroyNativeWindow has taken them out window by window.
  for (const WindowMessage& m : t->input) {
    FreePayload(m);
  }
  if (t_pThread == t) {
    t_pThread = nullptr;
  }
  delete t;
}

// Looks among this thread's windows alone. Null is normal for events still queued in Xlib after
// their window was destroyed, and callers drop those.
NativeWindow* FindWindow(WindowUIThread& t, Window xid) {
  for (NativeWindow* w : t.windows) {
    if (w->xid == xid) {
      return w;
    }
  }
  return nullptr;
}

// The four trailing zeros are the time, the screen position and the extra word, which the key and
// pointer paths fill in afterwards.
WindowMessage MakeMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  return WindowMessage{window, message, wParam, lParam, 0, 0, 0, 0};
}

// Packs two values into 16 bits each, x low and y high. (-1, 2) becomes 0xFFFF | 0x20000 =
// 0x2FFFF, so a reader must sign-extend each half to get -1 back.
int64_t PackPoint(int x, int y) { return int64_t((uint32_t(x) & 0xFFFF) | ((uint32_t(y) & 0xFFFF) << 16)); }

// Calls the procedure directly, past both queues, so the message is handled before this returns.
// Creation and destruction rely on that.
int64_t Send(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  return window->procedure(window->user, MakeMessage(window, message, wParam, lParam));
}

// The result is the screen position, then width and height, not right and bottom. The top insetTop
// rows of the X window are not client area: a 300x200 window at (100, 50) with an inset of 20
// gives {100, 70, 300, 180}.
void ReadClientRect(WindowUIThread& t, NativeWindow& w, int32_t rect[4]) {
  XWindowAttributes attributes{};
  Window child = None;
  int x = 0, y = 0;
  t.x->GetWindowAttributes(t.display, w.xid, &attributes);
  t.x->TranslateCoordinates(t.display, w.xid, DefaultRootWindow(t.display), 0, 0, &x, &y, &child);
  rect[0] = x;
  rect[1] = y + w.insetTop;
  rect[2] = attributes.width;
  rect[3] = std::max(0, attributes.height - w.insetTop);
}

// Asks the server instead of using the event, whose position can be relative to a window manager's
// frame. Comparing with the stored rectangle lets repeated or outdated events pass without a
// message.
void OnConfigure(WindowUIThread& t, NativeWindow& w) {
  int32_t rect[4];
  ReadClientRect(t, w, rect);
  const bool moved = rect[0] != w.rect[0] || rect[1] != w.rect[1];
  const bool sized = rect[2] != w.rect[2] || rect[3] != w.rect[3];
  // Stored before the messages are queued, so the next event is compared with what has already
  // been reported.
  std::copy(rect, rect + 4, w.rect);
  if (sized) {
    // A new size also needs a repaint; the paint itself comes later from PeekWindowMessage, after
    // the queued size message.
    w.invalid = true;
    t.input.push_back(MakeMessage(&w, kMsgSize, 0, PackPoint(rect[2], rect[3])));
  }
  if (moved) {
    t.input.push_back(MakeMessage(&w, kMsgMove, 0, PackPoint(rect[0], rect[1])));
  }
}

// The engine window, if any, that holds the focus now.
NativeWindow* FocusedWindow(WindowUIThread& t) {
  // The search covers the windows of all threads, so the result may belong to another one and
  // serves as a value to pass on, not to operate on. A focus of None or on another program's
  // window matches nothing and gives null.
  Window focus = None;
  int revert = 0;
  t.x->GetInputFocus(t.display, &focus, &revert);
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  for (NativeWindow* w : WindowRegistryOf().live) {
    if (w->xid == focus) {
      return w;
    }
  }
  return nullptr;
}

// Each real change yields two messages: focus and then activation on gain, loss of focus and then
// deactivation on loss. The input context follows the focus, so that composition goes to the
// active window.
void OnFocus(WindowUIThread& t, NativeWindow& w, const XFocusChangeEvent& e) {
  // Focus moving inside the window or following the pointer is no change
  // of the active window.
  if (e.detail == NotifyInferior || e.detail == NotifyPointer || e.mode == NotifyGrab || e.mode == NotifyUngrab) {
    return;
  }
  if (e.type == FocusIn) {
    if (w.ic != nullptr) {
      t.x->SetICFocus(w.ic);
    }
    t.input.push_back(MakeMessage(&w, kMsgSetFocus, 0, 0));
    t.input.push_back(MakeMessage(&w, kMsgActivate, 1, 0));
    return;
  }
  if (w.ic != nullptr) {
    t.x->UnsetICFocus(w.ic);
  }
  // The deactivation carries the window that takes over, as a pointer in lParam; it is 0 when the
  // focus went outside the program.
  NativeWindow* taker = FocusedWindow(t);
  t.input.push_back(MakeMessage(&w, kMsgKillFocus, 0, 0));
  t.input.push_back(MakeMessage(&w, kMsgActivate, 0, int64_t(reinterpret_cast<intptr_t>(taker))));
}

int64_t ModifiersOf(unsigned state) {
  int64_t word = 0;
  word |= (state & LockMask) != 0 ? kModifierCapsLock : 0;
  word |= (state & ShiftMask) != 0 ? kModifierShift : 0;
  word |= (state & ControlMask) != 0 ? kModifierCtrl : 0;
  word |= (state & Mod1Mask) != 0 ? kModifierAlt : 0;
  return word;
}

// The event's state is the one before the key; a modifier key's own change
// counts, as the engine reads modifiers after it.
int64_t ModifiersWithKey(unsigned state, KeySym symbol, bool press) {
  // Pressing Shift alone arrives with a state lacking ShiftMask, so the bit is added here; its
  // release arrives with ShiftMask still set, so the bit is removed.
  int64_t word = ModifiersOf(state);
  int64_t own = 0;
  switch (symbol) {
    case XK_Shift_L:
    case XK_Shift_R:
      own = kModifierShift;
      break;
    case XK_Control_L:
    case XK_Control_R:
      own = kModifierCtrl;
      break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      own = kModifierAlt;
      break;
    case XK_Caps_Lock:
      // Caps Lock is a toggle, not a held key: the press flips the bit, and the release leaves the
      // state as reported.
      return press ? word ^ kModifierCapsLock : word;
    default:
      return word;
  }
  return press ? word | own : word & ~own;
}

// A composition message whose block holds the text (UTF-16, terminated).
void PushComposition(WindowUIThread& t, NativeWindow& w, const char16_t* units, size_t count, bool result) {
  // One allocation holds the header, the text and its terminator, so the single free in
  // FreePayload releases everything. When memory is short the message is dropped.
  auto* block = static_cast<CompositionText*>(std::malloc(sizeof(CompositionText) + (count + 1) * sizeof(char16_t)));
  if (block == nullptr) {
    return;
  }
  auto* text = reinterpret_cast<char16_t*>(block + 1);
  std::copy(units, units + count, text);
  text[count] = 0;
  *block = CompositionText{text, count, result};
  t.input.push_back(MakeMessage(&w, kMsgComposition, 0, int64_t(reinterpret_cast<intptr_t>(block))));
}

// Committed text: a result of the composition when the method composes in
// the window, else characters one UTF-16 unit at a time.
void PushText(WindowUIThread& t, NativeWindow& w, const char* utf8, size_t length, bool fromMethod) {
  // One unit per input byte is enough room, since UTF-8 takes at least as many bytes as UTF-16
  // takes units: a two-byte letter needs one unit, a four-byte character two. The second resize
  // cuts to the real count.
  std::u16string units(length, u'\0');
  units.resize(Utf8ToUtf16Units(utf8, length, units.data(), units.size()));
  if (fromMethod && w.preeditCallbacks) {
    PushComposition(t, w, units.data(), units.size(), true);
    return;
  }
  for (char16_t unit : units) {
    // A character beyond the 16-bit range arrives as two of these messages, high surrogate first,
    // and the receiver has to join them.
    t.input.push_back(MakeMessage(&w, kMsgChar, unit, 0));
  }
}

// Fetches the text of a key press, through the input context when there is one. A press without
// text, such as an arrow key, queues nothing.
void LookupText(WindowUIThread& t, NativeWindow& w, XKeyEvent& e) {
  std::string text(64, '\0');
  KeySym symbol = NoSymbol;
  int length = 0;
  if (w.ic != nullptr) {
    Status status = 0;
    length = t.x->Utf8LookupString(w.ic, &e, text.data(), int(text.size()), &symbol, &status);
    // On overflow the return value is the size needed and nothing usable was written, so the same
    // event is looked up again in a larger buffer.
    if (status == XBufferOverflow) {
      text.resize(size_t(length) + 1);
      length = t.x->Utf8LookupString(w.ic, &e, text.data(), int(text.size()), &symbol, &status);
    }
    // Just these two statuses say that the buffer holds text. With a key symbol alone or nothing,
    // the length is forced to 0.
    if (status != XLookupChars && status != XLookupBoth) {
      length = 0;
    }
  } else {
    length = t.x->LookupString(&e, text.data(), int(text.size()), &symbol, nullptr);
  }
  if (length > 0) {
    // The input method hands committed text over as a press of key code 0.
    PushText(t, w, text.data(), size_t(length), e.keycode == 0);
  }
}

// A press gives its key message first and its characters after it. Key code 0 stands for no
// physical key, so it skips the key message and leaves the modifiers alone.
void OnKey(WindowUIThread& t, NativeWindow& w, XKeyEvent& e) {
  const bool press = e.type == KeyPress;
  if (e.keycode != 0) {
    // The symbol in column 0 ignores Shift, so a letter key yields the same virtual key with and
    // without it. Column 1 is needed for the keypad alone.
    KeySym symbol = t.x->LookupKeysym(&e, 0);
    const KeySym shifted = t.x->LookupKeysym(&e, 1);
    // With Num Lock on, the keypad's digits are the keys' second symbols.
    if ((e.state & Mod2Mask) != 0 && IsKeypadDigitSymbol(uint32_t(shifted))) {
      symbol = shifted;
    }
    // Kept on the thread as well, for CurrentKeyModifiers. It changes when the event is
    // translated, which can be before its message is dispatched.
    t.modifiers = ModifiersWithKey(e.state, symbol, press);
    const uint32_t key = VirtualKeyOfSymbol(uint32_t(symbol));
    // A key without a virtual-key equivalent gives no key message, but its text is still looked up
    // below.
    if (key != 0) {
      WindowMessage m = MakeMessage(&w, press ? kMsgKeyDown : kMsgKeyUp, key, t.modifiers);
      m.time = uint32_t(e.time);
      t.input.push_back(m);
    }
  }
  if (press) {
    LookupText(t, w, e);
  }
}

// The button must be 1 to 3, as it indexes the tables directly; OnPointer filters out the rest.
// Button 3 pressed gives down[2], the right button. A release ignores doubleClick.
uint32_t ButtonMessage(unsigned button, bool press, bool doubleClick) {
  static const uint32_t down[3] = {kMsgLButtonDown, kMsgMButtonDown, kMsgRButtonDown};
  static const uint32_t up[3] = {kMsgLButtonUp, kMsgMButtonUp, kMsgRButtonUp};
  static const uint32_t twice[3] = {kMsgLButtonDoubleClick, kMsgMButtonDoubleClick, kMsgRButtonDoubleClick};
  return !press ? up[button - 1] : doubleClick ? twice[button - 1] : down[button - 1];
}

// A pointer event, whether the core protocol or XInput 2 reported it.
struct PointerEvent {
  bool press;
  unsigned button;  // 0 for motion
  int x, y;         // window
  int rootX, rootY;
  Time time;
  uint64_t extra;
};

// The second press must be the same button, at most 500 ms later and at most 4 pixels away on both
// axes. Presses at 1000 and 1400 ms in one place pair up, while 1000 and 1501 do not; the later
// press is then remembered as a possible first.
bool IsDoubleClick(NativeWindow& w, const PointerEvent& e) {
  if (!w.doubleClicks) {
    return false;
  }
  const WindowClickState& last = w.lastClick;
  const bool twice = last.button == e.button && e.time - last.time <= 500 && std::abs(e.x - last.x) <= 4 &&
                     std::abs(e.y - last.y) <= 4;
  // A third press starts a new pair.
  w.lastClick = twice ? WindowClickState{} : WindowClickState{e.button, e.time, e.x, e.y};
  return twice;
}

void PushPointer(WindowUIThread& t, NativeWindow& w, uint32_t message, uint64_t wParam, int x, int y,
                 const PointerEvent& e) {
  // Wheel messages carry screen positions, the others client positions.
  const int clientY = message == kMsgMouseWheel ? y : y - w.insetTop;
  // lParam holds the position passed in, while x and y of the message hold the screen position
  // whichever kind it is.
  WindowMessage m = MakeMessage(&w, message, wParam, PackPoint(x, clientY));
  m.time = uint32_t(e.time);
  m.x = e.rootX;
  m.y = e.rootY;
  m.extra = e.extra;
  t.input.push_back(m);
}

void OnPointer(WindowUIThread& t, NativeWindow& w, const PointerEvent& e) {
  if (e.button == 0) {
    w.pointerInside = true;
    PushPointer(t, w, kMsgMouseMove, 0, e.x, e.y, e);
    return;
  }
  // X reports a wheel notch as a press and release of button 4 or 5. The press alone counts,
  // otherwise one notch would scroll twice.
  if (e.button == Button4 || e.button == Button5) {
    if (e.press) {
      // The signed step sits in the upper half of the low 32 bits of wParam. -120 becomes 0xFF88
      // as 16 bits, hence 0xFF880000; the receiver casts the half back to a signed 16-bit value.
      const int16_t delta = e.button == Button4 ? 120 : -120;
      PushPointer(t, w, kMsgMouseWheel, uint64_t(uint16_t(delta)) << 16, e.rootX, e.rootY, e);
    }
    return;
  }
  // Sideways scrolling (buttons 6 and 7) and extra mouse buttons end here without a message.
  if (e.button < Button1 || e.button > Button3) {
    return;
  }
  // The press is tested first, so a release does not reach IsDoubleClick and cannot disturb the
  // remembered click.
  const bool twice = e.press && IsDoubleClick(w, e);
  PushPointer(t, w, ButtonMessage(e.button, e.press, twice), 0, e.x, e.y, e);
}

void OnCorePointer(WindowUIThread& t, NativeWindow& w, const XEvent& event) {
  if (event.type == MotionNotify) {
    const XMotionEvent& m = event.xmotion;
    OnPointer(t, w, PointerEvent{false, 0, m.x, m.y, m.x_root, m.y_root, m.time, 0});
    return;
  }
  const XButtonEvent& b = event.xbutton;
  OnPointer(t, w, PointerEvent{b.type == ButtonPress, b.button, b.x, b.y, b.x_root, b.y_root, b.time, 0});
}

// pointerInside is set by entering or by motion and cleared by leaving, so one stay in the window
// yields at most one leave message.
void OnCrossing(WindowUIThread& t, NativeWindow& w, const XCrossingEvent& e) {
  if (e.type == EnterNotify) {
    w.pointerInside = true;
    return;
  }
  // Leaving for a grab, or into a child of the window, is not leaving.
  if (e.mode != NotifyNormal || e.detail == NotifyInferior || !w.pointerInside) {
    return;
  }
  w.pointerInside = false;
  t.input.push_back(MakeMessage(&w, kMsgMouseLeave, 0, 0));
}

// XInput 2 pointer events carry whether the server made them from a touch
// contact: those are swallowed by the window (its touch messages stand for
// them). Wheel clicks made from smooth scrolling carry the same flag and
// stay wheel clicks.
void OnInputPointer(WindowUIThread& t, NativeWindow& w, const XIDeviceEvent& e) {
  const unsigned button = e.evtype == XI_Motion ? 0 : unsigned(e.detail);
  const bool scroll = button >= 4 && button <= 7;
  const uint64_t extra = (e.flags & XIPointerEmulated) != 0 && !scroll ? kExtraFromTouch : 0;
  // XInput 2 gives fractional positions. Rounding down keeps -0.5 at -1, outside the window, where
  // a plain cast would turn it into 0, inside it.
  OnPointer(t, w,
            PointerEvent{e.evtype == XI_ButtonPress, button, int(std::floor(e.event_x)), int(std::floor(e.event_y)),
                         int(std::floor(e.root_x)), int(std::floor(e.root_y)), e.time, extra});
}

// Each contact event becomes a batch of one point, with header and point in one block that
// FreePayload releases. Without memory the event is dropped.
void OnInputTouch(WindowUIThread& t, NativeWindow& w, const XIDeviceEvent& e) {
  auto* block = static_cast<TouchBatch*>(std::malloc(sizeof(TouchBatch) + sizeof(TouchPoint)));
  if (block == nullptr) {
    return;
  }
  auto* point = reinterpret_cast<TouchPoint*>(block + 1);
  // Screen position in hundredths of a pixel: 10.25 becomes 1025.
  point->x = int32_t(std::lround(e.root_x * 100));
  point->y = int32_t(std::lround(e.root_y * 100));
  // The server keeps this number the same from a contact's begin to its end, which lets the
  // receiver tell fingers apart.
  point->id = uint32_t(e.detail);
  point->flags = e.evtype == XI_TouchBegin ? TouchPoint::kDown
                 : e.evtype == XI_TouchEnd ? TouchPoint::kUp
                                           : TouchPoint::kMove;
  point->flags |= (e.flags & XITouchEmulatingPointer) != 0 ? TouchPoint::kPrimary : 0;
  *block = TouchBatch{point, 1};
  t.input.push_back(MakeMessage(&w, kMsgTouch, 0, int64_t(reinterpret_cast<intptr_t>(block))));
}

void TranslateInput(WindowUIThread& t, XEvent& event) {
  XGenericEventCookie& cookie = event.xcookie;
  // The event's data has to be fetched explicitly, and each successful fetch needs the
  // FreeEventData at the end. Returning between the two would leak it.
  if (t.xiOpcode < 0 || cookie.extension != t.xiOpcode || !t.x->GetEventData(t.display, &cookie)) {
    return;
  }
  // The cast holds because the event types chosen in SelectTouchInput all use this record.
  // Selecting a type with another layout there would need a check of evtype before this line.
  const auto& e = *static_cast<const XIDeviceEvent*>(cookie.data);
  if (NativeWindow* w = FindWindow(t, e.event)) {
    switch (e.evtype) {
      case XI_ButtonPress:
      case XI_ButtonRelease:
      case XI_Motion:
        OnInputPointer(t, *w, e);
        break;
      case XI_TouchBegin:
      case XI_TouchUpdate:
      case XI_TouchEnd:
        OnInputTouch(t, *w, e);
        break;
      default:
        break;
    }
  }
  t.x->FreeEventData(t.display, &cookie);
}

// Turns one X event into queued messages, into changed window flags, or into nothing. Filtering
// can itself run the preedit callbacks, which append to the same queue.
void Translate(WindowUIThread& t, XEvent& event) {
  // The input method sees every event first; what it keeps is not input.
  if (t.x->FilterEvent(&event, None)) {
    return;
  }
  if (event.type == GenericEvent) {
    TranslateInput(t, event);
    return;
  }
  // A changed keyboard map: key events from now on are looked up in it.
  if (event.type == MappingNotify) {
    t.x->RefreshKeyboardMapping(&event.xmapping);
    return;
  }
  NativeWindow* w = FindWindow(t, event.xany.window);
  if (w == nullptr) {
    return;
  }
  switch (event.type) {
    // Exposures just set the flag, so a burst of them ends in a single paint message.
    case Expose:
      w->invalid = true;
      break;
    case ConfigureNotify:
      OnConfigure(t, *w);
      break;
    case MapNotify:
      w->mapped = true;
      w->invalid = true;
      break;
    case UnmapNotify:
      w->mapped = false;
      break;
    case FocusIn:
    case FocusOut:
      OnFocus(t, *w, event.xfocus);
      break;
    case ClientMessage:
      // A request to close becomes a message and nothing more; the window stays until its owner
      // calls DestroyNativeWindow.
      if (event.xclient.message_type == t.wmProtocols && Atom(event.xclient.data.l[0]) == t.wmDelete) {
        t.input.push_back(MakeMessage(w, kMsgClose, 0, 0));
      }
      break;
    case KeyPress:
    case KeyRelease:
      OnKey(t, *w, event.xkey);
      break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      OnCorePointer(t, *w, event);
      break;
    case EnterNotify:
    case LeaveNotify:
      OnCrossing(t, *w, event.xcrossing);
      break;
    default:
      break;
  }
}

// The read returns how often the timer ran out since the last read and resets that count. Three
// missed periods therefore give one message, not three; a timer that has not run out fails the
// non-blocking read and is passed over.
bool TakeTimer(WindowUIThread& t, WindowMessage& message) {
  for (NativeWindow* w : t.windows) {
    uint64_t expirations = 0;
    if (w->timerFd >= 0 && read(w->timerFd, &expirations, sizeof(expirations)) == sizeof(expirations) &&
        expirations != 0) {
      message = MakeMessage(w, kMsgTimer, 1, 0);
      return true;
    }
  }
  return false;
}

// On-the-spot pre-editing: the method tells what changes in the text being
// composed; the window hears the whole text after each change.
void PushPreedit(NativeWindow& w) {
  std::u16string units;
  for (char32_t c : w.preedit) {
    if (c >= 0x10000) {
      // Splits a character beyond 16 bits into a surrogate pair. U+1F600 less 0x10000 is 0xF600:
      // the upper ten bits, 0x3D, give 0xD83D, and the lower ten, 0x200, give 0xDE00.
      units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(char16_t(c));
    }
  }
  PushComposition(*w.thread, w, units.data(), units.size(), false);
}

// Callbacks share the form Bool(XIC, client, call); only the start's value
// is read (the longest text wanted, -1 for no limit).
Bool OnPreeditStart(XIC, XPointer client, XPointer) {
  // client is the window that CreateCallbackContext registered. It stays valid for the callbacks
  // because DestroyNativeWindow destroys the context before it deletes the window.
  auto& w = *reinterpret_cast<NativeWindow*>(client);
  w.composing = true;
  w.preedit.clear();
  w.thread->input.push_back(MakeMessage(&w, kMsgCompositionStart, 0, 0));
  return -1;
}

Bool OnPreeditDone(XIC, XPointer client, XPointer) {
  auto& w = *reinterpret_cast<NativeWindow*>(client);
  w.composing = false;
  w.preedit.clear();
  w.thread->input.push_back(MakeMessage(&w, kMsgCompositionEnd, 0, 0));
  return False;
}

// The result has one element per character, because the method counts its change positions in
// characters. In UTF-16, a character taking two units would shift every later position by one.
std::u32string PreeditCharacters(const XIMText& text) {
  std::u32string characters;
  if (text.encoding_is_wchar) {
    for (unsigned short i = 0; text.string.wide_char != nullptr && i < text.length; ++i) {
      characters.push_back(char32_t(text.string.wide_char[i]));
    }
    return characters;
  }
  const char* bytes = text.string.multi_byte;
  const size_t length = bytes != nullptr ? std::strlen(bytes) : 0;
  std::u16string units(length, u'\0');
  units.resize(Utf8ToUtf16Units(bytes, length, units.data(), units.size()));
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // Joins a surrogate pair again: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. The index moves past the second half inside the expression.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size()) {
      characters.push_back(char32_t(0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00)));
    } else {
      characters.push_back(u);
    }
  }
  return characters;
}

Bool OnPreeditDraw(XIC, XPointer client, XPointer call) {
  auto& w = *reinterpret_cast<NativeWindow*>(client);
  const auto& draw = *reinterpret_cast<XIMPreeditDrawCallbackStruct*>(call);
  // A draw without text is a pure removal: the empty string replaces chg_length characters from
  // chg_first.
  const std::u32string inserted = draw.text != nullptr ? PreeditCharacters(*draw.text) : std::u32string();
  SplicePreedit(w.preedit, draw.chg_first, draw.chg_length, inserted);
  PushPreedit(w);
  return False;
}

// The callback style expects a caret callback to be supplied; caret moves change nothing in the
// window's messages.
Bool OnPreeditCaret(XIC, XPointer, XPointer) { return False; }

// Makes a context whose composition is reported to the window. It tries the two status styles in
// turn, as a method may support just one, and returns null when neither is accepted.
XIC CreateCallbackContext(WindowUIThread& t, NativeWindow& w) {
  XICCallback start{reinterpret_cast<XPointer>(&w), OnPreeditStart};
  XICCallback done{reinterpret_cast<XPointer>(&w), OnPreeditDone};
  XICCallback draw{reinterpret_cast<XPointer>(&w), OnPreeditDraw};
  XICCallback caret{reinterpret_cast<XPointer>(&w), OnPreeditCaret};
  XVaNestedList preedit =
      t.x->VaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done, XNPreeditDrawCallback,
                              &draw, XNPreeditCaretCallback, &caret, nullptr);
  XIC ic = nullptr;
  for (XIMStyle status : {XIMStatusNothing, XIMStatusNone}) {
    if (ic == nullptr) {
      ic = t.x->CreateIC(t.im, XNInputStyle, XIMPreeditCallbacks | status, XNClientWindow, w.xid, XNFocusWindow, w.xid,
                         XNPreeditAttributes, preedit, nullptr);
    }
  }
  // The list is shared by both attempts, so it is freed after the loop.
  t.x->Free(preedit);
  return ic;
}

// Goes from the richest style to the plainest and stops at the first that works: callbacks, then
// the method's own display, then none. If all fail, ic stays null and LookupText works without a
// context.
void CreateInputContext(WindowUIThread& t, NativeWindow& w) {
  if (t.im == nullptr) {
    return;
  }
  if (t.imCallbacks) {
    w.ic = CreateCallbackContext(t, w);
    // PushText reads this to choose between a composition result and single characters, so it must
    // hold for the callback style alone.
    w.preeditCallbacks = w.ic != nullptr;
  }
  if (w.ic == nullptr) {
    w.ic = t.x->CreateIC(t.im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid, XNFocusWindow,
                         w.xid, nullptr);
  }
  if (w.ic == nullptr) {
    w.ic = t.x->CreateIC(t.im, XNInputStyle, XIMPreeditNone | XIMStatusNone, XNClientWindow, w.xid, XNFocusWindow,
                         w.xid, nullptr);
  }
}

long InputEventMask(WindowUIThread& t, NativeWindow& w) {
  long mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
              ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  unsigned long filter = 0;
  // The method may need event types the window would not select itself. Leaving them out would
  // starve FilterEvent, so this has to run after CreateInputContext.
  if (w.ic != nullptr && t.x->GetICValues(w.ic, XNFilterEvents, &filter, nullptr) == nullptr) {
    mask |= long(filter);
  }
  return mask;
}

// Touch contacts, and pointer events through XInput 2 (which tell the ones
// made from touch).
void SelectTouchInput(WindowUIThread& t, NativeWindow& w) {
  // Without XInput 2.2 the window lives on core pointer events, and OnCorePointer serves it.
  if (t.xiOpcode < 0) {
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_ButtonPress, XI_ButtonRelease, XI_Motion, XI_TouchBegin, XI_TouchUpdate, XI_TouchEnd}) {
    XISetMask(bits, type);
  }
  XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
  t.x->ISelectEvents(t.display, w.xid, &mask, 1);
}

// Works on the caller's own list after the window is deleted, so m.window identifies the old
// window but must not be followed. Without a callback the messages are discarded.
void DeliverLeftovers(std::vector<WindowMessage>& left, LeftoverMessage leftover, void* user) {
  for (const WindowMessage& m : left) {
    if (leftover != nullptr) {
      leftover(user, m);
    }
  }
}

}  // namespace

// Loads the library but opens no connection: true means that creating a window is worth trying,
// not that a server will answer.
bool IsWindowSystemAvailable() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && name[0] != '\0' && WindowXlibEntries() != nullptr;
}

// One name gives one id for the whole process, from whichever thread it is asked. The first name
// gets 0xC000, the second 0xC001; 0 is the refusal for a null or empty name.
uint32_t RegisterWindowMessage(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    return 0;
  }
  WindowRegistry& r = WindowRegistryOf();
  std::lock_guard<std::mutex> guard(r.lock);
  auto found = r.messages.find(name);
  if (found != r.messages.end()) {
    return found->second;
  }
  const uint32_t id = 0xC000 + uint32_t(r.messages.size());
  r.messages.emplace(name, id);
  return id;
}

namespace {

// Size hints of the window: a fixed-size window's minimum and maximum are its
// client size, so that the window manager offers no resizing.
void WriteSizeHints(WindowUIThread& t, NativeWindow& w, int32_t width, int32_t height) {
  // The property's 18 items in the server's order (flags, x, y, width, height,
  // min, max, ...), each a long on the client side as format 32 wants; the
  // client's own size-hints record has int members and cannot be sent as is.
  enum { kFlags, kX, kY, kMinWidth = 5, kMinHeight, kMaxWidth, kMaxHeight, kItems = 18 };
  long hints[kItems] = {};
  if (w.positioned) {
    hints[kFlags] = PPosition | USPosition;
    hints[kX] = w.position[0];
    hints[kY] = w.position[1];
  }
  if (w.fixedSize) {
    hints[kFlags] |= PMinSize | PMaxSize;
    // Equal minimum and maximum fix the size. The height includes the inset because the hints
    // speak of the X window: a client height of 200 with an inset of 20 is written as 220.
    hints[kMinWidth] = hints[kMaxWidth] = std::max(1, width);
    hints[kMinHeight] = hints[kMaxHeight] = std::max(1, height) + w.insetTop;
  }
  // The property is replaced as a whole, so position and size limits are written anew together on
  // each call; leaving one out would erase it.
  t.x->ChangeProperty(t.display, w.xid, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), kItems);
}

}  // namespace


// Creates the window hidden and calls its procedure with kMsgCreate before returning. The thread
// that calls it owns the window from then on, and nearly every operation below is refused
// elsewhere.
NativeWindow* CreateNativeWindow(const NativeWindowParams& params) {
  WindowUIThread* t = OpenThread();
  if (t == nullptr) {
    return nullptr;
  }
  const WindowXlib& x = *t->x;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(t->display, DefaultScreen(t->display));
  const bool embedded = params.kind == NativeWindowParams::kEmbedded;
  // A child must share its parent's connection, since its events and its lifetime are handled on
  // the parent's thread.
  if (embedded && (params.parent == nullptr || params.parent->thread != t)) {
    return nullptr;
  }
  const Window root = embedded ? params.parent->xid : DefaultRootWindow(t->display);
  const int width = std::max(1, params.width), height = std::max(1, params.height);
  unsigned long mask = CWBackPixel;
  if (params.kind == NativeWindowParams::kPopup) {
    // The window manager leaves such a window alone: no frame, no placement, no focus handling.
    attributes.override_redirect = True;
    mask |= CWOverrideRedirect;
  }
  // When a visual comes back, attributes.colormap is this window's own. It is kept in the window
  // below, or freed at once if the creation fails.
  Visual* visual = params.layered ? AlphaVisualFor(*t, attributes, mask) : nullptr;
  const int depth = visual != nullptr ? 32 : DefaultDepth(t->display, DefaultScreen(t->display));
  const Window xid = x.CreateWindow(t->display, root, params.x, params.y, unsigned(width), unsigned(height), 0,
                                    visual != nullptr ? depth : CopyFromParent, InputOutput,
                                    visual != nullptr ? visual : CopyFromParent, mask, &attributes);
  if (xid == None) {
    if (visual != nullptr) {
      x.FreeColormap(t->display, attributes.colormap);
    }
    // A connection that was opened just for this window would otherwise stay behind with no window
    // whose destruction could close it.
    if (t->windows.empty()) {
      CloseThread(t);
    }
    return nullptr;
  }
  auto* w = new NativeWindow(t, xid, params.procedure, params.user);
  w->embedded = embedded;
  w->depth = depth;
  w->colormap = visual != nullptr ? attributes.colormap : None;
  // IsNativeWindowThread searches this list, so the window must be in it before functions such as
  // SetNativeWindowTitle are called on it.
  t->windows.push_back(w);
  CreateInputContext(*t, *w);
  x.SelectInput(t->display, xid, InputEventMask(*t, *w));
  SelectTouchInput(*t, *w);
  // Announcing this protocol makes the window manager ask before closing; without it, it may cut
  // the whole connection instead.
  Atom protocols[1] = {t->wmDelete};
  x.SetWMProtocols(t->display, xid, protocols, 1);
  if (params.parent != nullptr && params.parent->thread == t && params.kind == NativeWindowParams::kTopLevel) {
    x.SetTransientForHint(t->display, xid, params.parent->xid);
  }
  // The size is known already, so a first ConfigureNotify reporting the same one queues no size
  // message.
  w->rect[2] = width;
  w->rect[3] = height;
  if (params.positioned) {
    w->positioned = true;
    w->position[0] = params.x;
    w->position[1] = params.y;
    WriteSizeHints(*t, *w, width, height);
  }
  {
    // From here on other threads can post to the window, even before its procedure has seen
    // kMsgCreate.
    std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
    WindowRegistryOf().live.insert(w);
  }
  SetNativeWindowTitle(w, params.title);
  if (params.className != nullptr) {
    // Two zero-terminated strings: the instance, then the class.
    std::string names = program_invocation_short_name;
    names.push_back('\0');
    names += params.className;
    names.push_back('\0');
    x.ChangeProperty(t->display, xid, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(names.data()), int(names.size()));
  }
  Send(w, kMsgCreate, 0, 0);
  return w;
}

// The procedure hears kMsgDestroy first, while the window still works fully, and kMsgFinalDestroy
// last, when its resources are gone. Posted messages that remain go to leftover; pending input is
// dropped.
void DestroyNativeWindow(NativeWindow* window, LeftoverMessage leftover, void* user) {
  // A null pointer, another thread's window and one already destroyed all end here, so a second
  // call has no effect.
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  // Sent while posts are still accepted: whatever the procedure posts in its answer is collected
  // below as a leftover.
  Send(window, kMsgDestroy, 0, 0);
  std::vector<WindowMessage> left;
  {
    // No post can reach the window from here on: take what is queued.
    std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
    WindowRegistryOf().live.erase(window);
    std::lock_guard<std::mutex> queue(t.lock);
    auto mine = [window](const WindowMessage& m) { return m.window == window; };
    std::copy_if(t.posted.begin(), t.posted.end(), std::back_inserter(left), mine);
    t.posted.erase(std::remove_if(t.posted.begin(), t.posted.end(), mine), t.posted.end());
  }
  // Input messages are not handed to the caller, so the blocks they own have to be freed before
  // the entries are erased.
  for (const WindowMessage& m : t.input) {
    if (m.window == window) {
      FreePayload(m);
    }
  }
  t.input.erase(
      std::remove_if(t.input.begin(), t.input.end(), [window](const WindowMessage& m) { return m.window == window; }),
      t.input.end());
  if (t.capture == window) {
    ReleaseNativePointer();
  }
  // Before the window is deleted, because the context's callbacks hold a pointer to it.
  if (window->ic != nullptr) {
    t.x->DestroyIC(window->ic);
  }
  if (window->cursor != None) {
    t.x->FreeCursor(t.display, window->cursor);
  }
  ReleaseWindowPixels(t, *window);
  t.x->DestroyWindow(t.display, window->xid);
  t.x->Flush(t.display);
  if (window->timerFd >= 0) {
    close(window->timerFd);
  }
  // After this line IsNativeWindowThread is false, so the procedure's operations on the window
  // during the final message are refused.
  t.windows.erase(std::remove(t.windows.begin(), t.windows.end(), window), t.windows.end());
  window->procedure(window->user, MakeMessage(window, kMsgFinalDestroy, 0, 0));
  delete window;
  // CloseThread deletes t, so nothing below may use it. The leftovers come after it and need just
  // the local list, which also lets the callback create a new window with a new connection.
  if (t.windows.empty()) {
    CloseThread(&t);
  }
  DeliverLeftovers(left, leftover, user);
}

// The pointer is looked up, not followed, so a dead one may be passed. On a thread other than the
// owner's the answer can be out of date as soon as the lock is released.
bool IsNativeWindow(NativeWindow* window) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  return window != nullptr && WindowRegistryOf().live.count(window) != 0;
}

// Compares pointers without following them. It needs no lock, since the list belongs to the
// calling thread.
bool IsNativeWindowThread(NativeWindow* window) {
  return window != nullptr && t_pThread != nullptr &&
         std::find(t_pThread->windows.begin(), t_pThread->windows.end(), window) != t_pThread->windows.end();
}

// Holding the registry lock over the read matters: DestroyNativeWindow must take it before it can
// delete the window.
uint64_t NativeWindowId(NativeWindow* window) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  return WindowRegistryOf().live.count(window) != 0 ? uint64_t(window->xid) : 0;
}

void* NativeWindowDisplay(NativeWindow* window) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  return WindowRegistryOf().live.count(window) != 0 ? window->thread->display : nullptr;
}

// Can be called from any thread. False means that the window is gone and the message was not
// queued, so whatever lParam refers to remains the caller's concern.
bool PostWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  if (WindowRegistryOf().live.count(window) == 0) {
    return false;
  }
  WindowUIThread& t = *window->thread;
  {
    std::lock_guard<std::mutex> queue(t.lock);
    t.posted.push_back(MakeMessage(window, message, wParam, lParam));
  }
  // Still under the registry lock: the window cannot leave the set meanwhile, so its thread and
  // the descriptor stay open.
  WakeThread(t);
  return true;
}

// Picks one message by rank: posted ones, then input, then a paint, then a timer. Constant posting
// thus holds back painting, and an unanswered paint holds back timers.
bool PeekWindowMessage(WindowMessage& message) {
  WindowUIThread* t = t_pThread;
  if (t == nullptr) {
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(t->lock);
    if (!t->posted.empty()) {
      message = t->posted.front();
      t->posted.pop_front();
      return true;
    }
  }
  // Reads events just until one of them yields a message. Many yield none, hence the loop; one can
  // yield several, which stay queued for the next calls.
  while (t->input.empty() && t->x->Pending(t->display) > 0) {
    XEvent event;
    t->x->NextEvent(t->display, &event);
    Translate(*t, event);
  }
  if (!t->input.empty()) {
    message = t->input.front();
    t->input.pop_front();
    return true;
  }
  // Paints are made up on the spot and the flag is not cleared here: until the window is
  // validated, each call that gets this far returns the paint again.
  for (NativeWindow* w : t->windows) {
    if (w->invalid.load() && w->mapped) {
      message = MakeMessage(w, kMsgPaint, 0, 0);
      return true;
    }
  }
  return TakeTimer(*t, message);
}

// True says that something may be ready, not that PeekWindowMessage will find a message. False
// covers a timeout, an interrupted wait and a thread without windows, which simply sleeps.
bool WaitWindowMessages(double milliseconds) {
  // Negative times count as 0 and return at once. 1500.5 ms become 1500500000 ns, split into 1 s
  // and 500500000 ns.
  const double nanoseconds = std::max(0.0, milliseconds) * 1e6;
  const timespec timeout{time_t(nanoseconds / 1e9), long(std::fmod(nanoseconds, 1e9))};
  WindowUIThread* t = t_pThread;
  if (t == nullptr) {
    ppoll(nullptr, 0, &timeout, nullptr);
    return false;
  }
  // Requests still buffered in Xlib would not reach the server during the sleep, and the answer
  // being waited for might then not come.
  t->x->Flush(t->display);
  // Events Xlib has read already are not on the descriptor any more.
  if (!t->input.empty() || t->x->Pending(t->display) > 0) {
    return true;
  }
  std::vector<pollfd> fds;
  fds.push_back({ConnectionNumber(t->display), POLLIN, 0});
  fds.push_back({t->wakeFd, POLLIN, 0});
  for (NativeWindow* w : t->windows) {
    if (w->timerFd >= 0) {
      fds.push_back({w->timerFd, POLLIN, 0});
    }
  }
  const int ready = ppoll(fds.data(), fds.size(), &timeout, nullptr);
  uint64_t drained = 0;
  // One read clears the wakes of many posts. The caller has to drain PeekWindowMessage before it
  // waits again, or a posted message could lie unnoticed.
  [[maybe_unused]] ssize_t n = read(t->wakeFd, &drained, sizeof(drained));
  return ready > 0;
}

// A message whose window is gone or belongs to another thread yields 0, but its block is freed all
// the same. The procedure may destroy the window: the message has left the queue by then, so the
// block is freed just here.
int64_t DispatchWindowMessage(const WindowMessage& message) {
  const int64_t result =
      IsNativeWindowThread(message.window) ? message.window->procedure(message.window->user, message) : 0;
  FreePayload(message);
  return result;
}

// A paint passed on to here counts as done. A procedure that handles kMsgPaint itself has to
// validate the window, or it will get the same paint again.
int64_t DefaultWindowProcedure(const WindowMessage& message) {
  if (message.message == kMsgPaint && IsNativeWindowThread(message.window)) {
    message.window->invalid = false;
  }
  return 0;
}

// The modifiers as of the last key event translated on this thread; pointer events do not refresh
// them.
int64_t CurrentKeyModifiers() { return t_pThread != nullptr ? t_pThread->modifiers : 0; }

void ShowNativeWindow(NativeWindow* window, bool show) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  // shown records the request at once, while mapped follows when the server reports it.
  // SetNativeWindowFullScreen depends on the former.
  window->shown = show;
  if (show) {
    t.x->MapWindow(t.display, window->xid);
  } else {
    t.x->UnmapWindow(t.display, window->xid);
  }
  t.x->Flush(t.display);
}

bool IsNativeWindowMapped(NativeWindow* window) { return IsNativeWindowThread(window) && window->mapped; }

namespace {

// A client message about the window for the window manager (to the root).
void SendToWindowManager(NativeWindow& w, Atom type, long first, long second, long third = 0, long fourth = 0) {
  // The root window and these two event masks are how a window manager receives requests from
  // clients. It is free to refuse, so callers learn of the outcome through later events.
  WindowUIThread& t = *w.thread;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w.xid;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  event.xclient.data.l[2] = third;
  event.xclient.data.l[3] = fourth;
  t.x->SendEvent(t.display, DefaultRootWindow(t.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
  t.x->Flush(t.display);
}

}  // namespace

void ActivateNativeWindow(NativeWindow* window) {
  if (IsNativeWindowThread(window)) {
    SendToWindowManager(*window, window->thread->netActive, 1, CurrentTime);  // 1: a request of an application
  }
}

void IconifyNativeWindow(NativeWindow* window) {
  if (IsNativeWindowThread(window)) {
    SendToWindowManager(*window, window->thread->wmChangeState, IconicState, 0);
  }
}

void SetNativeWindowFullScreen(NativeWindow* window, bool fullScreen, bool above) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  if (!window->shown) {
    // Before the map request the window manager reads the state from the
    // property; after it (even before the window is mapped) it takes only
    // requests, which reach it after the map request.
    Atom states[2];
    // With neither flag the count is 0 and the property becomes an empty list, which clears a
    // state written earlier.
    int count = 0;
    if (fullScreen) states[count++] = t.netWmStateFullScreen;
    if (above) states[count++] = t.netWmStateAbove;
    t.x->ChangeProperty(t.display, window->xid, t.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), count);
    t.x->Flush(t.display);
    return;
  }
  constexpr long kRemove = 0, kAdd = 1, kFromApplication = 1;
  // Two separate messages, because one message carries a single action, and one state may have to
  // be added while the other is removed.
  SendToWindowManager(*window, t.netWmState, fullScreen ? kAdd : kRemove, long(t.netWmStateFullScreen), 0,
                      kFromApplication);
  SendToWindowManager(*window, t.netWmState, above ? kAdd : kRemove, long(t.netWmStateAbove), 0, kFromApplication);
}

void MaximizeNativeWindow(NativeWindow* window) {
  if (IsNativeWindowThread(window)) {
    WindowUIThread& t = *window->thread;
    constexpr long kAdd = 1, kFromApplication = 1;
    // Both directions travel in one message, so the window manager can maximise in a single step.
    SendToWindowManager(*window, t.netWmState, kAdd, long(t.netWmStateMaximizedVert), long(t.netWmStateMaximizedHorz),
                        kFromApplication);
  }
}

// Asks the server afresh instead of returning the rectangle last reported by message, at the price
// of a round trip. On false, rect is left untouched.
bool GetNativeClientRect(NativeWindow* window, int32_t rect[4]) {
  if (!IsNativeWindowThread(window)) {
    return false;
  }
  ReadClientRect(*window->thread, *window, rect);
  return true;
}


void SetNativeWindowFrame(NativeWindow* window, const NativeWindowFrame& frame) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kFnResize = 2, kFnMove = 4, kFnMinimize = 8, kFnMaximize = 16, kFnClose = 32 };
  enum : long { kDecBorder = 2, kDecResize = 4, kDecTitle = 8, kDecMenu = 16, kDecMinimize = 32, kDecMaximize = 64 };
  // Moving is allowed whatever the frame asks for; the other functions depend on its flags.
  long functions = kFnMove;
  long decorations = 0;
  if (frame.sizingBorder) functions |= kFnResize, decorations |= kDecResize;
  if (frame.minimizeBox) functions |= kFnMinimize, decorations |= kDecMinimize;
  if (frame.maximizeBox) functions |= kFnMaximize, decorations |= kDecMaximize;
  if (frame.closeBox) functions |= kFnClose;
  if (frame.systemMenu) decorations |= kDecMenu;
  if (frame.caption) decorations |= kDecBorder | kDecTitle;
  // A popup loses its decorations but keeps the functions gathered above.
  if (frame.popup) decorations = 0;
  // Caption, system menu and close box together give functions 4 | 32 = 36 and decorations 2 | 8 |
  // 16 = 26. The first item says that both words are meant.
  long hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
  t.x->ChangeProperty(t.display, window->xid, t.motifHints, t.motifHints, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(hints), 5);
  // Must be set before the next call, which reads it to decide whether to pin the size.
  window->fixedSize = frame.fixedSize;
  WriteSizeHints(t, *window, frame.width, frame.height);
  t.x->Flush(t.display);
}

// The result is ordered left, top, right, bottom. It is zeroed first, so it is usable also when
// the window manager has not set the property and false is returned.
bool GetNativeFrameExtents(NativeWindow* window, int32_t borders[4]) {
  borders[0] = borders[1] = borders[2] = borders[3] = 0;
  if (!IsNativeWindowThread(window)) {
    return false;
  }
  WindowUIThread& t = *window->thread;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = t.x->GetWindowProperty(t.display, window->xid, t.netFrameExtents, 0, 4, False, XA_CARDINAL,
                                            &type, &format, &count, &after, &data);
  const bool found = status == Success && data != nullptr && format == 32 && count == 4;
  if (found) {
    // The property's order is left, right, top, bottom.
    const auto* items = reinterpret_cast<const long*>(data);
    // Property values 4, 5, 30, 6 give borders of 4, 30, 5, 6: the two middle items trade places.
    borders[0] = int32_t(items[0]);
    borders[1] = int32_t(items[2]);
    borders[2] = int32_t(items[1]);
    borders[3] = int32_t(items[3]);
  }
  // Xlib can return data that fails the checks above, and it has to be freed then too.
  if (data != nullptr) {
    t.x->Free(data);
  }
  return found;
}

void ResizeNativeWindow(NativeWindow* window, int32_t width, int32_t height) {
  if (IsNativeWindowThread(window)) {
    WindowUIThread& t = *window->thread;
    // The limits move first: a window manager that still held the old minimum and maximum would
    // force the window back to its former size.
    if (window->fixedSize) {
      WriteSizeHints(t, *window, width, height);
    }
    t.x->ResizeWindow(t.display, window->xid, unsigned(std::max(1, width)),
                      unsigned(std::max(1, height) + window->insetTop));
    t.x->Flush(t.display);
  }
}

void MoveNativeWindow(NativeWindow* window, int32_t x, int32_t y) {
  if (IsNativeWindowThread(window)) {
    WindowUIThread& t = *window->thread;
    t.x->MoveWindow(t.display, window->xid, x, y);
    t.x->Flush(t.display);
  }
}

// Writes the title twice, for window managers that read the newer name and for those that know
// just the classic one.
void SetNativeWindowTitle(NativeWindow* window, const char* title) {
  if (!IsNativeWindowThread(window) || title == nullptr) {
    return;
  }
  WindowUIThread& t = *window->thread;
  const auto* bytes = reinterpret_cast<const unsigned char*>(title);
  const int length = int(std::strlen(title));
  t.x->ChangeProperty(t.display, window->xid, t.netWmName, t.utf8String, 8, PropModeReplace, bytes, length);
  t.x->ChangeProperty(t.display, window->xid, XA_WM_NAME, t.utf8String, 8, PropModeReplace, bytes, length);
  t.x->Flush(t.display);  // seen at once, not with the thread's next request
}

void InvalidateNativeWindow(NativeWindow* window) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  // The exchange wakes the thread on the change from valid to invalid alone, so repeated calls
  // before the next paint cost no further wake-ups. Any thread may call this, hence the lookup
  // under the lock.
  if (WindowRegistryOf().live.count(window) != 0 && !window->invalid.exchange(true)) {
    WakeThread(*window->thread);
  }
}

void ValidateNativeWindow(NativeWindow* window) {
  if (IsNativeWindowThread(window)) {
    window->invalid = false;
  }
}

bool IsNativeWindowInvalid(NativeWindow* window) {
  std::lock_guard<std::mutex> guard(WindowRegistryOf().lock);
  return WindowRegistryOf().live.count(window) != 0 && window->invalid.load();
}

// A repeating timer, one per window; setting it again restarts the period. 1500 ms become 1 s and
// 500000000 ns. With 0 both values are zero, which stops the timer.
void SetNativeWindowTimer(NativeWindow* window, uint32_t milliseconds) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  if (window->timerFd < 0) {
    window->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  }
  itimerspec period{};
  period.it_interval.tv_sec = milliseconds / 1000;
  period.it_interval.tv_nsec = long(milliseconds % 1000) * 1000000;
  // The first expiry comes after one full period. A zero here would disarm the timer whatever the
  // interval says.
  period.it_value = period.it_interval;
  timerfd_settime(window->timerFd, 0, &period, nullptr);
}

void SetNativeWindowDoubleClicks(NativeWindow* window, bool enable) {
  if (IsNativeWindowThread(window)) {
    window->doubleClicks = enable;
  }
}

bool CaptureNativePointer(NativeWindow* window) {
  if (!IsNativeWindowThread(window)) {
    return false;
  }
  WindowUIThread& t = *window->thread;
  const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
  // Without owner events, pointer events are reported relative to this window wherever the pointer
  // is. The server may refuse, for example when the window is not viewable or another client holds
  // the pointer; capture then keeps its former value.
  const int result =
      t.x->GrabPointer(t.display, window->xid, False, mask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  t.x->Flush(t.display);
  if (result == GrabSuccess) {
    t.capture = window;
  }
  return result == GrabSuccess;
}

void ReleaseNativePointer() {
  WindowUIThread* t = t_pThread;
  if (t == nullptr || t->capture == nullptr) {
    return;
  }
  // Released means released: pointer events the server makes from now on
  // go where the pointer is.
  t->x->UngrabPointer(t->display, CurrentTime);
  // Waits until the server has carried out the release, so that it is in effect when this returns.
  t->x->Sync(t->display, False);
  t->capture = nullptr;
}

void SetNativeWindowCursor(NativeWindow* window, const char* name) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  if (name == nullptr) {
    // The invisible cursor is made once per thread, shared by its windows and freed in
    // CloseThread. It is not stored in window->cursor, which DestroyNativeWindow frees.
    if (t.blank == None) {
      const Pixmap empty = t.x->CreatePixmap(t.display, DefaultRootWindow(t.display), 1, 1, 1);
      XColor black{};
      t.blank = t.x->CreatePixmapCursor(t.display, empty, empty, &black, &black, 0, 0);
      t.x->FreePixmap(t.display, empty);
    }
    t.x->DefineCursor(t.display, window->xid, t.blank);
  } else {
    // The new cursor is in place before the old one is freed, and the window keeps it so that the
    // next change or its destruction can free it.
    const Cursor cursor = t.x->CreateFontCursor(t.display, CursorShapeOfName(name));
    t.x->DefineCursor(t.display, window->xid, cursor);
    if (window->cursor != None) {
      t.x->FreeCursor(t.display, window->cursor);
    }
    window->cursor = cursor;
  }
  t.x->Flush(t.display);
}

// x and y are replaced in place and stay unchanged when the window is refused. With an inset of
// 20, client (0, 0) is row 20 of the X window, so the inset goes on before the translation.
void NativeClientToScreen(NativeWindow* window, int32_t& x, int32_t& y) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  Window child = None;
  int rx = 0, ry = 0;
  t.x->TranslateCoordinates(t.display, window->xid, DefaultRootWindow(t.display), x, y + window->insetTop, &rx, &ry,
                            &child);
  x = rx;
  y = ry;
}

// The inverse of NativeClientToScreen: the inset comes off after the translation, so a point in
// the inset rows gets a negative y.
void NativeScreenToClient(NativeWindow* window, int32_t& x, int32_t& y) {
  if (!IsNativeWindowThread(window)) {
    return;
  }
  WindowUIThread& t = *window->thread;
  Window child = None;
  int cx = 0, cy = 0;
  t.x->TranslateCoordinates(t.display, DefaultRootWindow(t.display), window->xid, x, y, &cx, &cy, &child);
  x = cx;
  y = cy - window->insetTop;
}

// Tells the input method where the text is being typed, so that it can place its own window there.
// The position includes the inset and is clamped, because XPoint holds 16-bit values: 40000
// becomes 32767 instead of wrapping to a negative number.
void SetNativeCompositionSpot(NativeWindow* window, int32_t x, int32_t y) {
  if (!IsNativeWindowThread(window) || window->ic == nullptr) {
    return;
  }
  WindowUIThread& t = *window->thread;
  XPoint spot{short(std::clamp(x, -32768, 32767)), short(std::clamp(y + window->insetTop, -32768, 32767))};
  XVaNestedList preedit = t.x->VaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  t.x->SetICValues(window->ic, XNPreeditAttributes, preedit, nullptr);
  t.x->Free(preedit);
}

}  // namespace ZPlatform
