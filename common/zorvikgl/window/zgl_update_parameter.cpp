// Frame pacing of synchronous window updates.
#include "common/zorvikgl/window/zgl_update_parameter.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/system/s_platform_services.h"

namespace ZorvikGL {
namespace {

constexpr int32_t kMaxFramesPerUpdate = 4;

uint64_t EngineMilliSec(void*) { return SSystem::CurrentMilliSec(); }

void SleepMilliSec(void*, uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Frames that ms milliseconds hold at rate frames per second, rounded up
// from 0.1 frame on.
uint32_t ElapsedFrames(uint32_t rate, uint32_t ms) { return uint32_t((uint64_t(rate) * ms + 900) / 1000); }

// Frames needed for a frame that took ms (plus a margin) at rate, rounded up.
uint32_t FramesForDuration(uint32_t rate, uint32_t ms, uint32_t margin) {
  return uint32_t(((uint64_t(ms) + margin) * rate + 999) / 1000);
}

}  // namespace

void ZGLUpdateParameter::Pace(uint32_t work, int rate) {
  Pace(work, rate, ZGLPaceClock{EngineMilliSec, SleepMilliSec, nullptr});
}

void ZGLUpdateParameter::Pace(uint32_t work, int rate, const ZGLPaceClock& clock) {
  const uint64_t now = clock.now(clock.user);
  uint32_t elapsed = uint32_t(now - previousTime);
  previousTime = now;
  // A negative rate would divide into nonsense: it turns pacing off as 0 does.
  if (frameRate <= 0 || (flags & flagWaitFrames) == 0) {
    previousDuration = work;
    return;
  }
  const uint32_t fps = uint32_t(frameRate);
  if (framesPerUpdate <= 0) {
    framesPerUpdate = 1;
  }
  const uint32_t target = (uint32_t(framesPerUpdate) * 1000 + fps / 2) / fps;
  int32_t remain = int32_t(target - uint32_t(error) - elapsed);
  if (remain < 0) {
    const uint32_t needed = ElapsedFrames(fps, elapsed);
    if (uint32_t(framesPerUpdate) < needed) {
      framesPerUpdate = int32_t(std::min<uint32_t>(needed, kMaxFramesPerUpdate));
    }
    framesPerUpdate = std::min(framesPerUpdate, kMaxFramesPerUpdate);
  } else {
    if ((flags & flagVerticalSync) != 0) {
      remain = rate != 0 ? remain - 500 / rate : remain >> 1;
    } else {
      remain -= 1;
    }
    if (remain > 0) {
      clock.sleep(clock.user, uint32_t(remain));
      const uint64_t woke = clock.now(clock.user);
      elapsed += uint32_t(woke - previousTime);
      previousTime = woke;
    }
    if (framesPerUpdate <= 1) {
      framesPerUpdate = 1;
    } else {
      const uint32_t margin = fps < 120 ? 3 : 1;
      const uint32_t frames = std::max(FramesForDuration(fps, previousDuration, margin),
                                       FramesForDuration(fps, work, margin));
      if (frames < uint32_t(framesPerUpdate)) {
        framesPerUpdate = int32_t(frames);
      }
    }
  }
  const int32_t e = int32_t(elapsed + uint32_t(error) - target);
  const int32_t limit = int32_t(4000 / fps);
  error = std::clamp(e - (e >> 3), -limit, limit);
  previousDuration = work;
}

}  // namespace ZorvikGL
