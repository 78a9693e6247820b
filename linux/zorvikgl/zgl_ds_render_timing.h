// ZorvikGL::ZGLDSRenderTiming: how the render media player's frame sink
// decides, for each frame, to draw it at once, wait for its time or drop
// it, from running averages of how late frames come, how long drawing takes
// and how long the sink waits; the throttle the decoder's quality messages
// set; and the playback statistics (frames drawn and dropped, frame rate,
// jitter, sync offset).
//
// A plain integer class: times are in 100-ns units unless said, the clock
// readings are passed in, and the caller measures drawing and sleeps the
// throttle. Averages take a period of 4 (new = (sample + 3 × old) ÷ 4).
// One thread at a time, but for Notify, a single 32-bit store that readers
// see whole.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

class ZORVIK_API ZGLDSRenderTiming {
 public:
  // Where the timing reports how late frames are: the decoder, which can
  // skip work while late.
  class QualitySink {
   public:
    virtual ~QualitySink() = default;
    // type 0 (famine) or 1 (flood); proportion in thousandths of the full
    // rate; late and timestamp in 100-ns units. True when the sink handles
    // the quality itself.
    virtual bool NotifyQuality(int type, int32_t proportion, int64_t late, int64_t timestamp) = 0;
  };

  enum Decision { drawNow, waitForTime, dropFrame };

  // The monitor's bias: frames are scheduled this much early.
  static constexpr int64_t monitorBias = 80000;
  static constexpr int64_t lateClamp = 500000000;

  // start and end: the frame's times (start may be moved earlier when the
  // result is waitForTime); a dropped frame is counted. clockTime: the reference clock; tickMs: the
  // monotonic millisecond count; streamStart: the clock time at which the
  // stream's time 0 plays.
  Decision DecideSampleTiming(int64_t& start, int64_t& end, bool discontinuity, int64_t clockTime, uint32_t tickMs,
                              int64_t streamStart);
  void OnWaitEnd(uint32_t tickMs, int64_t streamStart);
  void OnRenderStart();
  // renderTime: what converting and drawing the frame took.
  void OnRenderEnd(int64_t renderTime);
  void ResetStreamingTimes();
  // A quality message's proportion (thousandths): 1000 or more clears the
  // throttle; below 0 counts as 0.
  void Notify(int32_t proportion);
  void SetSink(QualitySink* sink) { m_pSink = sink; }

  // The pause after each frame, in 100-ns units.
  int32_t GetThrottle() const { return m_nThrottle.load(std::memory_order_relaxed); }
  int32_t GetFramesDropped() const { return m_nFramesDropped; }
  int32_t GetFramesDrawn() const { return m_nFramesDrawn; }
  // Frames per 100 seconds over streamingMs of streaming.
  int32_t GetAverageFrameRate(double streamingMs) const;
  // In milliseconds; clockSet: the sink has a reference clock.
  int32_t GetJitter(bool clockSet) const;
  int32_t GetAverageSyncOffset(bool clockSet) const;
  int32_t GetDeviationSyncOffset(bool clockSet) const;
  int32_t GetRenderAverage() const { return m_nRenderAverage; }

 private:
  static int32_t StandardDeviation(bool clockSet, int64_t squareSum, int64_t sum, int32_t n);
  int32_t SendQualityMessage(int64_t late, int64_t streamTime, bool& handled);

  QualitySink* m_pSink = nullptr;
  int64_t m_nDecisionStamp = 0;
  int64_t m_nLastDraw = -1000;
  int64_t m_nClockOffset = 0;
  int32_t m_nEarliness = 0;
  int32_t m_nWaitAverage = 0;
  int32_t m_nFrameAverage = -1;
  int32_t m_nFrameDuration = 0;
  int32_t m_nNormal = 0;
  int32_t m_nRenderAverage = 0;
  int32_t m_nLastRender = 0;
  std::atomic<int32_t> m_nThrottle{0};
  int32_t m_nFramesDropped = 0;
  int32_t m_nFramesDrawn = 0;
  int32_t m_nLateness = 0;
  int32_t m_nFrameTime = 0;
  int64_t m_nLatenessSum = 0;
  int64_t m_nLatenessSquareSum = 0;
  int64_t m_nFrameTimeSum = 0;
  int64_t m_nFrameTimeSquareSum = 0;
};

}  // namespace ZorvikGL
