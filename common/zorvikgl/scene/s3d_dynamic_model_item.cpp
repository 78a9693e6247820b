// ZorvikGL::S3DDynamicModelItem: the animated model item's per-frame work
// (animators, bone physics after the item's motion, marker collision) and
// its locked drawing.
#include "common/zorvikgl/scene/s3d_dynamic_model_item.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_critical_section.h"
#include "common/system/s_synchronism.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_pose_animator.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

// Carries an animated model through a frame in three stages: Update advances the animators and
// gathers elapsed milliseconds, PrepareFrame poses the bones and steps their physics through
// UpdateBones, and Render refreshes the bone matrices if they are dirty. The gathered time links
// the first stage to the second, and the model's dirty flag links the second to the third. Between
// physics steps the item remembers its current and previous placement, whose difference drives
// sway and drift. SetModel and ReadObject both finish in AdoptModel, which ties the model buffer
// to this item; ReleaseModel undoes that tie.
ZGL_IMPLEMENT_DYNCREATE(S3DDynamicModelItem, "ZorvikGL::S3DDynamicModelItem", S3DScene::ModelItem,
                        s3dNewDynamicModelItem)

namespace {

// Collision classes of the bone collision while the bones test it
// themselves (5 and 16–31), while it is registered in the scene's collision
// (5), every class, and the classes the bones test in the scene's
// collision (5 and 16–21).
constexpr uint32_t kDynamicBoneOwnClasses = 0x20u | 0xFFFF0000u;
constexpr uint32_t kDynamicBoneSceneClasses = 0x20u;
constexpr uint32_t kDynamicAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kDynamicSceneGroups = 0x20u | 0x3F0000u;
// Bone-collider markers take the classes from 16 on.
constexpr int32_t kDynamicBoneClassBase = 16;
// Marker kinds BuildCollisionModel can add.
constexpr uint32_t kDynamicMarkerKinds = 0x1F;
// The longest physics step, seconds; and the shortest warm-up step.
constexpr double kDynamicLongestStep = 0.1;
constexpr double kDynamicShortestWarmUp = 0.001;
// Mask bits below the collision classes.
constexpr uint64_t kDynamicOwnerBits = (uint64_t{1} << collisionClassShift) - 1;

S3DMatrix DynamicIdentity() {
  S3DMatrix identity;
  identity.SetIdentity();
  return identity;
}

// Replaces the class bits and keeps the lower bits of the old mask. The classes are widened to 64
// bits before the shift, as the upper ones would be lost in 32.
void SetClasses(S3DCollision& collision, uint32_t classes) {
  collision.m_nMask = (collision.m_nMask & kDynamicOwnerBits) | uint64_t{classes} << collisionClassShift;
}

}  // namespace

// Only the prepare flag is raised here; the update flag waits for AdoptModel to see a model
// buffer.
S3DDynamicModelItem::S3DDynamicModelItem() {
  m_matCurrent.SetIdentity();
  m_matPrevious.SetIdentity();
  m_flags |= flagPrepareFrame;
  m_nRenderClass = S3DScene::classDynamicItem1;
}

// During destruction a virtual call reaches this class's versions, so an override of ReleaseModel
// in a derived class does not run from here.
S3DDynamicModelItem::~S3DDynamicModelItem() { ReleaseModel(); }

const char* S3DDynamicModelItem::GetClassName() const { return "ZorvikGL::S3DDynamicModelItem"; }

// Null both for no model and for a model of another kind, which is why the methods below test this
// result and not m_pModel.
S3DModelBuffer* S3DDynamicModelItem::GetModelBuffer() const {
  return m_pModel != nullptr ? vkl_cast<S3DModelBuffer>(m_pModel) : nullptr;
}

int S3DDynamicModelItem::LockAnimators() { return LockScene(SSystem::WAIT_INFINITE); }

void S3DDynamicModelItem::UnlockAnimators() { UnlockScene(); }

// ---- per frame

