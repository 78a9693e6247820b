// The desktop as one client sees and drives it: the window list and the
// selection of what it sees, and its pointer and keys turned into input on
// the desktop while video is on.
#include <algorithm>
#include <cstdlib>

#include "app/zgl_media_streaming_instance.h"
#include "common/system/s_critical_section.h"
#include "common/zorvikgl/zgl_display_mode.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_input.h"
#include "linux/platform/pf_display_windows.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;
using SSystem::SString;

namespace {

// The longest title kept, in UTF-16 units.
constexpr unsigned kMaxTitleUnits = 255;
// Wheel units of one step.
constexpr int64_t kWheelStep = 120;

// X buttons of the mouse_event codes 0 to 10 (the wheel, code 6, apart).
struct MouseCodeAction {
  unsigned button;
  bool press;
};
constexpr MouseCodeAction kMouseCodes[] = {
    {1, true}, {1, false}, {3, true}, {3, false}, {2, true}, {2, false}, {0, false},
    {8, true}, {8, false}, {9, true}, {9, false},
};
constexpr uint32_t kWheelCode = 6;

// Logged once per process: input without a display to take it.
bool s_bNoInputLogged = false;

// Says once that input goes nowhere when there is no display to take it.
void NoteNoInputDisplay() {
  if (!ZPlatform::IsDisplayAvailable() && !__atomic_exchange_n(&s_bNoInputLogged, true, __ATOMIC_RELAXED)) {
    SSystem::Trace("ZGLMediaStreamingServer: no X display to take input%s; client input is dropped.\n",
                   std::getenv("WAYLAND_DISPLAY") != nullptr ? " (a Wayland session without X)" : "");
  }
}

void NoteInjection(bool injected) {
  if (!injected) {
    NoteNoInputDisplay();
  }
}

// A title as a line of the list: kept when it has a character, at most
// kMaxTitleUnits units of it (never half a character), cut before its first
// line feed (which may leave it empty). False when it is not kept.
bool ListedTitle(const char* utf8, size_t length, SString& title) {
  title.FromMultiByte(utf8, static_cast<int>(std::min<size_t>(length, 4 * kMaxTitleUnits)));
  unsigned units = std::min(title.GetLength(), kMaxTitleUnits);
  if (units < title.GetLength() && units > 0 && title[units - 1] >= 0xD800 && title[units - 1] < 0xDC00) {
    --units;
  }
  unsigned cut = 0;
  while (cut < units && title[cut] != u'\n') {
    ++cut;
  }
  title = title.Left(cut);
  return units > 0;
}

// The windows read for the list, with the titles they are listed by.
struct ListedWindows {
  SSystem::SArray<uint64_t> windows;
  SSystem::SObjectArray<SString> titles;
};

void AddListedWindow(uint64_t window, const char* title, size_t length, void* context) {
  auto* listed = static_cast<ListedWindows*>(context);
  SString text;
  if (ListedTitle(title, length, text)) {
    listed->windows.Add(window);
    listed->titles.Add(new SString(text));
  }
}

bool AddMonitorHandle(ZGLMonitorHandle monitor, void*, const ZGLImageRect*, void* data) {
  static_cast<SSystem::SArray<ZGLMonitorHandle>*>(data)->Add(monitor);
  return true;
}

int64_t ClampToScreen(int64_t value, int32_t size) { return std::clamp<int64_t>(value, 0, std::max(size - 1, 0)); }

}  // namespace

void ZGLMediaStreamingServer::Instance::RunQueryWindowList(const StreamingCommandArguments& arguments) {
  SendLine(u"100 return window list.");
  SSystem::SArray<WindowListEntry> list;
  ZGLDisplayMode display;
  SSystem::SArray<ZGLMonitorHandle> monitors;
  if (!display.EnumDisplayMonitors(AddMonitorHandle, &monitors) || monitors.GetLength() == 0) {
    int32_t width = 0, height = 0;
    ZPlatform::ReadDisplayScreenSize(width, height);
    list.Add({0, 0, 0, width, height});
    SendLine(u"Display #1");
  }
  for (unsigned i = 0; i < monitors.GetLength(); ++i) {
    ZGLImageRect area{}, work{};
    if (display.GetMonitorRect(monitors[i], area, work) != 0) {
      continue;
    }
    list.Add({0, area.x, area.y, area.w, area.h});
    SString number;
    number.FromInteger(int64_t{i} + 1);
    SendLine(SString(u"Display #") + number);
  }
  ListedWindows windows;
  ZPlatform::ListDisplayWindows(AddListedWindow, &windows);
  for (unsigned i = 0; i < windows.windows.GetLength(); ++i) {
    list.Add({windows.windows[i], 0, 0, 0, 0});
    SendLine(SString(u"Window: ") + *windows.titles[i]);
  }
  {
    SCriticalSection::Scope scope(m_lockVideo);
    m_arrayWindowList = list;
  }
  SendLine(u"");
}

