// MD5: the RFC 1321 suite, block boundaries and OpenSSL as oracle.
#include "common/system/zcl_md5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest_test_support.h"

namespace {

using ZorvikCL::MD5Context;

// Compares MD5Context with the fixed digests of the RFC and with OpenSSL's EVP_md5. Two thin
// wrappers over the shared digest helpers return both results as text, so a comparison is one
// string match. The same message is fed whole, byte by byte and in odd pieces, because the digest
// must not depend on the cut.
std::string OpenSSLDigest(const unsigned char* data, size_t size) {
  return DigestTest::OpenSSLDigest(EVP_md5(), data, size);
}

std::string Digest(const void* data, size_t size, size_t piece) {
  return DigestTest::DigestInPieces<MD5Context>(data, size, piece, 32);
}

TEST(MD5Test, RFC1321SuiteInUpperCase) {
  struct Case {
    const char* message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Case& c : cases) {
    size_t size = std::strlen(c.message);
    // A piece of size + 1 takes the whole message at once and stays above zero for the empty
    // message.
    EXPECT_EQ(Digest(c.message, size, size + 1), c.digest) << c.message;
    EXPECT_EQ(Digest(c.message, size, 1), c.digest) << c.message;  // one byte at a time
  }
  EXPECT_STREQ(MD5Context::m_RuntimeClass.m_pszClassName, "ZorvikCL::MD5Context");
}

TEST(MD5Test, PaddingBoundariesAgreeWithOpenSSL) {
  std::vector<unsigned char> data(300);
  for (size_t i = 0; i < data.size(); ++i) {
    // The factor 31 is odd, so 256 neighbouring bytes all differ, and a skipped or swapped byte
    // changes the digest.
    data[i] = static_cast<unsigned char>(i * 31 + 7);
  }
  // Padding needs one marker byte and eight length bytes: 55 bytes still fit one block of 64, 56
  // need a second. Going up to 200 passes this edge three times.
  for (size_t size = 0; size <= 200; ++size) {
    std::string expected = OpenSSLDigest(data.data(), size);
    EXPECT_EQ(Digest(data.data(), size, size + 1), expected) << size;
    EXPECT_EQ(Digest(data.data(), size, 1), expected) << size;
  }
  for (size_t size : {55, 56, 63, 64, 65}) {
    // 13 does not divide 64, so with 65 bytes the fifth piece, bytes 52 to 64, lies across the
    // block end.
    EXPECT_EQ(Digest(data.data(), size, 13), OpenSSLDigest(data.data(), size)) << size;
  }
}

TEST(MD5Test, RandomBuffersInRandomPiecesAgreeWithOpenSSL) {
  std::mt19937 random(11);
  for (int round = 0; round < 40; ++round) {
    std::vector<unsigned char> data(random() % 20000);
    for (unsigned char& byte : data) {
      byte = static_cast<unsigned char>(random());
    }
    MD5Context context;
    for (size_t done = 0; done < data.size();) {
      // Pieces of 0 to 149 bytes may be empty, end inside a block or span two block ends.
      size_t piece = std::min<size_t>(data.size() - done, random() % 150);
      context.Update(data.data() + done, static_cast<unsigned>(piece));
      done += piece;
    }
    context.Final();
    unsigned char digest[16];
    context.GetDigest(digest);
    EXPECT_EQ(DigestTest::Hex(digest, 16), OpenSSLDigest(data.data(), data.size())) << data.size();
  }
  // Initialize starts over.
  MD5Context context;
  context.Update("junk", 4);
  // "junk" is still pending here, without Final. The digest of the empty message below shows that
  // it was dropped.
  context.Initialize();
  context.Final();
  SSystem::SString text;
  EXPECT_EQ(text.Compare(u""), 0);
  context.GetDigestString(text);
  EXPECT_EQ(text.Compare(u"D41D8CD98F00B204E9800998ECF8427E"), 0);
}

}  // namespace
