// Palimor::PLString: the String value.
#include "common/palimor/pl_string.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_value_record.h"
#include "common/system/s_limits.h"
#include "common/system/s_stream.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"

namespace Palimor {

// Holds a script String as UTF-16 units and gives it conversion, comparison, concatenation,
// repetition and storage. A text may contain 0 units, and operators that build results cut them at
// the first one, so the object carries a flag saying that its text is known to have none. Methods
// that change the text set that flag again: to true after a cut or a number conversion, to false
// when the text comes from a record or an XML node. A cleared flag means unknown, and costs a scan
// later. Concatenation and repetition also check a shared length limit before they build their
// text.
VKL_IMPLEMENT_RUNTIME_CLASS(PLString, "Palimor::PLString", PLObject)

namespace {

// Shared by the Strings of all contexts. Relaxed order is enough because the limit is a lone
// number and no other data is published through it.
std::atomic<uint32_t> g_lengthLimit{SSystem::kMaxScriptStringUnits};

}  // namespace

void PLString::SetLengthLimit(uint32_t units) {
  // The limit can be lowered but not lifted past kMaxScriptStringUnits: a larger request is
  // clamped to it.
  g_lengthLimit.store(std::min(units, SSystem::kMaxScriptStringUnits), std::memory_order_relaxed);
}

uint32_t PLString::GetLengthLimit() { return g_lengthLimit.load(std::memory_order_relaxed); }

// Orders by UTF-16 unit, not by locale or code point, and by length when one text begins the
// other. "ab" against "abc" gives 2 - 3 = -1; "10" sorts before "9". 0 units are compared like
// others because the lengths, not a terminator, bound the loop.
int CompareTexts(const SSystem::SString& a, const SSystem::SString& b) {
  unsigned common = std::min(a.GetLength(), b.GetLength());
  const char16_t* x = a.GetString();
  const char16_t* y = b.GetString();
  for (unsigned i = 0; i < common; ++i) {
    if (x[i] != y[i]) {
      return static_cast<int>(x[i]) - static_cast<int>(y[i]);
    }
  }
  return static_cast<int>(a.GetLength()) - static_cast<int>(b.GetLength());
}

namespace {

bool SameText(const SSystem::SString& a, const SSystem::SString& b) {
  return a.GetLength() == b.GetLength() && CompareTexts(a, b) == 0;
}

// Whether the decimal reading of text meets a number before it stops: a
// digit, or for a real a fraction, "inf" or "nan" (any ASCII case), each
// after blanks and one sign.
bool HasLeadingNumber(const SSystem::SString& text, bool real) {
  bool sign = true;
  bool point = false;
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    const char16_t unit = text[i];
    if (SSystem::SStringParser::IsDecimalDigit(unit)) {
      return true;
    }
    if (unit <= 0x20) {
      continue;
    }
    // One sign is taken, and only before the point. Blanks may follow it, so "- 12" has a number,
    // while a second sign falls through to the last branch and "--5" has none.
    if ((unit == u'-' || unit == u'+') && sign && !point) {
      sign = false;
    } else if (unit == u'.' && real && !point) {
      point = true;
    } else {
      // Only three units are compared, so "infinity" passes as well as "inf". After a point the
      // words no longer count: ".inf" holds no number, though ".5" does.
      if (!real || point || i + 3 > text.GetLength()) {
        return false;
      }
      SSystem::SString word(text.GetString() + i, 3);
      return word.CompareNoCase(u"inf") == 0 || word.CompareNoCase(u"nan") == 0;
    }
  }
  return false;
}

#if defined(__SSE2__)
// Loads the 16 units at units into low and high: whether one is a 0 unit.
bool SixteenHoldZero(const char16_t* units, __m128i& low, __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
  high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero))) != 0;
}
#endif

}  // namespace

