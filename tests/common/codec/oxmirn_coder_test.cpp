// OXMIRN coder: a frozen code over a text long enough to grow and seed
// models, references into the zero-filled history, runs in every search
// mode, streams with and without the end mark, and damaged data that would
// overfill a model.
#include "common/codec/oxmirn_coder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "entropy_test_support.h"

namespace {

using CodecTest::ByteCoder;
using CodecTest::ByteDecoder;
using CodecTest::ByteEncoder;
using CodecTest::DecodeBytes;
using CodecTest::EncodeBytes;
using OXMIR::FREQUENCY_MODEL;
using OXMIR::ZGLOXMIRNDecodeContext;
using OXMIR::ZGLOXMIRNEncodeContext;

// Sentences of made-up words from a fixed seed: syllables give words that
// share beginnings and endings, so contexts of every depth recur.
std::vector<uint8_t> SampleText(size_t nSize) {
  static const char* const kSyllables[] = {"pro", "file", "ser", "ver", "ar", "chive", "en", "try", "mo",
                                           "del", "con", "text", "his", "to", "ry", "co", "py", "run",
                                           "es", "cape", "by", "te", "and", "ac", "count", "port", "de",
                                           "vice", "u", "ser", "nect", "a", "tion", "ing", "ed", "ly"};
  std::mt19937 random(2024);
  std::vector<std::string> words;
  for (int i = 0; i < 300; ++i) {
    std::string word;
    for (unsigned n = 1 + random() % 3; n > 0; --n) {
      word += kSyllables[random() % std::size(kSyllables)];
    }
    words.push_back(word);
  }
  std::string text;
  while (text.size() < nSize) {
    // Frequent words more often: the low indexes win the smaller of two.
    text += words[std::min(random() % words.size(), random() % words.size())];
    text += random() % 9 == 0 ? ".\n" : " ";
  }
  text.resize(nSize);
  return std::vector<uint8_t>(text.begin(), text.end());
}

int CountOf(const FREQUENCY_MODEL& model, int nSymbol) {
  uint32_t nCumulative;
  int i = model.FindSymbol(nSymbol, nCumulative);
  return i < 0 ? -1 : model.entries[i].nCount;
}

// The code of a 24 KB text, whole and in 16 KiB pieces, is frozen. It grows
// over 150 models, a score of them seeded from counts of 16 and more, so it
// depends on every rule of growth (successor counts of at least 1, 8, 16
// or 32), seeding (a sixteenth of each count), halving and reference choice.
TEST(OxmirnCoderTest, FrozenCodeOfAText) {
  std::vector<uint8_t> text = SampleText(24000);
  struct Case {
    size_t nPiece;
    size_t nSize;
    uint64_t nHash;
  };
  for (const Case& c : {Case{SIZE_MAX, 7088, 9507437627889202235ull}, Case{16384, 7088, 17253869133930122675ull}}) {
    SCOPED_TRACE(c.nPiece);
    ByteEncoder encoder(ByteCoder::kOxmirn);
    encoder.Write(text, c.nPiece);
    EXPECT_GT(encoder.Oxmirn()->GetState().ModelCount(), 150u);
    std::vector<uint8_t> code = encoder.Finish(true);
    EXPECT_EQ(code.size(), c.nSize);
    EXPECT_EQ(CodecTest::Fnv1a64(code), c.nHash);
    EXPECT_EQ(DecodeBytes(ByteCoder::kOxmirn, code, text.size() + 1), text);
  }
}

// History and occurrence rings start as zeros on both sides, so leading
// zeros are a copy from after the first occurrence of the "last" byte 0.
TEST(OxmirnCoderTest, LeadingZerosCopyFromTheEmptyHistory) {
  std::vector<uint8_t> zeros(10, 0);
  ByteEncoder encoder(ByteCoder::kOxmirn);
  encoder.Write(zeros);
  OXMIR::ZGLOXMIRModelSet& models = encoder.Oxmirn()->Models();
  EXPECT_EQ(CountOf(*models.HighByteModel(), 1), 2);  // selector: 1st occurrence
  EXPECT_EQ(CountOf(*models.LowByteModel(), 10), 2);  // length
  std::vector<uint8_t> code = encoder.Finish();
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(DecodeBytes(ByteCoder::kOxmirn, code, zeros.size()), zeros);
}

// A run of 1000 equal bytes after some text: literals only (search mode 0),
// copies (1), repeats (2) or both (3). Every form decodes to the run; no
// reference is longer than 255 bytes, the most a length model holds.
TEST(OxmirnCoderTest, LongRunsInEverySearchMode) {
  std::vector<uint8_t> data = SampleText(300);
  data.insert(data.end(), 1000, 'r');
  data.push_back('!');
  for (uint32_t dwMode : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(dwMode);
    ByteEncoder encoder(ByteCoder::kOxmirn);
    encoder.Oxmirn()->SetSearchMode(dwMode);
    encoder.Write(data);
    OXMIR::ZGLOXMIRModelSet& models = encoder.Oxmirn()->Models();
    const FREQUENCY_MODEL& distance = *models.HighByteModel();
    int nRepeats = CountOf(distance, 0) - 1;
    int nCopies = static_cast<int>(distance.nTotal) - 257 - nRepeats;
    bool bCopies = (dwMode & ZGLOXMIRNEncodeContext::kSearchOccurrences) != 0;
    bool bRepeats = (dwMode & ZGLOXMIRNEncodeContext::kSearchRuns) != 0;
    EXPECT_TRUE(bCopies || nCopies == 0);
    EXPECT_TRUE(bRepeats || nRepeats == 0);
    EXPECT_EQ(nCopies + nRepeats > 0, dwMode != 0);
    std::vector<uint8_t> code = encoder.Finish(true);
    ByteDecoder decoder(ByteCoder::kOxmirn, code);
    EXPECT_EQ(decoder.Read(data.size() + 10, 1 + dwMode * 100), data);
  }
}

// Archive entries leave the end mark out and are read to the length known
// from the container; with the mark the reader ends by itself.
TEST(OxmirnCoderTest, StreamsWithAndWithoutTheEndMark) {
  std::vector<uint8_t> text = SampleText(5000);
  for (bool bEndMark : {false, true}) {
    SCOPED_TRACE(bEndMark);
    std::vector<uint8_t> code = EncodeBytes(ByteCoder::kOxmirn, text, 1000, bEndMark);
    ByteDecoder decoder(ByteCoder::kOxmirn, code);
    EXPECT_EQ(decoder.Read(text.size()), text);
    uint8_t nothing[1];
    EXPECT_EQ(decoder.Context().Read(nothing, 0), 0u);
    EXPECT_EQ(decoder.Oxmirn()->IsEnded(), false);
    if (bEndMark) {
      uint8_t more[16];
      EXPECT_EQ(decoder.Context().Read(more, sizeof(more)), 0u);
      EXPECT_TRUE(decoder.Oxmirn()->IsEnded());
      EXPECT_TRUE(decoder.Oxmirn()->IsEndMarkRead());
      EXPECT_EQ(decoder.Oxmirn()->GetPostBits(), 0u);
    }
  }
}

// Sends a byte through the escape of its context model although the model
// holds it, as damaged data can, keeping its own models in step with what a
// decoder does with it.
class ForgingEncoder : public ZGLOXMIRNEncodeContext {
 public:
  using ZGLOXMIRNEncodeContext::ZGLOXMIRNEncodeContext;

