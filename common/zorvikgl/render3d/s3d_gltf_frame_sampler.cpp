// The animation sampler's frames, in pieces of node records that stock
// threads sample side by side.
#include "common/zorvikgl/render3d/s3d_gltf_frame_sampler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/system/s_parallel_procedure.h"
#include "common/system/s_platform_services.h"

namespace ZorvikGL::gltf {

namespace {

using AnimationTrack = S3DModelGLTFImporter::AnimationTrack;
using NodeRecord = S3DModelGLTFImporter::NodeRecord;
using KeyCursor = S3DModelGLTFImporter::KeyCursor;

// Below this many joint frames (and morph rows) an animation is sampled
// on the calling thread alone: a few hundred microseconds of work.
constexpr uint64_t kParallelFrames = 8192;
// Record pieces a worker: enough for the workers to even out uneven
// records without each piece's set-up showing.
constexpr size_t kPiecesPerWorker = 4;

// The first index from 1 on whose key time is not below time (the count
// of keys when there is none), for times that never decrease. Times that
// do not decrease from one call to the next go on from the index the
// cursor found last, so sampling frame after frame reads each key time
// about once; an earlier time searches the whole list.
size_t NextKey(const std::vector<double>& times, KeyCursor& cursor, double time) {
  size_t next = cursor.nNext;
  if (!(time >= cursor.rTime) || next < 1 || next > times.size()) {
    next = size_t(std::lower_bound(times.begin() + 1, times.end(), time) - times.begin());
  } else {
    while (next < times.size() && times[next] < time) {
      ++next;
    }
  }
  cursor.nNext = next;
  cursor.rTime = time;
  return next;
}

// Asks the cache for the key values that the next run of a track will
// read, as many as the run that ended at key last read from key first on:
// the tracks' values are far apart, so the processor does not foresee them
// while the other tracks and the joints of the block are worked on.
void PrefetchNextRun(const AnimationTrack& track, size_t first, size_t last) {
  const size_t components = track.nComponents;
  const size_t bytes = track.pPackedFloats != nullptr ? sizeof(float) : sizeof(double);
  const auto* base = track.pPackedFloats != nullptr ? track.pPackedFloats
                                                    : reinterpret_cast<const uint8_t*>(track.arrayValue.data());
  constexpr size_t kLine = 64;
  const size_t from = (last + 1) * components * bytes;
  const size_t to = std::min(track.nValues * bytes, from + (last + 2 - first) * components * bytes);
  for (size_t at = from; at < to; at += kLine) {
    __builtin_prefetch(base + at);
  }
}

// SampleSpans over the key values as value(i) gives them.
template <class Value>
void SampleSpansOf(const AnimationTrack& track, const KeySpans& spans, double* out, Value value) {
  const unsigned components = track.nComponents;
  const bool step = track.nInterpolation == 1;
  size_t first = SIZE_MAX;
  for (size_t f = 0; f < spans.count; ++f, out += components) {
    const size_t k = spans.key[f];
    first = std::min(first, k);
    const size_t a = k * components;
    if (step || !spans.between[f]) {
      for (unsigned c = 0; c < components; ++c) {
        out[c] = value(a + c);
      }
      continue;
    }
    const double fraction = spans.fraction[f];
    const size_t b = a + components;
    for (unsigned c = 0; c < components; ++c) {
      out[c] = (1.0 - fraction) * value(a + c) + fraction * value(b + c);
    }
  }
  if (spans.count > 0) {
    PrefetchNextRun(track, first, spans.key[spans.count - 1]);
  }
}

// A block of frames holds the sampled values of every track and the
// matrices of every joint for each of its frames (in the cache while they
// are written): up to kMaxBlockFrames frames, within about 1 MiB (one
// frame at least).
size_t BlockFrames(size_t valuesPerFrame, size_t joints) {
  constexpr size_t kBytes = size_t{1} << 20;
  const size_t bytesPerFrame = sizeof(double) * valuesPerFrame + sizeof(S3DModelPose::Matrix44) * joints;
  return std::clamp<size_t>(kBytes / std::max<size_t>(bytesPerFrame, 1), 1, kMaxBlockFrames);
}

// A morph weight track's sampled value into its node record.
void StoreMorphWeights(const AnimationTrack& track, const double* value) {
  std::vector<float>& weights = track.pRecord->arrayMorphWeight;
  const unsigned components = track.nComponents;
  if (weights.size() < components) {
    weights.resize(components, 0.0f);
  }
  for (unsigned c = 0; c < components; ++c) {
    weights[c] = float(value[c]);
  }
}

// The frames of a block that one track covers, [from, to), with its
// sampled values (frame 0's at values).
struct TrackRun {
  const AnimationTrack* track;
  const double* values;
  size_t from;
  size_t to;
};

// Frames from to to (below 64) as bits.
uint64_t FrameBits(size_t from, size_t to) {
  const uint64_t below = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
  return below & ~((uint64_t{1} << from) - 1);
}

// The lanes of one path (components lanes of kMaxBlockFrames) over count
// frames: a frame takes the value of the last run (in track order) that
// covers it, and keeps the frame before's otherwise, current (the
// record's) for the first; current is left at the last frame's. A rotation
// (x, y, z, w in the track) goes into the lanes as w, x, y, z, normalised.
// False when no run covers any frame, so that every lane holds current.
bool FillLanes(int path, const std::vector<TrackRun>& runs, size_t count, double* lanes, double* current) {
  constexpr size_t kLane = kMaxBlockFrames;
  const unsigned components = path == 2 ? 4 : 3;
  uint64_t covered = 0;  // a bit a frame
  for (const TrackRun& run : runs) {
    if (run.track->nPath != path || run.from >= run.to) {
      continue;
    }
    const unsigned stride = run.track->nComponents;
    const double* value = run.values + run.from * stride;
    for (size_t k = run.from; k < run.to; ++k, value += stride) {
      for (unsigned c = 0; c < components; ++c) {
        lanes[c * kLane + k] = value[path == 2 ? (c + 3) % 4 : c];
      }
    }
    if (path == 2) {
      NormaliseRotations(lanes, run.from, run.to);
    }
    covered |= FrameBits(run.from, run.to);
  }
  if (count > 0 && covered == FrameBits(0, count)) {
    for (unsigned c = 0; c < components; ++c) {
      current[c] = lanes[c * kLane + count - 1];
    }
    return true;
  }
  for (size_t k = 0; k < count; ++k) {
    for (unsigned c = 0; c < components; ++c) {
      double& lane = lanes[c * kLane + k];
      if ((covered >> k & 1) != 0) {
        current[c] = lane;
      } else {
        lane = current[c];
      }
    }
  }
  return covered != 0;
}

// The record's transform over the block's frames from the runs of the
// tracks that move it, the record left at the last frame's. False when
// none of them covers a frame of the block (every frame is the record's
// transform as it was).
bool FillFrameStates(NodeRecord& record, const std::vector<TrackRun>& runs, size_t count, FrameStates& states) {
  double translation[3] = {record.vTranslation.x, record.vTranslation.y, record.vTranslation.z};
  double rotation[4] = {record.qRotation.q0, record.qRotation.q1, record.qRotation.q2, record.qRotation.q3};
  double scale[3] = {record.vScale.x, record.vScale.y, record.vScale.z};
  bool moves = FillLanes(1, runs, count, states.translation[0], translation);
  moves = FillLanes(2, runs, count, states.rotation[0], rotation) || moves;
  moves = FillLanes(3, runs, count, states.scale[0], scale) || moves;
  record.vTranslation = S3DVector{translation[0], translation[1], translation[2]};
  record.qRotation = S3DQuaternion{rotation[0], rotation[1], rotation[2], rotation[3]};
  record.vScale = S3DVector{scale[0], scale[1], scale[2]};
  return moves;
}

// Frame f's row of a morphing: the record's weights after the base
// target's weight, 1 minus their sum.
void StoreMorphRow(const S3DModelGLTFImporter::MorphSource& source, uint64_t f) {
  const unsigned n = source.morphing->targets.GetLength();
  std::vector<float>& weights = source.record->arrayMorphWeight;
  if (n > 0 && weights.size() < n - 1) {
    weights.resize(n - 1, 0.0f);
  }
  float* row = source.morphing->weights.GetData() + f * n;
  float sum = 0.0f;
  for (unsigned k = 0; k + 1 < n; ++k) {
    sum += weights[k];
    row[k + 1] = weights[k];
  }
  if (n > 0) {
    row[0] = 1.0f - sum;
  }
}

}  // namespace

void FindKeySpans(const std::vector<double>& times, KeyCursor& cursor, const double* frameTimes, size_t count,
                  KeySpans& spans) {
  const size_t n = times.size();
  spans.count = count;
  for (size_t f = 0; f < count; ++f) {
    const double t = frameTimes[f];
    const size_t next = NextKey(times, cursor, t);
    const bool between = next < n && times[next - 1] <= t;
    const size_t k = between ? next - 1 : n - 1;
    const double span = between ? times[k + 1] - times[k] : 0.0;
    spans.key[f] = k;
    spans.fraction[f] = span != 0.0 ? (t - times[k]) / span : 0.0;
    spans.between[f] = between;
  }
}

void SampleSpans(const AnimationTrack& track, const KeySpans& spans, double* out) {
  if (const uint8_t* floats = track.pPackedFloats) {
    SampleSpansOf(track, spans, out, [floats](size_t i) {
      float value;
      std::memcpy(&value, floats + sizeof(float) * i, sizeof value);
      return double(value);
    });
    return;
  }
  SampleSpansOf(track, spans, out, [values = track.arrayValue.data()](size_t i) { return values[i]; });
}

// Claims the pieces one after another for whichever worker asks next.
class FrameSampler::PieceProc : public SSystem::SParallelProcedure {
 public:
  struct Piece {
    size_t from;
    size_t to;
    bool morphWeights;
  };