namespace {

// Many units a step: a text made elsewhere is looked through whole for its
// first 0 unit.
unsigned UnitsUpToZero(const char16_t* units, unsigned count) {
  // Three steps of falling width: 16 units, then 4, then 1. A wide step stops without saying where
  // in its block the 0 is, and the narrower ones find it from there. The length tests come first
  // so that no load reads past count.
  unsigned length = 0;
#if defined(__SSE2__)
  __m128i low;
  __m128i high;
  while (length + 16 <= count && !SixteenHoldZero(units + length, low, high)) {
    length += 16;
  }
#endif
  for (; length + 4 <= count; length += 4) {
    uint64_t word;
    std::memcpy(&word, units + length, sizeof(word));
    // Nonzero exactly when one of the four 16-bit lanes is 0: subtracting 1 sets the top bit of a
    // 0 lane, and ~word drops lanes whose top bit was already set. A borrow can only mark a lane
    // above a real 0, so the yes or no answer stays right.
    if (((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) != 0) {
      break;
    }
  }
  while (length < count && units[length] != 0) {
    ++length;
  }
  return length;
}

}  // namespace

unsigned TextUpToZero(const SSystem::SString& text) { return UnitsUpToZero(text.GetString(), text.GetLength()); }

const char16_t* PLString::GetTypeName() { return u"String"; }

PLObject* PLString::IsInstanceOfName(const char16_t* name) {
  return name != nullptr && SSystem::SString::Compare(name, u"String") == 0 ? this : nullptr;
}

bool PLString::IsString() { return true; }

// Returns true even for a text without a number, so the return value does not tell the cases
// apart. INT64_MIN stands for "no number" when the conversion reports an error and no digit is
// reached; if there is a digit, the value AsInteger gave is kept despite the error.
bool PLString::GetInteger(int64_t& value) {
  bool error = false;
  value = m_strText.AsInteger(10, true, &error);
  if (error && !HasLeadingNumber(m_strText, false)) {
    value = INT64_MIN;
  }
  return true;
}

bool PLString::GetReal(double& value) {
  value = m_strText.AsReal();
  return true;
}

// Only emptiness counts: "0" and "false" are both true.
bool PLString::IsTrue() { return !m_strText.IsEmpty(); }

bool PLString::ToString(SSystem::SString& text) {
  text = m_strText;
  return true;
}

// Compares by text, so an object of another type equals this String when its ToString gives the
// same units. Unlike IsEqual it does not dereference other.
bool PLString::Equals(PLObject* other) {
  SSystem::SString text;
  return other != nullptr && other->ToString(text) && SameText(text, m_strText);
}

void PLString::Dump(SSystem::SOutputStream& out, int, const SSystem::SString&) {
  SSystem::SString quoted(u"\"");
  quoted += m_strText;
  quoted += u'"';
  out.WriteText(quoted.GetString(), static_cast<int>(quoted.GetLength()), SSystem::SString::CHARSET_UTF8);
}

int PLString::SetInteger(int64_t value) {
  m_strText.FromInteger(value);
  MarkNoZero();
  return 0;
}

int PLString::SetReal(double value) {
  m_strText.FromReal(value);
  MarkNoZero();
  return 0;
}

int PLString::SetString(const char16_t* text) {
  m_strText.Assign(text);
  MarkNoZero();
  return 0;
}

// A short text's buffer stays with the String (the results pool keeps
// reset Strings for the next one a context makes, which then copies its
// text in without an allocation); a longer one goes back to the heap.
void PLString::Reset(PLContext* context) {
  // SetLength(0) keeps the buffer for reuse, Empty() is the path for a buffer above
  // kKeptBufferUnits. What is measured is the buffer's capacity, not the text's length, so a short
  // text in a large buffer gives it up too.
  if (m_strText.GetLimit() != 0 && m_strText.GetLimit() <= kKeptBufferUnits) {
    m_strText.SetLength(0);
  } else {
    m_strText.Empty();
  }
  MarkNoZero();
  PLObject::Reset(context);
}

unsigned PLString::GetLengthUpToZero() const { return HasNoZero() ? m_strText.GetLength() : TextUpToZero(m_strText); }

// The limit applies to what remains after the cut, so a long text with an early 0 unit passes. On
// false the text and the flag are left as they were.
bool PLString::CutAtZero() {
  const unsigned length = GetLengthUpToZero();
  if (length > GetLengthLimit()) {
    return false;
  }
  m_strText.SetLength(length);
  MarkNoZero();
  return true;
}

// MarkNoZero holds here because the count passed to NewString already ends before the first 0
// unit.
PLObject* PLString::NewResult(PLContext* context, const SSystem::SString& text) {
  PLObject* result = context->NewString(text.GetString(), static_cast<int>(TextUpToZero(text)));
  return static_cast<PLString*>(result)->MarkNoZero();
}

PLObject* NewConcatenation(PLContext* context, PLObject* left, PLObject* right) {
  SSystem::SString text;
  SSystem::SString tail;
  left->ToString(text);
  right->ToString(tail);
  text += tail;
  return context->NewString(text.GetString());
}

// Lets a caller tell a String without a number from one that converts to 0. Null and values of
// other types give false; "abc" gives true and "12a" false.
bool HoldsNoNumber(PLObject* value, bool real) {
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  return target != nullptr && target->GetTypeCode() == typeString &&
         !HasLeadingNumber(static_cast<PLString*>(target)->GetText(), real);
}

PLObject* PLString::Clone(PLContext* context) {
  PLObject* result = context->NewString(m_strText.GetString(), static_cast<int>(GetLengthUpToZero()));
  return static_cast<PLString*>(result)->MarkNoZero();
}
PLObject* PLString::CloneDeep(PLContext* context) { return Clone(context); }
PLObject* PLString::UnaryPlus(PLContext* context) { return Clone(context); }
PLObject* PLString::Duplicate(PLContext* context) { return Clone(context); }

// Unlike Clone, this copies the whole text, units after a 0 included, so the flag has to be
// carried over instead of set.
PLObject* PLString::CopyForAssign(PLContext* context) {
  auto* copy = static_cast<PLString*>(context->NewString(m_strText.GetString(), static_cast<int>(m_strText.GetLength())));
  copy->SetNoZero(HasNoZero());
  return WithOwnClass(copy);
}

// The whole text is reversed before the cut, so what followed the last 0 unit is what remains:
// "ab", 0, "c" becomes "c", 0, "ba" and yields "c".
PLObject* PLString::UnaryMinus(PLContext* context) {
  SSystem::SString reversed = m_strText;
  reversed.Reverse();
  return NewResult(context, reversed);
}

PLObject* PLString::Multiply(PLContext* context, PLObject* operand) {
  int64_t value;
  if (!operand->GetInteger(value)) {
    return nullptr;
  }
  // Only the low 32 bits count: 4294967298 repeats twice, and INT64_MIN, the "no number" value of
  // a String operand, becomes 0 and gives an empty text.
  int32_t count = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (count == 0 || m_strText.IsEmpty()) {
    return context->NewString(u"");
  }
  // Widened before negating, since the magnitude of INT32_MIN does not fit in int32_t. The product
  // below is at most 2^31 times a 32-bit length and so cannot wrap in 64 bits.
  uint64_t copies = count < 0 ? 0 - static_cast<int64_t>(count) : count;
  if (copies * m_strText.GetLength() > GetLengthLimit()) {
    Raise(context, u"文字列長が制限を超えています");
    return nullptr;
  }
  SSystem::SString repeated = m_strText;
  repeated.Repeat(count);
  return NewResult(context, repeated);
}

namespace {

// Copies units up to the first 0 unit (at most count) to out, looking for
// the 0 while copying: the count copied.
unsigned CopyUpToZero(char16_t* out, const char16_t* units, unsigned count) {
  unsigned length = 0;
#if defined(__SSE2__)
  __m128i low;
  __m128i high;
  for (; length + 16 <= count && !SixteenHoldZero(units + length, low, high); length += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length + 8), high);
  }
#endif
  for (; length < count && units[length] != 0; ++length) {
    out[length] = units[length];
  }
  return length;
}

