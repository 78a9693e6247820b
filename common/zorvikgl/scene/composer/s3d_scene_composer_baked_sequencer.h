// What the four baking sequencers (matrix, rotation, vector, scalar) share:
// the values parallel to the keyframes, the per-frame values baked from the
// keyframe intervals, their "sequence" element and the operations that fill
// them directly. Self supplies:
//   static T NewValue()                         value of a new keyframe
//   T IntervalValue(keys, i, s) const          interval i's value at s
//   void PrepareIntervals()                     before a bake (spline runs)
//   static constexpr uint32_t kFrameNumbers     doubles per per-frame text
//   static T DecodeFrame(const double*)         a per-frame text's value
//   static void EncodeFrame(SString&, const T&) appends one
//   static T BlendFrames(a, b, t)               between two per-frame values
// (Self befriends this template for them).
// Every change of a keyframe value, an insertion and a removal unbake;
// changing the default does not.
#pragma once

#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_frame_table.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_value_track.h"

namespace ZorvikGL {

template <class Self, class T>
class S3DComposerBakedSequencer : public S3DSceneComposer::Sequencer {
 public:
  bool IsBaked() const { return m_frames.IsBaked(); }
  const S3DComposerFrameTable<T>& GetFrameTable() const { return m_frames; }
  const S3DComposerValueTrack<T>& GetValues() const { return m_values; }

  void InsertKeyFrame(uint32_t index, const KeyFrameParam& record) override {
    uint32_t position;
    if (InsertKeyFrameRecord(index, record, position)) {
      m_values.Insert(position, Self::NewValue());
      m_frames.Unbake();
    }
  }
  void RemoveKeyFrame(uint32_t index) override {
    if (index < GetKeyFrameCount()) {
      Sequencer::RemoveKeyFrame(index);
      m_values.Remove(index);
      m_frames.Unbake();
    }
  }
  void SwapKeyFrames(uint32_t i, uint32_t j) override {
    Sequencer::SwapKeyFrames(i, j);
    m_values.Swap(i, j);
  }
  void UpdateAllFrameValues() override {
    if (GetKeyFrameCount() < 2) {
      m_frames.Unbake();
      return;
    }
    OrderKeyFrames();
    self().PrepareIntervals();
    m_frames.Bake(m_arrayKeyFrames.GetData(), GetKeyFrameCount(), IntervalValues());
    self().FinishIntervals();
  }
  int ReadFrameValues(SSystem::SXMLDocument& element, int32_t) override {
    return S3DComposerFrameText::Read(element, m_frames, Self::kFrameNumbers, Self::DecodeFrame);
  }
  int WriteFrameValues(SSystem::SXMLDocument& element, int32_t) override {
    return S3DComposerFrameText::Write(element, m_frames, Self::EncodeFrame);
  }
  int SetFrameValueRange(int32_t firstFrame, uint32_t count) override {
    return m_frames.SetRange(firstFrame, count) ? 0 : 1;
  }

 protected:
  S3DComposerBakedSequencer(int32_t interpolation, const T& defaultValue)
      : Sequencer(interpolation), m_values(defaultValue) {}

  // Sets a value; a keyframe's unbakes.
  void SetValue(uint32_t index, const T& value) {
    if (m_values.Set(index, value)) {
      m_frames.Unbake();
    }
  }
  // The per-frame entry of a baked sequencer at index (held within range).
  T Entry(int64_t index) const { return m_frames.Entry(index, IntervalValues()); }
  // The value at a whole frame of a baked sequencer.
  T EntryAtFrame(int64_t frame) const { return Entry(m_frames.IndexOf(frame)); }
  // Fills the copy's own state from this one's.
  void CopyInto(Self& copy) const {
    CopyKeyFramesTo(copy);
    copy.m_values = m_values;
    copy.m_frames.CopyFrom(m_frames);
  }
  // The spans the baked entries blend: floor(x) and the next frame.
  T BlendEntries(double frame) const {
    const double x = ClampFrame(frame);
    const double f = std::floor(x);
    const double t = x - f;
    const int64_t whole = static_cast<int64_t>(f);
    T a, b;
    m_frames.EntryPair(m_frames.IndexOf(whole), m_frames.IndexOf(whole + 1), IntervalValues(), a, b);
    return Self::BlendFrames(a, b, t);
  }
  // No spline state by default.
  void PrepareIntervals() {}
  void FinishIntervals() {}

  S3DComposerValueTrack<T> m_values;
  S3DComposerFrameTable<T> m_frames;

 private:
  Self& self() { return static_cast<Self&>(*this); }
  auto IntervalValues() const {
    return [this](const KeyFrameParam* keys, uint32_t i, double s) {
      return static_cast<const Self&>(*this).IntervalValue(keys, i, s);
    };
  }
};

}  // namespace ZorvikGL
