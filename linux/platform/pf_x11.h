// One connection to the X server, for the display and window stand-ins
// only (this header carries X types and is included by
// linux/platform/pf_display*.cpp, pf_window.cpp, pf_clipboard.cpp and, for
// the return from a lost connection, pf_ui_gtk.cpp alone).
//
// Each connection loads its own references to Xlib and the extension
// libraries with dlopen, so closing one never unloads what another still
// uses, and the engine links no X library. Xlib and the display are
// required; XFixes, RandR 1.5, MIT-SHM, Composite, Damage and XTest are used
// when both their library and the server have them.
//
// X errors: a process-wide handler takes the errors of every connection
// made here. An error of a request made under an XErrorTrap is counted by
// that trap (per thread, so traps on connections of different threads never
// mix); any other error of these connections is dropped. Errors of other
// connections of the process go on to the handler that was installed before,
// which is re-installed behind ours at every trap, so a toolkit that sets
// its own handler later loses nothing. Xlib's default would end the process
// on a window that has just gone.
//
// The loss of a connection (the X server ended or closed it): a process-wide
// I/O error handler takes it for these connections, which from then on answer
// every call with failure, and tells the display-lost handler
// (SetDisplayLostHandler, pf_display.h) once per process; other connections'
// losses go on to the handler installed before. Xlib before 1.7 ends the
// process after the handler.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <dlfcn.h>

#include <mutex>

