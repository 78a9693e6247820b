// SSystem::SString: reading and writing numbers.
#include "common/system/s_string.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

// Converts between an SString's units and numbers in both directions. AsInteger and AsReal skip
// units up to 0x20, stop at the first unit they cannot accept and still return the value read so
// far, so trouble shows only in the optional error flag. The From methods replace the text and
// return the string itself. FromReal uses FromInteger for its integer part and exponent, and
// AppendFixedDigits when 64 bits are too few. Its spellings of infinity and NaN are read back
// through ReadNonFinite.
constexpr char16_t kDigits[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kExponentLimit = 1000000;  // far beyond any double, far below int overflow

// '0'-'9', 'A'-'F', 'a'-'f' as digit values; -1 for any other unit.
int DigitValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'A' && unit <= u'F') return unit - 55;
  // 'a' is 97, so this gives 10. The caller still has to compare the digit with its radix.
  if (unit >= u'a' && unit <= u'f') return unit - 87;
  return -1;
}

// 10^n for n in 0..18.
int64_t PowerOfTen(int n) {
  // 10^18 is the largest power of ten an int64_t holds, so a larger n would overflow.
  int64_t result = 1;
  while (n-- > 0) {
    result *= 10;
  }
  return result;
}

// Multiplies by 10^exponent in steps that stay finite for subnormal values.
double ScaleByPowerOfTen(double value, int exponent) {
  // For the smallest subnormal, about 5e-324, FromReal asks for 10^324, which is infinite as a
  // double. One step by 1e300 gives about 5e-24, and the remaining 10^24 is finite.
  while (exponent > 300) {
    value *= 1e300;
    exponent -= 300;
  }
  while (exponent < -300) {
    value /= 1e300;
    exponent += 300;
  }
  return exponent >= 0 ? value * std::pow(10.0, exponent) : value / std::pow(10.0, -exponent);
}

}  // namespace

// Spaces are skipped even between digits, so "1 2" reads as 12. A sign counts only once and before
// the first digit. A text without digits gives 0 and sets error.
int64_t SString::AsInteger(int radix, bool allowSign, bool* error) const {
  uint64_t magnitude = 0;
  bool negative = false;
  bool signsAllowed = allowSign;
  bool seenDigit = false;
  bool failed = false;
  for (unsigned i = 0; i < m_nLength; ++i) {
    char16_t unit = m_pszText[i];
    int digit = DigitValue(unit);
    if (digit >= 0) {
      if (digit >= radix) {
        failed = true;
        break;
      }
      // The largest magnitude the sign allows; beyond it the value is clamped.
      uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
      uint64_t base = static_cast<uint64_t>(radix);
      // The test is divided through so that it cannot overflow itself. In radix 10 without a
      // minus, 922337203685477580 may still take a 7, since (limit - 7) / 10 equals it, but an 8
      // makes the quotient one smaller and the value is clamped.
      if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) {
        magnitude = limit;
        failed = true;
      } else {
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
      }
      signsAllowed = false;
      seenDigit = true;
    } else if ((unit == u'-' || unit == u'+') && signsAllowed) {
      negative = unit == u'-';
      signsAllowed = false;
    } else if (unit > 0x20) {
      failed = true;
      break;
    }
  }
  if (error != nullptr) {
    *error = failed || !seenDigit;
  }
  // Unsigned negation also works for the magnitude 2^63, which becomes the smallest int64_t.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

namespace {

// "inf" or "nan" (any ASCII case) with an optional sign, units <= 0x20
// skipped anywhere, as FromReal writes what is not finite: the value, or
// false for any other text.
bool ReadNonFinite(const char16_t* text, unsigned length, double& value) {
  char word[5];
  unsigned count = 0;
  for (unsigned i = 0; i < length; ++i) {
    char16_t unit = text[i];
    if (unit <= 0x20) {
      continue;
    }
    // Four units are the most that can match, a sign and three letters; a fifth ends the test
    // before word is overrun.
    if (count == 4 || unit > 0x7F) {
      return false;
    }
    word[count++] = static_cast<char>(unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit);
  }
  const bool negative = count == 4 && word[0] == '-';
  const unsigned sign = count == 4 && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (count - sign != 3) {
    return false;
  }
  if (std::memcmp(word + sign, "inf", 3) == 0) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (std::memcmp(word + sign, "nan", 3) == 0) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

// value (finite, not negative) in fixed notation with precision fraction
// digits, correctly rounded: past the 1074 fraction digits a double can
// need, only zeros follow.
void AppendFixedDigits(SString& text, double value, int precision) {
  constexpr int kMostFractionDigits = 1074;
  const int digits = std::min(precision, kMostFractionDigits);
  // Room for the 309 integer digits of DBL_MAX, the point and the fraction digits.
  std::string buffer(static_cast<size_t>(DBL_MAX_10_EXP + 3 + digits), '\0');
  auto [end, result] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, digits);
  if (result != std::errc()) {
    text.Append(u"0.0");
    return;
  }
  for (const char* at = buffer.data(); at != end; ++at) {
    text.Append(static_cast<char16_t>(*at));
  }
  for (int i = digits; i < precision; ++i) {
    text.Append(u'0');
  }
}

}  // namespace

