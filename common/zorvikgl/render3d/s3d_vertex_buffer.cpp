// ZorvikGL::S3DVertexBuffer: the facade's forwarding, its temporary
// objects and the innermost buffer of a recorded source; the CPU render
// buffer made for a renderer kind.
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace ZorvikGL {

int32_t g_typeDefaultRenderer = 3;

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderVertexBuffer, "ZorvikGL::S3DRenderVertexBuffer", S3DRenderBuffer)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexBuffer, "ZorvikGL::S3DVertexBuffer", S3DVertexBufferInterface)

// Every renderer kind draws from the CPU lists (through the device copies
// attached to them), so the kind chooses nothing yet.
S3DRenderVertexBuffer* S3DRenderVertexBuffer::Create(int32_t) { return new S3DRenderVertexBuffer; }

int S3DRenderVertexBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow,
                                          uint32_t excludeHigh, int first, int end, unsigned instanceCount,
                                          const S4DMatrix* instanceMatrices,
                                          const S3DVertexColorPair* instanceColors) {
  return RenderMeshesVia(target, this, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices,
                         instanceColors);
}

S3DRenderBuffer* S3DRenderBufferOf(S3DVertexBufferInterface* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  if (auto* facade = static_cast<S3DVertexBuffer*>(buffer->DynamicCast(&S3DVertexBuffer::m_RuntimeClass))) {
    buffer = facade->GetInnerBuffer();
  }
  return buffer != nullptr ? static_cast<S3DRenderBuffer*>(buffer->DynamicCast(&S3DRenderBuffer::m_RuntimeClass))
                           : nullptr;
}

S3DVertexBuffer::S3DVertexBuffer() : m_pBuffer(S3DRenderVertexBuffer::Create(g_typeDefaultRenderer)), m_flagOwned(1) {}

S3DVertexBuffer::S3DVertexBuffer(S3DVertexBufferInterface* buffer) : m_pBuffer(buffer) {}

S3DVertexBuffer::~S3DVertexBuffer() {
  if (m_flagOwned != 0) {
    delete m_pBuffer;
  }
  m_pBuffer = nullptr;
  m_flagOwned = 0;
  DeleteTemporaryObjects();
}

void S3DVertexBuffer::DeleteTemporaryObjects() {
  std::vector<SSystem::SObject*> objects;
  objects.swap(m_temporaryObjects);
  for (SSystem::SObject* object : objects) {
    delete object;
  }
}

int S3DVertexBuffer::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                                     int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                     const S3DVertexColorPair* instanceColors) {
  if (source == nullptr) {
    return 1;
  }
  return m_pBuffer->AddVertexBuffer(material, renderFlags, source->GetRenderBuffer(), first, end, instanceCount,
                                    instanceMatrices, instanceColors);
}

void S3DVertexBuffer::AddTemporaryObject(SSystem::SObject* object) {
  if (object != nullptr) {
    m_temporaryObjects.push_back(object);
  }
}

void S3DVertexBuffer::ClearBuffer() {
  m_pBuffer->ClearBuffer();
  DeleteTemporaryObjects();
}

uint64_t S3DVertexBuffer::SetShadingFlag(uint64_t flags) { return m_pBuffer->SetShadingFlag(flags); }

uint64_t S3DVertexBuffer::GetShadingFlag() { return m_pBuffer->GetShadingFlag(); }

int S3DVertexBuffer::AttachCustomShader(S3DCustomShader* shader) { return m_pBuffer->AttachCustomShader(shader); }

S3DCustomShader* S3DVertexBuffer::GetCustomShader() { return m_pBuffer->GetCustomShader(); }

int S3DVertexBuffer::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  return m_pBuffer->AddMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DVertexBuffer::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  return m_pBuffer->SetMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DVertexBuffer::GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                                             unsigned* transparency) {
  return m_pBuffer->GetMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DVertexBuffer::PushTransformation() { return m_pBuffer->PushTransformation(); }

int S3DVertexBuffer::PopTransformation() { return m_pBuffer->PopTransformation(); }

int S3DVertexBuffer::ResetTransformation() { return m_pBuffer->ResetTransformation(); }

int S3DVertexBuffer::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) {
  return m_pBuffer->SetCustomShaderUniform(id, type, data, count);
}

int S3DVertexBuffer::ResetCustomShaderUniform() { return m_pBuffer->ResetCustomShaderUniform(); }

