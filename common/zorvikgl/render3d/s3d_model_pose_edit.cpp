// ZorvikGL::S3DModelPose: editing a pose from another pose — rest entries
// for what the other touches, and merging entries when meshes merge.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// A null name is added as empty text, so target gains one name for each source entry and the names
// stay in step with the weight columns.
void AppendNames(S3DModelPose::Names& target, const S3DModelPose::Names& source) {
  for (const SSystem::SString* name : source) {
    target.Add(new SSystem::SString(name != nullptr ? name->GetString() : u""));
  }
}

// P's weights become frames rows of P's row followed by R's row of the same
// frame, frames the fewer of the two; R's names follow P's.
void MergeMorphWeights(S3DModelPose::Morphing& p, const S3DModelPose::Morphing& r) {
  // Both counts are the row widths of the old weights, so they are taken before the names are
  // appended; the caller has made sure that neither is zero. With 6 weights over 2 names in p and
  // 2 weights over 1 name in r, p has 3 frames and r has 2: the result is 2 rows of 3 weights, and
  // p's third frame is dropped.
  const unsigned c = p.targets.GetLength();
  const unsigned d = r.targets.GetLength();
  const unsigned frames = std::min(r.weights.GetLength() / d, p.weights.GetLength() / c);
  SSystem::SArray<float> rows;
  for (unsigned f = 0; f < frames; ++f) {
    for (unsigned k = 0; k < c; ++k) {
      rows.Add(p.weights[f * c + k]);
    }
    for (unsigned k = 0; k < d; ++k) {
      rows.Add(r.weights[f * d + k]);
    }
  }
  // Names are not compared, so a name found on both sides appears twice, each time with its own
  // weight column.
  AppendNames(p.targets, r.targets);
  p.weights = rows;
}

// Folds r into p and leaves r as it was. The result is disabled only when both were, and r's
// target counts only where p has none.
void MergeMorphing(S3DModelPose::Morphing& p, const S3DModelPose::Morphing& r) {
  p.disabled = p.disabled && r.disabled;
  if (p.target.IsEmpty() && !r.target.IsEmpty()) {
    p.target = r.target;
  }
  // p has no weights to keep in step here, so its names are thrown away with nothing lost in the
  // columns, and r's names and weights are taken as a pair.
  if (p.weights.GetLength() == 0 && r.weights.GetLength() != 0) {
    p.targets.RemoveAll();
    AppendNames(p.targets, r.targets);
    p.weights = r.weights;
  } else if (p.targets.GetLength() != 0 && r.targets.GetLength() != 0 && p.weights.GetLength() != 0 &&
             r.weights.GetLength() != 0) {
    // Both sides have names and weights here, which the divisions in the merge need. In the cases
    // that reach neither branch p keeps its own names and weights, and r's are dropped.
    MergeMorphWeights(p, r);
  }
}

// The merged mesh is visible wherever either part was. With p {0, 0, 1} and r {1, 0} the sequence
// becomes {1, 0, 1}: a shorter r leaves the tail of p alone.
void MergeMeshSelector(S3DModelPose::MeshSelector& p, const S3DModelPose::MeshSelector& r) {
  p.disabled = p.disabled && r.disabled;
  p.visible = p.visible || r.visible;
  const unsigned length = r.sequence.GetLength();
  if (p.sequence.GetLength() < length) {
    p.sequence.SetLength(length);
  }
  for (unsigned k = 0; k < length; ++k) {
    p.sequence[k] = uint8_t(p.sequence[k] | r.sequence[k]);
  }
}

// From this weight on, the source replaces the pose's own value and the own value is not evaluated
// for joints.
constexpr double kPoseEditFullWeight = 0.99999999;
// Selectors are on or off and cannot be mixed, so they follow the source only from this weight on.
// At 0.999995 joints are still blended while selectors already switch.
constexpr double kPoseEditSelectorWeight = 0.99999;

// A key beyond the end is ignored and the track does not grow, so an entry without a given track
// stays without it.
template <class T>
void OverwriteAt(SSystem::SArray<T>& track, unsigned k, const T& value) {
  if (k < track.GetLength()) {
    track[k] = value;
  }
}

}  // namespace

