// What the benchmarks of window sprites share: a sprite that counts the
// frames drawn, and a loop of unpaced window updates.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "common/zorvikgl/window/zgl_update_parameter.h"
#include "common/zorvikglx/sprite/zglx_window_sprite.h"

namespace window_sprite_bench {

// Counts the frames drawn (made the last child, with priority -1: drawn
// first).
class FrameCounter : public ZorvikGL::ZGLSprite {
 public:
  void Draw(ZorvikGL::ZGLPaintContextInterface* context, const Projection* projection, int view) override {
    frames.fetch_add(1);
    ZorvikGL::ZGLSprite::Draw(context, projection, view);
  }
  std::atomic<uint64_t> frames{0};
};

// Frames a second of UpdateWindow called without pacing for seconds (each
// update runs the frame on the calling thread and presents); beforeFrame
// runs before each update.
template <class BeforeFrame>
double UpdateFor(ZorvikGL::ZGLWindowSprite& window, FrameCounter& counter, double seconds, BeforeFrame beforeFrame) {
  ZorvikGL::ZGLUpdateParameter parameter{};
  const auto start = std::chrono::steady_clock::now();
  const uint64_t first = counter.frames.load();
  double elapsed = 0;
  do {
    beforeFrame();
    window.UpdateWindow(&parameter);
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < seconds);
  return double(counter.frames.load() - first) / elapsed;
}

}  // namespace window_sprite_bench
