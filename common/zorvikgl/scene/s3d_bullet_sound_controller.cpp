// ZorvikGL::S3DBulletSoundController: launch, hit and wind-noise sounds of
// bullets, played as instances of sound items.
#include "common/zorvikgl/scene/s3d_bullet_sound_controller.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

// Turns launches, hits and updates of a bullet pool into instances of sound items. Each of the
// three sounds is a Target with a path, the reference bound from it and a volume; the hooks read
// them under m_lock. A launch plays the fire sound and may attach a SoundInstancePtr, through
// which later updates find the bullet's wind noise again and whose deletion ends it. Updates move
// that noise only while its item is still the bound one and the scene has a current camera.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBulletSoundController, "ZorvikGL::S3DBulletSoundController",
                               &S3DBulletItemInterface::BulletController::m_RuntimeClass,
                               &S3DBulletSoundController::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletSoundController::SoundInstancePtr,
                            "ZorvikGL::S3DBulletSoundController::SoundInstancePtr", VKLObject)

namespace {

// Binding resolves a path without looking at the item's class, so the check happens here at each
// use: a path to another kind of item reads as null, just like an unbound one.
S3DSoundItemSerializer* SoundItemOf(S3DSceneComposer::ItemSerializer* item) {
  return item != nullptr ? vkl_cast<S3DSoundItemSerializer>(item) : nullptr;
}

// Paths sit on even rows and volumes on odd ones, so index / 2 picks the target: row 4 is the path
// of m_targets[2], row 5 its volume. The upper bound keeps that division inside the array of
// three; higher rows go to the base class.
bool IsPathRow(uint32_t index) { return index <= S3DBulletSoundController::rowWindNoiseVolume && index % 2 == 0; }
bool IsVolumeRow(uint32_t index) { return index <= S3DBulletSoundController::rowWindNoiseVolume && index % 2 == 1; }

}  // namespace

// ---- SoundInstancePtr

S3DBulletSoundController::SoundInstancePtr::SoundInstancePtr(ItemSerializer* item,
                                                             S3DSoundItemSerializer::Instance* instance)
    : m_refItem(item), m_pInstance(instance) {}

S3DBulletSoundController::SoundInstancePtr::~SoundInstancePtr() {
  // The item ignores an instance it already dropped.
  if (S3DSoundItemSerializer* item = SoundItemOf(m_refItem.Get())) {
    // Uses the item kept at launch, not the controller's present binding, so the noise ends in the
    // item that started it even after the path was changed.
    item->RemoveInstance(m_pInstance);
  }
}

// ---- construction

S3DBulletSoundController::S3DBulletSoundController() : BulletController(u"bullet_sound") {
  using C = S3DSceneComposer;
  const uint32_t path = C::attrConstant | C::attrStringEnumeration;
  const uint32_t slider = C::attrConstant | C::attrUIScalarSlider;
  AddParameterDescriptor(u"fire_sound", C::typeSelector, path, u"launch sound", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"fire_volume", C::typeScalar, slider, u"launch volume", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"hit_sound", C::typeSelector, path, u"hit sound", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"hit_volume", C::typeScalar, slider, u"hit volume", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"wind_noise_sound", C::typeSelector, path, u"wind noise", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"wind_noise_volume", C::typeScalar, slider, u"wind noise volume", nullptr, 0.0, 1.0);
}

S3DBulletSoundController::~S3DBulletSoundController() = default;

VKLObject* S3DBulletSoundController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DBulletSoundController);
}

// ---- parameters

