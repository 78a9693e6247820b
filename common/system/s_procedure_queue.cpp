// First-in first-out queue of procedures.
#include "common/system/s_procedure_queue.h"

#include <atomic>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"

namespace SSystem {

// The queue's state, shared by the queue and its runners (reference
// counted). Everything is guarded by lock, except the events' own state.
struct SProcedureQueue::Core {
  // Entries and runner records come from the standard global allocator.
  struct Entry {
    Entry* previous;
    Entry* next;
    SProcedure* procedure;
    SSignalEvent* completion;
    bool autoDelete;
    bool exclusive;
    // What Post handed out: a number, not the address, so that a handle kept
    // after its entry ran never names a later entry the allocator placed at
    // the same address.
    uint64_t serial;
  };

  // What Take hands out.
  struct Taken {
    // False when the queue was empty or an exclusive entry was running; the other members then
    // mean nothing.
    bool any = false;
    bool counted = false;  // it has a procedure or an event: it counts as running
    SProcedure* procedure = nullptr;
    SSignalEvent* completion = nullptr;
    bool autoDelete = false;
    bool exclusive = false;
  };

  // One record per registered runner, living from Register to Unregister and guarded by the core's
  // lock.
  struct Runner {
    // Set only around the procedure's Run call, so RequestStop does not reach a procedure in
    // OnBegin or OnEnd.
    SProcedure* current = nullptr;
    int stopCode = 0;
    bool stop = false;
  };

  // A new queue has nothing to do and nobody serving it, so idle and noRunner start set and the
  // other two unset.
  Core() {
    started.Create(false);
    work.Create(false);
    idle.Create(true);
    noRunner.Create(true);
  }

