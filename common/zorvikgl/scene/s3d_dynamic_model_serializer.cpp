// ZorvikGL::S3DDynamicModelSerializer: model and collision assets by id,
// marker collision, the pose value and its controllers, dynamic collision,
// the mode-3 reset and variant drawing into a multi-model target.
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_render_variant_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_controller.h"
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Runs a dynamic model as a scene item whose properties are set through numbered parameter rows. A
// model id leads to an instance in the embedded m_model, which SetModel shows and OnModelChanged
// announces to the controllers. Per frame, Update merges the controllers' pass bits,
// ApplyAnimators stacks the poses and UpdateBones carries bone changes over to the collision mesh.
// With a variant target named, the item does not draw its model itself; PrepareClass adds an
// instance to the target's model instead. Names may be set before they can be found, and
// ResolveReferences looks them up again.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDynamicModelSerializer, "ZorvikGL::S3DDynamicModelSerializer",
                               &S3DDynamicModelItem::m_RuntimeClass, &S3DDynamicModelSerializer::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// The get and set methods address these rows by index, so their order must agree with the row
// constants, counted on from the common item rows.
const Composer::PARAMETER_DESCRIPTOR kDynamicModelRows[] = {
    {u"model", Composer::typeSelector, 0x1005, u"モデル", nullptr, 0.0, 0.0},
    {u"collision", Composer::typeSelector, 0x1005, u"コリジョン", nullptr, 0.0, 0.0},
    {u"collider_flag", Composer::typeInteger, 0x1021, u"衝突フラグ",
     u"当たり判定の対象を判別するためのビット集合を指定する。\n"
     u"システム既定値として 0x01 が形状、0x02 が移動障壁として定義済み。\n"
     u"0x04 は当たり判定（敵）、0x08 は（敵）攻撃当たり判定、0x10 はイベント発生判定、0x20 "
     u"はボーン物理演算当たり判定、0x40 は物理演算障壁として推奨。\n"
     u"0x80 は未定義の予約領域で、0x0100 以上がユーザー領域である。",
     0.0, 0.0},
    {u"marker_collision", Composer::typeSelector, 0x1005, u"マーカー当たり判定", nullptr, 0.0, 0.0},
    {u"dynamic_collision", Composer::typeBoolean, 0x1001, u"動的なコリジョンモデル",
     u"true の場合、毎フレーム毎にボーン変型を当たり判定モデルに適用します。\n"
     u"false の場合にはボーン変型は無視し、一度だけ衝突判定バッファを作成し流用します。",
     0.0, 0.0},
    {u"pose", Composer::typePose, 0x1004, u"ポーズ", nullptr, 0.0, 0.0},
    {u"vdraw_target", Composer::typeSelector, 0x1004, u"バリアント描画", nullptr, 0.0, 0.0},
    {u"border_settings", Composer::typeBoolean, 0x2001, u"固有輪郭設定", nullptr, 0.0, 0.0},
    {u"border_color", Composer::typeColor, 0x2000, u"輪郭色", nullptr, 0.0, 0.0},
    {u"border_thickness_a", Composer::typeScalar, 0x2000, u"輪郭太さ（見かけ）", nullptr, 0.0, 0.0},
    {u"border_thickness_b", Composer::typeScalar, 0x2000, u"輪郭太さ（定数）", nullptr, 0.0, 0.0},
};
// Catches a row added on one side only. It compares counts, so two swapped rows would still pass.
static_assert(sizeof(kDynamicModelRows) / sizeof(kDynamicModelRows[0]) ==
              S3DDynamicModelSerializer::kDynamicModelRowCount - Composer::ItemCommonSerializer::kItemRowCount);

// The render class a variant is collected in ("prerender").
constexpr int kDynamicVariantClass = 2;
// 1 << 2 gives 4, the bit that ResolveVariantTarget sets and clears in m_maskExtraClass.
constexpr uint32_t kDynamicVariantClassBit = 1u << kDynamicVariantClass;
// The reset of mode 3: the physics step after it, seconds.
constexpr double kDynamicResetStep = 0.016667;

