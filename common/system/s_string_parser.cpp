// SSystem::SStringParser: positions, scanning, readers, tests, numbers and CSV.
#include "common/system/s_string_parser.h"

#include <algorithm>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/system/s_file_interface.h"
#include "common/system/s_text_units.h"

namespace SSystem {

// Moves a cursor, m_nIndex, over a text that is either borrowed through the Attach methods or held
// in the SString base. The Pass methods only move the cursor; the Get methods note where they
// start, call a Pass method and copy what was passed. The HasToCome methods skip spaces and
// consume the expected text if it is there. Numbers are read in two stages: IsNextNumber
// classifies without moving, then NextInteger or NextRealNumber reads by that type. A borrowed
// text must outlive its use here, since only the pointer is kept.
VKL_IMPLEMENT_RUNTIME_CLASS(SStringParser, "SSystem::SStringParser", VKLObject)

namespace {

// Whether c is one of the units of a zero-terminated set; the zero unit never is.
bool IsOneOf(char16_t c, const char16_t* set) {
  // A null set matches nothing, which lets PassExpression run to the end of the text when it gets
  // no closers.
  if (set == nullptr || c == 0) {
    return false;
  }
  for (; *set != 0; ++set) {
    if (*set == c) {
      return true;
    }
  }
  return false;
}

// The radix suffix letter of an exact radix type, 0 for other types.
char16_t RadixSuffix(int type) {
  // The type must match exactly, so a caller has to remove numberFlagReal first.
  switch (type) {
    case SStringParser::numberRadix2: return u'b';
    case SStringParser::numberRadix8: return u'o';
    case SStringParser::numberRadix10: return u't';
    case SStringParser::numberRadix16: return u'h';
    default: return 0;
  }
}

// 10^n for 0 <= n <= 22: exactly representable as doubles.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExponentCap = 100000;  // far beyond any double, far below int overflow

// At text[i] == 'e' or 'E': passes it, an optional sign and decimal digits and
// returns the signed exponent (capped); 0 when no exponent starts at i.
int PassExponent(const char16_t* text, unsigned length, unsigned& i) {
  if (i >= length || (text[i] != u'e' && text[i] != u'E')) {
    return 0;
  }
  // The letter is passed even when no digits follow; the exponent is then 0. "e-12" moves i by 4
  // and gives -12.
  ++i;
  bool negative = false;
  if (i < length && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  int exponent = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    exponent = std::min(exponent * 10 + (text[i] - u'0'), kExponentCap);
  }
  return negative ? -exponent : exponent;
}

// Adds the digits from text[i] on to magnitude (digits below base; letters
// only in base 16) and returns where they end. The magnitude is unsigned;
// past 64 bits it stays at all ones and overflow is set. Base is a template
// argument for the common radix 10 (0: the run-time base).
template <unsigned Base>
unsigned AccumulateDigits(const char16_t* text, unsigned i, unsigned length, unsigned base,
                          uint64_t& magnitude, bool& overflow) {
  if constexpr (Base != 0) {
    base = Base;
  }
  // Below this a digit is added without checks.
  const uint64_t safe = (UINT64_MAX - 15) / base;
  for (; i < length; ++i) {
    // Units below '0' wrap to large unsigned values, so one comparison rejects them along with
    // those above '9'.
    unsigned digit = static_cast<unsigned>(text[i] - u'0');
    if (digit > 9) {
      int letter = Base == 0 && base == 16 ? SStringParser::HexDigitValue(text[i]) : -1;
      if (letter < 0) {
        break;
      }
      digit = static_cast<unsigned>(letter);
    } else if (digit >= base) {
      break;
    }
    if (magnitude <= safe) {
      magnitude = magnitude * base + digit;
      continue;
    }
    uint64_t product;
    if (__builtin_mul_overflow(magnitude, uint64_t{base}, &product) ||
        __builtin_add_overflow(product, uint64_t{digit}, &magnitude)) {
      overflow = true;
      // The failed addition has already stored a wrapped sum in magnitude, so it is overwritten.
      // From all ones each further digit overflows again, and the loop goes on only to find where
      // the digits end.
      magnitude = UINT64_MAX;
    }
  }
  return i;
}

}  // namespace

SStringParser::SStringParser(const char16_t* text) : SString(text) { ParseOwnText(); }

SStringParser::~SStringParser() = default;

// This leaves m_pwszText alone, which may now point at text that is gone. Each caller must set the
// view anew before anything reads it.
void SStringParser::DropOwnText() {
  SString::Empty();
  m_strSourcePath.Empty();
}

// Has to follow each change of the base string's text, since the view keeps a raw pointer and
// length of its own. Index and mark go back to the start.
void SStringParser::ParseOwnText() {
  m_pwszText = SString::GetString();
  m_nTextLength = SString::GetLength();
  m_nIndex = m_nMark = 0;
}

// The end position counts as inside, so an empty piece at the very end of the own text is
// recognised too.
bool SStringParser::IsOwnText(const char16_t* text) const {
  const char16_t* own = SString::GetData();
  return own != nullptr && text >= own && text <= own + SString::GetLength();
}

// A negative length means that text ends with a zero unit and is measured; a null text gives an
// empty view whatever the length. The source path is dropped in either case, because the new text
// did not come from that file.
void SStringParser::AttachString(const char16_t* text, int length) {
  unsigned count = 0;
  if (text != nullptr) {
    count = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  }
  if (IsOwnText(text)) {
    // A piece of our own copy must outlive dropping it.
    SString piece(text, static_cast<int>(count));
    DropOwnText();
    // Swapping hands the copied piece to the base string, and ParseOwnText then points the view at
    // it.
    SString::Swap(piece);
    ParseOwnText();
    return;
  }
  DropOwnText();
  m_pwszText = text;
  m_nTextLength = count;
  m_nIndex = m_nMark = 0;
}

// Takes over the other parser's view, position, mark and source path without copying any text. If
// other holds the text in its own base string, this parser depends on other keeping it unchanged.
void SStringParser::AttachParser(const SStringParser& other) {
  if (&other == this) {
    return;
  }
  if (!IsOwnText(other.m_pwszText)) {
    DropOwnText();  // other may share our own copy: then it is kept
  }
  m_pwszText = other.m_pwszText;
  m_nTextLength = other.m_nTextLength;
  m_nIndex = other.m_nIndex;
  m_nMark = other.m_nMark;
  m_strSourcePath = other.m_strSourcePath;
}

// A negative or too large end means the end of other's text, and a start past the end gives an
// empty range: with 10 units, start 12 and end 5, both become 5. other may be this parser, as
// AttachString copies a piece of the own text before dropping it.
void SStringParser::AttachRange(const SStringParser& other, unsigned start, int end) {
  const char16_t* text = other.m_pwszText;
  unsigned last = other.m_nTextLength;
  if (end >= 0 && static_cast<unsigned>(end) < last) {
    last = static_cast<unsigned>(end);
  }
  if (start > last) {
    start = last;
  }
  // The length passed is not negative, so AttachString does not look for a zero unit that a range
  // need not have.
  AttachString(text == nullptr ? nullptr : text + start, static_cast<int>(last - start));
}

void SStringParser::ReleaseString() {
  DropOwnText();
  m_pwszText = nullptr;
  m_nTextLength = m_nIndex = m_nMark = 0;
}

int SStringParser::LoadTextFile(const char16_t* path, int charset) {
  std::unique_ptr<SFileInterface> file(
      SFileInterface::OpenDefaultFile(path, modeRead | shareRead));
  if (file == nullptr) {
    return 1;
  }
  int result = ReadTextFile(file.get(), charset);
  if (result == 0) {
    // Stored only after a successful read, because ReadTextFile clears the path when it drops the
    // old text.
    m_strSourcePath = path;
  }
  return result;
}

int SStringParser::ReadTextFile(SFileInterface* file, int charset) {
  // Pieces larger than the text's lines keep the number of reads low; a
  // 0x1A byte (the old end-of-text mark) ends the text.
  constexpr unsigned kPiece = 0x10000;
  SArray<unsigned char> bytes;
  for (;;) {
    unsigned length = bytes.GetLength();
    // Checked before each piece, so the buffer can pass the limit by less than one piece before
    // the read is given up and the parser left empty.
    if (length >= kMaxTextFileBytes) {
      ReleaseString();
      return 1;
    }
    // The buffer grows by a whole piece before the read and is cut back afterwards to the bytes
    // that arrived. A read of 0 bytes ends the loop.
    bytes.SetLength(length + kPiece);
    unsigned read = file->Read(bytes.GetData() + length, kPiece);
    const void* end = std::memchr(bytes.GetData() + length, 0x1A, read);
    if (end != nullptr) {
      bytes.SetLength(static_cast<unsigned>(static_cast<const unsigned char*>(end) - bytes.GetData()));
      break;
    }
    bytes.SetLength(length + read);
    if (read == 0) {
      break;
    }
  }
  const int count = static_cast<int>(bytes.GetLength());
  if (charset < 0) {
    charset = DetectCharset(reinterpret_cast<const char*>(bytes.GetData()), count);
    if (charset < 0) {
      charset = CHARSET_UTF8;
    }
  }
  // The old text is dropped only now, when all bytes are in memory and the charset is settled.
  DropOwnText();
  DecodeText(charset, bytes.GetData(), count);
  ParseOwnText();
  return 0;
}

bool SStringParser::SeekString(const char16_t* text) {
  if (text == nullptr || *text == 0 || m_nIndex >= m_nTextLength) {
    return false;
  }
  std::u16string_view rest(m_pwszText + m_nIndex, m_nTextLength - m_nIndex);
  size_t found = rest.find(std::u16string_view(text));
  if (found == std::u16string_view::npos) {
    return false;
  }
  // The index stops at the start of the match, not behind it, and stays where it was when nothing
  // is found. Repeating the call without moving on finds the same place.
  m_nIndex += static_cast<unsigned>(found);
  return true;
}

void SStringParser::MarkIndex() { m_nMark = m_nIndex; }

// The mark may lie past the end of the text, so it is limited to the length.
void SStringParser::SeekToMark() { m_nIndex = std::min(m_nMark, m_nTextLength); }

void SStringParser::ReleaseMark() { m_nMark = m_nIndex; }

// Positions here are absolute and the index does not move. A negative or too large count takes
// everything from start on.
void SStringParser::SubString(SString& out, unsigned start, int count) const {
  if (start >= m_nTextLength) {
    out.SetLength(0);
    return;
  }
  unsigned rest = m_nTextLength - start;
  unsigned take = count < 0 || static_cast<unsigned>(count) > rest ? rest : static_cast<unsigned>(count);
  out.Assign(m_pwszText + start, static_cast<int>(take));
}

void SStringParser::SubStringFromMark(SString& out) {
  // The mark is saved first because ReleaseMark moves it to the index. A following call therefore
  // starts where this one ended.
  unsigned start = m_nMark;
  ReleaseMark();
  SubStringFrom(out, start);
}

void SStringParser::SubStringFrom(SString& out, unsigned start) const {
  // Nothing has been passed if the index was moved back to start or before it, and out is then
  // emptied.
  if (start < m_nTextLength && start < m_nIndex) {
    CopyPassed(out, start);
  } else {
    out.SetLength(0);
  }
}

int SStringParser::GetLineNumberOf(unsigned index, int* lineStart) const {
  // Lines are counted from the start of the text on each call, so the cost grows with index. CR,
  // LF and CR LF each end one line.
  unsigned limit = std::min(index, m_nTextLength);
  const char16_t* text = m_pwszText;
  int line = 1;
  unsigned start = 0;
  for (unsigned i = 0; i < limit; ++i) {
    char16_t c = text[i];
    if (c == kCR) {
      if (i + 1 < limit && text[i + 1] == kLF) {
        ++i;
      }
    } else if (c != kLF) {
      continue;
    }
    ++line;
    start = i + 1;
  }
  if (lineStart != nullptr) {
    *lineStart = static_cast<int>(start);
  }
  return line;
}

int SStringParser::GetLineAt(SString& out, int* indexInOut) const {
  // UINT_MAX sets no practical limit, so the excerpt is the whole line with its line end.
  return GetLineExcerptAt(out, indexInOut, UINT_MAX);
}

int SStringParser::GetLineExcerptAt(SString& out, int* indexInOut, unsigned maxUnits,
                                    int* excerptColumn) const {
  // indexInOut comes in as a position in the text, negative read as 0, and goes out as a column
  // counted from 1 within its line.
  unsigned index = *indexInOut < 0 ? 0 : static_cast<unsigned>(*indexInOut);
  int lineStart = 0;
  int line = GetLineNumberOf(index, &lineStart);
  const unsigned start = static_cast<unsigned>(lineStart);
  const unsigned at = std::min(std::max(index, start), m_nTextLength);
  // Up to half the room before the index, the rest after it; what the line
  // does not use after the index goes to the part before it.
  unsigned begin = at - start > maxUnits / 2 ? at - maxUnits / 2 : start;
  unsigned end = at;
  while (end < m_nTextLength && end - begin < maxUnits && !IsLineEnd(m_pwszText[end])) {
    ++end;
  }
  // The line ended before the room was used up, so the excerpt grows to the left. In a line of 100
  // units from position 0, index 95 and 20 units give begin 85 and end 100, and begin moves to 80.
  // For index 50 the range 40 to 60 is already full.
  if (end - begin < maxUnits) {
    begin = end - start > maxUnits ? end - maxUnits : start;
  }
  // The line end is added on top of maxUnits, so out can be up to two units longer.
  if (end < m_nTextLength && IsLineEnd(m_pwszText[end])) {
    end += m_pwszText[end] == kCR && end + 1 < m_nTextLength && m_pwszText[end + 1] == kLF ? 2 : 1;
  }
  out.Assign(m_pwszText + begin, static_cast<int>(end - begin));
  *indexInOut = static_cast<int>(index - start + 1);
  if (excerptColumn != nullptr) {
    *excerptColumn = static_cast<int>(begin - start + 1);
  }
  return line;
}

// The result tells whether a unit is left at the index. Callers must check it before they read
// m_pwszText[m_nIndex], as nothing else guards that access.
bool SStringParser::PassSpace() {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  while (i < length && IsSpaceCharacter(text[i])) {
    ++i;
  }
  m_nIndex = i;
  return i < length;
}

// Returns lineEndCRLF or the single unit that ended the line. lineEndNone comes both at the end of
// the text and after a last line without a line end, so a loop over lines should test the
// position, not this code.
int SStringParser::SeekToNextLine() {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  if (i >= length) {
    return lineEndNone;
  }
  while (i < length && !IsLineEnd(text[i])) {
    ++i;
  }
  if (i >= length) {
    m_nIndex = length;
    return lineEndNone;
  }
  if (text[i] == kCR && i + 1 < length && text[i + 1] == kLF) {
    m_nIndex = i + 2;
    return lineEndCRLF;
  }
  m_nIndex = i + 1;
  return text[i];
}

void SStringParser::PassString() {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  while (i < length && !IsSpaceCharacter(text[i])) {
    ++i;
  }
  m_nIndex = i;
}

// Expects the index just behind the opening quote and stops at the closer without passing it, or
// at the end of the text if there is none. A backslash escape hides the unit after it.
void SStringParser::PassEnclosedString(char16_t closer, int flags) {
  bool escapes = (closer == u'"' && !(flags & ctrlNoEscInDQuote)) ||
                 (closer == u'\'' && !(flags & ctrlNoEscInQuote));
  bool doubled = closer == u'"' && (flags & ctrlEscCSVInDQuote);
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  while (i < length) {
    char16_t c = text[i];
    if (c == closer) {
      // With doubled quotes, a closer directly followed by another is content: in a""b" the pair
      // is passed and the walk stops at the last quote.
      if (!doubled || i + 1 >= length || text[i + 1] != closer) {
        break;
      }
      i += 2;
    } else if (c == u'\\' && escapes) {
      // A backslash as the last unit has nothing to escape, so the step is held to the length.
      i = std::min(i + 2, length);
    } else {
      ++i;
    }
  }
  m_nIndex = i;
}

// Callers skip spaces first; a space at the index is passed as one tokenInvalid unit. Unless the
// text has ended, at least one unit is passed, and PassExpression relies on that to make progress.
// A special mark is a token by itself, whereas other punctuation is taken as a run.
int SStringParser::PassToken() {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  if (i >= length) {
    return tokenInvalid;
  }
  char16_t c = text[i++];
  int type = tokenNormal;
  if (c < 0x80) {
    uint8_t bits = ParserDetail::kClassTable.bits[c];
    if (c <= 0x20) {
      type = tokenInvalid;
    } else if (bits & ParserDetail::classSpecial) {
      type = tokenSpecialMark;
    } else if (bits & ParserDetail::classDelimiter) {
      // Delimiters that are neither spaces nor special marks.
      while (i < length && (c = text[i]) > 0x20 && c < 0x80 &&
             ParserDetail::kClassTable.bits[c] == ParserDetail::classDelimiter) {
        ++i;
      }
      type = tokenPunctuation;
    }
  } else if (c == 0xA0 || c == 0xFEFF) {
    type = tokenInvalid;
  }
  if (type == tokenNormal) {
    // Units from 0x80 on, apart from 0xA0 and 0xFEFF, start a normal token just like letters,
    // which runs to the next delimiter.
    while (i < length && !IsDelimiterCharacter(text[i])) {
      ++i;
    }
  }
  m_nIndex = i;
  return type;
}

// Passes one quoted text, one bracketed group or one token. For the first two the result is the
// closing unit, or 0 when the text ended first; for a token it is the token type, so the caller
// has to know which kind it met.
int SStringParser::PassExpressionTerm(int flags) {
  if (!PassSpace()) {
    return 0;
  }
  char16_t c = m_pwszText[m_nIndex];
  if (c == u'"' || c == u'\'') {
    ++m_nIndex;
    PassEnclosedString(c, flags);
    return HasToComeChar(c == u'"' ? u"\"" : u"'");
  }
  const char16_t* closer = c == u'(' ? u")" : c == u'[' ? u"]" : c == u'{' ? u"}" : nullptr;
  if (closer != nullptr) {
    ++m_nIndex;
    PassExpression(closer, flags);
    return HasToComeChar(closer);
  }
  return PassToken();
}

bool SStringParser::PassExpression(const char16_t* closers, int flags) {
  // Nested groups are followed with a stack of their closers rather than by
  // recursion, so that deeply nested text cannot exhaust the call stack.
  char16_t inlineStack[32];
  SArray<char16_t> spilled;
  char16_t* stack = inlineStack;
  unsigned depth = 0;
  unsigned capacity = 32;
  while (PassSpace()) {
    char16_t c = m_pwszText[m_nIndex];
    if (depth == 0) {
      // Closers count only outside nested groups, and the one found is left for the caller. With
      // ")" as closer, "(()))" stops at index 4: two groups are opened and closed before it.
      if (IsOneOf(c, closers)) {
        return true;
      }
    } else if (c == stack[depth - 1]) {
      ++m_nIndex;
      --depth;
      continue;
    }
    char16_t closer = c == u'(' ? u')' : c == u'[' ? u']' : c == u'{' ? u'}' : 0;
    if (closer == 0) {
      // Opening brackets do not get here, so this call handles just quotes and tokens and cannot
      // come back to PassExpression. A closing bracket that does not match the innermost group is
      // passed as an ordinary token.
      PassExpressionTerm(flags);
      continue;
    }
    ++m_nIndex;
    if (depth == capacity) {
      capacity *= 2;
      spilled.SetLength(capacity);
      if (stack == inlineStack) {
        // Only the first move off the inline stack needs this copy; later growth relies on the
        // array keeping its elements. The pointer is fetched again each time because growing may
        // move them.
        std::copy(inlineStack, inlineStack + depth, spilled.GetData());
      }
      stack = spilled.GetData();
    }
    stack[depth++] = closer;
  }
  return false;
}

int SStringParser::GetLine(SString& out) {
  unsigned start = m_nIndex;
  int code = SeekToNextLine();
  CopyPassed(out, start);
  return code;
}

SString SStringParser::GetLine(int* code) {
  SString out;
  int result = GetLine(out);
  if (code != nullptr) {
    *code = result;
  }
  return out;
}

// False means that only spaces were left, and out is then empty.
bool SStringParser::GetString(SString& out) {
  if (!PassSpace()) {
    out.SetLength(0);
    return false;
  }
  unsigned start = m_nIndex;
  PassString();
  CopyPassed(out, start);
  return true;
}

SString SStringParser::GetString() {
  SString out;
  GetString(out);
  return out;
}

char16_t SStringParser::GetEnclosedString(SString& out, char16_t closer, int flags) {
  unsigned start = m_nIndex;
  PassEnclosedString(closer, flags);
  // Copied before the closer is passed, so out does not contain it. A result of 0 tells that the
  // text ended without the closer.
  CopyPassed(out, start);
  if (m_nIndex < m_nTextLength && m_pwszText[m_nIndex] == closer) {
    ++m_nIndex;
    return closer;
  }
  return 0;
}

SString SStringParser::GetEnclosedString(char16_t closer, int flags, char16_t* closed) {
  SString out;
  char16_t result = GetEnclosedString(out, closer, flags);
  if (closed != nullptr) {
    *closed = result;
  }
  return out;
}

int SStringParser::GetToken(SString& out) {
  if (!PassSpace()) {
    out.SetLength(0);
    return tokenInvalid;
  }
  unsigned start = m_nIndex;
  int type = PassToken();
  CopyPassed(out, start);
  return type;
}

SString SStringParser::GetToken(int* type) {
  SString out;
  int result = GetToken(out);
  if (type != nullptr) {
    *type = result;
  }
  return out;
}

bool SStringParser::GetStringTerm(SString& out, int flags) {
  // This also skips the spaces and the opening quote, leaving the index where GetEnclosedString
  // expects it. A quoted term succeeds even when it is empty or not closed.
  char16_t quote = HasToComeChar(u"\"'");
  if (quote != 0) {
    GetEnclosedString(out, quote, flags);
    return true;
  }
  return GetString(out);
}

SString SStringParser::GetStringTerm(int flags) {
  SString out;
  GetStringTerm(out, flags);
  return out;
}

bool SStringParser::GetExpressionTerm(SString& out, int flags) {
  if (!PassSpace()) {
    out.SetLength(0);
    return false;
  }
  unsigned start = m_nIndex;
  PassExpressionTerm(flags);
  CopyPassed(out, start);
  return true;
}

SString SStringParser::GetExpressionTerm(int flags) {
  SString out;
  GetExpressionTerm(out, flags);
  return out;
}

char16_t SStringParser::GetExpression(SString& out, const char16_t* closers, int flags) {
  if (!PassSpace()) {
    out.SetLength(0);
    return 0;
  }
  // Taken after the leading spaces, so they are left out, while spaces before the closer remain
  // part of the expression. The closer itself is consumed by the last call.
  unsigned start = m_nIndex;
  PassExpression(closers, flags);
  CopyPassed(out, start);
  return HasToComeChar(closers);
}

SString SStringParser::GetExpression(const char16_t* closers, int flags, char16_t* closed) {
  SString out;
  char16_t result = GetExpression(out, closers, flags);
  if (closed != nullptr) {
    *closed = result;
  }
  return out;
}

// Spaces stay passed even when the unit does not match, which is harmless to further HasToCome
// calls since they skip spaces too.
char16_t SStringParser::HasToComeChar(const char16_t* chars) {
  if (!PassSpace()) {
    return 0;
  }
  char16_t c = m_pwszText[m_nIndex];
  if (!IsOneOf(c, chars)) {
    return 0;
  }
  ++m_nIndex;
  return c;
}

bool SStringParser::HasToComeString(const char16_t* text) {
  if (!PassSpace()) {
    return false;
  }
  unsigned length = StringLength(text);
  // PassSpace returned true, so the index is below the length and the subtraction cannot wrap. No
  // token boundary is needed behind the match: "for" also matches the start of "format".
  if (length > m_nTextLength - m_nIndex ||
      !std::equal(text, text + length, m_pwszText + m_nIndex)) {
    return false;
  }
  m_nIndex += length;
  return true;
}

bool SStringParser::HasToComeNoCaseString(const char16_t* text) {
  if (!PassSpace()) {
    return false;
  }
  unsigned length = StringLength(text);
  if (length > m_nTextLength - m_nIndex ||
      !std::equal(text, text + length, m_pwszText + m_nIndex,
                  [](char16_t a, char16_t b) { return FoldUpper(a) == FoldUpper(b); })) {
    return false;
  }
  m_nIndex += length;
  return true;
}

// Matches a whole token, so "for" does not match "format". Unlike the HasToCome methods above, a
// failure also puts the index back before the skipped spaces.
bool SStringParser::HasToComeToken(const char16_t* text) {
  unsigned saved = m_nIndex;
  if (PassSpace()) {
    unsigned start = m_nIndex;
    PassToken();
    std::u16string_view token(m_pwszText + start, m_nIndex - start);
    if (text != nullptr && token == std::u16string_view(text)) {
      return true;
    }
  }
  m_nIndex = saved;
  return false;
}

// Looks ahead and restores the index on every path. Spaces may follow the sign, but then a decimal
// digit must come, so "FFh" and ".5" are not numbers here while "0FFh" is.
int SStringParser::IsNextNumber(int flags) {
  unsigned saved = m_nIndex;
  int result = numberInvalid;
  if (PassSpace()) {
    char16_t c = m_pwszText[m_nIndex];
    if (c == u'-' || c == u'+') {
      ++m_nIndex;
      c = PassSpace() ? m_pwszText[m_nIndex] : 0;
    }
    if (IsDecimalDigit(c)) {
      result = ClassifyNumber(flags);
    }
  }
  m_nIndex = saved;
  return result;
}

// The index is at the first decimal digit of a number; it is not moved.
int SStringParser::ClassifyNumber(int flags) const {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  bool cStyle = flags & ctrlCStyleNumber;
  int type = numberDefault;
  // In C style a leading 0 means octal, or hexadecimal with an x behind it. "089" falls back to
  // decimal further down, since its largest digit is above 7.
  if (cStyle && text[i] == u'0') {
    if (i + 1 < length && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
      return numberStyleHex;
    }
    type = numberStyleOct;
  }
  int largest = 0;
  bool point = false;
  char16_t last = 0;
  for (; i < length; ++i) {
    char16_t c = text[i];
    if (cStyle && (c == u'e' || c == u'E')) {
      return numberFlagReal;
    }
    // Hexadecimal letters are taken in every radix, because the suffix that decides it comes last.
    // That also covers b, itself such a letter: "101b" ends with last 'b' and is binary, while
    // "1Bh" stops at the h and is hexadecimal.
    int digit = HexDigitValue(c);
    if (digit >= 0) {
      largest = std::max(largest, digit);
    } else if (c == u'.' && !point) {
      point = true;
    } else if (c == u'H' || c == u'h' || c == u'T' || c == u't' || c == u'O' || c == u'o') {
      last = c;
      break;
    } else {
      break;
    }
    last = c;
  }
  if (cStyle) {
    if (point) {
      return numberFlagReal;
    }
    if (type == numberStyleOct && largest > 7) {
      type = numberDefault;
    }
  }
  if (!(flags & ctrlNoRadixPostfix)) {
    switch (FoldUpper(last)) {
      case u'H': type = numberRadix16; break;
      case u'T': type = numberRadix10; break;
      case u'O': type = numberRadix8; break;
      case u'B': type = numberRadix2; break;
      default: break;
    }
  }
  // The radix is kept next to the real flag, so "1.8h" is reported as both radix 16 and real.
  return point ? type | numberFlagReal : type;
}

// False means that the text ended before or after the sign; otherwise the index is at a unit that
// is not a space.
bool SStringParser::PassSign(bool& negative) {
  negative = false;
  if (!PassSpace()) {
    return false;
  }
  char16_t c = m_pwszText[m_nIndex];
  if (c == u'-' || c == u'+') {
    negative = c == u'-';
    ++m_nIndex;
    return PassSpace();
  }
  return true;
}

void SStringParser::PassRadixSuffix(int type) {
  char16_t suffix = RadixSuffix(type);
  // The suffix is optional, so a caller may also read digits in a fixed radix without one.
  if (suffix != 0 && m_nIndex < m_nTextLength && FoldUpper(m_pwszText[m_nIndex]) == FoldUpper(suffix)) {
    ++m_nIndex;
  }
}

int64_t SStringParser::NextInteger(int type) {
  m_bNumberOverflow = false;
  bool negative = false;
  if (!PassSign(negative)) {
    return 0;
  }
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  int radix = type & numberRadixMask;
  if (radix == 0) {
    radix = 10;
  }
  char16_t c = text[i];
  int first = HexDigitValue(c);
  // Letters can start a number only in radix 16. On failure the result is 0 and a sign already
  // passed stays passed.
  if (first < 0 || (first > 9 && radix != 16)) {
    return 0;
  }
  ++i;
  if (c == u'0' && type == numberStyleHex && i < length && (text[i] == u'x' || text[i] == u'X')) {
    ++i;
  }
  uint64_t magnitude = static_cast<uint64_t>(first);
  bool overflow = false;
  i = radix == 10 ? AccumulateDigits<10>(text, i, length, 10, magnitude, overflow)
                  : AccumulateDigits<0>(text, i, length, static_cast<unsigned>(radix), magnitude,
                                        overflow);
  m_nIndex = i;
  PassRadixSuffix(type);
  if (radix == 10) {
    // Decimal numbers are signed values: they saturate at the signed limits.
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // "9223372036854775808" is one too large and saturates with the overflow flag set, while the
    // same digits after a minus are exactly the smallest value. Other radices skip this step and
    // keep all 64 bits, so sixteen F digits read as -1.
    if (magnitude > limit) {
      overflow = true;
      magnitude = limit;
    }
  }
  m_bNumberOverflow = overflow;
  return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
}

int64_t SStringParser::NextInteger(int* type, int flags) {
  int found = IsNextNumber(flags);
  if (type != nullptr) {
    *type = found;
  }
  // The overflow flag is cleared here as well, so it does not keep the state of an earlier number.
  if (found == numberInvalid) {
    m_bNumberOverflow = false;
    return 0;
  }
  return NextInteger(found);
}

double SStringParser::NextRealNumber(int type) {
  m_bNumberOverflow = false;
  bool negative = false;
  if (!PassSign(negative)) {
    // A minus with nothing behind it gives negative zero.
    return negative ? -0.0 : 0.0;
  }
  if (!IsDecimalDigit(m_pwszText[m_nIndex])) {
    return 0.0;
  }
  int radix = type & numberRadixMask;
  if (radix == 0) {
    radix = 10;
  }
  double value = radix == 10 ? ReadDecimalReal() : ReadRadixReal(radix, type);
  // The real flag is removed because RadixSuffix compares the whole type.
  PassRadixSuffix(type & ~numberFlagReal);
  // Summing digits in another radix can reach infinity. Results are kept finite, at DBL_MAX with
  // the overflow flag set.
  if (std::isinf(value)) {
    value = DBL_MAX;
    m_bNumberOverflow = true;
  }
  return negative ? -value : value;
}

double SStringParser::NextRealNumber(int* type, int flags) {
  int found = IsNextNumber(flags);
  if (type != nullptr) {
    *type = found;
  }
  if (found == numberInvalid) {
    m_bNumberOverflow = false;
    return 0.0;
  }
  return NextRealNumber(found);
}

// Reads digits, one '.', fraction digits and an optional exponent from the
// index (at a decimal digit). Short numbers are computed exactly from a 64-bit
// mantissa and an exact power of ten; others go through the correctly rounded
// reader of SString.
double SStringParser::ReadDecimalReal() {
  const char16_t* text = m_pwszText;
  unsigned start = m_nIndex;
  unsigned i = start;
  unsigned length = m_nTextLength;
  uint64_t mantissa = 0;
  int significant = 0;  // digits held in mantissa, leading zeros not counted
  int scale = 0;        // decimal exponent of the mantissa's last digit
  bool exact = true;
  bool point = false;
  for (; i < length; ++i) {
    char16_t c = text[i];
    if (IsDecimalDigit(c)) {
      // Nineteen decimal digits always fit in 64 bits. Beyond them the mantissa is incomplete, and
      // the text is read again by the slower route.
      if (significant < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - u'0');
        significant += mantissa != 0;
        scale -= point;
      } else {
        exact = false;
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  int exponent = PassExponent(text, length, i);
  m_nIndex = i;
  int power = scale + exponent;
  if (exact && mantissa == 0) {
    return 0.0;
  }
  // Up to 2^53 and 10^22 both operands are exact doubles, so the one multiplication or division is
  // the only rounding. "12.50" has mantissa 1250 and power -2, hence 1250 / 100 = 12.5.
  if (exact && mantissa <= (uint64_t{1} << 53) && power >= -22 && power <= 22) {
    double m = static_cast<double>(mantissa);
    return power >= 0 ? m * kExactPowers[power] : m / kExactPowers[-power];
  }
  bool error = false;
  // Only the units accepted above are handed over, so an error from AsReal here means that the
  // value was too large.
  double value = SString(text + start, static_cast<int>(i - start)).AsReal(&error);
  if (error) {
    m_bNumberOverflow = true;
  }
  return value;
}

// Other radices: the integer part and the fraction are summed digit by digit
// (letters only in radix 16); an exponent scales by powers of ten.
double SStringParser::ReadRadixReal(int radix, int type) {
  const char16_t* text = m_pwszText;
  unsigned i = m_nIndex;
  unsigned length = m_nTextLength;
  bool hex = radix == 16;
  // The caller has checked that a decimal digit stands here, so no letter needs decoding.
  double sum = text[i] - u'0';
  ++i;
  if (text[i - 1] == u'0' && type == numberStyleHex && i < length &&
      (text[i] == u'x' || text[i] == u'X')) {
    ++i;
  }
  bool point = false;
  double weight = 1.0;
  for (; i < length; ++i) {
    char16_t c = text[i];
    int digit = HexDigitValue(c);
    if (digit >= 0 && (digit > 9 ? hex : digit < radix)) {
      if (point) {
        // Each fraction digit weighs 1/radix of the one before it: "1.8h" gives 1 + 8 * 0.0625 =
        // 1.5.
        weight /= radix;
        sum += digit * weight;
      } else {
        sum = sum * radix + digit;
      }
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  int exponent = PassExponent(text, length, i);
  // In radix 16 an e has already been taken as a digit, so exponents occur only in the other
  // radices. The test for zero avoids multiplying 0 by an infinite power of ten, which would give
  // NaN.
  if (exponent != 0 && sum != 0) {
    sum = exponent < 0 ? sum / std::pow(10.0, -exponent) : sum * std::pow(10.0, exponent);
  }
  m_nIndex = i;
  return sum;
}

unsigned SStringParser::ParseIntegerArray(int64_t* numbers, unsigned count, int flags,
                                          const char16_t* separators) {
  return ParseArray(numbers, count, separators, [&](int64_t& number) {
    int type = IsNextNumber(flags);
    if (type == numberInvalid) {
      return false;
    }
    number = NextInteger(type);
    return true;
  });
}

unsigned SStringParser::ParseHexIntegerArray(int64_t* numbers, unsigned count,
                                             const char16_t* separators) {
  return ParseArray(numbers, count, separators, [&](int64_t& number) {
    // IsNextNumber would insist on a decimal digit first; this check also accepts "FF" but no
    // sign.
    if (!PassSpace() || HexDigitValue(m_pwszText[m_nIndex]) < 0) {
      return false;
    }
    number = NextInteger(numberRadix16);
    return true;
  });
}

unsigned SStringParser::ParseNumberArray(double* values, unsigned count, int flags,
                                         const char16_t* separators) {
  return ParseArray(values, count, separators, [&](double& value) {
    int type = IsNextNumber(flags);
    if (type == numberInvalid) {
      return false;
    }
    value = NextRealNumber(type);
    return true;
  });
}

// Reads values with read (false: none there) while count are wanted; a value
// not followed by a separator while more are wanted is stored but not counted.
template <class Value, class Read>
unsigned SStringParser::ParseArray(Value* values, unsigned count, const char16_t* separators,
                                   Read read) {
  for (unsigned i = 0; i < count; ++i) {
    if (!read(values[i])) {
      return i;
    }
    // With "," as separator and three values wanted, "1,2 3" stores 1 and 2 but returns 1, as no
    // comma follows the 2. Null separators let spaces alone divide the values. Nothing is consumed
    // after the last wanted value, so a separator there is left for the caller.
    if (i + 1 < count && separators != nullptr && HasToComeChar(separators) == 0) {
      return i;
    }
  }
  return count;
}

// Fields are stored as written, with their quotes, so that ParseCommaSeparatedValues can tell
// quoted ones apart. Malformed quoting sets the result to 1 but does not stop the reading of the
// line.
int SStringParser::ReadCSVLine(SObjectArray<SString>& values, int rules) {
  values.RemoveAll();
  const char16_t* text = m_pwszText;
  unsigned length = m_nTextLength;
  auto atFieldEnd = [&](unsigned at) {
    char16_t c = text[at];
    return c == u',' || c == kCR || c == kLF;
  };
  int result = 0;
  while (m_nIndex < length) {
    unsigned i = m_nIndex;
    char16_t c = text[i];
    if (c == kCR || c == kLF) {
      // The line end is passed, so the next call starts on the next line. An empty line gives no
      // fields.
      m_nIndex = i + (c == kCR && i + 1 < length && text[i + 1] == kLF ? 2 : 1);
      return result;
    }
    // The comma behind a field was passed along with it, so one found here stands for an empty
    // field: "a,,b" gives a, an empty text and b.
    if (c == u',') {
      ++m_nIndex;
      values.Add(new SString());
      continue;
    }
    unsigned start = i;
    if (c == u'"') {
      ++m_nIndex;
      // Line ends are not looked for between quotes, so a quoted field may span several lines.
      PassEnclosedString(u'"', ctrlEscCSVInDQuote);
      if (m_nIndex < length) {
        ++m_nIndex;  // the closing quote
      } else {
        result = 1;
      }
      if (m_nIndex < length && !atFieldEnd(m_nIndex)) {
        result = 1;
      }
      // Under this rule a quoted field that ends its line is reported too, since no comma follows
      // it.
      if ((rules & csvQuotedNeedsComma) != 0 && (m_nIndex >= length || text[m_nIndex] != u',')) {
        result = 1;
      }
    } else {
      while (m_nIndex < length && !atFieldEnd(m_nIndex)) {
        ++m_nIndex;
      }
    }
    values.Add(new SString(text + start, static_cast<int>(m_nIndex - start)));
    // Text between a closing quote and the next comma or line end is passed here, after the field
    // was stored, and so is not part of it.
    while (m_nIndex < length && !atFieldEnd(m_nIndex)) {
      ++m_nIndex;
    }
    if (m_nIndex < length && text[m_nIndex] == u',') {
      ++m_nIndex;
    }
  }
  return result;
}

int SStringParser::ParseCommaSeparatedValues(SObjectArray<SString>& values, int rules) {
  int result = ReadCSVLine(values, rules);
  for (SString* value : values) {
    unsigned length = value->GetLength();
    if (length == 0 || (*value)[0u] != u'"') {
      continue;
    }
    const char16_t* units = value->GetString();
    // A closing quote is dropped only if it is not also the opening one. A field that was never
    // closed keeps all units after its first.
    unsigned end = length >= 2 && units[length - 1] == u'"' ? length - 1 : length;
    SString plain;
    plain.Reserve(end);
    for (unsigned i = 1; i < end; ++i) {
      plain.Append(units[i]);
      // The second quote of a pair is skipped: "a""b" has 6 units and end 5, so a, one quote and b
      // are kept.
      if (units[i] == u'"' && i + 1 < end && units[i + 1] == u'"') {
        ++i;
      }
    }
    value->Swap(plain);
  }
  return result;
}

}  // namespace SSystem
