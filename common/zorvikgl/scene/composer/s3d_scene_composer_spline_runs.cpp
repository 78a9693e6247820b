// The runs of a "spline" track.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_spline_runs.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_frame_table.h"

namespace ZorvikGL {

// Build opens a run through LayOut whenever a writing interval lies past the last one covered, and
// notes for each such interval the index of its run, which RunOf later returns.
void S3DComposerSplineRuns::Clear() {
  m_runs.clear();
  m_runs.shrink_to_fit();
  m_runOfInterval.clear();
  m_runOfInterval.shrink_to_fit();
}

S3DComposerSplineRuns::Run S3DComposerSplineRuns::LayOut(const KeyFrameParam* keys, uint32_t n,
                                                         uint32_t interval) const {
  uint32_t i = interval;
  while (i + 1 < n && keys[i - 1].iFrame == keys[i].iFrame && keys[i + 1].iFrame == keys[i].iFrame) {
    ++i;
  }
  Run run{i - 1, 1, i};
  for (uint32_t k = i; k < n; ++k) {
    // Frames 0, 10, 20, 20, 30 from interval 1 stop here at k = 3 with three knots; counting the
    // repeat would give the spline a segment of zero length.
    if (keys[k].iFrame == keys[k - 1].iFrame) {
      break;
    }
    ++run.knots;
    if ((keys[k].nFlags & S3DSceneComposer::Sequencer::keyframeCorner) != 0) {
      break;
    }
  }
  return run;
}

void S3DComposerSplineRuns::Build(const KeyFrameParam* keys, uint32_t n) {
  Clear();
  m_runOfInterval.assign(n, -1);
  int64_t covered = -1;  // the last interval of the current run
  S3DComposerBakePlan::ForEachWritingInterval(keys, n, [&](uint32_t interval) {
    if (m_runs.empty() || int64_t{interval} > covered) {
      const Run run = LayOut(keys, n, interval);
      m_runs.push_back(run);
      // Three knots from start 1 end at interval 2; a single knot gives start − 1, so an interval
      // past start opens a new run.
      covered = int64_t{run.start} + run.knots - 2;
    }
    m_runOfInterval[interval] = static_cast<int32_t>(m_runs.size() - 1);
  });
}

}  // namespace ZorvikGL
