/*
 * Finds what actors ran into during a step and corrects their position, velocity and spin. Step
 * first integrates the actors, then lets workers take them by index through HasNext and Process,
 * and last answers contacts between actors on the calling thread. ProcessActor sends an actor's
 * spheres through the collider; Filter judges candidates with the ContactSet it reaches through
 * the query's userData, and AddContact sorts the hits into that set. The push-out, the averaged
 * point and normal, and the axis that limits the spin all come from this set. The scene's actor
 * array must stay unchanged meanwhile, since the procedure holds a pointer into it.
 */
#include "common/zorvikgl/render3d/s3d_physics_collision_proc.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"

namespace ZorvikGL {

using namespace s3d_float_ops;

namespace {

float PhysicsDot(const S3DFloatVector& a, const S3DFloatVector& b) { return a.DotProduct(b); }

S3DFloatVector PhysicsUnit(const S3DFloatVector& v) {
  const float l = float(v.Length());
  return l > 0 ? Times(v, 1.0f / l) : v;
}

S3DFloatVector PhysicsApply(const S3DFloatMatrix& m, const float* c) {
  S3DFloatVector out;
  return m.TransformVector(out, {c[0], c[1], c[2]});
}

// The physics object an entry's owner tag stands for, or null. Owner tags of
// the collision sets are scene items and actors.
S3DPhysicsScene::Object* PhysicsObjectOf(const S3DCollisionEntry* entry) {
  if (entry == nullptr || entry->ownerTag == nullptr) {
    return nullptr;
  }
  // This cast is unchecked, so an owner tag must point to a VKLObject; DynamicCast then decides
  // whether it is a physics object.
  auto* object = static_cast<VKLObject*>(entry->ownerTag);
  return static_cast<S3DPhysicsScene::Object*>(object->DynamicCast(&S3DPhysicsScene::Object::m_RuntimeClass));
}

S3DVector PhysicsAt(const S3DVector& origin, const S3DFloatVector& offset) {
  return {origin.x + offset.x, origin.y + offset.y, origin.z + offset.z};
}

// Subtracts before narrowing to float, so a small offset between two points far from the origin is
// not lost to rounding first.
S3DFloatVector PhysicsMinus(const S3DVector& a, const float* b) {
  return {float(a.x - b[0]), float(a.y - b[1]), float(a.z - b[2])};
}

}  // namespace

S3DPhysicsScene::CollisionProc::CollisionProc(S3DPhysicsScene& scene, S3DCollider& collider, float contactRadius,
                                              float secondValue, float timeStep)
    : m_pScene(&scene),
      m_pCollider(&collider),
      m_fpContactRadius(contactRadius),
      m_fpSecondValue(secondValue),
      m_fpTimeStep(timeStep),
      m_nCount(scene.GetActors().GetLength()),
      m_ppActors(scene.GetActors().GetData()),
      m_pairs(scene.GetActors().GetLength()) {}

// The counter is a plain member with no lock here, so calls must not overlap, or two workers could
// be given the same actor.
bool S3DPhysicsScene::CollisionProc::TakeNext(uint32_t& index) {
  if (m_iNext >= m_nCount) {
    return false;
  }
  index = m_iNext++;
  return true;
}

// The index waits in the slot of param until Process is called with the same param, so workers
// running together need different values. Step hands out 0 to workers - 1.
bool S3DPhysicsScene::CollisionProc::HasNext(int param) {
  return TakeNext(m_taken[unsigned(param) % MAX_THREADS]);
}

void S3DPhysicsScene::CollisionProc::Process(int param) { ProcessActor(m_taken[unsigned(param) % MAX_THREADS]); }

bool S3DPhysicsScene::CollisionProc::AddContact(ContactSet& set, const S3DCollisionQuery& query, float distance,
                                                uint32_t swept, uint32_t sphere, const float* point,
                                                const float* direction, const float* normal) {
  Object* object = PhysicsObjectOf(query.innerEntry);
  if (object == nullptr) {
    object = PhysicsObjectOf(query.hitEntry);
  }
  if (object == nullptr) {
    return false;
  }
  uint32_t place = 0;
  // Equal distances are passed over, so of two equal contacts the earlier one stays in front. With
  // 1, 2 and 4 stored, a new 1.5 gets place 1, 2 moves to the last place and 4 drops out.
  while (place < set.count && !(set.contacts[place].distance > distance)) {
    ++place;
  }
  if (place == 3) {
    return false;
  }
  for (uint32_t j = std::min(set.count, 2u); j > place; --j) {
    set.contacts[j] = set.contacts[j - 1];
  }
  Contact& c = set.contacts[place];
  c.swept = swept;
  c.distance = distance;
  c.sphere = sphere;
  c.object = object;
  std::copy_n(point, 3, c.point);
  std::copy_n(direction, 3, c.direction);
  const S3DFloatVector n = PhysicsUnit(FromArray(normal));
  c.normal[0] = n.x, c.normal[1] = n.y, c.normal[2] = n.z;
  set.count = std::min(set.count + 1, 3u);
  return true;
}

int32_t S3DPhysicsScene::CollisionProc::Filter(S3DCollisionQuery* query, const float* point, const float* normal,
                                               S3DCollisionEntry* entry, int32_t element, bool swept) {
  auto* set = static_cast<ContactSet*>(query->userData);
  Actor* actor = set->actor;
  Object* object = PhysicsObjectOf(entry);
  // When the entry itself belongs to no physics object, the first one found along the nesting
  // chain counts as touched.
  for (const S3DCollisionQuery::ChainNode* c = query->chain; object == nullptr && c != nullptr; c = c->next) {
    object = PhysicsObjectOf(c->entry);
  }
  if (object == nullptr) {
    actor->AcceptContact(*query, nullptr, point, normal, entry, element);
    return S3DCollisionQuery::filterRejectEntry;
  }
  if (object == static_cast<Object*>(actor)) {
    return S3DCollisionQuery::filterRejectEntry;
  }
  // 16 is bit 4, so the actor is asked only about contacts of class 4.
  if (query->TestEntryClass(entry, 16) != 0 && !actor->AcceptContact(*query, object, point, normal, entry, element)) {
    return S3DCollisionQuery::filterRejectEntry;
  }
  S3DCollisionWorldTransform world;
  S3DCollision::ComposeWorldTransform(world, *query, entry);
  const S3DFloatVector n = PhysicsApply(world.matrix, normal);
  const S3DFloatVector v = swept ? FromArray(set->direction) : actor->m_velocity;
  const float g = PhysicsDot(n, v);
  // A surface counts only when the motion goes against its normal: n = (0, 1, 0) with direction
  // (0, -1, 0) gives -1 and is accepted. The sweep also drops motion almost parallel to the
  // surface, while the contact test uses the actor's velocity, so an actor with zero velocity gets
  // no resting contact.
  const bool away = swept ? g >= -1e-8f : g >= 0;
  return away ? S3DCollisionQuery::filterReject : S3DCollisionQuery::filterAccept;
}

int32_t S3DPhysicsScene::CollisionProc::FilterSweptContact(S3DCollisionQuery* query, const float* point,
                                                           const float* normal, S3DCollisionEntry* entry,
                                                           int32_t element) {
  return Filter(query, point, normal, entry, element, true);
}

int32_t S3DPhysicsScene::CollisionProc::FilterStaticContact(S3DCollisionQuery* query, const float* point,
                                                            const float* normal, S3DCollisionEntry* entry,
                                                            int32_t element) {
  return Filter(query, point, normal, entry, element, false);
}

void S3DPhysicsScene::CollisionProc::ProcessActor(uint32_t index) {
  Actor* a = m_ppActors[index];
  if (a->m_pMaterial == nullptr || (a->m_pMaterial->flags & noMove) != 0) {
    return;
  }
  ContactSet set{};
  set.scene = m_pScene;
  set.actor = a;
  S3DCollisionQuery query;
  query.includeMask = kContactMask;
  query.userData = &set;
  // Spheres stay spheres under uneven scale by taking the mean: scales of 1, 1 and 2.5 give 1.5.
  const float rhoScale = (a->m_scale.x + a->m_scale.y + a->m_scale.z) / 3;
  S3DFloatMatrix now, before;
  a->GetScaledRotation(now, a->m_orientation);
  a->GetScaledRotation(before, a->m_previousOrientation);
  for (uint32_t k = 0; k < a->m_nSphereCount; ++k) {
    const float* c = a->m_pSpheres[k];
    const S3DVector from = PhysicsAt(a->m_previousPosition, PhysicsApply(before, c));
    const S3DVector to = PhysicsAt(a->m_position, PhysicsApply(now, c));
    S3DVector d;
    to.Subtract(d, from);
    const double length = d.Length();
    // A sphere that has not moved has no direction to sweep along and is skipped, contact test
    // included. Written with a negation, the test also catches a length that is not a number.
    if (!(length >= 1e-8)) {
      continue;
    }
    const float dir[3] = {float(d.x / length), float(d.y / length), float(d.z / length)};
    std::copy_n(dir, 3, set.direction);
    query.nearestDistance = float(length);
    query.hitEntry = nullptr;
    query.hitTriangle = nullptr;
    query.filter = FilterSweptContact;
    // The sweep uses only the contact radius; the sphere's own radius enters later, in the
    // push-out. The contact test below uses both.
    if (m_pCollider->SweepSphere(from, to, m_fpContactRadius, query)) {
      AddContact(set, query, query.nearestDistance, 1, k, query.worldPoint, dir, query.worldNormal);
      continue;
    }
    query.filter = FilterStaticContact;
    if (m_pCollider->FindContact(to, rhoScale * c[3] + m_fpContactRadius, query)) {
      const S3DFloatVector e = PhysicsMinus(to, query.worldPoint);
      AddContact(set, query, float(e.Length()), 0, k, query.worldPoint, &e.x, query.worldNormal);
    }
  }
  if (set.count == 0) {
    return;
  }
  // Push-out: offsets o of the spheres from the position, radii rho.
  S3DFloatVector offset[3];
  float rho[3];
  for (uint32_t j = 0; j < set.count; ++j) {
    offset[j] = PhysicsApply(now, a->m_pSpheres[set.contacts[j].sphere]);
    rho[j] = rhoScale * a->m_pSpheres[set.contacts[j].sphere][3];
  }
  const Contact& first = set.contacts[0];
  const S3DFloatVector n0 = FromArray(first.normal);
  S3DVector pointSum;
  if (first.swept != 0) {
    // v is zero or negative: how far the sphere's centre lies behind the surface. With the centre
    // 0.2 behind and a radius of 0.5, v is -0.2 and the actor moves 0.7 along the normal, which
    // leaves the sphere just touching.
    const float v = std::min(PhysicsDot(n0, PhysicsMinus(PhysicsAt(a->m_position, offset[0]), first.point)), 0.0f);
    pointSum = PhysicsAt(PhysicsAt(a->m_position, offset[0]), Times(n0, -v));
    a->m_position = PhysicsAt(a->m_position, Times(n0, rho[0] - v));
  } else {
    // For a contact from the contact test, direction holds the unnormalized vector from the
    // contact point to the centre. A radius of 0.5 and a height of 0.3 give a push of 0.2.
    const float pen = rho[0] - PhysicsDot(n0, FromArray(first.direction));
    if (pen > 0) {
      a->m_position = PhysicsAt(a->m_position, Times(n0, pen));
    }
    pointSum = {first.point[0], first.point[1], first.point[2]};
  }
  S3DFloatVector normalSum = n0;
  for (uint32_t j = 1; j < set.count; ++j) {
    const Contact& c = set.contacts[j];
    const S3DFloatVector n = FromArray(c.normal);
    // Adds the sphere's own touching point, centre minus normal times radius, in two parts: the
    // offset first, then the actor's position.
    pointSum = PhysicsAt(pointSum, Minus(offset[j], Times(n, rho[j])));
    pointSum = PhysicsAt(pointSum, {float(a->m_position.x), float(a->m_position.y), float(a->m_position.z)});
    normalSum = Plus(normalSum, n);
    // Measured from the position as already corrected by the nearer contacts, so two spheres on
    // one flat floor are not both pushed by the full depth.
    const float pen = rho[j] - PhysicsDot(n, PhysicsMinus(PhysicsAt(a->m_position, offset[j]), c.point));
    if (pen > 0) {
      a->m_position = PhysicsAt(a->m_position, Times(n, pen));
      pointSum = PhysicsAt(pointSum, Times(n, pen));
    }
  }
  const double inverseCount = 1.0 / set.count;
  const S3DVector point{pointSum.x * inverseCount, pointSum.y * inverseCount, pointSum.z * inverseCount};
  // Normals of opposite walls cancel out; the nearest contact's normal then stands in for their
  // sum.
  const S3DFloatVector normal = PhysicsUnit(normalSum.Length() < 1e-5 ? n0 : normalSum);
  // The rotation constraint's axis: the line through two touching points,
  // or the normal of the plane through three.
  bool constrain = set.count >= 2;
  S3DFloatVector axis{};
  if (constrain) {
    const S3DFloatVector s0 = Minus(offset[0], Times(n0, rho[0]));
    const S3DFloatVector s1 = Minus(offset[1], Times(FromArray(set.contacts[1].normal), rho[1]));
    axis = set.count == 2 ? Minus(s1, s0) : Cross(Minus(s0, offset[0]), Minus(s1, offset[0]));
    axis = PhysicsUnit(axis);
  }
  // The actor may handle the contact itself, but its spin is still constrained.
  if (a->OnContact(first.object, point, &normal.x, m_fpTimeStep)) {
    if (constrain) {
      Constrain(a, axis);
    }
    return;
  }
  // The other actor may be in the hands of another worker, so the answer waits in this actor's
  // slot. The constraint waits with it, because the response changes the spin and would undo a
  // constraint applied now.
  if (Actor* other = first.object->GetActor()) {
    PairAnswer& pair = m_pairs[index];
    pair.other = other;
    pair.point = point;
    pair.normal[0] = normal.x, pair.normal[1] = normal.y, pair.normal[2] = normal.z;
    pair.constrain = constrain;
    pair.axis = axis;
    return;
  }
  const float still[3] = {0, 0, 0};
  a->Respond(point, &normal.x, still, 1.0f);
  if (constrain) {
    Constrain(a, axis);
  }
}

// Keeps only the part of the spin about axis: speed 5 about x with axis (0.6, 0.8, 0) becomes 3.
// The speed turns negative when the two axes point apart, and it must be computed before the old
// axis is overwritten.
void S3DPhysicsScene::CollisionProc::Constrain(Actor* actor, const S3DFloatVector& axis) {
  actor->m_angularSpeed = PhysicsDot(axis, actor->m_rotationAxis) * actor->m_angularSpeed;
  actor->m_rotationAxis = axis;
}

// When two actors have recorded each other, the second RespondPair returns early through the
// touched lists, yet the second actor's own constraint is still applied. Clearing other empties
// the slot.
void S3DPhysicsScene::CollisionProc::AnswerPairs() {
  for (uint32_t i = 0; i < m_nCount; ++i) {
    PairAnswer& pair = m_pairs[i];
    if (pair.other == nullptr) {
      continue;
    }
    Actor* a = m_ppActors[i];
    a->RespondPair(*m_pScene, pair.other, pair.point, pair.normal);
    if (pair.constrain) {
      Constrain(a, pair.axis);
    }
    pair.other = nullptr;
  }
}

void S3DPhysicsScene::Step(S3DCollider& collider, float contactRadius, float secondValue, float timeStep,
                           unsigned workers) {
  // Integration ends for all actors before the first sweep, and the touched lists are emptied here
  // because they hold for one step only.
  for (Actor* actor : m_actors) {
    actor->m_touched.RemoveAll();
    actor->Integrate(m_environment, timeStep);
  }
  if (workers == 0) {
    workers = std::max(1u, SSystem::g_cpuLogicalCount);
  }
  // params and the slots in m_taken have MAX_THREADS places, so more workers would run past params
  // or share a slot.
  workers = std::min(workers, unsigned(SSystem::SParallelProcedure::MAX_THREADS));
  int params[SSystem::SParallelProcedure::MAX_THREADS];
  for (unsigned i = 0; i < workers; ++i) {
    params[i] = int(i);
  }
  CollisionProc proc(*this, collider, contactRadius, secondValue, timeStep);
  proc.Execute(params, workers);
  // Must come after the run, since it changes both actors of a pair without regard to which worker
  // had them.
  proc.AnswerPairs();
}

}  // namespace ZorvikGL
