// Recursive mutex that records its owner thread and lock count.
#include "common/system/s_mutex.h"

#include "linux/platform/pf_sync.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SMutex, "SSystem::SMutex", SSynchronism)

SMutex::SMutex() {
  m_hObject = ZPlatform::CreateMutexObject();
  m_bSignaled = 1;
}

void SMutex::OnAcquired() {
  __atomic_store_n(&m_idOwner, ZPlatform::CurrentThreadId(), __ATOMIC_RELAXED);
  __atomic_add_fetch(&m_nLockCount, 1, __ATOMIC_RELAXED);
  SetSignaledFlag(0);
}

int SMutex::Release() {
  if (m_hObject == nullptr || GetOwnerThreadId() != ZPlatform::CurrentThreadId()) {
    return 1;
  }
  const int flag = __atomic_load_n(&m_bSignaled, __ATOMIC_RELAXED);
  const bool last = __atomic_sub_fetch(&m_nLockCount, 1, __ATOMIC_RELAXED) == 0;
  if (last) {
    // Cleared before the platform release, so a new owner's record is never
    // overwritten.
    __atomic_store_n(&m_idOwner, 0u, __ATOMIC_RELAXED);
    SetSignaledFlag(1);
  }
  if (!ZPlatform::ReleaseMutexObject(m_hObject)) {
    if (last) {
      __atomic_store_n(&m_idOwner, ZPlatform::CurrentThreadId(), __ATOMIC_RELAXED);
    }
    __atomic_add_fetch(&m_nLockCount, 1, __ATOMIC_RELAXED);
    SetSignaledFlag(flag);
    return 1;
  }
  return 0;
}

}  // namespace SSystem
