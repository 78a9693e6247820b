// The waitable-object family: one waiting convention for events, mutexes and
// threads.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace ZPlatform {
struct WaitableObject;
}

namespace SSystem {

// Wait results: 0 acquired, 1 failure (also when there is nothing to wait on),
// 4 time-out.
constexpr int WAIT_ACQUIRED = 0;
constexpr int WAIT_FAILED = 1;
constexpr int WAIT_TIMEOUT = 4;

// A time-out of -1, of any other negative value or above 0x7FFFFFFE waits
// without limit.
constexpr int64_t WAIT_INFINITE = -1;

class ZORVIK_API SSynchronismInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SSynchronismInterface, VKLObject)

 public:
  virtual int Wait(int64_t milliseconds) = 0;
};

// A waitable platform object (its handle) and a copy of its state kept by the
// subclasses.
class ZORVIK_API SSynchronism : public SSynchronismInterface {
  VKL_DECLARE_RUNTIME_CLASS(SSynchronism, SSynchronismInterface)

 public:
  SSynchronism() = default;
  ~SSynchronism() override;
  SSynchronism(const SSynchronism&) = delete;
  SSynchronism& operator=(const SSynchronism&) = delete;

  // Waits for the handle; runs OnAcquired after a successful wait.
  int Wait(int64_t milliseconds) override;
  // The same as Wait, for mutexes.
  int Lock(int64_t milliseconds) { return Wait(milliseconds); }
  virtual void OnAcquired();
  // Closes the handle and clears it.
  virtual void Close();
  virtual bool IsSignaled();

  ZPlatform::WaitableObject* GetHandle() const { return m_hObject; }

 protected:
  // Waits on the handle without running OnAcquired.
  int WaitHandle(int64_t milliseconds);

  // The state copy is read by other threads without the handle's lock.
  void SetSignaledFlag(int flag) { __atomic_store_n(&m_bSignaled, flag, __ATOMIC_RELAXED); }

  ZPlatform::WaitableObject* m_hObject = nullptr;
  int m_bSignaled = 0;
};

}  // namespace SSystem
