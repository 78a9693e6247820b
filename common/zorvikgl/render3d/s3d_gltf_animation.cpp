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
// of keys when there is none), for a track whose times never decrease.
// Times that do not decrease from one call to the next go on from the
// index found last, so sampling a track frame after frame reads each key
// time about once; an earlier time searches the whole track.
size_t NextKey(S3DModelGLTFImporter::AnimationTrack& track, double time) {
  const std::vector<double>& times = *track.pTimes;
  size_t next = track.nCursor;
  if (!(time >= track.rCursorTime) || next < 1 || next > times.size()) {
    next = size_t(std::lower_bound(times.begin() + 1, times.end(), time) - times.begin());
  } else {
    while (next < times.size() && times[next] < time) {
      ++next;
    }
  }
  track.nCursor = next;
  track.rCursorTime = time;
  return next;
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

// A sorted LINEAR or STEP track of two keys or more sampled at count
// ascending times, each sample at out + f · components, with the set-up
// taken once for the run instead of once a frame: a time between two keys
// mixes them, any other the last key's value.
void SampleSortedRun(S3DModelGLTFImporter::AnimationTrack& track, const double* frameTimes, size_t count,
                     double* out) {
  const std::vector<double>& times = *track.pTimes;
  const size_t n = times.size();
  const unsigned components = track.nComponents;
  const double* values = track.arrayValue.data();
  const bool step = track.nInterpolation == 1;
  size_t first = n;
  size_t last = 0;
  for (size_t f = 0; f < count; ++f, out += components) {
    const double t = frameTimes[f];
    const size_t next = NextKey(track, t);
    const bool between = next < n && times[next - 1] <= t;
    const size_t k = between ? next - 1 : n - 1;
    first = std::min(first, k);
    last = k;
    const double* a = values + k * components;
    if (step || !between) {
      std::copy(a, a + components, out);
      continue;
    }
    const double span = times[k + 1] - times[k];
    const double fraction = span != 0.0 ? (t - times[k]) / span : 0.0;
    const double* b = a + components;
    for (unsigned c = 0; c < components; ++c) {
      out[c] = (1.0 - fraction) * a[c] + fraction * b[c];
    }
  }
  if (first <= last) {
    PrefetchNextRun(track.arrayValue, first, last, components);
  }
}

S3DVector Apply(const S3DMatrix& m, const S3DVector& v) {
  return S3DVector{m.m11 * v.x + m.m12 * v.y + m.m13 * v.z, m.m21 * v.x + m.m22 * v.y + m.m23 * v.z,
                   m.m31 * v.x + m.m32 * v.y + m.m33 * v.z};
}

// A block of frames holds the sampled values of every track and the
// matrices of every joint for each of its frames (in the cache while they
// are written): up to 64 frames, within about 1 MiB (one frame at least).
size_t BlockFrames(size_t valuesPerFrame, size_t joints) {
  constexpr size_t kMaxFrames = 64;
  constexpr size_t kBytes = size_t{1} << 20;
  const size_t bytesPerFrame = sizeof(double) * valuesPerFrame + sizeof(S3DModelPose::Matrix44) * joints;
  return std::clamp<size_t>(kBytes / std::max<size_t>(bytesPerFrame, 1), 1, kMaxFrames);
}

// A track's sampled value into its node record (rotations normalised).
void StoreTrackValue(S3DModelGLTFImporter::AnimationTrack& track, const double* value) {
  S3DModelGLTFImporter::NodeRecord& record = *track.pRecord;
  const unsigned components = track.nComponents;
  switch (track.nPath) {
    case 1: record.vTranslation = S3DVector{value[0], value[1], value[2]}; break;
    case 2: {
      S3DQuaternion q{value[3], value[0], value[1], value[2]};
      const double norm = std::sqrt(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3);
      if (norm >= 1e-10) {
        q = S3DQuaternion{q.q0 / norm, q.q1 / norm, q.q2 / norm, q.q3 / norm};
      }
      record.qRotation = q;
      break;
    }
    case 3: record.vScale = S3DVector{value[0], value[1], value[2]}; break;
    case 4:
      if (record.arrayMorphWeight.size() < components) {
        record.arrayMorphWeight.resize(components, 0.0f);
      }
      for (unsigned c = 0; c < components; ++c) {
        record.arrayMorphWeight[c] = float(value[c]);
      }
      break;
    default: break;
  }
}

// The joint's matrix for its node record's state: D = C·(R·S)·B⁻¹·C⁻¹,
// the node's motion from its rest in engine axes, and its move C·(t − b).
S3DModelPose::Matrix44 JointMatrix(const JointSource& source, const S3DMatrix& convert) {
  const S3DModelGLTFImporter::NodeRecord& record = *source.record;
  S3DMatrix D = convert;
  D.MultiplyMatrix(gltf::RotationScale(record.qRotation, record.vScale)).MultiplyMatrix(source.restInverseConvert);
  const S3DVector d = Apply(convert, S3DVector{record.vTranslation.x - source.restOffset.x,
                                               record.vTranslation.y - source.restOffset.y,
                                               record.vTranslation.z - source.restOffset.z});
  return S3DModelPose::Matrix44{{float(D.m11), float(D.m12), float(D.m13), float(d.x), float(D.m21), float(D.m22),
                                 float(D.m23), float(d.y), float(D.m31), float(D.m32), float(D.m33), float(d.z), 0.0f,
                                 0.0f, 0.0f, 1.0f}};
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
// is sampled over a block's frames in one run (reading its keys in order),
// and the block's frames are then applied in turn.
void S3DModelGLTFImporter::SampleFrames(AnimationEntry& entry, uint64_t frames, std::vector<JointSource>& joints,
                                        std::vector<MorphSource>& morphs) {
  std::vector<AnimationTrack*> tracks;
  std::vector<size_t> offsets;  // of each track's values in a frame's share of the block
  size_t valuesPerFrame = 0;
  for (const auto& track : entry.arrayTrack) {
    if (track->fUsable) {
      tracks.push_back(track.get());
      offsets.push_back(valuesPerFrame);
      valuesPerFrame += track->nComponents;
    }
  }
  const size_t block = BlockFrames(valuesPerFrame, joints.size());
  std::vector<double> values(valuesPerFrame * block);
  std::vector<double> times(block);  // of the block's frames
  auto covers = [](const AnimationTrack& track, double t) { return track.rStart <= t && t <= track.rEnd; };
  for (uint64_t first = 0; first < frames; first += block) {
    const size_t count = size_t(std::min<uint64_t>(block, frames - first));
    for (size_t k = 0; k < count; ++k) {
      times[k] = double(first + k) / m_rFrameRate;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
      double* out = values.data() + offsets[i] * block;
      AnimationTrack& track = *tracks[i];
      if (track.fSorted && track.nInterpolation < 2 && track.pTimes->size() >= 2) {
        // The frames the track spans are one run of the block's.
        size_t from = 0;
        while (from < count && !covers(track, times[from])) {
          ++from;
        }
        size_t to = from;
        while (to < count && covers(track, times[to])) {
          ++to;
        }
        SampleSortedRun(track, times.data() + from, to - from, out + from * track.nComponents);
        continue;
      }
      for (size_t k = 0; k < count; ++k, out += tracks[i]->nComponents) {
        const double t = times[k];
        if (covers(*tracks[i], t)) {
          SampleTrack(t, *tracks[i], out);
        }
      }
    }
    for (MorphSource& source : morphs) {
      source.morphing->weights.SetLength(unsigned((first + count) * source.morphing->targets.GetLength()));
    }
    for (size_t k = 0; k < count; ++k) {
      const double t = times[k];
      for (size_t i = 0; i < tracks.size(); ++i) {
        if (covers(*tracks[i], t)) {
          StoreTrackValue(*tracks[i], values.data() + offsets[i] * block + k * tracks[i]->nComponents);
        }
      }
      for (JointSource& source : joints) {
        source.joint->trackMatrix.Add(JointMatrix(source, m_matConvert));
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
    SampleSortedRun(track, &time, 1, out);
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
