// Recursive mutex that records its owner thread and lock count.
#pragma once

#include "common/system/s_synchronism.h"

namespace SSystem {

class ZORVIK_API SMutex : public SSynchronism {
  VKL_DECLARE_RUNTIME_CLASS(SMutex, SSynchronism)

 public:
  // Creates the mutex, owned by no thread (signalled flag 1).
  SMutex();

  // Records the caller as owner and counts one more level.
  void OnAcquired() override;
  // Leaves one level. A thread that does not own the mutex is refused with 1
  // and nothing changes; 0 on success.
  virtual int Release();

  uint32_t GetOwnerThreadId() const { return __atomic_load_n(&m_idOwner, __ATOMIC_RELAXED); }
  // Levels the owner holds (0 while free).
  int GetOwnerLockCount() const { return __atomic_load_n(&m_nLockCount, __ATOMIC_RELAXED); }

 protected:
  // Owner and count are read by other threads without the mutex, so they
  // change with atomic operations.
  uint32_t m_idOwner = 0;
  int m_nLockCount = 0;
};

}  // namespace SSystem
