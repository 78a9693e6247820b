// ZorvikGL::S3DMeshEditorSerializer: construction, the parameters and their
// storage in the build options, references and events. The refresh
// pipeline, drawing and collision are in s3d_mesh_editor_serializer_render.cpp.
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// The serializer registers CreateObject as its factory; MeshController is registered without one.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMeshEditorSerializer, "ZorvikGL::S3DMeshEditorSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DMeshEditorSerializer::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditorSerializer::MeshController,
                            "ZorvikGL::S3DMeshEditorSerializer::MeshController", S3DSceneComposer::Controller)

S3DMeshEditorSerializer::MeshController::~MeshController() = default;

// The order is part of the logic: the parameter code below uses 0 for points, 1 and 2 for the two
// line kinds and 3 as the fallback.
const char16_t* const S3DMeshEditorSerializer::kPrimitiveNames[4] = {u"point", u"edge", u"line", u"triangle"};
// The position of a name is the value kept under buildEdgeMethodMask, so reordering the names
// would change the meaning of flags already set.
const char16_t* const S3DMeshEditorSerializer::kEdgeMethodNames[4] = {u"partial_edge", u"all_smooth",
                                                                      u"all_div_points", u"all_flat"};
// The position is the divisionMethod value: 0 is lerp, 1 is bezier.
const char16_t* const S3DMeshEditorSerializer::kDivMethodNames[2] = {u"lerp", u"bezier"};