// Room kept after a concatenation's result for the next piece that the
// evaluator appends in place (a chain of + grows its result), and for the
// next, slightly longer result made in the same recycled String: an eighth
// of the text more.
constexpr unsigned kConcatenationSlack = 32;
// For 80 units this asks for 80 + 10 + 32 = 122. The sum is made in 64 bits, and near the top of
// the unsigned range the slack is dropped, so the room is never less than units.
unsigned ConcatenationRoom(unsigned units) {
  const uint64_t room = uint64_t{units} + units / 8 + kConcatenationSlack;
  return room < UINT32_MAX - 1 ? static_cast<unsigned>(room) : units;
}

}  // namespace

// A view of one operand's text that owns nothing: the String or storage it points into must
// outlive it and stay unchanged while it is read. noZero may be true only if the units are known
// to hold no 0, because CopyTo then copies without looking.
struct PLString::Piece {
  const char16_t* units = u"";
  unsigned length = 0;
  bool noZero = false;

  // The units before the first 0 unit, copied to out: how many.
  unsigned CopyTo(char16_t* out) const {
    if (!noZero) {
      return CopyUpToZero(out, units, length);
    }
    std::memcpy(out, units, sizeof(char16_t) * length);
    return length;
  }
  unsigned LengthUpToZero() const {
    return noZero ? length : UnitsUpToZero(units, length);
  }
};

