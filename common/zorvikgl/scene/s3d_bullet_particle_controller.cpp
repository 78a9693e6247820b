// ZorvikGL::S3DBulletParticleController: particles at launch, at hits and
// along the flight of bullets.
#include "common/zorvikgl/scene/s3d_bullet_particle_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_particle_serializer.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Turns bullet events into particles of a bound emitter. The three pool hooks check whether the
// timing wants the event and pass a count to GenerateParticles, which scales it by the bullet's
// thickness, gathers in one Setup what the particles share and calls EmitOne in a loop. EmitOne
// picks the place along the bullet's trail and the base velocity, then hands over a single
// particle. The target is kept both as path text and as a reference, which BindTarget renews when
// the text changes or references are resolved; with no emitter bound, nothing is produced. The
// hooks hold m_lock throughout, so a parameter change cannot fall into the middle of an event.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBulletParticleController, "ZorvikGL::S3DBulletParticleController",
                               &S3DBulletItemInterface::BulletController::m_RuntimeClass,
                               &S3DBulletParticleController::CreateObject)

const char16_t* const S3DBulletParticleController::kTimingNames[7] = {
    u"fire", u"beam_fire", u"hit", u"hit_pre", u"hit_no_pre", u"flight", u"pre_move"};
// The position of a name is the value of its enumerator in DirectionType, as kTimingNames does for
// Timing. IndexOf turns text into that number and GetCommandParameter turns it back, so table,
// enum and the counts 7 and 6 passed along with the tables must change together.
const char16_t* const S3DBulletParticleController::kDirectionNames[6] = {
    u"default", u"front", u"back", u"hit_normal", u"hit_reflect", u"option"};

