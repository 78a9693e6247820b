// QYSZorvik2::StandardVM: the thread objects the machine runs its own calls
// on, and calls from the host into scripts.
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_sharable_mutex.h"

namespace QYSZorvik2 {

// Makes and hands out the thread objects on which host calls enter scripts. Two are created on
// first need and kept in the machine: the persistent thread and the main thread, the latter lent
// out under the global mutex when there is one. Others come from a pool that refills as calls end.
// A call borrows a thread, runs through CallOn, reads its result and only then gives the thread
// back, so LockMainThread pairs with UnlockMainThread and AcquireThread with ReleaseThread.
ThreadObject* StandardVM::NewThread() {
  ThreadObject* thread = ThreadObject::Create();
  thread->madeByMachine = true;
  thread->AttachToMachine(this);
  if (thread->handle == 0) {
    delete thread;  // the thread heap is full
    return nullptr;
  }
  return thread;
}

// Null when no thread could be made; the field then stays null, so the next call tries again.
ThreadObject* StandardVM::GetPersistentThread() {
  SSystem::SCriticalSection::Scope guard(machine_lock);
  if (persistent_thread == nullptr) {
    persistent_thread = NewThread();
  }
  return persistent_thread;
}

ThreadObject* StandardVM::LockMainThread() {
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Wait(SSystem::WAIT_INFINITE);
  }
  // The acquire load pairs with the release store below, so a caller that skips machine_lock still
  // sees a fully built thread.
  if (ThreadObject* thread = __atomic_load_n(&main_thread, __ATOMIC_ACQUIRE)) {
    return thread;
  }
  SSystem::SCriticalSection::Scope guard(machine_lock);
  if (main_thread == nullptr) {
    __atomic_store_n(&main_thread, NewThread(), __ATOMIC_RELEASE);
  }
  // May be null with the global mutex held, so callers unlock even then.
  return main_thread;
}

void StandardVM::UnlockMainThread(ThreadObject*) {
  if (SSystem::g_mutexGlobal != nullptr) {
    SSystem::g_mutexGlobal->Release();
  }
}

ThreadObject* StandardVM::AcquireThread() {
  {
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    const uint32_t length = thread_pool.GetLength();
    if (length > 0) {
      // Takes the last entry, the one released most recently: with 3 pooled threads it takes index
      // 2 and leaves 2.
      ThreadObject* thread = thread_pool[length - 1];
      thread_pool.SetLength(length - 1);
      return thread;
    }
  }
  return NewThread();
}

void StandardVM::ReleaseThread(ThreadObject* thread) {
  if (thread == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  thread_pool.Add(thread);
}

uint64_t StandardVM::CallOn(ThreadObject* thread, uint64_t address, const uint64_t* arguments,
                            int count) {
  // 0 stands for a missing thread or a failed call, and also for a script that returned 0; callers
  // can't tell them apart.
  if (thread == nullptr || thread->CallFunction(address, arguments, count) != nullptr) {
    return 0;
  }
  return thread->regs[QYSZorvik2Processor::REG_ACC];
}

uint64_t StandardVM::CallFunction(uint64_t address, const uint64_t* arguments, int count) {
  ThreadObject* thread = LockMainThread();
  const uint64_t result = CallOn(thread, address, arguments, count);
  UnlockMainThread(thread);
  return result;
}

uint64_t StandardVM::CallFunctionOnPooledThread(uint64_t address, const uint64_t* arguments,
                                                int count) {
  ThreadObject* thread = AcquireThread();
  // The result is copied out before the release, since the next borrower may overwrite the
  // accumulator.
  const uint64_t result = CallOn(thread, address, arguments, count);
  ReleaseThread(thread);
  return result;
}

// The table is read through the thread's context, as its own calls read
// it.
uint64_t StandardVM::CallVirtualOn(ThreadObject* thread, uint64_t object, int index,
                                   const uint64_t* arguments, int count) {
  uint64_t entry;
  // The object splits into low and high words: 0x0000001000000007 is passed as 7 and 0x10. entry
  // is used only when the lookup succeeded.
  return thread != nullptr &&
                 thread->FindVirtualEntry(static_cast<uint32_t>(object),
                                          static_cast<uint32_t>(object >> 32), index, entry)
             ? CallOn(thread, entry, arguments, count)
             : 0;
}

uint64_t StandardVM::CallVirtual(uint64_t object, int index, const uint64_t* arguments,
                                 int count) {
  ThreadObject* thread = LockMainThread();
  const uint64_t result = CallVirtualOn(thread, object, index, arguments, count);
  UnlockMainThread(thread);
  return result;
}

uint64_t StandardVM::CallVirtualOnPooledThread(uint64_t object, int index,
                                               const uint64_t* arguments, int count) {
  ThreadObject* thread = AcquireThread();
  const uint64_t result = CallVirtualOn(thread, object, index, arguments, count);
  ReleaseThread(thread);
  return result;
}

}  // namespace QYSZorvik2
