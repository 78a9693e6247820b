// ZorvikGL::S3DBoneSerializer: the per-frame update, the spring step of the
// tip and the local matrix it shows.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

namespace {

// Below this pose weight the bone is simulated; below the second one the
// physics rotation is shown.
constexpr double kBoneStepPoseWeight = 0.9999;
// A weight between the two limits, such as 0.99995, takes no new steps but still shows the last
// physics rotation.
constexpr double kBoneShowPoseWeight = 0.99999;
// Steps after a contact during which the child bones' reaction is damped.
constexpr uint32_t kBoneContactSteps = 4;

S3DVector BonePlus(const S3DVector& a, const S3DVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
S3DVector BoneMinus(const S3DVector& a, const S3DVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
S3DVector BoneScaled(const S3DVector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double BoneLength(const S3DVector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Applies the matrix alone; where a point is meant, the caller adds the frame's position itself.
S3DVector BoneApply(const S3DMatrix& m, const S3DVector& v) {
  S3DVector out;
  return m.TransformVector(out, v);
}
// v / |v|, or v itself when it is zero.
S3DVector BoneUnit(const S3DVector& v) {
  const double l = BoneLength(v);
  return l > 0.0 ? BoneScaled(v, 1.0 / l) : v;
}

}  // namespace

void S3DBoneSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  // StepPhysics divides by dt, so a zero elapsed time must not reach it.
  if (m_flagPhysics && elapsedMs >= 1 && m_fPoseWeight < kBoneStepPoseWeight) {
    S3DMatrix matrix;
    S3DVector position;
    S3DScene::Space::GetParentTransformation(&matrix, &position);
    StepPhysics(m_params, matrix, position, scene, elapsedMs * 0.001);
  }
  SpaceSerializer::Update(scene, elapsedMs);
}

void S3DBoneSerializer::StepPhysics(const S3DBonePhysicsParameter& p, const S3DMatrix& matrix,
                                    const S3DVector& position, S3DScene* scene, double dt) {
  PhysicsState& s = m_state;
  const S3DVector& h = m_vHandle;
  // The first step after a reset starts at rest on the handle, with the previous frame set equal
  // to the current one, so no earlier motion is felt as a jerk.
  if (!s.initialised) {
    s = PhysicsState{};
    s.tip = h;
    s.prevMatrix = matrix;
    s.prevPosition = position;
    s.initialised = true;
  }
  S3DMatrix inverse;
  inverse.Inverse(matrix);
  // The step in sixtieths of a second: 50 ms gives 3. Spring and friction factors are stated per
  // such unit.
  const double frames = 60.0 * dt;

  // The frame's own motion, felt by the tip as inertia.
  const S3DVector was = BonePlus(BoneApply(s.prevMatrix, s.tip), s.prevPosition);
  // The same local tip is placed in the old and the new frame. A frame that moves +0.1 in 0.02 s
  // gives a carrier of -5, against the motion.
  const S3DVector now = BonePlus(BoneApply(matrix, s.tip), position);
  const S3DVector carrier = BoneScaled(BoneMinus(was, now), 1.0 / dt);
  // The change of carrier is what enters, so steady motion adds nothing after its first step, and
  // stopping kicks the tip the other way.
  s.velocity = BonePlus(s.velocity, BoneScaled(BoneMinus(carrier, s.carrier), p.effect));
  s.carrier = carrier;
  s.prevMatrix = matrix;
  s.prevPosition = position;

  const double rest = BoneLength(h);
  const double length = BoneLength(s.tip);
  // A tip of zero length borrows the handle's direction; if the handle is zero too, the axis is
  // zero and so is the force.
  const S3DVector axis = length > 0.0 ? BoneScaled(s.tip, 1.0 / length) : (rest > 0.0 ? BoneScaled(h, 1.0 / rest) : h);
  S3DVector local = BoneApply(inverse, s.velocity);

  // Stretch spring.
  const bool compressed = rest > length;
  const double limit = rest * (compressed ? p.min_stretch : p.max_stretch);
  const double k = frames * (compressed ? p.shrinkable : p.elasticity);
  const bool beyond = compressed ? length <= limit : length >= limit;
  S3DVector force;
  // With a rest length of 2 and max_stretch 1.5, a tip at 4 is set to 3 and pulled inward by 1·k,
  // so overshoot cannot raise the force.
  if (beyond) {
    s.tip = BoneScaled(axis, limit);
    force = BoneScaled(axis, (rest - limit) * k);
  } else {
    force = BoneScaled(axis, (rest - length) * k);
  }
  local = BonePlus(local, force);

  // The reaction pushes the parent bone back, less while it touches.
  if (S3DBoneSerializer* parent = GetParentBone()) {
    S3DVector reaction = BoneScaled(BoneApply(matrix, force), p.effect * 0.5);
    if (parent->m_state.countdown != 0) {
      reaction = BoneScaled(reaction, std::pow(p.frictional_resistance, frames));
    }
    // The parent's velocity is changed in place and takes effect when the parent next steps.
    parent->m_state.velocity = BoneMinus(parent->m_state.velocity, reaction);
  }

  // Bend spring back to the handle, then damping.
  const double hardness = std::clamp(p.hardness, 0.0, 0.99);
  // Attenuation is a loss per second: 0.75 over half a second leaves a factor of 0.5.
  const double damping = std::pow(1.0 - p.attenuation, dt);
  // The pull is expressed as a velocity, hence the division by dt. With no attenuation, hardness
  // 0.5 and a step of 1/60 s, it takes the tip halfway to the handle.
  local = BoneMinus(local, BoneScaled(BoneMinus(s.tip, h), damping * hardness * frames / dt));
  s.velocity = BoneScaled(BoneApply(matrix, local), damping);
  s.tip = BonePlus(s.tip, BoneApply(inverse, BoneScaled(s.velocity, dt)));

  // Length limits.
  const double moved = BoneLength(s.tip);
  const double shortest = rest * p.min_stretch, longest = rest * p.max_stretch;
  // A tip of exactly zero length has no direction to scale and is left alone.
  if (moved < shortest && moved > 0.0) {
    s.tip = BoneScaled(s.tip, shortest / moved);
  }
  if (moved > longest) {
    s.tip = BoneScaled(s.tip, longest / moved);
  }

  // Counted down before the collision test, so a contact found in this step leaves the full count
  // for the children to read.
  if (s.countdown != 0) {
    --s.countdown;
  }
  if (scene != nullptr) {
    CollideTip(p, matrix, inverse, position, scene, dt);
  }

  // Bend limit: at most 180 − limited_angle degrees off the handle.
  const double tipLength = BoneLength(s.tip);
  if (p.limited_angle > 0.0 && tipLength > 0.0) {
    const S3DVector hh = BoneUnit(h);
    const S3DVector t = BoneScaled(s.tip, 1.0 / tipLength);
    const double theta = (180.0 - p.limited_angle) * M_PI / 180.0;
    const double along = hh.DotProduct(t);
    // A smaller cosine means a wider angle: limited_angle 120 allows 60 degrees, so a tip with
    // along below 0.5 is turned back.
    if (std::cos(theta) > along) {
      // w is the unit direction of the tip's part across the handle; rebuilding from w and hh
      // keeps the tip in its plane and at its length.
      const S3DVector w = BoneUnit(BoneMinus(t, BoneScaled(hh, along)));
      s.tip = BoneScaled(BonePlus(BoneScaled(w, std::sin(theta)), BoneScaled(hh, std::cos(theta))), tipLength);
    }
  }

  S3DMatrix turn;
  turn.SetIdentity();
  turn.SetRotationBetween(h, s.tip);
  m_qPhysics.FromMatrix(turn);
  ApplyRotationZoom();
}

void S3DBoneSerializer::CollideTip(const S3DBonePhysicsParameter& p, const S3DMatrix& matrix,
                                   const S3DMatrix& inverse, const S3DVector& position, S3DScene* scene, double dt) {
  PhysicsState& s = m_state;
  S3DCollisionQuery query;
  if (p.ex_flags1 != 0) {
    constexpr uint64_t kField = uint64_t{0x3FFFFF} << collisionClassShift;
    // The class field alone is replaced; the query's other exclusion bits stay. A zero mask skips
    // this and keeps the query's defaults.
    query.excludeMask = (query.excludeMask & ~kField) | (uint64_t{p.ex_flags1 & 0x3FFFFFu} << collisionClassShift);
  }
  // Where the tip stands in the scene, and the bone's origin offset in the
  // frame.
  const S3DVector offset = BoneApply(matrix, m_transform.vPosition);
  const S3DVector centre = BonePlus(BonePlus(BoneApply(matrix, s.tip), offset), position);
  if (!scene->FindContact(centre, float(p.collision_radius), query)) {
    return;
  }
  const S3DVector contact{query.worldPoint[0], query.worldPoint[1], query.worldPoint[2]};
  const S3DVector n = BoneUnit(S3DVector{query.worldNormal[0], query.worldNormal[1], query.worldNormal[2]});
  const S3DVector outside = BonePlus(contact, BoneScaled(n, p.collision_radius));
  S3DVector pushed = BoneApply(inverse, BoneMinus(BoneMinus(outside, position), offset));
  const double length = BoneLength(s.tip);
  const double pushedLength = BoneLength(pushed);
  // Back at its former length, the tip is turned by the contact, not stretched.
  if (pushedLength > 0.0) {
    pushed = BoneScaled(pushed, length / pushedLength);
  }
  const S3DVector delta = BoneMinus(pushed, s.tip);
  s.tip = pushed;
  // Speed into the surface: a velocity of -3 along n gives 3, which cancels it below, while a tip
  // already leaving gives 0.
  const double into = std::max(0.0, -s.velocity.DotProduct(n));
  const double friction = std::pow(p.frictional_resistance, 60.0 * dt);
  s.velocity = BoneScaled(BonePlus(s.velocity, BoneScaled(n, into)), friction);
  // The push itself becomes velocity, rotated from the bone's frame into scene directions.
  s.velocity = BonePlus(s.velocity, BoneApply(matrix, BoneScaled(delta, p.effect / dt * friction)));
  s.contactNormal = n;
  s.countdown = kBoneContactSteps;
}

void S3DBoneSerializer::ApplyRotationZoom() {
  if (m_fPoseWeight >= kBoneShowPoseWeight) {
    SpaceSerializer::ApplyRotationZoom();
    return;
  }
  const S3DQuaternion& q = m_qPhysics;
  S3DMatrix m = S3DSceneTransform::QuaternionMatrix(q.q0, q.q1, q.q2, q.q3);
  for (int row = 0; row < 3; ++row) {
    // Each column takes one zoom factor, so with column vectors the zoom acts along the bone's own
    // axes before the rotation.
    m.At(row, 0) *= m_vZoom.x;
    m.At(row, 1) *= m_vZoom.y;
    m.At(row, 2) *= m_vZoom.z;
  }
  S3DScene::Space::SetLocalMatrix(m);
}

}  // namespace ZorvikGL
