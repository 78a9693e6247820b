// ZorvikGL::S3DModelBuffer: the engine's model. A vertex buffer that hands
// every primitive list to its device render buffer and also keeps its own
// record of each mesh (so that the model can be saved, instanced, edited,
// skinned and morphed later), with everything that belongs to a model:
// texture and material libraries, the bone tree and its weight maps, morph
// targets, mesh groups and divisions, markers, the bone physics palette,
// two documents and a lock.
//
// Mesh i of the record is mesh i of the device render buffer: a primitive
// list that the device refuses is taken out of the record again, and index
// lists are checked against the vertex count before anything is recorded.
//
// An instance (InstantiateFrom) draws its root master's device geometry
// through a reference buffer and falls back on the master's libraries; the
// master must outlive it. ClearBuffer turns an instance into a model without
// a device render buffer: recording, updating, drawing and reading then
// answer 1 until it is instantiated again.
//
// Files named inside a model file (textures, buffers) open only through the
// model's document opener: rooted at the folder of the path LoadModel or
// SaveModel was given, or the one a caller set before ReadModel or
// WriteModel. Absolute paths, names that leave the folder and URL schemes
// are refused unless the caller allows any path.
//
// Locks: m_csLock guards the bone matrices; the scene item that shows the
// model takes it around UpdateBoneMatrices. Loading, clearing, instancing
// and editing run on one thread while nothing draws the model.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"

namespace SSystem {
class SFileInterface;
class SFileOpener;
}  // namespace SSystem

namespace ZorvikGL {

// Raised by the OpenGL device when it keeps bone weights in float
// textures: every skinned mesh then gets its weights as joint layers.
ZORVIK_API extern bool g_fFloatTextureSkinning;

class S3DCollision;
class S3DModelLoaderInterface;

// Recording flag: the triangles of an indexed list are turned to agree with
// their vertex normals before the list is recorded and handed on.
inline constexpr uint32_t kRecordFixWinding = 0x800;

class ZORVIK_API S3DModelBuffer : public S3DVertexBuffer {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelBuffer, S3DVertexBuffer)

 public:
  using BoneEntry = S3DModelBoneEntry;

  struct ZORVIK_API MeshEntry {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    S3DMaterial* material = nullptr;
    uint32_t typePrimitive = primitiveTriangle;
    uint32_t countPrimitive = 0;
    uint32_t countSubIndex[4] = {0, 0, 0, 0};
    int32_t nSubMeshParam = -1;
    float fSubMeshDensity = 4.0f;
    uint32_t countVertex = 0;
    uint32_t countExtendAttr = 0;
    int32_t iFirstVertex = -1;
    int32_t iFirstNormal = -1;
    SSystem::SArray<S2DVector> arrayUV;
    SSystem::SArray<S3DVertexColorPair> arrayColor;
    SSystem::SArray<uint32_t> arrayIndex;
    SSystem::SArray<uint32_t> arraySubIndex[4];
    SSystem::SArray<uint32_t> arrayExtendAttr;
    SSystem::SArray<BoneEntry> arrayBone;
    SSystem::SObjectArray<SSystem::SString> arrayMorphTarget;
    SSystem::SArray<int32_t> arrayMorphingTarget;
    SSystem::SArray<float> arrayMorphingWeight;
    uint32_t tag = 0;

    // Position of name among the morph target names (exact), or -1.
    int FindMorphTarget(const char16_t* name) const;
  };

  // One morph target.
  struct ZORVIK_API MeshVertices {
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }

    uint32_t countVertex = 0;
    SSystem::SArray<S3DVertexPosition> arrayVertex;
    SSystem::SArray<S3DVertexPosition> arrayNormal;
    SSystem::SArray<S2DVector> arrayUV;
    SSystem::SArray<S3DVertexColorPair> arrayColor;
    SSystem::SArray<float> arrayWeight;