void S3DVertexBuffer::SetOffsetBorderColor(uint32_t rgb) { m_pBuffer->SetOffsetBorderColor(rgb); }

void S3DVertexBuffer::SetOffsetBorderCoefficient(float a, float b) { m_pBuffer->SetOffsetBorderCoefficient(a, b); }

int S3DVertexBuffer::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  return m_pBuffer->SetOptionalFeature(feature, param1, data, size);
}

int S3DVertexBuffer::GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) {
  return m_pBuffer->GetOptionalFeature(feature, param1, data, size);
}

int S3DVertexBuffer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                            unsigned vertexCount, const S3DVertexPosition* positions,
                                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                            const S3DVertexColorPair* colors, const uint32_t* indices) {
  return m_pBuffer->AddIndexedTriangleList(material, renderFlags, triangleCount, vertexCount, positions, normals,
                                           textureCoordinates, colors, indices);
}

int S3DVertexBuffer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                      const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                      const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return m_pBuffer->AddTriangleStrip(material, renderFlags, triangleCount, positions, normals, textureCoordinates,
                                     colors);
}

int S3DVertexBuffer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                             unsigned indexCount, unsigned vertexCount,
                                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                             const uint32_t* indices) {
  return m_pBuffer->AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions, normals,
                                            textureCoordinates, colors, indices);
}

int S3DVertexBuffer::Flush() { return m_pBuffer->Flush(); }

uint32_t S3DVertexBuffer::GetBufferControlFlags() { return m_pBuffer->GetBufferControlFlags(); }

void S3DVertexBuffer::SetBufferControlFlags(uint32_t flags) { m_pBuffer->SetBufferControlFlags(flags); }

S3DMaterial* S3DVertexBuffer::GetDefaultMaterial() { return m_pBuffer->GetDefaultMaterial(); }

void S3DVertexBuffer::AttachDefaultMaterial(S3DMaterial* material) { m_pBuffer->AttachDefaultMaterial(material); }

int S3DVertexBuffer::AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                                             uint32_t vertexCount) {
  return m_pBuffer->AllocatePrimitiveBuffer(buffer, type, indexCount, vertexCount);
}

int S3DVertexBuffer::AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                        PrimitiveBuffer& buffer, uint32_t indexCount, uint32_t vertexCount) {
  return m_pBuffer->AddPrimitiveBuffer(material, renderFlags, type, buffer, indexCount, vertexCount);
}

int S3DVertexBuffer::FreePrimitiveBuffer(PrimitiveBuffer& buffer) { return m_pBuffer->FreePrimitiveBuffer(buffer); }

unsigned S3DVertexBuffer::GetMeshCount() { return m_pBuffer->GetMeshCount(); }

int S3DVertexBuffer::GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags) {
  return m_pBuffer->GetMeshInfoAt(info, mesh, count, first, flags);
}

int S3DVertexBuffer::UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                               unsigned vertexCount, const S3DVertexPosition* positions,
                                               const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                               const S3DVertexColorPair* colors, const uint32_t* indices) {
  return m_pBuffer->UpdateIndexedTriangleList(mesh, renderFlags, triangleCount, vertexCount, positions, normals,
                                              textureCoordinates, colors, indices);
}

int S3DVertexBuffer::UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                         const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                         const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return m_pBuffer->UpdateTriangleStrip(mesh, renderFlags, triangleCount, positions, normals, textureCoordinates,
                                        colors);
}

int S3DVertexBuffer::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                                unsigned vertexCount, const S3DVertexPosition* positions,
                                                const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors, const uint32_t* indices) {
  return m_pBuffer->UpdateIndexedPrimitiveList(mesh, renderFlags, indexCount, vertexCount, positions, normals,
                                               textureCoordinates, colors, indices);
}

int S3DVertexBuffer::UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags,
                                                  uint32_t triangleCount, const uint32_t* triangles) {
  return m_pBuffer->UpdateSubIndexedTriangleList(mesh, list, renderFlags, triangleCount, triangles);
}

int S3DVertexBuffer::SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                                              const uint32_t* words) {
  return m_pBuffer->SetExtendVertexAttribute(mesh, wordsPerVertex, vertexCount, words);
}

int S3DVertexBuffer::SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) {
  return m_pBuffer->SetSubMeshDensity(mesh, density, sortParam);
}

int S3DVertexBuffer::SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) {
  return m_pBuffer->SetBoneWeightMap(mesh, count, maps);
}

