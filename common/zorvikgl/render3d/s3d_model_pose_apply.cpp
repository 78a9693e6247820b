// ZorvikGL::S3DModelPose: applying a pose to a model — the binding cache,
// the joint, morph-weight and selector steps, absolute and relative.
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Applies a pose's sampled joints, morph weights, mesh visibility and materials to a model at a
// given time and weight. BindToModel first turns the pose's names into positions in the model and
// keeps them until another model is bound or ResetBinding runs. ApplyTo and ApplyRelativeTo then
// run the joint and morph steps, and the selector steps only near full weight. Those steps do
// nothing unless the model passed is the bound one. The binding is shared state guarded by
// m_csLock, which the outer methods hold while the inner ones take it again on the same thread.
constexpr double kPoseLeastWeight = 1e-8;
// Visibility and material are either set or not and cannot be blended, so a pose below this weight
// leaves them alone.
constexpr double kPoseSelectorWeight = 0.99999;
// From this weight on, the joint and morph steps skip the blend with the model's current state.
constexpr double kPoseFullWeight = 0.99999999;
// The bone of a joint named "@local" when the model has no bone of that
// name: the model's root transform.
constexpr int32_t kPoseRootTransformBone = -2;

}  // namespace

// One entry of a pose map bound to a mesh group of the model: the entry's
// position, its split mesh's position in the division, and the group found
// (kept as values, checked against the model's mesh count when applied).
struct S3DModelPose::Binding {
  struct Group {
    uint32_t entry = 0;
    bool found = false;
    uint32_t firstMesh = 0;
    uint32_t countMesh = 0;
  };
  std::vector<int32_t> bones;  // index in the model's bone map, -1 none
  // Runs parallel to morphs: morphEntries[p] is the position in m_mapMorphing that morphs[p] was
  // made from.
  std::vector<uint32_t> morphEntries;
  SSystem::SObjectArray<MorphBinding> morphs;
  // Several groups can carry the same entry, one for each split mesh of a division.
  std::vector<Group> meshSelectors;
  std::vector<Group> materialSelectors;
};

S3DModelPose::S3DModelPose() = default;

// The binding is not copied, so the new pose resolves its names on its first apply.
S3DModelPose::S3DModelPose(const S3DModelPose& other)
    : SSystem::SObject(),
      m_nReserved(other.m_nReserved),
      m_nDuration(other.m_nDuration),
      m_nFrameRatio(other.m_nFrameRatio) {
  m_mapJoint.Copy(other.m_mapJoint);
  m_mapMorphing.Copy(other.m_mapMorphing);
  m_mapMeshSelector.Copy(other.m_mapMeshSelector);
  m_mapMaterialSelector.Copy(other.m_mapMaterialSelector);
}

S3DModelPose::~S3DModelPose() = default;

void S3DModelPose::CopyFrom(const S3DModelPose& other) {
  if (&other == this) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_nReserved = other.m_nReserved;
  m_nDuration = other.m_nDuration;
  m_nFrameRatio = other.m_nFrameRatio;
  m_mapJoint.Copy(other.m_mapJoint);
  m_mapMorphing.Copy(other.m_mapMorphing);
  m_mapMeshSelector.Copy(other.m_mapMeshSelector);
  m_mapMaterialSelector.Copy(other.m_mapMaterialSelector);
  // The binding holds positions in the maps just replaced, so it has to go before the next apply.
  ResetBinding();
}