// The controllers' hooks that put their pass words into the item's mask.
constexpr uint32_t kDynamicPassHooks = Composer::Controller::flagPrepareClass | Composer::Controller::flagRender |
                                Composer::Controller::flagDraw;

// Rows (m11, m12, m13, x), (m21, m22, m23, y), (m31, m32, m33, z),
// (0, 0, 0, 1) in floats.
S4DMatrix VariantPlacementOf(const S3DMatrix& m, const S3DVector& p) {
  return {float(m.m11), float(m.m12), float(m.m13), float(p.x), float(m.m21), float(m.m22), float(m.m23), float(p.y),
          float(m.m31), float(m.m32), float(m.m33), float(p.z), 0.0f,         0.0f,         0.0f,         1.0f};
}

}  // namespace

// The position of a name is also its bit number in m_nMarkerKinds: "collision" is entry 2 and
// gives the mask 4. Reordering the names changes which markers are used. "nothing" is left out
// because it is represented by index -1.
const char16_t* const S3DDynamicModelSerializer::kMarkerKindNames[kMarkerKindCount] = {
    u"position", u"bone_collider", u"collision", u"collider", u"effector"};

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DDynamicModelSerializer::kDynamicModelTable = {
    &S3DSceneComposer::ItemCommonSerializer::kItemTable,
    kDynamicModelRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount, kDynamicModelRows};

S3DDynamicModelSerializer::S3DDynamicModelSerializer() : S3DDynamicModelSerializer(u"dynamic_model", &kDynamicModelTable) {}

S3DDynamicModelSerializer::S3DDynamicModelSerializer(const char16_t* tag,
                                                     const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE* table)
    : S3DSceneComposerItemJoin(tag, table) {
  // m_bVisible starts from the draw flag the base set, so the visible row and the flag agree
  // before anyone sets the row.
  m_bVisible = (m_flags & flagDraw) != 0;
  m_flags |= flagUpdate;
}

S3DDynamicModelSerializer::~S3DDynamicModelSerializer() {
  m_refVariantTarget.Detach();
  // The item part lets go of the embedded buffer before it goes.
  ReleaseModel();
}

VKLObject* S3DDynamicModelSerializer::CreateObject() {
  // The cast decides which base the object is seen through when it is returned as VKLObject.
  return static_cast<S3DScene::Item*>(new S3DDynamicModelSerializer);
}

const char* S3DDynamicModelSerializer::GetClassName() const { return "ZorvikGL::S3DDynamicModelSerializer"; }

// Gives the embedded buffer only while it is the one shown; a buffer passed to SetModel from
// elsewhere yields null.
S3DModelBuffer* S3DDynamicModelSerializer::GetOwnModel() { return m_pModel == &m_model ? &m_model : nullptr; }

S3DSceneComposer::ItemSerializer* S3DDynamicModelSerializer::GetVariantTarget() const {
  return m_refVariantTarget.Get();
}

// ---- the item

void S3DDynamicModelSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  // The base and the controllers are updated first, so the flags and pass words gathered below are
  // those of this frame.
  S3DDynamicModelItem::Update(scene, elapsedMs);
  UpdateControllers(scene, elapsedMs);
  uint32_t flags = 0;
  uint32_t passes = 0;
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    const S3DSceneComposer::Controller* controller = m_arrayControllers[i];
    if (controller != nullptr && controller->IsEnabled()) {
      flags |= controller->GetFlags();
      passes |= controller->GetExtraFlags();
    }
  }
  // The test is on the union of the flags: one enabled controller with a pass hook lets in the
  // pass words of all enabled ones. They are OR-ed in, which keeps the variant bit set by
  // ResolveVariantTarget.
  if ((flags & kDynamicPassHooks) != 0) {
    m_maskExtraClass |= passes;
  }
}

