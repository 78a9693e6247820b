// SSystem::SString: the engine's UTF-16 string with its cached multibyte copy.
//
// Invariant: m_nLength < m_nLimit whenever m_pszText is set, and
// m_pszText[m_nLength] == 0. A string without buffer has length and limit 0.
// The one exception is a carved text (AssignCarved): a buffer with limit 0,
// which holds exactly the text and its terminator, lies among the records of
// a document being read and goes back with them; several strings may hold
// the same one, so any change moves the text into a block of its own first,
// and the string may be moved, swapped and destroyed as any other, on any
// thread.
// Every change of the text empties the multibyte copy (its length becomes 0).
// The multibyte ("ANSI") encoding of this host is UTF-8.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "common/system/s_array.h"

namespace SSystem {

class SString;
class SStringFormatSupplier;

namespace SXMLRecords {
// A tree's teardown releases its strings' carved texts itself
// (s_xml_records.h), without a call for each of them.
inline bool ReleaseCarvedText(SString& text);
}  // namespace SXMLRecords

// One argument of SString::Format with its real type: integers (bool and
// characters included), reals, UTF-16 text, UTF-8 text or a string. Text is
// borrowed for the duration of the call; a null text reads as empty.
struct SStringFormatValue {
  enum Kind : int { kindInteger, kindReal, kindText, kindMultiByte };
  template <class T>
    requires std::integral<T> || std::is_enum_v<T>
  SStringFormatValue(T value) : kind(kindInteger), integer(static_cast<int64_t>(value)) {}
  SStringFormatValue(std::floating_point auto value) : kind(kindReal), real(value) {}
  SStringFormatValue(const char16_t* value) : kind(kindText), text(value) {}
  SStringFormatValue(const char* value) : kind(kindMultiByte), bytes(value) {}
  SStringFormatValue(std::nullptr_t) : kind(kindText), text(nullptr) {}
  inline SStringFormatValue(const SString& value);

  Kind kind;
  union {
    int64_t integer;
    double real;
    const char16_t* text;
    const char* bytes;
  };
};

class ZORVIK_API SString {
 public:
  static inline const VKLRuntimeClass m_RuntimeClass = {"SSystem::SString", nullptr, nullptr};
  static void* VKLCastFrom(SString* object, const VKLRuntimeClass* pClass) {
    return pClass == &m_RuntimeClass ? object : nullptr;
  }

  // One {key, replacement} pair of ReplaceByTable; keys are never empty.
  struct REPLACE_PAIR {
    const char16_t* pszKey;
    const char16_t* pszReplace;
  };

  // Strings live in engine memory, also when allocated with new.
  static void* operator new(size_t size) { return AllocateMemory(size); }
  static void* operator new[](size_t size) { return AllocateMemory(size); }
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void* block) { vkl_stub_free(block); }
  static void operator delete[](void* block) { vkl_stub_free(block); }
  static void operator delete(void*, void*) noexcept {}

  SString() = default;
  SString(const char16_t* text, int length = -1) { Assign(text, length); }
  SString(const char* text, int length = -1) { FromMultiByte(text, length); }
  SString(const SString& other) { *this = other; }
  SString(SString&& other) noexcept { Swap(other); }
  ~SString() {
    if (m_nLimit != 0) {
      vkl_stub_free(m_pszText);
    } else if (m_pszText != nullptr) {
      ReleaseCarved();
    }
    if (m_pMultiByte != nullptr) {
      vkl_stub_free(m_pMultiByte);
    }
  }

  SString& operator=(const SString& other);
  SString& operator=(SString&& other) noexcept {
    Swap(other);
    return *this;
  }
  SString& operator=(const char16_t* text) {
    Assign(text);
    return *this;
  }

  // Copies length units of text (negative: up to its first 0). Null text
  // empties the string and releases its buffer. text may point into this
  // string's own buffer.
  void Assign(const char16_t* text, int length = -1);
  // As Assign; when text points into this string's own text, the units are
  // moved inside the buffer and the length is cut to what the buffer holds
  // from text on.
  void AssignOverlapping(const char16_t* text, int length = -1);
  // Copies length units of text into memory carved from the records of the
  // document that the calling thread reads (a record of its own when it reads
  // none): a document's strings lie side by side and cost no heap block each.
  void AssignCarved(const char16_t* text, unsigned length);
  // Takes a text carved as AssignCarved carves it: the record holds length
  // units and their terminator, and goes back with the string.
  void AttachCarved(char16_t* carved, unsigned length) {
    // A read carves into strings made for it, which hold nothing to release.
    if (m_pszText != nullptr) {
      ReleaseText();
    }
    m_pszText = carved;
    m_nLength = length;
    m_nLimit = 0;
    Changed();
  }
  // Decodes UTF-8 bytes (negative length: up to the first 0 byte); null
  // empties the string and releases its buffer.
  void FromMultiByte(const char* text, int length = -1);

