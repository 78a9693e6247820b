// ZorvikGL::S3DVertexBufferInterface: a stored mesh set: a render buffer
// (first base) that keeps what is recorded into it as meshes, with their
// per-draw variant state (second base), mesh access and updates, bones,
// morphing, variants, bounds and the chain of device copies. The CPU
// implementation is S3DRenderBuffer; S3DVertexBuffer is the facade that the
// rest of the engine instantiates. It holds no data itself: operations
// without a body of their own answer 1 (or null, 0, false).
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"
#include "common/zorvikgl/render3d/s3d_vertex_variant_buffer.h"

namespace ZorvikGL {

class S3DRenderContextInterface;
class S3DVertexDeviceBufferInterface;
struct S3DFloatVector;

// Buffer control flags.
inline constexpr uint32_t bufferAutoMerge = 1;
inline constexpr uint32_t bufferKeepDeviceBuffer = 2;
// The device copies lay the streams out one after another instead of
// interleaved (read by the OpenGL vertex buffer).
inline constexpr uint32_t bufferDeviceNotInterleaved = 4;

// Copy flags of GetMeshInfoAt.
inline constexpr uint32_t meshInfoApplyMorphing = 1;
inline constexpr uint32_t meshInfoApplySkinning = 2;

class ZORVIK_API S3DVertexBufferInterface : public S3DRenderBufferInterface, public S3DVertexVariantBuffer {
  VKL_DECLARE_RUNTIME_CLASS(S3DVertexBufferInterface, S3DRenderBufferInterface, S3DVertexVariantBuffer)

 public:
  // Scratch arrays of one primitive list: positions, normals, texture
  // coordinates and colour pairs in one allocation (48 bytes a vertex),
  // the indices in another (null without indices).
  struct PrimitiveBuffer {
    S3DVertexPosition* pvVertex;
    S3DVertexPosition* pvNormal;
    S2DVector* pvUVMap;
    S3DVertexColorPair* pColor;
    uint32_t* pIndexedList;
  };
  // One mesh as GetMeshInfoAt describes it. The caller clears it and sets
  // the destination arrays it wants filled; those the mesh lacks come back
  // null.
  struct MeshInfo {
    S3DMaterial* pMaterial;
    int32_t typeMesh;
    uint32_t countPrimitive;
    uint32_t countVertex;
    uint32_t nReserved0;
    float vCenter[3];
    float fpRadius;
    S3DVertexPosition* pvVertex;
    S3DVertexPosition* pvNormal;
    S2DVector* pvUVMap;
    S3DVertexColorPair* pColor;
    uint32_t* pIndexedList;
    uint32_t* pSubIndexedList[4];
    uint32_t nReserved1[4];
    int32_t nSortParam;
    float fpSubMeshDensity;
    uint32_t nExtendAttrCount;
    uint32_t* pExtendAttr;
  };

