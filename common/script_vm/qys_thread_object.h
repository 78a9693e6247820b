// QYSZorvik2::ThreadObject: the machine-side object of a script thread. One
// object is at once a script object with a handle, the buffer that holds the
// thread's stack, the processor shell with its context, and a waitable
// object for the end of its system thread. The machine runs its own calls
// on thread objects (main, persistent, pooled); scripts make more through
// "SSystem::Thread" and run them on a system thread of their own
// (BeginThread) or a slice per call on the caller's thread (frame threads).
//
// A thread runs a script object: the object's first 8 bytes address its
// virtual table; virtual 1 prepares, virtual 0 is the body, virtual 2
// finishes, each called with the object's address as its only argument.
//
// The stack ends at offset 0x1000000 of the thread's own block (the block id
// is the thread's handle): base = 0x1000000 - length, so sp starts at
// handle : 0x1000000 and the stack can never pass 16 MiB.
//
// Only the system thread running a context touches its registers: another
// thread's exception is left as a request that the run loop serves.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_procedure.h"
#include "common/system/s_signal_event.h"
#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"
#include "common/system/s_synchronism.h"

namespace SSystem {
class SThread;
}

namespace QYSZorvik2 {

class StandardVM;

class ZORVIK_API ThreadObject : public BufferObject,
                                public QYSZorvik2Processor::ContextShell,
                                public SSystem::SSynchronismInterface {
  VKL_DECLARE_RUNTIME_CLASS(ThreadObject, BufferObject, QYSZorvik2Processor::ContextShell,
                            SSystem::SSynchronismInterface)

 public:
  using BufferObject::operator new;
  using BufferObject::operator delete;
  using QYSZorvik2Processor::ContextShell::CallFunction;
  using Context = QYSZorvik2Processor::Context;

  // The end of the stack in the thread's block, and the largest stack.
  static constexpr uint32_t STACK_END = 0x1000000;
  enum : uint32_t { PHASE_IDLE = 0, PHASE_PREPARE = 1, PHASE_BODY = 2, PHASE_FINISH = 3 };
  // ContinueFrameThread's and BeginFrameThread's results.
  static constexpr int64_t FRAME_FINISHED = 0;
  static constexpr int64_t FRAME_RUNNING = 5;

  // Marks a call from the host as under way on the calling system thread
  // for its scope (CallFunction makes one; a caller that prepares the
  // call's stack first holds one around both), so that a save from another
  // thread parks the call, also before it starts to run.
  class ZORVIK_API HostCall {
   public:
    explicit HostCall(ThreadObject& thread);
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

   private:
    ThreadObject& m_thread;
  };

  // The factory: a new thread object (no machine, no system thread), its
  // context 16-byte aligned.
  static ThreadObject* Create();
  // Stops the thread; the stack, the local storage and the exception text
  // go with the object.
  ~ThreadObject() override;

  const char* GetClassName() const override;
  // "SSystem::Thread".
  const char16_t* GetScriptClassName() override;
  // Stop.
  void OnRelease(StandardVM* machine, Context* context) override;
  // Saving parks the thread (run state 2) until it is saved when another
  // system thread runs it: its own system thread, or a call from the host
  // (the machine's main of a nested machine on a pooled thread).
  int PrepareSave(StandardVM* machine, Context* context) override;
  // WriteRecord, then ResumeAfterSave.
  int SaveObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // The thread's record as it stands (as it was parked); 0, or 1 on a short
  // write.
  int WriteRecord(SSystem::SFileInterface* file);
  // A thread parked by PrepareSave goes on (one that ended meanwhile stays
  // ended).
  void ResumeAfterSave();
  // Saved state is outside input: every length and state is checked before
  // anything is allocated; 1 on a damaged or short record (the thread is
  // then idle and empty).
  int LoadObject(SSystem::SFileInterface* file, StandardVM* machine, Context* context) override;
  // Restarts a thread that was saved inside its phases.
  int NotifyAfterLoad(StandardVM* machine, Context* context) override;

  // Registers the thread with the machine when it has no handle (heap 9),
  // rebuilds the context with sp at the stack's end and tells the machine.
  virtual void AttachToMachine(StandardVM* machine);
  // Calls the function at the address and runs it to its end (also across
  // a park for saving); null or the error text (reported).
  virtual const char16_t* CallFunction(uint64_t address, const uint64_t* arguments, int count);
  // Runs the call the context is inside (one restored by loading) until it
  // returns to the host, then releases its count argument slots and the
  // lock levels it still holds; null or the error text (reported). Nothing
  // when the call has ended.
  const char16_t* FinishCall(int count);
  // Through slot index of the object's virtual table; an object or slot
  // that cannot be read is traced and runs nothing.
  virtual const char16_t* CallVirtual(uint64_t object, int index, const uint64_t* arguments,
                                      int count);
  // Runs a frame thread until it ends (Finish) or waits for frames.
  virtual const char16_t* Continue();
  // Releases the arguments left by virtual 1, runs virtual 2 and forgets
  // the object.
  virtual void Finish();
  // Attaches to the machine and runs virtuals 1, 0 and 2 of the object on a
  // new system thread; result 0 when it started.
  virtual const char16_t* BeginThread(int64_t& result, uint64_t object, StandardVM* machine);
  // Attaches to the machine with a stack of at least stackSize bytes and
  // runs virtual 1, then virtual 0 until it ends or waits for frames, on the
  // calling thread; result FRAME_RUNNING or FRAME_FINISHED.
  virtual const char16_t* BeginFrameThread(int64_t& result, uint64_t object, uint64_t stackSize,
                                           StandardVM* machine);
  // One more slice of a frame thread; nothing when none runs.
  virtual const char16_t* ContinueFrameThread(int64_t& result);
  // Raises the UTF-16 text at the address as an exception in this thread
  // (not the caller's): the thread's own run loop throws it, now when it
  // runs, else at its next run.
  virtual void ThrowException(uint64_t messageAddress);
  // Leaves text as this thread's next exception (see ThrowException).
  void RequestException(const char16_t* text);
  virtual bool IsRunning();
  // Ends the system thread (repeating the request every 1000 ms until it
  // has ended) and leaves the machine.
  void Stop();
  // Stops the system thread and empties the thread: no stack, no local
  // storage, idle; it stays with its machine.
  void Empty();
  // Waits (up to 10 s) until the thread parked for a save or can no longer
  // park; false on time-out.
  bool WaitUntilParked();
  // The calling thread is the object's own system thread.
  bool IsOwnSystemThread() const;
  // Whether a system thread of the object's own exists.
  bool HasSystemThread() const { return thread != nullptr; }
  // Whether some thread runs the context now (its own system thread, a
  // frame slice, a call): a second runner would share its registers.
  bool IsInUse() const { return __atomic_load_n(&m_nUsers, __ATOMIC_SEQ_CST) != 0; }
  // Whether a call from the host runs the context now on a system thread
  // other than the calling one.
  bool IsInHostCallElsewhere() const;

  // Shell: parks while the run state is 2, raising eventSuspended; grows the
  // stack for FLAG_STACK_EXTEND; throws a requested exception.
  int WaitWhileSuspended() override;
  uint32_t ExtendStack(uint32_t flags) override;
  // Slots of the thread's own stack are found without asking the machine.
  const char16_t* AllocateStack(void*& out, int slots) override;
  uint32_t ServeRequests(uint32_t flags) override;
  // Waitable: the system thread's end; 1 without one.
  int Wait(int64_t milliseconds) override;

  // Local storage of the thread: the value under the name (0 when absent),
  // and the value replaced (0 for a new name).
  uint64_t GetLocalStorage(const char16_t* name);
  uint64_t SetLocalStorage(const char16_t* name, uint64_t value);

  // The thread object of a context, or null (a context of another owner).
  static ThreadObject* FromContext(Context* context);

  SSystem::SThread* thread = nullptr;
  uint64_t addressObject = 0;
  uint32_t phase = PHASE_IDLE;
  uint32_t argumentsPushed = 0;
  bool aborting = false;
  SSystem::SSignalEvent eventSuspended;
  int32_t stateBeforeSave = QYSZorvik2Processor::STATE_ENDED;
  SSystem::SStrSortArray<uint64_t> localStorage;
  // Made by the machine for its own calls (main, persistent, pooled): never
  // deleted by a script, pooled or in use.
  bool madeByMachine = false;

 private:
  // The procedure part: a member, because its Run and the shell's Run
  // differ only in their results.
  class Procedure : public SSystem::SProcedure {
   public:
    explicit Procedure(ThreadObject& owner) : m_owner(owner) {}
    void Run() override { m_owner.RunPhases(); }

   private:
    ThreadObject& m_owner;
  };

  ThreadObject();
  // Ends the system thread, if any (never the calling one).
  void StopSystemThread();
  // The phases on the system thread: virtual 1, 0, 2 (a restarted thread
  // first finishes the call it was saved in).
  void RunPhases();
  // Forgets the context's machine and tells the machine.
  void LeaveMachine();
  // A new context with sp at the stack's end; the pending exception goes.
  void RebuildContext();
  // Makes the stack at least bytes long (its end stays at STACK_END); the
  // old memory is retired.
  bool GrowStack(uint32_t bytes);
  int StartSystemThread();
  uint64_t StackPointerAtEnd() const;

  // Runs the call until it returns to the host (across parks for saving),
  // releasing the lock levels above the given ones when it ends.
  const char16_t* RunCallToEnd(int count, uint32_t systemLevels, uint32_t quickLevels);

  friend class ThreadUse;
  Procedure m_procedure{*this};
  // The exception another thread left for this one.
  SSystem::SCriticalSection m_requestLock;
  SSystem::SString m_strRequestedException;
  bool m_bExceptionRequested = false;
  bool m_bRequestHasText = false;
  // 1 while a runner holds the context (UseScope in the source).
  int m_nUsers = 0;
  // Calls from the host under way (nested on one system thread), and the
  // id of the system thread that made the outermost (HostCall).
  int m_nHostCalls = 0;
  uint32_t m_idHostCaller = 0;
  // PrepareSave ran (and parked the thread) for the next SaveObject.
  bool m_bPreparedForSave = false;
  bool m_bParkedForSave = false;
};

}  // namespace QYSZorvik2

// The script class "SSystem::Thread": its constructor and natives. A method's
// first slot is the thread object's VM address; results go to acc.
extern "C" {
// A new thread object from the factory.
ZORVIK_API QYSZorvik2::Object* qys_new_object_SSystem_Thread();
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_IsRunning(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_Wait(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_BeginThread(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_BeginFrameThread(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_ContinueFrameThread(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_ThrowException(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_GetCurrentThread(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_GetCurrentThreadProc(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_GetLocalStorageAs(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
ZORVIK_API const char16_t* qys_nakedcall_SSystem_Thread_SetLocalStorageAs(
    QYSZorvik2Processor::Context* context, uint64_t* arguments);
}
