// ZorvikGL::S3DBoneSerializer: the bone's rows, its material reference and
// what the document keeps of it.
#include "common/zorvikgl/scene/s3d_bone_serializer.h"

#include <cstring>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBoneSerializer, "ZorvikGL::S3DBoneSerializer",
                               &S3DSceneComposer::SpaceSerializer::m_RuntimeClass, &S3DBoneSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;
using BoneMaterial = S3DBonePhysMaterialSerializer;

constexpr uint32_t kBoneRow = C::attrConstant2;
// Commands and pose references share category 4, the last name GetCategoryName returns.
constexpr uint32_t kBoneCommand = C::attrCategory4 | C::attrConstant | C::attrEditorCommand;
constexpr uint32_t kBoneReference = C::attrCategory4 | C::attrConstant | C::attrStringEnumeration;
// The pose library asset kind.
constexpr unsigned kBonePoseLibraryKind = 5;
// The bit of the reference pass that follows the reading of a document.
constexpr uint32_t kBoneResolveAfterRead = 0x2;

// Position decides the row number: these twelve rows follow the space's own and must stay in the
// order of the enumerators from rowBoneHandle (30) to rowPhysMaterialRef (41). The accessors
// switch on those numbers, so a row moved here without its enumerator would read and write another
// field.
constexpr C::PARAMETER_DESCRIPTOR kBoneHeadRows[] = {
    {u"bone_handle", C::typePosition, kBoneRow, u"ボーンハンドル", nullptr, 0.0, 1.0},
    {u"enable_bend_dir", C::typeBoolean, kBoneRow, u"IK曲げ方向有効", nullptr, 0.0, 1.0},
    {u"use_parent_axis", C::typeBoolean, kBoneRow, u"IK親ボーン回転軸", nullptr, 0.0, 1.0},
    {u"ik_terminate_flag", C::typeBoolean, kBoneRow, u"IK終端フラグ",
     u"IKで曲げる際にこのボーンより親のボーンへは影響しない", 0.0, 1.0},
    {u"bend_dir", C::typeDirection, kBoneRow, u"IK曲げ方向",
     u"IKで曲げる際にボーンハンドルとの内積がプラス方向になるように曲げる。\n"
     u"「IK親ボーン回転軸」が有効の場合、親ボーンの回転軸としても使用する。",
     0.0, 1.0},
    {u"bend_max_angle", C::typeScalar, C::attrCategory2 | C::attrUIScalarSlider, u"IK曲げ最大角 [deg]", nullptr,
     1.0, 180.0},
    {u"bend_weight", C::typeScalar, C::attrCategory2 | C::attrUIScalarSlider, u"IK曲げ重み",
     u"IKで曲げる際の曲がりやすさ（0.0の時IKで曲げない）", 0.0, 1.0},
    {u"org_matrix4", C::typeMatrix4, kBoneRow, u"元ボーン行列", nullptr, 0.0, 1.0},
    {u"enable_physics", C::typeBoolean, C::attrConstant2 | C::attrDynamicValidation, u"物理演算有効", nullptr, 0.0,
     1.0},
    {u"disable_bone_col", C::typeBoolean, kBoneRow, u"当たり判定無効", nullptr, 0.0, 1.0},
    {u"pose_weight", C::typeScalar, C::attrCategory2 | C::attrUIScalarSlider, u"ポーズ適用度",
     u"物理演算などの他処理よりタイムライン上のポーズを優先する適用度", 0.0, 1.0},
    {u"phys_material_ref", C::typeSelector, C::attrConstant2 | C::attrStringEnumeration | C::attrDynamicValidation,
     u"物理演算パラメータ", nullptr, 0.0, 1.0},
};

