// Frames per second of a message script's screen of 200 moving image layers
// on the desktop of DISPLAY: the graphics processor puts a plain screen
// under a 640 x 480 ZGLWindowSprite, a module creates 200 image layers of a
// 64 x 64 check pattern (served from memory as a bitmap file) and starts a
// "turn" move on each, and the window draws them:
// - "fps": UpdateWindow without pacing (each update runs the frame on the
//   calling thread and presents), over 3 s after 1 s to settle;
// - "cpu_ms": processor time of all the process's threads (the
//   rasteriser's included) a frame over those 3 s, which a busy machine
//   moves less than the frame rate;
// - "paced_fps": the window's own loop at 60 frames a second, over 3 s.
// The figures are counters of one iteration; bench/quillasteen_layers.sh
// sets them beside an SDL2 program drawing the same quads on the same
// desktop.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/palimor/pl_virtual_machine.h"
#include "common/quillasteen/qgl_graphics_processor.h"
#include "common/quillasteen/qgl_kernel.h"
#include "common/quillasteen/qgl_module_manager.h"
#include "common/system/s_initialize.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_window.h"
#include "window_sprite_bench_support.h"

namespace {

using namespace ZorvikGL;
using window_sprite_bench::FrameCounter;

constexpr int kLayers = 200;
constexpr int kSide = 64;

// A 64 x 64, 32-bit bitmap file of a two-colour check pattern (the SDL2
// program draws the same colours).
std::string CheckBitmap() {
  std::string bytes = "BM";
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
  };
  const uint32_t pixels = kSide * kSide * 4;
  put(54 + pixels, 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(kSide, 4);
  put(kSide, 4);
  put(1, 2);
  put(32, 2);
  put(0, 4);
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      put(((x / 8 + y / 8) & 1) != 0 ? 0xFFE04020 : 0xFF2040E0, 4);
    }
  }
  return bytes;
}

// The module "layers" and the image "check.bmp" from memory.
class LayerModules : public QuillasteenGL::QGLModuleManager {
 public:
  LayerModules() : m_image(CheckBitmap()) {
    m_module = "<qglx_script><code><screen_init layer_type='layer'/><screen_select/>";
    for (int i = 0; i < kLayers; ++i) {
      const std::string id = std::to_string(i);
      const int x = 16 + (i % 20) * 28;
      const int y = 16 + (i / 20) * 44;
      m_module.append("<layer_create class='image' layer_type='layer' file='check.bmp' id='l").append(id);
      m_module.append("' x='").append(std::to_string(x)).append("' y='").append(std::to_string(y));
      m_module.append("'/><layer_pre_move layer='l").append(id).append("'/><layer_add_move layer='l").append(id);
      m_module.append("' x='").append(std::to_string(x + 40)).append("' time='");
      m_module.append(std::to_string(1000 + (i % 7) * 100)).append("'/><layer_start_move layer='l").append(id);
      m_module.append("' loop='turn'/>");
    }
    m_module += "</code></qglx_script>";
  }
  SSystem::SFileInterface* OpenModuleFile(const char16_t* path) override {
    const std::string& text = std::u16string_view(path) == u"check.bmp" ? m_image : m_module;
    auto* file = new SSystem::SSmartBuffer;
    file->Write(text.data(), static_cast<unsigned>(text.size()));
    file->Seek(0, SSystem::SFileInterface::SeekBegin);
    return file;
  }

 private:
  std::string m_image;
  std::string m_module;
};

// Processor time of every thread of the process, in seconds.
double ProcessSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double PacedFor(ZGLWindowSprite& window, FrameCounter& counter, double seconds) {
  window.SetFrameRate(60);
  const uint64_t first = counter.frames.load();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(counter.frames.load() - first) / elapsed;
}

void BM_MovingLayers(benchmark::State& state) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    state.SkipWithError("needs a display");
    return;
  }
  SSystem::Initialize();
  ZGLImageDecoderManager::RegisterDefaultDecoders();
  auto* machine = new Palimor::PLVirtualMachine;
  machine->RegisterBuiltinClasses(0);
  double fps = 0;
  double paced = 0;
  double cpuMs = 0;
  for (auto _ : state) {
    LayerModules modules;
    ZGLWindowSprite window;
    auto* counter = new FrameCounter;
    counter->ChangePriority(-1);
    window.AddOwnedChild(counter);
    QuillasteenGL::QGLKernel kernel;
    kernel.Attach(machine, nullptr, &modules);
    kernel.AddProcessor(u"QuillasteenGL::QGLEpicCoreProcessor");
    auto* graphics = static_cast<QuillasteenGL::QGLGraphicsProcessor*>(
        kernel.AddProcessor(u"QuillasteenGL::QGLGraphicsProcessor"));
    graphics->SetParentSprite(&window);
    kernel.CreateThread(u"layers", nullptr, nullptr, u"layers");
    while (kernel.GetThreadCount() > 0) {
      kernel.ExecuteThreads();
    }
    QuillasteenGL::QGLGraphicsLayer* screen = graphics->GetScreen(0);
    if (screen == nullptr || screen->GetChildCount() != kLayers || screen->GetChildAt(0)->GetImage() == nullptr) {
      state.SkipWithError("the layers were not made");
      break;
    }
    // The window's own loop stays out of the way: one frame a second.
    window.SetFrameRate(1);
    if (window.CreateWindow(u"engine moving layers", 640, 480, 0, nullptr) != 0) {
      state.SkipWithError("no window");
      break;
    }
    // The layers' moves run in the frames' updates: nothing to do between.
    window_sprite_bench::UpdateFor(window, *counter, 1.0, [] {});
    const uint64_t first = counter->frames.load();
    const double processorStart = ProcessSeconds();
    fps = window_sprite_bench::UpdateFor(window, *counter, 3.0, [] {});
    const uint64_t frames = counter->frames.load() - first;
    cpuMs = frames != 0 ? (ProcessSeconds() - processorStart) * 1000 / double(frames) : 0;
    paced = PacedFor(window, *counter, 3.0);
    window.CloseWindow();
  }
  state.counters["fps"] = fps;
  state.counters["paced_fps"] = paced;
  state.counters["cpu_ms"] = cpuMs;
  machine->Shutdown();
  Palimor::PLObject::Release(machine);
  SSystem::Finalize();
}
BENCHMARK(BM_MovingLayers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