namespace {

// The entries of a pose map bound to S's mesh groups: one per split mesh
// of the division of the entry's name, else one under the entry's own
// name. visit(entry index, group found or null, split index, division,
// split mesh) for each.
template <class Map, class Visit>
void ForEachPoseBoundEntry(const Map& map, S3DModelBuffer& source, Visit visit) {
  for (unsigned i = 0; i < map.GetLength(); ++i) {
    const char16_t* name = map.GetKeyAt(i).GetString();
    const int found = source.m_mapMeshDivision.Find(name);
    const S3DModelBuffer::MeshDivision* division =
        found >= 0 ? source.m_mapMeshDivision.GetValueAt(unsigned(found)) : nullptr;
    if (division == nullptr) {
      // Without a division the entry's own name is taken as the name of the mesh group.
      visit(i, name, nullptr, nullptr);
      continue;
    }
    // A division with three split meshes gives three visits with the same entry index; one with
    // none gives no visit at all.
    for (const S3DModelBuffer::MeshDivision::SplitMesh* split : division->arraySplitMesh) {
      if (split != nullptr) {
        visit(i, split->name.GetString(), division, split);
      }
    }
  }
}

// The result points into the source's own map, so callers copy the mesh range out of it instead of
// keeping the pointer.
const S3DModelBuffer::MeshGroup* FindPoseMeshGroup(S3DModelBuffer& source, const char16_t* name) {
  const int index = source.m_mapMeshGroup.Find(name);
  return index >= 0 ? &source.m_mapMeshGroup.GetValueAt(unsigned(index)) : nullptr;
}

}  // namespace

// Forgets the bound model and its positions. This has to follow a change to the names or order in
// the pose's maps, because BindToModel compares only the model pointer and would otherwise keep
// the old positions.
void S3DModelPose::ResetBinding() {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  m_pBoundModel = nullptr;
  m_pBinding.reset();
  for (unsigned i = 0; i < m_mapMaterialSelector.GetLength(); ++i) {
    if (MaterialSelector* selector = m_mapMaterialSelector.GetValueAt(i)) {
      // The resolved materials are pointers found in the bound model's library, so they are
      // dropped together with the binding.
      selector->resolved.RemoveAll();
    }
  }
}

// Resolves every name once, so the per-frame steps work with indices. The cache is keyed by the
// model pointer alone: names changed inside the same model are not noticed until ResetBinding.
void S3DModelPose::BindToModel(S3DModelBuffer* model) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (model == nullptr || (model == m_pBoundModel && m_pBinding != nullptr)) {
    return;
  }
  auto binding = std::make_unique<Binding>();
  // Meshes, divisions and materials are looked up in the root model, but bones in the model
  // itself.
  S3DModelBuffer& source = *model->GetRootModel();
  for (unsigned j = 0; j < m_mapJoint.GetLength(); ++j) {
    const char16_t* name = m_mapJoint.GetKeyAt(j).GetString();
    const int bone = model->m_mapBone.Find(name);
    // Each joint adds exactly one element, even when no bone is found, so bones[j] stays in step
    // with position j of m_mapJoint. A bone really named "@local" wins over the root transform.
    binding->bones.push_back(bone >= 0 ? bone : SSystem::SString::Compare(name, u"@local") == 0 ? kPoseRootTransformBone : -1);
  }
  ForEachPoseBoundEntry(m_mapMorphing, source, [&](unsigned entry, const char16_t* meshName,
                                                const S3DModelBuffer::MeshDivision* division,
                                                const S3DModelBuffer::MeshDivision::SplitMesh* split) {
    auto* morph = new MorphBinding;
    // Both arrays grow before anything can fail, so an entry without a record or mesh still keeps
    // its place and the two stay parallel.
    binding->morphEntries.push_back(entry);
    binding->morphs.Add(morph);
    const Morphing* record = m_mapMorphing.GetValueAt(entry);
    const S3DModelBuffer::MeshGroup* group = FindPoseMeshGroup(source, meshName);
    // The first mesh of the group supplies the target names, and its index is the one the weights
    // are later set on.
    const S3DModelBuffer::MeshEntry* mesh = group != nullptr ? source.GetMeshEntry(group->iFirstMesh) : nullptr;
    if (record == nullptr || mesh == nullptr) {
      return;
    }
    morph->active = true;
    morph->firstMesh = group->iFirstMesh;
    ResolveMorphTargets(*morph, *record, mesh->arrayMorphTarget, division != nullptr ? &division->arrayMorphTarget : nullptr,
                        split != nullptr ? &split->arrayMorphTarget : nullptr);
  });
  auto bindGroups = [&](const auto& map, std::vector<Binding::Group>& groups) {
    ForEachPoseBoundEntry(map, source, [&](unsigned entry, const char16_t* meshName, const void*, const void*) {
      Binding::Group bound;
      bound.entry = entry;
      // A name without a group is still recorded, with found left false, and the selector steps
      // pass over it.
      if (const S3DModelBuffer::MeshGroup* group = FindPoseMeshGroup(source, meshName)) {
        bound = {entry, true, group->iFirstMesh, group->countMesh};
      }
      groups.push_back(bound);
    });
  };
  bindGroups(m_mapMeshSelector, binding->meshSelectors);
  bindGroups(m_mapMaterialSelector, binding->materialSelectors);
  for (const Binding::Group& group : binding->materialSelectors) {
    MaterialSelector* selector = m_mapMaterialSelector.GetValueAt(group.entry);
    if (!group.found || selector == nullptr) {
      continue;
    }
    // Kept parallel to materialIds, with null for a missing id, because the selector's sequence
    // picks materials by this position.
    selector->resolved.SetLength(selector->materialIds.GetLength());
    for (unsigned k = 0; k < selector->materialIds.GetLength(); ++k) {
      const SSystem::SString* id = selector->materialIds[k];
      selector->resolved[k] = id != nullptr ? source.m_libMaterial.FindMaterial(id->GetString()) : nullptr;
    }
  }
  // The new binding is built aside and stored together with its model only when complete.
  m_pBinding = std::move(binding);
  m_pBoundModel = model;
}