  unsigned GetLength() const { return m_nLength; }
  // Units allocated, terminator included; 0 without buffer or for a carved text.
  unsigned GetLimit() const { return m_nLimit; }
  bool IsEmpty() const { return m_nLength == 0; }
  // Never null: an empty text without buffer reads as "".
  const char16_t* GetString() const { return m_pszText ? m_pszText : u""; }
  operator const char16_t*() const { return GetString(); }
  // The buffer itself; null while nothing was allocated. Writable: a carved
  // text, which other strings may share, moves to a block of its own first.
  char16_t* GetData() {
    OwnText();
    return m_pszText;
  }
  const char16_t* GetData() const { return m_pszText; }
  template <std::integral Index>
  char16_t operator[](Index index) const {
    return m_pszText[index];
  }
  const char16_t* begin() const { return GetString(); }
  const char16_t* end() const { return GetString() + m_nLength; }

  void Swap(SString& other) noexcept;
  // Empties the string and releases its buffer.
  void Empty();
  // Makes room for length units and the terminator without changing the text.
  void Reserve(unsigned length) {
    if (length >= m_nLimit) {
      Reallocate(length + 1);
    }
  }
  // Cuts the text to length units, or extends it with 0 units.
  void SetLength(unsigned length);
  // Direct writes: returns a buffer of at least length + 1 units holding the
  // current text; ReleaseBuffer ends the writes.
  char16_t* GetBuffer(unsigned length);
  // Sets the length after direct writes: a length >= the limit is cut to
  // limit - 1; a negative length takes the text up to its first 0 unit.
  // Without buffer nothing happens.
  void ReleaseBuffer(int length = -1);

  // UTF-8 of the text into out: out's length is the byte count and a 0 byte
  // follows. An empty string empties out and returns null.
  const char* ConvertToMultiByte(SArray<char>& out) const;
  // As ConvertToMultiByte, but out's length counts the terminating 0 byte;
  // an empty string gives an empty array.
  SArray<char>& ToMultiByteString(SArray<char>& out) const;
  // The cached UTF-8 copy, made on first use after a change; never null.
  // Not safe against a concurrent reader of the same string.
  const char* GetMultiByte() const;

  // Appending: null or empty arguments change nothing; text may point into
  // this string. Repeated appends grow the buffer geometrically.
  SString& Append(const char16_t* text, unsigned length);
  SString& Append(const SString& other) { return Append(other.m_pszText, other.m_nLength); }
  SString& Append(const char16_t* text);
  SString& Append(const char* text);
  SString& Append(char16_t ch) {
    if (m_nLength + 1 < m_nLimit) {
      m_pszText[m_nLength++] = ch;
      m_pszText[m_nLength] = 0;
      Changed();
      return *this;
    }
    return Append(&ch, 1);
  }
  SString& operator+=(const SString& other) { return Append(other); }
  SString& operator+=(const char16_t* text) { return Append(text); }
  SString& operator+=(char16_t ch) { return Append(ch); }
  SString operator+(const SString& other) const;
  SString operator+(const char16_t* text) const;

  // count copies in a row; a negative count reverses first and repeats
  // -count times; 0 empties the string and releases its buffer.
  void Repeat(int count);
  SString operator*(int count) const;
  void Reverse();

  // Ordinal comparisons: the difference of the first differing units as
  // unsigned 16-bit values (a terminator counts as 0), 0 when equal. A null b
  // gives 1 for a non-null a; a null a gives -1 against a non-empty b.
  static int Compare(const char16_t* a, const char16_t* b);
  static int CompareNoCase(const char16_t* a, const char16_t* b);
  // This string's units against text; after them -1 when text goes on. A null
  // text gives 1 for a non-empty string and 0 for an empty one.
  int Compare(const char16_t* text) const;
  int CompareNoCase(const char16_t* text) const;
  // Folded over the shorter length, then this length - the other length.
  int CompareNoCase(const SString& other) const;
  // Against the bytes of an ASCII text.
  int Compare(const char* text) const;
  // 0 when this string begins with text (also for a null text).
  int ComparePrefix(const char16_t* text) const;
  int ComparePrefixNoCase(const char16_t* text) const;
  bool operator==(const SString& other) const;
  bool operator==(const char16_t* text) const { return Compare(text) == 0; }
  bool operator<(const SString& other) const { return Compare(other.GetString()) < 0; }

