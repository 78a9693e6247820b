// The Shift_JIS and EUC-JP coders over the code page 932 tables.
#include "common/system/s_charset.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

constexpr char16_t kUnknown = u'?';

bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// A two-byte JIS code of the rows that EUC-JP and ISO-2022-JP can carry.
bool IsSevenBitCode(unsigned code) {
  unsigned row = code >> 8;
  unsigned cell = code & 0xFF;
  return row >= 0x21 && row <= 0x7F && cell >= 0x21 && cell <= 0x7E;
}

// Units whose table code lies outside rows 0x21-0x7F while a code of those
// rows decodes to them (the NEC-selected rows), with that code, sorted by
// unit. Made once from the tables.
class SevenBitAliasTable {
 public:
  SevenBitAliasTable() {
    for (unsigned code = 0x2121; code <= 0x7F7E; ++code) {
      const char16_t unit = JISToUnicode(code);
      if (unit != 0 && IsSevenBitCode(code) && !IsSevenBitCode(UnicodeToJIS(unit)) &&
          m_nCount < kCapacity) {
        m_aliases[m_nCount++] = Alias{unit, static_cast<uint16_t>(code)};
      }
    }
    // A stable sort keeps the first code of a unit first.
    std::stable_sort(m_aliases, m_aliases + m_nCount,
                     [](const Alias& a, const Alias& b) { return a.unit < b.unit; });
  }

  unsigned Find(char16_t unit) const {
    const Alias* end = m_aliases + m_nCount;
    const Alias* found = std::lower_bound(
        m_aliases, end, unit, [](const Alias& a, char16_t u) { return a.unit < u; });
    return found != end && found->unit == unit ? found->code : 0;
  }

 private:
  struct Alias {
    char16_t unit;
    uint16_t code;
  };
  // The four NEC-selected rows hold 374 such codes.
  static constexpr unsigned kCapacity = 4 * 94;
  Alias m_aliases[kCapacity] = {};
  unsigned m_nCount = 0;
};

size_t UnitCount(const char16_t* text, int length) {
  return length < 0 ? std::char_traits<char16_t>::length(text) + 1 : static_cast<size_t>(length);
}

char16_t MappedOrUnknown(unsigned code) {
  char16_t unit = JISToUnicode(code);
  return unit != 0 ? unit : kUnknown;
}

// Runs decodeOne over the bytes; it reads at p (n bytes left) and returns the
// bytes it used, storing one unit.
template <class DecodeOne>
unsigned DecodeBytes(const unsigned char* bytes, int length, char16_t* out, unsigned capacity,
                     DecodeOne decodeOne) {
  if (bytes == nullptr) {
    return 0;
  }
  size_t n = ByteCount(bytes, length);
  unsigned units = 0;
  for (size_t i = 0; i < n;) {
    if (out != nullptr && units == capacity) {
      break;
    }
    char16_t unit;
    i += decodeOne(bytes + i, n - i, unit);
    if (out != nullptr) {
      out[units] = unit;
    }
    ++units;
  }
  return units;
}

// Runs encodeOne over the units; it fills up to two bytes and returns their
// number. A code that does not fit ends the output.
template <class EncodeOne>
unsigned EncodeUnits(const char16_t* text, int length, char* out, unsigned capacity,
                     EncodeOne encodeOne) {
  if (text == nullptr) {
    return 0;
  }
  size_t n = UnitCount(text, length);
  unsigned bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    char code[2];
    unsigned need = encodeOne(text[i], code);
    if (out != nullptr) {
      if (capacity - bytes < need) {
        break;
      }
      std::memcpy(out + bytes, code, need);
    }
    bytes += need;
  }
  return bytes;
}

