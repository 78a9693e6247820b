// ZorvikGL::S3DParticleSerializer: emission, the per-frame step and the
// hand-over of the particles to the render target.
#include "common/zorvikgl/scene/s3d_particle_serializer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

// Simulates and draws one emitter's pool of particles, and exposes its settings as composer
// parameters. UpdateControllers runs the frame: UpdateParticles works out how long particles live,
// StepParticles ages, moves, collides and compacts the pool, and EmitForFrame then adds new
// particles through EmitParticles. Drawing is a separate path: OnPrepareClass calls DrawParticles,
// which fills the m_array... scratch arrays through DrawPoint and DrawOne and appends them to the
// render target found by BindTarget. The pool and the random state are shared between these paths
// under m_lock, which must be re-entrant because EmitForFrame, EmitParticles and DrawUnsigned take
// it inside one another.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DParticleSerializer, "ZorvikGL::S3DParticleSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DParticleSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;
using FV = S3DFloatVector;

// A row's index is its place in this array counted on from the rows of the base table, so the
// order here has to stay in step with the row... constants that the parameter switches use.
// Inserting a row in the middle shifts the index of those after it.
const C::PARAMETER_DESCRIPTOR kParticleRows[] = {
    {u"render_target", C::typeSelector, 0x4, u"描画先", nullptr, 0.0, 0.0},
    {u"use_duration", C::typeBoolean, 0x1001, u"寿命を使う", nullptr, 0.0, 0.0},
    {u"life_duration", C::typeScalar, 0x1000, u"寿命", nullptr, 0.0, 0.0},
    {u"fadein_duration", C::typeScalar, 0x1000, u"フェードイン時間", nullptr, 0.0, 0.0},
    {u"fadeout_duration", C::typeScalar, 0x1000, u"フェードアウト時間", nullptr, 0.0, 0.0},
    {u"particle_zoom", C::typeScalar, 0x1000, u"粒子の大きさ", nullptr, 0.0, 0.0},
    {u"particle_zoom_indefinition", C::typeScalar, 0x1000, u"大きさのばらつき", nullptr, 0.0, 0.0},
    {u"particle_scale_end", C::typeScalar, 0x1000, u"終端の大きさ", nullptr, 0.0, 0.0},
    {u"animation_speed", C::typeScalar, 0x1000, u"アニメーション速度", nullptr, 0.0, 0.0},
    {u"rotation_type", C::typeSelector, 0x100d, u"回転方式", nullptr, 0.0, 0.0},
    {u"rotation_speed", C::typeScalar, 0x1000, u"回転速度", nullptr, 0.0, 0.0},
    {u"use_face_dir", C::typeBoolean, 0x1001, u"向きを使う", nullptr, 0.0, 0.0},
    {u"face_dir", C::typeDirection, 0x1000, u"向き", nullptr, 0.0, 0.0},
    {u"local_space_particle", C::typeBoolean, 0x1001, u"ローカル空間", nullptr, 0.0, 0.0},
    {u"blur_frames", C::typeInteger, 0x1001, u"残像フレーム数", nullptr, 0.0, 0.0},
    {u"blur_supplement", C::typeScalar, 0x1001, u"残像補間間隔", nullptr, 0.0, 0.0},
    {u"use_move_aspect", C::typeBoolean, 0x1001, u"移動方向に伸ばす", nullptr, 0.0, 0.0},
    {u"base_aspect_speed", C::typeScalar, 0x1000, u"伸張基準速度", nullptr, 0.0, 0.0},
    {u"emission_direction", C::typeDirection, 0x2000, u"放出方向", nullptr, 0.0, 0.0},
    {u"emission_base_speed", C::typePosition, 0x2000, u"基本速度", nullptr, 0.0, 0.0},
    {u"emission_min_angle", C::typeScalar, 0x2000, u"放出中心角", nullptr, 0.0, 0.0},
    {u"emission_angle", C::typeScalar, 0x2000, u"放出角度", nullptr, 0.0, 0.0},
    {u"emission_count", C::typeScalar, 0x2000, u"放出数", nullptr, 0.0, 0.0},
    {u"emission_speed", C::typeScalar, 0x2000, u"放出速度", nullptr, 0.0, 0.0},
    {u"emission_indefinition", C::typeScalar, 0x2000, u"速度のばらつき", nullptr, 0.0, 0.0},
    {u"emission_scale", C::typeScalar, 0x2000, u"放出範囲", nullptr, 0.0, 0.0},
    {u"emission_shape", C::typeSelector, 0x200c, u"放出形状", nullptr, 0.0, 0.0},
    {u"acceleration_direction", C::typeDirection, 0x3000, u"加速度方向", nullptr, 0.0, 0.0},
    {u"acceleration_velocity", C::typeScalar, 0x3000, u"加速度", nullptr, 0.0, 0.0},
    {u"stream_direction", C::typeDirection, 0x3000, u"流れの方向", nullptr, 0.0, 0.0},
    {u"stream_velocity", C::typeScalar, 0x3000, u"流れの速さ", nullptr, 0.0, 0.0},
    {u"attenuation", C::typeScalar, 0x3000, u"減衰", nullptr, 0.0, 0.0},
    {u"with_collision", C::typeBoolean, 0x3000, u"衝突する", nullptr, 0.0, 0.0},
    {u"with_extinction", C::typeBoolean, 0x3000, u"衝突で消える", nullptr, 0.0, 0.0},
    {u"reaction", C::typeScalar, 0x3000, u"反発係数", nullptr, 0.0, 0.0},
    {u"with_absorption", C::typeBoolean, 0x3000, u"吸収する", nullptr, 0.0, 0.0},
    {u"absorb_accel", C::typeScalar, 0x3000, u"吸収加速度", nullptr, 0.0, 0.0},
    {u"absorb_ex_accel", C::typeScalar, 0x3000, u"範囲外吸収加速度", nullptr, 0.0, 0.0},
    {u"absorb_radius", C::typeScalar, 0x3000, u"吸収半径", nullptr, 0.0, 0.0},
};
// Catches a row added to the array without its constant, or the reverse. It compares counts only,
// so two swapped rows would still pass.
static_assert(sizeof(kParticleRows) / sizeof(kParticleRows[0]) ==
                  S3DParticleSerializer::kParticleRowCount - S3DSceneComposer::ItemCommonSerializer::kItemRowCount,
              "one descriptor per row");

// The positions matter: GetCommandParameter indexes with 0, 1 and 2, and SetCommandParameter
// compares against entries 1 and 2 to choose the flag.
const char16_t* const kRotationTypeNames[] = {u"no_rotation", u"rotation_2d", u"rotation_3d"};
// The index of a name is the value stored in m_emission.shape, and EmitParticles treats 1 as the
// disc.
const char16_t* const kEmissionShapeNames[] = {u"sphere", u"disc"};
// Pi / 180, which turns the degrees held in the settings into radians: an angle of 90 becomes
// about 1.5708.
constexpr float kParticleDegree = 0.017453292f;
constexpr float kParticlePi = 3.14159265f;