double S3DBulletSoundController::GetScalarParameter(uint32_t index) {
  if (!IsVolumeRow(index)) {
    return BulletController::GetScalarParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_targets[index / 2].volume;
}

const char16_t* S3DBulletSoundController::GetCommandParameter(uint32_t index) {
  if (!IsPathRow(index)) {
    return BulletController::GetCommandParameter(index);
  }
  return m_targets[index / 2].path.GetString();
}

void S3DBulletSoundController::SetScalarParameter(uint32_t index, double value) {
  if (!IsVolumeRow(index)) {
    BulletController::SetScalarParameter(index, value);
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The value is stored unclamped. At 0 or less no new sound starts, while a wind noise already
  // running takes its volume from the bullet.
  m_targets[index / 2].volume = value;
}

void S3DBulletSoundController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (!IsPathRow(index)) {
    BulletController::SetCommandParameter(index, text);
    return;
  }
  const SSystem::SString value(text != nullptr ? text : u"");
  Composition* composition = OwnerComposition();
  SSystem::SCriticalSection::Scope lock(m_lock);
  Target& t = m_targets[index / 2];
  // Setting the same text again does not rebind. A null text counts as the empty path, which
  // unbinds the sound.
  if (t.path.Compare(value.GetString()) != 0) {
    t.path = value;
    Bind(t, composition);
  }
}

bool S3DBulletSoundController::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (!IsPathRow(index)) {
    return BulletController::GetParameterEnumeration(index, names);
  }
  if (Composition* composition = OwnerComposition()) {
    composition->ListItemPaths(names, &S3DSoundItemSerializer::m_RuntimeClass, nullptr);
  }
  return true;
}

// ---- binding

void S3DBulletSoundController::Bind(Target& t, Composition* composition) {
  // Called with m_lock held. Clearing first means an empty path or a missing composition leaves
  // the sound unbound instead of tied to its former item.
  t.reference = nullptr;
  if (!t.path.IsEmpty() && composition != nullptr) {
    zglResolveItemPath(composition, t.path, t.reference);
  }
}

uint32_t S3DBulletSoundController::ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) {
  const uint32_t result = BulletController::ResolveReferences(composition, item, flags);
  if ((flags & 0x2) != 0) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    for (Target& t : m_targets) {
      Bind(t, composition);
    }
  }
  return result;
}

S3DSoundItemSerializer* S3DBulletSoundController::GetSoundItem(uint32_t sound) const {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return SoundItemOf(m_targets[sound].reference.Get());
}

// The cast skips attachments of other classes. The search does not ask which controller attached
// the pointer, so a launch that finds one starts no second wind noise, whichever controller made
// the first.
S3DBulletSoundController::SoundInstancePtr* S3DBulletSoundController::FindSoundInstance(Bullet* bullet) {
  for (uint32_t i = 0; i < bullet->attachmentCount; ++i) {
    if (auto* sound = vkl_cast<SoundInstancePtr>(bullet->attachments[i])) {
      return sound;
    }
  }
  return nullptr;
}

// ---- placing

S3DVector S3DBulletSoundController::PlaceInItem(S3DSoundItemSerializer* item, const S3DVector& p) {
  S3DMatrix g;
  S3DVector position;
  item->GetGlobalTransformation(&g, &position);
  S3DMatrix gi;
  gi.Inverse(g);
  S3DVector local;
  // Subtracting the position and applying the inverse undoes the item's placement: with a scale of
  // 2 at (10, 0, 0), the scene point (14, 0, 0) becomes (2, 0, 0).
  gi.TransformVector(local, {p.x - position.x, p.y - position.y, p.z - position.z});
  return local;
}

S3DVector S3DBulletSoundController::WindNoisePoint(const S3DBulletItemInterface* pool, Bullet* bullet,
                                                   const S3DVector& eye) {
  if ((pool->m_nFlags & S3DBulletItemInterface::poolLaser) == 0 || bullet->trailCount < 1) {
    return bullet->position;
  }
  const S3DVector* trail = bullet->Trail();
  const S3DVector u{trail[0].x - trail[1].x, trail[0].y - trail[1].y, trail[0].z - trail[1].z};
  const double length = u.Length();
  // Keeps the division below away from zero; the negated test also sends a NaN length to the
  // bullet's position.
  if (!(length > 1e-5)) {
    return bullet->position;
  }
  const S3DVector unit{u.x / length, u.y / length, u.z / length};
  const S3DVector toEye{eye.x - trail[1].x, eye.y - trail[1].y, eye.z - trail[1].z};
  // Projects the eye on the beam and clamps to its ends. With trail[1] at the origin and trail[0]
  // at (10, 0, 0), an eye at (4, 3, 0) gives t = 4 and the point (4, 0, 0); an eye at x = 15 gives
  // t = 10, the trail[0] end.
  const double t = std::clamp(unit.DotProduct(toEye), 0.0, length);
  return {trail[1].x + unit.x * t, trail[1].y + unit.y * t, trail[1].z + unit.z * t};
}