size_t DecodeShiftJISOne(const unsigned char* p, size_t n, char16_t& unit) {
  unsigned char a = p[0];
  if (a < 0x80) {
    unit = a;
    return 1;
  }
  if (!IsLeadByte(a)) {
    unit = MappedOrUnknown(a);  // row 0: half-width katakana and the few extra bytes
    return 1;
  }
  if (n < 2 || !IsTrailByte(p[1])) {
    unit = kUnknown;
    return 1;
  }
  unsigned c = p[1] >= 0x80 ? p[1] - 1u : p[1];
  unsigned row = (2u * a - 0x60 - (a < 0xA0 ? 0x80 : 0) - (c < 0x9E ? 1 : 0)) & 0xFF;
  unsigned cell = c < 0x9E ? c - 0x1F : c - 0x7D;
  unit = MappedOrUnknown(row << 8 | cell);
  return 2;
}

unsigned EncodeShiftJISOne(char16_t unit, char* code) {
  if (unit < 0x80) {
    code[0] = static_cast<char>(unit);
    return 1;
  }
  unsigned jis = UnicodeToJIS(unit);
  if (jis == 0 || jis <= 0xFF) {
    code[0] = static_cast<char>(jis == 0 ? kUnknown : jis);
    return 1;
  }
  unsigned row = jis >> 8;
  unsigned cell = jis & 0xFF;
  unsigned lead = ((row - 0x21) >> 1) + (row < 0x5F ? 0x81 : 0xC1);
  unsigned trail = cell + ((row & 1) != 0 ? 0x1F : 0x7D);
  if (trail >= 0x7F) {
    ++trail;
  }
  code[0] = static_cast<char>(lead);
  code[1] = static_cast<char>(trail);
  return 2;
}

size_t DecodeEUCJPOne(const unsigned char* p, size_t n, char16_t& unit) {
  unsigned char b = p[0];
  if (b < 0x80) {
    unit = b;
    return 1;
  }
  if (n < 2) {
    unit = b;
    return 1;
  }
  unsigned char c = p[1];
  if (c < 0x80) {
    unit = kUnknown;  // the ASCII byte is read on its own
    return 1;
  }
  if (b == 0x8E) {
    unit = MappedOrUnknown(c);
  } else if (c < 0xA0) {
    unit = MappedOrUnknown(unsigned{b} << 8 | c);
  } else {
    unsigned jis = (b & 0x7Fu) << 8 | (c & 0x7Fu);
    unit = IsSevenBitCode(jis) ? MappedOrUnknown(jis) : kUnknown;
  }
  return 2;
}

unsigned EncodeEUCJPOne(char16_t unit, char* code) {
  if (unit < 0x80) {
    code[0] = static_cast<char>(unit);
    return 1;
  }
  const unsigned sevenBit = UnicodeToSevenBitJIS(unit);
  if (sevenBit != 0) {
    code[0] = static_cast<char>(sevenBit >> 8 | 0x80);
    code[1] = static_cast<char>((sevenBit & 0xFF) | 0x80);
    return 2;
  }
  const unsigned jis = UnicodeToJIS(unit);
  if (jis >= 0xA0 && jis <= 0xDF) {
    code[0] = static_cast<char>(0x8E);
    code[1] = static_cast<char>(jis);
    return 2;
  }
  code[0] = kUnknown;
  return 1;
}

}  // namespace

unsigned UnicodeToSevenBitJIS(char16_t unit) {
  const unsigned code = UnicodeToJIS(unit);
  if (IsSevenBitCode(code)) {
    return code;
  }
  if (code <= 0xFF) {
    return 0;  // ASCII, a single byte, or no mapping at all
  }
  static const SevenBitAliasTable aliases;
  return aliases.Find(unit);
}

unsigned DecodeShiftJIS(const unsigned char* bytes, int length, char16_t* out, unsigned capacity) {
  return DecodeBytes(bytes, length, out, capacity, DecodeShiftJISOne);
}

unsigned EncodeShiftJIS(const char16_t* text, int length, char* out, unsigned capacity) {
  return EncodeUnits(text, length, out, capacity, EncodeShiftJISOne);
}

unsigned DecodeEUCJP(const unsigned char* bytes, int length, char16_t* out, unsigned capacity) {
  return DecodeBytes(bytes, length, out, capacity, DecodeEUCJPOne);
}

unsigned EncodeEUCJP(const char16_t* text, int length, char* out, unsigned capacity) {
  return EncodeUnits(text, length, out, capacity, EncodeEUCJPOne);
}

}  // namespace SSystem
