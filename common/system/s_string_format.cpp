// printf-style formatting of the string parser and SString, the typed argument
// list, and C escapes and hexadecimal text of SString.
#include "common/system/s_string_format.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_string_parser.h"
#include "common/system/s_text_units.h"

namespace SSystem {

VKL_IMPLEMENT_INTERFACE_CLASS(SStringFormatSupplier, "SSystem::SStringFormatSupplier")
VKL_IMPLEMENT_INTERFACE_CLASS(SStringFormatArgList, "SStringFormatArgList")

namespace {

// Widths and precisions beyond this are cut to it: no sensible format asks
// for more, and a format text must not be able to demand gigabytes.
constexpr unsigned kFieldLimit = 1024;

// A real as a 64-bit integer, saturated at the limits; NaN gives 0.
int64_t SaturatedInteger(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= kTwoToThe63) {
    return INT64_MAX;
  }
  if (value < -kTwoToThe63) {
    return INT64_MIN;
  }
  return static_cast<int64_t>(value);
}

void AppendPadded(SString& out, const SString& piece, unsigned width) {
  for (unsigned length = piece.GetLength(); length < width; ++length) {
    out.Append(u' ');
  }
  out.Append(piece);
}

}  // namespace

SStringFormatArgList::SStringFormatArgList(const SStringFormatValue* values, unsigned count) {
  m_arrayRecords.Reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    AddValue(values[i]);
  }
}

void SStringFormatArgList::AddInteger(int64_t value) {
  m_arrayRecords.Add(Record{kindInteger, value, 0.0, 0, 0});
}

void SStringFormatArgList::AddReal(double value) {
  m_arrayRecords.Add(Record{kindReal, 0, value, 0, 0});
}

void SStringFormatArgList::AddString(const char16_t* text) { AddText(text, StringLength(text)); }

void SStringFormatArgList::AddText(const char16_t* text, unsigned length) {
  m_arrayRecords.Add(Record{kindString, 0, 0.0, m_strTexts.GetLength(), length});
  m_strTexts.Append(text, length);
}

void SStringFormatArgList::AddValue(const SStringFormatValue& value) {
  switch (value.kind) {
    case SStringFormatValue::kindInteger:
      AddInteger(value.integer);
      break;
    case SStringFormatValue::kindReal:
      AddReal(value.real);
      break;
    case SStringFormatValue::kindText:
      AddString(value.text);
      break;
    case SStringFormatValue::kindMultiByte: {
      SString text(value.bytes);
      AddText(text.GetString(), text.GetLength());
      break;
    }
  }
}

const SStringFormatArgList::Record* SStringFormatArgList::Take() {
  unsigned index = m_nNext;
  if (m_nNext != UINT32_MAX) {
    ++m_nNext;
  }
  return index < m_arrayRecords.GetLength() ? &m_arrayRecords[index] : nullptr;
}

SString SStringFormatArgList::RecordText(const Record& record) const {
  return SString(m_strTexts.GetString() + record.textStart, static_cast<int>(record.textLength));
}

int64_t SStringFormatArgList::NextInteger() {
  const Record* record = Take();
  if (record == nullptr) {
    return 0;
  }
  switch (record->kind) {
    case kindInteger:
      return record->integer;
    case kindReal:
      return SaturatedInteger(std::nearbyint(record->real));
    default:
      return RecordText(*record).AsInteger(10, true, nullptr);
  }
}

double SStringFormatArgList::NextReal() {
  const Record* record = Take();
  if (record == nullptr) {
    return 0.0;
  }
  switch (record->kind) {
    case kindInteger:
      return static_cast<double>(record->integer);
    case kindReal:
      return record->real;
    default:
      return RecordText(*record).AsReal(nullptr);
  }
}

char16_t SStringFormatArgList::NextCharacter() {
  const Record* record = Take();
  if (record == nullptr) {
    return 0;
  }
  switch (record->kind) {
    case kindInteger:
      return static_cast<char16_t>(record->integer);
    case kindReal:
      return static_cast<char16_t>(SaturatedInteger(record->real));
    default:
      return record->textLength != 0 ? m_strTexts[record->textStart] : char16_t{0};
  }
}

const char16_t* SStringFormatArgList::NextString(SString& out) {
  const Record* record = Take();
  if (record == nullptr) {
    return nullptr;
  }
  switch (record->kind) {
    case kindInteger:
      out.FromInteger(record->integer, 0, 10);
      break;
    case kindReal:
      out.FromReal(record->real, 0);
      break;
    default:
      out = RecordText(*record);
      break;
  }
  return out.GetString();
}

const VKLRuntimeClass* SStringFormatArgList::GetRuntimeClass() const { return &m_RuntimeClass; }

const char* SStringFormatArgList::GetClassName() const { return GetRuntimeClass()->m_pszClassName; }

bool SStringFormatArgList::IsKindOf(const VKLRuntimeClass* pClass) const {
  return VKLCastFrom(const_cast<SStringFormatArgList*>(this), pClass) != nullptr;
}

void* SStringFormatArgList::DynamicCast(const VKLRuntimeClass* pClass) {
  return VKLCastFrom(this, pClass);
}

