// Deadline pacing of the video rounds.
#include "app/zgl_video_frame_pacer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_stopwatch.h"

namespace ZorvikGL {

double ZGLVideoFramePacer::Now() {
  static const SSystem::SStopwatch s_epoch;
  return s_epoch.GetMilliSecReal();
}

unsigned ZGLVideoFramePacer::GetPause(double now, uint32_t interval, unsigned longest) const {
  if (interval == 0 || now >= m_rDue) {
    return 0;
  }
  return static_cast<unsigned>(std::clamp<double>(std::ceil(m_rDue - now), 1, std::max(longest, 1u)));
}

void ZGLVideoFramePacer::BeginRound(double now, uint32_t interval) {
  m_bChange = false;
  if (interval == 0) {
    m_rRound = m_rDue = now;
    return;
  }
  // The grid point after the round's time is after now too: on time, the
  // round's time is its due time (at most now); late, the grid point now
  // falls in.
  const double step = interval;
  m_rRound = std::max(std::min(m_rDue, now), std::floor(now / step) * step);
  // The first grid point a whole interval after the round: the next one
  // after a round on the grid; after one off it (a change round), the one
  // after that, so that no round follows closer than an interval.
  m_rDue = std::ceil((m_rRound + step) / step - 1e-9) * step;
}

void ZGLVideoFramePacer::NoteChange(double now) {
  if (!m_bChange) {
    m_bChange = true;
    m_rChange = now;
  }
}

void ZGLVideoFramePacer::BeginChangeRound(uint32_t interval) {
  m_rRound = std::max(m_rDue, m_rChange);
  m_rDue = m_rRound + interval;
  m_bChange = false;
}

}  // namespace ZorvikGL
