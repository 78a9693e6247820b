// Tokenising 10 MB of script-like text with the string parser against a plain
// hand-written scanner, and reading numbers against std::from_chars.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <type_traits>

#include "common/system/s_string_parser.h"

namespace {

using SSystem::SString;
using SSystem::SStringParser;

// Statements of a small script language: assignments, calls, strings,
// numbers, comments and indentation, about 10 MB in UTF-16 units.
const std::u16string& ScriptText() {
  // Runs several scanners over the same generated script text, and two number readers over the
  // same million values. The inputs are function-local statics built on first use from fixed
  // seeds, so they are the same for every benchmark in the process, and building them stays
  // outside the timed loops. Each parser loop attaches the text anew, because the pass before has
  // used it up, and then goes on until the parser reports the end. Text results are given in
  // bytes, two per UTF-16 unit, and number results in items.
  static const std::u16string text = [] {
    const char16_t* names[] = {u"count", u"position_x", u"velocity", u"player", u"enemy_list",
                               u"i", u"result", u"表示名", u"timer", u"frame"};
    const char16_t* operators[] = {u" = ", u" += ", u" == ", u" <= ", u" && ", u" -> ", u" * "};
    std::mt19937 random(7);
    std::u16string out;
    out.reserve(5u << 20);
    // Counted in UTF-16 units: 5 << 20 is 5,242,880 units or 10,485,760 bytes. Whole statements
    // are added, so the text ends slightly above that.
    while (out.size() < (5u << 20)) {
      out += u"\t";
      // The divisors here and below must equal the array lengths, ten names and seven operators.
      out += names[random() % 10];
      out += operators[random() % 7];
      out += u"call(";
      out += names[random() % 10];
      out += u", ";
      std::string number = std::to_string(random() % 100000);
      out.append(number.begin(), number.end());
      out += u", \"text ";
      out += names[random() % 10];
      out += u"\", 3.25e-2);";
      if (random() % 4 == 0) {
        out += u" // note";
      }
      out += u"\r\n";
    }
    return out;
  }();
  return text;
}

// The plain scanner: the same character classes, one branchy loop, no
// object around it.
bool PlainDelimiter(char16_t c) {
  if (c <= 0x20 || c == 0x7F) return true;
  if (c >= 0x80) return false;
  // The gaps between the ranges leave '?', '@' and '_' as word characters, so position_x stays one
  // token. '.' and '-' do delimit: 3.25e-2 becomes the five tokens 3, ., 25e, - and 2.
  return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'>') || (c >= u'[' && c <= u'^') ||
         c == u'`' || (c >= u'{' && c <= u'~');
}

// These characters stand alone as tokens and also end a run of other delimiters: "+=" is one
// token, but "->" is two, as '>' is in this list.
bool PlainSpecial(char16_t c) {
  switch (c) {
    case u'"': case u'\'': case u'(': case u')': case u',': case u';':
    case u'<': case u'>': case u'[': case u']': case u'{': case u'}':
      return true;
    default:
      return false;
  }
}

