// The scene's frame lock, jobs and distance tests.
#include "common/zorvikgl/scene/s3d_scene.h"

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_interface.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DScene, "ZorvikGL::S3DScene", SSystem::SObject)

S3DScene::S3DScene() {
  m_matView.SetIdentity();
  m_matCameraOrientation.SetIdentity();
  m_vViewEye = {0.0, 0.0, 0.0};
  m_vEyePoint = {0.0, 0.0, 0.0};
  m_vViewOrigin = {0.0, 0.0, 0.0};
}

S3DScene::~S3DScene() = default;

void S3DScene::NotifyChanged() {}

int S3DScene::WaitFrameLock(int64_t milliseconds) { return SSystem::LockSystem(milliseconds); }

namespace {

int ReleaseSystemLock() {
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
  return scene != nullptr ? scene->WaitFrameLock(milliseconds) : SSystem::LockSystem(milliseconds);
}

int S3DScene::ReleaseFrameLock(S3DScene* scene) {
  return scene != nullptr ? scene->ReleaseFrameLock() : ReleaseSystemLock();
}

int S3DScene::GetFrameLockCount(S3DScene* scene) {
  return scene != nullptr ? scene->GetFrameLockCount() : GetSystemLockCount();
}

void S3DScene::QueueJob(Space* space, JobProc procedure, int32_t a, int32_t b, int32_t c) {
  procedure(this, space, a, b, c);
}

bool S3DScene::GetViewDistance(S3DRenderBufferInterface* buffer, double& distance) const {
  S3DMatrix matrix;
  S3DVector position;
  if (buffer->GetMatrixTransformation(&matrix, &position, nullptr, nullptr) != 0) {
    return false;
  }
  m_matView.MultiplyVector(position);
  position.Subtract(position, m_vViewEye);
  distance = position.Length();
  return true;
}

bool S3DScene::IsNearHidden(S3DRenderBufferInterface* buffer) const {
  double distance;
  return GetViewDistance(buffer, distance) && distance <= m_dNearVisibility;
}

bool S3DScene::IsFarHidden(S3DRenderBufferInterface* buffer) const {
  double distance;
  return GetViewDistance(buffer, distance) && distance >= m_dFarVisibility;
}

}  // namespace ZorvikGL