double SString::AsReal(bool* error) const {
  double nonFinite = 0.0;
  if (ReadNonFinite(m_pszText, m_nLength, nonFinite)) {
    if (error != nullptr) {
      *error = false;
    }
    return nonFinite;
  }
  // The accepted characters are gathered into a plain decimal text and read
  // with correct rounding.
  std::string mantissa;
  bool negative = false;
  bool signAllowed = true;
  bool seenDigit = false;
  bool seenPoint = false;
  bool inExponent = false;
  bool exponentNegative = false;
  bool exponentSignAllowed = false;
  int exponent = 0;
  bool failed = false;
  for (unsigned i = 0; i < m_nLength && !failed; ++i) {
    char16_t unit = m_pszText[i];
    if (unit <= 0x20) {
      continue;
    }
    if (unit >= u'0' && unit <= u'9') {
      if (inExponent) {
        // Capping at every digit keeps the product within int however long the exponent is.
        exponent = std::min(exponent * 10 + (unit - u'0'), kExponentLimit);
        exponentSignAllowed = false;
      } else {
        mantissa.push_back(static_cast<char>(unit));
        seenDigit = true;
        signAllowed = false;
      }
    } else if ((unit == u'-' || unit == u'+') && !inExponent && signAllowed) {
      negative = unit == u'-';
      signAllowed = false;
    } else if ((unit == u'-' || unit == u'+') && inExponent && exponentSignAllowed) {
      exponentNegative = unit == u'-';
      exponentSignAllowed = false;
    } else if (unit == u'.' && !inExponent && !seenPoint) {
      mantissa.push_back('.');
      seenPoint = true;
      signAllowed = false;
    } else if ((unit == u'e' || unit == u'E') && !inExponent) {
      inExponent = true;
      exponentSignAllowed = true;
    } else {
      failed = true;
    }
  }
  if (error != nullptr) {
    *error = failed || !seenDigit;
  }
  if (!seenDigit) {
    return negative ? -0.0 : 0.0;
  }
  int scale = exponentNegative ? -exponent : exponent;
  // The sign is left out here and applied to the result, so that it also reaches a zero.
  std::string text = mantissa + "e" + std::to_string(scale);
  double value = 0.0;
  auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result == std::errc::result_out_of_range) {
    // Where the first significant digit stands decides overflow or underflow.
    size_t point = mantissa.find('.');
    size_t integerDigits = point == std::string::npos ? mantissa.size() : point;
    size_t first = mantissa.find_first_not_of("0.");
    // position is the power of ten of the first nonzero digit. "123e400" gives 400 + 3 - 0 - 1 =
    // 402, an overflow that becomes DBL_MAX with error set; "0.001e-400" gives -400 - 3 = -403, an
    // underflow that becomes 0 without error.
    long position = scale;
    if (first != std::string::npos) {
      position += first < integerDigits ? static_cast<long>(integerDigits - first) - 1
                                        : -static_cast<long>(first - integerDigits);
    }
    if (position > 0) {
      value = DBL_MAX;
      if (error != nullptr) {
        *error = true;
      }
    } else {
      value = 0.0;
    }
  }
  return negative ? -value : value;
}

// A positive digits is the exact width, sign included: 7 with 3 digits gives "007", while -1234
// with 3 gives "-34", because high digits that do not fit are dropped. Otherwise the width is just
// what the value needs.
SString& SString::FromInteger(int64_t value, int digits, int radix) {
  if (radix < 2 || radix > 36) {
    radix = 10;
  }
  bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Radix 2 needs the most places, 64 for a full magnitude.
  char16_t reversed[64];
  unsigned count = 0;
  do {
    reversed[count++] = kDigits[magnitude % static_cast<unsigned>(radix)];
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude != 0);
  unsigned width = digits > 0 ? static_cast<unsigned>(digits) : count + (negative ? 1 : 0);
  Reserve(std::max(71u, width));
  char16_t* text = PrepareLength(width, false);
  unsigned at = 0;
  if (negative && width != 0) {
    text[at++] = u'-';
  }
  // The low-order digits that fit, padded with '0' on the left.
  unsigned places = width - at;
  for (unsigned i = 0; i < places; ++i) {
    unsigned place = places - 1 - i;
    text[at + i] = place < count ? reversed[place] : u'0';
  }
  return *this;
}

