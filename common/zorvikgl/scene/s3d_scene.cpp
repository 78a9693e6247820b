// The scene object: construction, the collider it answers as, render mode,
// screen and stereo settings, cameras, targets, the frame lock and the
// distance tests.
#include "common/zorvikgl/scene/s3d_scene.h"

#include <atomic>

#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_job.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

// Holds the state a frame is drawn from and answers collision queries for the whole scene by
// asking its static, dynamic and physics sets. Callers set the cameras, contexts, targets and
// screen values first; UpdateAndRender then prepares the frame, renders it and ends it. Camera
// changes are made under the frame lock, which is one system-wide mutex and not a lock per scene.
// The view matrix and eye also serve the near and far tests on render buffers.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene, "ZorvikGL::S3DScene", S3DCollider)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene::LayeredEffector, "ZorvikGL::S3DScene::LayeredEffector", SSystem::SObject)

S3DScene::S3DScene() : m_viewRecords(new ViewRecord[2]), m_pRoot(std::make_unique<Space>()) {
  m_matView.SetIdentity();
  m_matCameraOrientation.SetIdentity();
  m_matParent.SetIdentity();
  m_matEnvironment.SetIdentity();
  m_vViewEye = {0.0, 0.0, 0.0};
  m_vEyePoint = {0.0, 0.0, 0.0};
  m_vViewOrigin = {0.0, 0.0, 0.0};
  // With the eye at the origin this looks along positive z, and the up vector below makes negative
  // y point upwards.
  m_vTargetPoint = {0.0, 0.0, 1.0};
  m_vUpVector = {0.0, -1.0, 0.0};
  m_viewRecords[0].Reset();
  m_viewRecords[1].Reset();
  m_evWorkersIdle.Create(true);
  // Leaves one logical processor free of workers: 8 give a limit of 7, and a single one gives 0.
  m_nWorkerLimit = SSystem::g_cpuLogicalCount > 1 ? SSystem::g_cpuLogicalCount - 1 : 0;
  // The root space links back to the scene in two ways, by a plain pointer and by an attached
  // reference; both are set before the scene can be used.
  m_pRoot->m_pRootOf = this;
  m_pRoot->m_refOwner.Attach(this);
}

S3DScene::~S3DScene() {
  // Workers hold the shared mutex and this scene's queue: none may outlive it.
  m_pending.m_event.Wait(-1);
  m_evWorkersIdle.Wait(-1);
  // Taken only after both waits, since a worker that needed this lock to finish could otherwise
  // never become idle. The scope ends with the body, before the members, the lock among them, are
  // destroyed.
  SSystem::SCriticalSection::Scope lock(m_csJobs);
  m_pRoot->DetachAllItems();
  m_pRoot->DetachAllChildSpaces();
}

namespace {

// Merges the sphere (c, r) into (C, R).
void MergeSphere(S3DVector& centre, double& radius, const S3DVector& c, double r) {
  // Works on the line from the old centre towards the new one, with the old centre as 0. The old
  // sphere covers -R to R and the new one d - r to d + r; the result spans both.
  S3DVector u;
  c.Subtract(u, centre);
  const double d = u.Length();
  // Spheres with the same centre have no direction to normalise. The vector stays zero, the centre
  // does not move and the larger radius wins.
  if (d > 0.0) {
    u.Multiply(1.0 / d, u);
  }
  // Example: radius 2 at x = 0 merged with radius 1 at x = 6 gives hi = 7 and lo = -2, so the
  // centre moves to 2.5 and the radius becomes 4.5. A sphere lying wholly inside the old one
  // changes nothing.
  const double hi = std::max(radius, d + r);
  const double lo = std::min(-radius, d - r);
  u.Multiply((hi + lo) * 0.5, u);
  centre.Add(centre, u);
  radius = (hi - lo) * 0.5;
}

}  // namespace

