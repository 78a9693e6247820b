// ZorvikGL::S3DBulletItemInterface: spawning, the per-frame walk, the three
// motion kinds, the hit tests and their filters, the notifications and the
// registration for being hit.
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_physics_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

// Runs a pool of bullets: it spawns them, moves them, tests them against the scene and tells
// listeners what happened. UpdateBullets drives a frame: listeners first, then for each bullet a
// step, the hit tests with their notifications, and the timers, which decide whether it stays. The
// pool owns its bullets as raw memory blocks and frees them in DeleteBullet. m_lock guards the
// bullet and listener arrays and is taken again by nested calls, such as a listener spawning
// during an update, so it must allow the same thread to enter twice.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletItemInterface, "ZorvikGL::S3DBulletItemInterface", SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletItemInterface::BulletListener, "ZorvikGL::S3DBulletItemInterface::BulletListener",
                            SSystem::SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletItemInterface::BulletController,
                            "ZorvikGL::S3DBulletItemInterface::BulletController", S3DSceneComposer::Controller)

namespace {

using Pool = S3DBulletItemInterface;

// A bullet in one of these states is neither tested against the scene nor registered for being
// hit. A laser in one of them also keeps its present beam length.
constexpr uint32_t kBulletNoTesting = Pool::stateNoHit | Pool::stateFading | Pool::stateHitInterval | Pool::stateStopped;
// Marks that hold for one frame; AdvanceTimers clears them at the end of a bullet's update.
constexpr uint32_t kBulletFrameBits = 0xf00;

S3DVector BulletAt(const S3DVector& p, const S3DVector& d, double s) { return {p.x + d.x * s, p.y + d.y * s, p.z + d.z * s}; }

// The opacity byte of a fraction (0 for one that is not a number).
uint32_t BulletOpacity(double fraction) {
  if (!(fraction > 0.0)) {
    return 0;
  }
  // Truncates, so 0.5 gives 127. Values from 1 up never reach the cast.
  return fraction >= 1.0 ? 255u : uint32_t(fraction * 255.0);
}

// m·p + t.
S3DVector BulletMap(const S3DMatrix& m, const S3DVector& p, const S3DVector& t) {
  S3DVector out;
  m.TransformVector(out, p);
  return {out.x + t.x, out.y + t.y, out.z + t.z};
}

// The unit vector of d as floats; a zero d is kept as it is.
void BulletDirection(const S3DVector& d, float out[3]) {
  const double length = d.Length();
  const double s = length > 0.0 ? 1.0 / length : 1.0;
  out[0] = float(d.x * s);
  out[1] = float(d.y * s);
  out[2] = float(d.z * s);
}

// The entry the hit stands for, with the global point and normal.
struct BulletContact {
  S3DCollisionEntry* object;
  S3DFloatVector point;
  S3DFloatVector normal;
};

// The contact arrives in the element's own space and is taken to global space here. The normal
// gets no normalising step: OnSegmentContact needs only its sign, and OnSphereContact normalises
// it before comparing with a threshold.
BulletContact BulletGlobalContact(const S3DCollisionQuery& query, const float* point, const float* normal,
                                  S3DCollisionEntry* element) {
  S3DCollisionWorldTransform world;
  S3DCollision::ComposeWorldTransform(world, query, element);
  BulletContact c;
  c.object = world.entry != nullptr ? world.entry : element;
  world.matrix.TransformVector(c.point, {point[0], point[1], point[2]});
  c.point = {c.point.x + world.translation[0], c.point.y + world.translation[1], c.point.z + world.translation[2]};
  c.normal = S3DCollision::TransformNormal({normal[0], normal[1], normal[2]}, world.matrix);
  return c;
}

// Two entries stand for one item when they are one entry or share their
// owner.
bool BulletSameObject(const S3DCollisionEntry* a, const S3DCollisionEntry* b) {
  // Two entries without an owner are different objects; a null tag matches nothing.
  return a == b || (a != nullptr && b != nullptr && a->ownerTag != nullptr && a->ownerTag == b->ownerTag);
}

int32_t BulletFindObject(const Pool::HitList& hits, const S3DCollisionEntry* object) {
  for (uint32_t i = 0; i < hits.entries.GetLength(); ++i) {
    if (BulletSameObject(hits.entries[i].object, object)) {
      return int32_t(i);
    }
  }
  return -1;
}

void BulletStore(Pool::HitEntry& e, const BulletContact& c) {
  e.point[0] = c.point.x, e.point[1] = c.point.y, e.point[2] = c.point.z;
  e.normal[0] = c.normal.x, e.normal[1] = c.normal.y, e.normal[2] = c.normal.z;
}

float BulletFacing(const Pool::HitList& hits, const S3DFloatVector& n) {
  // Negative when the surface faces the oncoming bullet: travel along (0, 0, 1) against a normal
  // of (0, 0, -1) gives -1.
  return n.x * hits.direction[0] + n.y * hits.direction[1] + n.z * hits.direction[2];
}

// The item serializer behind an entry's owner: the owner itself, or the
// scene object a physics object stands for.
S3DSceneComposer::ItemSerializer* BulletItemOf(const S3DCollisionEntry* object) {
  if (object == nullptr || object->ownerTag == nullptr) {
    return nullptr;
  }
  // The cast is unchecked, so the owner tag of an entry that reaches this point must be a
  // VKLObject.
  auto* owner = static_cast<VKLObject*>(object->ownerTag);
  if (auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(owner)) {
    return item;
  }
  auto* physics = vkl_cast<S3DPhysicsScene::Object>(owner);
  ZGLObject* scene = physics != nullptr ? physics->GetOwner() : nullptr;
  return scene != nullptr ? vkl_cast<S3DSceneComposer::ItemSerializer>(scene) : nullptr;
}

}  // namespace

