// Windows and their message queues, over Xlib loaded at run time.
//
// Each thread that creates windows (a UI thread) gets its own connection to
// the X server and its own message queue on its first call; its windows and
// their messages belong to it. Messages reach a window's procedure only on
// that thread, through DispatchWindowMessage, in this order of priority:
// posted messages, input and window-manager notices, a paint when the window
// was invalidated (coalesced: one per invalidation, until validated), and a
// timer tick (coalesced: one however many periods passed).
//
// Any thread may post to a live window (PostWindowMessage); a window that is
// destroyed hands the messages still queued for it back to its destroyer, so
// nothing posted is dropped unseen. The wait (WaitWindowMessages) wakes for
// a post, X input or a timer, and never sleeps longer than asked.
//
// Message ids and their words:
//   create/destroy/final destroy: sent from CreateNativeWindow and
//     DestroyNativeWindow; size: lParam width | height << 16 (client);
//   move: lParam x | y << 16 (client origin on the screen);
//   activate: wParam 1 active, 0 inactive, lParam the engine window that
//     takes activation when it is one of this process's (else 0);
//   key down/up: wParam virtual-key code, lParam the modifier word
//     (kModifier*) as it stands with this key;
//   char: wParam one UTF-16 unit (a surrogate pair is two messages);
//   composition start/update/end: made only where the input method offers
//     pre-editing in the window (on-the-spot); update: lParam points at a
//     CompositionText valid during the dispatch, the whole text being
//     composed, or a result the method commits;
//   mouse (kMsgMouseFirst..kMsgMouseLast): lParam x | y << 16 in client
//     pixels (signed 16-bit each), wheel: wParam high word the delta
//     (±120 per notch) and lParam in screen pixels; extra the message's
//     extra word (kExtraFromTouch marks pointer events the server made
//     from touch contacts);
//   touch: lParam points at a TouchBatch valid during the dispatch (touch
//     screens through XInput 2.2, when the server and libXi have it).
// Xlib is made thread-safe (XInitThreads) before the first connection.
// Engine code never sees an X type: handles are opaque.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

struct NativeWindow;

enum : uint32_t {
  kMsgNull = 0x0000,
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgMove = 0x0003,
  kMsgSize = 0x0005,
  kMsgActivate = 0x0006,
  kMsgSetFocus = 0x0007,
  kMsgKillFocus = 0x0008,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgFinalDestroy = 0x0082,
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  kMsgChar = 0x0102,
  kMsgSysKeyDown = 0x0104,
  kMsgCompositionStart = 0x010D,
  kMsgCompositionEnd = 0x010E,
  kMsgComposition = 0x010F,
  kMsgTimer = 0x0113,
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgLButtonDoubleClick = 0x0203,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
  kMsgRButtonDoubleClick = 0x0206,
  kMsgMButtonDown = 0x0207,
  kMsgMButtonUp = 0x0208,
  kMsgMButtonDoubleClick = 0x0209,
  kMsgMouseWheel = 0x020A,
  kMsgMouseLast = 0x020D,
  kMsgTouch = 0x0240,
  kMsgMouseLeave = 0x02A3,
  kMsgUser = 0x0400,
};
constexpr uint32_t kMsgMouseFirst = kMsgMouseMove;

// The extra word of pointer messages made from touch contacts.
constexpr uint64_t kExtraFromTouch = 0xFF515780;

// Modifier word of key messages.
constexpr int64_t kModifierCapsLock = 0x10000;
constexpr int64_t kModifierShift = 0x100000;
constexpr int64_t kModifierCtrl = 0x200000;
constexpr int64_t kModifierAlt = 0x400000;

// A message; time is the server's milliseconds, x and y the pointer on the
// screen when the message was made.
struct WindowMessage {
  NativeWindow* window;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint64_t extra;
  uint32_t time;
  int32_t x;
  int32_t y;
};

// Text of a composition message: UTF-16, zero-terminated; result is true
// for committed text.
struct CompositionText {
  const char16_t* text;
  size_t length;
  bool result;
};

// One touch contact's change; x and y in hundredths of a screen pixel.
struct TouchPoint {
  static constexpr uint32_t kMove = 1, kDown = 2, kUp = 4, kPrimary = 0x10;
  int32_t x;
  int32_t y;
  uint32_t id;
  uint32_t flags;
};
struct TouchBatch {
  const TouchPoint* points;
  size_t count;
};

// The procedure of a window: called on the window's thread with every
// dispatched and sent message; its result is the message's result.
using WindowProcedure = int64_t (*)(void* user, const WindowMessage& message);

