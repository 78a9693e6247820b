// SSystem::SString: charset names, detection, encoding and decoding of text.
#include "common/system/s_string.h"

#include <cstring>

#include "common/system/s_charset.h"
#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

constexpr unsigned char kEscape = 0x1B;
const char16_t* const kCharsetNames[] = {u"shift_jis", u"utf-8", u"iso-2022-jp", u"euc-jp",
                                         u"utf-16"};

// The ISO-2022-JP code of a unit: the unit itself below 0x80, a single byte,
// a two-byte code of rows 0x21-0x7F, or 0 when the unit has none.
unsigned ISO2022JPCode(char16_t unit) {
  if (unit < 0x80) {
    return unit;
  }
  const unsigned code = UnicodeToJIS(unit);
  return code <= 0xFF ? code : UnicodeToSevenBitJIS(unit);
}

// Whether the three bytes are an escape sequence that the decoder takes for
// a switch: ESC $ B and ESC $ @ to two bytes, ESC ( B and ESC ( J back.
bool IsDesignation(unsigned char escape, unsigned char first, unsigned char second) {
  return escape == kEscape && ((first == '$' && (second == 'B' || second == '@')) ||
                               (first == '(' && (second == 'B' || second == 'J')));
}

// Writes the ISO-2022-JP bytes of text into out (when given) and returns
// their number: two-byte codes go in runs between ESC $ B and ESC ( B.
size_t EncodeISO2022JP(const char16_t* text, size_t n, unsigned char* out) {
  size_t bytes = 0;
  auto put = [&](unsigned byte) {
    if (out != nullptr) {
      out[bytes] = static_cast<unsigned char>(byte);
    }
    ++bytes;
  };
  for (size_t i = 0; i < n;) {
    unsigned code = ISO2022JPCode(text[i]);
    if (code > 0xFF) {
      put(kEscape), put('$'), put('B');
      for (; i < n && (code = ISO2022JPCode(text[i])) > 0xFF; ++i) {
        put(code >> 8), put(code & 0xFF);
      }
      put(kEscape), put('('), put('B');
      continue;
    }
    put(code != 0 || text[i] == 0 ? code : '?');
    // An ESC of the text followed by '$' or '(' could read as a switch with
    // what follows: a redundant switch to single bytes keeps it data.
    if (text[i] == kEscape && i + 1 < n && (text[i + 1] == '$' || text[i + 1] == '(')) {
      put(kEscape), put('('), put('B');
    }
    ++i;
  }
  return bytes;
}

// Decodes ISO-2022-JP into out (room for n units) and returns the units.
// Single bytes from 0x80 read as the encoder writes them (the half-width
// katakana), so decoding what the encoder wrote gives the text back.
unsigned DecodeISO2022JP(const unsigned char* p, size_t n, char16_t* out) {
  bool twoBytes = false;
  unsigned units = 0;
  size_t i = 0;
  while (i < n) {
    while (n - i > 2 && IsDesignation(p[i], p[i + 1], p[i + 2])) {
      twoBytes = p[i + 1] == '$';
      i += 3;
    }
    if (i == n) {
      break;
    }
    const unsigned char high = p[i];
    // Control bytes (line ends, a stray ESC) stand for themselves in either
    // mode, so a pair is never made of one.
    if (!twoBytes || high <= 0x20) {
      const char16_t unit = high < 0x80 ? high : JISToUnicode(high);
      out[units++] = unit != 0 ? unit : u'?';
      ++i;
      continue;
    }
    if (n - i < 2 || p[i + 1] <= 0x20) {
      out[units++] = u'?';  // an incomplete pair
      ++i;
      continue;
    }
    const unsigned char low = p[i + 1];
    const char16_t unit = high <= 0x7F && low >= 0x21 && low <= 0x7E
                              ? JISToUnicode(unsigned{high} << 8 | low)
                              : 0;
    out[units++] = unit != 0 ? unit : u'?';
    i += 2;
  }
  return units;
}

}  // namespace

