// ZorvikGL::S3DDynamicModelSerializer::IKBoneTrack: its rows, the restoring
// walk toward the reference pose and the call of the model's chain solve.
#include "common/zorvikgl/scene/s3d_dynamic_model_ik_bone_track.h"

#include <cmath>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

// Steers one bone of a model toward a target by inverse kinematics, after easing the joints above
// it back toward a reference pose. The row setters store the target, weights and names by index;
// ApplyPose later reads them, runs RestoreChain on the parents and hands the rest to the bone's
// own solve. The reference pose is held twice, as a parameter record and as text, and an empty
// text means that it has to be formed from the record again. ReferenceRotation samples the record
// only, so a change made through the text must be parsed before it has any effect.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDynamicModelSerializer::IKBoneTrack,
                               "ZorvikGL::S3DDynamicModelSerializer::IKBoneTrack",
                               &S3DDynamicModelSerializer::PoseConntoller::m_RuntimeClass,
                               &S3DDynamicModelSerializer::IKBoneTrack::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// Below this IK weight the controller leaves the pose alone; at or below
// this stability (or this weight of pose B) nothing is blended in.
constexpr double kIKLeastWeight = 1e-7;
constexpr double kIKLeastBlend = 0.001;

// Used in two ways by IKBlend: the sign tells whether two quaternions lie on the same side, and
// with the same argument twice it is the squared length.
double IKDot(const S3DQuaternion& a, const S3DQuaternion& b) {
  return a.q0 * b.q0 + a.q1 * b.q1 + a.q2 * b.q2 + a.q3 * b.q3;
}

// a × wa + b × wb, b negated when the two lie on opposite sides, then
// normalised (left as it is when shorter than 1e-10).
S3DQuaternion IKBlend(const S3DQuaternion& a, double wa, const S3DQuaternion& b, double wb) {
  // A quaternion and its negation are the same rotation, so flipping b changes nothing but the
  // path of the blend. With a = (1, 0, 0, 0), b = (−1, 0, 0, 0) and both weights 0.5, the plain
  // sum would be zero; with the flip it is (1, 0, 0, 0).
  const double sign = IKDot(a, b) < 0.0 ? -1.0 : 1.0;
  S3DQuaternion out{a.q0 * wa + sign * b.q0 * wb, a.q1 * wa + sign * b.q1 * wb, a.q2 * wa + sign * b.q2 * wb,
                    a.q3 * wa + sign * b.q3 * wb};
  const double length = std::sqrt(IKDot(out, out));
  // Guards the division: a sum of almost no length, such as one from two zero weights, has no
  // direction to normalise.
  if (length >= 1e-10) {
    out = {out.q0 / length, out.q1 / length, out.q2 / length, out.q3 / length};
  }
  return out;
}

// The rotation pose gives the bone of name at time; the identity for a
// missing pose, bone or joint.
S3DQuaternion IKPoseRotation(S3DModelPose* pose, const char16_t* name, double time) {
  S3DModelPose::Joint* joint = pose != nullptr && name != nullptr && name[0] != 0 ? pose->FindJoint(name) : nullptr;
  if (joint == nullptr) {
    return {1.0, 0.0, 0.0, 0.0};
  }
  S3DModelBoneSpace::Orientation orientation;
  // EvaluateJoint fills these two as well, but they are dropped: the restoring walk corrects
  // rotations and leaves joint offsets and the physics share alone.
  S3DVector offset{0.0, 0.0, 0.0};
  double physicsBlend = 1.0;
  pose->EvaluateJoint(orientation, offset, physicsBlend, *joint, time);
  return orientation.rotation;
}

}  // namespace

// The descriptors stand in the order of the row enumeration, 0 to 10, and the getters and setters
// below switch on those numbers. A row added or moved here needs the same change in the
// enumeration. The target matrix is set here because, unlike the vectors, it has no initialiser in
// the class.
S3DDynamicModelSerializer::IKBoneTrack::IKBoneTrack() : PoseConntoller(u"bone_ik") {
  m_matTarget.SetIdentity();
  AddParameterDescriptor(u"bone_id", Composer::typeSelector, Composer::attrStringEnumeration, u"ボーン");
  AddParameterDescriptor(u"position", Composer::typePosition, Composer::attrNoLocalTransform, u"位置");
  AddParameterDescriptor(u"rotation", Composer::typeRotation, Composer::attrNoLocalTransform, u"回転");
  AddParameterDescriptor(u"handle_tip", Composer::typeBoolean, 0, u"ボーン頂点に合わせる",
                         u"IK位置をボーンハンドルの頂点に合わせる");
  AddParameterDescriptor(u"tip_offset", Composer::typePosition, Composer::attrNoLocalTransform, u"頂点オフセット",
                         u"IK位置を合わせる座標のオフセット（ボーンローカル座標）");
  AddParameterDescriptor(u"gimbal_weight", Composer::typeScalar, Composer::attrUIScalarSlider, u"軸回転影響度");
  AddParameterDescriptor(u"ik_weight", Composer::typeScalar, Composer::attrUIScalarSlider, u"IK適用度");
  AddParameterDescriptor(u"tip_bone_weight", Composer::typeScalar, Composer::attrUIScalarSlider,
                         u"先端ボーン回転適用度");
  AddParameterDescriptor(u"effect_joints", Composer::typeInteger, Composer::attrConstant, u"影響ジョイント数");
  AddParameterDescriptor(u"bone_stability", Composer::typeScalar, Composer::attrUIScalarSlider, u"ボーン復元力",
                         u"フレーム毎の対象ボーンを基準ボーズへの復元率。\n0.0 の時には復元しない。");
  AddParameterDescriptor(u"ref_pose", Composer::typePose, Composer::attrStringEnumeration, u"基準ポーズ",
                         u"ボーンを復元する際の基準ボーズ");
}

