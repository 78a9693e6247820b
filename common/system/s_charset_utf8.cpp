// The UTF-8 coder.
#include "common/system/s_charset.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "common/system/s_text_units.h"

namespace SSystem {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes [lower, upper] allowed after a lead byte as its first continuation;
// the narrowed ranges exclude overlong forms, surrogates and values above
// U+10FFFF. {0, 0} marks a byte that cannot lead.
struct LeadRule {
  unsigned char count;  // continuation bytes that follow
  unsigned char lower;
  unsigned char upper;
};

constexpr LeadRule RuleOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// A surrogate pair that an older encoder wrote as two 3-byte sequences:
// ED A0-AF xx ED B0-BF xx. Returns the scalar value, or 0 when the six bytes
// at p (n of them available) are not such a pair.
uint32_t SplitPairAt(const unsigned char* p, size_t n) {
  if (n < 6 || p[1] < 0xA0 || p[1] > 0xAF || !IsContinuation(p[2]) || p[3] != 0xED ||
      p[4] < 0xB0 || p[4] > 0xBF || !IsContinuation(p[5])) {
    return 0;
  }
  uint32_t high = 0xD000u | (uint32_t{p[1]} & 0x3F) << 6 | (p[2] & 0x3Fu);
  uint32_t low = 0xD000u | (uint32_t{p[4]} & 0x3F) << 6 | (p[5] & 0x3Fu);
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Any sequence but ASCII and the common well-formed two- and three-byte
// forms. Stores the value (U+FFFD for an invalid subpart) and returns the
// bytes used.
size_t DecodeOther(const unsigned char* p, size_t available, uint32_t& value) {
  unsigned char lead = *p;
  LeadRule rule = RuleOf(lead);
  value = kReplacement;
  if (rule.count == 0) {
    return 1;
  }
  uint32_t pair = lead == 0xED ? SplitPairAt(p, available) : 0;
  if (pair != 0) {
    value = pair;
    return 6;
  }
  if (available < 2 || p[1] < rule.lower || p[1] > rule.upper) {
    return 1;
  }
  // The longest valid prefix is consumed; a short one gives U+FFFD.
  uint32_t accumulated = (lead & (0x3Fu >> rule.count)) << 6 | (p[1] & 0x3Fu);
  size_t used = 2;
  while (used <= rule.count && used < available && IsContinuation(p[used])) {
    accumulated = accumulated << 6 | (p[used] & 0x3Fu);
    ++used;
  }
  if (used == size_t{rule.count} + 1) {
    value = accumulated;
  }
  return used;
}

// Widens ASCII sixteen bytes at a time while out has room; how many bytes
// were taken (a multiple of 16, stopping before the first block that holds
// another byte).
size_t WidenASCII(char16_t* out, size_t room, const unsigned char* p, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  size_t done = 0;
  while (n - done >= 16 && room - done >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + done));
    if (_mm_movemask_epi8(bytes) != 0) {
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8), _mm_unpackhi_epi8(bytes, zero));
    done += 16;
  }
  return done;
}

// Narrows ASCII units eight at a time while out has room; how many units
// were taken (a multiple of 8, stopping before the first block that holds
// another unit).
size_t NarrowASCII(char* out, size_t room, const char16_t* text, size_t n) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  size_t done = 0;
  while (n - done >= 8 && room - done >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + done));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) != 0xFFFF) {
      break;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + done), _mm_packus_epi16(units, units));
    done += 8;
  }
  return done;
}

