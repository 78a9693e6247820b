// ZorvikGL::S3DSceneComposer::IntegerSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_integer_sequencer.h"

namespace ZorvikGL {

// Binds the step sequencer base to 32-bit integers: keyframe values are read and written by index
// in m_values, while GetIntegerAt leaves the choice of value at a frame to StepAt, passing the
// fractional frame on unrounded.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::IntegerSequencer, "ZorvikGL::S3DSceneComposer::IntegerSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::IntegerSequencer::IntegerSequencer() : S3DComposerStepSequencer(interpolationSelector) {}

S3DSceneComposer::IntegerSequencer::~IntegerSequencer() = default;

int32_t S3DSceneComposer::IntegerSequencer::GetIntegerParameter(uint32_t index) { return m_values.At(index); }

void S3DSceneComposer::IntegerSequencer::SetIntegerParameter(uint32_t index, int32_t value) {
  m_values.Set(index, value);
}

int32_t S3DSceneComposer::IntegerSequencer::GetIntegerAt(double frame) { return StepAt(frame); }

}  // namespace ZorvikGL
