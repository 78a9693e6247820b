// What the model file readers share when they rebuild a bone tree: the
// weight records of one bone merged into one run over the model's shared
// vertex numbering and bound to the bone, and the parent links made once
// every bone exists; and what the writers share: one bone's weights over
// one mesh.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

class S3DBoneWeightMap;
class S3DModelBuffer;
class S3DModelBoneSpace;
struct S3DModelBoneEntry;

// One bone's weights over one mesh, in the mesh's own vertex order, with
// the bone's two matrices for that mesh (4 × 4, row after row).
struct S3DBoneWeightEntry {
  uint32_t mesh = 0;
  float inverse[16];
  float relative[16];
  SSystem::SArray<float> weights;
};

// The entries merged: weights for the shared vertices from firstVertex on
// (firstNormal in the normal array).
struct S3DMergedBoneWeights {
  uint32_t firstVertex = 0;
  uint32_t firstNormal = 0;
  SSystem::SArray<float> weights;
};

// Whether the run of count vertices from first (none when first is
// negative) lies inside the range of rangeCount from rangeFirst.
inline bool RunInsideRange(int32_t first, uint32_t count, uint32_t rangeFirst, uint32_t rangeCount) {
  return first >= 0 && uint32_t(first) >= rangeFirst && uint64_t(first) + count <= uint64_t{rangeFirst} + rangeCount;
}

// Merges the entries of one bone. An entry whose mesh is not in the model
// (or has no run in the shared arrays) is skipped; the run starts at the
// lowest first vertex of the rest and covers them all, zero in the gaps;
// where entries overlap the later one wins.
void MergeBoneWeights(S3DModelBuffer& model, const std::vector<S3DBoneWeightEntry>& entries,
                      S3DMergedBoneWeights& out);

// Merges the entries and binds bone to model with them: the weights, then
// each entry's matrices in order. Without weights the bone is bound with
// none: no mesh-matrix entries and an empty weight map.
void BindBoneWeights(S3DModelBuffer& model, S3DModelBoneSpace& bone, const std::vector<S3DBoneWeightEntry>& entries);

// A bone read and the name of its parent (underRoot: it hangs from the
// model's bone root).
struct S3DBoneParentLink {
  S3DModelBoneSpace* bone = nullptr;
  bool underRoot = true;
  SSystem::SString parent;
};

// Hangs every bone under its parent in order: the bone root, or a bone of
// the parent's name. A parent name that names no bone, or a link
// that the space tree refuses (a cycle, the depth cap), leaves the bone
// unlinked in the bone map.
void LinkBones(S3DModelBuffer& model, const std::vector<S3DBoneParentLink>& links);

// The weights of a bone over the mesh of one of its mesh-matrix entries,
// locked in the bone's weight map while the view lives. None (null) when
// the mesh is missing or empty, its run in the shared vertex or normal
// array leaves the weight map's range, or every weight is zero: the entry
// then has nothing to write.
class S3DMeshWeightView {
 public:
  S3DMeshWeightView(S3DModelBuffer& model, S3DModelBoneSpace& bone, const S3DModelBoneEntry& entry);
  ~S3DMeshWeightView();
  S3DMeshWeightView(const S3DMeshWeightView&) = delete;
  S3DMeshWeightView& operator=(const S3DMeshWeightView&) = delete;

  // The weights in the mesh's vertex order, or null.
  const float* GetWeights() const { return m_pWeights; }
  // The mesh's vertex count (0 with no weights).
  uint32_t GetCount() const { return m_nCount; }

 private:
  S3DBoneWeightMap* m_pLocked = nullptr;
  const float* m_pWeights = nullptr;
  uint32_t m_nCount = 0;
};

}  // namespace ZorvikGL
