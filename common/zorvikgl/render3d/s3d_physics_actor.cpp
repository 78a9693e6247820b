/*
 * Advances one rigid body by a time step and works out its velocity and spin after a contact.
 * Integrate saves the old state and then moves the body; the collision step later compares the two
 * states. Respond changes velocity and spin but not position. Spin is kept as an axis and a speed,
 * and added spin goes through AddAngularVelocity. RespondPair runs Respond once from each side,
 * using the velocities from before either ran.
 */
#include "common/zorvikgl/render3d/s3d_physics_actor.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DPhysicsScene::Actor, "ZorvikGL::S3DPhysicsScene::Actor", S3DPhysicsScene::Object)

using namespace s3d_float_ops;

S3DPhysicsScene::Actor::Actor(ZGLObject* owner)
    : m_pOwner(owner),
      m_pMaterial(&defaultMaterial),
      m_position{},
      m_previousPosition{},
      m_velocity{},
      m_previousVelocity{},
      m_orientation{1, 0, 0, 0},
      m_previousOrientation{1, 0, 0, 0},
      m_rotationAxis{1, 0, 0},
      m_angularSpeed(0),
      m_scale{1, 1, 1},
      m_pSpheres(nullptr),
      m_nSphereCount(0) {}

S3DPhysicsScene::Actor::~Actor() = default;

bool S3DPhysicsScene::Actor::AcceptContact(S3DCollisionQuery& query, Object*, const float*, const float*,
                                           S3DCollisionEntry* entry, int32_t) {
  return query.TestEntryClass(entry, 0x41) != 0;
}

bool S3DPhysicsScene::Actor::OnContact(Object*, const S3DVector&, const float*, float) { return false; }

void S3DPhysicsScene::Actor::ApplyEnvironment(Environment&) {}

void S3DPhysicsScene::Actor::Integrate(const Environment& environment, float dt) {
  if (m_pMaterial == nullptr) {
    return;
  }
  Environment e = environment;
  ApplyEnvironment(e);
  // Saved before anything moves, because the collision step sweeps the spheres from this position
  // and orientation to the new ones.
  m_previousPosition = m_position;
  m_previousVelocity = m_velocity;
  m_previousOrientation = m_orientation;

  const S3DFloatVector gravity = FromArray(e.gravity), flow = FromArray(e.flow);
  m_velocity = Plus(m_velocity, Times(gravity, dt));
  // k is the share of the velocity relative to the flow that is left after one unit of time;
  // raising it to dt makes the decay independent of the step size. With weight 1 and density times
  // volume 1, k is 0.5: one step of 1 leaves half, and two steps of 0.5 leave about 0.707 each,
  // again half.
  const float denominator = m_pMaterial->weight + e.density * m_pMaterial->volume;
  const float k = denominator > 0 ? m_pMaterial->weight / denominator : 1.0f;
  const float E = float(std::pow(double(k), double(dt)));
  m_velocity = Plus(Times(Minus(m_velocity, flow), E), flow);
  m_angularSpeed *= E;

  if ((m_pMaterial->flags & noMove) == 0) {
    m_position.x += double(m_velocity.x) * dt;
    m_position.y += double(m_velocity.y) * dt;
    m_position.z += double(m_velocity.z) * dt;
  }
  if ((m_pMaterial->flags & noRotation) != 0) {
    return;
  }
  // The turn (c, s * a) takes half the angle, as quaternions do, and is multiplied on the left of
  // the orientation, so m_rotationAxis is a world axis. Normalizing afterwards keeps rounding
  // errors from building up over many steps.
  const double h = double(dt) * m_angularSpeed * 0.5;
  S3DFloatVector a = m_rotationAxis;
  a.Normalize();
  const float c = float(std::cos(h)), s = float(std::sin(h));
  const S3DFloatQuaternion q = m_orientation;
  m_orientation.q0 = c * q.q0 - s * (a.x * q.q1 + a.y * q.q2 + a.z * q.q3);
  m_orientation.q1 = c * q.q1 + s * (a.x * q.q0 + a.y * q.q3 - a.z * q.q2);
  m_orientation.q2 = c * q.q2 + s * (a.y * q.q0 + a.z * q.q1 - a.x * q.q3);
  m_orientation.q3 = c * q.q3 + s * (a.z * q.q0 + a.x * q.q2 - a.y * q.q1);
  m_orientation.Normalize();
}