// These eight rows take the numbers 53 to 60, in the order of the enumerators from rowRefPoseLib
// on. The commands must stay together at the end, since the boolean accessors test them as one
// range.
constexpr C::PARAMETER_DESCRIPTOR kBoneTailRows[] = {
    {u"param_ref_pose_lib", C::typeSelector, kBoneReference, u"参照ポーズライブラリ", nullptr, 0.0, 1.0},
    {u"param_cmd_pose_id", C::typeSelector, kBoneReference, u"ポーズ名", nullptr, 0.0, 1.0},
    {u"cmd_reset_matrix", C::typeBoolean, kBoneCommand, u"ボーン行列リセット", nullptr, 0.0, 1.0},
    {u"cmd_reverse_bone", C::typeBoolean, kBoneCommand | C::attrDynamicValidation, u"ボーン左右反転", nullptr, 0.0,
     1.0},
    {u"cmd_apply_ref_phys_params", C::typeBoolean, kBoneCommand | C::attrDynamicValidation,
     u"参照物理演算マテリアルをボーンに反映", nullptr, 0.0, 1.0},
    {u"cmd_copy_phys_params", C::typeBoolean, kBoneCommand | C::attrDynamicValidation,
     u"子ボーンへ物理演算パラメータを複製", nullptr, 0.0, 1.0},
    {u"cmd_register_pose", C::typeBoolean, kBoneCommand, u"ポーズ登録", nullptr, 0.0, 1.0},
    {u"cmd_restore_pose", C::typeBoolean, kBoneCommand, u"ポーズ展開", nullptr, 0.0, 1.0},
};

constexpr size_t kBoneHeadCount = sizeof(kBoneHeadRows) / sizeof(kBoneHeadRows[0]);
constexpr size_t kBoneTailCount = sizeof(kBoneTailRows) / sizeof(kBoneTailRows[0]);

// Joins the head rows, the physics rows and the tail rows into one array at compile time. The
// physics rows come from the material class, so a bone and a material describe the record with the
// same rows.
constexpr std::array<C::PARAMETER_DESCRIPTOR, S3DBoneSerializer::kBoneRowCount - C::SpaceSerializer::kSpaceRowCount>
BoneRows() {
  std::array<C::PARAMETER_DESCRIPTOR, S3DBoneSerializer::kBoneRowCount - C::SpaceSerializer::kSpaceRowCount> rows{};
  // The text is the help for the exclusion mask; its statement that 0 collides with everything
  // matches CollideTip, which adds no class exclusion for a zero word.
  const auto physics = BoneMaterial::PhysRows(
      C::attrCategory3, u"当たり判定の対象から除外するクラスのビットマスク\n０の時には全てに当たり判定有効");
  size_t at = 0;
  for (const C::PARAMETER_DESCRIPTOR& row : kBoneHeadRows) {
    rows[at++] = row;
  }
  for (const C::PARAMETER_DESCRIPTOR& row : physics) {
    rows[at++] = row;
  }
  for (const C::PARAMETER_DESCRIPTOR& row : kBoneTailRows) {
    rows[at++] = row;
  }
  return rows;
}

constexpr auto kBoneRows = BoneRows();
// Checks the number of rows but not their order. A row added to a list without raising
// kBoneRowCount stops the build here; two swapped rows do not.
static_assert(kBoneHeadCount + BoneMaterial::kPhysRowCount + kBoneTailCount == kBoneRows.size());
// Pins the first physics row and the last command, so an enumerator inserted between or before
// them is noticed.
static_assert(S3DBoneSerializer::rowPhysFirst == 42 && S3DBoneSerializer::rowCmdRestorePose == 60);

// Covers 42 to 51. The mask at 52 is left out because it is an integer and goes through the
// integer accessors.
bool IsBonePhysScalar(uint32_t index) {
  return index >= S3DBoneSerializer::rowPhysFirst && index < S3DBoneSerializer::rowPhysMask;
}

}  // namespace

// The table links to the space's table and counts just the rows added here, so row 30 is the first
// entry of kBoneRows.
const C::PARAMETER_DESCRIPTOR_TABLE S3DBoneSerializer::kBoneTable = {&SpaceSerializer::kSpaceTable,
                                                                     kBoneRowCount - kSpaceRowCount, kBoneRows.data()};

S3DBoneSerializer::S3DBoneSerializer() : SpaceSerializer(u"bone_space", &kBoneTable) {}

S3DBoneSerializer::~S3DBoneSerializer() = default;