namespace {

using C = S3DSceneComposer;
using Editor = S3DMeshEditor;

constexpr const char16_t* kEdgeMethodText =
    u"稜線の分割方法を指定します\npartial_edge: 稜線ごとに法線の分割を判定\nall_smooth: 全頂点の法線を分割しない\n"
    u"all_div_points: 全頂点を面毎に分割する（但し法線はスムージング）\nall_flat: 全頂点を面毎に分割する（法線はフラット）\n";
constexpr const char16_t* kEdgeAngleText = u"稜線法線を指定角度以上で分割するか指定します";

// The rows must stand in the order of the row constants. The four materials and the five bone
// commands must also stay next to each other, as MaterialSlotOf and IsEditorCommand test them as
// ranges.
const C::PARAMETER_DESCRIPTOR kMeshEditorRows[] = {
    {u"mesh_editor", C::typeBinary, 0x1001, u"メッシュエディタ", nullptr, 0.0, 0.0},
    {u"mesh_primitive_type", C::typeSelector, 0x100D, u"プリミティブ", nullptr, 0.0, 0.0},
    {u"mesh_edge_method", C::typeSelector, 0x100D, u"稜線分割", kEdgeMethodText, 0.0, 0.0},
    {u"mesh_edge_by_angle", C::typeBoolean, 0x1001, u"稜線角度を使用", kEdgeAngleText, 0.0, 0.0},
    {u"mesh_edge_angle", C::typeScalar, 0x1041, u"稜線角度を使用", kEdgeAngleText, 0.0, 180.0},
    {u"mesh_div_ahead", C::typeBoolean, 0x1001, u"メッシュ細分化前処理", u"メッシュ細分化処理をコントローラーより前に行う",
     0.0, 0.0},
    {u"mesh_div_method", C::typeSelector, 0x100D, u"メッシュ細分化法",
     u"メッシュの細分化メソッドを指定します\nlerp: 線形補完\nbezier: ベジェ補完\n", 0.0, 0.0},
    {u"mesh_div_horz", C::typeInteger, 0x1001, u"メッシュ水平細分化", nullptr, 0.0, 0.0},
    {u"mesh_div_vert", C::typeInteger, 0x1001, u"メッシュ垂直細分化", nullptr, 0.0, 0.0},
    {u"material0", C::typeCommand, 0x1005, u"マテリアル[0]", S3DMeshBufferItemSerializer::kMaterialDescription, 0.0, 0.0},
    {u"material1", C::typeCommand, 0x1005, u"マテリアル[1]", S3DMeshBufferItemSerializer::kMaterialDescription, 0.0, 0.0},
    {u"material2", C::typeCommand, 0x1005, u"マテリアル[2]", S3DMeshBufferItemSerializer::kMaterialDescription, 0.0, 0.0},
    {u"material3", C::typeCommand, 0x1005, u"マテリアル[3]", S3DMeshBufferItemSerializer::kMaterialDescription, 0.0, 0.0},
    {u"enable_collider", C::typeBoolean, 0x1001, u"当たり判定生成", u"メッシュを当たり判定として設定します", 0.0, 0.0},
    {u"enable_collider_all", C::typeBoolean, 0x1001, u"全メッシュ当たり判定", u"全てのメッシュを当たり判定として設定します",
     0.0, 0.0},
    {u"collider_classes", C::typeInteger, 0x1021, u"衝突フラグ", S3DMeshBufferItemSerializer::kColliderClassesDescription, 0.0, 0.0},
    {u"collision_alpha", C::typeInteger, 0x1001, u"当たり判定α閾値",
     u"インスタンスのα値がこの値以上の時に当たり判定を有効にする", 0.0, 0.0},
    {u"col_div_horz", C::typeInteger, 0x1001, u"当たり判定メッシュ水平細分化", nullptr, 0.0, 0.0},
    {u"col_div_vert", C::typeInteger, 0x1001, u"当たり判定メッシュ垂直細分化", nullptr, 0.0, 0.0},
    {u"freeze_mesh", C::typeBoolean, 0x1001, u"メッシュ固定化", u"メッシュの動的な変形・生成を無効化し、メッシュを固定します",
     0.0, 0.0},
    {u"enable_bone", C::typeBoolean, 0x1001, u"ボーン変形有効", u"ボーン変形を有効化します", 0.0, 0.0},
    {u"bone_ref", C::typeCommand, 0x1005, u"ボーン参照", u"ボーン変形に参照するルートボーンを指定します", 0.0, 0.0},
    {u"bone_auto_map", C::typeBoolean, 0x1101, u"ボーンから自動的にウェイトマップ作成", nullptr, 0.0, 0.0},
    {u"bone_clear_map", C::typeBoolean, 0x1101, u"ボーン用ウェイトマップ削除", nullptr, 0.0, 0.0},
    {u"bone_matrix_map", C::typeBoolean, 0x1101, u"ボーン用行列を現在の値に設定", nullptr, 0.0, 0.0},
    {u"bone_normalize_weight", C::typeBoolean, 0x1101, u"ボーン・ウェイトマップを正規化", nullptr, 0.0, 0.0},
    {u"bone_optimize_weight", C::typeBoolean, 0x1101, u"ボーン・ウェイトマップを最適化", nullptr, 0.0, 0.0},
    {u"instancing", C::typeBinary, 0x1001, u"インスタンス", nullptr, 0.0, 0.0},
    {u"sort_instance", C::typeBoolean, 0x1001, u"インスタンス・ソート", nullptr, 0.0, 0.0},
    {u"bake_instance_to_mesh", C::typeBoolean, 0x1101, u"インスタンスをメッシュにベイク",
     u"インスタンスをメッシュにベイクします", 0.0, 0.0},
};
// Catches a missing or extra row, but not two rows that changed places.
static_assert(sizeof(kMeshEditorRows) / sizeof(kMeshEditorRows[0]) ==
                  S3DMeshEditorSerializer::kMeshEditorRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount,
              "one row per parameter");

// The primitive selector in the build flags: "triangle" leaves the
// primitive off; "point" is kind 0; "line" and "edge" kind 2, "edge" with
// each edge drawn once.
constexpr uint32_t kPrimitivePoint = 0;
constexpr uint32_t kPrimitiveLine = 2;
// Stored while buildPrimitive is off, so that no point or line kind lingers in the field.
constexpr uint32_t kPrimitiveTriangle = 4;

// Gives 0 to 3 for the material rows and -1 for any other, so rowMaterial0 + 2 is slot 2. The
// range is tested before the subtraction, which is unsigned and would wrap for lower rows.
int32_t MaterialSlotOf(uint32_t index) {
  return index >= S3DMeshEditorSerializer::rowMaterial0 && index < S3DMeshEditorSerializer::rowMaterial0 + 4
             ? static_cast<int32_t>(index - S3DMeshEditorSerializer::rowMaterial0)
             : -1;
}

// Covers the five bone rows from rowBoneAutoMap on and the bake row. They hold no state: they read
// as false, and writing one runs it.
bool IsEditorCommand(uint32_t index) {
  return (index >= S3DMeshEditorSerializer::rowBoneAutoMap && index < S3DMeshEditorSerializer::rowBoneAutoMap + 5) ||
         index == S3DMeshEditorSerializer::rowBakeInstanceToMesh;
}

// The index of text in names, or -1.
int32_t NameIndex(const char16_t* text, const char16_t* const* names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (SSystem::SString::Compare(text, names[i]) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

// Puts these rows behind those of the item table, so the count given is only that of the rows
// added here.
const C::PARAMETER_DESCRIPTOR_TABLE S3DMeshEditorSerializer::kMeshEditorTable = {
    &ItemCommonSerializer::kItemTable, kMeshEditorRowCount - kItemRowCount, kMeshEditorRows};

S3DMeshEditorSerializer::S3DMeshEditorSerializer() : ItemBasicSerializer(u"mesh_editor", &kMeshEditorTable) {
  m_flags |= flagPrepareFrame;
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerender) | zglSceneClassBit(S3DScene::classPrerender2);
  // Links the mesh to this object, which supplies materials, the transformation and mesh updates
  // through the methods further down.
  m_mesh.SetLinkedInterface(this);
  for (Slot& slot : m_slots) {
    slot.name = u"";
    // A slot has a usable material from the start, before any name is set or resolved.
    slot.material = S3DVertexBufferInterface::GetEngineDefaultMaterial();
    // Each slot owns its buffer through a plain pointer, and the destructor deletes it. The
    // material is borrowed and is not deleted.
    slot.buffer = new S3DVertexBuffer;
    slot.buffer->SetBufferControlFlags(slot.buffer->GetBufferControlFlags() | bufferKeepDeviceBuffer);
  }
  S4DMatrix identity{};
  // The braces above zeroed the matrix, so only the diagonal is left to fill in.
  identity.m11 = identity.m22 = identity.m33 = identity.m44 = 1.0f;
  // The item starts with one instance at the identity, before any instance data is set. The data
  // is updated under the same lock as the insertion, so no other holder of the lock sees one
  // without the other.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.InsertInstance(identity, ZGLColorEffect{}, nullptr);
  m_instancing.UpdateInstanceData();
}

S3DMeshEditorSerializer::~S3DMeshEditorSerializer() {
  for (Slot& slot : m_slots) {
    delete slot.buffer;
  }
}

// Converting through S3DScene::Item fixes which base path leads to the VKLObject pointer that is
// returned.
VKLObject* S3DMeshEditorSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DMeshEditorSerializer); }

