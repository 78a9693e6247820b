// The window list, window areas and activation over the shared connection.
#include "linux/platform/pf_display_windows.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

// Longs read of a title property at most (titles are cut far below).
constexpr long kMaxTitleLongs = 1024;
// Levels searched below a top-level window for the one with WM_STATE.
constexpr int kMaxClientDepth = 8;

// A property's items, format and type; empty when absent or of another type
// than wanted (AnyPropertyType takes every type).
struct WindowProperty {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // items of 8 bits, as read
  std::vector<long> longs;           // items of 32 bits, as Xlib gives them
};

WindowProperty ReadProperty(X11Connection& c, Window window, Atom name, Atom wanted, long maxLongs) {
  WindowProperty property;
  if (name == None) {
    return property;
  }
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (c.x.GetWindowProperty(c.display, window, name, 0, maxLongs, False, wanted, &property.type, &property.format,
                            &count, &after, &data) != Success) {
    return WindowProperty{};
  }
  if (data != nullptr && property.format == 8) {
    property.bytes.assign(data, data + count);
  } else if (data != nullptr && property.format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    property.longs.assign(longs, longs + count);
  }
  if (data != nullptr) {
    c.x.Free(data);
  }
  return property;
}

std::vector<Window> ReadWindowList(X11Connection& c, Window window, const char* name) {
  const WindowProperty property = ReadProperty(c, window, c.AtomOf(name), XA_WINDOW, 1 << 16);
  return std::vector<Window>(property.longs.begin(), property.longs.end());
}

// Whether a window manager that keeps the desktop's lists is running: the
// root names a check window that names itself.
bool HasDesktopWindowManager(X11Connection& c) {
  const std::vector<Window> check = ReadWindowList(c, c.Root(), "_NET_SUPPORTING_WM_CHECK");
  if (check.empty()) {
    return false;
  }
  XErrorTrap trap(c);
  const std::vector<Window> self = ReadWindowList(c, check[0], "_NET_SUPPORTING_WM_CHECK");
  return !trap.Failed() && !self.empty() && self[0] == check[0];
}

bool SupportsHint(X11Connection& c, const char* hint) {
  const WindowProperty supported = ReadProperty(c, c.Root(), c.AtomOf("_NET_SUPPORTED"), XA_ATOM, 1 << 12);
  const long atom = static_cast<long>(c.AtomOf(hint));
  return std::find(supported.longs.begin(), supported.longs.end(), atom) != supported.longs.end();
}

void AppendLatin1(std::string& out, const unsigned char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < 0x80) {
      out += static_cast<char>(text[i]);
    } else {
      out += static_cast<char>(0xC0 | (text[i] >> 6));
      out += static_cast<char>(0x80 | (text[i] & 0x3F));
    }
  }
}

// WM_NAME in UTF-8 from whatever encoding it carries.
std::string ConvertTextProperty(X11Connection& c, const WindowProperty& property) {
  std::string title;
  if (property.format != 8 || property.bytes.empty()) {
    return title;
  }
  if (property.type == XA_STRING) {
    AppendLatin1(title, property.bytes.data(), property.bytes.size());
    return title;
  }
  if (property.type == c.AtomOf("UTF8_STRING")) {
    return std::string(property.bytes.begin(), property.bytes.end());
  }
  std::vector<unsigned char> value(property.bytes);
  XTextProperty text{value.data(), property.type, 8, value.size()};
  char** list = nullptr;
  int count = 0;
  if (c.x.Utf8TextPropertyToTextList(c.display, &text, &list, &count) >= Success && list != nullptr) {
    if (count > 0 && list[0] != nullptr) {
      title = list[0];
    }
    c.x.FreeStringList(list);
  }
  return title;
}

std::string ReadTitle(X11Connection& c, Window window) {
  const Atom utf8 = c.AtomOf("UTF8_STRING");
  const WindowProperty name = ReadProperty(c, window, c.AtomOf("_NET_WM_NAME"), utf8, kMaxTitleLongs);
  if (name.type == utf8 && !name.bytes.empty()) {
    return std::string(name.bytes.begin(), name.bytes.end());
  }
  return ConvertTextProperty(c, ReadProperty(c, window, XA_WM_NAME, AnyPropertyType, kMaxTitleLongs));
}

bool HasWindowState(X11Connection& c, Window window) {
  const Atom state = c.AtomOf("WM_STATE");
  return ReadProperty(c, window, state, state, 2).type == state;
}

// The first window at or below window that carries WM_STATE, breadth first.
Window FindClientWindow(X11Connection& c, Window window, int depth) {
  if (HasWindowState(c, window)) {
    return window;
  }
  if (depth >= kMaxClientDepth) {
    return None;
  }
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  if (c.x.QueryTree(c.display, window, &root, &parent, &children, &count) == 0) {
    return None;
  }
  const std::vector<Window> below(children, children + count);
  if (children != nullptr) {
    c.x.Free(children);
  }
  for (Window child : below) {
    if (HasWindowState(c, child)) {
      return child;
    }
  }
  for (Window child : below) {
    if (const Window found = FindClientWindow(c, child, depth + 1); found != None) {
      return found;
    }
  }
  return None;
}

