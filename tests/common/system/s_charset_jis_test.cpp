// Shift_JIS and EUC-JP coders and the code page 932 tables, against glibc.
#include "common/system/s_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

using SSystem::DecodeEUCJP;
using SSystem::DecodeShiftJIS;
using SSystem::EncodeEUCJP;
using SSystem::EncodeShiftJIS;
using SSystem::JISToUnicode;
using SSystem::UnicodeToJIS;

using DecodeFn = unsigned (*)(const unsigned char*, int, char16_t*, unsigned);
using EncodeFn = unsigned (*)(const char16_t*, int, char*, unsigned);

// Converts in two passes: without an output buffer the coder returns the number of units, then it
// fills a string of exactly that size. Both passes must agree on the count.
std::u16string Decode(DecodeFn decode, const std::string& bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int length = static_cast<int>(bytes.size());
  unsigned count = decode(data, length, nullptr, 0);
  std::u16string out(count, u'\0');
  EXPECT_EQ(decode(data, length, out.data(), count), count);
  return out;
}

// Measures first and then fills, as Decode does, here counting bytes.
std::string Encode(EncodeFn encode, const std::u16string& text) {
  int length = static_cast<int>(text.size());
  unsigned count = encode(text.data(), length, nullptr, 0);
  std::string out(count, '\0');
  EXPECT_EQ(encode(text.data(), length, out.data(), count), count);
  return out;
}

// One conversion by glibc; nullopt-like empty result when it rejects the input.
class Glibc {
 public:
  Glibc(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
    EXPECT_NE(m_cd, reinterpret_cast<iconv_t>(-1));
  }
  ~Glibc() { iconv_close(m_cd); }
  std::string operator()(const std::string& input) {
    // Puts the converter back into its initial state, so an input rejected earlier cannot affect
    // this one.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* put = out;
    size_t outLeft = sizeof(out);
    // Counts as rejected if iconv fails or leaves input over. The 16 bytes of output are ample for
    // the single characters passed in here.
    if (iconv(m_cd, &in, &inLeft, &put, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
      return std::string();
    }
    return std::string(out, sizeof(out) - outLeft);
  }

 private:
  iconv_t m_cd;
};

// Low byte first, as UTF-16LE wants it: U+3042 becomes 42 30.
std::string Utf16Bytes(char16_t unit) {
  return std::string{static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
}

// Returns 0 for anything but exactly one unit, so an input that glibc rejected reads as unmapped.
// The casts to unsigned char keep bytes from 80 up from being sign-extended.
char16_t UnitOf(const std::string& utf16) {
  if (utf16.size() != 2) {
    return 0;
  }
  return static_cast<char16_t>(static_cast<unsigned char>(utf16[0]) |
                               static_cast<unsigned char>(utf16[1]) << 8);
}

TEST(JISTablesTest, TellingEntriesHold) {
  struct Forward {
    unsigned code;
    char16_t unit;
  };
  // Codes up to FF stand for single bytes, the larger ones for row and cell, both counted from 21.
  // Row 7F runs from 7F21 to 7F7E, 94 cells, and so from U+E000 to U+E05D.
  const Forward forward[] = {
      {0x2121, 0x3000}, {0x2140, 0xFF3C}, {0x2422, 0x3042}, {0x3021, 0x4E9C}, {0x2D21, 0x2460},
      {0x7F21, 0xE000}, {0x7F7E, 0xE05D}, {0x0080, 0x0080}, {0x00A0, 0xF8F0}, {0x00A1, 0xFF61},
      {0x00DF, 0xFF9F}, {0x00FD, 0xF8F1}, {0x00FF, 0xF8F3}, {0x0041, 0x0041}, {0x2221, 0x25C6},
  };
  for (const Forward& f : forward) {
    EXPECT_EQ(JISToUnicode(f.code), f.unit) << std::hex << f.code;
  }
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    EXPECT_EQ(JISToUnicode(byte), byte);
  }
  // This direction is not the exact inverse: the yen sign goes to 5C, but 5C decodes to the
  // backslash, as the loop above checks.
  EXPECT_EQ(UnicodeToJIS(0x00A5), 0x5Cu);
  EXPECT_EQ(UnicodeToJIS(0x2015), 0x213Du);
  EXPECT_EQ(UnicodeToJIS(0xFF61), 0xA1u);
  EXPECT_EQ(UnicodeToJIS(0xE000), 0x7F21u);
  EXPECT_EQ(UnicodeToJIS(0xF8F0), 0xA0u);
  EXPECT_EQ(JISToUnicode(0x2F21), 0);  // an empty row
  // A code beyond 16 bits gives 0, the same answer as an unmapped one, and must not index past the
  // tables.
  EXPECT_EQ(JISToUnicode(0x10000), 0);
}

TEST(JISTablesTest, SizesAreThoseOfGlibcPlusTheHandEntries) {
  // glibc's CP932 gives 9604 two-byte codes (6962 of them in rows 0x21-0x74,
  // 94 in row 0x7F) and 190 single bytes; 5 single bytes are added by hand.
  unsigned forward = 0;
  unsigned mainRows = 0;
  // Starts at 1 because 0 maps to 0 and cannot be told from an unmapped code.
  for (unsigned code = 1; code <= 0xFFFF; ++code) {
    if (JISToUnicode(code) != 0) {
      ++forward;
      mainRows += code >= 0x2100 && code < 0x7500;
    }
  }
  // 9604 + 190 + 5 = 9799. The 190 single bytes are 127 from 01 to 7F and 63 from A1 to DF; the
  // five added ones are 80, A0, FD, FE and FF.
  EXPECT_EQ(forward, 9799u);
  EXPECT_EQ(mainRows, 6962u);
  unsigned reverse = 0;
  for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
    reverse += UnicodeToJIS(static_cast<char16_t>(unit)) != 0;
  }
  // Fewer than the codes, because some characters have several codes and the reverse table holds
  // one for each unit.
  EXPECT_EQ(reverse, 9410u);
}

