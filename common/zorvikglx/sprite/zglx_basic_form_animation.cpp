// ZorvikGL::ZGLBasicForm::ItemAnimation.
#include "common/zorvikglx/sprite/zglx_basic_form_animation.h"

#include <algorithm>
#include <cmath>

namespace ZorvikGL {

// Plays keyframed motion on one form item. The constructor seeds four parallel tracks with the
// item's current values, and AddKey extends each by three points, so n segments use 3n + 1 points
// and neighbouring segments share an end point. OnTick turns elapsed time into a segment and a
// fraction, from which Apply evaluates the curves and writes the item's fields. Flush jumps to the
// last points.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLBasicForm::ItemAnimation, "ZorvikGL::ZGLBasicForm::ItemAnimation",
                            ZGLBasicForm::TimerListener)

namespace {

// Appends the two control points and the end point of one eased segment.
void AppendEased(std::vector<S2DVector>& track, const S2DVector* target, float ease1, float ease2) {
  // Copied by value, because push_back may move the track's storage. From 0 to 30, eases of 1 and
  // 1 give 0, 10, 20, 30, which is linear; an ease1 of 0 puts the first control point on the
  // start.
  const S2DVector p0 = track.back();
  const S2DVector p3 = target != nullptr ? *target : p0;
  const float dx = (p3.x - p0.x) / 3.0f;
  const float dy = (p3.y - p0.y) / 3.0f;
  track.push_back({p0.x + dx * ease1, p0.y + dy * ease1});
  track.push_back({p3.x - dx * ease2, p3.y - dy * ease2});
  track.push_back(p3);
}

struct Bernstein {
  float w[4];
  explicit Bernstein(float t) {
    const float u = 1.0f - t;
    w[0] = u * u * u;
    w[1] = 3.0f * t * u * u;
    w[2] = 3.0f * t * t * u;
    w[3] = t * t * t;
  }
  float Of(const float* v) const { return w[0] * v[0] + w[1] * v[1] + w[2] * v[2] + w[3] * v[3]; }
  S2DVector Of(const S2DVector* v) const {
    return {w[0] * v[0].x + w[1] * v[1].x + w[2] * v[2].x + w[3] * v[3].x,
            w[0] * v[0].y + w[1] * v[1].y + w[2] * v[2].y + w[3] * v[3].y};
  }
};

// The opacity track really holds transparency divided by 256, so 0.5 becomes 128. Negative values
// become 0, while values above 1 pass through as more than 256.
int32_t TransparencyOf(float opacity) { return static_cast<int32_t>(std::lround(std::max(opacity, 0.0f) * 256.0f)); }

}  // namespace

ZGLBasicForm::ItemAnimation::ItemAnimation(Item* item) {
  if (item == nullptr) {
    // AddKey and AppendEased read back() of each track, so even an animation without an item needs
    // one starting point.
    m_position.push_back({0.0f, 0.0f});
    m_zoom.push_back({1.0f, 1.0f});
    m_rotation.push_back(0.0f);
    m_opacity.push_back(0.0f);
    return;
  }
  m_refItem.Attach(item);
  m_position.push_back(item->m_position);
  m_zoom.push_back(item->m_zoom);
  m_rotation.push_back(item->m_rotation);
  m_opacity.push_back(static_cast<float>(item->m_nTransparency) / 256.0f);
}

void ZGLBasicForm::ItemAnimation::AddKey(int32_t msecDuration, const S2DVector* position,
                                         const int32_t* transparency, const S2DVector* zoom, float ease1,
                                         float ease2) {
  m_durations.push_back(msecDuration);
  AppendEased(m_position, position, ease1, ease2);
  AppendEased(m_zoom, zoom, ease1, ease2);
  const float rotation = m_rotation.back();
  m_rotation.insert(m_rotation.end(), 3, rotation);
  const float v0 = m_opacity.back();
  const float v1 = transparency != nullptr ? static_cast<float>(*transparency) / 256.0f : v0;
  m_opacity.push_back(v0 + (v1 - v0) / 3.0f);
  m_opacity.push_back(v1 - (v1 - v0) / 3.0f);
  m_opacity.push_back(v1);
}

int ZGLBasicForm::ItemAnimation::OnTick(ZGLBasicForm*, uint32_t msecElapsed) {
  Item* item = m_refItem.Get();
  if (item == nullptr) {
    return tickDelete;
  }
  m_nTime += msecElapsed;
  // Leftover time carries into the next segment: with durations 100 and 200, a tick from 90 by 30
  // lands in segment 1 at time 20, fraction 0.1. A zero duration is stepped over here, so the
  // division below never meets one.
  while (m_nSegment < m_durations.size() && m_nTime >= m_durations[m_nSegment]) {
    m_nTime -= m_durations[m_nSegment];
    ++m_nSegment;
  }
  if (m_nSegment >= m_durations.size()) {
    Flush();
    return tickDelete;
  }
  Apply(item, static_cast<float>(m_nTime) / static_cast<float>(m_durations[m_nSegment]));
  return tickKeep;
}

void ZGLBasicForm::ItemAnimation::Apply(Item* item, float t) const {
  const Bernstein weights(t);
  const size_t first = 3 * static_cast<size_t>(m_nSegment);
  item->m_position = weights.Of(&m_position[first]);
  item->m_zoom = weights.Of(&m_zoom[first]);
  item->m_rotation = weights.Of(&m_rotation[first]);
  item->m_nTransparency = TransparencyOf(weights.Of(&m_opacity[first]));
}

int ZGLBasicForm::ItemAnimation::Flush() {
  Item* item = m_refItem.Get();
  if (item == nullptr) {
    return tickDelete;
  }
  item->m_position = m_position.back();
  item->m_zoom = m_zoom.back();
  item->m_rotation = m_rotation.back();
  item->m_nTransparency = TransparencyOf(m_opacity.back());
  return tickDelete;
}

}  // namespace ZorvikGL