S3DFloatVector S3DPhysicsScene::Actor::RotationVelocity(const S3DFloatVector& r) const {
  // The turn of r by one degree about the axis (Rodrigues), scaled to the
  // angular speed: close to (speed × axis) × r.
  const double angle = 0.017453292519943295;
  S3DFloatVector a = m_rotationAxis;
  a.Normalize();
  const float c = float(std::cos(angle)), s = float(std::sin(angle));
  const S3DFloatVector turned = Plus(Plus(Times(r, c), Times(Cross(a, r), s)), Times(a, a.DotProduct(r) * (1 - c)));
  return Times(Minus(turned, r), float(m_angularSpeed * (180.0 / 3.14159265358979323846)));
}

// Works relative to the other body, whose velocity is added back last. With n = (0, 1, 0), v = (3,
// -2, 0), factor 1, elasticity 0.5, f = 0.25 and the other body still, the result is (2.25, 1, 0).
void S3DPhysicsScene::Actor::RespondWithoutRotation(const S3DFloatVector& n, const S3DFloatVector& other,
                                                    float factor) {
  const Material& m = *m_pMaterial;
  const S3DFloatVector v = Minus(m_velocity, other);
  const float g = n.DotProduct(v);
  if (g > 0) {
    return;
  }
  const float f = std::min(1.0f, std::max(0.0f, std::min(-g * m.weight / m.stillFriction, 1.0f) * m.resistance));
  m_velocity = Plus(Minus(Times(Minus(v, Times(n, g)), 1 - f), Times(n, factor * m.elasticity * g)), other);
}

void S3DPhysicsScene::Actor::Respond(const S3DVector& point, const float* normal, const float* otherVelocity,
                                     float factor) {
  if (m_pMaterial == nullptr) {
    return;
  }
  const S3DFloatVector n = FromArray(normal), V0 = FromArray(otherVelocity);
  if ((m_pMaterial->flags & noRotation) != 0) {
    RespondWithoutRotation(n, V0, factor);
    return;
  }
  const Material& mat = *m_pMaterial;
  const S3DFloatVector r = {float(point.x - m_position.x), float(point.y - m_position.y), float(point.z - m_position.z)};
  const float lever = float(r.Length());
  const S3DFloatVector rHat = lever >= 1e-5f ? Times(r, 1 / lever) : r;
  // For a positive rot_weight at least one of the two is 1: 0.5 gives k1 = 0.5 and k2 = 1, while 4
  // gives k1 = 1 and k2 = 0.25.
  const float k1 = std::min(mat.rot_weight, 1.0f), k2 = std::min(1 / mat.rot_weight, 1.0f);

  S3DFloatVector w = RotationVelocity(r);
  const S3DFloatVector v = Minus(m_velocity, V0);
  const S3DFloatVector c = Plus(v, w);
  // Tests the velocity of the contact point, not of the centre: spin can drive the point into the
  // surface while the body itself moves away. So R below can be positive although K is negative.
  const float K = n.DotProduct(c);
  if (K >= 0) {
    return;
  }
  const S3DFloatVector momentum = Plus(Times(v, mat.weight), Times(w, mat.weight * k1));
  const S3DFloatVector sliding = Minus(c, Times(n, K));
  const float f =
      std::min(1.0f, std::max(0.0f, std::min(-n.DotProduct(momentum) / mat.stillFriction, 1.0f) * mat.resistance));
  const float x = factor * mat.elasticity;
  S3DFloatVector J = Times(momentum, x);

  const float R = n.DotProduct(v), S = n.DotProduct(w);
  const S3DFloatVector s = Minus(v, Times(n, R));
  if (R < 0) {
    m_velocity = Plus(Plus(Times(s, 1 - f), Times(n, -R * x * k1)), V0);
    w = Minus(Minus(Times(n, S), Times(s, f * k2)), Times(n, R * x * k2));
    J = Minus(J, Times(n, R * x));
  }
  const float nJ = n.DotProduct(J);
  if (nJ < 0) {
    S3DFloatVector vHat = v;
    vHat.Normalize();
    const float along = rHat.DotProduct(vHat);
    // Sine of the angle between lever and velocity: a hit straight along the lever adds no spin
    // here. The max guards the root when rounding lifts along above 1.
    const float sigma = float(std::sqrt(std::max(0.0, 1.0 - double(along) * along)));
    w = Plus(w, Times(n, sigma * -nJ * k2));
  }
  m_velocity = Minus(m_velocity, Times(sliding, f));
  m_angularSpeed = std::fabs(rHat.DotProduct(m_rotationAxis)) * x * m_angularSpeed;

  const S3DFloatVector a = Cross(r, w);
  const double aLength = a.Length();
  // Passing this test also means that lever, the divisor below, is not zero.
  if (aLength > 1e-5) {
    const S3DFloatVector axis = Times(a, float(1 / aLength));
    AddAngularVelocity(float(w.Length() / lever), &axis.x);
  } else {
    const float unitX[3] = {1, 0, 0};
    AddAngularVelocity(0, unitX);
  }
}

