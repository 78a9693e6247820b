// ZorvikGL::ZGLDisplayMode: monitors and display modes for the engine's
// windows and the streaming server's window list: which monitor a rectangle
// lies on, a monitor's rectangle and work area, where a window fits, the
// refresh rate of a display, and the display mode that best matches a
// wanted size, depth and rate. It keeps the chosen mode for its owner to
// show, and puts the desktop's modes back when it is destroyed after its
// owner changed them.
//
// Monitors come from the display (XRandR 1.5); without one, every monitor
// operation answers as when the monitor functions are missing: no monitor,
// 1, or the whole screen. Mode lists come through a ZGLDisplayModeProvider.
// An object serves one thread at a time.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"
#include "common/zorvikgl/zgl_display_mode_provider.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace SSystem {
class SString;
}

namespace ZorvikGL {

// A monitor, as the display names it; stays the same while the monitor
// exists. 0 is none.
using ZGLMonitorHandle = uint64_t;

// What EnumDirectDrawProc looks for and reports.
struct ZGLDirectDrawSearch {
  uint8_t found;
  uint32_t count;
  ZGLMonitorHandle monitor;
  uint8_t guid[16];
};

class ZORVIK_API ZGLDisplayMode : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ZGLDisplayMode, VKLObject)

 public:
  ZGLDisplayMode();
  // Puts the desktop's modes back when the changed flag is set (the flag
  // stays set when that fails).
  ~ZGLDisplayMode() override;
  ZGLDisplayMode(const ZGLDisplayMode&) = delete;
  ZGLDisplayMode& operator=(const ZGLDisplayMode&) = delete;

  // Looks once whether monitors can be read; the operations below call it.
  void LoadMonitorFunctions();

  // Appends monitor to the SSystem::SArray<ZGLMonitorHandle> at data; true.
  static bool EnumMonitorProc(ZGLMonitorHandle monitor, void* deviceContext, const ZGLImageRect* rect, void* data);
  // Calls proc with each monitor's handle, a null device context and its
  // rectangle, in the display's order, until proc returns false. False
  // without monitors (no display, or no RandR 1.5).
  bool EnumDisplayMonitors(bool (*proc)(ZGLMonitorHandle monitor, void* deviceContext, const ZGLImageRect* rect,
                                        void* data),
                           void* data);
  // For a display-adapter enumeration: context is a ZGLDirectDrawSearch.
  // The adapter of the wanted monitor with a GUID ends the search (false)
  // with the GUID copied and found set; any other adds 1 to the count (true).
  static bool EnumDirectDrawProc(const uint8_t* guid, const char* description, const char* name, void* context,
                                 ZGLMonitorHandle monitor);

  // The monitor nearest to rect (the one it overlaps most; without overlap,
  // the closest): name becomes the monitor's name, *monitor (when given) its
  // handle, and the name's text is returned. Null, with name empty, without
  // monitors.
  const char16_t* GetMonitorFromRect(SSystem::SString& name, const ZGLImageRect& rect, ZGLMonitorHandle* monitor);
  // The monitor's rectangle and its work area (the window manager's work
  // area within it, else the whole rectangle). 0, or 1 without monitors or
  // such a monitor.
  int GetMonitorRect(ZGLMonitorHandle monitor, ZGLImageRect& monitorRect, ZGLImageRect& workRect);
  // Moves a window's rectangle into its monitor (the whole screen without
  // monitors) and, unless keepSize, shrinks it to fit. Unchanged when no
  // screen size is known.
  void FitRectToMonitor(int position[2], int size[2], bool keepSize);
  // The same within the work area of the monitor (the primary screen's work
  // area without monitors): windows stay clear of the desktop's panels.
  void FitRectToWorkArea(int position[2], int size[2], bool keepSize);
  // The refresh rate of the device's mode in use; 0 when unknown.
  int GetDisplayFrequency(const char16_t* deviceName);
  // Keeps the mode of the device that best matches, and returns how well:
  // 4 the size, at least the bits (0: the desktop's) and the frequency (0:
  // the one in use); 3 the size and enough bits; 2 the size; 1 the smallest
  // mode that covers the size; 0 none covers it, and no mode is kept.
  int FindDisplayMode(unsigned width, unsigned height, unsigned bits, int frequency, const char16_t* deviceName);
  // For the owner: shows the kept mode on the device and sets the changed
  // flag. 0, or 1 when no mode is kept or it cannot be shown.
  int ChangeDisplayMode(const char16_t* deviceName);
  // Puts the desktop's modes back when the changed flag is set, clearing it
  // on success. 0, or 1 when they could not be put back (the flag stays).
  int RestoreDisplayMode();
  // The provider of mode lists (the display's unless set; not owned).
  void SetModeProvider(ZGLDisplayModeProvider* provider);

  ZGLDisplayModeRecord m_displayMode = {};  // kept by FindDisplayMode
  bool m_bChanged = false;                   // the owner showed m_displayMode
  bool m_bMonitorFunctionsLoaded = false;
  bool m_bHasMonitors = false;
  // Display adapters have no enumeration here: both stay null.
  void* m_hDirectDraw = nullptr;
  void* m_pfnDirectDrawEnumerateEx = nullptr;

 private:
  void FitRectToArea(int position[2], int size[2], bool keepSize, bool workArea);

  ZGLDisplayModeProvider* m_pProvider;
  ZGLDisplayModeProviderRandR* m_pDisplayProvider;
};

}  // namespace ZorvikGL