// The cast through S3DScene::Space states which base the returned VKLObject pointer is reached by.
VKLObject* S3DBoneSerializer::CreateObject() { return static_cast<S3DScene::Space*>(new S3DBoneSerializer); }

// The link is held as a general item, so its class is checked again on each call; an empty link
// gives null.
S3DBonePhysMaterialSerializer* S3DBoneSerializer::GetPhysMaterial() const {
  ItemSerializer* item = m_refPhysMaterial.Get();
  return item != nullptr ? vkl_cast<S3DBonePhysMaterialSerializer>(item) : nullptr;
}

// Looks at the immediate parent alone. A bone under an ordinary space counts as a root, even with
// another bone higher up, and StepPhysics then passes no reaction on.
S3DBoneSerializer* S3DBoneSerializer::GetParentBone() {
  S3DScene::Space* parent = GetParentSpace();
  return parent != nullptr ? vkl_cast<S3DBoneSerializer>(parent) : nullptr;
}

// Counts direct children; bones further down belong to their own parents' counts.
unsigned S3DBoneSerializer::GetChildBoneCount() const {
  unsigned count = 0;
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    count += vkl_cast<S3DBoneSerializer>(GetChildSpace(i)) != nullptr ? 1 : 0;
  }
  return count;
}

// The index counts bones and passes over other spaces. With the children space, A, B and index 1,
// the space is skipped, A lowers the index to 0 and B is returned. An index past the last bone
// gives null.
S3DBoneSerializer* S3DBoneSerializer::GetChildBone(unsigned index) const {
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    if (S3DBoneSerializer* bone = vkl_cast<S3DBoneSerializer>(GetChildSpace(i))) {
      if (index-- == 0) {
        return bone;
      }
    }
  }
  return nullptr;
}

void S3DBoneSerializer::ResolvePhysMaterial(bool copyValues) {
  // The old link is dropped before the search, so a path that finds nothing leaves no link to the
  // previous material, which the setters would otherwise go on writing to.
  m_refPhysMaterial.Detach();
  Composition* composition = m_strPhysMaterial.IsEmpty() ? nullptr : GetComposition();
  ItemSerializer* item = composition != nullptr ? composition->FindItem(m_strPhysMaterial.GetString()) : nullptr;
  // A path may name an item of another class; such an item is not linked.
  if (item != nullptr && vkl_cast<S3DBonePhysMaterialSerializer>(item) != nullptr) {
    m_refPhysMaterial.Attach(item);
  }
  if (!copyValues) {
    return;
  }
  // A material item is preferred to a preset of the same name. A preset is copied without a link,
  // so later edits of the bone's values stay with the bone.
  if (S3DBonePhysMaterialSerializer* material = GetPhysMaterial()) {
    m_params = material->GetPhysParams();
  } else if (const S3DBonePhysicsParameter* preset = BoneMaterial::FindPreset(m_strPhysMaterial.GetString())) {
    m_params = *preset;
  }
}

void S3DBoneSerializer::UpdateParameters(double frame, int32_t mode) {
  // After a jump the frame may stand far from where it was, which the next step would take for a
  // huge velocity. Clearing the flag makes StepPhysics start again from the handle; the shown
  // rotation is kept until then.
  if (mode == S3DSceneComposer::seekJumpReset) {
    m_state.initialised = false;
  }
  SpaceSerializer::UpdateParameters(frame, mode);
}

uint32_t S3DBoneSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = SpaceSerializer::ResolveReferences(composition, flags);
  // The values are not copied here, because the bone has a record of its own that may differ from
  // the material's and must survive relinking.
  if ((flags & kBoneResolveAfterRead) != 0) {
    ResolvePhysMaterial(false);
  }
  return result;
}

// ---- parameters

S3DVector S3DBoneSerializer::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowBoneHandle:
      return m_vHandle;
    case rowBendDir:
      return m_vBendDir;
    default:
      return SpaceSerializer::GetVectorParameter(index);
  }
}

