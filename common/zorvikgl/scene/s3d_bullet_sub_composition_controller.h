// ZorvikGL::S3DBulletSubCompositionController: the bullet controller of
// tag "bullet_subcomp". It shows dynamic instances of "sub_composition"
// items for the bullets of its bullet item: a warhead instance riding on
// every bullet (kept in a Container attached to the bullet and removed with
// it), an instance at each launch and at each hit, and instances dropped
// along the track every `drop_interval` seconds of a bullet's age, offset,
// sized and turned by draws of the controller's own generator (seed 1, so
// every run drops alike). Launch, hit and drop instances are listed until
// they stop playing; no new one is made while its list holds an item's
// instance cap (a looping composition never stops).
//
// Threads: the pool calls every hook with its lock held; the controller's
// lock guards its lists, its generator and its parameters, and the items
// take their own lock inside their operations: pool, controller, item.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"

namespace ZorvikGL {

class S3DSubCompositionSerializer;

class ZORVIK_API S3DBulletSubCompositionController : public S3DBulletItemInterface::BulletController {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletSubCompositionController, S3DBulletItemInterface::BulletController)

 public:
  class Container;
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using Instances = SSystem::SArray<Composition*>;

  // The four groups of rows: warhead, launch, hit, drop; each a path, an
  // orientation and a size.
  enum Group : uint32_t { groupWarhead, groupFire, groupHit, groupDrop };
  static constexpr uint32_t kRowsPerGroup = 3;
  enum Row : uint32_t {
    rowDropInterval = 12,
    rowDropRandomPosition,
    rowDropRandomZoom,
    rowDropRandomAngle1,
    rowDropRandomAngle2,
  };
  enum Orientation : uint32_t { orientIdentity, orientDirection };
  static const char16_t* const kOrientationNames[2];

  S3DBulletSubCompositionController();
  ~S3DBulletSubCompositionController() override;
  // The creation function of the "bullet_subcomp" tag.
  static VKLObject* CreateObject();

  // ---- parameters
  S3DVector GetVectorParameter(uint32_t index) override;
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetVectorParameter(uint32_t index, const S3DVector& value) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // A path that differs from the stored one is bound at once (without a
  // class check); an orientation text other than the two keeps the value.
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Binds the four paths again when items are asked for; reports none.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  // ---- the pool's hooks
  void OnBulletLaunched(S3DBulletItemInterface* pool, Bullet* bullet) override;
  void OnBulletHit(S3DBulletItemInterface* pool, ItemSerializer* item, S3DCollisionEntry* object,
                   const float point[3], const float normal[3], Bullet* bullet, uint32_t trailIndex) override;
  void OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) override;

  // Places instance at the bullet in item's space: turned to its velocity
  // for orientDirection, scaled by its thickness × size.
  static void PlaceInstance(Composition* instance, S3DSubCompositionSerializer* item, const Bullet* bullet,
                            uint32_t orientation, const S3DVector& size);
  // The local matrix m and position of that placement (the item applies
  // it when it next walks its instances).
  static void ComputePlacement(S3DSubCompositionSerializer* item, const Bullet* bullet, uint32_t orientation,
                               const S3DVector& size, S3DMatrix& m, S3DVector& local);
  // Removes the listed instances that stopped playing from item and the
  // list; without an item the list is only emptied.
  static void RemoveFinishedInstances(S3DSubCompositionSerializer* item, Instances& list);

  // The sub-composition item a group's path names now, or null.
  S3DSubCompositionSerializer* GetItem(uint32_t group) const;
  // The bullet's first Container, or null.
  static Container* FindContainer(Bullet* bullet);
  uint32_t GetListedCount(uint32_t group);

 private:
  struct Target {
    SSystem::SSmartReference<ItemSerializer> reference;
    SSystem::SString path;
    uint32_t orientation = orientDirection;
    S3DVector size{1.0, 1.0, 1.0};
  };

  void Bind(Target& target, Composition* composition);
  // A new instance of item placed for the bullet with the group's rules
  // and appended to list, unless the list is full; the instance or null.
  Composition* AddEffect(uint32_t group, Instances& list, const Bullet* bullet);
  void Drop(Bullet* bullet, Container* container, S3DSubCompositionSerializer* item);
  // One signed draw in [−1, 1) of the controller's generator.
  double Draw();

  Target m_targets[4];
  double m_dDropInterval = 0.2;
  S3DVector m_vDropPosition{0.0, 0.0, 0.0};
  double m_dDropZoom = 0.0;
  S3DVector m_vDropAngle1{0.0, 0.0, 0.0};
  S3DVector m_vDropAngle2{0.0, 0.0, 0.0};
  SSystem::SCriticalSection m_lock;
  Instances m_arrayFire;
  Instances m_arrayHit;
  Instances m_arrayDrop;
  uint32_t m_nSeed = 1;
};

// What one bullet carries: its warhead instance (or none) with the item
// that owns it, and the count of instances it dropped. Removing it (with
// its bullet) removes the warhead instance from its item.
class ZORVIK_API S3DBulletSubCompositionController::Container : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(Container, VKLObject)

 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  Container(ItemSerializer* item, Composition* instance);
  ~Container() override;

  ItemSerializer* GetItem() const { return m_refItem.Get(); }
  Composition* GetInstance() const { return m_pInstance; }

  uint32_t m_nDropCount = 0;

 private:
  SSystem::SSmartReference<ItemSerializer> m_refItem;
  Composition* m_pInstance;
};

}  // namespace ZorvikGL
