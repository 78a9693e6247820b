// The frame sink's timing decision on its own, driven with clock readings:
// a frame early waits, a late one with fast drawing is drawn at once, a
// very late one with slow drawing and no quality handling is dropped and
// counted; the decoder's quality messages set the throttle; lateness over a
// second counts as one second in the statistics; a steady run reports its
// rate.
#include "linux/zorvikgl/zgl_ds_render_timing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using ZorvikGL::ZGLDSRenderTiming;

constexpr int64_t RenderTimingMs(int64_t ms) { return ms * 10000; }
constexpr int64_t kRenderTimingFrame = RenderTimingMs(40);
// The reference clock starts the stream at this time.
constexpr int64_t kRenderTimingStreamStart = RenderTimingMs(50000);

// Decides a frame of one duration starting at startMs when the stream has
// played nowStream (100-ns units).
ZGLDSRenderTiming::Decision RenderTimingDecide(ZGLDSRenderTiming& timing, int64_t startMs, int64_t nowStream,
                                               int64_t* movedStart = nullptr) {
  int64_t start = RenderTimingMs(startMs);
  int64_t end = start + kRenderTimingFrame;
  const int64_t clock = kRenderTimingStreamStart + nowStream;
  const auto result = timing.DecideSampleTiming(start, end, false, clock, static_cast<uint32_t>(clock / 10000), kRenderTimingStreamStart);
  if (movedStart != nullptr) {
    *movedStart = start;
  }
  return result;
}

class RenderTimingSink : public ZGLDSRenderTiming::QualitySink {
 public:
  bool NotifyQuality(int type, int32_t proportion, int64_t late, int64_t /*timestamp*/) override {
    m_nType = type;
    m_nProportion = proportion;
    m_nLate = late;
    return m_bHandles;
  }
  bool m_bHandles = false;
  int m_nType = -1;
  int32_t m_nProportion = 0;
  int64_t m_nLate = 0;
};

TEST(RenderTimingTest, EarlyFramesWaitLateOnesDrawAtOnceAndVeryLateOnesWithSlowDrawingDrop) {
  {
    SCOPED_TRACE("2 s early");
    ZGLDSRenderTiming timing;
    int64_t start = 0;
    EXPECT_EQ(RenderTimingDecide(timing, 3000, RenderTimingMs(1000), &start), ZGLDSRenderTiming::waitForTime);
    EXPECT_EQ(start, RenderTimingMs(3000) - ZGLDSRenderTiming::monitorBias);
  }
  {
    SCOPED_TRACE("100 ms late, drawing fast");
    ZGLDSRenderTiming timing;
    timing.OnRenderEnd(RenderTimingMs(1));
    EXPECT_EQ(RenderTimingDecide(timing, 1000, RenderTimingMs(1100)), ZGLDSRenderTiming::drawNow);
    EXPECT_EQ(timing.GetFramesDropped(), 0);
  }
  // Frames that many durations late, with slow drawing: without quality
  // handling anything half a frame late drops; a decoder that handles
  // quality has frames up to 4 durations late drawn.
  const struct {
    bool handles;
    int64_t lateFrames;
    ZGLDSRenderTiming::Decision decision;
  } cases[] = {{false, 5, ZGLDSRenderTiming::dropFrame},
               {false, 3, ZGLDSRenderTiming::dropFrame},
               {true, 5, ZGLDSRenderTiming::dropFrame},
               {true, 3, ZGLDSRenderTiming::drawNow}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "handles " << c.handles << ", late frames " << c.lateFrames);
    ZGLDSRenderTiming timing;
    RenderTimingSink sink;
    sink.m_bHandles = c.handles;
    timing.SetSink(&sink);
    for (int i = 0; i < 20; ++i) {
      timing.OnRenderEnd(RenderTimingMs(200));
    }
    EXPECT_GT(timing.GetRenderAverage(), RenderTimingMs(150));
    // One frame on time, then the next one late.
    EXPECT_EQ(RenderTimingDecide(timing, 1000, RenderTimingMs(1000) - ZGLDSRenderTiming::monitorBias),
              ZGLDSRenderTiming::drawNow);
    const int64_t late = c.lateFrames * kRenderTimingFrame;
    EXPECT_EQ(RenderTimingDecide(timing, 1040, RenderTimingMs(1040) - ZGLDSRenderTiming::monitorBias + late),
              c.decision);
    EXPECT_EQ(timing.GetFramesDropped(), c.decision == ZGLDSRenderTiming::dropFrame ? 1 : 0);
    // Late frames are reported to the decoder: at least half the rate.
    EXPECT_EQ(sink.m_nProportion, 1000 - late / 10000);
    EXPECT_EQ(sink.m_nLate, late + timing.GetRenderAverage() / 2);
  }
}

