// ZorvikGL::S3DRenderBuffer: a vertex buffer that holds meshes in engine
// memory and tells its device buffers of every change. It is the plain
// holder the devices are built against: meshes are added whole, streams,
// index lists, bones and morph targets are set on them, and the CPU
// deformations (morphing, skinning) write the mesh's deformed streams.
//
// Locks: every change and every notification runs under the buffer's lock
// (GetBufferLock), so a device sees a mesh only whole.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"

namespace ZorvikGL {

// Flags of PrepareDeviceStreams.
inline constexpr uint32_t prepareNormals = 0x100;
inline constexpr uint32_t prepareColors = 0x200;
inline constexpr uint32_t prepareTextureAxes = 0x400;

class ZORVIK_API S3DRenderBuffer : public S3DVertexBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderBuffer, S3DVertexBufferInterface)

 public:
  using S3DVertexBufferInterface::SetBoneWeightMap;
  using S3DVertexBufferInterface::SetExtendVertexAttribute;
  using S3DVertexBufferInterface::SetMorphingTargetMesh;
  using S3DVertexBufferInterface::UpdateIndexedPrimitiveList;
  using S3DVertexBufferInterface::UpdateSubIndexedTriangleList;

  // What a new mesh starts from (streams copied; null ones absent).
  struct MeshSource {
    int32_t kind = primitiveTriangle;
    S3DMaterial* material = nullptr;
    uint32_t vertexCount = 0;
    const S3DVertexPosition* positions = nullptr;
    const S3DVertexPosition* normals = nullptr;
    const S2DVector* textureCoordinates = nullptr;
    const S3DVertexColorPair* colors = nullptr;
    uint32_t indexCount = 0;
    const uint32_t* indices = nullptr;  // null: drawn in vertex order
  };

  S3DRenderBuffer();
  // Deletes the device chain.
  ~S3DRenderBuffer() override;
  S3DRenderBuffer(const S3DRenderBuffer&) = delete;
  S3DRenderBuffer& operator=(const S3DRenderBuffer&) = delete;

  // A triangle list of material as one new mesh; 0, or 1 without vertices.
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // Any primitive list as one new mesh: its index, or -1 without vertices.
  int AddMesh(const MeshSource& source);

  // Meshes from the buffer's base index on.
  unsigned GetMeshCount() override;
  S3DRenderMesh* GetMesh(unsigned index);
  // Tells the head of the device chain of meshes added since the last time.
  int Flush() override;

  // Replaces streams of a mesh from vertex first on (null: unchanged) and,
  // with indices, its first indexCount indices. 0, or 1 out of range.
  int UpdateIndexedPrimitiveList(unsigned mesh, uint32_t first, uint32_t count, const S3DVertexPosition* positions,
                                 const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                 const S3DVertexColorPair* colors, uint32_t indexCount, const uint32_t* indices);
  // Extra index list (0 to 3) of a mesh: the triangles of a lower detail.
  int UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t triangleCount, const uint32_t* indices);
  // elements floats per vertex for every vertex.
  int SetExtendVertexAttribute(unsigned mesh, uint32_t elements, const float* data);
  // Weight maps of bones: without index arrays one map per bone (map i is
  // bone i); with them, channelCount channels of bone indices and their
  // weights (channel after channel, V values each).
  int SetBoneWeightMap(unsigned mesh, uint32_t boneCount, uint32_t weightMaps, const float* weights,
                       uint32_t channelCount = 0, const uint32_t* boneIndices = nullptr);
  // The bones' 3 × 4 matrices (rows of four) and translations.
  int SetBoneMatrices(unsigned mesh, uint32_t count, const float (*matrices)[12], const float (*translations)[3]);
  int AllocateMorphing(unsigned mesh, uint32_t targets) override;
  int SetMorphingTargetMesh(unsigned mesh, uint32_t target, const S3DVertexPosition* positions,
                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                            const S3DVertexColorPair* colors);
  // Per-vertex weights of every target (T × V), or null for none.
  int SetMorphingWeights(unsigned mesh, const float* weights);
  // The targets in force with their weights (-1: the mesh's own streams).
  int SetActiveMorphTargets(unsigned mesh, uint32_t count, const int32_t* targets, const float* weights);
  // Drops every mesh.
  void ClearBuffer() override;

  // Streams the devices want that the mesh lacks (prepare* flags).
  void PrepareDeviceStreams(S3DRenderMesh* mesh, uint32_t flags);
  // CPU deformations into the mesh's deformed streams (made on first use).
  void ApplyMorphing(S3DRenderMesh* mesh);
  void ApplySkinning(S3DRenderMesh* mesh);

  int GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) override;
  uint32_t GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                         S3DFloatVector* translations) override;

  uint32_t GetBufferControlFlags() override { return m_nControlFlags; }
  void SetBufferControlFlags(uint32_t flags) override { m_nControlFlags = flags; }
  S3DVertexDeviceBufferInterface* FindDeviceBuffer(uint32_t key) override;
  S3DVertexDeviceBufferInterface* FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) override;
  void AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) override;
  // Detaches the whole chain under the lock and deletes it outside.
  void ReleaseDeviceBuffers() override;

  SSystem::SCriticalSection& GetBufferLock() { return m_lockBuffer; }
  S3DVertexDeviceBufferInterface* GetDeviceBuffer() const { return m_pDeviceBuffer; }

 private:
  struct Storage;
  Storage* MeshStorage(unsigned mesh);
  Storage* StorageOf(const S3DRenderMesh* mesh);

  mutable SSystem::SCriticalSection m_lockBuffer;
  S3DVertexDeviceBufferInterface* m_pDeviceBuffer = nullptr;
  uint32_t m_nControlFlags = 0;
  std::vector<std::unique_ptr<Storage>> m_meshes;
  unsigned m_nFlushed = 0;
};

}  // namespace ZorvikGL
