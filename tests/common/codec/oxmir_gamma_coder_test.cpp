// Gamma coder: the known bit sequences, round trips over every sparsity,
// decoding in pieces, damaged and truncated input, and write failures.
#include "common/codec/oxmir_gamma_coder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"

namespace {

using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using CodecTest::PackWords;
using OXMIR::ZGLDecodeBitStream;
using OXMIR::ZGLEncodeBitStream;
using OXMIR::ZGLGammaDecodeContext;
using OXMIR::ZGLGammaEncodeContext;

using CodecTest::Bytes;

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int nTimes) {
  std::string result;
  for (int i = 0; i < nTimes; ++i) {
    result += text;
  }
  return result;
}

// Counts the bits in all three places they can be: bytes already passed to the stream, bytes
// waiting in the writer's buffer, and bits still in its register. This gives exact lengths without
// a flush, which would pad to a whole word.
uint64_t BitsWritten(const MemoryOutputStream& output, const ZGLEncodeBitStream& writer) {
  return (output.Bytes().size() + writer.GetFillLength()) * 8 + writer.GetBitCount();
}

// Known codes. Each case writes through a fresh writer; the bits before the
// flush, the flushed bytes and, for value blocks, the size estimate and the
// decoded values are checked.
TEST(GammaCoderTest, KnownVectors) {
  using Writer = std::function<void(ZGLEncodeBitStream&, ZGLGammaEncodeContext&)>;
  // A case with a write function emits raw bits or single gamma codes. Without one it is a block
  // of values: 16-bit if values16 has entries, otherwise bytes, so the case with no values goes
  // through the byte encoder.
  struct Case {
    const char* name;
    Writer write;
    std::string bits;
    std::vector<uint8_t> bytes = {};  // empty: the packed bits
    std::vector<int8_t> values8 = {};
    std::vector<int16_t> values16 = {};
  };
  // The bits are taken from the top of the word, so 0xA0000000 with a count of 3 writes 101. The
  // inner function copies its arguments, because it runs long after this call has returned.
  auto Put = [](uint32_t dwBits, int nCount) -> Writer {
    return [=](ZGLEncodeBitStream& w, ZGLGammaEncodeContext&) { ASSERT_EQ(w.PutNBits(dwBits, nCount), 0); };
  };
  auto Gamma = [](uint32_t n) -> Writer {
    return [=](ZGLEncodeBitStream&, ZGLGammaEncodeContext& g) { ASSERT_EQ(g.EncodeGammaCode(n), 0); };
  };
  // A gamma code for n above 1 is a 1, then the bits of n below its top bit, highest first, each
  // followed by 1 if more follow or 0 if it is the last. Here twenty bits follow the top one:
  // seventeen zeros (01 each), then 1, 0, 1 as 11, 01, 10.
  const std::string k2Pow20Plus5 = "1" + Repeat("01", 17) + "11" + "01" + "10";
  // A block starts with one bit telling whether the first run is non-zero, then runs alternate.
  // For 0 0 0 5 -3 0: 0 (zeros first), 110 (three of them), 100 (two non-zero values), 0 10110
  // (plus 5), 1 110 (minus 3), 0 (one zero).
  const Case cases[] = {
      {"3 bits 101", Put(0xA0000000u, 3), "101", Bytes({0xA0, 0, 0, 0})},
      {"32 bits on an empty register", Put(0x12345678u, 32), "00010010001101000101011001111000",
       Bytes({0x12, 0x34, 0x56, 0x78})},
      {"nothing", Put(0, 0), "", {}},
      {"gamma 1", Gamma(1), "0"},
      {"gamma 2", Gamma(2), "100"},
      {"gamma 3", Gamma(3), "110"},
      {"gamma 4", Gamma(4), "10100"},
      {"gamma 5", Gamma(5), "10110"},
      {"gamma 6", Gamma(6), "11100"},
      {"gamma 7", Gamma(7), "11110"},
      {"gamma 8", Gamma(8), "1010100"},
      {"gamma 2^20+5", Gamma((1u << 20) + 5), k2Pow20Plus5},
      {"gamma 2^31-1", Gamma(0x7FFFFFFFu), "1" + Repeat("11", 29) + "10"},
      {"gamma 2^32-1", Gamma(0xFFFFFFFFu), "1" + Repeat("11", 30) + "10"},
      {"bytes 0 0 0 5 -3 0", nullptr, "0" "110" "100" "0" "10110" "1" "110" "0",
       Bytes({0x68, 0xB7, 0x00, 0x00}), {0, 0, 0, 5, -3, 0}},
      {"first value non-zero", nullptr, "1" "0" "0" "11110", {}, {7}},
      {"byte -128", nullptr, "1" "0" "1" "1" + Repeat("01", 6) + "00", {}, {-128}},
      {"no values", nullptr, "0", Bytes({0, 0, 0, 0}), {}},
      {"16-bit extremes", nullptr,
       "1" "100" "1" "1" + Repeat("01", 14) + "00" "0" "1" + Repeat("11", 13) + "10", {},
       {}, {-32768, 32767}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryOutputStream output;
    ZGLEncodeBitStream writer(4096);
    writer.AttachOutputStream(&output);
    ZGLGammaEncodeContext encoder(&writer);
    bool bValues16 = !c.values16.empty();
    if (c.write) {
      c.write(writer, encoder);
    } else if (bValues16) {
      ASSERT_EQ(encoder.EncodeSymbols16(c.values16.data(), c.values16.size()), c.values16.size());
      EXPECT_EQ(ZGLGammaEncodeContext::EstimateCodeLength16(c.values16.data(), c.values16.size()),
                c.bits.size());
    } else {
      ASSERT_EQ(encoder.Write(c.values8.data(), c.values8.size()), c.values8.size());
      EXPECT_EQ(ZGLGammaEncodeContext::EstimateCodeLength(c.values8.data(), c.values8.size()),
                c.bits.size());
    }
    // Must be measured before the flush, which fills the last word with zero bits: the 18 bits of
    // the six-byte block become 32.
    EXPECT_EQ(BitsWritten(output, writer), c.bits.size());
    ASSERT_EQ(encoder.Flush(), 0);
    EXPECT_EQ(output.Bytes(), c.bytes.empty() ? PackWords(c.bits) : c.bytes);
    // Where a case lists its bytes by hand, they have to agree with its bit string as well, so the
    // two descriptions check each other.
    EXPECT_EQ(output.Bytes(), PackWords(c.bits));
    // The last write carrying all the bytes means that the output went to the stream in one piece.
    // An empty output also needs a write here, since there must be a last entry to look at.
    EXPECT_EQ(output.WriteSizes().back(), output.Bytes().size());  // also a write of 0 bytes

    if (c.write) {
      continue;
    }
    MemoryInputStream input(output.Bytes());
    ZGLDecodeBitStream reader(4096);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    // Takes the block's leading bit from the stream, so it has to follow the attaching of the
    // input and precede the first read of values.
    decoder.PrepareToDecode();
    if (bValues16) {
      std::vector<int16_t> decoded(c.values16.size());
      EXPECT_EQ(decoder.DecodeSymbols16(decoded.data(), decoded.size()), decoded.size());
      EXPECT_EQ(decoded, c.values16);
    } else {
      std::vector<int8_t> decoded(c.values8.size());
      EXPECT_EQ(decoder.Read(decoded.data(), decoded.size()), decoded.size());
      EXPECT_EQ(decoded, c.values8);
    }
  }
}

// Every code length at every position in the register, so the table path,
// its edge at 9 bits left and the bit-by-bit path all meet word boundaries.
TEST(GammaCoderTest, GammaCodesDecodeAtEveryAlignment) {
  std::vector<uint32_t> values;
  for (uint32_t n = 1; n <= 70; ++n) {
    values.push_back(n);
  }
  // For each power of two: the power itself, the next number, an alternating pattern and all ones
  // below the top bit. With k = 5 these are 32, 33, 53 and 63. The loop ends at 31, the largest
  // shift a 32-bit number allows.
  for (int k = 5; k < 32; ++k) {
    uint32_t dwPower = 1u << k;
    for (uint32_t n : {dwPower, dwPower + 1, dwPower + 0x55555555u % dwPower, dwPower + (dwPower - 1)}) {
      values.push_back(n);
    }
  }
  for (int nOffset = 0; nOffset < 40; ++nOffset) {
    MemoryOutputStream output;
    ZGLEncodeBitStream writer(64);
    writer.AttachOutputStream(&output);
    ZGLGammaEncodeContext encoder(&writer);
    // One call handles at most 32 bits, so a longer offset is split: 35 becomes 32 and 3. Up to
    // 32, the second call writes nothing. The reader below skips the same bits in the same way.
    writer.PutNBits(0xFFFFFFFFu, nOffset > 32 ? 32 : nOffset);
    writer.PutNBits(0xFFFFFFFFu, nOffset > 32 ? nOffset - 32 : 0);
    for (uint32_t n : values) {
      ASSERT_EQ(encoder.EncodeGammaCode(n), 0);
    }
    ASSERT_EQ(encoder.Flush(), 0);

    MemoryInputStream input(output.Bytes());
    ZGLDecodeBitStream reader(64);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    reader.GetNBits(nOffset > 32 ? 32 : nOffset);
    reader.GetNBits(nOffset > 32 ? nOffset - 32 : 0);
    for (uint32_t n : values) {
      ASSERT_EQ(decoder.DecodeGammaCode(), n) << "offset " << nOffset;
    }
  }
}

// The table needs the leading 1 and eight bits more. Here the leading 1 of 32
// ("10101010100") is the first of the last eight bits of a word: a table
// lookup would read a zero beyond them as the fourth continuation bit.
TEST(GammaCoderTest, TheTableIsNotUsedWithFewerThanNineBitsLeft) {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ZGLGammaEncodeContext encoder(&writer);
  // With 24 bits in front, the word ends after 10101010 and the remaining 100 starts the next one.
  // Nine bits padded with a zero would be 101010100, the complete code of 16, so a wrong lookup
  // would return 16 instead of 32.
  writer.PutNBits(0, 24);
  encoder.EncodeGammaCode(32);
  ASSERT_EQ(encoder.Flush(), 0);
  MemoryInputStream input(output.Bytes());
  ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  ZGLGammaDecodeContext decoder(&reader);
  reader.GetNBits(24);
  // Confirms that the reader really holds eight bits, one too few for the table; otherwise the
  // check below would not reach the case it is meant for.
  ASSERT_EQ(reader.GetBitCount(), 8);
  EXPECT_EQ(decoder.DecodeGammaCode(), 32u);
}

template <class Value>
std::vector<Value> MakeValues(std::mt19937& random, unsigned nLength, double dDensity, bool bWide) {
  // All values start at zero, and the share given by the density is replaced. Of those, about a
  // quarter become the lowest value, a quarter the highest, and the rest a random magnitude with
  // either sign.
  std::vector<Value> values(nLength);
  std::bernoulli_distribution nonZero(dDensity);
  for (Value& v : values) {
    if (!nonZero(random)) {
      continue;
    }
    // The lowest value matters because its magnitude does not fit the type: 128 for -128 in a
    // byte, 32768 for -32768 in 16 bits.
    int nMin = std::numeric_limits<Value>::min();
    int nMax = std::numeric_limits<Value>::max();
    switch (random() % 4) {
      case 0: v = static_cast<Value>(nMin); break;
      case 1: v = static_cast<Value>(nMax); break;
      default: {
        int nRange = bWide ? nMax : 9;
        // The added 1 keeps the magnitude between 1 and the range, so a value picked as non-zero
        // never turns out zero, and its negative always fits the type.
        v = static_cast<Value>(1 + static_cast<int>(random() % nRange));
        if (random() % 2 != 0) {
          v = static_cast<Value>(-v);
        }
      }
    }
  }
  return values;
}

// Gives the byte and the 16-bit calls the same names, so one round-trip template serves both. The
// general form has no body, so any other value type fails to compile.
template <class Value>
struct Coder;

template <>
struct Coder<int8_t> {
  static unsigned Encode(ZGLGammaEncodeContext& e, const int8_t* p, unsigned n) { return e.Write(p, n); }
  static unsigned Decode(ZGLGammaDecodeContext& d, int8_t* p, unsigned n) { return d.Read(p, n); }
  static uint64_t Estimate(const int8_t* p, unsigned n) {
    return ZGLGammaEncodeContext::EstimateCodeLength(p, n);
  }
};

template <>
struct Coder<int16_t> {
  static unsigned Encode(ZGLGammaEncodeContext& e, const int16_t* p, unsigned n) {
    return e.EncodeSymbols16(p, n);
  }
  static unsigned Decode(ZGLGammaDecodeContext& d, int16_t* p, unsigned n) {
    return d.DecodeSymbols16(p, n);
  }
  static uint64_t Estimate(const int16_t* p, unsigned n) {
    return ZGLGammaEncodeContext::EstimateCodeLength16(p, n);
  }
};

// Blocks of every length class and sparsity, one after another in one bit
// stream, decoded whole, in pieces of 1 and 3, and in random pieces.
template <class Value>
void RoundTripEverySparsity() {
  // A fixed seed, 1 for bytes and 2 for 16-bit values, gives the same blocks on every run.
  std::mt19937 random(sizeof(Value));
  std::vector<std::vector<Value>> blocks;
  for (unsigned nLength : {0u, 1u, 2u, 7u, 64u, 1000u}) {
    for (double dDensity : {0.0, 0.02, 0.3, 0.7, 0.98, 1.0}) {
      for (bool bWide : {false, true}) {
        blocks.push_back(MakeValues<Value>(random, nLength, dDensity, bWide));
      }
    }
  }
  MemoryOutputStream output;
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ZGLGammaEncodeContext encoder(&writer);
  for (const auto& block : blocks) {
    // The blocks are not flushed in between, so each starts at whatever bit the last one ended.
    // The growth in bits must equal the estimate exactly, leading bit included.
    uint64_t nBefore = BitsWritten(output, writer);
    ASSERT_EQ(Coder<Value>::Encode(encoder, block.data(), block.size()), block.size());
    ASSERT_EQ(BitsWritten(output, writer) - nBefore, Coder<Value>::Estimate(block.data(), block.size()));
  }
  ASSERT_EQ(encoder.Flush(), 0);

  // 0 asks for the whole rest of the block at once, 1 and 3 are fixed piece sizes, and 999 stands
  // for random pieces of 1 to 50 values.
  for (unsigned nPiece : {0u, 1u, 3u, 999u}) {
    SCOPED_TRACE(nPiece);
    MemoryInputStream input(output.Bytes());
    ZGLDecodeBitStream reader(4096);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    std::mt19937 pieces(nPiece);
    for (const auto& block : blocks) {
      // Once per block and not per piece, since it consumes the leading bit. An empty block needs
      // it too: its loop below does not run, but its single bit must be taken or all later blocks
      // would be read one bit off.
      decoder.PrepareToDecode();
      // The filler 77 shows up in the comparison if the decoder reports a value as done without
      // storing it.
      std::vector<Value> decoded(block.size(), Value{77});
      unsigned nDone = 0;
      while (nDone < decoded.size()) {
        unsigned nAsk = nPiece == 0 ? static_cast<unsigned>(decoded.size()) - nDone
                                    : std::min<unsigned>(decoded.size() - nDone,
                                                         nPiece == 999 ? 1 + pieces() % 50 : nPiece);
        unsigned nGot = Coder<Value>::Decode(decoder, decoded.data() + nDone, nAsk);
        ASSERT_EQ(nGot, nAsk);
        nDone += nGot;
      }
      ASSERT_EQ(decoded, block);
    }
  }
}

TEST(GammaCoderTest, BytesRoundTripAtEverySparsity) { RoundTripEverySparsity<int8_t>(); }

TEST(GammaCoderTest, WideValuesRoundTripAtEverySparsity) { RoundTripEverySparsity<int16_t>(); }

TEST(GammaCoderTest, ZeroCountsTouchNothingButTheLeadingBit) {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ZGLGammaEncodeContext encoder(&writer);
  EXPECT_EQ(encoder.Write(nullptr, 0), 0u);
  EXPECT_EQ(writer.GetBitCount(), 1);

  // The leading bit is a 1, so a non-zero run would come next. The bit count staying at 31 shows
  // that a request for nothing does not even read the length of that run.
  MemoryInputStream input(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  ZGLDecodeBitStream reader(4096);
  reader.AttachInputStream(&input);
  ZGLGammaDecodeContext decoder(&reader);
  decoder.PrepareToDecode();
  EXPECT_EQ(reader.GetBitCount(), 31);
  EXPECT_EQ(decoder.Read(nullptr, 0), 0u);
  EXPECT_EQ(decoder.DecodeSymbols16(nullptr, 0), 0u);
  EXPECT_EQ(reader.GetBitCount(), 31);
}

// A magnitude whose low 8 (or 16) bits are zero cannot come from the byte (or
// 16-bit) encoder: the reader stops there.
TEST(GammaCoderTest, MagnitudesBeyondTheValueWidthEndTheRead) {
  struct Case {
    std::vector<uint32_t> magnitudes;
    bool bWide;
    unsigned nExpected;
    std::vector<int> values;
  };
  // The value keeps only the low bits of the magnitude: 300 is 256 + 44 and comes out as 44, and
  // 65537 as 1. With 256 in bytes, or 65536 in 16 bits, nothing is left, and the count covers just
  // the values before it.
  const Case cases[] = {
      {{5, 256, 3}, false, 1, {5}},
      {{300, 2}, false, 2, {44, 2}},
      {{65536, 1}, true, 0, {}},
      {{65537}, true, 1, {1}},
  };
  for (const Case& c : cases) {
    MemoryOutputStream output;
    ZGLEncodeBitStream writer(4096);
    writer.AttachOutputStream(&output);
    ZGLGammaEncodeContext encoder(&writer);
    // The block is put together by hand because the encoder cannot produce these magnitudes: a 1
    // for a non-zero first run, the length of the run, then a plus sign bit and a gamma code for
    // each value.
    writer.PutNBits(0x80000000u, 1);
    encoder.EncodeGammaCode(static_cast<uint32_t>(c.magnitudes.size()));
    for (uint32_t n : c.magnitudes) {
      writer.PutNBits(0, 1);
      encoder.EncodeGammaCode(n);
    }
    ASSERT_EQ(encoder.Flush(), 0);
    MemoryInputStream input(output.Bytes());
    ZGLDecodeBitStream reader(4096);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    decoder.PrepareToDecode();
    // Exactly the values coded: the zero bits that pad the word would decode
    // as more values.
    unsigned nAsk = static_cast<unsigned>(c.magnitudes.size());
    int16_t values[8] = {};
    int8_t bytes[8] = {};
    unsigned nGot = c.bWide ? decoder.DecodeSymbols16(values, nAsk) : decoder.Read(bytes, nAsk);
    ASSERT_EQ(nGot, c.nExpected);
    for (unsigned i = 0; i < nGot; ++i) {
      EXPECT_EQ(c.bWide ? values[i] : bytes[i], c.values[i]);
    }
  }
}

// The flush must come before the bytes are taken, as the last bits may still be in the register or
// the buffer.
std::vector<uint8_t> EncodeGammaBlocks(const std::vector<std::vector<int16_t>>& blocks) {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ZGLGammaEncodeContext encoder(&writer);
  for (const auto& block : blocks) {
    encoder.EncodeSymbols16(block.data(), block.size());
  }
  encoder.Flush();
  return output.Bytes();
}

TEST(GammaCoderTest, TruncatedBlocksReturnShortCounts) {
  std::mt19937 random(3);
  std::vector<int16_t> block = MakeValues<int16_t>(random, 1000, 0.5, true);
  std::vector<uint8_t> coded = EncodeGammaBlocks({block});
  // The zero bytes that pad a short last read decode as a few more values, so
  // the cut leaves out far more than they could stand for.
  ASSERT_GT(coded.size(), 64u);
  // Steps of 7 put the cuts at varying places within a word, starting with no input at all.
  for (size_t nKeep = 0; nKeep + 64 < coded.size(); nKeep += 7) {
    MemoryInputStream input(std::vector<uint8_t>(coded.begin(), coded.begin() + nKeep));
    ZGLDecodeBitStream reader(16);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    decoder.PrepareToDecode();
    std::vector<int16_t> decoded(block.size());
    unsigned nGot = decoder.DecodeSymbols16(decoded.data(), decoded.size());
    EXPECT_LT(nGot, block.size()) << nKeep;
    // Once a block has ended early, asking again without preparing a new one yields nothing.
    EXPECT_EQ(decoder.DecodeSymbols16(decoded.data(), decoded.size()), 0u);
  }
}

TEST(GammaCoderTest, RandomInputEndsWithinItsRequest) {
  std::mt19937 random(5);
  for (int nRound = 0; nRound < 300; ++nRound) {
    std::vector<uint8_t> data(random() % 200);
    for (uint8_t& b : data) {
      // The extra 0xFF bytes create long rows of continuation bits, and so gamma codes that run on
      // far longer than plain random bytes would usually give.
      b = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
    }
    MemoryInputStream input(data, 1 + random() % 9);
    ZGLDecodeBitStream reader(8);
    reader.AttachInputStream(&input);
    ZGLGammaDecodeContext decoder(&reader);
    // Requests are at most 299, so the array holds them even as 16-bit values. The byte reads use
    // the same array and fill only part of it.
    int16_t values[300];
    // Reading goes on for twenty blocks even after the data has run out or made no sense. What is
    // decoded does not matter, only that no call reports more than was asked for.
    for (int nBlock = 0; nBlock < 20; ++nBlock) {
      decoder.PrepareToDecode();
      unsigned nAsk = random() % 300;
      unsigned nGot = nBlock % 2 ? decoder.Read(values, nAsk) : decoder.DecodeSymbols16(values, nAsk);
      ASSERT_LE(nGot, nAsk);
    }
  }
}

TEST(GammaCoderTest, WriteFailuresReturnThePositionReached) {
  // Capacity 4 and a stream that takes nothing: the first completed word fails.
  struct Case {
    std::vector<int8_t> values;
    unsigned nExpected;
  };
  std::vector<int8_t> ones(40, 1);       // 1 + 11 + 2 bits each: the tenth value fills the word
  std::vector<int8_t> zeros(100000, 0);  // one zero run of 35 bits: fails on its code
  const Case cases[] = {{ones, 10}, {zeros, 100000}};
  for (const Case& c : cases) {
    MemoryOutputStream output(0);
    ZGLEncodeBitStream writer(4);
    writer.AttachOutputStream(&output);
    ZGLGammaEncodeContext encoder(&writer);
    // For the zeros the position already includes the whole run when its code fails, so the count
    // equals the request although the write did not succeed. Callers have to look at the failed
    // state or the result of the flush, not at the count alone.
    EXPECT_EQ(encoder.Write(c.values.data(), c.values.size()), c.nExpected);
    EXPECT_TRUE(writer.IsFailed());
    EXPECT_EQ(encoder.Flush(), 1);
  }
}

TEST(GammaCoderTest, RuntimeClasses) {
  ZGLGammaDecodeContext decoder;
  ZGLGammaEncodeContext encoder;
  // The two class names differ in form: the decoder's includes the namespace and the encoder's
  // does not. Both strings are fixed here as they are.
  EXPECT_STREQ(decoder.GetClassName(), "OXMIR::ZGLGammaDecodeContext");
  EXPECT_STREQ(encoder.GetClassName(), "ZGLGammaEncodeContext");
  EXPECT_TRUE(decoder.IsKindOf(&OXMIR::ZGLAbstractDecodeContext::m_RuntimeClass));
  EXPECT_TRUE(decoder.IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
  EXPECT_TRUE(encoder.IsKindOf(&SSystem::SOutputStream::m_RuntimeClass));
  EXPECT_FALSE(encoder.IsKindOf(&SSystem::SInputStream::m_RuntimeClass));
  // The cast to the abstract encoder class must succeed and give back the same object.
  EXPECT_EQ(vkl_cast<OXMIR::ZGLAbstractEncodeContext>(&encoder), &encoder);
}

}  // namespace
