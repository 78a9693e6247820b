// SSystem::SystemLockScope: the engine-wide lock (g_mutexGlobal) held for a
// scope; nothing is held when it does not exist (outside the engine).
#pragma once

#include "common/system/s_sharable_mutex.h"

namespace SSystem {

class SystemLockScope {
 public:
  SystemLockScope() : m_bHeld(LockSystem(WAIT_INFINITE) == 0) {}
  ~SystemLockScope() {
    if (m_bHeld) {
      g_mutexGlobal->Release();
    }
  }
  SystemLockScope(const SystemLockScope&) = delete;
  SystemLockScope& operator=(const SystemLockScope&) = delete;

 private:
  bool m_bHeld;
};

}  // namespace SSystem