void S3DBulletItemInterface::SharedObject::ReleaseReference() {
  // fetch_sub returns the count before the subtraction, so 1 means that the last reference is
  // gone. The acquire and release order makes the other holders' writes visible before the delete.
  if (m_nCount.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
    delete this;
  }
}

// On true the bullet owns the object and DeleteBullet deletes it. On false the caller still has
// it.
bool S3DBulletItemInterface::Bullet::Attach(VKLObject* object) {
  if (object == nullptr || attachmentCount >= kMaxAttachments) {
    return false;
  }
  attachments[attachmentCount++] = object;
  return true;
}

S3DBulletItemInterface::S3DBulletItemInterface() = default;

S3DBulletItemInterface::~S3DBulletItemInterface() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  ClearBullets();
}

template <class Hook>
void S3DBulletItemInterface::ForEachListener(Hook hook) {
  // The length is read on each turn, so a listener added by a hook is called in the same round.
  for (uint32_t i = 0; i < m_arrayListeners.GetLength(); ++i) {
    if (BulletListener* listener = m_arrayListeners[i]) {
      hook(listener);
    }
  }
}

// ---- bullets

bool S3DBulletItemInterface::AcceptsTrailCapacity(int64_t value) const {
  // The value is compared in 64 bits, before any narrowing could turn a negative or huge number
  // into a valid one.
  return value >= 1 && value <= int64_t(SSystem::kMaxBulletTrailPoints);
}

S3DBulletItemInterface::Bullet* S3DBulletItemInterface::NewBullet() {
  // A capacity of 4 gives five slots, Trail()[0] to Trail()[4]. The room is fixed at this moment
  // while the steps test against the pool's current capacity, so the capacity must not grow while
  // bullets are alive.
  const size_t bytes = offsetof(Bullet, trail) + (size_t(m_nTrailCapacity) + 1) * sizeof(S3DVector);
  auto* b = static_cast<Bullet*>(SSystem::AllocateMemory(bytes));
  // No constructor runs, so the zero bytes are the starting value of each field, the trail count
  // and state among them.
  std::memset(static_cast<void*>(b), 0, bytes);
  // Id 0 is never handed out.
  if (m_nNextId == 0) {
    m_nNextId = 1;
  }
  b->id = m_nNextId++;
  return b;
}

