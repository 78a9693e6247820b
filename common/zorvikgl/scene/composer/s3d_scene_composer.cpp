// ZorvikGL::S3DSceneComposer: the document object.
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer, "ZorvikGL::S3DSceneComposer", SSystem::SObject)

S3DSceneComposer::S3DSceneComposer() = default;

S3DSceneComposer::~S3DSceneComposer() = default;

}  // namespace ZorvikGL
