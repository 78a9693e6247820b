// The display stand-in over Xlib, XFixes and XRandR, loaded with dlopen.
#include "linux/platform/pf_display.h"

#include "linux/platform/pf_x11.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace ZPlatform {
namespace {

// A CRTC as it was before the first mode change.
struct SavedCrtc {
  RRCrtc crtc;
  int x;
  int y;
  RRMode mode;
  Rotation rotation;
  std::vector<RROutput> outputs;
};

struct DisplayConnection : X11Connection {
  std::mutex lock;
  bool tried = false;
  std::vector<SavedCrtc> saved;
  bool screenSaved = false;
  int savedScreen[4] = {0, 0, 0, 0};  // width, height and their millimetres
};

DisplayConnection& Connection() {
  static DisplayConnection connection;
  return connection;
}

// Opens the connection once per CloseDisplay; the caller holds the lock.
bool OpenLocked(DisplayConnection& c) {
  if (c.tried) {
    return c.display != nullptr;
  }
  c.tried = true;
  return c.Open();
}

Window RootOf(Display* display) { return DefaultRootWindow(display); }

// The screen's size as the server has it now (the connection's own copy
// changes only when it reads the server's notices).
void ScreenSizeLocked(DisplayConnection& c, int& width, int& height) {
  Window root = None;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (c.x.GetGeometry(c.display, RootOf(c.display), &root, &x, &y, &w, &h, &border, &depth) != 0) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return;
  }
  width = DisplayWidth(c.display, DefaultScreen(c.display));
  height = DisplayHeight(c.display, DefaultScreen(c.display));
}

// A 32-bit property of the root window as longs (Xlib's form); empty when
// absent.
std::vector<long> ReadRootCardinals(DisplayConnection& c, const char* name) {
  const Atom atom = c.x.InternAtom(c.display, name, True);
  std::vector<long> values;
  if (atom == None) {
    return values;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (c.x.GetWindowProperty(c.display, RootOf(c.display), atom, 0, 4096, False, XA_CARDINAL, &type, &format, &count,
                            &after, &data) == Success &&
      data != nullptr && format == 32) {
    const long* longs = reinterpret_cast<const long*>(data);
    values.assign(longs, longs + count);
  }
  if (data != nullptr) {
    c.x.Free(data);
  }
  return values;
}

uint32_t PixelBitsLocked(DisplayConnection& c) {
  int count = 0;
  XPixmapFormatValues* formats = c.x.ListPixmapFormats(c.display, &count);
  const int depth = DefaultDepth(c.display, DefaultScreen(c.display));
  uint32_t bits = 0;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth == depth) {
      bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
    }
  }
  if (formats != nullptr) {
    c.x.Free(formats);
  }
  return bits;
}

// The outputs of the named monitor (null or empty: the primary, else the
// first). False when there is no such monitor.
bool FindMonitorOutputs(DisplayConnection& c, const char* name, std::vector<RROutput>& outputs) {
  int count = 0;
  XRRMonitorInfo* monitors = c.x.RRGetMonitors(c.display, RootOf(c.display), True, &count);
  int found = -1;
  for (int i = 0; i < count && found < 0; ++i) {
    if (name == nullptr || name[0] == '\0') {
      found = monitors[i].primary ? i : found;
      continue;
    }
    char* monitorName = c.x.GetAtomName(c.display, monitors[i].name);
    if (monitorName != nullptr && std::strcmp(monitorName, name) == 0) {
      found = i;
    }
    if (monitorName != nullptr) {
      c.x.Free(monitorName);
    }
  }
  if (found < 0 && (name == nullptr || name[0] == '\0') && count > 0) {
    found = 0;
  }
  if (found >= 0) {
    outputs.assign(monitors[found].outputs, monitors[found].outputs + monitors[found].noutput);
  }
  if (monitors != nullptr) {
    c.x.RRFreeMonitors(monitors);
  }
  return found >= 0;
}

int32_t RefreshOf(const XRRModeInfo& mode) {
  double lines = mode.vTotal;
  if ((mode.modeFlags & RR_DoubleScan) != 0) {
    lines *= 2;
  }
  if ((mode.modeFlags & RR_Interlace) != 0) {
    lines /= 2;
  }
  if (mode.hTotal == 0 || lines == 0) {
    return 0;
  }
  return static_cast<int32_t>(std::lround(static_cast<double>(mode.dotClock) / (mode.hTotal * lines)));
}

