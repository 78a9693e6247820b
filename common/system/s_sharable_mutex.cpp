// Recursive mutex that other threads may join while it is held.
#include "common/system/s_sharable_mutex.h"

#include "common/system/s_critical_section.h"
#include "linux/platform/pf_thread.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSharableMutex, "SSystem::SSharableMutex", SMutex)

SSharableMutex* g_mutexGlobal = nullptr;

int LockSystem(int64_t milliseconds) {
  return g_mutexGlobal != nullptr ? g_mutexGlobal->Wait(milliseconds) : WAIT_FAILED;
}

int SSharableMutex::FindSharer(uint32_t idThread) const {
  for (int i = 1; i <= m_nSharers; ++i) {
    if (m_table[i].idThread == idThread) {
      return i;
    }
  }
  return 0;
}

void SSharableMutex::SetOwnerEntry(uint32_t idThread, int count) {
  __atomic_store_n(&m_table[0].idThread, idThread, __ATOMIC_RELAXED);
  m_table[0].nCount = count;
}

void SSharableMutex::NoteOwnedLevels(int count) {
  const uint32_t self = ZPlatform::CurrentThreadId();
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (m_table[0].idThread == self) {
    m_table[0].nCount += count;
  } else {
    SetOwnerEntry(self, count);
  }
}

inline bool SSharableMutex::IsOwnerEntry(uint32_t idThread) const {
  return __atomic_load_n(&m_table[0].idThread, __ATOMIC_RELAXED) == idThread;
}

void SSharableMutex::DropSharerLevel(int index) {
  if (--m_table[index].nCount > 0) {
    return;
  }
  for (int i = index; i < m_nSharers; ++i) {
    m_table[i] = m_table[i + 1];
  }
  m_table[m_nSharers--] = SHARE_ENTRY{};
}

void SSharableMutex::OnAcquired() {
  SMutex::OnAcquired();
  NoteOwnedLevels(1);
}

int SSharableMutex::Wait(int64_t milliseconds) {
  if (m_hObject == nullptr) {
    return WAIT_FAILED;
  }
  if (WaitHandle(0) == WAIT_ACQUIRED) {
    OnAcquired();
    return WAIT_ACQUIRED;
  }
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    int index = FindSharer(ZPlatform::CurrentThreadId());
    if (index != 0) {
      ++m_table[index].nCount;
      return WAIT_ACQUIRED;
    }
  }
  return SSynchronism::Wait(milliseconds);
}

int SSharableMutex::Release() {
  const uint32_t self = ZPlatform::CurrentThreadId();
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    if (m_table[0].idThread != self || m_table[0].nCount == 0) {
      int index = FindSharer(self);
      if (index == 0) {
        return 1;
      }
      DropSharerLevel(index);
      return 0;
    }
    if (--m_table[0].nCount == 0) {
      SetOwnerEntry(0, 0);
    }
  }
  return SMutex::Release();
}

int SSharableMutex::LockShared() {
  if (m_hObject == nullptr) {
    return 1;
  }
  if (WaitHandle(0) == WAIT_ACQUIRED) {
    OnAcquired();
    return 0;
  }
  const uint32_t self = ZPlatform::CurrentThreadId();
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  int index = FindSharer(self);
  if (index != 0) {
    ++m_table[index].nCount;
    return 0;
  }
  if (m_nSharers >= MAX_SHARE_ENTRIES - 1) {
    return 1;
  }
  m_table[++m_nSharers] = SHARE_ENTRY{self, 1};
  return 0;
}

int SSharableMutex::UnlockShared() {
  const uint32_t self = ZPlatform::CurrentThreadId();
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    int index = FindSharer(self);
    if (index != 0) {
      DropSharerLevel(index);
      return 0;
    }
    if (m_table[0].idThread != self || m_table[0].nCount == 0) {
      return 1;
    }
    if (--m_table[0].nCount == 0) {
      SetOwnerEntry(0, 0);
    }
  }
  return SMutex::Release();
}

int SSharableMutex::GetLockCount() {
  const uint32_t self = ZPlatform::CurrentThreadId();
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  int count = m_table[0].idThread == self ? m_table[0].nCount : 0;
  int index = FindSharer(self);
  if (index != 0) {
    count += m_table[index].nCount;
  }
  return count;
}

// The owner entry is read without g_csmutexGlobal first: a thread that
// holds no level (the usual case of a handler's lock hand-over) learns it
// without the engine-wide lock. The answer is exact for the caller, since
// only a thread itself puts its id into entry 0 or takes it out.
int SSharableMutex::UnlockAll() {
  if (!IsOwnerEntry(ZPlatform::CurrentThreadId())) {
    return 0;
  }
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    if (m_nSharers != 0) {
      return 0;
    }
    SetOwnerEntry(0, 0);
  }
  return ReleaseOwnedLevels();
}

int SSharableMutex::ReleaseAllLocks() {
  if (m_hObject == nullptr || GetOwnerThreadId() != ZPlatform::CurrentThreadId()) {
    return 0;
  }
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    SetOwnerEntry(0, 0);
  }
  return ReleaseOwnedLevels();
}

int SSharableMutex::ReleaseOwnedLevels() {
  const int levels = GetOwnerLockCount();
  for (int i = 0; i < levels; ++i) {
    SMutex::Release();
  }
  return levels;
}

// The levels taken are entered into the owner entry at once, under one
// hold of g_csmutexGlobal instead of one per level.
int SSharableMutex::RestoreLocks(int count) {
  int taken = 0;
  while (taken < count && WaitHandle(WAIT_INFINITE) == WAIT_ACQUIRED) {
    SMutex::OnAcquired();
    ++taken;
  }
  if (taken > 0) {
    NoteOwnedLevels(taken);
  }
  return taken < count ? 1 : 0;
}

}  // namespace SSystem