FV ParticleAdd(const FV& a, const FV& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
FV ParticleSub(const FV& a, const FV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
FV ParticleScale(const FV& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
// The float root of the float sum: rounding the double root to float gives
// the same bits, so this is S3DFloatVector::Length without the widening.
float ParticleLength(const FV& a) { return std::sqrt((a.x * a.x + a.y * a.y) + a.z * a.z); }
// S3DFloatVector::Normalize in line: the same reciprocal of the double root.
void ParticleNormalize(FV& a) {
  const double length = std::sqrt(double((a.x * a.x + a.y * a.y) + a.z * a.z));
  // A zero vector is left as it is instead of being divided by zero, so a particle lying exactly
  // on the absorption centre gets no pull in that step. A NaN length fails the test as well.
  if (length > 0.0) {
    const float f = static_cast<float>(1.0 / length);
    a = {a.x * f, a.y * f, a.z * f};
  }
}
// std::lround without the library call where the value is moderate (the
// sum with one half is then exact in double and truncation is the floor);
// anything else, NaN included, still goes through the library.
long ParticleRound(float x) {
  if (!(std::fabs(x) < 1e9f)) {
    return std::lround(x);
  }
  const double d = x;
  // Halves go away from zero, as with std::lround: 2.5 gives trunc(3.0) = 3, and -2.5 gives
  // -trunc(3.0) = -3. Negative values are mirrored because truncation alone would round them
  // towards zero.
  return d >= 0.0 ? static_cast<long>(d + 0.5) : -static_cast<long>(0.5 - d);
}

FV ToFloat(const S3DVector& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// Each component the dot product of one row of m with v, in float.
FV RotateByRows(const S3DMatrix& m, const FV& v) {
  // The matrix works in double, so the vector is widened for the product and narrowed again
  // afterwards. No translation is applied, which makes this fit for directions and velocities but
  // not for points.
  const S3DVector d{v.x, v.y, v.z};
  S3DVector out;
  m.TransformVector(out, d);
  return ToFloat(out);
}

// The rows of the orthonormal frame whose third row is the unit direction.
void EmissionFrame(const FV& d, FV rows[3]) {
  // The axes are the fallback for a direction too short to divide by, so a zero direction emits
  // along +Z.
  rows[0] = {1.0f, 0.0f, 0.0f};
  rows[1] = {0.0f, 1.0f, 0.0f};
  rows[2] = {0.0f, 0.0f, 1.0f};
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // First a turn about Y that brings the third row to the horizontal part of d. For a vertical d
  // this part vanishes, and the unturned axes are kept.
  if (h > 1e-10f) {
    const float c = d.x / h;
    const float s = d.z / h;
    rows[0] = {s, 0.0f, -c};
    rows[2] = {c, 0.0f, s};
  }
  // Then a tilt by the elevation of d. For d = (0, 1, 0), h is 0 and l is 1, so cy = 0 and sy = 1:
  // the third row becomes (0, 1, 0) and the second (0, 0, -1). Dividing by l also means that d
  // need not have unit length.
  if (l > 1e-10f) {
    const float cy = h / l;
    const float sy = d.y / l;
    const FV g = rows[2];
    rows[1] = {-g.x * sy, cy - g.y * sy, -g.z * sy};
    rows[2] = {g.x * cy, g.y * cy + sy, g.z * cy};
  }
}

// The local vector's components weighting the rows.
FV WeightRows(const FV& local, const FV rows[3]) {
  return ParticleAdd(ParticleAdd(ParticleScale(rows[0], local.x), ParticleScale(rows[1], local.y)),
                     ParticleScale(rows[2], local.z));
}

// The absorption rules for a particle after its step: inside the radius,
// or passing it within the step, it is absorbed (true); beyond the emission
// area it is pulled in by r × the outer pull.
struct ParticleAbsorption {
  // In the same space as the particle positions: StepParticles leaves it at the origin for
  // local-space particles and sets it to the emitter's global position otherwise.
  FV centre;
  float radius;
  // Taken from m_emission.areaSize, so the same setting gives the size of the emission area and
  // the distance beyond which the outer pull works.
  float area;
  float outerPull;

  // Expects p.history[0] to hold the position before the current step, so it may run only on
  // particles that StepParticles has moved in this pass. Besides returning the verdict, it can
  // change p.velocity, which then takes effect in the next step.
  bool Absorbs(S3DParticleSerializer::Particle& p) const {
    const FV r = ParticleSub(centre, p.position);
    const float distance = ParticleLength(r);
    const FV g = ParticleSub(p.history[0], p.position);
    const float step = ParticleLength(g);
    // The point of the step nearest the centre is worked out for every
    // particle, so that which rule holds decides no jumps (they would be
    // mispredicted as often as not). Where the step is too short to count,
    // the floor only keeps the quotients finite.
    const float length = std::max(step, 1e-5f);
    // Distance from the new position back along the step to the point nearest the centre. With the
    // centre at the origin, radius 1 and a step from (-3, 0.5, 0) to (3, 0.5, 0), step is 6, t is
    // 18 / 6 = 3 and the nearest point is (0, 0.5, 0). At distance 0.5 it counts as absorbed,
    // though both ends lie about 3.04 away.
    const float t = g.DotProduct(r) / length;
    const float nearest = ParticleLength(ParticleSub(ParticleAdd(p.position, ParticleScale(g, t / length)), centre));
    // t must fall within the step, otherwise the nearest point lies on the extension of the line
    // and the particle never went there. The plain & evaluates all the terms, which is harmless as
    // none has a side effect.
    const bool passes = (step > 1e-5f) & (t >= 0.0f) & (t < step) & (nearest < radius);
    if ((distance <= radius) | passes) {
      return true;
    }
    if (distance > area) {
      p.velocity = ParticleAdd(p.velocity, ParticleScale(r, outerPull));
    }
    return false;
  }
};

uint32_t AlphaOf(uint32_t multiplier) { return multiplier >> 24; }
uint32_t WithAlpha(uint32_t multiplier, uint32_t alpha) { return (multiplier & 0x00FFFFFFu) | (alpha << 24); }

}  // namespace

// What one draw shares between the particles.
struct S3DParticleSerializer::DrawSetup {
  // The mapping into the target's drawing space: matrix and translation.
  struct Mapping {
    S3DFloatMatrix m;
    FV t;
    // S3DFloatMatrix::TransformVector in line, then the translation.
    FV Direction(const FV& v) const {
      return {(m.m11 * v.x + m.m12 * v.y) + m.m13 * v.z, (m.m21 * v.x + m.m22 * v.y) + m.m23 * v.z,
              (m.m31 * v.x + m.m32 * v.y) + m.m33 * v.z};
    }
    FV Point(const FV& p) const { return ParticleAdd(Direction(p), t); }
  };

  Mapping map;
  // Used when no camera can be found: DrawParticles then maps this axis in place of the camera's
  // viewing direction.
  FV view{0.0f, 0.0f, -1.0f};
  // Holds the value of the particle being drawn. DrawOne overwrites it for each oriented particle
  // and copies it to that particle's trail points, which is why DrawOne takes the setup by
  // non-const reference.
  S3DParticleVector orientation{0.0f, 0.0f, 0.0f, 1.0f};
  bool instanced = false;
  bool orientations = false;
  bool aspects = false;
  uint32_t trail = 0;
  // Upper limit of interpolated points per history segment, chosen so that a whole trail adds at
  // most 32 points.
  uint32_t trailSteps = 0;
  // At least 1, so that frameCount - 1 in DrawPoint is a valid frame index.
  int32_t frameCount = 1;
  float frameRate = 0.0f;
  // Zero stands for no usable lifetime and switches the growth off, since DrawPoint multiplies age
  // by it.
  float invLife = 0.0f;
  float growth = 0.0f;
  uint32_t opacity = 255;
  bool fadeIn = false;
  bool fadeOut = false;
};

// Chained to the item table, so the count covers just the rows added here.
const C::PARAMETER_DESCRIPTOR_TABLE S3DParticleSerializer::kParticleTable = {
    &ItemCommonSerializer::kItemTable, kParticleRowCount - kItemRowCount, kParticleRows};

// The render class set here is the one OnPrepareClass waits for before it draws. The random state
// gets an initial seed, which SetSeed can replace later to make a run repeatable.
S3DParticleSerializer::S3DParticleSerializer() : ItemBasicSerializer(u"particle_emitter", &kParticleTable) {
  m_nRenderClass = S3DScene::classPrerender;
  m_flags |= flagUpdate;
  m_random.InitializeSeed();
}

S3DParticleSerializer::~S3DParticleSerializer() = default;

VKLObject* S3DParticleSerializer::CreateObject() {
  // The cast settles through which base the object is converted to VKLObject. The caller receives
  // a newly allocated object.
  return static_cast<S3DScene::Item*>(new S3DParticleSerializer);
}

// ---- random numbers

float S3DParticleSerializer::DrawSigned() {
  // Takes no lock itself, so the caller must hold m_lock, as EmitParticles does. The state is read
  // as a signed integer and multiplied by 2^-31, which gives -1 to 1.
  m_random.m_nState = ZorvikCL::SCLRandomizer::Step(m_random.m_nState);
  return static_cast<float>(static_cast<int32_t>(m_random.m_nState)) * 4.656612873077393e-10f;
}

float S3DParticleSerializer::DrawUnsigned() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // The upper 24 bits times 2^-24: they fit a float exactly, so the result reaches 0 but never 1.
  // EmitForFrame relies on this, as a whole amount then never gains an extra particle.
  m_random.m_nState = ZorvikCL::SCLRandomizer::Step(m_random.m_nState);
  return static_cast<float>(m_random.m_nState >> 8) * 5.9604644775390625e-8f;
}

void S3DParticleSerializer::SetSeed(uint32_t seed) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // A repeated seed gives repeated particles only if the same draws follow in the same order.
  // Adding, removing or reordering a draw in EmitParticles or EmitForFrame therefore changes the
  // result for existing seeds.
  m_random.m_nState = seed;
}

void S3DParticleSerializer::SetNextSerial(uint32_t serial) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Serial 0 is never handed out, so a request for it becomes 1. EmitParticles keeps the same rule
  // when the counter wraps.
  m_nNextSerial = serial != 0 ? serial : 1;
}

