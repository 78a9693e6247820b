// The class "String": constants, constructors and the text methods.
#include "common/palimor/pl_string_class.h"

#include <vector>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_dynamic_object.h"
#include "common/palimor/pl_generic_object.h"
#include "common/palimor/pl_integer.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_string_natives.h"
#include "common/palimor/pl_string_search.h"
#include "common/palimor/pl_typed_array_pointer.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_string_format.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_string_replace.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLStringClass, "Palimor::PLStringClass", PLClass)

namespace StringNatives {

PLString* ThisString(PLContext* context, PLObject* self, const char16_t* method) {
  if (self != nullptr && self->GetTypeCode() == typeString) {
    return static_cast<PLString*>(self);
  }
  RaiseNativeText(context, PLNativeText::methodThisIsNot, u"String", method);
  return nullptr;
}

bool ThisText(PLContext* context, PLObject* self, const char16_t* method, SSystem::SString& text) {
  if (self != nullptr && self->ToString(text)) {
    return true;
  }
  RaiseNativeText(context, PLNativeText::methodThisIsNot, u"String", method);
  return false;
}

PLObject* ChangedText(PLContext* context, PLObject* self, const char16_t* method, PLObject* const* args, int count,
                      TextChange change, bool anyText) {
  SSystem::SString text;
  if (anyText) {
    if (!ThisText(context, self, method, text)) {
      return nullptr;
    }
  } else {
    PLString* string = ThisString(context, self, method);
    if (string == nullptr) {
      return nullptr;
    }
    text = string->GetText();
  }
  change(text, PLArguments(args, count));
  return NewResult(context, text);
}

PLObject* NewResult(PLContext* context, const SSystem::SString& text) {
  unsigned length = TextUpToZero(text);
  if (length > PLString::GetLengthLimit()) {
    return RaiseNative(context, u"文字列長が制限を超えています");
  }
  return context->NewString(text.GetString(), static_cast<int>(length));
}

}  // namespace StringNatives

namespace {

using StringNatives::Kind;
using StringNatives::NewResult;
using StringNatives::ThisString;
using StringNatives::ThisText;

constexpr const char16_t* kIndexOutOfRange = u"指標が範囲を超えています";
constexpr const char16_t* kIndexException = u"IndexOutOfBoundsException";

PLObject* NewLong(PLContext* context, int64_t value) { return context->NewInteger(value, integerInt64); }

// Units of room a format's result keeps beyond the format's own for the
// fields' texts.
constexpr unsigned kFormatSlack = 32;

// --- constructors

PLString* ConstructedString(PLContext* context, PLObject* self) {
  if (self != nullptr && self->GetTypeCode() == typeString) {
    return static_cast<PLString*>(self);
  }
  RaiseNative(context, u"String 構築関数の this が String ではありません");
  return nullptr;
}

PLObject* ConstructFromText(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLString* string = ConstructedString(context, self)) {
    string->GetText() = PLArguments(args, count).GetString(0);
  }
  return nullptr;
}

