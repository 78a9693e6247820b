// Number lists of the XML model file.
#include "common/zorvikgl/render3d/s3d_xml_number_list.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ZorvikGL {

// Converts between UTF-16 list text and numbers in both directions, and holds the primitive names
// in a table closed by a null name. All reading runs through ParseList, which takes a token from
// NextToken and gives it to a converter; the first token refused ends the list, and the values
// before it stay in the output. The matrix reader builds on the real list and the real array
// writer on AppendReal. No state is kept between calls.
const SSystem::SXMLDocument::NAMED_VALUE g_s3dPrimitiveTypeNames[] = {
    {u"point", 0}, {u"line", 2}, {u"triangle", 4}, {nullptr, 0}};

namespace {

// The no-break space (0xA0) and the byte order mark (0xFEFF) separate numbers too.
bool IsListSpace(char16_t unit) { return unit <= 32 || unit == 0xA0 || unit == 0xFEFF; }

// The next token of a list: white space skipped, then the run of units
// that may belong to a number (at most 63); empty at the end, at a comma or
// at anything else.
const char16_t* NextToken(const char16_t* text, char (&token)[64], size_t& length, bool hex) {
  // The terminator is tested first because IsListSpace(0) is true; without that test the loop
  // would run past the end of the text.
  while (*text != 0 && IsListSpace(*text)) {
    ++text;
  }
  length = 0;
  // No terminator is written to token, so converters must go by length.
  for (; *text != 0 && length + 1 < sizeof(token); ++text) {
    const char16_t unit = *text;
    const bool digit = unit >= u'0' && unit <= u'9';
    const bool hexLetter = (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
    const bool real = unit == u'+' || unit == u'-' || unit == u'.' || unit == u'e' || unit == u'E';
    if (!digit && !(hex ? hexLetter : real)) {
      break;
    }
    token[length++] = char(unit);
  }
  return text;
}

// Appends to out without clearing it. "1 2,3" yields 1 and 2 and returns 2: after the 2 the text
// stands at the comma, which gives an empty token. A null text yields 0.
template <class T, class Convert>
size_t ParseList(const char16_t* text, size_t max, std::vector<T>& out, bool hex, Convert convert) {
  size_t count = 0;
  char token[64];
  size_t length = 0;
  while (text != nullptr && count < max) {
    text = NextToken(text, token, length, hex);
    T value{};
    if (length == 0 || !convert(token, length, value)) {
      break;
    }
    out.push_back(value);
    ++count;
  }
  return count;
}

}  // namespace

size_t ParseRealList(const char16_t* text, size_t max, std::vector<float>& out) {
  return ParseList(text, max, out, false, [](const char* token, size_t length, float& value) {
    // std::from_chars takes no leading plus, so it is stepped over here.
    const char* begin = token[0] == '+' ? token + 1 : token;
    double real = 0.0;
    const auto [end, error] = std::from_chars(begin, token + length, real);
    value = float(real);
    // The whole token must be used up: "1-2" is cut as one token, conversion stops after the 1,
    // and the token is refused.
    return error == std::errc() && end == token + length;
  });
}

size_t ParseDecimalList(const char16_t* text, size_t max, std::vector<uint32_t>& out) {
  return ParseList(text, max, out, false, [](const char* token, size_t length, uint32_t& value) {
    // A sign, a fraction or a value above 4294967295 fails here and ends the list, so "1.5" does
    // not pass as 1.
    const auto [end, error] = std::from_chars(token, token + length, value);
    return error == std::errc() && end == token + length;
  });
}

size_t ParseHexList(const char16_t* text, size_t max, std::vector<uint32_t>& out) {
  return ParseList(text, max, out, true, [](const char* token, size_t length, uint32_t& value) {
    // Digits come without a prefix, in either case; a value that needs more than 32 bits ends the
    // list.
    const auto [end, error] = std::from_chars(token, token + length, value, 16);
    return error == std::errc() && end == token + length;
  });
}

// Reads into a temporary vector, so matrix never ends up half filled: fifteen numbers or a null
// text give the identity.
void ParseMatrixText(const char16_t* text, float (&matrix)[16]) {
  std::vector<float> values;
  if (ParseRealList(text, 16, values) == 16) {
    std::copy(values.begin(), values.end(), matrix);
    return;
  }
  for (int k = 0; k < 16; ++k) {
    // The diagonal of a 4 × 4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
    matrix[k] = k % 5 == 0 ? 1.0f : 0.0f;
  }
}

// Scales the magnitude to a mantissa from 1 up to 10 and counts the steps: 1234.5 is divided by
// 1000 and written as 1.23450000e+3. Zero and values from 1 up to 10 skip both loops and get no
// exponent.
void AppendReal(std::u16string& out, float value) {
  double a = std::isfinite(value) ? double(value) : 0.0;
  if (a < 0.0) {
    out += u'-';
    a = -a;
  }
  int exponent = 0;
  double mantissa = a;
  if (a >= 10.0) {
    double power = 1.0;
    while (exponent < 99 && power * 10.0 <= a) {
      power *= 10.0;
      ++exponent;
    }
    mantissa = a / power;
  } else if (a > 0.0 && a < 1.0) {
    double power = 1.0;
    // Multiplies by growing powers until the product reaches 1: 0.03125 needs two steps and
    // becomes 3.12500000e-2. Even the smallest float gets there well before 99.
    for (int k = 1; k <= 99; ++k) {
      power *= 10.0;
      exponent = -k;
      if (power * a >= 1.0) {
        break;
      }
    }
    mantissa = power * a;
  }
  // Rounding to one integer first lets a carry reach the digit before the point; 1.2345 becomes
  // 123450000, split into 1 and 23450000.
  const auto scaled = static_cast<uint64_t>(mantissa * 1e8 + 0.5);
  char text[48];
  int length = std::snprintf(text, sizeof(text), "%llu.%08llu", static_cast<unsigned long long>(scaled / 100000000),
                             static_cast<unsigned long long>(scaled % 100000000));
  if (exponent != 0) {
    length += std::snprintf(text + length, sizeof(text) - size_t(length), "e%c%d", exponent > 0 ? '+' : '-',
                            exponent > 0 ? exponent : -exponent);
  }
  out.append(text, text + length);
}

// A perLine of 0 keeps everything on one line. Five values with perLine 2 give lines of 2, 2 and
// 1, the last without a line break.
std::u16string FormatRealArray(const float* values, size_t count, size_t perLine) {
  std::u16string out;
  out.reserve(count * 16);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) {
      out += perLine != 0 && i % perLine == 0 ? u'\n' : u' ';
    }
    AppendReal(out, values[i]);
  }
  // The loop writes separators before values, so a full last line gets its break here.
  if (perLine != 0 && count != 0 && count % perLine == 0) {
    out += u'\n';
  }
  return out;
}

// Unlike FormatRealArray, the separator follows each value, the last one included.
std::u16string FormatIndexList(const uint32_t* values, size_t count) {
  std::u16string out;
  out.reserve(count * 8);
  char text[16];
  for (size_t i = 0; i < count; ++i) {
    const int length = std::snprintf(text, sizeof(text), "%u", values[i]);
    out.append(text, text + length);
    out += (i + 1) % 9 == 0 ? u'\n' : u' ';
  }
  return out;
}

// words must hold 2 * pairs entries. 0xFF8000 and 0 give "FF8000 000000"; a word with its top byte
// in use takes up to eight digits, which still fits text.
std::u16string FormatColorPairs(const uint32_t* words, size_t pairs) {
  std::u16string out;
  char text[32];
  for (size_t i = 0; i < pairs; ++i) {
    const int length = std::snprintf(text, sizeof(text), "%06X %06X", words[2 * i], words[2 * i + 1]);
    out.append(text, text + length);
    out += (i + 1) % 4 == 0 ? u'\n' : u' ';
  }
  return out;
}

}  // namespace ZorvikGL
