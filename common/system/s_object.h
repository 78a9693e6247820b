// Engine objects that weak references can point at.
#pragma once

#include "common/system/vkl_object.h"

namespace SSystem {

class SReference;

// Keeps the list of references whose target it is; destroying the object
// clears them all, so their holders see null from then on.
class ZORVIK_API SObject : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(SObject, VKLObject)

 public:
  constexpr SObject() noexcept = default;
  // A copy starts without references; assignment keeps the object's own.
  SObject(const SObject&) noexcept : SObject() {}
  SObject& operator=(const SObject&) noexcept { return *this; }
  ~SObject() override;

  // Called when the last reference to the object detaches. Does nothing here.
  virtual void OnLastReferenceDetached();

  SReference* GetFirstReference() const { return __atomic_load_n(&m_pFirstRef, __ATOMIC_RELAXED); }

 private:
  friend class SReference;
  SReference* m_pFirstRef = nullptr;
};

}  // namespace SSystem

// Defines the record and query operations of a class that answers for its own
// records and forwards any other question to the object that Forward() returns
// (the target of a reference, the object a smart object wraps).
#define S_IMPLEMENT_FORWARDING_CLASS(Self, Name, Base, Forward)                              \
  const VKLRuntimeClass Self::m_RuntimeClass = {Name, &Base::m_RuntimeClass, nullptr};       \
  const VKLRuntimeClass* Self::GetRuntimeClass() const { return &m_RuntimeClass; }            \
  bool Self::IsKindOf(const VKLRuntimeClass* pClass) const {                                  \
    return const_cast<Self*>(this)->DynamicCast(pClass) != nullptr;                           \
  }                                                                                           \
  void* Self::DynamicCast(const VKLRuntimeClass* pClass) {                                    \
    if (void* own = VKLCastFrom(this, pClass)) {                                              \
      return own;                                                                             \
    }                                                                                         \
    VKLObject* other = Forward();                                                             \
    return other != nullptr && other != this ? other->DynamicCast(pClass) : nullptr;          \
  }
