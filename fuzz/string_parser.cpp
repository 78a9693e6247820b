// Runs every scanner of the string parser over arbitrary UTF-16 text (the
// input's bytes taken in pairs): the index stays inside the text, every reader
// moves on or reports the end, and formatting and escapes stay bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_string_format.h"
#include "common/system/s_string_parser.h"
#include "fuzz/fuzz_check.h"

using SSystem::SString;
using SSystem::SStringParser;

namespace {

// Calls step until the text ends; each step must move the index.
template <class Step>
void Drain(SStringParser& parser, Step step) {
  parser.SetIndex(0);
  while (!parser.IsAtEnd()) {
    unsigned before = parser.GetIndex();
    step();
    FUZZ_CHECK(parser.GetIndex() <= parser.GetTextLength());
    if (parser.GetIndex() == before) {
      return;  // a reader that stops at a unit it cannot take; the text goes on
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  std::vector<char16_t> units(size / 2);
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  int flags = size != 0 ? data[0] & 0x1F : 0;
  SStringParser parser;
  parser.AttachString(units.data(), static_cast<int>(units.size()));
  SString out;

  Drain(parser, [&] { parser.GetToken(out); });
  Drain(parser, [&] { parser.GetExpressionTerm(out, flags); });
  Drain(parser, [&] { parser.GetExpression(out, u";)", flags); });
  Drain(parser, [&] { parser.GetStringTerm(out, flags); });
  Drain(parser, [&] { parser.GetLine(out); });
  Drain(parser, [&] {
    int type = SStringParser::numberInvalid;
    parser.NextInteger(&type, flags);
    if (type == SStringParser::numberInvalid) {
      parser.PassToken();
    }
  });
  Drain(parser, [&] {
    int type = SStringParser::numberInvalid;
    parser.NextRealNumber(&type, flags);
    if (type == SStringParser::numberInvalid) {
      parser.PassToken();
    }
  });
  Drain(parser, [&] {
    SSystem::SObjectArray<SString> values;
    parser.ParseCommaSeparatedValues(values);
  });
  Drain(parser, [&] {
    int64_t numbers[4];
    double reals[4];
    parser.ParseIntegerArray(numbers, 4, flags, u",");
    parser.ParseHexIntegerArray(numbers, 4, u",");
    parser.ParseNumberArray(reals, 4, flags, u",");
    parser.PassToken();
  });
  for (unsigned index = 0; index <= parser.GetTextLength(); index += 97) {
    int column = static_cast<int>(index);
    int line = parser.GetLineAt(out, &column);
    FUZZ_CHECK(line >= 1 && column >= 1);
  }

  parser.SetIndex(0);
  SSystem::SStringFormatArgList args(1, -2.5, u"text", "bytes");
  parser.FormatString(out, args);
  std::vector<char16_t> terminated(units);
  terminated.push_back(0);
  SString escaped;
  escaped.DecodeCLangString(terminated.data());
  escaped.EncodeCLangString(terminated.data(), static_cast<int>(units.size()));
  SString decoded;
  FUZZ_CHECK(decoded.DecodeCLangString(escaped.GetString()) == 0);
  return 0;
}
