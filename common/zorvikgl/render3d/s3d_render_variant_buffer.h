// ZorvikGL::S3DRenderVariantBuffer: a vertex buffer that shares another
// render buffer's geometry and draws it with variant state of its own (an
// S3DRenderBuffer::VariantBuffer: visibility, materials, bones, morph
// application) and, in multi-instancing mode, with a list of instances,
// each a matrix, a colour pair and a variant buffer of its own. Everything
// else goes to the shared buffer, which must outlive it. The instance
// list has a lock of its own; the variant buffer has none.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

class ZORVIK_API S3DRenderVariantBuffer : public S3DVertexBuffer {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderVariantBuffer, S3DVertexBuffer)

 public:
  // Over shared (not owned), drawing through variant (owned).
  S3DRenderVariantBuffer(S3DVertexBufferInterface* shared, S3DVertexVariantBuffer* variant);
  ~S3DRenderVariantBuffer() override;

  S3DVertexVariantBuffer* GetVariantBuffer() const { return m_pVariant.get(); }

  int SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                    const S3DFloatVector* translations) override;
  uint32_t GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                         S3DFloatVector* translations) override;
  int SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights, uint32_t count) override;
  int GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) override;
  int EnableToRenderMesh(int first, int end, bool enable) override;
  bool IsEnabledToRenderMesh(unsigned mesh) override;
  int SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) override;
  S3DMaterial* GetMaterialToRenderMesh(unsigned mesh) override;

  // The shared buffer's meshes through this buffer's variant state (as
  // references to this buffer where they are deformed or instanced); 1
  // when the shared buffer is not a CPU render buffer.
  int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                     const S3DVertexColorPair* instanceColors) override;

  int EnableMultiInstancingMode(bool enable) override;  // 0
  bool IsMultiInstancingMode() override { return m_flagMultiInstancing != 0; }
  unsigned GetInstanceCount() override;
  // count instances from first into the non-null arrays: count, or 0 with
  // nothing copied when they reach past the stored instances.
  unsigned GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices, S3DVertexColorPair* colors,
                        unsigned first, unsigned count) override;
  int ClearAllInstance() override;  // 0
  // Appends an instance (variant not owned; a null matrix is the identity,
  // a null colour the neutral pair): 0.
  int AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                         const S3DVertexColorPair* color) override;

  // This buffer, not the shared one: drawing it must go through its
  // variant state.
  S3DVertexBufferInterface* GetRenderBuffer() override { return this; }

 private:
  std::unique_ptr<S3DVertexVariantBuffer> m_pVariant;
  uint8_t m_flagMultiInstancing = 0;
  SSystem::SCriticalSection m_lockInstances;
  std::vector<S4DMatrix> m_arrayInstanceMatrices;
  std::vector<S3DVertexColorPair> m_arrayInstanceColors;
  std::vector<S3DVertexVariantBuffer*> m_arrayInstanceVariants;
};

}  // namespace ZorvikGL