// ---- the pool

S3DParticleRenderTarget* S3DParticleSerializer::GetRenderTarget() const {
  // Gives null both for an unbound reference and for an item of another class, so callers need a
  // single test.
  ItemSerializer* item = m_refTarget.Get();
  return item != nullptr ? vkl_cast<RenderTarget>(item) : nullptr;
}

// Takes a snapshot under the lock, so the caller can read it while the pool goes on changing. The
// copy is bytewise, and Particle must therefore stay trivially copyable.
SSystem::SArray<S3DParticleSerializer::Particle> S3DParticleSerializer::CopyParticles() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  SSystem::SArray<Particle> copy;
  copy.SetLength(m_arrayParticles.GetLength());
  if (copy.GetLength() != 0) {
    std::memcpy(static_cast<void*>(copy.GetData()), m_arrayParticles.GetData(), sizeof(Particle) * copy.GetLength());
  }
  return copy;
}

uint32_t S3DParticleSerializer::GetParticleCount() {
  SSystem::SCriticalSection::Scope lock(m_lock);
  return m_arrayParticles.GetLength();
}

// Appends up to count particles to the pool. Position, direction, base velocity and facing are
// taken in scene space and converted if the particles live in the emitter's space. sizeScale
// widens the emission area as well as the particles, while speedScale and speedOffset adjust the
// set speed before its random spread.
void S3DParticleSerializer::EmitParticles(uint32_t count, const S3DVector& position, const float* direction,
                                          const float* base, const float* facing, const ZGLColorEffect* colour,
                                          float sizeScale, float ageRate, float speedScale, float speedOffset) {
  if (count == 0) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  const uint32_t at = m_arrayParticles.GetLength();
  // Cuts the request to the room left in the pool. The inner min keeps the unsigned subtraction
  // from wrapping: with a limit of 1000 and 990 particles present, a request for 25 becomes 10,
  // and with a full pool it becomes 0.
  count = std::min(count, SSystem::kMaxParticlesPerEmitter - std::min(at, SSystem::kMaxParticlesPerEmitter));
  if (count == 0) {
    return;
  }
  // Null arguments fall back to the emitter's settings, except for the facing, which falls back to
  // +Z.
  FV dir = direction != nullptr ? FV{direction[0], direction[1], direction[2]} : m_emission.direction;
  FV baseVelocity = base != nullptr ? FV{base[0], base[1], base[2]} : m_emission.baseVelocity;
  FV face = facing != nullptr ? FV{facing[0], facing[1], facing[2]} : FV{0.0f, 0.0f, 1.0f};
  ZGLColorEffect effect;
  if (colour != nullptr) {
    effect = *colour;
  } else {
    // Without an explicit colour the particles take the emitter's current colour effect. It is
    // stored in each particle, so a later change of the emitter's colour does not reach those
    // already emitted.
    GetColorEffect(&effect);
  }
  FV origin = ToFloat(position);
  if ((m_particle.flags & particleLocalSpace) != 0) {
    // Particles of the emitter's space: what arrives in scene space is
    // taken into it, so every emission path agrees with the drawing.
    S3DMatrix g;
    S3DVector p;
    GetGlobalTransformation(&g, &p);
    S3DMatrix inverse;
    inverse.Inverse(g);
    // The global mapping is a matrix followed by a translation, so undoing it takes the
    // translation off first. A position equal to the emitter's own becomes the local origin.
    const S3DVector offset{position.x - p.x, position.y - p.y, position.z - p.z};
    S3DVector local;
    inverse.TransformVector(local, offset);
    origin = ToFloat(local);
    dir = RotateByRows(inverse, dir);
    baseVelocity = RotateByRows(inverse, baseVelocity);
    face = RotateByRows(inverse, face);
  }
  FV rows[3];
  EmissionFrame(dir, rows);
  // The polar angle is spread to both sides of the centre angle: a centre of 45 and a range of 10
  // give 35 to 55 degrees from the emission direction.
  const float range = m_emission.angleRange * kParticleDegree;
  const float centre = m_emission.minAngle * kParticleDegree;
  // The pool grows once, before the loop, and each new particle is then filled in place. The
  // references taken in the loop stay valid because nothing in it resizes the array.
  m_arrayParticles.SetLength(at + count);
  for (uint32_t i = 0; i < count; ++i) {
    Particle& p = m_arrayParticles[at + i];
    FV offset;
    FV k;
    // Draws a unit vector in the emission frame, whose third axis is the emission direction. It is
    // shared by both shapes, but its two draws come at different points of the sequence.
    auto direction3 = [&]() {
      const float theta = centre + range * DrawSigned();
      const float phi = kParticlePi * DrawSigned();
      k = {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
    };
    // The disc spreads the start points over the plane across the emission direction, and draws
    // the flight direction separately. The other shape starts each particle on the sphere at the
    // point its flight direction leads to, so the particles fly straight outwards.
    if (m_emission.shape == 1) {
      const float rho = DrawSigned();
      const float phi = kParticlePi * DrawSigned();
      offset = {rho * std::cos(phi), rho * std::sin(phi), 0.0f};
      direction3();
    } else {
      direction3();
      offset = k;
    }
    const float a = sizeScale * m_emission.areaSize;
    p.position = ParticleAdd(origin, WeightRows(ParticleScale(offset, a), rows));
    const float u = DrawUnsigned();
    // The spread only ever slows a particle down when it lies between 0 and 1: with 0.25, the
    // speed falls between 75 and 100 percent of the full value. The base velocity gets its own
    // draw below, so the two parts vary independently.
    const float speed = (1.0f - m_emission.speedSpread * u) * (speedScale * m_emission.speed + speedOffset);
    const float u2 = DrawUnsigned();
    p.velocity = ParticleAdd(WeightRows(ParticleScale(k, speed), rows),
                             ParticleScale(baseVelocity, 1.0f - m_emission.speedSpread * u2));
    p.facing = face;
    p.rotation = {0.0f, 0.0f, 0.0f};
    p.spin = {0.0f, 0.0f, 0.0f};
    p.colour = effect;
    const float u3 = DrawUnsigned();
    p.size = (1.0f - m_particle.zoomSpread * u3) * m_particle.zoom * sizeScale;
    p.age = 0.0f;
    p.phase = 0.0f;
    p.ageRate = ageRate;
    p.serial = m_nNextSerial;
    // Steps over 0 on wrapping: after 0xFFFFFFFF comes 1.
    m_nNextSerial = m_nNextSerial + 1 != 0 ? m_nNextSerial + 1 : 1;
    // The history entries themselves are not filled here. The count of 0 keeps the drawing from
    // reading them until StepParticles has stored a position.
    p.historyCount = 0;
    const float spinScale = m_particle.rotationSpeed * kParticleDegree;
    // The 3D flag wins if both are set, as in GetCommandParameter. Without either flag no random
    // numbers are drawn here, so the rotation type also affects the sequence for later particles.
    if ((m_particle.flags & particleRotation3D) != 0) {
      p.rotation.x = kParticlePi * DrawSigned();
      p.rotation.y = kParticlePi * DrawSigned();
      p.rotation.z = kParticlePi * DrawSigned();
      p.spin.x = DrawSigned() * spinScale;
      p.spin.y = DrawSigned() * spinScale;
      p.spin.z = DrawSigned() * spinScale;
    } else if ((m_particle.flags & particleRotation2D) != 0) {
      p.rotation.z = kParticlePi * DrawSigned();
      p.spin.z = DrawSigned() * spinScale;
    }
  }
}

void S3DParticleSerializer::EmitForFrame(double amount) {
  // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
  // Infinity needs its own test.
  if (!(amount > 0.0) || !std::isfinite(amount)) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  S3DMatrix g;
  S3DVector p;
  GetGlobalTransformation(&g, &p);
  // EmitParticles expects scene-space vectors, so the emitter's settings are turned by its global
  // matrix first. For local-space particles EmitParticles turns them back again.
  const FV direction = RotateByRows(g, m_emission.direction);
  const FV base = RotateByRows(g, m_emission.baseVelocity);
  const FV facing = RotateByRows(g, m_particle.faceDir);
  const double whole = std::floor(std::fabs(amount));
  const float u = DrawUnsigned();
  double n = whole;
  // The fraction is the chance of one more particle, which keeps the average rate right at any
  // frame rate. An amount of 2.3 gives 3 particles when u is below 0.3 and 2 otherwise, and 0.05
  // gives one particle in about twenty frames.
  if (std::fabs(amount) - whole > u) {
    n += 1.0;
  }
  // Limited while still a double, since converting a value beyond the range of uint32_t would be
  // undefined.
  const uint32_t count = static_cast<uint32_t>(std::min(n, double(SSystem::kMaxParticlesPerEmitter)));
  const float dv[3] = {direction.x, direction.y, direction.z};
  const float bv[3] = {base.x, base.y, base.z};
  const float fv[3] = {facing.x, facing.y, facing.z};
  EmitParticles(count, p, dv, bv, fv, nullptr, 1.0f, 1.0f, 1.0f, 0.0f);
}

int S3DParticleSerializer::UpdateControllers(S3DScene* scene, uint32_t elapsedMs) {
  UpdateParticles(scene, elapsedMs);
  return 0;
}

// Sets the lifetime for this frame, steps the pool and emits, all under one lock so that a drawing
// or copying thread sees no half-stepped pool. The base class is updated after the lock has been
// released.
void S3DParticleSerializer::UpdateParticles(S3DScene* scene, uint32_t elapsedMs) {
  {
    SSystem::SCriticalSection::Scope lock(m_lock);
    const float dt = static_cast<float>(elapsedMs) / 1000.0f;
    // Stays 0 if the target offers no animation duration and the duration flag is off. The
    // comparison in StepParticles then removes the particles at their first step.
    float lifeLimit = 0.0f;
    float animationFactor = 1.0f;
    double duration = 0.0;
    if (RenderTarget* target = GetRenderTarget(); target != nullptr && target->GetAnimationDuration(duration)) {
      animationFactor = m_particle.animationSpeed;
      // A still animation (speed 0) ages the particles by their life
      // instead of keeping them for ever.
      lifeLimit = m_particle.animationSpeed != 0.0f ? static_cast<float>(duration / m_particle.animationSpeed)
                                                    : m_particle.lifeDuration;
    }
    // An explicit duration overrides the one derived from the animation, while the animation
    // factor set above stays in force.
    if ((m_particle.flags & particleUseDuration) != 0) {
      lifeLimit = m_particle.lifeDuration;
    }
    // Stepping comes before emission, so new particles are neither aged nor moved by a frame they
    // were not there for. They can be drawn once at the place where they were emitted.
    StepParticles(dt, lifeLimit, animationFactor, scene != nullptr ? scene : GetScene());
    EmitForFrame(double(dt) * m_emission.perSecond);
  }
  ItemCommonSerializer::UpdateControllers(scene, elapsedMs);
}

// Ages and moves the particles by dt seconds and removes those that expire, are absorbed or die on
// collision. The order of the survivors is kept. The caller must hold m_lock, as the pool is
// changed in place and shortened at the end.
void S3DParticleSerializer::StepParticles(float dt, float lifeLimit, float animationFactor, S3DScene* scene) {
  const FV a = ParticleScale(m_physics.acceleration, dt);
  const FV s = m_physics.stream;
  // The attenuation is the share lost per second, independent of the frame rate: at 0.5, one step
  // of 1 s gives 0.5, and two steps of 0.5 s give 0.7071 × 0.7071, which is again 0.5.
  const float damping = static_cast<float>(std::pow(1.0 - double(m_physics.attenuation), double(dt)));
  const bool absorb = (m_physics.flags & physicsAbsorption) != 0;
  const float pull = dt * m_physics.absorbAccel;
  ParticleAbsorption absorption{
      {0.0f, 0.0f, 0.0f}, m_physics.absorbRadius, m_emission.areaSize, m_physics.absorbExAccel};
  const FV& centre = absorption.centre;
  const bool local = (m_particle.flags & particleLocalSpace) != 0;
  // Local-space particles have the emitter at their origin, so the zero centre is already right
  // for them.
  if (absorb && !local) {
    S3DVector p;
    GetGlobalTransformation(nullptr, &p);
    absorption.centre = ToFloat(p);
  }
  S3DSceneTransform global = S3DSceneTransform::Identity();
  if (local) {
    GetGlobalTransformation(&global.matrix, &global.position);
  }
  const bool collide = (m_physics.flags & physicsCollision) != 0 && scene != nullptr;
  // The pool goes in batches, each in passes: the motion, the absorption,
  // the collision, then the survivors moved down over the places of the
  // particles that died before them. Each pass's particles are independent
  // of each other, so their long chains of roots and quotients overlap.
  constexpr uint32_t kBatch = 16;
  bool alive[kBatch];
  // Write position for the survivors. It never passes the read position, so no particle is
  // overwritten before it has been looked at.
  uint32_t k = 0;
  const uint32_t n = m_arrayParticles.GetLength();
  Particle* pool = m_arrayParticles.GetData();
  for (uint32_t base = 0; base < n; base += kBatch) {
    Particle* batch = pool + base;
    const uint32_t count = std::min(kBatch, n - base);
    for (uint32_t j = 0; j < count; ++j) {
      Particle& p = batch[j];
      const float aged = dt * p.ageRate;
      p.age += aged;
      p.phase += aged * animationFactor;
      // The limit itself is exclusive, and a NaN age also ends the particle. The later passes test
      // this flag first, since a particle that stops here has an outdated history.
      alive[j] = p.age < lifeLimit;
      if (!alive[j]) {
        continue;
      }
      // Runs from the oldest entry to the newest. The other way round, entry 0 would be copied
      // into all the places.
      for (uint32_t h = kHistoryLength - 1; h > 0; --h) {
        p.history[h] = p.history[h - 1];
      }
      // Must be stored before the position changes: the absorption and collision passes take
      // history[0] as the start of this step.
      p.history[0] = p.position;
      p.historyCount = std::min(p.historyCount + 1, kHistoryLength);
      // The velocity is taken relative to the stream, damped, and put back. Attenuation thus draws
      // a particle towards the stream's velocity and not to rest: with a stream of 2, a speed of 6
      // and a damping of 0.5, (6 - 2) × 0.5 + 2 gives 4.
      FV v = ParticleSub(ParticleAdd(p.velocity, a), s);
      if (absorb) {
        FV w = ParticleSub(centre, p.history[0]);
        ParticleNormalize(w);
        v = ParticleAdd(v, ParticleScale(w, pull));
      }
      v = ParticleAdd(ParticleScale(v, damping), s);
      p.position = ParticleAdd(p.position, ParticleScale(v, dt));
      p.velocity = v;
      p.spin = ParticleScale(p.spin, damping);
      p.rotation = ParticleAdd(p.rotation, p.spin);
    }
    if (absorb) {
      for (uint32_t j = 0; j < count; ++j) {
        alive[j] = alive[j] && !absorption.Absorbs(batch[j]);
      }
    }
    if (collide) {
      for (uint32_t j = 0; j < count; ++j) {
        // The short circuit keeps dead particles out of the scene query. The transformation is
        // passed only for local-space particles, and null means that positions are already in
        // scene space.
        alive[j] = alive[j] && !Collide(batch[j], scene, local ? &global : nullptr);
      }
    }
    for (uint32_t j = 0; j < count; ++j) {
      if (alive[j]) {
        // Until the first particle dies, both positions are equal and nothing needs copying.
        if (k != base + j) {
          pool[k] = batch[j];
        }
        ++k;
      }
    }
  }
  m_arrayParticles.SetLength(k);
}

// Tests the particle's last step against the scene and returns true if it should die. Otherwise a
// hit changes its velocity and position. A non-null local maps the particle's space to the scene,
// where the query is made, and the result is mapped back.
bool S3DParticleSerializer::Collide(Particle& p, S3DScene* scene, const S3DSceneTransform* local) {
  auto toScene = [local](const FV& v) {
    S3DVector out{v.x, v.y, v.z};
    if (local != nullptr) {
      S3DVector turned;
      local->matrix.TransformVector(turned, out);
      out = {turned.x + local->position.x, turned.y + local->position.y, turned.z + local->position.z};
    }
    return out;
  };
  const S3DVector from = toScene(p.history[0]);
  const S3DVector to = toScene(p.position);
  S3DCollisionQuery query;
  // Limits the search to the length of the step, so that surfaces beyond the new position are not
  // reported.
  query.nearestDistance = ParticleLength(ParticleSub(p.position, p.history[0]));
  if (!scene->SweepSphere(from, to, 1e-4f, query)) {
    return false;
  }
  if ((m_physics.flags & physicsExtinction) != 0) {
    return true;
  }
  FV normal{query.worldNormal[0], query.worldNormal[1], query.worldNormal[2]};
  FV hit{query.worldPoint[0], query.worldPoint[1], query.worldPoint[2]};
  if (local != nullptr) {
    S3DMatrix inverse;
    // The hit point and normal come back in scene space, while the particle's velocity and
    // position are kept in the emitter's. The normal is only turned, and the point has the
    // translation removed as well.
    inverse.Inverse(local->matrix);
    normal = RotateByRows(inverse, normal);
    const S3DVector offset{hit.x - local->position.x, hit.y - local->position.y, hit.z - local->position.z};
    S3DVector back;
    inverse.TransformVector(back, offset);
    hit = ToFloat(back);
  }
  ParticleNormalize(normal);
  const FV& v = p.velocity;
  // Takes away the part of the velocity along the normal and returns it scaled by the reaction: 0
  // leaves the particle sliding, 1 mirrors it. With v = (1, -2, 0), normal (0, 1, 0) and reaction
  // 0.5, the factor is -2 × 1.5 = -3 and the result is (1, 1, 0).
  p.velocity = ParticleSub(v, ParticleScale(normal, normal.DotProduct(v) * (m_physics.reaction + 1.0f)));
  // Puts the particle on the surface, dropping the part of the step that lay behind it.
  p.position = hit;
  return false;
}

// ---- drawing

void S3DParticleSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  // The base class prepares itself on every call, whereas the particles are drawn only in the
  // prerender class and while the draw flag is set.
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
  if (renderClass == S3DScene::classPrerender && (m_flags & flagDraw) != 0) {
    DrawParticles(scene);
  }
}