namespace {

using FV = S3DFloatVector;

FV Narrowed(const S3DVector& v) { return {float(v.x), float(v.y), float(v.z)}; }
FV Minus(const FV& a, const FV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FV Scaled(const FV& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
FV SumOf(const FV& a, const FV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float DotOf(const FV& a, const FV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// m·v, each component a row of m with v.
FV Turned(const S3DMatrix& m, const FV& v) {
  S3DVector out;
  m.TransformVector(out, {v.x, v.y, v.z});
  return Narrowed(out);
}

uint32_t IndexOf(const char16_t* const* names, uint32_t count, const SSystem::SString& text) {
  for (uint32_t i = 0; i < count; ++i) {
    if (text.Compare(names[i]) == 0) {
      return i;
    }
  }
  // Same result as a match on the first name, so a caller cannot tell an unknown text from entry
  // 0.
  return 0;
}

S3DVector Channels(uint32_t colour) {
  S3DVector out;
  return ZGLColor::ToVector(out, colour);
}

}  // namespace

// What every particle of one call shares.
struct S3DBulletParticleController::Setup {
  // speed gives only a direction, since EmitOne replaces its length. baseDefault is kept beside it
  // because EmitOne may choose speed again for a particle and needs the fallback then.
  FV velocity, direction, speed, facing, baseDefault;
  float bulletSpeed = 0.0f;
  float sizeScale = 1.0f;
  float speedScale = 1.0f;
  // How many trail points EmitOne may pick from, counted from index 0; at least 1, so the modulo
  // there never divides by zero.
  uint32_t segments = 1;
  ZGLColorEffect colour;
  // Null, or the address of colour in this same object. A copied Setup would still point into the
  // first one, so it is passed by reference.
  const ZGLColorEffect* colourOrNull = nullptr;
};

S3DBulletParticleController::S3DBulletParticleController() : BulletController(u"bullet_particle") {
  using C = S3DSceneComposer;
  const uint32_t choice = C::attrConstant | C::attrStringEnumeration;
  const uint32_t slider = C::attrConstant | C::attrUIScalarSlider;
  // The descriptors are added in the order of the Row enumerators, and the accessors switch on
  // those numbers. A new row must take the same position in both.
  AddParameterDescriptor(u"particle_target", C::typeCommand, choice, u"particle target");
  AddParameterDescriptor(u"gen_count", C::typeInteger, C::attrConstant, u"count");
  AddParameterDescriptor(u"gen_count_by_thickness", C::typeScalar, slider, u"count by thickness");
  AddParameterDescriptor(u"timing", C::typeSelector, choice, u"timing");
  AddParameterDescriptor(u"flight_tracks", C::typeInteger, C::attrConstant, u"flight tracks");
  AddParameterDescriptor(u"dir_type", C::typeSelector, choice, u"direction type");
  AddParameterDescriptor(u"direction", C::typeDirection, C::attrConstant, u"direction");
  AddParameterDescriptor(u"speed_dir_type", C::typeSelector, choice, u"speed direction type");
  AddParameterDescriptor(u"gen_speed", C::typeScalar, C::attrConstant, u"speed");
  AddParameterDescriptor(u"gen_speed_scale", C::typeScalar, C::attrConstant, u"share of the bullet's speed");
  AddParameterDescriptor(u"speed_by_thickness", C::typeScalar, slider, u"speed by thickness");
  AddParameterDescriptor(u"zoom_scale", C::typeScalar, C::attrConstant, u"size");
  AddParameterDescriptor(u"zoom_by_thickness", C::typeScalar, slider, u"size by thickness");
  AddParameterDescriptor(u"face_dir_type", C::typeSelector, choice, u"facing type");
  AddParameterDescriptor(u"use_color", C::typeBoolean, C::attrConstant | C::attrDynamicValidation, u"use colour");
  AddParameterDescriptor(u"color_mul", C::typeColor, C::attrConstant, u"colour multiplier");
  AddParameterDescriptor(u"color_add", C::typeColor, C::attrConstant, u"colour adder");
  AddParameterDescriptor(u"color_alpha", C::typeScalar, slider, u"opacity");
}

S3DBulletParticleController::~S3DBulletParticleController() = default;

VKLObject* S3DBulletParticleController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DBulletParticleController);
}

// ---- parameters

S3DVector S3DBulletParticleController::GetVectorParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowDirection: return {m_vDirection.x, m_vDirection.y, m_vDirection.z};
    case rowColorMul: return Channels(m_colour.rgbMul);
    case rowColorAdd: return Channels(m_colour.rgbAdd);
    default: return BulletController::GetVectorParameter(index);
  }
}

double S3DBulletParticleController::GetScalarParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowCountByThickness: return m_dCountByThickness;
    case rowGenerationSpeed: return m_dSpeed;
    case rowSpeedScale: return m_dSpeedScale;
    case rowSpeedByThickness: return m_dSpeedByThickness;
    case rowZoomScale: return m_dZoomScale;
    case rowZoomByThickness: return m_dZoomByThickness;
    // The opacity has only 256 steps, so a value may read back slightly changed: 0.5 is stored as
    // round(127.5) = 128 and returned as 128 / 255, about 0.502.
    case rowColorAlpha: return double(m_colour.rgbMul >> 24) / 255.0;
    default: return BulletController::GetScalarParameter(index);
  }
}

int32_t S3DBulletParticleController::GetIntegerParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowGenerationCount: return m_nCount;
    case rowFlightTracks: return m_nFlightTracks;
    default: return BulletController::GetIntegerParameter(index);
  }
}

bool S3DBulletParticleController::GetBooleanParameter(uint32_t index) {
  if (index == rowUseColor) {
    return m_flagColor;
  }
  return BulletController::GetBooleanParameter(index);
}

const char16_t* S3DBulletParticleController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowParticleTarget: return m_strTarget.GetString();
    // The table index stays in range because the members behind these four rows start from an
    // enumerator and are otherwise written only with a result of IndexOf.
    case rowTiming: return kTimingNames[m_nTiming];
    case rowDirectionType: return kDirectionNames[m_nDirectionType];
    case rowSpeedDirectionType: return kDirectionNames[m_nSpeedDirectionType];
    case rowFaceDirectionType: return kDirectionNames[m_nFaceDirectionType];
    default: return BulletController::GetCommandParameter(index);
  }
}

