// ZorvikGL::S3DRenderBuffer: the CPU render buffer. It records primitive
// lists ("meshes") with their vertex streams under a transformation stack
// and a current render state, keeps them until ClearBuffer, hands them to
// its chain of device copies and plays them into other render buffers.
// It is the geometry of every vertex buffer, the recording buffer of the
// buffered render contexts and the base of the collision mesh.
//
// Locks: the buffer's recursive lock guards the lists, their streams, the
// transformation stack and the device chain; every recording and update
// takes it and every device notification runs under it, after the change.
// AllocatePrimitiveBuffer returns with the lock held; the AddPrimitiveBuffer
// or FreePrimitiveBuffer that must follow on the same thread releases it.
// The render-state setters and the plain queries (GetMeshCount,
// GetMeshInfoAt, control flags, default material) take no lock: they belong
// to the recording thread.
//
// Counts that reach the buffer from outside (vertices, indices, extension
// words) are checked against the limits header's caps, and every index
// against the list's vertex count, before anything is recorded: a list
// that fails is refused whole (1).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/system/s_critical_section.h"
#include "common/system/s_hook_allocator.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_stack_buffer.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_geometry.h"
#include "common/zorvikgl/render3d/s3d_render_mesh.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

// Flags of PrepareDeviceStreams.
inline constexpr uint32_t prepareNormals = 0x100;
inline constexpr uint32_t prepareColors = 0x200;
inline constexpr uint32_t prepareTextureAxes = 0x400;

// One custom-shader uniform as a render-state snapshot carries it.
struct S3DRenderBufferUniformEntry {
  const char16_t* id;  // with its terminator
  uint32_t type;
  const void* data;  // element size × count bytes
  uint32_t count;
};

// The render state a list was recorded under, shared by every list recorded
// under an equal state and the same uniforms.
struct S3DRenderMeshStateSnapshot {
  S3DRenderBufferInterface::OptionalContextSet state;
  const S3DRenderBufferUniformEntry* uniforms;
  uint32_t uniformCount;
};

