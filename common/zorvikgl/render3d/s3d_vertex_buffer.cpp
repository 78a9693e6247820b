// ZorvikGL::S3DVertexBuffer: the facade's forwarding, its temporary
// objects and the innermost buffer of a recorded source; the CPU render
// buffer made for a renderer kind.
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace ZorvikGL {

// Read each time a facade is default-constructed, so a change affects only facades made
// afterwards. Create currently ignores the value.
int32_t g_typeDefaultRenderer = 3;

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderVertexBuffer, "ZorvikGL::S3DRenderVertexBuffer", S3DRenderBuffer)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DVertexBuffer, "ZorvikGL::S3DVertexBuffer", S3DVertexBufferInterface)

// Every renderer kind draws from the CPU lists (through the device copies
// attached to them), so the kind chooses nothing yet.
S3DRenderVertexBuffer* S3DRenderVertexBuffer::Create(int32_t) { return new S3DRenderVertexBuffer; }

// Hands this buffer over as the source and target as the receiver; the exclusion masks, the mesh
// range and the instance arrays go through unchanged.
int S3DRenderVertexBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow,
                                          uint32_t excludeHigh, int first, int end, unsigned instanceCount,
                                          const S4DMatrix* instanceMatrices,
                                          const S3DVertexColorPair* instanceColors) {
  return RenderMeshesVia(target, this, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices,
                         instanceColors);
}

// Finds the CPU render buffer behind an interface pointer, or null if there is none. Ownership
// does not change: the result still belongs to whoever holds the buffer.
S3DRenderBuffer* S3DRenderBufferOf(S3DVertexBufferInterface* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  // A facade is replaced by its inner buffer before the second cast, because its runtime class
  // derives from S3DVertexBufferInterface and not from S3DRenderBuffer. Any other buffer skips
  // this step and is tested directly. The replacement happens once, not in a loop.
  if (auto* facade = static_cast<S3DVertexBuffer*>(buffer->DynamicCast(&S3DVertexBuffer::m_RuntimeClass))) {
    buffer = facade->GetInnerBuffer();
  }
  // The null test is needed again here, since a facade can be left without an inner buffer by
  // ReplaceInnerBuffer.
  return buffer != nullptr ? static_cast<S3DRenderBuffer*>(buffer->DynamicCast(&S3DRenderBuffer::m_RuntimeClass))
                           : nullptr;
}

// Creates its own render buffer and marks it as owned, so the destructor or a later
// ReplaceInnerBuffer deletes it.
S3DVertexBuffer::S3DVertexBuffer() : m_pBuffer(S3DRenderVertexBuffer::Create(g_typeDefaultRenderer)), m_flagOwned(1) {}

// Wraps a buffer that already exists and, unlike the default constructor, does not mark it as
// owned.
S3DVertexBuffer::S3DVertexBuffer(S3DVertexBufferInterface* buffer) : m_pBuffer(buffer) {}

// Teardown runs in a fixed order: dependents, then the inner buffer, then temporary objects. The
// inner buffer therefore still exists while the dependents' destructors run, and the temporaries
// outlive the recording that may refer to them.
S3DVertexBuffer::~S3DVertexBuffer() {
  // Newest first: a reference buffer may draw with a variant made before.
  while (!m_dependents.empty()) {
    SSystem::SObject* dependent = m_dependents.back();
    // The entry leaves the list before the object is deleted, so the list holds no pointer to an
    // object under destruction, and the loop condition reads a list that is up to date.
    m_dependents.pop_back();
    delete dependent;
  }
  if (m_flagOwned != 0) {
    delete m_pBuffer;
  }
  // With the pointer cleared, Inner() answers with the shared empty interface, so a temporary
  // object that calls back into the facade while being deleted does not reach the deleted buffer.
  m_pBuffer = nullptr;
  m_flagOwned = 0;
  DeleteTemporaryObjects();
}

