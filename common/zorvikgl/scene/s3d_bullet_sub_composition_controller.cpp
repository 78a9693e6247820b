// ZorvikGL::S3DBulletSubCompositionController: sub-composition instances
// riding on bullets, placed at launches and hits and dropped along tracks.
#include "common/zorvikgl/scene/s3d_bullet_sub_composition_controller.h"

#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_sub_composition_serializer.h"

namespace ZorvikGL {

// Shows sub-composition instances for bullets in four groups, each a Target with a path,
// orientation and size. A launch places a fire effect and may attach a Container, which holds the
// warhead instance and the count of track drops. Updates find the container again, drop track
// instances by the bullet's age and move the warhead along; a hit places a hit effect. Fire, hit
// and drop instances are kept in lists and removed at the end of an update once they stop playing,
// while the warhead goes with its container. The hooks work on targets, lists and random seed
// under m_lock.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBulletSubCompositionController, "ZorvikGL::S3DBulletSubCompositionController",
                               &S3DBulletItemInterface::BulletController::m_RuntimeClass,
                               &S3DBulletSubCompositionController::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletSubCompositionController::Container,
                            "ZorvikGL::S3DBulletSubCompositionController::Container", VKLObject)

const char16_t* const S3DBulletSubCompositionController::kOrientationNames[2] = {u"identity", u"direction"};

namespace {

// Degrees to radians: the angle rows are in degrees while std::cos and std::sin take radians, so
// 90 becomes about 1.5708.
constexpr double kDropDegrees = 0.017453292519943295;

S3DSubCompositionSerializer* BulletSubCompositionOf(S3DSceneComposer::ItemSerializer* item) {
  return item != nullptr ? vkl_cast<S3DSubCompositionSerializer>(item) : nullptr;
}

// Rx, Ry and Rz of angle a (rows as written).
S3DMatrix DropTurnX(double a) {
  // Applied to column vectors, a positive quarter turn takes +y to +z here, +z to +x in DropTurnY
  // and +x to +y in DropTurnZ.
  const double c = std::cos(a), s = std::sin(a);
  return {1, 0, 0, 0, c, -s, 0, s, c};
}
S3DMatrix DropTurnY(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c, 0, s, 0, 1, 0, -s, 0, c};
}
S3DMatrix DropTurnZ(double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {c, -s, 0, s, c, 0, 0, 0, 1};
}

}  // namespace

// ---- Container

S3DBulletSubCompositionController::Container::Container(ItemSerializer* item, Composition* instance)
    : m_refItem(item), m_pInstance(instance) {}

// A container made only for the drop count holds null for both item and instance and removes
// nothing here.
S3DBulletSubCompositionController::Container::~Container() {
  // The item hands the instance to its space, which deletes it only when
  // the next frame collects it: nothing is freed during the frame work.
  if (S3DSubCompositionSerializer* item = BulletSubCompositionOf(m_refItem.Get()); item != nullptr && m_pInstance) {
    item->RemoveInstance(m_pInstance);
  }
}

// ---- construction

