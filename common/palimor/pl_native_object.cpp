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
  ReleaseReferencedObjects(nullptr);
}

SSystem::SObject* PLNativeObject::GetEngineReferenceTarget() const {
  PLGlobalLock lock;
  return m_engine.GetTarget();
}

SSystem::SObject* PLNativeObject::GetEngineObject() const {
  PLGlobalLock lock;
  SSystem::SObject* target = m_engine.GetTarget();
  SSystem::SSmartObject* holder = AsHolder(target);
  if (holder == nullptr) {
    return target;
  }
  VKLObject* owned = holder->GetObject();
  return owned != nullptr ? static_cast<SSystem::SObject*>(owned->DynamicCast(&SSystem::SObject::m_RuntimeClass))
                          : nullptr;
}

void PLNativeObject::AttachNativeObject(VKLObject* object) { m_engine.Attach(new SSystem::SSmartObject(object)); }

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
  SSystem::SObject* target = GetEngineReferenceTarget();
  if (target == nullptr) {
    return;
  }
  // Holders forward the class question to the object they own.
  if (void* listener = target->DynamicCast(&ObjectListener::m_RuntimeClass)) {
    auto* engineListener = static_cast<ObjectListener*>(listener);
    if (AsHolder(target) != nullptr) {
      engineListener->OnNativeObjectReleased(this);
    } else {
      engineListener->OnNativeObjectDetached(this);
    }
  }
  m_engine.Detach();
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
