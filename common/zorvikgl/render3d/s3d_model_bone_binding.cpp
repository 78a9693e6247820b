// Merging, binding and linking the bones a model file reader made.
#include "common/zorvikgl/render3d/s3d_model_bone_binding.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

// Carries bone weights between per-mesh records and one run in shared vertex numbering.
// BindBoneWeights merges first and hands the bone the finished run, while LinkBones works apart
// from the weights and needs the model's bone map filled. S3DMeshWeightView goes the other way,
// exposing one mesh's part of a bound run under a lock that its destructor releases.
void MergeBoneWeights(S3DModelBuffer& model, const std::vector<S3DBoneWeightEntry>& entries,
                      S3DMergedBoneWeights& out) {
  out.weights.SetLength(0);
  bool started = false;
  for (const S3DBoneWeightEntry& entry : entries) {
    const S3DModelBuffer::MeshEntry* mesh = model.GetMeshEntry(entry.mesh);
    if (mesh == nullptr || mesh->iFirstVertex < 0 || entry.weights.GetLength() == 0) {
      continue;
    }
    const uint32_t p = uint32_t(mesh->iFirstVertex);
    // A mesh without normals counts as starting at normal 0.
    const uint32_t q = mesh->iFirstNormal >= 0 ? uint32_t(mesh->iFirstNormal) : 0;
    const uint32_t count = entry.weights.GetLength();
    if (!started) {
      started = true;
      out.firstVertex = p;
      out.firstNormal = q;
      out.weights = entry.weights;
      continue;
    }
    // The run grows at the front: with 4 weights from vertex 10, an entry at vertex 6 gives d = 4,
    // the old weights move to index 4 and firstVertex becomes 6. The ranges may overlap, hence
    // memmove.
    if (p < out.firstVertex) {
      const uint32_t d = out.firstVertex - p;
      const unsigned old = out.weights.GetLength();
      out.weights.SetLength(old + d);
      float* data = out.weights.GetData();
      std::memmove(data + d, data, sizeof(float) * old);
      std::fill(data, data + d, 0.0f);
      out.firstVertex -= d;
      // The normal start moves back by the same d, but stops at 0 because an unsigned subtraction
      // would wrap.
      out.firstNormal = out.firstNormal >= d ? out.firstNormal - d : 0;
    }
    // Relies on the front growth above, so p is not below firstVertex. The sum is 64-bit to avoid
    // wrapping: p = 12, count = 5 and firstVertex = 6 give 11.
    const uint64_t end = uint64_t{p} + count - out.firstVertex;
    if (end > out.weights.GetLength()) {
      out.weights.SetLength(unsigned(end));  // the new weights are zero
    }
    std::copy_n(entry.weights.GetData(), count, out.weights.GetData() + (p - out.firstVertex));
  }
}

void BindBoneWeights(S3DModelBuffer& model, S3DModelBoneSpace& bone, const std::vector<S3DBoneWeightEntry>& entries) {
  S3DMergedBoneWeights merged;
  MergeBoneWeights(model, entries, merged);
  if (merged.weights.GetLength() == 0) {
    bone.SetWeights(&model, 0, 0, 0, nullptr);
    return;
  }
  bone.SetWeights(&model, merged.firstVertex, merged.firstNormal, merged.weights.GetLength(),
                  merged.weights.GetData());
  // This covers every entry, including those the merge skipped.
  for (const S3DBoneWeightEntry& entry : entries) {
    bone.SetMeshMatrices(int32_t(entry.mesh), entry.inverse, entry.relative);
  }
}

void LinkBones(S3DModelBuffer& model, const std::vector<S3DBoneParentLink>& links) {
  for (const S3DBoneParentLink& link : links) {
    S3DScene::Space* parent = &model.m_spaceBoneRoot;
    if (!link.underRoot) {
      const int found = model.m_mapBone.Find(link.parent.GetString());
      // A name that is not found gives null, which skips this link and lets the loop go on.
      parent = found >= 0 ? model.m_mapBone.GetValueAt(unsigned(found)) : nullptr;
    }
    if (parent != nullptr && link.bone != nullptr) {
      parent->AddChildSpace(link.bone);
    }
  }
}

S3DMeshWeightView::S3DMeshWeightView(S3DModelBuffer& model, S3DModelBoneSpace& bone, const S3DModelBoneEntry& entry) {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  const S3DModelBuffer::MeshEntry* mesh = entry.mesh >= 0 ? model.GetMeshEntry(uint32_t(entry.mesh)) : nullptr;
  S3DBoneWeightMap& map = bone.m_mapWeight;
  if (mesh == nullptr || mesh->countVertex == 0 ||
      !RunInsideRange(mesh->iFirstVertex, mesh->countVertex, map.GetFirst(), map.GetCount()) ||
      !RunInsideRange(mesh->iFirstNormal, mesh->countVertex, map.GetFirst(), map.GetCount())) {
    return;
  }
  uint32_t first = uint32_t(mesh->iFirstVertex);
  uint32_t count = mesh->countVertex;
  // Recorded before the weights are examined, so an all-zero run, which leaves GetWeights null, is
  // still unlocked by the destructor. The early return above leaves it null, and nothing is
  // unlocked.
  m_pLocked = &map;
  const float* weights = map.Lock(first, count);
  if (weights != nullptr && std::any_of(weights, weights + count, [](float weight) { return weight != 0.0f; })) {
    m_pWeights = weights;
    m_nCount = count;
  }
}

S3DMeshWeightView::~S3DMeshWeightView() {
  if (m_pLocked != nullptr) {
    m_pLocked->Unlock(false);
  }
}

}  // namespace ZorvikGL
