// ZorvikGL::S3DMeshBufferItemSerializer: the slots, the parameters and the
// builds. Drawing, collision and the instances pushed by other items are in
// s3d_mesh_buffer_item_render.cpp.
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"

#include <algorithm>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Ties the class name to its base class and to CreateObject, through which an item can be made
// from the runtime class alone.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMeshBufferItemSerializer, "ZorvikGL::S3DMeshBufferItemSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DMeshBufferItemSerializer::CreateObject)

const char16_t* const S3DMeshBufferItemSerializer::kUpdateModeNames[3] = {u"static", u"updatable", u"dynamic"};

namespace {

using C = S3DSceneComposer;

// Shared by the four mesh_data rows below.
constexpr const char16_t* kMeshText = u"静的なメッシュデータ";

constexpr const char16_t* kMaterialDescription = S3DMeshBufferItemSerializer::kMaterialDescription;
constexpr const char16_t* kColliderClassesDescription = S3DMeshBufferItemSerializer::kColliderClassesDescription;

// Row order is part of the code's logic: the material and mesh_data rows must alternate, with
// enable_collider right after the last pair, because MaterialSlotOf and MeshDataSlotOf compute the
// slot from the row's distance to the first pair. A row added or moved here needs the same change
// in the row constants.
const C::PARAMETER_DESCRIPTOR kMeshBufferRows[] = {
    {u"dynamic_mesh", C::typeSelector, 0x1005, u"動的メッシュ", u"メッシュバッファの更新モードを指定します", 0.0, 0.0},
    {u"material_count", C::typeInteger, 0x1011, u"マテリアル数", nullptr, 0.0, 0.0},
    {u"material", C::typeCommand, 0x1005, u"マテリアル[0]", kMaterialDescription, 0.0, 0.0},
    {u"mesh_data", C::typeBinary, 0x1001, u"メッシュ[0]", kMeshText, 0.0, 0.0},
    {u"material1", C::typeCommand, 0x1005, u"マテリアル[1]", kMaterialDescription, 0.0, 0.0},
    {u"mesh_data1", C::typeBinary, 0x1001, u"メッシュ[1]", kMeshText, 0.0, 0.0},
    {u"material2", C::typeCommand, 0x1005, u"マテリアル[2]", kMaterialDescription, 0.0, 0.0},
    {u"mesh_data2", C::typeBinary, 0x1001, u"メッシュ[2]", kMeshText, 0.0, 0.0},
    {u"material3", C::typeCommand, 0x1005, u"マテリアル[3]", kMaterialDescription, 0.0, 0.0},
    {u"mesh_data3", C::typeBinary, 0x1001, u"メッシュ[3]", kMeshText, 0.0, 0.0},
    {u"enable_collider", C::typeBoolean, 0x1001, u"当たり判定", u"メッシュを当たり判定として設定します", 0.0, 0.0},
    {u"collider_classes", C::typeInteger, 0x1021, u"衝突フラグ", kColliderClassesDescription, 0.0, 0.0},
    {u"collision_alpha", C::typeInteger, 0x1001, u"当たり判定α閾値",
     u"インスタンスのα値がこの値以上の時に当たり判定を有効にする", 0.0, 0.0},
    {u"visible_mask", C::typeInteger, 0x1021, u"表示マスク", u"表示するマテリアルのビットマスクを指定します。", 0.0,
     0.0},
    {u"collider_mask", C::typeInteger, 0x1021, u"当たり判定マスク",
     u"当たり判定対象とするマテリアルのビットマスクを指定します。", 0.0, 0.0},
    {u"enable_instancing", C::typeBoolean, 0x2001, u"複数描画有効", u"インスタンシング描画を行います", 0.0, 0.0},
    {u"instancing", C::typeBinary, 0x2001, u"インスタンス", nullptr, 0.0, 0.0},
    {u"instance_rotate", C::typeRotation, 0x2001, u"回転", nullptr, 0.0, 0.0},
    {u"instance_zoom", C::typeZoom, 0x2001, u"拡大", nullptr, 0.0, 0.0},
    {u"sorting_method", C::typeSelector, 0x2005, u"ソート", nullptr, 0.0, 0.0},
    {u"culling_method", C::typeSelector, 0x2015, u"カリング", nullptr, 0.0, 0.0},
    {u"culling_near_z", C::typeScalar, 0x2001, u"カリング最近ｚ", nullptr, 0.0, 0.0},
    {u"culling_far_z", C::typeScalar, 0x2001, u"カリング最遠ｚ", nullptr, 0.0, 0.0},
    {u"culling_offset", C::typeScalar, 0x2001, u"カリングオフセット", nullptr, 0.0, 0.0},
    {u"culling_angle_gap", C::typeScalar, 0x2001, u"カリング遊び角", u"カリングを行わない追加の遊び視野角[deg]", 0.0,
     0.0},
};

// The version passed to WriteBinaryParameter when a mesh_data row is read as binary.
constexpr uint32_t kMeshHeaderVersion = S3DMeshBufferData::versionPlain;

}  // namespace

