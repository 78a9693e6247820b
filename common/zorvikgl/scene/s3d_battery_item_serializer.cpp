// ZorvikGL::S3DBatteryItemSerializer: the countdown in composition frames,
// the seven scatter patterns and the tracked beams.
#include "common/zorvikgl/scene/s3d_battery_item_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_bullet_item_serializer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBatteryItemSerializer, "ZorvikGL::S3DBatteryItemSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DBatteryItemSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;
using B = S3DBatteryItemSerializer;

constexpr uint32_t kBatteryRow = C::attrCategory1;
constexpr double kBatteryRadians = M_PI / 180.0;

// Indexed by the scatter value. These strings are what the parameter returns and what it accepts
// by exact comparison, so a changed spelling would no longer match a value saved under the old
// one.
const char16_t* const kScatterNames[B::scatterCount] = {
    u"1way", u"1way_beam", u"odd_x_way", u"event_x_way", u"2d_random", u"3d_random", u"cone_3d_random"};

// The rows follow those of the common item table and must stand in the order of the row constants
// used by the parameter methods. The assertion below checks their number, not their order.
const C::PARAMETER_DESCRIPTOR kBatteryRows[] = {
    {u"bullet_item", C::typeSelector, kBatteryRow | C::attrStringEnumeration, u"弾丸アイテム", nullptr, 0.0, 0.0},
    {u"interval", C::typeInteger, kBatteryRow, u"発射間隔（フレーム）", nullptr, 0.0, 0.0},
    {u"fire_count", C::typeInteger, kBatteryRow, u"発射数", nullptr, 0.0, 0.0},
    {u"scatter_type", C::typeSelector,
     kBatteryRow | C::attrStringEnumeration | C::attrUIOnlyEnumeration | C::attrDynamicValidation, u"拡散の種類",
     nullptr, 0.0, 0.0},
    {u"direction", C::typeDirection, kBatteryRow, u"発射方向", nullptr, 0.0, 0.0},
    {u"sub_direction", C::typeDirection, kBatteryRow, u"副方向", u"複数弾の角度と平面を方向とともに決めます",
     0.0, 0.0},
    {u"speed", C::typeScalar, kBatteryRow, u"弾速", nullptr, 0.0, 0.0},
    {u"thickness", C::typeScalar, kBatteryRow | C::attrUIScalarSlider, u"弾の太さ（比）", nullptr, 0.0, 1.0},
    {u"scatter_angle", C::typeScalar, kBatteryRow, u"拡散角度", nullptr, 0.0, 0.0},
    {u"cone_angle", C::typeScalar, kBatteryRow, u"円錐の角度", nullptr, 0.0, 0.0},
};
static_assert(sizeof(kBatteryRows) / sizeof(kBatteryRows[0]) ==
                  B::kBatteryRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount,
              "one descriptor per row");

S3DVector BatteryScaled(const S3DVector& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

S3DVector BatteryUnit(S3DVector v) { return v.Normalize(); }

// this·v with the rows and columns of m exchanged.
S3DVector BatteryTransposed(const S3DMatrix& m, const S3DVector& v) {
  return {m.m11 * v.x + m.m21 * v.y + m.m31 * v.z, m.m12 * v.x + m.m22 * v.y + m.m32 * v.z,
          m.m13 * v.x + m.m23 * v.y + m.m33 * v.z};
}

}  // namespace

const C::PARAMETER_DESCRIPTOR_TABLE B::kBatteryTable = {&ItemCommonSerializer::kItemTable,
                                                        kBatteryRowCount - kItemRowCount, kBatteryRows};

S3DBatteryItemSerializer::S3DBatteryItemSerializer() : ItemBasicSerializer(u"battery", &kBatteryTable) {
  m_flags |= flagUpdate;
}

S3DBatteryItemSerializer::~S3DBatteryItemSerializer() = default;

VKLObject* S3DBatteryItemSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DBatteryItemSerializer);
}

// Null when the path is unresolved or the reference holds an item of another class; Fire and
// TrackBeams both check for it.
S3DBulletItemSerializer* S3DBatteryItemSerializer::GetBulletItem() const {
  ItemSerializer* item = m_refBulletItem.Get();
  return item != nullptr ? vkl_cast<S3DBulletItemSerializer>(item) : nullptr;
}

bool S3DBatteryItemSerializer::ResolveBulletItem() {
  return zglResolveItemPath(GetComposition(), m_strBulletItem, m_refBulletItem);
}

uint32_t S3DBatteryItemSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // Bit 0x2 in flags asks for the bullet item's path to be resolved, and the same bit in the
  // result reports that this failed.
  if ((flags & 0x2) != 0 && !ResolveBulletItem()) {
    result |= 0x2;
  }
  return result;
}

// ---- the update