// Spins add as vectors of axis times speed: 3 about x and 4 about y give 5 about (0.6, 0.8, 0).
// When the sum nearly cancels, the axis falls back to x so that it keeps unit length.
void S3DPhysicsScene::Actor::AddAngularVelocity(float speed, const float* axis) {
  S3DFloatVector a = FromArray(axis);
  a.Normalize();
  const S3DFloatVector omega = Plus(Times(m_rotationAxis, m_angularSpeed), Times(a, speed));
  const double length = omega.Length();
  if (length > 1e-5) {
    m_angularSpeed = float(length);
    m_rotationAxis = Times(omega, float(1 / length));
  } else {
    m_angularSpeed = 0;
    m_rotationAxis = {1, 0, 0};
  }
}

void S3DPhysicsScene::Actor::RespondPair(S3DPhysicsScene& scene, Actor* other, const S3DVector& point,
                                         const float* normal) {
  SSystem::SCriticalSection::Scope hold(scene.GetLock());
  if (std::find(m_touched.begin(), m_touched.end(), other) != m_touched.end()) {
    return;
  }
  m_touched.Add(other);
  other->m_touched.Add(this);
  if (m_pMaterial == nullptr || other->m_pMaterial == nullptr) {
    return;
  }
  const float c = m_pMaterial->weight / (m_pMaterial->weight + other->m_pMaterial->weight);
  // Both velocities are copied because the first Respond changes m_velocity, and the second must
  // see the value from before the contact.
  const S3DFloatVector before = m_velocity;
  const S3DFloatVector otherBefore = other->m_velocity;
  // Respond multiplies in the actor's own elasticity, so the factor carries the other's. With
  // weights 3 and 1 and elasticities of 1, the heavier body gets 0.5 and the lighter 1.5.
  Respond(point, normal, &otherBefore.x, 2 * (1 - c) * other->m_pMaterial->elasticity);
  const float opposite[3] = {-normal[0], -normal[1], -normal[2]};
  other->Respond(point, opposite, &before.x, 2 * c * m_pMaterial->elasticity);
}

S3DFloatMatrix& S3DPhysicsScene::Actor::GetScaledRotation(S3DFloatMatrix& out,
                                                          const S3DFloatQuaternion& orientation) const {
  orientation.ToMatrix(out);
  const float scale[3] = {m_scale.x, m_scale.y, m_scale.z};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Scaling columns stretches along the body's own axes; scaling rows would stretch along the
      // world's.
      out.At(row, column) *= scale[column];
    }
  }
  return out;
}

}  // namespace ZorvikGL
