// Recursive lock that records its owner thread and recursion depth.
#include "common/system/s_critical_section.h"

#include "common/system/s_platform_services.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

// Owner and depth change only while the mutex is held: Lock takes it before writing them, and
// Unlock checks the owner, updates both and only then releases it.
VKL_IMPLEMENT_RUNTIME_CLASS(SCriticalSection, "SSystem::SCriticalSection", VKLObject)

SCriticalSection::~SCriticalSection() { pthread_mutex_destroy(&m_mutex); }

void SCriticalSection::Lock() {
  pthread_mutex_lock(&m_mutex);
  ++m_nCount;
  __atomic_store_n(&m_idOwner, ZPlatform::CurrentThreadId(), __ATOMIC_RELAXED);
}

int SCriticalSection::Unlock() {
  if (!IsOwnedByCurrentThread()) {
    Trace("SCriticalSection::Unlock by thread #%08X that does not own it\n",
          ZPlatform::CurrentThreadId());
    return 1;
  }
  // Two Locks need two Unlocks: the count goes 2, 1, 0, and the owner is cleared at 0, before
  // another thread can get in.
  if (--m_nCount == 0) {
    __atomic_store_n(&m_idOwner, 0u, __ATOMIC_RELAXED);
  }
  pthread_mutex_unlock(&m_mutex);
  return 0;
}

bool SCriticalSection::IsOwnedByCurrentThread() const {
  return GetOwnerThreadId() == ZPlatform::CurrentThreadId();
}

}  // namespace SSystem

namespace SSystem {
namespace {

// A union does not destroy its member by itself, so the empty destructor leaves the mutex usable
// during exit.
union NeverDestroyed {
  SCriticalSection lock;
  constexpr NeverDestroyed() : lock() {}
  ~NeverDestroyed() {}
};

constinit NeverDestroyed g_csGlobalStorage;

}  // namespace

SCriticalSection* g_csmutexGlobal = &g_csGlobalStorage.lock;

}  // namespace SSystem
