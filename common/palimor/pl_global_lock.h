// Palimor::PLGlobalLock: holds SSystem::g_csmutexGlobal for a scope; it can
// be left and entered again inside it.
#pragma once

#include "common/system/s_critical_section.h"

namespace Palimor {

class PLGlobalLock {
 public:
  PLGlobalLock() { SSystem::g_csmutexGlobal->Lock(); }
  ~PLGlobalLock() {
    if (m_bHeld) {
      SSystem::g_csmutexGlobal->Unlock();
    }
  }
  PLGlobalLock(const PLGlobalLock&) = delete;
  PLGlobalLock& operator=(const PLGlobalLock&) = delete;

  void Leave() {
    SSystem::g_csmutexGlobal->Unlock();
    m_bHeld = false;
  }
  void Enter() {
    SSystem::g_csmutexGlobal->Lock();
    m_bHeld = true;
  }

 private:
  bool m_bHeld = true;
};

}  // namespace Palimor
