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
#include "common/zorvikgl/render3d/s3d_gltf_frame_sampler.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Used for unreadable or unusable key times and also when the sampled pose would exceed the float
// cap.
const char16_t kTimesUnreadable[] = u"：キーフレーム時間を取得できません";

// An empty text counts as LINEAR, the glTF default. An unknown name also yields 0 but clears
// known, so the caller warns and carries on with linear sampling. Codes from 2 up are the ones
// sampled through splines, which other code tests as >= 2.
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

// The frame cap is tested on the last key because ImportAnimation takes the animation's length
// from that same key. An empty list passes here and is skipped by the caller.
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
  // added is true on the first request for this accessor alone, so a failed read is remembered too
  // and not tried again. Map nodes do not move on later insertions, which lets tracks keep
  // pointers to these lists.
  auto [found, added] = entry.mapKeyTimes.try_emplace(accessor);
  S3DModelGLTFImporter::AnimationEntry::KeyTimes& keys = found->second;
  if (added) {
    std::vector<double>& times = keys.arrayTime;
    keys.fUsable = importer.ReadDoubles(times, accessor) && AreUsableTimes(times, frameRate);
    keys.fSorted = std::is_sorted(times.begin(), times.end());
  }
  return keys;
}

// A LINEAR or STEP track's key values taken where they lie when the
// accessor holds packed floats (checked as ReadDoubles checks it): the
// sampler reads each of them once or twice, so copying them out first
// would only add a pass over fresh memory. False for every other track.
bool ReadPackedFloats(const tinygltf::Model& document, int accessor, S3DModelGLTFImporter::AnimationTrack& track) {
  // On success the track points into the document's buffer, so the document must stay loaded and
  // unchanged for as long as the track is sampled. Spline tracks are refused since their values
  // are gathered from arrayValue.
  gltf::AccessorView view;
  if (track.nInterpolation >= 2 ||
      !gltf::ResolveAccessor(document, accessor, false, SSystem::kMaxPoseTrackKeys, view) ||
      view.componentType != gltf::kFloat || view.stride != sizeof(float) * uint64_t(view.components)) {
    return false;
  }
  track.pPackedFloats = view.base;
  track.nValues = size_t(view.count) * size_t(view.components);
  return true;
}

using JointSource = S3DModelGLTFImporter::JointSource;
using MorphSource = S3DModelGLTFImporter::MorphSource;

}  // namespace

// Turns the channels into tracks, then samples them into a new pose in the root model's library. A
// bad channel is reported and passed over while the others go on, so the pose is made even when
// the result is 3; 0 means nothing was rejected.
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
    // The track joins the list before its checks, so a rejected one stays there with fUsable
    // false. Its node is still set to rest and can still get a pose entry, as those steps go over
    // the whole list.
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
      // Makes room for one weight per morph target of the node's first mesh; new places start at
      // 0.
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
    // A channel without keys is left unusable but is no error, so the result stays as it is.
    if (times.empty()) {
      continue;
    }
    // The list belongs to the entry, which is held by pointer and later moved into m_mapAnimation
    // without changing its address, so this pointer stays good.
    track.pTimes = &times;
    track.rStart = times.front();
    track.rEnd = times.back();
    length = std::max(length, track.rEnd);
    if (!ReadPackedFloats(*m_document, sampler.output, track)) {
      if (!ReadDoubles(track.arrayValue, sampler.output)) {
        reject(name + u"：キーフレーム値を取得できません");
        continue;
      }
      track.nValues = track.arrayValue.size();
    }
    const uint64_t keys = times.size();
    // CUBICSPLINE stores an in-tangent, a value and an out-tangent for each key. A rotation with 5
    // keys thus needs 4 × 5 = 20 values, or 60 as a cubic spline. Surplus values are accepted.
    const uint64_t needed = uint64_t(track.nComponents) * keys * (track.nInterpolation == 3 ? 3 : 1);
    if (track.nValues < needed) {
      reject(name + u"：キーフレーム値の数がキーフレームと一致しません");
      continue;
    }
    if (track.nInterpolation >= 2) {
      std::vector<double> y(size_t(keys), 0.0);
      track.arraySpline.resize(track.nComponents);
      for (unsigned c = 0; c < track.nComponents; ++c) {
        for (size_t k = 0; k < keys; ++k) {
          // Picks the middle of the three stored groups for a cubic spline and skips its tangents.
          // For key 1 and component 2 of a 3-component track that is (3 + 1) × 3 + 2 = 14, against
          // 1 × 3 + 2 = 5 for Catmull-Rom.
          const size_t at = track.nInterpolation == 3 ? (3 * k + 1) * track.nComponents + c : k * track.nComponents + c;
          y[k] = track.arrayValue[at];
        }
        track.arraySpline[c].BuildWindowed(y.data(), times.data(), unsigned(keys));
      }
    }
    track.fSorted = keyTimes.fSorted;
    // Set last, after the checks and the splines, so that no half-built track is taken as usable.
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
  // Whole milliseconds: a length of 1.5 s gives 1500.
  pose->m_nDuration = uint32_t(std::llround(length * 1000.0));
  // The frame rate in 16.16 fixed point: 30 frames a second gives 1966080.
  pose->m_nFrameRatio = uint32_t(std::llround(m_rFrameRate * 65536.0));
  if (!SampleAnimationFrames(name, *entry, pose, length)) {
    result = 3;
  }
  m_mapAnimation.push_back(std::move(entry));
  return result;
}