void S3DDynamicModelItem::Update(S3DScene* scene, uint32_t elapsedMs) {
  S3DModelBuffer* model = GetModelBuffer();
  if (m_bAnimate != 0 && model != nullptr) {
    LockAnimators();
    const bool animated = AdvanceAnimators(elapsedMs);
    // Physics can move the bones with no animator running, so physics bones alone are enough to
    // report a change. At this point the animators have only been advanced; they are applied to
    // the bones later, in UpdateBones.
    if (animated || HasPhysicsBones(model)) {
      NotifyPoseUpdated();
      if (scene != nullptr) {
        scene->NotifyChanged();
      }
    }
    UnlockAnimators();
  }
  // The clock runs apart from m_bAnimate, so physics keeps its time while animation is switched
  // off.
  if (m_bPhysicsClock != 0 && elapsedMs != 0) {
    // Held at the top rather than wrapped: frames never prepared for a
    // long time still count as the longest step.
    m_nElapsed = elapsedMs > UINT32_MAX - m_nElapsed ? UINT32_MAX : m_nElapsed + elapsedMs;
    if (scene != nullptr) {
      scene->NotifyChanged();
    }
  }
}

void S3DDynamicModelItem::PrepareFrame(S3DScene*) {
  if (S3DModelBuffer* model = GetModelBuffer()) {
    UpdateBones(model);
  }
}

void S3DDynamicModelItem::UpdateBones(S3DModelBuffer* model) {
  if (model == nullptr) {
    return;
  }
  // The scene lock outside the model's, as everywhere: a thread that draws
  // under the scene's frame lock and this one cannot wait for each other.
  LockAnimators();
  {
    SSystem::SCriticalSection::Scope lock(model->m_csLock);
    // The root is put back to neutral before the animators run, so that what they write to it
    // holds for this frame only and does not add up. Doing this after them would erase their work.
    S3DModelBoneSpace& root = model->GetRootTransform();
    root.m_transform.matRotation.SetIdentity();
    root.m_transform.vPosition = {0.0, 0.0, 0.0};
    root.m_vPositionOffset = {0.0, 0.0, 0.0};
    model->GetBoneRoot().ResetPhysicsWeight();
    ApplyAnimators(model);
    if (HasPhysicsBones(model)) {
      SimulatePhysics(model);
      // The request is served after the ordinary step. ResetPhysics takes both locks again on the
      // same thread, so each has to allow re-entry. The flag is cleared first, and the warm-up
      // comes last so that it starts from the rest state.
      if (m_bResetRequest != 0) {
        m_bResetRequest = 0;
        ResetPhysics();
        WarmUp(model);
      }
    }
    // Cleared even when there are no physics bones, so time gathered without them is not charged
    // to a later step. It also discards the value that WarmUp left behind.
    m_nElapsed = 0;
  }
  UnlockAnimators();
}

// A step longer than the longest one counts as the longest (a step is cut
// to it anyway), so the milliseconds always fit; no length counts as the
// shortest.
void S3DDynamicModelItem::WarmUp(S3DModelBuffer* model) {
  const double length =
      m_rWarmUpStep > kDynamicShortestWarmUp ? std::min(m_rWarmUpStep, kDynamicLongestStep) : kDynamicShortestWarmUp;
  for (uint32_t step = 0; step < m_nWarmUpSteps && GetModelBuffer() != nullptr; ++step) {
    // Steps are counted in whole milliseconds: 0.033 gives 33, and 0.2 is first cut to 0.1 and
    // gives 100. Ten steps of 0.033 thus settle the bones over 0.33 s. SimulatePhysics reads this
    // field but does not clear it, so it is set anew for each step.
    m_nElapsed = uint32_t(std::lround(length * 1000.0));
    SimulatePhysics(model);
  }
}

bool S3DDynamicModelItem::HasPhysicsBones(S3DModelBuffer* model) const {
  return model != nullptr && model->m_fPhysicsBone;
}

void S3DDynamicModelItem::ApplyAnimators(S3DModelBuffer* model) {
  LockAnimators();
  // The base class has to be named: a plain call would find this method again and never end.
  S3DPoseAnimatorSet::ApplyAnimators(model);
  UnlockAnimators();
}

// ---- physics