  // Index of the first ch (or text) at or after start, -1 when there is none.
  int Find(char16_t ch, unsigned start = 0) const;
  int Find(const char16_t* text, unsigned start = 0) const;
  // Index of the last ch, -1 when there is none.
  int FindLast(char16_t ch) const;
  SString Left(unsigned count) const;
  SString Right(unsigned count) const;
  // Empty when first >= length; a negative or too large count takes the rest.
  SString Middle(unsigned first, int count = -1) const;
  void Replace(char16_t from, char16_t to);
  // ASCII letters only.
  void MakeLower();
  void MakeUpper();

  // Paths: '/' and '\\' always separate; separator is one more separator
  // character (and the one that CombinePath and GetRelativePath write).
  unsigned GetFileNamePosition(char16_t separator = u'/') const;
  // The directory with its trailing separator.
  SString GetFileDirectoryPart(char16_t separator = u'/') const;
  // The file name without its last extension.
  SString GetFileTitlePart(char16_t separator = u'/') const;
  // Up to and including the first ':' when it comes before any separator
  // (a drive or a scheme), else empty.
  SString GetDrivePart(char16_t separator = u'/') const;
  // This directory joined with path; an absolute path or one with a drive or
  // scheme replaces this directory's path.
  SString CombinePath(const char16_t* path, char16_t separator = u'/') const;
  // This directory joined with "*.*".
  SString CombineWildcard() const;
  // path relative to this directory, going up at most maxUp levels; path
  // unchanged when more levels would be needed.
  SString GetRelativePath(const char16_t* path, unsigned maxUp, char16_t separator = u'/') const;
  // Removes "." and ".." components that end in a separator, in place.
  void NormalizePath(char16_t separator = u'/');

  // Sorts pairs by key (ordinal) for ReplaceByTable.
  static void SortReplaceTable(REPLACE_PAIR* pairs, unsigned count);
  // A copy with every occurrence of a key of the sorted pairs replaced.
  SString ReplaceByTable(const REPLACE_PAIR* pairs, unsigned count) const;

  // Reads an integer; units <= 0x20 are skipped anywhere. *error is set for an
  // empty text, no digit, a bad unit, or a value beyond 64 bits (the value is
  // then clamped to the nearest limit). The value read so far is returned.
  int64_t AsInteger(int radix = 10, bool allowSign = true, bool* error = nullptr) const;
  // Reads a decimal real with optional exponent, or "inf", "-inf" and "nan"
  // as FromReal writes them (any ASCII case); errors as for AsInteger. A
  // value beyond the range of double is flagged and clamped to the largest.
  double AsReal(bool* error = nullptr) const;
  // digits > 0: exactly digits units, the sign included (low-order digits,
  // zero-padded); otherwise as many as needed. Digits above 9 are upper-case
  // letters; a radix outside 2..36 counts as 10.
  SString& FromInteger(int64_t value, int digits = 0, int radix = 10);
  SString& FromHexadecimal(uint64_t value, int digits = 0);
  // precision > 0: exactly that many fraction digits; otherwise up to 9
  // (values from 1e10 on or below 1e-4: up to 12 with an exponent). A value
  // that does not fit 64 bits at that precision is written with its exact
  // digits; infinities are "inf" and "-inf", NaN "nan".
  SString& FromReal(double value, int precision = 0);

  // printf-style formatting (grammar in s_string_format.h): replaces the text
  // with format filled from args and returns the text. Missing arguments read
  // as 0, 0.0, the zero character or nothing.
  template <class... Args>
  const char16_t* Format(const char16_t* format, const Args&... args) {
    const SStringFormatValue values[sizeof...(Args) + 1] = {SStringFormatValue(args)..., 0};
    return FormatValues(format, values, sizeof...(Args));
  }
  const char16_t* FormatValues(const char16_t* format, const SStringFormatValue* values,
                               unsigned count);
  // The same with arguments taken from a supplier.
  const char16_t* FormatList(const char16_t* format, SStringFormatSupplier& args);