// Chains these rows after the common item rows. The count covers this table's own rows only, so
// the common ones are subtracted; it must match the number of entries in kMeshBufferRows.
const C::PARAMETER_DESCRIPTOR_TABLE S3DMeshBufferItemSerializer::kMeshBufferTable = {
    &ItemCommonSerializer::kItemTable, kMeshBufferRowCount - kItemRowCount, kMeshBufferRows};

S3DMeshBufferItemSerializer::S3DMeshBufferItemSerializer() : ItemBasicSerializer(u"mesh_buffer", &kMeshBufferTable) {
  m_flags |= flagPrepareFrame;
  // OnPrepareClass acts on these two classes: geometry is generated in the first, instances are
  // sorted and culled in the second.
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerender) | zglSceneClassBit(S3DScene::classPrerender2);
  // Covers all slots, not just those in use, since a material name can be read and set for a slot
  // beyond the current count.
  for (Slot& slot : m_slots) {
    slot.name = u"";
  }
  // Creates the buffer and mesh set of slot 0, so GetModel has something to return from the start.
  SetMaterialCount(1);
}

S3DMeshBufferItemSerializer::~S3DMeshBufferItemSerializer() {
  // Runs over the whole array without looking at m_nSlots: slots past the count hold null
  // pointers, and deleting null does nothing.
  for (Slot& slot : m_slots) {
    delete slot.buffer;
    delete slot.data;
  }
}

VKLObject* S3DMeshBufferItemSerializer::CreateObject() {
  // The cast selects S3DScene::Item as the path to the VKLObject base.
  return static_cast<S3DScene::Item*>(new S3DMeshBufferItemSerializer);
}

// ---- slots

void S3DMeshBufferItemSerializer::SetMaterialCount(int32_t n) {
  // Brings the request into the range 1 to kMaxSlots: 0 becomes -1, is clamped to 0 and ends as 1,
  // while kMaxSlots + 5 ends as kMaxSlots. An item therefore keeps at least one slot.
  const uint32_t count = static_cast<uint32_t>(std::clamp(n - 1, 0, static_cast<int32_t>(kMaxSlots) - 1)) + 1;
  // Drawing, refilling and generating walk the slots under this lock, so none of them can meet a
  // slot whose buffer is being deleted.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Shrinking drops the geometry of the surplus slots but keeps their material names. The pointers
  // are nulled so that neither a later growth nor the destructor frees them twice.
  for (uint32_t i = count; i < m_nSlots; ++i) {
    delete m_slots[i].buffer;
    delete m_slots[i].data;
    m_slots[i].buffer = nullptr;
    m_slots[i].data = nullptr;
  }
  // Only newly added slots are created; slots below the old count keep their buffers and meshes.
  for (uint32_t i = m_nSlots; i < count; ++i) {
    delete m_slots[i].buffer;
    delete m_slots[i].data;
    m_slots[i].buffer = new S3DVertexBuffer;
    m_slots[i].buffer->SetBufferControlFlags(bufferAutoMerge | bufferKeepDeviceBuffer);
    m_slots[i].data = new S3DMeshBufferData;
  }
  // Set last, because both loops above need the old count.
  m_nSlots = count;
}