// No destructor runs for a bullet, so what it holds has to be released by hand before its memory
// goes: the attachments it owns and its one reference to the shared object.
void S3DBulletItemInterface::DeleteBullet(Bullet* bullet) {
  if (bullet == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < bullet->attachmentCount; ++i) {
    delete bullet->attachments[i];
  }
  if (bullet->sharedObject != nullptr) {
    bullet->sharedObject->ReleaseReference();
  }
  vkl_stub_free(bullet);
}

void S3DBulletItemInterface::ClearBullets() {
  for (Bullet* b : m_arrayBullets) {
    DeleteBullet(b);
  }
  m_arrayBullets.RemoveAll();
}

void S3DBulletItemInterface::SpawnBullets(const S3DVector* positions, const S3DVector* velocities,
                                          const float* thicknesses, SharedObject* const* shared, uint32_t count) {
  if (positions == nullptr || velocities == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The inner minimum keeps the unsigned subtraction from wrapping. Bullets beyond the room are
  // dropped from the end of the batch without a report.
  const uint32_t room = SSystem::kMaxBulletsPerPool - std::min(m_arrayBullets.GetLength(), SSystem::kMaxBulletsPerPool);
  const uint32_t n = std::min(count, room);
  const uint32_t needed = m_arrayBullets.GetLength() + n;
  // Rounded up to a multiple of 64, so 70 needed bullets reserve 128 places and small batches do
  // not each ask for new room.
  m_arrayBullets.Reserve((needed + 63) / 64 * 64);
  for (uint32_t i = 0; i < n; ++i) {
    SpawnBullet(positions[i], velocities[i], thicknesses != nullptr ? thicknesses[i] : 1.0f,
                shared != nullptr ? shared[i] : nullptr);
  }
}

S3DBulletItemInterface::Bullet* S3DBulletItemInterface::SpawnBullet(const S3DVector& position,
                                                                    const S3DVector& velocity, float thickness,
                                                                    SharedObject* shared) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // A full pool returns null before any reference to the shared object is taken, so the caller has
  // nothing to undo.
  if (m_arrayBullets.GetLength() >= SSystem::kMaxBulletsPerPool) {
    return nullptr;
  }
  Bullet* b = NewBullet();
  b->position = position;
  // Slot 0 holds the position even while trailCount is 0, which lets readers use it without a
  // check.
  b->Trail()[0] = position;
  b->velocity = velocity;
  b->opacity = 255;
  b->life = float(m_fLife);
  b->baseThickness = b->thickness = thickness;
  b->sharedObject = shared;
  if (shared != nullptr) {
    shared->AddReference();
  }
  // A laser with a guide time starts as a dim or thin preview. Its launch is not announced here
  // but in AdvanceTimers, when the guide time is over.
  if ((m_nFlags & poolLaser) != 0 && m_fGuideTime > 0.0) {
    b->state |= stateGuide;
    b->thickness = float(thickness * m_fGuideThickness);
    b->opacity = BulletOpacity(m_fGuideOpacity);
  }
  m_arrayBullets.Add(b);
  if ((b->state & stateGuide) == 0) {
    Announce(b);
  }
  return b;
}

void S3DBulletItemInterface::Announce(Bullet* b) {
  ForEachListener([&](BulletListener* l) { l->OnBulletLaunched(this, b); });
}

// ---- the steps

int S3DBulletItemInterface::StepBullet(Bullet* b, double seconds) {
  // Returns 0 when there is nothing to do, 1 after a step and 2 when a stopped bullet has used up
  // its trail and should go. The stepped mark keeps a bullet from moving twice in a frame.
  if ((b->state & (stateStepped | stateRetire)) != 0) {
    return 0;
  }
  if ((b->state & stateStopped) != 0) {
    // A stopped bullet draws its trail in by one point per step. From 5 points it goes to 4, then
    // 3, and the next step reports it finished.
    if (b->trailCount <= 3) {
      return 2;
    }
    --b->trailCount;
    b->state |= stateTrailShrunk;
  } else if ((m_nFlags & poolLaser) != 0) {
    StepLaser(b);
  } else if ((m_nFlags & poolDirection) != 0) {
    StepBeam(b);
  } else {
    StepProjectile(b, seconds);
  }
  b->state |= stateStepped;
  return 1;
}

