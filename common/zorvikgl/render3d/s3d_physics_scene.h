// ZorvikGL::S3DPhysicsScene: what the rigid bodies of a scene share (the
// environment, the collision mesh of their shapes, the list of actors and
// the lock that orders the bookkeeping of pair responses), with the records every body reads: the environment
// and the physics material. Its nested classes live in their own pairs:
// S3DPhysicsScene::Object (s3d_physics_object.h), the base of everything the
// physics can touch, and S3DPhysicsScene::Actor (s3d_physics_actor.h), the
// body itself. The collision step is S3DPhysicsScene::CollisionProc
// (s3d_physics_collision_proc.h).
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_collision.h"

namespace ZorvikGL {

class ZORVIK_API S3DPhysicsScene : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DPhysicsScene, VKLObject)

 public:
  class Object;
  class Actor;
  class CollisionProc;
  struct Contact;
  struct ContactSet;

  // Gravity is an acceleration (+y is down in scene space); flow is the
  // velocity of the medium, density how much it drags.
  struct ZORVIK_API Environment {
    float gravity[3];
    float flow[3];
    float density;
    float reserved;  // kept for the scene's own use; the physics reads nothing here

    Environment();
  };

  // Flags of Material::flags.
  static constexpr uint32_t noRotation = 1;  // the actor never rotates
  static constexpr uint32_t noMove = 2;      // never moves, skips the collision step

  struct Material {
    uint32_t flags;
    float weight;         // mass
    float rot_weight;     // the larger, the harder to turn
    float volume;         // how strongly the medium drags
    float stillFriction;  // the friction share grows with the normal force up to this force
    float resistance;     // friction coefficient
    float elasticity;     // restitution
  };
  // The material of every new actor.
  static const Material defaultMaterial;

  S3DPhysicsScene();
  ~S3DPhysicsScene() override;
  S3DPhysicsScene(const S3DPhysicsScene&) = delete;
  S3DPhysicsScene& operator=(const S3DPhysicsScene&) = delete;

  Environment& GetEnvironment() { return m_environment; }
  // The actors' shapes; each entry's owner tag is its actor.
  S3DCollision& GetCollision() { return m_collision; }
  // The actors are borrowed: their owners add and remove them.
  SSystem::SArray<Actor*>& GetActors() { return m_actors; }
  // Recursive; held while two actors record a contact response between them.
  SSystem::SCriticalSection& GetLock() { return m_lock; }

  // One step of timeStep: every actor's touched list emptied and the actor
  // integrated, then the collision step against collider (sweeps with
  // contactRadius, which also widens every contact test) on workers
  // (0: one per logical processor; at most 32). secondValue is passed on to
  // the step for the scene's own use.
  void Step(S3DCollider& collider, float contactRadius, float secondValue, float timeStep, unsigned workers = 0);

 private:
  Environment m_environment;
  S3DCollision m_collision;
  SSystem::SArray<Actor*> m_actors;
  SSystem::SCriticalSection m_lock;
};

}  // namespace ZorvikGL
