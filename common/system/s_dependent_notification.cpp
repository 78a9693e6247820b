// Dependent notification and the library-wide server.
#include "common/system/s_dependent_notification.h"

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"

namespace SSystem {

VKL_IMPLEMENT_RUNTIME_CLASS(SDependentNotification, "SSystem::SDependentNotification", SObject)
VKL_IMPLEMENT_RUNTIME_CLASS(SDependentNotificationServer, "SSystem::SDependentNotificationServer",
                            SDependentNotification)

constinit SDependentNotificationServer g_dnsLibServ;

SDependentNotification::~SDependentNotification() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (SDependentNotificationServer* server = GetServer()) {
    server->Remove(this);
    return;
  }
  // Not linked to a live server: leave the neighbours a well-formed list.
  if (m_pPrevNotification != nullptr) {
    m_pPrevNotification->m_pNextNotification = m_pNextNotification;
  }
  if (m_pNextNotification != nullptr) {
    m_pNextNotification->m_pPrevNotification = m_pPrevNotification;
  }
  m_pPrevNotification = m_pNextNotification = nullptr;
}

void SDependentNotification::OnNotify(SDependentNotificationServer*, int) {}

void SDependentNotification::OnNotify(SDependentNotificationServer*) {}

void SDependentNotification::OnServerClosing(SDependentNotificationServer*) {}

SDependentNotificationServer* SDependentNotification::GetServer() const {
  SObject* target = m_refServer.GetTarget();
  return target != nullptr ? vkl_cast<SDependentNotificationServer>(target) : nullptr;
}

SDependentNotificationServer::~SDependentNotificationServer() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  for (SDependentNotification* n = m_pFirstDependent; n != nullptr;) {
    SDependentNotification* next = n->m_pNextNotification;
    n->m_pPrevNotification = n->m_pNextNotification = nullptr;
    n->m_refServer.Detach();
    n = next;
  }
  m_pFirstDependent = nullptr;
}

SDependentNotification* SDependentNotificationServer::GetFirstDependent() const {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  return m_pFirstDependent;
}

void SDependentNotificationServer::Add(SDependentNotification* notification) {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (notification == nullptr || notification == this || notification->GetServer() == this) {
    return;
  }
  if (SDependentNotificationServer* other = notification->GetServer()) {
    other->Remove(notification);
  }
  notification->m_refServer.Attach(this);
  notification->m_pNextNotification = nullptr;
  notification->m_pPrevNotification = nullptr;
  if (m_pFirstDependent == nullptr) {
    m_pFirstDependent = notification;
    return;
  }
  SDependentNotification* last = m_pFirstDependent;
  while (last->m_pNextNotification != nullptr) {
    last = last->m_pNextNotification;
  }
  last->m_pNextNotification = notification;
  notification->m_pPrevNotification = last;
}

void SDependentNotificationServer::Remove(SDependentNotification* notification) {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  if (notification == nullptr || notification->GetServer() != this) {
    return;
  }
  if (m_pFirstDependent == notification) {
    m_pFirstDependent = notification->m_pNextNotification;
  }
  if (notification->m_pPrevNotification != nullptr) {
    notification->m_pPrevNotification->m_pNextNotification = notification->m_pNextNotification;
  }
  if (notification->m_pNextNotification != nullptr) {
    notification->m_pNextNotification->m_pPrevNotification = notification->m_pPrevNotification;
  }
  notification->m_pPrevNotification = notification->m_pNextNotification = nullptr;
  notification->m_refServer.Detach();
}

// Calls handler(n) outside the lock for every dependent that is linked when
// the walk starts and still alive and linked when its turn comes. Weak
// references to all of them are taken first, so a handler may delete any
// dependent (itself included) without ending the walk for the others.
template <class Handler>
void SDependentNotificationServer::ForEachDependent(Handler handler, bool removeAfter) {
  SObjectArray<SSyncReference> dependents;
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    for (SDependentNotification* n = m_pFirstDependent; n != nullptr; n = n->m_pNextNotification) {
      dependents.Add(new SSyncReference(n));
    }
  }
  for (SSyncReference* reference : dependents) {
    SDependentNotification* n;
    {
      SCriticalSection::Scope scope(*g_csmutexGlobal);
      n = static_cast<SDependentNotification*>(reference->GetTarget());
      if (n == nullptr || n->GetServer() != this) {
        continue;
      }
    }
    handler(n);
    if (removeAfter) {
      SCriticalSection::Scope scope(*g_csmutexGlobal);
      if (reference->GetTarget() != nullptr) {
        Remove(n);
      }
    }
  }
}

void SDependentNotificationServer::OnNotify(SDependentNotificationServer*, int param) {
  ForEachDependent([this, param](SDependentNotification* n) { n->OnNotify(this, param); }, false);
}

void SDependentNotificationServer::OnNotify(SDependentNotificationServer*) {
  ForEachDependent([this](SDependentNotification* n) { n->OnNotify(this); }, false);
}

void SDependentNotificationServer::OnServerClosing(SDependentNotificationServer*) { CloseAll(); }

void SDependentNotificationServer::CloseAll() {
  // Dependents that join while the server closes are told in a further round.
  while (GetFirstDependent() != nullptr) {
    ForEachDependent([this](SDependentNotification* n) { n->OnServerClosing(this); }, true);
  }
}

}  // namespace SSystem
