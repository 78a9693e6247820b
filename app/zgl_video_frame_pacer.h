// ZorvikGL::ZGLVideoFramePacer: when a client's next video round is due.
// Each round is due one frame interval after the previous one was due, not
// after the previous capture ended, so a 33 ms interval gives 30 rounds a
// second however long the capture and coding take, and a change on the
// screen waits half an interval on average. Due times lie on a grid of whole
// intervals of one clock shared by the process, so clients with the same
// interval come due together and share one capture of their target. A round
// late by a whole interval or more waits for the next point of the grid
// instead of hurrying to catch up.
#pragma once

#include <cstdint>

namespace ZorvikGL {

class ZGLVideoFramePacer {
 public:
  // Milliseconds of the clock the grid lies on (the engine's stopwatch
  // counter, counted from the first call in the process).
  static double Now();

  // At now (ms) with interval (ms): 0 when the next round is due (always
  // with an interval of 0), else the milliseconds until it, at least 1 and at
  // most longest.
  unsigned GetPause(double now, uint32_t interval, unsigned longest) const;
  // Starts the round that is due: it takes its due time, or the grid point
  // that now falls in when it is late by an interval or more (now itself
  // with an interval of 0), and the next is due on the grid after that.
  void BeginRound(double now, uint32_t interval);
  // The due time the last round took (ms).
  double GetRoundTime() const { return m_rRound; }
  // The next round is due at once (video begins).
  void Reset() { m_rDue = 0; }

 private:
  double m_rDue = 0;
  double m_rRound = 0;
};

}  // namespace ZorvikGL