// "Uint16Pointer value[, int count]": the pointer's bytes as 16-bit units
// up to its last 0 unit (all of them without one), or exactly count units
// when 2 × count fits the view. Anything but a typed pointer with a buffer
// gives the empty text.
PLObject* ConstructFromUnitPointer(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ConstructedString(context, self);
  PLArguments arguments(args, count);
  PLTypedArrayPointer* pointer = AsTypedArrayPointer(arguments.GetObject(0));
  if (string == nullptr) {
    return nullptr;
  }
  SSystem::SString text;
  uint32_t units = pointer != nullptr ? pointer->GetByteLength() / 2 : 0;
  const uint8_t* bytes = units != 0 ? pointer->GetAddress() : nullptr;
  int64_t wanted = arguments.GetInt(1, -1);
  uint32_t length = 0;
  if (wanted >= 0 && static_cast<uint64_t>(wanted) <= units) {
    length = static_cast<uint32_t>(wanted);
  } else {
    length = units;
    for (uint32_t i = units; i > 0; --i) {
      if (bytes[2 * (i - 1)] == 0 && bytes[2 * (i - 1) + 1] == 0) {
        length = i - 1;
        break;
      }
    }
  }
  if (length > PLString::GetLengthLimit()) {
    return RaiseNative(context, u"文字列長が制限を超えています");
  }
  char16_t* units16 = text.GetBuffer(length);
  for (uint32_t i = 0; i < length; ++i) {
    units16[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  text.ReleaseBuffer(length);
  string->GetText() = text;
  return nullptr;
}

// "char[] value[, int offset, int count]": one unit per element from its
// integer value (0 for an element without one).
PLObject* ConstructFromUnits(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ConstructedString(context, self);
  PLArguments arguments(args, count);
  PLObject* array = arguments.GetObject(0);
  if (string == nullptr || array == nullptr) {
    return nullptr;
  }
  int64_t elements = array->GetElementCount();
  int64_t offset = arguments.GetInt(1, 0);
  int64_t units = arguments.GetInt(2, -1);
  if (units == -1) {
    units = elements - offset;
  }
  if (offset < 0 || offset > elements || units < 0 || offset + units > elements) {
    return RaiseNative(context, kIndexOutOfRange, kIndexException);
  }
  SSystem::SString text;
  for (int64_t i = 0; i < units; ++i) {
    PLObject* element = array->GetElement(context, static_cast<int32_t>(offset + i));
    int64_t unit = 0;
    if (element == nullptr || !element->GetInteger(unit)) {
      unit = 0;
    }
    context->ReleaseObject(element);
    text += static_cast<char16_t>(unit);
  }
  string->GetText() = text;
  return nullptr;
}

// --- methods that change `this`

PLObject* SetString(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLString* string = ThisString(context, self, u"setString")) {
    string->GetText() = PLArguments(args, count).GetString(0);
  }
  return nullptr;
}

// --- text methods

PLObject* Length(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLString* string = ThisString(context, self, u"length");
  return string != nullptr ? NewLong(context, string->GetText().GetLength()) : nullptr;
}

PLObject* IndexOf(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"indexOf");
  if (string == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString needle = arguments.GetString(0);
  int64_t first = arguments.GetInt(1, 0);
  const SSystem::SString& text = string->GetText();
  if (first < 0 || first >= text.GetLength()) {
    return NewLong(context, -1);
  }
  const unsigned needleUnits = TextUpToZero(needle);
  if (needleUnits == 0) {
    return NewLong(context, first);
  }
  return NewLong(context, FindUnits(text, needle.GetString(), needleUnits, static_cast<unsigned>(first)));
}

PLObject* CharAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"charAt");
  if (string == nullptr) {
    return nullptr;
  }
  int64_t index = PLArguments(args, count).GetInt(0, 0);
  const SSystem::SString& text = string->GetText();
  if (index < 0 || index >= text.GetLength()) {
    return RaiseNative(context, kIndexOutOfRange, kIndexException);
  }
  const char16_t unit[2] = {text[static_cast<unsigned>(index)], 0};
  return context->NewString(unit);
}

// The unit at index (unsigned), 0 outside the text.
PLObject* UnitAt(PLContext* context, const SSystem::SString& text, int64_t index) {
  uint32_t position = static_cast<uint32_t>(index);
  return NewLong(context, position < text.GetLength() ? text[position] : 0);
}

PLObject* CharCodeAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"charCodeAt");
  return string != nullptr ? UnitAt(context, string->GetText(), PLArguments(args, count).GetInt(0, 0)) : nullptr;
}

PLObject* CharLastCodeAt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"charLastCodeAt");
  if (string == nullptr) {
    return nullptr;
  }
  int64_t index = PLArguments(args, count).GetInt(0, 0);
  int64_t length = string->GetText().GetLength();
  return index < 0 || index >= length ? NewLong(context, 0) : UnitAt(context, string->GetText(), length - 1 - index);
}

PLObject* CompareTo(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"compareTo");
  return string != nullptr ? NewLong(context, CompareTexts(string->GetText(), PLArguments(args, count).GetString(0)))
                           : nullptr;
}

PLObject* CompareToIgnoreCase(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"compareToIgnoreCase");
  return string != nullptr ? NewLong(context, string->GetText().CompareNoCase(PLArguments(args, count).GetString(0)))
                           : nullptr;
}

