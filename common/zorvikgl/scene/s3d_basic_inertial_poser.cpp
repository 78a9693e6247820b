// ZorvikGL::S3DBasicInertialPoser: target bones by name, initialisation and
// the damped-spring step of each tip.
#include "common/zorvikgl/scene/s3d_basic_inertial_poser.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

namespace {

// Below this elapsed time a step only shows its last result again; at or
// below the second the inertial term is left out.
constexpr double kInertialLeastStep = 1e-7;
constexpr double kInertialLeastTermStep = 1e-5;
// The smoothing of the tip velocity reaches half at this step length.
constexpr double kInertialSmoothingTime = 0.05;
constexpr double kInertialSmoothingLimit = 0.5;
// The rates are given per 1/60 s.
constexpr double kInertialRateSteps = 60.0;

S3DVector TipSum(const S3DVector& a, const S3DVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
S3DVector TipDifference(const S3DVector& a, const S3DVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
S3DVector TipScaled(const S3DVector& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
S3DVector TipTimes(const S3DMatrix& m, const S3DVector& v) {
  S3DVector out;
  return m.TransformVector(out, v);
}
S3DMatrix TipProduct(const S3DMatrix& a, const S3DMatrix& b) {
  S3DMatrix out;
  return a.Multiply(out, b);
}
// v normalised; left as it is when its length is 0.
S3DVector TipUnit(const S3DVector& v) {
  const double length = v.Length();
  return length > 0.0 ? TipScaled(v, 1.0 / length) : v;
}

// The turn about from × to that takes from's direction onto to's, in the
// closed form (the general construction through a frame of the axis is left
// for the parallel and opposite cases).
S3DMatrix TipTurn(const S3DVector& from, const S3DVector& to) {
  // The cross product's length is |from|·|to|·sin of the angle between them, which is why sine and
  // cosine are both divided by the product of the lengths further down.
  S3DVector axis;
  from.CrossProduct(axis, to);
  const double sine = axis.Length();
  S3DMatrix out;
  out.SetIdentity();
  // The test is on the unscaled cross product, so vectors of zero or tiny length land here too, as
  // does a NaN because of the negated comparison. Past this point neither divisor can be 0.
  if (!(sine > 1e-8)) {
    out.SetRotationBetween(from, to);
    return out;
  }
  const double lengths = from.Length() * to.Length();
  const double c = from.DotProduct(to) / lengths;
  const double s = sine / lengths;
  const double x = axis.x / sine, y = axis.y / sine, z = axis.z / sine;
  const double v = 1.0 - c;
  // Axis-angle form c·I + (1 − c)·a·aᵀ + s·[a]×. For from (0,0,1) and to (1,0,0) the axis is
  // (0,1,0), c is 0 and s is 1; the rows become (0,0,1), (0,1,0), (−1,0,0), which take (0,0,1) to
  // (1,0,0).
  return {c + v * x * x,     v * x * y - s * z, v * x * z + s * y,  //
          v * x * y + s * z, c + v * y * y,     v * y * z - s * x,  //
          v * x * z - s * y, v * y * z + s * x, c + v * z * z};
}

}  // namespace

S3DBasicInertialPoser::S3DBasicInertialPoser() = default;

S3DBasicInertialPoser::~S3DBasicInertialPoser() = default;

const SSystem::SString* S3DBasicInertialPoser::GetTargetName(unsigned index) const {
  return index < m_arrayNames.GetLength() ? m_arrayNames[index] : nullptr;
}

S3DModelBoneSpace* S3DBasicInertialPoser::GetTargetBone(unsigned index) const {
  return index < m_arrayBones.GetLength() ? m_arrayBones[index] : nullptr;
}

const S3DBasicInertialPoser::BoneState* S3DBasicInertialPoser::GetTargetState(unsigned index) const {
  return index < m_arrayStates.GetLength() ? &m_arrayStates[index] : nullptr;
}

void S3DBasicInertialPoser::SetTargetCount(unsigned count) {
  m_arrayNames.SetLength(count);
  m_arrayBones.SetLength(count);
  m_arrayStates.SetLength(count);
}

// Null without a model or a name, so names may be set before a model is bound; BindModel looks
// them up later.
S3DModelBoneSpace* S3DBasicInertialPoser::Resolve(const SSystem::SString* name) const {
  return m_pModel != nullptr && name != nullptr ? m_pModel->FindBone(name->GetString()) : nullptr;
}

void S3DBasicInertialPoser::SetTargetName(unsigned index, const char16_t* name) {
  if (index >= m_arrayNames.GetLength()) {
    SetTargetCount(index + 1);
  }
  m_arrayNames.SetAt(index, new SSystem::SString(name != nullptr ? name : u""));
  m_arrayBones[index] = Resolve(m_arrayNames[index]);
}

void S3DBasicInertialPoser::BindModel(S3DModelBuffer* model, bool force) {
  // The bone pointers are those found at the last lookup. If the bones of the bound model are
  // replaced while its address stays the same, only force gets past this return and fetches them
  // again.
  if (model == m_pModel && !force) {
    return;
  }
  m_pModel = model;
  const unsigned count = m_arrayNames.GetLength();
  m_arrayBones.SetLength(count);
  m_arrayStates.SetLength(count);
  for (unsigned i = 0; i < count; ++i) {
    m_arrayBones[i] = Resolve(m_arrayNames[i]);
  }
}

void S3DBasicInertialPoser::RequestInitialisation() {
  m_bNeedsInitialisation = true;
  m_rElapsed = 0.0;
}

void S3DBasicInertialPoser::Initialise(const S3DMatrix& itemRotation, const S3DVector& itemPosition) {
  m_bNeedsInitialisation = false;
  // With the time back at 0, the Step that called this goes on into its short branch and writes
  // back the rotations read below, so the initialising step leaves the pose unchanged.
  m_rElapsed = 0.0;
  m_matFrame = itemRotation;
  m_vFrame = itemPosition;
  m_matPreviousFrame = m_matFrame;
  m_vPreviousFrame = m_vFrame;
  m_vReserved[0] = m_vReserved[1] = {0.0, 0.0, 0.0};
  m_arrayStates.SetLength(m_arrayNames.GetLength());
  for (unsigned i = 0; i < m_arrayStates.GetLength() && i < m_arrayBones.GetLength(); ++i) {
    S3DModelBoneSpace* bone = m_arrayBones[i];
    if (bone == nullptr) {
      continue;
    }
    BoneState& state = m_arrayStates[i];
    state = BoneState{};
    bone->GetGlobalTransform(state.previousRotation, state.previousPosition);
    // The tip starts on the handle itself, without any deflection, and the pose just read counts
    // as the previous one, so the first timed step sees only motion made after this.
    state.tip = bone->m_vRestVector;
    state.localRotation = bone->m_transform.matRotation;
  }
}

void S3DBasicInertialPoser::Step(const S3DMatrix& itemRotation, const S3DVector& itemPosition,
                                 const S3DMatrix& rootRotation) {
  if (m_bNeedsInitialisation) {
    Initialise(itemRotation, itemPosition);
  }
  const unsigned count = std::min(m_arrayStates.GetLength(), m_arrayBones.GetLength());
  // The animation may have rewritten the local rotations although no time has passed; putting the
  // last result back keeps the bones from jumping to the bare animated pose. The time is not
  // cleared here, so tiny amounts add up until they make a step.
  if (m_rElapsed < kInertialLeastStep) {
    for (unsigned i = 0; i < count; ++i) {
      if (m_arrayBones[i] != nullptr) {
        m_arrayBones[i]->m_transform.matRotation = m_arrayStates[i].localRotation;
      }
    }
    return;
  }
  // The old frame must be saved before the new one is stored, since StepBone measures the motion
  // between the two.
  m_matPreviousFrame = m_matFrame;
  m_vPreviousFrame = m_vFrame;
  m_matFrame = TipProduct(itemRotation, rootRotation);
  m_vFrame = itemPosition;
  // The exponent is the step's length in sixtieths of a second, which makes damping over a given
  // time independent of the frame rate: attenuation 0.2 gives 0.8 for a step of 1/60 s and 0.8² =
  // 0.64 for one of 1/30 s.
  const double damping = std::pow(1.0 - std::clamp(m_rAttenuation, 0.0, 1.0), kInertialRateSteps * m_rElapsed);
  // A bone listed right after its parent takes the parent's global
  // transformation as the parent's step left it, instead of walking up the
  // chain again: a strand listed root first costs one product per bone.
  const S3DModelBoneSpace* last = nullptr;
  S3DMatrix lastMatrix;
  S3DVector lastPosition;
  for (unsigned i = 0; i < count; ++i) {
    S3DModelBoneSpace* bone = m_arrayBones[i];
    if (bone == nullptr) {
      last = nullptr;
      continue;
    }
    S3DMatrix parentMatrix;
    S3DVector parentPosition;
    ParentTransform(*bone, last, lastMatrix, lastPosition, parentMatrix, parentPosition);
    S3DVector local = bone->m_transform.vPosition;
    local.Add(local, bone->m_vPositionOffset);
    // G holds the animated local rotation, before this bone's own swing. StepBone multiplies its
    // turn onto that rotation, so the animation has to set it afresh before each timed step;
    // otherwise the turns would pile up.
    const S3DMatrix G = TipProduct(parentMatrix, bone->m_transform.matRotation);
    const S3DVector p = TipSum(TipTimes(parentMatrix, local), parentPosition);
    StepBone(m_arrayStates[i], *bone, G, p, m_rElapsed, damping);
    // Written after StepBone, which still reads the animated rotation. The product kept for the
    // children includes the swing, so a child listed later follows its parent; one listed before
    // its parent sees the parent's pose before this step.
    bone->m_transform.matRotation = m_arrayStates[i].localRotation;
    last = bone;
    lastMatrix = TipProduct(parentMatrix, bone->m_transform.matRotation);
    lastPosition = p;
  }
  m_rElapsed = 0.0;
}

void S3DBasicInertialPoser::ParentTransform(const S3DModelBoneSpace& bone, const S3DModelBoneSpace* last,
                                            const S3DMatrix& lastMatrix, const S3DVector& lastPosition,
                                            S3DMatrix& outMatrix, S3DVector& outPosition) {
  S3DScene::Space* parent = bone.GetParentSpace();
  if (last != nullptr && parent == last) {
    outMatrix = lastMatrix;
    outPosition = lastPosition;
    return;
  }
  if (auto* parentBone = vkl_cast<S3DModelBoneSpace>(parent)) {
    parentBone->GetGlobalTransform(outMatrix, outPosition);
    return;
  }
  outMatrix.SetIdentity();
  outPosition = {0.0, 0.0, 0.0};
}

// Works in a frame that has the item's and root's rotation but no item translation. The stored tip
// is carried through the present and the previous pose, the gap between the two gives the velocity
// forced on it, and spring, inertia and damping then update the tip's own velocity. The moved tip
// is held inside the cone, set back to the handle's length and turned into a local rotation.
void S3DBasicInertialPoser::StepBone(BoneState& state, const S3DModelBoneSpace& bone, const S3DMatrix& G,
                                     const S3DVector& p, double dt, double damping) {
  const S3DMatrix& R = m_matFrame;
  const S3DMatrix& Rp = m_matPreviousFrame;
  const S3DMatrix W = TipProduct(R, G);
  const S3DMatrix Wp = TipProduct(Rp, state.previousRotation);
  const S3DVector& handle = bone.m_vRestVector;
  const S3DVector Rxp = TipTimes(R, p);
  const S3DVector current = TipSum(TipTimes(W, state.tip), Rxp);
  const S3DVector rest = TipSum(TipTimes(W, handle), Rxp);
  const S3DVector previous = TipSum(TipTimes(Wp, state.tip), TipTimes(Rp, state.previousPosition));

  S3DVector inertial{0.0, 0.0, 0.0};
  // For very short steps the division by dt would blow up small differences, so the filtered
  // velocity just keeps its value.
  if (dt > kInertialLeastTermStep) {
    const S3DVector u = TipScaled(TipDifference(current, previous), 1.0 / dt);
    // The filter weight grows with the step and stops at 0.5, reached at 0.025 s. For 1/60 s it is
    // 1/3: a bone that starts moving at speed 3 gets a filtered velocity of 1 and an inertial term
    // of −2, a push backward that fades as the motion becomes steady.
    const double J = std::min(dt / kInertialSmoothingTime, kInertialSmoothingLimit);
    state.smoothedVelocity = TipSum(TipScaled(u, J), TipScaled(state.smoothedVelocity, 1.0 - J));
    inertial = TipDifference(state.smoothedVelocity, u);
  }
  const S3DVector oldVelocity = state.velocity;
  // With hardness 0.05 a tip at distance 1 from rest gains a velocity of 3 before damping, which
  // is 0.05 of way in a step of 1/60 s. The position below uses the old velocity, so this gain
  // shows one step later.
  state.velocity = TipScaled(TipSum(TipSum(oldVelocity, TipScaled(TipDifference(rest, current), m_rHardness * kInertialRateSteps)),
                              TipScaled(inertial, m_rEffect)),
                          damping);

  S3DMatrix inverse;
  inverse.Inverse(W);
  S3DVector t = TipTimes(inverse, TipDifference(TipSum(TipScaled(oldVelocity, dt), current), Rxp));
  const double d = t.Length();
  // A tip that falls exactly on the joint has no direction; the previous tip is then kept.
  if (d != 0.0) {
    const S3DVector e = TipUnit(handle);
    const S3DVector n = TipScaled(t, 1.0 / d);
    const double freeAngle = m_rFreeAngle * M_PI / 180.0;
    const double cosine = std::cos(freeAngle);
    const double along = e.DotProduct(n);
    // A smaller cosine means a wider angle. With a free angle of 5° the limit is 0.9962; a tip at
    // 20° has 0.9397, so it is put back to 5° in the plane it shares with the handle.
    if (cosine > along) {
      const S3DVector a = TipUnit(TipDifference(n, TipScaled(e, along)));
      t = TipScaled(TipSum(TipScaled(a, std::sin(freeAngle)), TipScaled(e, cosine)), d);
      const S3DVector w = TipUnit(TipDifference(TipSum(TipTimes(W, t), Rxp), rest));
      // Takes out the velocity along the line from rest to the held tip, in either sense, so that
      // none builds up against the limit. The sideways part stays and lets the tip slide round the
      // cone.
      state.velocity = TipDifference(state.velocity, TipScaled(w, w.DotProduct(state.velocity)));
    }
    state.tip = TipScaled(TipUnit(t), handle.Length());
  }
  // The rotation without this bone's own swing is stored, because the tip is expressed in that
  // frame and the next step carries it through it.
  state.previousRotation = G;
  state.previousPosition = p;
  // Handle and tip are both in the bone's own frame, so the turn is multiplied on the right of the
  // animated rotation.
  state.localRotation = TipProduct(bone.m_transform.matRotation, TipTurn(handle, state.tip));
}

}  // namespace ZorvikGL
