// Connections to the X server with the libraries loaded at run time, and
// the per-thread error traps.
#include "linux/platform/pf_x11.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace ZPlatform {
namespace {

const char* const kDefaultX11Libraries[x11LibraryCount] = {
    "libX11.so.6",        "libXfixes.so.3", "libXrandr.so.2",   "libXext.so.6",
    "libXcomposite.so.1", "libXtst.so.6",   "libXdamage.so.1"};

struct X11Registry {
  std::mutex lock;
  std::string libraries[x11LibraryCount];
  std::vector<Display*> displays;  // every open connection of this file
};

// Never destroyed: a connection lost while the process exits (the default
// handler of another connection's loss calls exit) still reaches it from
// the thread that closes its displays.
X11Registry& Registry() {
  static X11Registry* registry = new X11Registry;
  return *registry;
}

std::string LibraryName(int index) {
  X11Registry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.libraries[index].empty() ? kDefaultX11Libraries[index] : r.libraries[index];
}

bool IsOwnDisplay(Display* display) {
  X11Registry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return std::find(r.displays.begin(), r.displays.end(), display) != r.displays.end();
}

void RegisterDisplay(Display* display, bool add) {
  X11Registry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (add) {
    r.displays.push_back(display);
  } else {
    r.displays.erase(std::remove(r.displays.begin(), r.displays.end(), display), r.displays.end());
  }
}

thread_local XErrorTrap* t_pInnermostTrap = nullptr;
// The handler that was installed before ours: it takes the errors of other
// connections.
std::atomic<XErrorHandler> s_outerErrorHandler{nullptr};
// The same for the loss of a connection, and who is told of the first loss
// of one of ours.
std::atomic<XIOErrorHandler> s_outerIOErrorHandler{nullptr};
std::atomic<void (*)(const char*)> s_displayLostHandler{nullptr};
std::atomic<bool> s_bDisplayLost{false};
// The display release of the Xlib whose exit handler runs (one Xlib per
// process: every load of the same file is the same library).
std::atomic<decltype(&XUnlockDisplay)> s_unlockDisplay{nullptr};

int HandleX11IOError(Display* display) {
  if (!IsOwnDisplay(display)) {
    const XIOErrorHandler outer = s_outerIOErrorHandler.load();
    return outer != nullptr ? outer(display) : 0;
  }
  if (!s_bDisplayLost.exchange(true)) {
    const char* name = DisplayString(display);
    if (auto* handler = s_displayLostHandler.load()) {
      handler(name);
    } else {
      std::fprintf(stderr, "X display %s closed the connection\n", name);
    }
  }
  return 0;
}

// Xlib ends the process after the I/O error handler unless this returns:
// the connection then stays marked lost and its calls fail at once. Xlib
// holds the display for the exit it expected; released, other threads can
// still use and close it.
void ReturnFromX11IOError(Display* display, void*) { ReturnFromDisplayLoss(display, s_unlockDisplay.load()); }

void WatchConnectionLoss(XEntryPoints& x, Display* display) {
  const XIOErrorHandler previous = x.SetIOErrorHandler(HandleX11IOError);
  if (previous != nullptr && previous != HandleX11IOError) {
    s_outerIOErrorHandler.store(previous);
  }
  if (x.SetIOErrorExitHandler != nullptr && x.UnlockDisplay != nullptr) {
    s_unlockDisplay.store(x.UnlockDisplay);
    x.SetIOErrorExitHandler(display, ReturnFromX11IOError, nullptr);
  }
}

}  // namespace

int HandleX11Error(Display* display, XErrorEvent* error) {
  for (XErrorTrap* trap = t_pInnermostTrap; trap != nullptr; trap = trap->m_pOuter) {
    if (trap->m_connection.display == display) {
      ++trap->m_nErrors;
      trap->m_nLastError = error->error_code;
      return 0;
    }
  }
  if (IsOwnDisplay(display)) {
    return 0;
  }
  const XErrorHandler outer = s_outerErrorHandler.load();
  return outer != nullptr ? outer(display, error) : 0;
}

void SetX11DisplayLostHandler(void (*handler)(const char* name)) { s_displayLostHandler.store(handler); }

