// ZorvikGL::S3DBoneSerializer: the edit commands of a bone, each over the
// bone and the bone spaces below it (bone first, then its child bones in
// list order; other child spaces and what they hold are passed over). With
// an edit recorder on the composition the parameter changes go through it,
// so that the host can undo them; the pose commands need it for their
// messages and do nothing without it. The walk stops at the scene's space
// nesting depth, which no attached tree passes.
#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_edit_recorder.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_object.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"
#include "common/zorvikgl/scene/s4d_matrix.h"

namespace ZorvikGL {

namespace {

using Recorder = S3DSceneComposer::EditRecorder;
using BoneItem = S3DSceneComposer::ItemSerializer;

// Carries out the bone commands that RunCommand receives as row indices. Each walk starts in an
// overload without a depth argument, which enters its counterpart at depth 0; that one handles its
// own bone and then calls itself on the child bones with depth + 1. Reset, mirror and the physics
// commands change the bones' own parameters. The pose commands carry rotation, zoom and pose
// weight between the bones and a named pose, whose joints are matched by the item names the
// composition gives the bones. What a whole walk shares is passed down: the source bone for a
// copy, the pose for registering and restoring.
constexpr uint32_t kBoneScalarPoseWeight = S3DBoneSerializer::rowPoseWeight;
// A joint is registered for a simulated bone only above this pose weight.
constexpr double kBoneRegisterWeight = 1e-5;

// Sets a parameter of item, through the recorder when there is one.
void BoneSetMatrix(Recorder* recorder, S3DSceneComposer::Composition* composition, BoneItem& item, uint32_t index,
                   const S3DMatrix& value) {
  if (recorder != nullptr) {
    recorder->RecordMatrixParameter(composition, &item, index, value, 0, 0);
  } else {
    item.SetMatrixParameter(index, value);
  }
}
void BoneSetVector(Recorder* recorder, S3DSceneComposer::Composition* composition, BoneItem& item, uint32_t index,
                   const S3DVector& value) {
  if (recorder != nullptr) {
    recorder->RecordVectorParameter(composition, &item, index, value, 0, 0);
  } else {
    item.SetVectorParameter(index, value);
  }
}

// X⁻¹ × R × X and X·v for the mirror X = diag(−1, 1, 1) across x = 0.
S3DMatrix BoneMirrored(const S3DMatrix& r) {
  // Having X on both sides keeps the result a rotation; a single X would turn the determinant to
  // −1. The product changes the sign of the four entries that have exactly one index on the x
  // axis, so a turn about x stays as it is, while a turn of 30 degrees about y or z becomes −30.
  const S3DMatrix x{-1, 0, 0, 0, 1, 0, 0, 0, 1};
  S3DMatrix inverse, left, out;
  inverse.Inverse(x);
  inverse.Multiply(left, r);
  return left.Multiply(out, x);
}
S3DVector BoneMirrored(const S3DVector& v) { return {-v.x, v.y, v.z}; }

// Mirrors the rotation and position of item, as a bone's own.
void BoneMirrorPlacement(Recorder* recorder, S3DSceneComposer::Composition* composition, BoneItem& item) {
  using Common = S3DSceneComposer::CommonSerializer;
  // The rotation and the position must change together. Every local placement A becomes X·A·X, and
  // because X·X is the identity, a chain (X·A·X)(X·B·X) equals X·A·B·X. Mirroring each bone in its
  // parent's space therefore mirrors the whole chain: a child at (2, 1, 0) moves to (−2, 1, 0).
  BoneSetMatrix(recorder, composition, item, Common::rowRotation,
                BoneMirrored(item.GetMatrixParameter(Common::rowRotation)));
  BoneSetVector(recorder, composition, item, Common::rowPosition,
                BoneMirrored(item.GetVectorParameter(Common::rowPosition)));
}

// The edited mesh of editor mirrored across x = 0: every point selected
// and moved, then each patch's lines reversed so that its faces point out
// again; the editor's interface hears of both, so its bridges replay them.
void BoneMirrorEditedMesh(S3DMeshEditorSerializer& editor) {
  S3DMeshEditorObject& mesh = editor.GetMeshHolder();
  S3DMeshEditor::Selection& selection = mesh.GetSelection();
  for (uint32_t p = 0; p < mesh.GetPatchCount(); ++p) {
    S3DMeshEditor::Patch* patch = mesh.GetPatch(p);
    for (uint32_t v = 0; patch != nullptr && v < patch->GetVertexCount(); ++v) {
      // The full weight of 1 moves a point all the way to its mirrored place. Null patches are
      // passed over by the inner loop's condition.
      selection.Add({patch, v, 1.0f});
    }
  }
  // The selection is brought up to date after all points are added and before the transformation,
  // which works on that selection.
  mesh.UpdateSelection();
  const S4DMatrix mirror{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float offset[3] = {0.0f, 0.0f, 0.0f};
  mesh.TransformSelection(mirror, offset, &editor);
  for (uint32_t p = 0; p < mesh.GetPatchCount(); ++p) {
    S3DMeshEditor::Patch* patch = mesh.GetPatch(p);
    const uint32_t lines = patch != nullptr ? patch->GetLines() : 0;
    for (uint32_t j = 0; lines >= 2 && j < lines - 1 - j; ++j) {
      editor.SwapLine(patch, j, lines - 1 - j);
    }
  }
}

SSystem::SString BoneMessage(const char16_t* before, const SSystem::SString& name, const char16_t* after) {
  return SSystem::SString(before) + name + SSystem::SString(after);
}

}  // namespace

void S3DBoneSerializer::RunCommand(uint32_t index) {
  static const char16_t* const kCommandNames[] = {u"ボーン行列リセット", u"ボーン左右反転",
                                                  u"ボーン物理演算パラメータ反映", u"子ボーンへ物理マテリアル複製"};
  // The command is opened before the switch so that the changes that follow belong to it. The
  // names stand in the order of the rows from rowCmdResetMatrix, so a row put among these four
  // needs its name at the same place. Restoring a pose opens its own command later, and
  // registering one opens none.
  if (index <= rowCmdCopyPhys) {
    if (Recorder* recorder = GetEditRecorder()) {
      recorder->BeginCommand(GetComposition(), this, kCommandNames[index - rowCmdResetMatrix]);
    }
  }
  switch (index) {
    case rowCmdResetMatrix:
      ResetBoneMatrices();
      return;
    case rowCmdReverseBone:
      MirrorBones();
      return;
    case rowCmdApplyRefPhys:
      ApplyRefPhysParams();
      return;
    case rowCmdCopyPhys:
      // This bone is only the source. Its child bones each start a walk of their own at depth 0,
      // and all of them receive this bone's values.
      for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
        GetChildBone(i)->CopyPhysParams(*this);
      }
      return;
    case rowCmdRegisterPose:
      RegisterPose();
      return;
    case rowCmdRestorePose:
      RestorePose();
      return;
    default:
      return;
  }
}

// ---- reset and mirror

void S3DBoneSerializer::ResetBoneMatrices() { ResetBoneMatrices(0); }

void S3DBoneSerializer::ResetBoneMatrices(unsigned depth) {
  // The depth counts from the bone the command was run on, not from the root of the scene. A bone
  // exactly at the limit is still handled; the walk ends one level below it.
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  Recorder* recorder = GetEditRecorder();
  Composition* composition = GetComposition();
  S3DMatrix identity;
  identity.SetIdentity();
  // Only the rotation and the zoom are reset. The position stays, so the bones keep their offsets
  // from their parents.
  BoneSetMatrix(recorder, composition, *this, rowRotation, identity);
  BoneSetVector(recorder, composition, *this, rowZoom, S3DVector{1.0, 1.0, 1.0});
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->ResetBoneMatrices(depth + 1);
  }
}

