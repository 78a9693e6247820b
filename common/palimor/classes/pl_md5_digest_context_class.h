// Palimor::PLMD5DigestContextClass: the class "MD5DigestContext", whose
// objects (Palimor::PLMD5DigestContext) carry a running MD5 digest
// themselves. "flush" pads and closes the digest without restarting it; a
// copy starts a new digest rather than continuing this one.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/system/zcl_md5.h"

namespace Palimor {

class ZORVIK_API PLMD5DigestContext : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLMD5DigestContext, PLObject)

 public:
  explicit PLMD5DigestContext(PLClass* owner) : PLObject(owner, typeOther) {}

  // A new object of the same class in the initial state.
  PLObject* Clone(PLContext* context) override;
  void Reset(PLContext* context) override;

  ZorvikCL::MD5Context& GetContext() { return m_context; }

 private:
  ZorvikCL::MD5Context m_context;
};

class ZORVIK_API PLMD5DigestContextClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLMD5DigestContextClass, PLClass)

 public:
  PLMD5DigestContextClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // A fresh digest as the instance template, "<init>", "stream", "flush",
  // "getDigest" and "getDigestHex".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeMD5DigestContextClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
