// Script threads change sprites under the sprite lock while the UI thread
// runs the frame update and draws under the same lock. Run under
// ThreadSanitizer by scripts/tsan.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"
#include "sprite_test_support.h"

namespace sprite_thread_test {

using namespace ZorvikGL;

class SpriteThreadTest : public sprite_test::SpriteFixture {};

// Apply works on the parameter block it is handed and leaves the sprite's own fields alone, so it
// takes no lock itself.
class SlideAction : public ZGLSprite::Action {
 public:
  SlideAction() {
    m_type = typeLoop;
    m_msecDuration = 500;
  }
  void Apply(ZGLSprite::Parameter& block, double t) override { block.vDst.y += 20 * t; }
};

TEST_F(SpriteThreadTest, SettersRaceTheFrameUpdateAndDrawingUnderTheLock) {
  auto image = sprite_test::MakeImage(8, 8, 0xC0408020);
  auto target = sprite_test::MakeImage(128, 96, 0xFF000000);
  ZGLSprite root;
  std::vector<std::unique_ptr<ZGLSprite>> children;
  for (int i = 0; i < 8; ++i) {
    children.push_back(std::make_unique<ZGLSprite>());
    children.back()->SetImage(image.get(), nullptr);
    children.back()->ChangePriority(i);
    root.AddChild(children.back().get());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::thread ui([&] {
    ZGLPaintBuffer painter;
    while (!stop) {
      // Update, buffer pass and draw share one hold of the lock, so a script's change lands
      // between two frames and not between the steps of one.
      SSystem::g_mutexGlobal->Wait(-1);
      root.FrameUpdate(16);
      ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
      root.UpdateBuffer(ZGLSprite::viewMono);
      root.Draw(&painter, nullptr, ZGLSprite::viewMono);
      painter.DetachTargetImage();
      SSystem::g_mutexGlobal->Release();
      ++frames;
    }
  });
  std::vector<std::thread> scripts;
  for (int s = 0; s < 2; ++s) {
    scripts.emplace_back([&, s] {
      for (int i = 0; i < 300; ++i) {
        // The two threads start one child apart: at i = 10 they are on children 2 and 3. Both go
        // round the same eight, so a sprite gets calls from both.
        ZGLSprite& child = *children[(i + s) % children.size()];
        child.SetPosition(i % 100, (i * 7) % 80);
        child.SetTransparency(i % 200);
        child.SetRotation(i % 360);
        if (i % 10 == 0) {
          child.AddAction(new SlideAction);
        }
        if (i % 25 == 0) {
          child.FlushAction();
        }
        if (i % 15 == 0) {
          // Null means the other thread has this child detached just now. The thread that got the
          // pointer puts it back, which keeps the final count at eight.
          ZGLSprite* moved = root.DetachChild(&child);
          if (moved != nullptr) {
            root.AddChild(moved);
          }
          child.ChangePriority((i / 15) % 5);
        }
      }
    });
  }
  for (std::thread& script : scripts) {
    script.join();
  }
  // The scripts may end before the UI thread has drawn much, so wait for five whole frames.
  while (frames < 5) {
    std::this_thread::yield();
  }
  // The UI thread uses locals by reference, so it has to be joined before they go out of scope.
  stop = true;
  ui.join();
  EXPECT_EQ(root.GetChildCount(), children.size());
}

}  // namespace sprite_thread_test
