// ZorvikGL::S3DModelGLTFImporter: animations sampled into poses.
//
// Every channel becomes a track; the whole animation is then sampled at
// m_rFrameRate frames a second into one pose. Key times come from outside:
// a time that is not finite or is negative rejects its channel, and so does
// a last key whose frames would pass kMaxSampledPoseFrames; the frames of
// all joints and morph entries together are capped by kMaxSampledPoseFloats.
#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

const char16_t kTimesUnreadable[] = u"：キーフレーム時間を取得できません";

int InterpolationOf(const std::string& text, bool& known) {
  known = true;
  if (text.empty() || text == "LINEAR") {
    return 0;
  }
  if (text == "STEP") {
    return 1;
  }
  if (text == "CATMULLROMSPLINE") {
    return 2;
  }
  if (text == "CUBICSPLINE") {
    return 3;
  }
  known = false;
  return 0;
}

bool AreUsableTimes(const std::vector<double>& times, double frameRate) {
  for (double time : times) {
    if (!std::isfinite(time) || time < 0.0) {
      return false;
    }
  }
  return times.empty() || times.back() * frameRate <= double(SSystem::kMaxSampledPoseFrames);
}

// The key times of an input accessor, read and checked on its first use
// in the animation; the channels after it that name it share them.
const S3DModelGLTFImporter::AnimationEntry::KeyTimes& KeyTimesOf(S3DModelGLTFImporter& importer,
                                                                 S3DModelGLTFImporter::AnimationEntry& entry,
                                                                 int accessor, double frameRate) {
  auto [found, added] = entry.mapKeyTimes.try_emplace(accessor);
  S3DModelGLTFImporter::AnimationEntry::KeyTimes& keys = found->second;
  if (added) {
    std::vector<double>& times = keys.arrayTime;
    keys.fUsable = importer.ReadDoubles(times, accessor) && AreUsableTimes(times, frameRate);
    keys.fSorted = std::is_sorted(times.begin(), times.end());
  }
  return keys;
}

using JointSource = S3DModelGLTFImporter::JointSource;
using MorphSource = S3DModelGLTFImporter::MorphSource;

