// ZorvikGL::S3DScene::PhysicsSceneItem: a scene item that is at the same
// time a physics scene (its environment, the collision mesh of its bodies'
// shapes, its actor list and lock), so a composition can carry a physics
// world of its own in its item tree. A cast to S3DPhysicsScene gives the
// embedded part. It has no stored data beyond the item part.
#pragma once

#include "common/zorvikgl/render3d/s3d_physics_scene.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

class ZORVIK_API S3DScene::PhysicsSceneItem : public S3DScene::Item, public S3DPhysicsScene {
  VKL_DECLARE_RUNTIME_CLASS(PhysicsSceneItem, S3DScene::Item, S3DPhysicsScene)

 public:
  // Both bases are engine objects: one allocation path.
  using S3DScene::Item::operator new;
  using S3DScene::Item::operator delete;

  PhysicsSceneItem();
  ~PhysicsSceneItem() override;
};

}  // namespace ZorvikGL
