// Palimor::PLThread: the script object behind every "Thread" value. It owns
// a system thread (started once, with a stack sized for the script call
// cap) and an execution context of its own, in which the thread calls the
// object's "run" method. Palimor::PLThread::RunnableProcedure runs the "run"
// method of any script object on whichever engine thread runs procedures
// (a window's UI thread, a rendering loop), in a context made for that call.
//
// Threading contract:
// - "start" links the object into its machine's running-thread list (at most
//   kMaxScriptThreads) and makes it the current thread of its own context
//   before the system thread begins: that reference keeps the object alive
//   while its thread runs, and the machine's shutdown sees the thread from
//   the moment "start" returns.
// - The system thread calls "run" in the object's context; an exception left
//   there goes to the trace. At its end it unlinks the object, releases the
//   target and destroys the context.
// - Stop (the machine's shutdown, finalization) sets the context's stop
//   request under SSystem::g_csmutexGlobal every millisecond and waits for
//   the thread, about ten seconds at most. A thread that does not end then
//   (a native call that blocks) is left to end on its own: it is unlinked
//   and its object and context stay alive until it ends, and the trace
//   names it.
// - The engine-wide lock guards only the context pointer and the stop
//   request; contexts are destroyed and script objects released outside it,
//   so no script finalizer runs under it.
#pragma once

#include <cstdint>

#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_running_thread.h"
#include "common/system/s_procedure.h"
#include "common/system/s_thread.h"

namespace Palimor {

class ZORVIK_API PLThread : public PLGenericObject, public PLRunningThread, public SSystem::SProcedure {
  VKL_DECLARE_RUNTIME_CLASS(PLThread, PLGenericObject, SSystem::SProcedure)

 public:
  // Results of Start.
  enum StartResult { startDone = 0, startAgain = 1, startTooMany = 2, startFailed = 3 };

  class RunnableProcedure;

  // For machine (one reference) and target (may be null; one reference),
  // with a new context on the machine.
  PLThread(PLVirtualMachine* machine, PLObject* target, PLClass* owner);
  // Stops and joins a running thread, then releases what it holds.
  ~PLThread() override;

  // The script "finalize" and Reset, then stop and join, then the context
  // destroyed. A thread that does not end is left running (see above).
  void Finalize(PLContext* context) override;

  // --- what the class's members do
  // Replaces the target (new one retained, old one released through the
  // thread's context when it still has one, else through caller).
  void SetTarget(PLContext* caller, PLObject* target);
  // The target with one reference added, or null.
  PLObject* RetainTarget();
  // Begins the system thread once: startAgain when it was started before
  // (or the object was finalized), startTooMany when the machine runs its
  // cap of script threads, startFailed when no thread could be made.
  StartResult Start();
  // caller's interruptible wait for the thread's end; millis 0 or less
  // waits without limit. The wait's code.
  int Join(PLContext* caller, int64_t millis);

  // --- PLRunningThread
  PLObject* GetThreadObject() override { return this; }
  // Asks the thread to stop and waits for it (bounded, see above).
  void Stop() override;

  // --- SSystem::SProcedure, on the system thread
  void Run() override;
  void OnEnd() override;

  // How long Stop and Finalize wait, in 1 ms rounds (tests shorten it).
  static int32_t s_nStopRounds;

 protected:
  PLGenericObject* NewEmptyCopy(PLContext* context) override;

 private:
  // True once the system thread has ended, never began, or is the caller
  // itself; false when it still runs after every round.
  bool StopAndJoin();
  // The context taken out of the object (under the engine-wide lock).
  PLContext* TakeContext();
  // Releases the target through context (may be null: no context).
  void ReleaseTarget(PLContext* context);
  // Gives up on a thread that did not stop: traced, unlinked, kept alive.
  void LeaveRunning(const char* where);

  PLVirtualMachine* m_pMachine;   // one reference
  PLContext* m_pContext;          // owned; pointer guarded by g_csmutexGlobal
  PLObject* m_pTarget = nullptr;  // one reference, or null
  SSystem::SThread m_thread;
  bool m_bStarted = false;   // under g_csmutexGlobal
  bool m_bLeftRunning = false;  // under g_csmutexGlobal: one more reference held for the thread's end
};

// Calls "run" of a script object in a new context on the machine, with
// thread (or none) as its current thread; an exception it leaves is
// dropped with the context (traced first when asked). Deletes itself after running when asked to
// (every maker in the engine asks), which is how a procedure posted to a
// window frees itself.
class ZORVIK_API PLThread::RunnableProcedure : public SSystem::SProcedure {
 public:
  // One reference on each of machine, thread (may be null) and runnable.
  RunnableProcedure(PLVirtualMachine* machine, PLObject* thread, PLObject* runnable);
  // Releases what a procedure that never ran still holds.
  ~RunnableProcedure() override;
  RunnableProcedure(const RunnableProcedure&) = delete;
  RunnableProcedure& operator=(const RunnableProcedure&) = delete;

  void Run() override;
  void OnEnd() override;
  // Lets go of the runnable and the thread without running anything, in a
  // context of the machine (their finalizers may run script code); for a
  // procedure flushed out of a queue whose owner is going.
  void ReleaseWithoutRunning();

  bool m_bDeleteAfterRun = true;
  // An exception "run" leaves goes to the trace (in one report) before it
  // is dropped, for procedures posted where nobody else would see it.
  bool m_bTraceException = false;

 private:
  void ReleaseHeld(PLContext* context);

  PLVirtualMachine* m_pMachine;
  PLObject* m_pThread;
  PLObject* m_pRunnable;
};

}  // namespace Palimor