// Without a window manager's lists: the root's mapped children, top first.
std::vector<Window> ListRootChildren(X11Connection& c) {
  Window root = None, parent = None, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> windows;
  if (c.x.QueryTree(c.display, c.Root(), &root, &parent, &children, &count) == 0) {
    return windows;
  }
  const std::vector<Window> stacked(children, children + count);
  if (children != nullptr) {
    c.x.Free(children);
  }
  for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
    XWindowAttributes attributes;
    if (c.x.GetWindowAttributes(c.display, *it, &attributes) == 0 || attributes.map_state != IsViewable ||
        attributes.override_redirect) {
      continue;
    }
    const Window client = FindClientWindow(c, *it, 0);
    windows.push_back(client != None ? client : *it);
  }
  return windows;
}

std::vector<Window> ListTopLevelWindows(X11Connection& c) {
  if (!HasDesktopWindowManager(c)) {
    return ListRootChildren(c);
  }
  std::vector<Window> windows = ReadWindowList(c, c.Root(), "_NET_CLIENT_LIST_STACKING");
  if (windows.empty()) {
    windows = ReadWindowList(c, c.Root(), "_NET_CLIENT_LIST");
  }
  // The lists run from the bottom of the stack up.
  std::reverse(windows.begin(), windows.end());
  return windows;
}

bool ReadAreaLocked(X11Connection& c, Window window, int32_t area[4]) {
  XErrorTrap trap(c);
  XWindowAttributes attributes;
  Window child = None;
  int x = 0, y = 0;
  if (c.x.GetWindowAttributes(c.display, window, &attributes) == 0 ||
      !c.x.TranslateCoordinates(c.display, window, c.Root(), 0, 0, &x, &y, &child) || trap.FailedByReply()) {
    return false;
  }
  area[0] = x;
  area[1] = y;
  area[2] = attributes.width;
  area[3] = attributes.height;
  return true;
}

bool IsIconicLocked(X11Connection& c, Window window) {
  const Atom state = c.AtomOf("WM_STATE");
  const WindowProperty property = ReadProperty(c, window, state, state, 2);
  return !property.longs.empty() && property.longs[0] == IconicState;
}

void AskWindowManagerToActivate(X11Connection& c, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = c.AtomOf("_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  // Asked as a pager would: the user chose the window elsewhere.
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  c.x.SendEvent(c.display, c.Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

int ListDisplayWindows(DisplayWindowVisitor visit, void* context) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr) {
    return -1;
  }
  // Windows may go while they are read: such a window reads as untitled.
  XErrorTrap trap(*c);
  const std::vector<Window> windows = ListTopLevelWindows(*c);
  for (Window window : windows) {
    const std::string title = ReadTitle(*c, window);
    visit(window, title.data(), title.size(), context);
  }
  return static_cast<int>(windows.size());
}

bool ReadDisplayWindowClass(uint64_t window, std::string& className) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr || window == 0) {
    return false;
  }
  XErrorTrap trap(*c);
  const WindowProperty hint = ReadProperty(*c, static_cast<Window>(window), XA_WM_CLASS, XA_STRING, kMaxTitleLongs);
  if (trap.Failed() || hint.bytes.empty()) {
    return false;
  }
  // "instance\0class\0": the class is the text after the first zero.
  const auto instanceEnd = std::find(hint.bytes.begin(), hint.bytes.end(), 0);
  if (instanceEnd == hint.bytes.end()) {
    return false;
  }
  const auto classEnd = std::find(instanceEnd + 1, hint.bytes.end(), 0);
  className.assign(instanceEnd + 1, classEnd);
  return true;
}

bool ReadDisplayWindowArea(uint64_t window, int32_t area[4]) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  return c != nullptr && window != 0 && ReadAreaLocked(*c, static_cast<Window>(window), area);
}

bool IsDisplayWindowIconic(uint64_t window) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr || window == 0) {
    return false;
  }
  XErrorTrap trap(*c);
  return IsIconicLocked(*c, static_cast<Window>(window)) && !trap.Failed();
}

bool ActivateDisplayWindow(uint64_t window) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  int32_t area[4];
  if (c == nullptr || window == 0 || !ReadAreaLocked(*c, static_cast<Window>(window), area)) {
    return false;
  }
  const Window target = static_cast<Window>(window);
  XErrorTrap trap(*c);
  if (IsIconicLocked(*c, target)) {
    c->x.MapRaised(c->display, target);
  }
  if (HasDesktopWindowManager(*c) && SupportsHint(*c, "_NET_ACTIVE_WINDOW")) {
    AskWindowManagerToActivate(*c, target);
  } else {
    c->x.RaiseWindow(c->display, target);
    c->x.SetInputFocus(c->display, target, RevertToParent, CurrentTime);
  }
  return !trap.Failed() || trap.LastError() == BadMatch;
}

bool ReadDisplayPointer(int32_t& x, int32_t& y, bool* onScreen) {
  SharedDisplayLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr) {
    return false;
  }
  Window root = None, child = None;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned mask = 0;
  const Bool sameScreen =
      c->x.QueryPointer(c->display, c->Root(), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
  x = rootX;
  y = rootY;
  if (onScreen != nullptr) {
    *onScreen = sameScreen != False;
  }
  return true;
}

}  // namespace ZPlatform