namespace ZPlatform {

// Looks name up in library (a handle from dlopen, or null) into function:
// whether it was found (function is null when not).
template <class Function>
bool LoadX11Entry(void* library, const char* name, Function& function) {
  function = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
  return function != nullptr;
}

// Entry points, typed after the declarations (nothing is linked).
struct XEntryPoints {
  decltype(&XInitThreads) InitThreads;
  decltype(&XOpenDisplay) OpenDisplay;
  decltype(&XCloseDisplay) CloseDisplay;
  decltype(&XInternAtom) InternAtom;
  decltype(&XGetWindowProperty) GetWindowProperty;
  decltype(&XFree) Free;
  decltype(&XGetAtomName) GetAtomName;
  decltype(&XListPixmapFormats) ListPixmapFormats;
  decltype(&XSync) Sync;
  decltype(&XFlush) Flush;
  decltype(&XSetErrorHandler) SetErrorHandler;
  decltype(&XSetIOErrorHandler) SetIOErrorHandler;
  // Xlib 1.7 and later only (null before): what follows the I/O error
  // handler, and the display's release after it.
  decltype(&XSetIOErrorExitHandler) SetIOErrorExitHandler;
  decltype(&XUnlockDisplay) UnlockDisplay;
  decltype(&XGetGeometry) GetGeometry;
  decltype(&XQueryTree) QueryTree;
  decltype(&XGetWindowAttributes) GetWindowAttributes;
  decltype(&XTranslateCoordinates) TranslateCoordinates;
  decltype(&XQueryPointer) QueryPointer;
  decltype(&XMapRaised) MapRaised;
  decltype(&XRaiseWindow) RaiseWindow;
  decltype(&XSetInputFocus) SetInputFocus;
  decltype(&XSendEvent) SendEvent;
  decltype(&XGetImage) GetImage;
  decltype(&XFreePixmap) FreePixmap;
  decltype(&XKeysymToKeycode) KeysymToKeycode;
  decltype(&XGetKeyboardMapping) GetKeyboardMapping;
  decltype(&XChangeKeyboardMapping) ChangeKeyboardMapping;
  decltype(&XDisplayKeycodes) DisplayKeycodes;
  decltype(&XQueryKeymap) QueryKeymap;
  decltype(&Xutf8TextPropertyToTextList) Utf8TextPropertyToTextList;
  decltype(&XFreeStringList) FreeStringList;
  decltype(&XEventsQueued) EventsQueued;
  decltype(&XNextEvent) NextEvent;
  // Selections (the clipboard stand-in).
  decltype(&XCreateSimpleWindow) CreateSimpleWindow;
  decltype(&XDestroyWindow) DestroyWindow;
  decltype(&XSelectInput) SelectInput;
  decltype(&XSetSelectionOwner) SetSelectionOwner;
  decltype(&XGetSelectionOwner) GetSelectionOwner;
  decltype(&XConvertSelection) ConvertSelection;
  decltype(&XChangeProperty) ChangeProperty;
  decltype(&XDeleteProperty) DeleteProperty;
  decltype(&XPending) Pending;
  decltype(&XMaxRequestSize) MaxRequestSize;
  // XFixes
  decltype(&XFixesQueryExtension) FixesQueryExtension;
  decltype(&XFixesQueryVersion) FixesQueryVersion;
  decltype(&XFixesGetCursorImage) FixesGetCursorImage;
  // XFixes 2 (null before): regions and cursor notices.
  decltype(&XFixesSelectCursorInput) FixesSelectCursorInput;
  decltype(&XFixesCreateRegion) FixesCreateRegion;
  decltype(&XFixesDestroyRegion) FixesDestroyRegion;
  decltype(&XFixesFetchRegion) FixesFetchRegion;
  // RandR
  decltype(&XRRQueryExtension) RRQueryExtension;
  decltype(&XRRQueryVersion) RRQueryVersion;
  decltype(&XRRGetMonitors) RRGetMonitors;
  decltype(&XRRFreeMonitors) RRFreeMonitors;
  decltype(&XRRGetScreenResourcesCurrent) RRGetScreenResourcesCurrent;
  decltype(&XRRFreeScreenResources) RRFreeScreenResources;
  decltype(&XRRGetOutputInfo) RRGetOutputInfo;
  decltype(&XRRFreeOutputInfo) RRFreeOutputInfo;
  decltype(&XRRGetCrtcInfo) RRGetCrtcInfo;
  decltype(&XRRFreeCrtcInfo) RRFreeCrtcInfo;
  decltype(&XRRSetCrtcConfig) RRSetCrtcConfig;
  decltype(&XRRSetScreenSize) RRSetScreenSize;
  // MIT-SHM (libXext)
  decltype(&XShmQueryExtension) ShmQueryExtension;
  decltype(&XShmAttach) ShmAttach;
  decltype(&XShmDetach) ShmDetach;
  decltype(&XShmGetImage) ShmGetImage;
  decltype(&XShmCreateImage) ShmCreateImage;
  // Composite
  decltype(&XCompositeQueryExtension) CompositeQueryExtension;
  decltype(&XCompositeQueryVersion) CompositeQueryVersion;
  decltype(&XCompositeRedirectWindow) CompositeRedirectWindow;
  decltype(&XCompositeUnredirectWindow) CompositeUnredirectWindow;
  decltype(&XCompositeNameWindowPixmap) CompositeNameWindowPixmap;
  // Damage
  decltype(&XDamageQueryExtension) DamageQueryExtension;
  decltype(&XDamageQueryVersion) DamageQueryVersion;
  decltype(&XDamageCreate) DamageCreate;
  decltype(&XDamageDestroy) DamageDestroy;
  decltype(&XDamageSubtract) DamageSubtract;
  // XTest
  decltype(&XTestQueryExtension) TestQueryExtension;
  decltype(&XTestFakeKeyEvent) TestFakeKeyEvent;
  decltype(&XTestFakeButtonEvent) TestFakeButtonEvent;
  decltype(&XTestFakeMotionEvent) TestFakeMotionEvent;
  decltype(&XTestFakeRelativeMotionEvent) TestFakeRelativeMotionEvent;
};

// The libraries, in the order of X11Connection's handles.
enum X11LibraryIndex { x11Xlib, x11Fixes, x11RandR, x11Ext, x11Composite, x11Test, x11Damage, x11LibraryCount };

// The file names the next connections load (null: the usual one); for tests
// that stand in for missing libraries.
void SetX11LibraryNames(const char* xlib, const char* fixes, const char* randr);
void SetX11LibraryName(X11LibraryIndex index, const char* file);
// Who is told, once per process, that one of these connections was lost
// (with its display's name); without one, standard error says it.
void SetX11DisplayLostHandler(void (*handler)(const char* name));

class X11Connection {
 public:
  X11Connection() = default;
  ~X11Connection() { Close(); }
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  // Opens the display of DISPLAY: false (nothing left loaded) without one.
  bool Open();
  void Close();
  bool IsOpen() const { return display != nullptr; }
  Window Root() const { return DefaultRootWindow(display); }
  // The atom of name, made when missing.
  Atom AtomOf(const char* name);