void ZGLMediaStreamingServer::Instance::RunSelectWindow(const StreamingCommandArguments& arguments) {
  const int32_t index = GetCommandInteger(arguments, u"index", -1);
  WindowListEntry entry{};
  bool listed = false;
  {
    SCriticalSection::Scope scope(m_lockVideo);
    // Compared unsigned: a negative index is past the end.
    listed = arguments.Find(u"index") >= 0 && static_cast<uint32_t>(index) < m_arrayWindowList.GetLength();
    if (listed) {
      entry = m_arrayWindowList[static_cast<unsigned>(index)];
      m_capture.m_hWindow = entry.window;
      m_capture.m_bLayered = true;
      m_capture.m_nSourceX = entry.x;
      m_capture.m_nSourceY = entry.y;
      m_capture.Resize(entry.width, entry.height);
      m_hSelectedWindow = entry.window;
      m_rcSelected = {entry.x, entry.y, entry.width, entry.height};
    }
  }
  if (!listed) {
    SendLine(u"900 failed.");
    return;
  }
  if (entry.window != 0) {
    ZPlatform::ActivateDisplayWindow(entry.window);
  }
  SendLine(u"100 successed.");
}

void ZGLMediaStreamingServer::Instance::ReadSelectedOrigin(int64_t& x, int64_t& y) {
  uint64_t window;
  {
    SCriticalSection::Scope scope(m_lockVideo);
    window = m_hSelectedWindow;
    x = m_rcSelected.x;
    y = m_rcSelected.y;
  }
  int32_t area[4];
  if (window != 0 && ZPlatform::ReadDisplayWindowArea(window, area)) {
    x = area[0];
    y = area[1];
  }
}

void ZGLMediaStreamingServer::Instance::RunMouseMove(const StreamingCommandArguments& arguments) {
  if (!IsVideoOn()) {
    return;
  }
  const int64_t factor = m_nVideoScale == 1 ? 2 : 1;
  int32_t width = 0, height = 0;
  ZPlatform::ReadDisplayScreenSize(width, height);
  // A move never needs to be longer than the screen.
  const int64_t dx = std::clamp<int64_t>(GetCommandInteger(arguments, u"x", 0) * factor, -int64_t{width}, width);
  const int64_t dy = std::clamp<int64_t>(GetCommandInteger(arguments, u"y", 0) * factor, -int64_t{height}, height);
  NoteInjection(ZPlatform::InjectPointerMoveBy(static_cast<int32_t>(dx), static_cast<int32_t>(dy)));
}

void ZGLMediaStreamingServer::Instance::RunMousePos(const StreamingCommandArguments& arguments) {
  if (!IsVideoOn()) {
    return;
  }
  const int64_t factor = m_nVideoScale == 1 ? 2 : 1;
  int64_t x = 0, y = 0;
  ReadSelectedOrigin(x, y);
  int32_t width = 0, height = 0;
  ZPlatform::ReadDisplayScreenSize(width, height);
  x = ClampToScreen(x + GetCommandInteger(arguments, u"x", 0) * factor, width);
  y = ClampToScreen(y + GetCommandInteger(arguments, u"y", 0) * factor, height);
  NoteInjection(ZPlatform::InjectPointerMove(static_cast<int32_t>(x), static_cast<int32_t>(y)));
}

void ZGLMediaStreamingServer::Instance::RunMouseEvent(const StreamingCommandArguments& arguments) {
  if (!IsVideoOn() || arguments.Find(u"code") < 0) {
    return;
  }
  const uint32_t code = static_cast<uint32_t>(GetCommandInteger(arguments, u"code", 0));
  if (code >= sizeof(kMouseCodes) / sizeof(kMouseCodes[0])) {
    return;
  }
  if (code == kWheelCode) {
    const int64_t delta = GetCommandInteger(arguments, u"delta", 0);
    // A step per 120 units, what is left over kept for the next event.
    m_nWheelRemainder += delta * kWheelStep / 256;
    const int64_t steps = std::clamp<int64_t>(m_nWheelRemainder / kWheelStep, -kMaxWheelClicks, kMaxWheelClicks);
    m_nWheelRemainder = m_nWheelRemainder % kWheelStep;
    for (int64_t i = 0; i < std::abs(steps); ++i) {
      const unsigned button = steps > 0 ? 4 : 5;
      NoteInjection(ZPlatform::InjectPointerButton(button, true) && ZPlatform::InjectPointerButton(button, false));
    }
    return;
  }
  const MouseCodeAction action = kMouseCodes[code];
  if (action.press) {
    // A press counts only over the selected window's client area, the area
    // the client sees.
    uint64_t window;
    {
      SCriticalSection::Scope scope(m_lockVideo);
      window = m_hSelectedWindow;
    }
    int32_t area[4], x = 0, y = 0;
    if (window != 0 && (!ZPlatform::ReadDisplayWindowArea(window, area) || !ZPlatform::ReadDisplayPointer(x, y) ||
                        x < area[0] || y < area[1] || int64_t{x} >= int64_t{area[0]} + area[2] ||
                        int64_t{y} >= int64_t{area[1]} + area[3])) {
      return;
    }
  }
  NoteInjection(ZPlatform::InjectPointerButton(action.button, action.press));
}

void ZGLMediaStreamingServer::Instance::RunKeyPress(const StreamingCommandArguments& arguments) {
  if (IsVideoOn() && arguments.Find(u"code") >= 0) {
    zglInjectKeyEvent(GetCommandInteger(arguments, u"code", 0), false);
    NoteNoInputDisplay();
  }
}

void ZGLMediaStreamingServer::Instance::RunKeyRelease(const StreamingCommandArguments& arguments) {
  if (IsVideoOn() && arguments.Find(u"code") >= 0) {
    zglInjectKeyEvent(GetCommandInteger(arguments, u"code", 0), true);
    NoteNoInputDisplay();
  }
}

}  // namespace ZorvikGL
