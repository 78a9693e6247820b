// A procedure wrapper that its owner can wait for; whichever of the owner, the
// running thread and the last waiter finishes last deletes it.
#pragma once

#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"

namespace SSystem {

// Allocate with new (through the memory hooks). It is deleted exactly once,
// by whichever of OnEnd, Release and the last Wait sees it released, finished
// and without a waiter left inside Wait. An owner that never calls Release
// (one built on the stack) is never deleted by it.
class ZORVIK_API SSyncProcedure : public VKLObject, public SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(SSyncProcedure, VKLObject, SProcedure)

 public:
  // Wraps procedure; deleteProcedure makes OnEnd delete it.
  SSyncProcedure(SProcedure* procedure, bool deleteProcedure);
  SSyncProcedure(const SSyncProcedure&) = delete;
  SSyncProcedure& operator=(const SSyncProcedure&) = delete;
  ~SSyncProcedure() override;

  void Run() override;
  void OnBegin() override;
  // Runs the inner OnEnd, then signals completion (and may delete the wrapper).
  void OnEnd() override;
  void OnRequestStop(int code) override;

  // Waits for the inner procedure to end; the event's wait result.
  int Wait(int64_t milliseconds);
  // The owner gives the wrapper up; it must not be used afterwards.
  void Release();
  // Threads inside Wait now.
  int GetWaiterCount();

 private:
  // Call with m_lock held; unlocks it, and deletes the wrapper when nobody
  // needs it any more.
  void UnlockAndDeleteIfDone();

  bool m_bReleased = false;
  bool m_bFinished = false;
  bool m_bDeleteProcedure;
  int m_nWaiters = 0;
  SProcedure* m_pProcedure;
  SSignalEvent m_evCompleted;
  SCriticalSection m_lock;
};

}  // namespace SSystem
