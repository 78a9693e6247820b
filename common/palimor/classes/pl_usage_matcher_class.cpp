// The class "UsageMatcher".
#include "common/palimor/classes/pl_usage_matcher_class.h"

#include <iterator>

#include "common/palimor/classes/pl_string_parser_class.h"
#include "common/palimor/pl_context.h"
#include "common/palimor/pl_native_class.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_stream.h"
#include "common/system/s_string_parser.h"

namespace Palimor {

VKL_IMPLEMENT_RUNTIME_CLASS(PLUsageMatcher, "Palimor::PLUsageMatcher", PLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(PLUsageMatcherClass, "Palimor::PLUsageMatcherClass", PLClass)

namespace UsageMatcherNatives {

constexpr const char16_t* kClassName = u"UsageMatcher";

// The first error a logger holds, empty when none.
SSystem::SString FirstError(const SSystem::SParserErrorLogger& logger) {
  return logger.m_arrayErrors.GetLength() != 0 ? logger.m_arrayErrors[0]->m_strMessage : SSystem::SString();
}

// Compiles usage into matcher; raises the first error on failure.
bool CompileOrRaise(PLContext* context, PLUsageMatcher* matcher, const SSystem::SString& usage) {
  SSystem::SParserErrorLogger logger;
  if (matcher->Compile(usage, &logger) == 0) {
    return true;
  }
  RaiseNative(context, FirstError(logger).GetString());
  return false;
}

PLUsageMatcher* AsMatcher(PLObject* self) {
  PLObject* target = self != nullptr ? self->Dereference() : nullptr;
  return static_cast<PLUsageMatcher*>(target != nullptr ? target->DynamicCast(&PLUsageMatcher::m_RuntimeClass)
                                                        : nullptr);
}

PLUsageMatcher* ThisMatcher(PLContext* context, PLObject* self, const char16_t* method) {
  PLUsageMatcher* matcher = AsMatcher(self);
  if (matcher == nullptr) {
    RaiseNativeText(context, PLNativeText::methodThisIsNot, kClassName, method);
  }
  return matcher;
}

PLObject* Construct(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLUsageMatcher* matcher = AsMatcher(self);
  if (matcher == nullptr) {
    return RaiseNative(context, u"UsageMatcher 構築関数の this が UsageMatcher ではありません");
  }
  SSystem::SParserErrorTracer tracer;
  matcher->Compile(PLArguments(args, count).GetString(0), &tracer);
  return nullptr;
}

PLObject* SetUsage(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  if (PLUsageMatcher* matcher = ThisMatcher(context, self, u"setUsage")) {
    CompileOrRaise(context, matcher, PLArguments(args, count).GetString(0));
  }
  return nullptr;
}

// Matches at the scanner's index: null on success (captures stored into
// the array argument at paramsIndex, when one is given), else the first
// error as a String (the index back where it was).
PLObject* Match(PLContext* context, PLUsageMatcher* matcher, SSystem::SStringParser& scanner,
                const PLArguments& arguments, int paramsIndex) {
  SSystem::SParserErrorLogger logger;
  SSystem::SObjectArray<SSystem::SString> captures;
  matcher->GetMatcher().SetAbsentCapturesNull(true);
  if (matcher->GetMatcher().MatchCompiled(&scanner, &captures, &logger) != 0) {
    return context->NewString(FirstError(logger).GetString());
  }
  PLObject* target = arguments.GetObject(paramsIndex);
  for (unsigned i = 0; target != nullptr && i < captures.GetLength(); ++i) {
    PLObject* value = captures[i] != nullptr ? context->NewString(captures[i]->GetString())
                                             : context->NewPointer(nullptr, nullptr);
    PLObject::FinishNativeSet(context, target->SetElement(context, static_cast<int32_t>(i), value));
  }
  return nullptr;
}

PLObject* Parse(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLUsageMatcher* matcher = ThisMatcher(context, self, u"parse");
  if (matcher == nullptr) {
    return nullptr;
  }
  PLArguments arguments(args, count);
  SSystem::SStringParser scanner(arguments.GetString(0).GetString());
  return Match(context, matcher, scanner, arguments, 1);
}

// The StringParser argument's parser; null after raising.
PLStringParser* ParserArgument(PLContext* context, const PLArguments& arguments, const char16_t* method) {
  PLStringParser* parser = AsStringParser(arguments.Get(0));
  if (parser == nullptr) {
    RaiseNativeText(context, PLNativeText::functionArgumentIsNull, kClassName, method, u"NullPointerException");
  }
  return parser;
}

PLObject* ParseNext(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLUsageMatcher* matcher = ThisMatcher(context, self, u"parseNext");
  PLArguments arguments(args, count);
  PLStringParser* parser = matcher != nullptr ? ParserArgument(context, arguments, u"parseNext") : nullptr;
  return parser != nullptr ? Match(context, matcher, parser->GetScanner(), arguments, 1) : nullptr;
}

PLObject* Find(PLContext* context, uintptr_t, PLObject* self, PLObject* const* args, int count) {
  PLUsageMatcher* matcher = ThisMatcher(context, self, u"find");
  PLArguments arguments(args, count);
  PLStringParser* parser = matcher != nullptr ? ParserArgument(context, arguments, u"find") : nullptr;
  if (parser == nullptr) {
    return nullptr;
  }
  int kind = static_cast<int>(arguments.GetLong(1, SSystem::SUsageMatcher::elementToken));
  return context->NewInteger(matcher->GetMatcher().FindUsage(&parser->GetScanner(), kind), integerInt64);
}

struct Constant {
  const char16_t* name;
  int64_t value;
};

constexpr Constant kConstants[] = {
    {u"utWildCardToken", 4},
    {u"utWildCardUsage", 5},
    {u"utWildCardExpression", 6},
};

constexpr PLNativeConstructor kConstructors[] = {{u"String usage = \"\"", &Construct}};

using Kind = PLNativeMethodKind;

const PLNativeMethod kMethods[] = {
    {u"setUsage", nullptr, u"String usage = \"\"", &SetUsage, Kind::method, nullptr},
    {u"parse", u"String", u"String text = \"\", String[] aParams = null", &Parse, Kind::constMethod, nullptr},
    {u"parseNext", u"String", u"StringParser parser, String[] aParams = null", &ParseNext, Kind::constMethod, nullptr},
    {u"find", u"int", u"StringParser parser, int typeWildCard = UsageMatcher.utWildCardToken", &Find,
     Kind::constMethod, nullptr},
};

}  // namespace UsageMatcherNatives

PLUsageMatcher::PLUsageMatcher(PLClass* owner) : PLObject(owner, typeOther) {}

int PLUsageMatcher::Compile(const SSystem::SString& usage, SSystem::SParserErrorInterface* errors) {
  SSystem::SString text(usage);
  int status = m_matcher.CompileUsage(text.GetString(), errors);
  if (status == 0) {
    m_strUsage = text;
  }
  return status;
}

const char16_t* PLUsageMatcher::GetTypeName() { return u"UsageMatcher"; }

PLObject* PLUsageMatcher::IsInstanceOfName(const char16_t* name) {
  return name != nullptr && SSystem::SString::Compare(name, u"UsageMatcher") == 0 ? this : nullptr;
}

bool PLUsageMatcher::IsString() { return true; }
bool PLUsageMatcher::IsTrue() { return true; }

bool PLUsageMatcher::ToString(SSystem::SString& text) {
  text = m_strUsage;
  return true;
}

bool PLUsageMatcher::Equals(PLObject* other) { return other != nullptr && other->Dereference() == this; }

void PLUsageMatcher::Dump(SSystem::SOutputStream& out, int, const SSystem::SString&) {
  SSystem::SString text(u"usage \"");
  text += m_strUsage;
  text += u'"';
  out.WriteText(text.GetString(), static_cast<int>(text.GetLength()), SSystem::SString::CHARSET_UTF8);
}

void PLUsageMatcher::Reset(PLContext* context) {
  m_matcher.ResetPattern();
  m_strUsage.Empty();
  PLObject::Reset(context);
}

PLObject* PLUsageMatcher::Clone(PLContext*) {
  auto* copy = new PLUsageMatcher(m_pClass);
  if (!m_strUsage.IsEmpty()) {
    copy->Compile(m_strUsage, nullptr);
  }
  return copy;
}

PLObject* PLUsageMatcher::CloneDeep(PLContext* context) { return Clone(context); }

PLObject* PLUsageMatcher::Assign(PLContext* context, PLObject* value) {
  SSystem::SString text;
  PLObject* target = value != nullptr ? value->Dereference() : nullptr;
  if (target == nullptr || !target->ToString(text)) {
    Raise(context, u"文字列へ変換できません");
    return nullptr;
  }
  UsageMatcherNatives::CompileOrRaise(context, this, text);
  return Retain(this);
}

void PLUsageMatcherClass::DefineMembers(PLContext* context) {
  for (const UsageMatcherNatives::Constant& constant : UsageMatcherNatives::kConstants) {
    PLObject* value = context->NewInteger(constant.value, integerInt64);
    value->SetModifiers(value->GetModifiers() | modifierConst);
    context->ReleaseObject(CreateMember(context, constant.name, value));
    context->ClearException();
  }
  SetTemplate(new PLUsageMatcher(this));
  DefineNativeConstructors(context, this, UsageMatcherNatives::kConstructors,
                           std::size(UsageMatcherNatives::kConstructors), false);
  DefineNativeMethods(context, this, UsageMatcherNatives::kMethods, std::size(UsageMatcherNatives::kMethods));
}

PLClass* MakeUsageMatcherClass(PLClass* classClass, const char16_t* name) {
  return new PLUsageMatcherClass(classClass, name);
}

}  // namespace Palimor