PLObject* PLString::Add(PLContext* context, PLObject* operand) {
  SSystem::SString storage;
  Piece tail;
  if (!ConcatenationTail(context, operand, storage, tail)) {
    return nullptr;
  }
  // Built in the new String's own text: one copy of each part, up to the
  // first 0 unit of the joined text.
  auto* result = static_cast<PLString*>(context->NewString(u"", 0));
  const Piece head{m_strText.GetString(), m_strText.GetLength(), HasNoZero()};
  SSystem::SString& out = result->m_strText;
  char16_t* buffer = out.GetBuffer(ConcatenationRoom(head.length + tail.length));
  unsigned total = head.CopyTo(buffer);
  // A shorter copy means the head had a 0 unit, which ends the joined text before the tail: "a",
  // 0, "b" plus "c" gives "a".
  if (total == head.length) {
    total += tail.CopyTo(buffer + total);
  }
  out.ReleaseBuffer(static_cast<int>(total));
  return result->MarkNoZero();
}

// Decides whether AddInPlace may overwrite value: it must be exactly a PLString with the builtin
// class, no modifiers, no description and a single reference. With a second reference, another
// holder would see its text change.
PLString* PLString::SoleTemporary(PLContext* context, PLObject* value) {
  if (value->GetRuntimeClass() != &PLString::m_RuntimeClass || !value->IsSoleReference() ||
      value->GetClass() != context->GetBuiltins().pString || value->GetModifiers() != 0 ||
      value->GetDescription() != nullptr) {
    return nullptr;
  }
  return static_cast<PLString*>(value);
}

// Gives the same text as Add but grows this object's own buffer. When the tail is refused, the
// text has not been touched yet. The result is this object with one more reference, which the
// caller has to release.
PLObject* PLString::AddInPlace(PLContext* context, PLObject* operand) {
  SSystem::SString storage;
  Piece tail;
  if (!ConcatenationTail(context, operand, storage, tail)) {
    return nullptr;
  }
  // As Add: a text cut at a 0 unit of its own takes nothing of the tail.
  const unsigned headUnits = GetLengthUpToZero();
  if (headUnits != m_strText.GetLength()) {
    m_strText.SetLength(headUnits);
  } else {
    m_strText.Append(tail.units, tail.LengthUpToZero());
  }
  MarkNoZero();
  return Retain(this);
}

// storage belongs to the caller because tail may point into it. A text from ToString has not been
// scanned, hence the false flag.
bool PLString::ConcatenationTail(PLContext* context, PLObject* operand, SSystem::SString& storage, Piece& tail) {
  if (operand->GetTypeCode() == typeString) {
    // A String's text as it is, without a copy.
    const auto* string = static_cast<const PLString*>(operand);
    tail = Piece{string->m_strText.GetString(), string->m_strText.GetLength(), string->HasNoZero()};
  } else if (operand->ToString(storage)) {
    tail = Piece{storage.GetString(), storage.GetLength(), false};
  } else {
    return false;
  }
  // Full lengths are added, units after a 0 included, so a sum can be refused although its cut
  // result would fit. The 64-bit sum cannot wrap, and a length equal to the limit is accepted.
  if (uint64_t{m_strText.GetLength()} + tail.length > GetLengthLimit()) {
    Raise(context, u"文字列長が制限を超えています");
    return false;
  }
  return true;
}

