// The synchronisation objects of scripts: QYSZorvik2::SignalEventObject,
// SemaphoreObject and MutexObject on their common base SynchronismObject.
//
// Each keeps its state in a value of its own (available while value > 0),
// guarded by its own lock, so the state is saved and restored with the
// machine; the event only wakes waiters and never carries the state: a
// waiter polls at least every 10 ms, rechecks the value under the lock and
// takes it there, so a set event never lets two waiters take one unit.
// Waiters find their object again by handle after every step (see
// WaitForSynchronism), so an object deleted under a waiter is noticed, never
// touched after it is gone.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"

namespace QYSZorvik2 {

class ZORVIK_API SynchronismObject : public Object {
  VKL_DECLARE_RUNTIME_CLASS(SynchronismObject, Object)

 public:
  // Results of a wait.
  static constexpr int WAIT_ACQUIRED = 0;
  static constexpr int WAIT_STOPPED = 2;  // the calling script thread is being stopped
  static constexpr int WAIT_TIMEOUT = 4;  // also when the object went away meanwhile
  // Longest single sleep of a waiter.
  static constexpr int64_t WAIT_STEP_MILLISECONDS = 10;

  SynchronismObject();
  const char* GetClassName() const override;

  // The value, read under the lock.
  int64_t Value();
  // Under the lock: when the object is available, takes it for the caller
  // (OnAcquired) and answers true; otherwise resets the event.
  virtual bool TryAcquire(Context* context);
  // Sleeps on the event for at most milliseconds.
  void WaitForChange(int64_t milliseconds);

  // The value as it is saved: the event is rebuilt from it when loaded.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

  // The identity of the calling script thread: the handle of the thread
  // object that runs the context, 0 for none.
  static uint32_t CallerIdentity(const Context* context);

 protected:
  // Called under the lock when a wait succeeds.
  virtual void OnAcquired(Context* context) = 0;
  // Sets or resets the event as value says (under the lock).
  void PublishValue();

  SSystem::SCriticalSection m_lock;
  SSystem::SSignalEvent m_event;
  int64_t m_value = 0;
};

class ZORVIK_API SignalEventObject : public SynchronismObject {
  VKL_DECLARE_RUNTIME_CLASS(SignalEventObject, SynchronismObject)

 public:
  const char* GetClassName() const override;
  // "SSystem::SignalEvent".
  const char16_t* GetScriptClassName() override;
  void SetSignal();
  void ResetSignal();

 protected:
  // A set signal stays set for every waiter.
  void OnAcquired(Context* context) override;
};

class ZORVIK_API SemaphoreObject : public SynchronismObject {
  VKL_DECLARE_RUNTIME_CLASS(SemaphoreObject, SynchronismObject)

 public:
  // A count of 1 of at most 1.
  SemaphoreObject();
  const char* GetClassName() const override;
  // "SSystem::Semaphore".
  const char16_t* GetScriptClassName() override;
  // The count starts at initial, or at maximum when initial is greater.
  void Reset(int64_t initial, int64_t maximum);
  // One unit more, up to the maximum (at it nothing happens).
  void Release();
  int64_t GetMaximum();

  // Value, then maximum.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

 protected:
  void OnAcquired(Context* context) override;

 private:
  int64_t m_maximum = 1;
};

class ZORVIK_API MutexObject : public SynchronismObject {
  VKL_DECLARE_RUNTIME_CLASS(MutexObject, SynchronismObject)

 public:
  // Free.
  MutexObject();
  const char* GetClassName() const override;
  // "SSystem::Mutex".
  const char16_t* GetScriptClassName() override;
  // The owner takes the mutex again at once (one more release is needed).
  bool TryAcquire(Context* context) override;
  // Only the owner releases; the last release frees the mutex. A free mutex
  // released by a caller without identity stays free.
  void Release(Context* context);
  uint32_t GetOwner();
  uint32_t GetRecursion();

  // Value, owner, recursion count.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;

 protected:
  void OnAcquired(Context* context) override;

 private:
  void MakeFree();

  uint32_t m_owner = 0;
  uint32_t m_recursion = 0;
};

// Waits for the synchronisation object registered under handle in the
// calling machine: timeout -1 without limit, any other negative value or 0
// tests once. Between steps of at most 10 ms the caller's native entry is
// renewed and the object looked up again; its run state is checked before
// every step. WAIT_ACQUIRED, WAIT_STOPPED, or WAIT_TIMEOUT (also, traced,
// when the object is gone).
ZORVIK_API int WaitForSynchronism(QYSZorvik2Processor::Context* context, uint32_t handle,
                                  int64_t timeout);

}  // namespace QYSZorvik2

extern "C" {
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_SignalEvent();
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Semaphore();
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Mutex();
// (this) -> int64 value.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Synchronism_Value(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (this, int64 time-out in ms, -1 without limit) -> 0 acquired, 4 timed out, 2 stopped.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Synchronism_Wait(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (bool initial state) -> new signal event.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_SignalEvent_Create(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_SignalEvent_SetSignal(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_SignalEvent_ResetSignal(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// (int64 initial, int64 maximum) -> new semaphore.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Semaphore_Create(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Semaphore_Release(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
// () -> new free mutex.
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Mutex_Create(QYSZorvik2Processor::Context* context,
                                                              uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Mutex_Release(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