bool S3DScene::GetBoundingSphere(S3DVector& centre, double& radius) {
  S3DCollider* sets[] = {&m_collisionStatic, &m_collisionDynamic, &m_physics.GetCollision()};
  bool any = false;
  for (S3DCollider* set : sets) {
    S3DVector c;
    double r;
    if (!set->GetBoundingSphere(c, r)) {
      continue;
    }
    // The first sphere found is copied, not merged, because the caller's centre and radius may
    // hold anything on entry. When no set has a sphere they stay untouched and the result is
    // false.
    if (!any) {
      centre = c;
      radius = r;
      any = true;
    } else {
      MergeSphere(centre, radius, c, r);
    }
  }
  return any;
}

bool S3DScene::IsColliding(const S3DVector& point, float radius, S3DCollisionQuery& query) {
  // Stops at the first set that reports a hit, so the order decides which one answers: physics,
  // then static, then dynamic. FindContact asks physics last.
  return m_physics.GetCollision().IsColliding(point, radius, query) ||
         m_collisionStatic.IsColliding(point, radius, query) || m_collisionDynamic.IsColliding(point, radius, query);
}

bool S3DScene::FindContact(const S3DVector& point, float radius, S3DCollisionQuery& query) {
  return m_collisionStatic.FindContact(point, radius, query) || m_collisionDynamic.FindContact(point, radius, query) ||
         m_physics.GetCollision().FindContact(point, radius, query);
}

bool S3DScene::SweepSphere(const S3DVector& start, const S3DVector& end, float radius, S3DCollisionQuery& query) {
  // All three sweeps run before their results are combined. A chain of || would skip the remaining
  // sets after the first hit, and they would never see the query.
  const bool physics = m_physics.GetCollision().SweepSphere(start, end, radius, query);
  const bool fixed = m_collisionStatic.SweepSphere(start, end, radius, query);
  const bool dynamic = m_collisionDynamic.SweepSphere(start, end, radius, query);
  return physics || fixed || dynamic;
}

int S3DScene::SetRenderMode(int mode) {
  // A real change of mode drops the shadow filter and the flag that marks it unavailable, so
  // neither carries over from the old mode. The root space below is told the mode even when it is
  // unchanged.
  if (mode != m_nRenderMode) {
    m_nRenderMode = mode;
    m_pShadowFilter = nullptr;
    m_flagFilterUnavailable = false;
  }
  // The render contexts of this engine keep no mode of their own; the graph
  // hears it (its result does not count).
  m_pRoot->SetRenderMode(mode);
  return 0;
}

S3DCustomShader* S3DScene::FindShadowFilter(S3DRenderContextInterface* context) {
  S3DRenderDevice* device = context != nullptr ? context->GetRenderDevice(0, 0) : nullptr;
  S3DRenderDevice::DeviceCapability capability{};
  // The capability flags are read only after the query has returned 0. Without a context, a device
  // or compute shader support there is no filter, and the result is null.
  if (device == nullptr || device->GetDeviceCapability(&capability) != 0 ||
      (capability.flags & S3DRenderDevice::DeviceCapability::kComputeShader) == 0) {
    return nullptr;
  }
  return device->BuildCustomShader(u"SHADOWMAP_FILTER_5X5", nullptr, nullptr, nullptr);
}

int S3DScene::GetViewScreenParameter(ScreenParameter* out, const void* viewKey) {
  *out = m_screen;
  // The parameters have been copied in both cases, so a 3 does not mean that out was left unset.
  return viewKey != nullptr ? 3 : 0;
}

void S3DScene::SetScreenParameter(const ScreenParameter* screen) {
  m_screen = *screen;
  m_screenCurrent = *screen;
}

void S3DScene::SetStereoParameters(double parallax, double focusRate, double screenDelta) {
  m_dParallax = parallax;
  m_dFocusRate = focusRate;
  m_dScreenDelta = screenDelta;
  // The later of SetStereoParameters and SetViewRecords decides which kind of view is in force.
  // This call leaves the stored view records as they are and only clears the flag.
  m_flagExplicitViews = false;
}

