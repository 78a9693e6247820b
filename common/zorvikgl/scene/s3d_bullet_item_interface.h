// ZorvikGL::S3DBulletItemInterface: the pool of live bullets that a
// "bullet" item embeds. Batteries and any other caller spawn bullets into
// it; once per frame it steps them (plain projectiles with a short trail,
// direction beams growing from their origin, or lasers of a fixed length
// with a guide and a flash phase), tests them against the scene's
// collision sets, fades them out and deletes them. It draws nothing: its
// listeners, the bullet controllers attached to the bullet item, are told
// of launches, hits, the update, the collision registration and the draw,
// and make the bullets visible and audible.
//
// Threads: one recursive lock guards the listener array, the bullet array
// and every bullet. Spawning, the update, the registration and the draw
// hold it for their whole run, every listener call included, so listeners
// may spawn bullets from any hook; the order is pool lock, then a
// controller's own lock, then the lock of the item it feeds. Deleting and
// clearing take no lock of their own: their callers hold it.
//
// A spawn into a full pool (kMaxBulletsPerPool) makes no bullet and
// returns null; nobody is told.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"

namespace ZorvikGL {

class S3DCollision;
struct S3DCollisionEntry;
struct S3DCollisionQuery;
class S3DRenderBufferInterface;
class S3DScene;

class ZORVIK_API S3DBulletItemInterface : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletItemInterface, SSystem::SObject)

 public:
  class BulletListener;
  class BulletController;
  struct HitList;

  // Pool flags.
  static constexpr uint32_t poolCollider = 0x1;
  static constexpr uint32_t poolCollision = 0x2;
  static constexpr uint32_t poolPierce = 0x100;
  static constexpr uint32_t poolDirection = 0x200;
  static constexpr uint32_t poolLaser = 0x400;
  static constexpr uint32_t poolMultiHit = 0x800;
  // Bullet state flags.
  static constexpr uint32_t stateNoHit = 0x1;
  static constexpr uint32_t stateFading = 0x2;
  static constexpr uint32_t stateHitInterval = 0x4;
  static constexpr uint32_t stateStopped = 0x8;
  static constexpr uint32_t stateGuide = 0x10;
  static constexpr uint32_t stateStepped = 0x100;
  static constexpr uint32_t stateBeamBuilt = 0x200;
  static constexpr uint32_t stateTrailShrunk = 0x400;
  static constexpr uint32_t stateFrame = 0x800;
  static constexpr uint32_t stateSkipRegistration = 0x1000;
  static constexpr uint32_t stateRetire = 0x2000;
  static constexpr uint32_t kMaxAttachments = 8;

  // A reference-counted object that bullets of one spawn may share; the
  // bullet holds one count and the last release deletes it.
  class ZORVIK_API SharedObject : public VKLObject {
   public:
    void AddReference() { m_nCount.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseReference();

   protected:
    ~SharedObject() override = default;

   private:
    std::atomic<int32_t> m_nCount{1};
  };

  // One heap block per bullet, zero-filled, sized for the trail capacity in
  // force at its creation: the trail has (capacity + 1) points, newest
  // first; point 0 is a projectile's position and a beam's tip, point 1 a
  // beam's origin.
  struct Bullet {
    uint32_t attachmentCount;
    VKLObject* attachments[kMaxAttachments];
    SharedObject* sharedObject;
    float age;
    float life;
    float stateTime;
    float baseThickness;
    float thickness;
    float beamLength;
    S3DVector position;
    S3DVector velocity;
    uint32_t id;
    uint32_t state;
    uint32_t opacity;
    uint32_t trailCount;
    S3DVector trail[1];

    // The trail's points; the record holds trail capacity + 1 of them.
    S3DVector* Trail() {
      return reinterpret_cast<S3DVector*>(reinterpret_cast<char*>(this) + offsetof(Bullet, trail));
    }

    // Attaches an owned object (deleted with the bullet); false when the
    // eight slots are taken.
    bool Attach(VKLObject* object);
  };

  struct HitEntry {
    S3DCollisionEntry* element;
    // The outermost entry of the element's chain; it stands for the item
    // that was hit.
    S3DCollisionEntry* object;
    float point[3];
    float normal[3];
    uint32_t trailIndex;
  };

  // The hits of one test, reused for every bullet of an update.
  struct HitList {
    SSystem::SArray<HitEntry> entries;
    S3DBulletItemInterface* pool = nullptr;
    float direction[3] = {0, 0, 0};
    uint32_t trailIndex = 0;
  };

  // Configuration (the bullet item's parameters).
  uint32_t m_nNextId = 1;
  uint32_t m_nFlags = 0;
  uint32_t m_nTrailCapacity = 2;
  uint32_t m_nColliderTrail = 1;
  float m_fpHitRadius = 0.1f;
  uint32_t m_nColliderClasses = 0x41;
  uint32_t m_nCollisionClasses = 4;
  double m_fLife = 2.0;
  double m_fFadeOut = 0.5;
  double m_fGuideTime = 0.0;
  double m_fGuideThickness = 0.2;
  double m_fGuideOpacity = 0.5;
  double m_fFlashTime = 0.3;
  double m_fFlashThickness = 2.0;
  double m_fHitInterval = 0.033;
  double m_fLaserLength = 100.0;

  S3DBulletItemInterface();
  // Deletes every bullet; listeners are not told.
  ~S3DBulletItemInterface() override;
  S3DBulletItemInterface(const S3DBulletItemInterface&) = delete;
  S3DBulletItemInterface& operator=(const S3DBulletItemInterface&) = delete;

  // Reserves room for the batch (a multiple of 64, within the cap), then
  // spawns bullet i from element i of each array (null arrays of
  // thicknesses or shared objects give 1 and none).
  virtual void SpawnBullets(const S3DVector* positions, const S3DVector* velocities, const float* thicknesses,
                            SharedObject* const* shared, uint32_t count);
  // The new bullet, or null when the pool is full.
  virtual Bullet* SpawnBullet(const S3DVector& position, const S3DVector& velocity, float thickness,
                              SharedObject* shared);
  // A zero-filled record for the current trail capacity with the next id.
  virtual Bullet* NewBullet();
  virtual void DeleteBullet(Bullet* bullet);
  // Deletes every bullet (the caller holds the lock); nobody is told.
  virtual void ClearBullets();
  // The frame: listeners, steps, hit tests and notifications, timers,
  // deletions. Bullets live in the space that matrix and translation map
  // into the scene's.
  virtual void UpdateBullets(S3DScene* scene, const S3DMatrix& matrix, const S3DVector& translation, float seconds);
  // Registers the bullets in collision so that others can hit them.
  virtual void RegisterCollision(S3DScene* scene, S3DRenderBufferInterface* collision);
  // The listeners' draw of the current bullets.
  virtual void DrawBullets(S3DScene* scene);

  // 0 not stepped (already, or retired), 1 stepped, 2 to be deleted.
  int StepBullet(Bullet* bullet, double seconds);
  void CollideBullet(HitList& hits, S3DScene* scene, Bullet* bullet, const S3DMatrix& matrix,
                     const S3DVector& translation, float radius);
  void NotifyHits(HitList& hits, const float inverse[9], const float translation[3], Bullet* bullet);
  // Contact filters of the segment and sphere tests; the query's user data
  // is the hit list.
  static int32_t OnSegmentContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                  S3DCollisionEntry* element, int32_t index);
  static int32_t OnSphereContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                 S3DCollisionEntry* element, int32_t index);

  // ---- listeners (taken under the lock; borrowed)
  void AddListener(BulletListener* listener);
  void RemoveListener(BulletListener* listener);
  uint32_t GetListenerCount();
  // Listener index in the order they were added, or null past the end.
  BulletListener* GetListener(uint32_t index);

  // ---- access
  SSystem::SCriticalSection& GetLock() { return m_lock; }
  // The live bullets; read them under the lock.
  SSystem::SArray<Bullet*>& GetBullets() { return m_arrayBullets; }
  bool IsBeamPool() const { return (m_nFlags & (poolDirection | poolLaser)) != 0; }
  // The trail capacity for a document value: values outside
  // 1 … kMaxBulletTrailPoints keep the current one.
  bool AcceptsTrailCapacity(int64_t value) const;

 private:
  template <class Hook>
  void ForEachListener(Hook hook);
  // Steps, tests and ages bullet i of the walk; false when it was deleted.
  bool UpdateOne(HitList& hits, S3DScene* scene, const S3DMatrix& matrix, const S3DVector& translation,
                 double seconds, uint32_t i, uint32_t& count);
  void StepLaser(Bullet* b);
  void StepBeam(Bullet* b);
  void StepProjectile(Bullet* b, double seconds);
  void CutBeam(Bullet* b, const HitEntry& hit);
  // Age, state time and the timed states; false when the bullet is over.
  bool AdvanceTimers(Bullet* b, double seconds);
  void Announce(Bullet* b);
  // Adds one bullet to the collision set, unless it is skipped or is not
  // anywhere a test could reach.
  void RegisterOne(S3DCollision* mesh, Bullet* b, uint32_t index);

  SSystem::SArray<Bullet*> m_arrayBullets;
  SSystem::SArray<BulletListener*> m_arrayListeners;
  SSystem::SCriticalSection m_lock;
};