// The added 65535 is just under a thousandth of the divisor, so it lifts a product that falls
// barely short of a whole frame but does not round up in general. A duration of 1000 with a ratio
// of 1966080 gives 30. The 64-bit product keeps long poses from overflowing.
uint32_t S3DModelPose::GetFrameCount() const {
  return uint32_t((uint64_t{m_nDuration} * m_nFrameRatio + 65535) / 65536000);
}

// Writes into the one key that time falls on, for entries present in both poses; an entry that
// only one pose has is skipped. A weight of 1 means all source, 0 all own value. Keys are
// overwritten in place, so a second call at the same time blends on top of the first.
int S3DModelPose::BlendFrom(double time, S3DModelPose& source, double weight, double sourceTime) {
  const uint32_t frames = GetFrameCount();
  const unsigned k = unsigned(GetFramePosition(time, frames).first);
  const bool full = weight >= kPoseEditFullWeight;
  for (unsigned i = 0; i < source.GetJointCount(); ++i) {
    const Joint* from = source.GetJoint(i);
    Joint* to = FindJoint(source.GetJointName(i));
    if (from == nullptr || to == nullptr) {
      continue;
    }
    SSystem::SCriticalSection::Scope lock(m_csLock);
    S3DModelBoneSpace::Orientation rotation;
    S3DVector offset{0.0, 0.0, 0.0};
    double blend = 1.0;
    EvaluateJoint(rotation, offset, blend, *from, sourceTime);
    if (!full) {
      S3DModelBoneSpace::Orientation own;
      S3DVector ownOffset{0.0, 0.0, 0.0};
      double ownBlend = 1.0;
      EvaluateJoint(own, ownOffset, ownBlend, *to, time);
      // The rotation is both an input and the destination of the interpolation, so the source's
      // sample is copied first.
      const S3DModelBoneSpace::Orientation sampled = rotation;
      rotation.Interpolate(own, weight, sampled);
      // With weight 0.25, a source x of 8 and an own x of 4 give 5.
      offset = {offset.x * weight + ownOffset.x * (1.0 - weight), offset.y * weight + ownOffset.y * (1.0 - weight),
                offset.z * weight + ownOffset.z * (1.0 - weight)};
      blend = weight * blend + (1.0 - weight) * ownBlend;
    }
    const S3DMatrix& m = rotation.matrix;
    const double o[3] = {offset.x, offset.y, offset.z};
    // The matrix key is row by row with the offset in the last column, cells 3, 7 and 11. Zero
    // initialisation leaves the bottom row at 0 0 0, and cell 15 completes it.
    Matrix44 key{};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) {
        key.m[r * 4 + c] = float(m.At(r, c));
      }
      key.m[r * 4 + 3] = float(o[r]);
    }
    key.m[15] = 1.0f;
    OverwriteAt(to->trackMatrix, k, key);
    OverwriteAt(to->trackRotation, k, rotation.rotation);
    OverwriteAt(to->trackOffset, k, offset);
    OverwriteAt(to->trackZoom, k, rotation.zoom);
    OverwriteAt(to->trackPhysicsBlend, k, float(blend));
    // The start of the pose also sets the parameters, which is how a joint without tracks takes
    // the blended value. At any other time such a joint is left unchanged.
    if (time == 0.0) {
      to->params.rotation = rotation.rotation;
      to->params.zoom = rotation.zoom;
      to->params.offset = offset;
      to->params.physicsBlend = blend;
    }
  }
  for (unsigned i = 0; i < source.GetMorphingCount(); ++i) {
    const Morphing* from = source.GetMorphing(i);
    Morphing* to = FindMorphing(source.GetMorphingName(i));
    if (from == nullptr || to == nullptr) {
      continue;
    }
    SSystem::SCriticalSection::Scope lock(m_csLock);
    // The source's weights are in the order of its own names, so each name is looked up in this
    // entry's list; a negative position marks a target this entry lacks, which is passed over
    // below.
    MorphBinding sampled;
    sampled.countTarget = from->targets.GetLength();
    sampled.ownTarget = PositionOfName(to->targets, from->target.GetString());
    for (const SSystem::SString* name : from->targets) {
      sampled.targets.Add(PositionOfName(to->targets, name != nullptr ? name->GetString() : nullptr));
    }
    SampleMorphWeights(sampled, *from, sourceTime);
    // This entry is sampled against its own list, so position t simply maps to t.
    MorphBinding own;
    own.countTarget = to->targets.GetLength();
    own.ownTarget = PositionOfName(to->targets, to->target.GetString());
    for (uint32_t t = 0; t < own.countTarget; ++t) {
      own.targets.Add(int32_t(t));
    }
    SampleMorphWeights(own, *to, time);
    // Targets the source does not mention keep the value sampled from this entry. With weight
    // 0.25, an own 0.2 and a source 0.6 give 0.3.
    for (uint32_t u = 0; u < sampled.countTarget; ++u) {
      const int32_t index = sampled.targets[u];
      if (index >= 0 && uint32_t(index) < own.countTarget) {
        float& value = own.weights[unsigned(index)];
        value = full ? sampled.weights[u] : float((1.0 - weight) * value + weight * sampled.weights[u]);
      }
    }
    const unsigned n = own.countTarget;
    const unsigned row = unsigned(GetFramePosition(time, frames).first);
    // The row is written only if it lies wholly inside the stored weights: 3 targets at row 2 need
    // 9 weights, and cells 6 to 8 are replaced. The 64-bit product keeps the check from wrapping.
    if (n != 0 && to->weights.GetLength() >= uint64_t{n} * (row + 1)) {
      std::copy(own.weights.begin(), own.weights.end(), to->weights.begin() + n * row);
    }
  }
  if (weight < kPoseEditSelectorWeight) {
    return 0;
  }
  for (unsigned i = 0; i < source.GetMeshSelectorCount(); ++i) {
    const MeshSelector* from = source.GetMeshSelector(i);
    MeshSelector* to = FindMeshSelector(source.GetMeshSelectorName(i));
    if (from == nullptr || to == nullptr) {
      continue;
    }
    SSystem::SCriticalSection::Scope lock(m_csLock);
    const bool visible = IsMeshVisibleAt(sourceTime, *from);
    if (to->sequence.GetLength() != 0) {
      // A selector sequence has its own length, so the key is found from that length and not from
      // the frame count of the pose.
      to->sequence[unsigned(GetFramePosition(time, to->sequence.GetLength()).first)] = visible ? 1 : 0;
    }
    if (time == 0.0) {
      to->visible = visible;
    }
  }
  for (unsigned i = 0; i < source.GetMaterialSelectorCount(); ++i) {
    const MaterialSelector* from = source.GetMaterialSelector(i);
    MaterialSelector* to = FindMaterialSelector(source.GetMaterialSelectorName(i));
    if (from == nullptr || to == nullptr || to->sequence.GetLength() == 0) {
      continue;
    }
    SSystem::SCriticalSection::Scope lock(m_csLock);
    const unsigned at = unsigned(GetFramePosition(time, to->sequence.GetLength()).first);
    if (at < from->sequence.GetLength()) {
      to->sequence[at] = from->sequence[at];
    }
  }
  return 0;
}