S3DBulletSubCompositionController::S3DBulletSubCompositionController() : BulletController(u"bullet_subcomp") {
  using C = S3DSceneComposer;
  const uint32_t path = C::attrConstant | C::attrStringEnumeration;
  const uint32_t choice = path | C::attrUIOnlyEnumeration;
  static const char16_t* const kIds[4][3] = {
      {u"bullet_subcomp", u"bullet_matrix", u"bullet_size"},
      {u"fire_effect_subcomp", u"fire_effect_matrix", u"fire_effect_size"},
      {u"hit_effect_subcomp", u"hit_effect_matrix", u"hit_effect_size"},
      {u"drop_subcomp", u"drop_matrix", u"drop_size"},
  };
  static const char16_t* const kNames[4][3] = {
      {u"warhead", u"warhead orientation", u"warhead size"},
      {u"launch effect", u"launch orientation", u"launch size"},
      {u"hit effect", u"hit orientation", u"hit size"},
      {u"track instances", u"track orientation", u"track size"},
  };
  // A row is 3 × group + kind, with the kinds path, orientation and size in that order. The
  // accessors undo this by division, so row 7 is the hit orientation. The drop rows must follow
  // the four groups, since an index of rowDropInterval or more is not split that way.
  for (uint32_t g = 0; g < 4; ++g) {
    AddParameterDescriptor(kIds[g][0], C::typeSelector, path, kNames[g][0]);
    AddParameterDescriptor(kIds[g][1], C::typeSelector, choice, kNames[g][1]);
    AddParameterDescriptor(kIds[g][2], C::typeZoom, C::attrConstant, kNames[g][2]);
  }
  m_targets[groupHit].orientation = orientIdentity;
  AddParameterDescriptor(u"drop_interval", C::typeScalar, C::attrConstant, u"seconds between track instances");
  AddParameterDescriptor(u"drop_rnd_pos", C::typePosition, C::attrConstant, u"random position of the track instances");
  AddParameterDescriptor(u"drop_rnd_zoom", C::typeScalar, C::attrConstant | C::attrUIScalarSlider,
                         u"random size of the track instances", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"drop_rnd_angle1", C::typePosition, C::attrConstant, u"random angles (first set)");
  AddParameterDescriptor(u"drop_rnd_angle2", C::typePosition, C::attrConstant, u"random angles (second set)");
}

S3DBulletSubCompositionController::~S3DBulletSubCompositionController() = default;

VKLObject* S3DBulletSubCompositionController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DBulletSubCompositionController);
}

// ---- parameters

S3DVector S3DBulletSubCompositionController::GetVectorParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (index < rowDropInterval && index % kRowsPerGroup == 2) {
    return m_targets[index / kRowsPerGroup].size;
  }
  switch (index) {
    case rowDropRandomPosition: return m_vDropPosition;
    case rowDropRandomAngle1: return m_vDropAngle1;
    case rowDropRandomAngle2: return m_vDropAngle2;
    default: return BulletController::GetVectorParameter(index);
  }
}

double S3DBulletSubCompositionController::GetScalarParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowDropInterval: return m_dDropInterval;
    case rowDropRandomZoom: return m_dDropZoom;
    default: return BulletController::GetScalarParameter(index);
  }
}

const char16_t* S3DBulletSubCompositionController::GetCommandParameter(uint32_t index) {
  if (index >= rowDropInterval || index % kRowsPerGroup == 2) {
    return BulletController::GetCommandParameter(index);
  }
  const Target& t = m_targets[index / kRowsPerGroup];
  // The orientation indexes kOrientationNames, so it must stay 0 or 1; SetCommandParameter stores
  // nothing else.
  return index % kRowsPerGroup == 0 ? t.path.GetString() : kOrientationNames[t.orientation];
}

void S3DBulletSubCompositionController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (index < rowDropInterval && index % kRowsPerGroup == 2) {
    m_targets[index / kRowsPerGroup].size = value;
    return;
  }
  switch (index) {
    case rowDropRandomPosition: m_vDropPosition = value; return;
    case rowDropRandomAngle1: m_vDropAngle1 = value; return;
    case rowDropRandomAngle2: m_vDropAngle2 = value; return;
    default: BulletController::SetVectorParameter(index, value);
  }
}

void S3DBulletSubCompositionController::SetScalarParameter(uint32_t index, double value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowDropInterval: m_dDropInterval = value; return;
    case rowDropRandomZoom: m_dDropZoom = value; return;
    default: BulletController::SetScalarParameter(index, value);
  }
}

void S3DBulletSubCompositionController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index >= rowDropInterval || index % kRowsPerGroup == 2) {
    BulletController::SetCommandParameter(index, text);
    return;
  }
  const SSystem::SString value(text != nullptr ? text : u"");
  Composition* composition = OwnerComposition();
  SSystem::SCriticalSection::Scope lock(m_lock);
  Target& t = m_targets[index / kRowsPerGroup];
  if (index % kRowsPerGroup == 0) {
    if (t.path.Compare(value.GetString()) != 0) {
      t.path = value;
      Bind(t, composition);
    }
    return;
  }
  // A text that matches neither name leaves the orientation as it was.
  for (uint32_t o = 0; o < 2; ++o) {
    if (value.Compare(kOrientationNames[o]) == 0) {
      t.orientation = o;
    }
  }
}

