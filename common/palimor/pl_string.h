// Palimor::PLString: the String value, one UTF-16 text (its length kept, so
// it may hold 0 units; new Strings made by operations end at their first 0).
// A String also knows when its text surely holds no 0 unit (the text of a
// concatenation or of a plain setter), so the next concatenation copies it
// without looking for one; handing the text out for writing forgets that.
#pragma once

#include "common/palimor/pl_object.h"
#include "common/system/s_string.h"

namespace Palimor {

class ZORVIK_API PLString : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLString, PLObject)

 public:
  PLString(PLClass* owner, const char16_t* text, int length = -1)
      : PLObject(owner, typeString), m_strText(text, length), m_bNoZero(length < 0) {}

  // The most units a String that an operation makes or a record reads may
  // hold, for the whole process: SSystem::kMaxScriptStringUnits unless a
  // host lowers it (a larger value is taken as the cap).
  static void SetLengthLimit(uint32_t units);
  static uint32_t GetLengthLimit();

  // The text for writing: what the caller writes may hold 0 units, so the
  // String no longer counts on having none. A reference is for the writes
  // at hand, not to keep across other operations on this String.
  SSystem::SString& GetText() {
    SetNoZero(false);
    return m_strText;
  }
  const SSystem::SString& GetText() const { return m_strText; }

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool IsString() override;
  // Decimal, a sign allowed, blanks skipped anywhere; INT64_MIN for a text
  // without any digit.
  bool GetInteger(int64_t& value) override;
  bool GetReal(double& value) override;
  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  // A double quote, the text as it is and a double quote.
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  int SetInteger(int64_t value) override;
  int SetReal(double value) override;
  int SetString(const char16_t* text) override;
  // Empties the text (a short buffer kept for the next one).
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  PLObject* UnaryPlus(PLContext* context) override;
  // The units in reverse order.
  PLObject* UnaryMinus(PLContext* context) override;
  // n copies (n < 0: -n copies of the reversed text); past the length
  // limit, "文字列長が制限を超えています".
  PLObject* Multiply(PLContext* context, PLObject* operand) override;
  PLObject* Add(PLContext* context, PLObject* operand) override;
  // Add's result made in this String itself (returned with one more
  // reference): for a String that only its caller holds, such as an
  // operator's temporary result, where the change cannot be seen.
  PLObject* AddInPlace(PLContext* context, PLObject* operand);
  // value as a String that AddInPlace may change: a plain String (of the
  // built-in class, no modifiers, no description) held by one reference;
  // null otherwise.
  static PLString* SoleTemporary(PLContext* context, PLObject* value);
  // The units before the text's first 0 unit (its length when it surely has
  // none).
  unsigned GetLengthUpToZero() const;
  // Cuts a text written through GetText at its first 0 unit, as every new
  // String an operation makes is; false, with the text as it was, when the
  // rest exceeds the length limit.
  bool CutAtZero();
  PLObject* IsEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsNotEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreaterOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsGreater(PLContext* context, PLObject* operand) override;
  PLObject* IsLessOrEqual(PLContext* context, PLObject* operand) override;
  PLObject* IsLess(PLContext* context, PLObject* operand) override;
  PLObject* Assign(PLContext* context, PLObject* value) override;
  PLObject* Duplicate(PLContext* context) override;
  // The whole text (0 units included) with its mark and class.
  PLObject* CopyForAssign(PLContext* context) override;
  // The copy CopyForAssign makes, written into copy (a String with the
  // builtin class that only the caller holds, its buffer kept) in place of
  // a new one from the results pool.
  PLObject* CopyForAssignInto(PLString* copy) const {
    copy->m_strText.Assign(m_strText.GetString(), static_cast<int>(m_strText.GetLength()));
    copy->SetNoZero(HasNoZero());
    return WithOwnClass(copy);
  }
  int WriteBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int WriteXml(PLContext* context, SSystem::SXMLDocument* element) override;
  int AssignFrom(PLContext* context, PLObject* source) override;
  int ReadBinary(PLContext* context, SSystem::SFileInterface* file) override;
  int ReadXml(PLContext* context, SSystem::SXMLDocument* element) override;

 private:
  // Units of a concatenation's part and whether they surely hold no 0 unit.
  struct Piece;

  // A new String of text up to its first 0 unit, or the length message when
  // it would exceed the length limit.
  PLObject* NewResult(PLContext* context, const SSystem::SString& text);
  // The operand's units for a concatenation (a String's own text is
  // borrowed, any other value's text made in storage); false when it has
  // none or the result would exceed the length limit (raised).
  bool ConcatenationTail(PLContext* context, PLObject* operand, SSystem::SString& storage,
                         Piece& tail);
  // Marks a text this String made itself (no 0 unit in it).
  PLObject* MarkNoZero() {
    SetNoZero(true);
    return this;
  }
  // The mark is read and written as a relaxed atomic: Strings that script
  // threads share may have their text handed out on two threads at once.
  bool HasNoZero() const { return __atomic_load_n(&m_bNoZero, __ATOMIC_RELAXED); }
  void SetNoZero(bool noZero) { __atomic_store_n(&m_bNoZero, noZero, __ATOMIC_RELAXED); }

 protected:
  // A derived class writes it through GetText(), which forgets the mark.
  SSystem::SString m_strText;

 private:
  // The most units (the terminator's included) of a buffer that Reset keeps.
  static constexpr unsigned kKeptBufferUnits = 64;

  // Set only where this String itself made a text without 0 units.
  bool m_bNoZero = false;
};

// A new String of left's text followed by right's text (up to its first 0
// unit): what `+` of a number and a String makes.
PLObject* NewConcatenation(PLContext* context, PLObject* left, PLObject* right);
// Whether value stands for a String whose text holds no number where reading
// it as one begins: after blanks and a sign no digit (for a real, no fraction
// either, nor "inf" or "nan"). An Integer or a Number refuses to take such a
// String in an assignment, which would store the reading's stand-in for no
// number (INT64_MIN, 0.0).
bool HoldsNoNumber(PLObject* value, bool real);

// The ordinal order of two texts: the first differing units as unsigned
// values, else the difference of the lengths.
int CompareTexts(const SSystem::SString& a, const SSystem::SString& b);
// The units of text before its first 0 unit.
unsigned TextUpToZero(const SSystem::SString& text);

}  // namespace Palimor