// Copies the slot pointers into a member array, since callers want a plain array of interface
// pointers. The result is good until the next call or a change of the slot count, so BuildMeshes
// and UpdateGenerators hold the lock while they use it.
S3DVertexBufferInterface* const* S3DMeshBufferItemSerializer::GetVertexBuffers(uint32_t& count) {
  m_arrayBuffers.SetLength(m_nSlots);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    m_arrayBuffers[i] = m_slots[i].buffer;
  }
  count = m_nSlots;
  return m_arrayBuffers.GetData();
}

void S3DMeshBufferItemSerializer::ResolveMaterials() {
  S3DSceneComposer* document = GetComposer();
  // Without a document there is no library, and every slot in use ends up without a material.
  S3DMaterialLibrary* library = document != nullptr ? &document->GetAssets().MaterialLibrary() : nullptr;
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    Slot& slot = m_slots[i];
    // Cleared before the lookup, so a name that no longer resolves does not leave the earlier
    // material in the slot or in its buffer. RefillBuffers attaches the material found here to the
    // buffer.
    slot.material = nullptr;
    slot.buffer->AttachDefaultMaterial(nullptr);
    // A slot with an empty name keeps a null material, and OnRender then skips it.
    if (slot.name.GetLength() != 0 && library != nullptr) {
      slot.material = library->FindMaterial(slot.name.GetString());
    }
  }
}

// Material rows sit at even distances from rowMaterial0: a distance of 4 gives slot 2, while 3 is
// a mesh row and gives -1. The lower bound is tested first because the unsigned subtraction would
// wrap. The slot returned may lie beyond m_nSlots, so callers that touch its buffer or mesh set
// must check.
int32_t S3DMeshBufferItemSerializer::MaterialSlotOf(uint32_t index) {
  return index >= rowMaterial0 && index < rowEnableCollider && (index - rowMaterial0) % 2 == 0
             ? static_cast<int32_t>((index - rowMaterial0) / 2)
             : -1;
}

// Same scheme counted from rowMeshData0: a distance of 2 gives slot 1. Here too the slot may not
// exist yet.
int32_t S3DMeshBufferItemSerializer::MeshDataSlotOf(uint32_t index) {
  return index >= rowMeshData0 && index < rowEnableCollider && (index - rowMeshData0) % 2 == 0
             ? static_cast<int32_t>((index - rowMeshData0) / 2)
             : -1;
}

// ---- builds

bool S3DMeshBufferItemSerializer::UploadMeshData() {
  // A dynamic item is refilled on every call, the other modes only when stale. The result tells
  // the caller whether the buffers are fresh, and so whether generated geometry may be added.
  if (m_nUpdateMode != modeDynamic && !m_flagMeshStale) {
    return false;
  }
  RefillBuffers();
  return true;
}

void S3DMeshBufferItemSerializer::RefillBuffers() {
  // Some callers, such as BuildMeshes, already hold this lock, so it has to allow a second entry
  // by the same thread.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    S3DVertexBuffer* buffer = m_slots[i].buffer;
    // The default material has to be in place before RenderTo, which adds the meshes without a
    // material of their own.
    buffer->AttachDefaultMaterial(m_slots[i].material);
    buffer->ClearBuffer();
    // Keeps a transformation left in the buffer by an earlier build from being applied to the
    // meshes added next.
    buffer->ResetTransformation();
    m_slots[i].data->RenderTo(buffer);
  }
  // The buffers now match the mesh sets and hold no generated geometry, but the collision still
  // describes the old contents.
  m_flagMeshStale = false;
  m_flagCollisionStale = true;
  m_flagGenerated = false;
}

