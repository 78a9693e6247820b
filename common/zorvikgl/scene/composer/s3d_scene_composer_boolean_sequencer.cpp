// ZorvikGL::S3DSceneComposer::BooleanSequencer.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_boolean_sequencer.h"

namespace ZorvikGL {

// Keeps each boolean as a byte in the step sequencer's value track and converts it to and from
// bool at the accessors.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::BooleanSequencer, "ZorvikGL::S3DSceneComposer::BooleanSequencer",
                            S3DSceneComposer::Sequencer)

S3DSceneComposer::BooleanSequencer::BooleanSequencer() : S3DComposerStepSequencer(interpolationSelector) {}

S3DSceneComposer::BooleanSequencer::~BooleanSequencer() = default;

bool S3DSceneComposer::BooleanSequencer::GetBooleanParameter(uint32_t index) { return m_values.At(index) != 0; }

void S3DSceneComposer::BooleanSequencer::SetBooleanParameter(uint32_t index, bool value) {
  // Stores exactly 0 or 1, while the getters take any nonzero byte as true.
  m_values.Set(index, value ? 1 : 0);
}

// StepAt picks the stored byte for the frame, so this only has to turn it into a bool.
bool S3DSceneComposer::BooleanSequencer::GetBooleanAt(double frame) { return StepAt(frame) != 0; }

}  // namespace ZorvikGL