void S3DBulletItemInterface::StepLaser(Bullet* b) {
  if (m_nTrailCapacity >= 1) {
    S3DVector u = b->velocity;
    u.Normalize();
    b->trailCount = 1;
    // Each step restores the full length, so a beam that was cut reaches out again once its
    // obstacle is gone. During a hit interval the cut length is kept, because no test would cut it
    // again.
    if ((b->state & kBulletNoTesting) == 0) {
      b->beamLength = float(m_fLaserLength);
    }
    // For beams the trail is base and tip: slot 1 is the bullet's position, slot 0 the far end.
    // CollideBullet thus sweeps from the base outward.
    b->Trail()[1] = b->position;
    b->Trail()[0] = BulletAt(b->position, u, b->beamLength);
    b->state |= stateBeamBuilt;
  }
  const double age = b->age;
  // The flash fades from the flash thickness to the base one. With a factor of 3, halfway through
  // decay is 0.5 and the beam is twice its base thickness. A flash time of 0 makes this range
  // empty, so the division is not reached.
  if (age >= m_fGuideTime && age < m_fGuideTime + m_fFlashTime) {
    const double decay = 1.0 - (age - m_fGuideTime) / m_fFlashTime;
    b->thickness = float((decay * (m_fFlashThickness - 1.0) + 1.0) * b->baseThickness);
    b->opacity = 255;
  } else if (age >= m_fGuideTime + m_fFlashTime) {
    b->thickness = b->baseThickness;
    b->opacity = 255;
  } else {
    b->state |= stateGuide;
    b->thickness = float(m_fGuideThickness * b->baseThickness);
    b->opacity = BulletOpacity(m_fGuideOpacity);
  }
}

void S3DBulletItemInterface::StepBeam(Bullet* b) {
  const float s = float(b->velocity.Length());
  // Written so that a zero speed and one that is not a number both leave, before the direction is
  // divided by it.
  if (m_nTrailCapacity < 1 || !(s > 0.0f)) {
    return;
  }
  b->trailCount = 1;
  // The beam grows by the speed on every step, whatever the frame's time.
  b->beamLength += s;
  b->Trail()[1] = b->position;
  const S3DVector u{b->velocity.x / s, b->velocity.y / s, b->velocity.z / s};
  b->Trail()[0] = BulletAt(b->position, u, b->beamLength);
  b->state |= stateBeamBuilt;
}

void S3DBulletItemInterface::StepProjectile(Bullet* b, double seconds) {
  const S3DVector next = BulletAt(b->position, b->velocity, seconds);
  // When the trail is full its count stays and the oldest point falls off the end. With a capacity
  // of 3, the points p0 to p3 become next, p0, p1, p2.
  if (b->trailCount + 1 > m_nTrailCapacity) {
    b->state |= stateTrailShrunk;
  } else {
    ++b->trailCount;
  }
  // Runs from the oldest slot down, so each point is copied before it is overwritten. Going upward
  // would fill the trail with copies of slot 0.
  for (uint32_t k = b->trailCount; k >= 1; --k) {
    b->Trail()[k] = b->Trail()[k - 1];
  }
  b->Trail()[0] = b->position = next;
}

// ---- hit tests