// Sets two separate marks. The update mark asks for the mesh to be built again; the modified mark
// makes the getters save the mesh into its record before they hand the record out.
void S3DMeshEditorSerializer::MarkMeshDirty() {
  m_mesh.SetUpdateNeeded();
  m_mesh.SetModified(true);
}

bool S3DMeshEditorSerializer::SetDivision(uint32_t& stored, int32_t value) {
  // The comparison is unsigned, so a negative value ends at the upper limit: -1 turns into
  // 4294967295 and is cut to kMaxDivision. True is returned only when the stored value changes,
  // which spares callers a needless rebuild.
  const uint32_t clamped = std::min(static_cast<uint32_t>(value), kMaxDivision);
  if (clamped == stored) {
    return false;
  }
  stored = clamped;
  return true;
}

// ---- references

void S3DMeshEditorSerializer::ResolveMaterials() {
  S3DSceneComposer* document = GetComposer();
  // Without a document there is no library, and named slots keep the default material for now. The
  // names stay stored, so a later ResolveReferences with bit 0x1 can look them up.
  S3DMaterialLibrary* library = document != nullptr ? &document->GetAssets().MaterialLibrary() : nullptr;
  for (Slot& slot : m_slots) {
    slot.material = S3DVertexBufferInterface::GetEngineDefaultMaterial();
    // An unnamed slot stays on the default material set just above. A named one takes the
    // library's answer and marks the mesh dirty, even if the material is the same as before.
    if (slot.name.GetLength() != 0 && library != nullptr) {
      slot.material = library->FindMaterial(slot.name.GetString());
      MarkMeshDirty();
    }
  }
}

