// ZorvikGL::S3DSceneComposer::VectorSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"

namespace ZorvikGL {

// Holds vector values parallel to the keyframes and evaluates them through a table of per-frame
// values. Edits change the keyframe records first and the values after them, using one value per
// keyframe or three in the Bezier layout. GetVectorAt bakes on demand through
// UpdateAllFrameValues, which orders the keyframes, sizes the table and lets BakeRange fill it
// from IntervalValue. Inserting and removing keyframes drop the bake, so the next evaluation
// rebuilds it.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::VectorSequencer, "ZorvikGL::S3DSceneComposer::VectorSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::VectorSequencer::VectorSequencer(int32_t interpolation)
    : S3DComposerBakedSequencer(interpolation, NewValue()) {
  m_bBezierPoints = true;
}

S3DSceneComposer::VectorSequencer::~VectorSequencer() = default;

// An index without a value gives the track's default, unlike PointAt, which gives S3DVector{}.
S3DVector S3DSceneComposer::VectorSequencer::GetVectorParameter(uint32_t index) { return m_values.At(index); }

void S3DSceneComposer::VectorSequencer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SetValue(index, value);
}

// The value that stood at the position, blended with the one after it
// when there is one.
void S3DSceneComposer::VectorSequencer::InsertKeyFrame(uint32_t index, const KeyFrameParam& record) {
  uint32_t position;
  if (!InsertKeyFrameRecord(index, record, position)) {
    return;
  }
  m_frames.Unbake();
  if (HasBezierLayout()) {
    InsertBezierKeyFrame(position);
    return;
  }
  // The array has not been shifted yet, so position still addresses the old value; past the end
  // PointAt supplies S3DVector{}.
  S3DVector value = PointAt(position);
  if (m_values.Has(position + 1)) {
    value = S3DComposerTrack::Midpoint(value, m_values.At(position + 1));
  }
  m_values.Insert(position, value);
}

// Inside the point array the segment ending at the old keyframe is cut at
// its middle (de Casteljau): its points become the first half, the second
// half's last three follow, and the new keyframe is the curve's midpoint.
void S3DSceneComposer::VectorSequencer::InsertBezierKeyFrame(uint32_t position) {
  const uint32_t d = 3 * position;
  // No segment ends at the new keyframe when it is first or lies past the last point, so all three
  // of its points take one value. In front of the old first keyframe, the new segment therefore
  // has four equal points and stands still.
  if (d < 3 || d >= m_values.GetLength()) {
    m_values.Insert(d, PointAt(d), 3);
    return;
  }
  // Points p[0] to p[3] are the segment being cut. With x values 0, 0, 8, 8 the midpoints are 0,
  // 4, 8, then 2, 6, then 4, and the array becomes 0, 0, 2, 4, 6, 8, 8.
  S3DVector* p = m_values.GetData() + d - 3;
  const S3DVector p01 = S3DComposerTrack::Midpoint(p[0], p[1]);
  const S3DVector p12 = S3DComposerTrack::Midpoint(p[1], p[2]);
  const S3DVector p23 = S3DComposerTrack::Midpoint(p[2], p[3]);
  const S3DVector p012 = S3DComposerTrack::Midpoint(p01, p12);
  const S3DVector p123 = S3DComposerTrack::Midpoint(p12, p23);
  const S3DVector middle = S3DComposerTrack::Midpoint(p012, p123);
  // Saved because p[3] is overwritten by the new keyframe's value, while the old one has to
  // reappear three places further on.
  const S3DVector end = p[3];
  p[1] = p01;
  p[2] = p012;
  p[3] = middle;
  // From here on p must not be used, since inserting may move the array's storage. The old
  // keyframe's outgoing handle shifts from d + 1 to d + 4, where its new index expects it.
  m_values.Insert(d + 1, p123);
  m_values.Insert(d + 2, p23);
  m_values.Insert(d + 3, end);
}

void S3DSceneComposer::VectorSequencer::RemoveKeyFrame(uint32_t index) {
  if (index >= GetKeyFrameCount()) {
    return;
  }
  Sequencer::RemoveKeyFrame(index);
  if (HasBezierLayout()) {
    // Takes out the value, its outgoing handle and the next keyframe's incoming handle. The
    // removed keyframe's own incoming handle, at 3 * index - 1, stays and now serves the keyframe
    // that follows.
    m_values.Remove(3 * index, 3);
  } else {
    m_values.Remove(index);
  }
  m_frames.Unbake();
}