int32_t S3DBulletItemInterface::OnSegmentContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                                 S3DCollisionEntry* element, int32_t) {
  auto* hits = static_cast<HitList*>(query->userData);
  const BulletContact c = BulletGlobalContact(*query, point, normal, element);
  if (BulletFacing(*hits, c.normal) >= 0.0f) {
    return S3DCollisionQuery::filterReject;  // the surface faces away
  }
  // A later contact with the same item updates its entry, so listeners hear of an item once per
  // bullet and frame.
  const int32_t same = BulletFindObject(*hits, c.object);
  if (same >= 0) {
    BulletStore(hits->entries[uint32_t(same)], c);
    return S3DCollisionQuery::filterAccept;
  }
  HitEntry e{element, c.object, {}, {}, hits->trailIndex};
  BulletStore(e, c);
  // A multi-hit pool keeps the accepted items with the newest in front; other pools have one slot,
  // which the last accepted contact takes.
  if ((hits->pool->m_nFlags & poolMultiHit) != 0) {
    hits->entries.InsertAt(0, e);
  } else if (hits->entries.GetLength() == 0) {
    hits->entries.Add(e);
  } else {
    hits->entries[0] = e;
  }
  return S3DCollisionQuery::filterAccept;
}

int32_t S3DBulletItemInterface::OnSphereContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                                S3DCollisionEntry* element, int32_t) {
  auto* hits = static_cast<HitList*>(query->userData);
  const BulletContact c = BulletGlobalContact(*query, point, normal, element);
  S3DFloatVector unit = c.normal;
  unit.Normalize();
  // The limit of 0.1 on unit vectors also admits surfaces the bullet passes side-on, whose product
  // is 0. Only normals within about 84 degrees of the travel direction are refused.
  if (BulletFacing(*hits, unit) >= 0.1f) {
    return S3DCollisionQuery::filterReject;
  }
  // The item was already found by the sweep or at a newer trail point, and that first contact
  // stays.
  if (BulletFindObject(*hits, c.object) >= 0) {
    return S3DCollisionQuery::filterRejectEntry;
  }
  HitEntry e{element, c.object, {}, {}, hits->trailIndex};
  BulletStore(e, c);
  hits->entries.InsertAt(0, e);
  // The hit is stored by now. A multi-hit pool still rejects the entry, so that the query goes on
  // to other items.
  return (hits->pool->m_nFlags & poolMultiHit) != 0 ? S3DCollisionQuery::filterRejectEntry
                                                     : S3DCollisionQuery::filterAccept;
}

void S3DBulletItemInterface::CollideBullet(HitList& hits, S3DScene* scene, Bullet* b, const S3DMatrix& m,
                                           const S3DVector& t, float radius) {
  // The list is reused from bullet to bullet, so the last one's hits must go first.
  hits.entries.SetLength(0);
  hits.trailIndex = 0;
  hits.pool = this;
  if (scene == nullptr) {
    return;
  }
  const uint64_t classes = uint64_t(m_nColliderClasses) << collisionClassShift;
  // The first pass sweeps the newest trail segment, which covers the way travelled in this step,
  // so a fast bullet does not jump over thin objects. It needs two points, hence a trail count of
  // at least 1.
  if (b->trailCount >= 1) {
    const S3DVector from = BulletMap(m, b->Trail()[1], t), to = BulletMap(m, b->Trail()[0], t);
    S3DVector d;
    to.Subtract(d, from);
    BulletDirection(d, hits.direction);
    S3DCollisionQuery query;
    query.filter = &OnSegmentContact;
    query.userData = &hits;
    query.includeMask = classes;
    query.nearestDistance = float(d.Length());
    scene->SweepSphere(from, to, radius, query);
  }
  const uint32_t n = std::min(b->trailCount, m_nColliderTrail);
  const bool multi = (m_nFlags & poolMultiHit) != 0;
  // The second pass tests a sphere at the newest trail points. Without multi-hit it ends as soon
  // as there is a hit, and does not start after one from the sweep. As i stays below trailCount,
  // slot i + 1 is always a stored point.
  for (uint32_t i = 0; i < n && (hits.entries.GetLength() == 0 || multi); ++i) {
    const S3DVector at = BulletMap(m, b->Trail()[i], t), behind = BulletMap(m, b->Trail()[i + 1], t);
    S3DVector d;
    at.Subtract(d, behind);
    BulletDirection(d, hits.direction);
    hits.trailIndex = i;
    S3DCollisionQuery query;
    query.filter = &OnSphereContact;
    query.userData = &hits;
    query.includeMask = classes;
    scene->FindContact(at, radius, query);
  }
}