  PieceProc(const FrameSampler& sampler, uint64_t frames, std::vector<Piece> pieces)
      : m_sampler(sampler), m_nFrames(frames), m_arrayPiece(std::move(pieces)) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_arrayPiece.size()) {
      return false;
    }
    m_nClaimed[param] = m_nNext++;
    return true;
  }

  void Process(int param) override {
    const Piece& piece = m_arrayPiece[m_nClaimed[param]];
    m_sampler.SamplePiece(m_nFrames, piece.from, piece.to, piece.morphWeights);
  }

 private:
  const FrameSampler& m_sampler;
  uint64_t m_nFrames;
  std::vector<Piece> m_arrayPiece;
  size_t m_nNext = 0;
  size_t m_nClaimed[MAX_THREADS] = {};
};

FrameSampler::FrameSampler(S3DModelGLTFImporter& importer, S3DModelGLTFImporter::AnimationEntry& entry,
                           double frameRate, const S3DMatrix& convert,
                           std::vector<S3DModelGLTFImporter::JointSource>& joints,
                           std::vector<S3DModelGLTFImporter::MorphSource>& morphs)
    : m_importer(importer), m_rFrameRate(frameRate), m_matConvert(convert), m_arrayJoint(joints), m_arrayMorph(morphs) {
  size_t valuesPerFrame = 0;
  for (const auto& track : entry.arrayTrack) {
    if (track->fUsable) {
      m_arrayTrack.push_back(track.get());
      valuesPerFrame += track->nComponents;
    }
  }
  for (size_t i = 0; i < m_arrayTrack.size(); ++i) {
    if (m_arrayTrack[i]->nPath == 4) {
      m_arrayWeightTrack.push_back(i);
    } else {
      m_arrayRecordTrack[RecordIndex(m_arrayTrack[i]->pRecord)].push_back(i);
    }
  }
  m_arrayTrackKeyList.assign(m_arrayTrack.size(), SIZE_MAX);
  for (size_t i = 0; i < m_arrayTrack.size(); ++i) {
    const AnimationTrack& track = *m_arrayTrack[i];
    if (track.fSorted && track.nInterpolation < 2 && track.pTimes->size() >= 2) {
      const auto found = std::find(m_arrayKeyList.begin(), m_arrayKeyList.end(), track.pTimes);
      m_arrayTrackKeyList[i] = size_t(found - m_arrayKeyList.begin());
      if (found == m_arrayKeyList.end()) {
        m_arrayKeyList.push_back(track.pTimes);
      }
    }
  }
  for (size_t j = 0; j < m_arrayJoint.size(); ++j) {
    m_arrayRecordJoint[RecordIndex(m_arrayJoint[j].record)].push_back(j);
  }
  m_nBlockFrames = BlockFrames(valuesPerFrame, m_arrayJoint.size());
}