void S3DBoneSerializer::MirrorBones() { MirrorBones(0); }

void S3DBoneSerializer::MirrorBones(unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  Recorder* recorder = GetEditRecorder();
  Composition* composition = GetComposition();
  BoneMirrorPlacement(recorder, composition, *this);
  // The handle and the bend direction are vectors in the bone's own space, so they take the same
  // change of sign in x as the position. Left alone, they would point to the unmirrored side. The
  // zoom needs no change, since a scale along the axes is the same after mirroring.
  BoneSetVector(recorder, composition, *this, rowBoneHandle, BoneMirrored(m_vHandle));
  BoneSetVector(recorder, composition, *this, rowBendDir, BoneMirrored(m_vBendDir));
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->MirrorBones(depth + 1);
  }
  // Handles only the items held by this bone. The child bones have already done the same for
  // theirs in their own calls.
  MirrorItems();
}

void S3DBoneSerializer::MirrorItems() {
  Recorder* recorder = GetEditRecorder();
  Composition* composition = GetComposition();
  for (unsigned i = 0; i < GetItemCount(); ++i) {
    S3DScene::Item* item = GetItem(i);
    // Items that are null or have no common placement rows are skipped. A mesh editor needs both
    // steps below: its placement is mirrored like that of other items, and then the points within
    // it.
    auto* common = item != nullptr ? vkl_cast<S3DSceneComposer::CommonSerializer>(item) : nullptr;
    if (common == nullptr) {
      continue;
    }
    BoneMirrorPlacement(recorder, composition, *common);
    if (auto* editor = vkl_cast<S3DMeshEditorSerializer>(item)) {
      BoneMirrorEditedMesh(*editor);
    }
  }
}