void S3DMeshEditorSerializer::ResolveBoneReference() {
  Composition* composition = GetComposition();
  // Outside a composition the present reference is left untouched; ResolveReferences with bit 0x2
  // tries again.
  if (composition == nullptr) {
    return;
  }
  // An empty name is not looked up; it leaves bone null, and that null replaces the earlier
  // reference.
  ItemSerializer* bone = m_strBoneRef.GetLength() != 0 ? composition->FindItem(m_strBoneRef.GetString()) : nullptr;
  m_refRootBone.Attach(vkl_cast<SSystem::SObject>(bone));
}

uint32_t S3DMeshEditorSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  // The base class goes first and its result is returned unchanged. The two bits are independent:
  // flags of 3 resolve both the materials and the bone.
  const uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  if ((flags & 0x1) != 0) {
    ResolveMaterials();
  }
  if ((flags & 0x2) != 0) {
    ResolveBoneReference();
  }
  return result;
}

void S3DMeshEditorSerializer::CollectAgain() {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Cleared first, because collecting on top of the old entries would hold them twice. Both steps
  // share one lock, so that no other holder of it meets the emptied list.
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
}

void S3DMeshEditorSerializer::UpdateParameters(double frame, int32_t mode) {
  ItemBasicSerializer::UpdateParameters(frame, mode);
  // Instances are collected again only on a jump with reset; in other modes the base class does
  // all the work. The notification comes last, when the new collection is complete.
  if (mode != S3DSceneComposer::seekJumpReset) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
  m_instancing.NotifyPotentialInstancing(this);
}

void S3DMeshEditorSerializer::BroadcastItemEvent(const char16_t* name, int a, int b, int c) {
  ItemBasicSerializer::BroadcastItemEvent(name, a, b, c);
  // No composition here is ever in an editor, so every running one warns.
  if (SSystem::SString::Compare(name, u"InitializeItem") != 0 || m_flagFreeze || GetComposition() == nullptr) {
    return;
  }
  if (S3DSceneComposer* document = GetComposer()) {
    SSystem::SString message;
    message.Format(u"'%s' はメッシュ固定化されていません。\n", GetItemIdentity());
    document->TraceMessage(message.GetString());
  }
}

// Only the first slot is offered as the item's model, and likewise its collision as the collider.
S3DVertexBufferInterface* S3DMeshEditorSerializer::GetModel() { return m_slots[0].buffer; }

S3DCollider* S3DMeshEditorSerializer::GetCollider() { return &m_slots[0].collision; }

// ---- the bridge's answers

S3DMaterial* S3DMeshEditorSerializer::GetMaterial(uint32_t slot) {
  // A slot number past the end is answered with nullptr, not with the default material.
  return slot < kSlots ? m_slots[slot].material : nullptr;
}

void S3DMeshEditorSerializer::GetTransformation(S3DMatrix& matrix, S3DVector& position) {
  GetGlobalTransformation(&matrix, &position);
}

void S3DMeshEditorSerializer::UpdateMesh() {
  // Without a scene there is nothing to refresh against, so the call does nothing.
  if (S3DScene* scene = GetScene()) {
    RefreshMesh(scene);
  }
}

// ---- parameters

double S3DMeshEditorSerializer::GetScalarParameter(uint32_t index) {
  return index == rowEdgeAngle ? m_mesh.GetBuildParam().angle : ItemBasicSerializer::GetScalarParameter(index);
}

int32_t S3DMeshEditorSerializer::GetIntegerParameter(uint32_t index) {
  const Editor::BuildParam& build = m_mesh.GetBuildParam();
  switch (index) {
    case rowDivHorz: return static_cast<int32_t>(build.horizontalDivision);
    case rowDivVert: return static_cast<int32_t>(build.verticalDivision);
    // Stored unsigned and handed out signed with the same bits: -1 is kept as 0xFFFFFFFF and reads
    // back as -1.
    case rowColliderClasses: return static_cast<int32_t>(m_nColliderClasses);
    case rowCollisionAlpha: return static_cast<int32_t>(m_nCollisionAlpha);
    case rowColDivHorz: return static_cast<int32_t>(m_nColDivHorz);
    case rowColDivVert: return static_cast<int32_t>(m_nColDivVert);
    default: return ItemBasicSerializer::GetIntegerParameter(index);
  }
}