TEST(ShiftJISTest, EdgeCases) {
  EXPECT_EQ(Decode(DecodeShiftJIS, "\x82\xA0"), u"\x3042");
  EXPECT_EQ(Decode(DecodeShiftJIS, "\xA1"), u"\xFF61");
  EXPECT_EQ(Decode(DecodeShiftJIS, "ab\x81"), u"ab?");        // a lead byte at the end
  // The byte 30 is below 40, the lowest trail byte, so the lead alone becomes a question mark and
  // the digit is decoded by itself. The literal is split to keep the 0 out of the escape.
  EXPECT_EQ(Decode(DecodeShiftJIS, "\x82" "0"), u"?0");        // no valid trail: kept
  EXPECT_EQ(Decode(DecodeShiftJIS, "\x82\n"), u"?\n");
  // Here the trail byte is valid, so the pair is consumed as a whole and gives one question mark,
  // not two.
  EXPECT_EQ(Decode(DecodeShiftJIS, "\x85\x40"), u"?");          // an unmapped code
  EXPECT_EQ(Decode(DecodeShiftJIS, "\x80\xA0\xFD\xFE\xFF"), u"\x0080\xF8F0\xF8F1\xF8F2\xF8F3");
  EXPECT_EQ(Decode(DecodeShiftJIS, "\xFA\x40\xF0\x40"), u"\x2170\xE000");
  EXPECT_EQ(Encode(EncodeShiftJIS, u"\x3042"), "\x82\xA0");
  EXPECT_EQ(Encode(EncodeShiftJIS, u"a\xFF61\x00A5\x4E00"), "a\xA1\x5C\x88\xEA");
  // Works unit by unit: a character without a code and a lone surrogate give one question mark
  // each.
  EXPECT_EQ(Encode(EncodeShiftJIS, u"\x0100\xD83D"), "??");
  // Length -1 takes the terminator; a two-byte code never is cut.
  char out[4] = {1, 1, 1, 1};
  // Two bytes for the character and one for the terminator make 3.
  EXPECT_EQ(EncodeShiftJIS(u"\x3042", -1, out, 4), 3u);
  EXPECT_EQ(out[2], 0);
  // After the a one byte is free, too few for the next code, so the coder stops and returns 1.
  EXPECT_EQ(EncodeShiftJIS(u"a\x3042", 2, out, 2), 1u);
  char16_t units[2];
  // With an output buffer the return value is the number of units written, not the number the
  // whole text would need.
  EXPECT_EQ(DecodeShiftJIS(reinterpret_cast<const unsigned char*>("\x82\xA0\x82\xA2"), -1, units, 1),
            1u);
  EXPECT_EQ(units[0], 0x3042);
}