void S3DDynamicModelItem::MeasureFrame(S3DModelBuffer* model, S3DMatrix& matrix, S3DVector& position) {
  // Starts from the item's global placement and adds the root transform that the animators may
  // have set, so movement animated on the root counts as motion of the item.
  GetGlobalTransformation(&matrix, &position);
  const S3DModelBoneSpace& root = model->GetRootTransform();
  S3DVector local;
  root.m_transform.vPosition.Add(local, root.m_vPositionOffset);
  S3DVector moved;
  matrix.TransformVector(moved, local);
  position.Add(position, moved);
  // Comes after the offset has been transformed, because that offset is expressed in the item's
  // frame, before the root's own rotation.
  matrix.MultiplyMatrix(root.m_transform.matRotation);
}

void S3DDynamicModelItem::TakeFrame(const S3DMatrix& matrix, const S3DVector& position) {
  // Only the stored frame is altered. The measured matrix stays complete, and SimulatePhysics goes
  // on using it for scene collision and for turning the drift into model space.
  m_matCurrent = (m_nPhysicsFlags & physicsIgnoreRotation) != 0 ? DynamicIdentity() : matrix;
  position.Multiply(m_rMotionScale, m_vCurrent);
}

void S3DDynamicModelItem::ResetPhysics() {
  S3DModelBuffer* model = GetModelBuffer();
  if (model == nullptr) {
    return;
  }
  LockAnimators();
  {
    SSystem::SCriticalSection::Scope lock(model->m_csLock);
    S3DMatrix matrix;
    S3DVector position;
    MeasureFrame(model, matrix, position);
    TakeFrame(matrix, position);
    // With previous equal to current, the jump that led here is not seen as movement. An item that
    // then stands still gives a motion of zero in the warm-up steps.
    m_matPrevious = m_matCurrent;
    m_vPrevious = m_vCurrent;
    model->GetBoneRoot().ResetPhysics();
  }
  UnlockAnimators();
}

// Starts from an empty collision, as markers would otherwise gather with each rebuild. The owner
// tag is the same base pointer that BuildCollisionModel puts on the collision mesh, so both name
// this item in the same way. A result of 0 means that no marker was added, and both callers then
// leave the collision out.
unsigned S3DDynamicModelItem::RebuildBoneCollision(S3DModelBuffer* model, uint32_t classes, uint32_t* bits) {
  m_collisionBone.ClearBuffer();
  m_collisionBone.ResetTransformation();
  m_collisionBone.m_pOwnerTag = static_cast<S3DPhysicsScene::Object*>(this);
  SetClasses(m_collisionBone, classes);
  return model->AddMarkerColliders(&m_collisionBone, int32_t(markerBoneCollider), nullptr, kDynamicBoneClassBase,
                                   bits);
}

// The frame F turns the motion onto +z, so its rows are the side, up and
// forward axes of the motion; the sideways swing goes along the first two.
S3DVector S3DDynamicModelItem::SwayedMotion(const S3DVector& motion, double distance) const {
  S3DMatrix frame = DynamicIdentity();
  frame.RotateToDirection(motion);
  // The sway follows the distance travelled, not time, so an item at rest does not swing. With the
  // default periods and amplitudes and 1.25 travelled, the first swing is sin(2π × 1.25 / 5) × 1.0
  // = 1 times the step's distance and the second sin(2π × 1.25 / 3) × 1.5 = 0.75 times.
  const double phase = m_rTravelled * 2.0 * M_PI;
  const double side[2] = {std::sin(phase / m_rSwayPeriod[0]) * m_rSwayAmplitude[0] * distance,
                          std::sin(phase / m_rSwayPeriod[1]) * m_rSwayAmplitude[1] * distance};
  return {frame.m11 * side[0] + frame.m21 * side[1] + frame.m31 * distance,
          frame.m12 * side[0] + frame.m22 * side[1] + frame.m32 * distance,
          frame.m13 * side[0] + frame.m23 * side[1] + frame.m33 * distance};
}