void S3DScene::SetViewRecords(const ViewRecord* first, const ViewRecord* second) {
  m_viewRecords[0] = *first;
  m_viewRecords[1] = *second;
  m_flagExplicitViews = true;
}

int S3DScene::UpdateAndRender(Camera* camera, S3DRenderContextInterface* context) {
  const int result = PrepareFrame(camera, 0, nullptr);
  // When preparation fails, neither Render nor EndFrame runs, and the caller gets the code from
  // PrepareFrame.
  if (result == 0) {
    Render(context, -1);
    EndFrame();
  }
  return result;
}

int S3DScene::EndFrame() {
  m_pRenderCamera = nullptr;
  return 0;
}

int S3DScene::RemoveCamera(Camera* camera) {
  // Both references are tested and detached under one hold of the lock, so other holders never see
  // the camera removed from one role but still present in the other.
  WaitFrameLock(-1);
  if (m_refCurrentCamera.GetTarget() == camera) {
    m_refCurrentCamera.Detach();
  }
  if (m_refListenerCamera.GetTarget() == camera) {
    m_refListenerCamera.Detach();
  }
  return ReleaseFrameLock();
}

void S3DScene::SetCurrentCamera(Camera* camera) {
  WaitFrameLock(-1);
  m_refCurrentCamera.Attach(camera);
  ReleaseFrameLock();
}

void S3DScene::SetListenerCamera(Camera* camera) {
  WaitFrameLock(-1);
  m_refListenerCamera.Attach(camera);
  ReleaseFrameLock();
}

S3DScene::Camera* S3DScene::GetCurrentCamera() const {
  SSystem::SObject* target = m_refCurrentCamera.GetTarget();
  return target != nullptr ? vkl_cast<Camera>(target) : nullptr;
}

S3DScene::Camera* S3DScene::GetListenerCamera() const {
  SSystem::SObject* target = m_refListenerCamera.GetTarget();
  return target != nullptr ? vkl_cast<Camera>(target) : nullptr;
}

void S3DScene::SetRenderContexts(S3DRenderContextInterface* own, S3DRenderContextInterface* post,
                                 S3DRenderContextInterface* copy) {
  m_pContext = own;
  m_pPostContext = post;
  m_pCopyContext = copy;
}

void S3DScene::SetRenderTarget(ZGLImageObject* target, ZGLImageObject* zBuffer, void*, ZGLImageObject* postSource,
                               ZGLImageObject* postZBuffer) {
  m_pTarget = target;
  m_pZBuffer = zBuffer;
  // Post-processing falls back to the main target and its depth image when no images of its own
  // are given.
  m_pPostSource = postSource != nullptr ? postSource : target;
  m_pPostZBuffer = postZBuffer != nullptr ? postZBuffer : zBuffer;
  // Stays empty for a null target; a target of 1280 x 720 gives {0, 0, 1280, 720}.
  m_rectTarget = {0, 0, 0, 0};
  if (target != nullptr) {
    const ZGLSize size = target->GetSize();
    m_rectTarget = {0, 0, size.w, size.h};
  }
}

void S3DScene::SetRenderTargets(ZGLImageObject* const* images, unsigned count, ZGLImageObject* const* alternatives) {
  m_extraTargets.assign(images, images + count);
  // The extra targets come from images in either case, and alternatives replace only the render
  // targets. Both lists take count entries, so alternatives must hold at least that many pointers.
  ZGLImageObject* const* list = alternatives != nullptr ? alternatives : images;
  m_renderTargets.assign(list, list + count);
}

void S3DScene::SetTargetValues(ZGLImageObject* const* images, unsigned count) {
  m_targetValues.assign(images, images + count);
}

void S3DScene::SetSecondEyeTarget(ZGLImageObject* target, ZGLImageObject* postImage) {
  m_pSecondTarget = target;
  m_pSecondPostImage = postImage;
}

