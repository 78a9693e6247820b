// Recursive lock that records its owner thread and recursion depth.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "common/system/vkl_object.h"

namespace SSystem {

class ZORVIK_API SCriticalSection : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SCriticalSection, VKLObject)

 public:
  // Constant-initialisable, so engine-wide instances exist before any static
  // initialiser runs.
  constexpr SCriticalSection() noexcept = default;
  ~SCriticalSection() override;
  SCriticalSection(const SCriticalSection&) = delete;
  SCriticalSection& operator=(const SCriticalSection&) = delete;

  void Lock();
  // Leaves one level. A thread that does not own the lock is refused: the
  // lock stays held by its owner and the call returns 1 (0 on success).
  int Unlock();

  uint32_t GetOwnerThreadId() const { return __atomic_load_n(&m_idOwner, __ATOMIC_RELAXED); }
  int GetLockCount() const { return m_nCount; }
  bool IsOwnedByCurrentThread() const;

  // Holds the lock for one scope.
  class Scope {
   public:
    explicit Scope(SCriticalSection& lock) : m_lock(lock) { m_lock.Lock(); }
    ~Scope() { m_lock.Unlock(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SCriticalSection& m_lock;
  };

 private:
  pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  uint32_t m_idOwner = 0;
  int m_nCount = 0;
};

}  // namespace SSystem

namespace SSystem {

// The engine-wide critical section. It points at an instance that exists from
// load to exit (constant-initialised, never destroyed), so static initialisers
// and late static destructors can take it safely.
ZORVIK_API extern SCriticalSection* g_csmutexGlobal;

}  // namespace SSystem
