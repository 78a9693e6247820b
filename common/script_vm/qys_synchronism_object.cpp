// The synchronisation objects of scripts and their natives.
#include "common/script_vm/qys_synchronism_object.h"

#include <algorithm>
#include <chrono>

#include "common/script_vm/qys_binding.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_platform_services.h"

namespace QYSZorvik2 {

// Implements a signal event, a semaphore and a mutex for scripts, with the native functions that
// scripts call on them. A wait runs from the native through WaitForSynchronism to TryAcquire,
// which tests the value under the object's lock and lets OnAcquired decide what taking it costs:
// nothing, one unit or ownership. Changes to the value and to the event are made under that same
// lock, so the two stay in step. Saving writes the base value first and then what the derived
// class adds, and loading reads in that order.
VKL_IMPLEMENT_RUNTIME_CLASS(SynchronismObject, "QYSZorvik2::SynchronismObject", Object)
VKL_IMPLEMENT_RUNTIME_CLASS(SignalEventObject, "QYSZorvik2::SignalEventObject", SynchronismObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SemaphoreObject, "QYSZorvik2::SemaphoreObject", SynchronismObject)
VKL_IMPLEMENT_RUNTIME_CLASS(MutexObject, "QYSZorvik2::MutexObject", SynchronismObject)

SynchronismObject::SynchronismObject() { m_event.Create(false); }

const char* SynchronismObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

int64_t SynchronismObject::Value() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  return m_value;
}

bool SynchronismObject::TryAcquire(Context* context) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  if (m_value > 0) {
    OnAcquired(context);
    return true;
  }
  // Without this reset an event left set would end the next sleep at once and the waiter would
  // spin. Doing it under the lock means a later release sets the event after the reset, so its
  // wake-up isn't lost.
  m_event.ResetSignal();
  return false;
}

void SynchronismObject::WaitForChange(int64_t milliseconds) { m_event.Wait(milliseconds); }

// The caller holds m_lock, except in a constructor, where no one else can reach the object yet.
void SynchronismObject::PublishValue() {
  if (m_value > 0) {
    m_event.SetSignal();
  } else {
    m_event.ResetSignal();
  }
}

uint32_t SynchronismObject::CallerIdentity(const Context* context) {
  return context != nullptr && context->pOwner != nullptr ? context->pOwner->handle : 0;
}

int SynchronismObject::SaveObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  // The signed value is stored as its bit pattern, and the cast in LoadObject turns it back, so
  // negative values survive too.
  return WriteRecordWord64(file, static_cast<uint64_t>(m_value)) ? 0 : 1;
}

int SynchronismObject::LoadObject(SSystem::SFileInterface* file, StandardVM*, Context*) {
  uint64_t value;
  // Read into a local before the lock is taken: a failed read leaves value and event as they were.
  if (!ReadRecordWord64(file, value)) {
    return 1;
  }
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_value = static_cast<int64_t>(value);
  PublishValue();
  return 0;
}

// ---- signal event ----

const char* SignalEventObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* SignalEventObject::GetScriptClassName() { return u"SSystem::SignalEvent"; }

void SignalEventObject::SetSignal() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  // Value and event change in one locked step. Otherwise a TryAcquire that had just seen 0 could
  // reset the event after it was set here, and the waiter would sleep out its step.
  m_value = 1;
  m_event.SetSignal();
}

void SignalEventObject::ResetSignal() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_value = 0;
  m_event.ResetSignal();
}

// The value stays 1, so one SetSignal lets waits succeed until ResetSignal puts it back to 0.
void SignalEventObject::OnAcquired(Context*) {}

// ---- semaphore ----

SemaphoreObject::SemaphoreObject() {
  // The base starts at 0, which means unavailable; a fresh semaphore has one unit to take.
  m_value = 1;
  PublishValue();
}

const char* SemaphoreObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* SemaphoreObject::GetScriptClassName() { return u"SSystem::Semaphore"; }

void SemaphoreObject::Reset(int64_t initial, int64_t maximum) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_maximum = maximum;
  // Initial 5 with maximum 3 starts at 3. Only the upper end is limited, so an initial value of 0
  // or less makes waits fail until releases bring it above 0.
  m_value = std::min(initial, maximum);
  PublishValue();
}

void SemaphoreObject::Release() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  // With maximum 3 a release takes 2 to 3, and the next one changes nothing.
  if (m_value < m_maximum) {
    ++m_value;
    m_event.SetSignal();
  }
}

int64_t SemaphoreObject::GetMaximum() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  return m_maximum;
}

void SemaphoreObject::OnAcquired(Context*) {
  // Only the last unit resets the event: going from 2 to 1 leaves it set for other waiters, going
  // from 1 to 0 resets it.
  if (m_value > 0 && --m_value == 0) {
    m_event.ResetSignal();
  }
}

int SemaphoreObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine,
                                Context* context) {
  // The base takes and drops m_lock itself, so the lock is taken here only afterwards.
  if (SynchronismObject::SaveObject(file, machine, context) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope guard(m_lock);
  return WriteRecordWord64(file, static_cast<uint64_t>(m_maximum)) ? 0 : 1;
}

int SemaphoreObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine,
                                Context* context) {
  uint64_t maximum;
  // The base value comes first in the record; m_maximum is replaced only after its own word was
  // read.
  if (SynchronismObject::LoadObject(file, machine, context) != 0 ||
      !ReadRecordWord64(file, maximum)) {
    return 1;
  }
  SSystem::SCriticalSection::Scope guard(m_lock);
  m_maximum = static_cast<int64_t>(maximum);
  return 0;
}

// ---- mutex ----

MutexObject::MutexObject() { MakeFree(); }

const char* MutexObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* MutexObject::GetScriptClassName() { return u"SSystem::Mutex"; }

// Called under m_lock or from the constructor. A recursion count of 0 is what marks the mutex
// free; owner 0 alone doesn't, because a caller without identity also counts as 0.
void MutexObject::MakeFree() {
  m_owner = 0;
  m_recursion = 0;
  m_value = 1;
  m_event.SetSignal();
}

bool MutexObject::TryAcquire(Context* context) {
  {
    SSystem::SCriticalSection::Scope guard(m_lock);
    // The count is tested first so that a caller with identity 0 doesn't pass for the owner of a
    // free mutex, whose owner field is 0 as well.
    if (m_recursion != 0 && m_owner == CallerIdentity(context)) {
      ++m_recursion;
      return true;
    }
  }
  // The scope above has ended because the base takes m_lock itself. If the mutex is free, the base
  // calls OnAcquired, which records the new owner.
  return SynchronismObject::TryAcquire(context);
}

void MutexObject::OnAcquired(Context* context) {
  m_owner = CallerIdentity(context);
  m_recursion = 1;
  // A held mutex has value 0 however often its owner took it; the depth is kept in m_recursion
  // alone.
  m_value = 0;
  m_event.ResetSignal();
}

void MutexObject::Release(Context* context) {
  SSystem::SCriticalSection::Scope guard(m_lock);
  if (CallerIdentity(context) != m_owner) {
    return;
  }
  // Taken twice, the mutex goes from 2 to 1 on the first release and stays held; the second
  // reaches 0 and frees it. The test for 0 comes first because decrementing an unsigned 0 would
  // wrap to 0xFFFFFFFF.
  if (m_recursion == 0 || --m_recursion == 0) {
    MakeFree();
  }
}

uint32_t MutexObject::GetOwner() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  return m_owner;
}

uint32_t MutexObject::GetRecursion() {
  SSystem::SCriticalSection::Scope guard(m_lock);
  return m_recursion;
}

int MutexObject::SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  if (SynchronismObject::SaveObject(file, machine, context) != 0) {
    return 1;
  }
  SSystem::SCriticalSection::Scope guard(m_lock);
  // Owner and count are written under one lock, so they belong to the same moment.
  return WriteRecordWord(file, m_owner) && WriteRecordWord(file, m_recursion) ? 0 : 1;
}

int MutexObject::LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) {
  uint32_t owner;
  uint32_t recursion;
  if (SynchronismObject::LoadObject(file, machine, context) != 0 || !ReadRecordWord(file, owner) ||
      !ReadRecordWord(file, recursion)) {
    return 1;
  }
  SSystem::SCriticalSection::Scope guard(m_lock);
  // Ownership is restored as a number: after loading, the owner is whichever caller's thread
  // object has this handle.
  m_owner = owner;
  m_recursion = recursion;
  return 0;
}

// ---- waiting ----

int WaitForSynchronism(QYSZorvik2Processor::Context* context, uint32_t handle, int64_t timeout) {
  StandardVM* machine = context->pVM;
  auto* shell = static_cast<QYSZorvik2Processor::ContextShell*>(context);
  // A steady clock keeps the time-out unaffected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Checked before the object is tried, so a thread seen to be stopping takes nothing.
    if (context->LoadRunState() != QYSZorvik2Processor::STATE_RUNNING) {
      return SynchronismObject::WAIT_STOPPED;
    }
    auto* object = vkl_cast<SynchronismObject>(BindingCall::LookupObject(machine, handle));
    if (object == nullptr) {
      SSystem::Trace("Synchronism::Wait: the object %08X was deleted while a thread waited on it\n",
                     handle);
      return SynchronismObject::WAIT_TIMEOUT;
    }
    // Tried before the time-out is looked at, so a time-out of 0 can still acquire an available
    // object.
    if (object->TryAcquire(context)) {
      return SynchronismObject::WAIT_ACQUIRED;
    }
    int64_t step = SynchronismObject::WAIT_STEP_MILLISECONDS;
    // A time-out of 25 sleeps at most 10, 10 and 5 ms if no wake-up comes. With -5 the elapsed 0
    // is already past the limit, so the first failed try ends the wait. With -1 the step stays at
    // 10 ms, so a stop is still noticed between steps.
    if (timeout != -1) {
      const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
      if (elapsed >= timeout) {
        return SynchronismObject::WAIT_TIMEOUT;
      }
      step = std::min(step, timeout - elapsed);
    }
    // Waking proves nothing, whether by event or by time; the next round checks everything again.
    object->WaitForChange(step);
    // The object may go from here on: only its handle is kept.
    QYSZorvik2Processor::RenewNativeEntry(shell);
  }
}

}  // namespace QYSZorvik2