PLObject* PLString::IsEqual(PLContext* context, PLObject* operand) {
  PLObject* target = operand != nullptr ? operand->Dereference() : nullptr;
  SSystem::SString text;
  return context->NewBoolean(target != nullptr && target->ToString(text) && SameText(text, m_strText));
}

// The exact opposite of IsEqual: a null operand or one without a text counts as not equal.
PLObject* PLString::IsNotEqual(PLContext* context, PLObject* operand) {
  PLObject* target = operand != nullptr ? operand->Dereference() : nullptr;
  SSystem::SString text;
  return context->NewBoolean(!(target != nullptr && target->ToString(text) && SameText(text, m_strText)));
}

// An operand that cannot become text makes all four orderings false, so here a < b being false
// does not imply a >= b.
#define PL_STRING_ORDER(Name, Test)                                        \
  PLObject* PLString::Name(PLContext* context, PLObject* operand) {        \
    SSystem::SString text;                                                 \
    if (!operand->ToString(text)) {                                        \
      return context->NewBoolean(false);                                   \
    }                                                                      \
    int order = CompareTexts(m_strText, text);                             \
    return context->NewBoolean(Test);                                      \
  }
PL_STRING_ORDER(IsGreaterOrEqual, order >= 0)
PL_STRING_ORDER(IsGreater, order > 0)
PL_STRING_ORDER(IsLessOrEqual, order <= 0)
PL_STRING_ORDER(IsLess, order < 0)
#undef PL_STRING_ORDER

PLObject* PLString::Assign(PLContext* context, PLObject* value) {
  // The conversion goes into a local first, so a failed assignment raises and leaves the old text
  // in place.
  SSystem::SString text;
  if (value == nullptr || !value->ToString(text)) {
    Raise(context, u"文字列へ変換できません");
    return nullptr;
  }
  m_strText = static_cast<SSystem::SString&&>(text);
  // The text of a String that has no 0 unit has none either.
  SetNoZero(value->GetTypeCode() == typeString && static_cast<PLString*>(value)->HasNoZero());
  return Retain(this);
}

int PLString::AssignFrom(PLContext* context, PLObject* source) {
  // Assign hands back a retained reference that is not wanted here. The return is 0 even after a
  // failure, which shows only as the exception raised on the context.
  ReleaseValue(context, Assign(context, source));
  return 0;
}

int PLString::WriteBinary(PLContext*, SSystem::SFileInterface* file) {
  return WriteRecordText(file, m_strText.GetString(), m_strText.GetLength()) ? 0 : 1;
}

// The unit count is checked against what the record holds and the cap before
// anything is allocated; a short or oversized record changes nothing.
int PLString::ReadBinary(PLContext*, SSystem::SFileInterface* file) {
  SSystem::SString text;
  if (!ReadRecordText(file, text, GetLengthLimit())) {
    return 1;
  }
  m_strText = static_cast<SSystem::SString&&>(text);
  SetNoZero(false);
  return 0;
}

int PLString::WriteXml(PLContext*, SSystem::SXMLDocument* element) {
  element->SetContentText(m_strText.GetString());
  return 0;
}

int PLString::ReadXml(PLContext*, SSystem::SXMLDocument* element) {
  // The first text or CDATA child supplies the whole value and later ones are ignored; an element
  // with neither gives an empty String, not an error.
  for (const SSystem::SXMLDocument* child : element->m_arrayChildren) {
    if (child != nullptr && (child->m_nKind == SSystem::SXMLDocument::nodeText ||
                             child->m_nKind == SSystem::SXMLDocument::nodeCDATA)) {
      m_strText = child->m_strText;
      SetNoZero(false);
      return 0;
    }
  }
  m_strText.Empty();
  MarkNoZero();
  return 0;
}

}  // namespace Palimor