void S3DParticleSerializer::GrowDrawArrays(uint32_t n, bool instanced, uint32_t trail, bool orientations,
                                           bool aspects) {
  // A trail adds at most 32 points to the particle's own, hence 33. This bound holds only together
  // with the trailSteps limit from DrawParticles.
  const uint32_t points = instanced ? 2 * n : (trail > 0 ? 33 * n : 2 * n);
  // An instance stores its own position and its whole history, 1 + historyCount entries, so six
  // places are enough as long as kHistoryLength does not exceed 5.
  const uint32_t positions = instanced ? 6 * n : points;
  m_arrayPositions.Expand(positions);
  m_arrayFrames.Expand(points);
  m_arrayColours.Expand(points);
  m_arraySizes.Expand(points);
  if (orientations) {
    m_arrayOrientations.Expand(points);
  }
  if (aspects) {
    m_arrayAspects.Expand(points);
  }
  if (instanced) {
    m_arrayEntries.Expand(points);
    m_arrayMatrices.Expand(points);
  }
}

// Writes what every drawn particle needs: the position at c, and the frame, colour and size at w.
// The indices are separate because instances store several positions each. The returned alpha lets
// DrawOne fade the trail from the same value.
inline uint32_t S3DParticleSerializer::DrawPoint(const Particle& p, const DrawSetup& setup, uint32_t w, uint32_t c) {
  const FV at = setup.map.Point(p.position);
  m_arrayPositions[c] = {at.x, at.y, at.z, 0.0f};
  // Rounding can reach past the last frame when the phase runs beyond the animation's duration, so
  // the last frame is held.
  m_arrayFrames[w] =
      std::min(static_cast<int32_t>(ParticleRound(setup.frameRate * p.phase)), setup.frameCount - 1);

  // The + 1 lets full values survive the shift: 255 with opacity 255 gives 256 × 255 / 256 = 255,
  // and 0 stays 0.
  uint32_t alpha = ((AlphaOf(p.colour.rgbMul) + 1) * setup.opacity) >> 8;
  if (setup.fadeIn || setup.fadeOut) {
    float fade = 1.0f;
    if (setup.fadeOut) {
      // With a life of 3, a fade-out of 1 and an age of 2.5, the factor is 0.5. Before the last
      // second it would exceed 1 and is capped.
      fade = std::min(1.0f, (m_particle.lifeDuration - p.age) / m_particle.fadeOut);
    }
    if (setup.fadeIn && p.age < m_particle.fadeIn) {
      // Multiplies the fade-out instead of replacing it, so a life shorter than both fades
      // together still passes smoothly from one to the other.
      fade = fade * p.age / m_particle.fadeIn;
    }
    // The clamp also catches a negative factor, which arises when the age has passed the life
    // duration.
    alpha = static_cast<uint32_t>(std::clamp(ParticleRound(float(alpha) * fade), 0L, 255L));
  }
  ZGLColorEffect colour = p.colour;
  colour.rgbMul = WithAlpha(colour.rgbMul, alpha);
  m_arrayColours[w] = colour;
  // Grows linearly from the particle's own size to scaleEnd times that size at the end of life:
  // with scaleEnd 3, half the life gives 0.5 × 2 + 1 = 2 times the size.
  m_arraySizes[w] = (setup.invLife * p.age * setup.growth + 1.0f) * p.size;
  return alpha;
}

