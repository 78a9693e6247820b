// Palimor::PLReferenceMember and Palimor::PLReferenceElement: places that do
// not exist yet.
#include "common/palimor/pl_placeholder.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceMember, "Palimor::PLReferenceMember", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceElement, "Palimor::PLReferenceElement", PLObject)

namespace {

bool StandsForNothing(PLObject* other) { return other == nullptr || other->Dereference() == nullptr; }

}  // namespace

PLReferenceMember::~PLReferenceMember() { PLObject::Release(m_pObject); }

bool PLReferenceMember::IsTrue() { return false; }

bool PLReferenceMember::ToString(SSystem::SString& text) {
  text = u"undefined";
  return true;
}

PLObject* PLReferenceMember::CloneDeep(PLContext*) {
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
  return m_pObject->SetMember(context, m_strName.GetString(), Retain(value));
}

PLReferenceElement::~PLReferenceElement() { PLObject::Release(m_pArray); }

bool PLReferenceElement::IsTrue() { return false; }

bool PLReferenceElement::ToString(SSystem::SString& text) {
  text = u"undefined";
  return true;
}

PLObject* PLReferenceElement::CloneDeep(PLContext*) { return new PLReferenceElement(Retain(m_pArray), m_nIndex, m_pClass); }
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
  return m_pArray->SetElement(context, m_nIndex, Retain(value));
}

}  // namespace Palimor