bool S3DBulletSubCompositionController::GetParameterEnumeration(uint32_t index,
                                                                SSystem::SObjectArray<SSystem::SString>& names) {
  if (index >= rowDropInterval || index % kRowsPerGroup == 2) {
    return BulletController::GetParameterEnumeration(index, names);
  }
  if (index % kRowsPerGroup == 0) {
    if (Composition* composition = OwnerComposition()) {
      composition->ListItemPaths(names, &S3DSubCompositionSerializer::m_RuntimeClass, nullptr);
    }
    return true;
  }
  for (const char16_t* name : kOrientationNames) {
    names.Add(new SSystem::SString(name));
  }
  return true;
}

// ---- binding

void S3DBulletSubCompositionController::Bind(Target& t, Composition* composition) {
  t.reference = nullptr;
  if (!t.path.IsEmpty() && composition != nullptr) {
    zglResolveItemPath(composition, t.path, t.reference);
  }
}

uint32_t S3DBulletSubCompositionController::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                              uint32_t flags) {
  const uint32_t result = BulletController::ResolveReferences(composition, item, flags);
  if ((flags & 0x2) != 0) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    for (Target& t : m_targets) {
      Bind(t, composition);
    }
  }
  return result;
}

// Takes no lock itself: the hooks call it with m_lock already held. Null means the group is
// unbound or its path names another kind of item.
S3DSubCompositionSerializer* S3DBulletSubCompositionController::GetItem(uint32_t group) const {
  return BulletSubCompositionOf(m_targets[group].reference.Get());
}

S3DBulletSubCompositionController::Container* S3DBulletSubCompositionController::FindContainer(Bullet* bullet) {
  for (uint32_t i = 0; i < bullet->attachmentCount; ++i) {
    if (auto* container = vkl_cast<Container>(bullet->attachments[i])) {
      return container;
    }
  }
  return nullptr;
}

uint32_t S3DBulletSubCompositionController::GetListedCount(uint32_t group) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Warheads are not listed but held by their bullets' containers, so that group reports 0.
  switch (group) {
    case groupFire: return m_arrayFire.GetLength();
    case groupHit: return m_arrayHit.GetLength();
    case groupDrop: return m_arrayDrop.GetLength();
    default: return 0;
  }
}

// ---- placing

void S3DBulletSubCompositionController::PlaceInstance(Composition* instance, S3DSubCompositionSerializer* item,
                                                      const Bullet* bullet, uint32_t orientation,
                                                      const S3DVector& size) {
  S3DMatrix m;
  S3DVector local;
  ComputePlacement(item, bullet, orientation, size, m, local);
  item->PlaceInstance(instance, m, local);
}

// Gives the matrix and position that put an instance on the bullet, in the item's space:
// inverse(G)·R·S and inverse(G)·(bullet − P). Drop calls it directly, to add its random part
// before placing.
void S3DBulletSubCompositionController::ComputePlacement(S3DSubCompositionSerializer* item, const Bullet* bullet,
                                                         uint32_t orientation, const S3DVector& size,
                                                         S3DMatrix& m, S3DVector& local) {
  S3DMatrix g;
  S3DVector p;
  item->GetGlobalTransformation(&g, &p);
  S3DMatrix gi;
  gi.Inverse(g);
  S3DMatrix r;
  r.SetIdentity();
  if (orientation == orientDirection) {
    r.RotateToDirection(bullet->velocity);
  }
  const double t = bullet->thickness;
  // Thickness scales all three axes, so a size of (2, 2, 4) on a bullet of thickness 0.5 gives (1,
  // 1, 2). A warhead, placed again at each update, thus follows changes of its bullet's thickness.
  const double scale[3] = {t * size.x, t * size.y, t * size.z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Scaling columns stretches the instance along its own axes before it is turned; scaling
      // rows would stretch it along the outer axes and skew a turned instance.
      r.At(row, column) *= scale[column];
    }
  }
  gi.TransformVector(local, {bullet->position.x - p.x, bullet->position.y - p.y, bullet->position.z - p.z});
  gi.Multiply(m, r);
}