struct NativeWindowParams {
  const char* title;      // UTF-8
  int32_t x, y;           // ignored unless positioned
  int32_t width, height;  // client size, at least 1
  bool positioned;
  // A window of the same thread, or null: the new window is its own
  // top-level window that the window manager keeps with the parent.
  NativeWindow* parent;
  WindowProcedure procedure;
  void* user;
  // WM_CLASS class name (the instance name is the program's); null for none.
  const char* className;
  // A window with an alpha channel (a 32-bit visual): what is put into it
  // shows through by its alpha where a compositing manager runs, and opaque
  // elsewhere. An ordinary window where the screen has no such visual.
  bool layered;
  // kPopup: a window the window manager leaves alone (override-redirect),
  // at x, y on the screen, for menus. kEmbedded: a part of parent's window
  // (an X child) at x, y of it, for a menu bar.
  enum Kind : uint8_t { kTopLevel, kPopup, kEmbedded } kind;
};

// Whether X windows can be made here (a display and Xlib). Opens nothing.
ZORVIK_API bool IsWindowSystemAvailable();

// Registers a message name process-wide: the same name gives the same id
// (from 0xC000 on); 0 for a null or empty name.
ZORVIK_API uint32_t RegisterWindowMessage(const char* name);

// Makes an unmapped window on the calling thread and sends it kMsgCreate.
// Null without a display.
ZORVIK_API NativeWindow* CreateNativeWindow(const NativeWindowParams& params);
// Sends kMsgDestroy, destroys the X window, then sends kMsgFinalDestroy; the
// handle is dead from then on. Then hands every message still posted to the
// window to leftover (in the order posted), so that no poster's message is
// lost. Only on the window's thread.
using LeftoverMessage = void (*)(void* user, const WindowMessage& message);
ZORVIK_API void DestroyNativeWindow(NativeWindow* window, LeftoverMessage leftover, void* user);
// Whether window is alive (any thread).
ZORVIK_API bool IsNativeWindow(NativeWindow* window);
// Whether the calling thread is window's thread (false for a dead one).
ZORVIK_API bool IsNativeWindowThread(NativeWindow* window);
// The X window id (for the capture and window-list stand-ins and GL
// surfaces); 0 when dead.
ZORVIK_API uint64_t NativeWindowId(NativeWindow* window);
// The X connection (Display*) of the window's thread, for a GL surface on
// the window; null when dead. Requests on it from other threads are safe
// (thread-safe Xlib); it closes with the thread's last window.
ZORVIK_API void* NativeWindowDisplay(NativeWindow* window);

// Posts from any thread; false when the window is dead.
ZORVIK_API bool PostWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);
// Takes one message of the calling thread, removing it; false when none.
ZORVIK_API bool PeekWindowMessage(WindowMessage& message);
// Waits up to milliseconds (fractions count) for a message of the calling
// thread (a post, X input or a due timer); true when one may be there.
ZORVIK_API bool WaitWindowMessages(double milliseconds);
// Calls the message's window procedure (nothing for a dead window).
ZORVIK_API int64_t DispatchWindowMessage(const WindowMessage& message);
// What a procedure does with a message it leaves: paints are validated.
ZORVIK_API int64_t DefaultWindowProcedure(const WindowMessage& message);
// The modifier word as it stood with the calling thread's last key event.
ZORVIK_API int64_t CurrentKeyModifiers();