void S3DBulletParticleController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  uint32_t packed = 0;
  switch (index) {
    case rowDirection: m_vDirection = Narrowed(value); return;
    case rowColorMul:
      ZGLColor::FromVector(packed, value);
      // color_mul and color_alpha share this word, so each setter replaces only its own bits and
      // the two rows can be set in either order. With 0x80FFFFFF stored, a packed 0x00FF0000 gives
      // 0x80FF0000.
      m_colour.rgbMul = (m_colour.rgbMul & 0xFF000000u) | (packed & 0x00FFFFFFu);
      return;
    case rowColorAdd: m_colour.rgbAdd = ZGLColor::FromVector(packed, value) & 0x00FFFFFFu; return;
    default: BulletController::SetVectorParameter(index, value);
  }
}

void S3DBulletParticleController::SetScalarParameter(uint32_t index, double value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowCountByThickness: m_dCountByThickness = value; return;
    case rowGenerationSpeed: m_dSpeed = value; return;
    case rowSpeedScale: m_dSpeedScale = value; return;
    case rowSpeedByThickness: m_dSpeedByThickness = value; return;
    case rowZoomScale: m_dZoomScale = value; return;
    case rowZoomByThickness: m_dZoomByThickness = value; return;
    case rowColorAlpha: {
      // Not a number counts as transparent.
      const double scaled = std::isnan(value) ? 0.0 : std::clamp(std::round(value * 255.0), 0.0, 255.0);
      // Limiting comes before the conversion because casting a double outside the range of
      // uint32_t is undefined. std::clamp would hand a NaN through, hence the separate test for
      // it. A value of 1.5 ends as 255, a negative one as 0.
      m_colour.rgbMul = (m_colour.rgbMul & 0x00FFFFFFu) | (uint32_t(scaled) << 24);
      return;
    }
    default: BulletController::SetScalarParameter(index, value);
  }
}

void S3DBulletParticleController::SetIntegerParameter(uint32_t index, int32_t value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowGenerationCount: m_nCount = value; return;
    case rowFlightTracks: m_nFlightTracks = value; return;
    default: BulletController::SetIntegerParameter(index, value);
  }
}

void S3DBulletParticleController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowUseColor) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    m_flagColor = value;
    return;
  }
  BulletController::SetBooleanParameter(index, value);
}

void S3DBulletParticleController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null is treated as empty text for the rows handled here, while the base class still receives
  // the pointer as it came.
  const SSystem::SString value(text != nullptr ? text : u"");
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowParticleTarget:
      // The path is looked up again only when the text differs. Setting the same text does not
      // retry a failed lookup; ResolveReferences does that.
      if (m_strTarget.Compare(value.GetString()) != 0) {
        m_strTarget = value;
        auto* owner = vkl_cast<ItemSerializer>(GetOwner());
        // Without an owner or a composition the reference is cleared but the text stays, so a
        // later ResolveReferences can still bind it.
        BindTarget(owner != nullptr ? owner->GetComposition() : nullptr);
      }
      return;
    case rowTiming: m_nTiming = IndexOf(kTimingNames, 7, value); return;
    case rowDirectionType: m_nDirectionType = IndexOf(kDirectionNames, 6, value); return;
    case rowSpeedDirectionType: m_nSpeedDirectionType = IndexOf(kDirectionNames, 6, value); return;
    case rowFaceDirectionType: m_nFaceDirectionType = IndexOf(kDirectionNames, 6, value); return;
    default: BulletController::SetCommandParameter(index, text);
  }
}