void SetX11LibraryName(X11LibraryIndex index, const char* file) {
  X11Registry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.libraries[index] = file != nullptr ? file : "";
}

void SetX11LibraryNames(const char* xlib, const char* fixes, const char* randr) {
  X11Registry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.libraries[x11Xlib] = xlib != nullptr ? xlib : "";
  r.libraries[x11Fixes] = fixes != nullptr ? fixes : "";
  r.libraries[x11RandR] = randr != nullptr ? randr : "";
}

bool X11Connection::LoadXlib(const char* file) {
  void* lib = m_handles[x11Xlib] = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  XEntryPoints& e = x;
  return LoadX11Entry(lib, "XInitThreads", e.InitThreads) && LoadX11Entry(lib, "XOpenDisplay", e.OpenDisplay) &&
         LoadX11Entry(lib, "XCloseDisplay", e.CloseDisplay) && LoadX11Entry(lib, "XInternAtom", e.InternAtom) &&
         LoadX11Entry(lib, "XGetWindowProperty", e.GetWindowProperty) && LoadX11Entry(lib, "XFree", e.Free) &&
         LoadX11Entry(lib, "XGetAtomName", e.GetAtomName) &&
         LoadX11Entry(lib, "XListPixmapFormats", e.ListPixmapFormats) && LoadX11Entry(lib, "XSync", e.Sync) &&
         LoadX11Entry(lib, "XFlush", e.Flush) && LoadX11Entry(lib, "XSetErrorHandler", e.SetErrorHandler) &&
         LoadX11Entry(lib, "XSetIOErrorHandler", e.SetIOErrorHandler) &&
         LoadX11Entry(lib, "XGetGeometry", e.GetGeometry) && LoadX11Entry(lib, "XQueryTree", e.QueryTree) &&
         LoadX11Entry(lib, "XGetWindowAttributes", e.GetWindowAttributes) &&
         LoadX11Entry(lib, "XTranslateCoordinates", e.TranslateCoordinates) &&
         LoadX11Entry(lib, "XQueryPointer", e.QueryPointer) && LoadX11Entry(lib, "XMapRaised", e.MapRaised) &&
         LoadX11Entry(lib, "XRaiseWindow", e.RaiseWindow) && LoadX11Entry(lib, "XSetInputFocus", e.SetInputFocus) &&
         LoadX11Entry(lib, "XSendEvent", e.SendEvent) && LoadX11Entry(lib, "XGetImage", e.GetImage) &&
         LoadX11Entry(lib, "XFreePixmap", e.FreePixmap) && LoadX11Entry(lib, "XKeysymToKeycode", e.KeysymToKeycode) &&
         LoadX11Entry(lib, "XGetKeyboardMapping", e.GetKeyboardMapping) &&
         LoadX11Entry(lib, "XChangeKeyboardMapping", e.ChangeKeyboardMapping) &&
         LoadX11Entry(lib, "XDisplayKeycodes", e.DisplayKeycodes) && LoadX11Entry(lib, "XQueryKeymap", e.QueryKeymap) &&
         LoadX11Entry(lib, "Xutf8TextPropertyToTextList", e.Utf8TextPropertyToTextList) &&
         LoadX11Entry(lib, "XFreeStringList", e.FreeStringList) && LoadX11Entry(lib, "XEventsQueued", e.EventsQueued) &&
         LoadX11Entry(lib, "XNextEvent", e.NextEvent) &&
         LoadX11Entry(lib, "XCreateSimpleWindow", e.CreateSimpleWindow) &&
         LoadX11Entry(lib, "XDestroyWindow", e.DestroyWindow) && LoadX11Entry(lib, "XSelectInput", e.SelectInput) &&
         LoadX11Entry(lib, "XSetSelectionOwner", e.SetSelectionOwner) &&
         LoadX11Entry(lib, "XGetSelectionOwner", e.GetSelectionOwner) &&
         LoadX11Entry(lib, "XConvertSelection", e.ConvertSelection) &&
         LoadX11Entry(lib, "XChangeProperty", e.ChangeProperty) &&
         LoadX11Entry(lib, "XDeleteProperty", e.DeleteProperty) && LoadX11Entry(lib, "XPending", e.Pending) &&
         LoadX11Entry(lib, "XMaxRequestSize", e.MaxRequestSize);
}

