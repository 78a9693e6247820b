// Palimor::PLReferenceMember and Palimor::PLReferenceElement: places that do
// not exist yet.
#include "common/palimor/pl_placeholder.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

// Implements values that read as nothing yet can be assigned to. Both kinds are false, print
// "undefined", dereference to null and equal whatever else stands for nothing. Assign turns the
// place into a store on its container through SetMember or SetElement, which take over a reference
// of their own on the value. An element place that carries a current element builds a replacement
// String first, and its compound assignments compute from that element and pass the result to
// AssignResult.
VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceMember, "Palimor::PLReferenceMember", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceElement, "Palimor::PLReferenceElement", PLObject)

namespace {

// Counts an operand that is null as well as one that dereferences to null, so two placeholders, or
// a placeholder and an empty reference, compare equal.
bool StandsForNothing(PLObject* other) { return other == nullptr || other->Dereference() == nullptr; }

}  // namespace

PLReferenceMember::~PLReferenceMember() { PLObject::Release(m_pObject); }

bool PLReferenceMember::IsTrue() { return false; }

bool PLReferenceMember::ToString(SSystem::SString& text) {
  text = u"undefined";
  return true;
}

PLObject* PLReferenceMember::CloneDeep(PLContext*) {
  // The constructor takes over a reference, so the copy needs one of its own. The container is
  // shared, not copied: assigning through the copy reaches the same object.
  return new PLReferenceMember(Retain(m_pObject), m_strName.GetString(), m_pClass);
}

PLObject* PLReferenceMember::Clone(PLContext* context) { return CloneDeep(context); }
PLObject* PLReferenceMember::Dereference() { return nullptr; }

PLObject* PLReferenceMember::IsEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(StandsForNothing(operand));
}

PLObject* PLReferenceMember::IsNotEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(!StandsForNothing(operand));
}

PLObject* PLReferenceMember::Assign(PLContext* context, PLObject* value) {
  if (m_pObject == nullptr) {
    Raise(context, u"null メンバへの代入を実行しようとしています");
    return nullptr;
  }
  // SetMember consumes a reference on the value while Assign's caller keeps its own, hence the
  // Retain.
  return m_pObject->SetMember(context, m_strName.GetString(), Retain(value));
}

PLReferenceElement::~PLReferenceElement() {
  PLObject::Release(m_pCurrent);
  PLObject::Release(m_pArray);
}

bool PLReferenceElement::IsTrue() { return false; }

bool PLReferenceElement::ToString(SSystem::SString& text) {
  text = u"undefined";
  return true;
}

PLObject* PLReferenceElement::CloneDeep(PLContext*) {
  // The current element goes along with the array, so an assignment through the copy also replaces
  // the String instead of storing the value directly.
  return new PLReferenceElement(Retain(m_pArray), m_nIndex, m_pClass, Retain(m_pCurrent));
}
PLObject* PLReferenceElement::Clone(PLContext* context) { return CloneDeep(context); }
PLObject* PLReferenceElement::Dereference() { return nullptr; }

PLObject* PLReferenceElement::IsEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(StandsForNothing(operand));
}

PLObject* PLReferenceElement::IsNotEqual(PLContext* context, PLObject* operand) {
  return context->NewBoolean(!StandsForNothing(operand));
}

PLObject* PLReferenceElement::Assign(PLContext* context, PLObject* value) {
  if (m_pArray == nullptr) {
    Raise(context, u"null 要素への代入を実行しようとしています");
    return nullptr;
  }
  // With no current element there is no class or modifiers to keep, so the value itself becomes
  // the element.
  if (m_pCurrent == nullptr) {
    return m_pArray->SetElement(context, m_nIndex, Retain(value));
  }
  // A String of the element's own takes the value as the element would
  // have, then takes its place.
  PLObject* fresh = context->NewString(u"", 0);
  if (fresh->GetClass() != m_pCurrent->GetClass()) {
    fresh->SetClass(m_pCurrent->GetClass());
  }
  // Class and modifiers are set before the Assign, so that the new String takes the value under
  // the same terms as the element it replaces.
  fresh->SetModifiers(m_pCurrent->GetModifiers());
  PLObject* assigned = fresh->Assign(context, value);
  // A failed assignment drops the new String and leaves the array as it was.
  if (assigned == nullptr) {
    ReleaseValue(context, fresh);
    return nullptr;
  }
  // Assign's result carries a reference of its own. Only that one is released here; the one from
  // NewString passes to SetElement below.
  ReleaseValue(context, assigned);
  return m_pArray->SetElement(context, m_nIndex, fresh);
}

// A compound assignment to an element that exists computes from it and
// stores the result; to a missing one it raises as on any placeholder.
#define PL_ELEMENT_COMPOUND(Name, Operator)                                      \
  PLObject* PLReferenceElement::Name(PLContext* context, PLObject* value) {      \
    if (m_pCurrent == nullptr) {                                                 \
      return PLObject::Name(context, value);                                     \
    }                                                                            \
    return AssignResult(context, m_pCurrent->Operator(context, value));          \
  }
// Each line pairs a compound assignment with its plain operator: AssignAdd calls m_pCurrent->Add
// and hands what that returns to AssignResult.
PL_ELEMENT_COMPOUND(AssignMultiply, Multiply)
PL_ELEMENT_COMPOUND(AssignDivide, Divide)
PL_ELEMENT_COMPOUND(AssignModulo, Modulo)
PL_ELEMENT_COMPOUND(AssignAdd, Add)
PL_ELEMENT_COMPOUND(AssignSubtract, Subtract)
PL_ELEMENT_COMPOUND(AssignShiftLeft, ShiftLeft)
PL_ELEMENT_COMPOUND(AssignShiftRight, ShiftRight)
PL_ELEMENT_COMPOUND(AssignShiftRightUnsigned, ShiftRightUnsigned)
PL_ELEMENT_COMPOUND(AssignBitAnd, BitAnd)
PL_ELEMENT_COMPOUND(AssignBitOr, BitOr)
PL_ELEMENT_COMPOUND(AssignBitXor, BitXor)
#undef PL_ELEMENT_COMPOUND

}  // namespace Palimor