S3DDynamicModelSerializer::IKBoneTrack::~IKBoneTrack() = default;

VKLObject* S3DDynamicModelSerializer::IKBoneTrack::CreateObject() { return new IKBoneTrack; }

// ---- rows

S3DMatrix S3DDynamicModelSerializer::IKBoneTrack::GetMatrixParameter(uint32_t index) {
  if (index == rowRotation) {
    return m_matTarget;
  }
  S3DMatrix identity;
  identity.SetIdentity();
  return identity;
}

S3DVector S3DDynamicModelSerializer::IKBoneTrack::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return m_vTarget;
    case rowTipOffset: return m_vTipOffset;
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DDynamicModelSerializer::IKBoneTrack::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowGimbalWeight: return m_rGimbalWeight;
    case rowIKWeight: return m_rIKWeight;
    case rowTipBoneWeight: return m_rTipBoneWeight;
    case rowBoneStability: return m_rBoneStability;
    default: return 0.0;
  }
}

int32_t S3DDynamicModelSerializer::IKBoneTrack::GetIntegerParameter(uint32_t index) {
  return index == rowEffectJoints ? m_nEffectJoints : 0;
}

bool S3DDynamicModelSerializer::IKBoneTrack::GetBooleanParameter(uint32_t index) {
  return index == rowHandleTip && m_bHandleTip;
}

const char16_t* S3DDynamicModelSerializer::IKBoneTrack::GetCommandParameter(uint32_t index) {
  if (index == rowBone) {
    return m_strBone.GetString();
  }
  if (index != rowReferencePose) {
    return nullptr;
  }
  // The text is formed on demand, the first time it is asked for after SetPoseParameter has
  // emptied it. The pointer returned belongs to the member string, so it must not be kept across a
  // later change of the row.
  if (m_strRefPose.IsEmpty()) {
    FormatPoseText(m_strRefPose, m_refPose);
  }
  return m_strRefPose.GetString();
}

S3DSceneComposer::POSE_PARAMETER S3DDynamicModelSerializer::IKBoneTrack::GetPoseParameter(uint32_t index) {
  return index == rowReferencePose ? m_refPose : PoseConntoller::GetPoseParameter(index);
}

