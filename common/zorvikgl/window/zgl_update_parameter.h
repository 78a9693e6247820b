// The frame-pacing record with which a caller drives a window's synchronous
// update: after each update it sleeps so that updates come at the frame rate,
// and lets late frames count for up to four.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

// The clock and sleep the pacing uses (the engine's millisecond clock and a
// real sleep unless a test gives its own).
struct ZGLPaceClock {
  uint64_t (*now)(void* user);
  void (*sleep)(void* user, uint32_t milliseconds);
  void* user;
};

// 32 bytes, little-endian, as scripts hold it in a structure of their own.
struct ZORVIK_API ZGLUpdateParameter {
  static constexpr uint32_t flagVerticalSync = 1;  // wait for the vertical sync
  static constexpr uint32_t flagWaitFrames = 2;    // pacing on

  uint32_t flags;
  uint32_t reserved;
  int32_t frameRate;         // frames per second; 0 or less turns pacing off
  int32_t framesPerUpdate;   // adapted, 1 to 4 (0 is read as 1)
  uint64_t previousTime;     // engine milliseconds of the previous call
  uint32_t previousDuration; // drawing time of the previous frame in ms
  int32_t error;             // accumulated timing error in ms, within ±4000 / frameRate

  // Paces one update whose drawing took work ms on a monitor of rate Hz (0
  // unknown): sleeps the rest of the frame period, adapts the frames per
  // update and the error. All integer arithmetic.
  void Pace(uint32_t work, int rate);
  void Pace(uint32_t work, int rate, const ZGLPaceClock& clock);
};

static_assert(sizeof(ZGLUpdateParameter) == 32, "scripts hold the record as 32 bytes");
static_assert(offsetof(ZGLUpdateParameter, frameRate) == 8 && offsetof(ZGLUpdateParameter, previousTime) == 16 &&
                  offsetof(ZGLUpdateParameter, error) == 28,
              "field offsets are part of the scripts' structure");

}  // namespace ZorvikGL
