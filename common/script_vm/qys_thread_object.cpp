// QYSZorvik2::ThreadObject: attaching, calls, system threads, frame
// threads, stack growth, requested exceptions and local storage.
#include "common/script_vm/qys_thread_object.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_retirement.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_thread.h"
#include "linux/platform/pf_thread.h"

namespace QYSZorvik2 {

VKL_IMPLEMENT_RUNTIME_CLASS(ThreadObject, "QYSZorvik2::ThreadObject", BufferObject)

namespace {

// How long StopSystemThread waits before it repeats its stop request.
constexpr int64_t kThreadStopStepMilliseconds = 1000;
// The polling interval of WaitWhileSuspended, so about the longest delay before a parked thread
// notices its new run state.
constexpr int kThreadSuspendStepMilliseconds = 10;

// Handed to RetireMemory with old stack blocks; it has to match vkl_stub_malloc, which GrowStack
// allocates them with.
void ReleaseStackMemory(void* block) { vkl_stub_free(block); }

const char16_t* const kTextThreadInUseBegin = u"thread is running at Thread::BeginThread";
const char16_t* const kTextThreadInUseFrame = u"thread is running at Thread::BeginFrameThread";
const char16_t* const kTextThreadInUseContinue = u"thread is running at Thread::ContinueFrameThread";

}  // namespace

// Holds a thread object's context for one runner for the scope; a second
// runner (another system thread, or the thread's own script calling on
// itself) is refused instead of sharing the registers.
class ThreadUse {
 public:
  explicit ThreadUse(ThreadObject& thread) : m_thread(thread) {
    int expected = 0;
    // Changes 0 to 1 in one atomic step, so of two runners arriving together exactly one wins.
    // m_nUsers is a flag, not a count: the same system thread asking twice is refused too.
    m_bAcquired = __atomic_compare_exchange_n(&thread.m_nUsers, &expected, 1, false,
                                              __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  }
  ~ThreadUse() {
    // A refused ThreadUse must leave the flag alone, or its end would release the context while
    // the first runner is still inside.
    if (m_bAcquired) {
      __atomic_store_n(&m_thread.m_nUsers, 0, __ATOMIC_SEQ_CST);
    }
  }
  // A copy would release the same claim twice.
  ThreadUse(const ThreadUse&) = delete;
  ThreadUse& operator=(const ThreadUse&) = delete;
  bool Acquired() const { return m_bAcquired; }

 private:
  ThreadObject& m_thread;
  bool m_bAcquired;
};

// The caller's id is stored before the count rises, because IsInHostCallElsewhere reads them the
// other way round: once it sees a count, the id is there. A nested call takes the count from 1 to
// 2 and leaves the outermost caller's id.
ThreadObject::HostCall::HostCall(ThreadObject& thread) : m_thread(thread) {
  if (__atomic_load_n(&thread.m_nHostCalls, __ATOMIC_SEQ_CST) == 0) {
    __atomic_store_n(&thread.m_idHostCaller, ZPlatform::CurrentThreadId(), __ATOMIC_SEQ_CST);
  }
  __atomic_add_fetch(&thread.m_nHostCalls, 1, __ATOMIC_SEQ_CST);
}

// Going from 2 to 1 keeps the id, since the outer call is still under way; the last one out clears
// it.
ThreadObject::HostCall::~HostCall() {
  if (__atomic_sub_fetch(&m_thread.m_nHostCalls, 1, __ATOMIC_SEQ_CST) == 0) {
    __atomic_store_n(&m_thread.m_idHostCaller, 0, __ATOMIC_SEQ_CST);
  }
}

// The context's registers are read by translated code in pairs: the
// context must be 16-byte aligned, which every block of the memory hooks is.
static_assert(alignof(ThreadObject) == 16, "the context inside is 16-byte aligned");

ThreadObject* ThreadObject::Create() {
  auto* thread = new ThreadObject;
  // The cast moves the pointer to the Context part inside the object. That address is the one that
  // must be aligned, and it is checked at run time because the block comes from the class's own
  // operator new.
  if (reinterpret_cast<uintptr_t>(static_cast<Context*>(thread)) % 16 != 0) {
    SSystem::FatalError("thread object: the memory hooks gave a block not 16-byte aligned");
  }
  return thread;
}

ThreadObject::ThreadObject() {
  eventSuspended.Create(false);
  Reset(StackPointerAtEnd());
}

ThreadObject::~ThreadObject() {
  // The system thread runs m_procedure, which refers back to this object, so it has to end before
  // the members are destroyed.
  Stop();
  QYSZorvik2Processor::ReleaseRetired();
}

const char* ThreadObject::GetClassName() const { return m_RuntimeClass.m_pszClassName; }

const char16_t* ThreadObject::GetScriptClassName() { return u"SSystem::Thread"; }

void ThreadObject::OnRelease(StandardVM*, Context*) { Stop(); }

// pOwner is set by AttachToMachine and cleared by LeaveMachine, so the context of a detached
// thread object gives null here.
ThreadObject* ThreadObject::FromContext(Context* context) {
  if (context == nullptr || context->pOwner == nullptr) {
    return nullptr;
  }
  return vkl_cast<ThreadObject>(context->pOwner);
}

// Handle 5 gives 0x0000000501000000: the block id above, STACK_END below.
uint64_t ThreadObject::StackPointerAtEnd() const { return uint64_t{handle} << 32 | STACK_END; }

void ThreadObject::RebuildContext() {
  {
    // Another thread may be leaving a request at this moment, hence the lock. A request kept here
    // would be thrown in the next run, which it was not meant for.
    SSystem::SCriticalSection::Scope guard(m_requestLock);
    m_bExceptionRequested = false;
    m_strRequestedException.Empty();
  }
  Reset(StackPointerAtEnd());
  countFrameWait = 0;
}

void ThreadObject::AttachToMachine(StandardVM* machine) {
  if (machine == nullptr) {
    return;
  }
  // The handle must exist before RebuildContext, because the new sp carries it in its upper half.
  // A thread object that already has one keeps it and is not registered again.
  if (handle == 0) {
    machine->RegisterObject(this, StandardVM::KIND_THREAD);
  }
  RebuildContext();
  pVM = machine;
  pOwner = this;
  machine->OnThreadAttached(this);
}

void ThreadObject::LeaveMachine() {
  // pVM doubles as the mark of being attached, so a second call does nothing and the machine hears
  // of the detachment once.
  if (pVM == nullptr) {
    return;
  }
  pVM->OnThreadDetached(this);
  pVM = nullptr;
  pOwner = nullptr;
}

bool ThreadObject::IsOwnSystemThread() const {
  return thread != nullptr && SSystem::SThread::GetCurrentThread() == thread;
}

void ThreadObject::StopSystemThread() {
  if (thread == nullptr) {
    return;
  }
  if (IsOwnSystemThread()) {
    // The thread cannot wait for its own end: it only learns that it is to
    // stop.
    aborting = true;
    SetRunState(QYSZorvik2Processor::STATE_ENDED);
    return;
  }
  SSystem::Trace("aborting thread #%08X...\n", handle);
  // The request is repeated each turn because a call the thread starts in the meantime can set the
  // run state anew. aborting is what RunPhases checks between its phases. The loop has no upper
  // limit: it goes on until the system thread has ended.
  do {
    aborting = true;
    SetRunState(QYSZorvik2Processor::STATE_ENDED);
  } while (thread->Wait(kThreadStopStepMilliseconds) != SSystem::WAIT_ACQUIRED);
  SSystem::Trace("aborted thread #%08X\n", handle);
  // Deleted after the wait has confirmed the end. Clearing aborting lets the next BeginThread run
  // its phases instead of giving up at the first check.
  delete thread;
  thread = nullptr;
  aborting = false;
}

void ThreadObject::Stop() {
  StopSystemThread();
  // A thread that stops itself still has its system thread set here and goes on using its context,
  // so it stays with the machine for now.
  if (thread == nullptr) {
    LeaveMachine();
  }
}

void ThreadObject::Empty() {
  StopSystemThread();
  uint8_t* old = data;
  auto drop = [this] {
    // An empty stack still keeps the rule base = STACK_END - length, so GrowStack can start again
    // from it.
    data = nullptr;
    length = capacity = 0;
    base = STACK_END;
  };
  if (pVM != nullptr) {
    // An attached machine may be looking up this buffer, so pointer, length and base change
    // together inside the table change.
    StandardVM::TableChange change(*pVM);
    drop();
  } else {
    drop();
  }
  // Retired after data has stopped pointing at it, so no new lookup can find the old block.
  QYSZorvik2Processor::RetireMemory(old, ReleaseStackMemory);
  RebuildContext();
  localStorage.RemoveAll();
  addressObject = 0;
  phase = PHASE_IDLE;
  argumentsPushed = 0;
  stateBeforeSave = QYSZorvik2Processor::STATE_ENDED;
  m_bPreparedForSave = m_bParkedForSave = false;
  __atomic_store_n(&holdForSave, false, __ATOMIC_SEQ_CST);
}

const char16_t* ThreadObject::CallFunction(uint64_t address, const uint64_t* arguments,
                                           int count) {
  HostCall call(*this);
  // The levels held before the call are noted so that its end releases just what the script took
  // on top. A caller holding 2 system levels whose script takes a third and keeps it is back at 2
  // afterwards.
  const uint32_t systemLevels = countSystemLocks;
  const uint32_t quickLevels = countQuickLocks;
  // The VM address is passed on as its offset and its block id. An error from this step is
  // returned without a report here, since the shell has already made one.
  if (const char16_t* error = ContextShell::CallFunction(
          static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), arguments, count)) {
    return error;
  }
  return RunCallToEnd(count, systemLevels, quickLevels);
}

// A call that had ended when it was saved released its slots then.
const char16_t* ThreadObject::FinishCall(int count) {
  HostCall call(*this);
  // A restored call has no host caller whose levels must survive, so everything above 0 is
  // released.
  return RunCallToEnd(count, 0, 0);
}

// A run parked on the way (for a save) goes on until the call is done.
const char16_t* ThreadObject::RunCallToEnd(int count, uint32_t systemLevels, uint32_t quickLevels) {
  while (LoadRunState() != QYSZorvik2Processor::STATE_ENDED) {
    if (const char16_t* error = RunHandlingExceptions()) {
      ReleaseHeldLocks(systemLevels, quickLevels);
      if (pVM != nullptr) {
        pVM->ReportException(this, error);
      }
      return error;
    }
    // The slots are released in the turn in which the call ends. A run that came back for another
    // reason goes round again with its slots in place.
    if (LoadRunState() == QYSZorvik2Processor::STATE_ENDED) {
      ReleaseHeldLocks(systemLevels, quickLevels);
      ReleaseStack(count);
    }
  }
  return nullptr;
}

bool ThreadObject::IsInHostCallElsewhere() const {
  if (__atomic_load_n(&m_nHostCalls, __ATOMIC_SEQ_CST) == 0) {
    return false;
  }
  const uint32_t caller = __atomic_load_n(&m_idHostCaller, __ATOMIC_SEQ_CST);
  // An id of 0 means that the outermost call ended between the two loads; it does not count as a
  // call elsewhere.
  return caller != 0 && caller != ZPlatform::CurrentThreadId();
}

const char16_t* ThreadObject::CallVirtual(uint64_t object, int index, const uint64_t* arguments,
                                          int count) {
  uint64_t entry;
  if (!FindVirtualEntry(static_cast<uint32_t>(object), static_cast<uint32_t>(object >> 32), index,
                        entry)) {
    // To the callers this looks like a call that succeeded, so an object without a readable
    // virtual does not stop the phases that follow.
    return nullptr;
  }
  return CallFunction(entry, arguments, count);
}

const char16_t* ThreadObject::Continue() {
  for (;;) {
    // The state is tested before each run, so a caller may come in with a call that has already
    // ended: it goes straight to Finish. When waiting for frames, the loop returns and leaves the
    // rest to the next ContinueFrameThread.
    const int32_t state = LoadRunState();
    if (state == QYSZorvik2Processor::STATE_ENDED) {
      ReleaseHeldLocks(0, 0);
      Finish();
      return nullptr;
    }
    if (state == QYSZorvik2Processor::STATE_WAITING_FRAMES) {
      return nullptr;
    }
    if (const char16_t* error = RunHandlingExceptions()) {
      ReleaseHeldLocks(0, 0);
      if (pVM != nullptr) {
        pVM->ReportException(this, error);
      }
      // With the address gone, ContinueFrameThread finds no frame thread to run. Virtual 2 is not
      // called after an error.
      addressObject = 0;
      return error;
    }
  }
}

void ThreadObject::Finish() {
  if (argumentsPushed != 0) {
    ReleaseStack(static_cast<int>(argumentsPushed));
    argumentsPushed = 0;
  }
  // The address is cleared after virtual 2 has run, so GetCurrentThreadProc still gives the object
  // while it finishes.
  const uint64_t object = addressObject;
  CallVirtual(object, 2, &object, 1);
  addressObject = 0;
}

int ThreadObject::StartSystemThread() {
  // thread is set before Begin because the new system thread may ask IsOwnSystemThread at once. On
  // failure it goes back to null, so the object does not seem to have a thread.
  thread = new SSystem::SThread;
  if (thread->Begin(&m_procedure) != 0) {
    delete thread;
    thread = nullptr;
    return 1;
  }
  return 0;
}

const char16_t* ThreadObject::BeginThread(int64_t& result, uint64_t object, StandardVM* machine) {
  // A context in use without a system thread of its own is running a frame slice or a host call
  // and cannot be taken over. One that runs on its own system thread is stopped and started
  // afresh, unless that thread is the caller, which would have to wait for its own end.
  if ((IsInUse() && thread == nullptr) || IsOwnSystemThread()) {
    return kTextThreadInUseBegin;
  }
  Stop();
  QYSZorvik2Processor::AssertLock();
  AttachToMachine(machine);
  QYSZorvik2Processor::AssertUnlock();
  // Both are set before the system thread starts, because RunPhases reads them first. PHASE_IDLE
  // makes it begin with virtual 1 instead of taking the path for a restored thread.
  addressObject = object;
  phase = PHASE_IDLE;
  result = StartSystemThread();
  return nullptr;
}

void ThreadObject::RunPhases() {
  ThreadUse use(*this);
  if (!use.Acquired()) {
    phase = PHASE_IDLE;
    return;
  }
  const uint64_t object = addressObject;
  uint32_t next = PHASE_PREPARE;
  if (phase != PHASE_IDLE) {
    // Restarted after loading: the call the thread was saved in ends first.
    if (const char16_t* error = RunHandlingExceptions()) {
      if (pVM != nullptr) {
        pVM->ReportException(this, error);
      }
      // A failed prepare ends the thread, while a failed body or finish counts as done and goes on
      // to the next phase.
      if (phase == PHASE_PREPARE) {
        phase = PHASE_IDLE;
        return;
      }
    }
    // Each phase call has one argument, the object's address, so one slot is released.
    if (LoadRunState() == QYSZorvik2Processor::STATE_ENDED) {
      ReleaseStack(1);
    }
    if (aborting) {
      phase = PHASE_IDLE;
      return;
    }
    // A thread saved in PHASE_BODY (2) goes on with 3: both comparisons for the earlier phases
    // fail and virtual 2 alone is called.
    next = phase + 1;
  }
  if (next <= PHASE_PREPARE) {
    phase = PHASE_PREPARE;
    // If preparing fails, neither the body nor the finish runs.
    if (CallVirtual(object, 1, &object, 1) != nullptr || aborting) {
      phase = PHASE_IDLE;
      return;
    }
  }
  if (next <= PHASE_BODY) {
    phase = PHASE_BODY;
    // The result is dropped on purpose of order: CallFunction has reported an error already, and
    // virtual 2 still runs after a failed body. An abort skips it.
    CallVirtual(object, 0, &object, 1);
    if (aborting) {
      phase = PHASE_IDLE;
      return;
    }
  }
  if (next <= PHASE_FINISH) {
    phase = PHASE_FINISH;
    CallVirtual(object, 2, &object, 1);
  }
  phase = PHASE_IDLE;
}

bool ThreadObject::IsRunning() {
  // The phase turns idle shortly before the system thread ends, so this can be false while Wait
  // still times out. Frame threads keep PHASE_IDLE and have no system thread, so they give false.
  return phase != PHASE_IDLE && thread != nullptr && thread->IsRunning();
}

int ThreadObject::Wait(int64_t milliseconds) {
  return thread != nullptr ? thread->Wait(milliseconds) : SSystem::WAIT_FAILED;
}

const char16_t* ThreadObject::BeginFrameThread(int64_t& result, uint64_t object,
                                               uint64_t stackSize, StandardVM* machine) {
  if ((IsInUse() && thread == nullptr) || IsOwnSystemThread()) {
    return kTextThreadInUseFrame;
  }
  Stop();
  ThreadUse use(*this);
  if (!use.Acquired() || machine == nullptr) {
    return kTextThreadInUseFrame;
  }
  // Rounded up to 16 bytes and cut to the largest stack: 100 gives 112, 0x2000000 gives 0x1000000.
  const uint64_t wanted = std::min<uint64_t>((stackSize + 15) & ~uint64_t{15}, STACK_END);
  {
    // The braces end the table change before virtual 1 is called, so no script code runs inside
    // it.
    StandardVM::TableChange change(*machine);
    GrowStack(static_cast<uint32_t>(wanted));
    AttachToMachine(machine);
  }
  addressObject = object;
  phase = PHASE_IDLE;
  result = FRAME_RUNNING;
  const char16_t* error = CallVirtual(object, 1, &object, 1);
  argumentsPushed = 1;
  if (error == nullptr) {
    // RunCallToEnd has released the slot of a call that ended; otherwise the count stays 1 and
    // Finish drops the slot.
    if (LoadRunState() == QYSZorvik2Processor::STATE_ENDED) {
      argumentsPushed = 0;
    }
    // Already reported by the shell's call when it fails.
    error = CallVirtualFunction(static_cast<uint32_t>(object), static_cast<uint32_t>(object >> 32), 0,
                                &object, 1);
    if (error == nullptr) {
      // If the body is already waiting for frames, result stays FRAME_RUNNING. Otherwise Continue
      // takes it to its end or to its first wait.
      if (LoadRunState() != QYSZorvik2Processor::STATE_WAITING_FRAMES) {
        error = Continue();
        if (error == nullptr) {
          result = LoadRunState() == QYSZorvik2Processor::STATE_WAITING_FRAMES ? FRAME_RUNNING
                                                                               : FRAME_FINISHED;
        }
      }
      if (error == nullptr) {
        return nullptr;
      }
    }
  }
  // Reached with an error alone; forgetting the object keeps ContinueFrameThread from running a
  // thread that failed to start.
  addressObject = 0;
  return error;
}

const char16_t* ThreadObject::ContinueFrameThread(int64_t& result) {
  if (addressObject == 0 || thread != nullptr) {
    return nullptr;  // no frame thread runs (a system thread runs its own)
  }
  ThreadUse use(*this);
  if (!use.Acquired()) {
    return kTextThreadInUseContinue;
  }
  result = FRAME_RUNNING;
  // The context is run once here first, because Continue returns at once for a thread that is
  // still marked as waiting for frames.
  if (const char16_t* error = RunHandlingExceptions()) {
    ReleaseHeldLocks(0, 0);
    if (pVM != nullptr) {
      pVM->ReportException(this, error);
    }
    addressObject = 0;
    return error;
  }
  if (LoadRunState() != QYSZorvik2Processor::STATE_WAITING_FRAMES) {
    if (const char16_t* error = Continue()) {
      return error;
    }
    result = LoadRunState() == QYSZorvik2Processor::STATE_WAITING_FRAMES ? FRAME_RUNNING
                                                                         : FRAME_FINISHED;
  }
  return nullptr;
}

void ThreadObject::ThrowException(uint64_t messageAddress) {
  SSystem::SString text;
  const bool readable = pVM != nullptr && pVM->ReadScriptText(messageAddress, text);
  RequestException(readable ? text.GetString() : nullptr);
}

void ThreadObject::RequestException(const char16_t* text) {
  {
    SSystem::SCriticalSection::Scope guard(m_requestLock);
    // There is room for one request: a second one made before the first is served replaces its
    // text.
    m_bExceptionRequested = true;
    // Kept apart from the string, which is empty both for null and for an empty text.
    m_bRequestHasText = text != nullptr;
    m_strRequestedException = text != nullptr ? text : u"";
  }
  // The flag goes up after the request is stored. The other way round, the run loop could serve
  // the flag, find nothing and leave the exception lying there.
  RaiseFlags(QYSZorvik2Processor::FLAG_REQUEST);
}

// On the thread that runs this context: the only one that may touch its
// registers and ip.
uint32_t ThreadObject::ServeRequests(uint32_t flags) {
  flags = ContextShell::ServeRequests(flags);
  SSystem::SString text;
  bool hasText;
  {
    SSystem::SCriticalSection::Scope guard(m_requestLock);
    if (!m_bExceptionRequested) {
      return flags;
    }
    // Taken out under the lock and thrown outside it, so other threads can leave a new request
    // while the handler is being looked for.
    m_bExceptionRequested = false;
    hasText = m_bRequestHasText;
    text.Swap(m_strRequestedException);
  }
  if (ThrowMessageException(hasText ? text.GetString() : nullptr) == nullptr) {
    return flags;
  }
  // No handler: the run ends with the text, as a failed system call would.
  SetExceptionText(hasText ? text.GetString() : QYSZorvik2Processor::kTextUnhandledThrow);
  return flags | QYSZorvik2Processor::FLAG_EXCEPTION_TEXT;
}

int ThreadObject::WaitWhileSuspended() {
  // Signalled while the thread is parked, which tells a waiting thread that the context stands
  // still. The loop ends on any change of state, so a stop request (STATE_ENDED) frees a parked
  // thread too.
  eventSuspended.SetSignal();
  while (LoadRunState() == QYSZorvik2Processor::STATE_SUSPENDED) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kThreadSuspendStepMilliseconds));
  }
  eventSuspended.ResetSignal();
  return 0;
}

