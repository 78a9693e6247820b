// ZorvikGL::S3DRenderBuffer::VariantBuffer: a copy of a render buffer's
// per-mesh variant state (visibility, material, bone matrices and morph
// application) that lives on its own: a caller changes it and applies it
// back with UpdateVertexVariant, or keeps one per drawn instance. Each
// entry remembers which of its parts changed, so that applying it again to
// the buffer it was last applied to copies only those. No lock: one thread
// uses it at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"

namespace ZorvikGL {

class ZORVIK_API S3DRenderBuffer::VariantBuffer : public S3DVertexVariantBuffer {
  VKL_DECLARE_RUNTIME_CLASS(VariantBuffer, S3DVertexVariantBuffer)

 public:
  struct MeshVariant {
    bool enabled = true;
    bool bonesChanged = false;
    bool morphChanged = false;
    bool materialChanged = false;
    // The matrices hold what a caller set (or the mesh had set); until
    // then they are not applied.
    bool bonesSet = false;
    S3DMaterial* material = nullptr;
    uint32_t boneCount = 0;
    uint32_t firstBone = 0;  // into the shared bone arrays
    uint32_t targetCount = 0;
    uint32_t firstSlot = 0;  // target count + 1 slots from here
    uint32_t applicationCount = 0;
  };

  VariantBuffer();

  // Appends an entry with room for its bones and application slots.
  MeshVariant& AddMesh(bool enabled, S3DMaterial* material, uint32_t boneCount, uint32_t targetCount);
  unsigned GetMeshCount() const { return unsigned(m_arrayMeshes.size()); }
  const MeshVariant* GetMesh(unsigned mesh) const;
  MeshVariant* GetMesh(unsigned mesh);
  S3DFloatMatrix* BoneMatrices(const MeshVariant& entry) { return m_arrayBoneMatrices.data() + entry.firstBone; }
  S3DFloatVector* BoneTranslations(const MeshVariant& entry) {
    return m_arrayBoneTranslations.data() + entry.firstBone;
  }
  int32_t* ApplicationTargets(const MeshVariant& entry) { return m_arrayTargets.data() + entry.firstSlot; }
  float* ApplicationWeights(const MeshVariant& entry) { return m_arrayWeights.data() + entry.firstSlot; }
  // Distinguishes buffers even where one is made at the address of a
  // deleted one.
  uint64_t GetSerial() const { return m_nSerial; }

  // count must be the entry's bone count.
  int SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                    const S3DFloatVector* translations) override;
  uint32_t GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                         S3DFloatVector* translations) override;
  // At most the target count + 1 slots, each target negative (the base
  // mesh) or below the target count; a bad target gives 1 with the slots
  // before it written. No base slot is added here.
  int SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights, uint32_t count) override;
  int GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) override;
  int EnableToRenderMesh(int first, int end, bool enable) override;
  bool IsEnabledToRenderMesh(unsigned mesh) override;
  int SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) override;
  S3DMaterial* GetMaterialToRenderMesh(unsigned mesh) override;

 private:
  std::vector<MeshVariant> m_arrayMeshes;
  std::vector<S3DFloatMatrix> m_arrayBoneMatrices;
  std::vector<S3DFloatVector> m_arrayBoneTranslations;
  std::vector<int32_t> m_arrayTargets;
  std::vector<float> m_arrayWeights;
  uint64_t m_nSerial;
};

}  // namespace ZorvikGL