// Window state, on the window's thread.
ZORVIK_API void ShowNativeWindow(NativeWindow* window, bool show);
ZORVIK_API bool IsNativeWindowMapped(NativeWindow* window);
// Asks the window manager to activate the window.
ZORVIK_API void ActivateNativeWindow(NativeWindow* window);
// Asks the window manager to minimise the window (WM_CHANGE_STATE, iconic).
ZORVIK_API void IconifyNativeWindow(NativeWindow* window);
// Asks the window manager to maximise the window (_NET_WM_STATE, both ways).
ZORVIK_API void MaximizeNativeWindow(NativeWindow* window);
// Client area: position on the screen and size.
ZORVIK_API bool GetNativeClientRect(NativeWindow* window, int32_t rect[4]);
// What the window manager is asked to draw around a window and let the user
// do with it (_MOTIF_WM_HINTS; without a sizing border the size hints fix the
// client size, and later resizes keep them in step). Only on the window's
// thread.
struct NativeWindowFrame {
  bool caption, systemMenu, closeBox, minimizeBox, maximizeBox, sizingBorder, popup, fixedSize;
  int32_t width, height;  // the client size a fixed-size window is held at
};
// Asks the window manager to show the window full screen on its monitor
// (_NET_WM_STATE_FULLSCREEN), above every other window or not
// (_NET_WM_STATE_ABOVE); leaving full screen gives back the earlier place.
ZORVIK_API void SetNativeWindowFullScreen(NativeWindow* window, bool fullScreen, bool above);
ZORVIK_API void SetNativeWindowFrame(NativeWindow* window, const NativeWindowFrame& frame);
// The frame the window manager draws around the client area: left, top,
// right and bottom widths (_NET_FRAME_EXTENTS); false and zeros while it
// has said nothing.
ZORVIK_API bool GetNativeFrameExtents(NativeWindow* window, int32_t borders[4]);
ZORVIK_API void ResizeNativeWindow(NativeWindow* window, int32_t width, int32_t height);
ZORVIK_API void MoveNativeWindow(NativeWindow* window, int32_t x, int32_t y);
ZORVIK_API void SetNativeWindowTitle(NativeWindow* window, const char* title);
// Paints: invalidated mapped windows get one kMsgPaint until validated.
// Invalidate and the question work from any thread (a dead window is
// neither); Validate only on the window's thread.
ZORVIK_API void InvalidateNativeWindow(NativeWindow* window);
ZORVIK_API void ValidateNativeWindow(NativeWindow* window);
ZORVIK_API bool IsNativeWindowInvalid(NativeWindow* window);
// A periodic tick of the given period (0 stops it).
ZORVIK_API void SetNativeWindowTimer(NativeWindow* window, uint32_t milliseconds);
// Double clicks: a second press of the same button within 500 ms and 4
// pixels becomes a double-click message (off by default).
ZORVIK_API void SetNativeWindowDoubleClicks(NativeWindow* window, bool enable);
// Pointer capture: every pointer event goes to window until released.
ZORVIK_API bool CaptureNativePointer(NativeWindow* window);
ZORVIK_API void ReleaseNativePointer();
// Cursor by its engine name ("IDC_ARROW", "IDC_IBEAM"…; unknown names give
// the arrow); null hides it.
ZORVIK_API void SetNativeWindowCursor(NativeWindow* window, const char* name);
// Client pixels to screen pixels and back.
ZORVIK_API void NativeClientToScreen(NativeWindow* window, int32_t& x, int32_t& y);
ZORVIK_API void NativeScreenToClient(NativeWindow* window, int32_t& x, int32_t& y);
// Gives the top rows of a window to an embedded bar: the client area starts
// below them (every client coordinate, size and size message of the window
// leaves them out) and the window grows by them, keeping its client size.
ZORVIK_API void SetNativeWindowTopInset(NativeWindow* window, int32_t rows);
ZORVIK_API int32_t GetNativeWindowTopInset(NativeWindow* window);
// Places and sizes an embedded window within its parent.
ZORVIK_API void PlaceNativeWindow(NativeWindow* window, int32_t x, int32_t y, int32_t width, int32_t height);
// The icon the window manager shows for the window (_NET_WM_ICON): pixels
// are ARGB words (bytes B, G, R, A), rows from the top; null removes it.
ZORVIK_API void SetNativeWindowIcon(NativeWindow* window, int32_t width, int32_t height, const uint32_t* argb);
// Whether the window has an alpha channel (made layered on such a screen).
ZORVIK_API bool IsNativeWindowLayered(NativeWindow* window);
// Puts 32-bit pixels (bytes B, G, R, A; pitch in bytes, rows from the top)
// at the client area's corner. Alpha reaches a layered window as it is (the
// compositing manager takes it as premultiplied); other windows ignore it.
// Only on the window's thread; false when it cannot be put.
ZORVIK_API bool PutNativeWindowPixels(NativeWindow* window, const uint8_t* pixels, int32_t width, int32_t height,
                                      int32_t pitch);
// The shared-memory pixels (B, G, R, A rows from the top, pitch in bytes)
// of the window's next put of that size, to be filled in place and put with
// PutAcquiredNativeWindowPixels; null where the server shares no memory with
// this process (PutNativeWindowPixels copies then). Window's thread only.
ZORVIK_API uint8_t* AcquireNativeWindowPixels(NativeWindow* window, int32_t width, int32_t height, int32_t& pitch);
ZORVIK_API bool PutAcquiredNativeWindowPixels(NativeWindow* window);
// Where the input method shows what is being composed (client pixels);
// methods that draw the text themselves near the spot follow it.
ZORVIK_API void SetNativeCompositionSpot(NativeWindow* window, int32_t x, int32_t y);

}  // namespace ZPlatform