// What a bullet controller hears from the pool, all with the pool's lock
// held. The pool reaches every controller through this part.
class ZORVIK_API S3DBulletItemInterface::BulletListener : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(BulletListener, SSystem::SObject)

 public:
  using Bullet = S3DBulletItemInterface::Bullet;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  virtual bool IsDisabled() = 0;
  virtual void OnBulletLaunched(S3DBulletItemInterface* pool, Bullet* bullet) = 0;
  // point and normal are in the pool's own space; item is the serializer
  // of what was hit, or null.
  virtual void OnBulletHit(S3DBulletItemInterface* pool, ItemSerializer* item, S3DCollisionEntry* object,
                           const float point[3], const float normal[3], Bullet* bullet, uint32_t trailIndex) = 0;
  virtual void OnPrepareUpdate(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) = 0;
  virtual void OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) = 0;
  virtual void OnRegisterCollision(S3DScene* scene, S3DRenderBufferInterface* collision,
                                   S3DBulletItemInterface* pool, Bullet** bullets, uint32_t count) = 0;
  virtual void OnDrawBullets(S3DScene* scene, S3DBulletItemInterface* pool, Bullet** bullets, uint32_t count) = 0;
};

// The base of controllers attached to a bullet item: a composer
// controller that is also a listener of the item's pool. The hooks do
// nothing here; each controller overrides those it needs.
class ZORVIK_API S3DBulletItemInterface::BulletController : public S3DSceneComposer::Controller,
                                                            public S3DBulletItemInterface::BulletListener {
  VKL_DECLARE_RUNTIME_CLASS(BulletController, S3DSceneComposer::Controller, S3DBulletItemInterface::BulletListener)

 public:
  using S3DSceneComposer::Controller::operator new;
  using S3DSceneComposer::Controller::operator delete;

  explicit BulletController(const char16_t* tag) : Controller(tag) {}

  bool IsDisabled() override { return !IsEnabled(); }
  void OnBulletLaunched(S3DBulletItemInterface*, Bullet*) override {}
  void OnBulletHit(S3DBulletItemInterface*, ItemSerializer*, S3DCollisionEntry*, const float[3], const float[3],
                   Bullet*, uint32_t) override {}
  void OnPrepareUpdate(S3DBulletItemInterface*, float, Bullet**, uint32_t) override {}
  void OnUpdateBullets(S3DBulletItemInterface*, float, Bullet**, uint32_t) override {}
  void OnRegisterCollision(S3DScene*, S3DRenderBufferInterface*, S3DBulletItemInterface*, Bullet**,
                           uint32_t) override {}
  void OnDrawBullets(S3DScene*, S3DBulletItemInterface*, Bullet**, uint32_t) override {}

 protected:
  // The composition of the item that owns the controller, or null.
  S3DSceneComposer::Composition* OwnerComposition() const;
};

}  // namespace ZorvikGL
