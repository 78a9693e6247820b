// The scanner and the usage matcher as the script classes "StringParser" and
// "UsageMatcher" drive them: the input is a usage pattern and a text
// (separated by a 0 byte; a 0xFE byte followed by two bytes stands for one
// 16-bit unit, so texts reach beyond ASCII). The pattern is compiled, then
// matched at every token of the text with captures (absent ones as null
// entries), searched for with each stepping kind, and the text is read by
// the script readers: number lists with separators, CSV lines with the
// scripts' quoting rule, tokens, terms and lines. Every reader ends inside
// the text and every search ends.
//
//   scripts/fuzz.sh palimor_string_parser -max_total_time=300
// (with ZORVIK_ENGINE_HEAP=1 on the engine heap).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_parser_error.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_usage_matcher.h"
#include "fuzz/fuzz_check.h"

using SSystem::SString;
using SSystem::SStringParser;
using SSystem::SUsageMatcher;

namespace {

// Units of bytes from at up to a 0 byte (consumed) or the end.
std::vector<char16_t> Units(const uint8_t* data, size_t size, size_t& at) {
  std::vector<char16_t> units;
  while (at < size && data[at] != 0) {
    if (data[at] == 0xFE && at + 2 < size) {
      units.push_back(static_cast<char16_t>(data[at + 1] | data[at + 2] << 8));
      at += 3;
      continue;
    }
    units.push_back(data[at++]);
  }
  ++at;
  return units;
}

void MatchEverywhere(SUsageMatcher& matcher, SStringParser& text) {
  SSystem::SParserErrorLogger logger;
  text.SetIndex(0);
  while (!text.IsAtEnd()) {
    unsigned at = text.GetIndex();
    SSystem::SObjectArray<SString> captures;
    if (matcher.MatchCompiled(&text, &captures, &logger) == 0) {
      FUZZ_CHECK(text.GetIndex() >= at && text.GetIndex() <= text.GetTextLength());
    } else {
      FUZZ_CHECK(text.GetIndex() == at);
    }
    for (SString* capture : captures) {
      FUZZ_CHECK(capture == nullptr || capture->GetLength() <= text.GetTextLength());
    }
    text.SetIndex(at);
    text.PassToken();
    text.PassSpace();
    if (text.GetIndex() == at) {
      text.SetIndex(at + 1);
    }
  }
}

void ReadLists(SStringParser& text, int flags) {
  text.SetIndex(0);
  while (!text.IsAtEnd()) {
    unsigned at = text.GetIndex();
    int64_t numbers[8];
    double reals[8];
    text.ParseIntegerArray(numbers, 8, flags, u",;");
    text.ParseHexIntegerArray(numbers, 3, nullptr);
    text.ParseNumberArray(reals, 8, flags, u",");
    SSystem::SObjectArray<SString> values;
    text.ParseCommaSeparatedValues(values, SStringParser::csvQuotedNeedsComma);
    FUZZ_CHECK(text.GetIndex() <= text.GetTextLength());
    if (text.GetIndex() == at) {
      text.PassToken();
      if (text.GetIndex() == at) {
        text.SetIndex(at + 1);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 14) {
    return 0;
  }
  int flags = data[0] & 0x1F;
  size_t at = 1;
  std::vector<char16_t> pattern = Units(data, size, at);
  std::vector<char16_t> body = Units(data, size, at);
  pattern.push_back(0);

  SStringParser text;
  text.AttachString(body.data(), static_cast<int>(body.size()));
  SUsageMatcher matcher;
  matcher.SetAbsentCapturesNull((flags & 1) != 0);
  SSystem::SParserErrorLogger errors;
  matcher.CompileUsage(pattern.data(), &errors);
  MatchEverywhere(matcher, text);
  for (int kind : {SUsageMatcher::elementToken, SUsageMatcher::elementString, SUsageMatcher::elementExpression}) {
    text.SetIndex(0);
    int found = matcher.FindUsage(&text, kind);
    FUZZ_CHECK(found >= -1 && found <= static_cast<int>(text.GetTextLength()) && text.GetIndex() == 0);
  }
  ReadLists(text, flags);

  SString out;
  text.SetIndex(0);
  while (!text.IsAtEnd()) {
    unsigned before = text.GetIndex();
    char16_t closed = 0;
    text.GetStringTerm(flags);
    text.GetExpression(u";)", flags, &closed);
    text.HasToComeToken(u"=");
    text.GetLine(out);
    FUZZ_CHECK(text.GetIndex() <= text.GetTextLength());
    if (text.GetIndex() == before) {
      text.SetIndex(before + 1);
    }
  }
  return 0;
}
