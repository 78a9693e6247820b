// Palimor::PLCRC32ContextClass: the class "CRC32Context", whose objects
// (Palimor::PLCRC32Context) carry the register of a running standard CRC-32
// (as zlib computes it) themselves. A copy continues from the same register.
#pragma once

#include <cstdint>

#include "common/palimor/pl_class.h"
#include "common/system/zcl_crc32.h"

namespace Palimor {

class ZORVIK_API PLCRC32Context : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLCRC32Context, PLObject)

 public:
  explicit PLCRC32Context(PLClass* owner, uint32_t crcRegister = 0xFFFFFFFF) : PLObject(owner, typeOther) {
    m_context.m_nCRC32 = crcRegister;
  }

  // A new object of the same class holding the same register.
  PLObject* Clone(PLContext* context) override;
  void Reset(PLContext* context) override;

  ZorvikCL::CRC32Context& GetContext() { return m_context; }

 private:
  ZorvikCL::CRC32Context m_context;
};

class ZORVIK_API PLCRC32ContextClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLCRC32ContextClass, PLClass)

 public:
  PLCRC32ContextClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A fresh register as the instance template, "<init>", "stream" and
  // "getCRC32".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeCRC32ContextClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
