// ZorvikGL::S3DSceneComposer::Sequencer: the sequencer class of each type code.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_boolean_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_command_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_integer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_matrix_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_rotation_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vectorx_sequencer.h"

namespace ZorvikGL {

// Ties each parameter type code to a sequencer class in two switches: one creates a sequencer for
// a code, the other tests whether an existing sequencer fits a code. Both switches handle the same
// codes and have to change together. A code known only to the first would yield sequencers that
// the second rejects, and S3DComposerSequencerSlots::Offer deletes what is rejected. A created
// sequencer belongs to the caller.
S3DSceneComposer::Sequencer* S3DSceneComposer::Sequencer::CreateSequencer(int32_t type) {
  switch (type) {
    case typeMatrix: return new MatrixSequencer;
    case typePosition: return new VectorSequencer(interpolationSpline);
    case typeDirection:
    case typeZoom:
    case typeColor: return new VectorSequencer(interpolationLinear);
    case typeRotation: return new RotationSequencer;
    case typeScalar: return new ScalarSequencer;
    case typeInteger: return new IntegerSequencer;
    case typeBoolean: return new BooleanSequencer;
    case typeSelector: return new CommandSequencer(interpolationSelector);
    case typeCommand: return new CommandSequencer(interpolationSignal);
    case typePose: return new PoseSequencer;
    case typeMatrix4:
    case typeVector4:
    case typeVector2: return new VectorXSequencer(VectorXCount(type));
    default: return nullptr;
  }
}

bool S3DSceneComposer::Sequencer::IsSequencerOfType(int32_t type, Sequencer* sequencer) {
  if (sequencer == nullptr) {
    return false;
  }
  // Only the class is compared, not the interpolation kind. A sequencer created for typeCommand
  // therefore also passes for typeSelector, and a spline one created for typePosition passes for
  // typeColor.
  switch (type) {
    case typeMatrix: return sequencer->IsKindOf(&MatrixSequencer::m_RuntimeClass);
    case typePosition:
    case typeDirection:
    case typeZoom:
    case typeColor: return sequencer->IsKindOf(&VectorSequencer::m_RuntimeClass);
    case typeRotation: return sequencer->IsKindOf(&RotationSequencer::m_RuntimeClass);
    case typeScalar: return sequencer->IsKindOf(&ScalarSequencer::m_RuntimeClass);
    case typeInteger: return sequencer->IsKindOf(&IntegerSequencer::m_RuntimeClass);
    case typeBoolean: return sequencer->IsKindOf(&BooleanSequencer::m_RuntimeClass);
    case typeSelector:
    case typeCommand: return sequencer->IsKindOf(&CommandSequencer::m_RuntimeClass);
    case typePose: return sequencer->IsKindOf(&PoseSequencer::m_RuntimeClass);
    case typeMatrix4:
    case typeVector4:
    case typeVector2: {
      // One class serves three codes here, so the class alone does not decide. The component count
      // must also equal the one CreateSequencer would pass to the constructor for this code.
      auto* vector = vkl_cast<VectorXSequencer>(sequencer);
      return vector != nullptr && vector->GetComponentCount() == VectorXCount(type);
    }
    default: return false;
  }
}

}  // namespace ZorvikGL