// ---- natives ----

namespace {

using QYSZorvik2::BindingCall;
using QYSZorvik2::CallMethod;
using QYSZorvik2::MutexObject;
using QYSZorvik2::SemaphoreObject;
using QYSZorvik2::SignalEventObject;
using QYSZorvik2::SynchronismObject;
using QYSZorvik2Processor::Context;

// A typed null: the lambdas below deduce their return type from it, and a bare nullptr would give
// them std::nullptr_t instead of the text pointer.
const char16_t* const kSynchronismNoError = nullptr;

}  // namespace

// These three makers return objects in their constructor state: the signal unset, the semaphore at
// 1 of 1, the mutex free. Unlike the Create natives they register nothing.
QYSZorvik2::Object* qys_new_object_SSystem_SignalEvent() {
  return new QYSZorvik2::SignalEventObject;
}
QYSZorvik2::Object* qys_new_object_SSystem_Semaphore() { return new QYSZorvik2::SemaphoreObject; }
QYSZorvik2::Object* qys_new_object_SSystem_Mutex() { return new QYSZorvik2::MutexObject; }

const char16_t* qys_nakedcall_SSystem_Synchronism_Value(Context* context, uint64_t* arguments) {
  return CallMethod<SynchronismObject>(context, arguments, QYS_INVALID_THIS("Synchronism::Value"),
                                       [](const BindingCall& call, SynchronismObject& object) {
                                         call.SetInt64(object.Value());
                                         return kSynchronismNoError;
                                       });
}

const char16_t* qys_nakedcall_SSystem_Synchronism_Wait(Context* context, uint64_t* arguments) {
  return CallMethod<SynchronismObject>(
      context, arguments, QYS_INVALID_THIS("Synchronism::Wait"),
      [context](const BindingCall& call, SynchronismObject&) {
        // The wait gets the handle from argument 0, not the object reference, because the object
        // may be deleted while the caller sleeps.
        call.SetInt(QYSZorvik2::WaitForSynchronism(context, call.Handle(0), call.Int64(1)));
        return kSynchronismNoError;
      });
}

const char16_t* qys_nakedcall_SSystem_SignalEvent_Create(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  auto* event = new SignalEventObject;
  // The initial state is set before the event is registered, so no script can find it by handle in
  // the wrong state.
  if (call.Bool(0)) {
    event->SetSignal();
  }
  call.RegisterResult(event);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_SignalEvent_SetSignal(Context* context, uint64_t* arguments) {
  return CallMethod<SignalEventObject>(context, arguments,
                                       QYS_INVALID_THIS("SignalEvent::SetSignal"),
                                       [](const BindingCall&, SignalEventObject& event) {
                                         event.SetSignal();
                                         return kSynchronismNoError;
                                       });
}

const char16_t* qys_nakedcall_SSystem_SignalEvent_ResetSignal(Context* context,
                                                              uint64_t* arguments) {
  return CallMethod<SignalEventObject>(context, arguments,
                                       QYS_INVALID_THIS("SignalEvent::ResetSignal"),
                                       [](const BindingCall&, SignalEventObject& event) {
                                         event.ResetSignal();
                                         return kSynchronismNoError;
                                       });
}

const char16_t* qys_nakedcall_SSystem_Semaphore_Create(Context* context, uint64_t* arguments) {
  const BindingCall call(context, arguments);
  auto* semaphore = new SemaphoreObject;
  // Replaces the constructor's 1 of 1 before registration, so no waiter can take a unit the script
  // didn't ask for.
  semaphore->Reset(call.Int64(0), call.Int64(1));
  call.RegisterResult(semaphore);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Semaphore_Release(Context* context, uint64_t* arguments) {
  return CallMethod<SemaphoreObject>(context, arguments,
                                     u"invalid this pointer at SSemaphore::Release",
                                     [](const BindingCall&, SemaphoreObject& semaphore) {
                                       semaphore.Release();
                                       return kSynchronismNoError;
                                     });
}

const char16_t* qys_nakedcall_SSystem_Mutex_Create(Context* context, uint64_t* arguments) {
  BindingCall(context, arguments).RegisterResult(new MutexObject);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Mutex_Release(Context* context, uint64_t* arguments) {
  return CallMethod<MutexObject>(context, arguments, QYS_INVALID_THIS("Mutex::Release"),
                                 [context](const BindingCall&, MutexObject& mutex) {
                                   // The context is passed on because the mutex compares the
                                   // calling thread's handle with its owner. A release by another
                                   // thread is ignored and still reports no error.
                                   mutex.Release(context);
                                   return kSynchronismNoError;
                                 });
}