void S3DBulletItemInterface::NotifyHits(HitList& hits, const float inverse[9], const float translation[3],
                                        Bullet* bullet) {
  for (uint32_t h = 0; h < hits.entries.GetLength(); ++h) {
    const HitEntry e = hits.entries[h];
    // Listeners get the contact in the pool's own space: the translation is taken off first, then
    // the inverse applied. With an identity matrix and a translation of 10 along x, a global x of
    // 12 becomes 2. The normal takes the inverse alone and is not normalised afterwards.
    const float d[3] = {e.point[0] - translation[0], e.point[1] - translation[1], e.point[2] - translation[2]};
    float point[3], normal[3];
    for (int r = 0; r < 3; ++r) {
      const float* row = inverse + 3 * r;
      point[r] = row[0] * d[0] + row[1] * d[1] + row[2] * d[2];
      normal[r] = row[0] * e.normal[0] + row[1] * e.normal[1] + row[2] * e.normal[2];
    }
    // Null when no item serializer stands behind the entry; listeners are called all the same.
    S3DSceneComposer::ItemSerializer* item = BulletItemOf(e.object);
    ForEachListener([&](BulletListener* l) {
      l->OnBulletHit(this, item, e.object, point, normal, bullet, e.trailIndex);
    });
  }
}

// Expects the hit in the pool's space, not the global one. The length is the hit's distance along
// the beam, so the tip stays on the axis even if the contact is beside it: from the origin along
// z, a hit at (0.3, 0, 5) gives length 5 and the tip (0, 0, 5).
void S3DBulletItemInterface::CutBeam(Bullet* b, const HitEntry& hit) {
  S3DVector u = b->velocity;
  u.Normalize();
  const S3DVector p{hit.point[0], hit.point[1], hit.point[2]};
  S3DVector d;
  p.Subtract(d, b->position);
  b->beamLength = float(u.DotProduct(d));
  b->Trail()[0] = BulletAt(b->position, u, b->beamLength);
}

// ---- the frame

bool S3DBulletItemInterface::AdvanceTimers(Bullet* b, double seconds) {
  b->age = float(b->age + seconds);
  b->stateTime = float(b->stateTime + seconds);
  b->state &= ~kBulletFrameBits;
  if ((b->state & stateGuide) != 0 && b->age >= m_fGuideTime) {
    b->state &= ~stateGuide;
    b->thickness = float(m_fFlashThickness * b->baseThickness);
    b->opacity = 255;
    Announce(b);
  }
  if ((b->state & stateHitInterval) != 0 && b->stateTime >= m_fHitInterval) {
    b->state &= ~stateHitInterval;
  }
  if ((b->state & stateFading) == 0 && b->age >= b->life) {
    // The hit interval and the fade share stateTime. The interval is ended here, and the clock
    // starts again from 0 for the fade.
    b->state = (b->state | stateFading) & ~stateHitInterval;
    b->stateTime = 0.0f;
  }
  if ((b->state & stateFading) != 0) {
    // Tested before the division below, so a fade time of 0 removes the bullet at once. With a
    // fade of 2, a state time of 0.5 leaves an opacity of 191.
    if (b->stateTime >= m_fFadeOut) {
      return false;
    }
    b->opacity = BulletOpacity(1.0 - b->stateTime / m_fFadeOut);
  }
  return true;
}

