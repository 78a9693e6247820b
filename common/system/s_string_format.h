// printf-style formatting: argument suppliers and the typed argument list.
//
// Grammar of SStringParser::FormatString and SString::Format: '%', flags
// (' ', '#', '+', '-', '0'; only '0' has an effect), a decimal width, '.' and
// a precision, any run of 'l', 'L', 'h', then the conversion:
//   d i   decimal        o  octal        x X  upper-case hexadecimal
//         ('0': zero-padded to exactly width units, else spaces up to width)
//   e f g E G  a real with precision fraction digits (0: automatic)
//   c C   one character  s S  a text     %%   '%'
// Any other conversion copies its text after the first unit (so "%q" gives
// nothing and "%5q" gives "q") and takes no argument. Missing arguments read
// as 0, 0.0, the zero character or nothing; formatting never fails.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/system/vkl_object.h"

namespace SSystem {

// A source of format arguments; each call consumes one argument.
class ZORVIK_API SStringFormatSupplier {
  VKL_DECLARE_INTERFACE_CLASS(SStringFormatSupplier)

 public:
  virtual ~SStringFormatSupplier() = default;
  virtual int64_t NextInteger() = 0;
  virtual double NextReal() = 0;
  virtual char16_t NextCharacter() = 0;
  // Sets out to the next argument as text and returns out's text; null (out
  // unchanged) when there is no argument.
  virtual const char16_t* NextString(SString& out) = 0;
};

// Arguments recorded with their real types: integers, reals and texts (copied).
// A getter converts the record it takes to what it returns: a real read as an
// integer is rounded to the nearest (ties to even), a text is read as a
// decimal number, a number read as a text is written in decimal. Every call
// moves on, also past the last record, where the getters give 0, 0.0, 0 and null.
class ZORVIK_API SStringFormatArgList : public SStringFormatSupplier {
  VKL_DECLARE_INTERFACE_CLASS(SStringFormatArgList, SStringFormatSupplier)

 public:
  enum { kindInteger = 0, kindReal = 1, kindString = 2 };

  SStringFormatArgList() = default;
  template <class... Args>
    requires(sizeof...(Args) > 0 && (std::is_constructible_v<SStringFormatValue, const Args&> && ...))
  explicit SStringFormatArgList(const Args&... args) {
    m_arrayRecords.Reserve(sizeof...(Args));
    (AddValue(SStringFormatValue(args)), ...);
  }
  SStringFormatArgList(const SStringFormatValue* values, unsigned count);

  void AddInteger(int64_t value);
  void AddReal(double value);
  // A null text is recorded as an empty one.
  void AddString(const char16_t* text);
  void AddValue(const SStringFormatValue& value);

  unsigned GetCount() const { return m_arrayRecords.GetLength(); }
  // Starts again from the first argument.
  void Rewind() { m_nNext = 0; }

  int64_t NextInteger() override;
  double NextReal() override;
  char16_t NextCharacter() override;
  const char16_t* NextString(SString& out) override;

  virtual const VKLRuntimeClass* GetRuntimeClass() const;
  virtual const char* GetClassName() const;
  virtual bool IsKindOf(const VKLRuntimeClass* pClass) const;
  virtual void* DynamicCast(const VKLRuntimeClass* pClass);

 private:
  struct Record {
    int32_t kind;
    int64_t integer;
    double real;
    unsigned textStart;  // a text record's units in m_strTexts
    unsigned textLength;
  };

  // The next record, or null past the last; moves on either way.
  const Record* Take();
  void AddText(const char16_t* text, unsigned length);
  SString RecordText(const Record& record) const;

  SArray<Record> m_arrayRecords;
  SString m_strTexts;  // the units of every text record, one after another
  unsigned m_nNext = 0;
};

}  // namespace SSystem
