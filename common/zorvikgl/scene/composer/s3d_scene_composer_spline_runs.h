// The runs of a "spline" track: the smooth pieces through consecutive
// keyframes that the vector and scalar sequencers build splines through.
//
// Runs are laid out as baking meets the intervals that write entries: when
// such an interval is not inside the current run, a new run starts there.
// Past an empty interval whose later keyframes repeat its frame the start
// moves on; the knots are the start interval's first keyframe's frame and
// those of the keyframes after it, up to (not including) one whose frame
// equals the previous knot, up to and including one with the corner flag,
// and up to the last keyframe. A run of k knots covers k − 1 intervals from
// its start, interval start + j on spline segment j; a run of one knot (an
// empty interval) is that keyframe's constant.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/zorvikgl/render3d/s3d_cubic_spline.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DComposerSplineRuns {
 public:
  using KeyFrameParam = S3DSceneComposer::Sequencer::KeyFrameParam;

  struct Run {
    uint32_t firstKey;  // the keyframe of the first knot
    uint32_t knots;     // consecutive keyframes from firstKey
    uint32_t start;     // the first interval covered (firstKey + 1)
  };

  // Lays the runs out over keys[0 … n − 1] (n ≥ 2).
  void Build(const KeyFrameParam* keys, uint32_t n);
  void Clear();

  const std::vector<Run>& GetRuns() const { return m_runs; }
  // The run interval i is evaluated on, or −1 (an interval that writes no
  // entry has none).
  int32_t RunOf(uint32_t interval) const {
    return interval < m_runOfInterval.size() ? m_runOfInterval[interval] : -1;
  }
  // The spline segment of interval i in its run.
  uint32_t SegmentOf(uint32_t interval, const Run& run) const {
    return interval > run.start ? interval - run.start : 0;
  }
  // The frame position of interval i at eased position s.
  static double PositionOf(const KeyFrameParam* keys, uint32_t interval, double s) {
    const double a = keys[interval - 1].iFrame;
    const double b = keys[interval].iFrame;
    return a + s * (b - a);
  }

 private:
  Run LayOut(const KeyFrameParam* keys, uint32_t n, uint32_t interval) const;

  std::vector<Run> m_runs;
  std::vector<int32_t> m_runOfInterval;
};

// The runs of a track with one spline per run through Width components:
// natural cubic splines for one (scalars), the vector splines for three.
template <unsigned Width>
class S3DComposerSplineTrack {
  static_assert(Width == 1 || Width == 3, "scalar and vector tracks");
  using Spline = std::conditional_t<Width == 1, S3DCubicSpline, S3DVectorSpline>;

 public:
  using KeyFrameParam = S3DComposerSplineRuns::KeyFrameParam;

  // Lays the runs of keys[0 … n − 1] out and builds their splines, key k's
  // components from value(k, out).
  template <class Value>
  void Prepare(const KeyFrameParam* keys, uint32_t n, Value value) {
    Clear();
    m_runs.Build(keys, n);
    m_splines.resize(m_runs.GetRuns().size());
    for (size_t r = 0; r < m_splines.size(); ++r) {
      const S3DComposerSplineRuns::Run& run = m_runs.GetRuns()[r];
      auto values = std::make_unique<double[][Width]>(run.knots);
      auto knots = std::make_unique<double[]>(run.knots);
      for (uint32_t k = 0; k < run.knots; ++k) {
        value(run.firstKey + k, values[k]);
        knots[k] = keys[run.firstKey + k].iFrame;
      }
      if constexpr (Width == 1) {
        m_splines[r].BuildNatural(&values[0][0], knots.get(), run.knots);
      } else {
        m_splines[r].Build(values.get(), knots.get(), run.knots);
      }
    }
  }
  void Clear() {
    m_runs.Clear();
    m_splines.clear();
    m_splines.shrink_to_fit();
  }
  // Whether interval i has a run to be evaluated on.
  bool Has(uint32_t interval) const {
    const int32_t r = m_runs.RunOf(interval);
    return r >= 0 && static_cast<size_t>(r) < m_splines.size();
  }
  // Interval i's value at eased position s (Has(i) must hold).
  void Evaluate(const KeyFrameParam* keys, uint32_t interval, double s, double out[Width]) const {
    const auto r = static_cast<size_t>(m_runs.RunOf(interval));
    const S3DComposerSplineRuns::Run& run = m_runs.GetRuns()[r];
    const double position = S3DComposerSplineRuns::PositionOf(keys, interval, s);
    const uint32_t segment = m_runs.SegmentOf(interval, run);
    if constexpr (Width == 1) {
      out[0] = SegmentAt(m_splines[r], position, segment);
    } else {
      m_splines[r].EvaluateSegment(position, segment, out);
    }
  }

 private:
  // Segment j of a natural spline (its last record past the end) at position.
  static double SegmentAt(const S3DCubicSpline& spline, double position, uint32_t j) {
    if (spline.GetLength() == 0) {
      return 0.0;
    }
    const S3DCubicSplineSegment& at = spline[j < spline.GetLength() ? j : spline.GetLength() - 1];
    const double t = position - at.x;
    return ((at.a3 * t + at.a2) * t + at.a1) * t + at.y;
  }

  S3DComposerSplineRuns m_runs;
  std::vector<Spline> m_splines;  // one per run
};

}  // namespace ZorvikGL
