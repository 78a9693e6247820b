// SHA-256: the FIPS 180-4 examples, block boundaries and OpenSSL as oracle,
// with the processor's SHA instructions and without.
#include "common/system/zcl_sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "digest_test_support.h"

namespace {

using ZorvikCL::SHA256Context;

// Compares SHA256Context with fixed digests and with OpenSSL, running each test once with the
// portable code and once with the processor's SHA instructions. The fixture picks the way through
// the global switch g_bSHA256Instructions before the body runs and restores it afterwards. As the
// switch is shared by the whole process, tests that change it must not run at the same time in one
// process.
std::string OpenSSLSha256(const unsigned char* data, size_t size) {
  return DigestTest::OpenSSLDigest(EVP_sha256(), data, size);
}

std::string Sha256InPieces(const void* data, size_t size, size_t piece) {
  return DigestTest::DigestInPieces<SHA256Context>(data, size, piece, 64);
}

// Runs with the SHA instructions (when the processor has them) or without.
class SHA256Test : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Saved before the possible skip, because GoogleTest calls TearDown after a skipped SetUp too,
    // and that writes m_saved back.
    m_saved = ZorvikCL::g_bSHA256Instructions;
    // The value found at the start tells whether the instructions can be used. Forcing the switch
    // on without them would run code that the processor cannot execute.
    if (GetParam() && !m_saved) {
      GTEST_SKIP() << "the processor has no SHA instructions";
    }
    ZorvikCL::g_bSHA256Instructions = GetParam();
  }
  void TearDown() override { ZorvikCL::g_bSHA256Instructions = m_saved; }

 private:
  bool m_saved = false;
};

INSTANTIATE_TEST_SUITE_P(Ways, SHA256Test, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The name ends up in the test's full name, so a failure shows at once
                           // which way broke.
                           return info.param ? "Instructions" : "Portable";
                         });

TEST_P(SHA256Test, StandardExamples) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
      {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
      {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
  };
  for (const auto& c : cases) {
    // The short messages fit into one piece; the million bytes take 244 full pieces and one of
    // 576. Only the size is printed on failure, not a message of a million characters.
    EXPECT_EQ(Sha256InPieces(c.message.data(), c.message.size(), 4096), c.digest)
        << c.message.size();
  }
}

TEST_P(SHA256Test, PaddingBoundariesAndPiecesAgreeWithOpenSSL) {
  std::vector<unsigned char> data(300);
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<unsigned char>(i * 29 + 3);
  }
  // The sizes cross the steps at which padding needs one more block: 55 to 56, 119 to 120 and 183
  // to 184.
  for (size_t size = 0; size <= 200; ++size) {
    const std::string expected = OpenSSLSha256(data.data(), size);
    EXPECT_EQ(Sha256InPieces(data.data(), size, size + 1), expected) << size;
    EXPECT_EQ(Sha256InPieces(data.data(), size, 1), expected) << size;
  }
  std::mt19937 random(5);
  for (int round = 0; round < 30; ++round) {
    std::vector<unsigned char> bytes(random() % 20000);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(random());
    }
    SHA256Context context;
    for (size_t done = 0; done < bytes.size();) {
      // The piece may be empty; the loop then just draws again, and the context must not change.
      const size_t piece = std::min<size_t>(bytes.size() - done, random() % 150);
      context.Update(bytes.data() + done, static_cast<unsigned>(piece));
      done += piece;
    }
    context.Final();
    unsigned char digest[32];
    context.GetDigest(digest);
    EXPECT_EQ(DigestTest::Hex(digest, 32), OpenSSLSha256(bytes.data(), bytes.size())) << bytes.size();
  }
  SHA256Context context;  // Initialize starts over
  context.Update("junk", 4);
  // Drops the four bytes already taken, so Final gives the digest of the empty message, the first
  // of the standard examples.
  context.Initialize();
  context.Final();
  SSystem::SString text;
  context.GetDigestString(text);
  EXPECT_EQ(text.Compare(u"E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"), 0);
}

}  // namespace