void S3DMeshBufferItemSerializer::BuildMeshes(void* context) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // A second build without a refill between (a pre-render pass run again
  // before the next frame's refresh) would add a whole copy of the
  // generated geometry each time: it starts again from the mesh sets.
  if (m_flagGenerated) {
    RefillBuffers();
  }
  // Remembered until the next refill, so a repeated build knows the buffers already contain
  // generated geometry.
  m_flagGenerated = true;
  uint32_t count = 0;
  S3DVertexBufferInterface* const* buffers = GetVertexBuffers(count);
  // The context is the scene when called for a frame and the resource target when called from
  // OnPrepareResources.
  BuildWithControllers(context, this, buffers, count);
}

// Used in updatable mode: enabled generators change the geometry already in the buffers, without
// the refill and rebuild that a dynamic item goes through.
void S3DMeshBufferItemSerializer::UpdateGenerators(S3DScene* scene) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  uint32_t count = 0;
  S3DVertexBufferInterface* const* buffers = GetVertexBuffers(count);
  for (uint32_t i = 0; i < GetControllerCount(); ++i) {
    // EnabledGenerator gives null for a controller that has no part in this, and it is passed
    // over.
    if (MeshController* generator = MeshController::EnabledGenerator(GetController(i))) {
      generator->UpdateMesh(scene, this, buffers, count);
    }
  }
}

void S3DMeshBufferItemSerializer::MergeStaticMeshes() {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // One merge buffer serves all slots; MergeIntoOneList resets it each time, so no geometry
  // crosses from one slot to the next.
  S3DRenderBuffer::MergeBuffer merge;
  for (uint32_t i = 0; i < m_nSlots; ++i) {
    MergeIntoOneList(m_slots[i].buffer, merge);
  }
}

void S3DMeshBufferItemSerializer::MergeIntoOneList(S3DVertexBuffer* buffer, S3DRenderBuffer::MergeBuffer& merge) {
  merge.Reset();
  // The buffer is cleared only after its contents were gathered. When gathering fails it is left
  // as it was, unmerged but complete.
  if (merge.AppendVertexBuffer(buffer) != 0) {
    return;
  }
  buffer->ClearBuffer();
  // With no vertices there is no list to add, and the buffer stays empty.
  if (merge.GetVertexCount() == 0) {
    return;
  }
  const int added = buffer->AddIndexedPrimitiveList(
      merge.GetMaterial(), 0, merge.GetType(), merge.GetIndexCount(), merge.GetVertexCount(), merge.GetPositions(),
      merge.GetNormals(), merge.GetTextureCoordinates(), merge.GetColors(), merge.GetIndices());
  // Extension attributes go to list 0, which is the list just added, because the buffer was
  // cleared before. They are skipped when adding the list failed or there are none.
  if (added == 0 && merge.GetExtensionWords() != 0) {
    buffer->SetExtendVertexAttribute(0, merge.GetExtensionWords(), merge.GetVertexCount(), merge.GetExtensions());
  }
}

// The earlier collection is cleared first so that its instances are not counted alongside the new
// ones. Both steps share one lock, so a draw cannot fall between them and see an empty set.
void S3DMeshBufferItemSerializer::CollectAgain() {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
}

void S3DMeshBufferItemSerializer::RefreshMeshes(S3DScene* scene) {
  CollectAgain();
  // A dynamic item is only refilled here; its generators run later, when OnPrepareClass is called
  // for classPrerender.
  if (m_nUpdateMode == modeDynamic) {
    UploadMeshData();
    return;
  }
  // A static or updatable item that is not stale keeps its buffers, including generated and merged
  // geometry.
  if (!m_flagMeshStale) {
    return;
  }
  UploadMeshData();
  BuildMeshes(scene);
  // Merging comes after the build so that generated geometry is included. Updatable items stay
  // unmerged, since UpdateGenerators hands their buffers back to the generators.
  if (m_nUpdateMode == modeStatic) {
    MergeStaticMeshes();
  }
}

void S3DMeshBufferItemSerializer::PrepareFrame(S3DScene* scene) { RefreshMeshes(scene); }

