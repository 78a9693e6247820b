// Frames per second of an OpenGL window whose paint only clears and swaps,
// on the desktop of DISPLAY: a 640 x 480 ZGLWindow driven by UpdateWindow
// without pacing (each update draws on the calling thread with the window's
// context and presents), over 3 s after 1 s to settle. The figure is a
// counter of one iteration; bench/gl_window_frames.sh sets it beside a
// plain GLFW loop on the same desktop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "linux/platform/pf_window.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_window.h"

namespace {

// Clears the frame before the window presents it.
class ClearPaint : public ZorvikGL::ZGLPaintInterface {
 public:
  void PrePaint(ZorvikGL::ZGLAbstractWindow*) override {
    const uint64_t frame = frames.fetch_add(1);
    ZorvikGL::g_gl.glClearColor((frame & 1) != 0 ? 1.0f : 0.0f, 0.5f, 0.25f, 1.0f);
    ZorvikGL::g_gl.glClear(GL_COLOR_BUFFER_BIT);
  }
  std::atomic<uint64_t> frames{0};
};

double UpdateFor(ZorvikGL::ZGLWindow& window, ClearPaint& paint, double seconds) {
  ZorvikGL::ZGLUpdateParameter parameter{};
  const auto start = std::chrono::steady_clock::now();
  const uint64_t first = paint.frames.load();
  double elapsed = 0;
  do {
    window.UpdateWindow(&parameter);
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds);
  return double(paint.frames.load() - first) / elapsed;
}

void BM_ClearAndSwap(benchmark::State& state) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    state.SkipWithError("needs a display");
    return;
  }
  SSystem::Initialize();
  double fps = 0;
  for (auto _ : state) {
    ClearPaint paint;
    ZorvikGL::ZGLWindow window;
    // The window's own loop stays out of the way: one frame a second.
    window.SetFrameRate(1);
    window.SetPaintInterface(&paint);
    if (window.CreateWindow(u"engine clear and swap", 640, 480, 0, nullptr) != 0) {
      state.SkipWithError("no window");
      break;
    }
    UpdateFor(window, paint, 1.0);
    fps = UpdateFor(window, paint, 3.0);
    window.SetPaintInterface(nullptr);
    window.CloseWindow();
  }
  state.counters["fps"] = fps;
  SSystem::Finalize();
}
BENCHMARK(BM_ClearAndSwap)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
