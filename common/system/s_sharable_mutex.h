// Recursive mutex that other threads may join while it is held, and the
// engine-wide instance behind LockSystem.
#pragma once

#include "common/system/s_mutex.h"

namespace SSystem {

// While one thread owns the mutex, other threads may share it (LockShared):
// they then pass its Wait without blocking, so work that the owner waits for
// can run inside the owner's lock. Owner and sharers are kept in a table of at
// most 64 entries changed under g_csmutexGlobal.
//
// Invariant: entry 0 is the owner's (thread 0 while the mutex is free) and its
// count equals the mutex's lock count; sharers are entries 1 and on. A sharer
// never moves into entry 0, so it can never release the mutex itself. Only a
// thread itself writes its id into entry 0 or takes it out, so a thread may
// read entry 0's id without g_csmutexGlobal to learn whether it owns the
// mutex (the id is written atomically for that read).
class ZORVIK_API SSharableMutex : public SMutex {
  VKL_DECLARE_RUNTIME_CLASS(SSharableMutex, SMutex)

 public:
  static constexpr int MAX_SHARE_ENTRIES = 64;

  SSharableMutex() = default;

  // Takes the mutex at once when possible; a thread that already shares it
  // re-enters without waiting; otherwise waits as any mutex.
  int Wait(int64_t milliseconds) override;
  void OnAcquired() override;
  // Leaves one of the caller's levels (owned levels first). 1 when the caller
  // holds none.
  int Release() override;

  // Takes the mutex when it is free or already the caller's; while another
  // thread owns it, joins it as a sharer without waiting. 1 when the table is
  // full or there is no mutex.
  int LockShared();
  // Leaves one of the caller's levels (shared levels first). 1 when the caller
  // holds none.
  int UnlockShared();
  // The caller's levels, owned and shared.
  int GetLockCount();
  // When the caller owns the mutex and nobody shares it, releases every level
  // and returns their number; otherwise 0.
  int UnlockAll();
  // When the caller owns the mutex, releases every level and returns their
  // number; otherwise 0.
  int ReleaseAllLocks();
  // Takes the mutex count times (without limit). 1 when a wait fails.
  int RestoreLocks(int count);

 private:
  struct SHARE_ENTRY {
    uint32_t idThread;
    int nCount;
  };

  // These three need g_csmutexGlobal held.
  int FindSharer(uint32_t idThread) const;
  void DropSharerLevel(int index);
  void SetOwnerEntry(uint32_t idThread, int count);
  // Adds count owned levels of the caller to entry 0 (takes g_csmutexGlobal).
  void NoteOwnedLevels(int count);
  // Whether entry 0 is idThread's, read without g_csmutexGlobal: exact when
  // idThread is the caller's.
  bool IsOwnerEntry(uint32_t idThread) const;
  // Releases each level of the mutex the caller owns (entry 0 already
  // cleared) and returns their number.
  int ReleaseOwnedLevels();

  SHARE_ENTRY m_table[MAX_SHARE_ENTRIES] = {};
  int m_nSharers = 0;
};

// The engine-wide sharable mutex, created by Initialize and deleted by the last
// Finalize (null outside).
ZORVIK_API extern SSharableMutex* g_mutexGlobal;

// Waits on g_mutexGlobal (1 when it does not exist); it is left with
// g_mutexGlobal->Release().
ZORVIK_API int LockSystem(int64_t milliseconds);

}  // namespace SSystem
