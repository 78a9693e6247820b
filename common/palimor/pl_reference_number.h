// Palimor::PLReferenceNumber: a number in memory (an array buffer's element),
// read and written in place, with the object that keeps that memory alive.
#pragma once

#include <cstdint>

#include "common/palimor/pl_object.h"

namespace Palimor {

class ZORVIK_API PLReferenceNumber : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLReferenceNumber, PLObject)

 public:
  // Takes over the caller's reference on owner.
  PLReferenceNumber(PLClass* numberClass, void* address, int32_t integerType, PLObject* owner)
      : PLObject(numberClass, typeReferenceNumber), m_nIntegerType(integerType), m_pAddress(address), m_pOwner(owner) {}
  ~PLReferenceNumber() override;

  // Releases the owner held before and takes over owner's reference.
  void Retarget(void* address, int32_t integerType, PLObject* owner);

  void Reset(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;

 protected:
  int32_t m_nIntegerType;
  void* m_pAddress;
  PLObject* m_pOwner;  // one reference
};

}  // namespace Palimor