void S3DDynamicModelSerializer::PrepareClass(S3DScene* scene, int renderClass) {
  S3DDynamicModelItem::PrepareClass(scene, renderClass);
  if (renderClass == kDynamicVariantClass && !m_strVariantTarget.IsEmpty() && m_bVisible) {
    DrawVariant(scene);
  }
}

int S3DDynamicModelSerializer::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  // Decided by the name and not by the resolved reference, so an item whose target is not found
  // draws no model either. The listener still gets its call, and its result is returned; without a
  // listener the result is 0.
  if (!m_strVariantTarget.IsEmpty()) {
    return m_pListener != nullptr ? m_pListener->OnRender(scene, context, a, b) : 0;
  }
  return S3DDynamicModelItem::Render(scene, context, a, b);
}

void S3DDynamicModelSerializer::SetModel(S3DVertexBufferInterface* model) {
  // Read before m_pModel changes, because the same call below has to return the new buffer for the
  // comparison.
  S3DModelBuffer* previous = GetModelBuffer();
  m_pModel = model;
  // The old buffer's back reference is dropped only if it still points to this item; another item
  // may have attached itself to the buffer since, and its link must stay. Setting the same buffer
  // again detaches nothing.
  if (previous != nullptr && previous != GetModelBuffer() &&
      previous->m_refItem.GetTarget() == static_cast<S3DScene::Item*>(this)) {
    previous->m_refItem.Detach();
  }
  if (S3DModelBuffer* buffer = GetModelBuffer()) {
    buffer->m_refItem.Attach(static_cast<S3DScene::Item*>(this));
    m_flags |= flagPrepareFrame;
  }
}

void S3DDynamicModelSerializer::SetCollisionModel(S3DVertexBufferInterface* model, bool build) {
  m_pCollisionModel = model;
  // A null model still leads to a build when marker kinds are chosen, as the markers can supply
  // collision shapes without a separate model.
  if (build && (model != nullptr || m_nMarkerKinds != 0)) {
    BuildCollisionModel();
  }
}

void S3DDynamicModelSerializer::ApplyPoseValue(const S3DSceneComposer::POSE_PARAMETER& value, S3DModelBuffer* model,
                                               double weightA) {
  // Pose B is a blend on top of pose A, so without A nothing is applied, even if B is set. With
  // weightA 0.5 and dBlend 0.4, A is applied at 0.5 and B at 0.2, each at its own time.
  S3DModelPose* first = S3DSceneComposer::POSE_PARAMETER::PoseOf(value.hPose);
  if (first == nullptr || model == nullptr) {
    return;
  }
  first->ApplyTo(model, weightA, value.dTime);
  if (S3DModelPose* second = S3DSceneComposer::POSE_PARAMETER::PoseOf(value.hNextPose)) {
    second->ApplyTo(model, weightA * value.dBlend, value.dNextTime);
  }
}

void S3DDynamicModelSerializer::ApplyAnimators(S3DModelBuffer* model) {
  // The item's own pose goes in at full weight before the controllers, so each later step works on
  // the bones as the earlier ones left them. Changing the order changes the resulting pose.
  ApplyPoseValue(m_pose, model, 1.0);
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    auto* controller = vkl_cast<PoseConntoller>(m_arrayControllers[i]);
    if (controller != nullptr && controller->IsEnabled()) {
      controller->ApplyPose(this, model);
    }
  }
  S3DDynamicModelItem::ApplyAnimators(model);
}

void S3DDynamicModelSerializer::UpdateBones(S3DModelBuffer* model) {
  S3DDynamicModelItem::UpdateBones(model);
  // Comes after the base step, so the collision mesh is built from this frame's final bones.
  UpdateDynamicCollision(model);
}