  XEntryPoints x{};
  Display* display = nullptr;
  bool fixes = false;      // XFixes 1.0 or later: the cursor image
  bool regions = false;    // XFixes 2.0 or later: regions, cursor notices
  int fixesEvents = 0;     // XFixes' first event code
  bool monitors = false;   // RandR 1.5: monitors, outputs and modes
  bool shm = false;        // MIT-SHM with shared pixmaps' image reads
  bool composite = false;  // Composite 0.2 or later: window pixmaps
  bool xtest = false;      // XTest: input injection
  bool damage = false;     // Damage 1.0 or later (with XFixes 2.0): what changed
  int damageEvents = 0;    // Damage's first event code

 private:
  bool LoadXlib(const char* file);
  void LoadOptionalEntries();
  void LoadExtensions();
  void* m_handles[x11LibraryCount] = {};
};

// Counts the X errors of the requests this thread makes on one connection
// while it lives. Traps nest; the innermost trap of a connection counts.
class XErrorTrap {
 public:
  explicit XErrorTrap(X11Connection& connection);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Whether a request so far failed (waits for the server's answers).
  bool Failed();
  // Whether a request so far failed, without waiting: for a trap whose last
  // request had a reply, which the server sends after every error of the
  // requests before it. The trap then ends without waiting either, so no
  // request may follow under it.
  bool FailedByReply();
  // The error code of the last failure (BadWindow, BadMatch…); 0 for none.
  // Call it after Failed or FailedByReply.
  int LastError() const { return m_nLastError; }

 private:
  friend int HandleX11Error(Display* display, XErrorEvent* error);

  X11Connection& m_connection;
  XErrorTrap* m_pOuter;
  int m_nErrors = 0;
  int m_nLastError = 0;
  bool m_bSettled = false;  // every answer is in: the end need not wait
};

// The stand-in's shared connection (pf_display.cpp), held with its lock for
// as long as the object lives and opened on first use: the monitors, the
// cursor, the window list and input injection share it, from any thread,
// one request sequence at a time. Get is null without a display.
class SharedDisplayLock {
 public:
  SharedDisplayLock();
  SharedDisplayLock(const SharedDisplayLock&) = delete;
  SharedDisplayLock& operator=(const SharedDisplayLock&) = delete;
  X11Connection* Get() const { return m_pConnection; }

 private:
  std::lock_guard<std::mutex> m_lock;
  X11Connection* m_pConnection;
};

// Connections opened elsewhere (the window stand-in's, one per UI thread)
// join the handler's own: their errors are dropped unless a trap counts
// them. Adopt installs the handler with setHandler, the Xlib entry point of
// the caller's load; Release is called before the connection closes.
void AdoptX11Connection(Display* display, decltype(&XSetErrorHandler) setHandler);
void ReleaseX11Connection(Display* display);

// Called by an I/O error exit handler that returns (so the process goes on
// without the lost connection): releases the outer display lock that Xlib
// took for the exit through unlockDisplay (XUnlockDisplay of the caller's
// Xlib) and takes back the inner lock that the interrupted call releases
// when it returns (pf_x11_io_error.cpp).
void ReturnFromDisplayLoss(Display* display, void (*unlockDisplay)(Display*));

// Puts back the key map entries that input injection lent to key symbols
// (pf_display_input.cpp); the shared connection's lock is held.
void ReleaseInjectedKeys(X11Connection& connection);

}  // namespace ZPlatform