// ---- physics parameters

void S3DBoneSerializer::ApplyRefPhysParams() { ApplyRefPhysParams(0); }

void S3DBoneSerializer::ApplyRefPhysParams(unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  // Each bone takes the values of its own material. One without a material keeps its parameters,
  // and the walk still goes on to its children.
  if (S3DBonePhysMaterialSerializer* material = GetPhysMaterial()) {
    const S3DBonePhysicsParameter values = material->GetPhysParams();
    if (Recorder* recorder = GetEditRecorder()) {
      Composition* composition = GetComposition();
      for (uint32_t k = 0; k < S3DBonePhysMaterialSerializer::kPhysScalarCount; ++k) {
        // PhysScalar needs a record it may write to, while values is constant, hence the copy.
        // Field k of the record belongs to row rowPhysFirst + k.
        S3DBonePhysicsParameter copy = values;
        recorder->RecordScalarParameter(composition, this, rowPhysFirst + k,
                                        S3DBonePhysMaterialSerializer::PhysScalar(copy, k), 0, 0);
      }
      // The whole word is passed, not just its low 16 bits. By the shared exclusion rule, 0x10005
      // is stored as 0x10005 again, and 0x10000 keeps its bit 16, which a masked value of 0 would
      // lose.
      recorder->RecordIntegerParameter(composition, this, rowPhysMask, int32_t(values.ex_flags1), 0, 0);
    } else {
      m_params = values;
    }
  }
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->ApplyRefPhysParams(depth + 1);
  }
}

void S3DBoneSerializer::CopyPhysParams(const S3DBoneSerializer& source) { CopyPhysParams(source, 0); }

void S3DBoneSerializer::CopyPhysParams(const S3DBoneSerializer& source, unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  // The source is handed down unchanged, so grandchildren get the values of the first bone and not
  // those of their parent. The material is resolved after its path has been assigned, so that it
  // follows the new path.
  m_params = source.m_params;
  m_strPhysMaterial = source.m_strPhysMaterial;
  ResolvePhysMaterial(false);
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->CopyPhysParams(source, depth + 1);
  }
}

// ---- poses

void S3DBoneSerializer::RegisterPose() {
  Composition* composition = GetComposition();
  Recorder* recorder = GetEditRecorder();
  S3DSceneComposer* document = GetComposer();
  if (composition == nullptr || recorder == nullptr) {
    return;
  }
  S3DSceneComposer::ResourceAssets* assets = document != nullptr ? &document->GetAssets() : nullptr;
  S3DModelPoseLibrary* library = assets != nullptr ? assets->GetPoseLibrary(m_strRefPoseLib.GetString()) : nullptr;
  S3DSceneComposer::ResourceContainer* entry =
      assets != nullptr ? assets->FindContainer(m_strRefPoseLib.GetString()) : nullptr;
  // Both are needed: the library takes the pose, and the entry is what the recorder is told about
  // at the end. Without a document both are null, which leads to the same message.
  if (library == nullptr || entry == nullptr) {
    recorder->ShowMessage(BoneMessage(u"保存先のポーズライブラリ「", m_strRefPoseLib, u"」がありません。").GetString(),
                          u"エラー", Recorder::messageError);
    return;
  }
  if (m_strPoseId.IsEmpty()) {
    recorder->ShowMessage(u"保存先のポーズ名が指定されていません", u"エラー", Recorder::messageError);
    return;
  }
  // A pose that already exists is updated in place once the user confirms. Its joints for bones
  // outside this walk therefore stay as they were; any other answer leaves the pose untouched.
  S3DModelPose* pose = library->FindPose(m_strPoseId.GetString(), false);
  if (pose != nullptr) {
    const SSystem::SString question =
        BoneMessage(u"保存先のポーズ「", m_strPoseId, u"」は既に存在しています。\n上書きしますか？");
    if (recorder->ShowMessage(question.GetString(), u"確認", Recorder::messageQuestion) != Recorder::buttonConfirm) {
      return;
    }
  } else {
    pose = new S3DModelPose;
    library->AddPose(m_strPoseId.GetString(), pose);
  }
  RegisterPoseJoints(composition, *pose);
  recorder->OnResourceEntryChanged(entry);
  recorder->OnResourceEntryUpdated(entry);
}