template <bool kWrite>
unsigned Decode(char16_t* out, unsigned capacity, const unsigned char* p, size_t n) {
  const unsigned char* end = p + n;
  unsigned units = 0;
  while (p < end) {
    if (kWrite) {
      const size_t wide = WidenASCII(out + units, capacity - units, p, static_cast<size_t>(end - p));
      units += static_cast<unsigned>(wide);
      p += wide;
    }
    // ASCII runs eight bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & kHighBits) != 0) {
        break;
      }
      if (kWrite) {
        if (capacity - units < 8) {
          break;
        }
        for (int i = 0; i < 8; ++i) {
          out[units + i] = p[i];
        }
      }
      units += 8;
      p += 8;
    }
    if (p == end) {
      break;
    }
    unsigned char lead = *p;
    size_t available = static_cast<size_t>(end - p);
    uint32_t value;
    size_t used;
    if (lead < 0x80) {
      value = lead;
      used = 1;
    } else if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && available >= 3 &&
               IsContinuation(p[1]) && IsContinuation(p[2])) {
      value = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);  // most CJK
      used = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(p[1])) {
      value = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
      used = 2;
    } else {
      used = DecodeOther(p, available, value);
    }
    unsigned need = value >= 0x10000 ? 2 : 1;
    if (kWrite) {
      if (capacity - units < need) {
        break;
      }
      if (need == 2) {
        out[units] = static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
        out[units + 1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
      } else {
        out[units] = static_cast<char16_t>(value);
      }
    }
    units += need;
    p += used;
  }
  return units;
}

template <bool kWrite>
unsigned Encode(const char16_t* text, size_t n, char* out, unsigned capacity) {
  unsigned bytes = 0;
  for (size_t i = 0; i < n; ++i) {
    if (kWrite && text[i] < 0x80) {
      const size_t narrow = NarrowASCII(out + bytes, capacity - bytes, text + i, n - i);
      bytes += static_cast<unsigned>(narrow);
      i += narrow;
      if (i == n) {
        break;
      }
    }
    uint32_t value = text[i];
    if (value < 0x80) {
      if (kWrite) {
        if (bytes == capacity) {
          break;
        }
        out[bytes] = static_cast<char>(value);
      }
      ++bytes;
      continue;
    }
    unsigned need;
    size_t consumed = 1;
    if (value < 0x800) {
      need = 2;
    } else if (IsHighSurrogate(text[i]) && i + 1 < n && IsLowSurrogate(text[i + 1])) {
      value = 0x10000 + ((value - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      need = 4;
      consumed = 2;
    } else {
      if (value >= 0xD800 && value <= 0xDFFF) {
        value = kReplacement;
      }
      need = 3;
    }
    if (kWrite) {
      if (capacity - bytes < need) {
        break;
      }
      unsigned char* q = reinterpret_cast<unsigned char*>(out + bytes);
      switch (need) {
        case 2:
          q[0] = static_cast<unsigned char>(0xC0 | value >> 6);
          q[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
          break;
        case 3:
          q[0] = static_cast<unsigned char>(0xE0 | value >> 12);
          q[1] = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
          q[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
          break;
        default:
          q[0] = static_cast<unsigned char>(0xF0 | value >> 18);
          q[1] = static_cast<unsigned char>(0x80 | (value >> 12 & 0x3F));
          q[2] = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
          q[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
          break;
      }
    }
    bytes += need;
    i += consumed - 1;
  }
  return bytes;
}

size_t UnitCount(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) {
    ++n;
  }
  return n;
}

}  // namespace

unsigned DecodeUTF8(char16_t* out, unsigned capacity, const unsigned char* bytes, int length) {
  if (bytes == nullptr) {
    return 0;
  }
  size_t n = length < 0 ? std::strlen(reinterpret_cast<const char*>(bytes))
                        : static_cast<size_t>(length);
  return out ? Decode<true>(out, capacity, bytes, n) : Decode<false>(nullptr, 0, bytes, n);
}

unsigned EncodeUTF8(const char16_t* text, int length, char* out, unsigned capacity) {
  if (text == nullptr) {
    return 0;
  }
  size_t n = length < 0 ? UnitCount(text) + 1 : static_cast<size_t>(length);
  return out ? Encode<true>(text, n, out, capacity) : Encode<false>(text, n, nullptr, 0);
}

}  // namespace SSystem