bool S3DBulletParticleController::GetParameterEnumeration(uint32_t index,
                                                          SSystem::SObjectArray<SSystem::SString>& names) {
  auto list = [&names](const char16_t* const* texts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(texts[i]));
    }
    return true;
  };
  switch (index) {
    case rowParticleTarget: {
      auto* owner = vkl_cast<ItemSerializer>(GetOwner());
      if (Composition* composition = owner != nullptr ? owner->GetComposition() : nullptr) {
        composition->ListItemPaths(names, &S3DParticleSerializer::m_RuntimeClass, nullptr);
      }
      // True even when there is no composition to ask; the list then simply gains no entries.
      return true;
    }
    case rowTiming: return list(kTimingNames, 7);
    case rowDirectionType:
    case rowSpeedDirectionType:
    case rowFaceDirectionType: return list(kDirectionNames, 6);
    default: return BulletController::GetParameterEnumeration(index, names);
  }
}

bool S3DBulletParticleController::IsParameterValidation(uint32_t index) {
  // Relies on the three colour rows being neighbours in Row, with rowColorMul first and
  // rowColorAlpha last.
  if (index >= rowColorMul && index <= rowColorAlpha) {
    return m_flagColor;
  }
  return BulletController::IsParameterValidation(index);
}

const char16_t* S3DBulletParticleController::GetCategoryName(uint32_t) { return u"パーティクル生成"; }

// ---- the target

void S3DBulletParticleController::BindTarget(Composition* composition) {
  // Both callers hold m_lock here. An empty text drops the earlier target, which is how a user
  // unbinds the emitter.
  if (m_strTarget.IsEmpty() || composition == nullptr) {
    m_refTarget = nullptr;
    return;
  }
  zglResolveItemPath(composition, m_strTarget, m_refTarget);
}

S3DParticleSerializer* S3DBulletParticleController::GetEmitter() const {
  ItemSerializer* item = m_refTarget.Get();
  // The path may name an item of another class, so the class is tested at each use and not when
  // binding.
  return item != nullptr ? vkl_cast<S3DParticleSerializer>(item) : nullptr;
}

uint32_t S3DBulletParticleController::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                        uint32_t flags) {
  uint32_t result = BulletController::ResolveReferences(composition, item, flags);
  // Only a call with bit 0x2 binds the target. The base class has already run by then, outside
  // m_lock, and its result bits are kept.
  if ((flags & 0x2) == 0) {
    return result;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  BindTarget(composition);
  // The same bit reports a named target that is still unbound. An empty text is not reported, and
  // neither is an item that turns out to be no emitter.
  if (!m_strTarget.IsEmpty() && m_refTarget.Get() == nullptr) {
    result |= 0x2;
  }
  return result;
}

// ---- triggers

void S3DBulletParticleController::OnBulletLaunched(S3DBulletItemInterface*, Bullet* bullet) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (m_nTiming != timingFire || m_nCount <= 0 || bullet == nullptr) {
    return;
  }
  const FV v = Narrowed(bullet->velocity);
  // A launch has no surface, so the velocity stands in for the normal. "hit_normal" then means
  // straight ahead and "hit_reflect" straight back: velocity (0, 0, 10) has the unit normal (0, 0,
  // 1) and reflects to (0, 0, -10).
  const float normal[3] = {v.x, v.y, v.z};
  GenerateParticles(uint32_t(m_nCount), bullet, nullptr, normal, 0.0f);
}

void S3DBulletParticleController::OnBulletHit(S3DBulletItemInterface*, ItemSerializer*, S3DCollisionEntry*,
                                              const float point[3], const float normal[3], Bullet* bullet,
                                              uint32_t) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (m_nCount <= 0 || bullet == nullptr) {
    return;
  }
  const bool guide = (bullet->state & S3DBulletItemInterface::stateGuide) != 0;
  // "hit" hears both kinds of hit; "hit_pre" needs the stateGuide bit on the bullet and
  // "hit_no_pre" needs it clear.
  const bool heard = m_nTiming == timingHit || (m_nTiming == timingHitPre && guide) ||
                     (m_nTiming == timingHitNoPre && !guide);
  if (heard) {
    GenerateParticles(uint32_t(m_nCount), bullet, point, normal, 0.0f);
  }
}