// ---- the pool's hooks

void S3DBulletSoundController::PlayOnce(uint32_t sound, const Bullet* bullet) {
  S3DSoundItemSerializer* item = SoundItemOf(m_targets[sound].reference.Get());
  const double volume = m_targets[sound].volume;
  if (item == nullptr || !(volume > 0.0)) {
    return;
  }
  const S3DVector local = PlaceInItem(item, bullet->position);
  // The returned instance is not kept, so the sound stays where it started while the bullet flies
  // on.
  item->StartInstance(volume, &local);
}

void S3DBulletSoundController::OnBulletLaunched(S3DBulletItemInterface*, Bullet* bullet) {
  if (IsDisabled() || bullet == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  PlayOnce(soundFire, bullet);
  ItemSerializer* wind = m_targets[soundWindNoise].reference.Get();
  S3DSoundItemSerializer* item = SoundItemOf(wind);
  const double volume = m_targets[soundWindNoise].volume;
  // All of this is tested before an instance starts: with no free attachment slot nothing would
  // hold the instance, and no one would remove it with the bullet.
  if (item == nullptr || !(volume > 0.0) || FindSoundInstance(bullet) != nullptr ||
      bullet->attachmentCount >= S3DBulletItemInterface::kMaxAttachments) {
    return;
  }
  const S3DVector local = PlaceInItem(item, bullet->position);
  // The instance is borrowed: the item may already have trimmed it, and
  // removing it later then finds nothing.
  bullet->Attach(new SoundInstancePtr(wind, item->StartInstance(volume, &local)));
}

void S3DBulletSoundController::OnBulletHit(S3DBulletItemInterface*, ItemSerializer*, S3DCollisionEntry*,
                                           const float[3], const float[3], Bullet* bullet, uint32_t) {
  if (IsDisabled() || bullet == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The sound is placed at the bullet's position; the hit point passed in is not used.
  PlayOnce(soundHit, bullet);
}

void S3DBulletSoundController::OnUpdateBullets(S3DBulletItemInterface* pool, float, Bullet** bullets,
                                               uint32_t count) {
  if (IsDisabled() || bullets == nullptr) {
    return;
  }
  auto* owner = vkl_cast<ItemSerializer>(GetOwner());
  S3DScene* scene = owner != nullptr ? owner->GetScene() : nullptr;
  S3DScene::Camera* camera = scene != nullptr ? scene->GetCurrentCamera() : nullptr;
  SSystem::SCriticalSection::Scope lock(m_lock);
  S3DSoundItemSerializer* item = SoundItemOf(m_targets[soundWindNoise].reference.Get());
  // Without a bound wind item or a camera, each noise keeps its last place and volume for this
  // update.
  if (item == nullptr || camera == nullptr) {
    return;
  }
  S3DMatrix parent;
  S3DVector origin;
  camera->GetParentTransformation(&parent, &origin);
  S3DVector eye;
  parent.TransformVector(eye, camera->GetLocalPosition());
  eye = S3DVector{eye.x + origin.x, eye.y + origin.y, eye.z + origin.z};
  for (uint32_t k = 0; k < count; ++k) {
    Bullet* b = bullets[k];
    SoundInstancePtr* sound = b != nullptr ? FindSoundInstance(b) : nullptr;
    // A noise started in another item (the path changed) is left where it is.
    if (sound == nullptr || SoundItemOf(sound->GetItem()) != item) {
      continue;
    }
    // The bullet's opacity takes over from "wind_noise_volume" from here on.
    item->MoveInstance(sound->GetInstance(), PlaceInItem(item, WindNoisePoint(pool, b, eye)), b->opacity / 255.0);
  }
}

}  // namespace ZorvikGL
