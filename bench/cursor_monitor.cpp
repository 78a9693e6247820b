// What the streaming server does for every frame on the display side: read
// the cursor and import its image, and find the monitor of a window, next to
// the same work done directly with Xlib (XFixesGetCursorImage and a plain
// loop; XRRGetMonitors and a nearest-monitor loop). Needs a display (run it
// inside scripts/desktop-session.sh).
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/zgl_display_mode.h"
#include "common/zorvikgl/zgl_icon_import.h"

namespace {

// Runs two display lookups the server needs per frame, each once through the engine and once
// through raw Xlib, so the two times can be set side by side. The Xlib benchmarks get their
// connection here and keep it for the whole run, so connecting and closing stay outside the timed
// loops. A null result means the state is already marked as skipped, and the caller only has to
// return.
Display* OpenBenchDisplay(benchmark::State& state) {
  Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh");
  }
  return display;
}

void BM_EngineCursor(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh");
    return;
  }
  for (auto _ : state) {
    HICON icon = zglGetCurrentCursorIcon();
    ZorvikGL::ZGLImageBuffer* image = zglCreateImageBufferFromIcon(icon);
    benchmark::DoNotOptimize(image);
    zglReleaseImageBuffer(image);
    zglDestroyNativeIcon(icon);
  }
}

void BM_XlibCursor(benchmark::State& state) {
  Display* display = OpenBenchDisplay(state);
  if (display == nullptr) {
    return;
  }
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    // Width and height are 16-bit fields; starting from size_t keeps the product in that type.
    // After the first pass the vector reuses its storage unless the cursor grows.
    pixels.resize(size_t{cursor->width} * cursor->height);
    for (size_t i = 0; i < pixels.size(); ++i) {
      // XFixes hands out each 32-bit ARGB pixel in an unsigned long, which has 64 bits on 64-bit
      // Linux, so the pixels must be narrowed one by one; a memcpy would interleave the padding.
      pixels[i] = static_cast<uint32_t>(cursor->pixels[i]);
    }
    benchmark::DoNotOptimize(pixels.data());
    XFree(cursor);
  }
  XCloseDisplay(display);
}

void BM_EngineMonitorOfWindow(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh");
    return;
  }
  ZorvikGL::ZGLDisplayMode display;
  SSystem::SString name;
  ZorvikGL::ZGLMonitorHandle handle = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(display.GetMonitorFromRect(name, {700, 300, 640, 480}, &handle));
  }
}

void BM_XlibMonitorOfWindow(benchmark::State& state) {
  Display* display = OpenBenchDisplay(state);
  if (display == nullptr) {
    return;
  }
  for (auto _ : state) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    int best = -1;
    // Starting below zero lets the first monitor win even with no overlap, so best stays -1 only
    // when the list is empty. The strict comparison below keeps the earlier monitor on a tie.
    long bestArea = -1;
    for (int i = 0; i < count; ++i) {
      const long w = std::min(700 + 640, monitors[i].x + monitors[i].width) - std::max(700, monitors[i].x);
      const long h = std::min(300 + 480, monitors[i].y + monitors[i].height) - std::max(300, monitors[i].y);
      // Both sides must be positive, since two negative ones would multiply to a positive area. A
      // 1920 x 1080 monitor at 0,0 gives 640 * 480 = 307200; one beside it at x = 1920 gives w =
      // 1340 - 1920 = -580, so 0.
      const long area = w > 0 && h > 0 ? w * h : 0;
      if (area > bestArea) {
        best = i;
        bestArea = area;
      }
    }
    char* name = best >= 0 ? XGetAtomName(display, monitors[best].name) : nullptr;
    benchmark::DoNotOptimize(name);
    XFree(name);
    XRRFreeMonitors(monitors);
  }
  XCloseDisplay(display);
}

BENCHMARK(BM_EngineCursor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XlibCursor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMonitorOfWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XlibMonitorOfWindow)->Unit(benchmark::kMicrosecond);

}  // namespace
