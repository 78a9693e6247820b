// Compiles an arbitrary usage pattern and matches and searches an arbitrary
// line with it (the input's bytes taken in pairs as UTF-16, the first pair
// saying where the pattern ends): no crash, no hang, and the index is where
// the matcher promises.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 13) {
    return 0;
  }
  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  size_t split = 1 + (units[0] % units.size());
  std::vector<char16_t> pattern(units.begin() + 1, units.begin() + static_cast<long>(split));
  for (char16_t& unit : pattern) {
    unit = unit == 0 ? u' ' : unit;  // the pattern is a zero-terminated text
  }
  pattern.push_back(0);
  SStringParser line;
  line.AttachString(units.data() + split, static_cast<int>(units.size() - split));

  SUsageMatcher matcher;
  SSystem::SParserErrorLogger logger;
  SSystem::SObjectArray<SString> captures;
  int result = matcher.Match(&line, pattern.data(), &captures, &logger);
  if (result != 0) {
    FUZZ_CHECK(line.GetIndex() == 0);
  }
  FUZZ_CHECK(line.GetIndex() <= line.GetTextLength());
  for (const SString* capture : captures) {
    FUZZ_CHECK(capture->GetLength() <= line.GetTextLength());
  }
  line.SetIndex(0);
  for (int step : {SUsageMatcher::stepToken, SUsageMatcher::stepExpression}) {
    int position = matcher.FindCompiled(&line, step);
    FUZZ_CHECK(position >= -1 && position <= static_cast<int>(line.GetTextLength()));
    FUZZ_CHECK(line.GetIndex() == 0);
  }
  if (line.GetTextLength() > 2) {
    line.SetIndex(1);
    int again = matcher.MatchCompiled(&line, nullptr, nullptr);
    FUZZ_CHECK(again != 0 ? line.GetIndex() == 1 : line.GetIndex() >= 1);
  }
  return 0;
}
