// ZorvikGL::S3DVertexVariantBuffer: the deformation of a render buffer's
// meshes for one drawn instance: the morph weights and the bone matrices of
// each mesh. A render buffer answers for itself; instances drawn apart may
// each bring their own.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZorvikGL {

class ZORVIK_API S3DVertexVariantBuffer {
 public:
  virtual ~S3DVertexVariantBuffer() = default;
  // The j-th morph weight of the mesh: 0 while there is one, nonzero after
  // the last.
  virtual int GetMorphWeight(unsigned mesh, int32_t* target, float* weight, unsigned j) = 0;
  // With max 0 the mesh's bone count; else the number of bones written (at
  // most max): 3 × 4 matrices (rows of four) and translations, either null.
  virtual unsigned GetBoneMatrices(unsigned mesh, unsigned max, float (*matrices)[12], float (*translations)[3]) = 0;
};

}  // namespace ZorvikGL
