// Palimor::PLReferenceMember and Palimor::PLReferenceElement: places that do
// not exist yet, a missing member of a dynamic object and a missing element of
// an array. Reading them gives nothing; assigning to them creates the member
// or element. An element place may also stand for an element that exists
// and must not change in place (a String others may be reading): an
// assignment, or a compound one computed from that element, stores a new
// String that took the value as the element would have.
#pragma once

#include "common/palimor/pl_object.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLReferenceMember : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLReferenceMember, PLObject)

 public:
  // Takes over the caller's reference on object.
  PLReferenceMember(PLObject* object, const char16_t* name, PLClass* owner)
      : PLObject(owner, typeOther), m_pObject(object), m_strName(name) {}
  ~PLReferenceMember() override;

  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* Dereference() override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;

 private:
  PLObject* m_pObject;
  SSystem::SString m_strName;
};

class ZORVIK_API PLReferenceElement : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLReferenceElement, PLObject)

 public:
  // Takes over the caller's references on array and current (the element
  // there, or null for a missing one).
  PLReferenceElement(PLObject* array, int32_t index, PLClass* owner, PLObject* current = nullptr)
      : PLObject(owner, typeOther), m_pArray(array), m_pCurrent(current), m_nIndex(index) {}
  ~PLReferenceElement() override;

  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* Dereference() override;
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;
  PLObject* AssignMultiply(PLContext* context, PLObject* value) override;
  PLObject* AssignDivide(PLContext* context, PLObject* value) override;
  PLObject* AssignModulo(PLContext* context, PLObject* value) override;
  PLObject* AssignAdd(PLContext* context, PLObject* value) override;
  PLObject* AssignSubtract(PLContext* context, PLObject* value) override;
  PLObject* AssignShiftLeft(PLContext* context, PLObject* value) override;
  PLObject* AssignShiftRight(PLContext* context, PLObject* value) override;
  PLObject* AssignShiftRightUnsigned(PLContext* context, PLObject* value) override;
  PLObject* AssignBitAnd(PLContext* context, PLObject* value) override;
  PLObject* AssignBitOr(PLContext* context, PLObject* value) override;
  PLObject* AssignBitXor(PLContext* context, PLObject* value) override;

 private:
  PLObject* m_pArray;
  PLObject* m_pCurrent;  // one reference, or null
  int32_t m_nIndex;
};

// Whether object is one of the two placeholders. A placeholder holds its
// container only for the expression that made it: a cell or element that
// stores one keeps nothing of it (it may be the container's own), so the
// stores ask first.
inline bool IsPlaceholder(const PLObject* object) {
  if (object == nullptr || object->GetTypeCode() != typeOther) {
    return false;
  }
  const VKLRuntimeClass* kind = object->GetRuntimeClass();
  return kind == &PLReferenceMember::m_RuntimeClass || kind == &PLReferenceElement::m_RuntimeClass;
}

}  // namespace Palimor