// Gathers what is common to all the particles into a DrawSetup, fills the arrays and hands them to
// the target. Nothing is drawn without a target, with an empty pool or at a transparency of 256 or
// more.
void S3DParticleSerializer::DrawParticles(S3DScene* scene) {
  RenderTarget* target = GetRenderTarget();
  if (target == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  const uint32_t n = m_arrayParticles.GetLength();
  const int32_t transparency = m_transform.nTransparency;
  if (n == 0 || transparency >= 256) {
    return;
  }
  DrawSetup setup;
  setup.instanced = target->IsInstanceTarget();
  setup.trail = static_cast<uint32_t>(std::clamp(m_particle.blurFrames, 0, int32_t(kHistoryLength)));
  // Integer division keeps trail × trailSteps within the 32 points reserved: a trail of 3 allows
  // 10 steps per segment, 30 points in all.
  setup.trailSteps = setup.trail > 0 ? 32 / setup.trail : 0;
  const uint32_t flags = m_particle.flags;
  setup.orientations = (flags & (particleRotation2D | particleRotation3D | particleUseFaceDir | particleMoveAspect)) != 0;
  setup.aspects = (flags & particleMoveAspect) != 0;
  // Has to come before the loops, which write to the arrays by index.
  GrowDrawArrays(n, setup.instanced, setup.instanced ? 0 : setup.trail, setup.orientations, setup.aspects);

  S3DSceneTransform toTarget = S3DSceneTransform::Identity();
  target->GetTargetTransformation(toTarget.matrix, toTarget.position);
  S3DMatrix m = toTarget.matrix;
  S3DVector t = toTarget.position;
  if ((flags & particleLocalSpace) != 0) {
    S3DMatrix g;
    S3DVector p;
    GetGlobalTransformation(&g, &p);
    toTarget.matrix.Multiply(m, g);
    S3DVector moved;
    toTarget.matrix.TransformVector(moved, p);
    t = {moved.x + t.x, moved.y + t.y, moved.z + t.z};
  }
  S3DFloatMatrix::Copy(m, setup.map.m);
  setup.map.t = ToFloat(t);

  // Flat particles are turned towards the viewer and need the viewing direction. With 3D rotation
  // a particle gets its direction from its own angles.
  if (setup.orientations && (flags & particleRotation3D) == 0) {
    S3DScene::Item* camera = scene != nullptr ? scene->GetRenderCamera() : nullptr;
    // The camera being rendered with comes first, and the scene's current camera is the
    // substitute.
    if (camera == nullptr && scene != nullptr) {
      camera = scene->GetCurrentCamera();
    }
    if (auto* c = camera != nullptr ? vkl_cast<S3DScene::Camera>(camera) : nullptr) {
      S3DMatrix rp;
      S3DVector unused;
      c->GetParentTransformation(&rp, &unused);
      const S3DVector* eye = c->GetEyePosition();
      const S3DVector* at = c->GetTargetPoint();
      // Eye and target point are given in the space of the camera's parent, so their difference is
      // turned by the parent's matrix.
      setup.view = RotateByRows(rp, {static_cast<float>(at->x - eye->x), static_cast<float>(at->y - eye->y),
                                     static_cast<float>(at->z - eye->z)});
      setup.view.Normalize();
    }
    // Orientations are computed in the target's drawing space, so the view is brought there too.
    // This also applies to the default axis.
    setup.view = setup.map.Direction(setup.view);
  }

  double duration = 0.0;
  float fadeLife = m_particle.lifeDuration;
  if (target->GetAnimationDuration(duration)) {
    setup.frameCount = std::max(target->GetAnimationFrameCount(), 1);
    // The first and last frames fall on the start and end of the animation: 5 frames over 2
    // seconds give a rate of 2, so a phase of 2 reaches index 4.
    setup.frameRate = duration > 0.0 ? static_cast<float>((setup.frameCount - 1) / duration) : 0.0f;
    if ((flags & particleUseDuration) == 0 && m_particle.animationSpeed > 0.0f) {
      // Follows the lifetime UpdateParticles derives from the animation, so that the growth to
      // scaleEnd ends when the particle does.
      fadeLife = static_cast<float>(duration / m_particle.animationSpeed);
    }
  }
  // Turns transparency into opacity: 0 gives 255, and 128 gives 255 × 128 / 256 = 127.
  setup.opacity = transparency <= 0 ? 255u : (255u * uint32_t(256 - transparency)) >> 8;
  // Testing for more than zero also protects DrawPoint, which divides by these times.
  setup.fadeIn = (flags & particleUseDuration) != 0 && m_particle.fadeIn > 0.0f;
  setup.fadeOut = (flags & particleUseDuration) != 0 && m_particle.fadeOut > 0.0f;
  setup.invLife = fadeLife != 0.0f ? 1.0f / fadeLife : 0.0f;
  setup.growth = m_particle.scaleEnd - 1.0f;

  uint32_t w = 0;
  uint32_t c = 0;
  if (!setup.instanced && !setup.orientations && setup.trail == 0) {
    // One point per particle and nothing else: the common case in one loop.
    for (; w < n; ++w) {
      DrawPoint(m_arrayParticles[w], setup, w, w);
    }
    c = w;
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      DrawOne(m_arrayParticles[i], setup, w, c);
    }
  }
  if (setup.instanced) {
    // No sizes are passed, as DrawOne has worked them into the matrices. w counts instances here,
    // and the entries tell which positions belong to each. The pointers lead into the emitter's
    // own arrays, which the next draw overwrites.
    target->AppendParticleInstances(w, m_arrayPositions.GetData(), m_arrayEntries.GetData(), m_arrayFrames.GetData(),
                                    m_arrayColours.GetData(), m_arrayMatrices.GetData());
  } else {
    // Null tells the target that the orientations or aspects were not filled in for this draw.
    target->AppendParticles(w, m_arrayPositions.GetData(), m_arrayFrames.GetData(), m_arrayColours.GetData(),
                            m_arraySizes.GetData(), setup.orientations ? m_arrayOrientations.GetData() : nullptr,
                            setup.aspects ? m_arrayAspects.GetData() : nullptr);
  }
}