// Only entries that are not disabled in the other pose count. Joints and selectors already here
// are left untouched, while an existing morphing entry may gain target names. Animation tracks are
// not copied.
int S3DModelPose::AddRestEntriesFrom(S3DModelPose& other) {
  for (unsigned i = 0; i < other.GetJointCount(); ++i) {
    const Joint* source = other.GetJoint(i);
    const char16_t* name = other.GetJointName(i);
    if (source == nullptr || source->disabled || FindJoint(name) != nullptr) {
      continue;
    }
    auto* joint = new Joint;
    // The physics blend, flags and original matrix are not taken over and stay at the defaults of
    // a new joint.
    joint->params.rotation = source->params.rotation;
    joint->params.zoom = source->params.zoom;
    joint->params.offset = source->params.offset;
    joint->params.boneHandle = source->params.boneHandle;
    joint->params.zRotation = source->params.zRotation;
    SetJoint(name, joint);
  }
  for (unsigned i = 0; i < other.GetMorphingCount(); ++i) {
    const Morphing* source = other.GetMorphing(i);
    const char16_t* name = other.GetMorphingName(i);
    if (source == nullptr || source->disabled) {
      continue;
    }
    Morphing* target = FindMorphing(name);
    if (target == nullptr) {
      target = new Morphing;
      target->targets.Add(new SSystem::SString(u""));
      SetMorphing(name, target);
    }
    SSystem::SCriticalSection::Scope lock(m_csLock);
    // The list is searched again before each addition, so a name repeated in the source is added
    // once.
    if (PositionOfName(target->targets, source->target.GetString()) < 0) {
      target->targets.Add(new SSystem::SString(source->target));
    }
    for (const SSystem::SString* added : source->targets) {
      if (added != nullptr && PositionOfName(target->targets, added->GetString()) < 0) {
        target->targets.Add(new SSystem::SString(*added));
      }
    }
  }
  for (unsigned i = 0; i < other.GetMeshSelectorCount(); ++i) {
    const MeshSelector* source = other.GetMeshSelector(i);
    const char16_t* name = other.GetMeshSelectorName(i);
    if (source != nullptr && !source->disabled && FindMeshSelector(name) == nullptr) {
      auto* selector = new MeshSelector;
      // The new entry starts visible whatever the source's state is, as it stands for rest and not
      // for the source's animation.
      selector->visible = true;
      SetMeshSelector(name, selector);
    }
  }
  for (unsigned i = 0; i < other.GetMaterialSelectorCount(); ++i) {
    const MaterialSelector* source = other.GetMaterialSelector(i);
    const char16_t* name = other.GetMaterialSelectorName(i);
    if (source != nullptr && !source->disabled && FindMaterialSelector(name) == nullptr) {
      SetMaterialSelector(name, new MaterialSelector);
    }
  }
  return 0;
}

