// The call path of compiled Palimor code: a compiled prototype run on the
// script VM of its machine, on a thread of the VM's pool or nested on the
// calling code's own thread.
#include <cstring>
#include <iterator>

#include "common/palimor/pl_builtin_classes.h"
#include "common/palimor/pl_class.h"
#include "common/palimor/pl_compiler.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_prototype.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_runtime_calls.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/script_vm/qys_context_shell.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_isa.h"
#include "common/script_vm/qys_standard_vm.h"
#include "common/script_vm/qys_thread_object.h"
#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/system/s_stack_guard.h"
#include "common/system/s_string.h"

namespace Palimor {
namespace {

using QYSZorvik2Processor::REG_ACC;

// Compiled code reaches memory outside its frame only through the
// mappings of typed pointers' views, which the machine bounds: a memory
// fault is an element outside the view, the interpreter's index error.
bool IsMemoryFault(const char16_t* error) {
  return SSystem::SString(error) == QYSZorvik2Processor::kTextMemoryRead ||
         SSystem::SString(error) == QYSZorvik2Processor::kTextMemoryWrite;
}

// An error of the machine (a fault, or a native's error text) is raised at
// the statement of the compiled code that met it.
void RaiseAtFault(PLContext* context, QYSZorvik2::StandardVM* machine, uint64_t address, const char16_t* error) {
  PLPosition position;
  const PLPosition before = context->GetCurrentPosition();
  if (PLCompiler::FindSourcePosition(machine, address - 1, position)) {
    context->SetCurrentPosition(position);
  }
  if (IsMemoryFault(error)) {
    context->RaiseExceptionByName(u"指標が範囲外です", u"IndexOutOfBoundsException");
  } else {
    context->RaiseException(error);
  }
  context->SetCurrentPosition(before);
}

// The VM thread whose code runs on this system thread (the innermost
// compiled call), null outside compiled code.
thread_local QYSZorvik2::ThreadObject* t_pThread = nullptr;

// The VM thread of one call. A call made from compiled code runs on the
// calling code's own thread, nested: its stack goes on below the caller's
// and its instruction position and run state come back when it ends, so a
// deep recursion needs no thread of the pool per level. Other calls hold a
// pooled thread of the machine.
class CallThread {
 public:
  explicit CallThread(QYSZorvik2::StandardVM* machine)
      : m_pMachine(machine), m_pOuter(t_pThread), m_bNested(t_pThread != nullptr && t_pThread->pVM == machine) {
    m_pThread = m_bNested ? t_pThread : machine->AcquireThread();
    if (m_pThread != nullptr) {
      m_nIp = m_pThread->ip;
      m_nSp = m_pThread->regs[QYSZorvik2Processor::REG_SP];
      for (size_t i = 0; i < std::size(m_homes); ++i) {
        m_homes[i] = m_pThread->regs[PLCompiler::kHomeRegisters[i]];
      }
    }
    if (m_bNested && m_pThread != nullptr) {
      KeepTemporaries();
    }
    t_pThread = m_pThread;
  }
  // The caller's loop numbers and temporaries come back whatever the
  // callee's code did with them.
  ~CallThread() {
    t_pThread = m_pOuter;
    if (m_bNested && m_pThread != nullptr) {
      for (size_t i = 0; i < std::size(m_homes); ++i) {
        m_pThread->regs[PLCompiler::kHomeRegisters[i]] = m_homes[i];
      }
      std::memcpy(&m_pThread->regs[PLCompiler::kFirstTemporary], KeptTemporaries(),
                  sizeof(uint64_t) * static_cast<size_t>(m_nTemporaries));
    }
    if (!m_bNested) {
      m_pMachine->ReleaseThread(m_pThread);
    }
  }
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;
  QYSZorvik2::ThreadObject* Get() const { return m_pThread; }
  // Gives the thread its stack back and lets it run again: a nested call
  // gives the caller's code its position too. A stop requested meanwhile
  // leaves the run ended, so that it ends the caller's code as well. Under
  // the engine-wide lock, which stops take.
  void ResumeLocked(PLContext* context) {
    m_pThread->regs[QYSZorvik2Processor::REG_SP] = m_nSp;
    if (m_bNested) {
      m_pThread->ip = m_nIp;
    }
    if (!m_bNested || context->GetControlState() != controlStop) {
      m_pThread->SetRunStateLocked(QYSZorvik2Processor::STATE_RUNNING);
    }
  }
  // ResumeLocked for a nested run that was not linked (its outer run on
  // this thread is), without the lock: the thread runs again first and a
  // stop request read after that sets it ended again. A stop sets its
  // request before it ends the outer run's processor, this very thread, so
  // either that end comes after the state went up, or the request is seen.
  void ResumeUnlinked(PLContext* context) {
    m_pThread->regs[QYSZorvik2Processor::REG_SP] = m_nSp;
    m_pThread->ip = m_nIp;
    // No loop of the thread is inside the interpreter now (the caller's
    // code, if any, waits in the native that made this call), so the state
    // goes up without the flag that would stop one.
    m_pThread->SwapRunStateOutside(QYSZorvik2Processor::STATE_RUNNING);
    if (context->GetControlState() == controlStop) {
      m_pThread->SetRunStateLocked(QYSZorvik2Processor::STATE_ENDED);
    }
  }
  bool IsNested() const { return m_bNested; }