  void Literal(uint8_t b) {
    int nDepth;
    FREQUENCY_MODEL* pContext = m_state.FindContext(nDepth);
    EncodeLiteral(pContext, nDepth, b);
  }

  // false once the context model was full, where a decoder must stop.
  bool ForgeEscape(uint8_t b) {
    int nDepth;
    FREQUENCY_MODEL* pContext = m_state.FindContext(nDepth);
    EncodeSymbolValue(pContext, FREQUENCY_MODEL::kEscape);
    EncodeSymbolValue(m_state.Root(), b);
    if (!pContext->AppendSymbol(b)) {
      return false;
    }
    m_state.Produce(b);
    m_state.Grow(pContext, nDepth, b);
    return true;
  }
};

// The decoder appends what follows an escape to the context model; a model
// that is full already means damaged data, and the reader stops for good
// instead of writing past the model's entries.
TEST(OxmirnCoderTest, DataOverfillingAModelEndsTheStream) {
  CodecTest::MemoryOutputStream output;
  OXMIR::ZGLEncodeBitStream writer(4096);
  writer.AttachOutputStream(&output);
  ForgingEncoder encoder(&writer);
  encoder.PrepareToEncode();
  encoder.Literal('a');  // the root gets a model for the context 'a'
  unsigned nProduced = 1;
  while (encoder.ForgeEscape('a')) {
    ASSERT_LT(++nProduced, 5000u);
  }
  encoder.Literal('b');
  encoder.Flush();

  ByteDecoder decoder(ByteCoder::kOxmirn, output.Bytes());
  std::vector<uint8_t> decoded = decoder.Read(nProduced + 100);
  EXPECT_EQ(decoded, std::vector<uint8_t>(nProduced, 'a'));
  EXPECT_TRUE(decoder.Oxmirn()->IsEnded());
  EXPECT_FALSE(decoder.Oxmirn()->IsEndMarkRead()) << "damage is no end mark";
  uint8_t more[8];
  EXPECT_EQ(decoder.Context().Read(more, sizeof(more)), 0u);
  EXPECT_GT(nProduced, 256u);
}

TEST(OxmirnCoderTest, RuntimeClasses) {
  ZGLOXMIRNDecodeContext decoder;
  ZGLOXMIRNEncodeContext encoder;
  EXPECT_STREQ(decoder.GetClassName(), "ZGLOXMIRNDecodeContext");
  EXPECT_STREQ(encoder.GetClassName(), "OXMIR::ZGLOXMIRNEncodeContext");
  EXPECT_TRUE(decoder.IsKindOf(&OXMIR::ZGLOXMIRDecodeContext::m_RuntimeClass));
  EXPECT_TRUE(encoder.IsKindOf(&OXMIR::ZGLOXMIREncodeContext::m_RuntimeClass));
  EXPECT_EQ(vkl_cast<OXMIR::ZGLAbstractDecodeContext>(&decoder), &decoder);
}

}  // namespace