  // C escapes: this string = text with backslash escapes decoded. Returns 0,
  // or 3 when an unknown escape (or a final lone backslash) was kept as written.
  int DecodeCLangString(const char16_t* text);
  // This string = text (length -1: up to its first 0) with control
  // characters, quotes and backslashes escaped. Returns 0.
  int EncodeCLangString(const char16_t* text, int length = -1);
  // out = the bytes of hexadecimal text (length -1: up to its first 0), two
  // units a byte, high digit first; a unit that is no digit counts as 0 and an
  // odd last unit is ignored.
  static int DecodeHexText(SArray<unsigned char>& out, const char16_t* text, int length = -1);

  // Charset codes: 0 "shift_jis", 1 "utf-8", 2 "iso-2022-jp", 3 "euc-jp",
  // 4 "utf-16", -1 unknown. Unknown codes encode and decode as UTF-8.
  enum { CHARSET_UNKNOWN = -1, CHARSET_SHIFT_JIS, CHARSET_UTF8, CHARSET_ISO2022JP,
         CHARSET_EUCJP, CHARSET_UTF16 };
  // Whole-name match, ASCII letters folded; -1 when unknown or null.
  static int GetCharsetCode(const char16_t* name);
  // The name of a charset code (lower case); empty for an unknown code.
  static const char16_t* GetCharsetName(int code);
  // Guesses the charset of bytes (negative length: up to the first 0 byte);
  // -1 for null or undecidable text.
  static int DetectCharset(const char* bytes, int length = -1);
  // Empties out, then writes text (length -1: up to its first 0) in charset.
  // Returns the byte count; a null text gives 0.
  static unsigned EncodeText(SArray<unsigned char>& out, int charset, const char16_t* text,
                             int length = -1);
  // Replaces this text by bytes decoded from charset (length -1: up to the
  // first 0 byte); null bytes empty the string. Returns the new length.
  unsigned DecodeText(int charset, const unsigned char* bytes, int length = -1);
  // Sets this string to the Base64 text of data.
  void EncodeBase64(const void* data, unsigned size);
  // Decodes Base64 text into out (whitespace allowed between groups, padding
  // only at the end of the final group). Returns 0, or 1 on a malformed text
  // with the bytes before the fault kept in out.
  static int DecodeBase64(SArray<unsigned char>& out, const char16_t* text, int length = -1);

 private:
  // The block of the multibyte copy, made by the first GetMultiByte and kept
  // for the next: the copy's length in bytes (0 while it is stale) and the
  // room after this header, then the bytes and their terminating 0. Most
  // strings never need the copy; out of line, it costs them one pointer.
  struct MultiByteCache {
    unsigned nLength;
    unsigned nRoom;
  };

  void Changed() {
    if (m_pMultiByte != nullptr) {
      m_pMultiByte->nLength = 0;
    }
  }
  void FillMultiByte() const;
  bool IsCarved() const { return m_nLimit == 0 && m_pszText != nullptr; }
  // Before a change in place: a carved text may be shared with other
  // strings of a read, so it moves to a block of its own.
  void OwnText() {
    if (IsCarved()) {
      Reallocate(m_nLength + 1);
    }
  }
  // Units the buffer holds, terminator included, carved or not.
  unsigned GetRoom() const { return IsCarved() ? m_nLength + 1 : m_nLimit; }
  // Releases the buffer, carved or not; leaves the fields as they are.
  void ReleaseText();
  void ReleaseCarved();
  // Sets the limit to exactly limit units, keeping the text.
  void Reallocate(unsigned limit);
  // Makes room for length units and sets the length, terminator written; the
  // old text is kept only when keep is set.
  char16_t* PrepareLength(unsigned length, bool keep);

  char16_t* m_pszText = nullptr;
  unsigned m_nLength = 0;
  unsigned m_nLimit = 0;
  mutable MultiByteCache* m_pMultiByte = nullptr;

  friend bool SXMLRecords::ReleaseCarvedText(SString& text);
};

// Units before the first 0 of a text; 0 for null. Fatal beyond 32 bits.
ZORVIK_API unsigned StringLength(const char16_t* text);

inline SStringFormatValue::SStringFormatValue(const SString& value)
    : kind(kindText), text(value.GetString()) {}

}  // namespace SSystem