// A "bezier" keyframe moves with its value and both its handles.
void S3DSceneComposer::VectorSequencer::SwapKeyFrames(uint32_t i, uint32_t j) {
  const uint32_t count = GetKeyFrameCount();
  if (i >= count || j >= count) {
    return;
  }
  Sequencer::SwapKeyFrames(i, j);
  if (!HasBezierLayout()) {
    m_values.Swap(i, j);
    return;
  }
  m_values.Swap(3 * i, 3 * j);
  m_values.Swap(3 * i + 1, 3 * j + 1);
  // Keyframe 0 has no incoming handle, and 3 * 0 - 1 would wrap around in unsigned arithmetic.
  // Swapping keyframes 1 and 2 exchanges points 3 and 6, 4 and 7, then 2 and 5.
  if (i != 0 && j != 0) {
    m_values.Swap(3 * i - 1, 3 * j - 1);
  }
}

void S3DSceneComposer::VectorSequencer::PrepareIntervals() {
  m_spline.Clear();
  if (m_nInterpolation == interpolationSpline) {
    m_spline.Prepare(m_arrayKeyFrames.GetData(), GetKeyFrameCount(), [this](uint32_t k, double* out) {
      const S3DVector v = PointAt(k);
      out[0] = v.x;
      out[1] = v.y;
      out[2] = v.z;
    });
  }
}

// A tabled bake needs the splines no more; entries computed per frame do.
void S3DSceneComposer::VectorSequencer::FinishIntervals() {
  if (m_frames.IsTabled()) {
    m_spline.Clear();
  }
}

// Interval i runs from keyframe i - 1 to keyframe i, so i must be at least 1; s is the position
// within it. For i = 2 the Bezier case reads points 3 to 6.
S3DVector S3DSceneComposer::VectorSequencer::IntervalValue(const KeyFrameParam* keys, uint32_t i, double s) const {
  if (HasBezierLayout()) {
    const int64_t d = 3 * int64_t{i - 1};
    return S3DComposerTrack::BezierPoint(PointAt(d), PointAt(d + 1), PointAt(d + 2), PointAt(d + 3), s);
  }
  // An interval for which no spline was prepared falls back to a straight blend.
  if (m_nInterpolation != interpolationSpline || !m_spline.Has(i)) {
    return S3DComposerTrack::Blend(PointAt(i - 1), PointAt(i), s);
  }
  double out[3];
  m_spline.Evaluate(keys, i, s, out);
  return {out[0], out[1], out[2]};
}

void S3DSceneComposer::VectorSequencer::UpdateAllFrameValues() {
  const uint32_t count = GetKeyFrameCount();
  if (count < 2) {
    m_frames.Unbake();
    return;
  }
  OrderKeyFrames();
  m_frames.Size(m_arrayKeyFrames.GetData(), count);
  BakeRange(0, count - 1);
}

// Needs a table already sized by UpdateAllFrameValues, otherwise it does nothing. Intervals are
// numbered by their end keyframe: first = 1 and last = 3 fill intervals 2 and 3, and a last beyond
// the final keyframe is cut back to it.
void S3DSceneComposer::VectorSequencer::BakeRange(uint32_t first, uint32_t last) {
  const uint32_t count = GetKeyFrameCount();
  if (!m_frames.IsBaked() || count < 2 || first >= last) {
    return;
  }
  PrepareIntervals();
  m_frames.Fill(m_arrayKeyFrames.GetData(), count,
                [this](const KeyFrameParam* keys, uint32_t i, double s) { return IntervalValue(keys, i, s); },
                first + 1, last < count ? last : count - 1);
  FinishIntervals();
}

S3DVector S3DSceneComposer::VectorSequencer::BlendFrames(const S3DVector& a, const S3DVector& b, double t) {
  return S3DComposerTrack::Blend(a, b, t);
}

S3DVector S3DSceneComposer::VectorSequencer::GetVectorAt(double frame) {
  if (!IsBaked()) {
    UpdateAllFrameValues();
    // Still unbaked after the attempt means fewer than two keyframes, so there are no frames to
    // blend.
    if (!IsBaked()) {
      return m_values.GetDefault();
    }
  }
  return BlendEntries(frame);
}

void S3DSceneComposer::VectorSequencer::EncodeFrame(SSystem::SString& text, const S3DVector& value) {
  // Passes x, y and z as an array of three, which relies on them lying next to each other in that
  // order.
  S3DComposerText::AppendFixed(text, &value.x, 3);
}

int S3DSceneComposer::VectorSequencer::SetFrameVector(int32_t frame, const S3DVector& value) {
  return m_frames.SetFrame(frame, value);
}

S3DSceneComposer::Sequencer* S3DSceneComposer::VectorSequencer::Duplicate() {
  auto* copy = new VectorSequencer(m_nInterpolation);
  CopyInto(*copy);
  // The spline belongs to this class and is copied here, because frames computed on demand still
  // evaluate it.
  copy->m_spline = m_spline;
  return copy;
}

}  // namespace ZorvikGL