bool S3DMeshEditorSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowEdgeByAngle: return (m_mesh.GetBuildParam().flags & Editor::buildSplitByAngle) != 0;
    case rowDivAhead: return m_flagDivAhead;
    case rowEnableCollider: return m_flagCollider;
    case rowEnableColliderAll: return m_flagColliderAll;
    case rowFreezeMesh: return m_flagFreeze;
    case rowEnableBone: return m_flagBone;
    // Only sortAll reads as true; the setter writes either sortAll or sortNone.
    case rowSortInstance: return m_instancing.m_nSortingMode == S3DItemInstancingSerializer::sortAll;
    default: return IsEditorCommand(index) ? false : ItemBasicSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DMeshEditorSerializer::GetCommandParameter(uint32_t index) {
  // The material rows are handled as a range ahead of the switch. Text returned by this method is
  // not a copy: it comes from the static name tables or from strings this object holds.
  if (const int32_t slot = MaterialSlotOf(index); slot >= 0) {
    return m_slots[slot].name.GetString();
  }
  const Editor::BuildParam& build = m_mesh.GetBuildParam();
  switch (index) {
    case rowMeshEditor:
      // The record is brought up to date only on demand, so reading this parameter can write to
      // it. Without this step the text would miss edits made since the last save.
      if (m_mesh.IsModified()) {
        m_mesh.SaveMeshData(m_mesh.GetMeshRecord());
      }
      return m_mesh.GetMeshRecord().GetText().GetString();
    case rowPrimitiveType:
      // The flag decides before the kind does: while it is off the answer is triangle, whatever
      // primitive holds. An unknown kind also reads as triangle.
      if ((build.flags & Editor::buildPrimitive) == 0) {
        return kPrimitiveNames[3];
      }
      if (build.primitive == kPrimitivePoint) {
        return kPrimitiveNames[0];
      }
      if (build.primitive == kPrimitiveLine) {
        // Line and edge share kind 2, and only buildDistinctEdges tells them apart.
        return kPrimitiveNames[(build.flags & Editor::buildDistinctEdges) != 0 ? 1 : 2];
      }
      return kPrimitiveNames[3];
    // The masked value is used directly as an index, so the mask must not let through more than 3.
    case rowEdgeMethod: return kEdgeMethodNames[build.flags & Editor::buildEdgeMethodMask];
    case rowDivMethod: return kDivMethodNames[build.divisionMethod == 1 ? 1 : 0];
    case rowBoneRef: return m_strBoneRef.GetString();
    case rowInstancing: return m_instancing.m_strInstanceData.GetString();
    default: return ItemBasicSerializer::GetCommandParameter(index);
  }
}

uint32_t S3DMeshEditorSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index == rowInstancing) {
    // Held while the bytes are copied out, so that the instance data cannot change halfway under
    // another holder of the lock.
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    return m_instancing.GetInstanceDataBytes(buffer, bytes);
  }
  if (index != rowMeshEditor) {
    return ItemBasicSerializer::GetBinaryParameter(buffer, bytes, index);
  }
  // The binary form comes from the same record as the text form and needs the same save first.
  if (m_mesh.IsModified()) {
    m_mesh.SaveMeshData(m_mesh.GetMeshRecord());
  }
  return m_mesh.GetMeshRecord().WriteBinaryParameter(buffer, bytes, S3DMeshBufferData::versionEditable);
}

void S3DMeshEditorSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index != rowEdgeAngle) {
    ItemBasicSerializer::SetScalarParameter(index, value);
    return;
  }
  Editor::BuildParam& build = m_mesh.GetBuildParam();
  // Narrowed before the comparison: 0.1 as a double differs from 0.1 as a float, so comparing the
  // double would report a change every time.
  const auto angle = static_cast<float>(value);
  if (angle != build.angle) {
    build.angle = angle;
    // While splitting by angle is off the angle does not affect the mesh, so it is only stored.
    // Switching the split on marks the mesh dirty by itself.
    if ((build.flags & Editor::buildSplitByAngle) != 0) {
      MarkMeshDirty();
    }
  }
}