double S3DBatteryItemSerializer::ElapsedFrames(uint32_t elapsedMs) {
  Composition* composition = GetComposition();
  const S3DSceneComposer::CompositionInfo* info = composition != nullptr ? composition->GetInfo() : nullptr;
  if (info == nullptr) {
    return 1.0;  // one frame per update, as without a composition
  }
  const double f = info->m_nFramesPerSecond, c = info->m_nFrameScale;
  if (c == 0.0) {
    return 0.0;
  }
  // Milliseconds are converted to frames at the rate f / c, and a result within 1.5 ms of a whole
  // frame is rounded to it. At 30 / 1 an update of 33 ms is 0.99 frames, which is within 0.045 of
  // 1 and counts as 1; 20 ms stays at 0.6. Without the rounding a countdown of one frame would be
  // left at 0.01 and the shot would come an update late.
  const double e = double(elapsedMs) / 1000.0 * f / c;
  const double tolerance = f * 0.0015 / c;
  const double r = std::nearbyint(e);
  return std::fabs(e - r) < tolerance ? r : e;
}

int S3DBatteryItemSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  // The base update comes first, so the countdown and the shot use the item's state as that update
  // leaves it.
  const int result = ItemCommonSerializer::UpdateControllers(scene, elapsedMs);
  if (m_nFireCount == 0) {
    // Held at 0 while the fire count is 0, so that a count set later fires at the next update
    // instead of waiting out an old interval.
    m_fCountdown = 0.0;
  } else {
    m_fCountdown -= ElapsedFrames(elapsedMs);
    if (m_fCountdown <= 0.0) {
      // The overshoot is taken off the next interval, which keeps the average rate: with interval
      // 10, a countdown of −0.5 restarts at 9.5. An update that spans several intervals still
      // fires once and starts again from 0, and an interval of 0 or less fires at each update.
      m_fCountdown = std::max(0.0, m_nInterval + m_fCountdown);
      Fire(m_nFireCount);
    }
  }
  // Runs after Fire, so a beam spawned in this update is already placed by it, and also when
  // nothing was fired, since earlier beams go on following the battery.
  TrackBeams();
  return result;
}

// Moves the beams still alive to the battery's present place and aim. When the pattern is no
// longer the beam, the item is gone or the pool lacks the direction flag, the list is dropped; the
// bullets themselves are left as they are.
void S3DBatteryItemSerializer::TrackBeams() {
  S3DBulletItemSerializer* item = m_nScatter == scatterOneWayBeam ? GetBulletItem() : nullptr;
  if (item == nullptr || (item->GetPool().m_nFlags & S3DBulletItemInterface::poolDirection) == 0) {
    m_arrayTracked.RemoveAll();
    return;
  }
  S3DMatrix m;
  S3DVector t;
  item->GetRelativeTransformation(m, t, this);
  S3DVector aim;
  m.TransformVector(aim, m_vDirection);
  const S3DVector v = BatteryScaled(BatteryUnit(aim), m_fSpeed);
  S3DBulletItemInterface& pool = item->GetPool();
  // The placement and velocity are worked out before the lock is taken, so it covers just the
  // search and the writes to the bullets.
  SSystem::SCriticalSection::Scope lock(pool.GetLock());
  const auto& bullets = pool.GetBullets();
  uint32_t kept = 0;
  for (const Tracked& tracked : m_arrayTracked) {
    // A remembered pointer may belong to a bullet that has since gone, so it is compared with the
    // pool's list and not followed. The id must match as well, because a new bullet can sit at the
    // same address.
    auto found = std::find_if(bullets.begin(), bullets.end(), [&](const S3DBulletItemInterface::Bullet* b) {
      return b == tracked.bullet && b->id == tracked.id;
    });
    if (found == bullets.end()) {
      continue;
    }
    (*found)->position = t;
    (*found)->velocity = v;
    // Survivors are moved to the front of the array being read. kept cannot pass the reading
    // position, so no entry is overwritten before it is read.
    m_arrayTracked[kept++] = tracked;
  }
  m_arrayTracked.SetLength(kept);
}

// ---- firing