double S3DBoneSerializer::GetScalarParameter(uint32_t index) {
  // The physics rows map to the record by offset: row 45 is scalar 3. The setter uses the same
  // mapping.
  if (IsBonePhysScalar(index)) {
    return BoneMaterial::PhysScalar(m_params, index - rowPhysFirst);
  }
  switch (index) {
    case rowBendMaxAngle:
      return m_fBendMaxAngle;
    case rowBendWeight:
      return m_fBendWeight;
    case rowPoseWeight:
      return m_fPoseWeight;
    default:
      return SpaceSerializer::GetScalarParameter(index);
  }
}

int32_t S3DBoneSerializer::GetIntegerParameter(uint32_t index) {
  // The stored word and the row's value are different forms; ExclusionMask converts on reading and
  // ExclusionWord on writing.
  return index == rowPhysMask ? BoneMaterial::ExclusionMask(m_params.ex_flags1)
                              : SpaceSerializer::GetIntegerParameter(index);
}

bool S3DBoneSerializer::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowEnableBendDir:
      return m_flagBendDir;
    case rowUseParentAxis:
      return m_flagParentAxis;
    case rowIKTerminate:
      return m_flagIKTerminate;
    case rowEnablePhysics:
      return m_flagPhysics;
    case rowDisableBoneCol:
      return m_flagNoCollision;
    default:
      // Commands hold no state, so rows 55 to 60 read as false.
      return index >= rowCmdResetMatrix && index <= rowCmdRestorePose ? false
                                                                      : SpaceSerializer::GetBooleanParameter(index);
  }
}

const char16_t* S3DBoneSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowPhysMaterialRef:
      return m_strPhysMaterial.GetString();
    case rowRefPoseLib:
      return m_strRefPoseLib.GetString();
    case rowPoseId:
      return m_strPoseId.GetString();
    default:
      return SpaceSerializer::GetCommandParameter(index);
  }
}

uint32_t S3DBoneSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index != rowOrgMatrix4) {
    return SpaceSerializer::GetBinaryParameter(buffer, bytes, index);
  }
  // The size must match exactly, 16 doubles; otherwise nothing is copied and 0 is returned.
  // SetBinaryParameter keeps the same rule.
  if (buffer == nullptr || bytes != kOrgMatrixBytes) {
    return 0;
  }
  std::memcpy(buffer, m_orgMatrix, kOrgMatrixBytes);
  return kOrgMatrixBytes;
}

void S3DBoneSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowBoneHandle:
      m_vHandle = value;
      return;
    case rowBendDir:
      m_vBendDir = value;
      return;
    default:
      SpaceSerializer::SetVectorParameter(index, value);
  }
}

void S3DBoneSerializer::SetScalarParameter(uint32_t index, double value) {
  if (IsBonePhysScalar(index)) {
    BoneMaterial::PhysScalar(m_params, index - rowPhysFirst) = value;
    // The edit also goes to the linked material, so the two stay equal in this field. Other bones
    // linked to that material hold their own copies, which this does not touch.
    if (S3DBonePhysMaterialSerializer* material = GetPhysMaterial()) {
      BoneMaterial::PhysScalar(material->GetPhysParams(), index - rowPhysFirst) = value;
    }
    return;
  }
  switch (index) {
    case rowBendMaxAngle:
      m_fBendMaxAngle = value;
      return;
    case rowBendWeight:
      m_fBendWeight = value;
      return;
    case rowPoseWeight:
      m_fPoseWeight = value;
      return;
    default:
      SpaceSerializer::SetScalarParameter(index, value);
  }
}

void S3DBoneSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index != rowPhysMask) {
    SpaceSerializer::SetIntegerParameter(index, value);
    return;
  }
  // The converted word is stored first and then handed to the material, so both hold the same
  // form.
  m_params.ex_flags1 = BoneMaterial::ExclusionWord(value);
  if (S3DBonePhysMaterialSerializer* material = GetPhysMaterial()) {
    material->GetPhysParams().ex_flags1 = m_params.ex_flags1;
  }
}

