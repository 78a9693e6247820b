// ZorvikGL::S3DModelBoneSpace: the spring step of physics bones and the
// matrices rebuilt from their tips. Shrinkable, elasticity, hardness and
// friction are given per 1/60 s, so a step of dt seconds scales them by
// n = dt × 60; attenuation is per second, as the factor (1 − attenuation)^dt.
// Everything is in model space; the walk runs under the model's lock.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_bone_math.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

namespace {

using namespace BoneMath;

// Steps this short only rebuild the matrices.
constexpr double kPhysicsLeastStep = 1e-7;
// Smoothing of the parent's motion: the new sample's share.
constexpr double kPhysicsMotionShare = 0.125;
constexpr double kPhysicsHardnessCap = 0.99;
// Steps a contact is remembered for.
constexpr uint32_t kPhysicsContactSteps = 4;
// Passes that raise a tip out of its contact after the cone limit, at most.
constexpr unsigned kPhysicsSettlePasses = 4;
// A tip this short is not stretched.
constexpr double kPhysicsLeastTip = 1e-8;
// Weights from here on replace the posed rotation outright.
constexpr double kPhysicsFullWeight = 0.99999;
constexpr double kPhysicsLeastQuaternion = 1e-10;
// The collision classes of a mask, above the owner's own categories:
// every bit from 22 up (a class mask is 32 bits).
constexpr uint64_t kPhysicsClassBits = ~uint64_t{0} << collisionClassShift;
// The first collision class of the bone-collider markers.
constexpr unsigned kPhysicsBoneColliderClass = 16;


S3DVector LocalPositionOf(const S3DModelBoneSpace& bone) {
  return Sum(bone.m_transform.vPosition, bone.m_vPositionOffset);
}

// The stretch by k along direction (the identity for a direction of no
// length).
S3DMatrix StretchAlong(double k, const S3DVector& direction) {
  S3DMatrix stretch;
  stretch.SetIdentity();
  stretch.SetDirectionalScale(k, direction);
  return stretch;
}



// The rest target steered by the rotations of the effective bones; the
// rest vector itself without links that resolve.
S3DVector SteeredRestTarget(S3DModelBoneSpace& bone, const S3DMatrix& parentMatrix) {
  const S3DVector& rest = bone.m_vRestVector;
  if ((bone.m_nFlags & boneFlagPhysics) == 0 || bone.m_arrayEffectiveBone.GetLength() == 0 ||
      bone.m_pModel == nullptr) {
    return rest;
  }
  S3DQuaternion steer{1.0, 0.0, 0.0, 0.0};
  bool found = false;
  for (unsigned i = 0; i < bone.m_arrayEffectiveBone.GetLength(); ++i) {
    const S3DModelBoneSpace::EffectiveBone* link = bone.m_arrayEffectiveBone[i];
    S3DModelBoneSpace* linked = link != nullptr ? bone.m_pModel->FindBone(link->bone.GetString()) : nullptr;
    auto* parent = linked != nullptr ? vkl_cast<S3DModelBoneSpace>(linked->GetParentSpace()) : nullptr;
    if (parent == nullptr) {
      continue;
    }
    S3DMatrix parentGlobal;
    S3DVector parentOrigin;
    parent->GetGlobalTransform(parentGlobal, parentOrigin);
    const S3DVector unturned = Applied(parentGlobal, linked->m_vRestVector);
    S3DVector turned = Applied(parentGlobal, Applied(linked->m_transform.matRotation, linked->m_vRestVector));
    turned = Sum(unturned, Scaled(Difference(turned, unturned), link->weight));
    S3DMatrix between;
    between.SetRotationBetween(unturned, turned);
    steer = S3DQuaternion::Product(steer, QuaternionOf(between));
    found = true;
  }
  if (!found) {
    return rest;
  }
  steer.Normalize();
  const S3DMatrix inParent = Product(Product(InverseOf(parentMatrix), MatrixOf(steer)), parentMatrix);
  return Applied(inParent, rest);
}

// The parent's motion through the world, smoothed, as the change of the
// smoothed velocity since the last step.
S3DVector ParentMotionChange(S3DModelBoneSpace::PhysicsState& state, const S3DModelBoneSpace::MotionRecord& motion,
                             const S3DMatrix& parentMatrix, const S3DVector& parentPosition, double dt) {
  const S3DVector before = state.parentPosition;
  state.parentMatrix = parentMatrix;
  state.parentPosition = parentPosition;
  const S3DVector was = Sum(Applied(motion.previousMatrix, before), motion.previousPosition);
  const S3DVector now = Sum(Applied(motion.currentMatrix, parentPosition), motion.currentPosition);
  const S3DVector sample = Scaled(Difference(was, now), 1.0 / dt);
  state.smoothedMotion =
      Sum(Scaled(state.smoothedMotion, 1.0 - kPhysicsMotionShare), Scaled(sample, kPhysicsMotionShare));
  const S3DVector change = Difference(state.smoothedMotion, state.prevSmoothedMotion);
  state.prevSmoothedMotion = state.smoothedMotion;
  return change;
}

// The tip's length spring: the push along the tip (s), with the tip put
// back onto the length limit when it passed it.
double LengthSpring(S3DVector& tip, const S3DVector& direction, double restLength,
                    const S3DBonePhysicsParameter& p, double n) {
  const double length = tip.Length();
  const bool compressed = restLength > length;
  const double limit = restLength * (compressed ? p.min_stretch : p.max_stretch);
  const double k = n * (compressed ? p.shrinkable : p.elasticity);
  const bool inside = compressed ? length > limit : limit > length;
  if (inside) {
    return (restLength - length) * k;
  }
  tip = Scaled(direction, limit);
  return (restLength - limit) * k;
}

void ClampLength(S3DVector& tip, double restLength, const S3DBonePhysicsParameter& p) {
  const double length = tip.Length();
  const double shortest = p.min_stretch * restLength;
  const double longest = p.max_stretch * restLength;
  if (length < shortest && length > 0.0) {
    tip = Scaled(tip, shortest / length);
  }
  if (length > longest) {
    tip = Scaled(tip, longest / length);
  }
}

struct SpringFrame {
  S3DMatrix global;   // G = Pm · L
  S3DMatrix inverse;  // G⁻¹
  S3DVector root;     // the bone's root in model space
};

// The collision query of one tip: the context's classes, less the
// bone-collider classes the bone excludes.
void PrepareContactQuery(S3DCollisionQuery& query, const S3DModelBoneSpace::CollisionContext& context,
                         const S3DBonePhysicsParameter& p, S3DModelBoneSpace::ContactAccumulator& sum) {
  const uint64_t groups = uint64_t{context.groups} << collisionClassShift;
  query.includeMask = (query.includeMask & ~kPhysicsClassBits) | groups;
  if ((p.ex_flags1 & exFlagExcludeColliders) != 0) {
    const uint64_t excluded = uint64_t{p.ex_flags1 & exFlagColliderIndexMask} << kPhysicsBoneColliderClass;
    query.excludeMask = (query.excludeMask & ~kPhysicsClassBits) | excluded << collisionClassShift;
  }
  sum.radius = float(p.collision_radius);
  query.filter = &S3DModelBoneSpace::AccumulateContact;
  query.userData = &sum;
}

bool Collides(const S3DModelBoneSpace::CollisionContext* context, uint32_t flags) {
  return context != nullptr && context->collider != nullptr && (flags & boneFlagNoCollision) == 0;
}

// The contact of a tip with the context's collider, in model space: the mean
// pushed-out contact from the bone's root and the mean contact normal.
struct TipContact {
  S3DVector pushed;
  S3DVector normal;
};

// Only the frame's matrix and root are read.
bool FindTipContact(const S3DVector& tip, const SpringFrame& frame, const S3DModelBoneSpace::CollisionContext& context,
                    const S3DBonePhysicsParameter& p, TipContact& contact) {
  const S3DVector world = Sum(Applied(frame.global, tip), frame.root);
  const S3DVector centre = Sum(Applied(context.toCollider, world), context.translation);
  S3DCollisionQuery query;
  S3DModelBoneSpace::ContactAccumulator sum;
  PrepareContactQuery(query, context, p, sum);
  context.collider->FindContact(centre, float(p.collision_radius), query);
  if (sum.count == 0) {
    return false;
  }
  const float count = float(sum.count);
  const S3DVector mean{sum.pointSum[0] / count, sum.pointSum[1] / count, sum.pointSum[2] / count};
  contact.pushed = Difference(Applied(context.fromCollider, Difference(mean, context.translation)), frame.root);
  contact.normal = Unit(Applied(context.fromCollider, {sum.normalSum[0], sum.normalSum[1], sum.normalSum[2]}));
  return true;
}

// Pushes the tip out of the context's collider: the tip turns toward the
// mean pushed-out contact (keeping its length), the velocity loses its part
// into the surface and is slowed by friction, and the turn feeds back as a
// push.
void CollideTip(S3DModelBoneSpace::PhysicsState& state, S3DVector& velocity, const SpringFrame& frame,
                const S3DModelBoneSpace::CollisionContext& context, const S3DBonePhysicsParameter& p,
                const S3DMatrix& parentMatrix, double n, double dt) {
  S3DVector& tip = state.tip;
  TipContact contact;
  if (!FindTipContact(tip, frame, context, p, contact)) {
    return;
  }
  const S3DVector turned = Scaled(Unit(Applied(frame.inverse, contact.pushed)), tip.Length());
  const S3DVector change = Difference(turned, tip);
  tip = turned;
  const S3DVector& normal = contact.normal;
  const double into = std::min(-velocity.DotProduct(normal), 0.0);
  const double friction = std::pow(p.frictional_resistance, n);
  velocity = Scaled(Sum(velocity, Scaled(normal, into)), friction);
  const S3DVector push = Applied(parentMatrix, Scaled(change, p.effect * friction / dt));
  velocity = Sum(velocity, push);
  state.contactNormal = normal;
  state.contactCountdown = kPhysicsContactSteps;
  state.contactPush = push;
}

// The tip (in model space, from its root) turned about its root, in the
// plane of the tip and the contact normal, until it reaches the plane through
// the pushed-out contact across the normal: outside a convex collider. A tip
// along the normal cannot be turned so and is kept.
S3DVector RaisedToContact(const S3DVector& tip, const S3DVector& pushed, const S3DVector& normal) {
  const double length = tip.Length();
  const double along = tip.DotProduct(normal);
  const S3DVector across = Difference(tip, Scaled(normal, along));
  const double acrossLength = across.Length();
  const double risen = std::min(pushed.DotProduct(normal), length);
  if (!(acrossLength > 0.0) || !(risen > along)) {
    return tip;
  }
  const double side = std::sqrt(std::max(length * length - risen * risen, 0.0));
  return Sum(Scaled(normal, risen), Scaled(across, side / acrossLength));
}

// The last word of a step, after the cone limit and the matrix rebuilt from
// the tip: a tip the limit turned back into the collider, or one the first
// turn left inside, is raised out of its contact without the limit, so no
// tip ends a step inside a collider. It is tested where the bone now ends:
// from its root, in its parent's frame (the rebuilt matrix turns the rest
// vector onto the tip there, whatever the pose had set). The tip keeps its
// length and only the tip moves: the velocity keeps what the first contact
// made of it. Answers whether the tip moved.
bool SettleTip(S3DVector& tip, const S3DMatrix& parentMatrix, const S3DVector& root,
               const S3DModelBoneSpace::CollisionContext& context, const S3DBonePhysicsParameter& p) {
  SpringFrame frame{parentMatrix, {}, root};
  TipContact contact;
  bool moved = false;
  for (unsigned pass = 0; pass < kPhysicsSettlePasses && FindTipContact(tip, frame, context, p, contact); ++pass) {
    const S3DVector was = Applied(parentMatrix, tip);
    const S3DVector raised = RaisedToContact(was, contact.pushed, contact.normal);
    if (raised.x == was.x && raised.y == was.y && raised.z == was.z) {
      break;
    }
    if (!moved) {
      frame.inverse = InverseOf(parentMatrix);
    }
    tip = Scaled(Unit(Applied(frame.inverse, raised)), tip.Length());
    moved = true;
  }
  return moved;
}

// Keeps the tip inside the cone around the rest direction, narrowed by
// limited_angle × (previous weight)².
void LimitAngle(S3DVector& tip, const S3DVector& restTarget, const S3DBonePhysicsParameter& p,
                const S3DModelBoneSpace* bone) {
  const double length = tip.Length();
  if (p.limited_angle <= 0.0 || !(length > 0.0)) {
    return;
  }
  const double w = bone != nullptr ? bone->m_rPrevPhysicsWeight * bone->m_rPrevPhysicsWeight : 1.0;
  const double theta = (180.0 - p.limited_angle * w) * M_PI / 180.0;
  const S3DVector rest = Unit(restTarget);
  const S3DVector along = Scaled(tip, 1.0 / length);
  const double cosine = along.DotProduct(rest);
  if (!(std::cos(theta) > cosine)) {
    return;
  }
  const S3DVector across = Unit(Difference(along, Scaled(rest, cosine)));
  tip = Scaled(Sum(Scaled(across, std::sin(theta)), Scaled(rest, std::cos(theta))), length);
}

}  // namespace