// Works in a fixed order: rest transforms, pose entries, the sources built from those entries, the
// size check, then room and sampling. The size check needs the sources for its count and comes
// before the large reservations. On false the pose keeps its entries but has had no frames
// sampled.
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
    // A pose joint whose bone leads to no node is left out of the sources and gets no frames.
    if (node < 0) {
      continue;
    }
    NodeRecord* record = m_arrayNode[size_t(node)].get();
    S3DMatrix restInverse;
    restInverse.Inverse(gltf::UpperBlock(record->matLocal));
    // These factors do not change from frame to frame, so they are worked out once per joint from
    // the rest transform.
    joints.push_back({pose->GetJoint(i), record, restInverse.MultiplyMatrix(convertInverse),
                      gltf::LastColumn(record->matLocal)});
  }
  std::vector<MorphSource> morphs;
  // A joint takes one 4 × 4 matrix, 16 floats, in each frame.
  uint64_t floatsPerFrame = 16 * uint64_t(joints.size());
  for (unsigned i = 0; i < pose->GetMorphingCount(); ++i) {
    const SSystem::SString key = pose->GetMorphingName(i);
    for (const auto& record : m_arrayNode) {
      if (record != nullptr &&
          std::find(record->arrayMeshName.begin(), record->arrayMeshName.end(), key) != record->arrayMeshName.end()) {
        morphs.push_back({pose->GetMorphing(i), record.get()});
        // The target count includes the leading entry made by AddPoseEntries, so a mesh with 2
        // morph targets costs 3 floats a frame. The first node that lists the mesh name supplies
        // the weights, and the break keeps the morphing from being counted twice.
        floatsPerFrame += pose->GetMorphing(i)->targets.GetLength();
        break;
      }
    }
  }
  // Rounded down: 1.02 s at 30 frames a second is 30.6, so 30 frames. An animation whose only key
  // is at 0 gives none.
  const uint64_t frames = uint64_t(std::floor(length * m_rFrameRate));
  // Same outcome as comparing floatsPerFrame × frames with the cap, but without a product that
  // could overflow; the test for 0 frames guards the division.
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

// Gives the pose one joint per animated bone and one morphing per mesh name of a node with a
// weights track. Existing entries are kept, so translation, rotation and scale tracks of one bone
// share a single joint.
void S3DModelGLTFImporter::AddPoseEntries(AnimationEntry& entry, S3DModelPose* pose) {
  for (const auto& track : entry.arrayTrack) {
    NodeRecord& record = *track->pRecord;
    if (track->nPath == 4) {
      // Bounded by both counts, since the loop uses j for the name list and for the model's mesh
      // index alike.
      for (unsigned j = 0; j < record.nMeshCount && j < record.arrayMeshName.size(); ++j) {
        const SSystem::SString& meshName = record.arrayMeshName[j];
        if (pose->FindMorphing(meshName) != nullptr) {
          continue;
        }
        auto* morphing = pose->SetMorphing(meshName, new S3DModelPose::Morphing);
        // This entry goes in ahead of the mesh's own, so morph target t of the mesh sits at index
        // t + 1 here.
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

void S3DModelGLTFImporter::SampleFrames(AnimationEntry& entry, uint64_t frames, std::vector<JointSource>& joints,
                                        std::vector<MorphSource>& morphs) {
  gltf::FrameSampler sampler(*this, entry, m_rFrameRate, m_matConvert, joints, morphs);
  // The worker count is asked of the sampler itself, for this number of frames.
  sampler.Sample(frames, sampler.WorkersFor(frames));
}

// Writes nComponents doubles to out for one moment in time. A track without splines must have at
// least one key, which fUsable ensures. The sorted path updates the track's cursor, so two threads
// must not sample the same track at once.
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
    gltf::KeySpans spans;
    // Starts from the cursor left by the previous call, which spares a full search when times are
    // asked for in rising order.
    gltf::FindKeySpans(times, track.cursor, &time, 1, spans);
    gltf::SampleSpans(track, spans, out);
    return;
  }
  // Reached with a single key or with unsorted times. If no neighbouring pair encloses the time, k
  // stays on the last key and its values are used unblended.
  size_t k = n - 1;
  double fraction = 0.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (times[i] <= time && time <= times[i + 1]) {
      k = i;
      const double span = times[k + 1] - times[k];
      // With keys at 0.5 and 1.0, a time of 0.75 gives 0.25 / 0.5 = 0.5. Two keys at the same time
      // have a span of 0 and take the earlier one's value instead of dividing by it.
      fraction = span != 0.0 ? (time - times[k]) / span : 0.0;
      break;
    }
  }
  const size_t a = k * components;
  // STEP holds the values of key k; the last key has no successor to blend with, and reading one
  // would run past the required values.
  if (track.nInterpolation == 1 || k + 1 >= n) {
    for (unsigned c = 0; c < components; ++c) {
      out[c] = track.ValueAt(a + c);
    }
    return;
  }
  const size_t b = a + components;
  for (unsigned c = 0; c < components; ++c) {
    // A fraction of 0.25 between 2 and 6 gives 0.75 × 2 + 0.25 × 6 = 3. Components are blended one
    // by one, so a rotation does not come out at unit length in general.
    out[c] = (1.0 - fraction) * track.ValueAt(a + c) + fraction * track.ValueAt(b + c);
  }
}

}  // namespace ZorvikGL
