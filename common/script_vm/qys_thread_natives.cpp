// The natives of the script class "SSystem::Thread". Each reads only the
// argument slots the processor counted for it (a missing one reads as 0),
// looks the thread object up by its handle under the machine lock, and
// leaves its result in acc.
#include <algorithm>
#include <chrono>

#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_string.h"
#include "common/system/s_synchronism.h"

namespace {

using QYSZorvik2::ThreadObject;
using QYSZorvik2Processor::Context;

// The longest single step of the Wait native, in milliseconds. It bounds how long the loop goes
// without checking that the thread object still exists and that the caller may still run.
constexpr int64_t kThreadNativeWaitStep = 10;

// The count is checked before the slot is read, so a short call cannot pick up whatever lies
// behind its arguments. With one slot counted, index 1 gives 0: Wait then gets a time-out of 0 and
// BeginThread an object address of 0.
uint64_t ThreadArgument(const Context* context, const uint64_t* arguments, uint32_t index) {
  return index < context->countArgumentSlots ? arguments[index] : 0;
}

// The thread object that the first slot addresses, or null.
ThreadObject* ThreadThis(Context* context, const uint64_t* arguments) {
  QYSZorvik2::StandardVM* machine = context->pVM;
  if (machine == nullptr || context->countArgumentSlots < 1) {
    return nullptr;
  }
  SSystem::SCriticalSection::Scope guard(machine->machine_lock);
  // The handle is the upper half of the VM address: 0x0000000500001000 looks up handle 5. The
  // offset in the lower half is ignored.
  return vkl_cast<ThreadObject>(machine->GetObject(static_cast<uint32_t>(arguments[0] >> 32)));
}

void SetThreadResult(Context* context, uint64_t value) {
  context->regs[QYSZorvik2Processor::REG_ACC] = value;
}

// The calling context's thread object when the first slot addresses a
// readable name, which it gives.
ThreadObject* ThreadStorageName(Context* context, const uint64_t* arguments,
                                SSystem::SString& name) {
  // Local storage belongs to the running thread, so slot 0 is the address of a name here and no
  // thread is looked up by handle.
  ThreadObject* thread = ThreadObject::FromContext(context);
  // The order matters: the machine and the slot count are checked before arguments[0] is read. A
  // failure in this chain makes both storage natives give 0 without an error text.
  const bool named = thread != nullptr && context->pVM != nullptr &&
                     context->countArgumentSlots >= 1 &&
                     context->pVM->ReadScriptText(arguments[0], name);
  return named ? thread : nullptr;
}

}  // namespace

QYSZorvik2::Object* qys_new_object_SSystem_Thread();

const char16_t* qys_nakedcall_SSystem_Thread_IsRunning(Context* context, uint64_t* arguments) {
  ThreadObject* thread = ThreadThis(context, arguments);
  if (thread == nullptr) {
    return u"invalid this pointer at Thread::IsRunning";
  }
  // True is all 64 bits set, not 1.
  SetThreadResult(context, thread->IsRunning() ? ~uint64_t{0} : 0);
  return nullptr;
}

// The thread is looked up again after every step of the wait, and the
// caller's entry renewed, so the wait holds nothing back and sees the
// thread object go; it ends early (time-out) when the caller is stopped.
const char16_t* qys_nakedcall_SSystem_Thread_Wait(Context* context, uint64_t* arguments) {
  // This first check alone gives an error text. If the object goes during the wait, the loop ends
  // with WAIT_FAILED in acc instead.
  if (ThreadThis(context, arguments) == nullptr) {
    return u"invalid this pointer at Thread::Wait";
  }
  const uint64_t handle = arguments[0];
  // Read as signed: a slot with all bits set is -1, and a negative time-out waits without limit. A
  // missing slot is 0, which polls once.
  const int64_t timeout = static_cast<int64_t>(ThreadArgument(context, arguments, 1));
  const auto start = std::chrono::steady_clock::now();
  auto* shell = static_cast<QYSZorvik2Processor::ContextShell*>(context);
  for (;;) {
    int64_t step = kThreadNativeWaitStep;
    if (timeout >= 0) {
      const int64_t spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
      // With a time-out of 25 and steps that take their full length, the steps are 10, 10, 5 and
      // then 0. The clamp keeps a late wake-up, say spent 27, from giving a negative step, which
      // would mean something else to the wait.
      step = std::clamp<int64_t>(timeout - spent, 0, kThreadNativeWaitStep);
    }
    int result;
    {
      // One slot is enough, because ThreadThis reads slot 0 alone. Using the copied handle spares
      // the loop from reading the caller's argument slots again.
      const uint64_t self[1] = {handle};
      ThreadObject* thread = ThreadThis(context, self);
      result = thread != nullptr ? thread->Wait(step) : SSystem::WAIT_FAILED;
    }
    QYSZorvik2Processor::RenewNativeEntry(shell);
    // A step of 0 marks the last poll, so the time-out is reported after one final look at the
    // thread. For an unlimited wait the step stays 10, and the end of the thread, a failure or the
    // caller's own stop ends the loop.
    if (result != SSystem::WAIT_TIMEOUT || (timeout >= 0 && step == 0) ||
        context->LoadRunState() != QYSZorvik2Processor::STATE_RUNNING) {
      SetThreadResult(context, static_cast<uint64_t>(result));
      return nullptr;
    }
  }
}