// Turns target names into positions in the mesh's own target list. For a split mesh a name goes
// through the division first: with division targets "smile", "blink" and split targets "smile_a",
// "blink_a", the name "blink" is at position 1, becomes "blink_a", and that is looked up in the
// mesh.
void S3DModelPose::ResolveMorphTargets(MorphBinding& binding, const Morphing& entry, const Names& meshTargets,
                                       const Names* divisionTargets, const Names* splitTargets) {
  auto indexOf = [&](const SSystem::SString* name) {
    const char16_t* text = name != nullptr ? name->GetString() : u"";
    if (divisionTargets != nullptr && splitTargets != nullptr) {
      const int32_t k = PositionOfName(*divisionTargets, text);
      // If the split mesh has no name at that position, the original name is looked up in the mesh
      // instead.
      if (k >= 0 && unsigned(k) < splitTargets->GetLength() && (*splitTargets)[unsigned(k)] != nullptr) {
        text = (*splitTargets)[unsigned(k)]->GetString();
      }
    }
    return PositionOfName(meshTargets, text);
  };
  binding.ownTarget = indexOf(&entry.target);
  binding.countTarget = entry.targets.GetLength();
  binding.targets.SetLength(binding.countTarget);
  for (uint32_t i = 0; i < binding.countTarget; ++i) {
    binding.targets[i] = indexOf(entry.targets[i]);
  }
}

// Fills one weight per target for the given time, by linear blending between two frames. The
// weights are stored frame by frame: 12 weights for 3 targets make 4 frames, and frame 2 starts at
// element 6.
void S3DModelPose::SampleMorphWeights(MorphBinding& binding, const Morphing& entry, double time) const {
  const uint32_t n = binding.countTarget;
  binding.weights.SetLength(n);
  const unsigned length = entry.weights.GetLength();
  // Fewer weights than targets hold no whole frame: the entry is taken as
  // one without animation rather than read past its weights.
  if (length == 0 || length < n) {
    for (uint32_t i = 0; i < n; ++i) {
      // An entry without animation is simply its own target at full weight: 1 where the position
      // equals ownTarget, 0 elsewhere.
      binding.weights[i] = binding.targets[i] == binding.ownTarget ? 1.0f : 0.0f;
    }
    return;
  }
  // The test for zero targets avoids a division by zero. Weights beyond the last whole frame are
  // ignored: 13 weights for 3 targets still make 4 frames.
  const unsigned frames = n == 0 ? length : length / n;
  const FramePosition f = GetFramePosition(time, frames);
  for (uint32_t k = 0; k < n; ++k) {
    const float a = entry.weights[n * unsigned(f.first) + k];
    const float b = entry.weights[n * unsigned(f.second) + k];
    // With 0.2 and 0.6 in the two frames and a fraction of 0.25 this gives 0.3.
    binding.weights[k] = float(a + (b - a) * f.fraction);
  }
}

