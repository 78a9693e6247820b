// A procedure wrapper that its owner can wait for.
#include "common/system/s_sync_procedure.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SSyncProcedure, "SSyncProcedure", VKLObject)

SSyncProcedure::SSyncProcedure(SProcedure* procedure, bool deleteProcedure)
    : m_bDeleteProcedure(deleteProcedure), m_pProcedure(procedure) {
  m_evCompleted.Create(false);
}

SSyncProcedure::~SSyncProcedure() = default;

void SSyncProcedure::Run() {
  if (m_pProcedure != nullptr) {
    m_pProcedure->Run();
  }
}

void SSyncProcedure::OnBegin() {
  if (m_pProcedure != nullptr) {
    m_pProcedure->OnBegin();
  }
}

void SSyncProcedure::OnRequestStop(int) {}

void SSyncProcedure::UnlockAndDeleteIfDone() {
  const bool done = m_bReleased && m_bFinished && m_nWaiters == 0;
  m_lock.Unlock();
  if (done) {
    delete this;
  }
}

void SSyncProcedure::OnEnd() {
  if (m_pProcedure != nullptr) {
    m_pProcedure->OnEnd();
    if (m_bDeleteProcedure) {
      delete m_pProcedure;
      m_pProcedure = nullptr;
    }
  }
  m_lock.Lock();
  m_evCompleted.SetSignal();
  m_bFinished = true;
  UnlockAndDeleteIfDone();
}

void SSyncProcedure::Release() {
  m_lock.Lock();
  m_bReleased = true;
  // A waiter still inside Wait will touch the wrapper again: it deletes it.
  UnlockAndDeleteIfDone();
}

int SSyncProcedure::GetWaiterCount() {
  SCriticalSection::Scope scope(m_lock);
  return m_nWaiters;
}

int SSyncProcedure::Wait(int64_t milliseconds) {
  m_lock.Lock();
  ++m_nWaiters;
  m_lock.Unlock();
  const int result = m_evCompleted.Wait(milliseconds);
  m_lock.Lock();
  --m_nWaiters;
  UnlockAndDeleteIfDone();
  return result;
}

}  // namespace SSystem