void S3DBulletSubCompositionController::RemoveFinishedInstances(S3DSubCompositionSerializer* item, Instances& list) {
  if (item == nullptr) {
    list.SetLength(0);
    return;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < list.GetLength(); ++i) {
    Composition* instance = list[i];
    if (item->IsInstancePlaying(instance)) {
      // Survivors move down in place; kept never passes i, so no unread entry is overwritten. From
      // {A, B, C} with B finished, C moves to slot 1 and the length becomes 2.
      list[kept++] = instance;
    } else {
      item->RemoveInstance(instance);
    }
  }
  list.SetLength(kept);
}

S3DSceneComposer::Composition* S3DBulletSubCompositionController::AddEffect(uint32_t group, Instances& list,
                                                                             const Bullet* bullet) {
  S3DSubCompositionSerializer* item = GetItem(group);
  // A composition that never stops would otherwise grow the list for ever.
  if (item == nullptr || list.GetLength() >= SSystem::kMaxSubCompositionInstances) {
    return nullptr;
  }
  Composition* instance = item->CreateDynamicInstance();
  if (instance == nullptr) {
    return nullptr;
  }
  // Placed once, from the bullet as it is now: the effect stays there and does not follow the
  // bullet.
  PlaceInstance(instance, item, bullet, m_targets[group].orientation, m_targets[group].size);
  list.Add(instance);
  return instance;
}

double S3DBulletSubCompositionController::Draw() {
  // The unsigned arithmetic wraps, and reading the result as signed gives −1 up to but not
  // including 1. From seed 0 the next state is 9685387 and the value about 0.0045. Each call
  // changes the shared seed, so call it with m_lock held.
  m_nSeed = m_nSeed * 251u + 9685387u;
  return double(int32_t(m_nSeed)) * (1.0 / 2147483648.0);
}

// ---- the pool's hooks

