// ZorvikGL::S3DVertexBuffer: the vertex buffer the engine instantiates
// (models derive from it, scripts and mesh generators fill it). It owns an
// inner buffer made for the default renderer kind and passes every
// operation on to it, so the storage can follow the renderer while users
// keep one object. It adds no lock: the inner buffer locks its own data.
//
// ZorvikGL::S3DRenderVertexBuffer: the CPU render buffer as the geometry of
// a vertex buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

// The renderer kind new render contexts and vertex buffers take for kind 0
// (3: the OpenGL buffered renderer).
ZORVIK_API extern int32_t g_typeDefaultRenderer;

class ZORVIK_API S3DRenderVertexBuffer : public S3DRenderBuffer {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderVertexBuffer, S3DRenderBuffer)

 public:
  // A new buffer for a renderer kind (0: g_typeDefaultRenderer); every
  // kind keeps its geometry on the CPU. Null when memory runs out.
  static S3DRenderVertexBuffer* Create(int32_t kind);

  // Its meshes as references to itself (RenderMeshesVia with itself as
  // the variant source), so that a renderer draws them from the device
  // copy attached to it; a renderer that takes lists calls RenderListsTo.
  int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                     const S3DVertexColorPair* instanceColors) override;
};

class S3DVertexBuffer;

// The CPU render buffer whose lists a renderer that takes lists draws for
// buffer: buffer itself, or the inner buffer of a facade; null for other
// buffers, which draw themselves (RenderBufferTo).
ZORVIK_API S3DRenderBuffer* S3DRenderBufferOf(S3DVertexBufferInterface* buffer);

class ZORVIK_API S3DVertexBuffer : public S3DVertexBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexBuffer, S3DVertexBufferInterface)

 public:
  // Over a new inner buffer of the default renderer kind, owned.
  S3DVertexBuffer();
  // Over buffer, which the facade never deletes (it must outlive it).
  explicit S3DVertexBuffer(S3DVertexBufferInterface* buffer);
  ~S3DVertexBuffer() override;
  S3DVertexBuffer(const S3DVertexBuffer&) = delete;
  S3DVertexBuffer& operator=(const S3DVertexBuffer&) = delete;

  // The source's innermost buffer is recorded (1 without a source).
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first, int end,
                      unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;
  // Kept by the facade until ClearBuffer or its end.
  void AddTemporaryObject(SSystem::SObject* object) override;
  // Keeps object (a variant buffer or a reference buffer made from this
  // one, which must not outlive it) until the facade's end, and deletes it
  // then, before the inner buffer; ClearBuffer leaves it.
  void KeepDependent(SSystem::SObject* object);
  // Clears the inner buffer, then deletes the temporary objects.
  void ClearBuffer() override;
  // The inner buffer (never the facade; null without one).
  S3DVertexBufferInterface* GetRenderBuffer() override { return m_pBuffer; }
  // The inner buffer, also where GetRenderBuffer answers otherwise; null
  // without one.
  S3DVertexBufferInterface* GetInnerBuffer() const { return m_pBuffer; }

  uint64_t SetShadingFlag(uint64_t flags) override;
  uint64_t GetShadingFlag() override;
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override;
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                              unsigned* transparency) override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override;
  int ResetCustomShaderUniform() override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override;
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount, unsigned vertexCount,
                             const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                             const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                             const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int Flush() override;
  uint32_t GetBufferControlFlags() override;
  void SetBufferControlFlags(uint32_t flags) override;
  S3DMaterial* GetDefaultMaterial() override;
  void AttachDefaultMaterial(S3DMaterial* material) override;
  int AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                              uint32_t vertexCount) override;
  int AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type, PrimitiveBuffer& buffer,
                         uint32_t indexCount, uint32_t vertexCount) override;
  int FreePrimitiveBuffer(PrimitiveBuffer& buffer) override;
  unsigned GetMeshCount() override;
  int GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags) override;
  int UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount, unsigned vertexCount,
                                const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                const uint32_t* indices) override;
  int UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  int UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount, unsigned vertexCount,
                                 const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                 const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                 const uint32_t* indices) override;
  int UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags, uint32_t triangleCount,
                                   const uint32_t* triangles) override;
  int SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                               const uint32_t* words) override;
  int SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) override;
  int SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) override;
  int SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount, const uint32_t* const* maps) override;
  int AllocateMorphing(unsigned mesh, uint32_t targets) override;
  int SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount, const S3DVertexPosition* positions,
                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                            const S3DVertexColorPair* colors) override;
  int SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount, const float* weights) override;
  S3DVertexVariantBuffer* CreateVariantBuffer() override;
  int UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end) override;
  S3DVertexBufferInterface* NewReferenceVariantBuffer() override;
  int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                     const S3DVertexColorPair* instanceColors) override;
  void ReleaseDeviceBuffers() override;
  int SetBufferUnitSize(uint32_t bytes) override;
  double GetCircumscribedSphere(S3DVector* centre) override;
  bool GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) override;
  int EnableMultiInstancingMode(bool enable) override;
  bool IsMultiInstancingMode() override;
  unsigned GetInstanceCount() override;
  unsigned GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices, S3DVertexColorPair* colors,
                        unsigned first, unsigned count) override;
  int ClearAllInstance() override;
  int AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                         const S3DVertexColorPair* color) override;
  S3DVertexDeviceBufferInterface* FindDeviceBuffer(uint32_t key) override;
  S3DVertexDeviceBufferInterface* FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) override;
  void AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) override;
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

 protected:
  // Makes buffer the inner buffer, deleting an owned previous one. With
  // null the facade has no inner buffer: every operation then answers as
  // the bare interface does (1, null, 0, false) and touches nothing.
  void ReplaceInnerBuffer(S3DVertexBufferInterface* buffer, bool owned);

 private:
  void DeleteTemporaryObjects();
  S3DVertexBufferInterface* Inner() const;

  S3DVertexBufferInterface* m_pBuffer = nullptr;
  uint8_t m_flagOwned = 0;
  std::vector<SSystem::SObject*> m_temporaryObjects;
  std::vector<SSystem::SObject*> m_dependents;
};

}  // namespace ZorvikGL
