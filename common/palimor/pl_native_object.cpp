// Palimor::PLNativeObject: script values that stand for engine objects.
#include "common/palimor/pl_native_object.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_global_lock.h"
#include "common/system/s_smart_object.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLNativeObject, "Palimor::PLNativeObject", PLGenericObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLNativeObject::ObjectListener, "Palimor::PLNativeObject::ObjectListener", VKLObject)

namespace {

// The holder a target is, or null (a holder's class questions are its own
// first, so this does not reach the owned object).
SSystem::SSmartObject* AsHolder(SSystem::SObject* target) {
  return target != nullptr ? static_cast<SSystem::SSmartObject*>(target->DynamicCast(&SSystem::SSmartObject::m_RuntimeClass))
                           : nullptr;
}

}  // namespace

PLNativeObject::PLNativeObject(PLClass* owner, SSystem::SObject* engineObject) : PLGenericObject(owner, typeOther) {
  m_engine.Attach(engineObject);
}

PLNativeObject::PLNativeObject(const PLNativeObject& other) : PLGenericObject(other.m_pClass, typeOther) {
  m_engine.Attach(other.GetEngineReferenceTarget());
}

PLNativeObject::~PLNativeObject() {
  ReleaseNativeObject();
  // No call runs on an object being destroyed: whatever a release left to
  // the calls goes now.
  SSystem::SArray<SSystem::SSyncReference*> released;
  if (m_releasing.GetLength() > 0) {
    PLGlobalLock lock;
    TakeReleases(released);
  }
  EndReleases(released);
  ReleaseReferencedObjects(nullptr);
}

PLNativeObject::CallHold::CallHold(PLObject* self)
    : m_pObject(self != nullptr && self->GetTypeCode() == typeOther ? vkl_cast<PLNativeObject>(self) : nullptr) {
  if (m_pObject != nullptr) {
    m_pObject->EnterCall();
  }
}

PLNativeObject::CallHold::~CallHold() {
  if (m_pObject != nullptr) {
    m_pObject->LeaveCall();
  }
}