void S3DDynamicModelSerializer::UpdateDynamicCollision(S3DModelBuffer* model) {
  auto* collision = m_pCollisionModel != nullptr ? vkl_cast<S3DModelBuffer>(m_pCollisionModel) : nullptr;
  if (!m_bDynamicCollision || collision == nullptr || model == nullptr) {
    return;
  }
  bool changed = false;
  {
    SSystem::SCriticalSection::Scope lock(model->m_csLock);
    // The dirty flag doubles as the sign that the pose has moved. If it is clear, the costly
    // rebuild below is skipped for this frame.
    if (model->m_fDirtyBoneMatrix) {
      model->UpdateBoneMatrices();
      changed = true;
    }
  }
  if (!changed) {
    return;
  }
  // When the displayed model is also the collision model, its matrices are already up to date and
  // only the rebuild remains.
  if (collision != model) {
    // The displayed model's lock is no longer held: the bones read here
    // change only on this thread, in the pose update above.
    SSystem::SCriticalSection::Scope lock(collision->m_csLock);
    for (unsigned i = 0; i < collision->m_mapBone.GetLength(); ++i) {
      S3DModelBoneSpace* target = collision->m_mapBone.GetValueAt(i);
      // Bones are matched by key, not by position, because the two models may hold different sets.
      // A collision bone with no counterpart keeps its own transform.
      S3DModelBoneSpace* source = model->FindBone(collision->m_mapBone.GetKeyAt(i));
      if (target != nullptr && source != nullptr) {
        target->m_transform.matRotation = source->m_transform.matRotation;
        target->m_transform.vPosition = source->m_transform.vPosition;
      }
    }
    // The transforms were written directly, so the flag is set by hand before the matrices are
    // computed from them.
    collision->m_fDirtyBoneMatrix = true;
    collision->UpdateBoneMatrices();
  }
  BuildCollisionModel();
}

void S3DDynamicModelSerializer::OnModelChanged(S3DModelBuffer* model) {
  S3DSceneComposer::Composition* composition = GetComposition();
  for (uint32_t i = 0; i < m_arrayControllers.GetLength(); ++i) {
    S3DSceneComposer::Controller* controller = m_arrayControllers[i];
    // Disabled controllers are told too, so they have the right library when they are enabled
    // again. Controllers of other kinds have no such hook and look their references up again
    // instead, which needs a composition.
    if (auto* poser = vkl_cast<PoseConntoller>(controller)) {
      poser->OnModelChanged(this, model);
    } else if (controller != nullptr && composition != nullptr) {
      controller->ResolveReferences(composition, this, 1);
    }
  }
}

// ---- variants

void S3DDynamicModelSerializer::DrawVariant(S3DScene* scene) {
  S3DSceneComposer::ItemSerializer* target = GetVariantTarget();
  auto* targetItem = target != nullptr ? vkl_cast<S3DScene::ModelItem>(target) : nullptr;
  // An instance needs a model on both sides: the target's to be added to and this item's to be
  // shown. An unresolved target ends here as well.
  if (targetItem == nullptr || m_pModel == nullptr || targetItem->GetModel() == nullptr) {
    return;
  }
  // A multi-model target can turn the variant away by its world position and sphere radius, before
  // any matrices or colours are worked out.
  if (auto* multi = vkl_cast<S3DMultiModelSerializer>(target)) {
    S3DMatrix global;
    S3DVector origin;
    GetGlobalTransformation(&global, &origin);
    S3DVector centre{0.0, 0.0, 0.0};
    if (multi->CullsVariant(scene, origin, m_pModel->GetCircumscribedSphere(&centre))) {
      return;
    }
  }
  S3DMatrix matrix;
  S3DVector position;
  // The placement is relative to the target, since the instance becomes part of the target's model
  // and moves with it.
  target->GetRelativeTransformation(matrix, position, this);
  ZGLColorEffect effect;
  GetColorEffect(&effect);
  // Transparency runs opposite to alpha: 64 gives 191, so the top byte of the colour is 0xBF.
  // Values above 255 are clamped to alpha 0 and do not wrap round.
  const int32_t alpha = std::clamp(255 - int32_t(m_transform.nTransparency), 0, 255);
  const S3DVertexColorPair color{(effect.rgbMul & 0x00FFFFFFu) | (uint32_t(alpha) << 24), effect.rgbAdd};
  const S4DMatrix placement = VariantPlacementOf(matrix, position);
  // Stays null when the inner buffer is not a variant buffer; the instance is then still added,
  // with its placement and colour.
  S3DVertexVariantBuffer* variant = nullptr;
  if (S3DModelBuffer* buffer = GetModelBuffer()) {
    SSystem::SCriticalSection::Scope lock(buffer->m_csLock);
    // The bone matrices are brought up to date under the model's lock before the variant buffer is
    // fetched, so the instance shows the current pose.
    if (buffer->m_fDirtyBoneMatrix) {
      buffer->UpdateBoneMatrices();
    }
    if (auto* inner = vkl_cast<S3DRenderVariantBuffer>(buffer->GetInnerBuffer())) {
      variant = inner->GetVariantBuffer();
    }
  }
  targetItem->GetModel()->AddInstanceVariant(variant, &placement, &color);
}

