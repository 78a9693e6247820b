// SSystem::SStringParser: the engine's scanner over UTF-16 text.
//
// An index moves through the text (0 <= index <= length) while the caller asks
// for spaces, tokens, quoted strings, bracketed expressions, lines and numbers.
// Scanning works in place by index; only the readers copy what they return.
// The text is either the parser's own copy (held in its string base) or
// borrowed text that the caller keeps alive. Scanners never fail: at the end
// of the text they give false, 0, -1 or an empty string and leave the index at
// the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {

class SFileInterface;
class SStringFormatSupplier;

namespace ParserDetail {
enum : uint8_t { classDelimiter = 1, classSpecial = 2 };
struct ClassTable {
  uint8_t bits[0x80];
};
constexpr ClassTable MakeClassTable() {
  ClassTable table{};
  for (unsigned c = 0; c <= 0x20; ++c) {
    table.bits[c] = classDelimiter;
  }
  for (char c : std::string_view("!\"#$%&'()*+,-./:;<=>[\\]^`{|}~\x7F")) {
    table.bits[static_cast<unsigned char>(c)] |= classDelimiter;
  }
  for (char c : std::string_view("\"'(),;<>[]{}")) {
    table.bits[static_cast<unsigned char>(c)] |= classSpecial;
  }
  return table;
}
inline constexpr ClassTable kClassTable = MakeClassTable();
}  // namespace ParserDetail

class ZORVIK_API SStringParser : public VKLObject, public SString {
  VKL_DECLARE_RUNTIME_CLASS(SStringParser, VKLObject, SString)

 public:
  enum TokenType {
    tokenInvalid = -1,      // end of text (or a space passed)
    tokenNormal = 0,        // a run of token characters
    tokenPunctuation = 1,   // a run of delimiters that are not special marks
    tokenSpecialMark = 2,   // one special mark
  };

  enum ControlFlag {
    ctrlNoEscInQuote = 1,     // no backslash escape inside '...'
    ctrlNoEscInDQuote = 2,    // none inside "..."
    ctrlNoRadixPostfix = 4,   // no radix suffix letters (h, t, o, b)
    ctrlCStyleNumber = 8,     // 0x prefix, leading-0 octal, '.' or 'e' makes a real
    ctrlEscCSVInDQuote = 16,  // CSV: two adjacent double quotes inside "..." stand for one
  };

  enum NumberType {
    numberInvalid = -1,
    numberDefault = 0,
    numberInteger = 0,
    numberRadix2 = 2,
    numberRadix8 = 8,
    numberRadix10 = 10,
    numberRadix16 = 16,
    numberStyleOct = 0x108,
    numberStyleHex = 0x110,
    numberRadixMask = 0xFF,  // 0 means 10
    numberFlagReal = 0x200,
  };

  // Line-end codes of SeekToNextLine and GetLine.
  enum { lineEndNone = 0, lineEndCR = 13, lineEndLF = 10, lineEndCRLF = 0x000D000A };

  // Both bases bring an allocator; engine objects use VKLObject's.
  using VKLObject::operator new;
  using VKLObject::operator delete;

  SStringParser() = default;
  // Parses a copy of text.
  explicit SStringParser(const char16_t* text);
  SStringParser(const SStringParser&) = delete;
  SStringParser& operator=(const SStringParser&) = delete;
  ~SStringParser() override;