  // Relaxed is enough because the caller already holds a reference or owns the queue; only the
  // final Release has to order memory.
  void AddReference() { references.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    // Acquire-release makes the other holders' last writes visible to the thread that deletes the
    // core.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }

  Taken Take();
  void Run(Runner* runner, const Taken& taken);
  void Finish(const Taken& taken);
  Runner* Register();
  void Unregister(Runner* runner);
  bool StopRequested(const Runner* runner);
  void RunDeferred();
  void RequestStop(int code);
  // Unlinks every entry; the auto-delete procedures are deleted after the
  // lock is left.
  void DropEntries();
  // Runs entries as runner until a stop is requested.
  void ServeAs(Runner* runner);
  static void RunnerBody(void* data);

  SCriticalSection lock;
  Entry* head = nullptr;
  Entry* tail = nullptr;
  SArray<Runner*> runners;
  SSignalEvent started, work, idle, noRunner;
  int running = 0;
  SPointerArray<SProcedure> deferred;
  int stopCode = 0;
  bool stop = false;
  // While this is true Take hands out nothing, whatever is queued.
  bool exclusiveRunning = false;
  uint64_t lastSerial = 0;
  // The first reference belongs to the SProcedureQueue object; runners add their own.
  std::atomic<int> references{1};
};

namespace {

constexpr int64_t kDestroyWaitBound = 1000;

// Removing the first match is enough, as AddDeferredProcedure keeps the list free of duplicates.
// The caller holds the lock.
bool RemoveFrom(SPointerArray<SProcedure>& list, SProcedure* procedure) {
  for (unsigned i = 0; i < list.GetLength(); ++i) {
    if (list[i] == procedure) {
      list.RemoveBetween(i, 1);
      return true;
    }
  }
  return false;
}

}  // namespace

// Unlinks the head entry and copies it out, so the runner works without the lock and no longer
// depends on the list.
SProcedureQueue::Core::Taken SProcedureQueue::Core::Take() {
  SCriticalSection::Scope scope(lock);
  Taken taken;
  if (exclusiveRunning || head == nullptr) {
    return taken;
  }
  Entry* entry = head;
  head = entry->next;
  if (head != nullptr) {
    head->previous = nullptr;
  } else {
    tail = nullptr;
  }
  taken.any = true;
  taken.procedure = entry->procedure;
  taken.completion = entry->completion;
  taken.autoDelete = entry->autoDelete;
  taken.exclusive = entry->exclusive;
  delete entry;
  exclusiveRunning = taken.exclusive;
  if (taken.procedure != nullptr || taken.completion != nullptr) {
    taken.counted = true;
    ++running;
  }
  // Nothing more can be taken for now, so waiting runners may sleep. After a stop the event must
  // stay set: a runner that checked for the stop just before it came would otherwise wait for
  // good.
  if (!stop && (exclusiveRunning || head == nullptr)) {
    work.ResetSignal();
  }
  return taken;
}

void SProcedureQueue::Core::Run(Runner* runner, const Taken& taken) {
  if (SProcedure* procedure = taken.procedure) {
    lock.Lock();
    // A procedure that is both queued and deferred runs here, so it must not run again from
    // RunDeferred.
    RemoveFrom(deferred, procedure);
    lock.Unlock();
    procedure->OnBegin();
    lock.Lock();
    runner->current = procedure;
    // A stop that arrived during OnBegin found current still null and could not reach the
    // procedure; it is passed on here, before Run.
    if (runner->stop) {
      procedure->OnRequestStop(runner->stopCode);
    }
    lock.Unlock();
    procedure->Run();
    lock.Lock();
    runner->current = nullptr;
    lock.Unlock();
    procedure->OnEnd();
  }
  if (taken.completion != nullptr) {
    // Set after OnEnd but before the deletion and before Finish. A thread woken by it must not
    // touch an auto-delete procedure, and may still find the idle event unset.
    taken.completion->SetSignal();
  }
  if (taken.autoDelete) {
    delete taken.procedure;
  }
}

void SProcedureQueue::Core::Finish(const Taken& taken) {
  SCriticalSection::Scope scope(lock);
  // After a stop, the last running entry sets idle even if others are still queued, since runners
  // take no more.
  if (taken.counted && --running <= 0 && (stop || head == nullptr)) {
    idle.SetSignal();
  }
  if (taken.exclusive) {
    exclusiveRunning = false;
    // Entries posted during the exclusive one did not set work, so the runners are woken for them
    // now.
    if (head != nullptr) {
      work.SetSignal();
    }
  }
}

// Pairs with Unregister. Setting started releases a BeginThread that is waiting for its runner.
SProcedureQueue::Core::Runner* SProcedureQueue::Core::Register() {
  auto* runner = new Runner;
  SCriticalSection::Scope scope(lock);
  runners.Add(runner);
  started.SetSignal();
  noRunner.ResetSignal();
  return runner;
}

void SProcedureQueue::Core::Unregister(Runner* runner) {
  SCriticalSection::Scope scope(lock);
  for (unsigned i = 0; i < runners.GetLength(); ++i) {
    if (runners[i] == runner) {
      runners.RemoveBetween(i, 1);
      break;
    }
  }
  // Deleted under the lock, so RequestStop cannot meet a record that is going away.
  delete runner;
  if (runners.GetLength() == 0) {
    noRunner.SetSignal();
  }
}

bool SProcedureQueue::Core::StopRequested(const Runner* runner) {
  SCriticalSection::Scope scope(lock);
  // The core's flag also stops runners that register after the request; the runner's own flag
  // belongs to requests made while it was registered.
  return stop || runner->stop;
}

void SProcedureQueue::Core::RunDeferred() {
  for (;;) {
    lock.Lock();
    if (deferred.GetLength() == 0) {
      lock.Unlock();
      return;
    }
    SProcedure* procedure = deferred[0];
    // Removed before the lock is left, so two ending runners cannot run the same procedure. The
    // loop starts over at index 0 because the list may change while a procedure runs.
    deferred.RemoveBetween(0, 1);
    lock.Unlock();
    procedure->OnBegin();
    procedure->Run();
    procedure->OnEnd();
  }
}

void SProcedureQueue::Core::RequestStop(int code) {
  SCriticalSection::Scope scope(lock);
  for (Runner* runner : runners) {
    if (runner->current != nullptr) {
      // Called with the lock held, which keeps current from being cleared, and the procedure from
      // being deleted, during the call.
      runner->current->OnRequestStop(code);
    }
    runner->stopCode = code;
    runner->stop = true;
  }
  stopCode = code;
  stop = true;
  work.SetSignal();
}

void SProcedureQueue::Core::DropEntries() {
  SPointerArray<SProcedure> owned;
  lock.Lock();
  for (Entry* entry = head; entry != nullptr;) {
    Entry* next = entry->next;
    if (entry->autoDelete && entry->procedure != nullptr) {
      // Completion events of dropped entries are not set, so nobody may rely on them after a reset
      // or destruction.
      owned.Add(entry->procedure);
    }
    delete entry;
    entry = next;
  }
  head = tail = nullptr;
  lock.Unlock();
  // Outside the lock: a procedure's destructor may post to this queue.
  for (SProcedure* procedure : owned) {
    delete procedure;
  }
}

// A runner thread: serves the queue until a stop, then runs the deferred
// procedures. data is a core reference taken for this runner.
void SProcedureQueue::Core::ServeAs(Runner* runner) {
  while (!StopRequested(runner)) {
    Taken taken = Take();
    while (!taken.any && !StopRequested(runner)) {
      // An entry posted between Take and this wait has set work, so the wake-up is not lost.
      work.Wait(WAIT_INFINITE);
      taken = Take();
    }
    // A taken entry runs even if a stop came meanwhile: it has left the list, so DropEntries could
    // no longer dispose of it.
    if (taken.any) {
      Run(runner, taken);
      Finish(taken);
    }
  }
}

void SProcedureQueue::Core::RunnerBody(void* data) {
  Core* core = static_cast<Core*>(data);
  Runner* runner = core->Register();
  core->ServeAs(runner);
  // Runs before Unregister, so once noRunner is set the deferred procedures have finished as well.
  core->RunDeferred();
  core->Unregister(runner);
  core->Release();
}

SProcedureQueue::SProcedureQueue() : m_pCore(new Core) {}

SProcedureQueue::~SProcedureQueue() {
  m_pCore->RequestStop(1);
  // If a procedure of this queue destroys it, its own runner cannot unregister until that
  // procedure returns, so the full bound passes.
  if (m_pCore->noRunner.Wait(kDestroyWaitBound) != WAIT_ACQUIRED) {
    Trace("SProcedureQueue destroyed while a runner is busy; it finishes on its own\n");
  }
  {
    // The owner's deferred procedures die with it: no runner may run them now.
    SCriticalSection::Scope scope(m_pCore->lock);
    m_pCore->deferred.RemoveAll();
  }
  m_pCore->DropEntries();
  // Gives up only the queue's reference; a runner that is still busy deletes the core with its own
  // Release.
  m_pCore->Release();
}

void* SProcedureQueue::Post(SProcedure* procedure, SSignalEvent* completion, bool autoDelete,
                            bool exclusive) {
  auto* entry = new Core::Entry{nullptr, nullptr, procedure, completion, autoDelete, exclusive, 0};
  SCriticalSection::Scope scope(m_pCore->lock);
  // Counting starts at 1 and is not restarted by Reset, so handles are nonzero and old ones match
  // no later entry.
  entry->serial = ++m_pCore->lastSerial;
  if (m_pCore->head == nullptr) {
    m_pCore->idle.ResetSignal();
    m_pCore->head = entry;
  } else {
    entry->previous = m_pCore->tail;
    m_pCore->tail->next = entry;
  }
  m_pCore->tail = entry;
  // With an exclusive entry running, a woken runner could take nothing; Finish sets the event
  // afterwards.
  if (!m_pCore->exclusiveRunning) {
    m_pCore->work.SetSignal();
  }
  return reinterpret_cast<void*>(uintptr_t(entry->serial));
}

bool SProcedureQueue::Cancel(void* handle) {
  const uint64_t serial = uint64_t(reinterpret_cast<uintptr_t>(handle));
  SProcedure* dropped = nullptr;
  {
    SCriticalSection::Scope scope(m_pCore->lock);
    Core::Entry* entry = m_pCore->head;
    while (entry != nullptr && entry->serial != serial) {
      entry = entry->next;
    }
    if (entry == nullptr) {
      return false;
    }
    (entry->previous != nullptr ? entry->previous->next : m_pCore->head) = entry->next;
    (entry->next != nullptr ? entry->next->previous : m_pCore->tail) = entry->previous;
    if (entry->autoDelete) {
      dropped = entry->procedure;
    }
    delete entry;
    // Cancelling the last entry while nothing runs must set idle here, as no Finish will follow.
    if (m_pCore->head == nullptr && m_pCore->running == 0) {
      m_pCore->idle.SetSignal();
    }
  }
  // Deleted outside the lock, for the same reason as in DropEntries.
  delete dropped;
  return true;
}

int SProcedureQueue::BeginThread() {
  m_pCore->lock.Lock();
  m_pCore->started.ResetSignal();
  m_pCore->lock.Unlock();
  // Taken before the thread starts, since a runner may end and release it before this function
  // goes on.
  m_pCore->AddReference();
  if (SThread::BeginStockThread(&Core::RunnerBody, m_pCore) == nullptr) {
    m_pCore->Release();
    Trace("SProcedureQueue::BeginThread: no thread for a runner\n");
    return WAIT_FAILED;
  }
  return m_pCore->started.Wait(WAIT_INFINITE);
}

// The calling thread holds its own reference to the core, as a runner
// thread does: a procedure it runs may end in the queue's destruction.
int SProcedureQueue::ExecuteQueued() {
  // Kept in a local because the queue object may be gone once a procedure has run.
  Core* core = m_pCore;
  core->AddReference();
  Core::Runner* runner = core->Register();
  int count = 0;
  // Ignores stop requests and ends early while an exclusive entry runs: called from within an
  // exclusive procedure, it returns 0 even with entries queued.
  for (Core::Taken taken = core->Take(); taken.any; taken = core->Take()) {
    core->Run(runner, taken);
    core->Finish(taken);
    ++count;
  }
  core->Unregister(runner);
  core->Release();
  return count;
}

void SProcedureQueue::Serve() {
  Core* core = m_pCore;
  core->AddReference();
  Core::Runner* runner = core->Register();
  core->ServeAs(runner);
  core->Unregister(runner);
  core->Release();
}

void SProcedureQueue::RequestStop(int code) { m_pCore->RequestStop(code); }

void SProcedureQueue::Reset() {
  m_pCore->RequestStop(1);
  // Waits without a bound, so a procedure run by this queue must not call Reset: its own runner
  // would never end.
  m_pCore->noRunner.Wait(WAIT_INFINITE);
  m_pCore->DropEntries();
  SCriticalSection::Scope scope(m_pCore->lock);
  m_pCore->started.ResetSignal();
  m_pCore->work.ResetSignal();
  m_pCore->idle.SetSignal();
  m_pCore->noRunner.SetSignal();
  m_pCore->running = 0;
  m_pCore->stopCode = 0;
  // Cleared only after the old runners are gone; earlier, one of them could miss the stop. The
  // deferred list is left as it is.
  m_pCore->stop = false;
  m_pCore->exclusiveRunning = false;
}

void SProcedureQueue::AddDeferredProcedure(SProcedure* procedure) {
  SCriticalSection::Scope scope(m_pCore->lock);
  for (SProcedure* listed : m_pCore->deferred) {
    if (listed == procedure) {
      return;
    }
  }
  m_pCore->deferred.Add(procedure);
}

SSignalEvent& SProcedureQueue::GetIdleEvent() { return m_pCore->idle; }

SSignalEvent& SProcedureQueue::GetNoRunnerEvent() { return m_pCore->noRunner; }

}  // namespace SSystem