void S3DMeshEditorSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  Editor::BuildParam& build = m_mesh.GetBuildParam();
  // The four division rows only choose a target here and share the clamping after the switch. The
  // other cases return, so the pointer is never null there.
  uint32_t* division = nullptr;
  switch (index) {
    case rowDivHorz: division = &build.horizontalDivision; break;
    case rowDivVert: division = &build.verticalDivision; break;
    case rowColDivHorz: division = &m_nColDivHorz; break;
    case rowColDivVert: division = &m_nColDivVert; break;
    // The collider classes and the alpha threshold are stored as given, without a limit and
    // without a mesh rebuild.
    case rowColliderClasses: m_nColliderClasses = static_cast<uint32_t>(value); return;
    case rowCollisionAlpha: m_nCollisionAlpha = static_cast<uint32_t>(value); return;
    default: ItemBasicSerializer::SetIntegerParameter(index, value); return;
  }
  if (SetDivision(*division, value)) {
    MarkMeshDirty();
  }
}

void S3DMeshEditorSerializer::SetBooleanParameter(uint32_t index, bool value) {
  Editor::BuildParam& build = m_mesh.GetBuildParam();
  switch (index) {
    case rowEdgeByAngle:
      if (value != ((build.flags & Editor::buildSplitByAngle) != 0)) {
        // Flipping the bit is right only because the test above found it different from value.
        build.flags ^= Editor::buildSplitByAngle;
        MarkMeshDirty();
      }
      return;
    case rowDivAhead: m_flagDivAhead = value; return;
    case rowEnableCollider:
    case rowEnableColliderAll:
      (index == rowEnableCollider ? m_flagCollider : m_flagColliderAll) = value;
      // One mark serves both collider switches and is set even if the value did not change.
      m_flagCollisionStale = true;
      // The scene asks only items with the collide flag for collision.
      if (value) {
        m_flags |= flagCollide;
      }
      return;
    case rowFreezeMesh:
      m_flagFreeze = value;
      // Releasing the freeze clears the built mark, so that a mesh kept from the frozen time does
      // not pass as current. Freezing leaves the mark as it is.
      if (!value) {
        m_flagBuilt = false;
      }
      return;
    case rowEnableBone:
      m_flagBone = value;
      if (value) {
        MarkMeshDirty();
      }
      return;
    case rowSortInstance: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_instancing.m_nSortingMode = value ? S3DItemInstancingSerializer::sortAll : S3DItemInstancingSerializer::sortNone;
      return;
    }
    default:
      // A command runs whatever the value; nothing is stored.
      if (IsEditorCommand(index)) {
        RunCommand(index);
      } else {
        ItemBasicSerializer::SetBooleanParameter(index, value);
      }
  }
}