bool S3DDynamicModelSerializer::ResolveVariantTarget() {
  // No name means no variant drawing, which counts as resolved: the pass bit and the old reference
  // go and the result is true.
  if (m_strVariantTarget.IsEmpty()) {
    m_maskExtraClass &= ~kDynamicVariantClassBit;
    m_refVariantTarget.Detach();
    return true;
  }
  // Set before the lookup, so the item already takes part in the variant pass while its target is
  // missing; DrawVariant does nothing until a later lookup succeeds.
  m_maskExtraClass |= kDynamicVariantClassBit;
  S3DSceneComposer::Composition* composition = GetComposition();
  if (composition == nullptr) {
    return false;
  }
  S3DSceneComposer::ItemSerializer* found = composition->FindItem(m_strVariantTarget.GetString());
  if (found == static_cast<S3DSceneComposer::ItemSerializer*>(this)) {
    // Drawing into itself would append a variant per frame to its own
    // model and never draw them.
    found = nullptr;
  }
  if (found != nullptr) {
    m_refVariantTarget = found;
  } else {
    m_refVariantTarget.Detach();
  }
  return found != nullptr;
}

// ---- assets

void S3DDynamicModelSerializer::LoadModel() {
  // An empty id stops showing the model but leaves the data in m_model. Controllers are told only
  // if something was shown.
  if (m_strModel.IsEmpty()) {
    if (m_pModel != nullptr) {
      SetModel(nullptr);
      OnModelChanged(nullptr);
    }
    return;
  }
  S3DSceneComposer* document = GetComposer();
  if (document == nullptr) {
    return;
  }
  S3DModelBuffer* asset = document->GetAssetModel(m_strModel.GetString());
  // Both tests are needed. After the id was emptied, m_model can still have this asset as its
  // master while m_pModel is null, and the model must then be shown again. If both hold, returning
  // here keeps the running pose and physics, so ResolveReferences may call this repeatedly.
  if (asset != nullptr && (asset == m_model.GetMaster() && m_pModel == &m_model)) {
    return;
  }
  if (asset == nullptr && m_pModel == nullptr) {
    return;
  }
  // InstantiateFrom returns 0 on success. Any other result, or a missing asset while a model is
  // shown, falls through to the unloading below.
  if (asset != nullptr && asset != &m_model && m_model.InstantiateFrom(asset) == 0) {
    SetModel(&m_model);
    ResetPhysics();
    // The instance's own library is emptied; pose lookups go through GetRootModel and so use the
    // master's.
    m_model.m_libPose.RemoveAllLibraries();
    if (m_nMarkerKinds != 0) {
      BuildCollisionModel();
    }
    // Announced last, when the buffer is shown and ready, because the controllers take their pose
    // library from it during this call.
    OnModelChanged(&m_model);
    return;
  }
  // The buffer is taken off display before it is emptied. The null announcement then makes pose
  // sequencers fall back to the document's library.
  SetModel(nullptr);
  m_model.ClearBuffer();
  m_model.m_libPose.RemoveAllLibraries();
  OnModelChanged(nullptr);
}

