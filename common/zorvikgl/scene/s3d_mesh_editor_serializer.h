// ZorvikGL::S3DMeshEditorSerializer: the item of tag "mesh_editor", an
// editable patch mesh placed in a composition. It keeps the mesh (and its
// build options) in the scene document, turns it into up to four render
// meshes, one per material slot, draws them once per instance, can build
// collision meshes from the patches, and takes particles and instances
// pushed by other items.
//
// Its controllers change what is shown, never the edited mesh: each refresh
// that has something to do works on a copy, subdivided first when asked,
// through the enabled modifiers (MeshController, from the last enabled
// modifier that replaces its input on) and the generators of mesh buffers
// (each adding one patch per slot it filled). A frozen item builds once,
// merges each slot into one list and then stops refreshing.
//
// With "enable_bone" the working copy is then deformed by the bone spaces
// its bone maps name (s3d_mesh_editor_bones.cpp, with the editor commands
// that make, rebind and reduce those maps and that bake the instances into
// the mesh).
//
// The item is also a bridge: edits made through it reach its synchronised
// controllers. The item lock (recursive; the instance holder's) guards the
// instance lists; modifiers and generators run without it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_bridge.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class S3DBoneSerializer;
class S3DMaterial;
class S3DVertexBuffer;
struct S3DSceneTransform;
class S3DVertexBufferInterface;