PLObject* Replace(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"replace");
  if (string == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString search = arguments.GetString(0);
  SSystem::SString replacement = arguments.GetString(1);
  const SSystem::SString& text = string->GetText();
  unsigned searchLength = TextUpToZero(search);
  int hit = searchLength == 0 ? -1 : FindUnits(text, search.GetString(), searchLength, 0);
  if (hit < 0) {
    return PLObject::Retain(string);
  }
  SSystem::SString result(text.GetString(), hit);
  result = SSystem::SString(result.GetString(), static_cast<int>(TextUpToZero(result)));
  unsigned resume = 0;
  uint64_t limit = PLString::GetLengthLimit();
  while (hit >= 0) {
    uint64_t grown = uint64_t{result.GetLength()} + (static_cast<unsigned>(hit) - resume) + replacement.GetLength();
    if (grown > limit) {
      return RaiseNative(context, u"文字列長が制限を超えています");
    }
    if (resume != 0) {
      result.Append(text.GetString() + resume, static_cast<unsigned>(hit) - resume);
    }
    result.Append(replacement);
    resume = static_cast<unsigned>(hit) + searchLength;
    hit = FindUnits(text, search.GetString(), searchLength, resume);
  }
  result.Append(text.GetString() + resume, text.GetLength() - resume);
  if (result.GetLength() > limit) {
    return RaiseNative(context, u"文字列長が制限を超えています");
  }
  return context->NewString(result.GetString(), static_cast<int>(result.GetLength()));
}

PLObject* Substring(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"substring");
  if (string == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  const SSystem::SString& text = string->GetText();
  int64_t length = text.GetLength();
  int64_t begin = arguments.GetInt(0, 0);
  int64_t end = arguments.GetInt(1, -1);
  if (begin < 0) {
    begin = 0;
  } else if (begin >= length) {
    return context->NewString(u"");
  }
  if (end < 0 || end > length) {
    end = length;
  }
  if (end < begin) {
    return RaiseNative(context, u"指標が範囲外です", kIndexException);
  }
  return NewResult(context, text.Middle(static_cast<unsigned>(begin), static_cast<int>(end - begin)));
}

PLObject* ToCharArray(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  PLString* string = ThisString(context, self, u"toCharArray");
  if (string == nullptr) {
    return nullptr;
  }
  PLClass* unitClass = context->GetBuiltins().primitives[PLBuiltinClasses::primitiveChar];
  PLObject* array = context->NewArray(0x7FFFFFFF, unitClass);
  if (unitClass != nullptr && context->GetMachine() != nullptr) {
    array->SetClass(context->GetMachine()->GetArrayClass(unitClass, 1));
  }
  const SSystem::SString& text = string->GetText();
  for (unsigned i = 0; i < text.GetLength(); ++i) {
    context->ReleaseObject(array->SetElement(context, static_cast<int32_t>(i), NewLong(context, text[i])));
  }
  return array;
}

bool IsBlank(char16_t unit) { return unit <= 32; }

void TrimRight(SSystem::SString& text, const PLArguments&) {
  unsigned end = text.GetLength();
  while (end > 0 && IsBlank(text[end - 1])) {
    --end;
  }
  text = text.Left(end);
}

void TrimLeft(SSystem::SString& text, const PLArguments&) {
  unsigned begin = 0;
  while (begin < text.GetLength() && IsBlank(text[begin])) {
    ++begin;
  }
  text = text.Middle(begin);
}

PL_STRING_TEXT_METHOD(ToUpperCase, u"toUpperCase", true, text.MakeUpper())
PL_STRING_TEXT_METHOD(ToLowerCase, u"toLowerCase", true, text.MakeLower())
PL_STRING_TEXT_METHOD(ChopRight, u"chopRight", true, {
  uint32_t chopped = static_cast<uint32_t>(arguments.GetInt(0, 1));
  text = chopped >= text.GetLength() ? SSystem::SString() : text.Left(text.GetLength() - chopped);
})
PL_STRING_TEXT_METHOD(Trim, u"trim", true, {
  TrimRight(text, arguments);
  TrimLeft(text, arguments);
})
PL_STRING_TEXT_METHOD(TrimRightMethod, u"trimRight", true, TrimRight(text, arguments))
PL_STRING_TEXT_METHOD(TrimLeftMethod, u"trimLeft", true, TrimLeft(text, arguments))