// Swaps the buffer behind the facade. Nothing is carried over: recorded meshes, shading flags,
// transformations and attached materials stay with the old buffer. Dependents and temporary
// objects are kept, so dependents that refer to the old buffer must not be used once it has been
// deleted.
void S3DVertexBuffer::ReplaceInnerBuffer(S3DVertexBufferInterface* buffer, bool owned) {
  // Passing the current buffer again deletes nothing and only changes who owns it; without the
  // pointer comparison the facade would go on to store a pointer it had just deleted.
  if (m_flagOwned != 0 && buffer != m_pBuffer) {
    delete m_pBuffer;
  }
  m_pBuffer = buffer;
  // The condition groups as (buffer != nullptr && owned), so a null buffer is recorded as not
  // owned whatever the caller passes.
  m_flagOwned = buffer != nullptr && owned ? 1 : 0;
}

S3DVertexBufferInterface* S3DVertexBuffer::Inner() const {
  // The bare interface holds nothing and refuses every operation.
  static S3DVertexBufferInterface s_missing;
  return m_pBuffer != nullptr ? m_pBuffer : &s_missing;
}

// Takes ownership of object until the facade is destroyed; ClearBuffer does not touch this list.
// An object should be passed once, because each entry is deleted separately. Null is ignored.
void S3DVertexBuffer::KeepDependent(SSystem::SObject* object) {
  if (object != nullptr) {
    m_dependents.push_back(object);
  }
}

void S3DVertexBuffer::DeleteTemporaryObjects() {
  std::vector<SSystem::SObject*> objects;
  // The member list is emptied before the first delete. An object added by a destructor then lands
  // in the member list and does not disturb this loop; it waits for the next call. Deletion
  // follows the order of adding, the reverse of what the dependents get.
  objects.swap(m_temporaryObjects);
  for (SSystem::SObject* object : objects) {
    delete object;
  }
}

// Records the meshes of source into the inner buffer. Both sides are unwrapped: this facade
// through Inner(), the source through GetRenderBuffer(), so the inner buffer is not handed the
// facade itself. A null source returns 1 before anything is recorded.
int S3DVertexBuffer::AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source,
                                     int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                     const S3DVertexColorPair* instanceColors) {
  if (source == nullptr) {
    return 1;
  }
  return Inner()->AddVertexBuffer(material, renderFlags, source->GetRenderBuffer(), first, end, instanceCount,
                                    instanceMatrices, instanceColors);
}

// Takes ownership for the life of the current recording: the object is deleted by the next
// ClearBuffer, or with the facade. Objects that must survive a clear belong in KeepDependent. Null
// is ignored.
void S3DVertexBuffer::AddTemporaryObject(SSystem::SObject* object) {
  if (object != nullptr) {
    m_temporaryObjects.push_back(object);
  }
}

// The recording is cleared first, so the temporary objects are still alive while the inner buffer
// lets go of its meshes. A buffer that is merely borrowed is cleared as well, which its other
// users will notice.
void S3DVertexBuffer::ClearBuffer() {
  Inner()->ClearBuffer();
  DeleteTemporaryObjects();
}

// From here on the methods pass their arguments to Inner() and return its answer. The facade
// caches nothing, so two facades around one buffer see each other's settings.
uint64_t S3DVertexBuffer::SetShadingFlag(uint64_t flags) { return Inner()->SetShadingFlag(flags); }

uint64_t S3DVertexBuffer::GetShadingFlag() { return Inner()->GetShadingFlag(); }

// The facade stores no pointer to the shader and does not delete it, so it adds nothing to the
// shader's lifetime.
int S3DVertexBuffer::AttachCustomShader(S3DCustomShader* shader) { return Inner()->AttachCustomShader(shader); }

S3DCustomShader* S3DVertexBuffer::GetCustomShader() { return Inner()->GetCustomShader(); }

