// ZorvikGL::S3DDynamicModelSerializer::PoseTrack: its two rows and the
// pose applied with the blend weight.
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_track.h"

namespace ZorvikGL {

// Holds one pose value and a blend weight as two parameter rows and applies them to the model each
// frame. The pose is kept twice, as handles in m_pose and as text in m_strPose; an empty text
// means it has to be formatted from the handles when next asked for. ResolveReferences goes the
// other way and parses the text again, so the handles follow the libraries at hand.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DDynamicModelSerializer::PoseTrack, "ZorvikGL::S3DDynamicModelSerializer::PoseTrack",
                               &S3DDynamicModelSerializer::PoseConntoller::m_RuntimeClass,
                               &S3DDynamicModelSerializer::PoseTrack::CreateObject)

S3DDynamicModelSerializer::PoseTrack::PoseTrack() : PoseConntoller(u"pose_track") {
  // Rows are addressed by position, so the order of these two calls must match rowPose = 0 and
  // rowBlendWeight = 1.
  AddParameterDescriptor(u"pose", S3DSceneComposer::typePose, S3DSceneComposer::attrStringEnumeration, u"ポーズ",
                         nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"blend_weight", S3DSceneComposer::typeScalar, S3DSceneComposer::attrUIScalarSlider,
                         u"ブレンド", nullptr, 0.0, 1.0);
}

S3DDynamicModelSerializer::PoseTrack::~PoseTrack() = default;

VKLObject* S3DDynamicModelSerializer::PoseTrack::CreateObject() { return new PoseTrack; }

double S3DDynamicModelSerializer::PoseTrack::GetScalarParameter(uint32_t index) {
  return index == rowBlendWeight ? m_rBlendWeight : PoseConntoller::GetScalarParameter(index);
}

void S3DDynamicModelSerializer::PoseTrack::SetScalarParameter(uint32_t index, double value) {
  // Stored as given: the 0 to 1 range of the descriptor is not enforced here.
  if (index == rowBlendWeight) {
    m_rBlendWeight = value;
  }
}

const char16_t* S3DDynamicModelSerializer::PoseTrack::GetCommandParameter(uint32_t index) {
  if (index != rowPose) {
    return PoseConntoller::GetCommandParameter(index);
  }
  // Formatted on demand, so a pose animated every frame costs no text work until somebody reads
  // it. The returned pointer belongs to m_strPose and should not be kept across a later pose
  // change.
  if (m_strPose.IsEmpty()) {
    FormatPoseText(m_strPose, m_pose);
  }
  return m_strPose.GetString();
}

void S3DDynamicModelSerializer::PoseTrack::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowPose) {
    return;
  }
  // The text is kept even if its names cannot be found yet, which lets ResolveReferences try them
  // again later.
  ParsePoseText(m_pose, text);
  m_strPose = text != nullptr ? text : u"";
}

S3DSceneComposer::POSE_PARAMETER S3DDynamicModelSerializer::PoseTrack::GetPoseParameter(uint32_t index) {
  return index == rowPose ? m_pose : PoseConntoller::GetPoseParameter(index);
}

void S3DDynamicModelSerializer::PoseTrack::SetPoseParameter(uint32_t index,
                                                            const S3DSceneComposer::POSE_PARAMETER& value) {
  if (index == rowPose) {
    m_pose = value;
    // The old text no longer describes the value; leaving it would make ResolveReferences parse
    // the old pose back over the new one.
    m_strPose.Empty();
  }
}

bool S3DDynamicModelSerializer::PoseTrack::GetParameterEnumeration(uint32_t index,
                                                                   SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowPose) {
    return false;
  }
  // The choices are those of the item's own pose row. Without such an owner the list stays as it
  // was, yet the row still counts as enumerable.
  if (auto* item = vkl_cast<S3DDynamicModelSerializer>(GetOwner())) {
    item->GetParameterEnumeration(S3DDynamicModelSerializer::rowPose, names);
  }
  return true;
}

uint32_t S3DDynamicModelSerializer::PoseTrack::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                                 S3DSceneComposer::ItemSerializer* item,
                                                                 uint32_t flags) {
  const uint32_t result = PoseConntoller::ResolveReferences(composition, item, flags);
  // Skipped when there is neither a pose A nor a text, as there is no name to look up. A value set
  // by handle is turned into text first.
  if ((flags & 1) != 0 && (m_pose.hPose != 0 || !m_strPose.IsEmpty())) {
    if (m_strPose.IsEmpty()) {
      FormatPoseText(m_strPose, m_pose);
    }
    ParsePoseText(m_pose, m_strPose.GetString());
  }
  return result;
}

void S3DDynamicModelSerializer::PoseTrack::ApplyPose(S3DDynamicModelSerializer*, S3DModelBuffer* model) {
  ApplyPoseValue(m_pose, model, m_rBlendWeight);
}

void S3DDynamicModelSerializer::PoseTrack::OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) {
  AttachPoseSequencer(rowPose, item, model);
}

}  // namespace ZorvikGL