PLObject* AsInteger(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (self == nullptr) {
    return RaiseNativeText(context, PLNativeText::methodThisIsNot, u"String", u"asInteger");
  }
  int64_t value;
  if (!self->GetInteger(value)) {
    return RaiseNative(context, u"String を Integer に変換できません");
  }
  return NewLong(context, value);
}

PLObject* AsNumber(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (self == nullptr) {
    return RaiseNativeText(context, PLNativeText::methodThisIsNot, u"String", u"asNumber");
  }
  double value;
  if (!self->GetReal(value)) {
    return RaiseNative(context, u"String を Number に変換できません");
  }
  return context->NewReal(value);
}

PLObject* ParseInt(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  SSystem::SString text;
  if (!ThisText(context, self, u"parseInt", text)) {
    return nullptr;
  }
  return NewLong(context, text.AsInteger(PLArguments(args, count).GetInt(0, 10), true));
}

// String.format's fields, read as every native's format arguments are, but
// a String argument's text is copied once, straight into the field.
class FormatFields final : public SSystem::SStringFormatSupplier {
 public:
  FormatFields(PLObject* const* args, int count) : m_args(args, count) {}

  int64_t NextInteger() override {
    PLObject* argument = m_args.Get(m_next++);
    int64_t value = 0;
    return argument != nullptr && argument->GetInteger(value) ? value : 0;
  }
  double NextReal() override {
    PLObject* argument = m_args.Get(m_next++);
    double value = 0.0;
    return argument != nullptr && argument->GetReal(value) ? value : 0.0;
  }
  char16_t NextCharacter() override { return static_cast<char16_t>(NextInteger()); }
  const char16_t* NextString(SSystem::SString& out) override {
    PLObject* argument = m_args.GetObject(m_next++);
    SSystem::SString converted;
    if (argument != nullptr && argument->GetTypeCode() == typeString) {
      out = static_cast<const PLString*>(argument)->GetText();
    } else if (argument != nullptr && argument->ToString(converted)) {
      out = static_cast<SSystem::SString&&>(converted);
    } else {
      out = u"(null)";
    }
    return out.GetString();
  }

 private:
  PLArguments m_args;
  int m_next = 0;
};

// Whether reading every argument as a field surely runs no script code (a
// script object's text may be its own method's answer), so no field can
// change the format's text while it is read.
bool PlainFields(PLObject* const* args, int count) {
  for (int i = 0; i < count; ++i) {
    PLObject* target = args[i] != nullptr ? args[i]->Dereference() : nullptr;
    if (target != nullptr && target->GetTypeCode() > typeString) {
      return false;
    }
  }
  return true;
}

PLObject* Format(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  if (count == 0) {
    return RaiseNative(context, u"String.format 関数の引数が少なすぎます");
  }
  // The format up to its first 0 unit: a String's own text where the fields
  // cannot change it, else a copy.
  PLObject* given = PLArguments(args, count).GetObject(0);
  SSystem::SString copy;
  const SSystem::SString* format = &copy;
  if (given != nullptr && given->GetTypeCode() == typeString && PlainFields(args + 1, count - 1)) {
    format = &static_cast<const PLString*>(given)->GetText();
  } else {
    copy = PLArguments(args, count).GetString(0);
  }
  SSystem::SStringParser parser;
  parser.AttachString(format->GetString(), static_cast<int>(TextUpToZero(*format)));
  FormatFields fields(args + 1, count - 1);
  // Written in the result's own text, with room for the format's units.
  auto* result = static_cast<PLString*>(context->NewString(u"", 0));
  SSystem::SString& text = result->GetText();
  const unsigned room = format->GetLength() + kFormatSlack;
  if (text.GetLimit() <= room) {
    // A fresh block: growing the empty String's small one would move it.
    text.Empty();
    text.Reserve(room);
  }
  parser.FormatString(text, fields);
  if (!result->CutAtZero()) {
    context->ReleaseObject(result);
    return RaiseNative(context, u"文字列長が制限を超えています");
  }
  return result;
}