void X11Connection::LoadOptionalEntries() {
  LoadX11Entry(m_handles[x11Xlib], "XSetIOErrorExitHandler", x.SetIOErrorExitHandler);
  LoadX11Entry(m_handles[x11Xlib], "XUnlockDisplay", x.UnlockDisplay);
}

void X11Connection::LoadExtensions() {
  XEntryPoints& e = x;
  int event = 0, error = 0, major = 0, minor = 0;
  void* lib = m_handles[x11Fixes] = dlopen(LibraryName(x11Fixes).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LoadX11Entry(lib, "XFixesQueryExtension", e.FixesQueryExtension) &&
      LoadX11Entry(lib, "XFixesQueryVersion", e.FixesQueryVersion) &&
      LoadX11Entry(lib, "XFixesGetCursorImage", e.FixesGetCursorImage)) {
    major = 5;
    minor = 0;
    fixes = e.FixesQueryExtension(display, &event, &error) && e.FixesQueryVersion(display, &major, &minor) &&
            major >= 1;
    fixesEvents = event;
    regions = fixes && major >= 2 && LoadX11Entry(lib, "XFixesSelectCursorInput", e.FixesSelectCursorInput) &&
              LoadX11Entry(lib, "XFixesCreateRegion", e.FixesCreateRegion) &&
              LoadX11Entry(lib, "XFixesDestroyRegion", e.FixesDestroyRegion) &&
              LoadX11Entry(lib, "XFixesFetchRegion", e.FixesFetchRegion);
  }
  lib = m_handles[x11RandR] = dlopen(LibraryName(x11RandR).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LoadX11Entry(lib, "XRRQueryExtension", e.RRQueryExtension) &&
      LoadX11Entry(lib, "XRRQueryVersion", e.RRQueryVersion) && LoadX11Entry(lib, "XRRGetMonitors", e.RRGetMonitors) &&
      LoadX11Entry(lib, "XRRFreeMonitors", e.RRFreeMonitors) &&
      LoadX11Entry(lib, "XRRGetScreenResourcesCurrent", e.RRGetScreenResourcesCurrent) &&
      LoadX11Entry(lib, "XRRFreeScreenResources", e.RRFreeScreenResources) &&
      LoadX11Entry(lib, "XRRGetOutputInfo", e.RRGetOutputInfo) &&
      LoadX11Entry(lib, "XRRFreeOutputInfo", e.RRFreeOutputInfo) &&
      LoadX11Entry(lib, "XRRGetCrtcInfo", e.RRGetCrtcInfo) && LoadX11Entry(lib, "XRRFreeCrtcInfo", e.RRFreeCrtcInfo) &&
      LoadX11Entry(lib, "XRRSetCrtcConfig", e.RRSetCrtcConfig) &&
      LoadX11Entry(lib, "XRRSetScreenSize", e.RRSetScreenSize)) {
    major = minor = 0;
    monitors = e.RRQueryExtension(display, &event, &error) && e.RRQueryVersion(display, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 5));
  }
  lib = m_handles[x11Ext] = dlopen(LibraryName(x11Ext).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LoadX11Entry(lib, "XShmQueryExtension", e.ShmQueryExtension) && LoadX11Entry(lib, "XShmAttach", e.ShmAttach) &&
      LoadX11Entry(lib, "XShmDetach", e.ShmDetach) && LoadX11Entry(lib, "XShmGetImage", e.ShmGetImage) &&
      LoadX11Entry(lib, "XShmCreateImage", e.ShmCreateImage)) {
    shm = e.ShmQueryExtension(display);
  }
  lib = m_handles[x11Composite] = dlopen(LibraryName(x11Composite).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LoadX11Entry(lib, "XCompositeQueryExtension", e.CompositeQueryExtension) &&
      LoadX11Entry(lib, "XCompositeQueryVersion", e.CompositeQueryVersion) &&
      LoadX11Entry(lib, "XCompositeRedirectWindow", e.CompositeRedirectWindow) &&
      LoadX11Entry(lib, "XCompositeUnredirectWindow", e.CompositeUnredirectWindow) &&
      LoadX11Entry(lib, "XCompositeNameWindowPixmap", e.CompositeNameWindowPixmap)) {
    major = 0;
    minor = 4;
    composite = e.CompositeQueryExtension(display, &event, &error) &&
                e.CompositeQueryVersion(display, &major, &minor) && (major > 0 || minor >= 2);
  }
  lib = m_handles[x11Damage] = dlopen(LibraryName(x11Damage).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (regions && LoadX11Entry(lib, "XDamageQueryExtension", e.DamageQueryExtension) &&
      LoadX11Entry(lib, "XDamageQueryVersion", e.DamageQueryVersion) &&
      LoadX11Entry(lib, "XDamageCreate", e.DamageCreate) && LoadX11Entry(lib, "XDamageDestroy", e.DamageDestroy) &&
      LoadX11Entry(lib, "XDamageSubtract", e.DamageSubtract)) {
    major = 1;
    minor = 1;
    damage = e.DamageQueryExtension(display, &event, &error) && e.DamageQueryVersion(display, &major, &minor) &&
             major >= 1;
    damageEvents = event;
  }
  lib = m_handles[x11Test] = dlopen(LibraryName(x11Test).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (LoadX11Entry(lib, "XTestQueryExtension", e.TestQueryExtension) &&
      LoadX11Entry(lib, "XTestFakeKeyEvent", e.TestFakeKeyEvent) &&
      LoadX11Entry(lib, "XTestFakeButtonEvent", e.TestFakeButtonEvent) &&
      LoadX11Entry(lib, "XTestFakeMotionEvent", e.TestFakeMotionEvent) &&
      LoadX11Entry(lib, "XTestFakeRelativeMotionEvent", e.TestFakeRelativeMotionEvent)) {
    int eventBase = 0, errorBase = 0;
    xtest = e.TestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
  }
}

bool X11Connection::Open() {
  if (display != nullptr) {
    return true;
  }
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0' || !LoadXlib(LibraryName(x11Xlib).c_str())) {
    Close();
    return false;
  }
  // Connections of several threads share Xlib's process state.
  x.InitThreads();
  display = x.OpenDisplay(nullptr);
  if (display == nullptr) {
    Close();
    return false;
  }
  RegisterDisplay(display, true);
  LoadOptionalEntries();
  WatchConnectionLoss(x, display);
  LoadExtensions();
  return true;
}