double S3DBatteryItemSerializer::DrawSigned(uint32_t* seed) {
  // Advances the shared state without a lock. A failed exchange loads the current state into old
  // and the step is done again, so threads drawing at once each take their own step of the
  // sequence. The state read as a signed number gives −1 up to just below 1; 0x40000000 gives 0.5.
  uint32_t old = __atomic_load_n(seed, __ATOMIC_RELAXED);
  uint32_t next;
  do {
    next = ZorvikCL::SCLRandomizer::Step(old);
  } while (!__atomic_compare_exchange_n(seed, &old, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
  return double(int32_t(next)) * (1.0 / 2147483648.0);
}

void S3DBatteryItemSerializer::Fire(uint32_t count) {
  S3DBulletItemSerializer* item = GetBulletItem();
  if (item == nullptr) {
    return;
  }
  S3DMatrix m;
  S3DVector at;
  GetGlobalTransformation(&m, &at);
  uint32_t* seed = nullptr;
  // Relies on the random patterns coming last in the enumeration. They draw from the state of the
  // composition manager's randomizer, so batteries under one manager share a sequence; the fixed
  // patterns fire without a manager.
  if (m_nScatter >= scatterRandom2D) {
    S3DCompositionManager* manager = GetCompositionManager();
    if (manager == nullptr) {
      return;
    }
    seed = &manager->GetRandomizer().m_nState;
  }
  S3DBulletItemInterface& pool = item->GetPool();
  const float thickness = float(m_fThickness);
  // A full pool refuses every further spawn of the shot.
  auto spawn = [&](const S3DVector& velocity) { return pool.SpawnBullet(at, velocity, thickness, nullptr); };
  // A direction of the battery's space, turned into the scene's, at the speed.
  auto aim = [&](const S3DVector& local) {
    S3DVector turned;
    m.TransformVector(turned, local);
    return BatteryScaled(BatteryUnit(turned), m_fSpeed);
  };
  // Bounds the loops below: a fire count of −1 set through the integer parameter is stored as
  // 4294967295. The two one-way patterns spawn a single bullet whatever the count.
  const uint32_t n = std::min(count, SSystem::kMaxBulletsPerPool);
  switch (m_nScatter) {
    case scatterOneWay: spawn(aim(m_vDirection)); return;
    case scatterOneWayBeam:
      // The bullet is remembered with its id so that TrackBeams can recognise it in later updates.
      // A refused spawn leaves nothing to track.
      if (S3DBulletItemInterface::Bullet* b = spawn(aim(m_vDirection))) {
        m_arrayTracked.Add({b, b->id});
      }
      return;
    case scatterOddWays:
    case scatterEvenWays: {
      // The pairs turn in the battery's own space, so a turned battery
      // turns its whole fan.
      S3DMatrix r, back;
      // The angle from the direction to the sub-direction is the step of the fan. At 10° and a
      // count of 5, the odd pattern fires at 0°, ±10° and ±20°; the even one with a count of 4
      // leaves out the centre. Only whole pairs are begun, so a count of 4 gives 3 bullets in the
      // odd pattern and 5 gives 4 in the even one.
      r.SetRotationBetween(m_vDirection, m_vSubDirection);
      back.Inverse(r);
      S3DVector a = m_vDirection, b = m_vDirection;
      uint32_t i = 2;
      if (m_nScatter == scatterOddWays) {
        if (spawn(aim(m_vDirection)) == nullptr) {
          return;
        }
        i = 3;
      }
      for (; i <= n; i += 2) {
        // Both vectors are turned in place, so each pass adds one more step to the last pair.
        r.MultiplyVector(a);
        back.MultiplyVector(b);
        if (spawn(aim(a)) == nullptr || spawn(aim(b)) == nullptr) {
          return;
        }
      }
      return;
    }
    case scatterRandom2D: {
      S3DVector c, e;
      m_vDirection.CrossProduct(c, m_vSubDirection);
      // (d × s) × d is the part of the sub-direction at right angles to the direction. The fan
      // therefore lies in the plane of the two, and a positive angle leans toward the
      // sub-direction: scatter angle 30 and a draw of 0.5 give 15° to that side.
      c.CrossProduct(e, m_vDirection);
      S3DVector across, ahead;
      m.TransformVector(across, BatteryUnit(e));
      m.TransformVector(ahead, BatteryUnit(m_vDirection));
      for (uint32_t k = 0; k < n; ++k) {
        const double theta = DrawSigned(seed) * m_fScatterAngle * kBatteryRadians;
        const S3DVector v{std::sin(theta) * across.x + std::cos(theta) * ahead.x,
                          std::sin(theta) * across.y + std::cos(theta) * ahead.y,
                          std::sin(theta) * across.z + std::cos(theta) * ahead.z};
        if (spawn(BatteryScaled(v, m_fSpeed)) == nullptr) {
          return;
        }
      }
      return;
    }
    // Serves both 3D patterns. They differ only in the base angle, which is 0 for the plain one
    // and the cone angle for the other.
    default: {
      // F turns +z onto the aim: the transpose of the turn that takes the
      // aim onto +z.
      S3DMatrix f;
      f.SetIdentity();
      f.RotateToDirection(aim(m_vDirection));
      const double base = m_nScatter == scatterCone3D ? m_fConeAngle * kBatteryRadians : 0.0;
      for (uint32_t k = 0; k < n; ++k) {
        // The angle away from the aim: a cone angle of 30 with a scatter angle of 5 keeps the
        // bullets between 25° and 35°, in a ring round the aim.
        const double theta = base + DrawSigned(seed) * m_fScatterAngle * kBatteryRadians;
        // Each bullet takes two draws, first the tilt and then this turn round the aim. The range
        // from −2π to 2π goes over the full circle twice.
        const double phi = DrawSigned(seed) * 2.0 * M_PI;
        const S3DVector local{std::cos(phi) * std::sin(theta) * m_fSpeed, std::sin(phi) * std::sin(theta) * m_fSpeed,
                              std::cos(theta) * m_fSpeed};
        if (spawn(BatteryTransposed(f, local)) == nullptr) {
          return;
        }
      }
      return;
    }
  }
}

// ---- parameters

S3DVector S3DBatteryItemSerializer::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowDirection: return m_vDirection;
    case rowSubDirection: return m_vSubDirection;
    default: return ItemBasicSerializer::GetVectorParameter(index);
  }
}