PLObject* MappingFilter(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLString* string = ThisString(context, self, u"mappingFilter");
  if (string == nullptr) {
    return nullptr;
  }
  PLObject* map = PLArguments(args, count).GetObject(0);
  if (map == nullptr || map->GetTypeCode() != typeDynamicObject) {
    return RaiseNative(context, u"String.mappingFilter 関数の引数が null です", u"NullPointerException");
  }
  // Keys and values are copied: a map hands out its names one at a time.
  std::vector<SSystem::SString> keys;
  std::vector<SSystem::SString> texts;
  std::vector<SSystem::SString::REPLACE_PAIR> pairs;
  int32_t members = map->GetMemberCount();
  keys.reserve(static_cast<size_t>(members));
  texts.reserve(static_cast<size_t>(members));
  for (int32_t i = 0; i < members; ++i) {
    const char16_t* key = map->GetMemberName(i);
    PLObject* value = map->GetElement(context, i);
    PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    if (key != nullptr && target != nullptr && target->GetTypeCode() == typeString) {
      keys.emplace_back(key);
      texts.push_back(static_cast<PLString*>(target)->GetText());
      pairs.push_back({keys.back().GetString(), texts.back().GetString()});
    }
    context->ReleaseObject(value);
  }
  auto pairCount = static_cast<unsigned>(pairs.size());
  SSystem::SString::SortReplaceTable(pairs.data(), pairCount);
  bool exceeded = false;
  SSystem::SString result =
      SSystem::ReplaceByTableWithin(string->GetText(), pairs.data(), pairCount, PLString::GetLengthLimit(), &exceeded);
  if (exceeded) {
    return RaiseNative(context, u"文字列長が制限を超えています");
  }
  return NewResult(context, result);
}

constexpr const char16_t* kCodeAtHelp = u"\u3000文字コードを取得します。index が範囲外の場合 0 を返します。";
constexpr const char16_t* kLastCodeAtHelp =
    u"\u3000文字コードを取得します。index が範囲外の場合 0 を返します。\n"
    u"<param name=\"index\">文字終端を 0 として前方向への指標</param>";
constexpr const char16_t* kSubstringHelp =
    u"\u3000begin から終端までの文字列を取得します。\n"
    u"\u3000begin が負数の場合先頭から、begin が文字列長を超えている場合空の文字列を返します。";
constexpr const char16_t* kSubstringRangeHelp =
    u"\u3000begin から end までの文字列を取得します。\n"
    u"\u3000end に指定された指標の文字は含みません。\n"
    u"\u3000end に負数が指定された場合、文字列終端までの文字列を返します。";

const StringNatives::Method kTextMethods[] = {
    {u"setString", nullptr, u"String str = \"\"", &SetString, Kind::method, nullptr},
    {u"length", u"int", nullptr, &Length, Kind::constMethod, nullptr},
    {u"indexOf", u"int", u"String str, int first = 0", &IndexOf, Kind::constMethod, nullptr},
    {u"charAt", u"String", u"int index = 0", &CharAt, Kind::constMethod, nullptr},
    {u"charCodeAt", u"char", u"int index = 0", &CharCodeAt, Kind::constMethod, kCodeAtHelp},
    {u"charLastCodeAt", u"char", u"int index", &CharLastCodeAt, Kind::constMethod, kLastCodeAtHelp},
    {u"compareTo", u"int", u"String str", &CompareTo, Kind::constMethod, nullptr},
    {u"compareToIgnoreCase", u"int", u"String str", &CompareToIgnoreCase, Kind::constMethod, nullptr},
    {u"replace", u"String", u"String oldStr, String newStr", &Replace, Kind::constMethod, nullptr},
    {u"substring", u"String", u"int begin = 0", &Substring, Kind::constMethod, kSubstringHelp},
    {u"substring", u"String", u"int begin, int end", &Substring, Kind::constMethod, kSubstringRangeHelp},
    {u"toCharArray", u"char[]", nullptr, &ToCharArray, Kind::constMethod, nullptr},
    {u"toUpperCase", u"String", nullptr, &ToUpperCase, Kind::constMethod, nullptr},
    {u"toLowerCase", u"String", nullptr, &ToLowerCase, Kind::constMethod, nullptr},
    {u"chopRight", u"String", u"int count = 1", &ChopRight, Kind::constMethod, nullptr},
    {u"trim", u"String", nullptr, &Trim, Kind::constMethod, nullptr},
    {u"trimRight", u"String", nullptr, &TrimRightMethod, Kind::constMethod, nullptr},
    {u"trimLeft", u"String", nullptr, &TrimLeftMethod, Kind::constMethod, nullptr},
    {u"asInteger", u"long", nullptr, &AsInteger, Kind::constMethod, nullptr},
    {u"asNumber", u"double", nullptr, &AsNumber, Kind::constMethod, nullptr},
    {u"parseInt", u"long", u"int radix = 10", &ParseInt, Kind::constMethod, nullptr},
    {u"format", u"String", u"String fmt, ...", &Format, Kind::classFunction, nullptr},
    {u"mappingFilter", u"String", u"HashMap map", &MappingFilter, Kind::constMethod, nullptr},
};