size_t FrameSampler::RecordIndex(NodeRecord* record) {
  const size_t at = size_t(std::find(m_arrayRecord.begin(), m_arrayRecord.end(), record) - m_arrayRecord.begin());
  if (at == m_arrayRecord.size()) {
    m_arrayRecord.push_back(record);
    m_arrayRecordTrack.emplace_back();
    m_arrayRecordJoint.emplace_back();
  }
  return at;
}

unsigned FrameSampler::WorkersFor(uint64_t frames) const {
  const uint64_t rows = uint64_t(m_arrayJoint.size() + m_arrayMorph.size());
  if (m_arrayRecord.size() < 2 || frames == 0 || rows < 2 || frames * rows < kParallelFrames) {
    return 1;
  }
  const unsigned processors = std::max(1u, SSystem::GetLogicalProcessorCount());
  return unsigned(std::min<size_t>({processors, SSystem::SParallelProcedure::MAX_THREADS, m_arrayRecord.size() + 1}));
}

void FrameSampler::Sample(uint64_t frames, unsigned workers) {
  const size_t records = m_arrayRecord.size();
  if (workers <= 1) {
    SamplePiece(frames, 0, records, true);
    return;
  }
  workers = std::min(workers, unsigned(SSystem::SParallelProcedure::MAX_THREADS));
  // The morph weights first: they are one piece and go beside the others.
  std::vector<PieceProc::Piece> pieces{{0, 0, true}};
  const size_t count = std::min(records, kPiecesPerWorker * workers);
  for (size_t p = 0; p < count; ++p) {
    pieces.push_back({p * records / count, (p + 1) * records / count, false});
  }
  int params[SSystem::SParallelProcedure::MAX_THREADS];
  for (unsigned i = 0; i < workers; ++i) {
    params[i] = int(i);
  }
  PieceProc proc(*this, frames, std::move(pieces));
  proc.Execute(params, workers);
}

