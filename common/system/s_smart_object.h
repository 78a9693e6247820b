// A wrapper that owns an object and deletes itself (and the object) when its
// last reference detaches.
#pragma once

#include "common/system/s_object.h"

namespace SSystem {

// Class questions other than its own go to the wrapped object.
class ZORVIK_API SSmartObject : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SSmartObject, SObject)

 public:
  // Takes ownership of object (may be null).
  explicit SSmartObject(VKLObject* object) : m_pObject(object) {}
  SSmartObject(const SSmartObject&) = delete;
  SSmartObject& operator=(const SSmartObject&) = delete;
  ~SSmartObject() override;

  // Deletes the smart object.
  void OnLastReferenceDetached() override;

  VKLObject* GetObject() const { return __atomic_load_n(&m_pObject, __ATOMIC_ACQUIRE); }
  // Forgets the object without deleting it and returns it (ownership passes
  // to the caller). References to the holder then read an empty holder, and
  // its last detach deletes only the holder. A reader on another thread sees
  // either the object or null, never a half-cleared pointer.
  VKLObject* ReleaseObject() { return __atomic_exchange_n(&m_pObject, nullptr, __ATOMIC_ACQ_REL); }

 private:
  VKLObject* ForwardObject() const { return GetObject(); }

  VKLObject* m_pObject;
};

}  // namespace SSystem