struct Constant {
  const char16_t* name;
  int64_t value;
};

constexpr Constant kConstants[] = {
    {u"encodingUnknown", -1}, {u"encodingShiftJIS", 0},  {u"encodingUTF8", 1},
    {u"encodingISO2022JP", 2}, {u"encodingEUCJP", 3},    {u"encodingUTF16", 4},
};

constexpr PLNativeConstructor kConstructors[] = {
    {u"String value", &ConstructFromText},
    {u"Uint16Pointer value", &ConstructFromUnitPointer},
    {u"Uint16Pointer value, int count", &ConstructFromUnitPointer},
    {u"char[] value", &ConstructFromUnits},
    {u"char[] value, int offset = 0, int count = -1", &ConstructFromUnits},
};

}  // namespace

void PLStringClass::DefineMembers(PLContext* context) {
  for (const Constant& constant : kConstants) {
    PLObject* value = context->NewInteger(constant.value, integerInt64);
    value->SetModifiers(value->GetModifiers() | modifierConst);
    context->ReleaseObject(CreateMember(context, constant.name, value));
    context->ClearException();
  }
  DefineNativeConstructors(context, this, kConstructors, std::size(kConstructors), false);
  DefineNativeMethods(context, this, kTextMethods, std::size(kTextMethods));
  DefineEncodingMembers(context);
}

PLObject* PLStringClass::NewInstance(PLContext* context, PLObject* arguments) {
  PLObject* string = context->NewString(u"");
  if (arguments == nullptr || arguments->GetElementCount() == 0) {
    return string;
  }
  int matched = 0;
  if (m_pConstructor != nullptr) {
    context->ReleaseObject(context->CallFunctionWithArray(m_pConstructor, string, arguments, true, &matched));
  }
  if (matched == 0) {
    RaiseNative(context, u"構築関数の呼び出しで引数がプロトタイプに一致しません");
  }
  return string;
}

bool PLStringClass::IsInstance(PLObject* object, int explicitTest) {
  if (explicitTest != 0 || object == nullptr) {
    return true;
  }
  PLObject* target = object->Dereference();
  if (target == nullptr) {
    return true;
  }
  return target->GetClass() != nullptr && target->GetClass()->IsDerivedFrom(this);
}

PLObject* PLStringClass::CastObject(PLContext* context, PLObject* object, int flag) {
  if (flag == 1) {
    if (object == nullptr) {
      return context->NewString(u"null");
    }
    SSystem::SString text;
    return object->ToString(text) ? StringNatives::NewResult(context, text) : nullptr;
  }
  PLObject* target = object != nullptr ? object->Dereference() : nullptr;
  if (target == nullptr) {
    return context->NewPointer(nullptr, this);
  }
  if (target->GetClass() != nullptr && target->GetClass()->IsDerivedFrom(this)) {
    return PLObject::Retain(target);
  }
  return nullptr;
}

PLClass* MakeStringClass(PLClass* classClass, const char16_t* name) { return new PLStringClass(classClass, name); }

}  // namespace Palimor