void S3DDynamicModelSerializer::LoadCollisionModel() {
  if (m_strCollision.IsEmpty()) {
    // Passing null with build set keeps marker collision working without a collision asset.
    SetCollisionModel(nullptr, true);
    return;
  }
  if (S3DSceneComposer* document = GetComposer()) {
    SetCollisionModel(document->GetAssetModel(m_strCollision.GetString()), true);
  }
}

void S3DDynamicModelSerializer::SetMarkerCollision(const char16_t* name) {
  // The earlier choice is cleared and its shapes are built away first. A name that matches no
  // kind, "nothing" included, therefore ends with index -1 and no marker bits. "collider" ends
  // with index 3 and mask 8, after a second build.
  m_nMarkerCollision = -1;
  if (m_nMarkerKinds != 0) {
    m_nMarkerKinds = 0;
    BuildCollisionModel();
  }
  for (uint32_t kind = 0; kind < kMarkerKindCount; ++kind) {
    if (SSystem::SString(kMarkerKindNames[kind]).Compare(name) == 0) {
      m_nMarkerCollision = int32_t(kind);
      m_nMarkerKinds = 1u << kind;
      BuildCollisionModel();
      return;
    }
  }
}

void S3DDynamicModelSerializer::ApplyVisibility() {
  // A variant keeps the draw flag: the scene gives its passes only to items
  // that draw or collide, and the variant is handed over in a pass. Its
  // Render then draws nothing but the controllers' hook.
  if (m_bVisible) {
    m_flags |= flagDraw;
  } else {
    m_flags &= ~flagDraw;
  }
}

// ---- parameters

S3DVector S3DDynamicModelSerializer::GetVectorParameter(uint32_t index) {
  if (index == rowBorderColor) {
    // Red is in the high byte: 0x336699 reads as (51, 102, 153).
    return {double((m_rgbOutline >> 16) & 0xFF), double((m_rgbOutline >> 8) & 0xFF), double(m_rgbOutline & 0xFF)};
  }
  return ItemCommonSerializer::GetVectorParameter(index);
}

void S3DDynamicModelSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowBorderColor) {
    ZGLColor::FromVector(m_rgbOutline, value);
    return;
  }
  ItemCommonSerializer::SetVectorParameter(index, value);
}

double S3DDynamicModelSerializer::GetScalarParameter(uint32_t index) {
  if (index == rowBorderThicknessA || index == rowBorderThicknessB) {
    // Row A gives element 0 and row B element 1, which relies on the two rows being neighbours.
    return m_fpOutline[index - rowBorderThicknessA];
  }
  return ItemCommonSerializer::GetScalarParameter(index);
}

void S3DDynamicModelSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index == rowBorderThicknessA || index == rowBorderThicknessB) {
    m_fpOutline[index - rowBorderThicknessA] = float(value);
    return;
  }
  ItemCommonSerializer::SetScalarParameter(index, value);
}

int32_t S3DDynamicModelSerializer::GetIntegerParameter(uint32_t index) {
  if (index == rowColliderFlag) {
    return int32_t(m_nCollisionCategory);
  }
  return ItemCommonSerializer::GetIntegerParameter(index);
}

void S3DDynamicModelSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowColliderFlag) {
    m_nCollisionCategory = uint32_t(value);
    return;
  }
  ItemCommonSerializer::SetIntegerParameter(index, value);
}

bool S3DDynamicModelSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowVisible: return m_bVisible;
    case rowDynamicCollision: return m_bDynamicCollision;
    case rowBorderSettings: return m_bOutline;
    default: return ItemCommonSerializer::GetBooleanParameter(index);
  }
}

void S3DDynamicModelSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowVisible:
      m_bVisible = value;
      ApplyVisibility();
      return;
    case rowDynamicCollision: m_bDynamicCollision = value; return;
    case rowBorderSettings: m_bOutline = value; return;
    default: ItemCommonSerializer::SetBooleanParameter(index, value);
  }
}

