// The members of the class "StringParser": constants, constructors and the
// methods in their registration order.
#include <algorithm>
#include <iterator>
#include <vector>

#include "common/palimor/classes/pl_string_parser_class.h"
#include "common/palimor/pl_arg_list.h"
#include "common/palimor/pl_array.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/palimor/pl_string.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_script_policy.h"

namespace Palimor {

namespace StringParserNatives {

using Scanner = PLStringParser::Scanner;
using Kind = PLNativeMethodKind;

// Exposes the engine's text scanner to scripts. A call resolves `this` to a PLStringParser, asks
// GetScanner for the scanner over the current text, reads its arguments by position through
// PLArguments and wraps the answer as a script value. The constructors and the attach, release,
// load and read functions choose which text is scanned; the others work on that text through the
// index and mark held in the scanner, so one call starts where the last one stopped. A `this` of
// the wrong type raises and returns null before any scanner is touched. DefineMembers at the end
// publishes the tables to the class.
constexpr const char16_t* kClassName = u"StringParser";

// The value is 64 bits wide because DefineMembers creates each constant as an integerInt64 object.
struct Constant {
  const char16_t* name;
  int64_t value;
};

// The ctrl values are separate bits and can be combined: 1 | 2 gives 3. In the number values the
// low eight bits, selected by numberRadixMask, hold the radix: 264 & 255 is 8 and 272 & 255 is 16,
// while numberFlagReal, 512, lies outside the mask. Some values repeat, so a number alone does not
// tell its name: numberDefault and numberInteger are both 0, tokenInvalid and numberInvalid both
// -1.
constexpr Constant kConstants[] = {
    {u"tokenInvalid", -1},       {u"tokenNormal", 0},          {u"tokenPunctuation", 1},
    {u"tokenSpecialMark", 2},    {u"ctrlNoEscInQuote", 1},     {u"ctrlNoEscInDQuote", 2},
    {u"ctrlNoRadixPostfix", 4},  {u"ctrlCStyleNumber", 8},     {u"ctrlEscCSVInDQuote", 16},
    {u"numberInvalid", -1},      {u"numberDefault", 0},        {u"numberInteger", 0},
    {u"numberRadix2", 2},        {u"numberRadix8", 8},         {u"numberRadix10", 10},
    {u"numberRadix16", 16},      {u"numberStyleOct", 264},     {u"numberStyleHex", 272},
    {u"numberRadixMask", 255},   {u"numberFlagReal", 512},
};

// `this` as a parser over its current text; null after raising the text
// that names method.
PLStringParser* ThisParser(PLContext* context, PLObject* self, const char16_t* method) {
  // AsStringParser also looks through a reference. A null from here means the exception is already
  // raised, so callers return at once and raise nothing more.
  PLStringParser* parser = AsStringParser(self);
  if (parser == nullptr) {
    RaiseNativeText(context, PLNativeText::methodThisIsNot, kClassName, method);
  }
  return parser;
}

PLObject* NewText(PLContext* context, const SSystem::SString& text) { return context->NewString(text.GetString()); }
// Unsigned lengths and indexes widen to 64 bits here, so a large one does not turn negative on its
// way to the script.
PLObject* NewLong(PLContext* context, int64_t value) { return context->NewInteger(value, integerInt64); }
// A character reaches the script as an unsigned 16-bit integer: u'A' becomes 65, and 0 stands for
// no character.
PLObject* NewChar(PLContext* context, char16_t value) { return context->NewInteger(value, integerUint16); }

// Element 0 of the array argument at index, when one is given.
void StoreFirst(PLContext* context, const PLArguments& arguments, int index, int64_t value) {
  // Output arrays are optional in the script signatures, so an absent one is skipped silently and
  // the method still returns its main result.
  PLObject* array = arguments.GetObject(index);
  if (array != nullptr) {
    array->SetIntegerElement(context, 0, value);
  }
}

// Methods over the scanner: Body(context, scanner, arguments) answers the
// result.
template <const char16_t* const* Name, class Body>
PLObject* Run(PLContext* context, PLObject* self, PLObject* const* args, int count, Body body) {
  // Name points to the method's name constant, because a string literal itself cannot be a
  // template argument. It is used only for the text raised when `this` is not a parser.
  PLStringParser* parser = ThisParser(context, self, *Name);
  if (parser == nullptr) {
    return nullptr;
  }
  // GetScanner is called anew for each method call, which is what brings in a changed attached
  // String. The scanner reference and the arguments are meant for this one call, so a body must
  // not keep them.
  return body(parser->GetScanner(), PLArguments(args, count));
}

// Defines a name constant and a native function that runs body with p as the scanner and a as the
// arguments; context is captured by reference. The preprocessor does not group by braces or angle
// brackets, so a comma in body must stand inside parentheses: `int x = 0, y = 0;` would be split
// into two macro arguments. The explicit return type lets a body return nullptr or a created
// object alike.
#define PARSER_METHOD(function, name, body)                                                                   \
  constexpr const char16_t* function##Name = name;                                                            \
  PLObject* function(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {       \
    return Run<&function##Name>(context, self, args, count,                                                    \
                                [&]([[maybe_unused]] Scanner& p, [[maybe_unused]] const PLArguments& a)        \
                                    -> PLObject* body);                                                        \
  }

// --- text source

PLObject* ConstructFromText(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  // The constructors call AsStringParser directly and raise a text of their own, since ThisParser
  // needs a method name to report.
  PLStringParser* parser = AsStringParser(self);
  if (parser == nullptr) {
    return RaiseNative(context, u"StringParser 構築関数の this が StringParser ではありません");
  }
  // The parser takes its own copy, so later changes to the argument String do not reach it, unlike
  // after attachString. Index and mark start at 0.
  parser->SetOwnText(PLArguments(args, count).GetString(0));
  return nullptr;
}

PLObject* ConstructFromParser(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStringParser* parser = AsStringParser(self);
  if (parser == nullptr) {
    return RaiseNative(context, u"StringParser 構築関数の this が StringParser ではありません");
  }
  // A null argument and an object that is not a StringParser both give null here and raise the
  // same exception.
  PLStringParser* source = AsStringParser(PLArguments(args, count).Get(0));
  if (source == nullptr) {
    return RaiseNative(context, u"StringParser 構築関数の引数が null です", u"NullPointerException");
  }
  SSystem::SString text;
  // Text and index are taken into locals before the new parser is changed. Setting the text resets
  // the index, so if source and parser were the same object a later read would find 0.
  source->ToString(text);
  unsigned index = source->GetScanner().GetIndex();
  // The result owns its text even when the source reads an attached String: the copy does not
  // follow that String.
  parser->SetOwnText(text);
  // This must come after SetOwnText, which puts the index back to 0. Only the index is carried
  // over: a source at index 5 with mark 2 gives a parser at index 5 with mark 0.
  parser->GetScanner().SetPosition(index, 0);
  return nullptr;
}

PLObject* AttachString(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStringParser* parser = ThisParser(context, self, u"attachString");
  if (parser == nullptr) {
    return nullptr;
  }
  PLObject* string = PLArguments(args, count).GetObject(0);
  // The type code has to be checked before the static_cast below, which does no check of its own.
  // A null and a value of another type raise the same exception; unlike Assign, this method does
  // not convert other values to text.
  if (string == nullptr || string->GetTypeCode() != typeString) {
    return RaiseNativeText(context, PLNativeText::functionArgumentIsNull, kClassName, u"attachString",
                           u"NullPointerException");
  }
  // The parser takes its own reference and reads the String in place, so the String stays alive
  // while attached. Any earlier text is replaced and scanning restarts at 0.
  parser->AttachString(static_cast<PLString*>(string));
  return nullptr;
}

PLObject* ReleaseString(PLContext* context, uintptr_t, PLObject* self, PLObject* const*, int) {
  if (PLStringParser* parser = ThisParser(context, self, u"releaseString")) {
    // Drops the text whichever kind it is, the parser's own copy or the attached String, and
    // leaves an empty parser.
    parser->ReleaseText();
  }
  return nullptr;
}

// The machine's policy decides which paths scripts may read.
PLObject* LoadTextFile(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStringParser* parser = ThisParser(context, self, u"loadTextFile");
  if (parser == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SString path = arguments.GetString(0);
  PLVirtualMachine* machine = context->GetMachine();
  // A context without a machine passes a null policy on to the check. Holding the shared_ptr keeps
  // the policy alive until the check is done.
  std::shared_ptr<const SSystem::SScriptPolicy> policy = machine != nullptr ? machine->GetPolicy() : nullptr;
  // The refusal message is built before the check and kept in a local, so the pointer handed over
  // stays valid during the call.
  SSystem::SString refused = path + u" の読み込みは許可されていません";
  // The check has to come before the scanner opens the file. When it answers false the function
  // returns with the parser's text unchanged.
  if (!CheckNativePath(context, policy.get(), path.GetString(), false, "StringParser.loadTextFile",
                       refused.GetString(), u"IOException")) {
    return nullptr;
  }
  // The encoding falls back to -1 when the argument is missing.
  int status = parser->GetScanner().LoadTextFile(path.GetString(), arguments.GetInt(1, -1));
  // Without this the parser would still count as attached, and the next GetScanner would go back
  // to the String instead of the loaded text. It runs whatever the status is, so a failed load
  // also releases the attached String.
  parser->KeepScannerText();
  // The scanner reports success as status 0, which becomes true for the script.
  return context->NewBoolean(status == 0);
}

PLObject* ReadTextFile(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLStringParser* parser = ThisParser(context, self, u"readTextFile");
  if (parser == nullptr) {
    return nullptr;
  }
  PLContext::SArgList list(args, count);
  SSystem::SObject* object = list.GetNativeObjectArg(0);
  // vkl_cast gives null for a native object that is not a file, so a missing argument and one of
  // the wrong type end in the same exception. The object is tested first, so the cast never sees
  // null.
  auto* file = object != nullptr ? vkl_cast<SSystem::SFileInterface>(object) : nullptr;
  if (file == nullptr) {
    return RaiseNative(context, u"StringParser.readTextFile の引数が null です");
  }
  int status = parser->GetScanner().ReadTextFile(file, PLArguments(args, count).GetInt(1, -1));
  // As in LoadTextFile, the attached String is let go after the read, on success and on failure,
  // so that the scanner's new text is the one used from now on.
  parser->KeepScannerText();
  return context->NewBoolean(status == 0);
}

// --- index and mark

PARSER_METHOD(GetLength, u"getLength", { return NewLong(context, p.GetTextLength()); })
PARSER_METHOD(GetIndex, u"getIndex", { return NewLong(context, p.GetIndex()); })
PARSER_METHOD(SeekIndex, u"seekIndex", {
  p.SetIndex(static_cast<uint32_t>(a.GetInt(0)));
  return NewLong(context, p.GetIndex());
})
PARSER_METHOD(IsIndexOverflow, u"isIndexOverflow", { return context->NewBoolean(p.IsAtEnd()); })
PARSER_METHOD(SeekString, u"seekString", {
  SSystem::SString text = a.GetString(0);
  return context->NewBoolean(p.SeekString(text.GetString()));
})
PARSER_METHOD(SeekAnyCharacters, u"seekAnyCharacters", {
  SSystem::SString chars = a.GetString(0);
  const char16_t* set = chars.GetString();
  const char16_t* setEnd = set + chars.GetLength();
  for (unsigned i = p.GetIndex(); i < p.GetTextLength(); ++i) {
    // The search starts at the current character itself, so a parser already standing on a match
    // does not move. An empty set matches nothing, and without a match the index stays where it
    // was.
    if (std::find(set, setEnd, p.GetText()[i]) != setEnd) {
      // The index stops on the found character, not behind it. In "ab,c" from index 0 with the set
      // ",;" it becomes 2, and the next getCharacter returns the comma.
      p.SetIndex(i);
      return context->NewBoolean(true);
    }
  }
  return context->NewBoolean(false);
})
PARSER_METHOD(MarkIndex, u"markIndex", {
  p.MarkIndex();
  return nullptr;
})
PARSER_METHOD(SeekToMark, u"seekToMark", {
  p.SeekToMark();
  return nullptr;
})
PARSER_METHOD(ReleaseMark, u"releaseMark", {
  p.ReleaseMark();
  return nullptr;
})

// --- substrings and characters

PARSER_METHOD(SubString, u"subString", {
  SSystem::SString out;
  p.SubString(out, static_cast<uint32_t>(a.GetInt(0)), a.GetInt(1, -1));
  return NewText(context, out);
})
PARSER_METHOD(SubStringFromMark, u"subStringFromMark", {
  SSystem::SString out;
  p.SubStringFromMark(out);
  return NewText(context, out);
})
PARSER_METHOD(SubStringFrom, u"subStringFrom", {
  SSystem::SString out;
  p.SubStringFrom(out, static_cast<uint32_t>(a.GetInt(0)));
  return NewText(context, out);
})
PARSER_METHOD(GetLineNumberOf, u"getLineNumberOf", {
  int start = 0;
  int line = p.GetLineNumberOf(static_cast<uint32_t>(a.GetInt(0)), &start);
  StoreFirst(context, a, 1, start);
  return NewLong(context, line);
})
PARSER_METHOD(CurrentCharacter, u"currentCharacter", { return NewChar(context, p.CurrentCharacter()); })
PARSER_METHOD(OffsetAt, u"offsetAt", {
  uint32_t at = p.GetIndex() + static_cast<uint32_t>(a.GetInt(0));
  return NewChar(context, at < p.GetTextLength() ? p.GetText()[at] : 0);
})

PLObject* IsCharacterSpace(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  // The three character tests are class functions: they need no parser, so `this` is ignored and
  // neither ThisParser nor Run is involved.
  return context->NewBoolean(Scanner::IsSpaceCharacter(PLArguments(args, count).GetChar(0)));
}

PLObject* IsPunctuation(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  // What scripts call punctuation is the scanner's delimiter test; a change to that test changes
  // this method too.
  return context->NewBoolean(Scanner::IsDelimiterCharacter(PLArguments(args, count).GetChar(0)));
}

PLObject* IsSpecialMark(PLContext* context, uintptr_t, PLObject*, PLObject* const* args, int count) {
  return context->NewBoolean(Scanner::IsSpecialMarkCharacter(PLArguments(args, count).GetChar(0)));
}

// --- pass and get readers

PARSER_METHOD(PassSpace, u"passSpace", { return context->NewBoolean(p.PassSpace()); })
PARSER_METHOD(SeekToNextLine, u"seekToNextLine", { return NewLong(context, p.SeekToNextLine()); })
PARSER_METHOD(PassString, u"passString", {
  p.PassString();
  return nullptr;
})
PARSER_METHOD(PassEnclosedString, u"passEnclosedString", {
  p.PassEnclosedString(a.GetChar(0), a.GetInt(1));
  return nullptr;
})
PARSER_METHOD(PassToken, u"passToken", { return NewLong(context, p.PassToken()); })
PARSER_METHOD(PassExpressionTerm, u"passExpressionTerm", {
  p.PassExpressionTerm(a.GetInt(0));
  return nullptr;
})
PARSER_METHOD(PassExpression, u"passExpression", {
  SSystem::SString closers = a.GetString(0);
  p.PassExpression(closers.GetString(), a.GetInt(1));
  return nullptr;
})
PARSER_METHOD(GetCharacter, u"getCharacter", {
  char16_t c = p.CurrentCharacter();
  if (!p.IsAtEnd()) {
    // The index moves only when it is not at the end, so repeated calls there leave it in place.
    // The character was read beforehand, because after the move CurrentCharacter would give the
    // next one.
    p.SetIndex(p.GetIndex() + 1);
  }
  return NewChar(context, c);
})
PARSER_METHOD(GetLine, u"getLine", {
  int code = 0;
  SSystem::SString line = p.GetLine(&code);
  StoreFirst(context, a, 0, code);
  return NewText(context, line);
})
PARSER_METHOD(GetString, u"getString", { return NewText(context, p.GetString()); })
PARSER_METHOD(GetEnclosedString, u"getEnclosedString", {
  char16_t closed = 0;
  SSystem::SString text = p.GetEnclosedString(a.GetChar(0), a.GetInt(1), &closed);
  StoreFirst(context, a, 2, closed);
  return NewText(context, text);
})
PARSER_METHOD(GetToken, u"getToken", {
  int type = Scanner::tokenInvalid;
  SSystem::SString token = p.GetToken(&type);
  StoreFirst(context, a, 0, type);
  return NewText(context, token);
})
PARSER_METHOD(GetStringTerm, u"getStringTerm", { return NewText(context, p.GetStringTerm(a.GetInt(0))); })
PARSER_METHOD(GetExpressionTerm, u"getExpressionTerm", { return NewText(context, p.GetExpressionTerm(a.GetInt(0))); })
PARSER_METHOD(GetExpression, u"getExpression", {
  SSystem::SString closers = a.GetString(0);
  char16_t closed = 0;
  SSystem::SString text = p.GetExpression(closers.GetString(), a.GetInt(1), &closed);
  StoreFirst(context, a, 2, closed);
  return NewText(context, text);
})

// --- lookahead and numbers

PARSER_METHOD(HasToComeChar, u"hasToComeChar", {
  SSystem::SString chars = a.GetString(0);
  return NewChar(context, p.HasToComeChar(chars.GetString()));
})
PARSER_METHOD(HasToComeString, u"hasToComeString", {
  SSystem::SString text = a.GetString(0);
  return context->NewBoolean(p.HasToComeString(text.GetString()));
})
PARSER_METHOD(HasToComeNoCaseString, u"hasToComeNoCaseString", {
  SSystem::SString text = a.GetString(0);
  return context->NewBoolean(p.HasToComeNoCaseString(text.GetString()));
})
PARSER_METHOD(HasToComeToken, u"hasToComeToken", {
  SSystem::SString text = a.GetString(0);
  return context->NewBoolean(p.HasToComeToken(text.GetString()));
})
PARSER_METHOD(IsNextNumber, u"isNextNumber", {
  return NewLong(context, p.IsNextNumber(a.GetInt(0)) != Scanner::numberInvalid ? 1 : 0);
})
PARSER_METHOD(NextInteger, u"nextInteger", { return NewLong(context, p.NextInteger(a.GetInt(0))); })
PARSER_METHOD(NextRealNumber, u"nextRealNumber", { return context->NewReal(p.NextRealNumber(a.GetInt(0))); })

// How many entries a list reader reads: none for a negative count, at most
// the list cap, and at most what a target array of limited length holds.
uint32_t ListCount(const PLArguments& a, int countIndex, int targetIndex) {
  // The count is read as signed so that a negative request is caught here; converted to unsigned
  // first, -1 would become a huge count.
  int32_t wanted = a.GetInt(countIndex);
  if (wanted <= 0) {
    return 0;
  }
  // The value is positive at this point, so the cast loses nothing. The cap bounds the temporary
  // vector that ParseList allocates, whatever count a script asks for.
  uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(wanted), SSystem::kMaxPalimorParsedListEntries);
  PLObject* target = a.GetObject(targetIndex);
  // Only a real array can be cast to PLArray and has a limit; for any other target the count stays
  // as it is, and a null target is left for ParseList to report.
  if (target != nullptr && target->GetTypeCode() == typeArray) {
    // Reading no more than the array can hold keeps the index from running past values that could
    // not be stored. With 10 wanted and a limit of 4, four are read and the fifth stays in the
    // text.
    count = std::min<uint32_t>(count, static_cast<PLArray*>(target)->GetLimit());
  }
  return count;
}

// The separators argument: null when missing or null.
bool Separators(const PLArguments& a, int index, SSystem::SString& text) { return a.GetText(index, text); }

// Parses into a temporary array, then stores the counted values; a missing
// target raises after the index has moved.
template <class Value, class Parse, class Store>
PLObject* ParseList(PLContext* context, const char16_t* method, const PLArguments& a, uint32_t count, Parse parse,
                    Store store) {
  std::vector<Value> values(count);
  // With a count of 0 the parser is not called at all, so the index does not move and the method
  // returns 0, provided there is a target.
  uint32_t read = count != 0 ? parse(values.data(), count) : 0;
  PLObject* target = a.GetObject(0);
  if (target == nullptr) {
    return RaiseNativeText(context, PLNativeText::functionArgumentIsNull, kClassName, method, u"NullPointerException");
  }
  // Only the entries actually read are stored; array elements from read onward keep their former
  // values. With 5 wanted and 3 read, elements 0 to 2 are written and 3 is returned.
  for (uint32_t i = 0; i < read; ++i) {
    store(target, static_cast<int32_t>(i), values[i]);
  }
  return NewLong(context, read);
}

void StoreInteger(PLContext* context, PLObject* target, int32_t index, int64_t value) {
  target->SetIntegerElement(context, index, value);
}

// Argument positions follow the signature in kMethods: 0 is the target array, 1 the count, 2 the
// control flags and 3 the separators. Changing that signature means changing the numbers here.
PARSER_METHOD(ParseIntegerArray, u"parseIntegerArray", {
  SSystem::SString separators;
  bool given = Separators(a, 3, separators);
  return ParseList<int64_t>(
      context, u"parseIntegerArray", a, ListCount(a, 1, 0),
      [&](int64_t* values, uint32_t n) {
        // A missing or null separators argument goes to the scanner as nullptr and not as an empty
        // text, so the two cases stay distinct. The text lives in the enclosing body, which keeps
        // the pointer valid while parsing.
        return p.ParseIntegerArray(values, n, a.GetInt(2), given ? separators.GetString() : nullptr);
      },
      [&](PLObject* target, int32_t i, int64_t v) { StoreInteger(context, target, i, v); });
})
PARSER_METHOD(ParseHexIntegerArray, u"parseHexIntegerArray", {
  SSystem::SString separators;
  bool given = Separators(a, 2, separators);
  return ParseList<int64_t>(
      context, u"parseHexIntegerArray", a, ListCount(a, 1, 0),
      [&](int64_t* values, uint32_t n) {
        // The hexadecimal form takes no control flags, so its separators are argument 2 instead of
        // 3.
        return p.ParseHexIntegerArray(values, n, given ? separators.GetString() : nullptr);
      },
      [&](PLObject* target, int32_t i, int64_t v) { StoreInteger(context, target, i, v); });
})
PARSER_METHOD(ParseNumberArray, u"parseNumberArray", {
  SSystem::SString separators;
  bool given = Separators(a, 3, separators);
  return ParseList<double>(
      context, u"parseNumberArray", a, ListCount(a, 1, 0),
      [&](double* values, uint32_t n) {
        return p.ParseNumberArray(values, n, a.GetInt(2), given ? separators.GetString() : nullptr);
      },
      [&](PLObject* target, int32_t i, double v) {
        // Real values have no direct element setter here as integers do: each is wrapped in a new
        // object, and the answer of SetElement is passed to FinishNativeSet to complete the store.
        PLObject::FinishNativeSet(context, target->SetElement(context, i, context->NewReal(v)));
      });
})
PARSER_METHOD(ParseCommaSeparatedValues, u"parseCommaSeparatedValues", {
  SSystem::SObjectArray<SSystem::SString> values;
  int result = p.ParseCommaSeparatedValues(values, Scanner::csvQuotedNeedsComma);
  PLObject* target = a.GetObject(0);
  if (target == nullptr) {
    // The values have already been parsed by now, so the index has moved although nothing is
    // stored.
    return RaiseNativeText(context, PLNativeText::functionArgumentIsNull, kClassName, u"parseCommaSeparatedValues",
                           u"NullPointerException");
  }
  for (unsigned i = 0; i < values.GetLength(); ++i) {
    // All parsed values are stored from element 0 on; ListCount is not used here, so neither its
    // cap nor the array's limit shortens the list. The method returns the scanner's result code,
    // not the number of values.
    PLObject::FinishNativeSet(context, target->SetElement(context, static_cast<int32_t>(i), NewText(context, *values[i])));
  }
  return NewLong(context, result);
})

#undef PARSER_METHOD

constexpr PLNativeConstructor kConstructors[] = {
    {u"String value = \"\"", &ConstructFromText},
    {u"StringParser value", &ConstructFromParser},
};

// A row gives the script name, the return type or null for none, the parameters with their
// defaults, the function, the kind and an optional description. The functions read arguments by
// position, so parameter order must match them, and defaults should agree with fallbacks in the
// code, as nCount = -1 does with GetInt(1, -1) in subString. Only getLength, getIndex and
// isIndexOverflow are constMethod; other readers that leave the index alone, such as subString,
// are plain methods.
const PLNativeMethod kMethods[] = {
    {u"attachString", nullptr, u"String str", &AttachString, Kind::method, nullptr},
    {u"releaseString", nullptr, u"", &ReleaseString, Kind::method, nullptr},
    {u"loadTextFile", u"boolean", u"String sFilePath, int encoding = String.encodingUnknown", &LoadTextFile,
     Kind::method, nullptr},
    {u"readTextFile", u"boolean", u"NativeObject is, int encoding = String.encodingUnknown", &ReadTextFile,
     Kind::method, nullptr},
    {u"getLength", u"int", u"", &GetLength, Kind::constMethod, nullptr},
    {u"getIndex", u"int", u"", &GetIndex, Kind::constMethod, nullptr},
    {u"seekIndex", u"int", u"int index = 0", &SeekIndex, Kind::method, nullptr},
    {u"isIndexOverflow", u"boolean", u"", &IsIndexOverflow, Kind::constMethod, nullptr},
    {u"seekString", u"boolean", u"String str", &SeekString, Kind::method, nullptr},
    {u"seekAnyCharacters", u"boolean", u"String strChars", &SeekAnyCharacters, Kind::method, nullptr},
    {u"markIndex", nullptr, u"", &MarkIndex, Kind::method, nullptr},
    {u"seekToMark", nullptr, u"", &SeekToMark, Kind::method, nullptr},
    {u"releaseMark", nullptr, u"", &ReleaseMark, Kind::method, nullptr},
    {u"subString", u"String", u"int iStart, int nCount = -1", &SubString, Kind::method,
     u"　iStart から nCount 文字分の部分文字列を取得します。"},
    {u"subStringFromMark", u"String", u"", &SubStringFromMark, Kind::method,
     u"　記憶指標から現在の指標までの部分文字列を取得します。\n　現在の指標の文字は含みません。"},
    {u"subStringFrom", u"String", u"int iStart", &SubStringFrom, Kind::method,
     u"　iStart 位置から現在の指標までの部分文字列を取得します。\n　現在の指標の文字は含みません。"},
    {u"getLineNumberOf", u"int", u"int index = 0, int[] pGetLineIndex = null", &GetLineNumberOf, Kind::method,
     nullptr},
    {u"currentCharacter", u"char", u"", &CurrentCharacter, Kind::method,
     u"　現在の指標の文字を取得します。指標が範囲を超えている場合 0 を返します。"},
    {u"offsetAt", u"char", u"int iOffset = 0", &OffsetAt, Kind::method,
     u"　現在の指標から iOffset 番目の文字を取得します。\n　指標が範囲を超えている場合、0 を返します。"},
    {u"isCharacterSpace", u"boolean", u"char c", &IsCharacterSpace, Kind::classFunction, nullptr},
    {u"isPunctuation", u"boolean", u"char c", &IsPunctuation, Kind::classFunction, nullptr},
    {u"isSpecialMark", u"boolean", u"char c", &IsSpecialMark, Kind::classFunction, nullptr},
    {u"passSpace", u"boolean", u"", &PassSpace, Kind::method,
     u"　現在の指標から空白文字の間、指標を進めます。\n　空白以外の文字を発見した場合、true を返します。"},
    {u"seekToNextLine", u"int", u"", &SeekToNextLine, Kind::method, nullptr},
    {u"passString", nullptr, u"", &PassString, Kind::method, nullptr},
    {u"passEnclosedString", nullptr, u"char chCloser, int nCtrlFlags = 0", &PassEnclosedString, Kind::method,
     nullptr},
    {u"passToken", u"int", u"", &PassToken, Kind::method, nullptr},
    {u"passExpressionTerm", nullptr, u"int nCtrlFlags = 0", &PassExpressionTerm, Kind::method, nullptr},
    {u"passExpression", nullptr, u"String strCloses = \"\", int nCtrlFlags = 0", &PassExpression, Kind::method, nullptr},
    {u"getCharacter", u"char", u"", &GetCharacter, Kind::method,
     u"　現在の指標の文字を取得し、指標を次の文字へ進めます。"},
    {u"getLine", u"String", u"int[] pRetCode = null", &GetLine, Kind::method,
     u"　現在の指標から行末までの文字列を取得します。\n　文字列には行末の改行記号が含まれます。\n"
     u"　pRetCode が null でない場合、pRetCode[0] に改行コードが返されます。\n"
     u"　改行コードが CRLF の場合には 0x0D0A が返されます。"},
    {u"getString", u"String", u"", &GetString, Kind::method, nullptr},
    {u"getEnclosedString", u"String", u"char chCloser, int nCtrlFlags = 0, char[] pGetClosed = null",
     &GetEnclosedString, Kind::method,
     u"　現在の指標から chCloser 文字を見つけるまでの区間の文字列を取得します。\n"
     u"　文字列に終端の chCloser は含まれませんが。指標は chCloser の次へ移動します。\n"
     u"　pGetClosed が null でない場合 pGetClosed[0] に chCloser が返されます。\n"
     u"　chCloser が見つからなかった場合、終端までの文字列が返されます。"},
    {u"getToken", u"String", u"int[] pGetType = null", &GetToken, Kind::method, nullptr},
    {u"getStringTerm", u"String", u"int nCtrlFlags = 0", &GetStringTerm, Kind::method, nullptr},
    {u"getExpressionTerm", u"String", u"int nCtrlFlags = 0", &GetExpressionTerm, Kind::method, nullptr},
    {u"getExpression", u"String", u"String strCloses = \"\", int nCtrlFlags = 0, char[] pGetClosed = null", &GetExpression,
     Kind::method, nullptr},
    {u"hasToComeChar", u"char", u"String strNext = \"\"", &HasToComeChar, Kind::method,
     u"　現在の指標から空白を除く次の文字が strNext に指定した文字列の要素文字のいずれかだった場合、"
     u"その文字コードを返し、指標をその次の文字へ移動します。\n"
     u"　次の文字が指定文字列のいずれの文字でもなかった場合 0 を返し指標は移動しません。"},
    {u"hasToComeString", u"boolean", u"String strNext = \"\"", &HasToComeString, Kind::method, nullptr},
    {u"hasToComeNoCaseString", u"boolean", u"String strNext = \"\"", &HasToComeNoCaseString, Kind::method, nullptr},
    {u"hasToComeToken", u"boolean", u"String strNext", &HasToComeToken, Kind::method, nullptr},
    {u"isNextNumber", u"int", u"int nCtrlFlags = 0", &IsNextNumber, Kind::method, nullptr},
    {u"nextInteger", u"long", u"int type = StringParser.numberInteger", &NextInteger, Kind::method, nullptr},
    {u"nextRealNumber", u"double", u"int type = StringParser.numberDefault", &NextRealNumber, Kind::method, nullptr},
    {u"parseIntegerArray", u"int", u"long[] pNumbers, int nCount, int nCtrlFlags = 0, String strSeparator = null",
     &ParseIntegerArray, Kind::method, nullptr},
    {u"parseHexIntegerArray", u"int", u"long[] pNumbers, int nCount, String strSeparator = null",
     &ParseHexIntegerArray, Kind::method, nullptr},
    {u"parseNumberArray", u"int", u"double[] pNumbers, int nCount, int nCtrlFlags = 0, String strSeparator = null",
     &ParseNumberArray, Kind::method, nullptr},
    {u"parseCommaSeparatedValues", u"int", u"String[] aValues", &ParseCommaSeparatedValues, Kind::method, nullptr},
};

}  // namespace StringParserNatives

void PLStringParserClass::DefineMembers(PLContext* context) {
  // The defaults of nextInteger and nextRealNumber name constants of this class, so those names
  // must be defined by the time such a default is evaluated.
  for (const StringParserNatives::Constant& constant : StringParserNatives::kConstants) {
    PLObject* value = context->NewInteger(constant.value, integerInt64);
    // The const flag is added to the modifiers the new integer already has, before the value
    // becomes a member.
    value->SetModifiers(value->GetModifiers() | modifierConst);
    context->ReleaseObject(CreateMember(context, constant.name, value));
    // An exception raised while one constant is created is dropped here, so it does not carry over
    // into the next one or into the definitions below.
    context->ClearException();
  }
  // The template is a parser with no text and no attached String, belonging to this class.
  SetTemplate(new PLStringParser(this));
  // Table sizes come from std::size, so a new constructor or method row is registered without a
  // count to update.
  DefineNativeConstructors(context, this, StringParserNatives::kConstructors,
                           std::size(StringParserNatives::kConstructors), false);
  DefineNativeMethods(context, this, StringParserNatives::kMethods, std::size(StringParserNatives::kMethods));
}

}  // namespace Palimor
