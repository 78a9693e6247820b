// The frame sink's timing decision, quality throttle and statistics.
#include "linux/zorvikgl/zgl_ds_render_timing.h"

#include <algorithm>
#include <cmath>

namespace ZorvikGL {

namespace {

int64_t RenderTimingClamp(int64_t value) {
  return std::clamp<int64_t>(value, -ZGLDSRenderTiming::lateClamp, ZGLDSRenderTiming::lateClamp);
}

}  // namespace

// The proportion is per thousand and falls with lateness: 200000 late, which is 20 ms in units of
// 100 ns, gives 980, and from 500 ms on it stays at 500. Without a frame average it remains 1000.
int32_t ZGLDSRenderTiming::SendQualityMessage(int64_t late, int64_t streamTime, bool& handled) {
  const int type = m_nFrameAverage < 0 || m_nFrameAverage > 2 * m_nRenderAverage ? 0 : 1;
  int64_t proportion = 1000;
  if (m_nFrameAverage >= 0) {
    if (late > 0) {
      proportion = std::max<int64_t>(1000 - late / 10000, 500);
    } else if (m_nWaitAverage > 20000 && late < -20000) {
      // The average wait exceeds 20000 here, so the denominator is below the frame average and the
      // whole-number quotient is at least 1. An average of 400000 gives 1000 for a wait of 100000
      // and 2000 for a wait of 250000.
      const int64_t denominator = int64_t{m_nFrameAverage} + 20000 - m_nWaitAverage;
      proportion = m_nWaitAverage >= m_nFrameAverage || denominator <= 0
                       ? 2000
                       : std::min<int64_t>(1000 * (m_nFrameAverage / denominator), 2000);
    }
  }
  handled = m_pSink != nullptr &&
            m_pSink->NotifyQuality(type, static_cast<int32_t>(proportion), late + m_nRenderAverage / 2, streamTime);
  return static_cast<int32_t>(proportion);
}

// start and end are changed for the caller: the bias comes off both, and on the path that
// schedules a frame start also moves earlier, to the time to wait for.
ZGLDSRenderTiming::Decision ZGLDSRenderTiming::DecideSampleTiming(int64_t& start, int64_t& end, bool discontinuity,
                                                                  int64_t clockTime, uint32_t tickMs,
                                                                  int64_t streamStart) {
  if (start >= monitorBias) {
    start -= monitorBias;
    end -= monitorBias;
  }
  m_nDecisionStamp = start;
  // Keeps clock time minus tick, so that OnWaitEnd can turn a later tick back into clock time.
  m_nClockOffset = clockTime - int64_t{static_cast<uint32_t>(tickMs * 10000u)};
  const int64_t now = clockTime - streamStart;
  const int64_t late = RenderTimingClamp(now - start);
  bool handled = false;
  SendQualityMessage(late, now, handled);

  const auto duration = static_cast<int32_t>(end - start);
  // Lengths within 1/32 count as unchanged, 387500 to 412500 for 400000; any other length restarts
  // the frame average.
  if (duration < m_nFrameDuration - m_nFrameDuration / 32 || duration > m_nFrameDuration + m_nFrameDuration / 32) {
    m_nFrameAverage = m_nFrameDuration = duration;
  }
  const bool justDropped = (handled && discontinuity) || m_nNormal == -1;
  if (late > 0) {
    m_nEarliness = 0;
  } else if (late >= m_nEarliness || justDropped) {
    m_nEarliness = static_cast<int32_t>(late);
  } else {
    // Lets the lead fade by an eighth per frame instead of jumping: -80000 becomes -70000 when the
    // frame is 120000 early.
    m_nEarliness -= m_nEarliness / 8;
  }
  const auto wait = static_cast<int32_t>((std::max<int64_t>(-late, 0) + 3 * int64_t{m_nWaitAverage}) / 4);
  const int64_t sinceDraw = now - m_nLastDraw;
  const auto frameTime = static_cast<int32_t>(std::min<int64_t>(sinceDraw, 10000000));

  // A late frame is still drawn when drawing takes at most a third of the frame interval, waits
  // average over 8 ms, or nothing was drawn for a second. Otherwise a 40 ms frame may be up to 160
  // ms late if the sink handled the message, but must be under 20 ms late if not.
  const bool draw = 3 * int64_t{m_nRenderAverage} <= m_nFrameAverage ||
                    (handled ? late <= 4 * int64_t{duration} : 2 * late < duration) || m_nWaitAverage > 80000 ||
                    sinceDraw > 10000000;
  if (!draw) {
    m_nWaitAverage = wait;
    // Marks the drop, so that the next call sees justDropped and restarts the lead from its own
    // lateness.
    m_nNormal = -1;
    ++m_nFramesDropped;
    return dropFrame;
  }
  bool atOnce = justDropped || (m_nFrameAverage > duration + duration / 16 && late > -10 * int64_t{duration}) ||
                (late + duration > 0 && m_nWaitAverage <= 20000);
  // A frame over 900 ms early must wait, even right after a drop.
  if (late < -9000000) {
    atOnce = false;
  }
  if (atOnce) {
    m_nNormal = 0;
    m_nLateness = static_cast<int32_t>(late);
    m_nFrameTime = frameTime;
    m_nWaitAverage = 3 * m_nWaitAverage / 4;
    m_nFrameAverage = static_cast<int32_t>((int64_t{frameTime} + 3 * int64_t{m_nFrameAverage}) / 4);
    m_nLastDraw = now;
    m_nEarliness = static_cast<int32_t>(std::min<int64_t>(m_nEarliness, late));
    return drawNow;
  }
  ++m_nNormal;
  m_nFrameAverage = duration;
  // The lead is zero or negative and limited to one frame length, so start never moves later.
  start += std::max(m_nEarliness, -m_nFrameAverage);
  m_nWaitAverage = wait;
  if (late < 0) {
    // The wait is still ahead, so these figures come from the planned start; OnWaitEnd replaces
    // them with measured ones.
    m_nFrameTime = static_cast<int32_t>(RenderTimingClamp(start - m_nLastDraw));
    m_nLastDraw = start;
    m_nLateness = static_cast<int32_t>(RenderTimingClamp(start - m_nDecisionStamp));
    return waitForTime;
  }
  m_nFrameTime = frameTime;
  m_nLastDraw = now;
  m_nLateness = static_cast<int32_t>(late);
  return drawNow;
}

void ZGLDSRenderTiming::OnWaitEnd(uint32_t tickMs, int64_t streamStart) {
  const uint32_t tick = tickMs * 10000u;
  if (m_nDecisionStamp == 0) {
    m_nLateness = m_nFrameTime = 0;
  } else {
    m_nLateness = static_cast<int32_t>(m_nClockOffset + tick - streamStart - m_nDecisionStamp);
    m_nFrameTime = static_cast<int32_t>(tick - static_cast<uint32_t>(m_nDecisionStamp));
  }
  m_nDecisionStamp = tick;
}

// Sums are in milliseconds. Lateness beyond a second counts as one second, so a single stall
// cannot swamp the statistics, and the first frames are left out.
void ZGLDSRenderTiming::OnRenderStart() {
  const int64_t lateMs = m_nLateness / 10000;
  if (std::llabs(lateMs) > 1000) {
    if (m_nFramesDrawn >= 2) {
      m_nLatenessSum += lateMs > 0 ? 1000 : -1000;
      m_nLatenessSquareSum += 1000000;
    }
  } else if (m_nFramesDrawn > 1) {
    m_nLatenessSum += lateMs;
    m_nLatenessSquareSum += lateMs * lateMs;
  }
  if (m_nFramesDrawn > 2) {
    int64_t frameMs = m_nFrameTime / 10000;
    if (frameMs > 1000 || frameMs < 0) {
      frameMs = 1000;
    }
    m_nFrameTimeSum += frameMs;
    m_nFrameTimeSquareSum += frameMs * frameMs;
  }
  ++m_nFramesDrawn;
}

void ZGLDSRenderTiming::OnRenderEnd(int64_t renderTime) {
  const auto last = static_cast<int32_t>(std::clamp<int64_t>(renderTime, 0, lateClamp));
  // Without an average yet, the first measurement starts it.
  if (m_nRenderAverage == 0 || last < 2 * m_nRenderAverage || last < 2 * m_nLastRender) {
    m_nRenderAverage = static_cast<int32_t>((int64_t{last} + 3 * int64_t{m_nRenderAverage}) / 4);
  }
  // Stored even when the average skipped the value, so a lone spike is ignored but a lasting
  // slowdown gets in: with both at 20000, a first 100000 is skipped and a second raises the
  // average to 40000.
  m_nLastRender = last;
}

void ZGLDSRenderTiming::ResetStreamingTimes() {
  m_nDecisionStamp = 0;
  m_nLastDraw = -1000;
  m_nEarliness = m_nWaitAverage = 0;
  // Negative means no average yet, which keeps the quality proportion at 1000 until a frame length
  // is known.
  m_nFrameAverage = -1;
  m_nFrameDuration = m_nNormal = 0;
  m_nRenderAverage = m_nLastRender = 0;
  m_nThrottle = 0;
  m_nFramesDropped = m_nFramesDrawn = 0;
  m_nLateness = m_nFrameTime = 0;
  m_nLatenessSum = m_nLatenessSquareSum = m_nFrameTimeSum = m_nFrameTimeSquareSum = 0;
}

void ZGLDSRenderTiming::Notify(int32_t proportion) {
  const int32_t p = std::max(proportion, 0);
  // The throttle grows as the proportion falls: 0 from 1000 up, 3516 at 999, 253028 at 500.
  m_nThrottle.store(p >= 1000 ? 0 : 388880000 / (p + 167) - 330000, std::memory_order_relaxed);
}

int32_t ZGLDSRenderTiming::GetAverageFrameRate(double streamingMs) const {
  return streamingMs < 1e-8 ? 0 : static_cast<int32_t>(std::lround(m_nFramesDrawn * 100000.0 / streamingMs));
}

int32_t ZGLDSRenderTiming::StandardDeviation(bool clockSet, int64_t squareSum, int64_t sum, int32_t n) {
  if (!clockSet || n <= 1) {
    return 0;
  }
  // Sample variance from running sums: 10, 20 and 30 give (1400 - 3600 / 3) / 2 = 100, so a
  // deviation of 10. Rounding can push it slightly below zero, hence the floor before the root.
  const double variance = (double(squareSum) - double(sum) * double(sum) / n) / (n - 1);
  return static_cast<int32_t>(std::lround(std::sqrt(std::max(variance, 0.0))));
}

int32_t ZGLDSRenderTiming::GetJitter(bool clockSet) const {
  return StandardDeviation(clockSet, m_nFrameTimeSquareSum, m_nFrameTimeSum, m_nFramesDrawn - 2);
}

int32_t ZGLDSRenderTiming::GetAverageSyncOffset(bool clockSet) const {
  return clockSet && m_nFramesDrawn > 1 ? static_cast<int32_t>(m_nLatenessSum / (m_nFramesDrawn - 1)) : 0;
}

int32_t ZGLDSRenderTiming::GetDeviationSyncOffset(bool clockSet) const {
  return StandardDeviation(clockSet, m_nLatenessSquareSum, m_nLatenessSum, m_nFramesDrawn - 1);
}

}  // namespace ZorvikGL