void BM_PlainScanner(benchmark::State& state) {
  const std::u16string& text = ScriptText();
  for (auto _ : state) {
    size_t tokens = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
      char16_t c = text[i];
      // 0xA0 and 0xFEFF are skipped only where a token could start; PlainDelimiter counts them as
      // word characters, so inside a word they do not end it.
      if (c <= 0x20 || c == 0xA0 || c == 0xFEFF) {
        ++i;
        continue;
      }
      ++tokens;
      // The first character is consumed before its class is looked at, so every token moves the
      // scan forward.
      ++i;
      if (PlainSpecial(c)) {
        continue;
      }
      // A run of delimiters also has to stop at a blank, which PlainDelimiter accepts too; hence
      // the separate test against 0x20.
      if (PlainDelimiter(c)) {
        while (i < n && text[i] > 0x20 && PlainDelimiter(text[i]) && !PlainSpecial(text[i])) ++i;
      } else {
        while (i < n && !PlainDelimiter(text[i])) ++i;
      }
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_PlainScanner)->Unit(benchmark::kMillisecond);

// PassSpace and PassToken: scanning without copies.
void BM_ParserPassToken(benchmark::State& state) {
  const std::u16string& text = ScriptText();
  SStringParser parser;
  for (auto _ : state) {
    parser.AttachString(text.data(), static_cast<int>(text.size()));
    size_t tokens = 0;
    while (parser.PassSpace()) {
      parser.PassToken();
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_ParserPassToken)->Unit(benchmark::kMillisecond);

// GetToken: each token copied into one reused string.
void BM_ParserGetToken(benchmark::State& state) {
  const std::u16string& text = ScriptText();
  SStringParser parser;
  SString token;
  for (auto _ : state) {
    parser.AttachString(text.data(), static_cast<int>(text.size()));
    size_t tokens = 0;
    // No PassSpace here, unlike the other parser loops: GetToken gets past the blanks itself, and
    // tokenInvalid ends the text.
    while (parser.GetToken(token) != SStringParser::tokenInvalid) {
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_ParserGetToken)->Unit(benchmark::kMillisecond);

// Expression terms: quoted strings and bracketed groups passed whole.
void BM_ParserExpressionTerms(benchmark::State& state) {
  const std::u16string& text = ScriptText();
  SStringParser parser;
  for (auto _ : state) {
    parser.AttachString(text.data(), static_cast<int>(text.size()));
    size_t terms = 0;
    while (parser.PassSpace()) {
      parser.PassExpressionTerm(0);
      ++terms;
    }
    benchmark::DoNotOptimize(terms);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_ParserExpressionTerms)->Unit(benchmark::kMillisecond);

// One million numbers separated by spaces, as UTF-16 for the parser and as
// ASCII for std::from_chars.
struct NumberTexts {
  std::u16string integers16, reals16;
  std::string integers8, reals8;
};

const NumberTexts& Numbers() {
  static const NumberTexts texts = [] {
    NumberTexts t;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    for (int i = 0; i < 1000000; ++i) {
      // The shift leaves 44 bits, so values run from -2^42 to 3 * 2^42 - 1, about a quarter of
      // them negative. They average near 2^42, which puts the sum of a million at about 4.4e18,
      // within int64_t; many more numbers would overflow it.
      std::string integer = std::to_string(static_cast<int64_t>(random() >> 20) - (int64_t{1} << 42));
      char buffer[32];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, real(random), std::chars_format::general, 9).ptr;
      // to_chars writes no terminating null, so the string is built from the range it returned.
      std::string value(buffer, end);
      t.integers8 += integer + ' ';
      t.reals8 += value + ' ';
    }
    // The digits are plain ASCII, so widening each char gives the parser exactly the text
    // from_chars reads.
    t.integers16.assign(t.integers8.begin(), t.integers8.end());
    t.reals16.assign(t.reals8.begin(), t.reals8.end());
    return t;
  }();
  return texts;
}

// Reads the numbers of text with the parser (as Value) and sums them.
template <class Value>
void BM_ParserNumbers(benchmark::State& state, const std::u16string& text) {
  SStringParser parser;
  for (auto _ : state) {
    parser.AttachString(text.data(), static_cast<int>(text.size()));
    Value sum = 0;
    while (parser.PassSpace()) {
      if constexpr (std::is_integral_v<Value>) {
        sum += parser.NextInteger(SStringParser::numberDefault);
      } else {
        sum += parser.NextRealNumber(SStringParser::numberDefault);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  // Must match the count of numbers generated in Numbers().
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

template <class Value>
void BM_FromCharsNumbers(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    Value sum = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      Value value = 0;
      // The + 1 steps over the space after each number. The last number has one too, so p lands
      // exactly on end.
      p = std::from_chars(p, end, value).ptr + 1;
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

// The variable exists for its initializer, which registers the four benchmarks before main runs.
// Numbers() is called inside the lambdas, so the texts are built only if one of these benchmarks
// is run.
const bool kNumbersRegistered = [] {
  using benchmark::State;
  benchmark::RegisterBenchmark("BM_ParserNumbers/integers",
                               [](State& s) { BM_ParserNumbers<int64_t>(s, Numbers().integers16); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FromCharsNumbers/integers",
                               [](State& s) { BM_FromCharsNumbers<int64_t>(s, Numbers().integers8); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ParserNumbers/reals",
                               [](State& s) { BM_ParserNumbers<double>(s, Numbers().reals16); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FromCharsNumbers/reals",
                               [](State& s) { BM_FromCharsNumbers<double>(s, Numbers().reals8); })
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