// Frame f samples every usable track whose keys span its time, in track
// order, into the node records, and then takes the joints' matrices and
// the morph weights from the records. The frames go in blocks: each track
// is sampled over a block's frames in one run (reading its keys in order);
// each moved record's transform is then laid out over the block's frames,
// and each joint's matrices are formed from it for all of them at once.
void FrameSampler::SamplePiece(uint64_t frames, size_t from, size_t to, bool morphWeights) const {
  std::vector<size_t> tracks;  // the piece's, by index in m_arrayTrack
  for (size_t r = from; r < to; ++r) {
    tracks.insert(tracks.end(), m_arrayRecordTrack[r].begin(), m_arrayRecordTrack[r].end());
  }
  if (morphWeights) {
    tracks.insert(tracks.end(), m_arrayWeightTrack.begin(), m_arrayWeightTrack.end());
  }
  const size_t block = m_nBlockFrames;
  std::vector<size_t> offsets(m_arrayTrack.size());  // of each track's values in a frame's share of the block
  size_t valuesPerFrame = 0;
  for (size_t i : tracks) {
    offsets[i] = valuesPerFrame;
    valuesPerFrame += m_arrayTrack[i]->nComponents;
  }
  std::vector<double> values(valuesPerFrame * block);
  std::vector<double> times(block);  // of the block's frames
  std::vector<size_t> runFrom(m_arrayTrack.size());
  std::vector<size_t> runTo(m_arrayTrack.size());
  std::vector<KeyCursor> cursors(m_arrayKeyList.size());
  std::vector<KeySpans> spans(m_arrayKeyList.size());
  std::vector<uint64_t> spansFirst(m_arrayKeyList.size(), UINT64_MAX);  // the block the spans were found for
  std::vector<FrameStates> states(to - from);
  std::vector<char> moves(to - from);
  std::vector<TrackRun> runs;
  S3DModelPose::Matrix44 matrices[kMaxBlockFrames];
  auto covers = [](const AnimationTrack& track, double t) { return track.rStart <= t && t <= track.rEnd; };
  for (uint64_t first = 0; first < frames; first += block) {
    const size_t count = size_t(std::min<uint64_t>(block, frames - first));
    for (size_t k = 0; k < count; ++k) {
      times[k] = double(first + k) / m_rFrameRate;
    }
    for (size_t i : tracks) {
      // The frames the track covers are one run of the block's.
      AnimationTrack& track = *m_arrayTrack[i];
      size_t start = 0;
      while (start < count && !covers(track, times[start])) {
        ++start;
      }
      size_t end = start;
      while (end < count && covers(track, times[end])) {
        ++end;
      }
      runFrom[i] = start;
      runTo[i] = end;
      double* out = values.data() + offsets[i] * block;
      if (const size_t list = m_arrayTrackKeyList[i]; list != SIZE_MAX) {
        // Tracks on the same key times cover the same frames.
        if (spansFirst[list] != first) {
          FindKeySpans(*m_arrayKeyList[list], cursors[list], times.data() + start, end - start, spans[list]);
          spansFirst[list] = first;
        }
        SampleSpans(track, spans[list], out + start * track.nComponents);
        continue;
      }
      for (size_t k = start; k < end; ++k) {
        m_importer.SampleTrack(times[k], track, out + k * track.nComponents);
      }
    }
    for (size_t r = from; r < to; ++r) {
      runs.clear();
      for (size_t i : m_arrayRecordTrack[r]) {
        runs.push_back({m_arrayTrack[i], values.data() + offsets[i] * block, runFrom[i], runTo[i]});
      }
      moves[r - from] = FillFrameStates(*m_arrayRecord[r], runs, count, states[r - from]);
      for (size_t j : m_arrayRecordJoint[r]) {
        // The matrices are formed in the cache and then appended, so that
        // the pose's memory is written once. A record that no track moves
        // in the block gives one matrix for all of its frames.
        const bool moved = moves[r - from] != 0;
        JointMatrices(states[r - from], moved ? count : 1, m_matConvert, m_arrayJoint[j], matrices);
        SSystem::SArray<S3DModelPose::Matrix44>& track = m_arrayJoint[j].joint->trackMatrix;
        for (size_t k = 0; k < count; ++k) {
          track.Add(matrices[moved ? k : 0]);
        }
      }
    }
    if (!morphWeights) {
      continue;
    }
    for (const S3DModelGLTFImporter::MorphSource& source : m_arrayMorph) {
      source.morphing->weights.SetLength(unsigned((first + count) * source.morphing->targets.GetLength()));
    }
    for (size_t k = 0; k < count; ++k) {
      for (size_t i : m_arrayWeightTrack) {
        if (runFrom[i] <= k && k < runTo[i]) {
          StoreMorphWeights(*m_arrayTrack[i], values.data() + offsets[i] * block + k * m_arrayTrack[i]->nComponents);
        }
      }
      for (const S3DModelGLTFImporter::MorphSource& source : m_arrayMorph) {
        StoreMorphRow(source, first + k);
      }
    }
  }
}

}  // namespace ZorvikGL::gltf
