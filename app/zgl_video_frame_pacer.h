// ZorvikGL::ZGLVideoFramePacer: when a client's next video round is due.
// Each round is due one frame interval after the previous one was due, not
// after the previous capture ended, so a 33 ms interval gives 30 rounds a
// second however long the capture and coding take, and a change on the
// screen waits half an interval on average. Due times lie on a grid of whole
// intervals of one clock shared by the process, so clients with the same
// interval come due together and share one capture of their target. A round
// late by a whole interval or more waits for the next point of the grid
// instead of hurrying to catch up.
//
// Where the display reports changes, a round runs only when something asks
// for it (a change, a refresh, blocks owed to the client): the first reason
// seen since the last round is noted, and the round comes at the later of
// that moment and one interval after the last round. A change after a quiet
// spell thus starts a round at once, changes that keep coming give a round
// every interval on the deadline, and rounds never come closer than an
// interval.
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
  // with an interval of 0), and the next is due on the first point of the
  // grid at least an interval after that.
  void BeginRound(double now, uint32_t interval);
  // A reason for a round seen at now; the first since the last round counts.
  void NoteChange(double now);
  bool IsChangeNoted() const { return m_bChange; }
  // Starts the round a noted reason asks for, once GetPause gives 0: it
  // takes the later of its due time and the moment the reason was noted,
  // and the next is due an interval after it.
  void BeginChangeRound(uint32_t interval);
  // The due time the last round took (ms).
  double GetRoundTime() const { return m_rRound; }
  // The next round is due at once (video begins).
  void Reset() {
    m_rDue = 0;
    m_bChange = false;
  }

 private:
  double m_rDue = 0;
  double m_rRound = 0;
  bool m_bChange = false;
  double m_rChange = 0;
};

}  // namespace ZorvikGL
