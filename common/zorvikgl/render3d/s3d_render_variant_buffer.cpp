// ZorvikGL::S3DRenderVariantBuffer: the variant operations on its own
// variant buffer, drawing through it and its instance list.
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"

#include <algorithm>

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderVariantBuffer, "ZorvikGL::S3DRenderVariantBuffer", S3DVertexBuffer)

S3DRenderVariantBuffer::S3DRenderVariantBuffer(S3DVertexBufferInterface* shared, S3DVertexVariantBuffer* variant)
    : S3DVertexBuffer(shared), m_pVariant(variant) {}

S3DRenderVariantBuffer::~S3DRenderVariantBuffer() = default;

int S3DRenderVariantBuffer::SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                                          const S3DFloatVector* translations) {
  return m_pVariant != nullptr ? m_pVariant->SetBoneMatrix(mesh, count, matrices, translations) : 1;
}

uint32_t S3DRenderVariantBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                               S3DFloatVector* translations) {
  return m_pVariant != nullptr ? m_pVariant->GetBoneMatrix(mesh, maximum, matrices, translations) : 0;
}

int S3DRenderVariantBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights,
                                                   uint32_t count) {
  return m_pVariant != nullptr ? m_pVariant->SetMorphingApplication(mesh, targets, weights, count) : 1;
}

int S3DRenderVariantBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) {
  return m_pVariant != nullptr ? m_pVariant->GetMorphingApplication(mesh, target, weight, slot) : 1;
}

int S3DRenderVariantBuffer::EnableToRenderMesh(int first, int end, bool enable) {
  return m_pVariant != nullptr ? m_pVariant->EnableToRenderMesh(first, end, enable) : 1;
}

bool S3DRenderVariantBuffer::IsEnabledToRenderMesh(unsigned mesh) {
  return m_pVariant != nullptr && m_pVariant->IsEnabledToRenderMesh(mesh);
}

int S3DRenderVariantBuffer::SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) {
  return m_pVariant != nullptr ? m_pVariant->SetMaterialToRenderMesh(mesh, material) : 1;
}

S3DMaterial* S3DRenderVariantBuffer::GetMaterialToRenderMesh(unsigned mesh) {
  return m_pVariant != nullptr ? m_pVariant->GetMaterialToRenderMesh(mesh) : nullptr;
}

int S3DRenderVariantBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow,
                                           uint32_t excludeHigh, int first, int end, unsigned instanceCount,
                                           const S4DMatrix* instanceMatrices,
                                           const S3DVertexColorPair* instanceColors) {
  S3DVertexBufferInterface* shared = S3DVertexBuffer::GetRenderBuffer();
  auto* buffer = static_cast<S3DRenderBuffer*>(shared->DynamicCast(&S3DRenderBuffer::m_RuntimeClass));
  if (buffer == nullptr) {
    return 1;
  }
  return buffer->RenderMeshesVia(target, this, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices,
                                 instanceColors);
}

int S3DRenderVariantBuffer::EnableMultiInstancingMode(bool enable) {
  m_flagMultiInstancing = enable ? 1 : 0;
  return 0;
}

unsigned S3DRenderVariantBuffer::GetInstanceCount() {
  SSystem::SCriticalSection::Scope scope(m_lockInstances);
  return unsigned(m_arrayInstanceMatrices.size());
}

unsigned S3DRenderVariantBuffer::GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices,
                                              S3DVertexColorPair* colors, unsigned first, unsigned count) {
  SSystem::SCriticalSection::Scope scope(m_lockInstances);
  const uint64_t end = uint64_t{first} + count;
  if (end > m_arrayInstanceMatrices.size() || end > m_arrayInstanceColors.size() ||
      end > m_arrayInstanceVariants.size()) {
    return 0;
  }
  if (variants != nullptr) {
    std::copy_n(m_arrayInstanceVariants.begin() + first, count, variants);
  }
  if (matrices != nullptr) {
    std::copy_n(m_arrayInstanceMatrices.begin() + first, count, matrices);
  }
  if (colors != nullptr) {
    std::copy_n(m_arrayInstanceColors.begin() + first, count, colors);
  }
  return count;
}

int S3DRenderVariantBuffer::ClearAllInstance() {
  SSystem::SCriticalSection::Scope scope(m_lockInstances);
  m_arrayInstanceMatrices.clear();
  m_arrayInstanceColors.clear();
  m_arrayInstanceVariants.clear();
  return 0;
}

int S3DRenderVariantBuffer::AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                                               const S3DVertexColorPair* color) {
  S4DMatrix identity{};
  identity.m11 = identity.m22 = identity.m33 = identity.m44 = 1.0f;
  SSystem::SCriticalSection::Scope scope(m_lockInstances);
  m_arrayInstanceMatrices.push_back(matrix != nullptr ? *matrix : identity);
  m_arrayInstanceColors.push_back(color != nullptr ? *color : S3DVertexColorPair{0xFFFFFFFF, 0});
  m_arrayInstanceVariants.push_back(variant);
  return 0;
}

}  // namespace ZorvikGL