void S3DDynamicModelSerializer::IKBoneTrack::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_matTarget = value;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowPosition) {
    m_vTarget = value;
  } else if (index == rowTipOffset) {
    m_vTipOffset = value;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowGimbalWeight: m_rGimbalWeight = value; return;
    case rowIKWeight: m_rIKWeight = value; return;
    case rowTipBoneWeight: m_rTipBoneWeight = value; return;
    case rowBoneStability: m_rBoneStability = value; return;
    default: return;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowEffectJoints) {
    m_nEffectJoints = value;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowHandleTip) {
    m_bHandleTip = value;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetCommandParameter(uint32_t index, const char16_t* text) {
  const char16_t* value = text != nullptr ? text : u"";
  if (index == rowBone) {
    m_strBone = value;
  } else if (index == rowReferencePose) {
    // Record and text are replaced together, so neither can describe an older pose than the other.
    ParsePoseText(m_refPose, value);
    m_strRefPose = value;
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::SetPoseParameter(uint32_t index,
                                                              const S3DSceneComposer::POSE_PARAMETER& value) {
  if (index != rowReferencePose) {
    PoseConntoller::SetPoseParameter(index, value);
    return;
  }
  m_refPose = value;
  // Marks the text as out of date. If it were kept, GetCommandParameter would go on returning the
  // old pose, and ResolveReferences would parse that old text back over the new record.
  m_strRefPose.Empty();
}

bool S3DDynamicModelSerializer::IKBoneTrack::GetParameterEnumeration(uint32_t index,
                                                                     SSystem::SObjectArray<SSystem::SString>& names) {
  // Rows other than the bone row leave the item null and so end in false with no names added. A
  // model without bones still gives true, with the list unchanged.
  auto* item = index == rowBone ? vkl_cast<S3DDynamicModelSerializer>(GetOwner()) : nullptr;
  S3DModelBuffer* model = item != nullptr ? item->GetOwnModel() : nullptr;
  if (model == nullptr) {
    return false;
  }
  for (unsigned i = 0; i < model->m_mapBone.GetLength(); ++i) {
    names.Add(new SSystem::SString(model->m_mapBone.GetKeyAt(i)));
  }
  return true;
}

uint32_t S3DDynamicModelSerializer::IKBoneTrack::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                                   S3DSceneComposer::ItemSerializer* item,
                                                                   uint32_t flags) {
  const uint32_t result = PoseConntoller::ResolveReferences(composition, item, flags);
  // Runs only when there is a pose to resolve, held either as a handle or as text. A record
  // without text is written out first, since the parse below reads nothing but the text.
  if ((flags & 1) != 0 && (m_refPose.hPose != 0 || !m_strRefPose.IsEmpty())) {
    if (m_strRefPose.IsEmpty()) {
      FormatPoseText(m_strRefPose, m_refPose);
    }
    ParsePoseText(m_refPose, m_strRefPose.GetString());
  }
  return result;
}

// ---- the pose

S3DQuaternion S3DDynamicModelSerializer::IKBoneTrack::ReferenceRotation(const S3DModelBoneSpace& bone) const {
  S3DModelPose* first = S3DSceneComposer::POSE_PARAMETER::PoseOf(m_refPose.hPose);
  if (first == nullptr) {
    return {1.0, 0.0, 0.0, 0.0};
  }
  const S3DQuaternion r = IKPoseRotation(first, bone.GetName(), m_refPose.dTime);
  S3DModelPose* second = S3DSceneComposer::POSE_PARAMETER::PoseOf(m_refPose.hNextPose);
  // Written as a negated comparison so that a blend that is not a number also falls back to the
  // first pose alone.
  if (second == nullptr || !(m_refPose.dBlend > kIKLeastBlend)) {
    return r;
  }
  const S3DQuaternion rB = IKPoseRotation(second, bone.GetName(), m_refPose.dNextTime);
  // The blend is the share of the second pose: at 0.25 the result takes 0.25 of rB and 0.75 of r.
  return IKBlend(rB, m_refPose.dBlend, r, 1.0 - m_refPose.dBlend);
}

void S3DDynamicModelSerializer::IKBoneTrack::RestoreChain(S3DModelBuffer& model, S3DModelBoneSpace& bone) const {
  const double s = m_rBoneStability;
  // Starts at the parent, so the bone that is to reach the target is not restored itself. The cast
  // gives null for a parent that is no bone, which ends the walk.
  auto* joint = vkl_cast<S3DModelBoneSpace>(bone.GetParentSpace());
  // The comparison includes the limit: with 1 effect joint, n runs through 0 and 1 and two joints
  // are restored. With 0 it is still the parent alone.
  for (unsigned n = 0; joint != nullptr && joint != &model.GetBoneRoot() && n <= EffectJoints(); ++n) {
    S3DQuaternion q;
    q.FromMatrix(joint->m_transform.matRotation);
    // The stability is the share of the reference. At 0.5 a joint turned 90° away from its
    // reference comes out 45° away; at 1 it takes the reference outright. Without a reference pose
    // ReferenceRotation gives the identity, so the joint is then pulled toward no rotation at all,
    // not left as it was.
    const S3DQuaternion restored = IKBlend(ReferenceRotation(*joint), s, q, 1.0 - s);
    restored.ToMatrix(joint->m_transform.matRotation);
    joint = vkl_cast<S3DModelBoneSpace>(joint->GetParentSpace());
  }
}

void S3DDynamicModelSerializer::IKBoneTrack::ApplyPose(S3DDynamicModelSerializer*, S3DModelBuffer* model) {
  if (!(m_rIKWeight > kIKLeastWeight) || model == nullptr) {
    return;
  }
  S3DModelBoneSpace* bone = model->FindBone(m_strBone.GetString());
  if (bone == nullptr) {
    return;
  }
  // Must come before the solve, which starts from the joints as it finds them. Restoring
  // afterwards would turn the parents again and carry the tip off the target.
  if (m_rBoneStability > kIKLeastBlend) {
    RestoreChain(*model, *bone);
  }
  // Works on a copy, as the rest vector would otherwise pile up in the stored offset frame by
  // frame. An offset of (0, 0, 1) and a rest vector of (0, 2, 0) give the tip (0, 2, 1).
  S3DVector tip = m_vTipOffset;
  if (m_bHandleTip) {
    tip.Add(tip, bone->m_vRestVector);
  }
  bone->SolveIK(m_vTarget, m_matTarget, tip, EffectJoints(), m_rIKWeight, m_rGimbalWeight, m_rTipBoneWeight);
  // The joints have changed, so the skinning matrices are stale; S3DDynamicModelItem::Render
  // refreshes them when it finds this flag set.
  model->m_fDirtyBoneMatrix = true;
}

void S3DDynamicModelSerializer::IKBoneTrack::OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) {
  AttachPoseSequencer(rowReferencePose, item, model);
}

}  // namespace ZorvikGL