// Draws one particle with its orientation and either its instance matrix or its trail. w and c
// come in as the next free indices and are advanced past everything written, so the caller simply
// carries on with them.
void S3DParticleSerializer::DrawOne(const Particle& p, DrawSetup& setup, uint32_t& w, uint32_t& c) {
  const uint32_t alpha = DrawPoint(p, setup, w, c);
  // Read back before c moves on, since the trail starts from this point.
  const FV at{m_arrayPositions[c].x, m_arrayPositions[c].y, m_arrayPositions[c].z};
  const int32_t frame = m_arrayFrames[w];

  const uint32_t flags = m_particle.flags;
  float aspect = 1.0f;
  bool oriented = true;
  if ((flags & particleMoveAspect) != 0) {
    const FV velocity = setup.map.Direction(p.velocity);
    const float speed = ParticleLength(velocity);
    if (speed > m_particle.baseAspectSpeed) {
      // The two cross products give a normal at right angles to the velocity, in the plane that
      // velocity and view span. The particle can then stretch exactly along its flight while
      // facing the viewer as far as possible.
      FV across;
      velocity.CrossProduct(across, setup.view);
      FV normal;
      velocity.CrossProduct(normal, across);
      ParticleNormalize(normal);
      S3DFloatMatrix r;
      r.SetIdentity();
      r.RotateToDirection(normal);
      S3DFloatMatrix inverse;
      inverse.Inverse(r);
      FV l;
      // The velocity seen in the plane of the turned particle. Its angle there, plus a quarter
      // turn, brings the particle's long axis, Y, onto the flight direction.
      inverse.TransformVector(l, velocity);
      const float rho = std::sqrt(l.x * l.x + l.y * l.y);
      const float angle = rho > 1e-5f ? std::atan2(l.y / rho, l.x / rho) + kParticlePi / 2.0f : 0.0f;
      const float stretch = speed / m_particle.baseAspectSpeed;
      // Only the length grows, because the aspect shrinks the width by the same factor: a base
      // speed of 2 and a speed of 6 give three times the size at an aspect of 1/3.
      m_arraySizes[w] *= stretch;
      aspect = 1.0f / stretch;
      setup.orientation = {normal.x, normal.y, normal.z, angle};
    } else {
      setup.orientation = {setup.view.x, setup.view.y, setup.view.z, 0.0f};
    }
    m_arrayAspects[w] = aspect;
  } else if ((flags & particleRotation3D) != 0) {
    const FV& r = p.rotation;
    // The direction from the angles about Y and X, with the turn about the axis in the fourth
    // component. It has unit length for any angles, and zero angles give (0, 0, -1).
    setup.orientation = {-std::sin(r.y) * std::cos(r.x), -std::sin(r.x), -std::cos(r.y) * std::cos(r.x), r.z};
  } else if ((flags & particleRotation2D) != 0) {
    const FV axis = (flags & particleUseFaceDir) != 0 ? setup.map.Direction(p.facing) : setup.view;
    setup.orientation = {axis.x, axis.y, axis.z, p.rotation.z};
  } else if ((flags & particleUseFaceDir) != 0) {
    const FV axis = setup.map.Direction(p.facing);
    setup.orientation = {axis.x, axis.y, axis.z, 1.0f};
  } else {
    oriented = false;
  }
  if (oriented) {
    m_arrayOrientations[w] = setup.orientation;
  }

  if (setup.instanced) {
    S3DFloatMatrix r;
    r.SetIdentity();
    r.RotateToDirection({setup.orientation.x, setup.orientation.y, setup.orientation.z});
    const float sn = std::sin(setup.orientation.w);
    const float co = std::cos(setup.orientation.w);
    const float sy = m_arraySizes[w];
    const float sx = setup.aspects ? sy * aspect : sy;
    for (int row = 0; row < 3; ++row) {
      const float r0 = r.At(row, 0), r1 = r.At(row, 1), r2 = r.At(row, 2);
      // Turns the first two columns about the third by the orientation's angle and scales them in
      // one go. The old values are read first, since both new columns need both old ones.
      r.At(row, 0) = (r0 * co + r1 * sn) * sx;
      r.At(row, 1) = (r1 * co - r0 * sn) * sy;
      r.At(row, 2) = r2 * sy;
    }
    m_arrayMatrices[w] = r;
    // Records where this instance's positions start and how many there are. It must be written
    // before c advances past the first of them.
    m_arrayEntries[w] = {c, 1 + p.historyCount, p.serial};
    ++c;
    // The full stored history goes along, whatever the trail setting is, as the target gets the
    // number of positions in the entry.
    for (uint32_t h = 0; h < p.historyCount; ++h) {
      const FV back = setup.map.Point(p.history[h]);
      m_arrayPositions[c++] = {back.x, back.y, back.z, 0.0f};
    }
    ++w;
    return;
  }
  ++c;
  ++w;
  // A young particle has fewer stored positions than the trail asks for, and its trail is shorter
  // accordingly.
  const uint32_t k = std::min(setup.trail, p.historyCount);
  if (k == 0) {
    return;
  }
  FV prev = at;
  const int32_t a0 = static_cast<int32_t>(alpha);
  int32_t current = a0;
  for (uint32_t j = 0; j < k; ++j) {
    const FV h = setup.map.Point(p.history[j]);
    const FV d = ParticleSub(h, prev);
    const float steps = std::round(ParticleLength(d) / m_particle.blurSupplement);
    // One point per blurSupplement of distance, at least one and at most trailSteps. A spacing of
    // 0 makes the quotient infinite and ends at the limit. If the distance is 0 too, the NaN fails
    // the comparison and gives 1.
    const uint32_t m = steps >= 1.0f ? static_cast<uint32_t>(std::min(steps, float(setup.trailSteps))) : 1u;
    // The alpha falls evenly to 0 at the oldest point: with k = 4 and a0 = 200, the segments end
    // at 150, 100, 50 and 0.
    const int32_t next = static_cast<int32_t>((k - j - 1) * uint32_t(a0) / k);
    const int32_t delta = current - next;
    for (uint32_t i = 1; i <= m; ++i) {
      const FV point = ParticleAdd(prev, ParticleScale(d, float(i) / float(m)));
      m_arrayPositions[c] = {point.x, point.y, point.z, 0.0f};
      m_arrayFrames[w] = frame;
      ZGLColorEffect step = p.colour;
      // Interpolates between the ends of the segment: from 200 to 150 in two steps gives 175 and
      // 150. The last step lands exactly on next, so the following segment continues without a
      // jump.
      step.rgbMul = WithAlpha(step.rgbMul, static_cast<uint32_t>(current - (int32_t(i) * delta) / int32_t(m)));
      m_arrayColours[w] = step;
      m_arraySizes[w] = p.size;
      if (setup.orientations) {
        m_arrayOrientations[w] = setup.orientation;
      }
      if (setup.aspects) {
        m_arrayAspects[w] = aspect;
      }
      ++c;
      ++w;
    }
    prev = h;
    current = next;
  }
}