int S3DVertexBuffer::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  return Inner()->AddMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DVertexBuffer::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  return Inner()->SetMatrixTransformation(matrix, translation, effect, transparency);
}

int S3DVertexBuffer::GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                                             unsigned* transparency) {
  return Inner()->GetMatrixTransformation(matrix, translation, effect, transparency);
}

// The transformation stack belongs to the inner buffer. A push and its matching pop must reach the
// same one, so ReplaceInnerBuffer should not be called between them.
int S3DVertexBuffer::PushTransformation() { return Inner()->PushTransformation(); }

int S3DVertexBuffer::PopTransformation() { return Inner()->PopTransformation(); }

int S3DVertexBuffer::ResetTransformation() { return Inner()->ResetTransformation(); }

int S3DVertexBuffer::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) {
  return Inner()->SetCustomShaderUniform(id, type, data, count);
}

int S3DVertexBuffer::ResetCustomShaderUniform() { return Inner()->ResetCustomShaderUniform(); }

void S3DVertexBuffer::SetOffsetBorderColor(uint32_t rgb) { Inner()->SetOffsetBorderColor(rgb); }

void S3DVertexBuffer::SetOffsetBorderCoefficient(float a, float b) { Inner()->SetOffsetBorderCoefficient(a, b); }

// Neither the feature number nor the size of data is checked at this level; both go on as given.
int S3DVertexBuffer::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  return Inner()->SetOptionalFeature(feature, param1, data, size);
}

int S3DVertexBuffer::GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) {
  return Inner()->GetOptionalFeature(feature, param1, data, size);
}

// The arrays are passed on by pointer without a copy or a check here, so they have to stay valid
// at least for the duration of the call and hold as many elements as the counts say.
int S3DVertexBuffer::AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                            unsigned vertexCount, const S3DVertexPosition* positions,
                                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                            const S3DVertexColorPair* colors, const uint32_t* indices) {
  return Inner()->AddIndexedTriangleList(material, renderFlags, triangleCount, vertexCount, positions, normals,
                                           textureCoordinates, colors, indices);
}

int S3DVertexBuffer::AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                                      const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                      const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return Inner()->AddTriangleStrip(material, renderFlags, triangleCount, positions, normals, textureCoordinates,
                                     colors);
}

int S3DVertexBuffer::AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                             unsigned indexCount, unsigned vertexCount,
                                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                             const uint32_t* indices) {
  return Inner()->AddIndexedPrimitiveList(material, renderFlags, type, indexCount, vertexCount, positions, normals,
                                            textureCoordinates, colors, indices);
}

int S3DVertexBuffer::Flush() { return Inner()->Flush(); }

uint32_t S3DVertexBuffer::GetBufferControlFlags() { return Inner()->GetBufferControlFlags(); }

void S3DVertexBuffer::SetBufferControlFlags(uint32_t flags) { Inner()->SetBufferControlFlags(flags); }

S3DMaterial* S3DVertexBuffer::GetDefaultMaterial() { return Inner()->GetDefaultMaterial(); }

// Like a custom shader, the material is not owned by the facade, and it stays with the old buffer
// when the inner one is replaced.
void S3DVertexBuffer::AttachDefaultMaterial(S3DMaterial* material) { Inner()->AttachDefaultMaterial(material); }

// Allocating, adding and freeing a PrimitiveBuffer each go to whichever inner buffer is current.
// Keep the same one for the whole sequence, or the block is handed to a buffer that did not
// allocate it.
int S3DVertexBuffer::AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                                             uint32_t vertexCount) {
  return Inner()->AllocatePrimitiveBuffer(buffer, type, indexCount, vertexCount);
}

int S3DVertexBuffer::AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type,
                                        PrimitiveBuffer& buffer, uint32_t indexCount, uint32_t vertexCount) {
  return Inner()->AddPrimitiveBuffer(material, renderFlags, type, buffer, indexCount, vertexCount);
}