// Spreads the sampled weights over a dense list in which slot s stands for target index s - 1, so
// slot 0 is index -1. A weight of 0.5 for target 2 lands in slot 3. Slots without a target stay 0,
// and of two weights for the same target the later one stays.
void S3DModelPose::ExpandMorphWeights(const MorphBinding& binding, uint32_t slotCount, int32_t* indices,
                                      float* weights) {
  for (uint32_t s = 0; s < slotCount; ++s) {
    indices[s] = int32_t(s) - 1;
    weights[s] = 0.0f;
  }
  for (uint32_t k = 0; k < binding.countTarget && k < binding.weights.GetLength(); ++k) {
    // Widened to 64 bits so that adding 1 cannot overflow; positions outside the slots are then
    // skipped.
    const int64_t slot = int64_t{binding.targets[k]} + 1;
    if (slot >= 0 && slot < int64_t{slotCount}) {
      weights[slot] = binding.weights[k];
    }
  }
}

bool S3DModelPose::IsMeshVisibleAt(double time, const MeshSelector& selector) const {
  if (selector.sequence.GetLength() == 0) {
    return selector.visible;
  }
  // Only the first of the two frames counts, since visibility switches and is not interpolated.
  return selector.sequence[unsigned(GetFramePosition(time, selector.sequence.GetLength()).first)] != 0;
}

void S3DModelPose::ApplyTo(S3DModelBuffer* model, double weight, double time) {
  // Written as a negated comparison so that a NaN weight is turned away along with the tiny ones.
  if (!(weight >= kPoseLeastWeight) || model == nullptr) {
    return;
  }
  // Held over binding and all steps, so no other thread can rebind the pose in between.
  SSystem::SCriticalSection::Scope lock(m_csLock);
  BindToModel(model);
  ApplyJoints(weight, time, model);
  ApplyMorphing(model, false, time, weight);
  if (weight >= kPoseSelectorWeight) {
    ApplyMeshSelectors(time, model);
    ApplyMaterialSelectors(time, model);
  }
}

