// The three byte coders side by side: their known codes, round trips over
// the machine's own files in every write piece and read buffer size, and
// damaged input (truncated at every word boundary, single bits flipped).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "entropy_test_support.h"

namespace {

using CodecTest::ByteCoder;
using CodecTest::ByteDecoder;
using CodecTest::ByteEncoder;
using CodecTest::CoderName;
using CodecTest::DecodeBytes;
using CodecTest::EncodeBytes;

using CodecTest::Bytes;

// Words, punctuation, zero runs and stray binary bytes from a fixed seed:
// every path of every coder (new symbols, runs, references) gets used.
std::vector<uint8_t> MixedSample(size_t nSize, uint32_t nSeed) {
  static const char* const kWords[] = {"the",  "coder", "model", "range",  "history", "escape", "tree",
                                       "of",   "and",   "to",    "weight", "zero",    "byte",   "run",
                                       "copy", "a",     "in",    "symbol", "context", "length"};
  std::mt19937 random(nSeed);
  std::vector<uint8_t> bytes;
  while (bytes.size() < nSize) {
    switch (random() % 10) {
      case 0:
        bytes.insert(bytes.end(), 1 + random() % 300, 0);
        break;
      case 1:
        for (unsigned n = 1 + random() % 12; n > 0; --n) {
          bytes.push_back(static_cast<uint8_t>(random()));
        }
        break;
      default: {
        std::string word = kWords[random() % std::size(kWords)];
        bytes.insert(bytes.end(), word.begin(), word.end());
        bytes.push_back(static_cast<uint8_t>(" \n,."[random() % 4]));
      }
    }
  }
  bytes.resize(nSize);
  return bytes;
}

// The published codes of the three coders. Each input is written whole to a
// fresh encoder, flushed, compared, and decoded back; a stream with the end
// mark reads 0 after its last byte.
TEST(EntropyCodersTest, KnownCodes) {
  struct Case {
    const char* name;
    ByteCoder coder;
    std::vector<uint8_t> input;
    bool bEndMark;
    std::vector<uint8_t> code;
  };
  const std::vector<uint8_t> abc = {0x61, 0x62, 0x63};
  const Case cases[] = {
      {"range coder, nothing coded: H and L", ByteCoder::kOxmir, {}, false, Bytes({0, 0, 0, 0})},
      {"range coder, abc", ByteCoder::kOxmir, abc, false, Bytes({0x00, 0x00, 0x61, 0x00, 0x9E, 0xD9, 0x00, 0x00})},
      {"range coder, zero run", ByteCoder::kOxmir, Bytes({0, 0, 0, 0, 0, 0x78}), false,
       Bytes({0x00, 0x00, 0x00, 0x04, 0x70, 0x20, 0x00, 0x00})},
      {"Huffman mode 0, abc", ByteCoder::kHuffman0, abc, false, Bytes({0x61, 0xB1, 0x58, 0xC0})},
      {"Huffman mode 1, abc", ByteCoder::kHuffman1, abc, false, Bytes({0x61, 0x62, 0x63, 0x00})},
      {"OXMIRN, abc and the end mark", ByteCoder::kOxmirn, abc, true,
       Bytes({0x00, 0x00, 0x61, 0x01, 0x3D, 0xA3, 0xFF, 0x0B, 0x00, 0x00, 0x00, 0x00})},
      {"OXMIRN, only the end mark", ByteCoder::kOxmirn, {}, true, Bytes({0x00, 0x00, 0xFF, 0xFE, 0x02, 0x00, 0x00, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeBytes(c.coder, c.input, SIZE_MAX, c.bEndMark), c.code);
    ByteDecoder decoder(c.coder, c.code);
    EXPECT_EQ(decoder.Read(c.input.size()), c.input);
    if (c.bEndMark) {
      uint8_t more[4];
      EXPECT_EQ(decoder.Context().Read(more, sizeof(more)), 0u);
      EXPECT_TRUE(decoder.Oxmirn()->IsEnded());
    }
  }
}

struct SampleFile {
  const char* kind;
  std::vector<std::string> candidates;
  size_t nMaxBytes;
};

// Written whole, in 1-byte and in 16 KiB pieces; each code read back whole
// and in 1-byte buffers. OXMIRN ends its streams with the end mark, which
// must make the next read return 0.
void RoundTripFile(const SampleFile& sample) {
  std::string path;
  std::vector<uint8_t> data = CodecTest::ReadFirstFile(sample.candidates, sample.nMaxBytes, path);
  if (data.empty()) {
    std::string tried;
    for (const std::string& candidate : sample.candidates) {
      tried += " " + candidate;
    }
    GTEST_SKIP() << "no " << sample.kind << " file on this machine; tried" << tried;
  }
  SCOPED_TRACE(path);
  for (ByteCoder coder : CodecTest::kAllByteCoders) {
    SCOPED_TRACE(CoderName(coder));
    bool bEndMark = coder == ByteCoder::kOxmirn;
    for (size_t nPiece : {SIZE_MAX, size_t{1}, size_t{16384}}) {
      SCOPED_TRACE(nPiece);
      std::vector<uint8_t> code = EncodeBytes(coder, data, nPiece, bEndMark);
      EXPECT_EQ(code.size() % 4, 0u);
      for (size_t nBuffer : {SIZE_MAX, size_t{1}}) {
        ByteDecoder decoder(coder, code);
        std::vector<uint8_t> decoded = decoder.Read(data.size(), nBuffer);
        ASSERT_EQ(decoded.size(), data.size()) << "buffer " << nBuffer;
        ASSERT_TRUE(decoded == data) << "buffer " << nBuffer;
        if (bEndMark) {
          uint8_t more;
          EXPECT_EQ(decoder.Context().Read(&more, 1), 0u);
        }
      }
    }
  }
}

TEST(EntropyCodersTest, TextRoundTrips) {
  RoundTripFile({"licence text",
                 {"/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/GPL-2",
                  "/usr/share/common-licenses/Apache-2.0"},
                 SIZE_MAX});
}

TEST(EntropyCodersTest, XmlRoundTrips) {
  RoundTripFile({"XML",
                 {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/X11/xkb/rules/evdev.xml",
                  "/usr/share/xml/iso-codes/iso_639_3.xml", "/usr/share/xml/iso-codes/iso_3166-1.xml"},
                 128 * 1024});
}

TEST(EntropyCodersTest, CppSourceRoundTrips) {
  RoundTripFile({"C++ header",
                 {"/usr/include/c++/12/bits/stl_algo.h", "/usr/include/c++/12/bits/stl_vector.h",
                  "/usr/include/stdio.h"},
                 128 * 1024});
}

TEST(EntropyCodersTest, BinaryRoundTrips) {
  RoundTripFile({"executable", {"/bin/ls", "/usr/bin/ls", "/bin/sh"}, 128 * 1024});
}

TEST(EntropyCodersTest, DictionaryRoundTrips) {
  RoundTripFile({"word list",
                 {"/usr/share/dict/words", "/usr/share/dict/american-english", "/usr/share/dict/british-english"},
                 128 * 1024});
}

// More than 200 KB: the history wraps several times and the context tree
// reaches its 2048 models on both sides. Decoding and coding again in the
// same write pieces gives the stored code back.
TEST(EntropyCodersTest, OxmirnWrapsItsHistoryAndFillsItsTree) {
  std::vector<uint8_t> data;
  std::vector<std::string> used;
  for (const char* path : {"/usr/share/common-licenses/GPL-3", "/usr/include/stdio.h", "/bin/ls"}) {
    std::vector<uint8_t> bytes = CodecTest::ReadFileBytes(path);
    if (!bytes.empty()) {
      used.emplace_back(path);
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
  }
  if (data.size() <= 200 * 1024) {
    // Never skip this one: mixed sample text stands in for missing files.
    std::vector<uint8_t> filler = MixedSample(200 * 1024 + 1 - data.size(), 11);
    data.insert(data.end(), filler.begin(), filler.end());
  }
  SCOPED_TRACE(::testing::PrintToString(used));
  ASSERT_GT(data.size(), 200u * 1024);

  ByteEncoder encoder(ByteCoder::kOxmirn);
  ASSERT_TRUE(encoder.Write(data, 16384));
  EXPECT_EQ(encoder.Oxmirn()->GetState().ModelCount(), OXMIR::ZGLOXMIRNContextState::kMaxModels);
  std::vector<uint8_t> code = encoder.Finish(true);
  EXPECT_LT(code.size(), data.size());

  ByteDecoder decoder(ByteCoder::kOxmirn, code, 1000);
  std::vector<uint8_t> decoded = decoder.Read(data.size() + 1, 777);
  ASSERT_EQ(decoded.size(), data.size());
  ASSERT_TRUE(decoded == data);
  EXPECT_TRUE(decoder.Oxmirn()->IsEnded());
  EXPECT_EQ(decoder.Oxmirn()->GetState().ModelCount(), OXMIR::ZGLOXMIRNContextState::kMaxModels);

  EXPECT_TRUE(EncodeBytes(ByteCoder::kOxmirn, decoded, 16384, true) == code);
  // Other pieces give other code (references end with the write), which
  // decodes to the same bytes.
  std::vector<uint8_t> whole = EncodeBytes(ByteCoder::kOxmirn, data, SIZE_MAX, true);
  EXPECT_NE(whole, code);
  EXPECT_TRUE(DecodeBytes(ByteCoder::kOxmirn, whole, data.size()) == data);
}

// Reads on in buffers of 4 KiB until a read returns 0, and fails when that
// takes more than nCap bytes. Every read must stay within its request.
size_t ReadToTheEnd(ByteDecoder& decoder, size_t nCap) {
  std::vector<uint8_t> buffer(4096);
  size_t nTotal = 0;
  while (nTotal <= nCap) {
    unsigned nGot = decoder.Context().Read(buffer.data(), static_cast<unsigned>(buffer.size()));
    EXPECT_LE(nGot, buffer.size());
    if (nGot == 0) {
      return nTotal;
    }
    nTotal += nGot;
  }
  ADD_FAILURE() << "the decoder went on past " << nCap << " bytes";
  return nTotal;
}

size_t CommonPrefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) {
    ++n;
  }
  return n;
}

// Code cut at every word boundary. The Huffman decoder sees no padding at a
// word boundary, so everything it returns must be the original's prefix (an
// escape whose 8 raw bits are cut off ends the read). The range coders are
// fed zero bits past the end, so they may return some bytes of their own;
// they must stop soon after, and cannot produce the original from a code
// missing a quarter of its bits.
TEST(EntropyCodersTest, TruncatedCodeStops) {
  std::vector<uint8_t> data = MixedSample(6000, 1);
  for (ByteCoder coder : CodecTest::kAllByteCoders) {
    SCOPED_TRACE(CoderName(coder));
    bool bEndMark = coder == ByteCoder::kOxmirn;
    std::vector<uint8_t> code = EncodeBytes(coder, data, SIZE_MAX, bEndMark);
    bool bHuffman = coder == ByteCoder::kHuffman0 || coder == ByteCoder::kHuffman1;
    size_t nLastGood = 0;
    ByteDecoder decoder(coder, {});
    for (size_t nKeep = 0; nKeep <= code.size(); nKeep += 4) {
      SCOPED_TRACE(nKeep);
      decoder.Restart(std::vector<uint8_t>(code.begin(), code.begin() + nKeep), 4 * (1 + nKeep % 7));
      std::vector<uint8_t> decoded = decoder.Read(data.size());
      size_t nGood = CommonPrefix(decoded, data);
      if (bHuffman) {
        ASSERT_EQ(nGood, decoded.size());
        ASSERT_GE(nGood, nLastGood);
        nLastGood = nGood;
      }
      if (nKeep < code.size() * 3 / 4) {
        ASSERT_NE(decoded, data);
      }
      size_t nMore = ReadToTheEnd(decoder, data.size() + (1u << 20));
      if (nKeep == code.size()) {
        EXPECT_EQ(decoded, data);
        if (bEndMark) {
          EXPECT_EQ(nMore, 0u);
        }
      }
    }
  }
}

// A single flipped bit anywhere: every read stays within its request and the
// decoder comes to an end. Positions are sampled with a fixed seed.
TEST(EntropyCodersTest, FlippedBitsStop) {
  std::vector<uint8_t> data = MixedSample(6000, 2);
  std::mt19937 random(7);
  for (ByteCoder coder : CodecTest::kAllByteCoders) {
    SCOPED_TRACE(CoderName(coder));
    std::vector<uint8_t> code = EncodeBytes(coder, data, SIZE_MAX, coder == ByteCoder::kOxmirn);
    ByteDecoder decoder(coder, {});
    for (int nRound = 0; nRound < 150; ++nRound) {
      std::vector<uint8_t> damaged = code;
      size_t nBit = random() % (damaged.size() * 8);
      damaged[nBit / 8] ^= static_cast<uint8_t>(0x80 >> (nBit % 8));
      SCOPED_TRACE(nBit);
      decoder.Restart(damaged, 4 * (1 + nRound % 5));
      ReadToTheEnd(decoder, 4 * data.size() + (1u << 20));
    }
  }
}

}  // namespace
