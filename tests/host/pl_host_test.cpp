// A host program's use of the Palimor machine, built as any program outside
// the tree is: against the public headers and libzorvik.so, with nothing of
// the engine's inner parts. What it makes through the factories and what
// EvaluateSource and CallFunction hand back are new references that the host
// releases through the context; the exceptions of its calls stay pending
// for it, or go to the error listener it gives.
#include <gtest/gtest.h>

#include <string>

#include "common/palimor/pl_context.h"
#include "common/palimor/pl_function_object.h"
#include "common/palimor/pl_virtual_machine.h"
#include "common/system/s_parser_error.h"
#include "common/system/s_string.h"

namespace {

using Palimor::PLObject;

class PalimorHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine();
    ASSERT_EQ(machine->RegisterBuiltinClasses(0), 0);
    context = machine->GetMainContext();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    machine->Shutdown();
    PLObject::Release(machine);
  }

  // The value's text (the value released), "<none>" when it has none.
  std::string TextOf(PLObject* value) {
    SSystem::SString text;
    const bool converted = value != nullptr && value->ToString(text);
    context->ReleaseObject(value);
    if (!converted) {
      return "<none>";
    }
    SSystem::SArray<char> bytes;
    const char* bytesOfText = text.ConvertToMultiByte(bytes);
    return bytesOfText != nullptr ? bytesOfText : "";
  }
  // The function a global of that name holds (borrowed from the global), or null.
  Palimor::PLFunctionObject* GlobalFunction(const char16_t* name) {
    PLObject* value = machine->GetMember(context, name);
    PLObject* target = value != nullptr ? value->Dereference() : nullptr;
    context->ReleaseObject(value);
    return target != nullptr && target->GetTypeCode() == Palimor::typeFunction
               ? static_cast<Palimor::PLFunctionObject*>(target)
               : nullptr;
  }

  Palimor::PLVirtualMachine* machine = nullptr;
  Palimor::PLContext* context = nullptr;
};

TEST_F(PalimorHostTest, ValuesTheHostMakesGoBackThroughTheContext) {
  context->ReleaseObject(context->NewNumber(1));

  // A value held twice outlives its first release.
  PLObject* text = context->NewString(u"kept");
  text->AddRef();
  context->ReleaseObject(text);
  EXPECT_EQ(text->GetRefCount(), 1);
  EXPECT_EQ(TextOf(text), "kept");

  // Made and released many times over, in every pooled kind and beyond what
  // the pools keep.
  for (int round = 0; round < 3; ++round) {
    PLObject* values[40];
    for (int i = 0; i < 40; ++i) {
      values[i] = i % 4 == 0   ? context->NewNumber(i)
                  : i % 4 == 1 ? context->NewReal(i / 2.0)
                  : i % 4 == 2 ? context->NewString(u"value")
                               : context->NewInteger(i, Palimor::integerInt64);
      ASSERT_NE(values[i], nullptr);
    }
    for (PLObject* value : values) {
      context->ReleaseObject(value);
    }
  }
  context->ReleaseObject(nullptr);
}

TEST_F(PalimorHostTest, EvaluatedSourceAndCallResultsAreTheHostsToRelease) {
  EXPECT_EQ(TextOf(context->EvaluateSource(u"1 + 2 * 3", nullptr, nullptr)), "7");
  EXPECT_EQ(TextOf(context->EvaluateSource(u"\"host\" + \"ed\"", nullptr, nullptr)), "hosted");

  machine->RunScriptText(context, u"function scale(n, by) { return n * by; } var calls = 0;", u"host.pls");
  ASSERT_FALSE(context->HasException());
  Palimor::PLFunctionObject* scale = GlobalFunction(u"scale");
  ASSERT_NE(scale, nullptr);
  for (int n = 0; n < 50; ++n) {
    PLObject* args[2] = {context->NewNumber(n), context->NewNumber(3)};
    EXPECT_EQ(TextOf(context->CallFunction(scale, nullptr, args, 2, nullptr)), std::to_string(n * 3));
    EXPECT_EQ(args[0]->GetRefCount(), 1) << "the call keeps no reference on its arguments";
    context->ReleaseObject(args[0]);
    context->ReleaseObject(args[1]);
  }
  // A function value handed back by an evaluation owns the script it was
  // tokenized from: it may be called after the evaluation has returned.
  PLObject* made = context->EvaluateSource(u"function (a) { return a + 1; }", nullptr, nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Dereference()->GetTypeCode(), Palimor::typeFunction);
  PLObject* argument = context->NewNumber(41);
  EXPECT_EQ(TextOf(context->CallFunction(static_cast<Palimor::PLFunctionObject*>(made->Dereference()), nullptr,
                                         &argument, 1, nullptr)),
            "42");
  context->ReleaseObject(argument);
  context->ReleaseObject(made);
}

TEST_F(PalimorHostTest, ACallsExceptionStaysPendingOrGoesToTheListener) {
  machine->RunScriptText(context, u"function fail(text) { throw text; }", u"fail.pls");
  Palimor::PLFunctionObject* fail = GlobalFunction(u"fail");
  ASSERT_NE(fail, nullptr);
  PLObject* message = context->NewString(u"from the script");
  EXPECT_EQ(context->CallFunction(fail, nullptr, &message, 1, nullptr), nullptr);
  ASSERT_TRUE(context->HasException());
  EXPECT_EQ(TextOf(context->TakeException()), "from the script");
  EXPECT_FALSE(context->HasException());

  SSystem::SParserErrorLogger logger;
  EXPECT_EQ(context->CallFunction(fail, nullptr, &message, 1, &logger), nullptr);
  EXPECT_FALSE(context->HasException());
  ASSERT_EQ(logger.m_arrayErrors.GetLength(), 1u);
  EXPECT_EQ(logger.m_arrayErrors[0]->m_strMessage, SSystem::SString(u"from the script"));
  context->ReleaseObject(message);

  // A syntax error: no value, the error reported to the listener.
  SSystem::SParserErrorLogger syntax;
  EXPECT_EQ(context->EvaluateSource(u"1 +", nullptr, &syntax), nullptr);
  EXPECT_GE(syntax.m_arrayErrors.GetLength(), 1u);
}

}  // namespace
