// UTF-8 coder: every scalar value against iconv, malformed input, capacity.
#include "common/system/s_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

using SSystem::DecodeUTF8;
using SSystem::EncodeUTF8;

// The text is decoded in two passes. A call with no output and capacity 0 returns the number of
// UTF-16 units, and a second call fills a string of exactly that size. Both counts have to match,
// so each use of this helper also checks counting against writing. The checks are EXPECT because
// gtest's ASSERT macros return without a value and can't stand in a function that returns a
// string.
std::u16string Decode(const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int length = static_cast<int>(bytes.size());
  unsigned count = DecodeUTF8(nullptr, 0, data, length);
  std::u16string out(count, u'\0');
  EXPECT_EQ(DecodeUTF8(out.data(), count, data, length), count);  // counting agrees
  return out;
}

// This mirrors Decode: count first, then write into a string of exactly that size. The length
// comes from size(), so the terminator is not encoded, unlike with length -1.
std::string Encode(const std::u16string& text) {
  int length = static_cast<int>(text.size());
  unsigned count = EncodeUTF8(text.data(), length, nullptr, 0);
  std::string out(count, '\0');
  EXPECT_EQ(EncodeUTF8(text.data(), length, out.data(), count), count);
  return out;
}

// Runs iconv over the whole input; fails the test when it stops early.
std::string Iconv(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // A two-byte UTF-16 unit becomes at most three UTF-8 bytes, so four times the input leaves iconv
  // enough room and it can't stop for lack of output space.
  std::string out(input.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* put = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &put, &outLeft);
  EXPECT_NE(result, static_cast<size_t>(-1));
  EXPECT_EQ(inLeft, 0u);
  iconv_close(cd);
  // iconv lowers outLeft by what it writes, so the difference is the number of bytes produced.
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Utf8CoderTest, EveryScalarValueRoundTripsAndAgreesWithIconv) {
  std::u16string all;
  // Counting starts at 1 because a zero unit is the terminator, which has its own test.
  for (char32_t value = 1; value <= 0x10FFFF; ++value) {
    // Surrogate code points are not scalar values and have no valid UTF-8 form.
    if (value >= 0xD800 && value <= 0xDFFF) {
      continue;
    }
    if (value >= 0x10000) {
      // For U+1F600, 0xF600 >> 10 is 0x3D, which gives 0xD83D, and 0x1F600 & 0x3FF is 0x200, which
      // gives 0xDE00. The low half needs no subtraction, since 0x10000 has its low ten bits clear.
      all.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      all.push_back(static_cast<char16_t>(value));
    }
  }
  std::string utf16(reinterpret_cast<const char*>(all.data()), all.size() * 2);
  std::string expected = Iconv("UTF-8", "UTF-16LE", utf16);
  std::string encoded = Encode(all);
  ASSERT_EQ(encoded.size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing more than four million bytes.
  EXPECT_TRUE(encoded == expected);
  std::u16string decoded = Decode(expected);
  ASSERT_EQ(decoded.size(), all.size());
  EXPECT_TRUE(decoded == all);
}

TEST(Utf8CoderTest, MalformedInputGivesOneReplacementPerMaximalSubpart) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  };
  const std::u16string r = u"\xFFFD";
  // A subpart is the longest start of a valid sequence. E2 82 could still be completed, so it
  // gives one U+FFFD, while 80 can't follow E0, so each byte of E0 80 AF gives its own. Literals
  // such as "\xBD" "A" are split because a hex escape would otherwise take the A as another digit.
  const Case cases[] = {
      {"\x80", r},
      {"\xFF", r},
      {"\xC0\xAF", r + r},                      // overlong lead
      {"\xE0\x80\xAF", r + r + r},              // overlong three-byte form
      {"\xF4\x90\x80\x80", r + r + r + r},      // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
      {"\xED\xA0\x80", r + r + r},              // a lone surrogate
      {"\xED\xA0\xBD" "A", r + r + r + u"A"},
      {"\xED\xB8\x80\xED\xA0\xBD", r + r + r + r + r + r},  // pair in the wrong order
      {"\xE2\x82", r},                          // truncated at the end
      {"\xE2\x82" "A", r + u"A"},               // the ASCII byte is kept
      {"\xC3", r},
      {"\xC3\xC3\xA9", r + u"\xE9"},
      {"\xF0\x9F\x98", r},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00"},  // a pair as two 3-byte sequences
      {"a\xE6\x97\xA5" "b", u"a\x65E5" "b"},
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       u"a" + r + r + r + u"b" + r + u"c" + r + r + u"d"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Decode(c.bytes) == c.expected) << c.bytes;
  }
}

TEST(Utf8CoderTest, DecodingStopsAtTheZeroOrTheLength) {
  const auto* bytes = reinterpret_cast<const unsigned char*>("ab\xE2\x82\0zz");
  char16_t out[8] = {};
  // Length -1 reads up to the zero, so "zz" is not decoded.
  EXPECT_EQ(DecodeUTF8(out, 8, bytes, -1), 3u);  // "ab" and U+FFFD for the cut sequence
  EXPECT_EQ(out[2], 0xFFFD);
  // Three bytes end after E2, and that lone lead byte still becomes one U+FFFD.
  EXPECT_EQ(DecodeUTF8(out, 8, bytes, 3), 3u);
  EXPECT_EQ(DecodeUTF8(nullptr, 0, nullptr, 5), 0u);
}

TEST(Utf8CoderTest, EncodingPairsSurrogatesAndReplacesLoneOnes) {
  EXPECT_EQ(Encode(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Encode(u"\xD83D"), "\xEF\xBF\xBD");
  EXPECT_EQ(Encode(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(Encode(u"a\xD83Dz"), "a\xEF\xBF\xBDz");
  // These are the last and first values of the one-, two- and three-byte forms.
  EXPECT_EQ(Encode(u"\x7F\x80\x7FF\x800\xFFFF"),
            "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF");
  // Length -1 takes the terminator along.
  char out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // The buffer was filled with ones, so the zero at index 2 proves that the terminator was
  // written.
  EXPECT_EQ(EncodeUTF8(u"ab", -1, out, 8), 3u);
  EXPECT_EQ(out[2], 0);
}

TEST(Utf8CoderTest, ASequenceThatDoesNotFitIsNotCut) {
  char bytes[8] = {};
  // After "a", two of the three bytes are free, but U+65E5 needs three, so only the "a" is written
  // and counted.
  EXPECT_EQ(EncodeUTF8(u"a\x65E5", 2, bytes, 3), 1u);
  EXPECT_EQ(EncodeUTF8(u"a\x65E5", 2, bytes, 4), 4u);
  EXPECT_EQ(EncodeUTF8(u"\xD83D\xDE00", 2, bytes, 3), 0u);
  EXPECT_EQ(EncodeUTF8(u"\xD83D\xDE00", 2, nullptr, 0), 4u);

  char16_t units[4] = {};
  const auto* text = reinterpret_cast<const unsigned char*>("ab\xF0\x9F\x98\x80" "c");
  EXPECT_EQ(DecodeUTF8(units, 3, text, 7), 2u);  // the pair does not fit after "ab"
  EXPECT_EQ(DecodeUTF8(units, 4, text, 7), 4u);
  EXPECT_EQ(DecodeUTF8(nullptr, 0, text, 7), 5u);
  // The ASCII fast path respects the capacity too.
  const auto* ascii = reinterpret_cast<const unsigned char*>("0123456789abcdef");
  EXPECT_EQ(DecodeUTF8(units, 4, ascii, 16), 4u);
  EXPECT_EQ(units[3], u'3');
}

}  // namespace