// ---- references

bool S3DParticleSerializer::BindTarget() {
  const bool found = zglResolveItemPath(GetComposition(), m_strTarget, m_refTarget);
  // A path may lead to an item that exists but cannot take particles. The reference is dropped
  // then, so that m_refTarget holds either a render target or nothing.
  if (m_refTarget.Get() != nullptr && GetRenderTarget() == nullptr) {
    m_refTarget = nullptr;
    return false;
  }
  return found && (m_strTarget.IsEmpty() || GetRenderTarget() != nullptr);
}

uint32_t S3DParticleSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // Bit 0x2 both requests the binding and reports its failure. An emitter with no target path set
  // is not counted as a failure.
  if ((flags & 0x2) != 0 && !m_strTarget.IsEmpty() && !BindTarget()) {
    result |= 0x2;
  }
  return result;
}

// ---- parameters

S3DVector S3DParticleSerializer::GetVectorParameter(uint32_t index) {
  auto wide = [](const FV& v) { return S3DVector{v.x, v.y, v.z}; };
  switch (index) {
    case rowFaceDir: return wide(m_particle.faceDir);
    case rowEmissionDirection: return wide(m_emission.direction);
    case rowEmissionBaseSpeed: return wide(m_emission.baseVelocity);
    // Returns the direction as it was set and not the stored product with the velocity, from which
    // it could not be recovered once the velocity is 0.
    case rowAccelerationDirection: return m_vAccelerationDirection;
    case rowStreamDirection: return m_vStreamDirection;
    default: return ItemBasicSerializer::GetVectorParameter(index);
  }
}

void S3DParticleSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowFaceDir: m_particle.faceDir = ToFloat(value); return;
    case rowEmissionDirection: m_emission.direction = ToFloat(value); return;
    case rowEmissionBaseSpeed: m_emission.baseVelocity = ToFloat(value); return;
    case rowAccelerationDirection:
      m_vAccelerationDirection = value;
      // The physics uses only the product, so it is renewed whenever either factor changes, here
      // and in SetScalarParameter. The parameters can therefore arrive in any order: (0, 1, 0) and
      // a velocity of -3 end up as (0, -3, 0) both ways.
      m_physics.acceleration = ParticleScale(ToFloat(value), float(m_fAccelerationVelocity));
      return;
    case rowStreamDirection:
      m_vStreamDirection = value;
      m_physics.stream = ParticleScale(ToFloat(value), float(m_fStreamVelocity));
      return;
    default: ItemBasicSerializer::SetVectorParameter(index, value);
  }
}

double S3DParticleSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowLifeDuration: return m_particle.lifeDuration;
    case rowFadeIn: return m_particle.fadeIn;
    case rowFadeOut: return m_particle.fadeOut;
    case rowParticleZoom: return m_particle.zoom;
    case rowZoomSpread: return m_particle.zoomSpread;
    case rowScaleEnd: return m_particle.scaleEnd;
    case rowAnimationSpeed: return m_particle.animationSpeed;
    case rowRotationSpeed: return m_particle.rotationSpeed;
    case rowBlurSupplement: return m_particle.blurSupplement;
    case rowBaseAspectSpeed: return m_particle.baseAspectSpeed;
    case rowEmissionMinAngle: return m_emission.minAngle;
    case rowEmissionAngle: return m_emission.angleRange;
    case rowEmissionCount: return m_emission.perSecond;
    case rowEmissionSpeed: return m_emission.speed;
    case rowEmissionSpread: return m_emission.speedSpread;
    case rowEmissionScale: return m_emission.areaSize;
    case rowAccelerationVelocity: return m_fAccelerationVelocity;
    case rowStreamVelocity: return m_fStreamVelocity;
    case rowAttenuation: return m_physics.attenuation;
    case rowReaction: return m_physics.reaction;
    case rowAbsorbAccel: return m_physics.absorbAccel;
    case rowAbsorbExAccel: return m_physics.absorbExAccel;
    case rowAbsorbRadius: return m_physics.absorbRadius;
    default: return ItemBasicSerializer::GetScalarParameter(index);
  }
}

