// ZorvikGL::S3DSceneComposer::BooleanSequencer: a track of booleans (type
// code typeBoolean, one byte each), evaluated as steps.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_step_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::BooleanSequencer
    : public S3DComposerStepSequencer<S3DSceneComposer::BooleanSequencer, uint8_t> {
  VKL_DECLARE_RUNTIME_CLASS(BooleanSequencer, S3DSceneComposer::Sequencer)

 public:
  BooleanSequencer();
  ~BooleanSequencer() override;

  bool GetBooleanParameter(uint32_t index) override;
  void SetBooleanParameter(uint32_t index, bool value) override;
  bool GetBooleanAt(double frame) override;
};

}  // namespace ZorvikGL
