// ZorvikGL::S3DPhysicsScene::Object: the base of everything the physics can
// touch. Every scene item derives from it (an item answers GetActor with
// null and GetOwner with itself); an actor answers with itself and with the
// object that made it. The collision step casts the owner tags of collision
// entries to this class to learn what an actor touched.
#pragma once

#include "common/zorvikgl/render3d/s3d_float_quaternion.h"
#include "common/zorvikgl/render3d/s3d_physics_scene.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

class ZORVIK_API S3DPhysicsScene::Object : public ZGLObject {
  VKL_DECLARE_RUNTIME_CLASS(Object, ZGLObject)

 public:
  // The actor behind this object, or null.
  virtual Actor* GetActor() = 0;
  // The object that stands for this one to its owner.
  virtual ZGLObject* GetOwner() = 0;
  // out = the position of the object's origin; returns out.
  virtual S3DVector& GetPosition(S3DVector& out) = 0;
  virtual void SetPosition(const S3DVector& position) = 0;
  // out = the orientation (q0 the scalar part); returns out.
  virtual S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) = 0;
  virtual void SetOrientation(const S3DFloatQuaternion& orientation) = 0;
};

}  // namespace ZorvikGL
