// Threads that run procedures, the pool of reusable stock threads and the
// per-thread slots of the engine.
#pragma once

#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_string.h"
#include "common/system/s_synchronism.h"

namespace SSystem {

class SObject;

// One procedure on a dedicated thread. The object waits like any waitable
// object: Wait returns 0 once the thread has ended.
class ZORVIK_API SThread : public SSynchronism {
  VKL_DECLARE_RUNTIME_CLASS(SThread, SSynchronism)

 public:
  class StockThreadProcedure;

  SThread() = default;
  // A thread that still runs is left to end on its own (traced).
  ~SThread() override;

  // Starts procedure (borrowed) on a new thread: OnBegin, Run, OnEnd. 1 when a
  // procedure is already set, none is given, or no thread can be created (the
  // object then stays idle); 0 when started.
  virtual int Begin(SProcedure* procedure);
  // A handle exists and the thread has not ended.
  virtual bool IsRunning();
  // The thread has ended.
  bool IsSignaled() override;
  // Forgets the procedure and closes the handle (the thread itself goes on).
  void Close() override;

  // Kernel id of the thread, 0 before Begin.
  uint32_t GetThreadId();
  SProcedure* GetProcedure() const { return m_pProcedure; }
  // The stack of the thread Begin starts (0: the system's default); threads
  // that run scripts take kScriptThreadStackBytes.
  size_t GetStackSize() const { return m_nStackBytes; }
  void SetStackSize(size_t bytes) { m_nStackBytes = bytes; }
  // The name is given to the thread when it starts (debuggers show it).
  const SString& GetName() const { return m_strName; }
  void SetName(const char16_t* name) { m_strName = name; }

  // Runs fn(data) on a pooled stock thread and returns that thread, or null
  // when no thread can be created. A null fn ends one idle stock thread. The
  // thread returned is valid only while the job runs: after it, the pool may
  // retire and delete it.
  static SThread* BeginStockThread(void (*fn)(void*), void* data);
  // As BeginStockThread, but null while no stock thread is idle and one is
  // on its way back to the pool (see MarkStockJobEnding): the caller tries
  // again later and finds that thread, instead of starting another.
  static SThread* BeginReturningStockThread(void (*fn)(void*), void* data);
  // Called by a stock thread's job when it is about to give up what limits
  // its kind of job (a worker of a shared count): from then until the thread
  // is idle again, BeginReturningStockThread waits for it. Does nothing on
  // other threads, or when called again within the same job.
  static void MarkStockJobEnding();
  // Ends every idle stock thread, waiting up to 10000 ms in all for busy ones
  // to finish their work first (engine shut-down). Stock threads still busy
  // then are left to end on their own; their memory is not freed (traced).
  static void StopStockThreads();
  // How long a stock thread stays parked without work before it ends (a
  // host whose clients came and went keeps no pool of its busiest hour);
  // 20000 ms unless set. At most 0 keeps parked threads for ever.
  static void SetStockThreadIdleEnd(int64_t milliseconds);
  static int64_t GetStockThreadIdleEnd();

  // The calling thread's SThread (null on threads the engine did not start).
  static SThread* GetCurrentThread();
  // Named values of the calling thread (borrowed). Returns the value replaced,
  // or null for a new name (and when the engine is not initialised).
  static SObject* SetLocalStorageAs(const char16_t* name, SObject* value);
  static SObject* GetLocalStorage(const char16_t* name);
  // Thread-local slots, allocated by Initialize and freed by Finalize.
  static void AllocateSlots();
  static void FreeSlots();

  // Pool state, guarded by g_csmutexGlobal (the running count changes with
  // atomic operations).
  static StockThreadProcedure* m_pStockThread;
  static int m_countStockedThread;
  static int m_countRunningStockThread;

 private:
  static void ThreadRoutine(void* start);

  SProcedure* m_pProcedure = nullptr;
  uint32_t m_idThread = 0;
  SString m_strName;
  size_t m_nStackBytes = 0;
};

// The calling thread's SThread and named-value map slots; 0xFFFFFFFF while not
// allocated.
ZORVIK_API extern uint32_t g_tlsThread;
ZORVIK_API extern uint32_t g_tlsStorage;

}  // namespace SSystem
