// Frame pacing: the integer arithmetic of one paced update, with a clock and
// a sleep of the test's own.
#include "common/zorvikgl/window/zgl_update_parameter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ZorvikGL::ZGLUpdateParameter;

struct FakeClock {
  uint64_t now = 0;
  std::vector<uint32_t> sleeps;
  uint32_t oversleep = 0;  // what each sleep takes beyond the asked time

  ZorvikGL::ZGLPaceClock Clock() {
    return {[](void* user) { return static_cast<FakeClock*>(user)->now; },
            [](void* user, uint32_t ms) {
              auto* self = static_cast<FakeClock*>(user);
              self->sleeps.push_back(ms);
              self->now += ms + self->oversleep;
            },
            this};
  }
};

ZGLUpdateParameter Record(uint32_t flags, int32_t rate, int32_t fpu, uint64_t previous, uint32_t duration,
                          int32_t error) {
  ZGLUpdateParameter p{};
  p.flags = flags;
  p.frameRate = rate;
  p.framesPerUpdate = fpu;
  p.previousTime = previous;
  p.previousDuration = duration;
  p.error = error;
  return p;
}

TEST(UpdateParameterPace, TableOfOnePacedUpdate) {
  constexpr uint32_t wait = ZGLUpdateParameter::flagWaitFrames;
  constexpr uint32_t vsync = ZGLUpdateParameter::flagVerticalSync;
  struct Case {
    const char* why;
    ZGLUpdateParameter in;
    uint64_t now;          // clock at the call
    uint32_t work;
    int monitor;
    uint32_t sleep;        // 0: no sleep
    int32_t fpu, error;    // afterwards
    uint64_t previous;
  } cases[] = {
      // T = (1000 + 30) / 60 = 17; remain 17 - 0 - 5 - 1 = 11; E = 16; e = -1 -> -1 - (-1 >> 3) = 0.
      {"on time sleeps the rest less 1 ms", Record(wait, 60, 1, 1000, 0, 0), 1005, 3, 0, 11, 1, 0, 1016},
      // remain 17 - 0 - 5 = 12, vsync at 60 Hz takes 500 / 60 = 8 off: sleep 4; E = 9; e = -8 -> -7.
      {"vertical sync takes half a monitor frame", Record(wait | vsync, 60, 1, 1000, 0, 0), 1005, 3, 60, 4, 1, -7,
       1009},
      // Without a monitor rate the rest is halved: 12 >> 1 = 6; E = 11; e = -6 -> -6 - (-1) = -5.
      {"vertical sync without rate halves", Record(wait | vsync, 60, 1, 1000, 0, 0), 1005, 3, 0, 6, 1, -5, 1011},
      // Late by 50 ms: remain 17 - 50 < 0; needed (60 * 50 + 900) / 1000 = 3; e = 33 -> 33 - 4 = 29, within 66.
      {"late frames raise the frames per update", Record(wait, 60, 1, 1000, 0, 0), 1050, 3, 0, 0, 3, 29, 1050},
      // Late by 500 ms: needed 30, clamped to 4; e = 483 -> clamp to 4000 / 60 = 66.
      {"never above four frames, error within 4000/F", Record(wait, 60, 1, 1000, 0, 0), 1500, 3, 0, 0, 4, 66,
       1500},
      // A large negative error is clamped the other way: T = 17, E = 0, error -60: remain 77 - 1 = 76 sleeps;
      // E = 76; e = 76 - 60 - 17 = -1 -> 0.
      {"negative error lengthens the sleep", Record(wait, 60, 1, 1000, 0, -60), 1000, 3, 0, 76, 1, 0, 1076},
      // Four frames per update, on time, quick work: T = (4000 + 30) / 60 = 67; remain 67 - 10 - 1 = 56;
      // frames for (0 + 3) ms and (3 + 3) ms at 60: 1 each -> 1; E = 66; e = -1 -> 0.
      {"quick frames lower the frames per update", Record(wait, 60, 4, 1000, 0, 0), 1010, 3, 0, 56, 1, 0, 1066},
      // Frames-per-update 0 is read as 1.
      {"zero frames per update counts as one", Record(wait, 60, 0, 1000, 0, 0), 1005, 3, 0, 11, 1, 0, 1016},
      // 1000 fps: T = 1; remain 1 - 0 - 0 = 1 - 1 = 0: no sleep; e = -1 -> 0; limit 4.
      {"high rates sleep nothing", Record(wait, 1000, 1, 1000, 0, 0), 1000, 0, 0, 0, 1, 0, 1000},
  };
  for (const Case& c : cases) {
    FakeClock clock;
    clock.now = c.now;
    ZGLUpdateParameter p = c.in;
    p.Pace(c.work, c.monitor, clock.Clock());
    EXPECT_EQ(clock.sleeps, c.sleep != 0 ? std::vector<uint32_t>{c.sleep} : std::vector<uint32_t>{}) << c.why;
    EXPECT_EQ(p.framesPerUpdate, c.fpu) << c.why;
    EXPECT_EQ(p.error, c.error) << c.why;
    EXPECT_EQ(p.previousTime, c.previous) << c.why;
    EXPECT_EQ(p.previousDuration, c.work) << c.why;
  }
}

TEST(UpdateParameterPace, RateZeroNegativeOrPacingOffOnlyRecord) {
  for (ZGLUpdateParameter p : {Record(ZGLUpdateParameter::flagWaitFrames, 0, 2, 100, 1, 5),
                               Record(ZGLUpdateParameter::flagWaitFrames, -30, 2, 100, 1, 5),
                               Record(0, 60, 2, 100, 1, 5)}) {
    FakeClock clock;
    clock.now = 150;
    p.Pace(9, 60, clock.Clock());
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(p.previousTime, 150u);
    EXPECT_EQ(p.previousDuration, 9u);
    EXPECT_EQ(p.framesPerUpdate, 2);
    EXPECT_EQ(p.error, 5);
  }
}

TEST(UpdateParameterPace, ErrorStaysWithinItsBoundOverManyIrregularFrames) {
  for (int rate : {24, 30, 60, 75, 144, 240}) {
    FakeClock clock;
    ZGLUpdateParameter p = Record(ZGLUpdateParameter::flagWaitFrames, rate, 1, 0, 0, 0);
    const int32_t limit = 4000 / rate;
    for (int i = 0; i < 2000; ++i) {
      clock.now += (i * 7919) % 53;  // the caller's own work and hiccups
      clock.oversleep = (i % 5 == 0) ? 3 : 0;
      p.Pace((i * 31) % 40, 0, clock.Clock());
      ASSERT_GE(p.framesPerUpdate, 1);
      ASSERT_LE(p.framesPerUpdate, 4);
      ASSERT_LE(p.error, limit) << rate;
      ASSERT_GE(p.error, -limit) << rate;
    }
  }
}

}  // namespace
