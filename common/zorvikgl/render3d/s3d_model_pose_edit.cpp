// ZorvikGL::S3DModelPose: editing a pose from another pose — rest entries
// for what the other touches, and merging entries when meshes merge.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

bool HoldsName(const S3DModelPose::Names& names, const SSystem::SString& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const SSystem::SString* held) { return held != nullptr && held->Compare(name) == 0; });
}

void AppendNames(S3DModelPose::Names& target, const S3DModelPose::Names& source) {
  for (const SSystem::SString* name : source) {
    target.Add(new SSystem::SString(name != nullptr ? name->GetString() : u""));
  }
}

// P's weights become frames rows of P's row followed by R's row of the same
// frame, frames the fewer of the two; R's names follow P's.
void MergeMorphWeights(S3DModelPose::Morphing& p, const S3DModelPose::Morphing& r) {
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
  AppendNames(p.targets, r.targets);
  p.weights = rows;
}

void MergeMorphing(S3DModelPose::Morphing& p, const S3DModelPose::Morphing& r) {
  p.disabled = p.disabled && r.disabled;
  if (p.target.IsEmpty() && !r.target.IsEmpty()) {
    p.target = r.target;
  }
  if (p.weights.GetLength() == 0 && r.weights.GetLength() != 0) {
    p.targets.RemoveAll();
    AppendNames(p.targets, r.targets);
    p.weights = r.weights;
  } else if (p.targets.GetLength() != 0 && r.targets.GetLength() != 0 && p.weights.GetLength() != 0 &&
             r.weights.GetLength() != 0) {
    MergeMorphWeights(p, r);
  }
}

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

}  // namespace

int S3DModelPose::AddRestEntriesFrom(S3DModelPose& other) {
  for (unsigned i = 0; i < other.GetJointCount(); ++i) {
    const Joint* source = other.GetJoint(i);
    const char16_t* name = other.GetJointName(i);
    if (source == nullptr || source->disabled || FindJoint(name) != nullptr) {
      continue;
    }
    auto* joint = new Joint;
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
    if (!HoldsName(target->targets, source->target)) {
      target->targets.Add(new SSystem::SString(source->target));
    }
    for (const SSystem::SString* added : source->targets) {
      if (added != nullptr && !HoldsName(target->targets, *added)) {
        target->targets.Add(new SSystem::SString(*added));
      }
    }
  }
  for (unsigned i = 0; i < other.GetMeshSelectorCount(); ++i) {
    const MeshSelector* source = other.GetMeshSelector(i);
    const char16_t* name = other.GetMeshSelectorName(i);
    if (source != nullptr && !source->disabled && FindMeshSelector(name) == nullptr) {
      auto* selector = new MeshSelector;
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

void S3DModelPose::MergeEntries(const char16_t* name, const char16_t* const* names, unsigned count) {
  if (name == nullptr || names == nullptr || count == 0) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_csLock);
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
      p->disabled = p->disabled && r->disabled;
    } else {
      SetMaterialSelector(name, new MaterialSelector(*r));
    }
    RemoveMaterialSelector(names[i]);
  }
}

}  // namespace ZorvikGL
