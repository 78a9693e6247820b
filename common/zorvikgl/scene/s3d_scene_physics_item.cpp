// The physics scene item: an item and a physics scene in one object.
#include "common/zorvikgl/scene/s3d_scene_physics_item.h"

namespace ZorvikGL {

// Written out, as the object has two engine roots: it is created and
// deleted as the item.
VKLObject* zglNewScenePhysicsItem() { return static_cast<S3DScene::Item*>(new S3DScene::PhysicsSceneItem); }
ZGL_IMPLEMENT_CLASS_OF(S3DScene::PhysicsSceneItem, zglNewScenePhysicsItem)
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DScene::PhysicsSceneItem, "ZorvikGL::S3DScene::PhysicsSceneItem",
                               &S3DScene::Item::m_RuntimeClass,
                               ZGLObject::RegisterNewObjectFunc("ZorvikGL::S3DScene::PhysicsSceneItem",
                                                                &zglNewScenePhysicsItem,
                                                                &S3DScene::PhysicsSceneItem::m_RuntimeClass))

S3DScene::PhysicsSceneItem::PhysicsSceneItem() = default;

S3DScene::PhysicsSceneItem::~PhysicsSceneItem() = default;

}  // namespace ZorvikGL