int S3DMeshBufferItemSerializer::OnPrepareResources(S3DScene::ResourceTarget* target, int param) {
  ItemBasicSerializer::OnPrepareResources(target, param);
  // Instances are collected even when the meshes are current, because they can change
  // independently of them.
  CollectAgain();
  // Generated geometry goes only into buffers that were just refilled: a
  // static or updatable item that is not stale keeps what it has.
  if (UploadMeshData()) {
    BuildMeshes(target);
    if (m_nUpdateMode == modeStatic) {
      MergeStaticMeshes();
    }
  }
  // Comes after the build and merge, so the collision is made from the final contents of the
  // buffers.
  if (m_flagCollider) {
    UpdateCollision();
  }
  if (target != nullptr) {
    for (uint32_t i = 0; i < m_nSlots; ++i) {
      target->PrepareBuffer(m_slots[i].buffer, S3DScene::ResourceTarget::kindModel, 0);
    }
  }
  return 0;
}

void S3DMeshBufferItemSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
  if (renderClass == S3DScene::classPrerender) {
    // An updatable item adjusts its existing geometry and a dynamic one generates it anew on the
    // refilled buffers. A static item has nothing to do in this pass.
    if (m_nUpdateMode == modeUpdatable) {
      UpdateGenerators(scene);
    } else if (m_nUpdateMode == modeDynamic) {
      BuildMeshes(scene);
    }
    return;
  }
  // Sorting and culling belong to the second pass and need the scene, so a null scene ends here.
  if (renderClass != S3DScene::classPrerender2 || scene == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Done before the early return below, so that an order or culling result from a previous frame
  // does not survive after both were switched off.
  m_instancing.ResetDrawOrder();
  // The facing flag alone is enough to need the call below, even with no sorting and no culling.
  if (m_instancing.m_nSortingMode == S3DItemInstancingSerializer::sortNone &&
      m_instancing.m_nCullingMode == S3DItemInstancingSerializer::cullNone && !m_instancing.m_flagFacing) {
    return;
  }
  S3DMatrix matrix;
  S3DVector position;
  GetGlobalTransformation(&matrix, &position);
  // The angle gap is kept in degrees and passed in radians: 5 degrees become about 0.0873.
  m_instancing.SortAndCullInstances(scene, matrix, position, static_cast<float>(m_dCullingOffset),
                                    static_cast<float>(m_dCullingAngleGap * 3.14159265358979323846 / 180.0));
}

// ---- the item serializer

void S3DMeshBufferItemSerializer::OnControllerAdded(Controller* controller) {
  // Only mesh controllers affect the geometry. Marking it stale makes the next refresh build
  // again, which a static item would otherwise not do.
  if (vkl_cast<MeshController>(controller) != nullptr) {
    m_flagMeshStale = true;
  }
  ItemBasicSerializer::OnControllerAdded(controller);
}

void S3DMeshBufferItemSerializer::OnControllerRemoved(Controller* controller) {
  // The removed controller's geometry may be in the buffers, so they have to be rebuilt from the
  // mesh sets.
  if (vkl_cast<MeshController>(controller) != nullptr) {
    m_flagMeshStale = true;
  }
  ItemBasicSerializer::OnControllerRemoved(controller);
}

uint32_t S3DMeshBufferItemSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // Materials are looked up only when the flags contain 0x2. Names that are not found do not alter
  // the result, which comes from the base class alone.
  if ((flags & 0x2) != 0) {
    ResolveMaterials();
  }
  return result;
}

void S3DMeshBufferItemSerializer::UpdateParameters(double frame, int32_t mode) {
  ItemBasicSerializer::UpdateParameters(frame, mode);
  // Dynamic geometry may differ after each parameter update, so the collision is rebuilt at its
  // next use.
  if (m_nUpdateMode == modeDynamic) {
    m_flagCollisionStale = true;
  }
  // The rest is for a jump with reset only; in ordinary playback RefreshMeshes collects the
  // instances.
  if (mode != S3DSceneComposer::seekJumpReset) {
    return;
  }
  m_flagMeshStale = true;
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
  // Follows the collection under the same lock, so no other thread changes the instances between
  // the two.
  m_instancing.NotifyPotentialInstancing(this);
}

