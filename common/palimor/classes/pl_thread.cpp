// Palimor::PLThread and its runnable procedure.
#include "common/palimor/classes/pl_thread.h"

#include "common/palimor/pl_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_global_lock.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_limits.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_platform_services.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLThread, "Palimor::PLThread", PLGenericObject)

int32_t PLThread::s_nStopRounds = 10000;

PLThread::PLThread(PLVirtualMachine* machine, PLObject* target, PLClass* owner)
    : PLGenericObject(owner, typeOther), m_pMachine(machine), m_pContext(new PLContext(machine)),
      m_pTarget(Retain(target)) {
  Retain(machine);
  m_thread.SetStackSize(SSystem::kScriptThreadStackBytes);
  m_thread.SetName(u"palimor thread");
}

PLThread::~PLThread() {
  if (!StopAndJoin()) {
    // Unreachable while the thread's own context holds its reference; the
    // context is not freed under a running thread.
    SSystem::Trace("Palimor thread object deleted while its thread runs\n");
    PLObject::Release(m_pMachine);
    return;
  }
  PLContext* context = TakeContext();
  ReleaseTarget(context);
  delete context;
  PLObject::Release(m_pMachine);
}

PLGenericObject* PLThread::NewEmptyCopy(PLContext*) {
  PLGlobalLock lock;
  return new PLThread(m_pMachine, m_pTarget, m_pClass);
}

void PLThread::Finalize(PLContext* context) {
  PLGenericObject::Finalize(context);
  if (!StopAndJoin()) {
    LeaveRunning("its object was finalized");
    return;
  }
  PLContext* own = TakeContext();
  ReleaseTarget(own != nullptr ? own : context);
  delete own;
}

void PLThread::SetTarget(PLContext* caller, PLObject* target) {
  PLObject* old;
  {
    PLGlobalLock lock;
    old = m_pTarget;
    m_pTarget = Retain(target);
  }
  // The caller's context, not the thread's: that one may be running on the
  // thread, and a context serves one thread at a time.
  caller->ReleaseObject(old);
}

PLObject* PLThread::RetainTarget() {
  PLGlobalLock lock;
  return Retain(m_pTarget);
}

PLThread::StartResult PLThread::Start() {
  PLGlobalLock lock;
  if (m_bStarted || m_pContext == nullptr) {
    return startAgain;
  }
  if (!m_pMachine->LinkRunningThreadWithin(this, SSystem::kMaxScriptThreads)) {
    return startTooMany;
  }
  // The running thread's own reference, taken before it begins: the object
  // cannot end between "start" and the thread's first step.
  m_pContext->SetThreadObject(this);
  if (m_thread.Begin(this) != 0) {
    m_pMachine->UnlinkRunningThread(this);
    PLContext* context = m_pContext;
    lock.Leave();
    // The caller's reference keeps the object alive.
    context->SetThreadObject(nullptr);
    return startFailed;
  }
  m_bStarted = true;
  return startDone;
}

int PLThread::Join(PLContext* caller, int64_t millis) {
  {
    PLGlobalLock lock;
    if (!m_bStarted) {
      return SSystem::WAIT_FAILED;
    }
  }
  return caller->WaitInterruptible(&m_thread, millis <= 0 ? SSystem::WAIT_INFINITE : millis);
}

void PLThread::Stop() {
  if (!StopAndJoin()) {
    LeaveRunning("its machine shut down");
  }
}

void PLThread::Run() {
  PLContext* context;
  {
    PLGlobalLock lock;
    context = m_pContext;
  }
  if (context == nullptr) {
    return;
  }
  context->ReleaseObject(context->CallMethod(this, u"run", nullptr, 0, true, nullptr));
  if (context->HasException()) {
    SSystem::SParserErrorTracer tracer;
    context->ReportException(&tracer);
  }
  context->ClearException();
}