void S3DBoneSerializer::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowEnableBendDir:
      m_flagBendDir = value;
      return;
    case rowUseParentAxis:
      m_flagParentAxis = value;
      return;
    case rowIKTerminate:
      m_flagIKTerminate = value;
      return;
    case rowEnablePhysics:
      // Turning physics on starts the tip afresh.
      if (!m_flagPhysics) {
        m_state.initialised = false;
      }
      m_flagPhysics = value;
      return;
    case rowDisableBoneCol:
      m_flagNoCollision = value;
      return;
    default:
      // The write itself is the trigger; the value is not looked at.
      if (index >= rowCmdResetMatrix && index <= rowCmdRestorePose) {
        RunCommand(index);
        return;
      }
      SpaceSerializer::SetBooleanParameter(index, value);
  }
}

void S3DBoneSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // A null text counts as empty for the bone's own rows, while the base class receives the pointer
  // as it came.
  const char16_t* value = text != nullptr ? text : u"";
  switch (index) {
    case rowPhysMaterialRef:
      // Setting the same reference again must not copy the record, or values edited since would be
      // lost. A new reference may overwrite rows 42 to 52, so a caller that sets both should set
      // the reference first.
      if (m_strPhysMaterial == value) {
        return;
      }
      m_strPhysMaterial = value;
      ResolvePhysMaterial(true);
      return;
    case rowRefPoseLib:
      m_strRefPoseLib = value;
      return;
    case rowPoseId:
      m_strPoseId = value;
      return;
    default:
      SpaceSerializer::SetCommandParameter(index, text);
  }
}

uint32_t S3DBoneSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index != rowOrgMatrix4) {
    return SpaceSerializer::SetBinaryParameter(index, data, bytes);
  }
  if (data == nullptr || bytes != kOrgMatrixBytes) {
    return 0;
  }
  std::memcpy(m_orgMatrix, data, kOrgMatrixBytes);
  return kOrgMatrixBytes;
}

bool S3DBoneSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowPhysMaterialRef: {
      // The empty entry lets the user choose no material. Presets follow, then the material items
      // of the composition; without a composition the list ends at the presets.
      names.Add(new SSystem::SString(u""));
      for (const BoneMaterial::Preset& preset : BoneMaterial::kPresets) {
        names.Add(new SSystem::SString(preset.name));
      }
      if (Composition* composition = GetComposition()) {
        composition->ListItemPaths(names, &S3DBonePhysMaterialSerializer::m_RuntimeClass, nullptr);
      }
      return true;
    }
    case rowRefPoseLib:
      // Without a composer the list gets no entries, but the row still reports that it has an
      // enumeration.
      if (S3DSceneComposer* document = GetComposer()) {
        document->GetAssets().ListResourceNames(names, kBonePoseLibraryKind);
      }
      return true;
    case rowPoseId:
      if (S3DSceneComposer* document = GetComposer()) {
        S3DSceneComposer::ResourceAssets::ListFolderEntryIds(names, document->GetAssets().PoseLibrary());
      }
      return true;
    default:
      return SpaceSerializer::GetParameterEnumeration(index, names);
  }
}

bool S3DBoneSerializer::IsParameterValidation(uint32_t index) {
  // Hides the inherited rows from rowZoom up to the last space row; the inherited rows before
  // rowZoom remain available.
  if (index >= rowZoom && index < kSpaceRowCount) {
    return false;
  }
  // The mask row is included here, unlike in IsBonePhysScalar. The material reference at 41 lies
  // outside the range, so it can be chosen while physics is off.
  if (index >= rowPhysFirst && index <= rowPhysMask) {
    return m_flagPhysics;
  }
  return true;
}

const char16_t* S3DBoneSerializer::GetCategoryName(uint32_t category) {
  // The position in the list is the category number, so the order must follow the attrCategory
  // values used in the rows; numbers past the end give null.
  static const char16_t* const kNames[] = {u"基本設定", u"レイヤード描画", u"ボーン", u"物理演算",
                                           u"編集コマンドパラメータ"};
  return category < sizeof(kNames) / sizeof(kNames[0]) ? kNames[category] : nullptr;
}

}  // namespace ZorvikGL
