// The window's frame loop at 60 frames per second on the desktop of DISPLAY:
// the mean and the standard deviation of the intervals between the starts of
// 600 frames (after 60 to settle), with a paint that does nothing, and the
// frame ticks a second over those frames. The figures are counters of one
// iteration; bench/window_frames.sh sets them beside a plain SDL2 loop on the
// same desktop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "linux/platform/pf_window.h"
#include "linux/zorvikgl/window_test_support.h"
#include "linux/zorvikgl/zgl_generic_window.h"

namespace {

constexpr size_t kFramesSettle = 60;
constexpr size_t kFramesMeasured = 600;

// Notes when each paint starts, until it has enough, and counts the ticks
// between the measured frames.
class FrameStarts : public ZorvikGL::ZGLPaintInterface, public ZorvikGL::ZGLTimerInterface {
 public:
  void Paint(ZorvikGL::ZGLAbstractWindow*, ZorvikGL::S3DRenderContextInterface*) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_starts.size() <= kFramesSettle + kFramesMeasured) {
      m_starts.push_back(std::chrono::steady_clock::now());
    }
  }
  void OnTimer(ZorvikGL::ZGLAbstractWindow*, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_starts.size() > kFramesSettle && m_starts.size() <= kFramesSettle + kFramesMeasured) {
      ++m_ticks;
    }
  }
  // Ticks a second between the first and the last measured frame.
  double TicksPerSecond() {
    std::lock_guard<std::mutex> guard(m_lock);
    const double span = std::chrono::duration<double>(m_starts.back() - m_starts[kFramesSettle]).count();
    return double(m_ticks) / span;
  }
  bool Done() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts.size() > kFramesSettle + kFramesMeasured;
  }
  // Mean and standard deviation of the measured intervals, in ms.
  void Figures(double& mean, double& deviation) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<double> intervals;
    for (size_t i = kFramesSettle + 1; i < m_starts.size(); ++i) {
      intervals.push_back(std::chrono::duration<double, std::milli>(m_starts[i] - m_starts[i - 1]).count());
    }
    double sum = 0, squares = 0;
    for (double d : intervals) {
      sum += d;
    }
    mean = sum / double(intervals.size());
    for (double d : intervals) {
      squares += (d - mean) * (d - mean);
    }
    deviation = std::sqrt(squares / double(intervals.size()));
  }

 private:
  std::mutex m_lock;
  std::vector<std::chrono::steady_clock::time_point> m_starts;
  int m_ticks = 0;
};

void BM_FrameLoopAt60(benchmark::State& state) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    state.SkipWithError("needs a display");
    return;
  }
  SSystem::Initialize();
  double mean = 0, deviation = 0, ticks = 0;
  for (auto _ : state) {
    FrameStarts starts;
    ZorvikGL::ZGLGenericWindow window(new ZorvikTest::RecordingProducer);
    window.SetPaintInterface(&starts);
    window.SetTimerInterface(&starts);
    if (window.CreateWindow(u"frames", 320, 240, 0, nullptr) != 0) {
      state.SkipWithError("no window");
      break;
    }
    while (!starts.Done()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    window.CloseWindow();
    starts.Figures(mean, deviation);
    ticks = starts.TicksPerSecond();
  }
  state.counters["mean_ms"] = mean;
  state.counters["jitter_ms"] = deviation;
  state.counters["ticks_per_s"] = ticks;
  SSystem::Finalize();
}
BENCHMARK(BM_FrameLoopAt60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
