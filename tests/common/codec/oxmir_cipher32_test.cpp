// The 32-bit stream cipher: frozen key schedule and stream words, round trips
// in pieces, block and word boundaries, keys and stream words that differ.
#include "common/codec/oxmir_cipher32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/zcl_randomizer.h"

namespace {

using CodecTest::Pattern;
using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using OXMIR::ZGLDecrypt32InputStream;
using OXMIR::ZGLEncrypt32OutputStream;
using OXMIR::ZGLSimpleCrypt32Context;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Enciphers plain under key with the multiplier of a fixed generator state,
// writing it in pieces of the given size; returns the stream word.
uint32_t Encipher(const char16_t* key, uint32_t state, const std::vector<uint8_t>& plain,
                  std::vector<uint8_t>& cipher, size_t piece = SIZE_MAX) {
  MemoryOutputStream sink;
  ZGLEncrypt32OutputStream encipher(&sink);
  encipher.SetKey(key);
  const uint32_t word = encipher.PrepareEncryptionFromState(state);
  for (size_t at = 0; at < plain.size(); at += piece) {
    const unsigned take = static_cast<unsigned>(std::min(piece, plain.size() - at));
    EXPECT_EQ(encipher.Write(plain.data() + at, take), take);
  }
  EXPECT_EQ(encipher.Flush(), 0);
  cipher = sink.Bytes();
  return word;
}

std::vector<uint8_t> Decipher(const char16_t* key, uint32_t word, const std::vector<uint8_t>& cipher,
                              unsigned inputPiece = ~0u, size_t readPiece = 4096) {
  MemoryInputStream source(cipher, inputPiece);
  ZGLDecrypt32InputStream decipher(&source);
  decipher.SetKey(key);
  decipher.PrepareDecryption(word);
  std::vector<uint8_t> plain;
  std::vector<uint8_t> buffer(readPiece);
  for (;;) {
    const unsigned got = decipher.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    if (got == 0) {
      break;
    }
    plain.insert(plain.end(), buffer.begin(), buffer.begin() + got);
  }
  return plain;
}

struct KeyCase {
  const char16_t* key;
  uint32_t check;
  uint32_t words[8];
};

// Frozen: the key schedule's factor constants decide these words, and data
// enciphered by earlier versions deciphers only while they stay.
TEST(Cipher32KeySchedule, GoldenKeyWords) {
  const KeyCase cases[] = {
      {u"dintoFalck", 0x6EF68FC2,
       {0x8B91969B, 0x939EB990, 0xDA1D949C, 0xAFF0AD97, 0x8CC4E512, 0x0A3E14EA, 0xFA04EEE0,
        0x768B5848}},
      {u"", 0, {}},
      {nullptr, 0, {}},
      // 32 bytes: the second pass runs over all 32 positions.
      {u"0123456789abcdef0123456789abcdef", 0x7759B50E,
       {0xD876ACC6, 0xB0D60CA6, 0xF68CEC16, 0x56EC8658, 0xD876ACC6, 0xB0D60CA6, 0xF68CEC16,
        0x56EC8658}},
      // 31 bytes: the second pass touches position 31 only.
      {u"0123456789abcdef0123456789abcde", 0x51EFE841,
       {0xCCCDCECF, 0xC8C9CACB, 0x9D9EC6C7, 0x999A9B9C, 0xCCCDCECF, 0xC8C9CACB, 0x9D9EC6C7,
        0x099A9B9C}},
      // Key texts are taken as UTF-8.
      {u"日本語キー", 0x28D82D30,
       {0x195A6819, 0x55175363, 0x527D1C61, 0x4F437C1C, 0x954FB6D8, 0x47730125, 0x447E8B44,
        0x302EB5E4}},
  };
  for (const KeyCase& c : cases) {
    ZGLSimpleCrypt32Context context;
    context.SetKey(c.key);
    EXPECT_EQ(context.GetKeyCheck(), c.check);
    for (unsigned i = 0; i < 8; ++i) {
      EXPECT_EQ(context.GetKeyWord(i), c.words[i]) << "word " << i;
    }
  }
}

TEST(Cipher32Streams, GoldenCipherText) {
  const std::vector<uint8_t> plain = Bytes("<?xml version=\"1.0\"?>\r\n<profile/>\r\n");
  std::vector<uint8_t> cipher;
  EXPECT_EQ(Encipher(u"dintoFalck", 0x12345678, plain, cipher), 0x69353F0Fu);
  EXPECT_EQ(cipher, FromHex("43f4eb46ec11d4fea64f0529ddb0ae0e2c3a0ed1243138f1d0cec3cda5400237"
                            "3936b638"));

  // One byte gives one word out and one word back: the byte and three zeros.
  EXPECT_EQ(Encipher(u"dintoFalck", 0x12345678, Bytes("A"), cipher), 0x69353F0Fu);
  EXPECT_EQ(cipher, FromHex("420a0e27"));
  EXPECT_EQ(Decipher(u"dintoFalck", 0x69353F0F, cipher), (std::vector<uint8_t>{'A', 0, 0, 0}));
}

TEST(Cipher32Streams, RoundTripsInPiecesOfAnySize) {
  const std::vector<uint8_t> plain = Pattern(1000, 7);
  std::vector<uint8_t> whole;
  const uint32_t word = Encipher(u"key", 99, plain, whole);
  ASSERT_EQ(whole.size(), 1000u);
  for (size_t piece : {1, 3, 31, 32, 33, 511, 513}) {
    std::vector<uint8_t> cipher;
    Encipher(u"key", 99, plain, cipher, piece);
    EXPECT_EQ(cipher, whole) << "write pieces of " << piece;
    EXPECT_EQ(Decipher(u"key", word, whole, static_cast<unsigned>(piece), piece), plain)
        << "read pieces of " << piece;
  }
}

TEST(Cipher32Streams, LengthsRoundUpToWholeWords) {
  for (size_t size : {0, 1, 2, 3, 4, 5, 31, 32, 33, 100}) {
    const std::vector<uint8_t> plain = Pattern(size, static_cast<uint32_t>(size));
    std::vector<uint8_t> cipher;
    const uint32_t word = Encipher(u"k", 5, plain, cipher);
    EXPECT_EQ(cipher.size(), (size + 3) / 4 * 4) << size;
    std::vector<uint8_t> back = Decipher(u"k", word, cipher);
    ASSERT_EQ(back.size(), cipher.size()) << size;
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), back.begin())) << size;
    EXPECT_TRUE(std::all_of(back.begin() + size, back.end(), [](uint8_t b) { return b == 0; }));
  }
}