// The new memory holds the old contents at its top and zeros below them
// (no host memory leaks into the script); the old memory is retired.
bool ThreadObject::GrowStack(uint32_t bytes) {
  // The test of data lets a first growth to 0 bytes still allocate a block.
  if (bytes <= length && data != nullptr) {
    return true;
  }
  const uint32_t newCapacity = CapacityFor(bytes);
  auto* grown = static_cast<uint8_t*>(vkl_stub_malloc(newCapacity != 0 ? newCapacity : 16));
  // Nothing has been changed yet, so a failed allocation leaves the old stack in use.
  if (grown == nullptr) {
    return false;
  }
  const uint32_t kept = data != nullptr ? length : 0;
  std::memset(grown, 0, bytes - kept);
  if (kept != 0) {
    // Growing from 0x1000 to 0x3000 copies the old bytes to grown + 0x2000 while base goes from
    // 0xFFF000 to 0xFFD000. Offset 0xFFF000 still finds the same byte, so addresses held by the
    // script stay valid.
    std::memcpy(grown + bytes - kept, data, kept);
  }
  uint8_t* old = data;
  data = grown;
  capacity = newCapacity != 0 ? newCapacity : 16;
  length = bytes;
  base = STACK_END - bytes;
  QYSZorvik2Processor::RetireMemory(old, ReleaseStackMemory);
  return true;
}

