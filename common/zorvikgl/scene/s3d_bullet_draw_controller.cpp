// ZorvikGL::S3DBulletDrawController: bullets drawn through another item.
#include "common/zorvikgl/scene/s3d_bullet_draw_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"

namespace ZorvikGL {

// Draws the live bullets of a pool as particles of another item in the composition. The target is
// named by a path parameter, which BindTarget turns into a reference when the path changes and
// again when ResolveReferences is asked for items. On a draw, OnDrawBullets collects what the
// bullets share in a DrawSetup, sizes the member arrays, lets DrawOne fill them bullet by bullet
// and hands the batch to the target in one append. Arrays, parameters and target reference are
// shared state, so the draw holds m_lock from its first look at the target to the append.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBulletDrawController, "ZorvikGL::S3DBulletDrawController",
                               &S3DBulletItemInterface::BulletController::m_RuntimeClass,
                               &S3DBulletDrawController::CreateObject)

const char16_t* const S3DBulletDrawController::kAxisNames[4] = {u"x", u"y", u"z", u"w"};

namespace {

// Lengths up to this count as zero in TurnToward, which then leaves the turn out rather than
// divide by them.
constexpr double kTurnEpsilon = 1e-10;
// Draw positions below this take the bullet's current position directly, without a look at the
// trail.
constexpr double kTrailEpsilon = 0.00001;

// The rows of an orientation, each (x, y, z) at stride 4.
float* RowOf(S3DFloatMatrix& o, int row) { return &o.m11 + row * 4; }

// (a, b) ← (c·a − s·b, s·a + c·b) on two components of every row.
void TurnRows(S3DFloatMatrix& o, int a, int b, double c, double s) {
  for (int row = 0; row < 3; ++row) {
    float* r = RowOf(o, row);
    // Both old values are read before either is written, since each result needs the pair. Mixing
    // columns within a row multiplies from the right, so with points as columns a new turn acts
    // before the turns already in the matrix.
    const double x = r[a], y = r[b];
    r[a] = static_cast<float>(c * x - s * y);
    r[b] = static_cast<float>(s * x + c * y);
  }
}

S3DFloatMatrix ScaledIdentity(double zoom) {
  const float z = static_cast<float>(zoom);
  return {z, 0, 0, 0, 0, z, 0, 0, 0, 0, z, 0};
}

S3DParticleVector ToParticle(const S3DVector& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 0.0f};
}

}  // namespace

// What every bullet of one draw shares.
struct S3DBulletDrawController::DrawSetup {
  S3DMatrix matrix;
  S3DVector translation;
  // The orientation of instances while rotation is off. DrawOne works on a copy, so the thickness
  // of one bullet does not reach the next.
  S3DFloatMatrix base;
  double duration = 0.0;
  uint32_t frameCount = 1;
  // Stays 0 for a target that takes points, which leaves room for one position per bullet.
  uint32_t trailCapacity = 0;
  bool instances = false;

  S3DVector ToTarget(const S3DVector& p) const {
    S3DVector out;
    matrix.TransformVector(out, p);
    return {out.x + translation.x, out.y + translation.y, out.z + translation.z};
  }
};

S3DBulletDrawController::S3DBulletDrawController() : BulletController(u"bullet_drawer") {
  using C = S3DSceneComposer;
  const uint32_t enumerated = C::attrConstant | C::attrStringEnumeration;
  // The descriptors are added in the order of the Row values, which the getters and setters switch
  // on. A new parameter needs its place in both lists.
  AddParameterDescriptor(u"render_target", C::typeCommand, enumerated, u"render target");
  AddParameterDescriptor(u"render_position", C::typeScalar, C::attrConstant, u"position on the trail");
  AddParameterDescriptor(u"render_zoom", C::typeScalar, C::attrConstant, u"drawing scale");
  AddParameterDescriptor(u"enable_rot", C::typeBoolean, C::attrConstant, u"rotation");
  AddParameterDescriptor(u"rot_for_dir", C::typeBoolean, C::attrConstant, u"turn toward travel");
  AddParameterDescriptor(u"rot_for_angle", C::typeDirection, C::attrConstant, u"reference direction");
  AddParameterDescriptor(u"rot_axis", C::typeSelector, enumerated | C::attrUIOnlyEnumeration, u"rotation axis");
  AddParameterDescriptor(u"rot_speed", C::typeScalar, C::attrConstant, u"rotation speed");
}