  // ---- the buffer
  virtual uint32_t GetBufferControlFlags();  // 0
  virtual void SetBufferControlFlags(uint32_t flags);
  // The default material of this buffer; here the engine-wide one.
  virtual S3DMaterial* GetDefaultMaterial();
  // The engine-wide default material (an unshaded default surface).
  static S3DMaterial* GetEngineDefaultMaterial();
  virtual void AttachDefaultMaterial(S3DMaterial* material);
  // Allocates the scratch arrays (indexCount 0: no index array): 0, or 1
  // with null arrays when a count passes the limits header's caps.
  virtual int AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                                      uint32_t vertexCount);
  // AddIndexedPrimitiveList over the arrays, then frees them (also when the
  // add fails); the add's result.
  virtual int AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type, PrimitiveBuffer& buffer,
                                 uint32_t indexCount, uint32_t vertexCount);
  virtual int FreePrimitiveBuffer(PrimitiveBuffer& buffer);  // 0

  // ---- meshes
  virtual unsigned GetMeshCount();  // 0
  // 0; 1 without the mesh; 3 when vertices are asked from past its end.
  // count vertices from first are copied (0: none); meshInfo* flags apply
  // the morphing and the skinning to them. An indexed triangle list gives
  // 3 × countPrimitive indices.
  virtual int GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags);
  virtual int UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                        unsigned vertexCount, const S3DVertexPosition* positions,
                                        const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                        const S3DVertexColorPair* colors, const uint32_t* indices);
  virtual int UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                                  const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                  const S2DVector* textureCoordinates, const S3DVertexColorPair* colors);
  virtual int UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount,
                                         unsigned vertexCount, const S3DVertexPosition* positions,
                                         const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                         const S3DVertexColorPair* colors, const uint32_t* indices);
  // Sub index list (0 to 3): triangleCount triangles, three indices each.
  virtual int UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags,
                                           uint32_t triangleCount, const uint32_t* triangles);
  virtual int SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                                       const uint32_t* words);
  virtual int SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam);

  // ---- bones and morphing
  // count weight maps of the mesh's vertex count each.
  virtual int SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps);
  // jointCount maps of bone indices, one per joint slot.
  virtual int SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount, const uint32_t* const* maps);
  virtual int AllocateMorphing(unsigned mesh, uint32_t targets);
  virtual int SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount,
                                    const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                    const S2DVector* textureCoordinates, const S3DVertexColorPair* colors);
  virtual int SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount, const float* weights);

  // ---- variants
  // A new variant buffer holding this buffer's per-mesh state (the caller
  // owns it), or null.
  virtual S3DVertexVariantBuffer* CreateVariantBuffer();
  virtual int UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end);
  // A new buffer that draws this one's data with variant state of its own
  // (the caller owns it; this buffer must outlive it), or null.
  virtual S3DVertexBufferInterface* NewReferenceVariantBuffer();
  // Draws meshes [first, end) (end below first: to the last) into target,
  // leaving out meshes whose surface flags share a bit with the exclusion
  // mask (low, high words), once or per instance.
  virtual int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first,
                             int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                             const S3DVertexColorPair* instanceColors);

  // ---- bounds
  // Whether the circumscribed sphere, its radius r taken as (a + 1)·r + b,
  // may be seen by context.
  virtual bool IsIntoView(S3DRenderContextInterface* context, double a, double b);
  virtual void ClearBuffer();
  virtual void ReleaseDeviceBuffers();
  virtual int SetBufferUnitSize(uint32_t bytes);  // 0
  // The centre (out) and the radius of a sphere around every mesh; 0 here.
  virtual double GetCircumscribedSphere(S3DVector* centre);
  // The box of every mesh's positions (three floats each): true when any
  // mesh gave one, else false with the outputs untouched.
  virtual bool GetCircumscribedParallelepiped(float minimum[3], float maximum[3]);
  // Sums over the meshes GetMeshInfoAt describes.
  virtual uint64_t CountOfTotalPolygons();
  virtual uint64_t CountOfTotalVertices();

  // ---- instances (the variant buffers of references implement them)
  virtual int EnableMultiInstancingMode(bool enable);  // −1
  virtual bool IsMultiInstancingMode();              // false
  virtual unsigned GetInstanceCount();               // 0
  // count instances from first: their variant buffers, 4 × 4 matrices and
  // colour pairs (any array may be null); the count copied, 0 here.
  virtual unsigned GetInstances(S3DVertexVariantBuffer** variants, S4DMatrix* matrices, S3DVertexColorPair* colors,
                                unsigned first, unsigned count);
  virtual int ClearAllInstance();  // −1
  virtual int AddInstanceVariant(S3DVertexVariantBuffer* variant, const S4DMatrix* matrix,
                                 const S3DVertexColorPair* color);  // −1

  // The buffer that really holds the data (a facade answers its inner one).
  virtual S3DVertexBufferInterface* GetRenderBuffer();  // this

  // ---- the device chain
  // The first device copy whose key equals key, or whose class test
  // accepts deviceClass; null when none.
  virtual S3DVertexDeviceBufferInterface* FindDeviceBuffer(uint32_t key);
  virtual S3DVertexDeviceBufferInterface* FindDeviceBufferOf(const VKLRuntimeClass* deviceClass);
  // Puts device at the head of the chain; the buffer owns it from then on.
  virtual void AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device);
};

}  // namespace ZorvikGL