void S3DDynamicModelItem::SimulatePhysics(S3DModelBuffer* model) {
  if (model == nullptr) {
    return;
  }
  const S3DVector zero{0.0, 0.0, 0.0};
  S3DModelBoneSpace::CollisionContext context{};
  const S3DModelBoneSpace::CollisionContext* collide = nullptr;
  // The flag is tested first so that, with scene collision on, the rebuild is skipped and the bone
  // collision stays as AddCollisionGeometry filled it.
  if ((m_nPhysicsFlags & physicsSceneCollision) == 0 &&
      RebuildBoneCollision(model, kDynamicBoneOwnClasses, nullptr) != 0) {
    // The item's own markers are tested in model space, so both transforms are the identity.
    context = {&m_collisionBone, kDynamicAllClasses, DynamicIdentity(), DynamicIdentity(), zero};
    collide = &context;
  }
  // The last frame must be saved before TakeFrame overwrites it below.
  m_matPrevious = m_matCurrent;
  m_vPrevious = m_vCurrent;
  S3DMatrix world;
  S3DVector position;
  MeasureFrame(model, world, position);
  if ((m_nPhysicsFlags & physicsSceneCollision) != 0) {
    S3DScene::Space* parent = GetParentSpace();
    S3DScene* scene = parent != nullptr ? parent->GetScene() : nullptr;
    collide = nullptr;
    // Scene collision needs a scene: for an item outside one the pointer stays null and the step
    // runs without collision. The context takes the measured world frame, not the scaled position
    // that TakeFrame stores.
    if (scene != nullptr) {
      S3DMatrix inverse;
      inverse.Inverse(world);
      context = {scene, kDynamicSceneGroups, world, inverse, position};
      collide = &context;
    }
  }
  TakeFrame(world, position);
  // After 250 ms the step is still only 0.1 s long. The motion is not shortened with it.
  const double dt = std::min(m_nElapsed * 0.001, kDynamicLongestStep);
  S3DVector motion;
  m_vCurrent.Subtract(motion, m_vPrevious);
  const double distance = motion.Length();
  m_rTravelled += distance;
  if ((m_nPhysicsFlags & physicsSway) != 0) {
    motion = SwayedMotion(motion, distance);
  }
  S3DVector drift = m_vDriftVelocity;
  // Also keeps the division below from meeting a dt of zero; without elapsed time the stored drift
  // velocity is used.
  if (m_nElapsed != 0) {
    S3DMatrix inverse;
    inverse.Inverse(world);
    S3DVector scaled;
    // The drift points against the motion. With the default factor 0.25, a motion of (0, 0, 1) in
    // 50 ms gives −0.25 / 0.05 = −5, so (0, 0, −5) in the scene before it is turned into the
    // model's frame.
    motion.Multiply(-m_rDriftFactor / dt, scaled);
    inverse.TransformVector(drift, scaled);
  }
  const S3DModelBoneSpace::MotionRecord record{m_matCurrent, m_vCurrent, m_matPrevious,
                                               m_vPrevious,  m_vAcceleration, drift};
  S3DModelBoneSpace& root = model->GetBoneRoot();
  root.SimulatePhysics(record, root.m_physParameter, DynamicIdentity(), zero, collide, dt);
  model->m_fDirtyBoneMatrix = true;
}

// ---- collision

void S3DDynamicModelItem::BuildCollisionModel() {
  ModelItem::BuildCollisionModel();
  S3DModelBuffer* model = GetModelBuffer();
  const uint32_t kinds = m_nMarkerKinds & kDynamicMarkerKinds;
  if (kinds == 0 || model == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(model->m_csLock);
  S3DCollision& mesh = GetCollisionMesh();
  mesh.m_pOwnerTag = static_cast<S3DPhysicsScene::Object*>(this);
  mesh.m_nMask = GetCollisionMask();
  // Stops once no higher bit is left: for kinds 0x12 it adds kinds 1 and 4 and ends at 5. The mask
  // above leaves five bits at most, so the shift stays far below the word's width.
  for (int32_t kind = 0; (kinds >> kind) != 0; ++kind) {
    if (((kinds >> kind) & 1) != 0) {
      model->AddMarkerColliders(&mesh, kind, nullptr, 0, nullptr);
    }
  }
  m_bCollisionBuilt = true;
}

void S3DDynamicModelItem::AddCollisionGeometry(S3DScene* scene, S3DRenderBufferInterface* collision) {
  ModelItem::AddCollisionGeometry(scene, collision);
  S3DModelBuffer* model = GetModelBuffer();
  auto* mesh = collision != nullptr ? vkl_cast<S3DCollision>(collision) : nullptr;
  if ((m_nPhysicsFlags & physicsSceneCollision) == 0 || model == nullptr || mesh == nullptr) {
    return;
  }
  uint32_t classes = 0;
  unsigned count = 0;
  {
    // The model's lock covers only the reading of the markers and is released before the scene's
    // collision is extended.
    SSystem::SCriticalSection::Scope lock(model->m_csLock);
    count = RebuildBoneCollision(model, kDynamicBoneSceneClasses, &classes);
  }
  if (count != 0) {
    SetClasses(*mesh, classes);
    mesh->AddCollider(&m_collisionBone, nullptr, 0);
  }
}

// ---- drawing and the model

int S3DDynamicModelItem::Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  S3DModelBuffer* model = GetModelBuffer();
  if (model == nullptr) {
    return ModelItem::Render(scene, context, a, b);
  }
  // Held over the draw too: the model refreshes dirty matrices itself while
  // it draws, which must not meet a physics step.
  SSystem::SCriticalSection::Scope lock(model->m_csLock);
  if (model->m_fDirtyBoneMatrix) {
    model->UpdateBoneMatrices();
  }
  return ModelItem::Render(scene, context, a, b);
}

