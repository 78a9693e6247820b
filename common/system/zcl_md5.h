// ZorvikCL::MD5Context: the MD5 digest with an upper-case hexadecimal text.
#pragma once

#include <cstdint>

#include "common/system/s_string.h"

namespace ZorvikCL {

// Feed with Update, close with Final, then read the digest. A context is
// initialised when made and again by Initialize.
struct ZORVIK_API MD5Context {
  VKL_DECLARE_INTERFACE_CLASS(MD5Context)

 public:
  MD5Context() { Initialize(); }
  void Initialize() {
    m_dwState[0] = 0x67452301;
    m_dwState[1] = 0xEFCDAB89;
    m_dwState[2] = 0x98BADCFE;
    m_dwState[3] = 0x10325476;
    m_nFill = 0;
    m_nCount = 0;
  }
  void Update(const void* data, unsigned size);
  // Pads the message and compresses the last block; the state then holds the
  // digest.
  void Final();
  // The 16 digest bytes: A, B, C, D, each little-endian.
  void GetDigest(unsigned char digest[16]) const;
  // out becomes the 32 upper-case hexadecimal digits of the digest; returns
  // its text.
  const char16_t* GetDigestString(SSystem::SString& out) const;

  uint32_t m_dwState[4];
  unsigned char m_bufBlock[64];
  uint32_t m_nFill;   // bytes waiting in m_bufBlock
  uint64_t m_nCount;  // bytes fed in total
};

}  // namespace ZorvikCL