// The count goes up before the call reads the target: a release either sees
// the call and leaves its target to the call's end, or unlinked the target
// before the call could read it.
void PLNativeObject::EnterCall() {
  m_nCalls.fetch_add(1);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void PLNativeObject::LeaveCall() {
  if (m_nCalls.fetch_sub(1) != 1 || !m_bReleasePending.load()) {
    return;
  }
  SSystem::SArray<SSystem::SSyncReference*> released;
  {
    PLGlobalLock lock;
    if (m_nCalls.load() == 0) {
      TakeReleases(released);
    }
  }
  EndReleases(released);
}

void PLNativeObject::TakeReleases(SSystem::SArray<SSystem::SSyncReference*>& released) {
  m_bReleasePending.store(false);
  released.Swap(m_releasing);
}

void PLNativeObject::EndReleases(SSystem::SArray<SSystem::SSyncReference*>& released) {
  for (SSystem::SSyncReference* reference : released) {
    EndRelease(reference);
  }
}

void PLNativeObject::EndRelease(SSystem::SSyncReference* released) { delete released; }

// No lock: it would not keep the target alive past the return either. A
// native call on the object holds the target; other callers rely on their
// own ordering, as they did under the lock.
SSystem::SObject* PLNativeObject::GetEngineReferenceTarget() const { return m_engine.GetTarget(); }

bool PLNativeObject::OwnsEngineObject() const { return AsHolder(m_engine.GetTarget()) != nullptr; }

SSystem::SObject* PLNativeObject::GetEngineObject() const { return EngineObjectOf(m_engine.GetTarget()); }

SSystem::SObject* PLNativeObject::EngineObjectOf(SSystem::SObject* target) {
  SSystem::SSmartObject* holder = AsHolder(target);
  if (holder == nullptr) {
    return target;
  }
  VKLObject* owned = holder->GetObject();
  return owned != nullptr ? static_cast<SSystem::SObject*>(owned->DynamicCast(&SSystem::SObject::m_RuntimeClass))
                          : nullptr;
}

void PLNativeObject::AttachNativeObject(VKLObject* object) { m_engine.Attach(new SSystem::SSmartObject(object)); }

void PLNativeObject::ReferenceNativeObject(SSystem::SObject* object) { m_engine.Attach(object); }

SSystem::SObject* PLNativeObject::DetachNativeObject() {
  SSystem::SObject* target = GetEngineReferenceTarget();
  SSystem::SSmartObject* holder = AsHolder(target);
  if (holder == nullptr) {
    return target;
  }
  VKLObject* taken = holder->ReleaseObject();
  if (taken == nullptr) {
    return nullptr;
  }
  auto* object = static_cast<SSystem::SObject*>(taken->DynamicCast(&SSystem::SObject::m_RuntimeClass));
  if (object == nullptr) {
    delete taken;
  }
  return object;
}

void PLNativeObject::ReleaseNativeObject() {
  ObjectListener* engineListener = nullptr;
  bool held = false;
  {
    // Under the lock that clears the reference: a weakly referenced target
    // (an action its sprite deletes on the engine thread) may go at any
    // moment, and its class is asked here.
    PLGlobalLock lock;
    SSystem::SObject* target = m_engine.GetTarget();
    if (target == nullptr) {
      return;
    }
    // Holders forward the class question to the object they own.
    engineListener = static_cast<ObjectListener*>(target->DynamicCast(&ObjectListener::m_RuntimeClass));
    held = AsHolder(target) != nullptr;
  }
  if (engineListener != nullptr) {
    if (held) {
      engineListener->OnNativeObjectReleased(this);
    } else {
      engineListener->OnNativeObjectDetached(this);
    }
  }
  SSystem::SArray<SSystem::SSyncReference*> released;
  {
    PLGlobalLock lock;
    SSystem::SObject* linked = m_engine.GetTarget();
    if (linked == nullptr) {
      return;
    }
    // Unlinked at once (the object reads as empty from now on), but the
    // target lives on in m_releasing until no call holds it.
    m_releasing.Add(new SSystem::SSyncReference(linked));
    m_engine.Detach();
    m_bReleasePending.store(true);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_nCalls.load() == 0) {
      TakeReleases(released);
    }
  }
  EndReleases(released);
}

void PLNativeObject::AddReferencedObject(PLObject* object) { m_referenced.Add({Retain(object), nullptr}); }

void PLNativeObject::RemoveReferencedObject(PLObject* object) {
  for (unsigned i = 0; i < m_referenced.GetLength(); ++i) {
    if (m_referenced[i].pObject == object) {
      KeptReference kept = m_referenced[i];
      m_referenced.RemoveBetween(i, 1);
      ReleaseValue(kept.pContext, kept.pObject);
      return;
    }
  }
}

void PLNativeObject::ReleaseReferencedObjects(PLContext* context) {
  SSystem::SArray<KeptReference> kept;
  kept.Swap(m_referenced);
  for (const KeptReference& record : kept) {
    ReleaseValue(record.pContext != nullptr ? record.pContext : context, record.pObject);
  }
}

bool PLNativeObject::Equals(PLObject* other) {
  PLObject* target = other != nullptr ? other->Dereference() : nullptr;
  if (target == this) {
    return true;
  }
  if (target == nullptr) {
    return GetEngineObject() == nullptr;
  }
  void* native = target->DynamicCast(&PLNativeObject::m_RuntimeClass);
  return native != nullptr && static_cast<PLNativeObject*>(native)->GetEngineObject() == GetEngineObject();
}

void PLNativeObject::Reset(PLContext* context) {
  ReleaseNativeObject();
  ReleaseReferencedObjects(context);
  PLGenericObject::Reset(context);
}

PLGenericObject* PLNativeObject::NewEmptyCopy(PLContext*) { return new PLNativeObject(*this); }

}  // namespace Palimor