void S3DBoneSerializer::RegisterPoseJoints(Composition* composition, S3DModelPose& pose) {
  RegisterPoseJoints(composition, pose, 0);
}

void S3DBoneSerializer::RegisterPoseJoints(Composition* composition, S3DModelPose& pose, unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  const char16_t* name = composition != nullptr ? composition->GetItemName(this) : nullptr;
  // A bone without physics is registered whatever its weight. With physics on, a weight of 0.5 is
  // registered and a weight of 0 is not. A skipped bone leaves any joint of its name in the pose
  // unchanged, and its children are still visited.
  if ((!m_flagPhysics || m_fPoseWeight > kBoneRegisterWeight) && name != nullptr) {
    S3DModelPose::Joint* joint = pose.FindJoint(name);
    if (joint == nullptr) {
      joint = new S3DModelPose::Joint;
      // The handle is written only when the joint is created; a joint found in the pose keeps its
      // own.
      joint->params.boneHandle = m_vHandle;
      pose.SetJoint(name, joint);
    }
    joint->params.rotation.FromMatrix(m_matRotation);
    joint->params.zoom = m_vZoom;
    joint->params.physicsBlend = m_fPoseWeight;
  }
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->RegisterPoseJoints(composition, pose, depth + 1);
  }
}

void S3DBoneSerializer::RestorePose() {
  Composition* composition = GetComposition();
  Recorder* recorder = GetEditRecorder();
  S3DSceneComposer* document = GetComposer();
  if (composition == nullptr || recorder == nullptr) {
    return;
  }
  S3DModelPose* pose =
      document != nullptr ? document->GetAssets().PoseLibrary().FindPose(m_strPoseId.GetString(), false) : nullptr;
  if (pose == nullptr) {
    recorder->ShowMessage(BoneMessage(u"展開元のポーズ「", m_strPoseId, u"」が見つかりません。").GetString(),
                          u"エラー", Recorder::messageError);
    return;
  }
  // Opened only after the pose has been found, so a failed search starts no command.
  recorder->BeginCommand(composition, this, u"ポーズ展開");
  RestorePoseJoints(composition, *pose);
}

void S3DBoneSerializer::RestorePoseJoints(Composition* composition, S3DModelPose& pose) {
  RestorePoseJoints(composition, pose, 0);
}

void S3DBoneSerializer::RestorePoseJoints(Composition* composition, S3DModelPose& pose, unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  const char16_t* name = composition != nullptr ? composition->GetItemName(this) : nullptr;
  S3DModelPose::Joint* joint = name != nullptr ? pose.FindJoint(name) : nullptr;
  Recorder* recorder = GetEditRecorder();
  // The reverse of registering, with the quaternion turned back into a matrix for the rotation
  // row. Bones that have no joint in the pose keep their values, so a pose covering part of the
  // skeleton changes only that part.
  if (joint != nullptr && recorder != nullptr) {
    const S3DQuaternion& q = joint->params.rotation;
    recorder->RecordMatrixParameter(composition, this, rowRotation,
                                    S3DSceneTransform::QuaternionMatrix(q.q0, q.q1, q.q2, q.q3), 0, 0);
    recorder->RecordVectorParameter(composition, this, rowZoom, joint->params.zoom, 0, 0);
    recorder->RecordScalarParameter(composition, this, kBoneScalarPoseWeight, joint->params.physicsBlend, 0, 0);
  }
  for (unsigned i = 0; i < GetChildBoneCount(); ++i) {
    GetChildBone(i)->RestorePoseJoints(composition, pose, depth + 1);
  }
}

}  // namespace ZorvikGL