bool S3DBulletItemInterface::UpdateOne(HitList& hits, S3DScene* scene, const S3DMatrix& m, const S3DVector& t,
                                       double seconds, uint32_t i, uint32_t& count) {
  // Points at the bullet's own memory, so it stays good when a listener's spawn moves the array.
  Bullet* b = m_arrayBullets[i];
  bool keep = true;
  if ((b->state & (stateStepped | stateRetire)) == 0) {
    keep = StepBullet(b, seconds) != 2;
  } else if ((b->state & stateRetire) != 0) {
    keep = false;
  } else if ((b->state & stateStopped) != 0) {
    if (b->trailCount <= 3) {
      keep = false;
    } else {
      --b->trailCount;
      b->state |= stateTrailShrunk;
    }
  }
  if (!keep) {
    return false;
  }
  // The test follows the step, so that the newest segment is the one of this frame.
  if ((b->state & kBulletNoTesting) == 0 && (m_nFlags & poolCollider) != 0) {
    CollideBullet(hits, scene, b, m, t, m_fpHitRadius * b->thickness);
    if (hits.entries.GetLength() > 0) {
      // An ordinary bullet stops at its first hit. Piercing bullets and lasers go on, and are not
      // tested again until the hit interval has passed.
      if ((m_nFlags & (poolPierce | poolLaser)) == 0) {
        b->state |= stateStopped;
      } else if ((b->state & (stateFading | stateHitInterval)) == 0) {
        b->state |= stateHitInterval;
        b->stateTime = 0.0f;
      }
      S3DMatrix inverse;
      inverse.Inverse(m);
      float rows[9];
      for (int k = 0; k < 9; ++k) {
        // Relies on the nine matrix values lying one after another from m11, row by row, as
        // NotifyHits reads them.
        rows[k] = float((&inverse.m11)[k]);
      }
      const float shift[3] = {float(t.x), float(t.y), float(t.z)};
      NotifyHits(hits, rows, shift, b);
      // Done after the listeners were told, so they still see the beam at full length. Entry 0 is
      // the newest accepted contact.
      if (IsBeamPool()) {
        HitEntry local = hits.entries[0];
        const S3DVector back = BulletMap(inverse, {local.point[0] - t.x, local.point[1] - t.y, local.point[2] - t.z},
                                         {0, 0, 0});
        local.point[0] = float(back.x), local.point[1] = float(back.y), local.point[2] = float(back.z);
        CutBeam(b, local);
      }
      // Hit listeners may have spawned bullets: they join this walk.
      count = m_arrayBullets.GetLength();
    }
  }
  return AdvanceTimers(b, seconds);
}

void S3DBulletItemInterface::UpdateBullets(S3DScene* scene, const S3DMatrix& matrix, const S3DVector& translation,
                                           float seconds) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The arrays are read again for every listener: listeners may spawn.
  ForEachListener([&](BulletListener* l) {
    l->OnPrepareUpdate(this, seconds, m_arrayBullets.GetData(), m_arrayBullets.GetLength());
  });
  ForEachListener([&](BulletListener* l) {
    l->OnUpdateBullets(this, seconds, m_arrayBullets.GetData(), m_arrayBullets.GetLength());
  });
  HitList hits;
  bool removed = false;
  uint32_t count = m_arrayBullets.GetLength();
  for (uint32_t i = 0; i < count; ++i) {
    if (m_arrayBullets[i] == nullptr) {
      continue;
    }
    if (!UpdateOne(hits, scene, matrix, translation, seconds, i, count)) {
      DeleteBullet(m_arrayBullets[i]);
      // The slot is emptied rather than taken out, so the indices of the running walk stay valid.
      // The holes are closed after the loop.
      m_arrayBullets[i] = nullptr;
      removed = true;
    }
  }
  if (removed) {
    Bullet** data = m_arrayBullets.GetData();
    // Keeps the survivors in order: A, null, C becomes A, C with a length of 2.
    Bullet** end = std::remove(data, data + m_arrayBullets.GetLength(), nullptr);
    m_arrayBullets.SetLength(uint32_t(end - data));
  }
}

// ---- registration and drawing