class ZORVIK_API S3DMeshEditorSerializer : public S3DSceneComposer::ItemBasicSerializer,
                                           public S3DMeshEditorBridge,
                                           public S3DParticleRenderTarget,
                                           public S3DInstancingItemInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditorSerializer, S3DSceneComposer::ItemBasicSerializer, S3DMeshEditorBridge,
                            S3DParticleRenderTarget, S3DInstancingItemInterface)

 public:
  class MeshController;

  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Controller = S3DSceneComposer::Controller;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;
  using S3DMeshEditorBridge::FindPatch;
  using S3DMeshEditorBridge::GetPatchCount;

  static constexpr uint32_t kSlots = 4;
  // Subdivision counts are held to this.
  static constexpr uint32_t kMaxDivision = 8;

  enum : uint32_t {
    rowMeshEditor = 19,
    rowPrimitiveType = 20,
    rowEdgeMethod = 21,
    rowEdgeByAngle = 22,
    rowEdgeAngle = 23,
    rowDivAhead = 24,
    rowDivMethod = 25,
    rowDivHorz = 26,
    rowDivVert = 27,
    rowMaterial0 = 28,  // to rowMaterial0 + 3
    rowEnableCollider = 32,
    rowEnableColliderAll = 33,
    rowColliderClasses = 34,
    rowCollisionAlpha = 35,
    rowColDivHorz = 36,
    rowColDivVert = 37,
    rowFreezeMesh = 38,
    rowEnableBone = 39,
    rowBoneRef = 40,
    rowBoneAutoMap = 41,  // 41 to 45: editor commands
    rowBoneClearMap = 42,
    rowBoneMatrixMap = 43,
    rowBoneNormalizeWeight = 44,
    rowBoneOptimizeWeight = 45,
    rowInstancing = 46,
    rowSortInstance = 47,
    rowBakeInstanceToMesh = 48,
  };
  static constexpr uint32_t kMeshEditorRowCount = 49;
  static const PARAMETER_DESCRIPTOR_TABLE kMeshEditorTable;
  static const char16_t* const kPrimitiveNames[4];
  static const char16_t* const kEdgeMethodNames[4];
  static const char16_t* const kDivMethodNames[2];

  S3DMeshEditorSerializer();
  ~S3DMeshEditorSerializer() override;
  // The creation function of the "mesh_editor" tag.
  static VKLObject* CreateObject();

  // ---- state
  S3DMeshEditorObject& GetMeshHolder() { return m_mesh; }
  S3DVertexBuffer* GetSlotBuffer(uint32_t slot) const { return m_slots[slot].buffer; }
  S3DMaterial* GetSlotMaterial(uint32_t slot) const { return m_slots[slot].material; }
  uint32_t GetPrimitiveCount(uint32_t slot) const { return m_slots[slot].primitives; }
  S3DCollision& GetCollisionMesh(uint32_t slot) { return m_slots[slot].collision; }
  uint32_t GetCollisionPrimitiveCount(uint32_t slot) const { return m_slots[slot].collisionPrimitives; }
  bool IsCollisionStale() const { return m_flagCollisionStale; }
  bool IsBuilt() const { return m_flagBuilt; }
  SSystem::SCriticalSection& GetItemLock() { return m_instancing.m_lock; }

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "mesh_editor": no buffer, the size needed; 16 bytes, the header {528,
  // 0, size − 16, 0}; exactly the size needed, the record; other sizes 0
  // with nothing written. "instancing": the same over the instance data.
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "mesh_editor": the record is read (what does not fit is left out), the
  // mesh rebuilt from it and the given size answered. "instancing":
  // refused (0) unless tagged 256 and within the bytes given and the cap.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the item serializer
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  // The reset (mode 3) collects the instances again for the potential-
  // instancing controllers.
  void UpdateParameters(double frame, int32_t mode) override;
  // The controllers hear the event first; "InitializeItem" in a running
  // composition warns when the mesh is not frozen.
  void BroadcastItemEvent(const char16_t* name, int a, int b, int c) override;
  S3DVertexBufferInterface* GetModel() override;
  S3DCollider* GetCollider() override;

  // ---- the scene item's hooks
  // Collects the instances, then refreshes the mesh while the item draws or
  // collides.
  void PrepareFrame(S3DScene* scene) override;
  // A frozen item refreshes and hands its buffers to the device.
  int OnPrepareResources(S3DScene::ResourceTarget* target, int param) override;
  void OnPrepareClass(S3DScene* scene, int renderClass) override;
  void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  int OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // ---- S3DMeshEditorBridge
  const S3DMeshEditor* GetMeshEditor() const override { return &m_mesh; }
  S3DMeshEditor* GetMeshEditor() override { return &m_mesh; }
  // Refreshes at once (nothing outside a scene).
  void UpdateMesh() override;
  S3DMaterial* GetMaterial(uint32_t slot) override;
  void GetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  ItemSerializer* GetBridgeOwner() override { return this; }
  bool IsSynchronized() override { return true; }

  // ---- S3DParticleRenderTarget (as the "mesh_buffer" item)
  bool GetAnimationDuration(double& seconds) override;
  int32_t GetAnimationFrameCount() override;
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override;
  bool IsInstanceTarget() override;
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t* frames,
                               const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) override;

  // ---- S3DInstancingItemInterface
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override;
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return &m_instancing; }

  // ---- the pipeline
  // Rebuilds what is shown when the mesh was marked or a controller gave
  // output; a refresh whose working mesh would pass the vertex cap keeps
  // the last render meshes (traced once).
  void RefreshMesh(S3DScene* scene);
  // Runs the controllers on current (a copy, made when first needed, owned
  // by owned); whether one gave output. False with refused set when the
  // subdivision ahead passes the cap.
  bool ApplyControllers(S3DScene* scene, S3DMeshEditor*& current, std::unique_ptr<S3DMeshEditor>& owned,
                        bool& refused);
  // Moves every vertex of mesh (the working copy) by its bone maps: the
  // blend of each map's bone, from where the map was bound to where the
  // bone is now, by the vertex's weights; a vertex of zero weights stays.
  // Whether a bone was applied (none without a composition or without a
  // bone map whose bone the composition finds).
  bool ApplyBoneDeformation(S3DMeshEditor* mesh);
  // The four slot buffers from mesh (subdivided when not done ahead),
  // merged when frozen, then the collision; false, the buffers kept, when
  // the subdivision passes the cap.
  bool BuildRenderMeshes(S3DMeshEditor& mesh);
  void BuildCollisionMeshes(S3DMeshEditor& mesh);
  void ResolveMaterials();
  void ResolveBoneReference();

  // ---- bones and the editor commands (s3d_mesh_editor_bones.cpp)
  // A bone map is a weight map with flag 0x1, named by the path of its
  // bone item in the composition, whose matrix is the bind matrix: the
  // bone's transformation in the item's space when the map was bound.
  //
  // One bone of the automatic mapping, in the item's space.
  struct BoneSegment {
    float start[3];
    float direction[3];  // unit, or the zero vector
    float length;
    const char16_t* name;  // the bone's path (the composition's text)
    int32_t mapIndex;      // -1 until its map is made
    float distance;        // of the current vertex
    float weight;          // of the current vertex
  };
  // Whether a bone map names an item the composition (or an enclosing one)
  // finds.
  bool HasBoundBones();
  // Appends the segment of bone, then those of the bone spaces below it,
  // depth first in list order.
  void CollectBones(SSystem::SArray<BoneSegment>& segments, Composition* composition, S3DBoneSerializer* bone);
  // New bone maps from the skeleton at root: each vertex goes to its
  // nearest bone, shared with the bones less than 1.25 times as far.
  void AutoMapBoneWeights(Composition* composition, S3DBoneSerializer* root);
  // Removes every bone map.
  void ClearBoneMaps();
  // Binds every bone map whose bone the composition finds to where that
  // bone is now.
  void RebindBoneMaps(Composition* composition);
  // Copies the first patches once per instance after the first, placed by
  // that instance, places the originals by the first, and leaves one
  // identity instance. Refused whole (traced) when the copies would pass
  // the patch or vertex caps of a bake.
  void BakeInstancesToMesh();
  // Places the patch by an instance: positions and normals (renormalised)
  // by the matrix, colours under the instance's colour effect.
  static void TransformPatch(S3DMeshEditor::Patch& patch, const S4DMatrix& matrix, const ZGLColorEffect& colour);

 private:
  struct Slot {
    SSystem::SString name;
    S3DMaterial* material = nullptr;
    S3DVertexBuffer* buffer = nullptr;
    uint32_t primitives = 0;
    S3DCollision collision;
    uint32_t collisionPrimitives = 0;
  };

  void MarkMeshDirty();
  // Whether an enabled controller may give output (or bones deform).
  bool HasActiveControllers();
  // A subdivided copy of mesh with the counts given, or null (traced once)
  // past the cap.
  std::unique_ptr<S3DMeshEditor> Subdivided(S3DMeshEditor& mesh, const S3DMeshEditor::BuildParam& param);
  // One patch per buffer that holds primitives, of that slot's layer;
  // generated counts the patches of this refresh against the cap.
  void AddGeneratorPatches(S3DMeshEditor& current, S3DRenderBuffer* const buffers[kSlots], uint32_t& generated);
  void CollectAgain();
  // Runs the editor command of the parameter row.
  void RunCommand(uint32_t index);
  // Removes every own instance (last first, the draw order, references
  // and instancing controllers told) and inserts one identity instance.
  void ReplaceInstancesByIdentity();
  void CollectBones(SSystem::SArray<BoneSegment>& segments, Composition* composition, S3DBoneSerializer* bone,
                    const S3DSceneTransform& item, SSystem::SArray<S3DSceneTransform>* placements, unsigned depth);
  // A subdivision row clamped to kMaxDivision; true when it changed.
  static bool SetDivision(uint32_t& stored, int32_t value);
  uint32_t GetMeshBinary(void* buffer, uint32_t bytes);

  S3DMeshEditorObject m_mesh;
  S3DItemInstancingSerializer m_instancing;
  Slot m_slots[kSlots];
  bool m_flagCollider = false;
  bool m_flagColliderAll = false;
  bool m_flagCollisionStale = false;
  uint32_t m_nColliderClasses = 1;
  uint32_t m_nCollisionAlpha = 255;
  uint32_t m_nColDivHorz = 1;
  uint32_t m_nColDivVert = 1;
  bool m_flagDivAhead = false;
  bool m_flagFreeze = false;
  bool m_flagBuilt = false;
  bool m_flagControllersChanged = false;
  bool m_flagBone = false;
  bool m_flagTracedCap = false;
  SSystem::SString m_strBoneRef;
  SSystem::SSyncReference m_refRootBone;
};

}  // namespace ZorvikGL
