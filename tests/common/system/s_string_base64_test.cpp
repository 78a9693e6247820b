// SString Base64: the standard vectors, blanks between groups, strict padding.
#include "common/system/s_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using SSystem::SArray;
using SSystem::SString;

// Returns the bytes even when decoding fails, so callers can check what came before the fault. The
// string is built with a length because decoded bytes may be zero.
std::string Decoded(const char16_t* text, int* result) {
  SArray<unsigned char> out;
  *result = SString::DecodeBase64(out, text);
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength());
}

TEST(SStringBase64Test, StandardVectorsBothWays) {
  struct Case {
    const char* data;
    const char16_t* text;
  };
  const Case cases[] = {
      {"", u""},         {"f", u"Zg=="},         {"fo", u"Zm8="},         {"foo", u"Zm9v"},
      {"foob", u"Zm9vYg=="}, {"fooba", u"Zm9vYmE="}, {"foobar", u"Zm9vYmFy"},
      {"abc", u"YWJj"},  {"a", u"YQ=="},
  };
  for (const Case& c : cases) {
    SString text;
    text.EncodeBase64(c.data, static_cast<unsigned>(std::string(c.data).size()));
    EXPECT_EQ(text.Compare(c.text), 0) << c.data;
    // The buffer must have room for at least one unit beyond the text.
    EXPECT_GE(text.GetLimit(), text.GetLength() + 1);
    int result = -1;
    EXPECT_EQ(Decoded(c.text, &result), c.data);
    EXPECT_EQ(result, 0) << c.data;
  }
  // The first three bytes split into the sextets 62, 63, 62, 63, which gives "+/+/" and so covers
  // both symbols of the alphabet. The two bytes left over make "ABA" and one pad.
  const unsigned char all[] = {0xFB, 0xFF, 0xBF, 0x00, 0x10};
  SString text;
  text.EncodeBase64(all, 5);
  EXPECT_EQ(text.Compare(u"+/+/ABA="), 0);
}

TEST(SStringBase64Test, BlanksBetweenGroupsOnly) {
  struct Case {
    const char16_t* text;
    int result;
    const char* data;  // the bytes decoded, also those before a fault
  };
  // Result 1 means a fault. Whole groups before it stay in the output, but the faulty group adds
  // nothing: "YWJjYW" gives "abc" and no byte for "YW".
  const Case cases[] = {
      {u" YWJj", 0, "abc"},
      {u"YWJj\r\nYWJj\t ", 0, "abcabc"},
      {u"YW Jj", 1, ""},          // a blank inside a group
      {u"YWJjYW", 1, "abc"},      // the text ends inside a group
      {u"YWJj!WJj", 1, "abc"},
      {u"YQ==", 0, "a"},
      {u"YQ== \n", 0, "a"},
  };
  for (const Case& c : cases) {
    int result = -1;
    EXPECT_EQ(Decoded(c.text, &result), c.data);
    EXPECT_EQ(result, c.result);
  }
}

TEST(SStringBase64Test, PaddingOnlyAtTheEndOfTheFinalGroup) {
  struct Case {
    const char16_t* text;
    const char* data;
  };
  // A padded group must be the last: "YWI=YWJj" keeps "ab" and then fails. In "YWJj=" the extra
  // sign opens a new group, where padding cannot stand first.
  const Case cases[] = {
      {u"=WJj", ""},       {u"Y=Jj", ""},        {u"YW=j", ""},      {u"Y===", ""},
      {u"====", ""},       {u"YQ==YWJj", "a"},   {u"YWI=YWJj", "ab"}, {u"YWJj=", "abc"},
      {u"YQ=", ""},
  };
  for (const Case& c : cases) {
    // Starts at 0 because failure is expected here, so a result never written would show.
    int result = 0;
    EXPECT_EQ(Decoded(c.text, &result), c.data) << SString(c.text).GetMultiByte();
    EXPECT_EQ(result, 1) << SString(c.text).GetMultiByte();
  }
}

TEST(SStringBase64Test, ExplicitLengthAndNull) {
  SArray<unsigned char> out;
  // The length limits the reading to the first of two groups, hence 3 bytes and not 6.
  EXPECT_EQ(SString::DecodeBase64(out, u"YWJjYWJj", 4), 0);
  EXPECT_EQ(out.GetLength(), 3u);
  // A null text with length -1 counts as empty and succeeds. The 3 bytes from the call before are
  // gone, so the output is replaced, not appended to.
  EXPECT_EQ(SString::DecodeBase64(out, nullptr, -1), 0);
  EXPECT_EQ(out.GetLength(), 0u);
  std::string data(1000, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    // Since 7 is odd, each run of 256 steps yields every byte value once, zero included. The 1000
    // bytes leave one over after 333 groups, so the text also ends in padding.
    data[i] = static_cast<char>(i * 7 + 3);
  }
  SString text;
  text.EncodeBase64(data.data(), 1000);
  EXPECT_EQ(SString::DecodeBase64(out, text), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetLength()), data);
}

}  // namespace