void S3DBulletItemInterface::RegisterCollision(S3DScene* scene, S3DRenderBufferInterface* collision) {
  if ((m_nFlags & poolCollision) == 0 || m_nColliderTrail == 0 || collision == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The early returns lie above this line, so each push meets its pop.
  collision->PushTransformation();
  S3DMatrix identity;
  identity.SetIdentity();
  collision->SetMatrixTransformation(identity, {0, 0, 0}, nullptr, 0);
  auto* mesh = vkl_cast<S3DCollision>(collision);
  if (mesh != nullptr) {
    constexpr uint64_t own = (uint64_t{1} << collisionClassShift) - 1;
    // The bits below the shift stay the mesh's own; those above are replaced by the classes of
    // this pool.
    mesh->m_nMask = (mesh->m_nMask & own) | (uint64_t(m_nCollisionClasses) << collisionClassShift);
  }
  ForEachListener([&](BulletListener* l) {
    l->OnRegisterCollision(scene, collision, this, m_arrayBullets.GetData(), m_arrayBullets.GetLength());
  });
  for (uint32_t j = 0; j < m_arrayBullets.GetLength() && mesh != nullptr; ++j) {
    if (Bullet* b = m_arrayBullets[j]) {
      RegisterOne(mesh, b, j);
    }
  }
  collision->PopTransformation();
}

void S3DBulletItemInterface::RegisterOne(S3DCollision* mesh, Bullet* b, uint32_t index) {
  // The mark works once: it holds the bullet back from this registration and is cleared for the
  // next.
  if ((b->state & stateSkipRegistration) != 0) {
    b->state &= ~stateSkipRegistration;
    return;
  }
  // Guide beams are left out here too, though CollideBullet may still test them.
  if ((b->state & (kBulletNoTesting | stateGuide)) != 0) {
    return;
  }
  const uint32_t n = std::min({m_nColliderTrail, b->trailCount, SSystem::kMaxBulletTrailPoints});
  const float radius = m_fpHitRadius * b->thickness;
  S3DFloatVector points[SSystem::kMaxBulletTrailPoints + 1];
  // At least one point is filled, so the check for finite values also covers a bullet without a
  // trail.
  const uint32_t count = std::max(n, 1u);
  for (uint32_t k = 0; k < count; ++k) {
    // With fewer than two usable points the bullet is one sphere at its position, otherwise a
    // polyline of its newest points. A limit of 4 and a trail count of 2 give a line from slot 0
    // to slot 1.
    const S3DVector& at = n < 2 ? b->position : b->Trail()[k];
    points[k] = {float(at.x), float(at.y), float(at.z)};
    // Nothing can hit a bullet that is nowhere, and the tree of the set
    // must not order spheres by values that compare with nothing.
    if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y) || !std::isfinite(points[k].z)) {
      return;
    }
  }
  if (!(radius > 0.0f) || !std::isfinite(radius)) {
    return;
  }
  if (n < 2) {
    mesh->AddSphere(&points[0].x, radius, int32_t(index));
  } else {
    mesh->AddPolyline(points, n, radius);
  }
}

void S3DBulletItemInterface::DrawBullets(S3DScene* scene) {
  // Held through the whole round, so no other thread can free a bullet while a listener draws it.
  // A listener's own lock therefore always comes after this one.
  SSystem::SCriticalSection::Scope lock(m_lock);
  ForEachListener([&](BulletListener* l) {
    l->OnDrawBullets(scene, this, m_arrayBullets.GetData(), m_arrayBullets.GetLength());
  });
}

// ---- listeners

void S3DBulletItemInterface::AddListener(BulletListener* listener) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Duplicates are not looked for: a listener added twice is called twice, and RemoveListener
  // takes out one entry per call.
  m_arrayListeners.Add(listener);
}

void S3DBulletItemInterface::RemoveListener(BulletListener* listener) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (uint32_t i = 0; i < m_arrayListeners.GetLength(); ++i) {
    if (m_arrayListeners[i] == listener) {
      m_arrayListeners.RemoveBetween(i, 1);
      return;
    }
  }
}

uint32_t S3DBulletItemInterface::GetListenerCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayListeners.GetLength();
}

S3DBulletItemInterface::BulletListener* S3DBulletItemInterface::GetListener(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The list may change between GetListenerCount and this call, so an index past the end gives
  // null.
  return index < m_arrayListeners.GetLength() ? m_arrayListeners[index] : nullptr;
}

S3DSceneComposer::Composition* S3DBulletItemInterface::BulletController::OwnerComposition() const {
  auto* owner = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  return owner != nullptr ? owner->GetComposition() : nullptr;
}

}  // namespace ZorvikGL