// The value is taken as unsigned, and a positive digits cuts or pads on the left: 0x1ABC gives
// "BC" with 2 digits and "001ABC" with 6.
SString& SString::FromHexadecimal(uint64_t value, int digits) {
  char16_t reversed[16];
  unsigned count = 0;
  do {
    reversed[count++] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  unsigned width = digits > 0 ? static_cast<unsigned>(digits) : count;
  Reserve(std::max(39u, width));
  char16_t* text = PrepareLength(width, false);
  for (unsigned i = 0; i < width; ++i) {
    unsigned place = width - 1 - i;
    text[i] = place < count ? reversed[place] : u'0';
  }
  return *this;
}

SString& SString::FromReal(double value, int precision) {
  Reserve(std::max(39u, precision > 0 ? static_cast<unsigned>(precision) + 40 : 0u));
  SetLength(0);
  if (std::isnan(value)) {
    Append(u"nan");
    return *this;
  }
  if (value < 0) {
    Append(u'-');
    value = -value;
  }
  if (std::isinf(value)) {
    Append(u"inf");
    return *this;
  }
  int places;
  int exponent = 0;
  if (precision > 0) {
    places = precision;
  } else {
    places = 9;
    if (value != 0) {
      // Without a precision, values from 10^10 up or below 10^-4 get an exponent. 12345678901 has
      // magnitude 10, is scaled to 1.2345678901 and ends as "1.2345678901E+10".
      int magnitude = static_cast<int>(std::floor(std::log10(value)));
      if (magnitude > 9 || magnitude < -4) {
        exponent = magnitude;
        value = ScaleByPowerOfTen(value, -exponent);
        places = 12;
      }
    }
  }
  double scaled = value * std::pow(10.0, places) + 0.5;
  // Without a fixed precision, fewer fraction digits let a large value fit.
  while (precision <= 0 && scaled >= kTwoToThe63 && places > 0) {
    --places;
    scaled = value * std::pow(10.0, places) + 0.5;
  }
  // Written as a negation so that NaN is caught too: zero with a precision of 400 is multiplied by
  // an infinite power of ten.
  if (!(scaled < kTwoToThe63)) {
    // A fixed precision that a 64-bit integer cannot hold at this size: the
    // exact decimal digits, rounded to the precision.
    AppendFixedDigits(*this, value, precision);
    return *this;
  }
  // Fraction digits past 10^18 cannot be held in 64 bits: they are zeros.
  int held = std::min(places, 18);
  int64_t integer = places > 18 ? 0 : static_cast<int64_t>(scaled) / PowerOfTen(places);
  // The integer part comes from the rounded product, so a carry has already reached it. 1.9996
  // with precision 3 gives scaled 2000.1 and integer 2; the difference of -0.0004 then yields
  // fraction 0, and the text is "2.000". The clamp keeps rounding noise from producing a negative
  // fraction or an extra digit.
  int64_t fraction =
      static_cast<int64_t>((value - static_cast<double>(integer)) * std::pow(10.0, held) + 0.5);
  fraction = std::clamp<int64_t>(fraction, 0, PowerOfTen(held) - 1);

  SString digits;
  digits.FromInteger(integer);
  Append(digits);
  Append(u'.');
  int64_t place = held > 0 ? PowerOfTen(held - 1) : 0;
  for (int i = 0; i < places; ++i) {
    // Automatic precision drops trailing zeros, while a fixed one writes every place.
    if (precision <= 0 && fraction == 0) {
      break;
    }
    if (i < held) {
      Append(static_cast<char16_t>(u'0' + fraction / place));
      fraction %= place;
      place /= 10;
    } else {
      Append(u'0');
    }
  }
  if (exponent != 0) {
    Append(u'E');
    Append(exponent < 0 ? u'-' : u'+');
    digits.FromInteger(exponent < 0 ? -exponent : exponent);
    Append(digits);
  }
  return *this;
}

}  // namespace SSystem