void S3DBulletSubCompositionController::OnBulletLaunched(S3DBulletItemInterface*, Bullet* bullet) {
  if (IsDisabled() || bullet == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  AddEffect(groupFire, m_arrayFire, bullet);
  // The fire effect is already placed by now, but a bullet with no free slot gets no container
  // here, hence neither a warhead nor track instances.
  if (bullet->attachmentCount >= S3DBulletItemInterface::kMaxAttachments) {
    return;
  }
  S3DSubCompositionSerializer* warhead = GetItem(groupWarhead);
  Composition* instance = warhead != nullptr ? warhead->CreateDynamicInstance() : nullptr;
  if (instance != nullptr) {
    PlaceInstance(instance, warhead, bullet, m_targets[groupWarhead].orientation, m_targets[groupWarhead].size);
    bullet->Attach(new Container(warhead, instance));
    return;
  }
  // The container carries the drop count, even when the warhead yielded
  // no instance.
  if (GetItem(groupDrop) != nullptr) {
    // This container only counts drops. A bullet launched without any container drops nothing
    // later, even if a track item is bound in the meantime.
    bullet->Attach(new Container(nullptr, nullptr));
  }
}

void S3DBulletSubCompositionController::OnBulletHit(S3DBulletItemInterface*, ItemSerializer*, S3DCollisionEntry*,
                                                    const float[3], const float[3], Bullet* bullet, uint32_t) {
  if (IsDisabled() || bullet == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  AddEffect(groupHit, m_arrayHit, bullet);
}

void S3DBulletSubCompositionController::Drop(Bullet* bullet, Container* container, S3DSubCompositionSerializer* item) {
  // A drop that yields nothing still counts, so a broken item is not asked
  // again every frame.
  ++container->m_nDropCount;
  if (m_arrayDrop.GetLength() >= SSystem::kMaxSubCompositionInstances) {
    return;
  }
  Composition* instance = item->CreateDynamicInstance();
  if (instance == nullptr) {
    return;
  }
  S3DMatrix m0;
  S3DVector p0;
  // m0 and p0 are the placement without randomness; with all the drop_rnd rows at zero the
  // instance ends up exactly there.
  ComputePlacement(item, bullet, m_targets[groupDrop].orientation, m_targets[groupDrop].size, m0, p0);
  const double s1 = Draw(), s2 = Draw(), s3 = Draw();
  S3DVector offset;
  // Taken through m0, so the offset follows the bullet's orientation and scale: in an item that is
  // not scaled itself, x = 2 under a scale of 0.5 shifts by at most 1 along the turned x axis.
  m0.TransformVector(offset, {s3 * m_vDropPosition.x, s2 * m_vDropPosition.y, s1 * m_vDropPosition.z});
  const S3DVector a1{m_vDropAngle1.x * kDropDegrees, m_vDropAngle1.y * kDropDegrees, m_vDropAngle1.z * kDropDegrees};
  const S3DVector a2{m_vDropAngle2.x * kDropDegrees, m_vDropAngle2.y * kDropDegrees, m_vDropAngle2.z * kDropDegrees};
  // An angle row is the limit either way: 30 gives a turn between −30 and 30 degrees.
  const double t1 = Draw() * a1.x, t2 = Draw() * a1.y, t3 = Draw() * a1.z;
  const double t4 = Draw() * a2.x, t5 = Draw() * a2.y, t6 = Draw() * a2.z;
  S3DMatrix q = DropTurnZ(t6);
  // Rotations do not commute, so the order Z, Y, X of the second set and then of the first, with
  // the x angles negated, is part of the result. So is the order of the draws above, as each one
  // moves the seed.
  q.MultiplyMatrix(DropTurnY(t5)).MultiplyMatrix(DropTurnX(-t4));
  q.MultiplyMatrix(DropTurnZ(t3)).MultiplyMatrix(DropTurnY(t2)).MultiplyMatrix(DropTurnX(-t1));
  // A drop_rnd_zoom of 0.25 gives factors from 0.75 to just under 1.25; at 1 an instance can
  // shrink to nothing. One factor serves all axes, which keeps the proportions.
  const double zoom = 1.0 + Draw() * m_dDropZoom;
  // Steps by pointer from m11 to m33, so S3DMatrix must keep its nine doubles adjacent and in that
  // order.
  for (double* e = &q.m11; e <= &q.m33; ++e) {
    *e *= zoom;
  }
  S3DMatrix m;
  m0.Multiply(m, q);
  item->PlaceInstance(instance, m, {p0.x + offset.x, p0.y + offset.y, p0.z + offset.z});
  // Listed only after placing, and not moved again: track instances stay behind where they were
  // dropped.
  m_arrayDrop.Add(instance);
}

void S3DBulletSubCompositionController::OnUpdateBullets(S3DBulletItemInterface*, float, Bullet** bullets,
                                                        uint32_t count) {
  if (IsDisabled() || bullets == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  S3DSubCompositionSerializer* drop = GetItem(groupDrop);
  for (uint32_t k = 0; k < count; ++k) {
    Bullet* b = bullets[k];
    Container* container = b != nullptr ? FindContainer(b) : nullptr;
    if (container == nullptr) {
      continue;
    }
    // The count is the number of drops tried so far, so the first comes at age 0 and, with an
    // interval of 0.5, the next at 0.5 and 1.0. Each update drops at most one per bullet: at age
    // 1.2 with one drop made, the second falls now and the third at the next update. An interval
    // of 0 drops at every update.
    if (drop != nullptr && double(b->age) >= double(container->m_nDropCount) * m_dDropInterval) {
      Drop(b, container, drop);
    }
    if (container->GetInstance() != nullptr) {
      // The item that made the instance places it, not the one bound now, so a changed path
      // affects only bullets launched later, while a new orientation or size shows at the next
      // update.
      if (S3DSubCompositionSerializer* warhead = BulletSubCompositionOf(container->GetItem())) {
        PlaceInstance(container->GetInstance(), warhead, b, m_targets[groupWarhead].orientation,
                      m_targets[groupWarhead].size);
      }
    }
  }
  RemoveFinishedInstances(GetItem(groupFire), m_arrayFire);
  RemoveFinishedInstances(GetItem(groupHit), m_arrayHit);
  RemoveFinishedInstances(drop, m_arrayDrop);
}

}  // namespace ZorvikGL