int S3DVertexBuffer::SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount,
                                     const uint32_t* const* maps) {
  return m_pBuffer->SetBoneJointMap(mesh, boneCount, jointCount, maps);
}

int S3DVertexBuffer::AllocateMorphing(unsigned mesh, uint32_t targets) {
  return m_pBuffer->AllocateMorphing(mesh, targets);
}

int S3DVertexBuffer::SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                           const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                           const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return m_pBuffer->SetMorphingTargetMesh(mesh, target, vertexCount, positions, normals, textureCoordinates, colors);
}

int S3DVertexBuffer::SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                             const float* weights) {
  return m_pBuffer->SetMorphingTargetWeight(mesh, target, vertexCount, weights);
}

S3DVertexVariantBuffer* S3DVertexBuffer::CreateVariantBuffer() { return m_pBuffer->CreateVariantBuffer(); }

int S3DVertexBuffer::UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end) {
  return m_pBuffer->UpdateVertexVariant(variant, first, end);
}

S3DVertexBufferInterface* S3DVertexBuffer::NewReferenceVariantBuffer() {
  return m_pBuffer->NewReferenceVariantBuffer();
}

int S3DVertexBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                    int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                    const S3DVertexColorPair* instanceColors) {
  return m_pBuffer->RenderBufferTo(target, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices,
                                   instanceColors);
}

void S3DVertexBuffer::ReleaseDeviceBuffers() { m_pBuffer->ReleaseDeviceBuffers(); }

int S3DVertexBuffer::SetBufferUnitSize(uint32_t bytes) { return m_pBuffer->SetBufferUnitSize(bytes); }

double S3DVertexBuffer::GetCircumscribedSphere(S3DVector* centre) { return m_pBuffer->GetCircumscribedSphere(centre); }

bool S3DVertexBuffer::GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) {
  return m_pBuffer->GetCircumscribedParallelepiped(minimum, maximum);
}

int S3DVertexBuffer::EnableMultiInstancingMode(bool enable) { return m_pBuffer->EnableMultiInstancingMode(enable); }

bool S3DVertexBuffer::IsMultiInstancingMode() { return m_pBuffer->IsMultiInstancingMode(); }

unsigned S3DVertexBuffer::GetInstanceCount() { return m_pBuffer->GetInstanceCount(); }

unsigned S3DVertexBuffer::GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices,
                                       S3DVertexColorPair* colors, unsigned first, unsigned count) {
  return m_pBuffer->GetInstances(variants, matrices, colors, first, count);
}

int S3DVertexBuffer::ClearAllInstance() { return m_pBuffer->ClearAllInstance(); }

int S3DVertexBuffer::AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                                        const S3DVertexColorPair* color) {
  return m_pBuffer->AddInstanceVariant(variant, matrix, color);
}

S3DVertexDeviceBufferInterface* S3DVertexBuffer::FindDeviceBuffer(uint32_t key) {
  return m_pBuffer->FindDeviceBuffer(key);
}

S3DVertexDeviceBufferInterface* S3DVertexBuffer::FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) {
  return m_pBuffer->FindDeviceBufferOf(deviceClass);
}

void S3DVertexBuffer::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) {
  m_pBuffer->AttachDeviceBuffer(device);
}

int S3DVertexBuffer::SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                                   const S3DFloatVector* translations) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->SetBoneMatrix(mesh, count, matrices, translations);
}

uint32_t S3DVertexBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                        S3DFloatVector* translations) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->GetBoneMatrix(mesh, maximum, matrices, translations);
}

int S3DVertexBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights,
                                            uint32_t count) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->SetMorphingApplication(mesh, targets, weights, count);
}

int S3DVertexBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->GetMorphingApplication(mesh, target, weight, slot);
}

int S3DVertexBuffer::EnableToRenderMesh(int first, int end, bool enable) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->EnableToRenderMesh(first, end, enable);
}

bool S3DVertexBuffer::IsEnabledToRenderMesh(unsigned mesh) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->IsEnabledToRenderMesh(mesh);
}

int S3DVertexBuffer::SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->SetMaterialToRenderMesh(mesh, material);
}

S3DMaterial* S3DVertexBuffer::GetMaterialToRenderMesh(unsigned mesh) {
  return static_cast<S3DVertexVariantBuffer*>(m_pBuffer)->GetMaterialToRenderMesh(mesh);
}

}  // namespace ZorvikGL
