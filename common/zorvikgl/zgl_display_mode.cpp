// ZorvikGL::ZGLDisplayMode: monitors over the display stand-in and the
// choice of display modes.
#include "common/zorvikgl/zgl_display_mode.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "linux/platform/pf_display.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLDisplayMode, "ZorvikGL::ZGLDisplayMode", VKLObject)

namespace {

// An inclusive-exclusive box in 64 bits: x0 <= x < x1.
struct DisplayBox {
  int64_t x0, y0, x1, y1;
};

// The edges are summed in 64 bits, so a box near the end of the 32-bit range does not wrap.
DisplayBox BoxOf(int64_t x, int64_t y, int64_t width, int64_t height) { return {x, y, x + width, y + height}; }

int64_t OverlapArea(const DisplayBox& a, const DisplayBox& b) {
  const int64_t w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  // Boxes that only touch give a width or height of 0 and count as no overlap; the test on both
  // also keeps two negative extents from multiplying into a positive area.
  const int64_t h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the boxes (0 when they touch or overlap).
int64_t SquaredGap(const DisplayBox& a, const DisplayBox& b) {
  // On each axis at most one difference is positive for boxes of non-negative size. Columns 0 to
  // 100 against 150 to 200 give 50, and overlapping columns give 0.
  const int64_t dx = std::max<int64_t>({0, b.x0 - a.x1, a.x0 - b.x1});
  const int64_t dy = std::max<int64_t>({0, b.y0 - a.y1, a.y0 - b.y1});
  return dx * dx + dy * dy;
}

// The index of the monitor nearest to box: most overlap first, then the
// smallest gap; the first one on ties.
int NearestMonitor(const ZPlatform::DisplayMonitor* monitors, int count, const DisplayBox& box) {
  int best = -1;
  int64_t bestOverlap = 0, bestGap = 0;
  for (int i = 0; i < count; ++i) {
    const DisplayBox m = BoxOf(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
    const int64_t overlap = OverlapArea(box, m), gap = SquaredGap(box, m);
    // The gap decides only while nothing overlaps. An empty rectangle overlaps no monitor, so it
    // is placed by distance alone. The strict comparisons keep the earlier monitor on a tie.
    const bool better = best < 0 || overlap > bestOverlap || (overlap == bestOverlap && overlap == 0 && gap < bestGap);
    if (better) {
      best = i;
      bestOverlap = overlap;
      bestGap = gap;
    }
  }
  return best;
}

int ReadMonitors(ZPlatform::DisplayMonitor (&monitors)[ZPlatform::kMaxDisplayMonitors]) {
  // The cap keeps callers inside their fixed array. A negative answer passes through, so callers
  // must treat it as no monitors.
  return std::min(ZPlatform::ReadDisplayMonitors(monitors, ZPlatform::kMaxDisplayMonitors),
                  ZPlatform::kMaxDisplayMonitors);
}

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

ZGLDisplayMode::ZGLDisplayMode() : m_pDisplayProvider(new ZGLDisplayModeProviderRandR) {
  m_pProvider = m_pDisplayProvider;
}

ZGLDisplayMode::~ZGLDisplayMode() {
  // Must come before the delete: unless another provider was set, m_pProvider is the object
  // deleted next. A provider set from outside is not deleted here, but has to be alive still if a
  // mode change is pending.
  RestoreDisplayMode();
  delete m_pDisplayProvider;
}

int ZGLDisplayMode::RestoreDisplayMode() {
  if (!m_bChanged) {
    return 0;
  }
  if (m_pProvider->ChangeDisplaySettings(nullptr, nullptr) != 0) {
    // The flag stays set on failure, so a later call tries again.
    return 1;
  }
  m_bChanged = false;
  return 0;
}

void ZGLDisplayMode::SetModeProvider(ZGLDisplayModeProvider* provider) {
  // The provider is borrowed, not owned; null goes back to the built-in one. A pending restore
  // goes to whichever provider is set when it runs.
  m_pProvider = provider != nullptr ? provider : m_pDisplayProvider;
}

void ZGLDisplayMode::LoadMonitorFunctions() {
  if (m_bMonitorFunctionsLoaded) {
    return;
  }
  m_bMonitorFunctionsLoaded = true;
  // Asks with no buffer, just to learn whether monitors can be read: a negative answer means no, 0
  // still counts as yes. The result is kept, so the question is put only once.
  m_bHasMonitors = ZPlatform::ReadDisplayMonitors(nullptr, 0) >= 0;
}

bool ZGLDisplayMode::EnumMonitorProc(ZGLMonitorHandle monitor, void*, const ZGLImageRect*, void* data) {
  // data must point to an array of monitor handles, the type this cast assumes.
  static_cast<SSystem::SArray<ZGLMonitorHandle>*>(data)->Add(monitor);
  return true;
}

bool ZGLDisplayMode::EnumDisplayMonitors(bool (*proc)(ZGLMonitorHandle, void*, const ZGLImageRect*, void*),
                                         void* data) {
  LoadMonitorFunctions();
  if (!m_bHasMonitors) {
    return false;
  }
  ZPlatform::DisplayMonitor monitors[ZPlatform::kMaxDisplayMonitors];
  const int count = ReadMonitors(monitors);
  for (int i = 0; i < count; ++i) {
    const ZGLImageRect rect = {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height};
    if (!proc(monitors[i].handle, nullptr, &rect, data)) {
      // A callback that stops early still makes the whole call answer true; false means only that
      // monitors cannot be read. The rectangle passed lives just for that one callback.
      break;
    }
  }
  return true;
}

bool ZGLDisplayMode::EnumDirectDrawProc(const uint8_t* guid, const char*, const char*, void* context,
                                        ZGLMonitorHandle monitor) {
  auto* search = static_cast<ZGLDirectDrawSearch*>(context);
  // A match copies the identifier and ends the enumeration by answering false. A matching monitor
  // without an identifier is counted like any other device, and the search goes on.
  if (monitor == search->monitor && guid != nullptr) {
    std::memcpy(search->guid, guid, sizeof(search->guid));
    search->found = 1;
    return false;
  }
  ++search->count;
  return true;
}

const char16_t* ZGLDisplayMode::GetMonitorFromRect(SSystem::SString& name, const ZGLImageRect& rect,
                                                   ZGLMonitorHandle* monitor) {
  // Emptied first, so every failure leaves an empty name; the handle is written only on success.
  name.Empty();
  LoadMonitorFunctions();
  if (!m_bHasMonitors) {
    return nullptr;
  }
  ZPlatform::DisplayMonitor monitors[ZPlatform::kMaxDisplayMonitors];
  const int found = NearestMonitor(monitors, ReadMonitors(monitors), BoxOf(rect.x, rect.y, rect.w, rect.h));
  if (found < 0) {
    return nullptr;
  }
  name.FromMultiByte(monitors[found].name);
  if (monitor != nullptr) {
    *monitor = monitors[found].handle;
  }
  return name.GetString();
}

int ZGLDisplayMode::GetMonitorRect(ZGLMonitorHandle monitor, ZGLImageRect& monitorRect, ZGLImageRect& workRect) {
  LoadMonitorFunctions();
  if (!m_bHasMonitors) {
    return 1;
  }
  ZPlatform::DisplayMonitor monitors[ZPlatform::kMaxDisplayMonitors];
  const int count = ReadMonitors(monitors);
  // Raising a negative count to 0 keeps the end of the range from falling before its start.
  const ZPlatform::DisplayMonitor* m = std::find_if(
      monitors, monitors + std::max(count, 0), [&](const ZPlatform::DisplayMonitor& each) { return each.handle == monitor; });
  if (m == monitors + std::max(count, 0)) {
    return 1;
  }
  monitorRect = {m->x, m->y, m->width, m->height};
  workRect = monitorRect;
  int32_t area[4];
  if (ZPlatform::ReadDisplayWorkArea(area)) {
    const DisplayBox box = BoxOf(m->x, m->y, m->width, m->height);
    const DisplayBox work = BoxOf(area[0], area[1], area[2], area[3]);
    // The work area is cut to this monitor. With a monitor at x 1920, 1920 wide, and a work area
    // from 0 to 3840, the result starts at 1920 and is 1920 wide. Without any overlap the full
    // monitor rectangle stays.
    if (OverlapArea(box, work) > 0) {
      const int64_t x0 = std::max(box.x0, work.x0), y0 = std::max(box.y0, work.y0);
      workRect = {ClampToInt32(x0), ClampToInt32(y0), ClampToInt32(std::min(box.x1, work.x1) - x0),
                  ClampToInt32(std::min(box.y1, work.y1) - y0)};
    }
  }
  return 0;
}

void ZGLDisplayMode::FitRectToMonitor(int position[2], int size[2], bool keepSize) {
  FitRectToArea(position, size, keepSize, false);
}

void ZGLDisplayMode::FitRectToWorkArea(int position[2], int size[2], bool keepSize) {
  FitRectToArea(position, size, keepSize, true);
}

void ZGLDisplayMode::FitRectToArea(int position[2], int size[2], bool keepSize, bool workArea) {
  int32_t screenWidth = 0, screenHeight = 0;
  ZPlatform::ReadDisplayScreenSize(screenWidth, screenHeight);
  // Fallbacks from weakest to strongest: the whole screen, then the reported work area if asked
  // for, then the rectangle of the monitor nearest the window.
  ZGLImageRect area = {0, 0, screenWidth, screenHeight};
  int32_t primaryWork[4];
  if (workArea && ZPlatform::ReadDisplayWorkArea(primaryWork)) {
    area = {primaryWork[0], primaryWork[1], primaryWork[2], primaryWork[3]};
  }
  SSystem::SString name;
  ZGLMonitorHandle monitor = 0;
  ZGLImageRect monitorRect, workRect;
  if (GetMonitorFromRect(name, {position[0], position[1], size[0], size[1]}, &monitor) != nullptr &&
      GetMonitorRect(monitor, monitorRect, workRect) == 0) {
    area = workArea ? workRect : monitorRect;
  }
  if (area.w <= 0 || area.h <= 0) {
    return;  // no screen known: moving into a box of nothing would lose the window
  }
  for (int axis = 0; axis < 2; ++axis) {
    const int64_t low = axis == 0 ? area.x : area.y;
    const int64_t high = low + (axis == 0 ? area.w : area.h);
    int64_t at = position[axis];
    // The far edge is corrected first and the near edge last, so the near edge wins when the
    // window is too big. In an area from 0 to 1000, a size of 300 at 900 moves to 700; a size of
    // 1200 moves to -200, then to 0, and is trimmed to 1000 unless keepSize is set.
    if (at + size[axis] > high) {
      at = high - size[axis];
    }
    at = std::max(at, low);
    position[axis] = ClampToInt32(at);
    if (!keepSize && at + size[axis] > high) {
      size[axis] = ClampToInt32(high - at);
    }
  }
}

int ZGLDisplayMode::GetDisplayFrequency(const char16_t* deviceName) {
  ZGLDisplayModeRecord mode;
  return m_pProvider->EnumDisplaySettings(deviceName, kCurrentDisplayMode, mode) == 0 ? mode.frequency : 0;
}

int ZGLDisplayMode::FindDisplayMode(unsigned width, unsigned height, unsigned bits, int frequency,
                                    const char16_t* deviceName) {
  if (bits == 0) {
    bits = m_pProvider->GetDesktopBits();
  }
  if (frequency == 0) {
    frequency = GetDisplayFrequency(deviceName);
  }
  // The score only rises: 1 is a larger mode, 2 the exact size, 3 also enough bits, 4 also the
  // wanted frequency. The search ends at 4 or when the provider has no further mode.
  int score = 0;
  ZGLDisplayModeRecord kept = {}, mode;
  for (int i = 0; score < 4 && m_pProvider->EnumDisplaySettings(deviceName, i, mode) == 0; ++i) {
    if (mode.width < width || mode.height < height) {
      continue;
    }
    // Among larger modes the smallest sum of width and height wins: for 1000 × 700, 1280 × 720
    // (2000) replaces 1920 × 1080 (3000). At equal size, a mode with exactly the wanted bits takes
    // over.
    if (score == 0) {
      kept = mode;
      score = 1;
    } else if (score == 1 && (mode.width + mode.height < kept.width + kept.height ||
                              (mode.width == kept.width && mode.height == kept.height && mode.bits == bits))) {
      kept = mode;
    }
    if (mode.width != width || mode.height != height) {
      continue;
    }
    if (score < 2) {
      kept = mode;
      score = 2;
    }
    // More bits than asked for are accepted, and the first such mode stays until one with the
    // right frequency turns up.
    if (mode.bits >= bits) {
      if (score < 3) {
        kept = mode;
        score = 3;
      }
      if (mode.frequency == frequency) {
        kept = mode;
        score = 4;
      }
    }
  }
  // Score 0 keeps nothing: an owner must not show a mode left from before.
  m_displayMode = score == 0 ? ZGLDisplayModeRecord{} : kept;
  // Nonzero fields mark a usable choice; ChangeDisplayMode refuses a record whose fields are 0, as
  // after a search that found nothing.
  if (score != 0) {
    m_displayMode.fields = displayModeFieldsAll;
  }
  return score;
}

int ZGLDisplayMode::ChangeDisplayMode(const char16_t* deviceName) {
  if (m_displayMode.fields == 0 || m_pProvider->ChangeDisplaySettings(deviceName, &m_displayMode) != 0) {
    return 1;
  }
  // Set only after the provider accepted the mode, so RestoreDisplayMode does nothing unless a
  // change took place.
  m_bChanged = true;
  return 0;
}

}  // namespace ZorvikGL