TEST(ShiftJISTest, EveryCodeAgreesWithGlibcAndRoundTrips) {
  Glibc toUnicode("UTF-16LE", "CP932");
  Glibc fromUnicode("CP932", "UTF-16LE");
  unsigned mapped = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // Bytes A0 to DF stand alone in Shift_JIS and are not lead bytes.
    if (lead >= 0xA0 && lead < 0xE0) {
      continue;
    }
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      // 7F is not a trail byte; the trail range has a gap there.
      if (trail == 0x7F) {
        continue;
      }
      std::string code{static_cast<char>(lead), static_cast<char>(trail)};
      char16_t expected = UnitOf(toUnicode(code));
      std::u16string decoded = Decode(DecodeShiftJIS, code);
      ASSERT_EQ(decoded.size(), 1u);
      // Where glibc has no character, the decoder must give its question mark instead of a mapping
      // of its own.
      if (expected == 0) {
        EXPECT_EQ(decoded[0], u'?') << std::hex << lead << trail;
        continue;
      }
      ++mapped;
      EXPECT_EQ(decoded[0], expected) << std::hex << lead << trail;
      // Back to the code that glibc prefers for that character.
      EXPECT_EQ(Encode(EncodeShiftJIS, decoded), fromUnicode(Utf16Bytes(expected)))
          << std::hex << lead << trail;
    }
  }
  // Guards against a loop that passes because it compared too little, and matches the two-byte
  // count in the table test.
  EXPECT_EQ(mapped, 9604u);
  for (unsigned byte = 0xA1; byte <= 0xDF; ++byte) {
    std::string code(1, static_cast<char>(byte));
    EXPECT_EQ(Decode(DecodeShiftJIS, code)[0], UnitOf(toUnicode(code)));
    // The half-width katakana have one code each, so they come back as the same byte.
    EXPECT_EQ(Encode(EncodeShiftJIS, Decode(DecodeShiftJIS, code)), code);
  }
}

TEST(ShiftJISTest, EveryMappedUnitComesBack) {
  // Units whose code decodes to another character are the best-fit entries.
  unsigned bestFit = 0;
  for (unsigned value = 0x80; value <= 0xFFFF; ++value) {
    char16_t unit = static_cast<char16_t>(value);
    if (UnicodeToJIS(unit) == 0) {
      continue;
    }
    std::u16string back = Decode(DecodeShiftJIS, Encode(EncodeShiftJIS, std::u16string(1, unit)));
    ASSERT_EQ(back.size(), 1u);
    if (back[0] != unit) {
      ++bestFit;
      // A best-fit unit must share its code with the character it turns into: U+00A5 is encoded as
      // 5C, which decodes to U+005C, and both have the code 5C.
      EXPECT_EQ(UnicodeToJIS(back[0]), UnicodeToJIS(unit)) << std::hex << value;
    }
  }
  // U+00A2, U+00A3, U+00A5, U+00AC, U+2014, U+2016, U+203E, U+2212, U+301C.
  EXPECT_EQ(bestFit, 9u);
}