S3DVertexBufferInterface* S3DMeshBufferItemSerializer::GetModel() {
  // Other slots are not reachable this way; the model is slot 0 alone.
  return m_nSlots != 0 ? m_slots[0].buffer : nullptr;
}

// Returns the collision as it stands, without rebuilding it. It is brought up to date by
// OnBuildCollision, and by OnPrepareResources when the collider is enabled.
S3DCollider* S3DMeshBufferItemSerializer::GetCollider() { return &m_collision; }

// ---- parameters

S3DMatrix S3DMeshBufferItemSerializer::GetMatrixParameter(uint32_t index) {
  if (index != rowInstanceRotate) {
    return ItemBasicSerializer::GetMatrixParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // The rotation is handed over as a quaternion in SetMatrixParameter, so a matrix has to be
  // formed again on each read.
  return S3DItemInstancingSerializer::GroupMatrix(m_instancing.m_rotation, nullptr);
}

S3DVector S3DMeshBufferItemSerializer::GetVectorParameter(uint32_t index) {
  if (index != rowInstanceZoom) {
    return ItemBasicSerializer::GetVectorParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return {m_instancing.m_zoom[0], m_instancing.m_zoom[1], m_instancing.m_zoom[2]};
}

double S3DMeshBufferItemSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    // Near and far are narrowed to float when set, so 0.1 reads back as about 0.100000001. The
    // offset and the angle gap stay double and read back unchanged.
    case rowCullingNearZ: return m_instancing.m_fpNear;
    case rowCullingFarZ: return m_instancing.m_fpFar;
    case rowCullingOffset: return m_dCullingOffset;
    case rowCullingAngleGap: return m_dCullingAngleGap;
    default: return ItemBasicSerializer::GetScalarParameter(index);
  }
}

int32_t S3DMeshBufferItemSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    // Reports the count after clamping, which can differ from the value that was set.
    case rowMaterialCount: return static_cast<int32_t>(m_nSlots);
    case rowColliderClasses: return static_cast<int32_t>(m_nColliderClasses);
    case rowCollisionAlpha: return m_nCollisionAlpha;
    // The masks are unsigned and keep their bit pattern in the cast: a mask with all 32 bits set
    // reads as -1.
    case rowVisibleMask: return static_cast<int32_t>(m_nVisibleMask);
    case rowColliderMask: return static_cast<int32_t>(m_nColliderMask);
    default: return ItemBasicSerializer::GetIntegerParameter(index);
  }
}

bool S3DMeshBufferItemSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowEnableCollider: return m_flagCollider;
    case rowEnableInstancing: return m_flagInstancing;
    default: return ItemBasicSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DMeshBufferItemSerializer::GetCommandParameter(uint32_t index) {
  if (const int32_t slot = MaterialSlotOf(index); slot >= 0) {
    // Needs no check against m_nSlots, as names exist for all slots.
    return m_slots[slot].name.GetString();
  }
  if (const int32_t slot = MeshDataSlotOf(index); slot >= 0) {
    // A slot past the count has no mesh set, so it reads as empty text.
    if (static_cast<uint32_t>(slot) >= m_nSlots) {
      return u"";
    }
    // GetText encodes the meshes again when they changed, so this read can be costly. The pointer
    // refers to text held by the mesh set and lasts only as long as that text.
    return m_slots[slot].data->GetText().GetString();
  }
  switch (index) {
    case rowDynamicMesh: return kUpdateModeNames[m_nUpdateMode];
    case rowInstancing: return m_instancing.m_strInstanceData.GetString();
    case rowSortingMethod: return S3DItemInstancingSerializer::kSortingModeNames[m_instancing.m_nSortingMode];
    case rowCullingMethod: return S3DItemInstancingSerializer::kCullingModeNames[m_instancing.m_nCullingMode];
    default: return ItemBasicSerializer::GetCommandParameter(index);
  }
}