void S3DModelBoneSpace::SimulatePhysics(const MotionRecord& motion, const S3DBonePhysicsParameter& parameters,
                                        const S3DMatrix& parentMatrix, const S3DVector& parentPosition,
                                        const CollisionContext* context, double dt) {
  if (dt <= kPhysicsLeastStep) {
    ApplyPhysicsTree(parentMatrix);
    return;
  }
  const S3DVector restTarget = SteeredRestTarget(*this, parentMatrix);
  S3DMatrix& local = m_transform.matRotation;
  const bool simulated = (m_nFlags & boneFlagPhysicsMask) == boneFlagPhysics && m_vRestVector.Length() > 0.0;
  const S3DVector origin = Sum(Applied(parentMatrix, LocalPositionOf(*this)), parentPosition);
  if (simulated && StepSpring(m_physState, motion, parameters, parentMatrix, parentPosition, local,
                              LocalPositionOf(*this), m_nFlags, restTarget, context, this, dt)) {
    ApplyTipToMatrix(local, m_vRestVector, m_rPhysicsWeight, m_physState.tip);
    if (Collides(context, m_nFlags) && SettleTip(m_physState.tip, parentMatrix, origin, *context, parameters)) {
      ApplyTipToMatrix(local, m_vRestVector, 1.0, m_physState.tip);
    }
  }
  m_physState.parentMatrix = parentMatrix;
  m_physState.parentPosition = parentPosition;
  const S3DMatrix global = Product(parentMatrix, local);
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(GetChildSpace(i))) {
      child->SimulatePhysics(motion, child->m_physParameter, global, origin, context, dt);
    }
  }
}

