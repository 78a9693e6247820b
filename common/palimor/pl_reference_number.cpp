// Palimor::PLReferenceNumber: a number in memory.
#include "common/palimor/pl_reference_number.h"

#include "common/palimor/pl_context.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLReferenceNumber, "Palimor::PLReferenceNumber", PLObject)

PLReferenceNumber::~PLReferenceNumber() { PLObject::Release(m_pOwner); }

void PLReferenceNumber::Retarget(void* address, int32_t integerType, PLObject* owner) {
  PLObject* old = m_pOwner;
  m_pOwner = owner;
  m_nIntegerType = integerType;
  m_pAddress = address;
  PLObject::Release(old);
}

void PLReferenceNumber::Reset(PLContext* context) {
  PLObject* owner = m_pOwner;
  m_pOwner = nullptr;
  m_pAddress = nullptr;
  ReleaseValue(context, owner);
  PLObject::Reset(context);
}

PLObject* PLReferenceNumber::Clone(PLContext* context) {
  return context->NewReferenceNumber(m_pAddress, m_nIntegerType, Retain(m_pOwner));
}

}  // namespace Palimor