int SString::GetCharsetCode(const char16_t* name) {
  if (name == nullptr) {
    return CHARSET_UNKNOWN;
  }
  for (int code = 0; code < 5; ++code) {
    if (CompareNoCase(name, kCharsetNames[code]) == 0) {
      return code;
    }
  }
  return CHARSET_UNKNOWN;
}

const char16_t* SString::GetCharsetName(int code) {
  return code >= 0 && code < 5 ? kCharsetNames[code] : u"";
}

namespace {

// Well-formed UTF-8 (surrogates written as 3-byte sequences included, since
// older files hold pairs that way). Japanese text in Shift_JIS or EUC-JP
// almost never passes: their common lead bytes are not UTF-8 leads.
bool IsWellFormedUtf8(const unsigned char* bytes, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char a = bytes[i];
    if (a < 0x80) {
      ++i;
      continue;
    }
    size_t follow = a >= 0xC2 && a <= 0xDF ? 1 : a >= 0xE0 && a <= 0xEF ? 2 : a >= 0xF0 && a <= 0xF4 ? 3 : 0;
    if (follow == 0 || n - i <= follow) {
      return false;
    }
    unsigned char low = a == 0xE0 ? 0xA0 : a == 0xF0 ? 0x90 : 0x80;
    unsigned char high = a == 0xF4 ? 0x8F : 0xBF;
    if (bytes[i + 1] < low || bytes[i + 1] > high) {
      return false;
    }
    for (size_t k = 2; k <= follow; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) {
        return false;
      }
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace

int SString::DetectCharset(const char* text, int length) {
  if (text == nullptr) {
    return CHARSET_UNKNOWN;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t n = ByteCount(bytes, length);
  if (n == 0) {
    return CHARSET_UTF8;
  }
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return CHARSET_UTF8;
  }
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return CHARSET_UTF16;
  }
  enum : unsigned { kShiftJIS = 1, kUTF8 = 2, kISO2022JP = 4, kEUCJP = 8 };
  unsigned candidates = kShiftJIS | kUTF8 | kISO2022JP | kEUCJP;
  unsigned pending = 0;       // UTF-8 continuation bytes still expected
  bool eucOdd = false;        // inside an EUC-JP byte pair
  bool trailExpected = false; // after a Shift_JIS lead byte
  bool escapeSeen = false;    // ESC $ B met
  for (size_t i = 0; i < n; ++i) {
    if ((candidates & (candidates - 1)) == 0) {
      break;  // at most one candidate left
    }
    unsigned char a = bytes[i];
    if (a >= 0x80) {
      candidates &= ~kISO2022JP;
      if (a >= 0xA0 || a == 0x8E || a == 0x8F) {
        eucOdd = !eucOdd;
      } else {
        candidates &= ~kEUCJP;
      }
      if (trailExpected) {
        if (a > 0xFC) {
          candidates &= ~kShiftJIS;
        }
        trailExpected = false;
      } else {
        if (a >= 0xF0) {
          candidates &= ~kShiftJIS;
        }
        trailExpected = a < 0xA0 || a >= 0xE0;
      }
      if ((candidates & kUTF8) != 0) {
        if (pending > 0) {
          --pending;
        } else {
          pending = 1;
          for (unsigned bit = 0x20; bit != 0 && (a & bit) != 0; bit >>= 1) {
            ++pending;
          }
        }
      }
    } else {
      if (trailExpected && a < 0x40) {
        candidates &= ~kShiftJIS;
      }
      if (eucOdd) {
        candidates &= ~kEUCJP;
      }
      if (pending > 0) {
        candidates &= ~kUTF8;
      }
      if ((candidates & kISO2022JP) != 0 && a == kEscape && n - i > 2 && bytes[i + 1] == '$' &&
          bytes[i + 2] == 'B') {
        escapeSeen = true;
      }
      eucOdd = false;
      trailExpected = false;
    }
  }
  if ((candidates & kISO2022JP) != 0 && escapeSeen) {
    return CHARSET_ISO2022JP;
  }
  // The scan only counts UTF-8 continuation bytes, so it keeps UTF-8 for
  // EUC-JP text (A4 A2 ...) and ranks Shift_JIS ahead of it for Japanese
  // UTF-8 (E3 81 82 ...). Whether the bytes are well-formed UTF-8 decides.
  if ((candidates & kUTF8) != 0) {
    if (IsWellFormedUtf8(bytes, n)) {
      return CHARSET_UTF8;
    }
    candidates &= ~kUTF8;
  }
  if ((candidates & kEUCJP) != 0) {
    return CHARSET_EUCJP;
  }
  if ((candidates & kShiftJIS) != 0) {
    return CHARSET_SHIFT_JIS;
  }
  if ((candidates & kUTF8) == 0) {
    return CHARSET_UNKNOWN;
  }
  return CHARSET_UTF8;
}

unsigned SString::EncodeText(SArray<unsigned char>& out, int charset, const char16_t* text,
                             int length) {
  out.SetLength(0);
  if (text == nullptr) {
    return 0;
  }
  unsigned n = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  int units = static_cast<int>(n);
  unsigned bytes;
  switch (charset) {
    case CHARSET_UTF16: {
      bytes = (n + 1) * 2;
      out.SetLength(bytes);
      unsigned char* p = out.GetData();
      p[0] = 0xFF;
      p[1] = 0xFE;
      for (unsigned i = 0; i < n; ++i) {
        p[2 + 2 * i] = static_cast<unsigned char>(text[i]);
        p[3 + 2 * i] = static_cast<unsigned char>(text[i] >> 8);
      }
      return bytes;
    }
    case CHARSET_ISO2022JP:
      bytes = static_cast<unsigned>(EncodeISO2022JP(text, n, nullptr));
      out.SetLength(bytes);
      EncodeISO2022JP(text, n, out.GetData());
      return bytes;
    case CHARSET_SHIFT_JIS:
    case CHARSET_EUCJP: {
      auto* encode = charset == CHARSET_SHIFT_JIS ? EncodeShiftJIS : EncodeEUCJP;
      bytes = encode(text, units, nullptr, 0);
      out.SetLength(bytes);
      encode(text, units, reinterpret_cast<char*>(out.GetData()), bytes);
      return bytes;
    }
    default:
      bytes = EncodeUTF8(text, units, nullptr, 0);
      out.SetLength(bytes);
      EncodeUTF8(text, units, reinterpret_cast<char*>(out.GetData()), bytes);
      return bytes;
  }
}

unsigned SString::DecodeText(int charset, const unsigned char* bytes, int length) {
  if (bytes == nullptr) {
    Empty();
    return 0;
  }
  SetLength(0);
  size_t n = ByteCount(bytes, length);
  int count = static_cast<int>(n);
  unsigned units;
  switch (charset) {
    case CHARSET_UTF16: {
      size_t first = n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 1 : 0;
      units = static_cast<unsigned>(n / 2 - first);
      char16_t* text = PrepareLength(units, false);
      for (unsigned i = 0; i < units; ++i) {
        const unsigned char* pair = bytes + 2 * (first + i);
        text[i] = static_cast<char16_t>(pair[0] | pair[1] << 8);
      }
      return units;
    }
    case CHARSET_ISO2022JP:
      units = DecodeISO2022JP(bytes, n, PrepareLength(static_cast<unsigned>(n), false));
      break;
    case CHARSET_SHIFT_JIS:
      units = DecodeShiftJIS(bytes, count, PrepareLength(static_cast<unsigned>(n), false),
                             static_cast<unsigned>(n));
      break;
    case CHARSET_EUCJP:
      units = DecodeEUCJP(bytes, count, PrepareLength(static_cast<unsigned>(n), false),
                          static_cast<unsigned>(n));
      break;
    default:
      if (n > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        n -= 3;
      }
      units = DecodeUTF8(PrepareLength(static_cast<unsigned>(n), false), static_cast<unsigned>(n),
                         bytes, static_cast<int>(n));
      break;
  }
  // A byte never gives more than one unit; what was sized for the bytes is
  // given back when the text came out much shorter.
  SetLength(units);
  if (m_nLimit > 256 && m_nLimit / 2 > units + 1) {
    Reallocate(units + 1);
  }
  return units;
}

}  // namespace SSystem