bool S3DModelBoneSpace::StepSpring(PhysicsState& state, const MotionRecord& motion, const S3DBonePhysicsParameter& p,
                                   const S3DMatrix& parentMatrix, const S3DVector& parentPosition,
                                   const S3DMatrix& localMatrix, const S3DVector& localPosition, uint32_t flags,
                                   const S3DVector& restTarget, const CollisionContext* context,
                                   S3DModelBoneSpace* bone, double dt) {
  if ((flags & boneFlagPhysicsMask) != boneFlagPhysics) {
    return false;
  }
  const double n = dt * 60.0;
  SpringFrame frame;
  frame.global = Product(parentMatrix, localMatrix);
  frame.root = Sum(Applied(parentMatrix, localPosition), parentPosition);
  frame.inverse = InverseOf(frame.global);
  S3DVector& tip = state.tip;
  S3DVector& velocity = state.velocity;
  const S3DVector motionChange = ParentMotionChange(state, motion, parentMatrix, parentPosition, dt);
  velocity = Sum(velocity, Scaled(Sum(Scaled(motion.acceleration, dt), motionChange), p.effect));
  const S3DVector direction = UnitOr(tip, Unit(restTarget));
  S3DVector localVelocity = Applied(frame.inverse, velocity);
  const double restLength = restTarget.Length();
  const double push = LengthSpring(tip, direction, restLength, p, n);
  const double hardness = std::clamp(p.hardness, 0.0, kPhysicsHardnessCap);
  const double keep = std::pow(1.0 - p.attenuation, dt);
  const double pull = keep * hardness * n;
  localVelocity = Difference(Sum(localVelocity, Scaled(direction, push)),
                             Scaled(Difference(tip, restTarget), pull / dt));
  velocity = Applied(frame.global, localVelocity);
  velocity = Sum(Scaled(Difference(velocity, motion.drift), keep), motion.drift);
  tip = Sum(tip, Applied(frame.inverse, Scaled(velocity, dt)));
  ClampLength(tip, restLength, p);
  if (state.contactCountdown > 0) {
    --state.contactCountdown;
  }
  state.contactPush = {0.0, 0.0, 0.0};
  if (Collides(context, flags)) {
    CollideTip(state, velocity, frame, *context, p, parentMatrix, n, dt);
  }
  LimitAngle(tip, restTarget, p, bone);
  return true;
}

