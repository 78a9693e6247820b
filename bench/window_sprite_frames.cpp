// Frames per second of a window sprite showing 1,000 textured 64 x 64
// sprites that all turn a little every frame, on the desktop of DISPLAY: a
// 640 x 480 ZGLWindowSprite driven by UpdateWindow without pacing (each
// update runs the frame on the calling thread and presents), over 3 s after
// 1 s to settle. The figure is a counter of one iteration;
// bench/window_sprite_frames.sh sets it beside a plain OpenGL loop drawing
// the same quads on the same desktop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"
#include "linux/platform/pf_window.h"
#include "window_sprite_bench_support.h"

namespace {

using namespace ZorvikGL;
using window_sprite_bench::FrameCounter;

constexpr int kSprites = 1000;
constexpr int kSide = 64;

// A 64 x 64 image with a two-colour check pattern.
void MakeTexture(ZGLImage& image) {
  ZGLImageInfo info{};
  info.format = formatARGB;
  info.depth = 32;
  info.width = info.height = kSide;
  image.CreateBuffer(&info, 0, 1, 0);
  ZGLImageBuffer* buffer = image.GetImageBuffer();
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer->pPixels + int64_t(y) * buffer->pitchLine);
    for (int x = 0; x < kSide; ++x) {
      row[x] = ((x / 8 + y / 8) & 1) != 0 ? 0xFFE04020 : 0xFF2040E0;
    }
  }
  image.NotifyBufferUpdate(nullptr);
}

// Every sprite turns a degree before each frame.
double UpdateFor(ZGLWindowSprite& window, std::vector<ZGLSprite*>& sprites, FrameCounter& counter, double seconds) {
  double angle = 0;
  return window_sprite_bench::UpdateFor(window, counter, seconds, [&] {
    angle += 1.0;
    window.Lock(SSystem::WAIT_INFINITE);
    for (size_t i = 0; i < sprites.size(); ++i) {
      sprites[i]->SetRotation(angle + double(i));
    }
    window.Unlock();
  });
}

void BM_TurningSprites(benchmark::State& state) {
  if (!ZPlatform::IsWindowSystemAvailable()) {
    state.SkipWithError("needs a display");
    return;
  }
  SSystem::Initialize();
  double fps = 0;
  for (auto _ : state) {
    ZGLImage texture;
    MakeTexture(texture);
    ZGLWindowSprite window;
    std::vector<ZGLSprite*> sprites;
    for (int i = 0; i < kSprites; ++i) {
      auto* sprite = new ZGLSprite;
      sprite->SetImage(&texture, nullptr);
      sprite->SetCenterPosition(kSide / 2, kSide / 2);
      sprite->SetPosition(32 + (i % 40) * 15, 32 + (i / 40) * 17);
      window.AddOwnedChild(sprite);
      sprites.push_back(sprite);
    }
    auto* counter = new FrameCounter;
    counter->ChangePriority(-1);
    window.AddOwnedChild(counter);
    // The window's own loop stays out of the way: one frame a second.
    window.SetFrameRate(1);
    if (window.CreateWindow(u"engine turning sprites", 640, 480, 0, nullptr) != 0) {
      state.SkipWithError("no window");
      break;
    }
    UpdateFor(window, sprites, *counter, 1.0);
    fps = UpdateFor(window, sprites, *counter, 3.0);
    window.CloseWindow();
  }
  state.counters["fps"] = fps;
  SSystem::Finalize();
}
BENCHMARK(BM_TurningSprites)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