const XRRModeInfo* FindModeInfo(const XRRScreenResources* resources, RRMode id) {
  for (int i = 0; i < resources->nmode; ++i) {
    if (resources->modes[i].id == id) {
      return &resources->modes[i];
    }
  }
  return nullptr;
}

// Screen resources, released with the object.
class ScreenResources {
 public:
  explicit ScreenResources(DisplayConnection& c)
      : m_c(c), m_p(c.x.RRGetScreenResourcesCurrent(c.display, RootOf(c.display))) {}
  ~ScreenResources() {
    if (m_p != nullptr) {
      m_c.x.RRFreeScreenResources(m_p);
    }
  }
  ScreenResources(const ScreenResources&) = delete;
  ScreenResources& operator=(const ScreenResources&) = delete;
  XRRScreenResources* Get() const { return m_p; }

 private:
  DisplayConnection& m_c;
  XRRScreenResources* m_p;
};

// The screen size that holds every active CRTC, one of them (crtc) showing
// a mode of the given size instead of its own.
void ScreenSizeFor(DisplayConnection& c, XRRScreenResources* resources, RRCrtc crtc, int width, int height,
                   int& screenWidth, int& screenHeight) {
  screenWidth = 0;
  screenHeight = 0;
  for (int i = 0; i < resources->ncrtc; ++i) {
    XRRCrtcInfo* info = c.x.RRGetCrtcInfo(c.display, resources, resources->crtcs[i]);
    if (info == nullptr) {
      continue;
    }
    const bool changed = resources->crtcs[i] == crtc;
    if (changed || info->mode != None) {
      screenWidth = std::max(screenWidth, info->x + (changed ? width : static_cast<int>(info->width)));
      screenHeight = std::max(screenHeight, info->y + (changed ? height : static_cast<int>(info->height)));
    }
    c.x.RRFreeCrtcInfo(info);
  }
}

// Sets the screen size, keeping the pixel density of the physical size.
void ResizeScreen(DisplayConnection& c, int width, int height) {
  Display* d = c.display;
  const int screen = DefaultScreen(d);
  int oldWidth = 0, oldHeight = 0;
  ScreenSizeLocked(c, oldWidth, oldHeight);
  if (width == oldWidth && height == oldHeight) {
    return;
  }
  const int mmWidth = std::max(1, DisplayWidthMM(d, screen) * width / std::max(oldWidth, 1));
  const int mmHeight = std::max(1, DisplayHeightMM(d, screen) * height / std::max(oldHeight, 1));
  c.x.RRSetScreenSize(d, RootOf(d), width, height, mmWidth, mmHeight);
}

void RememberLocked(DisplayConnection& c, RRCrtc crtc, const XRRCrtcInfo& info) {
  if (!c.screenSaved) {
    Display* d = c.display;
    const int screen = DefaultScreen(d);
    ScreenSizeLocked(c, c.savedScreen[0], c.savedScreen[1]);
    c.savedScreen[2] = DisplayWidthMM(d, screen);
    c.savedScreen[3] = DisplayHeightMM(d, screen);
    c.screenSaved = true;
  }
  for (const SavedCrtc& saved : c.saved) {
    if (saved.crtc == crtc) {
      return;
    }
  }
  c.saved.push_back({crtc, info.x, info.y, info.mode, info.rotation,
                     std::vector<RROutput>(info.outputs, info.outputs + info.noutput)});
}

bool SetCrtcLocked(DisplayConnection& c, XRRScreenResources* resources, RRCrtc crtc, int x, int y, RRMode mode,
                   Rotation rotation, std::vector<RROutput>& outputs, int width, int height) {
  int screenWidth = 0, screenHeight = 0;
  ScreenSizeFor(c, resources, crtc, width, height, screenWidth, screenHeight);
  XErrorTrap trap(c);
  Display* d = c.display;
  int oldWidth = 0, oldHeight = 0;
  ScreenSizeLocked(c, oldWidth, oldHeight);
  // Grow first, so that the CRTC fits; shrink after, so that nothing is cut.
  ResizeScreen(c, std::max(screenWidth, oldWidth), std::max(screenHeight, oldHeight));
  const Status status = c.x.RRSetCrtcConfig(d, resources, crtc, CurrentTime, x, y, mode, rotation,
                                            outputs.empty() ? nullptr : outputs.data(),
                                            static_cast<int>(outputs.size()));
  if (status == RRSetConfigSuccess && !trap.Failed()) {
    ResizeScreen(c, std::max(screenWidth, 1), std::max(screenHeight, 1));
  }
  return status == RRSetConfigSuccess && !trap.Failed();
}