uint32_t ThreadObject::ExtendStack(uint32_t flags) {
  // Cleared in the context and in the local copy; a flag left in either would ask for the same
  // growth again.
  ClearFlags(QYSZorvik2Processor::FLAG_STACK_EXTEND);
  flags &= ~QYSZorvik2Processor::FLAG_STACK_EXTEND;
  const uint32_t sp = static_cast<uint32_t>(regs[QYSZorvik2Processor::REG_SP]);
  if (sp > STACK_END) {
    return flags | QYSZorvik2Processor::FLAG_STACK_OVERFLOW;
  }
  // sp is rounded down to 4 KiB: 0xFFE800 becomes 0xFFE000, so 0x2000 bytes are needed.
  const uint64_t needed = STACK_END - (sp & ~uint32_t{0xFFF});
  // At least doubling keeps the number of copies small for a stack that grows steadily. From
  // length 0x4000, with a stack unit no larger than 0x8000 and 0x9000 needed, it goes to 0x8000
  // and then to 0x10000.
  uint64_t grown = std::max<uint64_t>(uint64_t{length} * 2,
                                      pVM != nullptr ? pVM->GetStackUnit()
                                                     : VirtualMachine::DEFAULT_STACK_UNIT);
  while (grown < needed) {
    grown *= 2;
  }
  grown = std::min<uint64_t>(grown, STACK_END);
  if (grown <= length && data != nullptr) {
    // A full stack cannot take the slot below its base: without this the
    // push would be retried for ever.
    return flags | QYSZorvik2Processor::FLAG_STACK_OVERFLOW;
  }
  if (pVM != nullptr) {
    StandardVM::TableChange change(*pVM);
    GrowStack(static_cast<uint32_t>(grown));
  } else {
    GrowStack(static_cast<uint32_t>(grown));
  }
  return flags;
}

