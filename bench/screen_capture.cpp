// The streaming server's capture step at 1920x1080: the whole desktop, and a
// screen-sized window that another window covers (read from its own
// pixmap), each into the capture image as the video thread does it; and the
// desktop again through private memory (one copy more), for comparison.
// Needs a display (bench/capture_x11grab.sh runs it inside
// scripts/desktop-session.sh next to ffmpeg's x11grab).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "app/zgl_screen_capture.h"
#include "linux/platform/pf_display.h"
#include "linux/platform/pf_display_capture.h"
#include "linux/platform/pf_display_windows.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Override-redirect windows of the benchmark's own: a screen-sized one with
// a pattern and a smaller one over it.
class CoveredWindow {
 public:
  CoveredWindow() {
    m_display = XOpenDisplay(nullptr);
    if (m_display == nullptr) {
      return;
    }
    m_window = Make(0, 0, kScreenWidth, kScreenHeight, 0x336699);
    m_cover = Make(200, 150, 800, 600, 0xCC8844);
    XSync(m_display, False);
  }
  ~CoveredWindow() {
    if (m_display != nullptr) {
      XCloseDisplay(m_display);
    }
  }
  uint64_t Window() const { return m_window; }

 private:
  ::Window Make(int x, int y, int width, int height, unsigned long color) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = color;
    const ::Window window =
        XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(m_display, window);
    return window;
  }

  Display* m_display = nullptr;
  ::Window m_window = 0;
  ::Window m_cover = 0;
};

bool HasDisplay(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr || !ZPlatform::IsDisplayAvailable()) {
    state.SkipWithError("no display: run inside scripts/desktop-session.sh");
    return false;
  }
  return true;
}

void ReportFrames(benchmark::State& state) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CaptureDesktop(benchmark::State& state) {
  if (!HasDisplay(state)) {
    return;
  }
  ZorvikGL::ZGLScreenCapture capture;
  capture.Resize(kScreenWidth, kScreenHeight);
  // Each iteration a round of its own, so that each captures.
  double round = 0;
  for (auto _ : state) {
    if (capture.Capture(++round, true) != ZorvikGL::ZGLScreenCapture::captureDone) {
      state.SkipWithError("capture failed");
      break;
    }
  }
  ReportFrames(state);
}

// As the video thread does for a selected window: its client area first,
// then its own pixels.
void BM_CaptureCoveredWindow(benchmark::State& state) {
  if (!HasDisplay(state)) {
    return;
  }
  CoveredWindow windows;
  ZorvikGL::ZGLScreenCapture capture;
  capture.m_hWindow = windows.Window();
  double round = 0;
  for (auto _ : state) {
    int32_t area[4];
    if (!ZPlatform::ReadDisplayWindowArea(capture.m_hWindow, area)) {
      state.SkipWithError("no window");
      break;
    }
    capture.Resize(area[2], area[3]);
    if (capture.Capture(++round, true) != ZorvikGL::ZGLScreenCapture::captureDone) {
      state.SkipWithError("capture failed");
      break;
    }
  }
  ReportFrames(state);
}

void BM_CaptureDesktopThroughACopy(benchmark::State& state) {
  if (!HasDisplay(state)) {
    return;
  }
  std::vector<uint8_t> pixels(size_t{kScreenWidth} * kScreenHeight * 4);
  const ZPlatform::DisplayCaptureTarget target{pixels.data(), kScreenWidth, kScreenHeight, kScreenWidth * 4, -1,
                                               nullptr};
  ZPlatform::DisplayCapture capture;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture.CaptureArea(0, 0, target));
  }
  ReportFrames(state);
}

BENCHMARK(BM_CaptureDesktop)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_CaptureCoveredWindow)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_CaptureDesktopThroughACopy)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