const char16_t* SStringParser::FormatString(SString& out, SStringFormatSupplier& args) {
  out.SetLength(0);
  MarkIndex();
  const char16_t* text = m_pwszText;
  const unsigned length = m_nTextLength;
  auto take = [&]() -> char16_t { return m_nIndex < length ? text[m_nIndex++] : char16_t{0}; };
  auto number = [&](char16_t& c) {
    unsigned value = 0;
    for (; IsDecimalDigit(c); c = take()) {
      value = std::min(value * 10 + (c - u'0'), kFieldLimit);
    }
    return value;
  };
  SString piece;
  while (m_nIndex < length) {
    if (text[m_nIndex] != u'%') {
      ++m_nIndex;
      continue;
    }
    out.Append(text + m_nMark, m_nIndex - m_nMark);
    ++m_nIndex;
    char16_t c = take();
    MarkIndex();
    if (c == u'%') {
      out.Append(u'%');
      continue;
    }
    bool zero = false;
    for (; c == u' ' || c == u'#' || c == u'+' || c == u'-' || c == u'0'; c = take()) {
      zero |= c == u'0';
    }
    unsigned width = number(c);
    unsigned precision = 0;
    if (c == u'.') {
      c = take();
      precision = number(c);
    }
    while (c == u'L' || c == u'l' || c == u'h') {
      c = take();
    }
    switch (c) {
      case u'd': case u'i': case u'o': case u'x': case u'X': {
        int64_t value = args.NextInteger();
        int digits = zero ? static_cast<int>(width) : 0;
        if (c == u'x' || c == u'X') {
          piece.FromHexadecimal(static_cast<uint64_t>(value), digits);
        } else {
          piece.FromInteger(value, digits, c == u'o' ? 8 : 10);
        }
        AppendPadded(out, piece, width);
        break;
      }
      case u'e': case u'f': case u'g': case u'E': case u'G':
        piece.FromReal(args.NextReal(), static_cast<int>(precision));
        AppendPadded(out, piece, width);
        break;
      case u'c': case u'C':
        out.Append(args.NextCharacter());
        break;
      case u's': case u'S':
        if (args.NextString(piece) != nullptr) {
          out.Append(piece);
        }
        break;
      default:
        out.Append(text + m_nMark, m_nIndex - m_nMark);
        break;
    }
    MarkIndex();
  }
  out.Append(text + m_nMark, length - m_nMark);
  m_nMark = m_nIndex;
  return out.GetString();
}

const char16_t* SString::FormatValues(const char16_t* format, const SStringFormatValue* values,
                                      unsigned count) {
  SStringFormatArgList args(values, count);
  return FormatList(format, args);
}

const char16_t* SString::FormatList(const char16_t* format, SStringFormatSupplier& args) {
  // The result is built apart, so format may be this string's own text.
  SStringParser parser;
  parser.AttachString(format);
  SString result;
  parser.FormatString(result, args);
  Swap(result);
  return GetString();
}

int SString::DecodeCLangString(const char16_t* text) {
  unsigned length = StringLength(text);
  SString result;
  result.Reserve(length);
  int code = 0;
  for (unsigned i = 0; i < length; ++i) {
    char16_t c = text[i];
    if (c != u'\\') {
      result.Append(c);
      continue;
    }
    if (i + 1 >= length) {
      result.Append(u'\\');
      code = 3;
      break;
    }
    c = text[++i];
    if (c >= u'0' && c <= u'7') {
      unsigned value = 0;
      for (; i < length && text[i] >= u'0' && text[i] <= u'7'; ++i) {
        value = (value * 8 + (text[i] - u'0')) & 0xFFFF;
      }
      result.Append(static_cast<char16_t>(value));
      --i;
      continue;
    }
    if (c == u'x' || c == u'X') {
      unsigned value = 0;
      for (int digit; i + 1 < length && (digit = SStringParser::HexDigitValue(text[i + 1])) >= 0; ++i) {
        value = (value * 16 + static_cast<unsigned>(digit)) & 0xFFFF;
      }
      result.Append(static_cast<char16_t>(value));
      continue;
    }
    switch (c) {
      case u'a': result.Append(char16_t{7}); break;
      case u'b': result.Append(char16_t{8}); break;
      case u't': result.Append(char16_t{9}); break;
      case u'n': result.Append(char16_t{10}); break;
      case u'v': result.Append(char16_t{11}); break;
      case u'f': result.Append(char16_t{12}); break;
      case u'r': result.Append(char16_t{13}); break;
      case u'?': case u'\\': case u'"': case u'\'': result.Append(c); break;
      default:
        result.Append(u'\\');
        result.Append(c);
        code = 3;
        break;
    }
  }
  Swap(result);
  return code;
}

int SString::EncodeCLangString(const char16_t* text, int length) {
  unsigned count = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  static constexpr char16_t kEscapes[] = u"abtnvfr";  // for 7 to 13
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  SString result;
  result.Reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    char16_t c = text[i];
    if (c >= 7 && c <= 13) {
      result.Append(u'\\');
      result.Append(kEscapes[c - 7]);
    } else if (c == u'\\' || c == u'"' || c == u'\'') {
      result.Append(u'\\');
      result.Append(c);
    } else if (c == 0) {
      result.Append(u"\\0");
    } else if (c < 0x20) {
      result.Append(u"\\x");
      result.Append(kHex[c >> 4]);
      result.Append(kHex[c & 15]);
    } else {
      result.Append(c);
    }
  }
  Swap(result);
  return 0;
}

int SString::DecodeHexText(SArray<unsigned char>& out, const char16_t* text, int length) {
  unsigned count = length < 0 ? StringLength(text) : static_cast<unsigned>(length);
  out.SetLength(count / 2);
  for (unsigned i = 0; i < count / 2; ++i) {
    int high = SStringParser::HexDigitValue(text[2 * i]);
    int low = SStringParser::HexDigitValue(text[2 * i + 1]);
    out[i] = static_cast<unsigned char>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
  }
  return 0;
}

}  // namespace SSystem