uint32_t S3DMeshBufferItemSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index == rowInstancing) {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    return m_instancing.GetInstanceDataBytes(buffer, bytes);
  }
  // Unlike the text form, an absent slot answers with size 0 here.
  const int32_t slot = MeshDataSlotOf(index);
  if (slot < 0) {
    return ItemBasicSerializer::GetBinaryParameter(buffer, bytes, index);
  }
  if (static_cast<uint32_t>(slot) >= m_nSlots) {
    return 0;
  }
  return m_slots[slot].data->WriteBinaryParameter(buffer, bytes, kMeshHeaderVersion);
}

void S3DMeshBufferItemSerializer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index != rowInstanceRotate) {
    ItemBasicSerializer::SetMatrixParameter(index, value);
    return;
  }
  S3DQuaternion q;
  // The matrix is reduced to a quaternion before the lock is taken, which keeps the locked part
  // short.
  q.FromMatrix(value);
  const double quaternion[4] = {q.q0, q.q1, q.q2, q.q3};
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.SetRotation(quaternion);
}

void S3DMeshBufferItemSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index != rowInstanceZoom) {
    ItemBasicSerializer::SetVectorParameter(index, value);
    return;
  }
  const double zoom[3] = {value.x, value.y, value.z};
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.SetZoom(zoom);
}

void S3DMeshBufferItemSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowCullingNearZ: m_instancing.m_fpNear = static_cast<float>(value); return;
    case rowCullingFarZ: m_instancing.m_fpFar = static_cast<float>(value); return;
    case rowCullingOffset: m_dCullingOffset = value; return;
    case rowCullingAngleGap: m_dCullingAngleGap = value; return;
    default: ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

void S3DMeshBufferItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    // Lowering the count deletes the meshes of the slots dropped; raising it again brings those
    // slots back empty.
    case rowMaterialCount: SetMaterialCount(value); return;
    case rowColliderClasses: m_nColliderClasses = static_cast<uint32_t>(value); return;
    case rowCollisionAlpha: m_nCollisionAlpha = value; return;
    case rowVisibleMask: m_nVisibleMask = static_cast<uint32_t>(value); return;
    case rowColliderMask: m_nColliderMask = static_cast<uint32_t>(value); return;
    default: ItemBasicSerializer::SetIntegerParameter(index, value);
  }
}

void S3DMeshBufferItemSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowEnableCollider:
      // Switching the collider off leaves flagCollide set, but OnBuildCollision tests
      // m_flagCollider and then adds nothing.
      m_flagCollider = value;
      // The scene asks only items with the collide flag for collision.
      if (value) {
        m_flags |= flagCollide;
      }
      return;
    case rowEnableInstancing:
      m_flagInstancing = value;
      m_flagCollisionStale = true;
      return;
    default: ItemBasicSerializer::SetBooleanParameter(index, value);
  }
}

void S3DMeshBufferItemSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null is treated as empty text for this item's own rows, while the base class receives the
  // pointer as given.
  const char16_t* given = text != nullptr ? text : u"";
  if (const int32_t slot = MaterialSlotOf(index); slot >= 0) {
    // An unchanged name avoids a new library lookup. The name is stored even for a slot past the
    // count, and a later ResolveMaterials picks it up once the slot exists.
    if (m_slots[slot].name.Compare(given) != 0) {
      m_slots[slot].name = given;
      ResolveMaterials();
    }
    return;
  }
  if (const int32_t slot = MeshDataSlotOf(index); slot >= 0) {
    // Mesh text for a slot that does not exist is dropped, so material_count must be set before
    // the mesh_data rows.
    if (static_cast<uint32_t>(slot) < m_nSlots) {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_slots[slot].data->SetText(given);
      MarkMeshesStale();
    }
    return;
  }
  switch (index) {
    case rowDynamicMesh:
      for (uint32_t mode = modeStatic; mode <= modeDynamic; ++mode) {
        // An unknown name leaves the mode alone, and naming the current mode does not cause a
        // rebuild. A real change marks the meshes stale because each mode treats the buffers
        // differently.
        if (SSystem::SString(given).Compare(kUpdateModeNames[mode]) == 0 && mode != m_nUpdateMode) {
          m_nUpdateMode = mode;
          m_flagMeshStale = true;
        }
      }
      return;
    case rowInstancing:
      m_instancing.SetInstanceTextParameter(given, this);
      // Colliders are placed per instance, so a new instance list calls for a new collision.
      m_flagCollisionStale = true;
      return;
    case rowSortingMethod: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_instancing.SetSortingMode(given);
      return;
    }
    case rowCullingMethod: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_instancing.SetCullingMode(given);
      return;
    }
    default: ItemBasicSerializer::SetCommandParameter(index, text);
  }
}

