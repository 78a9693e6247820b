// The buffer freeze count: while it is above zero a buffered sprite's
// UpdateBuffer keeps the buffer's last picture; counts from several threads
// add up.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"

namespace sprite_freeze_test {

using ZorvikGL::ZGLSprite;

// Counts the renderings and still performs them, so the buffer goes through its normal update.
class CountingSprite : public ZGLSprite {
 public:
  void RenderBuffer(int view) override {
    ++renders;
    ZGLSprite::RenderBuffer(view);
  }
  int renders = 0;
};

class SpriteFreezeTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  // The sprites are locals of the test bodies, so they are gone before the library is shut down
  // here.
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(SpriteFreezeTest, AFrozenBufferIsNotRenderedAgain) {
  CountingSprite sprite;
  ASSERT_EQ(0, sprite.CreateBuffer(16, 8, 0, 32, 0, false, false, 1));
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(1, sprite.renders);
  // Two freezes need two defrosts: the update at count 2 and the one at count 1 both leave the
  // counter at 1, and only the one at 0 renders again.
  sprite.FreezeFrameUpdate();
  sprite.FreezeFrameUpdate();
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  sprite.DefrostFrameUpdate();
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(1, sprite.renders);
  sprite.DefrostFrameUpdate();
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(2, sprite.renders);
  // Unbalanced: below zero renders as zero does.
  sprite.DefrostFrameUpdate();
  EXPECT_EQ(-1, sprite.GetFreezeCount());
  sprite.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(3, sprite.renders);
}

TEST_F(SpriteFreezeTest, CountsFromManyThreadsAddUp) {
  ZGLSprite sprite;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&sprite, t] {
      for (int i = 0; i < 10000; ++i) {
        // Two threads add 10000 each and two take 10000 each, so the sum is 0. An update lost
        // between threads would leave another number. The count may dip below zero on the way.
        t % 2 == 0 ? sprite.FreezeFrameUpdate() : sprite.DefrostFrameUpdate();
      }
    });
  }
  for (std::thread& thread : threads) {
    // All threads must have ended before the count is read.
    thread.join();
  }
  EXPECT_EQ(0, sprite.GetFreezeCount());
}

}  // namespace sprite_freeze_test