// The first index from 1 on whose key time is not below time (the count
// of keys when there is none), for times that never decrease. Times that
// do not decrease from one call to the next go on from the index the
// cursor found last, so sampling frame after frame reads each key time
// about once; an earlier time searches the whole list.
size_t NextKey(const std::vector<double>& times, S3DModelGLTFImporter::KeyCursor& cursor, double time) {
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

// Where count ascending times fall in sorted key times (two keys or more),
// the same for every track on those keys: a time between two keys mixes
// key k with the next by the fraction, any other takes the last key.
struct KeySpans {
  size_t key[gltf::kMaxBlockFrames];
  double fraction[gltf::kMaxBlockFrames];
  bool between[gltf::kMaxBlockFrames];
  size_t count = 0;
};

void FindKeySpans(const std::vector<double>& times, S3DModelGLTFImporter::KeyCursor& cursor, const double* frameTimes,
                  size_t count, KeySpans& spans) {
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

// Asks the cache for the key values that the next run of a track will
// read, as many as the run that ended at key last read from key first on:
// the tracks' values are far apart, so the processor does not foresee them
// while the other tracks and the joints of the block are worked on.
void PrefetchNextRun(const std::vector<double>& values, size_t first, size_t last, unsigned components) {
  constexpr size_t kLine = 64 / sizeof(double);
  const size_t from = (last + 1) * components;
  const size_t to = std::min(values.size(), from + (last + 2 - first) * components);
  for (size_t at = from; at < to; at += kLine) {
    __builtin_prefetch(values.data() + at);
  }
}

// A sorted LINEAR or STEP track of two keys or more sampled at the times
// of the spans, each sample at out + f · components.
void SampleSpans(const S3DModelGLTFImporter::AnimationTrack& track, const KeySpans& spans, double* out) {
  const unsigned components = track.nComponents;
  const double* values = track.arrayValue.data();
  const bool step = track.nInterpolation == 1;
  size_t first = SIZE_MAX;
  for (size_t f = 0; f < spans.count; ++f, out += components) {
    const size_t k = spans.key[f];
    first = std::min(first, k);
    const double* a = values + k * components;
    if (step || !spans.between[f]) {
      std::copy(a, a + components, out);
      continue;
    }
    const double fraction = spans.fraction[f];
    const double* b = a + components;
    for (unsigned c = 0; c < components; ++c) {
      out[c] = (1.0 - fraction) * a[c] + fraction * b[c];
    }
  }
  if (spans.count > 0) {
    PrefetchNextRun(track.arrayValue, first, spans.key[spans.count - 1], components);
  }
}

// A block of frames holds the sampled values of every track and the
// matrices of every joint for each of its frames (in the cache while they
// are written): up to gltf::kMaxBlockFrames frames, within about 1 MiB
// (one frame at least).
size_t BlockFrames(size_t valuesPerFrame, size_t joints) {
  constexpr size_t kBytes = size_t{1} << 20;
  const size_t bytesPerFrame = sizeof(double) * valuesPerFrame + sizeof(S3DModelPose::Matrix44) * joints;
  return std::clamp<size_t>(kBytes / std::max<size_t>(bytesPerFrame, 1), 1, gltf::kMaxBlockFrames);
}

// A morph weight track's sampled value into its node record.
void StoreMorphWeights(S3DModelGLTFImporter::AnimationTrack& track, const double* value) {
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
  const S3DModelGLTFImporter::AnimationTrack* track;
  const double* values;
  size_t from;
  size_t to;
};

// Frames from to to (below 64) as bits.
uint64_t FrameBits(size_t from, size_t to) {
  const uint64_t below = to >= 64 ? ~uint64_t{0} : (uint64_t{1} << to) - 1;
  return below & ~((uint64_t{1} << from) - 1);
}

// The lanes of one path (components lanes of gltf::kMaxBlockFrames) over
// count frames: a frame takes the value of the last run (in track order)
// that covers it, and keeps the frame before's otherwise, current (the
// record's) for the first; current is left at the last frame's. A rotation
// (x, y, z, w in the track) goes into the lanes as w, x, y, z, normalised.
// False when no run covers any frame, so that every lane holds current.
bool FillLanes(int path, const std::vector<TrackRun>& runs, size_t count, double* lanes, double* current) {
  constexpr size_t kLane = gltf::kMaxBlockFrames;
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
      gltf::NormaliseRotations(lanes, run.from, run.to);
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
bool FillFrameStates(S3DModelGLTFImporter::NodeRecord& record, const std::vector<TrackRun>& runs, size_t count,
                     gltf::FrameStates& states) {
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
void StoreMorphRow(MorphSource& source, uint64_t f) {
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

int S3DModelGLTFImporter::ImportAnimation(int, const tinygltf::Animation& animation) {
  auto entry = std::make_unique<AnimationEntry>();
  entry->strName = DecodeName(animation.name);
  const SSystem::SString& name = entry->strName;
  double length = 0.0;
  int result = 0;
  auto reject = [&](const SSystem::SString& message) {
    ReportError(message);
    result = 3;
  };
  for (const tinygltf::AnimationChannel& channel : animation.channels) {
    if (channel.sampler < 0 || size_t(channel.sampler) >= animation.samplers.size()) {
      reject(name + u"：サンプラー指標が不正です");
      continue;
    }
    NodeRecord* record = GetNodeRecord(channel.target_node);
    if (record == nullptr) {
      reject(name + u"：ターゲット指標が不正です");
      continue;
    }
    entry->arrayTrack.push_back(std::make_unique<AnimationTrack>());
    AnimationTrack& track = *entry->arrayTrack.back();
    track.pRecord = record;
    const std::string& path = channel.target_path;
    if (path == "translation" || path == "scale") {
      track.nPath = path == "translation" ? 1 : 3;
      track.nComponents = 3;
    } else if (path == "rotation") {
      track.nPath = 2;
      track.nComponents = 4;
    } else if (path == "weights") {
      track.nPath = 4;
      const S3DModelBuffer::MeshEntry* mesh =
          record->iFirstMesh >= 0 ? m_pModel->GetMeshEntry(unsigned(record->iFirstMesh)) : nullptr;
      if (mesh == nullptr) {
        reject(name + u"：モーフィング対象がメッシュではありません");
        continue;
      }
      track.nComponents = mesh->arrayMorphTarget.GetLength();
      if (track.nComponents == 0) {
        reject(name + u"：メッシュにモーフィング対象がありません");
        continue;
      }
      record->arrayMorphWeight.resize(track.nComponents, 0.0f);
    } else {
      track.nPath = 0;
      reject(name + u"：未対応のターゲットパス " + SSystem::SString(path.c_str()));
      continue;
    }
    if (track.nPath != 4 && record->pBone == nullptr) {
      reject(name + u"：ターゲットがボーンではありません");
      continue;
    }
    const tinygltf::AnimationSampler& sampler = animation.samplers[size_t(channel.sampler)];
    bool known = true;
    track.nInterpolation = InterpolationOf(sampler.interpolation, known);
    if (!known) {
      ReportWarning(name + u"：不明な補完法です " + SSystem::SString(sampler.interpolation.c_str()));
    }
    const AnimationEntry::KeyTimes& keyTimes = KeyTimesOf(*this, *entry, sampler.input, m_rFrameRate);
    if (!keyTimes.fUsable) {
      reject(name + kTimesUnreadable);
      continue;
    }
    const std::vector<double>& times = keyTimes.arrayTime;
    if (times.empty()) {
      continue;
    }
    track.pTimes = &times;
    track.rStart = times.front();
    track.rEnd = times.back();
    length = std::max(length, track.rEnd);
    if (!ReadDoubles(track.arrayValue, sampler.output)) {
      reject(name + u"：キーフレーム値を取得できません");
      continue;
    }
    const uint64_t keys = times.size();
    const uint64_t needed = uint64_t(track.nComponents) * keys * (track.nInterpolation == 3 ? 3 : 1);
    if (track.arrayValue.size() < needed) {
      reject(name + u"：キーフレーム値の数がキーフレームと一致しません");
      continue;
    }
    if (track.nInterpolation >= 2) {
      std::vector<double> y(size_t(keys), 0.0);
      track.arraySpline.resize(track.nComponents);
      for (unsigned c = 0; c < track.nComponents; ++c) {
        for (size_t k = 0; k < keys; ++k) {
          const size_t at = track.nInterpolation == 3 ? (3 * k + 1) * track.nComponents + c : k * track.nComponents + c;
          y[k] = track.arrayValue[at];
        }
        track.arraySpline[c].BuildWindowed(y.data(), times.data(), unsigned(keys));
      }
    }
    track.fSorted = keyTimes.fSorted;
    track.fUsable = true;
  }

  S3DModelPoseLibrary& library = m_pModel->GetRootModel()->m_libPose;
  SSystem::SString id = name;
  if (library.FindPose(id, false) != nullptr) {
    ReportWarning(name + u"：アニメーション名が重複しています");
    id = UniqueName(name, [&](const SSystem::SString& candidate) { return library.FindPose(candidate, false) != nullptr; });
  }
  auto* pose = new S3DModelPose;
  library.AddPose(id.GetString(), pose);
  pose->m_nDuration = uint32_t(std::llround(length * 1000.0));
  pose->m_nFrameRatio = uint32_t(std::llround(m_rFrameRate * 65536.0));
  if (!SampleAnimationFrames(name, *entry, pose, length)) {
    result = 3;
  }
  m_mapAnimation.push_back(std::move(entry));
  return result;
}

bool S3DModelGLTFImporter::SampleAnimationFrames(const SSystem::SString& name, AnimationEntry& entry,
                                                 S3DModelPose* pose, double length) {
  // Every animation starts from the rest transforms: the values an earlier
  // animation left in the records are not carried into this one.
  for (const auto& track : entry.arrayTrack) {
    gltf::SetRestTransform(*track->pRecord);
  }
  AddPoseEntries(entry, pose);
  S3DMatrix convertInverse;
  convertInverse.Inverse(m_matConvert);
  std::vector<JointSource> joints;
  for (unsigned i = 0; i < pose->GetJointCount(); ++i) {
    const int found = m_pModel->m_mapBone.Find(pose->GetJointName(i));
    const int node = found >= 0 ? FindNodeOfBone(m_pModel->m_mapBone.GetValueAt(unsigned(found))) : -1;
    if (node < 0) {
      continue;
    }
    NodeRecord* record = m_arrayNode[size_t(node)].get();
    S3DMatrix restInverse;
    restInverse.Inverse(gltf::UpperBlock(record->matLocal));
    joints.push_back({pose->GetJoint(i), record, restInverse.MultiplyMatrix(convertInverse),
                      gltf::LastColumn(record->matLocal)});
  }
  std::vector<MorphSource> morphs;
  uint64_t floatsPerFrame = 16 * uint64_t(joints.size());
  for (unsigned i = 0; i < pose->GetMorphingCount(); ++i) {
    const SSystem::SString key = pose->GetMorphingName(i);
    for (const auto& record : m_arrayNode) {
      if (record != nullptr &&
          std::find(record->arrayMeshName.begin(), record->arrayMeshName.end(), key) != record->arrayMeshName.end()) {
        morphs.push_back({pose->GetMorphing(i), record.get()});
        floatsPerFrame += pose->GetMorphing(i)->targets.GetLength();
        break;
      }
    }
  }
  const uint64_t frames = uint64_t(std::floor(length * m_rFrameRate));
  if (frames > 0 && floatsPerFrame > SSystem::kMaxSampledPoseFloats / frames) {
    ReportError(name + kTimesUnreadable);
    return false;
  }
  // The tracks' room is taken at once: the joints' matrices are appended
  // frame after frame, and each block's part of the morph weights is
  // cleared just before it is written, while it is in the cache.
  for (JointSource& source : joints) {
    source.joint->trackMatrix.Reserve(unsigned(frames));
  }
  for (MorphSource& source : morphs) {
    source.morphing->weights.Reserve(unsigned(frames * source.morphing->targets.GetLength()));
  }
  SampleFrames(entry, frames, joints, morphs);
  return true;
}

void S3DModelGLTFImporter::AddPoseEntries(AnimationEntry& entry, S3DModelPose* pose) {
  for (const auto& track : entry.arrayTrack) {
    NodeRecord& record = *track->pRecord;
    if (track->nPath == 4) {
      for (unsigned j = 0; j < record.nMeshCount && j < record.arrayMeshName.size(); ++j) {
        const SSystem::SString& meshName = record.arrayMeshName[j];
        if (pose->FindMorphing(meshName) != nullptr) {
          continue;
        }
        auto* morphing = pose->SetMorphing(meshName, new S3DModelPose::Morphing);
        morphing->targets.Add(new SSystem::SString(u""));
        if (const S3DModelBuffer::MeshEntry* mesh = m_pModel->GetMeshEntry(unsigned(record.iFirstMesh) + j)) {
          for (unsigned t = 0; t < mesh->arrayMorphTarget.GetLength(); ++t) {
            morphing->targets.Add(new SSystem::SString(*mesh->arrayMorphTarget[t]));
          }
        }
      }
    } else if (record.pBone != nullptr && pose->FindJoint(record.strBoneName) == nullptr) {
      pose->SetJoint(record.strBoneName, new S3DModelPose::Joint);
    }
  }
}

// Frame f samples every usable track whose keys span its time, in track
// order, into the node records, and then takes the joints' matrices and
// the morph weights from the records. The frames go in blocks: each track
// is sampled over a block's frames in one run (reading its keys in order);
// each moved record's transform is then laid out over the block's frames,
// and each joint's matrices are formed from it for all of them at once.
void S3DModelGLTFImporter::SampleFrames(AnimationEntry& entry, uint64_t frames, std::vector<JointSource>& joints,
                                        std::vector<MorphSource>& morphs) {
  std::vector<AnimationTrack*> tracks;
  std::vector<size_t> offsets;  // of each track's values in a frame's share of the block
  std::vector<size_t> weightTracks;  // the indices of the morph weight tracks
  size_t valuesPerFrame = 0;
  for (const auto& track : entry.arrayTrack) {
    if (track->fUsable) {
      tracks.push_back(track.get());
      offsets.push_back(valuesPerFrame);
      valuesPerFrame += track->nComponents;
    }
  }
  // The records that the tracks move or the joints take, each once, with
  // the indices of the tracks that move it.
  std::vector<NodeRecord*> records;
  std::vector<std::vector<size_t>> recordTracks;
  auto recordIndex = [&](NodeRecord* record) {
    const size_t at = size_t(std::find(records.begin(), records.end(), record) - records.begin());
    if (at == records.size()) {
      records.push_back(record);
      recordTracks.emplace_back();
    }
    return at;
  };
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i]->nPath == 4) {
      weightTracks.push_back(i);
    } else {
      recordTracks[recordIndex(tracks[i]->pRecord)].push_back(i);
    }
  }
  // The sorted LINEAR and STEP tracks of two keys or more find their keys
  // once for all the tracks on the same key times.
  std::vector<const std::vector<double>*> keyLists;
  std::vector<size_t> trackKeyList(tracks.size(), SIZE_MAX);
  for (size_t i = 0; i < tracks.size(); ++i) {
    const AnimationTrack& track = *tracks[i];
    if (track.fSorted && track.nInterpolation < 2 && track.pTimes->size() >= 2) {
      trackKeyList[i] = size_t(std::find(keyLists.begin(), keyLists.end(), track.pTimes) - keyLists.begin());
      if (trackKeyList[i] == keyLists.size()) {
        keyLists.push_back(track.pTimes);
      }
    }
  }
  std::vector<KeyCursor> cursors(keyLists.size());
  std::vector<KeySpans> spans(keyLists.size());
  std::vector<uint64_t> spansFirst(keyLists.size(), UINT64_MAX);  // the block the spans were found for
  std::vector<size_t> jointRecords;
  for (JointSource& source : joints) {
    jointRecords.push_back(recordIndex(source.record));
  }
  const size_t block = BlockFrames(valuesPerFrame, joints.size());
  std::vector<double> values(valuesPerFrame * block);
  std::vector<double> times(block);  // of the block's frames
  std::vector<size_t> from(tracks.size());
  std::vector<size_t> to(tracks.size());
  std::vector<gltf::FrameStates> states(records.size());
  std::vector<char> moves(records.size());
  std::vector<TrackRun> runs;
  S3DModelPose::Matrix44 matrices[gltf::kMaxBlockFrames];
  auto covers = [](const AnimationTrack& track, double t) { return track.rStart <= t && t <= track.rEnd; };
  for (uint64_t first = 0; first < frames; first += block) {
    const size_t count = size_t(std::min<uint64_t>(block, frames - first));
    for (size_t k = 0; k < count; ++k) {
      times[k] = double(first + k) / m_rFrameRate;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
      // The frames the track covers are one run of the block's.
      AnimationTrack& track = *tracks[i];
      size_t start = 0;
      while (start < count && !covers(track, times[start])) {
        ++start;
      }
      size_t end = start;
      while (end < count && covers(track, times[end])) {
        ++end;
      }
      from[i] = start;
      to[i] = end;
      double* out = values.data() + offsets[i] * block;
      if (const size_t list = trackKeyList[i]; list != SIZE_MAX) {
        // Tracks on the same key times cover the same frames.
        if (spansFirst[list] != first) {
          FindKeySpans(*keyLists[list], cursors[list], times.data() + start, end - start, spans[list]);
          spansFirst[list] = first;
        }
        SampleSpans(track, spans[list], out + start * track.nComponents);
        continue;
      }
      for (size_t k = start; k < end; ++k) {
        SampleTrack(times[k], track, out + k * track.nComponents);
      }
    }
    for (size_t r = 0; r < records.size(); ++r) {
      runs.clear();
      for (size_t i : recordTracks[r]) {
        runs.push_back({tracks[i], values.data() + offsets[i] * block, from[i], to[i]});
      }
      moves[r] = FillFrameStates(*records[r], runs, count, states[r]);
    }
    for (size_t j = 0; j < joints.size(); ++j) {
      // The matrices are formed in the cache and then appended, so that the
      // pose's memory is written once. A record that no track moves in the
      // block gives one matrix for all of its frames.
      const size_t r = jointRecords[j];
      gltf::JointMatrices(states[r], moves[r] ? count : 1, m_matConvert, joints[j], matrices);
      SSystem::SArray<S3DModelPose::Matrix44>& track = joints[j].joint->trackMatrix;
      for (size_t k = 0; k < count; ++k) {
        track.Add(matrices[moves[r] ? k : 0]);
      }
    }
    for (MorphSource& source : morphs) {
      source.morphing->weights.SetLength(unsigned((first + count) * source.morphing->targets.GetLength()));
    }
    for (size_t k = 0; k < count; ++k) {
      for (size_t i : weightTracks) {
        if (from[i] <= k && k < to[i]) {
          StoreMorphWeights(*tracks[i], values.data() + offsets[i] * block + k * tracks[i]->nComponents);
        }
      }
      for (MorphSource& source : morphs) {
        StoreMorphRow(source, first + k);
      }
    }
  }
}

void S3DModelGLTFImporter::SampleTrack(double time, AnimationTrack& track, double* out) {
  const unsigned components = track.nComponents;
  if (track.nInterpolation >= 2) {
    std::fill(out, out + components, 0.0);
    for (unsigned c = 0; c < components && c < track.arraySpline.size(); ++c) {
      out[c] = track.arraySpline[c].Evaluate(time);
    }
    return;
  }
  const std::vector<double>& times = *track.pTimes;
  const size_t n = times.size();
  if (track.fSorted && n >= 2) {
    KeySpans spans;
    FindKeySpans(times, track.cursor, &time, 1, spans);
    SampleSpans(track, spans, out);
    return;
  }
  size_t k = n - 1;
  double fraction = 0.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (times[i] <= time && time <= times[i + 1]) {
      k = i;
      const double span = times[k + 1] - times[k];
      fraction = span != 0.0 ? (time - times[k]) / span : 0.0;
      break;
    }
  }
  const double* a = track.arrayValue.data() + k * components;
  if (track.nInterpolation == 1 || k + 1 >= n) {
    std::copy(a, a + components, out);
    return;
  }
  const double* b = a + components;
  for (unsigned c = 0; c < components; ++c) {
    out[c] = (1.0 - fraction) * a[c] + fraction * b[c];
  }
}

}  // namespace ZorvikGL
