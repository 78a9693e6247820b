// RSA96: frozen key schedule and key pairs, block and stream round trips,
// the blob exchange, truncated input, failing output, and the primality
// test against a sieve.
#include "common/codec/oxmir_rsa96.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"

namespace {

using CodecTest::Pattern;
using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using OXMIR::RSA96_NUMBER;
using OXMIR::RSA96CryptContext;
using OXMIR::ZGLDecryptRSA96InputStream;
using OXMIR::ZGLEncryptRSA96OutputStream;

std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Lays the six words out as 24 big-endian bytes. The words run from least to most significant, so
// w[0] fills bytes 20 to 23 and its lowest byte lands in bytes[23].
std::string Hex(const RSA96_NUMBER& number) {
  uint8_t bytes[24];
  for (unsigned i = 0; i < 24; ++i) {
    bytes[23 - i] = static_cast<uint8_t>(number.w[i / 4] >> (8 * (i % 4)));
  }
  return Hex(bytes, 24);  // most significant first
}

// Enciphers plain for the reader that exported blob, in pieces of piece.
std::vector<uint8_t> Encipher(const char16_t* key, const uint8_t* blob,
                              const std::vector<uint8_t>& plain, size_t piece = SIZE_MAX) {
  MemoryOutputStream sink;
  ZGLEncryptRSA96OutputStream writer(&sink);
  // The key text goes in before the blob, because the blob holds the modulus under masks derived
  // from that text.
  writer.SetKey(key);
  writer.SetPublicKey(blob);
  // The default piece of SIZE_MAX takes the whole text in one pass: at goes from 0 to SIZE_MAX and
  // ends the loop without wrapping. A piece of 0 would never advance.
  for (size_t at = 0; at < plain.size(); at += piece) {
    const auto take = static_cast<unsigned>(std::min(piece, plain.size() - at));
    EXPECT_EQ(writer.Write(plain.data() + at, take), take);
  }
  // Flush completes and writes the last partial block, so the sink must not be read before it.
  EXPECT_EQ(writer.Flush(), 0);
  return sink.Bytes();
}

std::vector<uint8_t> Decipher(const RSA96CryptContext& key, const std::vector<uint8_t>& cipher,
                              unsigned inputPiece = ~0u, bool* truncated = nullptr) {
  MemoryInputStream source(cipher, inputPiece);
  ZGLDecryptRSA96InputStream reader(&source);
  // Assigns only the key part of the reader, so its link to source stays as the constructor set
  // it.
  static_cast<RSA96CryptContext&>(reader) = key;
  std::vector<uint8_t> plain;
  uint8_t buffer[100];
  // A count of 0 ends the loop. The truncation flag is read after that, once the input is used up.
  while (unsigned got = reader.Read(buffer, sizeof(buffer))) {
    plain.insert(plain.end(), buffer, buffer + got);
  }
  if (truncated != nullptr) {
    *truncated = reader.IsTruncated();
  }
  return plain;
}

// The reading side's key pair for key text key from a generator state,
// and its public key blob.
RSA96CryptContext ReadingSide(const char16_t* key, uint32_t state, uint8_t blob[12]) {
  RSA96CryptContext context;
  context.SetKey(key);
  context.CreateKeyFromState(blob, state);
  return context;
}

// One key text with the public exponent and the two sets of three mask words that SetKey must
// derive from it.
struct Rsa96KeyCase {
  const char16_t* key;
  uint32_t exponent;
  uint32_t blockMask[3];
  uint32_t keyMask[3];
};

// Frozen: the masks and the exponent decide every cipher block.
TEST(RSA96KeySchedule, GoldenKeyMaterial) {
  const Rsa96KeyCase cases[] = {
      {nullptr, 65537, {}, {}},
      {u"", 65537, {}, {}},
      {u"dintoFalck", 65599, {0x60649337, 0xF9784EDF, 0x272F0869}, {0xA0CD9CF4, 0x7F5B3844, 0x355ED22B}},
      // X and the CRC-32 come from UTF-16 units and UTF-8 bytes.
      {u"日本語キー", 100361, {0x3F6D6A45, 0x118B4901, 0x9D6E4F9F}, {0xF95099A6, 0x8859A9CA, 0xDEDB4DD5}},
  };
  for (const Rsa96KeyCase& c : cases) {
    RSA96CryptContext context;
    context.SetKey(c.key);
    EXPECT_EQ(context.GetPublicExponent().w[0], c.exponent);
    // The exponent fits in the lowest word, so the five words above it must be clear.
    for (unsigned i = 1; i < 6; ++i) {
      EXPECT_EQ(context.GetPublicExponent().w[i], 0u);
    }
    for (unsigned i = 0; i < 3; ++i) {
      EXPECT_EQ(context.GetBlockMask(i), c.blockMask[i]) << i;
      EXPECT_EQ(context.GetKeyMask(i), c.keyMask[i]) << i;
    }
    EXPECT_TRUE(RSA96CryptContext::IsPrime(context.GetPublicExponent().w[0]));
  }
}

TEST(RSA96Keys, GoldenKeyPairAndBlock) {
  RSA96CryptContext context;
  context.SetKey(u"dintoFalck");
  uint8_t blob[12];
  // A fixed generator state makes the primes, and so the values below, repeatable.
  context.CreateKeyFromState(blob, 0x12345678);
  EXPECT_EQ(Hex(context.GetModulus()), "000000000000000000000000a2ff48bf171e7816743e10a3");
  EXPECT_EQ(Hex(context.GetPrivateExponent()), "000000000000000000000000944669cf456f89f0387eddef");
  // The blob is the modulus XORed with the key mask, word by word, low byte first. For word 0,
  // 0x743E10A3 ^ 0xA0CD9CF4 = 0xD4F38C57, stored as 57 8c f3 d4.
  EXPECT_EQ(Hex(blob, 12), "578cf3d452404568949aa197");
  // A plain block is 11 bytes and a cipher block 12: 88 bits stay below the modulus, while the
  // result can be any number below it.
  const uint8_t plain[11] = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  uint8_t cipher[12];
  context.EncryptBlock(plain, cipher);
  EXPECT_EQ(Hex(cipher, 12), "b7e5a935788eedb6c0309915");
  uint8_t back[11];
  context.DecryptBlock(cipher, back);
  EXPECT_EQ(Hex(back, 11), Hex(plain, 11));
}

TEST(RSA96Keys, KeyPairsInvertEveryBlock) {
  std::mt19937 random(5);
  for (uint32_t state : {1u, 2u, 0xFFFFFFFFu, 0x9E3779B9u}) {
    RSA96CryptContext context;
    context.SetKey(u"k");
    uint8_t blob[12];
    context.CreateKeyFromState(blob, state);
    const RSA96_NUMBER& n = context.GetModulus();
    EXPECT_EQ(n.w[3] | n.w[4] | n.w[5], 0u);
    // Each prime is at least 2^47, so n is at least 2^94, which is 2^30 in the third word. This
    // keeps n above any 11-byte block, without which deciphering could not be unique.
    EXPECT_GE(n.w[2], 0x40000000u);  // two primes of 48 bits
    for (int i = 0; i < 20; ++i) {
      uint8_t plain[11];
      for (uint8_t& b : plain) {
        b = static_cast<uint8_t>(random());
      }
      // The first round uses the largest plain block, 2^88 - 1, the one closest to the modulus.
      if (i == 0) {
        std::fill(std::begin(plain), std::end(plain), 0xFF);
      }
      uint8_t cipher[12];
      uint8_t back[11];
      context.EncryptBlock(plain, cipher);
      context.DecryptBlock(cipher, back);
      ASSERT_EQ(Hex(back, 11), Hex(plain, 11)) << state;
    }
  }
  // Keys from the clock work the same way.
  ZGLDecryptRSA96InputStream reader;
  reader.SetKey(u"clock");
  uint8_t blob[12];
  reader.CreateKey(blob);
  const std::vector<uint8_t> plain = Pattern(50, 1);
  // The reader has no input attached and serves only as the holder of the key pair; Decipher
  // copies that part out of it.
  std::vector<uint8_t> back = Decipher(reader, Encipher(u"clock", blob, plain));
  // 50 bytes take five blocks, which decipher to 55, so the 5 filler bytes are cut off.
  back.resize(plain.size());
  EXPECT_EQ(back, plain);
}

// The cipher text carries no plain length. 25 bytes fill two blocks and 3 bytes of a third, giving
// 3 * 12 = 36 cipher bytes, and the reader returns 33 with 8 bytes of 0xFF at the end. Callers
// must know the true length.
TEST(RSA96Streams, LastBlockCompletedWithFF) {
  uint8_t blob[12];
  const RSA96CryptContext reader = ReadingSide(u"pass", 42, blob);
  const std::vector<uint8_t> plain = Pattern(25, 2);
  const std::vector<uint8_t> cipher = Encipher(u"pass", blob, plain, 7);
  ASSERT_EQ(cipher.size(), 36u);
  std::vector<uint8_t> expected = plain;
  expected.resize(33, 0xFF);
  // Pieces of 1 and 5 split the 12-byte cipher blocks, so the reader has to gather a block over
  // several reads.
  for (const unsigned piece : {1u, 5u, 12u, 100u}) {
    // Starts as true so that the check below proves the reader cleared it.
    bool truncated = true;
    EXPECT_EQ(Decipher(reader, cipher, piece, &truncated), expected) << piece;
    EXPECT_FALSE(truncated);
  }
  // Pieces of any size give the same cipher text.
  EXPECT_EQ(Encipher(u"pass", blob, plain, 1), cipher);
}

TEST(RSA96Streams, FullBufferIsWrittenBeforeFlush) {
  uint8_t blob[12];
  const RSA96CryptContext reader = ReadingSide(u"pass", 43, blob);
  MemoryOutputStream sink;
  ZGLEncryptRSA96OutputStream writer(&sink);
  writer.SetKey(u"pass");
  writer.SetPublicKey(blob);
  // 132 bytes are 12 whole blocks and fill the writer's buffer, which goes out at once as 144
  // bytes. Byte 133 waits until Flush completes its block and writes 12 more.
  const std::vector<uint8_t> plain = Pattern(133, 3);
  EXPECT_EQ(writer.Write(plain.data(), 132), 132u);
  EXPECT_EQ(sink.Bytes().size(), 144u);
  EXPECT_EQ(writer.Write(plain.data() + 132, 1), 1u);
  EXPECT_EQ(sink.Bytes().size(), 144u);
  EXPECT_EQ(writer.Flush(), 0);
  EXPECT_EQ(sink.Bytes().size(), 156u);
  EXPECT_EQ(sink.WriteSizes(), (std::vector<unsigned>{144, 12}));
  EXPECT_EQ(writer.Flush(), 0);  // nothing buffered: nothing written
  EXPECT_EQ(sink.WriteSizes().size(), 2u);
  std::vector<uint8_t> back = Decipher(reader, sink.Bytes());
  ASSERT_EQ(back.size(), 143u);
  back.resize(133);
  EXPECT_EQ(back, plain);
}

TEST(RSA96Streams, EmptyKeyWorksOnBothSides) {
  RSA96CryptContext reader;
  reader.SetKey(u"");
  EXPECT_EQ(reader.GetPublicExponent().w[0], RSA96CryptContext::kExponentBase);
  uint8_t blob[12];
  reader.CreateKeyFromState(blob, 44);
  // Zero masks: the blob is n itself.
  EXPECT_EQ(reader.GetModulus().w[0], uint32_t{blob[0]} | uint32_t{blob[1]} << 8 |
                                          uint32_t{blob[2]} << 16 | uint32_t{blob[3]} << 24);
  // 22 bytes are exactly two blocks, so no filler is added and the texts compare directly.
  const std::vector<uint8_t> plain = Pattern(22, 4);
  EXPECT_EQ(Decipher(reader, Encipher(nullptr, blob, plain)), plain);
}

TEST(RSA96Streams, BlobEnciphersForItsReaderOnly) {
  // Both sides share the key text, hence the exponent and masks. Only the generator state differs,
  // so the modulus alone separates them.
  RSA96CryptContext a;
  RSA96CryptContext b;
  a.SetKey(u"shared");
  b.SetKey(u"shared");
  uint8_t blobA[12];
  uint8_t blobB[12];
  a.CreateKeyFromState(blobA, 100);
  b.CreateKeyFromState(blobB, 200);
  const std::vector<uint8_t> plain = Pattern(44, 5);
  const std::vector<uint8_t> forA = Encipher(u"shared", blobA, plain);
  EXPECT_EQ(Decipher(a, forA), plain);
  EXPECT_NE(Decipher(b, forA), plain);
  // A writer with another key text imports another modulus and masks.
  EXPECT_NE(Decipher(a, Encipher(u"other", blobA, plain)), plain);
}

TEST(RSA96Streams, TruncatedCipherTextIsReported) {
  uint8_t blob[12];
  const RSA96CryptContext reader = ReadingSide(u"pass", 45, blob);
  const std::vector<uint8_t> plain = Pattern(33, 6);
  std::vector<uint8_t> cipher = Encipher(u"pass", blob, plain);
  // Leaves 31 of 36 bytes: two whole blocks, which give 22 plain bytes, and 7 bytes that the
  // reader drops and reports.
  cipher.resize(cipher.size() - 5);
  bool truncated = false;
  const std::vector<uint8_t> back = Decipher(reader, cipher, 10, &truncated);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(back, std::vector<uint8_t>(plain.begin(), plain.begin() + 22));
  // Empty input ends on a block boundary and is not truncated. The variable receives the
  // truncation flag and starts as true, so the reader must clear it.
  EXPECT_FALSE([&] {
    bool whole = true;
    Decipher(reader, {}, ~0u, &whole);
    return whole;
  }());
}

TEST(RSA96Streams, WriterReportsOutputFailures) {
  uint8_t blob[12];
  // Only the blob is needed here, so the returned key pair is dropped.
  ReadingSide(u"pass", 46, blob);
  const std::vector<uint8_t> plain = Pattern(300, 7);
  {
    MemoryOutputStream sink(150);
    ZGLEncryptRSA96OutputStream writer(&sink);
    writer.SetKey(u"pass");
    writer.SetPublicKey(blob);
    EXPECT_EQ(writer.Write(plain.data(), 132), 132u);  // 144 bytes fit
    EXPECT_EQ(writer.Write(plain.data(), 132), 0u);    // the next 144 do not
    EXPECT_TRUE(writer.IsFailed());
    // The failure is lasting: even one byte, which would only be buffered, is refused, and Flush
    // reports it again.
    EXPECT_EQ(writer.Write(plain.data(), 1), 0u);
    EXPECT_EQ(writer.Flush(), 1);
  }
  {
    MemoryOutputStream sink(20);
    ZGLEncryptRSA96OutputStream writer(&sink);
    writer.SetPublicKey(blob);
    // 25 bytes stay in the buffer, so Write succeeds although the sink is too small. The failure
    // shows only when Flush tries to write 36 bytes into 20, so callers must check Flush too.
    EXPECT_EQ(writer.Write(plain.data(), 25), 25u);
    EXPECT_EQ(writer.Flush(), 1);
  }
  ZGLEncryptRSA96OutputStream unattached;
  EXPECT_EQ(unattached.Write(plain.data(), 5), 0u);
  EXPECT_EQ(unattached.Flush(), 1);
}

TEST(RSA96Primality, AgreesWithSieveOverSampled48BitRanges) {
  constexpr uint64_t kWidth = 30000;
  // Base primes up to the square root of the largest number tested.
  const auto limit = static_cast<uint64_t>(std::sqrt(double(uint64_t{1} << 48))) + 2;
  std::vector<bool> composite(limit + 1);
  std::vector<uint64_t> primes;
  for (uint64_t i = 2; i <= limit; ++i) {
    if (!composite[i]) {
      primes.push_back(i);
      // Smaller multiples of i have a smaller prime factor and are already crossed out. i * i
      // stays near 2^48, well within 64 bits.
      for (uint64_t j = i * i; j <= limit; j += i) {
        composite[j] = true;
      }
    }
  }
  std::mt19937_64 random(48);
  // The ranges cover the smallest numbers, the top of the 48-bit range and the lowest values with
  // bit 47 set.
  std::vector<uint64_t> starts = {0, (uint64_t{1} << 48) - kWidth, uint64_t{1} << 47};
  for (int i = 0; i < 6; ++i) {
    // The shift leaves 48 bits and the OR sets the top one. A range may run up to 30000 past 2^48,
    // which the 2 added to limit covers: (2^24 + 2)^2 exceeds 2^48 by over 67 million.
    starts.push_back((random() >> 16) | (uint64_t{1} << 47));
  }
  for (const uint64_t start : starts) {
    std::vector<bool> sieved(kWidth, true);
    for (const uint64_t p : primes) {
      if (p * p >= start + kWidth) {
        break;
      }
      // Rounds start up to a multiple of p, but begins no lower than p * p so that p itself is not
      // crossed out. With start 100 and p 7 it begins at 105; with start 0, at 49.
      for (uint64_t j = std::max(p * p, (start + p - 1) / p * p); j < start + kWidth; j += p) {
        sieved[j - start] = false;
      }
    }
    for (uint64_t i = 0; i < kWidth; ++i) {
      const uint64_t value = start + i;
      // No prime crosses out 0 and 1, so they are excluded by value.
      ASSERT_EQ(RSA96CryptContext::IsPrime(value), value >= 2 && sieved[i]) << value;
    }
  }
  // Strong pseudoprimes to several small bases, and Carmichael numbers.
  for (const uint64_t value : {uint64_t{561}, uint64_t{2047}, uint64_t{3215031751},
                               uint64_t{341550071728321}, uint64_t{3825123056546413051}}) {
    EXPECT_FALSE(RSA96CryptContext::IsPrime(value)) << value;
  }
  // Residues here come close to 2^64, so even the sum of two can exceed 64 bits. The test must
  // hold beyond the 48-bit primes that keys use.
  EXPECT_TRUE(RSA96CryptContext::IsPrime(18446744073709551557u));  // largest below 2^64
}

}  // namespace