// Blocks are not chained: word 25 of a stream (first of the fourth block) is
// enciphered with K0 like word 0, so equal plain words there give equal
// cipher words.
TEST(Cipher32Streams, BlocksRestartTheKeyWords) {
  std::vector<uint8_t> plain(100, 0x5A);
  std::vector<uint8_t> cipher;
  Encipher(u"dintoFalck", 1, plain, cipher);
  ASSERT_EQ(cipher.size(), 100u);
  EXPECT_TRUE(std::equal(cipher.begin(), cipher.begin() + 4, cipher.begin() + 96));
  EXPECT_FALSE(std::equal(cipher.begin(), cipher.begin() + 4, cipher.begin() + 4));
}

TEST(Cipher32Streams, OtherKeysAndStreamWordsGiveOtherBytes) {
  const std::vector<uint8_t> plain = Pattern(256, 3);
  std::vector<uint8_t> a, b, c;
  const uint32_t word = Encipher(u"dintoFalck", 42, plain, a);
  Encipher(u"DintoFalck", 42, plain, b);
  Encipher(u"dintoFalck", 43, plain, c);
  EXPECT_NE(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a[0], b[0]);
  EXPECT_NE(a[0], c[0]);
  // Another key, or the right key with another stream's word, gives garbage
  // from the first word on.
  const std::vector<uint8_t> wrongKey = Decipher(u"dintoFalcK", word, a);  // last byte only
  const std::vector<uint8_t> wrongWord = Decipher(u"dintoFalck", word ^ 2, a);
  EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + 4, wrongKey.begin()));
  EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + 4, wrongWord.begin()));
}

TEST(Cipher32Context, InverseOfOddNumbersOnly) {
  for (uint32_t e : {1u, 3u, 0x9E3779B9u, 0xFFFFFFFFu, 0x80000001u}) {
    uint32_t d = 0;
    ASSERT_TRUE(ZGLSimpleCrypt32Context::InverseOf(e, d)) << e;
    EXPECT_EQ(d * e, 1u) << e;
  }
  uint32_t d = 7;
  EXPECT_FALSE(ZGLSimpleCrypt32Context::InverseOf(0, d));
  EXPECT_FALSE(ZGLSimpleCrypt32Context::InverseOf(2, d));
  EXPECT_FALSE(ZGLSimpleCrypt32Context::InverseOf(0x80000000u, d));
}

TEST(Cipher32Context, EveryPreparationDrawsAnotherWord) {
  ZGLSimpleCrypt32Context context;
  context.SetKey(u"dintoFalck");
  const uint32_t first = context.PrepareEncryption();
  const uint32_t second = context.PrepareEncryption();
  EXPECT_NE(first, second);
  EXPECT_EQ((first ^ context.GetKeyCheck()) & 1, 1u) << "e is odd";
}

TEST(Cipher32Streams, NoStreamAndShortWritesAreFailures) {
  ZGLEncrypt32OutputStream detached;
  detached.SetKey(u"k");
  detached.PrepareEncryptionFromState(1);
  uint8_t data[40] = {};
  EXPECT_EQ(detached.Write(data, 40), 0u);
  EXPECT_EQ(detached.Flush(), 1);

  // The sink takes 40 bytes: the second block falls short and the stream stays failed.
  MemoryOutputStream sink(40);
  ZGLEncrypt32OutputStream encipher(&sink);
  encipher.SetKey(u"k");
  encipher.PrepareEncryptionFromState(1);
  EXPECT_EQ(encipher.Write(data, 40), 40u);
  EXPECT_FALSE(encipher.IsFailed());
  EXPECT_EQ(encipher.Write(data, 30), 0u);
  EXPECT_TRUE(encipher.IsFailed());
  EXPECT_EQ(encipher.Write(data, 1), 0u);
  EXPECT_EQ(encipher.Flush(), 1);

  ZGLDecrypt32InputStream noInput;
  EXPECT_EQ(noInput.Read(data, 40), 0u);
}

TEST(Cipher32Streams, ContextPartIsReachedThroughTheRecords) {
  ZGLEncrypt32OutputStream encipher;
  ZGLDecrypt32InputStream decipher;
  EXPECT_EQ(vkl_cast<ZGLSimpleCrypt32Context>(&encipher),
            static_cast<ZGLSimpleCrypt32Context*>(&encipher));
  EXPECT_EQ(vkl_cast<ZGLSimpleCrypt32Context>(&decipher),
            static_cast<ZGLSimpleCrypt32Context*>(&decipher));
  EXPECT_STREQ(encipher.GetRuntimeClass()->m_pszClassName, "OXMIR::ZGLEncrypt32OutputStream");
  EXPECT_TRUE(decipher.IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
}

}  // namespace