class ZORVIK_API S3DRenderBuffer : public S3DVertexBufferInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DRenderBuffer, S3DVertexBufferInterface)

 public:
  using PrimitiveList = S3DRenderMesh;
  using NormalGenerator = S3DRenderBufferNormalGenerator;
  using TangentGenerator = S3DRenderBufferTangentGenerator;
  using RenderStateSnapshot = S3DRenderMeshStateSnapshot;
  using UniformEntry = S3DRenderBufferUniformEntry;

  // The transformation and render state a list was recorded under (the
  // S3DMeshTransform part is what replays and devices read).
  struct TransformationSnapshot : S3DMeshTransform {
    int32_t orderPriority;  // in force when the snapshot was taken
  };
  class UniformTable;
  class MergeBuffer;
  class VariantBuffer;
  // One level of the transformation stack.
  struct TransformationEntry {
    S3DMatrix matrix;
    S3DVector translation;
    uint32_t colorMul;  // its alpha byte does not carry opacity
    uint32_t colorAdd;
    uint32_t transparency;  // 0 to 256
    // The render state and order priority in force at its push, put back
    // when it is popped; a level a setter made on an empty stack (not
    // pushed) puts nothing back.
    int32_t orderPriority;
    OptionalContextSet saved;
    bool pushed;
    TransformationEntry* next;
    TransformationSnapshot* snapshot;  // cached; null: to be taken again
    UniformTable* uniforms;            // owned, or null
    RenderStateSnapshot* stateSnapshot;
    UniformEntry* uniformSnapshot;
    uint32_t uniformSnapshotCount;
  };

  // What a new mesh starts from (streams copied; null ones absent).
  struct MeshSource {
    int32_t kind = primitiveTriangle;
    S3DMaterial* material = nullptr;
    uint32_t renderFlags = 0;
    uint32_t vertexCount = 0;
    const S3DVertexPosition* positions = nullptr;
    const S3DVertexPosition* normals = nullptr;
    const S2DVector* textureCoordinates = nullptr;
    const S3DVertexColorPair* colors = nullptr;
    uint32_t indexCount = 0;
    const uint32_t* indices = nullptr;  // null: drawn in vertex order
  };

  // The default render state: every member selected, shading flags 0x402,
  // border thickness b, point size and line width 1.
  static OptionalContextSet DefaultContextSet();
  // The 64-bit sort key of a list: state word high, depth word low.
  static uint64_t SortKey(const PrimitiveList& list) { return uint64_t{list.stateKey} << 32 | list.depthKey; }
  // A level's transparency under a new one: the opacities multiply; a given
  // value above 256 gives 256, a stored one above 256 (kept as set) counts as 256.
  static unsigned CombineTransparency(unsigned given, unsigned top);

  S3DRenderBuffer();
  // Deletes the stack, the device chain and the temporary objects.
  ~S3DRenderBuffer() override;
  S3DRenderBuffer(const S3DRenderBuffer&) = delete;
  S3DRenderBuffer& operator=(const S3DRenderBuffer&) = delete;

  // ---- render state (under the lock: a replay on another thread flushes
  // a buffered context's batch into the recording buffer, which pushes and
  // pops the state around it)
  uint64_t SetShadingFlag(uint64_t flags) override;
  uint64_t GetShadingFlag() override;
  int AttachCustomShader(S3DCustomShader* shader) override;
  S3DCustomShader* GetCustomShader() override;
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override;
  int ResetCustomShaderUniform() override;
  void SetOffsetBorderColor(uint32_t rgb) override;
  void SetOffsetBorderCoefficient(float a, float b) override;
  // 0 done, 1 a feature the buffer does not keep, 3 data of the wrong size.
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override;
  int GetOptionalFeature(int32_t feature, int32_t param1, void* data, uint32_t size) override;
  // The shading method lists are sorted by: 0 none, 1 Gouraud, 2 Phong,
  // 3 toon, 4 and on a custom shader in the order first attached.
  uint32_t GetShadingMethod() const { return m_nShadingMethod; }

  // ---- transformation stack (under the lock)
  int AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation, const ZGLColorEffect* effect,
                              unsigned transparency) override;
  int GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                              unsigned* transparency) override;
  int PushTransformation() override;
  int PopTransformation() override;
  int ResetTransformation() override;
  TransformationEntry* GetTransformationTop() const { return m_pTransform; }

  // ---- recording
  int AddIndexedTriangleList(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                             unsigned vertexCount, const S3DVertexPosition* positions,
                             const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override;
  int AddTriangleStrip(S3DMaterial* material, uint32_t renderFlags, unsigned triangleCount,
                       const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                       const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  // 0; 1 when a count passes its cap, an index is at or past the vertex
  // count, positions are missing, the type is unknown or the list is not
  // completed (InitializePrimitiveList).
  int AddIndexedPrimitiveList(S3DMaterial* material, uint32_t renderFlags, int32_t type, unsigned indexCount,
                              unsigned vertexCount, const S3DVertexPosition* positions,
                              const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                              const S3DVertexColorPair* colors, const uint32_t* indices) override;
  // A reference to meshes [first, end) of source (end < 0: all of them),
  // with its instances copied. 1 without a source.
  int AddVertexBuffer(S3DMaterial* material, uint32_t renderFlags, S3DVertexBufferInterface* source, int first,
                      int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                      const S3DVertexColorPair* instanceColors) override;
  // AddIndexedPrimitiveList of a MeshSource: the new mesh's index, or -1.
  int AddMesh(const MeshSource& source);
  // Closes the batch recorded since the last flush (sorting it when the
  // buffer sorts on flush) and tells the devices. 0.
  int Flush() override;
  // Kept until the next ClearBuffer or the buffer's end.
  void AddTemporaryObject(SSystem::SObject* object) override;

  // ---- primitive buffers: arrays the caller fills in place, under the lock
  // With bufferAutoMerge, indexed buffers of points, lines and triangles
  // that fit their class's merge pool are handed out at the end of the
  // pool's list and join it when added without a material of their own
  // (moved into that list's frame where the transformation changed); the
  // pools learn from what did not fit how large to be after ClearBuffer.
  int AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                              uint32_t vertexCount) override;
  int AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type, PrimitiveBuffer& buffer,
                         uint32_t indexCount, uint32_t vertexCount) override;
  int FreePrimitiveBuffer(PrimitiveBuffer& buffer) override;

  // ---- the buffer
  uint32_t GetBufferControlFlags() override { return m_nControlFlags; }
  void SetBufferControlFlags(uint32_t flags) override { m_nControlFlags = flags; }
  S3DMaterial* GetDefaultMaterial() override { return m_pDefaultMaterial; }
  void AttachDefaultMaterial(S3DMaterial* material) override { m_pDefaultMaterial = material; }
  // Sorts the lists of each flush batch by their keys before they can be
  // replayed (the recording buffers of the render contexts do).
  void SetSortOnFlush(bool sort) { m_flagSortOnFlush = sort ? 1 : 0; }
  // What depth sorting takes as the camera.
  void SetViewTransformation(const S3DMatrix& matrix, const S3DVector& translation);
  // Block size of the arena's later pages (at least 256, a multiple of 16,
  // at most SSystem::kMaxRenderArenaPageBytes).
  int SetBufferUnitSize(uint32_t bytes) override;
  SSystem::SStackBuffer& GetArena() { return m_arena; }

  // ---- meshes: mesh i is list GetConsumedCount() + i
  unsigned GetMeshCount() override;
  // Emptied lists kept for the next cycles.
  unsigned GetKeptListCount() const;
  PrimitiveList* GetMesh(unsigned index);
  bool IsEmpty();
  unsigned GetListCount();
  unsigned GetFlushedCount();
  unsigned GetConsumedCount();
  // 0; 1 without the mesh or for a reference (pMaterial written); 3 when
  // vertices are asked from past its end.
  int GetMeshInfoAt(MeshInfo& info, unsigned mesh, uint32_t count, uint32_t first, uint32_t flags) override;
  int UpdateIndexedTriangleList(unsigned mesh, uint32_t renderFlags, unsigned triangleCount, unsigned vertexCount,
                                const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                const uint32_t* indices) override;
  int UpdateTriangleStrip(unsigned mesh, uint32_t renderFlags, unsigned triangleCount,
                          const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                          const S2DVector* textureCoordinates, const S3DVertexColorPair* colors) override;
  // Replaces a list's streams (null: kept) and, with indices, its first
  // indexCount indices. 1 when the mesh is missing, the vertex count
  // differs, the capacity is short, a given stream is one the list lacks or
  // an index is at or past the vertex count; nothing changes then.
  int UpdateIndexedPrimitiveList(unsigned mesh, uint32_t renderFlags, unsigned indexCount, unsigned vertexCount,
                                 const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                                 const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                                 const uint32_t* indices) override;
  int UpdateSubIndexedTriangleList(unsigned mesh, unsigned list, uint32_t renderFlags, uint32_t triangleCount,
                                   const uint32_t* triangles) override;
  int SetExtendVertexAttribute(unsigned mesh, uint32_t wordsPerVertex, uint32_t vertexCount,
                               const uint32_t* words) override;
  int SetSubMeshDensity(unsigned mesh, float density, int32_t sortParam) override;

  // ---- bones and morphing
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
  int GetMorphingApplication(unsigned mesh, int32_t* target, float* weight, uint32_t slot) override;

  // ---- variant state of the own lists (under the lock)
  // count must be the mesh's bone count. A skinned list whose matrices
  // were never set is drawn with identity bones.
  int SetBoneMatrix(unsigned mesh, uint32_t count, const S3DFloatMatrix* matrices,
                    const S3DFloatVector* translations) override;
  // count slots (at most the target count + 1; targets below the target
  // count, -1 the base mesh). Without per-vertex target weights the base
  // slot gets 1 minus the other weights, appended when missing.
  int SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights, uint32_t count) override;
  // Meshes [first, end) (end < 0: all); the first missing mesh ends the
  // loop with 1, the meshes before it keep the change.
  int EnableToRenderMesh(int first, int end, bool enable) override;
  bool IsEnabledToRenderMesh(unsigned mesh) override;
  int SetMaterialToRenderMesh(unsigned mesh, S3DMaterial* material) override;
  S3DMaterial* GetMaterialToRenderMesh(unsigned mesh) override;
  // One weight map per bone, or per joint slot after SetBoneJointMap (count
  // must then be the joint count).
  int SetBoneWeightMap(unsigned mesh, uint32_t count, const float* const* maps) override;
  // jointCount maps of bone indices; the weights come with SetBoneWeightMap.
  // A joint index at or past the bone count takes no part in skinning.
  int SetBoneJointMap(unsigned mesh, uint32_t boneCount, uint32_t jointCount, const uint32_t* const* maps) override;
  // Target target's streams (at most the list's vertex count of each; a
  // null stream is left as it is); its per-vertex weights become 1.
  int SetMorphingTargetMesh(unsigned mesh, uint32_t target, uint32_t vertexCount, const S3DVertexPosition* positions,
                            const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                            const S3DVertexColorPair* colors) override;
  // Per-vertex weights of one target (null: all 1).
  int SetMorphingTargetWeight(unsigned mesh, uint32_t target, uint32_t vertexCount, const float* weights) override;
  uint32_t GetBoneMatrix(unsigned mesh, uint32_t maximum, S3DFloatMatrix* matrices,
                         S3DFloatVector* translations) override;

  // ---- variant buffers
  // A VariantBuffer (the caller's) with the state of every unconsumed list.
  S3DVertexVariantBuffer* CreateVariantBuffer() override;
  // Applies a VariantBuffer of as many meshes as the buffer has to meshes
  // [first, end) (end < 0: all): everything when it is not the one applied
  // last, else only the parts whose marks are set. 1 for another kind of
  // variant buffer or another mesh count.
  int UpdateVertexVariant(S3DVertexVariantBuffer* variant, int first, int end) override;
  // An S3DRenderVariantBuffer over this buffer (the caller's; this buffer
  // must outlive it) with a variant buffer of the current state.
  S3DVertexBufferInterface* NewReferenceVariantBuffer() override;

  // ---- playing lists into another buffer
  // The lists of meshes [first, end) (end below first: to the last) into
  // target through its add operations, with the render state and
  // transformation each was recorded under, once or per instance (each
  // 4 × 4 matrix divided by its element 15); lists whose material's
  // surface flags meet the exclusion mask are left out. 3 without a
  // target, else 0 or the last failing add's result.
  int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                     const S3DVertexColorPair* instanceColors) override;
  // What RenderBufferTo of a CPU render buffer does, whatever a derived
  // buffer made of RenderBufferTo (renderers that take lists call it).
  int RenderListsTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                    unsigned instanceCount, const S4DMatrix* instanceMatrices,
                    const S3DVertexColorPair* instanceColors);
  // Meshes [first, end) as references for a renderer that draws from the
  // device copies: a mesh the variant source disables is left out; runs
  // of primitive lists of one material and one transformation go out as
  // one ranged reference to this buffer, or to the variant source where
  // a list of the run is deformed or the source draws its own instances;
  // references go out with their own instances, or the given ones.
  int RenderMeshesVia(S3DRenderBufferInterface* target, S3DVertexBufferInterface* variantSource, uint32_t excludeLow,
                      uint32_t excludeHigh, int first, int end, unsigned instanceCount,
                      const S4DMatrix* instanceMatrices, const S3DVertexColorPair* instanceColors);
  // The instances of a run of equal references (meshes [first, first +
  // length)): one per list, or per instance of a list that has its own,
  // placed relative to base with the colours combined, into the buffer's
  // instance arrays (under the lock). Their number.
  unsigned BuildInstanceArrays(unsigned first, unsigned length, const S3DVector& base);
  const S4DMatrix* GetInstanceMatrices() const { return m_arrayInstanceMatrices.data(); }
  const S3DVertexColorPair* GetInstanceColors() const { return m_arrayInstanceColors.data(); }

  // The replay worker of the buffered render contexts: takes the flushed
  // lists one by one (each once, however many workers run on the buffer)
  // and plays each into target as RenderBufferTo would, a reference with
  // its own instances. With consume false the flushed lists are played and
  // kept (for a first eye of a stereo pair). 3 without a target, else 0
  // or the last failing add's result.
  int RenderFlushedLists(S3DRenderBufferInterface* target, bool consume = true);
  // Appends every unconsumed list to merge as it was recorded (its
  // transformation left aside): 0, or 1 at the first list that cannot be
  // merged (a reference, a skinned or morphed list, one merge refuses); the
  // lists before it stay appended.
  int MergePrimitivesInto(MergeBuffer& merge);
  // Whether popping the transformation stack would bring back another
  // render state or order priority than the one in force.
  bool PopChangesState();

  // Drops every list, stream, snapshot and temporary object; the stack,
  // the render state, the flags and the devices stay.
  void ClearBuffer() override;

  // ---- bounds
  // Component-wise maximum and minimum of all four components (zero for
  // count 0); an SSE path and a scalar path on ordered integers, chosen at
  // every call from SSystem::g_cpuFeatures.
  static void CalcVertexArrayBounds(const S3DVertexPosition* vectors, unsigned count, S3DVertexPosition& maximum,
                                    S3DVertexPosition& minimum);
  // Copies count vectors; the maximum and minimum of x, y, z (w 0).
  static void CopyVectorsWithBounds(S3DVertexPosition& maximum, S3DVertexPosition& minimum,
                                    S3DVertexPosition* destination, const S3DVertexPosition* source,
                                    unsigned count);
  double GetCircumscribedSphere(S3DVector* centre) override;
  bool GetCircumscribedParallelepiped(float minimum[3], float maximum[3]) override;

  // ---- the device chain
  S3DVertexDeviceBufferInterface* FindDeviceBuffer(uint32_t key) override;
  S3DVertexDeviceBufferInterface* FindDeviceBufferOf(const VKLRuntimeClass* deviceClass) override;
  void AttachDeviceBuffer(S3DVertexDeviceBufferInterface* device) override;
  // Detaches the whole chain under the lock and deletes it outside.
  void ReleaseDeviceBuffers() override;
  SSystem::SCriticalSection& GetBufferLock() { return m_lockBuffer; }
  S3DVertexDeviceBufferInterface* GetDeviceBuffer() const { return m_pDeviceBuffer; }

  // Streams the devices want that the mesh lacks (prepare* flags).
  void PrepareDeviceStreams(PrimitiveList* mesh, uint32_t flags);
  // CPU deformations into the mesh's deformed streams (made on first use).
  void ApplyMorphing(PrimitiveList* mesh);
  void ApplySkinning(PrimitiveList* mesh);

  // ---- steps a derived buffer may take over
  // Ascending by SortKey; the order of equal keys is not kept.
  virtual void SortPrimitiveLists(PrimitiveList** lists, unsigned count);
  // Completes a new list: its streams, snapshots and sort key. True when
  // the list is to be kept.
  virtual bool InitializePrimitiveList(PrimitiveList* list, const S3DVertexPosition* positions,
                                       const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                       const S3DVertexColorPair* colors);
  // Copies the given streams into the list (the list's own arrays are
  // taken as they are), with its bounds, neutral colours and generated
  // normals and texture axes as its flags ask.
  virtual void UpdatePrimitiveStreams(PrimitiveList* list, const S3DVertexPosition* positions,
                                      const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                                      const S3DVertexColorPair* colors);
  // The list's depth and state words from its depth and material.
  virtual void SetPrimitiveSortKey(PrimitiveList* list, float depth);

 protected:
  struct Storage;
  PrimitiveList* ListAt(unsigned mesh);
  Storage* StorageOf(const PrimitiveList* list);
  // The storage of a mesh that is a primitive list, or null.
  Storage* StorageAt(unsigned mesh);
  // The list's snapshots of the state in force (under the lock); false,
  // with none taken, when the arena has no memory for them.
  bool TakeSnapshots(PrimitiveList* list);

 private:
  class Replay;
  friend class Replay;

  TransformationEntry* NewEntry();
  static void DeleteEntry(TransformationEntry* entry);
  TransformationEntry* EnsureTop();
  void DropStateSnapshot();
  template <class T, class... Args>
  T* PlaceInArena(Args&&... args);
  // The state in force with the uniforms: the last snapshot when it holds
  // the same, else a new one (null when the arena has no memory).
  RenderStateSnapshot* StateSnapshot(UniformEntry* uniforms, uint32_t count);
  bool SnapshotUniforms(TransformationEntry& top);
  void StoreContextSet(const OptionalContextSet& set);
  int AddStorage(std::unique_ptr<Storage> storage, const S3DVertexPosition* positions,
                 const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                 const S3DVertexColorPair* colors);
  void Notify(void (*call)(S3DVertexDeviceBufferInterface*, S3DRenderBuffer*));
  // The end of meshes [first, end) to play (an end below the first: the
  // last mesh); 0 when first is not a mesh.
  unsigned ReplayEnd(int first, int end);
  void ApplyVariant(PrimitiveList* list, VariantBuffer& variant, unsigned mesh, bool all);
  // The next flushed list for a replay worker, counted in flight; null
  // when none is left. next is the position of a replay that keeps them.
  PrimitiveList* TakeFlushedList(bool consume, uint32_t& next);
  void ReturnFlushedList();
  // Under the lock, at a clear of what holds lists: moves the lists the
  // next cycles may want to the kept ones and lets the rest go.
  void KeepStorageForNextCycles();

  S3DMaterial* m_pDefaultMaterial = nullptr;
  uint32_t m_nControlFlags = 0;
  mutable SSystem::SCriticalSection m_lockBuffer;
  // Set while no flushed list is in flight; made by the first one, so the
  // buffers that are never replayed from workers own no platform event.
  SSystem::SSignalEvent m_evIdle;
  SSystem::SHookVector<PrimitiveList*> m_lists;
  SSystem::SHookVector<std::unique_ptr<Storage>> m_storage;
  // Lists of earlier cycles, emptied, for the next ones (NewStorage): no
  // more than the most that one of the last kRecentFrames cycles used, so a
  // buffer gives back what one large frame took.
  SSystem::SHookVector<std::unique_ptr<Storage>> m_storageFree;
  static constexpr unsigned kRecentFrames = 8;
  uint32_t m_recentListCounts[kRecentFrames] = {};
  unsigned m_iRecentFrame = 0;
  uint32_t m_iConsumed = 0;
  uint32_t m_nInFlight = 0;
  uint32_t m_iFlushed = 0;
  SSystem::SStackBuffer m_arena;
  uint8_t m_flagSortOnFlush = 0;
  RenderStateSnapshot* m_pLastStateSnapshot = nullptr;
  TransformationEntry* m_pTransform = nullptr;
  TransformationEntry* m_pFreeTransform = nullptr;
  S3DMatrix m_matView;
  S3DVector m_vView{0, 0, 0};
  uint8_t m_flagBoundsValid = 0;
  float m_boxMinimum[3] = {};
  float m_boxMaximum[3] = {};
  OptionalContextSet m_ctxset;
  uint32_t m_nShadingMethod = 0;
  // Custom shaders seen, sorted by address, with their shading methods.
  SSystem::SHookVector<std::pair<S3DCustomShader*, uint32_t>> m_shaders;
  int32_t m_nOrderPriority = 4;
  S3DVertexDeviceBufferInterface* m_pDeviceBuffer = nullptr;
  SSystem::SHookVector<SSystem::SObject*> m_temporaryObjects;
  NormalGenerator m_generatorNormals;
  TangentGenerator m_generatorTangents;
  // The variant buffer applied last (its serial; 0 none).
  uint64_t m_nLastVariantSerial = 0;
  SSystem::SHookVector<S4DMatrix> m_arrayInstanceMatrices;
  SSystem::SHookVector<S3DVertexColorPair> m_arrayInstanceColors;
  // The primitive buffer handed out by AllocatePrimitiveBuffer.
  std::unique_ptr<Storage> m_pPending;
  // One merge pool a primitive class (points, lines, triangles): the list
  // buffers are merged into while it is not flushed, the buffer handed out
  // of it, what it took and what it may take.
  struct MergePool {
    Storage* merged = nullptr;
    uint32_t mergedIndex = 0;  // in m_lists
    bool busy = false;
    S3DVertexPosition* handedPositions = nullptr;
    uint32_t* handedIndices = nullptr;
    uint32_t handedVertices = 0;
    uint32_t handedIndexCount = 0;
    uint32_t usedVertices = 0;
    uint32_t usedIndices = 0;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
  };
  MergePool m_pools[3];
  MergePool* PoolHandingOut(const PrimitiveBuffer& buffer);
  // The pool's list, when buffers may still be merged into it.
  Storage* OpenMergedList(MergePool& pool, int32_t type, uint32_t indexCount, uint32_t vertexCount);
  // Completes the handed-out buffer as a list: appended to the pool's list,
  // or the pool's list from now on. 0, or 1 with nothing recorded.
  int CommitMergedPrimitives(MergePool& pool, uint32_t renderFlags, int32_t type, uint32_t indexCount,
                             uint32_t vertexCount);
  // A list record with its arrays, reused where one is free.
  std::unique_ptr<Storage> NewStorage();
  // Empties the pools, sized for what they took (ClearBuffer).
  void ResetPools();
  // Takes the handed-out buffer back from the pool's list.
  void ReleasePool(MergePool& pool);
  // The pending buffer's arrays as a new list (no copy). The add's result.
  int AddPending(S3DMaterial* material, uint32_t renderFlags, int32_t type, uint32_t indexCount,
                 uint32_t vertexCount);
  // Folds the handed-out region of the pool's list into it, placed into its frame.
  bool MergeIntoList(Storage& merged, uint32_t indexCount, uint32_t vertexCount);
};

}  // namespace ZorvikGL
