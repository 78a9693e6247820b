// Helpers of the digest tests: hexadecimal texts, OpenSSL as oracle, and a
// context fed in pieces of a given size.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "common/system/s_string.h"

namespace DigestTest {

inline std::string Hex(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

inline std::string OpenSSLDigest(const EVP_MD* method, const unsigned char* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(data, size, digest, &length, method, nullptr), 1);
  return Hex(digest, length);
}

// The text of the digest of data fed in pieces of piece bytes.
template <class Context>
std::string DigestInPieces(const void* data, size_t size, size_t piece, unsigned digits) {
  Context context;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t done = 0; done < size; done += piece) {
    context.Update(bytes + done, static_cast<unsigned>(std::min(piece, size - done)));
  }
  context.Final();
  SSystem::SString text;
  const char16_t* returned = context.GetDigestString(text);
  EXPECT_EQ(returned, text.GetString());
  EXPECT_EQ(text.GetLength(), digits);
  return text.GetMultiByte();
}

}  // namespace DigestTest