S3DBulletDrawController::~S3DBulletDrawController() = default;

VKLObject* S3DBulletDrawController::CreateObject() {
  // The step through Controller picks which VKLObject base the returned pointer refers to.
  return static_cast<S3DSceneComposer::Controller*>(new S3DBulletDrawController);
}

// ---- parameters

S3DVector S3DBulletDrawController::GetVectorParameter(uint32_t index) {
  if (index == rowReferenceDirection) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    return m_vReference;
  }
  return BulletController::GetVectorParameter(index);
}

double S3DBulletDrawController::GetScalarParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowRenderPosition: return m_dDrawPosition;
    case rowRenderZoom: return m_dDrawZoom;
    case rowRotationSpeed: return m_dRotationSpeed;
    default: return BulletController::GetScalarParameter(index);
  }
}

bool S3DBulletDrawController::GetBooleanParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowEnableRotation: return m_flagRotation;
    case rowRotateForDirection: return m_flagRotateForDirection;
    default: return BulletController::GetBooleanParameter(index);
  }
}

const char16_t* S3DBulletDrawController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowRenderTarget: return m_strTarget.GetString();
    // Needs no range check: the axis starts at 3 and only a match in kAxisNames changes it, so it
    // stays within 0 to 3.
    case rowRotationAxis: return kAxisNames[m_nRotationAxis];
    default: return BulletController::GetCommandParameter(index);
  }
}

void S3DBulletDrawController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowReferenceDirection) {
    SSystem::SCriticalSection::Scope lock(m_lock);
    m_vReference = value;
    return;
  }
  BulletController::SetVectorParameter(index, value);
}

void S3DBulletDrawController::SetScalarParameter(uint32_t index, double value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowRenderPosition: m_dDrawPosition = value; return;
    case rowRenderZoom: m_dDrawZoom = value; return;
    case rowRotationSpeed: m_dRotationSpeed = value; return;
    default: BulletController::SetScalarParameter(index, value);
  }
}

void S3DBulletDrawController::SetBooleanParameter(uint32_t index, bool value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowEnableRotation: m_flagRotation = value; return;
    case rowRotateForDirection: m_flagRotateForDirection = value; return;
    default: BulletController::SetBooleanParameter(index, value);
  }
}

void S3DBulletDrawController::SetCommandParameter(uint32_t index, const char16_t* text) {
  const SSystem::SString value(text != nullptr ? text : u"");
  switch (index) {
    case rowRenderTarget:
      if (m_strTarget.Compare(value.GetString()) != 0) {
        auto* owner = vkl_cast<ItemSerializer>(GetOwner());
        SSystem::SCriticalSection::Scope lock(m_lock);
        m_strTarget = value;
        // Without an owner or a composition this clears the reference but keeps the path, so that
        // ResolveReferences can bind it later.
        BindTarget(owner != nullptr ? owner->GetComposition() : nullptr);
      }
      return;
    case rowRotationAxis:
      for (int32_t axis = 0; axis < 4; ++axis) {
        if (value.Compare(kAxisNames[axis]) == 0) {
          SSystem::SCriticalSection::Scope lock(m_lock);
          m_nRotationAxis = axis;
        }
      }
      return;
    default: BulletController::SetCommandParameter(index, text);
  }
}

