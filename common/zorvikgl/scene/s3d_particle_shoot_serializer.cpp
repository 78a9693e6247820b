// ZorvikGL::S3DParticleShootSerializer: the per-frame emission into the
// bound particle emitter.
#include "common/zorvikgl/scene/s3d_particle_shoot_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"

namespace ZorvikGL {

// Each controller update turns a rate into a whole number of particles and has a bound emitter
// create them at this item's global position and orientation. The path string is resolved to a
// reference when the path changes and again in ResolveReferences, so the update itself works on
// the reference and looks up no path. Shoot then draws the fractional particle and emits under one
// hold of the emitter's lock. The parameter accessors map row indices to the fields Shoot reads
// and pass other rows to the base class, so a changed value takes effect at the next emission.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DParticleShootSerializer, "ZorvikGL::S3DParticleShootSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DParticleShootSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;

// The entries stand in the order of the row enum, starting with rowParticleItem = 19.
const C::PARAMETER_DESCRIPTOR kShooterRows[] = {
    {u"particle_item", C::typeSelector, 0x1005, u"パーティクル", nullptr, 0.0, 0.0},
    {u"gen_count", C::typeScalar, 0x1000, u"発生数", nullptr, 0.0, 0.0},
    {u"count_per_frame", C::typeBoolean, 0x1001, u"フレーム毎の数", nullptr, 0.0, 0.0},
    {u"use_space_scale", C::typeBoolean, 0x1001, u"空間の拡大率を使う", nullptr, 0.0, 0.0},
    {u"size_scale", C::typeScalar, 0x1000, u"大きさの倍率", nullptr, 0.0, 0.0},
    {u"speed_scale", C::typeScalar, 0x1000, u"速度の倍率", nullptr, 0.0, 0.0},
    {u"emission_speed", C::typeScalar, 0x1000, u"放出速度", nullptr, 0.0, 0.0},
    {u"use_direction", C::typeBoolean, 0x1001, u"放出方向を使う", nullptr, 0.0, 0.0},
    {u"direction", C::typeDirection, 0x1000, u"放出方向", nullptr, 0.0, 0.0},
    {u"use_speed", C::typeBoolean, 0x1001, u"基本速度を使う", nullptr, 0.0, 0.0},
    {u"speed_dir", C::typeDirection, 0x1000, u"基本速度の方向", nullptr, 0.0, 0.0},
    {u"speed", C::typeScalar, 0x1000, u"基本速度", nullptr, 0.0, 0.0},
    {u"use_face_dir", C::typeBoolean, 0x1001, u"向きを使う", nullptr, 0.0, 0.0},
    {u"face_dir", C::typeDirection, 0x1000, u"向き", nullptr, 0.0, 0.0},
};
// With 33 rows in all and the item's own rows ending before 19, 14 entries are required. Only the
// number is checked here, so a swapped pair of entries would still compile.
static_assert(sizeof(kShooterRows) / sizeof(kShooterRows[0]) ==
                  S3DParticleShootSerializer::kShooterRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount,
              "one descriptor per row");

// m·v in floats.
void ShooterTurn(const S3DMatrix& m, const S3DVector& v, float out[3], double scale = 1.0) {
  // Computed in double and narrowed last. Nothing is normalised: under an identity matrix, (0, 0,
  // 1) with scale 5 gives (0, 0, 5).
  S3DVector turned;
  m.TransformVector(turned, v);
  out[0] = static_cast<float>(turned.x * scale);
  out[1] = static_cast<float>(turned.y * scale);
  out[2] = static_cast<float>(turned.z * scale);
}

// Cofactor expansion along the first row of the 3x3 part. The result is signed, negative for a
// mirroring matrix. Axis scales of 1, 1 and 8 give 8, from which Shoot derives a uniform scale of
// 2.
double ShooterDeterminant(const S3DMatrix& m) {
  return m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
         m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
}

}  // namespace

const C::PARAMETER_DESCRIPTOR_TABLE S3DParticleShootSerializer::kShooterTable = {
    &ItemCommonSerializer::kItemTable, kShooterRowCount - kItemRowCount, kShooterRows};