uint32_t S3DMeshBufferItemSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index == rowInstancing) {
    const uint32_t answer = m_instancing.SetInstanceBytesParameter(data, bytes, this);
    // An answer of 0 leaves the collision as it is.
    if (answer != 0) {
      m_flagCollisionStale = true;
    }
    return answer;
  }
  const int32_t slot = MeshDataSlotOf(index);
  if (slot < 0) {
    return ItemBasicSerializer::SetBinaryParameter(index, data, bytes);
  }
  // Returns 0 for a missing slot or null data and keeps the present meshes.
  if (static_cast<uint32_t>(slot) >= m_nSlots || data == nullptr) {
    return 0;
  }
  {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    m_slots[slot].data->ReadBinary(data, bytes);
  }
  // ReadBinary leaves the set empty when it refuses a record, so the buffers are out of date
  // whether or not it succeeded.
  MarkMeshesStale();
  return bytes;
}

bool S3DMeshBufferItemSerializer::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  // Adds a newly allocated string for each name and returns true, so the cases below can return
  // its result directly.
  auto list = [&names](const char16_t* const* values, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(values[i]));
    }
    return true;
  };
  switch (index) {
    case rowDynamicMesh: return list(kUpdateModeNames, 3);
    case rowSortingMethod: return list(S3DItemInstancingSerializer::kSortingModeNames, 3);
    case rowCullingMethod: return list(S3DItemInstancingSerializer::kCullingModeNames, 3);
    default: break;
  }
  // Of the remaining rows only the material ones have a list here, the ids of the document's
  // library.
  if (MaterialSlotOf(index) < 0) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  ListMaterialIds(GetComposer(), names);
  return true;
}

void S3DMeshBufferItemSerializer::ListMaterialIds(S3DSceneComposer* document,
                                                  SSystem::SObjectArray<SSystem::SString>& names) {
  if (document == nullptr) {
    return;
  }
  const S3DMaterialLibrary& library = document->GetAssets().MaterialLibrary();
  // The ids are copied so that sorting them does not touch the library's own order.
  std::vector<SSystem::SString> sorted;
  for (unsigned i = 0; i < library.GetMaterialCount(); ++i) {
    sorted.push_back(library.GetMaterialIDAt(i));
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const SSystem::SString& a, const SSystem::SString& b) { return a.Compare(b.GetString()) < 0; });
  for (const SSystem::SString& name : sorted) {
    names.Add(new SSystem::SString(name));
  }
}

bool S3DMeshBufferItemSerializer::IsParameterValidation(uint32_t index) {
  // These indices are refused before the base class is asked.
  if (index >= 7 && index <= 10) {
    return false;
  }
  // Rows of slots 1 and up are valid only while the slot exists. With two slots, mesh_data1 at
  // distance 3 gives 3 / 2 = 1 and is valid, while material2 at distance 4 gives 2 and is not.
  // Slot 0 needs no test, since there is at least one slot.
  if (index >= rowMaterial0 + 2 && index < rowEnableCollider) {
    return (index - rowMaterial0) / 2 < m_nSlots;
  }
  // Common rows are left to the base class; the rest are valid up to the end of this table.
  return index < kItemRowCount ? ItemBasicSerializer::IsParameterValidation(index) : index < kMeshBufferRowCount;
}

const char16_t* S3DMeshBufferItemSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0: return u"基本設定";
    case 1: return u"メッシュ";
    case 2: return u"複数描画";
    // Null stands for a category this item does not have.
    default: return nullptr;
  }
}

}  // namespace ZorvikGL