// The stack changes only on this thread (growth) or while it does not run
// (loading, emptying), so its owner reads it without the machine lock.
const char16_t* ThreadObject::AllocateStack(void*& out, int slots) {
  const uint64_t sp = regs[QYSZorvik2Processor::REG_SP];
  // The limit on slots keeps 8 * slots within 32 bits. An sp that points into some other block is
  // left to the shell's general way.
  if (slots < 1 || slots > static_cast<int>(STACK_END / 8) ||
      static_cast<uint32_t>(sp >> 32) != handle || handle == 0 || data == nullptr) {
    return ContextShell::AllocateStack(out, slots);
  }
  const uint32_t bytes = 8 * static_cast<uint32_t>(slots);
  const uint32_t low = static_cast<uint32_t>(sp) - bytes;
  const uint32_t offset = low - base;
  // A low below base wraps round and turns negative as a signed number: base 0xFFF000, sp 0xFFF008
  // and two slots give -8. The second test, done in 64 bits, catches an sp beyond the stack's end.
  if (static_cast<int32_t>(offset) < 0 || uint64_t{offset} + bytes > length) {
    return ContextShell::AllocateStack(out, slots);
  }
  // The handle in the upper half is kept. sp is written after the checks, so the shell's way above
  // starts from the unchanged value.
  regs[QYSZorvik2Processor::REG_SP] = (sp & 0xFFFFFFFF00000000ull) | low;
  out = data + offset;
  return nullptr;
}

uint64_t ThreadObject::GetLocalStorage(const char16_t* name) { return localStorage.GetAs(name); }

uint64_t ThreadObject::SetLocalStorage(const char16_t* name, uint64_t value) {
  const int found = localStorage.Find(name);
  if (found < 0) {
    localStorage.Insert(name, value);
    return 0;
  }
  // A reference into the array: the value is replaced in place and the name keeps its one entry.
  uint64_t& stored = localStorage.GetValueAt(static_cast<unsigned>(found));
  const uint64_t previous = stored;
  stored = value;
  return previous;
}

}  // namespace QYSZorvik2

QYSZorvik2::Object* qys_new_object_SSystem_Thread() { return QYSZorvik2::ThreadObject::Create(); }