 private:
  QYSZorvik2::StandardVM* m_pMachine;
  QYSZorvik2::ThreadObject* m_pOuter;
  bool m_bNested;
  QYSZorvik2::ThreadObject* m_pThread = nullptr;
  uint64_t m_nIp = 0;
  uint64_t m_nSp = 0;
  uint64_t m_homes[std::size(PLCompiler::kHomeRegisters)] = {};
  // The caller's temporaries up to the peak compiled code uses: runtime
  // calls leave them in their registers, so a callee nested on the same
  // thread must give them back. Few fit in place; more take a list.
  static constexpr int32_t kTemporariesInPlace = 32;
  int32_t m_nTemporaries = 0;
  uint64_t m_temporaries[kTemporariesInPlace];
  SSystem::SArray<uint64_t> m_moreTemporaries;

  uint64_t* KeptTemporaries() {
    return m_nTemporaries <= kTemporariesInPlace ? m_temporaries : m_moreTemporaries.GetData();
  }
  void KeepTemporaries() {
    const int32_t peak = PLCompiler::TemporaryPeak();
    m_nTemporaries = peak < PLCompiler::kTemporaryCount ? peak : PLCompiler::kTemporaryCount;
    if (m_nTemporaries > kTemporariesInPlace) {
      m_moreTemporaries.SetLength(static_cast<unsigned>(m_nTemporaries));
    }
    std::memcpy(KeptTemporaries(), &m_pThread->regs[PLCompiler::kFirstTemporary],
                sizeof(uint64_t) * static_cast<size_t>(m_nTemporaries));
  }
};

// A double or float parameter keeps an integer argument as a 32-bit integer
// in the interpreter, which compiled code, holding the parameter as a
// double, does not.
bool PassesIntegerForReal(PLContext* context, const PLFunctionPrototype* prototype, PLObject* const* args,
                          int count) {
  const PLBuiltinClasses& builtins = context->GetBuiltins();
  PLClass* const reals[] = {builtins.primitives[PLBuiltinClasses::primitiveFloat],
                            builtins.primitives[PLBuiltinClasses::primitiveDouble]};
  for (int i = 0; i < count; ++i) {
    PLClass* type = prototype->m_paramTypes[i];
    PLObject* value = args[i] != nullptr ? args[i]->Dereference() : nullptr;
    if (type != nullptr && (type == reals[0] || type == reals[1]) && value != nullptr && value->IsInteger()) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace runtime {

bool FindCompiledEntry(PLContext* context, PLFunctionPrototype* prototype, PLObject* const* args, int count,
                       uint64_t& entry) {
  // Compiled code makes Integers where such a context makes Numbers.
  if (context->GetMachine()->GetCompiledMachine() == nullptr || count != prototype->GetParameterCount() ||
      (context->GetOptions() & PLContext::optionIntegerAsNumber) != 0 ||
      PassesIntegerForReal(context, prototype, args, count)) {
    return false;
  }
  entry = __atomic_load_n(&prototype->m_nCompiledEntry, __ATOMIC_ACQUIRE);
  if (entry == PLFunctionPrototype::kNoCompiledEntry) {
    entry = PLCompiler::CompileOnFirstCall(context, prototype);
  }
  return entry != PLFunctionPrototype::kNoCompiledEntry && entry != PLCompiler::kRefusedEntry;
}

}  // namespace runtime

bool CallCompiledPrototype(PLContext* context, PLFunctionPrototype* prototype, PLObject* self,
                           PLObject* const* args, int count, PLObject*& result) {
  result = nullptr;
  QYSZorvik2::StandardVM* machine = context->GetMachine()->GetCompiledMachine();
  uint64_t entry = 0;
  if (!runtime::FindCompiledEntry(context, prototype, args, count, entry)) {
    return false;
  }
  if (runtime::CompiledDepth() >= SSystem::kMaxScriptCallDepth ||
      SSystem::GetRemainingStackBytes() < SSystem::kMinScriptStackBytes) {
    context->RaiseException(u"関数の呼び出しが深すぎます");
    return true;
  }
  uint64_t values[runtime::kFixedArguments + 1] = {};
  SSystem::SArray<uint64_t> grown;
  uint64_t* slots = values;
  if (count + 1 > static_cast<int>(std::size(values))) {
    grown.SetLength(static_cast<unsigned>(count + 1));
    slots = grown.GetData();
  }
  slots[0] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(self));
  for (int i = 0; i < count; ++i) {
    slots[i + 1] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(args[i]));
  }
  CallThread thread(machine);
  if (thread.Get() == nullptr) {
    context->RaiseException(QYSZorvik2Processor::kTextNoMachine);
    return true;
  }
  PLRunningContext running(context);
  running.m_pSelf = self;
  running.m_pClass = prototype->m_pThisClass;
  running.AdmitSlots(slots, count + 1);
  if (!running.Enter(thread.Get())) {
    return true;  // stopped before it ran
  }
  const PLPosition position = context->GetCurrentPosition();
  thread.Get()->regs[runtime::kPendingExceptionRegister] = context->HasException() ? ~uint64_t{0} : 0;
  const char16_t* error = thread.Get()->CallFunction(entry, slots, count + 1);
  // A run stopped from outside (its run state ended before the return to
  // the host) left no result in acc: the stop reaches the script instead.
  const uint64_t ip = thread.Get()->ip;
  const bool stopped = error == nullptr && ip != QYSZorvik2Processor::kReturnToHost;
  const uint64_t acc = thread.Get()->regs[REG_ACC];
  if (!running.IsLinked() && error == nullptr && !stopped) {
    thread.ResumeUnlinked(context);
  } else {
    // The run leaves its context's runs and the thread runs again in one
    // hold of the lock.
    PLGlobalLock lock;
    running.LeaveLocked();
    if (error != nullptr || stopped || thread.IsNested()) {
      thread.ResumeLocked(context);
    }
  }
  context->SetCurrentPosition(position);
  if (error != nullptr) {
    RaiseAtFault(context, machine, ip, error);
  }
  if (error != nullptr) {
    return true;
  }
  if (stopped) {
    context->RequestStop();
    return true;
  }
  auto* answered = reinterpret_cast<PLObject*>(static_cast<uintptr_t>(acc));
  if (!running.TakeResult(answered)) {
    context->RaiseException(u"不正なオブジェクトアドレスです");
    return true;
  }
  result = answered;
  return true;
}

}  // namespace Palimor
