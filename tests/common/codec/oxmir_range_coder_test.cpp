// OXMIR range coder: the symbol layout of bytes, zero runs and 16-bit values,
// restarting the code over kept models, the bound on bits supplied past the
// end, and damaged data that names the escape where no escape is sent.
#include "common/codec/oxmir_range_coder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"

namespace {

using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using OXMIR::FREQUENCY_MODEL;
using OXMIR::ZGLDecodeBitStream;
using OXMIR::ZGLEncodeBitStream;
using OXMIR::ZGLOXMIRDecodeContext;
using OXMIR::ZGLOXMIREncodeContext;

struct RangeEncoder {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer{4096};
  ZGLOXMIREncodeContext encoder{&writer};

  RangeEncoder() {
    writer.AttachOutputStream(&output);
    encoder.PrepareToEncode();
  }
  std::vector<uint8_t> Finish() {
    EXPECT_EQ(encoder.Flush(), 0);
    return output.Bytes();
  }
};

// Reaches the count of zero bits supplied past the end of the data.
class ProbedDecoder : public ZGLOXMIRDecodeContext {
 public:
  using ZGLOXMIRDecodeContext::ZGLOXMIRDecodeContext;
  uint32_t PostBits() const { return m_nPostBits; }
};

struct RangeDecoder {
  MemoryInputStream input;
  ZGLDecodeBitStream reader{4096};
  ProbedDecoder decoder{&reader};