int S3DVertexBuffer::FreePrimitiveBuffer(PrimitiveBuffer& buffer) { return Inner()->FreePrimitiveBuffer(buffer); }

unsigned S3DVertexBuffer::GetMeshCount() { return Inner()->GetMeshCount(); }

// Here count comes before first, while GetInstances takes first before count. Both are unsigned
// integers, so a swapped pair compiles without complaint.
int S3DVertexBuffer::GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags) {
  return Inner()->GetMeshInfoAt(info, mesh, count, first, flags);
}

// The update calls name an existing mesh by its index where the add calls take a material, so a
// mesh's material cannot be changed through them. The index refers to the current inner buffer and
// means nothing to its replacement.
int S3DVertexBuffer::UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                               unsigned vertexCount, const S3DVertexPosition* positions,
                                               const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                               const S3DVertexColorPair* colors, const uint32_t* indices) {
  return Inner()->UpdateIndexedTriangleList(mesh, renderFlags, triangleCount, vertexCount, positions, normals,
                                              textureCoordinates, colors, indices);
}

int S3DVertexBuffer::UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                         const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                         const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return Inner()->UpdateTriangleStrip(mesh, renderFlags, triangleCount, positions, normals, textureCoordinates,
                                        colors);
}

int S3DVertexBuffer::UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                                unsigned vertexCount, const S3DVertexPosition* positions,
                                                const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                                const S3DVertexColorPair* colors, const uint32_t* indices) {
  return Inner()->UpdateIndexedPrimitiveList(mesh, renderFlags, indexCount, vertexCount, positions, normals,
                                               textureCoordinates, colors, indices);
}

// Two indices select the data: mesh within the buffer, then list within that mesh.
int S3DVertexBuffer::UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags,
                                                  uint32_t triangleCount, const uint32_t* triangles) {
  return Inner()->UpdateSubIndexedTriangleList(mesh, list, renderFlags, triangleCount, triangles);
}

int S3DVertexBuffer::SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                                              const uint32_t* words) {
  return Inner()->SetExtendVertexAttribute(mesh, wordsPerVertex, vertexCount, words);
}

int S3DVertexBuffer::SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) {
  return Inner()->SetSubMeshDensity(mesh, density, sortParam);
}

int S3DVertexBuffer::SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) {
  return Inner()->SetBoneWeightMap(mesh, count, maps);
}

// maps is an array of pointers, one level deeper than the vertex arrays. The bone count precedes
// the joint count, and since both have the same type the compiler does not notice an exchange.
int S3DVertexBuffer::SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount,
                                     const uint32_t* const* maps) {
  return Inner()->SetBoneJointMap(mesh, boneCount, jointCount, maps);
}

int S3DVertexBuffer::AllocateMorphing(unsigned mesh, uint32_t targets) {
  return Inner()->AllocateMorphing(mesh, targets);
}

int S3DVertexBuffer::SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                           const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                           const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) {
  return Inner()->SetMorphingTargetMesh(mesh, target, vertexCount, positions, normals, textureCoordinates, colors);
}

int S3DVertexBuffer::SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                             const float* weights) {
  return Inner()->SetMorphingTargetWeight(mesh, target, vertexCount, weights);
}

// The new variant is returned without being entered in m_dependents. To have it deleted together
// with this facade, the caller passes it to KeepDependent.
S3DVertexVariantBuffer* S3DVertexBuffer::CreateVariantBuffer() { return Inner()->CreateVariantBuffer(); }

int S3DVertexBuffer::UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end) {
  return Inner()->UpdateVertexVariant(variant, first, end);
}

// As with CreateVariantBuffer, the result is not registered here. If both are given to
// KeepDependent, add the variant first: the destructor works backwards, so the reference buffer
// drawing with it goes first.
S3DVertexBufferInterface* S3DVertexBuffer::NewReferenceVariantBuffer() {
  return Inner()->NewReferenceVariantBuffer();
}

