// ZorvikGL::S3DSceneComposer::IntegerSequencer: a track of 32-bit integers
// (type code typeInteger), evaluated as steps.
#pragma once

#include "common/zorvikgl/scene/composer/s3d_scene_composer_step_sequencer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::IntegerSequencer
    : public S3DComposerStepSequencer<S3DSceneComposer::IntegerSequencer, int32_t> {
  VKL_DECLARE_RUNTIME_CLASS(IntegerSequencer, S3DSceneComposer::Sequencer)

 public:
  IntegerSequencer();
  ~IntegerSequencer() override;

  int32_t GetIntegerParameter(uint32_t index) override;
  void SetIntegerParameter(uint32_t index, int32_t value) override;
  int32_t GetIntegerAt(double frame) override;
};

}  // namespace ZorvikGL
