// ZorvikGL::S3DDynamicModelSerializer::PoseConntoller: the base of the
// controllers that pose a dynamic model every frame. The item calls
// ApplyPose on each enabled one, in list order, after its own pose value
// and before the model's animators, with the model buffer being posed (its
// lock held); OnModelChanged whenever the item's model is loaded, replaced
// or removed, also while the controller is disabled.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/s3d_dynamic_model_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DDynamicModelSerializer::PoseConntoller : public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(PoseConntoller, S3DSceneComposer::Controller)

 public:
  explicit PoseConntoller(const char16_t* tag) : Controller(tag) {}

  virtual void ApplyPose(S3DDynamicModelSerializer* item, S3DModelBuffer* model) = 0;
  // model: the item's model, or null.
  virtual void OnModelChanged(S3DDynamicModelSerializer* item, S3DModelBuffer* model) = 0;

 protected:
  // The library a pose sequencer of this controller links to for model:
  // the model's (its master's for an instance), else the document's of the
  // item, else none.
  static S3DModelPoseLibrary* PoseLibraryFor(S3DDynamicModelSerializer* item, S3DModelBuffer* model);
  // The pose sequencer of parameter index, when it has one, follows model.
  void AttachPoseSequencer(uint32_t index, S3DDynamicModelSerializer* item, S3DModelBuffer* model);
};

}  // namespace ZorvikGL