void S3DScene::SetPostProcessImages(ZGLImageObject* image, ZGLImageObject* workBuffer, ZGLImageObject* depth) {
  m_pPostImage = image;
  m_pWorkBuffer2 = workBuffer;
  m_pPostDepth = depth;
}

void S3DScene::SetLayeredEffector(int renderClass, LayeredEffector* effector) {
  if (renderClass == classLayered1 || renderClass == classLayered2) {
    // The difference serves as the index, so the two layered classes must be consecutive values
    // that map to slots 0 and 1. Other classes are ignored.
    m_layered[renderClass - classLayered1].Attach(effector);
  }
}

void S3DScene::NotifyChanged() {}

SSystem::SSharableMutex* S3DScene::GetSharedMutex() { return SSystem::g_mutexGlobal; }

// Every scene shares this lock, so holding it for one scene also holds up the others. Each
// successful wait needs its own ReleaseFrameLock.
int S3DScene::WaitFrameLock(int64_t milliseconds) { return SSystem::LockSystem(milliseconds); }

namespace {

int ReleaseSystemLock() {
  // Without a global mutex there is nothing to release, and the call still returns 0.
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Release();
  }
  return 0;
}

int GetSystemLockCount() { return SSystem::g_mutexGlobal != nullptr ? SSystem::g_mutexGlobal->GetLockCount() : 0; }

}  // namespace

int S3DScene::ReleaseFrameLock() { return ReleaseSystemLock(); }

int S3DScene::GetFrameLockCount() { return GetSystemLockCount(); }

int S3DScene::WaitFrameLock(S3DScene* scene, int64_t milliseconds) {
  // A null scene is allowed and goes straight to the system lock, so code without a scene can use
  // the same wait and release pair.
  return scene != nullptr ? scene->WaitFrameLock(milliseconds) : SSystem::LockSystem(milliseconds);
}

int S3DScene::ReleaseFrameLock(S3DScene* scene) {
  return scene != nullptr ? scene->ReleaseFrameLock() : ReleaseSystemLock();
}

int S3DScene::GetFrameLockCount(S3DScene* scene) {
  return scene != nullptr ? scene->GetFrameLockCount() : GetSystemLockCount();
}

namespace {

std::atomic<uint64_t> g_attachmentStamp{0};

}  // namespace

uint64_t S3DScene::GetAttachmentStamp() { return g_attachmentStamp.load(std::memory_order_acquire); }

// Call it after the change itself: a thread that reads the new stamp through GetAttachmentStamp
// then also sees the writes made before this call.
void S3DScene::NoteAttachmentChange() { g_attachmentStamp.fetch_add(1, std::memory_order_acq_rel); }

bool S3DScene::GetViewDistance(S3DRenderBufferInterface* buffer, double& distance) const {
  S3DMatrix matrix;
  S3DVector position;
  if (buffer->GetMatrixTransformation(&matrix, &position, nullptr, nullptr) != 0) {
    return false;
  }
  // The position is brought into view space before the eye is subtracted. Only this one point
  // counts, not the extent of the buffer's geometry.
  m_matView.MultiplyVector(position);
  position.Subtract(position, m_vViewEye);
  distance = position.Length();
  return true;
}

bool S3DScene::IsNearHidden(S3DRenderBufferInterface* buffer) const {
  double distance;
  // A buffer without a transformation is not hidden, and the && keeps the unset distance from
  // being read. The limit itself counts as hidden: at a near limit of 2, a distance of 2 is hidden
  // and 2.1 is not.
  return GetViewDistance(buffer, distance) && distance <= m_dNearVisibility;
}

bool S3DScene::IsFarHidden(S3DRenderBufferInterface* buffer) const {
  double distance;
  // The limit is inclusive here too: at a far limit of 500, a distance of 500 is hidden and 499.9
  // is not.
  return GetViewDistance(buffer, distance) && distance >= m_dFarVisibility;
}

}  // namespace ZorvikGL
