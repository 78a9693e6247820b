// ZorvikGL::S3DMeshBufferItemSerializer: the item of tag "mesh_buffer", the
// drawer of every procedural mesh. It holds one to four material slots, each
// a material name with its resolved material, a stored mesh set (the
// "mesh_data" parameters) and a vertex buffer drawn with that material. Its
// generator controllers (MeshController, s3d_mesh_buffer_mesh_controller.h)
// append their geometry to the slot buffers whenever the meshes are built.
// It can also be a collision mesh of the scene, draw itself as instances of
// its instance holder, and take particles and instances pushed by other
// items.
//
// Update modes ("dynamic_mesh"):
// - static: built only when stale (refresh or resource preparation), then
//   each slot merged into one list;
// - updatable: built only when stale, not merged; every pre-render pass
//   gives the generators UpdateMesh;
// - dynamic: every refresh refills the buffers from the mesh sets and every
//   pre-render pass runs the generators again.
// Resource preparation builds the generators only after an actual upload, so
// a static or updatable item that is not stale is not given its generated
// geometry a second time.
//
// The item lock (recursive; the instance holder's) guards the slot buffers
// and the instances; generators run under it and take no lock of the item.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_basic_serializer.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_particle_render_target.h"

namespace ZorvikGL {

class S3DMaterial;
class S3DVertexBuffer;
class S3DVertexBufferInterface;

class ZORVIK_API S3DMeshBufferItemSerializer : public S3DSceneComposer::ItemBasicSerializer,
                                               public S3DParticleRenderTarget,
                                               public S3DInstancingItemInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshBufferItemSerializer, S3DSceneComposer::ItemBasicSerializer,
                            S3DParticleRenderTarget, S3DInstancingItemInterface)

 public:
  class MeshController;

  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Controller = S3DSceneComposer::Controller;
  using Composition = S3DSceneComposer::Composition;
  using PARAMETER_DESCRIPTOR_TABLE = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  enum UpdateMode : uint32_t { modeStatic = 0, modeUpdatable = 1, modeDynamic = 2 };
  static const char16_t* const kUpdateModeNames[3];
  // The descriptions of the material and collider-class rows, which the
  // other mesh items share.
  static constexpr const char16_t* kMaterialDescription = u"描画に使用するマテリアルを指定します";
  static constexpr const char16_t* kColliderClassesDescription =
      u"当たり判定の対象を判別するためのビット集合を指定する。\n"
      u"システム既定値として 0x01 が形状、0x02 が移動障壁として定義済み。\n"
      u"0x04 は当たり判定（敵）、0x08 は（敵）攻撃当たり判定、0x10 はイベント発生判定として推奨。\n"
      u"0x10～0x80 は未定義の予約領域で、0x0100 以上がユーザー領域である。";
  static constexpr uint32_t kMaxSlots = 4;

  enum : uint32_t {
    rowDynamicMesh = 19,
    rowMaterialCount = 20,
    rowMaterial0 = 21,  // then "mesh_data", "material1", "mesh_data1", … (two rows a slot)
    rowMeshData0 = 22,
    rowEnableCollider = 29,
    rowColliderClasses = 30,
    rowCollisionAlpha = 31,
    rowVisibleMask = 32,
    rowColliderMask = 33,
    rowEnableInstancing = 34,
    rowInstancing = 35,
    rowInstanceRotate = 36,
    rowInstanceZoom = 37,
    rowSortingMethod = 38,
    rowCullingMethod = 39,
    rowCullingNearZ = 40,
    rowCullingFarZ = 41,
    rowCullingOffset = 42,
    rowCullingAngleGap = 43,
  };
  static constexpr uint32_t kMeshBufferRowCount = 44;
  static const PARAMETER_DESCRIPTOR_TABLE kMeshBufferTable;

  S3DMeshBufferItemSerializer();
  ~S3DMeshBufferItemSerializer() override;
  // The creation function of the "mesh_buffer" tag.
  static VKLObject* CreateObject();

  // ---- state
  uint32_t GetUpdateMode() const { return m_nUpdateMode; }
  uint32_t GetMaterialCount() const { return m_nSlots; }
  bool IsMeshStale() const { return m_flagMeshStale; }
  bool IsCollisionStale() const { return m_flagCollisionStale; }
  S3DMeshBufferData& GetMeshData(uint32_t slot) { return *m_slots[slot].data; }
  S3DVertexBuffer* GetSlotBuffer(uint32_t slot) const { return m_slots[slot].buffer; }
  S3DMaterial* GetSlotMaterial(uint32_t slot) const { return m_slots[slot].material; }
  const SSystem::SString& GetSlotMaterialName(uint32_t slot) const { return m_slots[slot].name; }
  S3DCollision& GetCollisionMesh() { return m_collision; }
  // The item lock (recursive): the instance holder's lock, which also
  // guards the slot buffers.
  SSystem::SCriticalSection& GetItemLock() { return m_instancing.m_lock; }

  // ---- parameters
  S3DMatrix GetMatrixParameter(uint32_t index) override;
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  int32_t GetIntegerParameter(uint32_t index) override;
  bool GetBooleanParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  // "mesh_data*": no buffer, the size needed; 16 bytes, the header {512, 0,
  // size − 16, 0}; exactly the size needed, the record; other sizes 0.
  // "instancing": the same over the instance data (20 + 72·n).
  uint32_t GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) override;
  void SetMatrixParameter(uint32_t index, const S3DMatrix& value) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  // "mesh_data*": the record is read (what does not fit is left out) and the
  // given size answered. "instancing": refused (0) unless tagged 256, as
  // long as its count needs and within the cap; else 16 plus its size field.
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  bool IsParameterValidation(uint32_t index) override;
  const char16_t* GetCategoryName(uint32_t category) override;

  // ---- the item serializer
  void OnControllerAdded(Controller* controller) override;
  void OnControllerRemoved(Controller* controller) override;
  uint32_t ResolveReferences(Composition* composition, uint32_t flags) override;
  // The base behaviour; in the dynamic mode the collision becomes stale;
  // the reset (mode 3) marks the meshes stale and collects the instances
  // again for the potential-instancing controllers.
  void UpdateParameters(double frame, int32_t mode) override;
  // The vertex buffer of slot 0.
  S3DVertexBufferInterface* GetModel() override;
  S3DCollider* GetCollider() override;

  // ---- the scene item's hooks
  // The refresh at the start of every frame preparation (RefreshMeshes).
  void PrepareFrame(S3DScene* scene) override;
  int OnPrepareResources(S3DScene::ResourceTarget* target, int param) override;
  void OnPrepareClass(S3DScene* scene, int renderClass) override;
  void OnBuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision) override;
  int OnRender(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) override;

  // ---- S3DParticleRenderTarget
  bool GetAnimationDuration(double& seconds) override;
  int32_t GetAnimationFrameCount() override;
  void GetTargetTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // Particles as instances: per particle a basis turned to its orientation
  // (when given; x, y, z and a roll angle), scaled by its size and, across
  // the direction, by its aspect; at its position.
  void AppendParticles(uint32_t count, const S3DParticleVector* positions, const int32_t* frames,
                       const ZGLColorEffect* colours, const float* sizes, const S3DParticleVector* orientations,
                       const float* aspects) override;
  bool IsInstanceTarget() override;
  // Instances at the first position of each entry with the given bases
  // (identity when null).
  void AppendParticleInstances(uint32_t count, const S3DParticleVector* positions,
                               const S3DParticleInstanceEntry* entries, const int32_t* frames,
                               const ZGLColorEffect* colours, const S3DFloatMatrix* matrices) override;

  // ---- S3DInstancingItemInterface
  void AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count,
                       void* source) override;
  S3DItemInstancingSerializer* GetInstancingSerializer() override { return &m_instancing; }

  // ---- own operations
  // The slot buffers (a reused array valid until the next call) and their
  // count.
  S3DVertexBufferInterface* const* GetVertexBuffers(uint32_t& count);
  // min(max(n − 1, 0), 3) + 1 slots; new slots get an empty set and a fresh
  // buffer, removed ones lose theirs. Marks nothing stale.
  void SetMaterialCount(int32_t n);
  void ResolveMaterials();
  // The ids of the document's materials in order (none without one).
  static void ListMaterialIds(S3DSceneComposer* document, SSystem::SObjectArray<SSystem::SString>& names);
  // Refills the slot buffers from the mesh sets when dynamic or stale; true
  // when it did.
  bool UploadMeshData();
  // Clears the slot buffers and renders the mesh sets into them.
  void RefillBuffers();
  // Adds what the generators build to the refilled buffers; the buffers
  // hold at most one build at a time.
  void BuildMeshes(void* context);
  void MergeStaticMeshes();
  // Merges every list of buffer into one indexed list (merge is scratch);
  // a buffer whose lists cannot be merged keeps them.
  static void MergeIntoOneList(S3DVertexBuffer* buffer, S3DRenderBuffer::MergeBuffer& merge);
  void UpdateCollision();
  void RefreshMeshes(S3DScene* scene);
  // BuildMesh of every enabled generator of item, taking no lock (the
  // caller keeps others out).
  static void BuildWithControllers(void* context, ItemSerializer* item, S3DVertexBufferInterface* const* buffers,
                                   uint32_t count);

 private:
  struct Slot {
    SSystem::SString name;
    S3DMaterial* material = nullptr;
    S3DMeshBufferData* data = nullptr;
    S3DVertexBuffer* buffer = nullptr;
  };

  // The slot of a "material*" or "mesh_data*" row, or −1.
  static int32_t MaterialSlotOf(uint32_t index);
  static int32_t MeshDataSlotOf(uint32_t index);
  void MarkMeshesStale() { m_flagMeshStale = true; m_flagCollisionStale = true; }
  void CollectAgain();
  void UpdateGenerators(S3DScene* scene);
  void AddInstanceColliders(S3DCollision& collision);
  void DrawSlot(S3DRenderContextInterface* context, uint32_t slot);

  uint32_t m_nUpdateMode = modeDynamic;
  bool m_flagMeshStale = true;
  bool m_flagCollider = false;
  bool m_flagCollisionStale = true;
  // Whether the generators built into the buffers since they were refilled.
  bool m_flagGenerated = false;
  bool m_flagInstancing = false;
  uint32_t m_nSlots = 0;
  uint32_t m_nColliderClasses = 1;
  uint32_t m_nVisibleMask = 15;
  uint32_t m_nColliderMask = 15;
  int32_t m_nCollisionAlpha = 255;
  double m_dCullingOffset = 0.0;
  double m_dCullingAngleGap = 0.0;
  Slot m_slots[kMaxSlots];
  SSystem::SArray<S3DVertexBufferInterface*> m_arrayBuffers;
  S3DCollision m_collision;
  S3DItemInstancingSerializer m_instancing;
};

}  // namespace ZorvikGL