int32_t S3DModelBoneSpace::AccumulateContact(S3DCollisionQuery* query, const float* point, const float* normal,
                                             S3DCollisionEntry* entry, int32_t) {
  auto* sum = static_cast<ContactAccumulator*>(query->userData);
  S3DCollisionWorldTransform world;
  S3DCollision::ComposeWorldTransform(world, *query, entry);
  S3DFloatVector n;
  world.matrix.TransformVector(n, {normal[0], normal[1], normal[2]});
  n.Normalize();
  S3DFloatVector p;
  world.matrix.TransformVector(p, {point[0], point[1], point[2]});
  p = {p.x + world.translation[0], p.y + world.translation[1], p.z + world.translation[2]};
  const float pw[3] = {p.x, p.y, p.z};
  const float nw[3] = {n.x, n.y, n.z};
  ++sum->count;
  for (int i = 0; i < 3; ++i) {
    sum->pointSum[i] += pw[i] + nw[i] * sum->radius;
    sum->normalSum[i] += nw[i];
  }
  return S3DCollisionQuery::filterReject;
}

void S3DModelBoneSpace::ApplyTipToMatrix(S3DMatrix& localMatrix, const S3DVector& rest, double weight,
                                         S3DVector& tip) {
  S3DMatrix rotation;
  rotation.SetRotationBetween(rest, tip);
  const double restLength = rest.Length();
  const double k = restLength > 0.0 ? tip.Length() / restLength : 1.0;
  S3DMatrix stretch = StretchAlong(tip.Length() > kPhysicsLeastTip ? k : 1.0, tip);
  if (weight < kPhysicsFullWeight) {
    Orientation posed;
    posed.SetMatrix(localMatrix);
    const S3DQuaternion a = posed.rotation;
    const S3DQuaternion b = QuaternionOf(rotation);
    S3DQuaternion q{a.q0 * (1.0 - weight) + b.q0 * weight, a.q1 * (1.0 - weight) + b.q1 * weight,
                    a.q2 * (1.0 - weight) + b.q2 * weight, a.q3 * (1.0 - weight) + b.q3 * weight};
    if (std::sqrt(q.q0 * q.q0 + q.q1 * q.q1 + q.q2 * q.q2 + q.q3 * q.q3) >= kPhysicsLeastQuaternion) {
      q.Normalize();
    }
    rotation = MatrixOf(q);
    const S3DVector along = Sum(Scaled(Applied(localMatrix, rest), weight), Scaled(rest, 1.0 - weight));
    stretch = StretchAlong(k * weight + (1.0 - weight), along);
    tip = Applied(Product(stretch, rotation), rest);
  }
  localMatrix = Product(stretch, rotation);
}

void S3DModelBoneSpace::ApplyPhysicsTree(const S3DMatrix& parentMatrix) {
  S3DMatrix& local = m_transform.matRotation;
  if ((m_nFlags & boneFlagPhysics) != 0 && m_vRestVector.Length() > 0.0) {
    ApplyTipToMatrix(local, m_vRestVector, m_rPhysicsWeight, m_physState.tip);
  }
  const S3DMatrix global = Product(parentMatrix, local);
  for (unsigned i = 0; i < GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(GetChildSpace(i))) {
      child->ApplyPhysicsTree(global);
    }
  }
}

}  // namespace ZorvikGL