void S3DBulletParticleController::OnUpdateBullets(S3DBulletItemInterface*, float seconds, Bullet** bullets,
                                                  uint32_t count) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  if (m_nTiming != timingBeamFire && m_nTiming != timingFlight && m_nTiming != timingPreMove) {
    return;
  }
  // Needed before the count, because CountOf draws from this emitter's generator.
  S3DParticleSerializer* emitter = GetEmitter();
  if (emitter == nullptr || m_nCount <= 0 || bullets == nullptr) {
    return;
  }
  // For these timings gen_count is a rate per second, not a number per event. The rounding is
  // drawn once for the whole call: 100 per second over 0.025 s is 2.5, so all bullets of this
  // update start from 2 or all start from 3, before thickness is applied.
  const uint32_t n = CountOf(emitter, std::fabs(double(m_nCount) * double(seconds)));
  if (n == 0) {
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    Bullet* b = bullets[k];
    if (b == nullptr) {
      continue;
    }
    const FV at = Narrowed(b->position);
    const float point[3] = {at.x, at.y, at.z};
    // Only "beam_fire" pins the particles to the bullet's position; for the other two the null
    // point lets EmitOne spread them along the trail. With a null normal, "hit_normal" and
    // "hit_reflect" fall back to the default.
    GenerateParticles(n, b, m_nTiming == timingBeamFire ? point : nullptr, nullptr, seconds);
  }
}

// ---- generation

uint32_t S3DBulletParticleController::CountOf(S3DParticleSerializer* emitter, double amount) {
  // Non-finite amounts must stop here, since converting them to an integer below would be
  // undefined.
  if (!std::isfinite(amount) || amount <= 0.0) {
    return 0;
  }
  // No emitter holds more than its cap, so a larger amount only wastes draws.
  const double whole = std::floor(std::min(amount, double(SSystem::kMaxParticlesPerEmitter)));
  // An amount of 2.5 gives 3 when the draw is below 0.5 and otherwise 2. The draw is made even
  // when the fraction is zero, so the generator advances for whole amounts too.
  const double fraction = amount - whole;
  return uint32_t(whole) + (fraction > double(emitter->DrawUnsigned()) ? 1u : 0u);
}

S3DFloatVector S3DBulletParticleController::ChooseDirection(uint32_t type, const FV& fallback, const FV& velocity,
                                                            const float* normal) const {
  switch (type) {
    // Results keep the length of what they were made from. The velocity argument is not
    // necessarily the bullet's own: EmitOne passes a step of the trail here.
    case directionFront: return velocity;
    case directionBack: return Scaled(velocity, -1.0f);
    case directionHitNormal: return normal != nullptr ? FV{normal[0], normal[1], normal[2]} : fallback;
    case directionHitReflect: {
      if (normal == nullptr) {
        return fallback;
      }
      FV n{normal[0], normal[1], normal[2]};
      const double length = n.Length();
      // Reflection needs a unit normal; one of length zero is left alone, and the velocity then
      // comes back unchanged. Velocity (3, -4, 0) on normal (0, 2, 0): n becomes (0, 1, 0), the
      // dot product is -4, and the result is (3, 4, 0).
      if (length > 0.0) {
        n = Scaled(n, float(1.0 / length));
      }
      return Minus(velocity, Scaled(n, 2.0f * DotOf(velocity, n)));
    }
    // Used as entered, without the emitter's transformation that GenerateParticles applies to the
    // defaults.
    case directionOption: return m_vDirection;
    default: return fallback;
  }
}