  // Character classes. Units above 0x7F are never delimiters.
  // Space: 0x00-0x20, U+00A0 and U+FEFF.
  static bool IsSpaceCharacter(char16_t c) { return c <= 0x20 || c == 0xA0 || c == 0xFEFF; }
  // Delimiter: 0x00-0x20, ASCII punctuation except '_', '?' and '@', and 0x7F.
  static bool IsDelimiterCharacter(char16_t c) {
    return c < 0x80 && (ParserDetail::kClassTable.bits[c] & ParserDetail::classDelimiter);
  }
  // Special mark: " ' ( ) , ; < > [ ] { }
  static bool IsSpecialMarkCharacter(char16_t c) {
    return c < 0x80 && (ParserDetail::kClassTable.bits[c] & ParserDetail::classSpecial);
  }
  static bool IsDecimalDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
  // 0-9, A-F, a-f as their value; -1 for other units.
  static int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
  }

  // Drops the own text and parses external text (length -1: up to its first
  // 0; null text: length 0). Index and mark 0.
  void AttachString(const char16_t* text, int length = -1);
  // Drops the own text and shares other's text, length, index, mark and source path.
  void AttachParser(const SStringParser& other);
  // Drops the own text and views other's text from start up to end (end < 0 or
  // beyond other's length: to its end; start at or beyond that end: empty).
  void AttachRange(const SStringParser& other, unsigned start, int end = -1);
  // Drops the own text: no text, length, index and mark 0.
  void ReleaseString();

  // Opens path for reading (the default environment, the default URL opener,
  // then the disk) and reads it with ReadTextFile; on success the path is
  // kept as the source path. 1 when the path cannot be opened.
  virtual int LoadTextFile(const char16_t* path, int charset = -1);
  // Reads file from its position up to its end or a 0x1A byte and decodes it
  // in charset (-1: detected, UTF-8 when that fails) as the own text, index
  // and mark 0. Returns 0, or 1 (and no text) for a file beyond
  // kMaxTextFileBytes.
  virtual int ReadTextFile(SFileInterface* file, int charset = -1);
  static constexpr unsigned kMaxTextFileBytes = 1u << 30;

  const char16_t* GetText() const { return m_pwszText; }
  unsigned GetTextLength() const { return m_nTextLength; }
  unsigned GetIndex() const { return m_nIndex; }
  // Callers may set the index directly; it is kept within the text.
  void SetIndex(unsigned index) { m_nIndex = index < m_nTextLength ? index : m_nTextLength; }
  unsigned GetMark() const { return m_nMark; }
  bool IsAtEnd() const { return m_nIndex >= m_nTextLength; }
  // The path given to LoadTextFile, null otherwise.
  const char16_t* GetSourcePath() const {
    return m_strSourcePath.IsEmpty() ? nullptr : m_strSourcePath.GetString();
  }

  // The unit at the index, 0 at the end.
  char16_t CurrentCharacter() const { return m_nIndex < m_nTextLength ? m_pwszText[m_nIndex] : 0; }
  // The unit at index + offset, 0 outside the text.
  char16_t OffsetAt(int offset) const {
    int64_t at = int64_t{m_nIndex} + offset;
    return at >= 0 && at < int64_t{m_nTextLength} ? m_pwszText[at] : 0;
  }
  // Moves the index to the first place from the index on where text occurs
  // whole; false (index unchanged) when it does not, or for a null or empty text.
  bool SeekString(const char16_t* text);

  // mark = index.
  virtual void MarkIndex();
  // index = mark.
  virtual void SeekToMark();
  // mark = index.
  virtual void ReleaseMark();
  // out = count units from start (count < 0 or past the end: to the end);
  // empty when start is at or beyond the end.
  virtual void SubString(SString& out, unsigned start, int count = -1) const;
  // out = the units from the mark up to the index; then mark = index.
  virtual void SubStringFromMark(SString& out);
  // out = the units from start up to the index; empty unless start < index.
  virtual void SubStringFrom(SString& out, unsigned start) const;
  // 1 + the line ends before min(index, length); *lineStart (when given) = the
  // position after the last of them. CR, LF and CR LF each end one line.
  virtual int GetLineNumberOf(unsigned index, int* lineStart = nullptr) const;
  // out = the whole line holding *indexInOut, its line end included;
  // *indexInOut becomes the 1-based column. Returns the 1-based line.
  virtual int GetLineAt(SString& out, int* indexInOut) const;
  // The same, with out cut to at most maxUnits units of the line around the
  // index (the line end included where the part reaches it); *excerptColumn
  // (when given) = the 1-based column of out's first unit. The work is
  // bounded by maxUnits beyond finding the line's start.
  int GetLineExcerptAt(SString& out, int* indexInOut, unsigned maxUnits,
                       int* excerptColumn = nullptr) const;

  // Passes space units; true when a unit remains.
  virtual bool PassSpace();
  // Moves past the next CR, LF or CR LF and returns its code (lineEnd...);
  // without one the index moves to the end and the result is 0.
  virtual int SeekToNextLine();
  // Moves to the next space unit or the end.
  virtual void PassString();
  // Moves to closer (not consumed) or the end. Backslash escapes skip the next
  // unit inside "..." and '...' unless flags turns them off; under
  // ctrlEscCSVInDQuote two adjacent double quotes are passed as one.
  virtual void PassEnclosedString(char16_t closer, int flags = 0);
  // Passes one token and returns its type; a space is passed alone (-1).
  virtual int PassToken();
  // Passes one term: a quoted string, a bracketed group (nested to any depth)
  // or a token. For quotes and brackets returns the closer consumed or 0 when
  // it was missing, else PassToken's type; 0 at the end.
  virtual int PassExpressionTerm(int flags = 0);
  // Passes terms up to one of closers outside quotes and nested groups (not
  // consumed): true; false at the end.
  virtual bool PassExpression(const char16_t* closers, int flags = 0);

  // The readers copy the units passed into out ("empty" also empties out).
  virtual int GetLine(SString& out);
  virtual SString GetLine(int* code = nullptr);
  virtual bool GetString(SString& out);
  virtual SString GetString();
  // Without skipping spaces: out = the units up to closer (escapes as
  // written); consumes the closer. Returns it, or 0 at the end.
  virtual char16_t GetEnclosedString(SString& out, char16_t closer, int flags = 0);
  virtual SString GetEnclosedString(char16_t closer, int flags, char16_t* closed);
  virtual int GetToken(SString& out);
  virtual SString GetToken(int* type = nullptr);
  // A quoted string without its quotes, or a run of non-space units.
  virtual bool GetStringTerm(SString& out, int flags = 0);
  virtual SString GetStringTerm(int flags = 0);
  virtual bool GetExpressionTerm(SString& out, int flags = 0);
  virtual SString GetExpressionTerm(int flags = 0);
  // out = the expression up to one of closers, which is consumed and returned
  // (0 when the text ended first).
  virtual char16_t GetExpression(SString& out, const char16_t* closers, int flags = 0);
  virtual SString GetExpression(const char16_t* closers, int flags, char16_t* closed);

  // The tests pass spaces first and fail at the end of the text.
  // The unit at the index when it is one of chars (consumed), else 0.
  virtual char16_t HasToComeChar(const char16_t* chars);
  // true (index past it) when the text continues with text; false leaves the
  // index after the spaces.
  virtual bool HasToComeString(const char16_t* text);
  // As HasToComeString with ASCII letters compared without case.
  virtual bool HasToComeNoCaseString(const char16_t* text);
  // true when the next token equals text; otherwise the index is restored.
  virtual bool HasToComeToken(const char16_t* text);

  // Classifies the number at the index (numberInvalid when there is none)
  // without moving the index.
  virtual int IsNextNumber(int flags = 0);
  // Reads an integer of type (its radix, C prefix and suffix). A value beyond
  // 64 bits saturates and sets the overflow flag: decimal values at the signed
  // limits, other radices (bit patterns) at all ones.
  virtual int64_t NextInteger(int type = numberDefault);
  // *type = IsNextNumber(flags); then NextInteger(*type), or 0 without a number.
  virtual int64_t NextInteger(int* type, int flags);
  // Reads a real of type. A value beyond the range of double saturates at
  // the largest double and sets the overflow flag.
  virtual double NextRealNumber(int type = numberDefault);
  virtual double NextRealNumber(int* type, int flags);
  // printf-style formatting of this parser's text (see s_string_format.h).
  virtual const char16_t* FormatString(SString& out, SStringFormatSupplier& args);

  // Whether the last NextInteger or NextRealNumber saturated.
  bool HasNumberOverflow() const { return m_bNumberOverflow; }

  // Reads up to count numbers, separated by one of separators when given.
  // Returns how many were read; a number not followed by a separator (while
  // more are wanted) is stored but not counted.
  unsigned ParseIntegerArray(int64_t* numbers, unsigned count, int flags = 0,
                             const char16_t* separators = nullptr);
  // The same with hexadecimal numbers without prefix or suffix.
  unsigned ParseHexIntegerArray(int64_t* numbers, unsigned count,
                                const char16_t* separators = nullptr);
  unsigned ParseNumberArray(double* values, unsigned count, int flags = 0,
                            const char16_t* separators = nullptr);

  // Rules of ReadCSVLine: with csvQuotedNeedsComma a quoted value not
  // followed directly by ',' (a line end or the end of the text included)
  // also gives 1, as scripts' CSV readers have always reported.
  enum CSVRule { csvRulesDefault = 0, csvQuotedNeedsComma = 1 };
  // Reads one CSV line into values (quoted values keep their quotes). Returns
  // 1 for an unclosed quote or garbage after a quoted value, else 0; the values
  // read are kept either way.
  int ReadCSVLine(SObjectArray<SString>& values, int rules = csvRulesDefault);
  // ReadCSVLine, then quoted values lose their quotes and doubled quotes.
  int ParseCommaSeparatedValues(SObjectArray<SString>& values, int rules = csvRulesDefault);

 protected:
  // The units from start up to the index into out.
  void CopyPassed(SString& out, unsigned start) const {
    out.Assign(m_pwszText + start, static_cast<int>(m_nIndex - start));
  }
  // Drops the own text and the source path.
  void DropOwnText();
  // Whether text points into the own copy.
  bool IsOwnText(const char16_t* text) const;
  // Parses the own text (the string base) from its start.
  void ParseOwnText();

 private:
  int ClassifyNumber(int flags) const;
  // Passes spaces and a sign with the spaces after it; false at the end.
  bool PassSign(bool& negative);
  void PassRadixSuffix(int type);
  double ReadDecimalReal();
  double ReadRadixReal(int radix, int type);
  template <class Value, class Read>
  unsigned ParseArray(Value* values, unsigned count, const char16_t* separators, Read read);

 protected:

  const char16_t* m_pwszText = nullptr;
  unsigned m_nTextLength = 0;
  unsigned m_nIndex = 0;
  unsigned m_nMark = 0;
  SString m_strSourcePath;
  bool m_bNumberOverflow = false;
};

}  // namespace SSystem