void S3DBatteryItemSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowDirection: m_vDirection = value; return;
    case rowSubDirection: m_vSubDirection = value; return;
    default: ItemBasicSerializer::SetVectorParameter(index, value);
  }
}

double S3DBatteryItemSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowSpeed: return m_fSpeed;
    case rowThickness: return m_fThickness;
    case rowScatterAngle: return m_fScatterAngle;
    case rowConeAngle: return m_fConeAngle;
    default: return ItemBasicSerializer::GetScalarParameter(index);
  }
}

void S3DBatteryItemSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowSpeed: m_fSpeed = value; return;
    case rowThickness: m_fThickness = value; return;
    case rowScatterAngle: m_fScatterAngle = value; return;
    case rowConeAngle: m_fConeAngle = value; return;
    default: ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DBatteryItemSerializer::GetIntegerParameter(uint32_t index) {
  switch (index) {
    case rowInterval: return m_nInterval;
    case rowFireCount: return int32_t(m_nFireCount);
    default: return ItemBasicSerializer::GetIntegerParameter(index);
  }
}

void S3DBatteryItemSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  switch (index) {
    case rowInterval: m_nInterval = value; return;
    case rowFireCount: m_nFireCount = uint32_t(value); return;
    default: ItemBasicSerializer::SetIntegerParameter(index, value);
  }
}

const char16_t* S3DBatteryItemSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowBulletItem: return m_strBulletItem.GetString();
    // The index stays inside the table because SetCommandParameter stores only positions it has
    // found there.
    case rowScatterType: return kScatterNames[m_nScatter];
    default: return ItemBasicSerializer::GetCommandParameter(index);
  }
}

void S3DBatteryItemSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  const char16_t* value = text != nullptr ? text : u"";
  if (index == rowBulletItem) {
    // An unchanged path is not looked up again here. A changed one is kept even when it cannot be
    // resolved yet, so a later ResolveReferences can try it again.
    if (m_strBulletItem.Compare(value) != 0) {
      m_strBulletItem = value;
      ResolveBulletItem();
    }
    return;
  }
  if (index != rowScatterType) {
    // The base class gets the caller's text, not the replacement, so a null reaches it as null.
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  for (int32_t type = 0; type < scatterCount; ++type) {
    // A name that matches none of the table leaves the present pattern in force.
    if (SSystem::SString(kScatterNames[type]).Compare(value) == 0) {
      m_nScatter = type;
    }
  }
}

bool S3DBatteryItemSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowScatterType) {
    for (const char16_t* name : kScatterNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index != rowBulletItem) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  // Without a composition the list stays empty, yet the row still reports that it has an
  // enumeration.
  if (Composition* composition = GetComposition()) {
    composition->ListItemPaths(names, &S3DBulletItemSerializer::m_RuntimeClass, nullptr);
  }
  return true;
}

bool S3DBatteryItemSerializer::IsParameterValidation(uint32_t index) {
  switch (index) {
    // These ranges follow what Fire reads: the sub-direction serves the two fans and the 2D random
    // pattern, the scatter angle the three random ones, the cone angle the last alone. A pattern
    // added to the enumeration has to keep them, and the comparisons in Fire, in order.
    case rowSubDirection: return m_nScatter >= scatterOddWays && m_nScatter <= scatterRandom2D;
    case rowScatterAngle: return m_nScatter >= scatterRandom2D;
    case rowConeAngle: return m_nScatter == scatterCone3D;
    default: break;
  }
  // These inherited rows are refused whatever the pattern, before the base class is asked.
  if ((index >= rowZoom && index <= 11) || (index >= 15 && index <= 17)) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

const char16_t* S3DBatteryItemSerializer::GetCategoryName(uint32_t category) {
  // Category 1 is the one that the battery's own descriptors carry through kBatteryRow.
  return category == 1 ? u"砲台設定" : ItemBasicSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
