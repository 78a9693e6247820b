// ZorvikGL::S3DPhysicsScene::CollisionProc: the collision step of the
// physics scene, run on up to 32 workers after every actor has been
// integrated. For each actor it sweeps every collision sphere from where it
// was to where it is (or, when the sweep finds nothing, looks for a resting
// contact there), keeps the three nearest contacts, pushes the actor out of
// the surfaces, answers the contact and constrains the actor's rotation to
// the contact geometry.
//
// Determinism: a worker changes only the actor it processes. A contact with
// another actor is recorded in that actor's slot and answered after the run,
// in actor order, so a step gives the same bits for any number of workers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_parallel_procedure.h"
#include "common/zorvikgl/render3d/s3d_physics_actor.h"

namespace ZorvikGL {

class S3DCollider;
struct S3DCollisionQuery;

// One contact of an actor's sphere, in world coordinates.
struct S3DPhysicsScene::Contact {
  uint32_t swept;     // 1: found by the sweep, 0: by the contact test
  float distance;
  uint32_t sphere;    // index of the actor's collision sphere
  Object* object;     // what was touched
  float point[3];
  float direction[3];
  float normal[3];    // unit, from the surface towards the actor
};

// An actor's contacts, nearest first, as the filters and AddContact see it.
struct S3DPhysicsScene::ContactSet {
  S3DPhysicsScene* scene;
  Actor* actor;
  float direction[3];  // of the sphere being swept
  uint32_t count;      // at most 3
  Contact contacts[3];
};

class ZORVIK_API S3DPhysicsScene::CollisionProc : public SSystem::SParallelProcedure {
 public:
  // The include mask of every query: collision classes 0, 4 and 6 and no
  // other (a class mask reaches bit 22 + 31: every bit from 22 up is a
  // class).
  static constexpr uint64_t kContactMask = 0x14400000ull;

  CollisionProc(S3DPhysicsScene& scene, S3DCollider& collider, float contactRadius, float secondValue,
                float timeStep);

  // Hands out actors in order: false when all are taken.
  bool TakeNext(uint32_t& index);
  // Contacts, push-out, response and rotation constraint of actor index.
  void ProcessActor(uint32_t index);
  // The contact responses between actors, in actor order.
  void AnswerPairs();

  // Records a contact when it is among the three nearest and touches a
  // physics object.
  static bool AddContact(ContactSet& set, const S3DCollisionQuery& query, float distance, uint32_t swept,
                         uint32_t sphere, const float* point, const float* direction, const float* normal);
  static int32_t FilterSweptContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                    S3DCollisionEntry* entry, int32_t element);
  static int32_t FilterStaticContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                     S3DCollisionEntry* entry, int32_t element);

  bool HasNext(int param) override;
  void Process(int param) override;

 private:
  // A contact between the actor of the slot and another, answered after the
  // run, with the rotation constraint that follows the response.
  struct PairAnswer {
    Actor* other = nullptr;
    S3DVector point{};
    float normal[3] = {};
    bool constrain = false;
    S3DFloatVector axis{};
  };

  static int32_t Filter(S3DCollisionQuery* query, const float* point, const float* normal,
                        S3DCollisionEntry* entry, int32_t element, bool swept);
  static void Constrain(Actor* actor, const S3DFloatVector& axis);

  S3DPhysicsScene* m_pScene;
  S3DCollider* m_pCollider;
  float m_fpContactRadius;
  [[maybe_unused]] float m_fpSecondValue;  // the scene's own; not read here
  float m_fpTimeStep;
  uint32_t m_iNext = 0;
  uint32_t m_nCount;
  Actor* const* m_ppActors;
  uint32_t m_taken[MAX_THREADS] = {};
  std::vector<PairAnswer> m_pairs;
};

}  // namespace ZorvikGL