void X11Connection::Close() {
  if (display != nullptr) {
    x.CloseDisplay(display);
    RegisterDisplay(display, false);
    display = nullptr;
  }
  for (int i = x11LibraryCount - 1; i >= 0; --i) {
    if (m_handles[i] != nullptr) {
      dlclose(m_handles[i]);
      m_handles[i] = nullptr;
    }
  }
  x = XEntryPoints{};
  fixes = regions = monitors = shm = composite = xtest = damage = false;
  fixesEvents = damageEvents = 0;
}

Atom X11Connection::AtomOf(const char* name) { return x.InternAtom(display, name, False); }

void AdoptX11Connection(Display* display, decltype(&XSetErrorHandler) setHandler) {
  RegisterDisplay(display, true);
  const XErrorHandler previous = setHandler(HandleX11Error);
  if (previous != nullptr && previous != HandleX11Error) {
    s_outerErrorHandler.store(previous);
  }
}

void ReleaseX11Connection(Display* display) { RegisterDisplay(display, false); }

// Every request of these connections is made under a trap that waits for
// its answers, so no earlier error can arrive while a new trap counts.
XErrorTrap::XErrorTrap(X11Connection& connection) : m_connection(connection), m_pOuter(t_pInnermostTrap) {
  t_pInnermostTrap = this;
  const XErrorHandler previous = connection.x.SetErrorHandler(HandleX11Error);
  if (previous != nullptr && previous != HandleX11Error) {
    s_outerErrorHandler.store(previous);
  }
}

XErrorTrap::~XErrorTrap() {
  if (!m_bSettled) {
    m_connection.x.Sync(m_connection.display, False);
  }
  t_pInnermostTrap = m_pOuter;
}

bool XErrorTrap::Failed() {
  m_connection.x.Sync(m_connection.display, False);
  return m_nErrors != 0;
}

bool XErrorTrap::FailedByReply() {
  m_bSettled = true;
  return m_nErrors != 0;
}

}  // namespace ZPlatform
