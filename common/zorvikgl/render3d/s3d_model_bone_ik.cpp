// ZorvikGL::S3DModelBoneSpace: inverse kinematics of a bone chain, as
// two-bone steps (a bone and its parent form a triangle with the target)
// walking up from the end bone, two passes in all. Positions and matrices
// are in model space; only local matrices change, and the caller marks the
// model's bone matrices dirty. Cosines formed from rounded products are
// held to [−1, 1] before they reach acos.
#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_bone_math.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"

namespace ZorvikGL {

namespace {

using namespace BoneMath;

// Bend directions count from this squared length (as floats).
constexpr float kIKLeastBendDirection = 1e-7f;
// Twist weights up to this leave the twist alone.
constexpr double kIKLeastTwist = 0.01;
// A rotation's in-plane pair shorter than this has no usable twist.
constexpr double kIKLeastTwistPair = 0.25;
// A rest vector bent less than this (as a cosine) needs no limit.
constexpr double kIKStraight = 0.99999;
// A bend offset this short (squared) gives no elbow plane.
constexpr double kIKLeastBendOffset = 1e-8;
constexpr int kIKPasses = 2;

// v without its component along the unit vector axis.
S3DVector Across(const S3DVector& v, const S3DVector& axis) { return Difference(v, Scaled(axis, v.DotProduct(axis))); }
double ClampCosine(double c) { return std::clamp(c, -1.0, 1.0); }

S3DModelBoneSpace* ParentBone(const S3DModelBoneSpace& bone) {
  return vkl_cast<S3DModelBoneSpace>(bone.GetParentSpace());
}

struct GlobalFrame {
  S3DMatrix matrix;
  S3DVector position;
};

GlobalFrame GlobalOf(S3DModelBoneSpace& bone) {
  GlobalFrame frame;
  bone.GetGlobalTransform(frame.matrix, frame.position);
  return frame;
}

// The effector: the offset carried by the end bone, in model space.
S3DVector EffectorOf(S3DModelBoneSpace& end, const S3DVector& offset) {
  const GlobalFrame frame = GlobalOf(end);
  return Sum(Applied(frame.matrix, offset), frame.position);
}

bool HasIKFlag(const S3DModelBoneSpace& bone, uint32_t flag) { return (bone.m_ikParameter.flags & flag) != 0; }

// The bone's bend direction when it counts.
bool BendDirectionOf(const S3DModelBoneSpace& bone, S3DVector& direction) {
  const S3DModelBoneSpace::IKParameter& ik = bone.m_ikParameter;
  const float length2 = ik.bend_dir_x * ik.bend_dir_x + ik.bend_dir_y * ik.bend_dir_y + ik.bend_dir_z * ik.bend_dir_z;
  direction = {ik.bend_dir_x, ik.bend_dir_y, ik.bend_dir_z};
  return length2 > kIKLeastBendDirection;
}




// Before solving: each bone with the parent-axis flag turns its parent
// about the bend direction so that the effector and the target share the
// plane across it.
void AlignParentAxes(S3DModelBoneSpace& end, const S3DVector& target, const S3DVector& offset, unsigned chainLength) {
  S3DModelBoneSpace* p = &end;
  for (unsigned i = 0;;) {
    S3DModelBoneSpace* u = ParentBone(*p);
    if (u == nullptr) {
      return;
    }
    S3DVector axis;
    if (HasIKFlag(*p, ikFlagParentAxis) && BendDirectionOf(*p, axis)) {
      const S3DFloatVector unit = S3DFloatVector{float(axis.x), float(axis.y), float(axis.z)}.Normalize();
      axis = {unit.x, unit.y, unit.z};
      const GlobalFrame frame = GlobalOf(*u);
      const S3DVector from = Across(Difference(EffectorOf(end, offset), frame.position), axis);
      const S3DVector to = Across(Difference(target, frame.position), axis);
      u->SetGlobalRotationLimited(u->GetIKCosineLimit(), Product(RotationBetween(from, to), frame.matrix));
    }
    if (HasIKFlag(*u, ikFlagTerminate) || ++i >= chainLength) {
      return;
    }
    p = u;
  }
}

}  // namespace

double S3DModelBoneSpace::GetIKCosineLimit() const {
  return HasIKFlag(*this, ikFlagMaxBent) ? std::cos(m_ikParameter.max_bent * M_PI / 180.0) : -1.0;
}

void S3DModelBoneSpace::SolveIK(const S3DVector& target, const S3DMatrix& orientation, const S3DVector& offset,
                                unsigned chainLength, double weight, double twistWeight, double orientationWeight) {
  if (chainLength > 0) {
    AlignParentAxes(*this, target, offset, chainLength);
  }
  for (int pass = 0; pass < kIKPasses && chainLength > 0; ++pass) {
    double wa = weight;
    double wb = twistWeight;
    S3DModelBoneSpace* p = this;
    for (unsigned i = 0;;) {
      S3DModelBoneSpace* q = ParentBone(*p);
      if (q == nullptr || (q->m_nFlags & boneFlagTrackPosition) != 0) {
        break;
      }
      if (SolveIKStep(target, orientation, EffectorOf(*this, offset), q, wa, wb)) {
        OrientToward(orientationWeight, orientation);
        return;
      }
      if (HasIKFlag(*q, ikFlagTerminate)) {
        break;
      }
      wa *= weight;
      wb *= twistWeight;
      if (++i >= chainLength) {
        break;
      }
      p = q;
    }
  }
  OrientToward(orientationWeight, orientation);
}

bool S3DModelBoneSpace::SolveIKStep(const S3DVector& target, const S3DMatrix& orientation, const S3DVector& effector,
                                    S3DModelBoneSpace* q, double weight, double twistWeight) {
  if (q == this) {
    return true;
  }
  const double fold = 1.0 - 2.0 * q->m_ikParameter.weight * weight;
  const double k1 = q->GetIKCosineLimit();
  S3DModelBoneSpace* s = ParentBone(*q);
  if (s == nullptr) {
    q->RotateToward(q->m_vRestVector, target, orientation, k1, twistWeight);
    return true;
  }
  const double k2 = s->GetIKCosineLimit();
  const GlobalFrame upper = GlobalOf(*s);
  S3DMatrix elbowMatrix;
  S3DVector elbow;
  q->GetTransformUnder(s, elbowMatrix, elbow, upper.matrix, upper.position);
  const double a = Difference(elbow, upper.position).Length();
  const double b = Difference(effector, elbow).Length();
  const S3DVector reach = Difference(target, upper.position);
  const double m = reach.Length();
  if (m >= a + b) {
    s->RotateToward(elbow, target, orientation, k2, 0.0);
    q->RotateToward(GlobalOf(*this).position, target, orientation, k1, twistWeight);
    return false;
  }
  if (!(m > 0.0)) {
    // The target sits on the upper bone's root: no triangle to solve.
    return false;
  }
  double x = (b * b - a * a - m * m) / (-2.0 * m);
  double h = std::sqrt(std::max(a * a - x * x, 0.0));
  bool clamped = false;
  if (m < a + b - std::min(a, b) && x < a * fold) {
    x = std::min(a, b) * fold;
    h = std::sqrt(std::max(a * a - x * x, 0.0));
    clamped = true;
  }
  const S3DVector unit = Scaled(reach, 1.0 / m);
  S3DVector bend;
  if (!(HasIKFlag(*q, ikFlagBendDirection) && BendDirectionOf(*q, bend))) {
    const S3DVector offsetAcross = Across(Difference(elbow, upper.position), unit);
    bend = offsetAcross.DotProduct(offsetAcross) < kIKLeastBendOffset
               ? S3DVector{-upper.matrix.m13, -upper.matrix.m23, -upper.matrix.m33}
               : Scaled(offsetAcross, -1.0);
  }
  const S3DMatrix twisted = TwistToward(orientation, upper.matrix, reach, twistWeight);
  const S3DVector plane = Unit(Across(Applied(twisted, bend), unit));
  const S3DVector knee = Difference(Sum(upper.position, Scaled(unit, x)), Scaled(plane, h));
  const bool upperWithin = s->RotateToward(elbow, knee, orientation, k2, 0.0);
  const GlobalFrame moved = GlobalOf(*s);
  const S3DMatrix carry = Product(moved.matrix, InverseOf(upper.matrix));
  const S3DVector carried = Sum(Applied(carry, Difference(effector, upper.position)), moved.position);
  const bool lowerWithin = q->RotateToward(carried, target, orientation, k1, twistWeight);
  return !clamped && upperWithin && lowerWithin;
}

bool S3DModelBoneSpace::RotateToward(const S3DVector& point, const S3DVector& target, const S3DMatrix& orientation,
                                     double cosineLimit, double twistWeight) {
  const GlobalFrame frame = GlobalOf(*this);
  const S3DVector toTarget = Difference(target, frame.position);
  const S3DMatrix turned = Product(RotationBetween(Difference(point, frame.position), toTarget), frame.matrix);
  return SetGlobalRotationLimited(cosineLimit, TwistToward(orientation, turned, toTarget, twistWeight));
}

S3DMatrix S3DModelBoneSpace::TwistToward(const S3DMatrix& orientation, const S3DMatrix& matrix,
                                         const S3DVector& direction, double weight) {
  if (weight <= kIKLeastTwist) {
    return matrix;
  }
  S3DMatrix frame;
  frame.SetIdentity();
  frame.RotateToDirection(direction);
  const S3DMatrix a = Product(frame, orientation);
  const S3DMatrix c = Product(frame, matrix);
  double cA = a.m11 + a.m22, sA = a.m21 - a.m12;
  double cC = c.m11 + c.m22, sC = c.m21 - c.m12;
  const double lengthA = std::sqrt(cA * cA + sA * sA);
  const double lengthC = std::sqrt(cC * cC + sC * sC);
  if (lengthA < kIKLeastTwistPair || lengthC < kIKLeastTwistPair) {
    return matrix;
  }
  cA /= lengthA, sA /= lengthA, cC /= lengthC, sC /= lengthC;
  double cosine = ClampCosine(cC * cA + sC * sA);
  double sine = cC * sA - sC * cA;
  if (weight < 1.0) {
    cosine = 1.0 - (1.0 - cosine) * weight;
    sine = std::copysign(std::sqrt(std::max(1.0 - cosine * cosine, 0.0)), sine);
  }
  const S3DMatrix twist{cosine, -sine, 0.0, sine, cosine, 0.0, 0.0, 0.0, 1.0};
  return Product(Product(Product(InverseOf(frame), twist), frame), matrix);
}

void S3DModelBoneSpace::OrientToward(double weight, const S3DMatrix& orientation) {
  if (weight <= 0.0) {
    return;
  }
  S3DModelBoneSpace* parent = ParentBone(*this);
  const S3DMatrix wanted = parent != nullptr ? Product(InverseOf(GlobalOf(*parent).matrix), orientation) : orientation;
  S3DMatrix& local = m_transform.matRotation;
  local = MatrixOf(S3DQuaternion::Slerp(QuaternionOf(local), QuaternionOf(wanted), weight));
}

bool S3DModelBoneSpace::SetGlobalRotationLimited(double cosineLimit, const S3DMatrix& wanted) {
  S3DModelBoneSpace* parent = ParentBone(*this);
  S3DMatrix& local = m_transform.matRotation;
  local = parent != nullptr ? Product(InverseOf(GlobalOf(*parent).matrix), wanted) : wanted;
  const S3DVector rest = Unit(m_vRestVector);
  const double bend = ClampCosine(rest.DotProduct(Unit(Applied(local, rest))));
  const double limit = ClampCosine(cosineLimit);
  if (!(limit > bend && bend < kIKStraight)) {
    return true;
  }
  const double share = std::acos(limit) / std::acos(bend);
  local = MatrixOf(S3DQuaternion::Slerp({1.0, 0.0, 0.0, 0.0}, QuaternionOf(local), share));
  return false;
}

}  // namespace ZorvikGL
