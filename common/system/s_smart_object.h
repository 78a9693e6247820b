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

  VKLObject* GetObject() const { return m_pObject; }

 private:
  VKLObject* ForwardObject() const { return m_pObject; }

  VKLObject* m_pObject;
};

}  // namespace SSystem