TEST(EUCJPTest, EdgeCases) {
  EXPECT_EQ(Decode(DecodeEUCJP, "\xA4\xA2"), u"\x3042");
  // 8E announces a single-byte katakana, whose own byte follows.
  EXPECT_EQ(Decode(DecodeEUCJP, "\x8E\xA1"), u"\xFF61");
  // Unlike in Shift_JIS, a lone high byte at the end passes through as the unit of the same value.
  EXPECT_EQ(Decode(DecodeEUCJP, "a\xA4"), u"a\x00A4");  // a lone byte at the end
  EXPECT_EQ(Decode(DecodeEUCJP, "\xA4" "A"), u"?A");    // the ASCII byte is kept
  EXPECT_EQ(Decode(DecodeEUCJP, "\x8E" "A"), u"?A");
  // Without their high bits these bytes are 00 and 41, which would look up the letter A; the
  // decoder has to refuse that pair.
  EXPECT_EQ(Decode(DecodeEUCJP, "\x80\xC1"), u"?");     // no ASCII through two bytes
  EXPECT_EQ(Decode(DecodeEUCJP, "\xA4\x90"), u"?");
  // FF A1 is row 7F, cell 21, the first user-defined character; F9 A1 lies in row 79.
  EXPECT_EQ(Decode(DecodeEUCJP, "\xFF\xA1\xF9\xA1"), u"\xE000\x7E8A");
  EXPECT_EQ(Encode(EncodeEUCJP, u"\xFF61"), "\x8E\xA1");
  EXPECT_EQ(Encode(EncodeEUCJP, u"\x3042z\xE000"), "\xA4\xA2z\xFF\xA1");
  // A character of the user-defined rows beyond 0x7F and one mapped to a
  // single byte have no code; one of the NEC-selected rows keeps its code.
  EXPECT_EQ(Encode(EncodeEUCJP, u"\xE05E\x00A5\x0100"), "???");
  EXPECT_EQ(Encode(EncodeEUCJP, u"\x9AD9"), "\xFC\xE2");
  char out[2];
  // One byte of room cannot take a two-byte code, so nothing is written.
  EXPECT_EQ(EncodeEUCJP(u"\x3042", 1, out, 1), 0u);
}

TEST(EUCJPTest, EveryCodeAgreesWithGlibcAndRoundTrips) {
  // glibc's EUC-JP-MS puts rows 0x79-0x7C into the private-use area, while
  // code page 932 holds its NEC-selected characters there.
  Glibc toUnicode("UTF-16LE", "EUC-JP-MS");
  unsigned both = 0;
  for (unsigned high = 0xA1; high <= 0xFE; ++high) {
    for (unsigned low = 0xA1; low <= 0xFE; ++low) {
      std::string code{static_cast<char>(high), static_cast<char>(low)};
      std::u16string decoded = Decode(DecodeEUCJP, code);
      ASSERT_EQ(decoded.size(), 1u);
      char16_t expected = UnitOf(toUnicode(code));
      // Codes that the decoder does not map are passed over here; the count after the loops makes
      // sure that enough remain.
      if (decoded[0] == u'?') {
        continue;
      }
      // Lead bytes F9 to FC are rows 79 to 7C once the high bit is removed, the rows where the two
      // mappings differ.
      if (expected != 0 && (high < 0xF9 || high > 0xFC)) {
        ++both;
        EXPECT_EQ(decoded[0], expected) << std::hex << high << low;
      }
      // Clearing the high bits gives the table code, A4 A2 becoming 2422. A character with several
      // codes returns to the one in the reverse table, so the round trip is asked of that code
      // alone.
      if (UnicodeToJIS(decoded[0]) == ((high & 0x7F) << 8 | (low & 0x7F))) {
        EXPECT_EQ(Encode(EncodeEUCJP, decoded), code) << std::hex << high << low;
      }
    }
  }
  // The same number as the mapped codes in rows 21 to 74 of the table test.
  EXPECT_EQ(both, 6962u);
  for (unsigned byte = 0xA1; byte <= 0xDF; ++byte) {
    std::string code{static_cast<char>(0x8E), static_cast<char>(byte)};
    EXPECT_EQ(Decode(DecodeEUCJP, code)[0], UnitOf(toUnicode(code)));
    EXPECT_EQ(Encode(EncodeEUCJP, Decode(DecodeEUCJP, code)), code);
  }
}

}  // namespace