TEST(RenderTimingTest, QualityMessagesSetTheThrottle) {
  const struct {
    int32_t proportion;
    int32_t throttle;
  } cases[] = {{500, 253028}, {1000, 0}, {1500, 0}, {999, 388880000 / 1166 - 330000},
               {0, 388880000 / 167 - 330000}, {-167, 388880000 / 167 - 330000},
               {-100000, 388880000 / 167 - 330000}};
  ZGLDSRenderTiming timing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.proportion);
    timing.Notify(c.proportion);
    EXPECT_EQ(timing.GetThrottle(), c.throttle);
  }
  timing.Notify(500);
  timing.ResetStreamingTimes();  // a message before streaming starts is forgotten
  EXPECT_EQ(timing.GetThrottle(), 0);
}

TEST(RenderTimingTest, AFrameMoreThanASecondLateCountsAsOneSecond) {
  for (const int64_t lateMs : {1500, 3000, -2500}) {
    SCOPED_TRACE(lateMs);
    ZGLDSRenderTiming timing;
    // Two frames on time: the statistics count from the third on.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(RenderTimingDecide(timing, 40 * i + 1000, RenderTimingMs(40 * i + 1000) - ZGLDSRenderTiming::monitorBias),
                ZGLDSRenderTiming::drawNow);
      timing.OnRenderStart();
      timing.OnRenderEnd(RenderTimingMs(1));
    }
    EXPECT_EQ(timing.GetAverageSyncOffset(true), 0);
    if (lateMs > 0) {
      ASSERT_EQ(RenderTimingDecide(timing, 1080, RenderTimingMs(1080 + lateMs) - ZGLDSRenderTiming::monitorBias),
                ZGLDSRenderTiming::drawNow);
    } else {
      // Waited for, then woken that far off its time.
      ASSERT_EQ(RenderTimingDecide(timing, 5080, RenderTimingMs(1080)), ZGLDSRenderTiming::waitForTime);
      timing.OnWaitEnd(static_cast<uint32_t>((kRenderTimingStreamStart + RenderTimingMs(5080 + lateMs)) / 10000) -
                           static_cast<uint32_t>(ZGLDSRenderTiming::monitorBias / 10000),
                       kRenderTimingStreamStart);
    }
    timing.OnRenderStart();
    EXPECT_EQ(timing.GetFramesDrawn(), 3);
    // Sum ±1000 and square sum 1000000 over frames drawn − 1 = 2 values.
    EXPECT_EQ(timing.GetAverageSyncOffset(true), lateMs > 0 ? 500 : -500);
    EXPECT_EQ(timing.GetDeviationSyncOffset(true), 707);  // √((1000000 − 1000000 ÷ 2) ÷ 1)
    EXPECT_EQ(timing.GetAverageSyncOffset(false), 0);
  }
}

TEST(RenderTimingTest, ASteadyRunReportsItsRateAndNoJitter) {
  ZGLDSRenderTiming timing;
  timing.ResetStreamingTimes();
  for (int i = 0; i < 100; ++i) {
    const int64_t start = 40 * i + 1000;
    int64_t moved = 0;
    const auto decision = RenderTimingDecide(timing, start, RenderTimingMs(start) - ZGLDSRenderTiming::monitorBias - RenderTimingMs(20), &moved);
    ASSERT_NE(decision, ZGLDSRenderTiming::dropFrame) << i;
    if (decision == ZGLDSRenderTiming::waitForTime) {
      timing.OnWaitEnd(static_cast<uint32_t>((kRenderTimingStreamStart + moved) / 10000), kRenderTimingStreamStart);
    }
    timing.OnRenderStart();
    timing.OnRenderEnd(RenderTimingMs(2));
  }
  EXPECT_EQ(timing.GetFramesDrawn(), 100);
  EXPECT_EQ(timing.GetFramesDropped(), 0);
  EXPECT_EQ(timing.GetAverageFrameRate(4000.0), 2500);
  EXPECT_EQ(timing.GetAverageFrameRate(0.0), 0);
  // The deviation divides by one frame time more than is summed (the third
  // frame's is not), so even a steady run shows a few milliseconds.
  EXPECT_LE(timing.GetJitter(true), 5);
  EXPECT_EQ(timing.GetJitter(false), 0);
}

}  // namespace
