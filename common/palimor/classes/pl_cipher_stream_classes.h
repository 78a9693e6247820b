// The script classes of the engine's two stream ciphers as stream filters:
// "Encrypt32OutputStream" and "Decrypt32InputStream" (the 32-bit stream
// cipher keyed by a password and a per-stream word), "EncryptRSA96OutputStream"
// and "DecryptRSA96InputStream" (the 96-bit block cipher keyed by a password
// and a public key from the reading side). Each wraps a script stream of the
// matching direction: what is written to an enciphering stream reaches the
// wrapped stream enciphered, what is read from a deciphering stream comes
// from the wrapped stream deciphered. Both are obfuscation, not protection.
//
// A cipher stream keeps the wrapped script stream, and its engine stream,
// alive as long as it lives, so closing the wrapped stream first leaves the
// filter writing to or reading from a live stream. Passwords and keys go to
// the filters only, never to the trace.
#pragma once

#include "common/palimor/pl_class.h"

namespace Palimor {

// The four classes share one implementation; kind picks the filter.
class ZORVIK_API PLCipherStreamClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLCipherStreamClass, PLClass)

 public:
  enum Kind { encrypt32, decrypt32, encryptRSA96, decryptRSA96 };

  PLCipherStreamClass(PLClass* classClass, const char16_t* name, Kind kind, uint32_t flags)
      : PLClass(classClass, name, flags), m_kind(kind) {}

  // "OutputStream" or "InputStream" as base class, then the members.
  void Initialize(PLContext* context) override;
  void DefineMembers(PLContext* context) override;

 private:
  Kind m_kind;
};

class ZORVIK_API PLEncrypt32OutputStreamClass : public PLCipherStreamClass {
  VKL_DECLARE_RUNTIME_CLASS(PLEncrypt32OutputStreamClass, PLCipherStreamClass)

 public:
  PLEncrypt32OutputStreamClass(PLClass* classClass, const char16_t* name)
      : PLCipherStreamClass(classClass, name, encrypt32, 0) {}
};

class ZORVIK_API PLDecrypt32InputStreamClass : public PLCipherStreamClass {
  VKL_DECLARE_RUNTIME_CLASS(PLDecrypt32InputStreamClass, PLCipherStreamClass)

 public:
  PLDecrypt32InputStreamClass(PLClass* classClass, const char16_t* name)
      : PLCipherStreamClass(classClass, name, decrypt32, 0) {}
};

class ZORVIK_API PLEncryptRSA96OutputStreamClass : public PLCipherStreamClass {
  VKL_DECLARE_RUNTIME_CLASS(PLEncryptRSA96OutputStreamClass, PLCipherStreamClass)

 public:
  PLEncryptRSA96OutputStreamClass(PLClass* classClass, const char16_t* name)
      : PLCipherStreamClass(classClass, name, encryptRSA96, 0) {}
};

class ZORVIK_API PLDecryptRSA96InputStreamClass : public PLCipherStreamClass {
  VKL_DECLARE_RUNTIME_CLASS(PLDecryptRSA96InputStreamClass, PLCipherStreamClass)

 public:
  PLDecryptRSA96InputStreamClass(PLClass* classClass, const char16_t* name)
      : PLCipherStreamClass(classClass, name, decryptRSA96, 0) {}
};

PLClass* MakeEncrypt32OutputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeDecrypt32InputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeEncryptRSA96OutputStreamClass(PLClass* classClass, const char16_t* name);
PLClass* MakeDecryptRSA96InputStreamClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