void S3DBulletParticleController::GenerateParticles(uint32_t count, Bullet* bullet, const float* point,
                                                    const float* normal, float seconds) {
  // The parameters are read from here on without taking m_lock; the hooks already hold it around
  // this call.
  S3DParticleSerializer* emitter = GetEmitter();
  if (count == 0 || emitter == nullptr || bullet == nullptr) {
    return;
  }
  // The absolute value keeps std::pow from giving NaN for a negative thickness with a fractional
  // exponent. Exponent 0 switches the influence off, as the power is then 1; thickness 0 with a
  // negative exponent gives infinity and ends the call below.
  const double th = std::fabs(double(bullet->thickness));
  const double sizePower = std::pow(th, m_dZoomByThickness);
  const double speedPower = std::pow(th, m_dSpeedByThickness);
  if (!std::isfinite(sizePower) || !std::isfinite(speedPower)) {
    return;
  }
  // The count's power needs no test above because CountOf turns a non-finite amount into 0. Count
  // 10 at thickness 0.5 with exponent 2 is 2.5, so 2 or 3 particles.
  uint32_t n = CountOf(emitter, std::fabs(double(count) * std::pow(th, m_dCountByThickness)));
  // The emitter refuses what passes its cap; drawing for those is wasted.
  n = std::min(n, SSystem::kMaxParticlesPerEmitter - std::min(emitter->GetParticleCount(),
                                                              SSystem::kMaxParticlesPerEmitter));
  // Also reached when the emitter is full. The inner minimum above keeps the unsigned difference
  // from wrapping should the particle count exceed the cap.
  if (n == 0) {
    return;
  }
  Setup setup;
  if (m_flagColor) {
    setup.colour = m_colour;
    setup.colourOrNull = &setup.colour;
  }
  // The bullet's opacity replaces the configured opacity byte; the two are not multiplied. Without
  // use_color the multiplier keeps its colour bits all set and nothing is added, so only the
  // opacity is passed on. A fully opaque bullet without use_color leaves colourOrNull null.
  if (bullet->opacity < 255) {
    setup.colour = m_flagColor ? m_colour : ZGLColorEffect{0x00FFFFFFu, 0u};
    setup.colour.rgbMul = (setup.colour.rgbMul & 0x00FFFFFFu) | (bullet->opacity << 24);
    setup.colourOrNull = &setup.colour;
  }
  setup.velocity = Narrowed(bullet->velocity);
  setup.bulletSpeed = float(setup.velocity.Length());
  FV emissionDirection, faceDirection;
  {
    // The emitter's own settings, read as one under its lock.
    SSystem::SCriticalSection::Scope held(emitter->GetLock());
    S3DMatrix g;
    S3DVector unused;
    emitter->GetGlobalTransformation(&g, &unused);
    // The emitter's defaults are turned by its global matrix so that they can stand beside the
    // bullet's velocity. They are directions, not places, so only the matrix is applied.
    setup.baseDefault = Turned(g, emitter->GetEmission().baseVelocity);
    emissionDirection = Turned(g, emitter->GetEmission().direction);
    faceDirection = Turned(g, emitter->GetParticleParameters().faceDir);
  }
  setup.direction = ChooseDirection(m_nDirectionType, emissionDirection, setup.velocity, normal);
  // This choice stands when a point is given; along the trail EmitOne chooses again from the step
  // the particle lies on.
  setup.speed = ChooseDirection(m_nSpeedDirectionType, setup.baseDefault, setup.velocity, normal);
  setup.facing = ChooseDirection(m_nFaceDirectionType, faceDirection, setup.velocity, normal);
  // The inner maximum stops a negative flight_tracks from becoming a huge unsigned number. With
  // flight_tracks 8 and trailCount 3 there are 4 segments, so the trail is read at indices 0 to 3,
  // that is up to trailCount itself.
  setup.segments = std::min(uint32_t(std::max(m_nFlightTracks, 0)), bullet->trailCount) + 1;
  setup.sizeScale = float(m_dZoomScale * sizePower);
  setup.speedScale = float(speedPower);
  for (uint32_t i = 0; i < n; ++i) {
    EmitOne(emitter, setup, bullet, point, normal, seconds);
  }
}