void S3DMeshEditorSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null counts as empty text for the rows handled here, while the base class is passed the
  // original pointer.
  const char16_t* given = text != nullptr ? text : u"";
  if (const int32_t slot = MaterialSlotOf(index); slot >= 0) {
    // Resolving goes through all slots and marks the mesh dirty, so an unchanged name is left
    // alone.
    if (m_slots[slot].name.Compare(given) != 0) {
      m_slots[slot].name = given;
      ResolveMaterials();
    }
    return;
  }
  Editor::BuildParam& build = m_mesh.GetBuildParam();
  switch (index) {
    case rowMeshEditor:
      m_mesh.GetMeshRecord().SetText(given);
      // Loading reads the record, so the text has to be in it first. The collision was derived
      // from the old mesh and is marked stale.
      m_mesh.LoadMeshData(m_mesh.GetMeshRecord());
      m_flagCollisionStale = true;
      return;
    case rowPrimitiveType: {
      const int32_t kind = NameIndex(given, kPrimitiveNames, 4);
      // Both bits are cleared and the kind reset first, so triangle and unknown names need no
      // branch of their own. For example, edge sets both bits with kind 2, and line sets only
      // buildPrimitive with kind 2.
      build.flags &= ~(Editor::buildPrimitive | Editor::buildDistinctEdges);
      build.primitive = kPrimitiveTriangle;
      if (kind == 0) {
        build.flags |= Editor::buildPrimitive;
        build.primitive = kPrimitivePoint;
      } else if (kind == 1 || kind == 2) {
        build.flags |= Editor::buildPrimitive | (kind == 1 ? Editor::buildDistinctEdges : 0);
        build.primitive = kPrimitiveLine;
      }
      MarkMeshDirty();
      m_flagCollisionStale = true;
      return;
    }
    case rowEdgeMethod:
      // An unknown name gives -1 and changes nothing, unlike the primitive row above. The index is
      // stored without a shift, so all_flat puts 3 into the lowest bits, where the mask has to
      // lie.
      if (const int32_t method = NameIndex(given, kEdgeMethodNames, 4);
          method >= 0 && static_cast<uint32_t>(method) != (build.flags & Editor::buildEdgeMethodMask)) {
        build.flags = (build.flags & ~Editor::buildEdgeMethodMask) | static_cast<uint32_t>(method);
        MarkMeshDirty();
      }
      return;
    case rowDivMethod:
      if (const int32_t method = NameIndex(given, kDivMethodNames, 2);
          method >= 0 && static_cast<uint32_t>(method) != build.divisionMethod) {
        build.divisionMethod = static_cast<uint32_t>(method);
        MarkMeshDirty();
      }
      return;
    case rowBoneRef:
      if (m_strBoneRef.Compare(given) != 0) {
        m_strBoneRef = given;
        // Resolved at once; if there is no composition yet, only the name is kept.
        ResolveBoneReference();
      }
      return;
    case rowInstancing:
      m_instancing.SetInstanceTextParameter(given, this);
      m_flagCollisionStale = true;
      return;
    default: ItemBasicSerializer::SetCommandParameter(index, text);
  }
}

uint32_t S3DMeshEditorSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index == rowInstancing) {
    const uint32_t answer = m_instancing.SetInstanceBytesParameter(data, bytes, this);
    // A zero answer leaves the collision as it is, while the text form marks it stale every time.
    if (answer != 0) {
      m_flagCollisionStale = true;
    }
    return answer;
  }
  if (index != rowMeshEditor) {
    return ItemBasicSerializer::SetBinaryParameter(index, data, bytes);
  }
  // Null data is refused before the record is touched, so the present mesh survives.
  if (data == nullptr) {
    return 0;
  }
  m_mesh.GetMeshRecord().ReadBinary(data, bytes);
  m_mesh.LoadMeshData(m_mesh.GetMeshRecord());
  m_flagCollisionStale = true;
  return bytes;
}

bool S3DMeshEditorSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  // Appends to names in table order without clearing it. The strings are newly allocated and
  // handed over to names.
  auto list = [&names](const char16_t* const* values, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(values[i]));
    }
    return true;
  };
  switch (index) {
    case rowPrimitiveType: return list(kPrimitiveNames, 4);
    case rowEdgeMethod: return list(kEdgeMethodNames, 4);
    case rowDivMethod: return list(kDivMethodNames, 2);
    case rowBoneRef:
      // Offers the paths of the bone items in the composition. Without one the list stays empty,
      // but the row still counts as answered.
      if (Composition* composition = GetComposition()) {
        composition->ListItemPaths(names, &S3DBoneSerializer::m_RuntimeClass, u"");
      }
      return true;
    default: break;
  }
  // The material rows are tested after the switch, because they form a range and have no case of
  // their own.
  if (MaterialSlotOf(index) < 0) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  S3DMeshBufferItemSerializer::ListMaterialIds(GetComposer(), names);
  return true;
}

const char16_t* S3DMeshEditorSerializer::GetCategoryName(uint32_t category) {
  // Categories other than these two have no name here and give nullptr.
  switch (category) {
    case 0: return u"基本設定";
    case 1: return u"メッシュ";
    default: return nullptr;
  }
}

}  // namespace ZorvikGL
