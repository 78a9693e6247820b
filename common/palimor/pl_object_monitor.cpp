// Palimor::PLObject's monitor: ownership by context with a recursion count,
// and waiters (threads waiting to enter, threads waiting to be notified)
// linked into the object under the engine-wide lock.
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"
#include "common/palimor/pl_global_lock.h"
#include "common/system/s_synchronism.h"

namespace Palimor {

// The answer is a snapshot: once the lock is released, another context may enter or leave.
PLContext* PLObject::GetMonitorOwnerContext() {
  PLGlobalLock lock;
  return m_pMonitorOwner != nullptr ? m_pMonitorOwner->m_pContext : nullptr;
}

// The first entry stores a pointer to the caller's owner, so that object must outlive the hold. A
// nested entry by the same context only raises the count there and leaves its own owner argument
// unused. Being woken grants nothing: the loop competes for the monitor again and links a new
// waiter if it loses.
int PLObject::EnterMonitor(MonitorOwner& owner, PLContext* context) {
  for (;;) {
    PLGlobalLock lock;
    if (m_pMonitorOwner == nullptr) {
      m_pMonitorOwner = &owner;
      owner.m_pContext = context;
      owner.m_nCount = 1;
      return 0;
    }
    if (m_pMonitorOwner->m_pContext == context) {
      ++m_pMonitorOwner->m_nCount;
      return 0;
    }
    Monitor waiter(Monitor::kindEnter);
    waiter.Create(false);
    waiter.m_pNext = m_pMonitorWaiters;
    m_pMonitorWaiters = &waiter;
    // ExitMonitor needs this lock to free the monitor, so it can't be held across the wait.
    lock.Leave();
    int result = waiter.Wait(SSystem::WAIT_INFINITE);
    if (result != SSystem::WAIT_ACQUIRED) {
      // A wait that ended without a signal may leave the waiter linked, and it lives on this stack
      // frame.
      RemoveMonitorWaiter(&waiter);
      return result;
    }
  }
}

// True only when the monitor became free. After two entries the first exit takes the count from 2
// to 1 and returns false, the second reaches 0 and returns true.
bool PLObject::ExitMonitor(PLContext* context) {
  PLGlobalLock lock;
  if (m_pMonitorOwner == nullptr || m_pMonitorOwner->m_pContext != context) {
    return false;
  }
  if (--m_pMonitorOwner->m_nCount > 0) {
    return false;
  }
  m_pMonitorOwner = nullptr;
  SignalMonitorWaiters(Monitor::kindEnter);
  return true;
}

int PLObject::WaitMonitor(PLContext* context, int64_t timeout) {
  PLGlobalLock lock;
  if (m_pMonitorOwner == nullptr || m_pMonitorOwner->m_pContext != context) {
    lock.Leave();
    context->RaiseExceptionByName(u"オブジェクトモニタを所有していません", u"IllegalMonitorStateException");
    return 1;
  }
  if (timeout < 0) {
    lock.Leave();
    context->RaiseExceptionByName(u"タイムアウト時間が負数です", u"IllegalArgumentException");
    return 1;
  }
  MonitorOwner* owner = m_pMonitorOwner;
  // The owner's count is left as it is, so a context that entered three times still owes three
  // exits after the wait.
  m_pMonitorOwner = nullptr;
  SignalMonitorWaiters(Monitor::kindEnter);
  Monitor waiter(Monitor::kindNotify);
  waiter.Create(false);
  waiter.m_pNext = m_pMonitorWaiters;
  // Linked before the lock is dropped, so a notification sent as soon as the monitor is free finds
  // this waiter.
  m_pMonitorWaiters = &waiter;
  lock.Leave();
  int result = context->WaitInterruptible(&waiter, timeout == 0 ? SSystem::WAIT_INFINITE : timeout);
  RemoveMonitorWaiter(&waiter);
  // Ownership comes back whatever ended the wait (a time-out or a stop
  // included), so the waits here are plain ones: an interruptible wait could
  // not leave without the monitor anyway, and would only spin while stopped.
  lock.Enter();
  while (m_pMonitorOwner != nullptr) {
    Monitor entering(Monitor::kindEnter);
    entering.Create(false);
    entering.m_pNext = m_pMonitorWaiters;
    m_pMonitorWaiters = &entering;
    lock.Leave();
    entering.Wait(SSystem::WAIT_INFINITE);
    RemoveMonitorWaiter(&entering);
    lock.Enter();
  }
  m_pMonitorOwner = owner;
  return result;
}

// Wakes every waiter of the kind and relinks the others in their order. Callers already hold the
// global lock, so it must nest.
void PLObject::SignalMonitorWaiters(int32_t kind) {
  PLGlobalLock lock;
  Monitor* list = m_pMonitorWaiters;
  m_pMonitorWaiters = nullptr;
  Monitor** tail = &m_pMonitorWaiters;
  while (list != nullptr) {
    Monitor* next = list->m_pNext;
    if (list->m_nKind == kind) {
      list->m_pNext = nullptr;
      list->SetSignal();
    } else {
      *tail = list;
      tail = &list->m_pNext;
    }
    list = next;
  }
  *tail = nullptr;
}

// Waiters are pushed at the head, so the most recently linked one of the kind wakes first.
bool PLObject::SignalFirstMonitorWaiter(int32_t kind) {
  PLGlobalLock lock;
  for (Monitor** link = &m_pMonitorWaiters; *link != nullptr; link = &(*link)->m_pNext) {
    Monitor* waiter = *link;
    if (waiter->m_nKind == kind) {
      *link = waiter->m_pNext;
      waiter->m_pNext = nullptr;
      waiter->SetSignal();
      return true;
    }
  }
  return false;
}

// Does nothing when a signal has already unlinked the waiter.
void PLObject::RemoveMonitorWaiter(Monitor* waiter) {
  PLGlobalLock lock;
  for (Monitor** link = &m_pMonitorWaiters; *link != nullptr; link = &(*link)->m_pNext) {
    if (*link == waiter) {
      *link = waiter->m_pNext;
      waiter->m_pNext = nullptr;
      waiter->SetSignal();
      return;
    }
  }
}

}  // namespace Palimor
