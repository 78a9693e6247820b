// Lightning paths: source segments cut into short steps, each point pushed
// sideways by a wandering wave and a zigzag jitter drawn from the caller's
// generator state.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"

namespace ZorvikGL {

// InitThunderPath must run first: it sets the wave pair, the distance and the last source point
// that AddThunderPoint continues from. DropFirstSegment later trims the front and renumbers what
// is left, so a path can keep growing at its end. Points and parameters are appended together,
// entry for entry. The shape depends on the order of draws from the state, so an added or removed
// draw changes what follows.
double S3DMeshShaper::ThunderContext::Draw(int32_t& state, double amplitude) {
  // Multiplied as unsigned so that overflow wraps modulo 2^32; the same product in signed
  // arithmetic would be undefined.
  state = int32_t(uint32_t(state) * 251u + 9685387u);
  return double(state) * amplitude * (1.0 / 2147483648.0);
}

void S3DMeshShaper::ThunderContext::InitThunderPath(int32_t& state, const double start[3],
                                                    const THUNDER_SHAPE& shape) {
  m_points.SetLength(0);
  m_parameters.SetLength(0);
  m_wave[0] = Draw(state, shape.waveAmplitude);
  m_wave[1] = Draw(state, shape.waveAmplitude);
  m_previousWave[0] = Draw(state, shape.waveAmplitude);
  m_previousWave[1] = Draw(state, shape.waveAmplitude);
  m_distance = 0;
  for (int i = 0; i < 3; ++i) m_lastSource[i] = float(start[i]);
  // The start is stored without wave or jitter, so the path begins exactly there.
  m_points.Add({m_lastSource[0], m_lastSource[1], m_lastSource[2], 0});
  m_parameters.Add(0.0);
  m_nSourceCount = 1;
}

namespace s3d_thunder_detail {

// The two unit vectors across segment d: U horizontal, W leaning upward.
void OffsetFrame(const float d[3], float U[3], float W[3]) {
  const float h = float(std::sqrt(double(d[0] * d[0] + d[2] * d[2])));
  const float L = float(std::sqrt(double(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
  if (h <= 1e-10f) {
    U[0] = 1, U[1] = 0, U[2] = 0;
  } else {
    U[0] = d[2] / h, U[1] = 0, U[2] = -d[0] / h;
  }
  if (L <= 1e-10f) {
    W[0] = 0, W[1] = 1, W[2] = 0;
  } else if (h <= 1e-10f) {
    // A vertical segment has no horizontal part to divide by: d = (0, 2, 0) gives U = (1, 0, 0)
    // and W = (0, 0, -1).
    W[0] = 0, W[1] = h / L, W[2] = -d[1] / L;
  } else {
    W[0] = -d[0] * d[1] / (h * L), W[1] = h / L, W[2] = -d[2] * d[1] / (h * L);
  }
}

// e / step rounded half to even, then kept within 1 … 16.
unsigned StepCount(double e, double step) {
  const double quotient = std::nearbyint(e / step);
  // A zero step gives infinity or NaN, which must not reach the unsigned cast. A quotient rounded
  // to 0, as 0.4 is, still yields one step, so the segment gets its end point.
  if (!std::isfinite(quotient) || quotient == 0) return 1;
  if (quotient > 16 || quotient < 0) return 16;
  return unsigned(quotient);
}

}  // namespace s3d_thunder_detail

using namespace s3d_thunder_detail;

void S3DMeshShaper::ThunderContext::AddThunderPoint(int32_t& state, const double point[3],
                                                    const THUNDER_SHAPE& shape) {
  const float p[3] = {float(point[0]), float(point[1]), float(point[2])};
  const float d[3] = {p[0] - m_lastSource[0], p[1] - m_lastSource[1], p[2] - m_lastSource[2]};
  const float e = float(std::sqrt(double(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
  // The negated test also rejects NaN. The last source point stays put, so tiny moves add up until
  // one is long enough.
  if (!(e >= 1e-7f)) {
    return;
  }
  float U[3], W[3];
  OffsetFrame(d, U, W);
  const unsigned n = StepCount(e, shape.zigzagStep);
  double previousH = 0;
  for (unsigned i = 1; i <= n; ++i) {
    const double H = double(i) / n;
    m_distance += (H - previousH) * e;
    previousH = H;
    // The old target becomes the starting value before a new one is drawn, so the wave runs on
    // without a jump. With waveLength 10, a distance of 23 wraps to 3 with a single new pair.
    if (m_distance > shape.waveLength) {
      m_previousWave[0] = m_wave[0];
      m_previousWave[1] = m_wave[1];
      m_wave[0] = Draw(state, shape.waveAmplitude);
      m_wave[1] = Draw(state, shape.waveAmplitude);
      m_distance -= std::floor(m_distance / shape.waveLength) * shape.waveLength;
    }
    const double j1 = Draw(state, shape.zigzagAmplitude);
    const double j2 = Draw(state, shape.zigzagAmplitude);
    const double f = m_distance / shape.waveLength;
    const double ou = (m_wave[0] - m_previousWave[0]) * f + m_previousWave[0] + j1;
    const double ov = (m_wave[1] - m_previousWave[1]) * f + m_previousWave[1] + j2;
    S3DVertexPosition q;
    float* out = &q.x;
    for (int k = 0; k < 3; ++k) {
      out[k] = float(m_lastSource[k] + d[k] * H + U[k] * ou + W[k] * ov);
    }
    q.w = 0;
    m_points.Add(q);
    // With the count at 1 and n = 4, the parameters are 1.25, 1.5, 1.75 and 2.
    m_parameters.Add(double(m_nSourceCount) + H);
  }
  ++m_nSourceCount;
  // The unpushed point is kept, so sideways offsets do not build up from segment to segment.
  for (int k = 0; k < 3; ++k) m_lastSource[k] = p[k];
}

void S3DMeshShaper::ThunderContext::DropFirstSegment() {
  const unsigned s = m_nSourceCount >= 1 ? 1 : 0;
  unsigned e = 0;
  while (e < m_parameters.GetLength() && m_parameters[e] < s) ++e;
  m_points.RemoveBetween(0, std::min(e, m_points.GetLength()));
  m_parameters.RemoveBetween(0, e);
  for (double& parameter : m_parameters) parameter -= s;
  m_nSourceCount -= s;
}

}  // namespace ZorvikGL
