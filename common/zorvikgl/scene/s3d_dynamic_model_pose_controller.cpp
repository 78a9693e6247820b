// ZorvikGL::S3DDynamicModelSerializer::PoseConntoller: the pose library its
// pose sequencers follow.
#include "common/zorvikgl/scene/s3d_dynamic_model_pose_controller.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"

namespace ZorvikGL {

// Chooses the pose library that a controller's pose sequencer looks names up in and links the two.
// AttachPoseSequencer hands the result of PoseLibraryFor to the sequencer's stock as its parent; a
// derived controller such as PoseTrack calls it from OnModelChanged, so the link follows the
// model.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DDynamicModelSerializer::PoseConntoller,
                            "ZorvikGL::S3DDynamicModelSerializer::PoseConntoller", S3DSceneComposer::Controller)

S3DModelPoseLibrary* S3DDynamicModelSerializer::PoseConntoller::PoseLibraryFor(S3DDynamicModelSerializer* item,
                                                                              S3DModelBuffer* model) {
  if (model != nullptr) {
    return &model->GetRootModel()->m_libPose;
  }
  S3DSceneComposer* document = item != nullptr ? item->GetComposer() : nullptr;
  return document != nullptr ? document->GetPoseLibrary() : nullptr;
}

void S3DDynamicModelSerializer::PoseConntoller::AttachPoseSequencer(uint32_t index, S3DDynamicModelSerializer* item,
                                                                    S3DModelBuffer* model) {
  // The cast gives null when the parameter has no sequencer or one of another kind, and nothing
  // happens then. A null library is passed on as well.
  auto* sequencer = vkl_cast<S3DSceneComposer::PoseSequencer>(SequencerAt(index));
  if (sequencer != nullptr) {
    sequencer->GetStock().SetParentLibrary(PoseLibraryFor(item, model));
  }
}

}  // namespace ZorvikGL
