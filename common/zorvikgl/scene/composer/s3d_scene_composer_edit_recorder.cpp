// ZorvikGL::S3DSceneComposer::EditRecorder: the interface's own parts.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_edit_recorder.h"

namespace ZorvikGL {

S3DSceneComposer::EditRecorder::~EditRecorder() = default;

}  // namespace ZorvikGL