S3DParticleShootSerializer::S3DParticleShootSerializer() : ItemBasicSerializer(u"particle_shooter", &kShooterTable) {
  m_nRenderClass = S3DScene::classPrerender;
  // Or-ed in, so flags set by the base constructor stay.
  m_flags |= flagUpdate;
}

S3DParticleShootSerializer::~S3DParticleShootSerializer() = default;

VKLObject* S3DParticleShootSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DParticleShootSerializer);
}

int S3DParticleShootSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  // Runs before the rate is read, so a value that a controller changes in this call already counts
  // for this frame's emission.
  ItemCommonSerializer::UpdateControllers(scene, elapsedMs);
  // Written as a negated comparison so that NaN stops here too, along with zero and negative
  // rates.
  if (!(m_fGenCount > 0.0)) {
    return 0;
  }
  ItemSerializer* target = m_refTarget.Get();
  if (auto* emitter = target != nullptr ? vkl_cast<S3DParticleSerializer>(target) : nullptr) {
    Shoot(emitter, elapsedMs);
  }
  return 0;
}

// Turns the rate into a count without carrying a remainder between frames. At 100 per second and
// 16 ms the amount is 1.6: one particle is certain and a second comes when the draw is below 0.6,
// which averages out to the rate.
void S3DParticleShootSerializer::Shoot(S3DParticleSerializer* emitter, uint32_t elapsedMs) {
  const double amount =
      m_flagCountPerFrame ? std::fabs(m_fGenCount) : std::fabs(m_fGenCount * double(elapsedMs) / 1000.0);
  // An overflowed amount ends here, before the lock and the draw, so it leaves the generator
  // unstepped.
  if (!std::isfinite(amount)) {
    return;
  }
  // Held to the end of the function, so no other thread can step the generator between the draw
  // for the count and the emission. EmitParticles can take the lock again because it is recursive.
  SSystem::SCriticalSection::Scope lock(emitter->GetLock());
  double n = std::floor(amount);
  // Drawn even when the amount is whole, so the number of draws doesn't depend on the rate. For
  // 2.0 the fraction is 0, which is never above u, and exactly two are emitted.
  const float u = emitter->DrawUnsigned();
  if (amount - n > u) {
    n += 1.0;
  }
  if (n < 1.0) {
    return;
  }
  // Clamped while still a double, because converting a value beyond the range of uint32_t is
  // undefined.
  const uint32_t count = static_cast<uint32_t>(std::min(n, double(SSystem::kMaxParticlesPerEmitter)));
  S3DMatrix g;
  S3DVector p;
  GetGlobalTransformation(&g, &p);
  ZGLColorEffect colour;
  GetColorEffect(&colour);
  // The cube root of the volume scale; a mirroring matrix scales as its
  // mirror image does.
  const double s = m_flagUseSpaceScale ? std::cbrt(std::fabs(ShooterDeterminant(g))) : 1.0;
  float direction[3], speed[3], facing[3];
  ShooterTurn(g, m_vDirection, direction);
  ShooterTurn(g, m_vSpeedDirection, speed, m_fSpeed);
  ShooterTurn(g, m_vFaceDirection, facing);
  // A null pointer leaves that choice to the emitter. The factor s reaches size, speed scale and
  // speed offset only; the base velocity takes whatever scale the matrix holds, regardless of
  // m_flagUseSpaceScale.
  emitter->EmitParticles(count, p, m_flagUseDirection ? direction : nullptr, m_flagUseSpeed ? speed : nullptr,
                         m_flagUseFaceDir ? facing : nullptr, &colour, static_cast<float>(s * m_fSizeScale), 1.0f,
                         static_cast<float>(s * m_fSpeedScale), static_cast<float>(s * m_fSpeedOffset));
}

bool S3DParticleShootSerializer::BindTarget() {
  return zglResolveItemPath(GetComposition(), m_strTarget, m_refTarget);
}

uint32_t S3DParticleShootSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // The same bit requests the binding in flags and reports its failure in the result, added to
  // what the base returned.
  if ((flags & 0x2) != 0 && !BindTarget()) {
    result |= 0x2;
  }
  return result;
}

// ---- parameters

S3DVector S3DParticleShootSerializer::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowDirection: return m_vDirection;
    case rowSpeedDir: return m_vSpeedDirection;
    case rowFaceDir: return m_vFaceDirection;
    default: return ItemBasicSerializer::GetVectorParameter(index);
  }
}

