// ZorvikGL::S3DPhysicsScene::Actor: a rigid body of the physics scene. It
// moves under gravity and the drag of the medium (Integrate, once per step
// on the scene's update thread) and answers the contacts the collision step
// finds (Respond for a surface, RespondPair for another actor, on the step's
// workers).
//
// The body's world transform is the rotation of its orientation with the
// scale applied along the local axes, plus the position: a local point p is
// at R(orientation) · (scale × p) + position.
//
// Threads: Respond changes only this actor and takes no lock (one worker
// handles one actor at a time). RespondPair changes both actors of a pair,
// so it runs whole under the physics scene's lock: the pair's bookkeeping
// and both responses never overlap another pair response.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_physics_object.h"

namespace ZorvikGL {

struct S3DCollisionEntry;
struct S3DCollisionQuery;

class ZORVIK_API S3DPhysicsScene::Actor : public S3DPhysicsScene::Object {
  VKL_DECLARE_RUNTIME_CLASS(Actor, S3DPhysicsScene::Object)

 public:
  // owner: the object that made the actor (borrowed), returned by GetOwner.
  explicit Actor(ZGLObject* owner);
  ~Actor() override;

  Actor* GetActor() override { return this; }
  ZGLObject* GetOwner() override { return m_pOwner; }
  S3DVector& GetPosition(S3DVector& out) override { return out = m_position; }
  void SetPosition(const S3DVector& position) override { m_position = position; }
  S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) override { return out = m_orientation; }
  void SetOrientation(const S3DFloatQuaternion& orientation) override { m_orientation = orientation; }

  // Asked before a contact with an entry of collision class 4 is taken
  // (other is the touched physics object or null). Accepts when the entry,
  // or an entry enclosing it in the query's nesting chain, is of class 0 or 6.
  virtual bool AcceptContact(S3DCollisionQuery& query, Object* other, const float* point, const float* normal,
                             S3DCollisionEntry* entry, int32_t element);
  // True when the actor handled the contact itself; false here.
  virtual bool OnContact(Object* other, const S3DVector& point, const float* normal, float timeStep);
  // May change the actor's own copy of the environment before each
  // integration; nothing here.
  virtual void ApplyEnvironment(Environment& environment);
  // One step of dt under gravity and the medium; remembers the state before
  // it. Nothing without a material.
  virtual void Integrate(const Environment& environment, float dt);

  // The response to one contact at point with normal (from the touched
  // surface towards the actor), the other body moving at otherVelocity;
  // factor scales the elasticity. Nothing without a material or when the
  // contact point does not move into the surface.
  void Respond(const S3DVector& point, const float* normal, const float* otherVelocity, float factor);
  // The response of this actor and other to a contact between them, at most
  // once per pair and step (the touched lists), under scene's lock.
  void RespondPair(S3DPhysicsScene& scene, Actor* other, const S3DVector& point, const float* normal);
  // Adds speed radians per second about axis to the angular velocity.
  void AddAngularVelocity(float speed, const float* axis);

  // The body's rotation with the scale along its local axes (each column of
  // the rotation times its axis's scale), from orientation.
  S3DFloatMatrix& GetScaledRotation(S3DFloatMatrix& out, const S3DFloatQuaternion& orientation) const;

  ZGLObject* m_pOwner;
  const Material* m_pMaterial;  // borrowed; the default material at first
  S3DVector m_position;
  S3DVector m_previousPosition;
  S3DFloatVector m_velocity;
  S3DFloatVector m_previousVelocity;
  S3DFloatQuaternion m_orientation;  // unit, q0 the scalar part
  S3DFloatQuaternion m_previousOrientation;
  S3DFloatVector m_rotationAxis;     // unit axis of the angular velocity
  float m_angularSpeed;              // radians per second
  S3DFloatVector m_scale;
  const float (*m_pSpheres)[4];      // local centre x, y, z and radius (borrowed)
  uint32_t m_nSphereCount;
  SSystem::SArray<Actor*> m_touched;  // answered pairs of the current step

 private:
  void RespondWithoutRotation(const S3DFloatVector& n, const S3DFloatVector& other, float factor);
  // Velocity of the contact point r (from the position) due to the rotation.
  S3DFloatVector RotationVelocity(const S3DFloatVector& r) const;
};

}  // namespace ZorvikGL
