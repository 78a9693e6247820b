// ZorvikCL::SHA256Context: the SHA-256 digest (FIPS 180-4) with an
// upper-case hexadecimal text, fed and closed as the MD5 context is.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"

namespace ZorvikCL {

// Whether SHA256Context uses the processor's SHA instructions (set at
// start-up when it has them; tests switch it to check both ways).
ZORVIK_API extern bool g_bSHA256Instructions;

// Feed with Update, close with Final, then read the digest. A context is
// initialised when made and again by Initialize.
struct ZORVIK_API SHA256Context {
  VKL_DECLARE_INTERFACE_CLASS(SHA256Context)

 public:
  SHA256Context() { Initialize(); }
  void Initialize();
  void Update(const void* data, unsigned size);
  // Pads the message and compresses the last block; the state then holds the
  // digest.
  void Final();
  // The 32 digest bytes: the eight state words, each big-endian.
  void GetDigest(unsigned char digest[32]) const;
  // out becomes the 64 upper-case hexadecimal digits of the digest; returns
  // its text.
  const char16_t* GetDigestString(SSystem::SString& out) const;

  uint32_t m_dwState[8];
  unsigned char m_bufBlock[64];
  uint32_t m_nFill;   // bytes waiting in m_bufBlock
  uint64_t m_nCount;  // bytes fed in total
};

}  // namespace ZorvikCL