// Merges the entries listed in names into the one called name and removes them; joints are not
// touched. If name has no entry yet, the first listed one found is copied and the later ones are
// merged into that copy, so the order of names decides whose values come first.
void S3DModelPose::MergeEntries(const char16_t* name, const char16_t* const* names, unsigned count) {
  if (name == nullptr || names == nullptr || count == 0) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  // An entry that already has the final name must be skipped, or it would be merged with itself
  // and then removed.
  auto merged = [&](const char16_t* other) {
    return other != nullptr && SSystem::SString::Compare(other, name) != 0;
  };
  for (unsigned i = 0; i < count; ++i) {
    const Morphing* r = merged(names[i]) ? FindMorphing(names[i]) : nullptr;
    if (r == nullptr) {
      continue;
    }
    if (Morphing* p = FindMorphing(name)) {
      MergeMorphing(*p, *r);
    } else {
      SetMorphing(name, new Morphing(*r));
    }
    // Removal comes last because r points at the listed entry. A name listed twice is not found
    // the second time and is passed over.
    RemoveMorphing(names[i]);
  }
  for (unsigned i = 0; i < count; ++i) {
    const MeshSelector* r = merged(names[i]) ? FindMeshSelector(names[i]) : nullptr;
    if (r == nullptr) {
      continue;
    }
    if (MeshSelector* p = FindMeshSelector(name)) {
      MergeMeshSelector(*p, *r);
    } else {
      SetMeshSelector(name, new MeshSelector(*r));
    }
    RemoveMeshSelector(names[i]);
  }
  for (unsigned i = 0; i < count; ++i) {
    const MaterialSelector* r = merged(names[i]) ? FindMaterialSelector(names[i]) : nullptr;
    if (r == nullptr) {
      continue;
    }
    if (MaterialSelector* p = FindMaterialSelector(name)) {
      // Only the disabled state is combined; the sequence and material ids of p stay and those of
      // r go.
      p->disabled = p->disabled && r->disabled;
    } else {
      SetMaterialSelector(name, new MaterialSelector(*r));
    }
    RemoveMaterialSelector(names[i]);
  }
}

}  // namespace ZorvikGL
