// ZorvikGL::S3DComposerSequencerSlots.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer_slots.h"

#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"

namespace ZorvikGL {

// Stores sequencers in the slots of a parameter set and searches the pose stocks of those that are
// pose sequencers. Keep is the one path that fills a slot and sets the owner, and Offer goes
// through it after checking the class. Both searches walk the slots in index order and stop at the
// first match.
S3DSceneComposer::Sequencer* S3DComposerSequencerSlots::Keep(uint32_t index, Sequencer* sequencer,
                                                            S3DSceneComposer::ParameterProperty* owner) {
  SetAt(index, sequencer);
  sequencer->SetOwner(owner);
  return sequencer;
}

void S3DComposerSequencerSlots::Offer(uint32_t index, int32_t type, Sequencer* sequencer,
                                      S3DSceneComposer::ParameterProperty* owner) {
  if (!Sequencer::IsSequencerOfType(type, sequencer)) {
    // The caller gives the sequencer up in either case: here it is deleted, below the slot owns
    // it. A null one also ends here, where delete does nothing.
    delete sequencer;
    return;
  }
  Keep(index, sequencer, owner);
}

void S3DComposerSequencerSlots::Clear(uint32_t index) {
  if (index < GetLength()) {
    SetAt(index, nullptr);
  }
}

uint32_t S3DComposerSequencerSlots::FindStockPose(const char16_t* name) const {
  for (Sequencer* sequencer : *this) {
    auto* poses = vkl_cast<S3DSceneComposer::PoseSequencer>(sequencer);
    S3DModelPose* pose = poses != nullptr ? poses->GetStock().FindPose(name, true) : nullptr;
    if (pose != nullptr) {
      return S3DSceneComposer::POSE_PARAMETER::HandleOf(pose);
    }
  }
  return 0;
}

bool S3DComposerSequencerSlots::FindStockPoseName(SSystem::SString& out, uint32_t pose) const {
  // Handle 0 means no pose, so it is answered without asking PoseOf.
  const S3DModelPose* target = pose != 0 ? S3DSceneComposer::POSE_PARAMETER::PoseOf(pose) : nullptr;
  if (target == nullptr) {
    return false;
  }
  for (Sequencer* sequencer : *this) {
    auto* poses = vkl_cast<S3DSceneComposer::PoseSequencer>(sequencer);
    const char16_t* name = poses != nullptr ? poses->GetStock().FindPoseId(target, true) : nullptr;
    if (name != nullptr) {
      out = name;
      return true;
    }
  }
  return false;
}

}  // namespace ZorvikGL