bool RestoreLocked(DisplayConnection& c) {
  if (c.saved.empty() && !c.screenSaved) {
    return true;
  }
  bool restored = true;
  {
    ScreenResources resources(c);
    if (resources.Get() == nullptr) {
      return false;
    }
    XErrorTrap trap(c);
    Display* d = c.display;
    int oldWidth = 0, oldHeight = 0;
    ScreenSizeLocked(c, oldWidth, oldHeight);
    ResizeScreen(c, std::max(c.savedScreen[0], oldWidth), std::max(c.savedScreen[1], oldHeight));
    for (SavedCrtc& saved : c.saved) {
      restored &= c.x.RRSetCrtcConfig(d, resources.Get(), saved.crtc, CurrentTime, saved.x, saved.y, saved.mode,
                                      saved.rotation, saved.outputs.empty() ? nullptr : saved.outputs.data(),
                                      static_cast<int>(saved.outputs.size())) == RRSetConfigSuccess;
    }
    if (c.screenSaved) {
      c.x.RRSetScreenSize(d, RootOf(d), c.savedScreen[0], c.savedScreen[1], c.savedScreen[2], c.savedScreen[3]);
    }
    restored &= !trap.Failed();
  }
  c.saved.clear();
  c.screenSaved = false;
  return restored;
}

}  // namespace

bool IsDisplayAvailable() {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  return OpenLocked(c);
}

void CloseDisplay() {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.display != nullptr) {
    if (c.monitors) {
      RestoreLocked(c);
    }
    ReleaseInjectedKeys(c);
  }
  c.saved.clear();
  c.screenSaved = false;
  c.Close();
  c.tried = false;
}

void SetDisplayLibraries(const char* xlib, const char* fixes, const char* randr) {
  SetX11LibraryNames(xlib, fixes, randr);
}

void SetDisplayLostHandler(void (*handler)(const char* name)) { SetX11DisplayLostHandler(handler); }

SharedDisplayLock::SharedDisplayLock() : m_lock(Connection().lock) {
  DisplayConnection& c = Connection();
  m_pConnection = OpenLocked(c) ? &c : nullptr;
}

bool ReadDisplayCursor(DisplayCursorImage& image, void* (*allocate)(size_t bytes)) {
  image = DisplayCursorImage{};
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenLocked(c) || !c.fixes) {
    return false;
  }
  XFixesCursorImage* cursor = c.x.FixesGetCursorImage(c.display);
  if (cursor == nullptr) {
    return false;
  }
  const size_t count = size_t{cursor->width} * cursor->height;
  image.width = cursor->width;
  image.height = cursor->height;
  image.hotX = cursor->xhot;
  image.hotY = cursor->yhot;
  image.serial = cursor->cursor_serial;
  image.pixels = static_cast<uint32_t*>(allocate(std::max<size_t>(count, 1) * sizeof(uint32_t)));
  // Each pixel is an unsigned long holding premultiplied ARGB in its low 32 bits.
  for (size_t i = 0; i < count; ++i) {
    image.pixels[i] = static_cast<uint32_t>(cursor->pixels[i] & 0xFFFFFFFFul);
  }
  c.x.Free(cursor);
  return true;
}

int ReadDisplayMonitors(DisplayMonitor* monitors, int capacity) {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenLocked(c) || !c.monitors) {
    return -1;
  }
  int count = 0;
  XRRMonitorInfo* info = c.x.RRGetMonitors(c.display, RootOf(c.display), True, &count);
  count = std::min(count, kMaxDisplayMonitors);
  for (int i = 0; i < count && i < capacity; ++i) {
    DisplayMonitor& m = monitors[i];
    m = DisplayMonitor{};
    m.handle = info[i].name;
    if (char* name = c.x.GetAtomName(c.display, info[i].name)) {
      std::strncpy(m.name, name, sizeof(m.name) - 1);
      c.x.Free(name);
    }
    m.x = info[i].x;
    m.y = info[i].y;
    m.width = info[i].width;
    m.height = info[i].height;
    m.primary = info[i].primary != 0;
  }
  if (info != nullptr) {
    c.x.RRFreeMonitors(info);
  }
  return count;
}

bool ReadDisplayWorkArea(int32_t area[4]) {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenLocked(c)) {
    return false;
  }
  const std::vector<long> areas = ReadRootCardinals(c, "_NET_WORKAREA");
  const std::vector<long> desktop = ReadRootCardinals(c, "_NET_CURRENT_DESKTOP");
  size_t index = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]) * 4;
  if (index + 4 > areas.size()) {
    index = 0;
  }
  if (areas.size() < 4) {
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    area[i] = static_cast<int32_t>(areas[index + i]);
  }
  return true;
}