void PLThread::OnEnd() {
  m_pMachine->UnlinkRunningThread(this);
  PLContext* context = TakeContext();
  bool leftRunning;
  {
    PLGlobalLock lock;
    leftRunning = m_bLeftRunning;
    m_bLeftRunning = false;
  }
  // Held across the context's end, whose reference may be the last; the
  // object then ends below, finalized in a context of its own.
  AddRef();
  if (context != nullptr) {
    ReleaseTarget(context);
    delete context;
  }
  PLContext last(m_pMachine);
  if (leftRunning) {
    last.ReleaseObject(this);
  }
  last.ReleaseObject(this);
}

bool PLThread::StopAndJoin() {
  if (SSystem::SThread::GetCurrentThread() == &m_thread) {
    return true;
  }
  {
    PLGlobalLock lock;
    if (!m_bStarted) {
      return true;
    }
  }
  for (int32_t round = 0; round < s_nStopRounds; ++round) {
    {
      PLGlobalLock lock;
      if (m_pContext != nullptr) {
        m_pContext->SetControlState(controlStop);
      }
    }
    if (m_thread.Wait(1) != SSystem::WAIT_TIMEOUT) {
      return true;
    }
  }
  return false;
}

PLContext* PLThread::TakeContext() {
  PLGlobalLock lock;
  PLContext* context = m_pContext;
  m_pContext = nullptr;
  return context;
}

void PLThread::ReleaseTarget(PLContext* context) {
  PLObject* target;
  {
    PLGlobalLock lock;
    target = m_pTarget;
    m_pTarget = nullptr;
  }
  if (context != nullptr) {
    context->ReleaseObject(target);
  } else {
    PLObject::Release(target);
  }
}

void PLThread::LeaveRunning(const char* where) {
  {
    PLGlobalLock lock;
    if (m_bLeftRunning) {
      return;
    }
    m_bLeftRunning = true;
  }
  // Released by OnEnd: the object and its context outlive the thread.
  AddRef();
  m_pMachine->UnlinkRunningThread(this);
  SSystem::Trace("Palimor thread of class %s did not stop within %d ms when %s; it is left to end on its own\n",
                 m_pClass != nullptr ? m_pClass->GetNameString().GetMultiByte() : "?",
                 static_cast<int>(s_nStopRounds), where);
}

PLThread::RunnableProcedure::RunnableProcedure(PLVirtualMachine* machine, PLObject* thread, PLObject* runnable)
    : m_pMachine(machine), m_pThread(Retain(thread)), m_pRunnable(Retain(runnable)) {
  Retain(machine);
}

PLThread::RunnableProcedure::~RunnableProcedure() { ReleaseHeld(nullptr); }

void PLThread::RunnableProcedure::Run() {
  {
    PLContext context(m_pMachine, m_pThread);
    PLObject* runnable = m_pRunnable != nullptr ? m_pRunnable->Dereference() : nullptr;
    if (runnable == nullptr) {
      context.RaiseException(u"null への不正なメソッド呼び出しです");
    } else {
      context.ReleaseObject(context.CallClassMethod(runnable, runnable->GetClass(), u"run", nullptr, 0, true, nullptr));
    }
    if (m_bTraceException && context.HasException()) {
      SSystem::SParserErrorTracer tracer;
      context.ReportException(&tracer);
    }
    ReleaseHeld(&context);
    // What run left pending ends with the context.
  }
}

void PLThread::RunnableProcedure::ReleaseWithoutRunning() {
  PLContext context(m_pMachine, nullptr);
  ReleaseHeld(&context);
}

void PLThread::RunnableProcedure::OnEnd() {
  if (m_bDeleteAfterRun) {
    delete this;
  }
}

void PLThread::RunnableProcedure::ReleaseHeld(PLContext* context) {
  PLObject* held[] = {m_pRunnable, m_pThread};
  m_pRunnable = nullptr;
  m_pThread = nullptr;
  for (PLObject* object : held) {
    if (context != nullptr) {
      context->ReleaseObject(object);
    } else {
      PLObject::Release(object);
    }
  }
  if (context == nullptr) {
    PLObject::Release(m_pMachine);
    m_pMachine = nullptr;
  }
}

}  // namespace Palimor