// Differs from ApplyTo in laying the joints over the bones' current transforms and adding the
// morph weights to the current ones. The selectors have no relative form and are set just as in
// ApplyTo.
void S3DModelPose::ApplyRelativeTo(S3DModelBuffer* model, double weight, double time) {
  if (!(weight >= kPoseLeastWeight) || model == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
  BindToModel(model);
  ApplyJointsRelative(weight, time, model);
  ApplyMorphing(model, true, time, weight);
  if (weight >= kPoseSelectorWeight) {
    ApplyMeshSelectors(time, model);
    ApplyMaterialSelectors(time, model);
  }
}

void S3DModelPose::ApplyJoints(double weight, double time, S3DModelBuffer* model) {
  ApplyJointsWith(weight, time, model, false);
}

void S3DModelPose::ApplyJointsRelative(double weight, double time, S3DModelBuffer* model) {
  ApplyJointsWith(weight, time, model, true);
}

// Evaluates each enabled joint at the time, blends it by weight, and writes rotation, offset and
// physics weight back to its bone. In relative mode the pose is a change laid over the bone's
// current transform; otherwise it replaces that transform in proportion to the weight.
void S3DModelPose::ApplyJointsWith(double weight, double time, S3DModelBuffer* model, bool relative) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (model == nullptr || model != m_pBoundModel || m_pBinding == nullptr) {
    return;
  }
  bool applied = false;
  for (unsigned j = 0; j < m_mapJoint.GetLength() && j < m_pBinding->bones.size(); ++j) {
    const int32_t index = m_pBinding->bones[j];
    // The index is checked against the current bone count, as the binding may be older than the
    // bone map.
    S3DModelBoneSpace* bone = index == kPoseRootTransformBone ? &model->m_spaceRootTransform
                              : index >= 0 && unsigned(index) < model->m_mapBone.GetLength()
                                  ? model->m_mapBone.GetValueAt(unsigned(index))
                                  : nullptr;
    const Joint* joint = m_mapJoint.GetValueAt(j);
    if (bone == nullptr || joint == nullptr || joint->disabled) {
      continue;
    }
    S3DModelBoneSpace::Orientation rotation;
    S3DVector offset{0.0, 0.0, 0.0};
    double physicsBlend = 1.0;
    EvaluateJoint(rotation, offset, physicsBlend, *joint, time);
    S3DMatrix local;
    bone->GetLocalMatrix(local);
    if (weight < kPoseFullWeight) {
      S3DModelBoneSpace::Orientation from;
      double f = weight;
      // In relative mode the blend starts from a newly made orientation and a zero offset, so the
      // weight scales the change itself; in absolute mode it starts from the bone's current state.
      if (!relative) {
        from.SetMatrix(local);
        if ((bone->m_nFlags & boneFlagPhysics) != 0) {
          // For a physics bone the share also depends on both physics weights. With weight 0.5, a
          // bone weight of 0.2 and a blend of 0.25 it is (1 - 0.5 * 0.8) * 0.75 = 0.45. A blend of
          // 1 makes it 0, so the bone keeps its current transform.
          f = (1.0 - (1.0 - weight) * (1.0 - bone->m_rPhysicsWeight)) * (1.0 - physicsBlend);
        }
      }
      // Copied because rotation is both the target of the blend and the object that receives the
      // result.
      const S3DModelBoneSpace::Orientation to = rotation;
      rotation.Interpolate(from, f, to);
      const S3DVector current = relative ? S3DVector{0.0, 0.0, 0.0} : bone->m_vPositionOffset;
      // With a share of 0.25, a pose offset of 8 and a current one of 4 give 5.
      offset = {offset.x * f + current.x * (1.0 - f), offset.y * f + current.y * (1.0 - f),
                offset.z * f + current.z * (1.0 - f)};
    }
    S3DMatrix matrix = rotation.GetMatrix();
    if (relative) {
      matrix.MultiplyMatrix(local);
      offset = {offset.x + bone->m_vPositionOffset.x, offset.y + bone->m_vPositionOffset.y,
                offset.z + bone->m_vPositionOffset.z};
    }
    bone->SetLocalMatrix(matrix);
    bone->m_vPositionOffset = offset;
    // This blends by the plain weight, not by the share f used for rotation and offset: from 0
    // towards 1 at weight 0.25 gives 0.25.
    bone->m_rPhysicsWeight = (1.0 - weight) * bone->m_rPhysicsWeight + physicsBlend * weight;
    applied = true;
  }
  if (applied) {
    // Set once after the loop, and only if a bone was written, so a pose that touches no bone does
    // not mark the matrices dirty.
    model->m_fDirtyBoneMatrix = true;
  }
}

// Samples each bound morph entry and sets the result on the first mesh of its group. Below full
// weight the mesh's current weights are read back, merged with the pose's in dense slot lists, and
// written as a short list again.
void S3DModelPose::ApplyMorphing(S3DModelBuffer* model, bool additive, double time, double weight) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (model == nullptr || model != m_pBoundModel || m_pBinding == nullptr) {
    return;
  }
  S3DModelBuffer& source = *model->GetRootModel();
  for (unsigned p = 0; p < m_pBinding->morphs.GetLength(); ++p) {
    MorphBinding* binding = m_pBinding->morphs[p];
    const unsigned entry = m_pBinding->morphEntries[p];
    const Morphing* record = entry < m_mapMorphing.GetLength() ? m_mapMorphing.GetValueAt(entry) : nullptr;
    const S3DModelBuffer::MeshEntry* mesh =
        binding != nullptr && binding->active ? source.GetMeshEntry(binding->firstMesh) : nullptr;
    if (mesh == nullptr || record == nullptr || record->disabled) {
      continue;
    }
    SampleMorphWeights(*binding, *record, time);
    const unsigned m = binding->firstMesh;
    if (weight >= kPoseFullWeight) {
      model->SetMorphingApplication(m, binding->targets.GetData(), binding->weights.GetData(), binding->countTarget);
      continue;
    }
    // One slot for each target of the mesh and one more for index -1.
    const uint32_t slots = mesh->arrayMorphTarget.GetLength() + 1;
    std::vector<int32_t> indices(slots), poseIndices(slots);
    std::vector<float> weights(slots, 0.0f), poseWeights(slots);
    for (uint32_t s = 0; s < slots; ++s) {
      indices[s] = int32_t(s) - 1;
    }
    for (uint32_t q = 0; q < slots; ++q) {
      int32_t index = 0;
      float current = 0.0f;
      // A nonzero result ends the reading of the current list; slots it did not mention keep
      // weight 0.
      if (model->GetMorphingApplication(m, &index, &current, q) != 0) {
        break;
      }
      if (index >= -1 && int64_t{index} + 1 < int64_t{slots}) {
        weights[unsigned(index + 1)] = current;
      }
    }
    ExpandMorphWeights(*binding, slots, poseIndices.data(), poseWeights.data());
    std::vector<int32_t> keptIndices;
    std::vector<float> keptWeights;
    for (uint32_t s = 0; s < slots; ++s) {
      // Both lists hold s - 1 in slot s, so equal slots mean the same target.
      if (indices[s] == poseIndices[s]) {
        // With a current weight of 0.8, a pose weight of 0.6 and weight 0.5, the additive form
        // gives 1.1, clamped to 1, and the other form gives 0.7.
        weights[s] = additive ? std::clamp(float(weights[s] + weight * poseWeights[s]), 0.0f, 1.0f)
                              : float(weights[s] + (poseWeights[s] - weights[s]) * weight);
      }
      // Targets without a noticeable weight are left out of the list; if none remains, the list is
      // set with a count of 0.
      if (weights[s] > kPoseLeastWeight) {
        keptIndices.push_back(indices[s]);
        keptWeights.push_back(weights[s]);
      }
    }
    model->SetMorphingApplication(m, keptIndices.data(), keptWeights.data(), uint32_t(keptIndices.size()));
  }
}