void S3DParticleShootSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    // Stored at the given length, which carries through to the vectors Shoot passes on.
    case rowDirection: m_vDirection = value; return;
    case rowSpeedDir: m_vSpeedDirection = value; return;
    case rowFaceDir: m_vFaceDirection = value; return;
    default: ItemBasicSerializer::SetVectorParameter(index, value);
  }
}

double S3DParticleShootSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowGenCount: return m_fGenCount;
    case rowSizeScale: return m_fSizeScale;
    case rowSpeedScale: return m_fSpeedScale;
    // This row is the offset handed over as speedOffset, while rowSpeed below is the length factor
    // of the base velocity.
    case rowEmissionSpeed: return m_fSpeedOffset;
    case rowSpeed: return m_fSpeed;
    default: return ItemBasicSerializer::GetScalarParameter(index);
  }
}

void S3DParticleShootSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowGenCount: m_fGenCount = value; return;
    case rowSizeScale: m_fSizeScale = value; return;
    case rowSpeedScale: m_fSpeedScale = value; return;
    case rowEmissionSpeed: m_fSpeedOffset = value; return;
    case rowSpeed: m_fSpeed = value; return;
    default: ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

namespace {

// Picks an entry of the caller's array, or null for a row that belongs to the base. Getter and
// setter each build that array, and both must keep the order of these cases.
bool* ShooterFlagOf(uint32_t index, bool* flags[5]) {
  switch (index) {
    case S3DParticleShootSerializer::rowCountPerFrame: return flags[0];
    case S3DParticleShootSerializer::rowUseSpaceScale: return flags[1];
    case S3DParticleShootSerializer::rowUseDirection: return flags[2];
    case S3DParticleShootSerializer::rowUseSpeed: return flags[3];
    case S3DParticleShootSerializer::rowUseFaceDir: return flags[4];
    default: return nullptr;
  }
}

}  // namespace

bool S3DParticleShootSerializer::GetBooleanParameter(uint32_t index) {
  bool* flags[5] = {&m_flagCountPerFrame, &m_flagUseSpaceScale, &m_flagUseDirection, &m_flagUseSpeed,
                    &m_flagUseFaceDir};
  if (bool* flag = ShooterFlagOf(index, flags)) {
    return *flag;
  }
  return ItemBasicSerializer::GetBooleanParameter(index);
}

void S3DParticleShootSerializer::SetBooleanParameter(uint32_t index, bool value) {
  bool* flags[5] = {&m_flagCountPerFrame, &m_flagUseSpaceScale, &m_flagUseDirection, &m_flagUseSpeed,
                    &m_flagUseFaceDir};
  if (bool* flag = ShooterFlagOf(index, flags)) {
    *flag = value;
    return;
  }
  ItemBasicSerializer::SetBooleanParameter(index, value);
}

const char16_t* S3DParticleShootSerializer::GetCommandParameter(uint32_t index) {
  return index == rowParticleItem ? m_strTarget.GetString() : ItemBasicSerializer::GetCommandParameter(index);
}

void S3DParticleShootSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowParticleItem) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  const char16_t* path = text != nullptr ? text : u"";
  // An unchanged path is not resolved again. A new one is stored before BindTarget, which reads
  // it, and is kept even if it names nothing yet, so ResolveReferences can try it later.
  if (m_strTarget.Compare(path) != 0) {
    m_strTarget = path;
    BindTarget();
  }
}

bool S3DParticleShootSerializer::GetParameterEnumeration(uint32_t index,
                                                         SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowParticleItem) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  // Without a composition the list is left as it came, and the row still counts as enumerable.
  if (Composition* composition = GetComposition()) {
    composition->ListItemPaths(names, &S3DParticleSerializer::m_RuntimeClass, nullptr);
  }
  return true;
}

bool S3DParticleShootSerializer::IsParameterValidation(uint32_t index) {
  // The numeric ranges lie below 19, so they are inherited rows; the shooter's own rows go on to
  // the base's answer.
  if (index == rowRotation || index == rowZoom || index == rowVisible || (index >= 7 && index <= 11) ||
      (index >= 15 && index <= 17)) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

const char16_t* S3DParticleShootSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"放出設定" : ItemBasicSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
