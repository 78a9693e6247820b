// The render device's notify list and shader registry.
#include "opengl/zorvikgl/s3d_render_device.h"

#include "common/system/s_critical_section.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DRenderDevice, "ZorvikGL::S3DRenderDevice", SSystem::SObject)

namespace {

// Needs SSystem::g_csmutexGlobal held by the caller. No device is needed, because a linked object
// has at least the sentinel before it and so no head pointer has to change. Clearing both links
// makes a repeated call do nothing.
void UnlinkRenderDeviceNotify(S3DRenderDevice::Notify* notify) {
  if (notify->m_pPrevNotify != nullptr) {
    notify->m_pPrevNotify->m_pNextNotify = notify->m_pNextNotify;
  }
  if (notify->m_pNextNotify != nullptr) {
    notify->m_pNextNotify->m_pPrevNotify = notify->m_pPrevNotify;
  }
  notify->m_pPrevNotify = notify->m_pNextNotify = nullptr;
}

}  // namespace

// Runs for a device's sentinel too: the first object behind it then gets a null previous link,
// while the others stay chained to one another.
S3DRenderDevice::Notify::~Notify() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  UnlinkRenderDeviceNotify(this);
}

void S3DRenderDevice::Notify::OnCreateDevice(S3DRenderDevice*) {}
void S3DRenderDevice::FirstNotify::OnReleaseDevice(S3DRenderDevice*) {}
void S3DRenderDevice::FirstNotify::OnCreateDevice(S3DRenderDevice*) {}

S3DRenderDevice::~S3DRenderDevice() { ClearShaderRegistry(); }

void S3DRenderDevice::SetShaderBuildListener(S3DShaderBuildListener* listener) { m_pBuildListener = listener; }

void S3DRenderDevice::AddNotify(Notify* notify) {
  if (notify == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  // Unlinking first turns a second add into a move, also from another device's list. Adding A,
  // then B gives sentinel, B, A, so the latest is visited first.
  UnlinkRenderDeviceNotify(notify);
  notify->m_pPrevNotify = &m_notifyFirst;
  notify->m_pNextNotify = m_notifyFirst.m_pNextNotify;
  if (notify->m_pNextNotify != nullptr) {
    notify->m_pNextNotify->m_pPrevNotify = notify;
  }
  m_notifyFirst.m_pNextNotify = notify;
}

void S3DRenderDevice::RemoveNotify(Notify* notify) {
  if (notify == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  UnlinkRenderDeviceNotify(notify);
}

// The lock is held across the calls to fn. As the next link is saved beforehand, fn may unlink its
// own object but must leave the following one alive and linked.
void S3DRenderDevice::ForEachNotify(void (*fn)(Notify* notify, S3DRenderDevice* device)) {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  for (Notify* notify = m_notifyFirst.m_pNextNotify; notify != nullptr;) {
    Notify* next = notify->m_pNextNotify;
    fn(notify, this);
    notify = next;
  }
}

void S3DRenderDevice::ClearShaderRegistry() {
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_registryShaders.RemoveAll();
}

}  // namespace ZorvikGL
