// ZorvikGL::ZGLOpenGLVertexBuffer: the OpenGL copy of a render buffer's
// meshes. It sits in the render buffer's device chain and turns the
// buffer's notifications into a layout of every mesh (its place in one
// vertex and one index buffer object; for meshes deformed on the GPU a
// float texture of morph deltas, bone weights and indices, extended
// attributes and per-draw rows) and into dirty ranges. On a GL thread it
// commits the dirty meshes into the context's record: the buffer objects,
// the instance buffer and the vertex-array objects of up to four shaders.
//
// Locks: the buffer's lock guards the record chain, the layouts and the
// dirty ranges; notifications arrive under the render buffer's lock, and
// commits take the lock only to find their record and take its range. The
// global lock comes first: a record's look-up (which may make it and join
// its context's notifications), a context's release and the buffer's
// deletion take it before the buffer's lock.
// GL names are deleted on their context's thread by a destroyer.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_vertex_device_buffer_interface.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

class ZGLOpenGLContext;
class ZGLImage;
class S3DVertexBufferInterface;
struct S3DRenderMesh;
struct S4DMatrix;
struct ZGLPixelPair;

class ZORVIK_API ZGLOpenGLVertexBuffer : public S3DVertexDeviceBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLOpenGLVertexBuffer, S3DVertexDeviceBufferInterface)

 public:
  // Dirty stream flags.
  static constexpr uint32_t dirtyPositions = 0x1;
  static constexpr uint32_t dirtyNormals = 0x2;
  static constexpr uint32_t dirtyTextureCoordinates = 0x4;
  static constexpr uint32_t dirtyColors = 0x8;
  static constexpr uint32_t dirtyMorphPositions = 0x10;
  static constexpr uint32_t dirtyMorphNormals = 0x20;
  static constexpr uint32_t dirtyMorphTextureCoordinates = 0x40;
  static constexpr uint32_t dirtyMorphColors = 0x80;
  static constexpr uint32_t dirtyIndices = 0x100;
  static constexpr uint32_t dirtyExtraIndices = 0x1E00;
  static constexpr uint32_t dirtyBoneWeights = 0x2000;
  static constexpr uint32_t dirtyExtended = 0x4000;
  static constexpr uint32_t dirtyAll = 0xFFFF;
  // Bytes of one interleaved vertex and of one instance record.
  static constexpr uint32_t kInterleavedStride = 40;
  static constexpr uint32_t kInstanceStride = 56;
  static constexpr int kVertexArrayTables = 4;
  // The format of a vertex texture: float RGBA with alpha.
  static constexpr uint32_t kVertexTextureFormat = 0x4004003;

  // Where a vertex texture keeps each kind of data (rows) and how many
  // instances fit its per-draw rows.
  struct VertexTextureLayout {
    uint32_t width;
    uint32_t height;
    uint32_t morphPositionRow;
    uint32_t morphNormalRow;
    uint32_t rowsPerBlock;
    uint32_t boneWeightRow;
    uint32_t boneIndexRow;
    uint32_t extendedRow;
    uint32_t extendedTexels;
    uint32_t morphInstanceRow;
    uint32_t boneMatrixRow;
    uint32_t instanceCapacity;
  };

  // One mesh's place in the buffer objects (byte offsets; 0 = none for the
  // extra lists, morph and bone data).
  struct MeshLayout {
    S3DRenderMesh* mesh;
    bool engineDeformed;
    bool vertexTexture;
    uint32_t vertexOffset;
    uint32_t indexOffset;
    uint32_t extraIndexOffsets[4];
    // Bytes reserved at each extra list's offset.
    uint32_t extraIndexBytes[4];
    uint32_t morphOffset;
    uint32_t boneOffset;
    VertexTextureLayout texture;
  };

  // A vertex-array object of one (shader, mesh) pair and the attribute
  // configuration it was set up for.
  struct VertexArrayEntry {
    uint32_t name;
    uint8_t needsSetup;
    uint32_t words[3];
  };
  struct VertexArrayTable {
    const void* key;
    SSystem::SArray<VertexArrayEntry> entries;
  };

  // What one context holds of the buffer.
  class ZORVIK_API GLResource : public S3DRenderDevice::Notify {
   public:
    GLResource(ZGLOpenGLVertexBuffer* owner, ZGLOpenGLContext* context);
    // Hands the GL names to a destroyer; deletes the records after it.
    ~GLResource() override;
    GLResource(const GLResource&) = delete;
    GLResource& operator=(const GLResource&) = delete;
    // The context is going: the record leaves its owner's chain and goes.
    void OnReleaseDevice(S3DRenderDevice* device) override;

    ZGLOpenGLContext* GetContext() const { return refContext.Get(); }
    // Grows the buffer objects to hold the bytes; true when any storage was
    // (re)allocated, which loses its contents.
    bool EnsureStorage(uint32_t vertexBytes, uint32_t indexBytes);
    void BindBuffers();
    // The four base streams at offset in this record's layout (a null
    // stream keeps what the buffer holds).
    void UploadStreams(uint32_t offset, const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors, uint32_t vertexCount,
                       bool meshHasTextureCoordinates);
    void EnsureInstanceStorage(uint32_t count);
    void BindInstanceBuffer();
    // Instance records: the first three rows of each matrix over its
    // element [3][3], then the colour pair. Leaves the instance buffer bound.
    void UploadInstances(const S4DMatrix* matrices, const ZGLPixelPair* colors, uint32_t count);
    // The vertex-array entry of (key, mesh); the table of key becomes the
    // most recently used one. Null when mesh ≥ meshCount.
    VertexArrayEntry* GetVertexArrayEntry(const void* key, unsigned mesh, unsigned meshCount);
    // Marks every entry of every table as needing setup.
    void MarkVertexArrays();
    void MarkVertexArrayEntry(unsigned mesh);
    // Index data of mesh at offset, as 16-bit indices on a record without
    // 32-bit ones (the mesh is marked when an index does not fit).
    void UploadIndices(unsigned mesh, uint32_t offset, const uint32_t* indices, uint32_t count);
    bool HasWideIndices(unsigned mesh) const {
      return mesh < wideIndexMeshes.GetLength() && wideIndexMeshes[mesh] != 0;
    }

    ZGLOpenGLVertexBuffer* owner;
    GLResource* next = nullptr;
    SSystem::SSmartReference<ZGLOpenGLContext> refContext;
    uint32_t dirtyFlags = dirtyAll;
    bool interleaved = false;
    uint32_t firstDirty = 0;
    uint32_t endDirty = 0;
    uint32_t vertexBuffer = 0;
    uint32_t indexBuffer = 0;
    uint32_t instanceBuffer = 0;
    uint32_t indexType = 0x1405;  // GL_UNSIGNED_INT
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
    uint32_t instanceSize = 0;
    // The base streams hold what the engine deformed on the CPU.
    bool engineDeformed = false;
    SSystem::SArray<uint8_t> interleaveScratch;
    SSystem::SArray<float> weightScratch;
    SSystem::SArray<uint16_t> shortIndexScratch;
    // Meshes whose indices do not fit 16 bits on a record of 16-bit
    // indices: drawing them is refused.
    SSystem::SArray<uint8_t> wideIndexMeshes;
    SSystem::SArray<float> instanceScratch;
    // Most recently used first.
    SSystem::SArray<VertexArrayTable*> tables;
    SSystem::SObjectArray<VKLObject> objects;
  };

  // Deletes a record's GL names on its context's thread.
  class ZORVIK_API BufferDestroyer : public SSystem::SProcedure {
   public:
    BufferDestroyer(ZGLOpenGLContext* context, const GLResource* record, const uint32_t (&buffers)[3],
                    SSystem::SArray<uint32_t>&& vertexArrays);
    void Run() override;

   private:
    ZGLOpenGLContext* m_pContext;
    const GLResource* m_pRecord;
    uint32_t m_buffers[3];
    SSystem::SArray<uint32_t> m_arrayVertexArrays;
  };

  ZGLOpenGLVertexBuffer() = default;
  ~ZGLOpenGLVertexBuffer() override;

  // The OpenGL vertex buffer of a render buffer, attached when missing
  // (null for objects that are no render buffer).
  static ZGLOpenGLVertexBuffer* GetDeviceBuffer(S3DVertexBufferInterface* buffer);
  // Brings the context's record up to date and returns it (null without a
  // context); uploaded, when given, tells whether anything went up (the
  // buffers are unbound then).
  GLResource* CommitDeviceBuffer(ZGLOpenGLContext* context, bool* uploaded = nullptr);
  void MarkDirty(unsigned first, unsigned end, uint32_t flags);
  // The context's record, made when missing.
  GLResource* FindResource(ZGLOpenGLContext* context);
  static void UnbindBuffers();

  // The vertex texture of a mesh of V vertices, T morph targets, B bone
  // weight maps and E extended floats per vertex.
  static VertexTextureLayout LayoutVertexTexture(uint32_t vertices, uint32_t targets, uint32_t weightMaps,
                                                 uint32_t extended);
  // Places mesh after vertexBytes and indexBytes, which grow by its size.
  static void AllocateMeshOffsets(MeshLayout& layout, const S3DRenderMesh& mesh, uint32_t& vertexBytes,
                                  uint32_t& indexBytes);
  // The vertex texture's rows the layout fills from the mesh (flags: the
  // dirty streams); pixels of the rows from 0, lines apart.
  static void FillVertexTexture(const MeshLayout& layout, const S3DRenderMesh& mesh, uint32_t flags, uint8_t* pixels,
                                int32_t line);

  unsigned GetLayoutCount() const { return m_arrayLayouts.GetLength(); }
  const MeshLayout& GetLayout(unsigned mesh) const { return m_arrayLayouts[mesh]; }
  ZGLImage* GetVertexTexture(unsigned mesh) const;
  S3DRenderBuffer* GetRenderBuffer() const { return m_pRenderBuffer; }
  uint32_t GetVertexBytes() const { return m_nVertexBytes; }
  uint32_t GetIndexBytes() const { return m_nIndexBytes; }

  // The context's device hooks of vertex buffers.
  static ZGLOpenGLVertexBuffer* GetVertexBufferHook(ZGLOpenGLContext* context, S3DVertexBufferInterface* buffer);
  static int CommitVertexBufferHook(ZGLOpenGLContext* context, ZGLOpenGLVertexBuffer* buffer);
  static int ReleaseVertexBufferHook(S3DVertexBufferInterface* buffer);

  void NotifyFlush(S3DRenderBuffer* buffer) override;
  void NotifyUpdatePrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, uint32_t flags, uint32_t indexCount,
                                 uint32_t vertexCount, const S3DVertexPosition* positions,
                                 const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                 const S3DVertexColorPair* colors, const uint32_t* indices) override;
  void NotifyUpdateSubPrimitiveList(S3DRenderBuffer* buffer, unsigned mesh, unsigned list, uint32_t flags,
                                    uint32_t triangleCount, const uint32_t* triangles) override;
  void NotifyExtendVertexAttribute(S3DRenderBuffer* buffer, unsigned mesh, uint32_t wordsPerVertex,
                                   uint32_t vertexCount, const uint32_t* words) override;
  void NotifyBoneWeightMap(S3DRenderBuffer* buffer, unsigned mesh, uint32_t count, const float* const* maps) override;
  void NotifyAllocateMorphing(S3DRenderBuffer* buffer, unsigned mesh, uint32_t targets) override;
  void NotifyMorphingTargetMesh(S3DRenderBuffer* buffer, unsigned mesh, uint32_t target, uint32_t vertexCount,
                                const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  void NotifyClearBuffer(S3DRenderBuffer* buffer) override;

 private:
  void UploadMesh(GLResource& record, unsigned index, ZGLImage* texture, const MeshLayout& layout,
                  const S3DRenderMesh& mesh, uint32_t flags);
  void UploadMorphAndBones(GLResource& record, const MeshLayout& layout, const S3DRenderMesh& mesh, uint32_t flags);
  // Deletes the record chain (posting its destroyers).
  static void DeleteChain(GLResource* chain);
  void MarkMesh(unsigned mesh, uint32_t flags);

  SSystem::SCriticalSection m_lock;
  GLResource* m_pFirstResource = nullptr;
  S3DRenderBuffer* m_pRenderBuffer = nullptr;
  SSystem::SArray<MeshLayout> m_arrayLayouts;
  SSystem::SObjectArray<ZGLImage> m_arrayVertexTextures;
  uint32_t m_nVertexBytes = 0;
  uint32_t m_nIndexBytes = 0;
};

}  // namespace ZorvikGL