void S3DDynamicModelItem::SetModel(S3DVertexBufferInterface* model) {
  // Has to be read before the base class replaces the model, or AdoptModel could not tell which
  // buffer to let go.
  S3DModelBuffer* previous = GetModelBuffer();
  ModelItem::SetModel(model);
  AdoptModel(previous);
}

int S3DDynamicModelItem::ReadObject(SSystem::SFileInterface* file) {
  S3DModelBuffer* previous = GetModelBuffer();
  if (ModelItem::ReadObject(file) != 0) {
    return 1;
  }
  AdoptModel(previous);
  return 0;
}

void S3DDynamicModelItem::AdoptModel(S3DModelBuffer* previous) {
  S3DModelBuffer* buffer = GetModelBuffer();
  // Setting the same buffer again skips the release and simply renews the attachment.
  if (previous != buffer) {
    ReleaseModelBuffer(previous);
  }
  if (buffer == nullptr) {
    // The prepare flag may stay raised, since PrepareFrame does nothing without a model buffer.
    m_flags &= ~flagUpdate;
    return;
  }
  m_flags |= flagUpdate | flagPrepareFrame;
  buffer->m_refItem.Attach(static_cast<S3DScene::Item*>(this));
}

void S3DDynamicModelItem::ReleaseModelBuffer(S3DModelBuffer* model) {
  // Detaches only while the model still points here. If another item has taken the same model in
  // the meantime, its attachment is left alone.
  if (model != nullptr && model->m_refItem.GetTarget() == static_cast<S3DScene::Item*>(this)) {
    model->m_refItem.Detach();
  }
}

void S3DDynamicModelItem::ReleaseModel() {
  if (GetAnimatorCount() != 0) {
    LockAnimators();
    ReleaseAnimators();
    UnlockAnimators();
  }
  // Must precede the clearing of m_pModel, from which GetModelBuffer finds the buffer to detach.
  // The animators go before that, while the model is still in place for a listener that looks at
  // it.
  ReleaseModelBuffer(GetModelBuffer());
  m_flags &= ~(flagDraw | flagCollide);
  m_pModel = nullptr;
  m_pCollisionModel = nullptr;
  ClearCollisionMesh();
  m_bCollisionBuilt = false;
}

// ---- the listener

void S3DDynamicModelItem::NotifyPoseUpdated() {
  if (m_pPoseListener != nullptr) {
    m_pPoseListener->OnPoseUpdated(this);
  }
}

void S3DDynamicModelItem::NotifyAnimatorAdded(PoseAnimator* animator) {
  if (m_pPoseListener != nullptr) {
    m_pPoseListener->OnAnimatorAdded(this, animator);
  }
}

void S3DDynamicModelItem::NotifyAnimatorRemoved(PoseAnimator* animator, int32_t reason) {
  if (m_pPoseListener != nullptr) {
    m_pPoseListener->OnAnimatorRemoved(this, animator, reason);
  }
}

}  // namespace ZorvikGL