const char16_t* S3DDynamicModelSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowModel: return m_strModel.GetString();
    case rowCollision: return m_strCollision.GetString();
    case rowVariantTarget: return m_strVariantTarget.GetString();
    // The range check turns index -1 into "nothing", a text that SetMarkerCollision maps back to
    // -1.
    case rowMarkerCollision:
      return m_nMarkerCollision >= 0 && m_nMarkerCollision < int32_t(kMarkerKindCount)
                 ? kMarkerKindNames[m_nMarkerCollision]
                 : u"nothing";
    case rowPose:
      if (m_strPose.IsEmpty()) {
        FormatPoseText(m_strPose, m_pose);
      }
      return m_strPose.GetString();
    default: return ItemCommonSerializer::GetCommandParameter(index);
  }
}

void S3DDynamicModelSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  const char16_t* value = text != nullptr ? text : u"";
  switch (index) {
    case rowModel:
      // An unchanged id does not load again here; a fresh attempt with the same id comes through
      // ResolveReferences.
      if (m_strModel.Compare(value) != 0) {
        m_strModel = value;
        LoadModel();
      }
      return;
    case rowCollision:
      if (m_strCollision.Compare(value) != 0) {
        m_strCollision = value;
        LoadCollisionModel();
      }
      return;
    case rowMarkerCollision: SetMarkerCollision(value); return;
    case rowPose:
      // The text is stored whether or not its names were found, so ReparsePose can retry once the
      // model with those poses is loaded.
      ParsePoseText(m_pose, value);
      m_strPose = value;
      return;
    case rowVariantTarget:
      if (m_strVariantTarget.Compare(value) != 0) {
        m_strVariantTarget = value;
        ApplyVisibility();
        // The result is not needed here: a target that does not exist yet is looked up again by
        // ResolveReferences with bit 2.
        ResolveVariantTarget();
      }
      return;
    default: ItemCommonSerializer::SetCommandParameter(index, text);
  }
}

S3DSceneComposer::POSE_PARAMETER S3DDynamicModelSerializer::GetPoseParameter(uint32_t index) {
  return index == rowPose ? m_pose : ItemCommonSerializer::GetPoseParameter(index);
}

void S3DDynamicModelSerializer::SetPoseParameter(uint32_t index, const S3DSceneComposer::POSE_PARAMETER& value) {
  if (index != rowPose) {
    ItemCommonSerializer::SetPoseParameter(index, value);
    return;
  }
  m_pose = value;
  // Drops the text of the old value; GetCommandParameter formats a new one when asked, and
  // ReparsePose cannot bring the old pose back.
  m_strPose.Empty();
}

bool S3DDynamicModelSerializer::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowModel:
    case rowCollision:
      if (S3DSceneComposer* document = GetComposer()) {
        document->ListAssetIds(names, &S3DModelBuffer::m_RuntimeClass);
      }
      return true;
    case rowMarkerCollision:
      names.Add(new SSystem::SString(u"nothing"));
      for (const char16_t* name : kMarkerKindNames) {
        names.Add(new SSystem::SString(name));
      }
      return true;
    case rowPose:
      // Lists from the same two places, in the same order, in which poses are looked up: the
      // model's root library, then the document's.
      if (S3DModelBuffer* model = GetModelBuffer()) {
        S3DSceneComposer::ResourceAssets::ListFolderEntryIds(names, model->GetRootModel()->m_libPose);
      }
      if (S3DSceneComposer* document = GetComposer()) {
        if (S3DModelPoseLibrary* poses = document->GetPoseLibrary()) {
          S3DSceneComposer::ResourceAssets::ListFolderEntryIds(names, *poses);
        }
      }
      return true;
    case rowVariantTarget:
      if (S3DSceneComposer::Composition* composition = GetComposition()) {
        composition->ListItemPaths(names, &S3DDynamicModelSerializer::m_RuntimeClass, nullptr);
      }
      return true;
    default: return ItemCommonSerializer::GetParameterEnumeration(index, names);
  }
}

bool S3DDynamicModelSerializer::IsParameterValidation(uint32_t index) {
  return index != rowFreeToon && index != rowFreeBorder;
}

