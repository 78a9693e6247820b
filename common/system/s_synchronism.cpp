// The waitable-object family: one waiting convention for events, mutexes and
// threads.
#include "common/system/s_synchronism.h"

#include "linux/platform/pf_sync.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSynchronismInterface, "SSystem::SSynchronismInterface", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SSynchronism, "SSystem::SSynchronism", SSynchronismInterface)

SSynchronism::~SSynchronism() { ZPlatform::CloseObject(m_hObject); }

int SSynchronism::WaitHandle(int64_t milliseconds) {
  if (m_hObject == nullptr) {
    return WAIT_FAILED;
  }
  if (milliseconds < 0 || milliseconds > 0x7FFFFFFE) {
    milliseconds = -1;
  }
  return ZPlatform::WaitForObject(m_hObject, milliseconds);
}

int SSynchronism::Wait(int64_t milliseconds) {
  int result = WaitHandle(milliseconds);
  if (result == WAIT_ACQUIRED) {
    OnAcquired();
  }
  return result;
}

void SSynchronism::OnAcquired() {}

void SSynchronism::Close() {
  ZPlatform::CloseObject(m_hObject);
  m_hObject = nullptr;
}

bool SSynchronism::IsSignaled() { return __atomic_load_n(&m_bSignaled, __ATOMIC_RELAXED) != 0; }

}  // namespace SSystem
