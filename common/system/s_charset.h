// Character-set coders between UTF-16 units and byte encodings.
//
// Bytes and units are counted, not characters. Without an output buffer a
// coder only counts; with one it writes what fits, never half a character,
// and returns what it wrote. The coders never fail: what cannot be read or
// written becomes a replacement character.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {

// UTF-8 to UTF-16 (length -1: up to the first 0 byte). Each maximal invalid
// subpart (a stray or truncated sequence, an overlong form, a value above
// U+10FFFF, a lone surrogate) gives one U+FFFD. A surrogate pair written as two
// 3-byte sequences is read as its one character.
ZORVIK_API unsigned DecodeUTF8(char16_t* out, unsigned capacity, const unsigned char* bytes,
                               int length);
// UTF-16 to UTF-8 (length -1: the whole text and its terminating 0). A
// surrogate pair becomes one 4-byte sequence; a lone surrogate U+FFFD.
ZORVIK_API unsigned EncodeUTF8(const char16_t* text, int length, char* out, unsigned capacity);

}  // namespace SSystem