const char16_t* qys_nakedcall_SSystem_Thread_BeginThread(Context* context, uint64_t* arguments) {
  ThreadObject* thread = ThreadThis(context, arguments);
  if (thread == nullptr) {
    return u"invalid this pointer at Thread::BeginThread";
  }
  // BeginThread leaves this untouched when it refuses, so acc then holds 1, the same value as when
  // the system thread could not be started.
  int64_t result = 1;
  const char16_t* error =
      thread->BeginThread(result, ThreadArgument(context, arguments, 1), context->pVM);
  SetThreadResult(context, static_cast<uint64_t>(result));
  return error;
}

const char16_t* qys_nakedcall_SSystem_Thread_BeginFrameThread(Context* context,
                                                               uint64_t* arguments) {
  ThreadObject* thread = ThreadThis(context, arguments);
  if (thread == nullptr) {
    return u"invalid this pointer at Thread::BeginFrameThread";
  }
  // Preset for a refused start: a script that looks at acc must not take it for a frame thread
  // that wants more slices.
  int64_t result = ThreadObject::FRAME_FINISHED;
  const char16_t* error = thread->BeginFrameThread(
      result, ThreadArgument(context, arguments, 1), ThreadArgument(context, arguments, 2),
      context->pVM);
  SetThreadResult(context, static_cast<uint64_t>(result));
  return error;
}

const char16_t* qys_nakedcall_SSystem_Thread_ContinueFrameThread(Context* context,
                                                                  uint64_t* arguments) {
  ThreadObject* thread = ThreadThis(context, arguments);
  if (thread == nullptr) {
    return u"invalid this pointer at Thread::ContinueFrameThread";
  }
  // acc goes in as well as out: ContinueFrameThread leaves result alone when no frame thread runs
  // or the context is in use, and acc then keeps its old value.
  int64_t result = static_cast<int64_t>(context->regs[QYSZorvik2Processor::REG_ACC]);
  const char16_t* error = thread->ContinueFrameThread(result);
  SetThreadResult(context, static_cast<uint64_t>(result));
  return error;
}

const char16_t* qys_nakedcall_SSystem_Thread_ThrowException(Context* context, uint64_t* arguments) {
  ThreadObject* thread = ThreadThis(context, arguments);
  if (thread == nullptr) {
    return u"invalid this pointer at Thread::ThrowException";
  }
  SSystem::SString text;
  // A missing or unreadable message is no error: the exception is still requested, with null for
  // its text.
  const bool readable =
      context->countArgumentSlots >= 2 && context->pVM->ReadScriptText(arguments[1], text);
  thread->RequestException(readable ? text.GetString() : nullptr);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Thread_GetCurrentThread(Context* context, uint64_t*) {
  ThreadObject* thread = ThreadObject::FromContext(context);
  // The reverse of the lookup in ThreadThis: handle 5 gives 0x0000000500000000, offset 0 in the
  // thread's block.
  SetThreadResult(context, thread != nullptr ? uint64_t{thread->handle} << 32 : 0);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Thread_GetCurrentThreadProc(Context* context, uint64_t*) {
  ThreadObject* thread = ThreadObject::FromContext(context);
  // 0 stands both for a context without a thread object and for a thread object that has no script
  // object set.
  SetThreadResult(context, thread != nullptr ? thread->addressObject : 0);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Thread_GetLocalStorageAs(Context* context,
                                                                uint64_t* arguments) {
  SSystem::SString name;
  ThreadObject* thread = ThreadStorageName(context, arguments, name);
  // 0 can mean an absent name, an unreadable name or a stored 0; the script cannot tell them
  // apart.
  SetThreadResult(context, thread != nullptr ? thread->GetLocalStorage(name) : 0);
  return nullptr;
}

const char16_t* qys_nakedcall_SSystem_Thread_SetLocalStorageAs(Context* context,
                                                                uint64_t* arguments) {
  SSystem::SString name;
  ThreadObject* thread = ThreadStorageName(context, arguments, name);
  // acc gets the value that was replaced. A missing second slot stores 0 under the name and does
  // not remove the entry.
  SetThreadResult(context, thread != nullptr ? thread->SetLocalStorage(
                                                   name, ThreadArgument(context, arguments, 1))
                                             : 0);
  return nullptr;
}
