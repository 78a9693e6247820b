// ZorvikGL::S3DBulletSoundController: the bullet controller of tag
// "bullet_sound". It plays instances of "sound_item" items for the bullets
// of its bullet item: a one-shot sound at each launch and at each hit, and
// a wind noise that follows each bullet for its whole life, kept in a
// SoundInstancePtr attached to the bullet (so it stops when the bullet is
// deleted). Every update moves the wind noise to the bullet (for a laser,
// to the point of its beam nearest the camera) and sets its volume to the
// bullet's opacity, so it fades out with the bullet. Positions are placed
// in the sound item's space, at launch and at every update alike.
//
// Threads: the pool calls every hook with its lock held; the controller's
// lock guards its parameters and references, and the sound items take
// their own lock inside their operations: pool, controller, sound item.
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/s3d_bullet_item_interface.h"
#include "common/zorvikgl/scene/s3d_sound_item_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DBulletSoundController : public S3DBulletItemInterface::BulletController {
  VKL_DECLARE_RUNTIME_CLASS(S3DBulletSoundController, S3DBulletItemInterface::BulletController)

 public:
  class SoundInstancePtr;
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  // The three sounds; each has a path row (2 × sound) and a volume row
  // (2 × sound + 1).
  enum Sound : uint32_t { soundFire, soundHit, soundWindNoise };
  enum Row : uint32_t {
    rowFireSound,
    rowFireVolume,
    rowHitSound,
    rowHitVolume,
    rowWindNoiseSound,
    rowWindNoiseVolume,
  };

  S3DBulletSoundController();
  ~S3DBulletSoundController() override;
  // The creation function of the "bullet_sound" tag.
  static VKLObject* CreateObject();

  // ---- parameters
  double GetScalarParameter(uint32_t index) override;
  const char16_t* GetCommandParameter(uint32_t index) override;
  void SetScalarParameter(uint32_t index, double value) override;
  // A path that differs from the stored one is bound at once (without a
  // class check).
  void SetCommandParameter(uint32_t index, const char16_t* text) override;
  bool GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) override;
  // Binds the three paths again when items are asked for; reports none.
  uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) override;

  // ---- the pool's hooks
  void OnBulletLaunched(S3DBulletItemInterface* pool, Bullet* bullet) override;
  void OnBulletHit(S3DBulletItemInterface* pool, ItemSerializer* item, S3DCollisionEntry* object,
                   const float point[3], const float normal[3], Bullet* bullet, uint32_t trailIndex) override;
  void OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets, uint32_t count) override;

  // The sound item a path names now, or null (also when it names another
  // kind of item).
  S3DSoundItemSerializer* GetSoundItem(uint32_t sound) const;
  // The scene position p in item's space: inverse(G)·(p − P).
  static S3DVector PlaceInItem(S3DSoundItemSerializer* item, const S3DVector& p);
  // Where the wind noise of bullet sits for a listener at eye: the bullet's
  // position, or for a laser pool the point of its beam nearest the eye.
  static S3DVector WindNoisePoint(const S3DBulletItemInterface* pool, Bullet* bullet, const S3DVector& eye);
  // The bullet's first SoundInstancePtr, or null.
  static SoundInstancePtr* FindSoundInstance(Bullet* bullet);

 private:
  struct Target {
    SSystem::SSmartReference<ItemSerializer> reference;
    SSystem::SString path;
    double volume = 1.0;
  };

  void Bind(Target& target, Composition* composition);
  // A one-shot instance of the sound at the bullet, unless it is unbound
  // or its volume is 0 or less.
  void PlayOnce(uint32_t sound, const Bullet* bullet);

  Target m_targets[3];
  mutable SSystem::SCriticalSection m_lock;
};

// The wind noise one bullet carries: the sound item's instance it started.
// Deleting it (with its bullet) removes the instance from the item.
class ZORVIK_API S3DBulletSoundController::SoundInstancePtr : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SoundInstancePtr, VKLObject)

 public:
  static void* operator new(size_t size) { return SSystem::AllocateMemory(size); }
  static void operator delete(void* block) { vkl_stub_free(block); }

  SoundInstancePtr(ItemSerializer* item, S3DSoundItemSerializer::Instance* instance);
  ~SoundInstancePtr() override;

  ItemSerializer* GetItem() const { return m_refItem.Get(); }
  S3DSoundItemSerializer::Instance* GetInstance() const { return m_pInstance; }

 private:
  SSystem::SSmartReference<ItemSerializer> m_refItem;
  S3DSoundItemSerializer::Instance* m_pInstance;
};

}  // namespace ZorvikGL