bool ReadDisplayScreenSize(int32_t& width, int32_t& height) {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenLocked(c)) {
    return false;
  }
  int w = 0, h = 0;
  ScreenSizeLocked(c, w, h);
  width = w;
  height = h;
  return true;
}

uint32_t ReadDisplayPixelBits() {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  return OpenLocked(c) ? PixelBitsLocked(c) : 0;
}

int ReadDisplayModes(const char* monitorName, DisplayModeInfo* modes, int capacity, int& current) {
  current = -1;
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  std::vector<RROutput> outputs;
  if (!OpenLocked(c) || !c.monitors || !FindMonitorOutputs(c, monitorName, outputs)) {
    return -1;
  }
  ScreenResources resources(c);
  if (resources.Get() == nullptr) {
    return -1;
  }
  const uint32_t bits = PixelBitsLocked(c);
  std::vector<DisplayModeInfo> found;
  for (RROutput output : outputs) {
    XRROutputInfo* info = c.x.RRGetOutputInfo(c.display, resources.Get(), output);
    if (info == nullptr) {
      continue;
    }
    RRMode inUse = None;
    if (info->crtc != None) {
      if (XRRCrtcInfo* crtc = c.x.RRGetCrtcInfo(c.display, resources.Get(), info->crtc)) {
        inUse = crtc->mode;
        c.x.RRFreeCrtcInfo(crtc);
      }
    }
    for (int i = 0; i < info->nmode && found.size() < kMaxDisplayModes; ++i) {
      const XRRModeInfo* mode = FindModeInfo(resources.Get(), info->modes[i]);
      const bool listed = std::any_of(found.begin(), found.end(),
                                      [&](const DisplayModeInfo& m) { return m.id == info->modes[i]; });
      if (mode == nullptr || listed) {
        continue;
      }
      if (mode->id == inUse && current < 0) {
        current = static_cast<int>(found.size());
      }
      found.push_back({mode->id, mode->width, mode->height, bits, RefreshOf(*mode)});
    }
    c.x.RRFreeOutputInfo(info);
  }
  std::copy_n(found.begin(), std::min<size_t>(found.size(), static_cast<size_t>(std::max(capacity, 0))), modes);
  return static_cast<int>(found.size());
}

bool SetDisplayMode(const char* monitorName, uint64_t modeId) {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  std::vector<RROutput> outputs;
  if (!OpenLocked(c) || !c.monitors || !FindMonitorOutputs(c, monitorName, outputs) || outputs.empty()) {
    return false;
  }
  ScreenResources resources(c);
  if (resources.Get() == nullptr) {
    return false;
  }
  XRROutputInfo* output = c.x.RRGetOutputInfo(c.display, resources.Get(), outputs[0]);
  if (output == nullptr) {
    return false;
  }
  const bool offered = std::find(output->modes, output->modes + output->nmode, modeId) != output->modes + output->nmode;
  const RRCrtc crtc = output->crtc != None ? output->crtc : (output->ncrtc > 0 ? output->crtcs[0] : None);
  c.x.RRFreeOutputInfo(output);
  const XRRModeInfo* mode = FindModeInfo(resources.Get(), modeId);
  XRRCrtcInfo* info = crtc != None ? c.x.RRGetCrtcInfo(c.display, resources.Get(), crtc) : nullptr;
  if (!offered || mode == nullptr || info == nullptr) {
    if (info != nullptr) {
      c.x.RRFreeCrtcInfo(info);
    }
    return false;
  }
  RememberLocked(c, crtc, *info);
  std::vector<RROutput> crtcOutputs(info->outputs, info->outputs + info->noutput);
  if (crtcOutputs.empty()) {
    crtcOutputs.push_back(outputs[0]);
  }
  const bool sideways = (info->rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
  const int width = static_cast<int>(sideways ? mode->height : mode->width);
  const int height = static_cast<int>(sideways ? mode->width : mode->height);
  const bool set = SetCrtcLocked(c, resources.Get(), crtc, info->x, info->y, mode->id, info->rotation, crtcOutputs,
                                 width, height);
  c.x.RRFreeCrtcInfo(info);
  return set;
}

bool RestoreDisplayModes() {
  DisplayConnection& c = Connection();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!OpenLocked(c) || !c.monitors) {
    return c.saved.empty();
  }
  return RestoreLocked(c);
}

}  // namespace ZPlatform
