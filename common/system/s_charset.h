// Character-set coders between UTF-16 units and byte encodings.
//
// Bytes and units are counted, not characters. Without an output buffer a
// coder only counts; with one it writes what fits, never half a character,
// and returns what it wrote. The coders never fail: what cannot be read or
// written becomes a replacement character.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace SSystem {

// Code page 932 in JIS form, shared by the Shift_JIS, EUC-JP and ISO-2022-JP
// coders: 256 row pointers (null for an empty row) of 256 entries each, 0
// meaning no mapping. JIS to Unicode is indexed by row and cell, single bytes
// standing in row 0; Unicode to JIS by the unit's high and low byte.
ZORVIK_API extern const uint16_t* const g_pJISToUnicode[256];
ZORVIK_API extern const uint16_t* const g_pUnicodeToJIS[256];

// The unit of a JIS code, 0 when it has none.
inline char16_t JISToUnicode(unsigned code) {
  const uint16_t* row = code <= 0xFFFF ? g_pJISToUnicode[code >> 8] : nullptr;
  return row != nullptr ? row[code & 0xFF] : 0;
}

// The JIS code of a unit (up to 0xFF: a single byte), 0 when it has none.
inline unsigned UnicodeToJIS(char16_t unit) {
  const uint16_t* row = g_pUnicodeToJIS[unit >> 8];
  return row != nullptr ? row[unit & 0xFF] : 0;
}

// The JIS code of unit in rows 0x21-0x7F (what EUC-JP and ISO-2022-JP can
// carry), 0 when it has none there. Code page 932 prefers the IBM rows for
// the characters that also stand in the NEC-selected rows 0x79-0x7C; those
// get their code of the NEC-selected rows, so that every code these two
// encodings decode is written back as itself.
ZORVIK_API unsigned UnicodeToSevenBitJIS(char16_t unit);

// Shift_JIS (code page 932) to UTF-16 (length -1: up to the first 0 byte).
// Unmapped codes, a lead byte at the end and a lead byte without a valid
// trail byte give '?'; the byte after such a lead is read on its own.
ZORVIK_API unsigned DecodeShiftJIS(const unsigned char* bytes, int length, char16_t* out,
                                   unsigned capacity);
// UTF-16 to Shift_JIS (length -1: the whole text and its terminating 0);
// unmapped units give '?'.
ZORVIK_API unsigned EncodeShiftJIS(const char16_t* text, int length, char* out,
                                   unsigned capacity);
// EUC-JP to UTF-16: 0x8E introduces a half-width katakana; a byte from 0x80
// at the end stands for itself; anything unmapped gives '?' and an ASCII byte
// after a lead byte is read on its own.
ZORVIK_API unsigned DecodeEUCJP(const unsigned char* bytes, int length, char16_t* out,
                                unsigned capacity);
// UTF-16 to EUC-JP; units without a code in rows 0x21-0x7F or among the
// half-width katakana give '?'.
ZORVIK_API unsigned EncodeEUCJP(const char16_t* text, int length, char* out, unsigned capacity);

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