    // Moves every array that is not empty by offset records (zeroed records
    // in front when positive, records dropped from the front when negative),
    // then sets it to exactly length records; the vertex count becomes
    // length.
    void Shift(int64_t offset, uint32_t length);
  };

  struct MeshGroup {
    uint32_t iFirstMesh = 0;
    uint32_t countMesh = 0;
    S3DVector vCenter{0.0, 0.0, 0.0};
  };

  // How a mesh was split into sub-meshes, as the model files carry it.
  struct ZORVIK_API MeshDivision {
    struct SplitMesh {
      static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
      static void operator delete(void* block) { vkl_stub_free(block); }
      SSystem::SString name;
      SSystem::SObjectArray<SSystem::SString> arrayMorphTarget;
    };
    static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
    static void operator delete(void* block) { vkl_stub_free(block); }
    SSystem::SObjectArray<SSystem::SString> arrayMorphTarget;
    SSystem::SObjectArray<SplitMesh> arraySplitMesh;
  };

  // The run of count records of a shared array from first, or null when it
  // leaves the array (or first is negative).
  static const S3DVertexPosition* RunOf(const SSystem::SArray<S3DVertexPosition>& array, int32_t first,
                                        uint32_t count) {
    return first >= 0 && uint64_t(first) + count <= array.GetLength() ? array.GetData() + first : nullptr;
  }

  // Vertices per primitive of a primitive type (0, 1 → 1; 2, 3 → 2;
  // 4, 5 and any other → 3).
  static uint32_t VerticesPerPrimitive(uint32_t type);

  S3DModelBuffer();
  ~S3DModelBuffer() override;

  // ---- recording (record, then the device's own operation); an instance
  // refuses (1): its geometry is its master's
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
  // One block of (indexCount + 12 × vertexCount) × 4 bytes; 1 past the caps.
  int AllocatePrimitiveBuffer(PrimitiveBuffer& buffer, int32_t type, uint32_t indexCount,
                              uint32_t vertexCount) override;
  int AddPrimitiveBuffer(S3DMaterial* material, uint32_t renderFlags, int32_t type, PrimitiveBuffer& buffer,
                         uint32_t indexCount, uint32_t vertexCount) override;
  int FreePrimitiveBuffer(PrimitiveBuffer& buffer) override;

  // ---- updates: the record changes when the counts match; always forwarded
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
  int SetMorphingApplication(unsigned mesh, const int32_t* targets, const float* weights, uint32_t count) override;

  // ---- drawing
  // Refreshes dirty bone matrices, then draws under the root transform.
  int RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                     const S3DVertexColorPair* instanceColors) override;
  // count instances of meshes [first, end) drawn into target: under the
  // model's lock, stale bone matrices refreshed, then under the root
  // transform through the target's AddVertexBuffer (the inner buffer's
  // own drawing when exclusion flags are given, which AddVertexBuffer does
  // not carry). The inner draw's result; 1 without a render buffer.
  int DrawInstances(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                    unsigned count, const S4DMatrix* matrices, const S3DVertexColorPair* colors);
  // The bounding sphere moved by the root position (with its offset).
  bool IsIntoView(S3DRenderContextInterface* context, double scale, double margin) override;
  void ClearBuffer() override;

  // ---- files
  virtual int LoadModel(const char16_t* path, const char16_t* mimeType);
  virtual int ReadModel(SSystem::SFileInterface* stream, const char16_t* mimeType);
  // Reads stream with the loader of the extension of name (the standard
  // chunk loader when none takes it).
  int ReadModelNamed(SSystem::SFileInterface* stream, const char16_t* name);
  virtual int SaveModel(const char16_t* path, const char16_t* mimeType, const char16_t* imageMimeType);
  virtual int WriteModel(SSystem::SFileInterface* stream, const char16_t* mimeType, const char16_t* imageMimeType);

  // The opener of files named inside model files (owned when owned is
  // true); null refuses every such name.
  void SetDocumentOpener(SSystem::SFileOpener* opener, bool owned);
  SSystem::SFileOpener* GetDocumentOpener() const { return m_pDocumentOpener; }
  // Lets names inside model files be absolute paths or URLs.
  void AllowAnyDocumentPath(bool allow) { m_fAnyDocumentPath = allow; }
  // A file named inside a model file, owned by the caller; null when the
  // name is refused or does not open.
  SSystem::SFileInterface* OpenDocumentFile(const char16_t* name, unsigned flags);
  // Whether a file of that name exists where OpenDocumentFile would look.
  bool IsExistingDocumentFile(const char16_t* name);
  // Removes the file of that name where OpenDocumentFile would look (a saver
  // taking back what a failed save wrote). 0, or 1 when it is refused or
  // cannot be removed.
  int RemoveDocumentFile(const char16_t* name);

  // ---- shared arrays
  // 0; 1 (nothing changed) past the vertex cap or below the end of a
  // recorded mesh's run.
  virtual int SetVertexArrayLength(unsigned length);
  virtual void ValidateVertexRange(unsigned first, unsigned count);
  virtual int SetNormalArrayLength(unsigned length);
  virtual void ValidateNormalRange(unsigned first, unsigned count);
  S3DVertexPosition* GetVertexAt(int64_t index);
  S3DVertexPosition* GetNormalAt(int64_t index);
  unsigned GetVertexArrayLength() const { return m_arrayVertex.GetLength(); }
  unsigned GetNormalArrayLength() const { return m_arrayNormal.GetLength(); }
  unsigned GetValidVertex() const { return m_nValidVertex; }
  unsigned GetValidNormal() const { return m_nValidNormal; }
  MeshEntry* GetMeshEntry(unsigned index) const;
  unsigned GetMeshEntryCount() const { return m_arrayMesh.GetLength(); }

  // ---- instances, morph targets, groups, bones, markers
  // 0; 1 without a source, when the source (through its master) is this
  // model, or when the source gives no reference buffer.
  int InstantiateFrom(S3DModelBuffer* source);
  S3DModelBuffer* GetMaster() const { return m_pMaster; }
  // The model whose maps and libraries readers fill: the master, or this.
  S3DModelBuffer* GetRootModel() { return m_pMaster != nullptr ? m_pMaster : this; }
  // Owns vertices from now on; in front of an equal name.
  void AddMorphMesh(const char16_t* name, MeshVertices* vertices);
  const MeshGroup* FindSingleMeshGroup(unsigned mesh);
  void UpdateBoneNames();
  int ReadMarkers(const SSystem::SXMLDocument& element);
  int WriteMarkers(SSystem::SXMLDocument& element);
  int EnumerateResources(S3DScene::ResourceTarget* collector);

  // ---- marker colliders and placement (s3d_model_buffer_markers.cpp)
  // Adds the marker's shape to collision at its reference bone (one of this
  // model's bones; an unknown name places it relative to the model). A
  // collider_index of 0 to 15 puts the shape in the single collision class
  // base + index while it is added. The class bits the shape went in: that
  // class's bit, or the mesh's unchanged class mask; the mask is restored.
  uint32_t AddMarkerCollider(S3DCollision* collision, const S3DModelMarker& marker, int32_t base);
  // AddMarkerCollider for every marker of the master model of kind (−1:
  // every kind) whose id starts with prefix (null or empty: any id), in id
  // order. The number added; the OR of their class bits in bits when given.
  unsigned AddMarkerColliders(S3DCollision* collision, int32_t kind, const char16_t* prefix, int32_t base,
                              uint32_t* bits);
  // matrix and position come in as the caller's frame and leave as the
  // marker's (its bone's, then its own rotation, position and scale);
  // radius is the marker's radius scaled by the frame's mean scale.
  void GetMarkerTransform(S3DMatrix& matrix, S3DVector& position, const S3DModelMarker& marker, float& radius);
  // The bone of that name in this model's bone map, or null.
  S3DModelBoneSpace* FindBone(const char16_t* name) const;

  // ---- triangle windings
  // Turns each triangle of a three-vertex type whose face normal points
  // away from the sum of its vertex normals (32-bit floats) by swapping
  // its second and third indices; nothing without a vertex or normal run
  // (or when an index leaves the mesh).
  void FixTriangleWinding(MeshEntry& entry);
  // The same for every triangle list; a list that changed goes to the
  // device again. The number of lists that changed.
  unsigned FixAllTriangleWindings();

  // ---- mesh editing (s3d_model_buffer_editing.cpp); nothing for an
  // instance. Every datum that names a mesh or a vertex follows the edit.
  // map[old vertex] = new vertex or -1 (dropped) for n vertices; m new
  // vertices. Meshes, morph targets and weight maps move with their
  // vertices; a mesh left without vertices is emptied.
  void RemapVertices(const int32_t* map, unsigned n, unsigned m);
  // Each weight map trimmed to its weights, then widened to the whole runs
  // of the meshes its bone has matrices for (records of missing meshes go).
  void TrimBoneWeightMaps();
  // Converts every strip of material to a list and merges the meshes of
  // material: 0, or MergeMeshes' result.
  int MergeMeshesByMaterial(S3DMaterial* material);
  // The first listed mesh receives the others (invalid and repeated indices
  // are skipped). 0; 1, with nothing changed, when the meshes do not share
  // one material or a listed mesh shares vertices with another mesh.
  int MergeMeshes(const unsigned* meshes, unsigned count);
  // Deletes the mesh entry; bones' records and mesh groups are renumbered
  // and poses unbound. The shared arrays and weight maps stay as they are.
  void RemoveMesh(unsigned mesh);
  void RemoveMeshFromBones(S3DModelBoneSpace* bone, unsigned mesh);
  // 0; 1 (nothing changed) when newName exists or oldName does not. Poses'
  // entries and the mesh division follow the group.
  int RenameMeshGroup(const char16_t* oldName, const char16_t* newName);

  // ---- texture atlases (s3d_model_buffer_atlas.cpp)
  // The first of n materials receives the others: for every texture kind
  // they use, their textures side by side (tiled over the texels their
  // meshes sample, one texel of border) in a new atlas texture under the
  // prefix followed by the kind's name; their meshes' texture coordinates
  // move onto their places and the meshes take the first material; the
  // others leave the material library. 0; 1, with nothing changed, when n
  // is 0 or an atlas side would pass kMaxImageSide.
  int MergeMaterials(S3DMaterial* const* materials, unsigned n, const char16_t* frontPrefix,
                     const char16_t* backPrefix);

  // ---- skinning and morph targets
  // Nothing for an instance: its geometry is its master's.
  void RebuildRenderBuffer();
  void ApplyMorphTargets();
  void ApplyBoneWeights();
  void CollectBoneEntries(S3DModelBoneSpace* bone);
  void SetMeshDenseWeights(unsigned mesh, const MeshEntry& e);
  void SetMeshJointLayers(unsigned mesh, const MeshEntry& e);
  void UpdateBoneMatrices();

  S3DModelBoneSpace& GetRootTransform() { return m_spaceRootTransform; }
  S3DModelBoneSpace& GetBoneRoot() { return m_spaceBoneRoot; }

  SSystem::SObjectArray<MeshEntry> m_arrayMesh;
  SSystem::SArray<S3DVertexPosition> m_arrayVertex;
  SSystem::SArray<S3DVertexPosition> m_arrayNormal;
  uint32_t m_nValidVertex = 0;
  uint32_t m_nValidNormal = 0;
  S3DTextureLibrary m_libTexture;
  S3DMaterialLibrary m_libMaterial;
  S3DModelPoseLibrary m_libPose;
  SSystem::SStrSortArray<MeshGroup> m_mapMeshGroup;
  SSystem::SStrSortObjectArray<MeshVertices> m_mapMorphMesh;
  SSystem::SStrSortObjectArray<MeshDivision> m_mapMeshDivision;
  SSystem::SStrSortObjectArray<S3DModelMarker> m_mapMarker;
  S3DModelBuffer* m_pMaster = nullptr;
  bool m_fDirtyBoneMatrix = false;
  bool m_fPhysicsBone = false;
  SSystem::SStrSortArray<S3DBonePhysicsParameter> m_mapPhysMaterial;
  S3DModelBoneSpace m_spaceRootTransform;
  S3DModelBoneSpace m_spaceBoneRoot;
  SSystem::SStrSortObjectArray<S3DModelBoneSpace> m_mapBone;
  SSystem::SSyncReference m_refItem;
  SSystem::SXMLDocument m_xmlMetaInfo;
  SSystem::SXMLDocument m_xmlScene;
  SSystem::SCriticalSection m_csLock;

 private:
  // Pushes target's transformation and applies the root transform.
  void PushRootTransformation(S3DRenderBufferInterface* target);
  // The new entry of a recording, or null (1) when its counts or indices
  // are refused; on a device refusal RecordAbandon takes it out again.
  MeshEntry* RecordMesh(S3DMaterial* material, uint32_t type, uint32_t primitives, uint32_t vertices,
                        uint32_t indexCount, const S3DVertexPosition* positions, const S3DVertexPosition* normals,
                        const S2DVector* textureCoordinates, const S3DVertexColorPair* colors,
                        const uint32_t* indices);
  int RecordResult(int deviceResult, unsigned vertexLength, unsigned normalLength);
  // The end of the furthest run of the shared vertex (or normal) array that
  // a recorded mesh uses.
  uint64_t RecordedRunEnd(bool normals) const;
  // The run of the shared array that positions points into, or -1 (-2
  // when it points in but runs past the end).
  static int64_t IndexInArray(const SSystem::SArray<S3DVertexPosition>& array, const S3DVertexPosition* pointer,
                              uint32_t count);
  static int32_t AppendRun(SSystem::SArray<S3DVertexPosition>& array, const S3DVertexPosition* pointer,
                           uint32_t count);
  // The record part of the updates.
  void UpdateRecord(MeshEntry& entry, uint32_t indexCount, const S3DVertexPosition* positions,
                    const S3DVertexPosition* normals, const S2DVector* textureCoordinates,
                    const S3DVertexColorPair* colors, const uint32_t* indices, bool exactStreams);
  // Source bone → its copy, while a bone tree is copied.
  struct BoneCopyMap;
  void CopyBoneTree(BoneCopyMap& copies, S3DModelBoneSpace* target, S3DModelBuffer* source,
                    S3DScene::Space* sourceParent);
  void CopyMeshEntries(S3DModelBuffer* source, const BoneCopyMap& copies);
  void ReleaseBones();
  // Runs and deletes reader: its result, after the bone names and physics
  // are brought up to date; 1 without a reader.
  int RunLoader(S3DModelLoaderInterface* reader, SSystem::SFileInterface* stream);
  int ReadModelOfType(SSystem::SFileInterface* stream, int32_t type);
  void SetDocumentFolder(const char16_t* path);

  SSystem::SFileOpener* m_pDocumentOpener = nullptr;
  bool m_fOwnedDocumentOpener = false;
  bool m_fAnyDocumentPath = false;
};

}  // namespace ZorvikGL