void S3DBulletParticleController::EmitOne(S3DParticleSerializer* emitter, Setup& setup, Bullet* bullet,
                                          const float* point, const float* normal, float seconds) {
  const uint32_t m = setup.segments;
  const uint32_t r = emitter->DrawRaw();
  // The low eight bits of the draw are dropped unless there are so many segments that the
  // remaining 24 bits could not reach all of them.
  const uint32_t j = (m >= (1u << 24) ? r : r >> 8) % m;
  const S3DVector* trail = bullet->Trail();
  // Steps of a thousandth from 0 to 0.999, never 1, so a particle does not land on the far end of
  // its step.
  auto fraction = [emitter]() { return float((emitter->DrawRaw() >> 8) % 1000) / 1000.0f; };
  FV at = Narrowed(trail[j]);
  if (point != nullptr) {
    at = {point[0], point[1], point[2]};
  } else if (m_nTiming == timingPreMove) {
    // Lower trail indices are treated as newer. "pre_move" spreads particles forward from
    // trail[j]: towards trail[j - 1], or for the newest point along the way the velocity covers in
    // this update. At speed 10 over 0.1 s that way is 1 long, and a fraction of 0.25 puts the
    // particle 0.25 ahead.
    const FV d = j == 0 ? Scaled(setup.velocity, seconds) : Minus(Narrowed(trail[j - 1]), Narrowed(trail[j]));
    at = SumOf(at, Scaled(d, fraction()));
    // The local step takes the place of the bullet's velocity, so "front" and "back" follow a
    // curved path where the particle sits.
    setup.speed = ChooseDirection(m_nSpeedDirectionType, setup.baseDefault, d, normal);
  } else if (j + 1 < m) {
    // Other timings spread backwards, from trail[j] towards the older trail[j + 1]. With these at
    // (4, 0, 0) and (0, 0, 0), a fraction of 0.25 gives (3, 0, 0).
    const FV g = Minus(Narrowed(trail[j]), Narrowed(trail[j + 1]));
    at = Minus(at, Scaled(g, fraction()));
    // This compares a squared length, so steps shorter than about 0.0003 are not used to pick a
    // direction.
    if (DotOf(g, g) > 1e-7f) {
      setup.speed = ChooseDirection(m_nSpeedDirectionType, setup.baseDefault, g, normal);
    }
  } else {
    // The last segment has no older point to measure a step from, so the particle sits exactly on
    // trail[j] and uses the bullet's current velocity. With a single segment this applies to every
    // particle. It also replaces the choice an earlier particle left in setup.
    setup.speed = ChooseDirection(m_nSpeedDirectionType, setup.baseDefault, setup.velocity, normal);
  }
  FV base = setup.speed;
  const double length = base.Length();
  // The length of the chosen vector is discarded, that of the emitter's own base velocity
  // included. Bullet speed 20 with share 0.1 and speed 1 gives 3, so a choice of (0, 0, -20)
  // becomes (0, 0, -3). A negative magnitude reverses the direction.
  const float magnitude = float(double(setup.bulletSpeed) * m_dSpeedScale + m_dSpeed);
  // A bullet at rest can give a zero vector; it yields zero velocity and avoids the division.
  base = length > 0.0 ? Scaled(base, float(1.0 / length) * magnitude) : FV{0.0f, 0.0f, 0.0f};
  const float direction[3] = {setup.direction.x, setup.direction.y, setup.direction.z};
  const float velocity[3] = {base.x, base.y, base.z};
  const float facing[3] = {setup.facing.x, setup.facing.y, setup.facing.z};
  // One particle per call, since place and base velocity differ between them. speed_by_thickness
  // enters only through speedScale and is not part of the base velocity computed above.
  emitter->EmitParticles(1, {at.x, at.y, at.z}, direction, velocity, facing, setup.colourOrNull, setup.sizeScale,
                         1.0f, setup.speedScale, 0.0f);
}

}  // namespace ZorvikGL
