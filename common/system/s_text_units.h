// Small tests and folds on UTF-16 units and byte runs that several sources of
// the system library share. Internal: not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstring>

namespace SSystem {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;

// The smallest power of two that no 64-bit integer reaches, as a double.
constexpr double kTwoToThe63 = 9223372036854775808.0;

inline bool IsLineEnd(char16_t c) { return c == kCR || c == kLF; }
inline bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Whether a surrogate stands outside a well-formed pair: UTF-8 cannot carry it.
inline bool HasLoneSurrogate(const char16_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < length && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      return true;
    }
  }
  return false;
}

// ASCII letters in upper case; every other unit as it is.
inline char16_t FoldUpper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c; }

// The length of a byte run given as bytes and a length, where a negative
// length means "up to the terminating zero".
inline size_t ByteCount(const unsigned char* bytes, int length) {
  return length < 0 ? std::strlen(reinterpret_cast<const char*>(bytes)) : static_cast<size_t>(length);
}

}  // namespace SSystem