const char16_t* S3DDynamicModelSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0: return u"基本設定";
    case 1: return u"モデル設定";
    case 2: return u"輪郭描画設定";
    default: return nullptr;
  }
}

// ---- poses

S3DModelPoseLibrary* S3DDynamicModelSerializer::GetPoseLibrary() {
  // The root model is asked because an instance's own library is emptied on loading.
  if (S3DModelBuffer* model = GetModelBuffer()) {
    return &model->GetRootModel()->m_libPose;
  }
  return ItemCommonSerializer::GetPoseLibrary();
}

// The model's library comes first, so its pose hides one of the same name that the common part
// would find.
uint32_t S3DDynamicModelSerializer::FindPose(const char16_t* name) {
  if (S3DModelBuffer* model = GetModelBuffer()) {
    if (S3DModelPose* pose = model->GetRootModel()->m_libPose.FindPose(name, false)) {
      return S3DSceneComposer::POSE_PARAMETER::HandleOf(pose);
    }
  }
  return ItemCommonSerializer::FindPose(name);
}

bool S3DDynamicModelSerializer::GetPoseName(SSystem::SString& out, uint32_t pose) {
  S3DModelBuffer* model = GetModelBuffer();
  // Handle 0 stands for no pose and goes straight to the common part. Otherwise the search order
  // is that of FindPose, so a name given out here leads back to the same library.
  const S3DModelPose* target = pose != 0 ? S3DSceneComposer::POSE_PARAMETER::PoseOf(pose) : nullptr;
  if (model != nullptr && target != nullptr) {
    if (const char16_t* name = model->GetRootModel()->m_libPose.FindPoseId(target, false)) {
      out = name;
      return true;
    }
  }
  return ItemCommonSerializer::GetPoseName(out, pose);
}

S3DVertexBufferInterface* S3DDynamicModelSerializer::GetModel() { return m_pModel; }

// Null until a collision mesh has been built, so callers must be ready for an item without a
// collider.
S3DCollider* S3DDynamicModelSerializer::GetCollider() { return m_bCollisionBuilt ? &GetCollisionMesh() : nullptr; }

void S3DDynamicModelSerializer::ReparsePose() {
  if (m_pose.hPose == 0 && m_strPose.IsEmpty()) {
    return;
  }
  // Handles alone cannot follow a changed library. The value is put into text if it has none and
  // parsed again, which finds the poses by name.
  if (m_strPose.IsEmpty()) {
    FormatPoseText(m_strPose, m_pose);
  }
  ParsePoseText(m_pose, m_strPose.GetString());
}

uint32_t S3DDynamicModelSerializer::ResolveReferences(S3DSceneComposer::Composition* composition, uint32_t flags) {
  if ((flags & 1) != 0) {
    // The model has to be loaded before the pose text is parsed, because pose names are searched
    // in its library first.
    LoadModel();
    LoadCollisionModel();
    ReparsePose();
  }
  bool missing = false;
  if ((flags & 2) != 0) {
    missing = !ResolveVariantTarget();
  }
  const uint32_t result = ItemCommonSerializer::ResolveReferences(composition, flags);
  // Bit 2 in the result reports that the variant target is still missing, in addition to whatever
  // the common part reports.
  return missing ? (result | 2) : result;
}

void S3DDynamicModelSerializer::OnTimelineSeek(double frame, int32_t mode) {
  ItemCommonSerializer::OnTimelineSeek(frame, mode);
  if (mode != 3) {
    return;
  }
  // The four values form one reset request and are changed under the scene lock, so other code
  // holding that lock cannot see half of it. The step of 0.016667 s is one frame at 60 frames per
  // second.
  LockScene(SSystem::WAIT_INFINITE);
  m_nElapsed = 0;
  m_bResetRequest = 1;
  m_nWarmUpSteps = 0;
  m_rWarmUpStep = kDynamicResetStep;
  UnlockScene();
}

}  // namespace ZorvikGL
