// Weak references: links to an SObject that are cleared when it dies.
#include "common/system/s_reference.h"

#include "common/system/s_critical_section.h"

namespace SSystem {

S_IMPLEMENT_FORWARDING_CLASS(SReference, "SSystem::SReference", SObject, ForwardTarget)
S_IMPLEMENT_FORWARDING_CLASS(SSyncReference, "SSystem::SSyncReference", SReference, ForwardTarget)

void SReference::Link(SObject* target) {
  SReference* head = target->GetFirstReference();
  m_pPrevRef = nullptr;
  m_pNextRef = head;
  if (head != nullptr) {
    head->m_pPrevRef = this;
  }
  SetTarget(target);
  __atomic_store_n(&target->m_pFirstRef, this, __ATOMIC_RELAXED);
}

SObject* SReference::Unlink() {
  SObject* target = GetTarget();
  if (target == nullptr) {
    return nullptr;
  }
  if (m_pPrevRef != nullptr) {
    m_pPrevRef->m_pNextRef = m_pNextRef;
  } else {
    __atomic_store_n(&target->m_pFirstRef, m_pNextRef, __ATOMIC_RELAXED);
  }
  if (m_pNextRef != nullptr) {
    m_pNextRef->m_pPrevRef = m_pPrevRef;
  }
  const bool only = m_pPrevRef == nullptr && m_pNextRef == nullptr;
  ClearUnlinked();
  return only ? target : nullptr;
}

// The list is cut before this reference, so references in front of it stay a
// well-formed list.
void SReference::ClearFromHere() {
  if (m_pPrevRef != nullptr) {
    m_pPrevRef->m_pNextRef = nullptr;
  } else if (SObject* target = GetTarget()) {
    __atomic_store_n(&target->m_pFirstRef, static_cast<SReference*>(nullptr), __ATOMIC_RELAXED);
  }
  for (SReference* reference = this; reference != nullptr;) {
    SReference* next = reference->m_pNextRef;
    reference->ClearUnlinked();
    reference = next;
  }
}

SReference::~SReference() { SReference::Detach(); }

void SReference::Attach(SObject* target) {
  if (target == GetTarget()) {
    return;
  }
  if (GetTarget() != nullptr) {
    Detach();
  }
  if (target != nullptr) {
    Link(target);
  }
}

void SReference::Detach() {
  if (SObject* last = Unlink()) {
    last->OnLastReferenceDetached();
  }
}

void SReference::DetachAll() { ClearFromHere(); }

SSyncReference::SSyncReference(const SSyncReference& other) : SReference() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  Relink(other.GetTarget());
}

SSyncReference& SSyncReference::operator=(const SSyncReference& other) {
  SObject* last;
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    last = Relink(other.GetTarget());
  }
  NotifyLast(last);
  return *this;
}

// A reference without a target has nothing to unlink, and only the lock's
// holders clear targets, links first (ClearUnlinked): once no target is read
// here, no thread touches this reference any more, so it may go without the
// lock, as an object without references does.
SSyncReference::~SSyncReference() {
  if (GetTargetAcquired() != nullptr) {
    SSyncReference::Detach();
  }
}

SObject* SSyncReference::Relink(SObject* target) {
  if (target == GetTarget()) {
    return nullptr;
  }
  SObject* last = Unlink();
  if (target != nullptr) {
    Link(target);
  }
  return last;
}

// The former target hears of its last detach after the lock is given back,
// as with Detach: it may free itself and take locks of its own, which other
// threads take before this one (a player's chain lock before a thread start).
void SSyncReference::NotifyLast(SObject* last) {
  if (last != nullptr) {
    last->OnLastReferenceDetached();
  }
}

void SSyncReference::Attach(SObject* target) {
  SObject* last;
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    last = Relink(target);
  }
  NotifyLast(last);
}

void SSyncReference::Detach() {
  SObject* last;
  {
    SCriticalSection::Scope scope(*g_csmutexGlobal);
    last = Unlink();
  }
  // Outside the lock (unless a caller holds it), so the target may take it,
  // change references or delete itself.
  NotifyLast(last);
}

void SSyncReference::DetachAll() {
  SCriticalSection::Scope scope(*g_csmutexGlobal);
  ClearFromHere();
}

SSyncReference::Batch::Batch() { g_csmutexGlobal->Lock(); }

SSyncReference::Batch::~Batch() {
  g_csmutexGlobal->Unlock();
  for (SObject* last : m_lasts) {
    NotifyLast(last);
  }
}

void SSyncReference::Batch::Attach(SSyncReference& reference, SObject* target) {
  if (SObject* last = reference.Relink(target)) {
    m_lasts.push_back(last);
  }
}

void SSyncReference::Batch::Detach(SSyncReference& reference) {
  if (SObject* last = reference.Unlink()) {
    m_lasts.push_back(last);
  }
}

}  // namespace SSystem