void S3DParticleSerializer::SetScalarParameter(uint32_t index, double value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  const float f = static_cast<float>(value);
  switch (index) {
    case rowLifeDuration: m_particle.lifeDuration = f; return;
    case rowFadeIn: m_particle.fadeIn = f; return;
    case rowFadeOut: m_particle.fadeOut = f; return;
    case rowParticleZoom: m_particle.zoom = f; return;
    case rowZoomSpread: m_particle.zoomSpread = f; return;
    case rowScaleEnd: m_particle.scaleEnd = f; return;
    case rowAnimationSpeed: m_particle.animationSpeed = f; return;
    case rowRotationSpeed: m_particle.rotationSpeed = f; return;
    case rowBlurSupplement: m_particle.blurSupplement = f; return;
    case rowBaseAspectSpeed: m_particle.baseAspectSpeed = f; return;
    case rowEmissionMinAngle: m_emission.minAngle = f; return;
    case rowEmissionAngle: m_emission.angleRange = f; return;
    case rowEmissionCount: m_emission.perSecond = f; return;
    case rowEmissionSpeed: m_emission.speed = f; return;
    case rowEmissionSpread: m_emission.speedSpread = f; return;
    case rowEmissionScale: m_emission.areaSize = f; return;
    case rowAccelerationVelocity:
      // Kept in double so that the getter returns the exact value set, while the product for the
      // simulation is in float.
      m_fAccelerationVelocity = value;
      m_physics.acceleration = ParticleScale(ToFloat(m_vAccelerationDirection), f);
      return;
    case rowStreamVelocity:
      m_fStreamVelocity = value;
      m_physics.stream = ParticleScale(ToFloat(m_vStreamDirection), f);
      return;
    case rowAttenuation: m_physics.attenuation = f; return;
    case rowReaction: m_physics.reaction = f; return;
    case rowAbsorbAccel: m_physics.absorbAccel = f; return;
    case rowAbsorbExAccel: m_physics.absorbExAccel = f; return;
    case rowAbsorbRadius: m_physics.absorbRadius = f; return;
    default: ItemBasicSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DParticleSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowBlurFrames ? m_particle.blurFrames : ItemBasicSerializer::GetIntegerParameter(index);
}

void S3DParticleSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index != rowBlurFrames) {
    ItemBasicSerializer::SetIntegerParameter(index, value);
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Only negative values are corrected here. The upper limit is applied in DrawParticles, so a
  // larger number remains readable as it was set.
  m_particle.blurFrames = std::max(value, 0);
}

namespace {

// The flag word and bit of a boolean row, or null.
uint32_t* ParticleFlagOf(uint32_t index, uint32_t& particleFlags, uint32_t& physicsFlags, uint32_t& bit) {
  // The returned pointer refers to whichever of the caller's two words holds the flag, so the
  // getter and setter share one mapping. bit is written only when the result is not null.
  switch (index) {
    case S3DParticleSerializer::rowUseDuration: bit = S3DParticleSerializer::particleUseDuration; return &particleFlags;
    case S3DParticleSerializer::rowUseFaceDir: bit = S3DParticleSerializer::particleUseFaceDir; return &particleFlags;
    case S3DParticleSerializer::rowLocalSpace: bit = S3DParticleSerializer::particleLocalSpace; return &particleFlags;
    case S3DParticleSerializer::rowUseMoveAspect: bit = S3DParticleSerializer::particleMoveAspect; return &particleFlags;
    case S3DParticleSerializer::rowWithCollision: bit = S3DParticleSerializer::physicsCollision; return &physicsFlags;
    case S3DParticleSerializer::rowWithExtinction: bit = S3DParticleSerializer::physicsExtinction; return &physicsFlags;
    case S3DParticleSerializer::rowWithAbsorption: bit = S3DParticleSerializer::physicsAbsorption; return &physicsFlags;
    default: return nullptr;
  }
}

}  // namespace

bool S3DParticleSerializer::GetBooleanParameter(uint32_t index) {
  uint32_t bit = 0;
  if (uint32_t* word = ParticleFlagOf(index, m_particle.flags, m_physics.flags, bit)) {
    return (*word & bit) != 0;
  }
  return ItemBasicSerializer::GetBooleanParameter(index);
}

void S3DParticleSerializer::SetBooleanParameter(uint32_t index, bool value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  uint32_t bit = 0;
  if (uint32_t* word = ParticleFlagOf(index, m_particle.flags, m_physics.flags, bit)) {
    *word = value ? (*word | bit) : (*word & ~bit);
    return;
  }
  ItemBasicSerializer::SetBooleanParameter(index, value);
}

const char16_t* S3DParticleSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowRenderTarget: return m_strTarget.GetString();
    case rowRotationType:
      if ((m_particle.flags & particleRotation3D) != 0) {
        return kRotationTypeNames[2];
      }
      return kRotationTypeNames[(m_particle.flags & particleRotation2D) != 0 ? 1 : 0];
    // The test for 1 keeps the index inside the two names whatever the shape holds.
    case rowEmissionShape: return kEmissionShapeNames[m_emission.shape == 1 ? 1 : 0];
    default: return ItemBasicSerializer::GetCommandParameter(index);
  }
}

void S3DParticleSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  const SSystem::SString value(text != nullptr ? text : u"");
  switch (index) {
    case rowRenderTarget:
      // An unchanged path is not resolved again. If a new one cannot be bound yet, the text is
      // kept all the same, and ResolveReferences can try again with it.
      if (m_strTarget.Compare(value.GetString()) != 0) {
        SSystem::SCriticalSection::Scope lock(m_lock);
        m_strTarget = value;
        BindTarget();
      }
      return;
    case rowRotationType: {
      SSystem::SCriticalSection::Scope lock(m_lock);
      // Clearing both bits first makes the types exclusive and covers no_rotation without a branch
      // of its own. An unknown name has the same effect.
      m_particle.flags &= ~(particleRotation2D | particleRotation3D);
      if (value.Compare(kRotationTypeNames[1]) == 0) {
        m_particle.flags |= particleRotation2D;
      } else if (value.Compare(kRotationTypeNames[2]) == 0) {
        m_particle.flags |= particleRotation3D;
      }
      return;
    }
    case rowEmissionShape:
      // Unlike the rotation type, an unknown name leaves the current shape as it is.
      for (uint32_t shape = 0; shape < 2; ++shape) {
        if (value.Compare(kEmissionShapeNames[shape]) == 0) {
          SSystem::SCriticalSection::Scope lock(m_lock);
          m_emission.shape = shape;
        }
      }
      return;
    default: ItemBasicSerializer::SetCommandParameter(index, text);
  }
}

bool S3DParticleSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  auto list = [&names](const char16_t* const* texts, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      names.Add(new SSystem::SString(texts[i]));
    }
    return true;
  };
  switch (index) {
    case rowRenderTarget:
      // Without a composition the list gains no names, but the row is still reported as an
      // enumeration.
      if (Composition* composition = GetComposition()) {
        composition->ListItemPaths(names, &S3DParticleRenderTarget::m_RuntimeClass, nullptr);
      }
      return true;
    case rowRotationType: return list(kRotationTypeNames, 3);
    case rowEmissionShape: return list(kEmissionShapeNames, 2);
    default: return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
}

bool S3DParticleSerializer::IsParameterValidation(uint32_t index) {
  // The literal ranges are row indices, so they have to be adjusted if rows are inserted ahead of
  // them.
  if (index == rowRotation || index == rowZoom || (index >= 7 && index <= 11) || (index >= 15 && index <= 17)) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

const char16_t* S3DParticleSerializer::GetCategoryName(uint32_t category) {
  switch (category) {
    case 1: return u"パーティクル設定";
    case 2: return u"放出設定";
    case 3: return u"物理設定";
    default: return ItemBasicSerializer::GetCategoryName(category);
  }
}

}  // namespace ZorvikGL