bool S3DBulletDrawController::GetParameterEnumeration(uint32_t index,
                                                      SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowRenderTarget: {
      auto* owner = vkl_cast<ItemSerializer>(GetOwner());
      if (Composition* composition = owner != nullptr ? owner->GetComposition() : nullptr) {
        composition->ListItemPaths(names, &S3DParticleRenderTarget::m_RuntimeClass, nullptr);
      }
      // True even without a composition: the parameter does have an enumeration, which is then
      // left as it was passed in.
      return true;
    }
    case rowRotationAxis:
      for (const char16_t* name : kAxisNames) {
        names.Add(new SSystem::SString(name));
      }
      return true;
    default: return BulletController::GetParameterEnumeration(index, names);
  }
}

// ---- the target

S3DParticleRenderTarget* S3DBulletDrawController::GetRenderTarget() const {
  ItemSerializer* item = m_refTarget.Get();
  return item != nullptr ? vkl_cast<S3DParticleRenderTarget>(item) : nullptr;
}

// Both callers hold m_lock. On failure the old reference must not survive, or the draw would go on
// feeding an item the path no longer names.
bool S3DBulletDrawController::BindTarget(Composition* composition) {
  if (composition == nullptr) {
    m_refTarget = nullptr;
    return false;
  }
  const bool found = zglResolveItemPath(composition, m_strTarget, m_refTarget);
  // The path may lead to an item that exists but takes no particles. Such an item is dropped, so a
  // bound reference can be cast by GetRenderTarget.
  if (m_refTarget.Get() != nullptr && GetRenderTarget() == nullptr) {
    m_refTarget = nullptr;
    return false;
  }
  return found;
}

uint32_t S3DBulletDrawController::ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags) {
  uint32_t result = BulletController::ResolveReferences(composition, item, flags);
  SSystem::SCriticalSection::Scope lock(m_lock);
  // An empty path means that no target is wanted, so it is not reported as unresolved.
  if ((flags & 0x2) != 0 && !m_strTarget.IsEmpty() && !BindTarget(composition)) {
    result |= 0x2;
  }
  return result;
}

// ---- turning

void S3DBulletDrawController::TurnToward(S3DFloatMatrix& o, double x, double y, double z) {
  // Starting from the identity, the third column ends as the unit vector of (x, y, z). For (3, 4,
  // 0), h is 3 and the length 5: the heading turn makes the column (1, 0, 0), the elevation turn
  // with 0.6 and 0.8 makes it (0.6, 0.8, 0). A vertical direction has h = 0 and gets the second
  // turn only; a zero vector changes nothing.
  const double h = std::sqrt(x * x + z * z);
  if (h > kTurnEpsilon) {
    TurnRows(o, 0, 2, z / h, x / h);
  }
  const double length = std::sqrt(y * y + h * h);
  if (length > kTurnEpsilon) {
    TurnRows(o, 1, 2, h / length, y / length);
  }
}

void S3DBulletDrawController::RotateAbout(S3DFloatMatrix& o, int32_t axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  switch (axis) {
    case 0: TurnRows(o, 1, 2, c, s); return;
    case 1: TurnRows(o, 0, 2, c, s); return;
    // About z the turn goes the other way: (x, y) ← (c·x + s·y, c·y − s·x).
    case 2: TurnRows(o, 0, 1, c, -s); return;
    default: return;
  }
}

// ---- drawing

