// ZorvikGL::S3DVertexVariantBuffer: the per-draw state of a mesh set: bone
// matrices, the morph application (which targets with which weights) and
// each mesh's visibility and material. A render buffer answers for its own
// meshes; instances drawn apart may each bring a variant buffer of their
// own. Results: 0 success, 1 failure (a missing mesh, a wrong count).
#pragma once

#include <cstdint>

#include "common/system/s_object.h"

namespace ZorvikGL {

class S3DMaterial;
struct S3DFloatMatrix;
struct S3DFloatVector;

class ZORVIK_API S3DVertexVariantBuffer : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexVariantBuffer, SSystem::SObject)

 public:
  // count bone matrices (3 × 3 rows of four) and translations; count must
  // be the mesh's bone count.
  virtual int SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                            const S3DFloatVector* translations);
  // The mesh's bone count (0 without the mesh); with maximum above 0 also
  // copies min(maximum, count) matrices and translations (either may be
  // null), once they were ever set.
  virtual uint32_t GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                 S3DFloatVector* translations);
  // The morph application: count slots of a target (−1 the base mesh) and
  // its weight.
  virtual int SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights, uint32_t count);
  // Slot slot of the application: 0, or 1 past the last slot.
  virtual int GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot);
  // Meshes [first, end) (end < 0: all) drawn or not.
  virtual int EnableToRenderMesh(int first, int end, bool enable);
  virtual bool IsEnabledToRenderMesh(unsigned mesh);  // false
  virtual int SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material);
  virtual S3DMaterial* GetMaterialToRenderMesh(unsigned mesh);  // null
};

}  // namespace ZorvikGL