  explicit RangeDecoder(std::vector<uint8_t> code) : input(std::move(code)) {
    reader.AttachInputStream(&input);
    decoder.PrepareToDecode();
  }
};

// The same code written through the stream operations and symbol by symbol:
// a run of 300 zeros is 0, count 255, 0, count 43; a 16-bit 300 is the
// escape, high byte 1 and low byte 44, after which model 256 codes; -5 is
// the byte 251.
TEST(OxmirRangeCoderTest, ValuesMapToTheirSymbols) {
  using Symbols = std::function<void(ZGLOXMIREncodeContext&)>;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> values16;
    Symbols symbols;
  };
  auto Sym = [](ZGLOXMIREncodeContext& e, FREQUENCY_MODEL* m, int s) { e.EncodeSymbolValue(m, s); };
  const Case cases[] = {
      {"300 zero bytes", std::vector<uint8_t>(300, 0), {},
       [&](ZGLOXMIREncodeContext& e) {
         auto& m = e.Models();
         Sym(e, m.ByteModel(0), 0);
         Sym(e, m.ZeroRunModel(), 255);
         Sym(e, m.ByteModel(0), 0);
         Sym(e, m.ZeroRunModel(), 43);
       }},
      {"bytes above 127 are bytes", {0x80, 0xFF, 0x41}, {},
       [&](ZGLOXMIREncodeContext& e) {
         auto& m = e.Models();
         Sym(e, m.ByteModel(0), 0x80);
         Sym(e, m.ByteModel(0x80), 0xFF);
         Sym(e, m.ByteModel(0xFF), 0x41);
       }},
      {"16-bit 300, -5, 0 0 0, 7", {}, {300, -5, 0, 0, 0, 7},
       [&](ZGLOXMIREncodeContext& e) {
         auto& m = e.Models();
         Sym(e, m.ByteModel(0), -1);
         Sym(e, m.HighByteModel(), 1);
         Sym(e, m.LowByteModel(), 44);
         Sym(e, m.ByteModel(256), 251);
         Sym(e, m.ByteModel(251), 0);
         Sym(e, m.ZeroRunModel(), 2);
         Sym(e, m.ByteModel(0), 7);
       }},
      {"16-bit extremes", {}, {-32768, 32767, -128, 127, 128, -129},
       [&](ZGLOXMIREncodeContext& e) {
         auto& m = e.Models();
         for (int nHigh : {0x80, 0x7F}) {
           Sym(e, m.ByteModel(nHigh == 0x80 ? 0 : 256), -1);
           Sym(e, m.HighByteModel(), nHigh);
           Sym(e, m.LowByteModel(), nHigh == 0x80 ? 0 : 0xFF);
         }
         Sym(e, m.ByteModel(256), 0x80);
         Sym(e, m.ByteModel(0x80), 0x7F);
         Sym(e, m.ByteModel(0x7F), -1);
         Sym(e, m.HighByteModel(), 0);
         Sym(e, m.LowByteModel(), 0x80);
         Sym(e, m.ByteModel(256), -1);
         Sym(e, m.HighByteModel(), 0xFF);
         Sym(e, m.LowByteModel(), 0x7F);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeEncoder streamed;
    if (c.values16.empty()) {
      ASSERT_EQ(streamed.encoder.Write(c.bytes.data(), c.bytes.size()), c.bytes.size());
    } else {
      ASSERT_EQ(streamed.encoder.EncodeSymbols16(c.values16.data(), c.values16.size()), c.values16.size());
    }
    std::vector<uint8_t> code = streamed.Finish();
    RangeEncoder bySymbol;
    c.symbols(bySymbol.encoder);
    EXPECT_EQ(bySymbol.Finish(), code);

    RangeDecoder decoder(code);
    if (c.values16.empty()) {
      std::vector<uint8_t> decoded(c.bytes.size());
      EXPECT_EQ(decoder.decoder.Read(decoded.data(), decoded.size()), decoded.size());
      EXPECT_EQ(decoded, c.bytes);
    } else {
      std::vector<int16_t> decoded(c.values16.size());
      EXPECT_EQ(decoder.decoder.DecodeSymbols16(decoded.data(), decoded.size()), decoded.size());
      EXPECT_EQ(decoded, c.values16);
    }
  }
}

// 16-bit values of every magnitude with zero runs of every length, written
// in random pieces and read in pieces of 1, 7 and random sizes.
TEST(OxmirRangeCoderTest, WideValuesRoundTripInPieces) {
  std::mt19937 random(4);
  std::vector<int16_t> values;
  while (values.size() < 40000) {
    switch (random() % 4) {
      case 0: values.insert(values.end(), random() % 600, 0); break;
      case 1: values.push_back(static_cast<int16_t>(random())); break;
      default: values.push_back(static_cast<int16_t>(static_cast<int>(random() % 41) - 20)); break;
    }
  }
  RangeEncoder encoder;
  for (size_t i = 0; i < values.size();) {
    size_t n = std::min<size_t>(values.size() - i, 1 + random() % 3000);
    ASSERT_EQ(encoder.encoder.EncodeSymbols16(values.data() + i, n), n);
    i += n;
  }
  std::vector<uint8_t> code = encoder.Finish();
  for (unsigned nPiece : {0u, 1u, 7u}) {
    SCOPED_TRACE(nPiece);
    RangeDecoder decoder(code);
    std::vector<int16_t> decoded(values.size());
    for (size_t i = 0; i < values.size();) {
      size_t n = std::min<size_t>(values.size() - i, nPiece == 0 ? 1 + random() % 5000 : nPiece);
      ASSERT_EQ(decoder.decoder.DecodeSymbols16(decoded.data() + i, n), n);
      i += n;
    }
    EXPECT_EQ(decoded, values);
  }
}

// The sound codec keeps its models between blocks and restarts only the
// registers; the decoder restarts at the bit that follows the last code.
TEST(OxmirRangeCoderTest, CodesRestartOverKeptModels) {
  const std::vector<int16_t> blocks[] = {{1, 2, 3, 0, 0, 900}, {-7, -7, 0, 5000}, {}, {42}};
  RangeEncoder encoder;
  for (const auto& block : blocks) {
    encoder.encoder.RestartCode();
    encoder.encoder.EncodeSymbols16(block.data(), block.size());
    encoder.encoder.FinishCode();
  }
  std::vector<uint8_t> code = encoder.Finish();
  RangeDecoder decoder(code);
  bool bFirst = true;
  for (const auto& block : blocks) {
    if (!bFirst) {
      decoder.decoder.RestartCode();
    }
    bFirst = false;
    std::vector<int16_t> decoded(block.size());
    EXPECT_EQ(decoder.decoder.DecodeSymbols16(decoded.data(), decoded.size()), decoded.size());
    EXPECT_EQ(decoded, block);
  }
}

// Past the end of the data zeros are supplied, at most 255 of them: the
// 256th ends the decoding, and so does every later symbol that needs a bit.
TEST(OxmirRangeCoderTest, DecodingPastTheEndStopsAfter256Bits) {
  for (const std::vector<uint8_t>& code : {std::vector<uint8_t>{}, std::vector<uint8_t>{0x00, 0x00, 0x12, 0x34, 0x56, 0x78}}) {
    RangeDecoder decoder(code);
    FREQUENCY_MODEL* pModel = decoder.decoder.Models().ByteModel(0);
    int nSymbols = 0;
    while (decoder.decoder.DecodeSymbol(pModel) >= 0) {
      ASSERT_LT(++nSymbols, 10000);
    }
    EXPECT_EQ(decoder.decoder.PostBits(), 256u);
    EXPECT_GT(nSymbols, 20);
    EXPECT_EQ(decoder.decoder.DecodeSymbol(pModel), -1);
    uint8_t bytes[100];
    EXPECT_EQ(decoder.decoder.Read(bytes, sizeof(bytes)), 0u);
  }
}

// Damaged data can decode the escape where the coder never sends one. The
// byte reader stops there; an escape as a zero-run count (2^32 - 1 zeros)
// or as a byte of a wide value stops the read as well.
TEST(OxmirRangeCoderTest, EscapesWhereNoneIsSentEndTheRead) {
  struct Case {
    const char* name;
    std::function<void(ZGLOXMIREncodeContext&)> symbols;
    bool bWide;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"escape as a byte",
       [](ZGLOXMIREncodeContext& e) {
         e.EncodeSymbolValue(e.Models().ByteModel(0), 'x');
         e.EncodeSymbolValue(e.Models().ByteModel('x'), -1);
       },
       false, {'x'}},
      {"escape as a zero count",
       [](ZGLOXMIREncodeContext& e) {
         e.EncodeSymbolValue(e.Models().ByteModel(0), 0);
         e.EncodeSymbolValue(e.Models().ZeroRunModel(), -1);
       },
       false, {0}},
      {"escape as a high byte",
       [](ZGLOXMIREncodeContext& e) {
         e.EncodeSymbolValue(e.Models().ByteModel(0), -1);
         e.EncodeSymbolValue(e.Models().HighByteModel(), -1);
       },
       true, {}},
      {"escape as a low byte",
       [](ZGLOXMIREncodeContext& e) {
         e.EncodeSymbolValue(e.Models().ByteModel(0), 3);
         e.EncodeSymbolValue(e.Models().ByteModel(3), -1);
         e.EncodeSymbolValue(e.Models().HighByteModel(), 2);
         e.EncodeSymbolValue(e.Models().LowByteModel(), -1);
       },
       true, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RangeEncoder encoder;
    c.symbols(encoder.encoder);
    RangeDecoder decoder(encoder.Finish());
    int16_t values[64];
    uint8_t bytes[64];
    unsigned nGot = c.bWide ? decoder.decoder.DecodeSymbols16(values, 64) : decoder.decoder.Read(bytes, 64);
    ASSERT_EQ(nGot, c.expected.size());
    for (unsigned i = 0; i < nGot; ++i) {
      EXPECT_EQ(c.bWide ? values[i] : bytes[i], c.expected[i]);
    }
  }
}

// A sink that refuses everything: the coder consumes all, the flush fails.
TEST(OxmirRangeCoderTest, WriteFailuresShowAtTheFlush) {
  MemoryOutputStream output(0);
  ZGLEncodeBitStream writer(4);
  writer.AttachOutputStream(&output);
  ZGLOXMIREncodeContext encoder(&writer);
  encoder.PrepareToEncode();
  std::vector<uint8_t> bytes(5000);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(i * 7919 >> 3);
  }
  EXPECT_EQ(encoder.Write(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(encoder.Flush(), 1);

  ZGLOXMIREncodeContext unattached;
  EXPECT_EQ(unattached.Flush(), 1);
}

TEST(OxmirRangeCoderTest, RuntimeClasses) {
  ZGLOXMIRDecodeContext decoder;
  ZGLOXMIREncodeContext encoder;
  EXPECT_STREQ(decoder.GetClassName(), "OXMIR::ZGLOXMIRDecodeContext");
  EXPECT_STREQ(encoder.GetClassName(), "OXMIR::ZGLOXMIREncodeContext");
  EXPECT_TRUE(decoder.IsKindOf(&OXMIR::ZGLAbstractDecodeContext::m_RuntimeClass));
  EXPECT_TRUE(encoder.IsKindOf(&SSystem::SOutputStream::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<OXMIR::ZGLAbstractEncodeContext>(&encoder), &encoder);
}

}  // namespace
