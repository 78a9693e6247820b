// First-in first-out queue of procedures, served by runner threads or drained
// by its owner.
#pragma once

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"

namespace SSystem {

// Windows, contexts, scenes and renderers each embed one and post work to it
// from any thread. Procedure callbacks (OnBegin, Run, OnEnd) run outside the
// queue's lock, OnRequestStop inside it.
//
// The queue's state lives in a shared core that every runner holds on to: a
// queue destroyed while a runner is still busy leaves that runner a valid core
// to finish with.
class ZORVIK_API SProcedureQueue {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SProcedureQueue", nullptr,
                                                         nullptr};

  SProcedureQueue();
  // Requests a stop (code 1) and waits up to 1000 ms for the runners to end;
  // runners still busy then finish on their own (traced). Queued entries are
  // dropped; their auto-delete procedures are deleted.
  ~SProcedureQueue();
  SProcedureQueue(const SProcedureQueue&) = delete;
  SProcedureQueue& operator=(const SProcedureQueue&) = delete;

  // Queues a procedure (may be null: an entry with only a completion event is
  // a fence). completion is set after the procedure's OnEnd; autoDelete
  // deletes the procedure after it ran; an exclusive entry runs alone: no
  // other entry is taken until it finishes. Returns an opaque, nonzero handle.
  void* Post(SProcedure* procedure, SSignalEvent* completion = nullptr, bool autoDelete = false,
             bool exclusive = false);
  // Takes a queued entry (a handle Post returned) out before any runner has
  // taken it: it never runs, its completion is not set and an auto-delete
  // procedure is deleted. False when the entry is not queued (any more).
  bool Cancel(void* handle);
  // Starts a runner on a stock thread and waits until it is up: 0, or 1 at
  // once when no thread can be had.
  int BeginThread();
  // Runs queued entries on the calling thread until none can be taken;
  // returns how many were taken.
  int ExecuteQueued();
  // Makes the calling thread a runner: it runs entries in posting order,
  // sleeping while none is queued, until a stop is requested (also one
  // requested before it began). The deferred procedures are left to the
  // queue's other runners.
  void Serve();
  // Asks every runner to stop after its current entry: the running
  // procedures hear OnRequestStop(code), waiting runners wake.
  void RequestStop(int code);
  // Stops (code 1), waits for every runner to end, deletes the queued
  // auto-delete procedures, drops the entries and makes the queue ready to be
  // served again.
  void Reset();
  // A borrowed procedure that the first runner to end runs once (unless an
  // entry runs it first); added once however often it is given.
  void AddDeferredProcedure(SProcedure* procedure);

  // Set while nothing is queued or running (or a stop was requested).
  SSignalEvent& GetIdleEvent();
  // Set while no runner is registered.
  SSignalEvent& GetNoRunnerEvent();

 private:
  struct Core;
  Core* m_pCore;
};

}  // namespace SSystem
