// Palimor::PLScriptReference.
#include "common/palimor/pl_script_reference.h"

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_object.h"

namespace Palimor {

void PLScriptReference::Assign(PLObject* object, PLContext* context) {
  PLObject* old = m_pObject;
  PLContext* oldContext = m_pContext;
  m_pObject = object;
  m_pContext = context;
  if (old == nullptr) {
    return;
  }
  if (oldContext != nullptr) {
    oldContext->ReleaseObject(old);
  } else {
    PLObject::Release(old);
  }
}

PLScriptReference& PLScriptReference::Assign(const PLScriptReference& other) {
  // Taken before the old one goes, so that assigning a reference to itself
  // keeps the object.
  PLObject* object = PLObject::Retain(other.m_pObject);
  Assign(object, m_pContext);
  return *this;
}

PLScriptReference* PLScriptReference::Duplicate() const {
  PLObject* target = m_pObject != nullptr ? m_pObject->Dereference() : nullptr;
  return new PLScriptReference(PLObject::Retain(target), m_pContext);
}

}  // namespace Palimor