// The inner buffer, not the facade, becomes the source of the drawing. For a default-constructed
// facade the call ends in S3DRenderVertexBuffer::RenderBufferTo, which passes itself to
// RenderMeshesVia. The target is handed on as received.
int S3DVertexBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                    int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                    const S3DVertexColorPair* instanceColors) {
  return Inner()->RenderBufferTo(target, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices,
                                   instanceColors);
}

// Device copies are attached to the inner buffer, so releasing them here also affects any other
// facade around the same buffer.
void S3DVertexBuffer::ReleaseDeviceBuffers() { Inner()->ReleaseDeviceBuffers(); }

int S3DVertexBuffer::SetBufferUnitSize(uint32_t bytes) { return Inner()->SetBufferUnitSize(bytes); }

double S3DVertexBuffer::GetCircumscribedSphere(S3DVector* centre) { return Inner()->GetCircumscribedSphere(centre); }

// The array parameters are plain pointers in C++, so the length 3 is not enforced; the caller has
// to provide room for three floats in each.
bool S3DVertexBuffer::GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) {
  return Inner()->GetCircumscribedParallelepiped(minimum, maximum);
}

int S3DVertexBuffer::EnableMultiInstancingMode(bool enable) { return Inner()->EnableMultiInstancingMode(enable); }

bool S3DVertexBuffer::IsMultiInstancingMode() { return Inner()->IsMultiInstancingMode(); }

unsigned S3DVertexBuffer::GetInstanceCount() { return Inner()->GetInstanceCount(); }

unsigned S3DVertexBuffer::GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices,
                                       S3DVertexColorPair* colors, unsigned first, unsigned count) {
  return Inner()->GetInstances(variants, matrices, colors, first, count);
}

int S3DVertexBuffer::ClearAllInstance() { return Inner()->ClearAllInstance(); }

int S3DVertexBuffer::AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                                        const S3DVertexColorPair* color) {
  return Inner()->AddInstanceVariant(variant, matrix, color);
}

S3DVertexDeviceBufferInterface* S3DVertexBuffer::FindDeviceBuffer(uint32_t key) {
  return Inner()->FindDeviceBuffer(key);
}

S3DVertexDeviceBufferInterface* S3DVertexBuffer::FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) {
  return Inner()->FindDeviceBufferOf(deviceClass);
}

// Attaches to the current inner buffer only. After ReplaceInnerBuffer, FindDeviceBuffer searches
// the new buffer and does not find copies attached to the old one.
void S3DVertexBuffer::AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) {
  Inner()->AttachDeviceBuffer(device);
}

int S3DVertexBuffer::SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                                   const S3DFloatVector* translations) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->SetBoneMatrix(mesh, count, matrices, translations);
}

uint32_t S3DVertexBuffer::GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                                        S3DFloatVector* translations) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->GetBoneMatrix(mesh, maximum, matrices, translations);
}

// The count follows the arrays here, whereas SetBoneMatrix takes it before them.
int S3DVertexBuffer::SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights,
                                            uint32_t count) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->SetMorphingApplication(mesh, targets, weights, count);
}

int S3DVertexBuffer::GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->GetMorphingApplication(mesh, target, weight, slot);
}

// Switches a range of meshes given by first and end, while IsEnabledToRenderMesh asks about a
// single one.
int S3DVertexBuffer::EnableToRenderMesh(int first, int end, bool enable) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->EnableToRenderMesh(first, end, enable);
}

bool S3DVertexBuffer::IsEnabledToRenderMesh(unsigned mesh) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->IsEnabledToRenderMesh(mesh);
}

int S3DVertexBuffer::SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->SetMaterialToRenderMesh(mesh, material);
}

S3DMaterial* S3DVertexBuffer::GetMaterialToRenderMesh(unsigned mesh) {
  return static_cast<S3DVertexVariantBuffer*>(Inner())->GetMaterialToRenderMesh(mesh);
}

}  // namespace ZorvikGL