void S3DBulletDrawController::ViewOrientation(S3DScene* scene, const S3DMatrix& toTarget, S3DFloatMatrix& o) const {
  // The direction used when there is no scene, or no camera that casts to S3DScene::Camera. The
  // render camera is preferred to the current one.
  S3DVector d{0.0, 0.0, -1.0};
  S3DScene::Item* camera = scene != nullptr ? scene->GetRenderCamera() : nullptr;
  if (camera == nullptr && scene != nullptr) {
    camera = scene->GetCurrentCamera();
  }
  if (auto* c = camera != nullptr ? vkl_cast<S3DScene::Camera>(camera) : nullptr) {
    S3DMatrix g;
    S3DVector unused;
    c->GetParentTransformation(&g, &unused);
    const S3DVector* eye = c->GetEyePosition();
    const S3DVector* at = c->GetTargetPoint();
    g.TransformVector(d, {at->x - eye->x, at->y - eye->y, at->z - eye->z});
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // When eye and target point coincide, d stays zero and TurnToward leaves the orientation at
    // the plain zoom.
    if (length > 0.0) {
      d = {d.x / length, d.y / length, d.z / length};
    }
  }
  toTarget.MultiplyVector(d);
  TurnToward(o, d.x, d.y, d.z);
}

// The arrays are members, so their storage can serve later draws. Only those the chosen append
// call reads are sized: entries and matrices for instances, sizes for points.
void S3DBulletDrawController::GrowArrays(uint32_t count, uint32_t pointsPerBullet, bool instances) {
  m_arrayPositions.Expand(count * pointsPerBullet);
  m_arrayFrames.Expand(count);
  m_arrayColours.Expand(count);
  if (instances) {
    m_arrayEntries.Expand(count);
    m_arrayMatrices.Expand(count);
  } else {
    m_arraySizes.Expand(count);
  }
}

void S3DBulletDrawController::OnDrawBullets(S3DScene* scene, S3DBulletItemInterface* pool, Bullet** bullets,
                                            uint32_t count) {
  if (IsDisabled()) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  S3DParticleRenderTarget* target = GetRenderTarget();
  if (target == nullptr || bullets == nullptr || count == 0) {
    return;
  }
  DrawSetup setup;
  setup.instances = target->IsInstanceTarget();
  // Without a pool the capacity is 0, so each instance gets its drawn point and no trail behind
  // it.
  setup.trailCapacity = setup.instances && pool != nullptr ? pool->m_nTrailCapacity : 0;
  GrowArrays(count, setup.trailCapacity + 1, setup.instances);

  // Set before the call, so a target that writes neither value leaves the points where they are.
  setup.matrix.SetIdentity();
  setup.translation = {0.0, 0.0, 0.0};
  target->GetTargetTransformation(setup.matrix, setup.translation);
  if (target->GetAnimationDuration(setup.duration)) {
    // At least 1, because DrawOne takes the frame modulo this count.
    setup.frameCount = static_cast<uint32_t>(std::max(target->GetAnimationFrameCount(), 1));
  }
  setup.base = ScaledIdentity(m_dDrawZoom);
  if (setup.instances && !m_flagRotation) {
    ViewOrientation(scene, setup.matrix, setup.base);
  }

  // Two cursors, since bullets use different numbers of points: positions counts points, taken
  // counts bullets. Instances with 3 and 2 points get entries starting at 0 and 3, and leave
  // positions at 5 and taken at 2. Skipped bullets move neither, so the arrays have no gaps.
  uint32_t positions = 0;
  uint32_t taken = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (bullets[k] != nullptr && (bullets[k]->state & S3DBulletItemInterface::stateStopped) == 0) {
      DrawOne(bullets[k], setup, positions, taken);
    }
  }
  if (taken == 0) {
    return;
  }
  if (setup.instances) {
    target->AppendParticleInstances(taken, m_arrayPositions.GetData(), m_arrayEntries.GetData(),
                                    m_arrayFrames.GetData(), m_arrayColours.GetData(), m_arrayMatrices.GetData());
  } else {
    target->AppendParticles(taken, m_arrayPositions.GetData(), m_arrayFrames.GetData(), m_arrayColours.GetData(),
                            m_arraySizes.GetData(), nullptr, nullptr);
  }
}

