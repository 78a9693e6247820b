/*
 * Registers the runtime classes of the physics scene and its object base, and supplies the default
 * material and the values an environment starts with; building or destroying a scene takes no
 * steps of its own.
 */
#include "common/zorvikgl/render3d/s3d_physics_scene.h"

#include "common/zorvikgl/render3d/s3d_physics_object.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DPhysicsScene, "ZorvikGL::S3DPhysicsScene", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DPhysicsScene::Object, "ZorvikGL::S3DPhysicsScene::Object", ZGLObject)

const S3DPhysicsScene::Material S3DPhysicsScene::defaultMaterial = {0, 1.0f, 1.5f, 1.0f, 2.0f, 0.3f, 0.5f};

S3DPhysicsScene::Environment::Environment()
    : gravity{0.0f, 9.8f, 0.0f}, flow{0.0f, 0.0f, 0.0f}, density(0.01f), reserved(0.5f) {}

S3DPhysicsScene::S3DPhysicsScene() = default;

S3DPhysicsScene::~S3DPhysicsScene() = default;

}  // namespace ZorvikGL