// Shows or hides the whole mesh range of each bound group. Where groups overlap, the later one
// decides.
void S3DModelPose::ApplyMeshSelectors(double time, S3DModelBuffer* model) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (model == nullptr || model != m_pBoundModel || m_pBinding == nullptr) {
    return;
  }
  const unsigned meshes = model->GetRootModel()->GetMeshEntryCount();
  for (const Binding::Group& group : m_pBinding->meshSelectors) {
    const MeshSelector* selector =
        group.entry < m_mapMeshSelector.GetLength() ? m_mapMeshSelector.GetValueAt(group.entry) : nullptr;
    if (!group.found || selector == nullptr || selector->disabled || group.firstMesh >= meshes) {
      continue;
    }
    // The end is cut to the mesh count, and the sum is formed in 64 bits so it cannot wrap: first
    // mesh 4 with 3 meshes in a model of 6 ends at 6, not 7.
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t{group.firstMesh} + group.countMesh, meshes));
    model->EnableToRenderMesh(int(group.firstMesh), int(end), IsMeshVisibleAt(time, *selector));
  }
}

void S3DModelPose::ApplyMaterialSelectors(double time, S3DModelBuffer* model) {
  SSystem::SCriticalSection::Scope lock(m_csLock);
  if (model == nullptr || model != m_pBoundModel || m_pBinding == nullptr) {
    return;
  }
  const unsigned meshes = model->GetRootModel()->GetMeshEntryCount();
  for (const Binding::Group& group : m_pBinding->materialSelectors) {
    const MaterialSelector* selector =
        group.entry < m_mapMaterialSelector.GetLength() ? m_mapMaterialSelector.GetValueAt(group.entry) : nullptr;
    if (!group.found || selector == nullptr || selector->disabled) {
      continue;
    }
    const unsigned length = selector->sequence.GetLength();
    // Sequence values are positions in the resolved materials; without a sequence the first
    // material is used.
    const uint32_t k = length == 0 ? 0 : selector->sequence[unsigned(GetFramePosition(time, length).first)];
    // A position past the list or an id that was not found gives null, and the loop below then
    // leaves the meshes' materials unchanged.
    S3DMaterial* material = k < selector->resolved.GetLength() ? selector->resolved[k] : nullptr;
    for (uint32_t i = 0; material != nullptr && i < group.countMesh && uint64_t{group.firstMesh} + i < meshes; ++i) {
      model->SetMaterialToRenderMesh(group.firstMesh + i, material);
    }
  }
}

}  // namespace ZorvikGL