void S3DBulletDrawController::DrawOne(Bullet* b, const DrawSetup& setup, uint32_t& positions, uint32_t& taken) {
  const S3DVector* trail = b->Trail();
  // A bullet never holds more points than the pool's records do; the bound
  // keeps the position array's room whatever a listener left behind.
  const uint32_t trailCount = setup.instances ? std::min(b->trailCount, setup.trailCapacity) : b->trailCount;
  const double t = m_dDrawPosition;
  uint32_t i = 0;
  S3DVector point = b->position;
  // The whole part of t picks a trail segment and the fraction a place on it: 1.25 gives 0.75 of
  // trail[1] plus 0.25 of trail[2]. Negative values fall below the epsilon and draw the current
  // position.
  if (t >= kTrailEpsilon) {
    const double whole = std::trunc(t);
    const double f = t - whole;
    // Compared as doubles before the cast, so a huge draw position ends at the oldest point
    // instead of overflowing the integer.
    i = whole >= double(trailCount) ? trailCount : static_cast<uint32_t>(whole);
    if (i >= trailCount) {
      point = trail[trailCount];
    } else {
      const S3DVector& a = trail[i];
      const S3DVector& n = trail[i + 1];
      point = {(1.0 - f) * a.x + f * n.x, (1.0 - f) * a.y + f * n.y, (1.0 - f) * a.z + f * n.z};
    }
  }
  m_arrayPositions[positions] = ToParticle(setup.ToTarget(point));

  int32_t frame = 0;
  if (setup.frameCount > 1 && setup.duration > 0.0) {
    // Rounded to the nearest frame, then wrapped. With a duration of 2 and 8 frames, an age of 2.3
    // gives 9.2, rounds to 9 and shows frame 1.
    const double at = double(b->age) / setup.duration * double(setup.frameCount);
    frame = static_cast<int32_t>(static_cast<uint32_t>(std::llround(at)) % setup.frameCount);
  }
  m_arrayFrames[taken] = frame;
  // White with the opacity in the top byte: 128 gives 0x80FFFFFF. The bound keeps a larger opacity
  // from losing its high bits in the shift.
  m_arrayColours[taken] = {0x00FFFFFFu | (std::min(b->opacity, 255u) << 24), 0u};

  uint32_t used = 1;
  if (!setup.instances) {
    m_arraySizes[taken] = static_cast<float>(m_dDrawZoom * b->thickness);
  } else {
    S3DFloatMatrix o = setup.base;
    if (m_flagRotation) {
      o = ScaledIdentity(m_dDrawZoom);
      if (m_flagRotateForDirection) {
        TurnToward(o, b->velocity.x, b->velocity.y, b->velocity.z);
      }
      // The speed is in degrees per unit of age: 90 at age 2 is half a turn. The order of the
      // three turns matters. With points as columns, the reference turn acts on the model first,
      // then the spin, then the turn toward travel, so the spin axis follows the velocity. The
      // default reference (0, 0, 1) adds no turn.
      RotateAbout(o, m_nRotationAxis, double(b->age) * m_dRotationSpeed * std::numbers::pi / 180.0);
      TurnToward(o, m_vReference.x, m_vReference.y, m_vReference.z);
    }
    for (int row = 0; row < 3; ++row) {
      float* r = RowOf(o, row);
      r[0] *= b->thickness;
      r[1] *= b->thickness;
      r[2] *= b->thickness;
      // The matrix carries no translation; the place of the instance is in the position array.
      r[3] = 0.0f;
    }
    m_arrayMatrices[taken] = o;
    // The rest of the trail follows the point, in the target's space too, so
    // that a moved target shows the same picture as an identity one.
    for (uint32_t k = i + 1; k <= trailCount; ++k) {
      m_arrayPositions[positions + used] = ToParticle(setup.ToTarget(trail[k]));
      ++used;
    }
    // First index and number of this bullet's points. It must be written before positions moves
    // on.
    m_arrayEntries[taken] = {positions, used, 0u};
  }
  positions += used;
  ++taken;
}

}  // namespace ZorvikGL
