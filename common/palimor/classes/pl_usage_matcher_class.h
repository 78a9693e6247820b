// Palimor::PLUsageMatcher and Palimor::PLUsageMatcherClass: the class
// "UsageMatcher", the engine's usage-pattern matcher for scripts. An object
// holds the compiled pattern and the usage text it came from; the text is
// only replaced when a compilation succeeds.
#pragma once

#include "common/palimor/pl_class.h"
#include "common/system/s_string.h"
#include "common/system/s_usage_matcher.h"

namespace SSystem {
class SParserErrorInterface;
}

namespace Palimor {

class ZORVIK_API PLUsageMatcher : public PLObject {
  VKL_DECLARE_RUNTIME_CLASS(PLUsageMatcher, PLObject)

 public:
  explicit PLUsageMatcher(PLClass* owner);

  SSystem::SUsageMatcher& GetMatcher() { return m_matcher; }
  const SSystem::SString& GetUsage() const { return m_strUsage; }
  // Compiles usage; 0 (the usage text kept) or the matcher's error.
  int Compile(const SSystem::SString& usage, SSystem::SParserErrorInterface* errors);

  const char16_t* GetTypeName() override;
  PLObject* IsInstanceOfName(const char16_t* name) override;
  bool IsString() override;
  bool IsTrue() override;
  bool ToString(SSystem::SString& text) override;
  bool Equals(PLObject* other) override;
  // "usage \"", the usage text and a double quote.
  void Dump(SSystem::SOutputStream& out, int depth, const SSystem::SString& indent) override;
  void Reset(PLContext* context) override;
  PLObject* CloneDeep(PLContext* context) override;
  PLObject* Clone(PLContext* context) override;
  // Compiles the value's text form; raises the first error on failure.
  PLObject* Assign(PLContext* context, PLObject* value) override;

 private:
  SSystem::SUsageMatcher m_matcher;
  SSystem::SString m_strUsage;
};

class ZORVIK_API PLUsageMatcherClass : public PLClass {
  VKL_DECLARE_RUNTIME_CLASS(PLUsageMatcherClass, PLClass)

 public:
  PLUsageMatcherClass(PLClass* classClass, const char16_t* name) : PLClass(classClass, name) {}

  // The constants, an empty matcher as the instance template, the
  // constructor, "setUsage", "parse", "parseNext" and "find".
  void DefineMembers(PLContext* context) override;
};

PLClass* MakeUsageMatcherClass(PLClass* classClass, const char16_t* name);

}  // namespace Palimor
